/*
 * Each picker zeroes or clears its result global, runs the matching browse as a picker through
 * abrirbrowse with true, and answers whether the browse's selection callback stored a result.
 */
#include "selectores.h"

#include "clibrw.h"
#include "fambrw.h"
#include "fpagbrw.h"
#include "provbrw.h"
#include "referencias.h"
#include "vivienbrw.h"

#include "shell/globales.h"
#include "shell/ventanas.h"

bool elegirtipodocumento()
{
    // Document types use a text code, so the test is emptiness.
    seltipod.clear();
    abrirbrowse<Tbrwtipod>(true);
    return !seltipod.isEmpty();
}

bool elegirtipoincidencia()
{
    // A numeric code of 0 reads as nothing picked, the same as closing the browse without a pick.
    seltinciden = 0;
    abrirbrowse<Tbrwtinciden>(true);
    return seltinciden != 0;
}

bool elegirtipoproveedor()
{
    seltipop = 0;
    abrirbrowse<Tbrwtipop>(true);
    return seltipop != 0;
}

bool elegirtipocontacto()
{
    seltipocon = 0;
    abrirbrowse<Tbrwtipocon>(true);
    return seltipocon != 0;
}

bool elegirformapago()
{
    selfpago = 0;
    abrirbrowse<Tbrwfpag>(true);
    return selfpago != 0;
}

bool elegirproveedor()
{
    selproveedor = 0;
    abrirbrowse<Tbrwprov>(true);
    return selproveedor != 0;
}

bool elegirinquilino()
{
    selcliente = 0;
    abrirbrowse<Tbrwcli>(true);
    return selcliente != 0;
}

bool elegirinmueble()
{
    selinmueble = 0;
    abrirbrowse<Tbrwvivien>(true);
    return selinmueble != 0;
}

bool elegirconcepto()
{
    selconcepto = 0;
    abrirbrowse<Tbrwfam>(true);
    return selconcepto != 0;
}

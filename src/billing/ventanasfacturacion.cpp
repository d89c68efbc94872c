#include "ventanasfacturacion.h"

#include "albbrw.h"
#include "albdlg.h"
#include "facturacion.h"

#include "records/vivienbrw.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasfacturacion()
{
    WindowOpeners::add(QStringLiteral("Tbrwalb"), [] { abrirventanaalb(); });
    // The invoice record on the header the caller has put into insert or edit.
    WindowOpeners::add(QStringLiteral("Tdlgalb"), [] { abrirdialogo<Tdlgalb>(); });
    // The property browse invoices its current property through billing.
    Tbrwvivien::setaccionfacturar([](TLetras &letras) { facturarinmueble(letras); });
}

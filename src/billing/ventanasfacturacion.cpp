#include "ventanasfacturacion.h"

#include "albbrw.h"
#include "albdlg.h"
#include "anulcontdlg.h"
#include "caixabrw.h"
#include "cierrecajdlg.h"
#include "conta1dlg.h"
#include "contadlg.h"
#include "cuentbrw.h"
#include "facturacion.h"
#include "frasprovbrw.h"
#include "genadlg.h"
#include "penbrw.h"
#include "penpbrw.h"

#include "records/vivienbrw.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasfacturacion()
{
    // The invoice record on the header the caller has put into insert or edit.
    WindowOpeners::add(QStringLiteral("Tdlgalb"), [] { abrirdialogo<Tdlgalb>(); });
    // The property browse invoices its current property through billing.
    Tbrwvivien::setaccionfacturar([](TLetras &letras) { facturarinmueble(letras); });
    WindowOpeners::add(QStringLiteral("Tdlggens"), [] { abrirdialogo<Tdlggens>(); });
    WindowOpeners::add(QStringLiteral("Tbrwalb"), [] { abrirventanaalb(); });
    WindowOpeners::add(QStringLiteral("Tbrwcuent"), WindowOpeners::guarded(abrirventanacuent));
    WindowOpeners::add(QStringLiteral("Tdlgconta"), WindowOpeners::guarded(abrirparametroscontables));
    WindowOpeners::add(QStringLiteral("Tbrwpen"), WindowOpeners::guarded(abrirventanapen));
    WindowOpeners::add(QStringLiteral("Tbrwcaixa"), WindowOpeners::guarded(abrirventanacaixa));
    WindowOpeners::add(QStringLiteral("Tdlgcierrecaj"), WindowOpeners::guarded(abrircierrecaja));
    WindowOpeners::add(QStringLiteral("Tdlgconta1"), WindowOpeners::guarded([] { abrirdialogo<Tdlgconta1>(); }));
    WindowOpeners::add(QStringLiteral("Tdlganulconta"), WindowOpeners::guarded([] { abrirdialogo<Tdlganulconta>(); }));
    WindowOpeners::add(QStringLiteral("Tbrwfrasprov"), WindowOpeners::guarded([] { abrirventanafrasprov(false); }));
    WindowOpeners::add(QStringLiteral("Tbrwpenp"), WindowOpeners::guarded([] { abrirventanapenp(false); }));
}

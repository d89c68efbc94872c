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
#include "penbrw.h"
#include "penpbrw.h"

#include "records/vivienbrw.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "forms/application.h"

namespace {

// Runs an opener; what it raises is shown, so nothing leaves the menu.
void protegido(const std::function<void()> &abrir)
{
    try {
        abrir();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

} // namespace

void registrarventanasfacturacion()
{
    WindowOpeners::add(QStringLiteral("Tbrwalb"), [] { abrirventanaalb(); });
    WindowOpeners::add(QStringLiteral("Tbrwcuent"), [] { protegido(abrirventanacuent); });
    WindowOpeners::add(QStringLiteral("Tdlgconta"), [] { protegido(abrirparametroscontables); });
    WindowOpeners::add(QStringLiteral("Tbrwpen"), [] { protegido(abrirventanapen); });
    WindowOpeners::add(QStringLiteral("Tbrwcaixa"), [] { protegido(abrirventanacaixa); });
    WindowOpeners::add(QStringLiteral("Tdlgcierrecaj"), [] { protegido(abrircierrecaja); });
    // The invoice record on the header the caller has put into insert or edit.
    WindowOpeners::add(QStringLiteral("Tdlgalb"), [] { abrirdialogo<Tdlgalb>(); });
    // The property browse invoices its current property through billing.
    Tbrwvivien::setaccionfacturar([](TLetras &letras) { facturarinmueble(letras); });
    WindowOpeners::add(QStringLiteral("Tdlgconta1"), [] { protegido([] { abrirdialogo<Tdlgconta1>(); }); });
    WindowOpeners::add(QStringLiteral("Tdlganulconta"), [] { protegido([] { abrirdialogo<Tdlganulconta>(); }); });
    WindowOpeners::add(QStringLiteral("Tbrwfrasprov"), [] { protegido([] { abrirventanafrasprov(false); }); });
    WindowOpeners::add(QStringLiteral("Tbrwpenp"), [] { protegido([] { abrirventanapenp(false); }); });
}

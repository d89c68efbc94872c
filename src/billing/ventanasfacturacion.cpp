#include "ventanasfacturacion.h"

#include "anulcontdlg.h"
#include "conta1dlg.h"
#include "contadlg.h"
#include "cuentbrw.h"
#include "frasprovbrw.h"
#include "penbrw.h"
#include "penpbrw.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/dataset.h"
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
    WindowOpeners::add(QStringLiteral("Tbrwcuent"),
                       [] { protegido([] { abrirbrowse<Tbrwcuent>(false); }); });
    WindowOpeners::add(QStringLiteral("Tdlgconta"),
                       [] { protegido([] { abrirdialogo<Tdlgconta>(); }); });
    WindowOpeners::add(QStringLiteral("Tbrwpen"), [] { protegido(abrirventanapen); });
    WindowOpeners::add(QStringLiteral("Tdlgconta1"), [] { protegido([] { abrirdialogo<Tdlgconta1>(); }); });
    WindowOpeners::add(QStringLiteral("Tdlganulconta"), [] { protegido([] { abrirdialogo<Tdlganulconta>(); }); });
    WindowOpeners::add(QStringLiteral("Tbrwfrasprov"), [] { protegido([] { abrirventanafrasprov(false); }); });
    WindowOpeners::add(QStringLiteral("Tbrwpenp"), [] { protegido([] { abrirventanapenp(false); }); });
}

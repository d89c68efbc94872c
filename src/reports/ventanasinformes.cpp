#include "ventanasinformes.h"

#include "impdlg.h"
#include "paramdlg.h"
#include "ucalcinter.h"
#include "udlgcalcunif.h"
#include "ueuros.h"

#include "forms/application.h"
#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

namespace {

// An opener that tells the user of any error instead of letting it leave
// the event loop.
WindowOpeners::Opener abridor(std::function<void()> abrir)
{
    return [abrir = std::move(abrir)] {
        try {
            abrir();
        } catch (...) {
            Application::showException(std::current_exception());
        }
    };
}

} // namespace

void registrarventanasinformes()
{
    WindowOpeners::add(QStringLiteral("Tcalcinterdlg"), abridor([] { abrirmodal<Tcalcinterdlg>(); }));
    WindowOpeners::add(QStringLiteral("Tdlgcalculanif"), abridor([] { abrirmodal<Tdlgcalculanif>(); }));
    WindowOpeners::add(QStringLiteral("Tfeuro"), abridor(abrirconversor));
    WindowOpeners::add(QStringLiteral("Tdlgimp"), abridor([] { abrirdialogo<Tdlgimp>(); }));
    // The parameters are those of the working company: none, nothing to edit.
    WindowOpeners::add(QStringLiteral("Tdlgparam"), abridor([] {
        if (dm1)
            abrirdialogo<Tdlgparam>();
    }));
}

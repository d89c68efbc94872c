/*
 * Registers each report and tool window under its class name with WindowOpeners, pairing the name
 * with a function that opens it. The calculators, the converter, the printing dialog, the
 * parameters and the regeneration are wrapped by abridor, so an exception they throw is shown to
 * the user. The first eleven openers are registered as plain lambdas without that wrapper.
 */
#include "ventanasinformes.h"

#include "frascli.h"
#include "frasgrup.h"
#include "frasprov.h"
#include "impdlg.h"
#include "informes2dlg.h"
#include "paramdlg.h"
#include "pen1dlg.h"
#include "regenerar.h"
#include "reportdlg.h"
#include "repivasr.h"
#include "repsup.h"
#include "ucalcinter.h"
#include "udlgcalcunif.h"
#include "ueuros.h"

#include "engine/dataset.h"
#include "forms/application.h"
#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

namespace {

// An opener that tells the user of any error instead of letting it leave
// the event loop.
WindowOpeners::Opener abridor(std::function<void()> abrir)
{
    // The function is moved into the returned closure, which owns it from then on.
    return [abrir = std::move(abrir)] {
        try {
            abrir();
        } catch (...) {
            // Any exception type is caught; current_exception hands it on without the handler
            // knowing its type.
            Application::showException(std::current_exception());
        }
    };
}

} // namespace

void registrarventanasinformes()
{
    WindowOpeners::add(QStringLiteral("Tdlginformes2"), [] { abrirdialogo<Tdlginformes2>(); });
    WindowOpeners::add(QStringLiteral("Tdlgpen1"), [] { abrirdialogo<Tdlgpen1>(); });
    WindowOpeners::add(QStringLiteral("Tdlgpenp1"), [] { abrirdialogo<Tdlgpenp1>(); });
    WindowOpeners::add(QStringLiteral("Tclifras"), [] { abrirdialogo<Tclifras>(); });
    WindowOpeners::add(QStringLiteral("Tprovfras"), [] { abrirdialogo<Tprovfras>(); });
    WindowOpeners::add(QStringLiteral("Tgrupfrasdlg"), [] { abrirdialogo<Tgrupfrasdlg>(); });
    WindowOpeners::add(QStringLiteral("Tdlgrepcon"), [] { abrirdialogo<Tdlgrepcon>(); });
    WindowOpeners::add(QStringLiteral("Tdlgrepclie"), [] { abrirdialogo<Tdlgrepclie>(); });
    WindowOpeners::add(QStringLiteral("Tdlgrepprov"), [] { abrirdialogo<Tdlgrepprov>(); });
    WindowOpeners::add(QStringLiteral("Tsivarep"), [] { abrirdialogo<Tsivarep>(); });
    WindowOpeners::add(QStringLiteral("Tsuprep"), [] { abrirdialogo<Tsuprep>(); });
    // The calculators and the converter open through abrirmodal or abrirconversor rather than
    // abrirdialogo.
    WindowOpeners::add(QStringLiteral("Tcalcinterdlg"), abridor([] { abrirmodal<Tcalcinterdlg>(); }));
    WindowOpeners::add(QStringLiteral("Tdlgcalculanif"), abridor([] { abrirmodal<Tdlgcalculanif>(); }));
    WindowOpeners::add(QStringLiteral("Tfeuro"), abridor(abrirconversor));
    WindowOpeners::add(QStringLiteral("Tdlgimp"), abridor([] { abrirdialogo<Tdlgimp>(); }));
    // The parameters are those of the working company: none, nothing to edit.
    WindowOpeners::add(QStringLiteral("Tdlgparam"), abridor([] {
        // With dm1 null the opener does nothing and shows no message.
        if (dm1)
            abrirdialogo<Tdlgparam>();
    }));
    WindowOpeners::add(QStringLiteral("Tdlgregen"), abridor(abrirregenerar));
}

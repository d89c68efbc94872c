#include "ventanasinformes.h"

#include "brwplantillas.h"
#include "brwrepor.h"
#include "brwreport.h"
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
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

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
    WindowOpeners::add(QStringLiteral("Tcalcinterdlg"), WindowOpeners::guarded([] { abrirmodal<Tcalcinterdlg>(); }));
    WindowOpeners::add(QStringLiteral("Tdlgcalculanif"), WindowOpeners::guarded([] { abrirmodal<Tdlgcalculanif>(); }));
    WindowOpeners::add(QStringLiteral("Tfeuro"), WindowOpeners::guarded(abrirconversor));
    WindowOpeners::add(QStringLiteral("Tdlgimp"), WindowOpeners::guarded([] { abrirdialogo<Tdlgimp>(); }));
    // The parameters are those of the working company: none, nothing to edit.
    WindowOpeners::add(QStringLiteral("Tdlgparam"), WindowOpeners::guarded([] {
        if (dm1)
            abrirdialogo<Tdlgparam>();
    }));
    WindowOpeners::add(QStringLiteral("Tdlgregen"), WindowOpeners::guarded(abrirregenerar));
    WindowOpeners::add(QStringLiteral("Tbrwreport"), WindowOpeners::guarded([] { abrirventana<Tbrwreport>(false); }));
    WindowOpeners::add(QStringLiteral("Tbrwplantillas"), WindowOpeners::guarded([] { abrirbrowse<Tbrwplantillas>(false); }));
    // The company parameters pick their templates among the report files.
    selectorplantilla() = [] {
        selinforme.clear();
        abrirventanarepor(true);
        return selinforme;
    };
}

#include "ventanasinformes.h"

#include "frascli.h"
#include "frasgrup.h"
#include "frasprov.h"
#include "informes2dlg.h"
#include "pen1dlg.h"
#include "reportdlg.h"
#include "repivasr.h"
#include "repsup.h"

#include "engine/dataset.h"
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
}

#include "ventanasinformes.h"

#include "frascli.h"
#include "frasprov.h"
#include "informes2dlg.h"
#include "pen1dlg.h"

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
}

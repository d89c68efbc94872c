#include "ventanasinformes.h"

#include "brwplantillas.h"
#include "brwreport.h"

#include "engine/dataset.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasinformes()
{
    WindowOpeners::add(QStringLiteral("Tbrwreport"), [] { abrirventana<Tbrwreport>(false); });
    WindowOpeners::add(QStringLiteral("Tbrwplantillas"), [] { abrirbrowse<Tbrwplantillas>(false); });
}

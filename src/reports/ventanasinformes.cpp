#include "ventanasinformes.h"

#include "regenerar.h"

#include "shell/registroventanas.h"

void registrarventanasinformes()
{
    WindowOpeners::add(QStringLiteral("Tdlgregen"), abrirregenerar);
}

#include "ventanasinformes.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasinformes()
{
}

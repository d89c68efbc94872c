#include "ventanasinformes.h"

#include "shell/registroventanas.h"

void registrarventanasinformes()
{
}

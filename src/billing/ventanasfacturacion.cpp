#include "ventanasfacturacion.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasfacturacion()
{
}

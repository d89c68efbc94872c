#include "ventanasfacturacion.h"

#include "shell/registroventanas.h"

void registrarventanasfacturacion()
{
}

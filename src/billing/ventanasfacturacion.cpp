#include "ventanasfacturacion.h"

#include "albbrw.h"

#include "shell/registroventanas.h"

void registrarventanasfacturacion()
{
    WindowOpeners::add(QStringLiteral("Tbrwalb"), [] { abrirventanaalb(); });
}

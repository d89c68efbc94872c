// The letting program.
#include "billing/ventanasfacturacion.h"
#include "forms/application.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"
#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/registroventanas.h"

int main(int argc, char **argv)
{
    // app is built first from the command line and lives until main returns.
    Application app(argc, argv);
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    registrarventanasfacturacion();
    registrarventanasinformes();
    // arrancar runs only after all four registration calls, and its result becomes the exit
    // status.
    return arrancar();
}

// The letting program.
#include "forms/application.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"
#include "shell/arranque.h"
#include "shell/registroventanas.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    return arrancar();
}

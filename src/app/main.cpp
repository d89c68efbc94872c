// The letting program.
#include "forms/application.h"
#include "shell/arranque.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    return arrancar();
}

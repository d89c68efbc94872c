// copias: the backup utility of nuvrarent.
#include "dlgbackup.h"

#include "forms/application.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("copias"));
    // Application-wide preparation runs after the application name is set and before the window is
    // built.
    Tdlgbackup::prepararaplicacion();
    Tdlgbackup dlgbackup;
    dlgbackup.show();
    return app.exec();
}

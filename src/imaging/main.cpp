// nuvralens: the image utility, started on its own, optionally with an image
// file name on its command line.
#include "demoform.h"
#include "forms/application.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TMainForm::PrepareApplication();
    TMainForm window(Application::arguments().mid(1));
    window.showMaximized();
    return app.exec();
}

// Another workstation creating a company on the same program folder, as the
// company dialog does; prints "ok", or the message it was refused with.
//   empresa_peer <program folder> <engine configuration> <code> <name>
#include "shell/arranque.h"
#include "shell/datos1.h"
#include "shell/empresas.h"
#include "shell/wndprincipal.h"

#include "common/errores.h"
#include "engine/engineerror.h"
#include "engine/session.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4)
        return 2;
    carpetaprograma = args.at(0) + QLatin1Char('/');
    engine::Session::instance().setConfigFile(args.at(1));
    try {
        Twndprincipal::compruebaalias();
        dm2 = new Tdm2;
        crearempresa(args.at(2), args.at(3), 2026);
    } catch (const NuvraError &e) {
        std::printf("%s\n", qPrintable(e.message()));
        return 1;
    } catch (const engine::EngineError &e) {
        std::printf("%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

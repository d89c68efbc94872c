// Another workstation starting on the same program folder: completes the
// shared folder as the start-up does, then prints "ok".
//   arranque_peer <shared folder>
#include "shell/tablas.h"

#include "engine/engineerror.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1)
        return 2;
    try {
        tablas::crearcarpetacompartida(args.at(0));
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

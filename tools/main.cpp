// nuvra-demo: builds a program folder with demo data.
//   nuvra-demo <program folder> [--inquilinos N] [--inmuebles N] [--lineas N]
//              [--facturas N] [--semilla N]
// A progress line on the error output tells what is being written.
#include "demo.h"

#include "engine/engineerror.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

#include <malloc.h>
#include <unistd.h>

// Reads a program folder and five counts from the command line, checks each count against its
// range, and hands them to demo::generar with a progress callback that writes to the error output.
// It then prints the counts from the result and the time taken. The application object is made
// before parsing, so it exists while generar runs the program's routines. Exit code is 2 for bad
// arguments, 1 when generar throws, and 0 otherwise.
int main(int argc, char **argv)
{
    // Bulk writing allocates and frees large blocks over and over: keep the
    // freed memory instead of handing it back to the system each time.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    // Blocks under 64 MiB come from the heap rather than from a mapping of their own, so the trim
    // threshold above also keeps them when they are freed.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);

    // The routines it runs belong to a windowed program; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuvra-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Genera una carpeta de programa con datos de demostración."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa"));
    const QCommandLineOption inquilinos(QStringLiteral("inquilinos"), QStringLiteral("Número de inquilinos"), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption inmuebles(QStringLiteral("inmuebles"), QStringLiteral("Número de inmuebles"), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption lineas(QStringLiteral("lineas"), QStringLiteral("Líneas de facturación por inmueble"), QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption facturas(QStringLiteral("facturas"), QStringLiteral("Número de facturas"), QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption semilla(QStringLiteral("semilla"), QStringLiteral("Semilla del generador"), QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({inquilinos, inmuebles, lineas, facturas, semilla});
    parser.process(app);

    // showHelp prints the usage and ends the process with code 2, the same code as a bad count.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    demo::Cantidades c;
    bool ok = true;
    // Every option is checked before giving up, so each bad value gets its own message. A text
    // that is not a number gives n = 0 with ok cleared, and the run stops below.
    auto numero = [&](const QCommandLineOption &o, int maximo) {
        bool good = false;
        const int n = parser.value(o).toInt(&good);
        if (!good || n < 0 || n > maximo) {
            std::fprintf(stderr, "Valor no válido para --%s: %s\n", qPrintable(o.names().first()),
                         qPrintable(parser.value(o)));
            ok = false;
        }
        return n;
    };
    c.inquilinos = numero(inquilinos, 10000000);
    c.inmuebles = numero(inmuebles, 10000000);
    c.lineas = numero(lineas, 10);
    c.facturas = numero(facturas, 100000000);
    // The limit is the largest int because toInt parses an int; only then is the value cast to
    // unsigned.
    c.semilla = unsigned(numero(semilla, 2147483647));
    if (!ok)
        return 2;

    QElapsedTimer timer;
    timer.start();
    const bool terminal = isatty(fileno(stderr));
    int decimo = -1;  // without a terminal, one line every tenth of a stage
    c.progreso = [&](const QString &etapa, qint64 hecho, qint64 total) {
        if (!terminal) {
            // Stages are split into tenths. For example, with total 1000, hecho 350 gives 3, so
            // later calls up to 399 return early. A total of 0 counts as finished.
            const int ahora = total > 0 ? int(hecho * 10 / total) : 10;
            if (ahora == decimo && hecho < total)
                return;
            // When a stage finishes, the tenth is reset to -1, so the first call of the next stage
            // always prints.
            decimo = hecho < total ? ahora : -1;
        }
        // On a terminal, "\r\033[K" returns to the start of the line and clears it, so each update
        // overwrites the last. A newline is added only when the stage is done.
        std::fprintf(stderr, "%s%s %lld/%lld (%.0f s)%s", terminal ? "\r\033[K" : "", qPrintable(etapa),
                     (long long)hecho, (long long)total, timer.elapsed() / 1000.0,
                     terminal && hecho < total ? "" : "\n");
        std::fflush(stderr);
    };
    try {
        const demo::Resultado r = demo::generar(parser.positionalArguments().first(), c);
        std::printf("Empresa %s en %s\n", qPrintable(demo::codigoempresa), qPrintable(r.carpetaempresa));
        std::printf("  inquilinos %d, inmuebles %d, lineas %d, facturas %d (%d lineas), recibos %d\n",
                    r.inquilinos, r.inmuebles, r.lineas, r.facturas, r.lineasfactura, r.recibos);
        std::printf("  cobros %d, recibos pendientes %d, apuntes de caja %d, cierres %d\n", r.cobros,
                    r.pendientes, r.apuntescaja, r.cierres);
        std::printf("  facturas de proveedor %d, pagos %d\n", r.facturasproveedor, r.pagos);
        std::printf("  %.1f s\n", timer.elapsed() / 1000.0);
    } catch (const engine::EngineError &e) {
        // The leading newline ends any progress line still left open on the terminal.
        std::fprintf(stderr, "\nError: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "\nError: %s\n", e.what());
        return 1;
    }
    return 0;
}

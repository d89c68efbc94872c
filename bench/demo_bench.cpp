// Time and peak memory of the demo generator at a given scale (by default
// ten times an office: 100,000 tenants and properties, 1,000,000 invoices),
// with its progress line on the error output, and the invoices a second in
// the first and the last tenth of the invoices with their ratio: a cost
// that grows with the company shows as a ratio above 1.
//   demo_bench [tenants] [invoices] [folder]
#include "demo.h"

#include "engine/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    demo::Cantidades n;
    n.inquilinos = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    n.inmuebles = n.inquilinos;
    n.facturas = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    QTemporaryDir temporal;
    const QString carpeta = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporal.path();
    qputenv("XDG_CONFIG_HOME", (carpeta + QStringLiteral("/config")).toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(carpeta + QStringLiteral("/engine.json"));
    s.activate();

    QElapsedTimer t;
    t.start();
    // The invoices' stage: when it began, when it first passed a tenth of its
    // invoices and nine tenths, and when it ended (ms, -1 until then).
    struct Marca {
        qint64 hecho = -1;
        qint64 ms = -1;
    } inicio, decimo, nuevedecimos, fin;
    n.progreso = [&](const QString &etapa, qint64 hecho, qint64 total) {
        const qint64 ahora = t.elapsed();
        if (etapa == QLatin1String("facturas") && total > 0) {
            auto marca = [&](Marca &m, bool llega) {
                if (m.ms < 0 && llega)
                    m = {hecho, ahora};
            };
            marca(inicio, hecho == 0);
            marca(decimo, hecho * 10 >= total);
            marca(nuevedecimos, hecho * 10 >= total * 9);
            marca(fin, hecho == total);
        }
        std::fprintf(stderr, "\r%s %lld/%lld (%.0f s)   ", qPrintable(etapa), (long long)hecho,
                     (long long)total, ahora / 1000.0);
        if (hecho == total)
            std::fputc('\n', stderr);
    };
    const demo::Resultado r = demo::generar(carpeta, n);
    const double segundos = t.elapsed() / 1000.0;
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("demo: %d tenants, %d properties, %d invoices, %d receipts, %d collections\n", r.inquilinos,
                r.inmuebles, r.facturas, r.recibos, r.cobros);
    std::printf("      %d cash lines, %d closes, %d supplier invoices, %d payments\n", r.apuntescaja,
                r.cierres, r.facturasproveedor, r.pagos);
    std::printf("time          %10.1f s\n", segundos);
    std::printf("invoices/s    %10.0f\n", segundos > 0 ? r.facturas / segundos : 0.0);
    // Invoices a second over a stretch of the invoices' stage.
    const auto ritmo = [](const Marca &desde, const Marca &hasta) {
        return hasta.ms > desde.ms ? (hasta.hecho - desde.hecho) * 1000.0 / (hasta.ms - desde.ms) : 0.0;
    };
    if (inicio.ms >= 0 && fin.ms >= 0) {
        const double primero = ritmo(inicio, decimo);
        const double ultimo = ritmo(nuevedecimos, fin);
        std::printf("first tenth   %10.0f invoices/s (%lld invoices)\n", primero, (long long)(decimo.hecho - inicio.hecho));
        std::printf("last tenth    %10.0f invoices/s (%lld invoices)\n", ultimo, (long long)(fin.hecho - nuevedecimos.hecho));
        std::printf("first/last    %10.2f\n", ultimo > 0 ? primero / ultimo : 0.0);
    }
    std::printf("peak memory   %10.1f MB\n", uso.ru_maxrss / 1024.0);
    // What the process holds at the end: its own memory and mapped files.
    QFile estado(QStringLiteral("/proc/self/status"));
    if (estado.open(QIODevice::ReadOnly))
        for (const QByteArray &linea : estado.readAll().split('\n'))
            if (linea.startsWith("RssAnon:") || linea.startsWith("RssFile:"))
                std::printf("at the end    %s\n", linea.simplified().constData());
    return 0;
}

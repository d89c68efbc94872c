// Time and peak memory of the demo generator at a given scale (by default
// ten times an office: 100,000 tenants and properties, 1,000,000 invoices),
// with its progress line on the error output.
//   demo_bench [tenants] [invoices] [folder]
#include "demo.h"

#include "engine/session.h"

#include <QApplication>
#include <QElapsedTimer>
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
    n.progreso = [&](const QString &etapa, qint64 hecho, qint64 total) {
        std::fprintf(stderr, "\r%s %lld/%lld (%.0f s)   ", qPrintable(etapa), (long long)hecho,
                     (long long)total, t.elapsed() / 1000.0);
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
    std::printf("peak memory   %10.1f MB\n", uso.ru_maxrss / 1024.0);
    return 0;
}

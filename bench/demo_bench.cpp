// Time and peak memory of the demo generator at a given scale (by default
// ten times an office: 100,000 tenants and properties, 1,000,000 invoices),
// with its progress line on the error output, and for each tenth of the
// invoices its rate in units of work a second (an invoice, each of its
// receipts and each collection are a unit each: the last months collect
// less than the first) and the time SQLite spent committing, per invoice.
// The ratio of the first tenth's rate to the last's shows a cost that grows
// with the company as a ratio above 1; the statements whose time per invoice
// grew most from the first tenth to the slowest are listed, to find why.
//   demo_bench [tenants] [invoices] [folder]
#include "demo.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"
#include "shell/datos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// Time SQLite spent in each statement of the company's connection.
struct Perfil {
    struct Suma {
        qint64 ns = 0;
        qint64 veces = 0;
    };
    QHash<QByteArray, Suma> porsentencia;   // statement text -> time
    qint64 commits = 0;                     // ns spent in COMMIT
};

int trazar(unsigned tipo, void *contexto, void *p, void *x)
{
    if (tipo != SQLITE_TRACE_PROFILE)
        return 0;
    auto *perfil = static_cast<Perfil *>(contexto);
    const qint64 ns = *static_cast<sqlite3_int64 *>(x);
    const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(p)));
    Perfil::Suma &s = perfil->porsentencia[sql];
    s.ns += ns;
    ++s.veces;
    if (sql.startsWith("COMMIT"))
        perfil->commits += ns;
    return 0;
}

} // namespace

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
    // The invoices' stage at each tenth of its invoices: the time, the work
    // done and SQLite's time by statement.
    struct Decimo {
        qint64 ms = -1;
        qint64 facturas = 0;
        qint64 unidades = 0;
        qint64 commits = 0;
        qint64 escritas = 0;   // pages SQLite wrote to the file so far
        qint64 leidas = 0;     // pages it had to read from the file
        QHash<QByteArray, Perfil::Suma> sentencias;
    };
    std::vector<Decimo> decimos(11);
    Perfil perfil;
    n.progreso = [&](const QString &etapa, qint64 hecho, qint64 total) {
        const qint64 ahora = t.elapsed();
        if (etapa == QLatin1String("facturas") && hecho == 0 && decimos[0].ms < 0) {
            sqlite3_trace_v2(dm1->alb->database().handle(), SQLITE_TRACE_PROFILE, trazar, &perfil);
            decimos[0].ms = ahora;
        }
        std::fprintf(stderr, "\r%s %lld/%lld (%.0f s)   ", qPrintable(etapa), (long long)hecho,
                     (long long)total, ahora / 1000.0);
        if (hecho == total)
            std::fputc('\n', stderr);
    };
    n.facturahecha = [&](const demo::Resultado &hasta) {
        const qint64 k = qint64(hasta.facturas) * 10 / n.facturas;
        if (k < 1 || k > 10 || decimos[size_t(k)].ms >= 0 || qint64(hasta.facturas) * 10 < k * n.facturas)
            return;
        Decimo &d = decimos[size_t(k)];
        d.ms = t.elapsed();
        d.facturas = hasta.facturas;
        d.unidades = qint64(hasta.facturas) + hasta.recibos + hasta.cobros;
        d.commits = perfil.commits;
        int actual = 0;
        int maximo = 0;
        sqlite3 *h = dm1->alb->database().handle();
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_WRITE, &actual, &maximo, 0);
        d.escritas = actual;
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_MISS, &actual, &maximo, 0);
        d.leidas = actual;
        d.sentencias = perfil.porsentencia;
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
    const bool completo = std::all_of(decimos.begin(), decimos.end(), [](const Decimo &d) { return d.ms >= 0; });
    if (completo) {
        std::printf("tenth   invoices/s   units/invoice   units/s   commit us/invoice   pages written/read per invoice\n");
        std::vector<double> ritmos;
        for (size_t k = 1; k <= 10; ++k) {
            const Decimo &a = decimos[k - 1];
            const Decimo &b = decimos[k];
            const double ms = double(std::max<qint64>(1, b.ms - a.ms));
            const double facturas = double(b.facturas - a.facturas);
            const double unidades = double(b.unidades - a.unidades);
            ritmos.push_back(unidades * 1000.0 / ms);
            std::printf("%5zu %12.0f %15.2f %9.0f %19.1f %16.1f %6.1f\n", k, facturas * 1000.0 / ms,
                        facturas > 0 ? unidades / facturas : 0.0, ritmos.back(),
                        facturas > 0 ? (b.commits - a.commits) / 1000.0 / facturas : 0.0,
                        facturas > 0 ? (b.escritas - a.escritas) / facturas : 0.0,
                        facturas > 0 ? (b.leidas - a.leidas) / facturas : 0.0);
        }
        std::printf("first/last    %10.2f (units of work a second)\n",
                    ritmos.back() > 0 ? ritmos.front() / ritmos.back() : 0.0);
        // The statements whose time per invoice grew most from the first
        // tenth to the slowest.
        const size_t lento = size_t(std::min_element(ritmos.begin(), ritmos.end()) - ritmos.begin()) + 1;
        const auto porfactura = [&](size_t k, const QByteArray &sql) {
            const Decimo &a = decimos[k - 1];
            const Decimo &b = decimos[k];
            const double facturas = double(std::max<qint64>(1, b.facturas - a.facturas));
            return (b.sentencias.value(sql).ns - a.sentencias.value(sql).ns) / 1000.0 / facturas;
        };
        std::vector<std::pair<double, QByteArray>> crecen;
        for (auto it = decimos[10].sentencias.constBegin(); it != decimos[10].sentencias.constEnd(); ++it)
            crecen.push_back({porfactura(lento, it.key()) - porfactura(1, it.key()), it.key()});
        std::sort(crecen.begin(), crecen.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
        std::printf("statements that grew most, us per invoice in tenth 1 and %zu:\n", lento);
        for (size_t i = 0; i < std::min<size_t>(8, crecen.size()); ++i)
            std::printf("  %8.1f %8.1f  %s\n", porfactura(1, crecen[i].second), porfactura(lento, crecen[i].second),
                        crecen[i].second.left(110).constData());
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

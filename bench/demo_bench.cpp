// Time and peak memory of the demo generator at a given scale (by default
// ten times an office: 100,000 tenants and properties, 1,000,000 invoices),
// with its progress line on the error output, and for each tenth of the
// invoices its rate in units of work a second (an invoice, each of its
// receipts and each collection are a unit each: the last months collect
// less than the first) and the time SQLite spent committing, per invoice.
// The ratio of the first tenth's rate to the last's shows a cost that grows
// with the company as a ratio above 1; the statements whose time per invoice
// grew most from the first tenth to the slowest are listed, to find why.
// A shim over SQLite's file layer shows what the commits cost at the
// operating system (writes, flushes, the rollback journal's file) and which
// tables and indexes the written pages belong to. The optional pragmas are
// set on the company's connection for the billing, to compare settings.
//   demo_bench [tenants] [invoices] [folder] ["pragma; pragma"]
#include "demo.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"
#include "shell/datos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

namespace {

// Time SQLite spent in each statement of the company's connection.
struct Perfil {
    struct Suma {
        qint64 ns = 0;
        qint64 veces = 0;
    };
    QHash<QByteArray, Suma> porsentencia;   // statement text -> time
    qint64 commits = 0;                     // ns spent in COMMIT
    qint64 ncommits = 0;                    // COMMITs run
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
    if (sql.startsWith("COMMIT")) {
        perfil->commits += ns;
        ++perfil->ncommits;
    }
    return 0;
}

// What the company's file cost at the operating system: a shim over the
// default VFS that times each call on the company's database file and its
// rollback journal, and counts where the database's writes land.
struct Disco {
    struct Fichero {
        qint64 escrituras = 0;   // write calls
        qint64 nsescribir = 0;   // time in them
        qint64 lentas = 0;       // writes that took over 20 us (the rest are copies into memory)
        qint64 nslentas = 0;
        qint64 lecturas = 0;
        qint64 nsleer = 0;
        qint64 syncs = 0;        // flushes (a journal's first flush includes its folder's)
        qint64 nssync = 0;
        qint64 aperturas = 0;
        qint64 nsabrir = 0;
    };
    Fichero base;                // nuvrarent.sqlite
    Fichero diario;              // nuvrarent.sqlite-journal
    qint64 borrados = 0;         // journal files deleted
    qint64 nsborrar = 0;
    qint64 tramos = 0;           // runs of consecutive pages written to the database
    qint64 saltos = 0;           // sum of the distance between one run's start and the previous run's end, in pages
    qint64 tamano = 0;           // the database file's size, bytes (read at each tenth)
    qint64 finultimo = -1;       // where the last database write ended
};

Disco disco;
// Database pages written (page number -> times) in the tenth being recorded.
std::unordered_map<quint32, quint32> *paginas = nullptr;
sqlite3_vfs *real = nullptr;
const char *marca = nullptr;     // the company's database path (the only file watched)

qint64 ahorans()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Espia {
    sqlite3_file base;
    Disco::Fichero *cuenta;      // null: a file not watched
    bool esbase;
    sqlite3_file *real;          // the real file follows this struct
};

sqlite3_file *de(sqlite3_file *f) { return reinterpret_cast<Espia *>(f)->real; }

int espiaclose(sqlite3_file *f)
{
    const int rc = de(f)->pMethods ? de(f)->pMethods->xClose(de(f)) : SQLITE_OK;
    return rc;
}
int espiaread(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    auto *e = reinterpret_cast<Espia *>(f);
    const qint64 t0 = ahorans();
    const int rc = e->real->pMethods->xRead(e->real, b, n, o);
    if (e->cuenta) {
        ++e->cuenta->lecturas;
        e->cuenta->nsleer += ahorans() - t0;
    }
    return rc;
}
int espiawrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    auto *e = reinterpret_cast<Espia *>(f);
    const qint64 t0 = ahorans();
    const int rc = e->real->pMethods->xWrite(e->real, b, n, o);
    if (e->cuenta) {
        const qint64 ns = ahorans() - t0;
        ++e->cuenta->escrituras;
        e->cuenta->nsescribir += ns;
        if (ns > 20000) {
            ++e->cuenta->lentas;
            e->cuenta->nslentas += ns;
        }
        if (e->esbase) {
            if (o != disco.finultimo) {
                ++disco.tramos;
                if (disco.finultimo >= 0)
                    disco.saltos += std::llabs(o - disco.finultimo) / 4096;
            }
            disco.finultimo = o + n;
            if (paginas && n > 0)
                ++(*paginas)[quint32(o / n + 1)];
        }
    }
    return rc;
}
int espiatruncate(sqlite3_file *f, sqlite3_int64 n) { return de(f)->pMethods->xTruncate(de(f), n); }
int espiasync(sqlite3_file *f, int flags)
{
    auto *e = reinterpret_cast<Espia *>(f);
    const qint64 t0 = ahorans();
    const int rc = e->real->pMethods->xSync(e->real, flags);
    if (e->cuenta) {
        ++e->cuenta->syncs;
        e->cuenta->nssync += ahorans() - t0;
        if (e->esbase)
            disco.finultimo = -1;   // the next commit's writes start a new run
    }
    return rc;
}
int espiafilesize(sqlite3_file *f, sqlite3_int64 *n) { return de(f)->pMethods->xFileSize(de(f), n); }
int espialock(sqlite3_file *f, int l) { return de(f)->pMethods->xLock(de(f), l); }
int espiaunlock(sqlite3_file *f, int l)
{
    auto *e = reinterpret_cast<Espia *>(f);
    if (e->esbase && l == SQLITE_LOCK_NONE)
        disco.finultimo = -1;
    return e->real->pMethods->xUnlock(e->real, l);
}
int espiacheck(sqlite3_file *f, int *r) { return de(f)->pMethods->xCheckReservedLock(de(f), r); }
int espiacontrol(sqlite3_file *f, int op, void *a) { return de(f)->pMethods->xFileControl(de(f), op, a); }
int espiasector(sqlite3_file *f) { return de(f)->pMethods->xSectorSize(de(f)); }
int espiacaps(sqlite3_file *f) { return de(f)->pMethods->xDeviceCharacteristics(de(f)); }
int espiashmmap(sqlite3_file *f, int i, int n, int w, void volatile **p)
{
    return de(f)->pMethods->xShmMap(de(f), i, n, w, p);
}
int espiashmlock(sqlite3_file *f, int o, int n, int fl) { return de(f)->pMethods->xShmLock(de(f), o, n, fl); }
void espiashmbarrier(sqlite3_file *f) { de(f)->pMethods->xShmBarrier(de(f)); }
int espiashmunmap(sqlite3_file *f, int d) { return de(f)->pMethods->xShmUnmap(de(f), d); }
int espiafetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return de(f)->pMethods->xFetch(de(f), o, n, p); }
int espiaunfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return de(f)->pMethods->xUnfetch(de(f), o, p); }

const sqlite3_io_methods metodos = {
    3, espiaclose, espiaread, espiawrite, espiatruncate, espiasync, espiafilesize, espialock, espiaunlock,
    espiacheck, espiacontrol, espiasector, espiacaps, espiashmmap, espiashmlock, espiashmbarrier, espiashmunmap,
    espiafetch, espiaunfetch,
};

bool vigilado(const char *nombre)
{
    return nombre && marca && std::strncmp(nombre, marca, std::strlen(marca)) == 0;
}

int espiaopen(sqlite3_vfs *, sqlite3_filename nombre, sqlite3_file *f, int flags, int *salida)
{
    auto *e = reinterpret_cast<Espia *>(f);
    e->real = reinterpret_cast<sqlite3_file *>(e + 1);
    e->real->pMethods = nullptr;
    e->cuenta = nullptr;
    e->esbase = false;
    const qint64 t0 = ahorans();
    const int rc = real->xOpen(real, nombre, e->real, flags, salida);
    e->base.pMethods = e->real->pMethods ? &metodos : nullptr;
    if (rc == SQLITE_OK && vigilado(nombre)) {
        if (flags & SQLITE_OPEN_MAIN_DB) {
            e->cuenta = &disco.base;
            e->esbase = true;
        } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
            e->cuenta = &disco.diario;
        }
        if (e->cuenta) {
            ++e->cuenta->aperturas;
            e->cuenta->nsabrir += ahorans() - t0;
        }
    }
    return rc;
}

int espiadelete(sqlite3_vfs *, const char *nombre, int dirsync)
{
    const qint64 t0 = ahorans();
    const int rc = real->xDelete(real, nombre, dirsync);
    if (vigilado(nombre)) {
        ++disco.borrados;
        disco.nsborrar += ahorans() - t0;
    }
    return rc;
}
int espiaaccess(sqlite3_vfs *, const char *n, int fl, int *r) { return real->xAccess(real, n, fl, r); }
int espiafull(sqlite3_vfs *, const char *n, int k, char *o) { return real->xFullPathname(real, n, k, o); }
void *espiadlopen(sqlite3_vfs *, const char *n) { return real->xDlOpen(real, n); }
void espiadlerror(sqlite3_vfs *, int n, char *m) { real->xDlError(real, n, m); }
void (*espiadlsym(sqlite3_vfs *, void *h, const char *s))(void) { return real->xDlSym(real, h, s); }
void espiadlclose(sqlite3_vfs *, void *h) { real->xDlClose(real, h); }
int espiarandom(sqlite3_vfs *, int n, char *o) { return real->xRandomness(real, n, o); }
int espiasleep(sqlite3_vfs *, int us) { return real->xSleep(real, us); }
int espiatime(sqlite3_vfs *, double *t) { return real->xCurrentTime(real, t); }
int espiaerror(sqlite3_vfs *, int n, char *m) { return real->xGetLastError(real, n, m); }
int espiatime64(sqlite3_vfs *, sqlite3_int64 *t) { return real->xCurrentTimeInt64(real, t); }
int espiasetcall(sqlite3_vfs *, const char *n, sqlite3_syscall_ptr p) { return real->xSetSystemCall(real, n, p); }
sqlite3_syscall_ptr espiagetcall(sqlite3_vfs *, const char *n) { return real->xGetSystemCall(real, n); }
const char *espianextcall(sqlite3_vfs *, const char *n) { return real->xNextSystemCall(real, n); }

sqlite3_vfs espia;

// Makes the shim the default VFS; only files under the folder given are watched.
void espiar(const QByteArray &carpeta)
{
    static QByteArray guardada;
    guardada = carpeta;
    marca = guardada.constData();
    real = sqlite3_vfs_find(nullptr);
    espia = *real;
    espia.zName = "nuvra-espia";
    espia.szOsFile = int(sizeof(Espia)) + real->szOsFile;
    espia.pNext = nullptr;
    espia.xOpen = espiaopen;
    espia.xDelete = espiadelete;
    espia.xAccess = espiaaccess;
    espia.xFullPathname = espiafull;
    espia.xDlOpen = espiadlopen;
    espia.xDlError = espiadlerror;
    espia.xDlSym = espiadlsym;
    espia.xDlClose = espiadlclose;
    espia.xRandomness = espiarandom;
    espia.xSleep = espiasleep;
    espia.xCurrentTime = espiatime;
    espia.xGetLastError = espiaerror;
    espia.xCurrentTimeInt64 = espiatime64;
    espia.xSetSystemCall = espiasetcall;
    espia.xGetSystemCall = espiagetcall;
    espia.xNextSystemCall = espianextcall;
    sqlite3_vfs_register(&espia, 1);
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
    // Settings of the company's connection for the billing, e.g.
    // "synchronous=FULL; journal_mode=DELETE" for the program's own.
    const QByteArray ajustes = argc > 4 ? QByteArray(argv[4]) : QByteArray();
    QDir().mkpath(carpeta);
    espiar(QFile::encodeName(QDir(carpeta).canonicalPath() + QStringLiteral("/db") + demo::codigoempresa +
                             QStringLiteral("/")));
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
        qint64 ncommits = 0;
        qint64 cache = 0;      // bytes SQLite's page cache holds
        Disco disco;
// Database pages written (page number -> times) in the tenth being recorded.
std::unordered_map<quint32, quint32> *paginas = nullptr;
        QHash<QByteArray, Perfil::Suma> sentencias;
    };
    std::vector<Decimo> decimos(11);
    // The pages written in the first tenth and in the last.
    std::unordered_map<quint32, quint32> primeras, ultimas;
    Perfil perfil;
    n.progreso = [&](const QString &etapa, qint64 hecho, qint64 total) {
        const qint64 ahora = t.elapsed();
        if (etapa == QLatin1String("facturas") && hecho == 0 && decimos[0].ms < 0) {
            sqlite3 *h = dm1->alb->database().handle();
            sqlite3_trace_v2(h, SQLITE_TRACE_PROFILE, trazar, &perfil);
            paginas = &primeras;
            if (!ajustes.isEmpty())
                for (const QByteArray &a : ajustes.split(';'))
                    if (!a.trimmed().isEmpty())
                        sqlite3_exec(h, ("PRAGMA " + a.trimmed()).constData(), nullptr, nullptr, nullptr);
            QByteArray dichos;
            for (const char *p : {"synchronous", "journal_mode", "cache_size", "page_size"}) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(h, (QByteArray("PRAGMA ") + p).constData(), -1, &st, nullptr);
                if (st && sqlite3_step(st) == SQLITE_ROW)
                    dichos += QByteArray(" ") + p + "=" + reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                sqlite3_finalize(st);
            }
            std::printf("billing with%s\n", dichos.constData());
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
        paginas = k == 1 ? nullptr : k == 9 ? &ultimas : paginas;
        if (k == 10)
            paginas = nullptr;
        d.ms = t.elapsed();
        d.facturas = hasta.facturas;
        d.unidades = qint64(hasta.facturas) + hasta.recibos + hasta.cobros;
        d.commits = perfil.commits;
        d.ncommits = perfil.ncommits;
        d.disco = disco;
        d.disco.tamano = QFileInfo(dm1->alb->database().filePath()).size();
        int actual = 0;
        int maximo = 0;
        sqlite3 *h = dm1->alb->database().handle();
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_WRITE, &actual, &maximo, 0);
        d.escritas = actual;
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_MISS, &actual, &maximo, 0);
        d.leidas = actual;
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_USED, &actual, &maximo, 0);
        d.cache = actual;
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
        // Where the commits' time went at the operating system, per invoice:
        // the database file's writes and flushes, the rollback journal's
        // opening, writes, flushes and deletion (none with an in-memory
        // journal), the runs of consecutive pages the writes form and how far
        // apart they land, the file's size at the tenth's end, the slow
        // writes, the memory SQLite's page cache holds and the commits' time
        // spent in SQLite itself (the commit time less the database's writes
        // and flushes and the journal's flushes and deletion).
        std::printf("tenth commits  db writes    us  db syncs     us  journal open/write/sync/delete us"
                    "  runs  pages apart  file MB  slow writes  us  cache MB  commit us in SQLite\n");
        for (size_t k = 1; k <= 10; ++k) {
            const Decimo &a = decimos[k - 1];
            const Decimo &b = decimos[k];
            const double f = double(std::max<qint64>(1, b.facturas - a.facturas));
            const Disco &x = a.disco;
            const Disco &y = b.disco;
            const double tramos = double(y.tramos - x.tramos);
            // What the commit does at the file layer (the journal is opened
            // and written earlier, as the statements change pages).
            const double fuera = double(y.base.nsescribir - x.base.nsescribir + y.base.nssync - x.base.nssync +
                                        y.diario.nssync - x.diario.nssync + y.nsborrar - x.nsborrar);
            std::printf("%5zu %7.2f %10.1f %5.1f %9.2f %6.1f %9.1f %6.1f %6.1f %7.1f %10.1f %12.0f %8.1f %12.2f %5.1f"
                        " %9.1f %20.1f\n", k,
                        (b.ncommits - a.ncommits) / f, (y.base.escrituras - x.base.escrituras) / f,
                        (y.base.nsescribir - x.base.nsescribir) / 1000.0 / f, (y.base.syncs - x.base.syncs) / f,
                        (y.base.nssync - x.base.nssync) / 1000.0 / f,
                        (y.diario.nsabrir - x.diario.nsabrir) / 1000.0 / f,
                        (y.diario.nsescribir - x.diario.nsescribir) / 1000.0 / f,
                        (y.diario.nssync - x.diario.nssync) / 1000.0 / f, (y.nsborrar - x.nsborrar) / 1000.0 / f,
                        tramos / f, tramos > 0 ? (y.saltos - x.saltos) / tramos : 0.0, y.tamano / 1048576.0,
                        (y.base.lentas - x.base.lentas) / f, (y.base.nslentas - x.base.nslentas) / 1000.0 / f,
                        b.cache / 1048576.0, (double(b.commits - a.commits) - fuera) / 1000.0 / f);
        }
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
    if (completo) {
        // Which tables and indexes those pages belong to (as the file ends):
        // writes per invoice and distinct pages written in the first tenth
        // and the last, and each one's size in pages.
        struct Arbol {
            qint64 w1 = 0, w10 = 0, d1 = 0, d10 = 0, tam = 0;
        };
        std::unordered_map<quint32, QByteArray> duena;
        QHash<QByteArray, Arbol> arboles;
        sqlite3 *h = nullptr;
        const QByteArray fichero = QFile::encodeName(r.carpetaempresa + QLatin1Char('/') +
                                                     engine::Database::databaseFileName());
        if (sqlite3_open_v2(fichero.constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, "SELECT name, pageno FROM dbstat", -1, &st, nullptr);
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                const QByteArray nombre(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                duena[quint32(sqlite3_column_int64(st, 1))] = nombre;
                ++arboles[nombre].tam;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        for (const auto &[pagina, veces] : primeras) {
            Arbol &a = arboles[duena.count(pagina) ? duena[pagina] : QByteArray("(free or gone)")];
            a.w1 += veces;
            ++a.d1;
        }
        for (const auto &[pagina, veces] : ultimas) {
            Arbol &a = arboles[duena.count(pagina) ? duena[pagina] : QByteArray("(free or gone)")];
            a.w10 += veces;
            ++a.d10;
        }
        const double f1 = double(std::max<qint64>(1, decimos[1].facturas - decimos[0].facturas));
        const double f10 = double(std::max<qint64>(1, decimos[10].facturas - decimos[9].facturas));
        std::vector<std::pair<QByteArray, Arbol>> orden(arboles.keyValueBegin(), arboles.keyValueEnd());
        std::sort(orden.begin(), orden.end(), [](const auto &x, const auto &y) { return x.second.w10 > y.second.w10; });
        std::printf("pages written by table or index: per invoice in tenth 1 and 10, distinct pages in each, size\n");
        for (size_t i = 0; i < std::min<size_t>(16, orden.size()); ++i)
            std::printf("  %-24s %6.2f %6.2f %8lld %8lld %8lld\n", orden[i].first.constData(), orden[i].second.w1 / f1,
                        orden[i].second.w10 / f10, (long long)orden[i].second.d1, (long long)orden[i].second.d10,
                        (long long)orden[i].second.tam);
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

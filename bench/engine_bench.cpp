// Speed of the table engine against hand-written SQLite doing the same work:
// open and show a page, nearest finds, range counts, appends in transactions.
#include "engine/database.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace engine;

namespace {

TableSchema benchSchema()
{
    TableSchema s(QStringLiteral("Facturas.DB"));
    s.add(FieldDef::number(QStringLiteral("Codigo")));
    s.add(FieldDef::text(QStringLiteral("Nombre"), 35));
    s.add(FieldDef::number(QStringLiteral("Grupo")));
    s.add(FieldDef::date(QStringLiteral("Fecha")));
    s.add(FieldDef::number(QStringLiteral("Importe"))).display(QStringLiteral("#,0.00"));
    s.primaryKey({QStringLiteral("Codigo")});
    s.index(QStringLiteral("inombre"), {QStringLiteral("Nombre")});
    s.index(QStringLiteral("igrupo"), {QStringLiteral("Grupo"), QStringLiteral("Fecha")});
    return s;
}

const char *const baselineDdl =
    "CREATE TABLE Facturas(Codigo DOUBLE, Nombre VARCHAR(35), Grupo DOUBLE, Fecha TEXT, Importe DOUBLE);"
    "CREATE UNIQUE INDEX f_pk ON Facturas(Codigo);"
    "CREATE INDEX f_nombre ON Facturas(Nombre);"
    "CREATE INDEX f_grupo ON Facturas(Grupo, Fecha);";

QString nameOf(int i)
{
    static const char *const first[] = {"GARCIA", "MARTINEZ", "LOPEZ", "SANCHEZ", "PEREZ", "GOMEZ", "MARTIN", "JIMENEZ"};
    return QStringLiteral("%1 %2").arg(QLatin1String(first[i % 8])).arg((i * 7919) % 100003, 6, 10, QLatin1Char('0'));
}

void fill(sqlite3 *db, int rows, int from)
{
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Facturas(Codigo, Nombre, Grupo, Fecha, Importe) VALUES(?,?,?,?,?)", -1, &st,
                       nullptr);
    for (int i = from; i < from + rows; ++i) {
        const QByteArray name = nameOf(i).toUtf8();
        const QByteArray date = QDate(2020, 1, 1).addDays(i % 1500).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_double(st, 1, i);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, i % 100);
        sqlite3_bind_text(st, 4, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, (i % 1000) * 1.25);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

double timeMs(const std::function<void()> &work, int repeat = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        work();
    return double(t.nsecsElapsed()) / 1e6;
}

void report(const char *what, double engineMs, double baseMs)
{
    std::printf("%-44s engine %9.2f ms   sqlite %9.2f ms   ratio %5.2f\n", what, engineMs, baseMs,
                baseMs > 0 ? engineMs / baseMs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool reads = argc > 2 && QByteArray(argv[2]) == "reads";  // skip the (slow, fsync-bound) appends
    QTemporaryDir dir;
    const QString engineFolder = dir.filePath(QStringLiteral("engine"));
    const QString baseFolder = dir.filePath(QStringLiteral("base"));
    QDir().mkpath(engineFolder);
    QDir().mkpath(baseFolder);

    std::shared_ptr<Database> db = Database::open(engineFolder);
    db->createTable(benchSchema());
    fill(db->handle(), rows, 0);

    sqlite3 *base = nullptr;
    sqlite3_open((baseFolder + QStringLiteral("/base.sqlite")).toUtf8().constData(), &base);
    sqlite3_busy_timeout(base, 10000);
    sqlite3_exec(base, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(base, baselineDdl, nullptr, nullptr, nullptr);
    fill(base, rows, 0);
    std::printf("%d rows\n", rows);

    // 1. Open the table on its name index and show the first 50 rows.
    const double openEngine = timeMs([&] {
        Table t;
        t.setDatabaseName(engineFolder);
        t.setTableName(QStringLiteral("Facturas.DB"));
        t.setIndexName(QStringLiteral("inombre"));
        t.open();
        QString sink;
        t.visitRows(0, 50, [&](int) {
            for (const auto &f : t.fields())
                sink += f->displayText();
        });
    }, 20);
    sqlite3_stmt *page = nullptr;
    sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas "
                             "ORDER BY Nombre, rowid LIMIT 50", -1, &page, nullptr);
    const double openBase = timeMs([&] {
        QString sink;
        while (sqlite3_step(page) == SQLITE_ROW)
            for (int c = 1; c <= 5; ++c)
                sink += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(page, c)));
        sqlite3_reset(page);
    }, 200);
    sqlite3_finalize(page);
    report("open + first 50 rows (x200)", openEngine, openBase);

    // 2. FindNearest on the name index.
    Table t;
    t.setDatabaseName(engineFolder);
    t.setTableName(QStringLiteral("Facturas.DB"));
    t.setIndexName(QStringLiteral("inombre"));
    t.open();
    QList<QString> keys;
    for (int i = 0; i < 2000; ++i)
        keys << nameOf(int(QRandomGenerator::global()->bounded(rows))).left(10);
    const double nearestEngine = timeMs([&] {
        for (const QString &k : keys) {
            t.findNearest(k);
            (void)t.fieldByName(QStringLiteral("Codigo")).asInteger();
        }
    });
    sqlite3_stmt *nearest = nullptr;
    sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas WHERE Nombre >= ? "
                             "ORDER BY Nombre, rowid LIMIT 1", -1, &nearest, nullptr);
    const double nearestBase = timeMs([&] {
        for (const QString &k : keys) {
            const QByteArray u = k.toUtf8();
            sqlite3_bind_text(nearest, 1, u.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(nearest) == SQLITE_ROW)
                (void)sqlite3_column_int(nearest, 1);
            sqlite3_reset(nearest);
        }
    });
    sqlite3_finalize(nearest);
    report("FindNearest x2000", nearestEngine, nearestBase);

    // 3. SetRange on a leading index field + record count.
    t.setIndexName(QStringLiteral("igrupo"));
    const double rangeEngine = timeMs([&] {
        for (int g = 0; g < 100; ++g) {
            t.setRange(g, g);
            (void)t.recordCount();
        }
    });
    t.cancelRange();
    sqlite3_stmt *count = nullptr;
    sqlite3_stmt *firstRow = nullptr;
    sqlite3_prepare_v2(base, "SELECT COUNT(*) FROM Facturas WHERE Grupo = ?", -1, &count, nullptr);
    sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas WHERE Grupo = ? "
                             "ORDER BY Grupo, Fecha, rowid LIMIT 32", -1, &firstRow, nullptr);
    const double rangeBase = timeMs([&] {
        for (int g = 0; g < 100; ++g) {
            sqlite3_bind_double(firstRow, 1, g);
            while (sqlite3_step(firstRow) == SQLITE_ROW) {
            }
            sqlite3_reset(firstRow);
            sqlite3_bind_double(count, 1, g);
            sqlite3_step(count);
            (void)sqlite3_column_int(count, 0);
            sqlite3_reset(count);
        }
    });
    sqlite3_finalize(count);
    sqlite3_finalize(firstRow);
    report("SetRange + RecordCount x100", rangeEngine, rangeBase);
    t.close();

    if (reads) {
        sqlite3_close(base);
        return 0;
    }

    // 4. 10,000 appends in 1,000 transactions.
    Table w;
    w.setDatabaseName(engineFolder);
    w.setTableName(QStringLiteral("Facturas.DB"));
    w.open();
    int next = rows;
    const double appendEngine = timeMs([&] {
        for (int tx = 0; tx < 1000; ++tx) {
            Transaction guard(*db);
            for (int i = 0; i < 10; ++i, ++next) {
                w.append();
                w.fieldByName(QStringLiteral("Codigo")).setAsInteger(next);
                w.fieldByName(QStringLiteral("Nombre")).setAsString(nameOf(next));
                w.fieldByName(QStringLiteral("Grupo")).setAsInteger(next % 100);
                w.fieldByName(QStringLiteral("Fecha")).setAsDate(QDate(2020, 1, 1).addDays(next % 1500));
                w.fieldByName(QStringLiteral("Importe")).setAsFloat((next % 1000) * 1.25);
                w.post();
            }
            guard.commit();
        }
    });
    next = rows;
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(base, "INSERT INTO Facturas(Codigo, Nombre, Grupo, Fecha, Importe) VALUES(?,?,?,?,?)", -1,
                       &ins, nullptr);
    const double appendBase = timeMs([&] {
        for (int tx = 0; tx < 1000; ++tx) {
            sqlite3_exec(base, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int i = 0; i < 10; ++i, ++next) {
                const QByteArray name = nameOf(next).toUtf8();
                const QByteArray date = QDate(2020, 1, 1).addDays(next % 1500).toString(Qt::ISODate).toUtf8();
                sqlite3_bind_double(ins, 1, next);
                sqlite3_bind_text(ins, 2, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(ins, 3, next % 100);
                sqlite3_bind_text(ins, 4, date.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(ins, 5, (next % 1000) * 1.25);
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
        }
    });
    sqlite3_finalize(ins);
    report("10,000 appends in 1,000 transactions", appendEngine, appendBase);
    w.close();
    sqlite3_close(base);
    return 0;
}

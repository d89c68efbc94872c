// Speed of the table engine against hand-written SQLite doing the same work
// (same statements' worth of reading, same repeats, the program's Spanish
// case- and accent-insensitive collation on the name index): open and show a
// page, nearest finds, range counts with equal and with different bounds,
// appends in transactions, and a walk through a data-module-like table
// (lookups, calculated fields, details) against the plain table.
#include "common/formatofloat.h"
#include "engine/database.h"
#include "engine/storage_p.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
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
    s.index(QStringLiteral("inombre"), {QStringLiteral("Nombre")}, false, true);
    s.index(QStringLiteral("igrupo"), {QStringLiteral("Grupo"), QStringLiteral("Fecha")});
    return s;
}

// Mirrors benchSchema in SQLite, with Fecha kept as ISO text. The NUVRAES collation named on the
// name index has to be registered on the connection before this runs; SQLite rejects a CREATE
// INDEX whose collation it does not know.
const char *const baselineDdl =
    "CREATE TABLE Facturas(Codigo DOUBLE, Nombre VARCHAR(35), Grupo DOUBLE, Fecha TEXT, Importe DOUBLE);"
    "CREATE UNIQUE INDEX f_pk ON Facturas(Codigo);"
    "CREATE INDEX f_nombre ON Facturas(Nombre COLLATE NUVRAES);"
    "CREATE INDEX f_grupo ON Facturas(Grupo, Fecha);";

// Builds the name from a surname picked by i % 8 and a six-digit, zero-padded number (i * 7919) %
// 100003. For example, i = 3 gives "SANCHEZ 023757". The same function feeds the fills, the search
// keys and the appends, so all three draw from one set of names.
QString nameOf(int i)
{
    static const char *const first[] = {"GARCIA", "MARTINEZ", "LOPEZ", "SANCHEZ", "PEREZ", "GOMEZ", "MARTIN", "JIMENEZ"};
    return QStringLiteral("%1 %2").arg(QLatin1String(first[i % 8])).arg((i * 7919) % 100003, 6, 10, QLatin1Char('0'));
}

// Inserts codes from through from + rows - 1 in a single transaction with one prepared statement.
// It is used both on the engine's own SQLite handle and on the baseline file, so the two hold
// identical rows. SQLITE_TRANSIENT makes SQLite copy the texts, because the QByteArrays holding
// them are destroyed at the end of each pass.
void fill(sqlite3 *db, int rows, int from)
{
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Facturas(Codigo, Nombre, Grupo, Fecha, Importe) VALUES(?,?,?,?,?)", -1, &st,
                       nullptr);
    for (int i = from; i < from + rows; ++i) {
        const QByteArray name = nameOf(i).toUtf8();
        // The date is 2020-01-01 plus i % 1500 days, so the dates repeat every 1500 codes. For
        // example, i = 1234 gives Grupo 34, Importe 234 * 1.25 = 292.5, and a date 1234 days after
        // the start.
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

// Returns the total milliseconds over all repeats, not the time per call. With repeat = 50 the
// figure is the sum of 50 runs.
double timeMs(const std::function<void()> &work, int repeat = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        work();
    return double(t.nsecsElapsed()) / 1e6;
}

// The ratio is engine time over SQLite time, so a value above 1 means the engine was slower. A
// baseline of 0 ms prints a ratio of 0 instead of dividing by zero.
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
    // Any second argument other than "reads" still runs the appends in step 6.
    const bool reads = argc > 2 && QByteArray(argv[2]) == "reads";  // skip the (slow, fsync-bound) appends
    QTemporaryDir dir;
    const QString engineFolder = dir.filePath(QStringLiteral("engine"));
    const QString baseFolder = dir.filePath(QStringLiteral("base"));
    QDir().mkpath(engineFolder);
    QDir().mkpath(baseFolder);

    // The table is created through the engine and then filled through its raw handle, bypassing
    // Table. This keeps the fill itself out of what is being compared.
    std::shared_ptr<Database> db = Database::open(engineFolder);
    db->createTable(benchSchema());
    fill(db->handle(), rows, 0);

    sqlite3 *base = nullptr;
    sqlite3_open((baseFolder + QStringLiteral("/base.sqlite")).toUtf8().constData(), &base);
    sqlite3_busy_timeout(base, 10000);
    // Must come before the DDL on the next lines, which names NUVRAES.
    registerCollations(base);
    // DELETE journaling with FULL synchronous makes every COMMIT wait for the disk. That is why
    // the appends in step 6 are the slow part.
    sqlite3_exec(base, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(base, baselineDdl, nullptr, nullptr, nullptr);
    fill(base, rows, 0);
    std::printf("%d rows\n", rows);

    // 1. Open the table on its name index and show the first 50 rows; the
    // baseline prepares its statement each time, as an open does.
    const int opens = 50;
    // Each repeat builds, opens and reads a fresh Table, so the cost of opening is measured 50
    // times. The texts go into sink so that every field's displayText is really produced.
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
    }, opens);
    const double openBase = timeMs([&] {
        sqlite3_stmt *page = nullptr;
        // Adding rowid after the collated name settles ties between equal names in insertion
        // order.
        sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas "
                                 "ORDER BY Nombre COLLATE NUVRAES, rowid LIMIT 50", -1, &page, nullptr);
        // The texts a grid shows, as the engine's fields display them.
        QString sink;
        while (sqlite3_step(page) == SQLITE_ROW) {
            // Column 0 is rowid and is not shown. The numbers get an empty format, and only
            // Importe gets "#,0.00", as benchSchema declares for it.
            sink += formatFloat(QString(), sqlite3_column_double(page, 1));
            sink += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(page, 2)));
            sink += formatFloat(QString(), sqlite3_column_double(page, 3));
            sink += QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(page, 4))),
                                      Qt::ISODate)
                        .toString(QStringLiteral("dd/MM/yyyy"));
            sink += formatFloat(QStringLiteral("#,0.00"), sqlite3_column_double(page, 5));
        }
        sqlite3_finalize(page);
    }, opens);
    report("open + first 50 rows (x50)", openEngine, openBase);

    // 2. FindNearest on the name index (enough finds to time steadily).
    Table t;
    t.setDatabaseName(engineFolder);
    t.setTableName(QStringLiteral("Facturas.DB"));
    t.setIndexName(QStringLiteral("inombre"));
    t.open();
    QList<QString> keys;
    for (int i = 0; i < 20000; ++i)
        keys << nameOf(int(QRandomGenerator::global()->bounded(rows))).left(10);
    const double nearestEngine = timeMs([&] {
        for (const QString &k : keys) {
            // Reading Codigo after each find includes the cost of reaching the found record, just
            // as the baseline reads column 1.
            t.findNearest(k);
            (void)t.fieldByName(QStringLiteral("Codigo")).asInteger();
        }
    });
    sqlite3_stmt *nearest = nullptr;
    // The statement is prepared once, outside the timer, and is re-bound and reset for each key.
    // It returns the first name at or after the key under the same collation.
    sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas "
                             "WHERE Nombre COLLATE NUVRAES >= ? ORDER BY Nombre COLLATE NUVRAES, rowid LIMIT 1", -1, &nearest, nullptr);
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
    report("FindNearest x20000", nearestEngine, nearestBase);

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
                             "ORDER BY Grupo, Fecha, rowid LIMIT 1", -1, &firstRow, nullptr);
    // For each group the baseline reads the first row of the range, which stands for the
    // positioning a range does, and then the count. The empty while loop only drains the single
    // LIMIT 1 row.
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
    report("SetRange equal keys + RecordCount x100", rangeEngine, rangeBase);

    // 4. SetRange with different start and end keys (1,000 codes) + count.
    t.setIndexName(QString());
    // With 100,000 rows, span is 1000, and the 100 ranges 0-999, 1000-1999 and so on cover every
    // code exactly once. qMax keeps span at 1 when there are fewer than 100 rows.
    const int span = qMax(1, rows / 100);
    const double spanEngine = timeMs([&] {
        for (int i = 0; i < 100; ++i) {
            t.setRange(i * span, i * span + span - 1);
            (void)t.recordCount();
        }
    });
    t.cancelRange();
    // These variables were finalized above and are reused here for the new statements.
    sqlite3_prepare_v2(base, "SELECT COUNT(*) FROM Facturas WHERE Codigo >= ? AND Codigo <= ?", -1, &count, nullptr);
    sqlite3_prepare_v2(base, "SELECT rowid, Codigo, Nombre, Grupo, Fecha, Importe FROM Facturas "
                             "WHERE Codigo >= ? AND Codigo <= ? ORDER BY Codigo, rowid LIMIT 1", -1, &firstRow, nullptr);
    const double spanBase = timeMs([&] {
        for (int i = 0; i < 100; ++i) {
            // Both statements get the same bounds. Column 0 is the count for one and the rowid for
            // the other.
            for (sqlite3_stmt *st : {firstRow, count}) {
                sqlite3_bind_double(st, 1, i * span);
                sqlite3_bind_double(st, 2, i * span + span - 1);
                while (sqlite3_step(st) == SQLITE_ROW)
                    (void)sqlite3_column_int(st, 0);
                sqlite3_reset(st);
            }
        }
    });
    sqlite3_finalize(count);
    sqlite3_finalize(firstRow);
    report("SetRange different keys + RecordCount x100", spanEngine, spanBase);
    t.close();

    // 5. A walk over every record reading stored fields: the plain table
    // against one set up as a data module sets up the tenants (five lookup
    // fields, a calculated field, three detail tables), controls disabled as
    // reports and the accounting link walk.
    for (int r = 1; r <= 5; ++r) {
        TableSchema ref(QStringLiteral("ref%1.DB").arg(r));
        ref.add(FieldDef::number(QStringLiteral("Codigo")));
        ref.add(FieldDef::text(QStringLiteral("Nombre"), 30));
        ref.primaryKey({QStringLiteral("Codigo")});
        db->createTable(ref);
        // Each reference table gets codes 0 to 99 in one committed transaction. Since Grupo is i %
        // 100, every invoice finds a match in all five lookups.
        Transaction tr(*db);
        for (int k = 0; k < 100; ++k)
            db->execute(QStringLiteral("INSERT INTO ref%1(Codigo, Nombre) VALUES(?, ?)").arg(r),
                        {k, QStringLiteral("Referencia %1").arg(k)});
        tr.commit();
    }
    // The detail tables stay empty, so the walk pays only for following the master link, not for
    // reading detail rows.
    for (int dt = 1; dt <= 3; ++dt) {
        TableSchema det(QStringLiteral("det%1.DB").arg(dt));
        det.add(FieldDef::number(QStringLiteral("Codigo")));
        det.add(FieldDef::autoInc(QStringLiteral("Linea")));
        det.add(FieldDef::text(QStringLiteral("Texto"), 30));
        det.primaryKey({QStringLiteral("Codigo"), QStringLiteral("Linea")});
        db->createTable(det);
    }
    // Controls are disabled around the loop and enabled again afterwards. The sum of Importe and
    // Codigo forces two stored fields to be read on each record.
    auto walk = [&](Table &w) {
        double sum = 0;
        w.disableControls();
        for (w.first(); !w.eof(); w.next())
            sum += w.fieldByName(QStringLiteral("Importe")).asFloat() + w.fieldByName(QStringLiteral("Codigo")).asFloat();
        w.enableControls();
        return sum;
    };
    Table plain;
    plain.setDatabaseName(engineFolder);
    plain.setTableName(QStringLiteral("Facturas.DB"));
    plain.open();
    const double walkPlain = timeMs([&] { (void)walk(plain); });
    plain.close();
    Table module;
    // The lookup fields name their source by object name, so each reference table's name must
    // match the string given to FieldDef::lookup and setLookupSource.
    module.setObjectName(QStringLiteral("cli"));
    module.setDatabaseName(engineFolder);
    module.setTableName(QStringLiteral("Facturas.DB"));
    std::vector<std::unique_ptr<Table>> others;
    for (int r = 1; r <= 5; ++r) {
        auto ref = std::make_unique<Table>();
        ref->setObjectName(QStringLiteral("ref%1").arg(r));
        ref->setDatabaseName(engineFolder);
        ref->setTableName(QStringLiteral("ref%1.DB").arg(r));
        ref->open();
        // Each lookup matches the invoice's Grupo against the reference table's Codigo and shows
        // its Nombre, the only fields those tables hold.
        module.addField(FieldDef::lookup(QStringLiteral("nom%1").arg(r), FieldType::Text, 30, ref->objectName(),
                                         QStringLiteral("Codigo"), QStringLiteral("Grupo"), QStringLiteral("Nombre")));
        module.setLookupSource(ref->objectName(), ref.get());
        others.push_back(std::move(ref));
    }
    module.addField(FieldDef::calculated(QStringLiteral("total"), FieldType::Number));
    // For example, Importe 292.5 gives a total of 353.925. It is worked out for every record the
    // walk visits.
    module.onCalcFields = [](Dataset &d) {
        d[QStringLiteral("total")].setAsFloat(d[QStringLiteral("Importe")].asFloat() * 1.21);
    };
    // The lookups and the calculated field are added before open. The details are opened after it
    // because they point at module as their master.
    module.open();
    for (int dt = 1; dt <= 3; ++dt) {
        auto det = std::make_unique<Table>();
        det->setDatabaseName(engineFolder);
        det->setTableName(QStringLiteral("det%1.DB").arg(dt));
        det->setMasterSource(&module, QStringLiteral("Codigo"));
        det->open();
        others.push_back(std::move(det));
    }
    const double walkModule = timeMs([&] { (void)walk(module); });
    std::printf("%-44s module %9.2f ms   plain  %9.2f ms   ratio %5.2f\n", "walk of every record (data-module table)",
                walkModule, walkPlain, walkPlain > 0 ? walkModule / walkPlain : 0.0);
    module.close();
    // The reference and detail tables are destroyed only after module is closed, since its lookups
    // and links point at them.
    others.clear();

    if (reads) {
        sqlite3_close(base);
        return 0;
    }

    // 6. 10,000 appends in 1,000 transactions.
    Table w;
    w.setDatabaseName(engineFolder);
    w.setTableName(QStringLiteral("Facturas.DB"));
    w.open();
    // The appended codes continue from rows, so they never collide with the filled codes on the
    // Codigo primary key.
    int next = rows;
    const double appendEngine = timeMs([&] {
        for (int tx = 0; tx < 1000; ++tx) {
            // Each guard covers 10 appends and is committed explicitly, giving 1,000 transactions
            // in all.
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
    // Reset so that the baseline inserts exactly the same codes and values into its own file.
    next = rows;
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(base, "INSERT INTO Facturas(Codigo, Nombre, Grupo, Fecha, Importe) VALUES(?,?,?,?,?)", -1,
                       &ins, nullptr);
    const double appendBase = timeMs([&] {
        for (int tx = 0; tx < 1000; ++tx) {
            // These are the same transaction boundaries as the guard above: 10 inserts per COMMIT,
            // each one synced by synchronous=FULL.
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

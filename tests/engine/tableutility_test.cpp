// Verification and rebuild of a folder's tables on files the tests damage
// themselves: a text in an amount column, a damaged index page, a duplicate
// key, data pages overwritten, a repeated row id, a cut file, dBASE headers
// that miscount, and a folder another program holds open.
#include "enginefixture.h"

#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/storage_p.h"
#include "engine/tableutility.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <optional>
#include <sqlite3.h>

using namespace engine;

namespace {

// A read-only look at a database file with SQLite alone, as anyone could
// take it: nothing of the engine is trusted. A cut file opens too.
class RawFile {
public:
    explicit RawFile(const QString &file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(m_db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    }
    ~RawFile() { sqlite3_close(m_db); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    // Each row a statement gives up to its end or first error, as
    // "value|value|...".
    QStringList rows(const QString &sql, qint64 bound = 0) const
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            return out;
        if (bound)
            sqlite3_bind_int64(s, 1, bound);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
            out << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return out;
    }
    // What a reader can still get of a table's columns: the table in its
    // own order without indexes, and ranges of row ids from every row id
    // up to upTo (each read to its end or first error).
    QSet<QString> readable(const QString &table, const QString &columns, qint64 upTo) const
    {
        QSet<QString> out;
        for (const QString &r : rows(QStringLiteral("SELECT %1 FROM %2 NOT INDEXED").arg(columns, table)))
            out << r;
        for (qint64 id = 1; id <= upTo; ++id)
            for (const QString &r : rows(QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid >= ? ORDER BY rowid LIMIT 50")
                                             .arg(columns, table),
                                         id))
                out << r;
        return out;
    }
    // Leaf pages of a table's own tree, in row-id order.
    QList<int> leaves(const QString &table) const
    {
        QList<int> out;
        for (const QString &r : rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' "
                                                    "ORDER BY path").arg(table)))
            out << r.toInt();
        return out;
    }
    int pageSize() const { return rows(QStringLiteral("PRAGMA page_size")).value(0).toInt(); }

private:
    sqlite3 *m_db = nullptr;
};

// Rewrites bytes of a file in place.
void overwrite(const QString &file, qint64 at, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A 16-bit number as a page header stores it.
QByteArray twoBytes(int value)
{
    QByteArray out(2, '\0');
    out[0] = char((value >> 8) & 0xff);
    out[1] = char(value & 0xff);
    return out;
}

// Reads an SQLite varint at p; returns its length.
int varint(const unsigned char *p, qint64 &value)
{
    value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80))
            return i + 1;
    }
    value = (value << 8) | p[8];
    return 9;
}

class TableUtilityTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        auto cli = table(QStringLiteral("Clientes.DB"));
        cli->open();
        {
            Transaction tr(*db);
            for (int k = 1; k <= 300; ++k)
                db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Saldo) VALUES(?, ?, ?)"),
                            {k, QStringLiteral("Inquilino número %1").arg(k, 4, 10, QLatin1Char('0')), k * 1.25});
            tr.commit();
        }
        cli->close();
        work = path(QStringLiteral("temp"));
    }
    // Releases every handle of this program on the folder.
    void closeAll() { db.reset(); }
    QString file() const { return path(Database::databaseFileName()); }
    // Rows of a work table, each "field=value|...".
    QStringList rowsOf(const QString &tableName)
    {
        QStringList out;
        Table t;
        t.setDatabaseName(work);
        t.setTableName(tableName);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const auto &f : t.fields())
                values << f->asString();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
    // Code -> (name, saldo) of every tenant, read afresh.
    QMap<int, QString> tenants()
    {
        auto d = Database::open(folder());
        QMap<int, QString> out;
        Table t;
        t.setDatabaseName(folder());
        t.setTableName(QStringLiteral("Clientes.DB"));
        t.open();
        for (t.first(); !t.eof(); t.next())
            out.insert(t.fieldByName(QStringLiteral("Codigo")).asInteger(),
                       t.fieldByName(QStringLiteral("Nombre")).asString() + QLatin1Char('/')
                           + t.fieldByName(QStringLiteral("Saldo")).asString());
        return out;
    }
    // More tenants, from the code after the last one to upTo.
    void addTenants(int upTo)
    {
        Transaction tr(*db);
        const int from = db->scalar(QStringLiteral("SELECT max(Codigo) FROM Clientes")).toInt() + 1;
        for (int k = from; k <= upTo; ++k)
            db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Saldo) VALUES(?, ?, ?)"),
                        {k, QStringLiteral("Inquilino número %1").arg(k, 4, 10, QLatin1Char('0')), k * 1.25});
        tr.commit();
    }
    void addReceipts(int count)
    {
        Transaction tr(*db);
        for (int k = 1; k <= count; ++k)
            db->execute(QStringLiteral("INSERT INTO pendient(Autonum, Recibo, Importe) VALUES(?, ?, ?)"),
                        {k, QStringLiteral("R%1").arg(k, 6, 10, QLatin1Char('0')), k * 10.5});
        tr.commit();
    }
    // Rows of a table of the folder's file with SQLite alone.
    QSet<QString> stored(const QString &tableName, const QString &columns)
    {
        const QStringList all = RawFile(file()).rows(QStringLiteral("SELECT %1 FROM %2").arg(columns, tableName));
        return QSet<QString>(all.cbegin(), all.cend());
    }
    // The tenants kept by a rebuild: in the new table and in KEYVIOL.DB.
    QSet<QString> keptTenants()
    {
        const QString columns = tenantColumns();
        QSet<QString> kept = stored(QStringLiteral("Clientes"), columns);
        const QStringList set = RawFile(work + QLatin1Char('/') + Database::databaseFileName())
                                    .rows(QStringLiteral("SELECT %1 FROM KEYVIOL").arg(columns));
        for (const QString &r : set)
            kept << r;
        return kept;
    }
    // Rows whose values are still what was written: garbage a damaged page
    // gives goes to PROBLEM.DB, which is checked apart.
    static QSet<QString> sound(const QSet<QString> &rows, const QString &pattern)
    {
        const QRegularExpression re(pattern);
        QSet<QString> out;
        for (const QString &r : rows)
            if (re.match(r).hasMatch())
                out << r;
        return out;
    }
    static QString tenantColumns() { return QStringLiteral("CAST(Codigo AS INTEGER), Nombre, printf('%.2f', Saldo)"); }
    static QString tenantPattern() { return QStringLiteral("^\\d+\\|Inquilino número \\d{4}\\|\\d+\\.\\d\\d$"); }
    static void expectCountsAddUp(const RebuildResult &r)
    {
        EXPECT_EQ(r.read, r.written + r.keyViolations + r.problems)
            << r.read << " = " << r.written << " + " << r.keyViolations << " + " << r.problems;
    }
    QString work;
};

// Values their fields cannot hold: the verification names them; the rebuild
// keeps each row with that value left empty (no index holds it) and names it
// in PROBLEM.DB with what the row held.
TEST_F(TableUtilityTest, TextInAnAmountColumnIsFoundAndLeftEmpty)
{
    db->execute(QStringLiteral("UPDATE Clientes SET Saldo = 'mil euros' WHERE Codigo = 7"));
    db->execute(QStringLiteral("UPDATE Clientes SET Alta = '2024-02-31' WHERE Codigo = 9"));
    closeAll();
    TableUtility utility(folder(), work);
    QList<int> phases;
    const VerifyResult v = utility.verify(QStringLiteral("Clientes.DB"),
                                          [&](UtilityPhase p, int) { phases << int(p); });
    EXPECT_EQ(v.level, 1);
    EXPECT_EQ(v.errors, 2);
    const QStringList errors = rowsOf(TableUtility::verifyTable());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("Fila 7: Campo Saldo: 'mil euros' no es un número|2|1||")))
        << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("|Clientes|DB|"))) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(1).contains(QStringLiteral("2024-02-31"))) << errors.at(1).toStdString();
    EXPECT_TRUE(phases.contains(0) && phases.contains(1) && phases.contains(2));

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.read, 300);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(r.problems, 0);
    EXPECT_EQ(r.repaired, 2);
    EXPECT_EQ(r.problemRows, 2);
    EXPECT_EQ(r.keyViolations, 0);
    EXPECT_TRUE(QFile::exists(r.backupFile));
    const QStringList problems = rowsOf(TableUtility::problemTable());
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems.at(0).startsWith(QStringLiteral(
        "Clientes.DB|7|Fila grabada incompleta: el campo Saldo guardaba un valor que no es un número válido y queda vacío|")))
        << problems.at(0).toStdString();
    EXPECT_TRUE(problems.at(0).contains(QStringLiteral("Saldo=mil euros"))) << problems.at(0).toStdString();
    EXPECT_TRUE(problems.at(1).startsWith(QStringLiteral(
        "Clientes.DB|9|Fila grabada incompleta: el campo Alta guardaba un valor que no es una fecha válida y queda vacío|")))
        << problems.at(1).toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    const QMap<int, QString> kept = tenants();
    EXPECT_EQ(kept.size(), 300);
    EXPECT_EQ(kept.value(7), QStringLiteral("Inquilino número 0007/"));
    EXPECT_EQ(RawFile(file()).rows(QStringLiteral("SELECT quote(Alta), Saldo FROM Clientes WHERE Codigo = 9")),
              QStringList{QStringLiteral("NULL|11.25")});
}

// A table without a declared layout is carried into the new file whole.
TEST_F(TableUtilityTest, UndeclaredTablesAreCarriedOver)
{
    db->execute(QStringLiteral("CREATE TABLE notas(id INTEGER PRIMARY KEY, texto TEXT)"));
    db->execute(QStringLiteral("CREATE INDEX notas_texto ON notas(texto)"));
    for (int i = 1; i <= 5; ++i)
        db->execute(QStringLiteral("INSERT INTO notas(texto) VALUES(?)"), {QStringLiteral("nota %1").arg(i)});
    closeAll();
    TableUtility utility(folder(), work);
    expectCountsAddUp(utility.rebuild(QStringLiteral("Clientes.DB")));
    auto d = Database::open(folder());
    EXPECT_EQ(d->scalar(QStringLiteral("SELECT group_concat(texto, ',') FROM notas")).toString(),
              QStringLiteral("nota 1,nota 2,nota 3,nota 4,nota 5"));
    EXPECT_EQ(d->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'notas_texto'")).toInt(), 1);
}

TEST_F(TableUtilityTest, DamagedIndexPageIsFoundAndRepairedWithEveryRow)
{
    const QMap<int, QString> before = tenants();
    int root = 0, pageSize = 0;
    {
        root = db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Clientes$inombre'")).toInt();
        pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    }
    ASSERT_GT(root, 1);
    closeAll();
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(root - 1) * pageSize);
        f.write(QByteArray(64, '\xff'));  // the page header and its first cell pointers
    }
    TableUtility utility(folder(), work);
    const VerifyResult v = utility.verify(QStringLiteral("Clientes.DB"));
    EXPECT_GE(v.level, 1);
    EXPECT_TRUE(rowsOf(TableUtility::verifyTable()).join('\n').contains(QStringLiteral("Índice o datos dañados")));

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    EXPECT_EQ(tenants(), before);
    // The index serves again: name order.
    auto d = Database::open(folder());
    Table t;
    t.setDatabaseName(folder());
    t.setTableName(QStringLiteral("Clientes.DB"));
    t.setIndexName(QStringLiteral("inombre"));
    t.open();
    t.last();
    EXPECT_EQ(t.fieldByName(QStringLiteral("Codigo")).asInteger(), 300);
}

TEST_F(TableUtilityTest, DuplicateKeyGoesToKeyviol)
{
    db->execute(QStringLiteral("DROP INDEX \"Clientes$primary\""));
    db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Saldo) VALUES(5, 'REPETIDO', 1)"));
    db->execute(QStringLiteral("UPDATE _nuvra_autoinc SET next = next"));
    closeAll();
    TableUtility utility(folder(), work);
    const VerifyResult v = utility.verify(QStringLiteral("Clientes.DB"));
    EXPECT_EQ(v.level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_TRUE(errors.contains(QStringLiteral("Clave repetida en el índice primario: 5 (2 filas)"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Falta el índice primario"))) << errors.toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.read, 301);
    EXPECT_EQ(r.keyViolations, 1);
    const QStringList kept = rowsOf(TableUtility::keyViolTable());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.at(0).startsWith(QStringLiteral("5|REPETIDO|"))) << kept.at(0).toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    EXPECT_EQ(tenants().value(5), QStringLiteral("Inquilino número 0005/6,25"));
}

TEST_F(TableUtilityTest, CutDbaseFileIsFoundAndItsWholeRecordsKept)
{
    const QString dbf = path(QStringLiteral("XDIARIO.DBF"));
    DbfFile::create(dbf, {{QStringLiteral("ASIEN"), 'N', 6, 0}, {QStringLiteral("CONCEPTO"), 'C', 20, 0}});
    {
        DbfFile f;
        f.open(dbf);
        for (int i = 1; i <= 5; ++i)
            f.appendRecord({i, QStringLiteral("Año %1 €").arg(i)});
    }
    QByteArray bytes = testsupport::readFile(dbf);
    const int headerLength = 32 + 2 * 32 + 1;
    const int recordLength = 1 + 6 + 20;
    bytes.truncate(headerLength + 3 * recordLength + 10);  // record 4 cut, record 5 gone
    ASSERT_TRUE(testsupport::writeFile(dbf, bytes));
    closeAll();

    TableUtility utility(folder(), work);
    const VerifyResult v = utility.verify(QStringLiteral("XDIARIO.DBF"));
    EXPECT_EQ(v.level, 1);
    EXPECT_TRUE(rowsOf(TableUtility::verifyTable()).join('\n').contains(
        QStringLiteral("La cabecera anuncia 5 registros y el fichero solo tiene 3 completos")));

    const RebuildResult r = utility.rebuild(QStringLiteral("XDIARIO.DBF"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.read, 4);
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.problems, 1);
    EXPECT_EQ(testsupport::readFile(r.backupFile), bytes);
    EXPECT_EQ(utility.verify(QStringLiteral("XDIARIO.DBF")).level, 0);
    DbfFile check;
    check.open(dbf);
    ASSERT_EQ(check.recordCount(), 3);
    EXPECT_EQ(check.readRecord(2).value(1).toString(), QStringLiteral("Año 3 €"));
}

// Damage to the data of the table rebuilt: every row any route can still read
// from the damaged file is kept, reading goes on past the damage, and what
// nothing reads is set down in PROBLEM.DB by its row ids.
struct DataDamage {
    const char *name;
    int leaf;                 // which leaf of the table, in row-id order
    int offset;               // where in the page; -1: the whole page
    int length;
};

class DataDamageTest : public TableUtilityTest, public ::testing::WithParamInterface<DataDamage> {};

TEST_P(DataDamageTest, EveryReadableRowIsKept)
{
    const DataDamage c = GetParam();
    addTenants(1154);
    closeAll();
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
    }
    ASSERT_GT(leaves.size(), c.leaf + 1);
    QRandomGenerator garbage(41);
    QByteArray bytes(c.offset < 0 ? pageSize : c.length, '\xff');
    if (c.offset < 0)
        for (char &b : bytes)
            b = char(garbage.bounded(256));
    overwrite(file(), qint64(leaves.at(c.leaf) - 1) * pageSize + qMax(0, c.offset), bytes);
    const QSet<QString> readable = RawFile(file()).readable(QStringLiteral("Clientes"), tenantColumns(), 1200);

    TableUtility utility(folder(), work);
    const VerifyResult v = utility.verify(QStringLiteral("Clientes.DB"));
    EXPECT_EQ(v.level, 1);
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    const QSet<QString> kept = keptTenants();
    // A cell pointer past its page makes SQLite read whatever memory follows
    // the page, so the garbage rows it gives differ from run to run: only
    // the sound rows are the measure.
    const QSet<QString> soundRows = sound(readable, tenantPattern());
    const QSet<QString> lost = soundRows - kept;
    EXPECT_TRUE(lost.isEmpty()) << QStringList(lost.cbegin(), lost.cend()).join('\n').toStdString();
    EXPECT_GE(r.read, int(soundRows.size()));
    EXPECT_FALSE(r.unreadable.isEmpty());
    // Each stretch nothing read is one PROBLEM.DB row naming its row ids; a
    // rebuilt table has lost only rows inside them.
    const QStringList problems = rowsOf(TableUtility::problemTable());
    const QSet<QString> rowIds = stored(QStringLiteral("Clientes"), QStringLiteral("rowid"));
    for (const UnreadableStretch &u : r.unreadable) {
        EXPECT_TRUE(problems.join('\n').contains(QStringLiteral("Clientes.DB|%1|No se pue").arg(u.first)))
            << problems.join('\n').toStdString();
        for (const QString &id : rowIds)
            EXPECT_FALSE(id.toLongLong() >= u.first && (u.last == 0 || id.toLongLong() <= u.last)) << id.toStdString();
    }
    for (const QString &p : problems)
        EXPECT_FALSE(p.contains(QStringLiteral("malformed")) || p.contains(QStringLiteral("constraint"))) << p.toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    EXPECT_TRUE(QFile::exists(r.backupFile));
}

INSTANTIATE_TEST_SUITE_P(Pages, DataDamageTest,
                         ::testing::Values(DataDamage{"FfOverCellPointers", 4, 8, 40},
                                           DataDamage{"FfOverRows", 4, 1500, 40},
                                           DataDamage{"LeafOfGarbage", 4, -1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Damage of every kind to the tenants' table. Whatever the damage, every row
// id an index names is kept or inside a stretch the rebuild names, every row
// the table gets is one the undamaged file had, as it was, and a rebuild
// that misses a row says it salvaged. The verification and PROBLEM.DB name
// rows by their row ids: only ids rows had, and no stretch twice.
enum class DamageKind {
    FfOverPointers,   // 0xFF over the first 20 cell pointers of a leaf
    PointerIntoPointers, // a leaf's first cell pointer turned to a cell of nothing under that row's id, written
                         // over the end of the pointer array: SQLite refuses the page, and would take it as it
                         // stands once its cache held it
    RootPage,         // the table's root page zeroed: its leaves cut off
    CellCount,        // a leaf's cell count changed (its pointers intact), after two of its rows were deleted
    OrphanLeaf,       // a child pointer of the root turned to the next leaf
    OrphanLeafNoIndex, // the same in a table whose indexes are gone: no index names the rows
    CutFile,          // the file cut inside the table
    CutThroughACell,  // the file cut in the middle of a row's cell
    FileHeader,       // the magic string and the page size of the file zeroed
    PageSize,         // the page size of the file a quarter of what it is
    SchemaPage,       // the schema page zeroed past the file's header
    TextBytes,        // a byte of a tenant's name in its leaf made 0xFF: the name's index still holds it
};

struct DamageCase {
    const char *name;
    DamageKind kind;
    int runs;        // rebuilds of the same damaged file
    int cells = 0;   // CellCount: the count written; below 0, that many fewer than the leaf holds
};

class DamageKindTest : public TableUtilityTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    // Row id -> the tenant's values, read with SQLite alone.
    QMap<qint64, QString> tenantRows(const QString &fileName)
    {
        QMap<qint64, QString> out;
        for (const QString &r : RawFile(fileName).rows(QStringLiteral("SELECT rowid, %1 FROM Clientes").arg(tenantColumns())))
            out.insert(r.section(QLatin1Char('|'), 0, 0).toLongLong(), r.section(QLatin1Char('|'), 1));
        return out;
    }
    static QByteArray pageOf(const QByteArray &file, int page, int pageSize)
    {
        return file.mid(qint64(page - 1) * pageSize, pageSize);
    }
    // The row ids of the cells of a table leaf whose pointers are first to
    // last.
    static QSet<qint64> cellRowIds(const QByteArray &page, int first, int last)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(page.constData());
        QSet<qint64> out;
        for (int k = first; k <= last; ++k) {
            const int at = (p[8 + 2 * k] << 8) | p[9 + 2 * k];
            qint64 size = 0, id = 0;
            const int skip = varint(p + at, size);
            varint(p + at + skip, id);
            out << id;
        }
        return out;
    }
};

TEST_P(DamageKindTest, NoRowIsLostSilentlyNorInvented)
{
    const DamageCase c = GetParam();
    addTenants(1154);
    QSet<qint64> deleted;
    if (c.kind == DamageKind::CellCount) {
        // Rows deleted from the leaf leave free blocks and pointers behind
        // the count: none of them is a row any more.
        RawFile raw(file());
        const int leaf = raw.leaves(QStringLiteral("Clientes")).at(4);
        const QByteArray page = pageOf(testsupport::readFile(file()), leaf, raw.pageSize());
        deleted = cellRowIds(page, 3, 3) + cellRowIds(page, 9, 9);
        for (qint64 id : std::as_const(deleted))
            db->execute(QStringLiteral("DELETE FROM Clientes WHERE rowid = ?"), {id});
        ASSERT_EQ(deleted.size(), 2);
    }
    closeAll();
    const QMap<qint64, QString> original = tenantRows(file());
    ASSERT_EQ(original.size(), 1154 - deleted.size());
    // The row ids a message may name: those of the rows there are or were.
    QSet<qint64> existed = deleted;
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        existed << it.key();
    auto expectExisted = [&](qint64 id, const char *what, const QString &line) {
        EXPECT_TRUE(existed.contains(id)) << what << " names row " << id << ", which never was: " << line.toStdString();
    };
    int pageSize = 0, root = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
        root = raw.rows(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Clientes'")).value(0).toInt();
    }
    ASSERT_GT(leaves.size(), 8);
    const QByteArray before = testsupport::readFile(file());
    const QByteArray rootPage = pageOf(before, root, pageSize);
    QSet<qint64> indexed;
    for (const QString &r : RawFile(file()).rows(QStringLiteral("SELECT rowid FROM Clientes INDEXED BY \"Clientes$primary\"")))
        indexed << r.toLongLong();
    ASSERT_EQ(indexed.size(), original.size());
    ASSERT_EQ(rootPage.at(0), char(0x05)) << "the root should lead to leaves";

    // The rows the damage may cost: none, but for the cells whose pointers
    // are gone and the rows SQLite alone no longer reads from a cut file.
    QSet<qint64> mayLose;
    switch (c.kind) {
    case DamageKind::FfOverPointers:
        overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + 8, QByteArray(40, '\xff'));
        mayLose = cellRowIds(pageOf(before, leaves.at(4), pageSize), 0, 19);
        break;
    case DamageKind::PointerIntoPointers: {
        const QByteArray page = pageOf(before, leaves.at(4), pageSize);
        const int cells = (uchar(page.at(3)) << 8) | uchar(page.at(4));
        const qint64 id = *cellRowIds(page, 0, 0).cbegin();
        ASSERT_GE(id, 128);
        ASSERT_LT(id, 16384);
        // Two bytes of record (its header's size, one empty value) under the row id.
        const QByteArray cell = QByteArray(1, '\x02') + char(0x80 | (id >> 7)) + char(id & 0x7f) + QByteArray("\x02\x00", 2);
        const int at = 8 + 2 * cells - int(cell.size());
        overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + at, cell);
        overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + 8, twoBytes(at));
        mayLose = cellRowIds(page, 0, 0) + cellRowIds(page, (at - 8) / 2, cells - 1);
        break;
    }
    case DamageKind::RootPage:
        overwrite(file(), qint64(root - 1) * pageSize, QByteArray(pageSize, '\0'));
        break;
    case DamageKind::CellCount: {
        const QByteArray page = pageOf(before, leaves.at(4), pageSize);
        const int held = (uchar(page.at(3)) << 8) | uchar(page.at(4));
        const int count = c.cells >= 0 ? c.cells : held + c.cells;
        overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + 3, twoBytes(count));
        break;
    }
    case DamageKind::OrphanLeafNoIndex:
        for (const QString &index : RawFile(file()).rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                                         "AND tbl_name = 'Clientes' AND sql IS NOT NULL"))) {
            sqlite3 *rw = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &rw), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(rw, QStringLiteral("DROP INDEX \"%1\"").arg(index).toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(rw);
        }
        [[fallthrough]];
    case DamageKind::OrphanLeaf: {
        // The child of the root's third cell is made the child of its fourth:
        // one leaf is read twice, the other not at all.
        const auto *p = reinterpret_cast<const unsigned char *>(rootPage.constData());
        auto cellAt = [&](int k) { return (p[12 + 2 * k] << 8) | p[13 + 2 * k]; };
        ASSERT_GT((p[3] << 8) | p[4], 4);
        overwrite(file(), qint64(root - 1) * pageSize + cellAt(2), rootPage.mid(cellAt(3), 4));
        break;
    }
    case DamageKind::CutFile:
    case DamageKind::CutThroughACell: {
        // SQLite reads what a cut file lacks as zeros: a cell the cut goes
        // through reads whole, with made-up values.
        const int leaf = leaves.at(leaves.size() * 2 / 3);
        qint64 size = qint64(leaf) * pageSize - pageSize / 2;
        if (c.kind == DamageKind::CutThroughACell) {
            const QByteArray page = pageOf(before, leaf, pageSize);
            const auto *p = reinterpret_cast<const unsigned char *>(page.constData());
            const int cells = (p[3] << 8) | p[4];
            const int middle = 8 + 2 * (cells / 2);
            const int at = (p[middle] << 8) | p[middle + 1];
            qint64 payload = 0, id = 0;
            const int n = varint(p + at, payload);
            const int length = n + varint(p + at + n, id) + int(payload);
            size = qint64(leaf - 1) * pageSize + at + length / 2;
        }
        QFile f(file());
        ASSERT_TRUE(f.resize(size));
        f.close();
        QSet<qint64> readable;
        for (const QString &r : RawFile(file()).readable(QStringLiteral("Clientes"), QStringLiteral("rowid, ") + tenantColumns(), 1200))
            if (QRegularExpression(QStringLiteral("^\\d+\\|") + tenantPattern().mid(1)).match(r).hasMatch())
                readable << r.section(QLatin1Char('|'), 0, 0).toLongLong();
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            if (!readable.contains(it.key()))
                mayLose << it.key();
        ASSERT_FALSE(readable.isEmpty());
        break;
    }
    case DamageKind::FileHeader:
        overwrite(file(), 0, QByteArray(18, '\0'));
        break;
    case DamageKind::SchemaPage:
        overwrite(file(), 100, QByteArray(pageSize - 100, '\0'));
        break;
    case DamageKind::PageSize:
        overwrite(file(), 16, twoBytes(pageSize / 4));
        break;
    case DamageKind::TextBytes: {
        const QByteArray name = original.value(123).section(QLatin1Char('|'), 1, 1).toUtf8();
        ASSERT_TRUE(name.contains("\xc3\xba")) << "the name should have an accent";
        const auto leaf = std::find_if(leaves.cbegin(), leaves.cend(), [&](int l) { return pageOf(before, l, pageSize).contains(name); });
        ASSERT_NE(leaf, leaves.cend());
        const int at = int(pageOf(before, *leaf, pageSize).indexOf(name) + name.indexOf("\xc3\xba"));
        overwrite(file(), qint64(*leaf - 1) * pageSize + at, QByteArray(1, '\xff'));
        break;
    }
    }
    const QByteArray damaged = testsupport::readFile(file());

    TableUtility utility(folder(), work);
    utility.setLayouts({clientes(), fpago(), incidencias(), pendientes()});
    EXPECT_TRUE(utility.tableNames().contains(QStringLiteral("Clientes.DB")));
    EXPECT_GE(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    static const QRegularExpression rowLine(QStringLiteral("^Fila (-?\\d+):"));
    for (const QString &e : rowsOf(TableUtility::verifyTable()))
        if (const QRegularExpressionMatch m = rowLine.match(e); m.hasMatch())
            expectExisted(m.captured(1).toLongLong(), "the verification", e);
    QSet<QString> backups;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(testsupport::writeFile(file(), damaged));
        const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
        expectCountsAddUp(r);
        backups << r.backupFile;
        for (const QString &p : rowsOf(TableUtility::problemTable())) {
            const QStringList f = p.split(QLatin1Char('|'));   // table, row, problem, values
            if (f.value(0) == QLatin1String("Clientes.DB") && !f.value(2).startsWith(QLatin1String("No se pued")))
                expectExisted(f.value(1).toLongLong(), "PROBLEM.DB", p);
        }
        for (int k = 1; k < r.unreadable.size(); ++k)
            EXPECT_TRUE(r.unreadable.at(k - 1).last != 0 && r.unreadable.at(k - 1).last + 1 < r.unreadable.at(k).first)
                << stretchText(r.unreadable.at(k - 1)).toStdString() << " and " << stretchText(r.unreadable.at(k)).toStdString();
        EXPECT_EQ(r.headerMended, c.kind == DamageKind::FileHeader || c.kind == DamageKind::PageSize);
        EXPECT_EQ(r.schemaRestored, c.kind == DamageKind::SchemaPage);
        auto inStretch = [&](qint64 id) {
            return std::any_of(r.unreadable.cbegin(), r.unreadable.cend(), [id](const UnreadableStretch &u) {
                return id >= u.first && (u.last == 0 || id <= u.last);
            });
        };
        const QMap<qint64, QString> rebuilt = tenantRows(file());
        QSet<qint64> kept;
        for (auto it = rebuilt.cbegin(); it != rebuilt.cend(); ++it) {
            EXPECT_EQ(original.value(it.key(), QStringLiteral("(no such row)")), it.value())
                << "row " << it.key() << "\n" << rowsOf(TableUtility::problemTable()).filter(QStringLiteral("|%1|").arg(it.key())).join('\n').toStdString();
            kept << it.key();
        }
        // KEYVIOL.DB holds a row met twice; its code is its row id here.
        for (const QString &r : RawFile(work + QLatin1Char('/') + Database::databaseFileName())
                                    .rows(QStringLiteral("SELECT CAST(Codigo AS INTEGER) FROM KEYVIOL")))
            kept << r.toLongLong();
        for (qint64 id : indexed)
            EXPECT_TRUE(kept.contains(id) || inStretch(id)) << "row " << id << " lost without a word";
        QList<qint64> lost;
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            if (!kept.contains(it.key())) {
                lost << it.key();
                EXPECT_TRUE(mayLose.contains(it.key())) << "row " << it.key() << " was still readable";
            }
        if (!lost.isEmpty()) {
            EXPECT_TRUE(r.salvaged()) << lost.size() << " rows missing";
        }
        EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    }
    EXPECT_EQ(backups.size(), c.runs) << "a backup was overwritten";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamageKindTest,
                         ::testing::Values(DamageCase{"FfOverPointers", DamageKind::FfOverPointers, 20},
                                           DamageCase{"PointerIntoPointers", DamageKind::PointerIntoPointers, 1},
                                           DamageCase{"RootPage", DamageKind::RootPage, 1},
                                           DamageCase{"CellCount", DamageKind::CellCount, 1, 65535},
                                           DamageCase{"CellCountZero", DamageKind::CellCount, 1, 0},
                                           DamageCase{"CellCountFiveShort", DamageKind::CellCount, 1, -5},
                                           DamageCase{"CellCount1564", DamageKind::CellCount, 1, 1564},
                                           DamageCase{"CellCount65533", DamageKind::CellCount, 1, 65533},
                                           DamageCase{"OrphanLeaf", DamageKind::OrphanLeaf, 1},
                                           DamageCase{"OrphanLeafNoIndex", DamageKind::OrphanLeafNoIndex, 1},
                                           DamageCase{"CutFile", DamageKind::CutFile, 1},
                                           DamageCase{"CutThroughACell", DamageKind::CutThroughACell, 1},
                                           DamageCase{"FileHeader", DamageKind::FileHeader, 1},
                                           DamageCase{"PageSize", DamageKind::PageSize, 1},
                                           DamageCase{"SchemaPage", DamageKind::SchemaPage, 1},
                                           DamageCase{"TextBytes", DamageKind::TextBytes, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// A lost schema page with small tables of one shape. 1: the schema's other
// pages survive and name every table by its root page. 2: every page of the
// schema is lost: a table the declarations tell (a name only its column is
// wide enough for) or the surviving index pages tell (an index of two
// columns only it has) is put back; rows whose table cannot be told are
// kept in SINTABLA.DB with their page and row id. Either way a table whose
// tree was not found names no stretch.
struct SchemaLoss {
    const char *name;
    bool everySchemaPage;
    int unplaced;   // rows kept in SINTABLA.DB
};

class SchemaLossTest : public TableUtilityTest, public ::testing::WithParamInterface<SchemaLoss> {};

TEST_P(SchemaLossTest, RowsWhoseTableCannotBeToldAreKeptApart)
{
    const SchemaLoss c = GetParam();
    auto lookup = [](const char *name, int width) {
        TableSchema t(QString::fromLatin1(name));
        t.add(FieldDef::number(QStringLiteral("Codigo")));
        t.add(FieldDef::text(QStringLiteral("Nombre"), width));
        t.primaryKey({QStringLiteral("Codigo")});
        t.index(QStringLiteral("nom"), {QStringLiteral("Nombre")}, false, true);
        return t;
    };
    auto fourColumns = [](const char *name, const char *second, bool pair) {
        TableSchema t(QString::fromLatin1(name));
        t.add(FieldDef::number(QStringLiteral("Codigo")));
        t.add(FieldDef::text(QString::fromLatin1(second), 50));
        t.add(FieldDef::text(QStringLiteral("Tipo"), 1));
        t.add(FieldDef::text(QStringLiteral("Fichero"), 75));
        t.primaryKey({QStringLiteral("Codigo")});
        if (pair)
            t.index(QStringLiteral("itipo"), {QStringLiteral("Tipo"), QStringLiteral("Fichero")}, false, true);
        t.index(QStringLiteral("nom"), {QString::fromLatin1(second)}, false, true);
        return t;
    };
    const QList<TableSchema> lookups = {lookup("tipov.db", 35), lookup("tipop.db", 35), lookup("tinciden.DB", 40),
                                        lookup("vacia.DB", 35), fourColumns("plantillas.DB", "Nombre", true),
                                        fourColumns("conceptosgi.DB", "Des", false)};
    // Table, rows as code|name|...
    const QList<std::pair<const char *, QStringList>> rows = {
        {"tipov", {"1|Piso", "2|Local", "3|Garaje"}},
        {"tipop", {"1|Fontanero", "2|Electricista", "3|Pintor", "4|Cerrajero"}},
        {"tinciden", {"1|Avería", "2|Reclamación de la comunidad de vecinos"}},
        {"plantillas", {"1|Factura|F|factura.qr2", "2|Recibo|R|recibo.qr2", "3|Carta|C|carta.qr2"}},
        {"conceptosgi", {"1|Agua|G|62800001", "2|Luz|G|62800002", "3|Alquiler|I|75200001"}},
    };
    for (const TableSchema &t : lookups)
        db->createTable(t);
    for (const auto &[table, values] : rows)
        for (const QString &r : values) {
            const QStringList v = r.split(QLatin1Char('|'));
            QStringList marks(v.size(), QStringLiteral("?"));
            QVariantList bound;
            for (const QString &x : v)
                bound << x;
            const QString columns = v.size() == 2 ? QStringLiteral("Codigo, Nombre")
                                    : QLatin1String(table) == QLatin1String("plantillas") ? QStringLiteral("Codigo, Nombre, Tipo, Fichero")
                                                                                          : QStringLiteral("Codigo, Des, Tipo, Fichero");
            db->execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(QLatin1String(table), columns, marks.join(',')), bound);
        }
    closeAll();
    const QMap<QString, QStringList> before = [&] {
        QMap<QString, QStringList> out;
        for (const auto &[table, values] : rows)
            out.insert(QLatin1String(table), RawFile(file()).rows(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(QLatin1String(table))));
        return out;
    }();
    const int pageSize = RawFile(file()).pageSize();
    QList<int> schemaPages{1};
    if (c.everySchemaPage)
        for (const QString &p : RawFile(file()).rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'")))
            schemaPages << p.toInt();
    ASSERT_GT(RawFile(file()).rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'")).size(), 1)
        << "the schema should span pages";
    overwrite(file(), 100, QByteArray(pageSize - 100, '\0'));
    for (int page : std::as_const(schemaPages))
        if (page > 1)
            overwrite(file(), qint64(page - 1) * pageSize, QByteArray(pageSize, '\0'));

    TableUtility utility(folder(), work);
    utility.setLayouts(QList<TableSchema>{clientes(), fpago(), incidencias(), pendientes()} + lookups);
    EXPECT_GE(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_EQ(errors.count(QStringLiteral("filas de una tabla que no se puede saber (puede ser ")), c.unplaced ? 2 : 0)
        << errors.toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_TRUE(r.schemaRestored);
    EXPECT_EQ(r.written, 300);
    EXPECT_TRUE(r.unreadable.isEmpty());
    EXPECT_EQ(r.unplaced, c.unplaced);
    if (c.unplaced) {
        for (const char *maybe : {"tipov.db", "tipop.db", "vacia.DB"})
            EXPECT_TRUE(r.unplacedTables.contains(QLatin1String(maybe))) << r.unplacedTables.join(' ').toStdString();
    }
    for (const TableCopy &t : r.otherTables)
        EXPECT_TRUE(t.unreadable.isEmpty()) << t.table.toStdString() << ": " << stretchText(t.unreadable.value(0)).toStdString();
    QStringList told{QStringLiteral("tinciden"), QStringLiteral("plantillas"), QStringLiteral("conceptosgi")};
    if (!c.unplaced)
        told << QStringLiteral("tipov") << QStringLiteral("tipop");
    for (const QString &t : std::as_const(told))
        EXPECT_EQ(RawFile(file()).rows(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(t)), before.value(t))
            << t.toStdString();
    EXPECT_TRUE(RawFile(file()).rows(QStringLiteral("SELECT rowid FROM vacia")).isEmpty());
    if (!c.unplaced) {
        EXPECT_FALSE(QFile::exists(work + QLatin1Char('/') + Database::databaseFileName())
                     && RawFile(work + QLatin1Char('/') + Database::databaseFileName())
                            .rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'SINTABLA'"))
                            .size());
        EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
        return;
    }
    for (const char *apart : {"tipov", "tipop"})
        EXPECT_TRUE(RawFile(file()).rows(QStringLiteral("SELECT rowid FROM %1").arg(QLatin1String(apart))).isEmpty()) << apart;
    // Each row kept apart once, with its row id and its values in order.
    const QStringList apart = rowsOf(TableUtility::unplacedTable());
    ASSERT_EQ(apart.size(), c.unplaced) << apart.join('\n').left(3000).toStdString();
    QStringList kept;
    for (const QString &a : apart) {
        const QStringList f = a.split(QLatin1Char('|'));
        EXPECT_GT(f.at(0).toInt(), 1);
        EXPECT_TRUE(f.at(2).contains(QStringLiteral("tipov.db")) && f.at(2).contains(QStringLiteral("tipop.db"))) << f.at(2).toStdString();
        kept << f.at(1) + QLatin1Char('|') + a.section(QLatin1Char('|'), 3).replace(QStringLiteral(" | "), QStringLiteral("|"));
    }
    // Row ids follow the codes: "1|1|Piso".
    QStringList expected;
    for (const auto &[table, values] : rows)
        if (qstrcmp(table, "tipov") == 0 || qstrcmp(table, "tipop") == 0)
            for (const QString &r : values)
                expected << r.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + r;
    EXPECT_EQ(QSet<QString>(kept.cbegin(), kept.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
}

INSTANTIATE_TEST_SUITE_P(Schema, SchemaLossTest,
                         ::testing::Values(SchemaLoss{"SchemaPageOnly", false, 0}, SchemaLoss{"EverySchemaPage", true, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

// 0xFF over a leaf's cell pointers, rebuilt by six programs side by side,
// each from its own copy, round after round: every rebuild names the same
// stretches and sets the same rows aside in PROBLEM.DB as this one. What a
// rebuild reads is the file's, never whatever lies in memory beside a page:
// a cell a pointer puts on a page's last byte would go on into the memory
// after the page, a row of nothing under a row id that changes with where
// that memory lies, from one program to the next. 1: the first 20 pointers
// of a tenants' leaf, five rebuilds in each program. 2: every pointer of a
// leaf of the collections, whose records end in a one-letter flag (a byte a
// cell's size can be read from), four rebuilds in each of thirty programs.
struct SideBySide {
    const char *name;
    const char *table;    // the table damaged and rebuilt
    bool everyPointer;    // 0xFF over every pointer of the leaf, not the first 20
    int rounds;           // programs started one after another in each of the six places
    int rebuilds;         // rebuilds in each program
};

class SideBySideTest : public TableUtilityTest, public ::testing::WithParamInterface<SideBySide> {
protected:
    // The collections, as the program declares them but for the looked-up fields.
    static TableSchema collections()
    {
        TableSchema s(QStringLiteral("cobros.DB"));
        s.add(FieldDef::number(QStringLiteral("Cliente")));
        s.add(FieldDef::text(QStringLiteral("Serie"), 1));
        s.add(FieldDef::number(QStringLiteral("Factura")));
        s.add(FieldDef::text(QStringLiteral("Concepto"), 30));
        s.add(FieldDef::date(QStringLiteral("Fecha")));
        s.add(FieldDef::number(QStringLiteral("Importe")));
        s.add(FieldDef::number(QStringLiteral("Clave")));
        s.add(FieldDef::text(QStringLiteral("Conta"), 1));
        s.primaryKey({QStringLiteral("Clave")});
        s.index(QStringLiteral("cobfac"), {QStringLiteral("Serie"), QStringLiteral("Factura"), QStringLiteral("Fecha")});
        s.index(QStringLiteral("contafec"), {QStringLiteral("Conta"), QStringLiteral("Fecha")});
        return s;
    }
    // What a rebuild of a table says of it, as the child program prints it:
    // the stretches, then its rows of PROBLEM.DB.
    QString rebuildLine(const RebuildResult &r, const QString &table)
    {
        QStringList stretches;
        for (const UnreadableStretch &u : r.unreadable)
            stretches << stretchText(u);
        QStringList problems;
        for (const QString &row : rowsOf(TableUtility::problemTable())) {
            const QStringList f = row.split(QLatin1Char('|'));
            if (f.value(0) == table)
                problems << f.value(1) + QLatin1Char(' ') + f.value(2);
        }
        return stretches.join(QLatin1String(", ")) + QStringLiteral(" | ") + problems.join(QLatin1String("; "));
    }
};

TEST_P(SideBySideTest, PointerDamageNamesTheSameStretchesInEveryProgram)
{
    const SideBySide c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    const QString sqlName = tableSqlName(table);
    if (sqlName == QLatin1String("Clientes")) {
        addTenants(1154);
    } else {
        db->createTable(collections());
        Transaction tr(*db);
        for (int k = 1; k <= 1103; ++k)
            db->execute(QStringLiteral("INSERT INTO cobros(Cliente, Serie, Factura, Concepto, Fecha, Importe, Clave, Conta) "
                                       "VALUES(?, 'A', ?, ?, ?, ?, ?, 'N')"),
                        {k % 300 + 1, k, QStringLiteral("Recibo de alquiler %1").arg(k), QDate(2024, 1, 1).addDays(k % 365),
                         k * 10.5, k});
        tr.commit();
    }
    closeAll();
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(sqlName);
    }
    ASSERT_GT(leaves.size(), 8);
    const QByteArray leaf = testsupport::readFile(file()).mid(qint64(leaves.at(4) - 1) * pageSize, pageSize);
    const int cells = (uchar(leaf.at(3)) << 8) | uchar(leaf.at(4));
    if (c.everyPointer) {
        ASSERT_LT(uchar(leaf.at(pageSize - 1)), 0x80) << "the leaf should end in a byte a cell's size can be read from";
    }
    overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + 8, QByteArray(c.everyPointer ? 2 * cells : 40, '\xff'));
    const QByteArray damaged = testsupport::readFile(file());

    TableUtility utility(folder(), work);
    const RebuildResult r = utility.rebuild(table);
    ASSERT_FALSE(r.unreadable.isEmpty());
    const QString expected = rebuildLine(r, table);

    for (int k = 1; k <= 6; ++k) {
        const QString copy = path(QStringLiteral("copia%1").arg(k));
        ASSERT_TRUE(QDir().mkpath(copy));
        ASSERT_TRUE(testsupport::writeFile(copy + QStringLiteral("/danado"), damaged));
    }
    for (int round = 1; round <= c.rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int k = 1; k <= 6; ++k) {
            auto child = std::make_unique<QProcess>();
            child->setProgram(QStringLiteral(ENGINE_CHILD_PATH));
            child->setArguments({path(QStringLiteral("copia%1").arg(k)), QStringLiteral("rebuild"), QString::number(c.rebuilds), table});
            child->start();
            children.push_back(std::move(child));
        }
        for (auto &child : children) {
            ASSERT_TRUE(child->waitForFinished(300000));
            EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
            const QStringList lines = QString::fromUtf8(child->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(lines.size(), c.rebuilds);
            for (const QString &line : lines)
                EXPECT_EQ(line, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SideBySideTest,
                         ::testing::Values(SideBySide{"TenantsFirstPointers", "Clientes.DB", false, 1, 5},
                                           SideBySide{"CollectionsEveryPointer", "cobros.DB", true, 5, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// The company record with a large picture: one overflow page of the picture
// zeroed costs the record only the values that lie past it; the rest is kept
// and the record listed in PROBLEM.DB.
TEST_F(TableUtilityTest, DamagedPictureKeepsTheRestOfItsRecord)
{
    TableSchema params(QStringLiteral("PARAMS.DB"));
    params.add(FieldDef::integer(QStringLiteral("Clave")));
    params.add(FieldDef::text(QStringLiteral("Empresa"), 40));
    params.add(FieldDef::text(QStringLiteral("Cif"), 12));
    params.add(FieldDef::graphic(QStringLiteral("Logo")));
    params.add(FieldDef::text(QStringLiteral("Email"), 60));
    params.add(FieldDef::number(QStringLiteral("Iva")));
    params.primaryKey({QStringLiteral("Clave")});
    db->createTable(params);
    QByteArray logo(60000, '\0');
    QRandomGenerator picture(5);
    for (char &b : logo)
        b = char(picture.bounded(256));
    for (int k = 1; k <= 3; ++k)
        db->execute(QStringLiteral("INSERT INTO PARAMS(Clave, Empresa, Cif, Logo, Email, Iva) VALUES(?, ?, ?, ?, ?, ?)"),
                    {k, QStringLiteral("Gestiones Nuvra %1 S.L.").arg(k), QStringLiteral("B1234567%1").arg(k),
                     k == 2 ? QVariant(logo) : QVariant(QByteArray("GIF89a")), QStringLiteral("oficina%1@nuvra.es").arg(k),
                     21.0});
    closeAll();
    int pageSize = 0;
    QList<int> overflow;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        for (const QString &r : raw.rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'PARAMS' AND pagetype = 'overflow' "
                                                        "ORDER BY path")))
            overflow << r.toInt();
    }
    ASSERT_GT(overflow.size(), 4);
    overwrite(file(), qint64(overflow.at(overflow.size() / 2) - 1) * pageSize, QByteArray(pageSize, '\0'));

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("PARAMS.DB")).level, 1);
    const RebuildResult r = utility.rebuild(QStringLiteral("PARAMS.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_TRUE(r.unreadable.isEmpty());
    EXPECT_TRUE(r.salvaged());
    const QStringList rows = RawFile(file()).rows(QStringLiteral("SELECT Clave, Empresa, Cif, length(Logo), Email, Iva FROM PARAMS ORDER BY Clave"));
    EXPECT_EQ(rows, QStringList({QStringLiteral("1|Gestiones Nuvra 1 S.L.|B12345671|6|oficina1@nuvra.es|21.0"),
                                 QStringLiteral("2|Gestiones Nuvra 2 S.L.|B12345672|||"),
                                 QStringLiteral("3|Gestiones Nuvra 3 S.L.|B12345673|6|oficina3@nuvra.es|21.0")}));
    const QString problems = rowsOf(TableUtility::problemTable()).join('\n');
    EXPECT_TRUE(problems.contains(QStringLiteral("PARAMS.DB|2|Fila grabada incompleta: no se han podido leer los campos Logo, "
                                                 "Email, Iva, que quedan vacíos|")))
        << problems.toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("PARAMS.DB")).level, 0);
}

// A table without indexes, as the company record is: nothing names its row,
// so damage that hides it from SQLite without an error is found on its page,
// and damage to its one row tells no stretch of rows past it.
enum class RecordDamage {
    CountZero,       // the cell count of its page 1 -> 0: SQLite sees an empty table
    OverflowLost,    // an overflow page of its picture zeroed
};

struct RecordCase {
    const char *name;
    RecordDamage damage;
    int logoBytes;
    int fromPages;      // rows the rebuild reads only from the page
    int repaired;
    const char *verifyError;
};

class UnindexedRecordTest : public TableUtilityTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(UnindexedRecordTest, TheOneRowIsFoundAndNothingPastItIsClaimed)
{
    const RecordCase c = GetParam();
    TableSchema record(QStringLiteral("EMPRESA.DB"));
    record.add(FieldDef::text(QStringLiteral("Nombre"), 40));
    record.add(FieldDef::integer(QStringLiteral("Facturaa")));
    record.add(FieldDef::number(QStringLiteral("Ivan")));
    record.add(FieldDef::graphic(QStringLiteral("Logo")));
    record.add(FieldDef::text(QStringLiteral("Email"), 60));
    db->createTable(record);
    QByteArray logo(c.logoBytes, '\0');
    QRandomGenerator picture(11);
    for (char &b : logo)
        b = char(picture.bounded(256));
    db->execute(QStringLiteral("INSERT INTO EMPRESA(Nombre, Facturaa, Ivan, Logo, Email) VALUES(?, ?, ?, ?, ?)"),
                {QStringLiteral("Gestiones Nuvra S.L."), 418, 21.0, logo, QStringLiteral("oficina@nuvra.es")});
    closeAll();
    int pageSize = 0, root = 0;
    QList<int> overflow;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        root = raw.rows(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'EMPRESA'")).value(0).toInt();
        for (const QString &r : raw.rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'EMPRESA' AND pagetype = 'overflow' "
                                                        "ORDER BY path")))
            overflow << r.toInt();
    }
    ASSERT_GT(root, 1);
    switch (c.damage) {
    case RecordDamage::CountZero:
        overwrite(file(), qint64(root - 1) * pageSize + 3, QByteArray(2, '\0'));
        ASSERT_TRUE(RawFile(file()).rows(QStringLiteral("SELECT rowid FROM EMPRESA")).isEmpty());
        break;
    case RecordDamage::OverflowLost:
        ASSERT_GT(overflow.size(), 4);
        overwrite(file(), qint64(overflow.at(overflow.size() / 2) - 1) * pageSize, QByteArray(pageSize, '\0'));
        break;
    }

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("EMPRESA.DB")).level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_TRUE(errors.contains(QString::fromUtf8(c.verifyError))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Fila 0")) || errors.contains(QStringLiteral("Fila 2"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("No se pueden leer"))) << errors.toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("EMPRESA.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.fromPages, c.fromPages);
    EXPECT_EQ(r.repaired, c.repaired);
    EXPECT_TRUE(r.unreadable.isEmpty()) << stretchText(r.unreadable.value(0)).toStdString();
    EXPECT_TRUE(r.salvaged());
    EXPECT_EQ(RawFile(file()).rows(QStringLiteral("SELECT rowid, Nombre, Facturaa, Ivan FROM EMPRESA")),
              QStringList{QStringLiteral("1|Gestiones Nuvra S.L.|418|21.0")});
    EXPECT_EQ(utility.verify(QStringLiteral("EMPRESA.DB")).level, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Record, UnindexedRecordTest,
    ::testing::Values(RecordCase{"CountZero", RecordDamage::CountZero, 6, 1, 0,
                                 "La fila 1 solo se puede leer directamente de su página"},
                      RecordCase{"OverflowLost", RecordDamage::OverflowLost, 60000, 0, 1,
                                 "Fila 1: no se pueden leer los campos Logo, Email"}),
    [](const auto &info) { return std::string(info.param.name); });

// A value changed in place reads as well as the one it replaced: where an
// index still holds the old one, the row is kept as it reads and listed in
// doubt. A sound row is never in doubt.
TEST_F(TableUtilityTest, RowThatDisagreesWithAnIndexIsListedInDoubt)
{
    closeAll();
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
    }
    const QByteArray bytes = testsupport::readFile(file());
    const QByteArray name = QStringLiteral("Inquilino número 0123").toUtf8();
    qint64 at = -1;
    for (int leaf : leaves) {
        const int found = bytes.mid(qint64(leaf - 1) * pageSize, pageSize).indexOf(name);
        if (found >= 0)
            at = qint64(leaf - 1) * pageSize + found;
    }
    ASSERT_GE(at, 0);
    overwrite(file(), at + name.size() - 3, QByteArray("9"));

    TableUtility utility(folder(), work);
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_TRUE(r.salvaged());
    EXPECT_EQ(stored(QStringLiteral("Clientes"), QStringLiteral("Nombre")).contains(QStringLiteral("Inquilino número 0923")), true);
    const QStringList problems = rowsOf(TableUtility::problemTable());
    EXPECT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.value(0).startsWith(
        QStringLiteral("Clientes.DB|123|Fila dudosa: el índice por Nombre no la guarda con estos valores; se graba tal como se lee|")))
        << problems.join('\n').toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);

    // The rebuilt file agrees with itself: nothing is in doubt any more.
    const RebuildResult again = utility.rebuild(QStringLiteral("Clientes.DB"));
    EXPECT_EQ(again.written, 300);
    EXPECT_FALSE(again.salvaged());
}

// Pictures stored before the key: their overflow pages lost cost each of two
// rows its picture and its key. A row without its key never reaches the table (two of them
// would share the empty key); PROBLEM.DB keeps what it held.
TEST_F(TableUtilityTest, RowWhoseKeyCannotBeReadIsSetAside)
{
    TableSchema fotos(QStringLiteral("Fotos.DB"));
    fotos.add(FieldDef::text(QStringLiteral("Nombre"), 30));
    fotos.add(FieldDef::graphic(QStringLiteral("Foto")));
    fotos.add(FieldDef::integer(QStringLiteral("Clave")));
    fotos.primaryKey({QStringLiteral("Clave")});
    db->createTable(fotos);
    QRandomGenerator picture(9);
    for (int k = 1; k <= 3; ++k) {
        QByteArray bytes(k == 3 ? 10 : 40000, '\0');
        for (char &b : bytes)
            b = char(picture.bounded(256));
        db->execute(QStringLiteral("INSERT INTO Fotos(Nombre, Foto, Clave) VALUES(?, ?, ?)"),
                    {QStringLiteral("Foto %1").arg(k), bytes, 100 + k});
    }
    closeAll();
    int pageSize = 0;
    QList<int> overflow;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        for (const QString &r : raw.rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Fotos' AND pagetype = 'overflow'")))
            overflow << r.toInt();
    }
    ASSERT_GT(overflow.size(), 8);
    for (int page : overflow)
        overwrite(file(), qint64(page - 1) * pageSize, QByteArray(pageSize, '\0'));

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("Fotos.DB")).level, 1);
    const RebuildResult r = utility.rebuild(QStringLiteral("Fotos.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.problems, 2);
    EXPECT_TRUE(r.salvaged());
    EXPECT_EQ(RawFile(file()).rows(QStringLiteral("SELECT Clave, Nombre FROM Fotos")), QStringList{QStringLiteral("103|Foto 3")});
    const QString problems = rowsOf(TableUtility::problemTable()).join('\n');
    for (int row : {1, 2})
        EXPECT_TRUE(problems.contains(QStringLiteral("Fotos.DB|%1|Fila sin clave: no se han podido leer los campos Foto, Clave|Nombre=Foto %1 | ").arg(row)))
            << problems.toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Fotos.DB")).level, 0);
}

// Rows that cannot be tenants (nothing in them, a row id no row gets) never
// reach the table: verification names them and the rebuild sets them aside.
TEST_F(TableUtilityTest, RowsThatCannotBeRowsAreSetAside)
{
    db->execute(QStringLiteral("INSERT INTO Clientes DEFAULT VALUES"));
    db->execute(QStringLiteral("INSERT INTO Clientes(rowid, Codigo, Nombre) VALUES(0, 9000, 'CERO')"));
    db->execute(QStringLiteral("INSERT INTO Clientes(rowid, Codigo, Nombre) VALUES(-4, 9001, 'NEGATIVA')"));
    closeAll();
    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_TRUE(errors.contains(QStringLiteral("Fila 301: Fila sin ningún valor"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Fila 0: Número de fila 0 imposible"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Fila -4: Número de fila -4 imposible"))) << errors.toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(r.problems, 3) << rowsOf(TableUtility::problemTable()).join('\n').toStdString();
    EXPECT_TRUE(r.salvaged());
    EXPECT_EQ(stored(QStringLiteral("Clientes"), QStringLiteral("count(*), min(rowid), max(rowid)")),
              QSet<QString>({QStringLiteral("300|1|300")}));
    const QString problems = rowsOf(TableUtility::problemTable()).join('\n');
    EXPECT_TRUE(problems.contains(QStringLiteral("Clientes.DB|0|Número de fila 0 imposible"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("Codigo=9000 | Nombre=CERO"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("Clientes.DB|301|Fila sin ningún valor"))) << problems.toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
}

// A text whose bytes do not form characters, in the table and in its index
// alike, is an error of the verification; the rebuild keeps the row with the
// text empty, never made of replacement characters, and PROBLEM.DB keeps
// the bytes as they were.
TEST_F(TableUtilityTest, TextThatIsNotCharactersIsFoundAndLeftEmpty)
{
    db->execute(QStringLiteral("UPDATE Clientes SET Nombre = CAST(X'4761726369E1' AS TEXT) WHERE Codigo = 12"));
    closeAll();
    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_TRUE(errors.contains(QStringLiteral("Fila 12: Campo Nombre: el texto guardado tiene bytes que no forman caracteres")))
        << errors.toStdString();
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_TRUE(r.salvaged());
    const QString problems = rowsOf(TableUtility::problemTable()).join('\n');
    EXPECT_TRUE(problems.contains(QStringLiteral(
        "Clientes.DB|12|Fila grabada incompleta: el campo Nombre tenía bytes que no forman caracteres y queda vacío|")))
        << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("Nombre=Garci\\xe1 |"))) << problems.toStdString();
    EXPECT_EQ(RawFile(file()).rows(QStringLiteral("SELECT quote(Nombre), Saldo FROM Clientes WHERE Codigo = 12")),
              QStringList{QStringLiteral("NULL|15.0")});
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
}

// Copies made in the same second never overwrite each other, and say whose
// they are.
TEST_F(TableUtilityTest, EveryRebuildKeepsACopyOfItsOwn)
{
    closeAll();
    TableUtility utility(folder(), work);
    const QByteArray before = testsupport::readFile(file());
    const RebuildResult first = utility.rebuild(QStringLiteral("Clientes.DB"));
    const RebuildResult second = utility.rebuild(QStringLiteral("Clientes.DB"));
    const RebuildResult third = utility.rebuild(QStringLiteral("Clientes.DB"));
    EXPECT_FALSE(first.salvaged());
    const QString company = QFileInfo(folder()).fileName();
    for (const RebuildResult *r : {&first, &second, &third})
        EXPECT_TRUE(QFileInfo(r->backupFile).fileName().startsWith(QStringLiteral("Backup-%1-").arg(company)))
            << r->backupFile.toStdString();
    EXPECT_EQ(QSet<QString>({first.backupFile, second.backupFile, third.backupFile}).size(), 3);
    EXPECT_EQ(testsupport::readFile(first.backupFile), before);
}

// A row id met twice (a damaged page giving one row the id of its
// neighbour): the second goes to KEYVIOL.DB and reading goes on to the end.
TEST_F(TableUtilityTest, RepeatedRowIdGoesToKeyviolAndReadingGoesOn)
{
    closeAll();
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
    }
    ASSERT_GE(leaves.size(), 2);
    QByteArray page;
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        f.seek(qint64(leaves.at(1) - 1) * pageSize);
        page = f.read(pageSize);
    }
    const auto *p = reinterpret_cast<const unsigned char *>(page.constData());
    ASSERT_EQ(p[0], 0x0d);
    const int cells = (p[3] << 8) | p[4];
    ASSERT_GT(cells, 4);
    // The row id of the cell at a pointer: its place and bytes.
    auto rowIdOf = [&](int cell, qint64 &value) {
        const int at = (p[8 + 2 * cell] << 8) | p[9 + 2 * cell];
        qint64 size = 0;
        const int skip = varint(p + at, size);
        const int length = varint(p + at + skip, value);
        return std::pair<int, int>(at + skip, length);
    };
    qint64 before = 0, changed = 0;
    const auto [from, fromLength] = rowIdOf(cells / 2 - 1, before);
    const auto [to, toLength] = rowIdOf(cells / 2, changed);
    ASSERT_EQ(fromLength, toLength);
    overwrite(file(), qint64(leaves.at(1) - 1) * pageSize + to, page.mid(from, fromLength));
    const QSet<QString> readable = RawFile(file()).readable(QStringLiteral("Clientes"), tenantColumns(), 320);
    ASSERT_EQ(RawFile(file()).rows(QStringLiteral("SELECT rowid FROM Clientes NOT INDEXED")).count(QString::number(before)), 2);

    TableUtility utility(folder(), work);
    EXPECT_TRUE(utility.verify(QStringLiteral("Clientes.DB")).level >= 1);
    EXPECT_TRUE(rowsOf(TableUtility::verifyTable()).join('\n').contains(
        QStringLiteral("Fila %1: número de fila repetido").arg(before)));
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.read, 300);
    EXPECT_EQ(r.written, 299);
    EXPECT_EQ(r.keyViolations, 1);
    // The row whose id was taken is in KEYVIOL.DB, but no row has its own id
    // any more, which the index still names.
    ASSERT_EQ(r.unreadable.size(), 1);
    EXPECT_EQ(r.unreadable.first().first, changed);
    EXPECT_EQ(r.unreadable.first().last, changed);
    const QSet<QString> lost = sound(readable, tenantPattern()) - keptTenants();
    EXPECT_TRUE(lost.isEmpty()) << QStringList(lost.cbegin(), lost.cend()).join('\n').toStdString();
    EXPECT_EQ(keptTenants().size(), 300);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
}

// Damage in another table costs the table rebuilt nothing: every table is
// copied into the new file, each counted, the damaged one with what can
// still be read of it.
TEST_F(TableUtilityTest, DamageInAnotherTableDoesNotStopTheRebuild)
{
    addReceipts(1500);
    closeAll();
    const QSet<QString> tenantsBefore = stored(QStringLiteral("Clientes"), tenantColumns());
    const QString receipts = QStringLiteral("CAST(Autonum AS INTEGER), Recibo, printf('%.2f', Importe)");
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("pendient"));
    }
    ASSERT_GT(leaves.size(), 3);
    QRandomGenerator garbage(7);
    QByteArray bytes(pageSize, '\0');
    for (char &b : bytes)
        b = char(garbage.bounded(256));
    overwrite(file(), qint64(leaves.at(2) - 1) * pageSize, bytes);
    const QSet<QString> readable = RawFile(file()).readable(QStringLiteral("pendient"), receipts, 1550);

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0) << rowsOf(TableUtility::verifyTable()).join('\n').toStdString();
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(stored(QStringLiteral("Clientes"), tenantColumns()), tenantsBefore);
    QStringList names;
    for (const TableCopy &t : r.otherTables) {
        names << t.table;
        EXPECT_EQ(t.read, t.written + t.setAside) << t.table.toStdString();
        EXPECT_EQ(t.whole(), t.table != QLatin1String("pendient.DB")) << t.table.toStdString();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("cincidencias.DB"), QStringLiteral("fpago.DB"), QStringLiteral("pendient.DB")}));
    const QSet<QString> lost = sound(readable, QStringLiteral("^\\d+\\|R\\d{6}\\|\\d+\\.\\d\\d$"))
                               - stored(QStringLiteral("pendient"), receipts);
    EXPECT_TRUE(lost.isEmpty()) << QStringList(lost.cbegin(), lost.cend()).join('\n').toStdString();
    EXPECT_TRUE(rowsOf(TableUtility::problemTable()).join('\n').contains(QStringLiteral("pendient.DB|")));
    EXPECT_EQ(utility.verify(QStringLiteral("pendient.DB")).level, 0);
}

// A file cut short: the rebuild keeps what its remaining pages hold, of the
// table rebuilt and of every other.
TEST_F(TableUtilityTest, CutFileYieldsWhatItsRemainingPagesHold)
{
    addTenants(1154);
    addReceipts(1500);
    closeAll();
    const QString receipts = QStringLiteral("CAST(Autonum AS INTEGER), Recibo, printf('%.2f', Importe)");
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
    }
    ASSERT_GT(leaves.size(), 6);
    {
        // Cut inside the tenants: the receipts, written after them, are gone
        // but for what lies among the tenants' pages.
        QFile f(file());
        ASSERT_TRUE(f.resize(qint64(leaves.at(leaves.size() * 2 / 3)) * pageSize - pageSize / 2));
    }
    const QSet<QString> readableTenants = RawFile(file()).readable(QStringLiteral("Clientes"), tenantColumns(), 1200);
    const QSet<QString> readableReceipts = RawFile(file()).readable(QStringLiteral("pendient"), receipts, 1550);
    ASSERT_FALSE(readableTenants.isEmpty());

    TableUtility utility(folder(), work);
    EXPECT_GE(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    const QSet<QString> lostTenants = sound(readableTenants, tenantPattern()) - keptTenants();
    EXPECT_TRUE(lostTenants.isEmpty()) << QStringList(lostTenants.cbegin(), lostTenants.cend()).join('\n').toStdString();
    const QSet<QString> lostReceipts = sound(readableReceipts, QStringLiteral("^\\d+\\|R\\d{6}\\|\\d+\\.\\d\\d$"))
                                       - stored(QStringLiteral("pendient"), receipts);
    EXPECT_TRUE(lostReceipts.isEmpty()) << QStringList(lostReceipts.cbegin(), lostReceipts.cend()).join('\n').toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    EXPECT_EQ(utility.verify(QStringLiteral("pendient.DB")).level, 0);
    EXPECT_TRUE(QFile::exists(r.backupFile));
}

// A dBASE header that counts fewer or more records than the file holds is an
// error of the verification; the rebuild counts the records held and says
// what the header gave.
// A dBASE field whose bytes are no characters: the verification and
// PROBLEM.DB tell it in words, never with the bytes themselves.
TEST_F(TableUtilityTest, DbaseFieldOfBytesIsToldInWords)
{
    const QString dbf = path(QStringLiteral("XDIARIO.DBF"));
    DbfFile::create(dbf, {{QStringLiteral("ASIEN"), 'N', 6, 0}, {QStringLiteral("CONCEPTO"), 'C', 20, 0}});
    {
        DbfFile f;
        f.open(dbf);
        for (int i = 1; i <= 3; ++i)
            f.appendRecord({i, QStringLiteral("Asiento %1").arg(i)});
    }
    const int headerLength = 32 + 2 * 32 + 1;
    const int recordLength = 1 + 6 + 20;
    overwrite(dbf, headerLength + recordLength + 1, QByteArray("\x01\n\x02\xff\x00\x03", 6));
    closeAll();

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("XDIARIO.DBF")).level, 1);
    EXPECT_TRUE(rowsOf(TableUtility::verifyTable()).join('\n').contains(
        QStringLiteral("Registro 2: Campo ASIEN: un valor de 6 bytes que no son caracteres no es un número|")))
        << rowsOf(TableUtility::verifyTable()).join('\n').toStdString();
    const RebuildResult r = utility.rebuild(QStringLiteral("XDIARIO.DBF"));
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.problems, 1);
    EXPECT_EQ(r.problemRows, 1);
    EXPECT_EQ(RawFile(work + QLatin1Char('/') + Database::databaseFileName()).rows(QStringLiteral("SELECT Fila, Problema FROM PROBLEM")),
              QStringList{QStringLiteral("2|Campo ASIEN: un valor de 6 bytes que no son caracteres no es un número")});
}

struct DbfCount {
    int announced;
    const char *error;
};

class DbfCountTest : public TableUtilityTest, public ::testing::WithParamInterface<DbfCount> {};

TEST_P(DbfCountTest, HeaderCountIsFoundAndCorrected)
{
    const DbfCount c = GetParam();
    const QString dbf = path(QStringLiteral("XSUBCTA.DBF"));
    DbfFile::create(dbf, {{QStringLiteral("COD"), 'C', 12, 0}, {QStringLiteral("TITULO"), 'C', 30, 0}});
    {
        DbfFile f;
        f.open(dbf);
        for (int i = 1; i <= 5; ++i)
            f.appendRecord({QStringLiteral("4300000%1").arg(i), QStringLiteral("Cuenta %1").arg(i)});
    }
    QByteArray bytes = testsupport::readFile(dbf);
    bytes[4] = char(c.announced);
    ASSERT_TRUE(testsupport::writeFile(dbf, bytes));
    closeAll();

    TableUtility utility(folder(), work);
    const VerifyResult v = utility.verify(QStringLiteral("XSUBCTA.DBF"));
    EXPECT_EQ(v.level, 1);
    EXPECT_TRUE(rowsOf(TableUtility::verifyTable()).join('\n').contains(QString::fromUtf8(c.error)))
        << rowsOf(TableUtility::verifyTable()).join('\n').toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("XSUBCTA.DBF"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.read, 5);
    EXPECT_EQ(r.written, 5);
    EXPECT_EQ(r.correctedCount, c.announced);
    EXPECT_TRUE(r.salvaged());
    EXPECT_EQ(testsupport::readFile(r.backupFile), bytes);
    EXPECT_EQ(utility.verify(QStringLiteral("XSUBCTA.DBF")).level, 0);
    DbfFile check;
    check.open(dbf);
    ASSERT_EQ(check.recordCount(), 5);
    EXPECT_EQ(check.readRecord(4).value(1).toString(), QStringLiteral("Cuenta 5"));
}

INSTANTIATE_TEST_SUITE_P(Headers, DbfCountTest,
                         ::testing::Values(DbfCount{3, "La cabecera anuncia 3 registros y el fichero tiene 5"},
                                           DbfCount{7, "La cabecera anuncia 7 registros y el fichero solo tiene 5 completos"}));

// Another program holding the folder: both are refused, and the file stays
// byte for byte as it was; so is this program while it has the folder open.
TEST_F(TableUtilityTest, FolderHeldElsewhereIsRefusedAndLeftUntouched)
{
    TableUtility utility(folder(), work);
    try {
        utility.rebuild(QStringLiteral("Clientes.DB"));
        ADD_FAILURE() << "rebuilt a folder this program has open";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), FolderInUse);
    }
    closeAll();
    const QByteArray before = testsupport::readFile(file());
    QProcess child;
    child.setProgram(QStringLiteral(ENGINE_CHILD_PATH));
    child.setArguments({folder(), QStringLiteral("sleep"), QStringLiteral("3")});
    child.start();
    ASSERT_TRUE(child.waitForReadyRead(30000));
    EXPECT_EQ(child.readLine().trimmed(), QByteArray("locked"));
    for (auto run : {+[](TableUtility &u) { u.rebuild(QStringLiteral("Clientes.DB")); },
                     +[](TableUtility &u) { u.verify(QStringLiteral("Clientes.DB")); }}) {
        try {
            run(utility);
            ADD_FAILURE() << "worked on a folder another program has open";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), FolderInUse);
            EXPECT_TRUE(e.message().contains(QStringLiteral("abierta en otro programa"))) << e.message().toStdString();
        }
    }
    child.kill();
    child.waitForFinished(5000);
    EXPECT_EQ(testsupport::readFile(file()), before);
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/regen")));
    EXPECT_EQ(utility.rebuild(QStringLiteral("Clientes.DB")).written, 300);  // free again
}

// A rebuild killed (SIGKILL) while it writes its work tables, SINTABLA.DB
// among them, or just after, at each write of the work folder's database in
// turn: the company file is the old one or the new one, SINTABLA.DB the one
// an earlier rebuild left or the new one whole (never empty nor in part, and
// never the earlier one beside the new file), and a rebuild afterwards works.
TEST_F(TableUtilityTest, RebuildKilledWhileWritingItsWorkTablesLeavesOneOrTheOther)
{
    // Two tables of one shape that only the lost schema told apart: their
    // rows go to SINTABLA.DB.
    auto lookup = [](const char *name) {
        TableSchema t(QString::fromLatin1(name));
        t.add(FieldDef::number(QStringLiteral("Codigo")));
        t.add(FieldDef::text(QStringLiteral("Nombre"), 35));
        t.primaryKey({QStringLiteral("Codigo")});
        t.index(QStringLiteral("nom"), {QStringLiteral("Nombre")}, false, true);
        return t;
    };
    const QList<TableSchema> lookups = {lookup("tipov.db"), lookup("tipop.db"), lookup("vacia.DB")};
    for (const TableSchema &t : lookups)
        db->createTable(t);
    for (const char *row : {"tipov|1|Piso", "tipov|2|Local", "tipov|3|Garaje", "tipop|1|Fontanero", "tipop|2|Electricista",
                            "tipop|3|Pintor", "tipop|4|Cerrajero"}) {
        const QStringList v = QString::fromUtf8(row).split(QLatin1Char('|'));
        db->execute(QStringLiteral("INSERT INTO %1(Codigo, Nombre) VALUES(?, ?)").arg(v.at(0)), {v.at(1).toInt(), v.at(2)});
    }
    // The file with every page of its schema lost: as it is now (the earlier
    // rebuild's), and with one row more (the one killed).
    auto schemaLost = [&]() {
        closeAll();
        QList<int> pages{1};
        for (const QString &p : RawFile(file()).rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'")))
            pages << p.toInt();
        const int pageSize = RawFile(file()).pageSize();
        QByteArray bytes = testsupport::readFile(file());
        bytes.replace(100, pageSize - 100, QByteArray(pageSize - 100, '\0'));
        for (int page : std::as_const(pages))
            if (page > 1)
                bytes.replace(qint64(page - 1) * pageSize, pageSize, QByteArray(pageSize, '\0'));
        db = Database::open(folder());
        return bytes;
    };
    ASSERT_GT(RawFile(file()).rows(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'")).size(), 1)
        << "the schema should span pages";
    const QByteArray earlier = schemaLost();
    db->execute(QStringLiteral("INSERT INTO tipop(Codigo, Nombre) VALUES(5, 'Albañil')"));
    const QByteArray damaged = schemaLost();
    closeAll();

    const QString company = path(QStringLiteral("empresa"));
    work = company + QStringLiteral("-temp");
    ASSERT_TRUE(QDir().mkpath(company));
    const QString companyFile = company + QLatin1Char('/') + Database::databaseFileName();
    ASSERT_TRUE(testsupport::writeFile(company + QStringLiteral("/danado"), damaged));
    const QList<TableSchema> layouts = QList<TableSchema>{clientes(), fpago(), incidencias(), pendientes()} + lookups;
    {
        QByteArray capas;
        for (const TableSchema &t : layouts)
            capas += t.toJson() + '\n';
        ASSERT_TRUE(testsupport::writeFile(company + QStringLiteral("/capas"), capas));
    }
    TableUtility utility(company, work);
    utility.setLayouts(layouts);
    // SINTABLA.DB as it stands, or nullopt when there is none.
    auto unplaced = [&]() -> std::optional<QSet<QString>> {
        if (!QFile::exists(work + QLatin1Char('/') + Database::databaseFileName()))
            return std::nullopt;
        // Opening the work folder takes back what a killed program left half written.
        const std::shared_ptr<Database> workDb = Database::open(work);
        if (!workDb->tableExists(TableUtility::unplacedTable())
            || !workDb->scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'SINTABLA'")).isValid())
            return std::nullopt;
        const QStringList rows = rowsOf(TableUtility::unplacedTable());
        return QSet<QString>(rows.cbegin(), rows.cend());
    };
    // The earlier rebuild's SINTABLA.DB: the rows of the file as it was.
    auto rebuildEarlier = [&]() {
        QDir(work).removeRecursively();
        ASSERT_TRUE(testsupport::writeFile(companyFile, earlier));
        EXPECT_EQ(utility.rebuild(QStringLiteral("Clientes.DB")).unplaced, 7);
    };
    struct Run {
        QString line;   // "held <n>", "done <writes>" or what else the child said
        bool killed = false;
    };
    auto runChild = [&](int n) {
        QProcess child;
        child.setProgram(QStringLiteral(ENGINE_CHILD_PATH));
        child.setArguments({company, QStringLiteral("rebuild-held"), QString::number(n)});
        child.start();
        Run run;
        while (run.line.isEmpty() && child.waitForReadyRead(60000))
            run.line = QString::fromUtf8(child.readLine()).trimmed();
        if (run.line.startsWith(QLatin1String("held"))) {
            child.kill();
            run.killed = true;
        }
        child.waitForFinished(60000);
        return run;
    };

    rebuildEarlier();
    const std::optional<QSet<QString>> before = unplaced();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->size(), 7);
    // Unharmed, the child's rebuild counts its writes and leaves the new SINTABLA.DB.
    const Run whole = runChild(-1);
    ASSERT_TRUE(whole.line.startsWith(QLatin1String("done "))) << whole.line.toStdString();
    const int writes = whole.line.section(QLatin1Char(' '), 1).toInt();
    ASSERT_GT(writes, 0);
    const std::optional<QSet<QString>> after = unplaced();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 8);
    ASSERT_NE(testsupport::readFile(companyFile), damaged);
    const QByteArray rebuilt = testsupport::readFile(companyFile);

    for (int n = 0; n <= writes; ++n) {
        SCOPED_TRACE(n);
        rebuildEarlier();
        const Run run = runChild(n);
        ASSERT_TRUE(run.killed) << run.line.toStdString();
        const bool oldFile = testsupport::readFile(companyFile) == damaged;
        if (!oldFile) {
            EXPECT_EQ(RawFile(companyFile).rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
            EXPECT_EQ(RawFile(companyFile).rows(QStringLiteral("SELECT count(*) FROM Clientes")), QStringList{QStringLiteral("300")});
        }
        const std::optional<QSet<QString>> left = unplaced();
        EXPECT_TRUE(left.has_value()) << "SINTABLA.DB gone";
        if (left) {
            EXPECT_TRUE(*left == *after || (oldFile && *left == *before))
                << (oldFile ? "old" : "new") << " file with SINTABLA.DB of " << left->size() << " rows";
        }
        // And the next rebuild works, whichever file it finds.
        try {
            const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
            EXPECT_EQ(r.written, 300);
            EXPECT_EQ(r.unplaced, oldFile ? 8 : 0);
        } catch (const EngineError &e) {
            ADD_FAILURE() << "rebuild after the kill: " << e.message().toStdString();
        }
        EXPECT_EQ(unplaced(), after);
        EXPECT_EQ(RawFile(companyFile).rows(QStringLiteral("SELECT count(*) FROM Clientes")), QStringList{QStringLiteral("300")});
    }
}

// SQLite's own check of a file (PRAGMA integrity_check, or of one table),
// with the engine's collations its indexes are ordered by.
QStringList sqliteCheck(const QString &file, const QString &pragma)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    registerCollations(raw);
    QStringList out;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(raw, pragma.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
        out << QString::fromUtf8(sqlite3_errmsg(raw));
    while (s && sqlite3_step(s) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return out;
}

// Every cell pointer of a leaf of the tenants 0xFF: SQLite refuses the page
// when it reads it from the file, and a statement that meets it cached by
// an earlier one takes its pointers as they stand, reading past the page.
// Verified again and again, the same file gives one answer, and never a
// repeated key that no two rows have.
TEST_F(TableUtilityTest, OneDamagedFileVerifiedManyTimesGivesOneAnswer)
{
    addTenants(1154);
    closeAll();
    int pageSize = 0;
    QList<int> leaves;
    {
        RawFile raw(file());
        pageSize = raw.pageSize();
        leaves = raw.leaves(QStringLiteral("Clientes"));
    }
    ASSERT_GT(leaves.size(), 5);
    const QByteArray page = testsupport::readFile(file()).mid(qint64(leaves.at(4) - 1) * pageSize, pageSize);
    const int cells = (uchar(page.at(3)) << 8) | uchar(page.at(4));
    ASSERT_GT(cells, 10);
    overwrite(file(), qint64(leaves.at(4) - 1) * pageSize + 8, QByteArray(2 * cells, '\xff'));

    TableUtility utility(folder(), work);
    QStringList first;
    for (int run = 0; run < 60; ++run) {
        const VerifyResult v = utility.verify(QStringLiteral("Clientes.DB"));
        QStringList errors;
        for (const QString &e : rowsOf(TableUtility::verifyTable()))
            errors << e.section(QLatin1Char('|'), 0, 2);   // message, code, level: not the time
        if (run == 0) {
            EXPECT_EQ(v.level, 1);
            first = errors;
            EXPECT_FALSE(errors.join('\n').contains(QStringLiteral("Clave repetida"))) << errors.join('\n').toStdString();
            EXPECT_TRUE(errors.join('\n').contains(QStringLiteral("No se pueden leer las filas"))) << errors.join('\n').toStdString();
        } else {
            ASSERT_EQ(errors, first) << "run " << run;
        }
    }
}

// The free list's first trunk page turned into a live leaf of the tenants:
// SQLite's check of the table alone passes, and the next write that takes
// a free page fails. The verification checks the whole file's structure;
// the rebuild writes a file whose own check passes and that takes rows.
TEST_F(TableUtilityTest, AFreeListLedIntoALiveLeafIsFoundAndTheRebuiltFileIsSound)
{
    addReceipts(1500);
    db->execute(QStringLiteral("DELETE FROM pendient"));   // its pages go to the free list
    const QMap<int, QString> before = tenants();
    closeAll();
    QList<int> leaves;
    {
        RawFile raw(file());
        leaves = raw.leaves(QStringLiteral("Clientes"));
        ASSERT_GT(raw.rows(QStringLiteral("PRAGMA freelist_count")).value(0).toInt(), 10);
    }
    ASSERT_GT(leaves.size(), 2);
    const quint32 leaf = quint32(leaves.at(1));
    const char trunk[4] = {char(leaf >> 24), char(leaf >> 16), char(leaf >> 8), char(leaf)};
    overwrite(file(), 32, QByteArray(trunk, 4));
    ASSERT_EQ(sqliteCheck(file(), QStringLiteral("PRAGMA integrity_check(Clientes)")), QStringList{QStringLiteral("ok")});
    {
        // As the fault shows itself: a copy of the damaged file refuses the next rows.
        const QString copy = path(QStringLiteral("copia.db"));
        ASSERT_TRUE(QFile::copy(file(), copy));
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(raw, "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                                         "INSERT INTO pendient(Autonum, Recibo, Importe) SELECT k, 'R' || k, k FROM n",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        QFile::remove(copy);
        ASSERT_EQ(rc & 0xff, SQLITE_CORRUPT);
    }

    TableUtility utility(folder(), work);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 1);
    const QString errors = rowsOf(TableUtility::verifyTable()).join('\n');
    EXPECT_TRUE(errors.contains(QStringLiteral("Índice o datos dañados: lista de páginas libres: "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("la página %1 se usa dos veces").arg(leaf))) << errors.toStdString();

    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    expectCountsAddUp(r);
    EXPECT_EQ(r.written, 300);
    EXPECT_EQ(sqliteCheck(file(), QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(tenants(), before);
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    db = Database::open(folder());
    addReceipts(1500);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pendient")).toInt(), 1500);
    closeAll();
    EXPECT_EQ(sqliteCheck(file(), QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

} // namespace

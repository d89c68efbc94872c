// A row id once used is never given to another row of the table: after the
// rows with the highest ids are deleted, the table emptied, dropped and made
// again, or rebuilt, a row added by a cursor or by plain SQL lands above
// every id the table used, and the cursor that added it stands on it. A
// folder made without the marks gets them on opening, and keeps its rows,
// their ids and its columns as they were.
#include "enginefixture.h"

#include "engine/engineerror.h"
#include "engine/missingindexes.h"
#include "engine/tableutility.h"

#include <QFile>
#include <sqlite3.h>

using namespace engine;

namespace {

// Runs statements on the folder's database with SQLite alone.
void rawExec(const QString &file, const char *sql)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
    const QString text = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK) << text.toStdString();
}

// Takes the marks away, as a folder made by an earlier version has none.
void removeMarks(const QString &file)
{
    rawExec(file, "DROP TRIGGER IF EXISTS \"Clientes$freed\"; DROP TRIGGER IF EXISTS \"Clientes$newid\"; "
                  "DROP TRIGGER IF EXISTS \"fpago$freed\"; DROP TRIGGER IF EXISTS \"fpago$newid\"; "
                  "DROP TRIGGER IF EXISTS \"cincidencias$freed\"; DROP TRIGGER IF EXISTS \"cincidencias$newid\"; "
                  "DROP TRIGGER IF EXISTS \"pendient$freed\"; DROP TRIGGER IF EXISTS \"pendient$newid\"; "
                  "DROP TABLE IF EXISTS _nuvra_rowids");
}

} // namespace

class RowIdTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        cli = table(QStringLiteral("Clientes.DB"));
        cli->open();
        for (int k = 1; k <= 5; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("fila %1").arg(k)});
    }
    void TearDown() override
    {
        cli.reset();
        EngineTest::TearDown();
    }

    qint64 idOf(int codigo) { return db->scalar(QStringLiteral("SELECT rowid FROM Clientes WHERE Codigo = ?"), {codigo}).toLongLong(); }
    qint64 highestId() { return db->scalar(QStringLiteral("SELECT max(rowid) FROM Clientes")).toLongLong(); }

    // Adds tenant codigo by the way given (0 the cursor, 1 plain SQL, 2 plain
    // SQL taking two rows at once: codigo and codigo + 1) and checks that
    // each new row lands above used, in the order written, and that the
    // cursor that added one stands on it.
    void addAbove(int way, int codigo, qint64 used)
    {
        if (way == 0) {
            addRow(*cli, {QStringLiteral("Codigo"), codigo, QStringLiteral("Nombre"), QStringLiteral("nueva")});
            EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), codigo);
            EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("nueva"));
            // The cursor finds it again by the id the insert gave it.
            cli->edit();
            cli->fieldByName(QStringLiteral("Saldo")).setAsFloat(12.5);
            cli->post();
        } else if (way == 1) {
            db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Saldo) VALUES(?, 'nueva', 12.5)"), {codigo});
        } else {
            db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Saldo) SELECT ?, 'nueva', 12.5 "
                                       "UNION ALL SELECT ? + 1, 'nueva', 12.5"),
                        {codigo, codigo});
            EXPECT_GT(idOf(codigo + 1), idOf(codigo));
        }
        EXPECT_GT(idOf(codigo), used);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT Saldo FROM Clientes WHERE Codigo = ?"), {codigo}).toDouble(), 12.5);
    }

    std::unique_ptr<Table> cli;
};

TEST_F(RowIdTest, ARowAddedAfterTheHighestAreDeletedLandsAboveThem)
{
    struct Case {
        const char *name;
        int freeing;   // 0 cursor delete, 1 plain SQL delete, 2 table emptied, 3 table dropped and made again
        int way;       // as addAbove
    };
    const Case cases[] = {
        {"cursor delete, cursor insert", 0, 0},      {"cursor delete, SQL insert", 0, 1},
        {"SQL delete, cursor insert", 1, 0},         {"SQL delete, SQL insert of two", 1, 2},
        {"emptied, cursor insert", 2, 0},            {"emptied, SQL insert", 2, 1},
        {"emptied, SQL insert of two", 2, 2},        {"dropped, cursor insert", 3, 0},
        {"dropped, SQL insert", 3, 1},
    };
    int codigo = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        codigo += 10;
        const qint64 used = highestId();
        ASSERT_GT(used, 0);
        const int top = db->scalar(QStringLiteral("SELECT Codigo FROM Clientes WHERE rowid = ?"), {used}).toInt();
        switch (c.freeing) {
        case 0:
            ASSERT_TRUE(cli->findKey(top));
            cli->deleteRecord();
            break;
        case 1:
            EXPECT_EQ(db->execute(QStringLiteral("DELETE FROM Clientes WHERE rowid >= ?"), {used - 1}), 2);
            break;
        case 2:
            cli->close();
            cli->emptyTable();
            cli->open();
            break;
        case 3:
            cli->close();
            db->dropTable(QStringLiteral("Clientes"));
            db->createTable(clientes());
            cli->open();
            break;
        }
        addAbove(c.way, codigo, used);
        // The rows after it go on at the top.
        addRow(*cli, {QStringLiteral("Codigo"), codigo + 5, QStringLiteral("Nombre"), QStringLiteral("otra")});
        EXPECT_EQ(idOf(codigo + 5), highestId());
    }
}

TEST_F(RowIdTest, AfterARebuildNoIdTheTableUsedGoesToANewRow)
{
    // fpago is carried along by the rebuild of Clientes.
    auto fp = table(QStringLiteral("fpago.DB"));
    fp->open();
    for (int k = 1; k <= 4; ++k)
        addRow(*fp, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("forma %1").arg(k)});
    db->execute(QStringLiteral("DELETE FROM Clientes WHERE Codigo >= 4"));
    db->execute(QStringLiteral("DELETE FROM fpago WHERE Codigo = 4"));
    const qint64 clientes = 5, formas = 4;   // the highest ids each used
    fp.reset();
    cli.reset();
    db.reset();
    TableUtility utility(folder(), path(QStringLiteral("temp")));
    const RebuildResult r = utility.rebuild(QStringLiteral("Clientes.DB"));
    EXPECT_EQ(r.written, 3);
    db = Database::open(folder());
    cli = table(QStringLiteral("Clientes.DB"));
    cli->open();
    EXPECT_EQ(idOf(3), 3);   // the rows keep their ids
    addAbove(0, 50, clientes);
    db->execute(QStringLiteral("INSERT INTO fpago(Codigo, Nombre) VALUES(9, 'nueva')"));
    EXPECT_GT(db->scalar(QStringLiteral("SELECT rowid FROM fpago WHERE Codigo = 9")).toLongLong(), formas);
}

TEST_F(RowIdTest, AFolderMadeWithoutMarksGetsThemWhenOpenedAndKeepsItsRows)
{
    cli.reset();
    db.reset();
    removeMarks(path(Database::databaseFileName()));
    db = Database::open(folder());
    const QVariant columns = db->scalar(QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('Clientes')"));
    const QVariant ids = db->scalar(QStringLiteral("SELECT group_concat(rowid || ':' || Codigo, ',') FROM Clientes"));

    const QStringList given = addRowIdMarks(*db);
    EXPECT_EQ(given, (QStringList{QStringLiteral("cincidencias"), QStringLiteral("Clientes"), QStringLiteral("fpago"),
                                  QStringLiteral("pendient")}));
    // Opened again: nothing more to add.
    EXPECT_TRUE(addRowIdMarks(*db).isEmpty());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('Clientes')")), columns);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT group_concat(rowid || ':' || Codigo, ',') FROM Clientes")), ids);

    cli = table(QStringLiteral("Clientes.DB"));
    cli->open();
    ASSERT_TRUE(cli->findKey(5));
    cli->deleteRecord();
    addAbove(0, 60, 5);
    db->execute(QStringLiteral("DELETE FROM Clientes WHERE Codigo = 60"));
    addAbove(1, 70, 6);
}

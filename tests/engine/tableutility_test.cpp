// Verification and rebuild of a folder's tables on files the tests damage
// themselves: a text in an amount column, a damaged index page, a duplicate
// key, a cut dBASE file, and a folder another program holds open.
#include "enginefixture.h"

#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/tableutility.h"

#include <QFile>
#include <QProcess>
#include <sqlite3.h>

using namespace engine;

namespace {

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
    static void expectCountsAddUp(const RebuildResult &r)
    {
        EXPECT_EQ(r.read, r.written + r.keyViolations + r.problems)
            << r.read << " = " << r.written << " + " << r.keyViolations << " + " << r.problems;
    }
    QString work;
};

TEST_F(TableUtilityTest, TextInAnAmountColumnIsFoundAndSetAside)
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
    EXPECT_EQ(r.problems, 2);
    EXPECT_EQ(r.keyViolations, 0);
    EXPECT_TRUE(QFile::exists(r.backupFile));
    const QStringList problems = rowsOf(TableUtility::problemTable());
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems.at(0).startsWith(QStringLiteral("Clientes.DB|7|Campo Saldo"))) << problems.at(0).toStdString();
    EXPECT_TRUE(problems.at(0).contains(QStringLiteral("Saldo=mil euros"))) << problems.at(0).toStdString();
    EXPECT_EQ(utility.verify(QStringLiteral("Clientes.DB")).level, 0);
    EXPECT_EQ(tenants().size(), 298);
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

} // namespace

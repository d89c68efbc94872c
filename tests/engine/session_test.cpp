// The session: aliases and the network control folder surviving restarts,
// table names of an alias, folder copies and stored schemas.
#include "enginefixture.h"

#include "engine/engineerror.h"
#include "engine/dbffile.h"
#include "engine/query.h"

#include <QDir>

using namespace engine;

class SessionTest : public EngineTest {};

TEST_F(SessionTest, AliasesAndControlFolderSurviveARestart)
{
    Session &s = Session::instance();
    // The alias must be absent at the start, so the later checks see only what this test adds and
    // saves.
    EXPECT_FALSE(s.aliasExists(QStringLiteral("nuvrarent_ini")));
    s.addStandardAlias(QStringLiteral("nuvrarent_ini"), folder());
    // Adding the same name again in upper case throws, so alias names are compared without regard
    // to case.
    EXPECT_THROW(s.addStandardAlias(QStringLiteral("NUVRARENT_INI"), folder()), EngineError);
    // The alias first points at a path that does not exist; the next steps repoint it to the
    // fixture folder before anything opens through it.
    s.addStandardAlias(QStringLiteral("nuvrarent"), QStringLiteral("/nowhere"));
    // Repoint as the start-up does: first parameter replaced by the new path.
    QStringList params = s.aliasParams(QStringLiteral("Nuvrarent"));
    // The expected first parameter is the PATH entry, which is the one the start-up replaces. The
    // alias is asked for as "Nuvrarent", another case again.
    EXPECT_EQ(params.first(), QStringLiteral("PATH=/nowhere"));
    params[0] = QStringLiteral("PATH=") + folder();
    s.modifyAlias(QStringLiteral("nuvrarent"), params);
    // This save stores the aliases made so far. The alias added after it lives only in memory,
    // which is why it is gone after the re-read below.
    s.saveConfig();
    s.addStandardAlias(QStringLiteral("singuardar"), folder());
    // Set after the save, yet the test expects it to survive the re-read. Setting it must
    // therefore write the configuration on its own.
    s.setNetworkControlFolder(QStringLiteral("/srv/programa"));

    // Reading the file again drops everything held only in memory. nuvrarent comes back with its
    // new path, and singuardar is lost.
    s.setConfigFile(s.configFile());  // as a new start reads it
    EXPECT_TRUE(s.aliasExists(QStringLiteral("NUVRARENT")));
    EXPECT_EQ(s.aliasPath(QStringLiteral("nuvrarent")), folder());
    EXPECT_EQ(s.networkControlFolder(), QStringLiteral("/srv/programa"));
    // dbregen has not been added yet, so asking for its path throws rather than returning an empty
    // path.
    EXPECT_THROW(s.aliasPath(QStringLiteral("dbregen")), EngineError);
    EXPECT_FALSE(s.aliasExists(QStringLiteral("singuardar")));

    // Unsaved changes are gone after a restart; the control folder was saved at once.
    s.addStandardAlias(QStringLiteral("dbregen"), folder());
    // No save followed the addition of dbregen, so the next re-read forgets it.
    s.setConfigFile(s.configFile());
    EXPECT_FALSE(s.aliasExists(QStringLiteral("dbregen")));

    auto t = table(QStringLiteral("Clientes.DB"));
    t->setDatabaseName(QStringLiteral("nuvrarent"));
    // The table is opened through the alias name rather than the folder, so the repointed path is
    // what reaches the fixture's database.
    t->open();
    EXPECT_TRUE(t->isEmpty());
}

TEST_F(SessionTest, TableNamesOfAnAlias)
{
    Session &s = Session::instance();
    s.addStandardAlias(QStringLiteral("dbregen"), folder());
    // A name given without an extension is listed exactly as written, while the others keep their
    // ".DB" or ".db" and their own case.
    TableSchema caixa(QStringLiteral("caixa"));
    caixa.add(FieldDef::autoInc(QStringLiteral("Autonum")));
    db->createTable(caixa);
    TableSchema tmp(QStringLiteral("tmpfac.DB"));
    tmp.add(FieldDef::number(QStringLiteral("N")));
    db->createTable(tmp);
    TableSchema t347(QStringLiteral("347.db"));  // a name SQL would read as a number
    t347.add(FieldDef::number(QStringLiteral("Codigo")));
    t347.index(QStringLiteral("icod"), {QStringLiteral("Codigo")});
    db->createTable(t347);
    // A dBase file lying in the folder is listed beside the database's tables.
    DbfFile::create(path(QStringLiteral("XDIARIO.DBF")), {{QStringLiteral("ASIEN"), 'N', 6, 0}});
    // The expected list is sorted without regard to case: "caixa" comes before "cincidencias.DB"
    // and "Clientes.DB", and "XDIARIO.DBF" comes last.
    EXPECT_EQ(s.tableNames(QStringLiteral("dbregen"), QStringLiteral("*.*")),
              (QStringList{QStringLiteral("347.db"), QStringLiteral("caixa"), QStringLiteral("cincidencias.DB"), QStringLiteral("Clientes.DB"),
                           QStringLiteral("fpago.DB"), QStringLiteral("pendient.DB"), QStringLiteral("tmpfac.DB"),
                           QStringLiteral("XDIARIO.DBF")}));
    // The second argument works as a file pattern, so "tmp*.*" keeps only tmpfac.DB.
    EXPECT_EQ(s.tableNames(QStringLiteral("dbregen"), QStringLiteral("tmp*.*")), QStringList{QStringLiteral("tmpfac.DB")});
    // tableExists finds Clientes when given another case and another extension.
    EXPECT_TRUE(db->tableExists(QStringLiteral("CLIENTES.db")));
    auto t = table(QStringLiteral("347.db"));
    // Opening through the named index and then writing and emptying shows that the numeric name
    // works in every statement the cursor runs.
    t->setIndexName(QStringLiteral("icod"));
    t->open();
    addRow(*t, {QStringLiteral("Codigo"), 7});
    t->emptyTable();
    EXPECT_TRUE(t->isEmpty());
}

TEST_F(SessionTest, CopyOfALiveFolderAndStoredSchema)
{
    auto cli = table(QStringLiteral("Clientes.DB"));
    cli->open();
    addRow(*cli, {QStringLiteral("Codigo"), 1, QStringLiteral("Nombre"), QStringLiteral("Uno")});
    // The target folder is made first; copyTo is given a full file path inside it.
    QDir().mkpath(path(QStringLiteral("db0002")));
    db->copyTo(path(QStringLiteral("db0002/")) + Database::databaseFileName());
    // A second copy onto a file that already exists throws instead of overwriting the first copy.
    EXPECT_THROW(db->copyTo(path(QStringLiteral("db0002/")) + Database::databaseFileName()), EngineError);

    auto copy = std::make_unique<Table>();
    // The copy is opened by its folder path, with the table name in lower case, and it still holds
    // the one row written before the copy.
    copy->setDatabaseName(path(QStringLiteral("db0002")));
    copy->setTableName(QStringLiteral("clientes.db"));
    copy->open();
    EXPECT_EQ(copy->recordCount(), 1);
    const Field &codigo = copy->fieldByName(QStringLiteral("codigo"));
    // The display format, the size and the index list are read from the copy itself. The stored
    // schema therefore travels with the database file. Only inombre is listed, because the primary
    // key is not among indexNames.
    EXPECT_EQ(codigo.displayFormat(), QStringLiteral("#,0"));
    EXPECT_EQ(copy->fieldByName(QStringLiteral("Nombre")).size(), 35);
    EXPECT_EQ(copy->indexNames(), QStringList{QStringLiteral("inombre")});

    // A round trip through JSON gives back identical JSON. The name comes back without the ".DB"
    // extension, and findIndex matches "INOMBRE" without regard to case.
    const TableSchema back = TableSchema::fromJson(clientes().toJson());
    EXPECT_EQ(back.toJson(), clientes().toJson());
    EXPECT_EQ(back.name(), QStringLiteral("Clientes"));
    EXPECT_TRUE(back.findIndex(QStringLiteral("INOMBRE"))->caseInsensitive);
}

TEST_F(SessionTest, QueriesBindParametersAndUserQueriesOnlyRead)
{
    auto cli = table(QStringLiteral("Clientes.DB"));
    cli->open();
    // Alta falls on January 5, 10, 15 and 20, and Saldo is 1.5, 3, 4.5 and 6 for codes 1 to 4.
    for (int k = 1; k <= 4; ++k)
        addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("n%1").arg(k),
                      QStringLiteral("Alta"), QDate(2024, 1, k * 5), QStringLiteral("Saldo"), k * 1.5});

    Query q;
    q.setDatabaseName(folder());
    // The lines are joined into one statement. The table is named by its quoted file name in upper
    // case.
    q.setSql(QStringList{QStringLiteral("select codigo, nombre, alta, saldo from \"CLIENTES.DB\""),
                         QStringLiteral("where alta >=:fecha1 and alta <=:fecha2"),
                         QStringLiteral("order by codigo desc")});
    q.setParam(QStringLiteral("fecha1"), QDate(2024, 1, 6));
    // Parameter names match without regard to case: FECHA2 fills :fecha2.
    q.setParam(QStringLiteral("FECHA2"), QDate(2024, 1, 20));
    q.open();
    // January 6 to 20 takes codes 2, 3 and 4 (dates 10, 15, 20). Sorted descending, the first row
    // is code 4 with date 20 and saldo 6, and the last row is code 2.
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName(QStringLiteral("codigo")).asInteger(), 4);
    EXPECT_EQ(q.fieldByName(QStringLiteral("alta")).asDate(), QDate(2024, 1, 20));
    EXPECT_EQ(q.fieldByName(QStringLiteral("saldo")).asFloat(), 6.0);
    q.last();
    EXPECT_EQ(q.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("n2"));
    // A query's rows cannot be edited; edit throws.
    EXPECT_THROW(q.edit(), EngineError);
    q.close();

    // A parameter value is data, never SQL.
    q.setSql(QStringLiteral("select count(*) as n from clientes where nombre = :nombre"));
    // clearParams drops fecha1 and fecha2, so only :nombre is bound for the new text.
    q.clearParams();
    // The quote-laden text is bound as a plain value, so it matches no name and the count is 0.
    q.setParam(QStringLiteral("nombre"), QStringLiteral("x' or '1'='1"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 0);
    q.close();

    // A user query reads, and never writes.
    Query user;
    user.setDatabaseName(folder());
    user.setUserQuery(true);
    user.setSql(QStringLiteral("delete from clientes"));
    try {
        // For a user query even open refuses a statement that writes, and the error carries
        // SqlError.
        user.open();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), SqlError);
    }
    EXPECT_THROW(user.execSql(), EngineError);
    // NUVRAES ignores case, so "N2" as the lower bound keeps n2, n3 and n4. The first of these in
    // that order is n2.
    user.setSql(QStringLiteral("select nombre from clientes where nombre >= :n collate NUVRAES order by nombre collate NUVRAES"));
    user.setParam(QStringLiteral("n"), QStringLiteral("N2"));
    user.open();
    EXPECT_EQ(user.recordCount(), 3);
    EXPECT_EQ(user.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("n2"));
    user.close();
    // Two statements in one text are refused as well. The count afterwards proves that the delete
    // never ran.
    user.setSql(QStringLiteral("select * from clientes; delete from clientes"));
    EXPECT_THROW(user.open(), EngineError);
    EXPECT_EQ(cli->recordCount(), 4);

    Query change;
    change.setDatabaseName(folder());
    change.setSql(QStringLiteral("update clientes set saldo = :s where codigo = :c"));
    change.setParam(QStringLiteral("s"), 9);
    change.setParam(QStringLiteral("c"), 2);
    // A query that is not a user query may write; execSql returns the number of rows changed, here
    // the one row with code 2.
    EXPECT_EQ(change.execSql(), 1);
    // The cursor is refreshed so that it sees the change made through the other query.
    cli->refresh();
    cli->findKey(2);
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Saldo")).asFloat(), 9.0);
}

// The engine configuration on a full disk keeps its old contents; an empty
// or damaged one (what a full disk used to leave) is rebuilt at start.
TEST_F(SessionTest, ConfigurationSurvivesAFullDiskAndIsRebuiltWhenDamaged)
{
    Session &s = Session::instance();
    // Setting the control folder writes the file, which gives a non-empty copy to compare against
    // after the failed save.
    s.setNetworkControlFolder(QStringLiteral("/srv/programa"));
    const QByteArray before = testsupport::readFile(s.configFile());
    ASSERT_FALSE(before.isEmpty());
    s.addStandardAlias(QStringLiteral("nuevo"), folder());
    try {
        // While full is in scope, saveConfig is expected to throw ConfigError, and its message
        // must name the configuration file.
        testsupport::FullDisk full;
        s.saveConfig();
        ADD_FAILURE() << "a save on a full disk reported success";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ConfigError);
        EXPECT_TRUE(e.message().contains(s.configFile())) << e.message().toStdString();
    }
    // The failed save leaves the file byte for byte as it was before the save.
    EXPECT_EQ(testsupport::readFile(s.configFile()), before);

    // Three damaged files are tried: an empty one, JSON cut off mid-string, and NUL bytes.
    for (const QByteArray &damaged : {QByteArray(), QByteArray("{\"netDir\": \"/srv/prog"), QByteArray("\0\0\0", 3)}) {
        ASSERT_TRUE(testsupport::writeFile(s.configFile(), damaged));
        // activate does not throw. It starts with no aliases and keeps the damaged bytes unchanged
        // under the ".damaged" suffix, so each round is checked on its own file.
        EXPECT_NO_THROW(s.activate());
        EXPECT_TRUE(s.aliasNames().isEmpty());
        EXPECT_EQ(testsupport::readFile(s.configFile() + QStringLiteral(".damaged")), damaged);
        s.setNetworkControlFolder(QStringLiteral("/srv/programa"));  // as the start-up does
        s.setConfigFile(s.configFile());
        EXPECT_EQ(s.networkControlFolder(), QStringLiteral("/srv/programa"));
    }
}

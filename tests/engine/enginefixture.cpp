// Fixture of the engine tests.
#include "enginefixture.h"

using namespace engine;

// The config file is set before Database::open, so the opened database uses the folder's private
// configuration. Every test starts from the same four freshly created, empty tables.
void EngineTest::SetUp()
{
    TempDirTest::SetUp();
    Session::instance().setConfigFile(path(QStringLiteral("config/engine.json")));
    db = Database::open(folder());
    for (const TableSchema &s : {clientes(), fpago(), incidencias(), pendientes()})
        db->createTable(s);
}

void EngineTest::TearDown()
{
    db.reset();
}

// The table comes back closed. Without a name, the object name is the lowercase SQL name of the
// file, which the watch and error tests rely on.
std::unique_ptr<Table> EngineTest::table(const QString &fileName, const QString &name)
{
    auto t = std::make_unique<Table>();
    t->setObjectName(name.isEmpty() ? tableSqlName(fileName).toLower() : name);
    t->setDatabaseName(folder());
    t->setTableName(fileName);
    return t;
}

// Values come as name, value pairs. i + 1 < size skips a trailing odd element, so with size 5 only
// pairs 0–1 and 2–3 are set. A failing post leaves the row in append.
void EngineTest::addRow(Table &t, const QVariantList &fieldsAndValues)
{
    t.append();
    for (int i = 0; i + 1 < fieldsAndValues.size(); i += 2)
        t.fieldByName(fieldsAndValues.at(i).toString()).setValue(fieldsAndValues.at(i + 1));
    t.post();
}

TableSchema EngineTest::clientes()
{
    TableSchema s(QStringLiteral("Clientes.DB"));
    s.add(FieldDef::number(QStringLiteral("Codigo"))).formats(QStringLiteral("#,0"), QStringLiteral("0"));
    s.add(FieldDef::text(QStringLiteral("Nombre"), 35)).label(QStringLiteral("Nombre"));
    s.add(FieldDef::number(QStringLiteral("Fpago")));
    s.add(FieldDef::date(QStringLiteral("Alta")));
    s.add(FieldDef::number(QStringLiteral("Saldo"))).formats(QStringLiteral("#,0.00"), QStringLiteral("0.00"));
    s.primaryKey({QStringLiteral("Codigo")});
    s.index(QStringLiteral("inombre"), {QStringLiteral("Nombre")}, false, true);
    return s;
}

TableSchema EngineTest::fpago()
{
    TableSchema s(QStringLiteral("fpago.DB"));
    s.add(FieldDef::number(QStringLiteral("Codigo")));
    s.add(FieldDef::text(QStringLiteral("Nombre"), 20));
    s.primaryKey({QStringLiteral("Codigo")});
    return s;
}

TableSchema EngineTest::incidencias()
{
    TableSchema s(QStringLiteral("cincidencias.DB"));
    s.add(FieldDef::number(QStringLiteral("Codigo")));
    s.add(FieldDef::autoInc(QStringLiteral("Auto")));
    s.add(FieldDef::text(QStringLiteral("Texto"), 40));
    // The key is Codigo plus an auto-increment field, so several rows can share one Codigo.
    s.primaryKey({QStringLiteral("Codigo"), QStringLiteral("Auto")});
    return s;
}

TableSchema EngineTest::pendientes()
{
    TableSchema s(QStringLiteral("pendient.DB"));
    s.add(FieldDef::number(QStringLiteral("Autonum")));
    s.add(FieldDef::text(QStringLiteral("Recibo"), 10));
    s.add(FieldDef::number(QStringLiteral("Importe")));
    s.primaryKey({QStringLiteral("Autonum")});
    s.index(QStringLiteral("irecibo"), {QStringLiteral("Recibo")}, true);
    return s;
}

/*
 * Sets up, for each test, the gente table and the config folder, and frees them afterwards. fill
 * adds numbered rows and leaves the cursor on the first.
 */
#include "formsfixture.h"

#include "engine/database.h"
#include "forms/uiservices.h"

#include <QDir>

namespace formstest {

void FormsTest::SetUp()
{
    TempDirTest::SetUp();
    // Settings files then land inside the temporary folder, under config.
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    engine::TableSchema schema(QStringLiteral("gente.db"));
    schema.add(engine::FieldDef::integer("Codigo"));
    schema.add(engine::FieldDef::text("Nombre", 10));
    schema.add(engine::FieldDef::text("Activo", 1));
    schema.add(engine::FieldDef::text("Tipo", 1));
    schema.add(engine::FieldDef::date("Alta"));
    // Gives Importe its two number formats, which the tests see as two decimals with a comma.
    schema.add(engine::FieldDef::number("Importe")).formats("#,0.00", "0.00");
    schema.primaryKey({"Codigo"});
    schema.index("nom", {"Nombre"});
    QDir().mkpath(path("db"));
    engine::Database::open(path("db"))->createTable(schema);
    gente = std::make_unique<engine::Table>();
    gente->setObjectName("gente");
    gente->setDatabaseName(path("db"));
    gente->setTableName("gente.db");
    gente->open();
}

void FormsTest::TearDown()
{
    // A pending edit is cancelled before the table is destroyed.
    if (gente && gente->isEditing())
        gente->cancel();
    gente.reset();
    setUiServices(nullptr);
}

void FormsTest::fill(int count)
{
    for (int i = 1; i <= count; ++i) {
        // Rows get codes 1..count. Odd codes get Activo "N" and even codes "S", so fill(3) gives
        // N, S, N.
        gente->append();
        (*gente)["Codigo"].setAsInteger(i);
        (*gente)["Nombre"].setAsString(QString("NOMBRE%1").arg(i));
        (*gente)["Activo"].setAsString(i % 2 == 0 ? "S" : "N");
        gente->post();
    }
    gente->first();
}

} // namespace formstest

// Fixture of the engine tests: a temporary data folder with a private engine
// configuration and a few small tables declared like the real ones.
#pragma once

#include "engine/database.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "engine/table.h"
#include "testsupport.h"

#include <memory>

class EngineTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Folder of the data (the temporary folder itself).
    QString folder() const { return tempDir.path(); }
    // A table component on the fixture folder, closed.
    std::unique_ptr<engine::Table> table(const QString &fileName, const QString &name = QString());
    // Appends one row: field names and values in pairs.
    void addRow(engine::Table &t, const QVariantList &fieldsAndValues);

    static engine::TableSchema clientes();   // Codigo PK, Nombre (index "inombre", no case), Fpago, Alta
    static engine::TableSchema fpago();      // Codigo PK, Nombre
    static engine::TableSchema incidencias(); // Codigo + Auto PK (detail of clientes on Codigo), Texto
    static engine::TableSchema pendientes();  // Autonum PK, Recibo unique ("irecibo"), Importe

    std::shared_ptr<engine::Database> db;
};

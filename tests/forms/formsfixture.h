// A small table on a temporary folder for the data-aware control tests.
#pragma once

#include "testsupport.h"

#include "engine/table.h"

#include <memory>

namespace formstest {

// Folder with table "gente.db": Codigo (integer key), Nombre (text 10, index
// "nom"), Activo (text 1), Tipo (text 1), Alta (date), Importe (number);
// rows 1..count named "NOMBRE<n>", Activo "S" on even codes.
class FormsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void fill(int count);

    std::unique_ptr<engine::Table> gente;
};

} // namespace formstest

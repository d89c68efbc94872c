// The company of the tests with its program folder, a report folder and the
// report windows registered, for the tests of the report generator, the
// report files and the templates.
#pragma once

#include "empresatest.h"

#include <QString>

namespace generadortest {

class GeneradorTest : public empresatest::ProgramaTest {
protected:
    void SetUp() override;

    // Writes a report file with a title into the report folder.
    static void informe(const QString &fichero, const QString &titulo);
};

using empresatest::cuandoaparezca;

} // namespace generadortest

// A program folder with the shared folder and one company, the company data
// module open on it, the report windows registered, a user holding every
// right and scripted message boxes, for the tests of the report generator,
// the report files and the templates.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace engine { class Table; }

namespace generadortest {

class GeneradorTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // Writes a report file with a title into the report folder.
    static void informe(const QString &fichero, const QString &titulo);

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once it is active), so
// that the test can go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);

} // namespace generadortest

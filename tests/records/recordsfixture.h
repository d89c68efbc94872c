// A program folder with the shared folder and one company, the company data
// module open on it and scripted message boxes, for the tests of the
// letting records.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace engine { class Table; }

namespace recordstest {

class RecordsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // Code and name rows of a code-and-name table.
    static void filas(engine::Table *table, const QList<QPair<QVariant, QString>> &rows,
                      const QString &nombre = QStringLiteral("Nombre"));

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once the event loop is
// running it), so that the test can go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);

} // namespace recordstest

// A program folder with the shared folder and one company, the company data
// module open on it and scripted message boxes, for the tests of the
// letting records.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

namespace engine { class Table; }

namespace recordstest {

class RecordsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // Code and name rows of a code-and-name table.
    static void filas(engine::Table *table, const QList<QPair<QVariant, QString>> &rows,
                      const QString &nombre = QStringLiteral("Nombre"));

    ScriptedUiServices *ui = nullptr;
};

} // namespace recordstest

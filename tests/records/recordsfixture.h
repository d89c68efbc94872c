// The company of the tests with its parameters, for the tests of the letting
// records.
#pragma once

#include "empresatest.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace recordstest {

class RecordsTest : public empresatest::EmpresaTest {
protected:
    void SetUp() override;

    // Code and name rows of a code-and-name table.
    static void filas(engine::Table *table, const QList<QPair<QVariant, QString>> &rows,
                      const QString &nombre = QStringLiteral("Nombre"));
};

using empresatest::cuandoaparezca;

} // namespace recordstest

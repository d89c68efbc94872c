// A program folder with the shared folder and one company, the company data
// module open on it, the windows registered as at start-up and scripted
// message boxes, for the tests of client invoices.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace engine { class Table; }

namespace facturastest {

class FacturasTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // Sets fields of the parameters row.
    static void parametros(const QVariantMap &values);
    // Rows of a company table read through a cursor of its own, ordered by
    // the fields given: each row as field -> value.
    static QList<QVariantMap> filas(const QString &tabla, const QString &orden = QString());

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once it is active) that
// inherits clase (any class when empty), so that the test can go on with a
// blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action, const char *clase = nullptr);

} // namespace facturastest

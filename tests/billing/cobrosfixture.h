// A program folder with the shared folder and one company, the company data
// module open on it, the billing windows registered and scripted message
// boxes, for the tests of collections, the cash book and the accounts.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace engine { class Table; }

namespace cobrostest {

class CobrosTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // The accounting settings record with CAJA and PROVEEDORES.
    static void ajustescontables(const QString &caja, const QString &proveedores);

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once it is active), so
// that the test can go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);

// Runs action on the next modal window of the class named to become active.
void cuandoaparezca(const char *clase, std::function<void(QWidget *)> action);
// The text of a PDF file as pdftotext -layout reads it.
QString textopdf(const QString &fichero);

} // namespace cobrostest

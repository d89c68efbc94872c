// A program folder with the shared folder and one company, the company data
// module open on it, a user holding every right and scripted message boxes,
// for the tests of the reports menu and the fixed reports.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace engine { class Table; }

namespace informestest {

class InformesTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // The same user with other rights on one option.
    static void derechos(int usuario, const QString &titulo, const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    // Company parameters with two decimals.
    void parametros();
    // The text of a PDF file through pdftotext (layout kept).
    static QString textopdf(const QString &pdf);

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once the event loop is
// running it), so that the test can go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);

} // namespace informestest

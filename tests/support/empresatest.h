// A program folder with the shared folder and one company, the company data
// module open on it, a user holding every right and scripted message boxes:
// the common ground of the fixtures of the company's windows.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace engine { class Table; }

namespace empresatest {

// The text of a PDF file through pdftotext (layout kept).
QString textopdf(const QString &fichero);

class EmpresaTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user holding the six rights as given ("SSSSSS") on every option.
    static int usuario(const QString &letras);
    // The same user with other rights on one option.
    static void derechos(int usuario, const QString &titulo, const QString &letras);
    // Appends and posts one row of a table of dm1 with the given values.
    static void fila(engine::Table *table, const QVariantMap &values);
    static QString textopdf(const QString &fichero) { return empresatest::textopdf(fichero); }

    // The folder that holds "db" and "db01": the temporary folder itself
    // unless a fixture names another before SetUp.
    QString programa;
    ScriptedUiServices *ui = nullptr;
};

// The same company with the program folder (carpetaprograma, carpetaappdata)
// inside the temporary folder, no invoice being made and the print settings
// at their defaults: for the tests that print or export.
class ProgramaTest : public EmpresaTest {
protected:
    void SetUp() override;
};

// Frees every top-level main window and dialog once: freeing one window may
// free others of the list, so each is checked before.
void cerrarventanas();

// In a child process standing for another workstation: the engine with a
// configuration of its own, the aliases on the program folder's db and db01,
// and the data module.
void abrirempresahijo(const QString &programa);

// Runs action on the next modal window to appear (once it is active), so
// that the test can go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);
// Runs action on the next modal window of the class named to become active.
void cuandoaparezca(const char *clase, std::function<void(QWidget *)> action);

} // namespace empresatest

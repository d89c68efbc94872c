// A shared folder on a temporary program folder, with the data module Tdm3
// open on it, for the tests of the window bases, rights and users.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>

namespace basestest {

class BasesTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a user with password clave; every option gets a rights row with
    // letras (six letters in the order V M B F E I, " " for an empty field)
    // unless letras is empty. Returns its Codigo.
    int nuevousuario(const QString &nombre, const QString &clave, const QString &letras);
    // Number of rights rows of a user.
    int filasderechos(int usuario);
    int opciones();

    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window to appear (once the event loop is
// running it), then lets the caller go on with a blocking call.
void cuandoaparezca(std::function<void(QWidget *)> action);

} // namespace basestest

// A program folder for the shell's tests and the table rebuild tests: a temporary folder with the shared
// folder "db", the engine's configuration and the user's folders inside it,
// and the shared data modules open on it.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>

#include <functional>

class QWidget;

class ProgramFolderTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates company code in empresas and its folder, as the company
    // dialog does.
    void creaempresa(const QString &codigo, const QString &nombre);
    // Moves dm2->empresas to code; false when it is not there.
    bool vaaempresa(const QString &codigo);

    ScriptedUiServices *ui = nullptr;  // every message, answered from the script
};

// Runs action on the first modal window of class className to show (checked
// while the event loop runs, so that the caller can then make its blocking
// call). A wait whose window never shows lasts until olvidaesperas().
void alaparecer(const char *className, std::function<void(QWidget *)> action);
// Drops the waits of alaparecer still pending. Every fixture that uses them
// calls it in TearDown: a wait left over would act in a later test, on
// locals of a test that has ended.
void olvidaesperas();
// Logs in as ADMIN with password clave in the next log-in dialog.
void entracomo(const QString &clave);

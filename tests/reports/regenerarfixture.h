// A program folder for the table verification and rebuild tests: the shared
// folder, one company selected (Tdm1 open on it), scripted messages, and the
// report windows registered as at start-up.
#pragma once

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <QString>

#include <functional>

class QWidget;

class RegenerarTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString carpeta0001() const;   // the company's folder
    ScriptedUiServices *ui = nullptr;
};

// Runs action on the next modal window of class className once it shows.
void alaparecermodal(const char *className, std::function<void(QWidget *)> action);

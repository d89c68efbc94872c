// A program folder for the table verification and rebuild tests: the shared
// folder, one company selected (Tdm1 open on it), scripted messages, and the
// report windows registered as at start-up.
#pragma once

#include "carpetaprograma.h"

#include <QString>

class RegenerarTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString carpeta0001() const;   // the company's folder
};

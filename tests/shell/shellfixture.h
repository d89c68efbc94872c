// Fixture of the shell tests: a temporary program folder with a fresh shared
// folder and an empty company folder, the aliases pointing at them, and
// scripted message boxes.
#pragma once

#include "forms/scripteduiservices.h"
#include "testsupport.h"

#include <QVariantList>

namespace engine {
class Dataset;
}

class ShellTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString compartida() const { return path(QStringLiteral("db")); }
    QString empresa() const { return path(QStringLiteral("db0001")); }
    // Appends one row to an open dataset and posts it: field names and values in pairs.
    static void addRow(engine::Dataset &d, const QVariantList &fieldsAndValues);
    // Runs the peer program on the company folder; true when it printed "ok".
    bool peer(const QStringList &args);

    ScriptedUiServices *ui = nullptr;
};

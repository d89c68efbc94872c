/*
 * Builds the setting for each shell test and drives the peer program. SetUp points the engine
 * session at a configuration file inside the temporary folder, creates the shared folder and an
 * empty company folder, and registers their two aliases. It then installs the scripted message
 * boxes that ui points at. TearDown frees the data module and removes the UI services. peer runs
 * the program at SHELL_PEER_PATH with the company folder as its first argument.
 */
#include "shellfixture.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "engine/dataset.h"
#include "engine/session.h"

#include <QProcess>

void ShellTest::SetUp()
{
    TempDirTest::SetUp();
    auto &session = engine::Session::instance();
    session.setConfigFile(path(QStringLiteral("config/engine.json")));
    tablas::crearcarpetacompartida(compartida());
    tablas::crearcarpetaempresa(empresa());
    session.addStandardAlias(aliasempresa, empresa());
    session.addStandardAlias(aliascompartida, compartida());
    ui = &ScriptedUiServices::install();
}

void ShellTest::TearDown()
{
    liberardm1();
    setUiServices(nullptr);
}

void ShellTest::addRow(engine::Dataset &d, const QVariantList &fieldsAndValues)
{
    d.append();
    // i + 1 < size stops at the last complete pair. With five items, the fifth (a name with no
    // value) is ignored.
    for (int i = 0; i + 1 < fieldsAndValues.size(); i += 2)
        d.fieldByName(fieldsAndValues.at(i).toString()).setValue(fieldsAndValues.at(i + 1));
    d.post();
}

bool ShellTest::peer(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral(SHELL_PEER_PATH));
    p.setArguments(QStringList{empresa()} + args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    // Waits up to 30 s. A timeout, a non-zero exit, or output other than ok all count as failure.
    if (!p.waitForFinished(30000))
        return false;
    return p.exitCode() == 0 && p.readAllStandardOutput().trimmed() == "ok";
}

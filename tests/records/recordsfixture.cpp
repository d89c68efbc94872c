#include "recordsfixture.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace recordstest {

namespace {

void alias(const QString &name, const QString &folder)
{
    engine::Session &s = engine::Session::instance();
    if (s.aliasExists(name))
        s.modifyAlias(name, {QStringLiteral("PATH=") + folder});
    else
        s.addStandardAlias(name, folder);
}

// The shared folder and an empty company folder are made once per run and
// copied for each test: making them takes far longer than copying them.
QString plantilla()
{
    static QTemporaryDir dir;
    static bool hecha = false;
    if (!hecha) {
        tablas::crearcarpetacompartida(dir.filePath("db"));
        tablas::crearcarpetaempresa(dir.filePath("db01"));
        hecha = true;
    }
    return dir.path();
}

void copiacarpeta(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(fi.filePath(), to + "/" + fi.fileName());
}

} // namespace

void RecordsTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(path("engine.json"));
    s.activate();
    const QString origen = plantilla();
    copiacarpeta(origen + "/db", path("db"));
    copiacarpeta(origen + "/db01", path("db01"));
    alias(aliascompartida, path("db"));
    alias(aliasempresa, path("db01"));
    creardm1();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"PROVINCIA", "VALENCIA"},
                       {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}});
    ui = &ScriptedUiServices::install();
}

void RecordsTest::TearDown()
{
    if (dm1) {
        for (engine::Dataset *d : dm1->datasets())
            if (d->isEditing())
                d->cancel();
    }
    liberardm1();
    setUiServices(nullptr);
}

void RecordsTest::fila(engine::Table *table, const QVariantMap &values)
{
    table->append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table->fieldByName(it.key()).setValue(it.value());
    table->post();
}

void RecordsTest::filas(engine::Table *table, const QList<QPair<QVariant, QString>> &rows,
                        const QString &nombre)
{
    for (const auto &[codigo, texto] : rows)
        fila(table, {{"Codigo", codigo}, {nombre, texto}});
}

} // namespace recordstest

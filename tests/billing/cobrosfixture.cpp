#include "cobrosfixture.h"

#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/scripteduiservices.h"

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

namespace cobrostest {

void CobrosTest::SetUp()
{
    EmpresaTest::SetUp();
    qputenv("NUVRARENT_HOME", path("").toUtf8());
    fijacarpetaprograma();
    WindowOpeners::clear();
    registrarventanasfacturacion();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "PRUEBA GESTION SL"},
                       {"DIRECCION", "AV. DEL PUERTO 7"}, {"CP", "46021"}, {"POBLACION", "VALENCIA"},
                       {"PROVINCIA", "VALENCIA"}, {"CIF", "B46000001"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
}

void CobrosTest::ajustescontables(const QString &caja, const QString &proveedores)
{
    engine::Table *conta = dm1->conta;
    if (conta->isEmpty())
        conta->append();
    else
        conta->edit();
    (*conta)["CAJA"].setAsString(caja);
    (*conta)["PROVEEDORES"].setAsString(proveedores);
    conta->post();
}

OtroPuesto::OtroPuesto(const QString &carpeta)
{
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(m_config.filePath("engine.json"));
    s.activate();
    s.addStandardAlias(aliascompartida, carpeta + "/db");
    s.addStandardAlias(aliasempresa, carpeta + "/db01");
    ScriptedUiServices::install();
    creardm1();
}

OtroPuesto::~OtroPuesto()
{
    liberardm1();
    setUiServices(nullptr);
}

QString otropuesto(const QString &filtro, const QProcessEnvironment &entorno)
{
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &k : entorno.keys())
        env.insert(k, entorno.value(k));
    env.remove("NUVRA_CAPTURAS");
    hijo.setProcessEnvironment(env);
    hijo.setProcessChannelMode(QProcess::MergedChannels);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filtro});
    if (!hijo.waitForFinished(60000))
        return "the other workstation did not end";
    if (hijo.exitStatus() != QProcess::NormalExit || hijo.exitCode() != 0)
        return QString::fromUtf8(hijo.readAll());
    return QString();
}

QString otroborra(const QString &carpeta, const QString &tabla, const QString &campo, const QString &valor)
{
    QProcessEnvironment env;
    env.insert("NUVRA_BORRA_CARPETA", carpeta);
    env.insert("NUVRA_BORRA_TABLA", tabla);
    env.insert("NUVRA_BORRA_CAMPO", campo);
    env.insert("NUVRA_BORRA_VALOR", valor);
    return otropuesto("OtroPuestoHijo.BorraUnaFila", env);
}

void menu(QWidget *principal, const QString &texto)
{
    for (QAction *a : principal->findChildren<QAction *>())
        if (a->text().remove('&') == texto && a->isEnabled()) {
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no menu item " << texto.toStdString();
}

} // namespace cobrostest

// The other workstation of otroborra: deletes the row through a table of its
// own, as a browse window of that workstation would.
TEST(OtroPuestoHijo, BorraUnaFila)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_BORRA_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by otroborra";
    cobrostest::OtroPuesto puesto(carpeta);
    engine::Table t;
    t.setDatabaseName(aliasempresa);
    t.setTableName(qEnvironmentVariable("NUVRA_BORRA_TABLA"));
    t.open();
    const QString valor = qEnvironmentVariable("NUVRA_BORRA_VALOR");
    bool numero = false;
    const double n = valor.toDouble(&numero);
    ASSERT_TRUE(t.locate(qEnvironmentVariable("NUVRA_BORRA_CAMPO"), numero ? QVariant(n) : QVariant(valor)));
    t.deleteRecord();
}

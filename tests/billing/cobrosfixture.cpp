/*
 * Sets up the billing test company and the helpers that act as a second workstation.
 * CobrosTest::SetUp builds the base company, points NUVRARENT_HOME at the test folder, registers
 * the billing windows from scratch and writes one parameters row. otropuesto runs this same test
 * binary again with a gtest filter and added environment variables. otroborra and otroejecuta pass
 * their requests through variables that the OtroPuestoHijo tests at the end of the file read, and
 * those tests skip themselves when the variables are absent. OtroPuesto gives that child process
 * its own engine configuration, aliases and data module for as long as it lives, while rejilla and
 * menu read a window's grid and trigger menu actions by caption.
 */
#include "cobrosfixture.h"

#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/scripteduiservices.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

namespace cobrostest {

void CobrosTest::SetUp()
{
    // path() and dm1 come from the base company, so this call must come first.
    EmpresaTest::SetUp();
    qputenv("NUVRARENT_HOME", path("").toUtf8());
    fijacarpetaprograma();
    // Clearing the openers before registering the billing ones leaves only those windows. Tests
    // needing the records windows add them themselves.
    WindowOpeners::clear();
    registrarventanasfacturacion();
    // A single parameters row with two decimals for both Decimalesp and Decimalest.
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "PRUEBA GESTION SL"},
                       {"DIRECCION", "AV. DEL PUERTO 7"}, {"CP", "46021"}, {"POBLACION", "VALENCIA"},
                       {"PROVINCIA", "VALENCIA"}, {"CIF", "B46000001"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
}

// Keeps one settings row: it appends when the table is empty, otherwise it edits the current row.
// It posts at once, so cuentacliente and cuentaproveedor read the new values right away.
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
    // The engine configuration lives in m_config, a temporary folder of this object that goes when
    // the object does.
    s.setConfigFile(m_config.filePath("engine.json"));
    s.activate();
    // Both aliases point into the given program folder (db and db01), so the child sees the
    // parent's company files.
    s.addStandardAlias(aliascompartida, carpeta + "/db");
    s.addStandardAlias(aliasempresa, carpeta + "/db01");
    ScriptedUiServices::install();
    creardm1();
}

OtroPuesto::~OtroPuesto()
{
    // Teardown runs in reverse of construction: the data module first, then the UI services are
    // unset.
    liberardm1();
    setUiServices(nullptr);
}

// Runs alpreguntar once, on the first delete confirmation, while that question is being asked,
// then returns the scripted answer as usual.
MessageButton UiConPregunta::message(const QString &caption, const QString &text, MessageIcon icon,
                                     MessageButtons buttons, MessageButton defaultButton)
{
    if (alpreguntar && text.contains(QStringLiteral("¿Seguro que quiere borrar"))) {
        // The step is moved out and cleared before it runs, so a confirmation raised inside the
        // step does not run it again.
        const std::function<void()> paso = std::move(alpreguntar);
        alpreguntar = {};
        paso();
    }
    return ScriptedUiServices::message(caption, text, icon, buttons, defaultButton);
}

QString otropuesto(const QString &filtro, const QProcessEnvironment &entorno)
{
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The keys of entorno are laid over the parent's environment, and a key present in both takes
    // entorno's value.
    for (const QString &k : entorno.keys())
        env.insert(k, entorno.value(k));
    // NUVRA_CAPTURAS is removed so that the child never writes pictures, even when the parent
    // does.
    env.remove("NUVRA_CAPTURAS");
    hijo.setProcessEnvironment(env);
    hijo.setProcessChannelMode(QProcess::MergedChannels);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filtro});
    // After 60 s the call returns that message. An empty string means success, so callers test
    // isEmpty().
    if (!hijo.waitForFinished(60000))
        return "the other workstation did not end";
    // A crash or nonzero exit returns the merged stdout and stderr, so the parent can show the
    // child's gtest failures.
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

QString otroejecuta(const QString &carpeta, const QString &sql)
{
    QProcessEnvironment env;
    env.insert("NUVRA_SQL_CARPETA", carpeta);
    env.insert("NUVRA_SQL", sql);
    return otropuesto("OtroPuestoHijo.EjecutaSql", env);
}

// Grids are scanned in findChildren order. The first one whose header text equals columna exactly
// gives all its rows, trimmed, plus the current row's value. With no such grid the test fails and
// an empty Rejilla is returned.
Rejilla rejilla(QWidget *ventana, const QString &columna)
{
    // The first grid of the window with that column.
    Rejilla r;
    for (DBGrid *grid : ventana->findChildren<DBGrid *>()) {
        QAbstractItemModel *m = grid->model();
        int col = -1;
        for (int c = 0; c < m->columnCount() && col < 0; ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == columna)
                col = c;
        if (col < 0)
            continue;
        for (int fila = 0; fila < m->rowCount(); ++fila)
            r.filas << m->index(fila, col).data().toString().trimmed();
        r.actual = m->index(grid->currentIndex().row(), col).data().toString().trimmed();
        return r;
    }
    ADD_FAILURE() << "no grid with the column " << columna.toStdString();
    return r;
}

void menu(QWidget *principal, const QString &texto)
{
    // Ampersands are removed before comparing, so "&Cobros pendientes" matches "Cobros
    // pendientes". Disabled actions are passed over and the first match is triggered.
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
    // A value that reads as a number is searched as one: "25" becomes 25.0, while "F-2" stays
    // text.
    const double n = valor.toDouble(&numero);
    ASSERT_TRUE(t.locate(qEnvironmentVariable("NUVRA_BORRA_CAMPO"), numero ? QVariant(n) : QVariant(valor)));
    t.deleteRecord();
}

// The other workstation of otroejecuta.
TEST(OtroPuestoHijo, EjecutaSql)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_SQL_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by otroejecuta";
    cobrostest::OtroPuesto puesto(carpeta);
    engine::Database &database = dm1->pen->database();
    engine::Transaction transaccion(database);
    // Each line is one statement and empty lines are skipped. All statements share one
    // transaction, committed after the last.
    for (const QString &sentencia : qEnvironmentVariable("NUVRA_SQL").split('\n', Qt::SkipEmptyParts))
        database.execute(sentencia);
    transaccion.commit();
}

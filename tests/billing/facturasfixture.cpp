/*
 * Builds each client-invoice test on fresh data. The shared and company folders are created once
 * per run as a template, and each test gets its own copy, with the engine aliases pointed at it.
 * SetUp then creates the data modules, adds a user with every right, resets the flags the keyboard
 * rules write, registers the windows and writes the parameters row. TearDown cancels pending
 * edits, deletes leftover windows and frees the modules. The helpers append rows, edit parameters
 * and read tables back.
 */
#include "facturasfixture.h"

#include "billing/ventanasfacturacion.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"

#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/tablas.h"

#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/keyboardrules.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace facturastest {

namespace {

// The Session is a singleton that outlives each test, so an alias from an earlier test is
// repointed rather than added again.
void alias(const QString &name, const QString &folder)
{
    engine::Session &s = engine::Session::instance();
    if (s.aliasExists(name))
        s.modifyAlias(name, {QStringLiteral("PATH=") + folder});
    else
        s.addStandardAlias(name, folder);
}

// The folders are made once per run and copied for each test.
QString plantilla()
{
    // Static, so the template is built once and the temporary folder is removed only at program
    // exit.
    static QTemporaryDir dir;
    static bool hecha = false;
    if (!hecha) {
        tablas::crearcarpetacompartida(dir.filePath("db"));
        tablas::crearcarpetaempresa(dir.filePath("db01"));
        hecha = true;
    }
    return dir.path();
}

// Copies plain files only, without subfolders.
void copiacarpeta(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(fi.filePath(), to + "/" + fi.fileName());
}

} // namespace

void FacturasTest::SetUp()
{
    TempDirTest::SetUp();
    // Configuration written through XDG paths lands inside this test's folder, so no test sees
    // another's settings.
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(path("engine.json"));
    s.activate();
    const QString origen = plantilla();
    copiacarpeta(origen + "/db", path("db"));
    copiacarpeta(origen + "/db01", path("db01"));
    // From here the aliases name this test's copies, not the template.
    alias(aliascompartida, path("db"));
    alias(aliasempresa, path("db01"));
    creardm1();
    dm3 = new Tdm3;
    usuarioactual = usuario(QStringLiteral("SSSSSS"));
    tituloopcion.clear();
    modoseleccion = false;
    facturanueva = false;
    pulsadoenter = false;
    pulsadoescape = false;
    // Installed once per process on qApp. It keeps pointers to the two flags, which the lines
    // above reset for each test.
    static KeyboardRules *reglas = [] {
        auto *r = new KeyboardRules(&pulsadoenter, &pulsadoescape, qApp);
        r->install();
        return r;
    }();
    Q_UNUSED(reglas);
    // Cleared first, so registrations from earlier tests do not pile up.
    WindowOpeners::clear();
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    registrarventanasfacturacion();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"PROVINCIA", "VALENCIA"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
    dm1->decimales();
    ui = &ScriptedUiServices::install();
}

void FacturasTest::TearDown()
{
    // Datasets left in edit by a failing test are cancelled before the module is freed.
    if (dm1) {
        for (engine::Dataset *d : dm1->datasets())
            if (d->isEditing())
                d->cancel();
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") || w->inherits("QDialog"))
            delete w;
    liberardm1();
    delete dm3;
    dm3 = nullptr;
    // Removes the scripted services installed in SetUp.
    setUiServices(nullptr);
}

// The user name takes the record count after the append, so it differs on each call. Codigo is
// read after post, once the table has set it. letras needs at least six characters, one for each
// of V, M, B, F, E and I, given to every option row.
int FacturasTest::usuario(const QString &letras)
{
    engine::Table *usuarios = dm3->usuarios;
    usuarios->append();
    (*usuarios)["Usuario"].setAsString(QStringLiteral("PRUEBA%1").arg(usuarios->recordCount()));
    usuarios->post();
    const int codigo = (*usuarios)["Codigo"].asInteger();
    const QStringList campos = {"V", "M", "B", "F", "E", "I"};
    for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next()) {
        dm3->derechos->append();
        (*dm3->derechos)["Usuario"].setAsInteger(codigo);
        (*dm3->derechos)["Opcion"].setValue((*dm3->opciones)["Opcion"].value());
        for (int i = 0; i < campos.size(); ++i)
            (*dm3->derechos)[campos.at(i)].setAsString(letras.at(i));
        dm3->derechos->post();
    }
    return codigo;
}

void FacturasTest::fila(engine::Table *table, const QVariantMap &values)
{
    table->append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table->fieldByName(it.key()).setValue(it.value());
    table->post();
}

// Changes only the given fields of the first parameters row and keeps the rest.
void FacturasTest::parametros(const QVariantMap &values)
{
    engine::Table *params = dm1->params;
    params->first();
    params->edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        params->fieldByName(it.key()).setValue(it.value());
    params->post();
}

// Uses a cursor of its own, so dm1's tables keep their position. Only data fields are taken, and
// an empty orden keeps the table's default order.
QList<QVariantMap> FacturasTest::filas(const QString &tabla, const QString &orden)
{
    engine::Table t;
    t.setDatabaseName(aliasempresa);
    t.setTableName(tabla);
    if (!orden.isEmpty())
        t.setIndexFieldNames(orden);
    t.open();
    QList<QVariantMap> lista;
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap fila;
        for (const auto &f : t.fields())
            if (f->kind() == engine::FieldKind::Data)
                fila.insert(f->name(), f->value());
        lista.append(fila);
    }
    return lista;
}

// Polls every 5 ms on a parentless timer until a matching active modal shows up. If none ever
// appears, it keeps polling. The timer stops before action runs, so an action that blocks cannot
// fire it again.
void cuandoaparezca(std::function<void(QWidget *)> action, const char *clase)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, clase] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isActiveWindow())
            return;
        if (clase && !modal->inherits(clase))
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

} // namespace facturastest

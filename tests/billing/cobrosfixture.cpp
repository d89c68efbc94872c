#include "cobrosfixture.h"

#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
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
#include <QProcess>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace cobrostest {

namespace {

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

void CobrosTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("NUVRARENT_HOME", path("").toUtf8());
    fijacarpetaprograma();
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(path("engine.json"));
    s.activate();
    const QString origen = plantilla();
    copiacarpeta(origen + "/db", path("db"));
    copiacarpeta(origen + "/db01", path("db01"));
    alias(aliascompartida, path("db"));
    alias(aliasempresa, path("db01"));
    creardm1();
    dm3 = new Tdm3;
    usuarioactual = usuario(QStringLiteral("SSSSSS"));
    tituloopcion.clear();
    modoseleccion = false;
    static KeyboardRules *reglas = [] {
        auto *r = new KeyboardRules(&pulsadoenter, &pulsadoescape, qApp);
        r->install();
        return r;
    }();
    Q_UNUSED(reglas);
    WindowOpeners::clear();
    registrarventanasfacturacion();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "PRUEBA GESTION SL"},
                       {"DIRECCION", "AV. DEL PUERTO 7"}, {"CP", "46021"}, {"POBLACION", "VALENCIA"},
                       {"PROVINCIA", "VALENCIA"}, {"CIF", "B46000001"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
    ui = &ScriptedUiServices::install();
}

void CobrosTest::TearDown()
{
    // Deleting one window may delete others it owns: each is checked first.
    QList<QPointer<QWidget>> ventanas;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") || w->inherits("QDialog"))
            ventanas << w;
    for (const QPointer<QWidget> &w : ventanas)
        delete w.data();
    if (dm1) {
        for (engine::Dataset *d : dm1->datasets())
            if (d->isEditing())
                d->cancel();
    }
    liberardm1();
    delete dm3;
    dm3 = nullptr;
    setUiServices(nullptr);
}

int CobrosTest::usuario(const QString &letras)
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

void CobrosTest::fila(engine::Table *table, const QVariantMap &values)
{
    table->append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table->fieldByName(it.key()).setValue(it.value());
    table->post();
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

void cuandoaparezca(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

void cuandoaparezca(const char *clase, std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clase, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isActiveWindow() || !modal->inherits(clase))
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

QString textopdf(const QString &fichero)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fichero, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace cobrostest

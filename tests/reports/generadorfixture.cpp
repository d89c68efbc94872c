#include "generadorfixture.h"

#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/tablas.h"

#include "common/ajustes.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/keyboardrules.h"
#include "printing/reportfile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace generadortest {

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
// copied for each test.
QString carpetasmodelo()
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

void GeneradorTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_DATA_HOME", path("datos").toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(path("engine.json"));
    s.activate();
    const QString origen = carpetasmodelo();
    carpetaprograma = path("programa") + "/";
    carpetaappdata = path("appdata");
    QDir().mkpath(carpetaappdata);
    QDir().mkpath(carpetareport());
    copiacarpeta(origen + "/db", carpetaprograma + "db");
    copiacarpeta(origen + "/db01", carpetaprograma + "db01");
    alias(aliascompartida, carpetaprograma + "db");
    alias(aliasempresa, carpetaprograma + "db01");
    creardm1();
    dm3 = new Tdm3;
    usuarioactual = usuario(QStringLiteral("SSSSSS"));
    tituloopcion.clear();
    modoseleccion = false;
    selinforme.clear();
    selfichero.clear();
    seltitulo.clear();
    ajustesimpresion() = AjustesImpresion();
    static KeyboardRules *reglas = [] {
        auto *r = new KeyboardRules(&pulsadoenter, &pulsadoescape, qApp);
        r->install();
        return r;
    }();
    Q_UNUSED(reglas);
    registrarventanasinformes();
    ui = &ScriptedUiServices::install();
}

void GeneradorTest::TearDown()
{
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
    setUiServices(nullptr);
}

int GeneradorTest::usuario(const QString &letras)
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

void GeneradorTest::fila(engine::Table *table, const QVariantMap &values)
{
    table->append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table->fieldByName(it.key()).setValue(it.value());
    table->post();
}

void GeneradorTest::informe(const QString &fichero, const QString &titulo)
{
    Report r;
    r.title = titulo;
    r.addBand(Band(BandType::Detail, QStringLiteral("Detalle"), 6))
        .add(ReportItem::label(QStringLiteral("t"), {0, 0, 40, 5}, titulo));
    saveReportFile(r, QDir(carpetareport()).filePath(fichero));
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

} // namespace generadortest

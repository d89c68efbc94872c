/*
 * Prepares each company test on its own folder and engine configuration. A shared folder and an
 * empty company folder are built once per run, copied in, and reached through two aliases before
 * the data modules open. A user holding every right, the keyboard rules and the scripted message
 * boxes are then set up. TearDown cancels pending edits, frees windows and modules, and removes
 * the scripted services. Tests answer modal windows in advance with cuandoaparezca, whose 5 ms
 * timer acts once a matching window is visible and active.
 */
#include "empresatest.h"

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

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace empresatest {

namespace {

// When the alias already exists, only its PATH changes; otherwise a standard alias is added on the
// folder.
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
    // Static, so the folder and its two subfolders last for the whole run and are shared by every
    // test that copies them.
    static QTemporaryDir dir;
    static bool hecha = false;
    if (!hecha) {
        tablas::crearcarpetacompartida(dir.filePath("db"));
        tablas::crearcarpetaempresa(dir.filePath("db01"));
        hecha = true;
    }
    return dir.path();
}

// Copies only the files directly inside from, not subfolders. A file already present at the
// destination is left alone, because QFile::copy does not overwrite.
void copiacarpeta(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(fi.filePath(), to + "/" + fi.fileName());
}

// The timer has no parent and polls every 5 ms. A wait whose window never appears keeps polling
// for the rest of the run.
void cuandoaparezcasi(std::function<bool(QWidget *)> vale, std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, vale, action] {
        // Wait for activation too: the window's first focus is set only then.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isActiveWindow() || !vale(modal))
            return;
        // Stopped before action runs, so a blocking call inside action, with its own event loop,
        // cannot fire this wait a second time.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

} // namespace

void EmpresaTest::SetUp()
{
    // Must come first: path() below depends on the temporary folder it makes.
    TempDirTest::SetUp();
    // Configuration kept under the XDG location then stays inside this test's folder.
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(path("engine.json"));
    s.activate();
    const QString origen = plantilla();
    // ProgramaTest sets programa before calling this, so its copies land under path("programa").
    const QString carpeta = programa.isEmpty() ? tempDir.path() : programa;
    copiacarpeta(origen + "/db", carpeta + "/db");
    copiacarpeta(origen + "/db01", carpeta + "/db01");
    alias(aliascompartida, carpeta + "/db");
    alias(aliasempresa, carpeta + "/db01");
    // Opens only after both aliases point at the fresh copies.
    creardm1();
    dm3 = new Tdm3;
    // The current user is a new one holding "S" in all six rights on every option.
    usuarioactual = usuario(QStringLiteral("SSSSSS"));
    tituloopcion.clear();
    modoseleccion = false;
    // The program's keyboard rules (Enter moves on and sets pulsadoenter).
    static KeyboardRules *reglas = [] {
        auto *r = new KeyboardRules(&pulsadoenter, &pulsadoescape, qApp);
        r->install();
        return r;
    }();
    Q_UNUSED(reglas);
    ui = &ScriptedUiServices::install();
}

void EmpresaTest::TearDown()
{
    // Pending edits are cancelled before the windows and the module are freed.
    if (dm1) {
        for (engine::Dataset *d : dm1->datasets())
            if (d->isEditing())
                d->cancel();
    }
    cerrarventanas();
    liberardm1();
    delete dm3;
    dm3 = nullptr;
    // Removes the scripted services installed in SetUp.
    setUiServices(nullptr);
}

void ProgramaTest::SetUp()
{
    programa = path("programa");
    EmpresaTest::SetUp();
    carpetaprograma = programa + "/";
    carpetaappdata = path("appdata");
    QDir().mkpath(carpetaappdata);
    facturanueva = false;
    // Resets the print settings to a default-built AjustesImpresion.
    ajustesimpresion() = AjustesImpresion();
}

// letras needs at least six characters, one per rights field. Each option in dm3->opciones gets
// one rights row for the new user. The code is read back after post.
int EmpresaTest::usuario(const QString &letras)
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

// When several options share the title, the last one found wins. The first rights row of that user
// and option is edited; FAIL is reported if no such row exists.
void EmpresaTest::derechos(int usuario, const QString &titulo, const QString &letras)
{
    QVariant opcion;
    for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next())
        if ((*dm3->opciones)["Titulo"].asString() == titulo)
            opcion = (*dm3->opciones)["Opcion"].value();
    ASSERT_TRUE(opcion.isValid()) << titulo.toStdString();
    const QStringList campos = {"V", "M", "B", "F", "E", "I"};
    for (dm3->derechos->first(); !dm3->derechos->eof(); dm3->derechos->next()) {
        if ((*dm3->derechos)["Usuario"].asInteger() != usuario || (*dm3->derechos)["Opcion"].value() != opcion)
            continue;
        dm3->derechos->edit();
        for (int i = 0; i < campos.size(); ++i)
            (*dm3->derechos)[campos.at(i)].setAsString(letras.at(i));
        dm3->derechos->post();
        return;
    }
    FAIL() << "no rights row";
}

// The values are set in the map's key order.
void EmpresaTest::fila(engine::Table *table, const QVariantMap &values)
{
    table->append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table->fieldByName(it.key()).setValue(it.value());
    table->post();
}

// The "-" argument sends the text to standard output. The wait lasts at most 30 seconds, and
// whatever was printed is returned, which is empty if the program did not run.
QString textopdf(const QString &fichero)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fichero, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The configuration file is new for the child, so the aliases are added rather than modified.
void abrirempresahijo(const QString &programa)
{
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(programa + "/hijo.json");
    s.activate();
    s.addStandardAlias(aliascompartida, programa + "/db");
    s.addStandardAlias(aliasempresa, programa + "/db01");
    creardm1();
}

void cerrarventanas()
{
    // QPointer turns null when deleting an earlier window destroys this one, and deleting a null
    // pointer does nothing.
    QList<QPointer<QWidget>> ventanas;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") || w->inherits("QDialog"))
            ventanas << w;
    for (const QPointer<QWidget> &w : ventanas)
        delete w.data();
}

void cuandoaparezca(std::function<void(QWidget *)> action)
{
    cuandoaparezcasi([](QWidget *) { return true; }, std::move(action));
}

void cuandoaparezca(const char *clase, std::function<void(QWidget *)> action)
{
    cuandoaparezcasi([clase](QWidget *w) { return w->inherits(clase); }, std::move(action));
}

} // namespace empresatest

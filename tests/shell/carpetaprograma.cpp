/*
 * Builds the fixture for tests on a program folder made in a temporary folder, plus helpers that
 * act on modal windows. SetUp sets the program, photo and document folders, prepares the folders,
 * creates the shared folder, checks the aliases, then creates Tdm2, Tdm3 and the scripted UI
 * services. TearDown undoes these steps in reverse order. alaparecer polls for a visible modal of
 * a given class, runs its action once, and records its timer in a static list so that TearDown can
 * delete the watches that never fired.
 */
#include "carpetaprograma.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empresas.h"
#include "shell/tablas.h"
#include "shell/registroventanas.h"
#include "shell/wndprincipal.h"

#include "engine/session.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The watches of alaparecer still waiting: a test's watch whose window never
// showed must not act (on the test's finished locals) in a later test.
QList<QPointer<QTimer>> &esperas()
{
    // A function-local static, built on first use. Each QPointer turns null once its timer's
    // deleteLater has run.
    static QList<QPointer<QTimer>> lista;
    return lista;
}

} // namespace

void ProgramFolderTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    engine::Session::instance().setConfigFile(path("config/engine.json"));
    reiniciaterminado();
    // The trailing slash matters: the photo and document folders are built by appending to it.
    carpetaprograma = path("programa") + QLatin1Char('/');
    carpetafotos = carpetaprograma + "fotos/";
    carpetadocs = carpetaprograma + "docs/";
    prepararcarpetas();
    tablas::crearcarpetacompartida(carpetacompartida());
    Twndprincipal::compruebaalias();
    // compruebaalias may end the program. The test stops here if it did.
    ASSERT_FALSE(terminado());
    dm2 = new Tdm2;
    dm3 = new Tdm3;
    ui = &ScriptedUiServices::install();
}

void ProgramFolderTest::TearDown()
{
    // A watch that already fired leaves a null pointer, and deleting null does nothing.
    for (const QPointer<QTimer> &t : std::as_const(esperas()))
        delete t.data();
    esperas().clear();
    setUiServices(nullptr);
    WindowOpeners::clear();
    // The company module and the company in use are freed before Tdm3 and Tdm2.
    liberardm1();
    liberaempresaenuso();
    delete dm3;
    dm3 = nullptr;
    delete dm2;
    dm2 = nullptr;
    if (terminado()) {
        // Ending the program outside the main loop leaves every later loop
        // ending at once until the main loop runs again: run it once.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // Returns at the queued quit.
        QCoreApplication::exec();
    }
    reiniciaterminado();
}

void ProgramFolderTest::creaempresa(const QString &codigo, const QString &nombre)
{
    crearempresa(codigo, nombre, 2026);
}

bool ProgramFolderTest::vaaempresa(const QString &codigo)
{
    // Moves the empresas cursor to that code and returns whether it was found.
    return dm2->empresas->findKey(codigo);
}

void alaparecer(const char *className, std::function<void(QWidget *)> action)
{
    // The timer has no parent. It is reached through esperas() and deleted either by deleteLater
    // or by TearDown.
    auto *timer = new QTimer;
    esperas().append(timer);
    timer->setInterval(5);
    // className is captured as a pointer, so it must outlive the watch. String literals do.
    QObject::connect(timer, &QTimer::timeout, [timer, className, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->inherits(className))
            return;
        // Stopped before the action, because the action may block in a nested modal while the
        // timer keeps running.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

void entracomo(const QString &clave)
{
    // The same watch that arranca sets up for the log-in, with a given password.
    alaparecer("Tdlgacceso", [clave](QWidget *dialogo) {
        dialogo->findChild<QLineEdit *>("clave")->setText(clave);
        dialogo->findChild<QPushButton *>("entrar")->click();
    });
}

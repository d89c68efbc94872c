#include "arranque.h"

#include "datos.h"
#include "datos1.h"
#include "datos2.h"
#include "empresas.h"
#include "plantillasdefecto.h"
#include "tablas.h"
#include "wndprincipal.h"
#include "about.h"

#include "common/carpetas.h"
#include "common/errores.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

QString carpetaprograma;
QString carpetafotos;
QString carpetadocs;
QString carpetaprogramaunc;
QString carpetaappdata;
QString carpetatemporal;

namespace {

int instanceFd = -1;                      // open lock file while this process is the instance
Instancia instanceState = Instancia::Error;
bool instanceTried = false;

bool endedFlag = false;
int exitCodeValue = 0;

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString withoutSlash(const QString &folder)
{
    QString result = folder;
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

void showError(const QString &text)
{
    uiServices().message(nombreaplicacion(), text, MessageIcon::Error, MessageButton::Ok,
                         MessageButton::Ok);
}

} // namespace

QString nombreaplicacion()
{
    return QStringLiteral("Nuvra Dorozura");
}

// ---------------------------------------------------------------------------
// Single instance

Instancia adquiereinstancia(const QString &folder)
{
    if (instanceTried)
        return instanceState;
    instanceTried = true;
    QString runtime = folder;
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir().mkpath(runtime)) {
        instanceState = Instancia::Error;
        return instanceState;
    }
    const QByteArray path = QFile::encodeName(QDir(runtime).filePath(QStringLiteral("nuvrarents.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        instanceState = Instancia::Error;
        return instanceState;
    }
    // flock belongs to the open file: the system lets it go when the process
    // ends, however it ends, so a crash never leaves the program locked out.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        instanceState = error == EWOULDBLOCK ? Instancia::YaEjecutandose : Instancia::Error;
        return instanceState;
    }
    instanceFd = fd;
    instanceState = Instancia::Unica;
    return instanceState;
}

void liberainstancia()
{
    if (instanceFd >= 0) {
        ::close(instanceFd);
        instanceFd = -1;
    }
    instanceTried = false;
    instanceState = Instancia::Error;
}

// ---------------------------------------------------------------------------
// Folders and engine

void fijacarpetaprograma()
{
    QString folder = qEnvironmentVariable("NUVRARENT_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    carpetaprograma = withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    carpetafotos = carpetaprograma + QStringLiteral("fotos/");
    carpetadocs = carpetaprograma + QStringLiteral("docs/");
}

namespace {

QString subcarpeta(const char *nombre)
{
    const QString carpeta = carpetaprograma + QLatin1String(nombre) + QLatin1Char('/');
    if (!QFileInfo(carpeta).isDir())
        QDir().mkpath(carpeta);   // a failure shows later, where the folder is used
    return carpeta;
}

} // namespace

QString carpetareport()
{
    return subcarpeta("report");
}

QString carpetaexportar()
{
    return subcarpeta("exportar");
}

void prepararcarpetas()
{
    QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (appData.isEmpty())
        appData = QDir::homePath() + QStringLiteral("/.local/share");
    carpetaappdata = QDir::cleanPath(appData + QStringLiteral("/nuvrarent"));
    carpetatemporal = carpetaappdata + QStringLiteral("/tmp_nuvrarents");
    if (!QFileInfo(carpetatemporal).isDir() && !QDir().mkpath(carpetatemporal))
        throw NuvraError(QStringLiteral("Error creando directorio temporal de la aplicación"));
    // Linux reaches a network share through its mount point: the path the
    // program runs from is already the one every machine's engine compares.
    carpetaprogramaunc = withoutSlash(carpetaprograma);
}

void prepararmotor()
{
    const QStringList carpetas = listacarpetas(carpetaprogramaunc);
    for (const QString &carpeta : carpetas)
        engine::removeStaleLockFiles(carpetaprogramaunc + QLatin1Char('/') + carpeta);
    engine::removeStaleLockFiles(carpetatemporal);

    try {
        engine::Session &session = engine::Session::instance();
        session.activate();
        if (session.networkControlFolder() != carpetaprogramaunc)
            session.setNetworkControlFolder(carpetaprogramaunc);
    } catch (const engine::EngineError &e) {
        // The engine's message names the configuration file and the cause.
        throw NuvraError(QStringLiteral("Error al cconfigurar motor de base de datos\n")
                         + e.message().section(QLatin1Char('\n'), 1));
    }
}

void preparacarpetacompartida()
{
    const QString carpeta = carpetacompartida();
    try {
        tablas::crearcarpetacompartida(carpeta);
    } catch (const engine::EngineError &e) {
        QString causa = e.message();
        if (e.code() == engine::ReadOnlyFolder)
            causa = QStringLiteral("No tiene permiso de escritura en la carpeta.");
        throw NuvraError(QStringLiteral("No se pueden crear las tablas de la carpeta %1.\n%2")
                             .arg(QDir::toNativeSeparators(carpeta), causa));
    }
}

// ---------------------------------------------------------------------------
// End of the program

void terminaprograma(int exitCode)
{
    if (!endedFlag)
        exitCodeValue = exitCode;
    endedFlag = true;
    QCoreApplication::exit(exitCodeValue);
}

bool terminado()
{
    return endedFlag;
}

int codigosalida()
{
    return exitCodeValue;
}

void reiniciaterminado()
{
    endedFlag = false;
    exitCodeValue = 0;
}

// ---------------------------------------------------------------------------
// Entry sequence

int arrancar()
{
    // The program's name for the desktop and the title of its messages. It
    // is not the display name: the window system would append that to the
    // caption of every window.
    QApplication::setApplicationName(nombreaplicacion());
    switch (adquiereinstancia()) {
    case Instancia::Unica:
        break;
    case Instancia::YaEjecutandose:
        showError(nombreaplicacion() + QStringLiteral(" ya está ejecutándose"));
        return 1;
    case Instancia::Error:
        showError(QStringLiteral("Error creando variable de entorno"));
        return 1;
    }

    try {
        fijacarpetaprograma();
        prepararcarpetas();
        prepararmotor();
        preparacarpetacompartida();
    } catch (...) {
        Application::showException(std::current_exception());
        return 1;
    }
    // The shipped templates are put back when missing; a read-only program
    // folder leaves them out, and printing names the missing file later.
    try {
        escribeplantillasdefecto(carpetareport());
    } catch (const NuvraError &) {
    }

    // The data modules outlive the main window and every window in it.
    struct Modules {
        ~Modules()
        {
            liberardm1();
            liberaempresaenuso();
            delete dm3;
            dm3 = nullptr;
            delete dm2;
            dm2 = nullptr;
        }
    } modules;
    std::unique_ptr<Twndprincipal> principal;
    try {
        QApplication::setWindowIcon(TAboutForm::iconoaplicacion());
        principal = std::make_unique<Twndprincipal>();
        if (terminado())
            return codigosalida();
        dm2 = new Tdm2;
        dm3 = new Tdm3;
        // Without a window manager "maximised" means nothing: start at the
        // screen's size all the same.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            principal->setGeometry(screen->availableGeometry());
        principal->showMaximized();
        principal->FormShow();
        if (terminado())
            return codigosalida();
        const int code = QApplication::exec();
        return terminado() ? codigosalida() : code;
    } catch (...) {
        Application::showException(std::current_exception());
        return 1;
    }
}

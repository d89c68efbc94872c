#include "carpetaprograma.h"

#include "shell/arranque.h"
#include "shell/wndprincipal.h"

#include "common/errores.h"
#include "engine/session.h"
#include "forms/scripteduiservices.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace {

class StartUpTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Nothing of a test may reach the user's own folders.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        engine::Session::instance().setConfigFile(path("config/engine.json"));
        liberainstancia();
        reiniciaterminado();
        ui = &ScriptedUiServices::install();
    }
    void TearDown() override
    {
        liberainstancia();
        reiniciaterminado();
        setUiServices(nullptr);
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ScriptedUiServices *ui = nullptr;
};

// Holds a lock file the way another running program does.
int holdWithFlock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int holdWithRecordLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(StartUpTest, ASecondStartShowsTheMessageAndEndsBeforeAnyWindow)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const int running = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(running, 0);

    ui->answerMessage(MessageButton::Ok);
    EXPECT_NE(arrancar(), 0);
    EXPECT_EQ(ui->messages().join('|'), "Nuvra Dorozura: Nuvra Dorozura ya está ejecutándose");
    EXPECT_EQ(wndprincipal, nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
    ::close(running);
}

TEST_F(StartUpTest, CaptionsGetNoSuffixAndMessagesCarryTheProgramsName)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const int running = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(running, 0);
    const QString antes = QCoreApplication::applicationName();
    ui->answerMessage(MessageButton::Ok);
    EXPECT_NE(arrancar(), 0);
    ::close(running);
    // The messages of the program are titled with its name...
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Nuvra Dorozura");
    // ... which is not a display name fixed apart: the window system adds
    // that one to every window's caption.
    QCoreApplication::setApplicationName("otro");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "otro");
    QCoreApplication::setApplicationName(antes);
}

TEST_F(StartUpTest, TheGuardIsFreeAgainOnceTheHolderIsGone)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    const int crashed = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(crashed, 0);
    EXPECT_EQ(adquiereinstancia(runtime), Instancia::YaEjecutandose);
    liberainstancia();
    ::close(crashed);  // the holder ends; the file stays behind
    EXPECT_EQ(adquiereinstancia(runtime), Instancia::Unica);
    // This process is now the one: another attempt from elsewhere fails.
    EXPECT_LT(holdWithFlock(runtime + "/nuvrarents.lock"), 0);
}

TEST_F(StartUpTest, AnUnusableRuntimeFolderIsReportedAsSuch)
{
    ASSERT_TRUE(testsupport::writeFile(path("fichero"), "x"));
    EXPECT_EQ(adquiereinstancia(path("fichero/run")), Instancia::Error);
}

TEST_F(StartUpTest, LockCleanUpKeepsLiveLocksAndSetsTheNetworkFolder)
{
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    engine::Session::instance().setConfigFile(path("engine.json"));
    engine::Session::instance().setNetworkControlFolder("/otra/carpeta");
    carpetaprograma = path("programa") + "/";
    QDir().mkpath(path("programa/db"));
    QDir().mkpath(path("programa/db0001"));
    QDir().mkpath(path("programa/fotos.old"));
    for (const char *name : {"programa/db/viejo.lck", "programa/db0001/viejo.lck",
                             "programa/db0001/vivo.lck", "programa/fotos.old/otro.lck",
                             "programa/raiz.lck"})
        ASSERT_TRUE(testsupport::writeFile(path(name), ""));
    const int live = holdWithRecordLock(path("programa/db0001/vivo.lck"));
    ASSERT_GE(live, 0);

    prepararcarpetas();
    ASSERT_TRUE(testsupport::writeFile(carpetatemporal + "/viejo.lck", ""));
    prepararmotor();

    EXPECT_FALSE(QFile::exists(path("programa/db/viejo.lck")));
    EXPECT_FALSE(QFile::exists(path("programa/db0001/viejo.lck")));
    EXPECT_FALSE(QFile::exists(carpetatemporal + "/viejo.lck"));
    EXPECT_TRUE(QFile::exists(path("programa/db0001/vivo.lck")));
    // Folders with an extension and the program folder itself are not touched.
    EXPECT_TRUE(QFile::exists(path("programa/fotos.old/otro.lck")));
    EXPECT_TRUE(QFile::exists(path("programa/raiz.lck")));

    EXPECT_EQ(carpetaprogramaunc, path("programa"));
    EXPECT_EQ(engine::Session::instance().networkControlFolder(), path("programa"));
    EXPECT_EQ(carpetatemporal, path("data") + "/nuvrarent/tmp_nuvrarents");
    ::close(live);
}

TEST_F(StartUpTest, ATemporaryFolderThatCannotBeMadeStopsTheStart)
{
    ASSERT_TRUE(testsupport::writeFile(path("data"), "not a folder"));
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    try {
        prepararcarpetas();
        ADD_FAILURE() << "no error";
    } catch (const NuvraError &e) {
        EXPECT_EQ(e.message(), "Error creando directorio temporal de la aplicación");
    }
}

} // namespace

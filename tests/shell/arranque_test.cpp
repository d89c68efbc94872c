/*
 * Tests the program's start-up: the single-instance guard on a lock file in the runtime folder,
 * the application name used in messages, the clean-up of stale lock files, the making of the
 * temporary folder, and a full start through to the main window on four states of the program
 * folder. StartUpTest points the config and data folders into a temporary folder and installs
 * scripted UI services, so message boxes and input prompts take queued answers and their texts can
 * be read back. FirstStartTest adds a runtime folder and a program folder. Its arranca helper
 * queues the answers, watches for the log-in and company dialogs, and polls until the main window
 * shows a company, then ends the program so that arrancar returns.
 */
#include "carpetaprograma.h"

#include "shell/arranque.h"
#include "shell/empdlg.h"
#include "shell/globales.h"
#include "shell/tablas.h"
#include "shell/wndprincipal.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/session.h"
#include "forms/dbedit.h"
#include "forms/scripteduiservices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs each test with the instance guard released and the ended state cleared, both before and
// after the test, so that no start leaks into another test.
class StartUpTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        // Called first, because every folder below is built with path().
        TempDirTest::SetUp();
        // Nothing of a test may reach the user's own folders.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        // The engine's config file also goes into the temporary folder, so aliases written during
        // a start stay with this test.
        engine::Session::instance().setConfigFile(path("config/engine.json"));
        // A guard that an earlier test still holds would make arrancar report a running instance.
        liberainstancia();
        // Clears the ended state that terminaprograma leaves behind, so that a later arrancar does
        // not stop at once.
        reiniciaterminado();
        // Kept so tests can queue answers and read the messages shown.
        ui = &ScriptedUiServices::install();
    }
    void TearDown() override
    {
        liberainstancia();
        reiniciaterminado();
        // Uninstalls the scripted services that SetUp installed.
        setUiServices(nullptr);
        // Only the tests set this variable, so it is removed to stop a later test from using this
        // test's runtime folder.
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ScriptedUiServices *ui = nullptr;
};

// Holds a lock file the way another running program does.
int holdWithFlock(const QString &path)
{
    // Returns the open descriptor while it holds the lock, or -1 when another open file holds it
    // (LOCK_NB fails at once instead of waiting) or when open fails. The lock lasts until the
    // descriptor is closed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes an open-file-description write lock. Because the struct is zeroed, l_start and l_len are
// 0, so the lock covers the whole file. Returns -1 when the lock is taken elsewhere or open fails.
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

// A start while another process holds the lock must show one message and end without showing any
// window.
TEST_F(StartUpTest, ASecondStartShowsTheMessageAndEndsBeforeAnyWindow)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    // Owner-only permissions, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Uses the same file name that the guard locks, so arrancar sees this lock as a running
    // program.
    const int running = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(running, 0);

    // The single Ok answer closes the message box. A second message would find no answer queued.
    ui->answerMessage(MessageButton::Ok);
    EXPECT_NE(arrancar(), 0);
    // Each message reads as "title: text", and the title is the program's name.
    EXPECT_EQ(ui->messages().join('|'), "Nuvra Dorozura: Nuvra Dorozura ya está ejecutándose");
    EXPECT_EQ(wndprincipal, nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
    ::close(running);
}

// The name that titles messages must come from the application name, not from a separate display
// name.
TEST_F(StartUpTest, CaptionsGetNoSuffixAndMessagesCarryTheProgramsName)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const int running = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(running, 0);
    // The application name is global state. It is saved here and restored at the end so that later
    // tests see it unchanged.
    const QString antes = QCoreApplication::applicationName();
    ui->answerMessage(MessageButton::Ok);
    EXPECT_NE(arrancar(), 0);
    ::close(running);
    // The messages of the program are titled with its name...
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Nuvra Dorozura");
    // ... which is not a display name fixed apart: the window system adds
    // that one to every window's caption.
    QCoreApplication::setApplicationName("otro");
    // Proves no display name was set: Qt then falls back to the application name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "otro");
    QCoreApplication::setApplicationName(antes);
}

// A lock file left behind by a process that has ended must not block a new start.
TEST_F(StartUpTest, TheGuardIsFreeAgainOnceTheHolderIsGone)
{
    const QString runtime = path("run");
    QDir().mkpath(runtime);
    // Plays a process that later dies while holding the guard.
    const int crashed = holdWithFlock(runtime + "/nuvrarents.lock");
    ASSERT_GE(crashed, 0);
    EXPECT_EQ(adquiereinstancia(runtime), Instancia::YaEjecutandose);
    // Drops whatever the failed attempt left, so the next call starts fresh.
    liberainstancia();
    ::close(crashed);  // the holder ends; the file stays behind
    // The kernel releases a flock when its last descriptor closes, so the leftover file alone
    // counts as free.
    EXPECT_EQ(adquiereinstancia(runtime), Instancia::Unica);
    // This process is now the one: another attempt from elsewhere fails.
    EXPECT_LT(holdWithFlock(runtime + "/nuvrarents.lock"), 0);
}

TEST_F(StartUpTest, AnUnusableRuntimeFolderIsReportedAsSuch)
{
    // A regular file stands where the runtime folder's parent should be, so the folder cannot be
    // made. The guard must report Error, not a running instance.
    ASSERT_TRUE(testsupport::writeFile(path("fichero"), "x"));
    EXPECT_EQ(adquiereinstancia(path("fichero/run")), Instancia::Error);
}

TEST_F(StartUpTest, LockCleanUpKeepsLiveLocksAndSetsTheNetworkFolder)
{
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    engine::Session::instance().setConfigFile(path("engine.json"));
    // Set to a different folder so the test can see prepararmotor replace it.
    engine::Session::instance().setNetworkControlFolder("/otra/carpeta");
    carpetaprograma = path("programa") + "/";
    // db is the shared folder, db0001 a company folder, and fotos.old a folder whose name has an
    // extension.
    QDir().mkpath(path("programa/db"));
    QDir().mkpath(path("programa/db0001"));
    QDir().mkpath(path("programa/fotos.old"));
    for (const char *name : {"programa/db/viejo.lck", "programa/db0001/viejo.lck",
                             "programa/db0001/vivo.lck", "programa/fotos.old/otro.lck",
                             "programa/raiz.lck"})
        ASSERT_TRUE(testsupport::writeFile(path(name), ""));
    // A live record lock on vivo.lck. Clean-up must keep this file while it deletes viejo.lck in
    // the same folder.
    const int live = holdWithRecordLock(path("programa/db0001/vivo.lck"));
    ASSERT_GE(live, 0);

    // prepararcarpetas sets carpetatemporal, so the stale file can only be written there after
    // this call and before prepararmotor cleans it.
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
    // The temporary folder lies under XDG_DATA_HOME.
    EXPECT_EQ(carpetatemporal, path("data") + "/nuvrarent/tmp_nuvrarents");
    ::close(live);
}

// A file named data blocks the temporary folder, so prepararcarpetas must throw NuvraError with
// this message.
TEST_F(StartUpTest, ATemporaryFolderThatCannotBeMadeStopsTheStart)
{
    ASSERT_TRUE(testsupport::writeFile(path("data"), "not a folder"));
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    try {
        prepararcarpetas();
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "no error";
    } catch (const NuvraError &e) {
        EXPECT_EQ(e.message(), "Error creando directorio temporal de la aplicación");
    }
}

} // namespace

namespace {

// The program started as the office starts it, on program folders in four
// states, through to the main window with a company open.
class FirstStartTest : public StartUpTest {
protected:
    void SetUp() override
    {
        StartUpTest::SetUp();
        const QString runtime = path("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        programa = path("programa");
        // Points the start at the test's program folder. The folder is not made here, so the
        // SinCarpeta case really lacks it.
        qputenv("NUVRARENT_HOME", programa.toUtf8());
    }
    void TearDown() override
    {
        // Runs before the base TearDown.
        olvidaesperas();
        qunsetenv("NUVRARENT_HOME");
        StartUpTest::TearDown();
    }

    // What one start leaves, read at the moment the main window first shows a company.
    struct Arranque {
        int codigo = -1;            // exit code of the start
        QString titulo;             // caption of the main window once up
        int usuario = 0;            // usuarioactual then
        bool acceso = false;        // the log-in dialog showed
        bool empresa = false;       // the company dialog showed
    };

    // Starts the program; new: the answers of a folder without users (ADMIN's
    // password twice, then the first company), else the log-in. The start
    // ends as soon as the main window shows a company.
    Arranque arranca(bool nuevo)
    {
        Arranque r;
        // Zeroed so that a non-zero usuario proves someone logged in during this start.
        usuarioactual = 0;
        // The ConDatos case starts twice in one test, so the first start's ended state and guard
        // must be cleared here.
        reiniciaterminado();
        liberainstancia();
        if (nuevo) {
            // Two input answers: ADMIN's password and then its repetition.
            ui->answerInput(QString("clave1"));
            ui->answerInput(QString("clave1"));
            alaparecer("Tdlgemp", [&r](QWidget *modal) {
                r.empresa = true;
                auto *dialogo = qobject_cast<Tdlgemp *>(modal);
                // Tab moves focus out of the code field before the name is typed.
                QTest::keyClicks(dialogo->DBEdit1, "0001");
                QTest::keyClick(dialogo->DBEdit1, Qt::Key_Tab);
                QTest::keyClicks(dialogo->DBEdit2, "mi oficina");
                QTest::mouseClick(dialogo->aceptar, Qt::LeftButton);
            });
        }
        // The log-in watch is always registered. On a new folder it never fires, so acceso stays
        // false.
        alaparecer("Tdlgacceso", [&r](QWidget *modal) {
            r.acceso = true;
            // Typed in upper case, although the password was given as clave1. The ConDatos case
            // expects this log-in to succeed.
            modal->findChild<QLineEdit *>("clave")->setText("CLAVE1");
            modal->findChild<QPushButton *>("entrar")->click();
        });
        QTimer vigia;
        vigia.setInterval(10);
        // Every 10 ms, waits until no modal is open and the main window is visible with a '[' in
        // its caption, then records the result and ends the program. Ending it makes arrancar
        // return 0.
        QObject::connect(&vigia, &QTimer::timeout, [&r] {
            if (QApplication::activeModalWidget() || !wndprincipal || !wndprincipal->isVisible()
                || !wndprincipal->windowTitle().contains('['))
                return;
            r.titulo = wndprincipal->windowTitle();
            r.usuario = usuarioactual;
            terminaprograma(0);
        });
        vigia.start();
        // Blocks in the start's event loop until terminaprograma(0) runs.
        r.codigo = arrancar();
        // Drops the watches that never fired, such as the log-in watch on a new folder.
        olvidaesperas();
        return r;
    }

    // Every row of every table of a data folder, as text, by table.
    static QMap<QString, QStringList> filas(const QString &carpeta)
    {
        QMap<QString, QStringList> todas;
        auto db = engine::Database::open(carpeta);
        sqlite3 *h = db->handle();
        QStringList tablas;
        sqlite3_stmt *s = nullptr;
        // The underscore is escaped because it is a LIKE wildcard. This skips names that begin
        // with '_' and SQLite's own tables.
        sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_%' "
                              "ESCAPE '\\' AND name NOT LIKE 'sqlite%'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tablas << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        for (const QString &t : std::as_const(tablas)) {
            // The table name is quoted, and ORDER BY rowid keeps the order stable, so two
            // snapshots compare row by row.
            const QByteArray sql = "SELECT * FROM \"" + t.toUtf8() + "\" ORDER BY rowid";
            sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
            QStringList &lista = todas[t];
            while (sqlite3_step(s) == SQLITE_ROW) {
                QStringList valores;
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    const auto *v = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                    // NULL becomes <nulo> so that it differs from empty text.
                    valores << (v ? QString::fromUtf8(v) : QStringLiteral("<nulo>"));
                }
                lista << valores.join('|');
            }
            sqlite3_finalize(s);
        }
        return todas;
    }

    QString programa;
};

// The same expected company, caption and tables in each of the four cases. Only the dialogs shown
// differ.
TEST_F(FirstStartTest, TheProgramStartsOnEveryStateOfItsFolder)
{
    enum Estado { SinCarpeta, DbVacia, FaltaUnaTabla, ConDatos };
    struct Caso {
        Estado estado;
        bool nuevo;      // no user yet: ADMIN's password and the first company
    };
    const Caso casos[] = {
        {SinCarpeta, true},     // 1 the program folder does not exist
        {DbVacia, true},        // 2 an empty db/
        {FaltaUnaTabla, true},  // 3 a db/ that lacks one table
        {ConDatos, false},      // 4 a company and a user
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        // Each case starts with no program folder and no engine config, so nothing carries over
        // from the case before.
        QDir(programa).removeRecursively();
        QFile::remove(path("config/engine.json"));
        QMap<QString, QStringList> antes, antesempresa;
        switch (c.estado) {
        case SinCarpeta:
            break;
        case DbVacia:
            QDir().mkpath(programa + "/db");
            break;
        case FaltaUnaTabla: {
            // A complete shared folder, then one table dropped and one row changed. The start must
            // recreate Familias and keep the changed row.
            tablas::crearcarpetacompartida(programa + "/db");
            auto db = engine::Database::open(programa + "/db");
            db->dropTable("Familias");
            db->execute("UPDATE fpago SET Nombre = 'EFECTIVO' WHERE Codigo = 1");
            break;
        }
        case ConDatos: {
            // Made by the program itself, then changed as an office would.
            const Arranque primero = arranca(true);
            ASSERT_EQ(primero.codigo, 0) << "case " << n;
            auto db = engine::Database::open(programa + "/db0001");
            db->execute("UPDATE fpago SET Nombre = 'EFECTIVO' WHERE Codigo = 1");
            db->execute("DELETE FROM Familias WHERE Codigo = 2");
            db->execute("UPDATE PARAMS SET Re1 = 5.2, CIF = 'B12345678'");
            engine::Database::open(programa + "/db")->execute("DELETE FROM conceptosgi");
            antes = filas(programa + "/db");
            antesempresa = filas(programa + "/db0001");
            break;
        }
        }
        ui->clearShown();

        const Arranque r = arranca(c.nuevo);
        EXPECT_EQ(r.codigo, 0) << "case " << n;
        EXPECT_EQ(r.titulo, "Nuvra Varezuvazo [0001 MI OFICINA]") << "case " << n;
        EXPECT_NE(r.usuario, 0) << "case " << n;
        EXPECT_EQ(r.empresa, c.nuevo) << "case " << n;
        // The password typed twice logs ADMIN in; a later start asks for it.
        EXPECT_EQ(r.acceso, !c.nuevo) << "case " << n;
        EXPECT_TRUE(ui->messages().isEmpty()) << "case " << n << ": " << qPrintable(ui->messages().join('|'));

        auto empresa = engine::Database::open(programa + "/db0001");
        auto compartida = engine::Database::open(programa + "/db");
        // Every shared and every company schema must be a table in the shared folder.
        for (const auto &list : {tablas::tablascompartidas(), tablas::tablasempresa()})
            for (const engine::TableSchema &s : list)
                EXPECT_TRUE(compartida->tableExists(s.name())) << "case " << n << " " << qPrintable(s.name());
        EXPECT_EQ(empresa->scalar("SELECT COUNT(*) FROM contable").toInt(), 1) << "case " << n;
        EXPECT_EQ(empresa->scalar("SELECT Re2 + Re3 FROM PARAMS").toDouble(), 0.0) << "case " << n;
        if (c.estado == FaltaUnaTabla) {
            // The dropped table came back with rows.
            EXPECT_GT(compartida->scalar("SELECT COUNT(*) FROM Familias").toInt(), 0);
            EXPECT_EQ(compartida->scalar("SELECT Nombre FROM fpago WHERE Codigo = 1").toString(), "EFECTIVO");
            // The first company carries the shared folder's changed payment-form row.
            EXPECT_EQ(empresa->scalar("SELECT Nombre FROM fpago WHERE Codigo = 1").toString(), "EFECTIVO");
        }
        if (c.estado == ConDatos) {
            // A start on a folder with data changes no row in either folder.
            EXPECT_EQ(filas(programa + "/db"), antes) << "case " << n;
            EXPECT_EQ(filas(programa + "/db0001"), antesempresa) << "case " << n;
        }
    }
}

} // namespace

// The backup window as the program starts it, in child processes of this test
// binary: the drive scan of the CD page runs for real, and the program ends on
// SIGTERM.
#include "backup/dlgbackup.h"
#include "backup/cdwriter.h"

#include "backupfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Set in a child: what it does (see ArranqueHijo).
const char *const modoHijo = "NUVRA_COPIAS_HIJO";

// A child process running one test of this binary with mode in modoHijo.
// Its temporary folders go inside temporal, so that a child ended by a
// signal leaves nothing behind once the test is over. A signal in ignorada
// is ignored from the start, as nohup or a shell's background job leave it.
std::unique_ptr<QProcess> hijo(const char *test, const QString &modo, const QTemporaryDir &temporal,
                               int ignorada = 0)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromLatin1(modoHijo), modo);
    entorno.insert(QStringLiteral("TMPDIR"), temporal.path());
    // The drives of the machine, as the program sees them.
    entorno.remove(QStringLiteral("NUVRA_SIN_GRABADORAS"));
    p->setProcessEnvironment(entorno);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    if (ignorada != 0)
        p->setChildProcessModifier([ignorada] { ::signal(ignorada, SIG_IGN); });
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=ArranqueHijo.") + QLatin1String(test)});
    return p;
}

// Waits for a line of the child's output that starts with texto.
bool esperarLinea(QProcess &p, const QByteArray &texto, int ms)
{
    const QDeadlineTimer limite(ms);
    QByteArray leido;
    while (!limite.hasExpired()) {
        if (p.canReadLine() || p.waitForReadyRead(50)) {
            while (p.canReadLine())
                if (p.readLine().startsWith(texto))
                    return true;
        }
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            return false;
    }
    return false;
}

std::string salida(QProcess &p)
{
    return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

// --- the children (skipped unless started by a test below)

class ArranqueHijo : public BackupWindowTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(modoHijo))
            GTEST_SKIP() << "only run in a child process";
        BackupWindowTest::SetUp();
    }
};

// Shows the window, lets it run a while (the folder lists fill in, the
// timers run) and closes it.
TEST_F(ArranqueHijo, Ventana)
{
    {
        Tdlgbackup w;
        w.show();
        std::puts("ventana");
        std::fflush(stdout);
        QTest::qWait(qEnvironmentVariableIntValue(modoHijo));
        w.close();
    }
    QTest::qWait(200);
}

// Shows the window and waits to be stopped.
TEST_F(ArranqueHijo, Espera)
{
    Tdlgbackup w;
    w.show();
    QTest::qWait(100);
    std::puts("ventana");
    std::fflush(stdout);
    QTest::qWait(30000);
    ADD_FAILURE() << "not stopped";
}

// Builds an image file of a large layout, telling when it has begun to write.
TEST_F(ArranqueHijo, Imagen)
{
    const QString grande = path(QStringLiteral("grande.bin"));
    {
        QFile f(grande);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(400) * 1024 * 1024)); // sparse: quick to make, slow enough to write
    }
    CdWriter w;
    w.insertFile(QStringLiteral("/"), grande, false);
    ASSERT_GT(w.prepare(true), 0) << w.errorText().toStdString();
    w.buildImage(qEnvironmentVariable(modoHijo), false);
    const QDeadlineTimer limite(30000);
    while (w.bytesWritten() == 0 && w.busy() && !limite.hasExpired())
        QThread::msleep(1);
    std::puts("escribiendo");
    std::fflush(stdout);
    QTest::qWait(30000);
    ADD_FAILURE() << "not stopped";
}

// --- the tests

// The window started again and again, the drive scan run to its end each
// time: no start may crash (libburn's scan thread once wrote into a stack
// frame that was gone once the first call returned). Several at a time, so
// the starts stay quick.
TEST(Arranque, WindowStartsManyTimesWithoutACrash)
{
    QTemporaryDir temporal;
    ASSERT_TRUE(temporal.isValid());
    constexpr int arranques = 30;
    constexpr int juntos = 6;
    int hechos = 0;
    while (hechos < arranques) {
        std::vector<std::unique_ptr<QProcess>> tanda;
        for (int i = 0; i < juntos && hechos + static_cast<int>(tanda.size()) < arranques; ++i)
            tanda.push_back(hijo("Ventana", QStringLiteral("2500"), temporal));
        for (auto &p : tanda) {
            ++hechos;
            ASSERT_TRUE(p->waitForFinished(60000)) << "arranque " << hechos;
            const std::string texto = salida(*p);
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "arranque " << hechos << ": " << texto;
            EXPECT_EQ(p->exitCode(), 0) << "arranque " << hechos << ": " << texto;
            EXPECT_NE(texto.find("ventana"), std::string::npos) << "arranque " << hechos << ": " << texto;
        }
    }
}

// SIGTERM ends the program, as it does any program (a session logout, kill).
TEST(Arranque, SigtermEndsTheProgram)
{
    QTemporaryDir temporal;
    ASSERT_TRUE(temporal.isValid());
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(senal);
        auto p = hijo("Espera", QStringLiteral("1"), temporal);
        ASSERT_TRUE(esperarLinea(*p, "ventana", 60000)) << salida(*p);
        ::kill(static_cast<pid_t>(p->processId()), senal);
        ASSERT_TRUE(p->waitForFinished(10000)) << "still running after the signal";
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p->exitCode(), senal);
    }
}

// A program started with a stop signal ignored keeps it ignored once the
// CD writer is set up: "nohup copias" survives the end of its terminal.
TEST(Arranque, SignalIgnoredAtStartStaysIgnored)
{
    QTemporaryDir temporal;
    ASSERT_TRUE(temporal.isValid());
    struct Caso { int fila; int senal; };
    const Caso casos[] = {{1, SIGHUP}, {2, SIGINT}, {3, SIGTERM}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        auto p = hijo("Espera", QStringLiteral("1"), temporal, c.senal);
        ASSERT_TRUE(esperarLinea(*p, "ventana", 60000)) << salida(*p);
        const auto pid = static_cast<pid_t>(p->processId());
        ASSERT_GT(pid, 0);
        ::kill(pid, c.senal);
        ASSERT_FALSE(p->waitForFinished(1500)) << "ended by the ignored signal: " << salida(*p);
        // Still the program it was: another stop signal ends it.
        ::kill(pid, c.senal == SIGTERM ? SIGINT : SIGTERM);
        ASSERT_TRUE(p->waitForFinished(10000)) << "still running after the signal";
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    }
}

// SIGTERM in the middle of an image build: the build stops, the partial file
// goes, and then the program ends by the signal.
TEST(Arranque, SigtermStopsAnImageBuildCleanly)
{
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString imagen = carpeta.filePath(QStringLiteral("copia.iso"));
    auto p = hijo("Imagen", imagen, carpeta);
    ASSERT_TRUE(esperarLinea(*p, "escribiendo", 60000)) << salida(*p);
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(20000)) << "still running after the signal";
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << salida(*p);
    EXPECT_EQ(p->exitCode(), SIGTERM);
    EXPECT_FALSE(QFileInfo::exists(imagen));
    EXPECT_FALSE(QFileInfo::exists(imagen + QStringLiteral(".parcial")));
}

// A copias killed while it writes an image (SIGKILL: none of its own code
// runs again) leaves its work file behind; the next image written into that
// folder, of any name, takes it away.
TEST(Arranque, WorkFileOfAKilledImageGoesWithTheNextImage)
{
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString imagen = carpeta.filePath(QStringLiteral("copia.iso"));
    auto p = hijo("Imagen", imagen, carpeta);
    ASSERT_TRUE(esperarLinea(*p, "escribiendo", 60000)) << salida(*p);
    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    ASSERT_TRUE(p->waitForFinished(20000)) << "still running after the signal";
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(imagen + QStringLiteral(".parcial")));
    EXPECT_FALSE(QFileInfo::exists(imagen));

    QTemporaryDir datos;
    ASSERT_TRUE(datos.isValid());
    const QString fichero = datos.filePath(QStringLiteral("a.txt"));
    {
        QFile f(fichero);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a");
    }
    CdWriter w;
    w.insertFile(QStringLiteral("/"), fichero, false);
    ASSERT_GT(w.prepare(true), 0) << w.errorText().toStdString();
    QSignalSpy fin(&w, &CdWriter::writeDone);
    const QString otra = carpeta.filePath(QStringLiteral("otra.iso"));
    w.buildImage(otra, false);
    ASSERT_TRUE(fin.wait(30000));
    EXPECT_EQ(fin.first().first().toString().toStdString(), std::string());
    EXPECT_TRUE(QFileInfo::exists(otra));
    EXPECT_FALSE(QFileInfo::exists(imagen + QStringLiteral(".parcial")));
    EXPECT_FALSE(QFileInfo::exists(otra + QStringLiteral(".parcial")));
}

} // namespace

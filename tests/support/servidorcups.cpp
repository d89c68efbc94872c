/*
 * Runs a private cupsd out of a temporary folder, points this process's CUPS client at its socket,
 * and adds one cups-pdf queue. It also reads PDF files back with poppler's tools and drives the
 * next print dialog from a timer. The constructor calls arrancar, which checks the needed files,
 * makes the folders and writes three configuration files. It then starts cupsd inside unshare,
 * waits for the socket and runs lpadmin twice through ejecutar. esperarpdf then polls the server
 * and the output folder, and the destructor detaches the client before stopping cupsd.
 */
#include "servidorcups.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cups/cups.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

namespace {

// The system file that cups-pdf reads. Inside cupsd's mount namespace the folder's own
// cups-pdf.conf is bind-mounted over it, so this path must exist as the mount target.
const char *const kAjustesCupsPdf = "/etc/cups/cups-pdf.conf";
const char *const kPpdCupsPdf = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Succeeds when the file opens and the write reports no error (-1). An empty texto writes zero
// bytes and still succeeds.
bool escribir(const QString &fichero, const QString &texto)
{
    QFile f(fichero);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texto.toUtf8()) >= 0;
}

void esperar(int ms)
{
    QThread::msleep(ms);
}

} // namespace

// The client is redirected only when cupsd came up; otherwise the process keeps the server it
// already used, and error() says why.
ServidorCups::ServidorCups()
{
    m_enMarcha = arrancar();
    if (m_enMarcha)
        cupsSetServer(QFile::encodeName(m_carpeta.filePath(QStringLiteral("cups.sock"))).constData());
}

// The client goes back to the system's server first. cupsd then gets SIGTERM and 15 s to end its
// filters and backends, and only then a kill.
ServidorCups::~ServidorCups()
{
    cupsSetServer(nullptr);
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(15000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }
}

// The folder named as Out in cups-pdf.conf; arrancar creates it.
QString ServidorCups::salida() const
{
    return m_carpeta.filePath(QStringLiteral("salida"));
}

// CUPS_SERVER is set only in the child's environment, so lpadmin talks to this cupsd. Merged
// channels put stderr into the error text as well. A 30 s timeout, a crash or a nonzero exit all
// fail, and m_error gets the command line followed by its output.
bool ServidorCups::ejecutar(const QString &programa, const QStringList &argumentos)
{
    QProcess p;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("CUPS_SERVER"), m_carpeta.filePath(QStringLiteral("cups.sock")));
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = programa + QLatin1Char(' ') + argumentos.join(QLatin1Char(' ')) + QStringLiteral(": ")
                  + QString::fromLocal8Bit(p.readAll()).trimmed();
        return false;
    }
    return true;
}

bool ServidorCups::arrancar()
{
    if (!m_carpeta.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Any one missing path stops the start with a message naming it.
    for (const char *programa : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/unshare",
                                 "/usr/lib/cups/backend/cups-pdf", kPpdCupsPdf, kAjustesCupsPdf}) {
        if (!QFileInfo::exists(QString::fromLatin1(programa))) {
            m_error = QStringLiteral("%1 is missing (install cups and printer-driver-cups-pdf)")
                          .arg(QString::fromLatin1(programa));
            return false;
        }
    }
    const QDir raiz(m_carpeta.path());
    // The filters run as the user lp: they must reach the folder.
    QFile::setPermissions(raiz.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::ExeOther);
    for (const char *sub : {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log", "salida", "anonimo", "cola"})
        raiz.mkpath(QString::fromLatin1(sub));
    // cupsd wants its temporary folder made; its filters write there as lp.
    ::chmod(QFile::encodeName(raiz.filePath(QStringLiteral("tmp"))).constData(), 01777);
    const QString socket = raiz.filePath(QStringLiteral("cups.sock"));
    const QString etc = raiz.filePath(QStringLiteral("etc"));
    const QString log = raiz.filePath(QStringLiteral("log"));
    // Listen with a path makes cupsd serve only that Unix socket, and every request through it is
    // allowed.
    bool escrito = escribir(etc + QStringLiteral("/cupsd.conf"),
                            QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                                .arg(socket));
    // Each occurrence of %6 takes the log folder, so all three logs go there.
    escrito = escrito
              && escribir(etc + QStringLiteral("/cups-files.conf"),
                          QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\nStateDir %5\n"
                                         "ErrorLog %6/error_log\nAccessLog %6/access_log\nPageLog %6/page_log\n"
                                         "SystemGroup root\nFileDevice No\nSandboxing Relaxed\n")
                              .arg(etc, raiz.filePath(QStringLiteral("spool")), raiz.filePath(QStringLiteral("tmp")),
                                   raiz.filePath(QStringLiteral("cache")), raiz.filePath(QStringLiteral("state")),
                                   log));
    escrito = escrito
              && escribir(etc + QStringLiteral("/cups-pdf.conf"),
                          QStringLiteral("Out %1\nAnonDirName %2\nSpool %3\nLog %4\nGrp root\nLabel 1\n")
                              .arg(salida(), raiz.filePath(QStringLiteral("anonimo")),
                                   raiz.filePath(QStringLiteral("cola")), log));
    if (!escrito) {
        m_error = QStringLiteral("the configuration could not be written");
        return false;
    }
    // cupsd in its own mount namespace, where the system's cups-pdf settings
    // are the folder's; exec keeps the process that QProcess stops.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // Should the tests end without stopping it, cupsd ends with them.
    m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // In the shell script, $0, $1 and $2 are the three paths that follow it: the folder's
    // cups-pdf.conf, cupsd.conf and cups-files.conf. -f keeps cupsd in the foreground, so QProcess
    // watches the real server. If the bind mount fails, cupsd never runs.
    m_cupsd.start(QStringLiteral("/usr/bin/unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind \"$0\" %1 && exec /usr/sbin/cupsd -f -c \"$1\" -s \"$2\"")
                       .arg(QString::fromLatin1(kAjustesCupsPdf)),
                   etc + QStringLiteral("/cups-pdf.conf"), etc + QStringLiteral("/cupsd.conf"),
                   etc + QStringLiteral("/cups-files.conf")});
    if (!m_cupsd.waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }
    QElapsedTimer reloj;
    reloj.start();
    // Polls up to 20 s for the socket file. waitForFinished(50) doubles as the 50 ms pause between
    // checks.
    while (!QFileInfo::exists(socket)) {
        // Waiting on the process also notices at once that it has ended.
        if (m_cupsd.waitForFinished(50) || reloj.elapsed() > 20000) {
            m_error = QStringLiteral("cupsd did not start: ")
                      + QString::fromLocal8Bit(m_cupsd.readAll()).trimmed() + QLatin1Char(' ') + registro();
            // A cupsd that is still running but never made its socket is killed, so no stray
            // server outlives the failure.
            if (m_cupsd.state() != QProcess::NotRunning) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
            return false;
        }
    }
    // The first call adds and enables the queue with the cups-pdf backend. The second makes it the
    // default, and it runs only when the first succeeded.
    return ejecutar(QStringLiteral("/usr/sbin/lpadmin"),
                    {QStringLiteral("-p"), cola(), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                     QStringLiteral("-P"), QString::fromLatin1(kPpdCupsPdf), QStringLiteral("-E"),
                     // Ghostscript's rendering turns text into pictures of
                     // letters; poppler's cairo keeps it text that reads back.
                     QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")})
           && ejecutar(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-d"), cola()});
}

// Each round asks the server for the queue's active jobs, then lists the *.pdf files in salida()
// sorted by name. It stops once no job is active and at least cuantos files exist. After 60 s it
// returns the last listing, which may be short.
QStringList ServidorCups::esperarpdf(int cuantos) const
{
    QElapsedTimer reloj;
    reloj.start();
    QStringList ficheros;
    while (reloj.elapsed() < 60000) {
        cups_job_t *trabajos = nullptr;
        const int pendientes = cupsGetJobs(&trabajos, cola().toLatin1().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(pendientes, trabajos);
        ficheros.clear();
        for (const QFileInfo &f : QDir(salida()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            ficheros << f.absoluteFilePath();
        // A count of 0 or less counts as no pending job, so a failed query does not keep the loop
        // waiting.
        if (pendientes <= 0 && ficheros.size() >= cuantos)
            break;
        esperar(100);
    }
    return ficheros;
}

// Empty when the log cannot be opened, for example before cupsd has written one.
QString ServidorCups::registro() const
{
    QFile f(m_carpeta.filePath(QStringLiteral("log/error_log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The socket path lies in an empty new folder where nothing listens, so every CUPS query finds no
// server and no printer.
SinImpresoras::SinImpresoras()
{
    cupsSetServer(QFile::encodeName(m_carpeta.filePath(QStringLiteral("ninguno.sock"))).constData());
}

SinImpresoras::~SinImpresoras()
{
    cupsSetServer(nullptr);
}

namespace {

// Only standard output is returned. A 30 s timeout or a nonzero exit gives an empty string, so the
// parsers below find nothing.
QString salidade(const QString &programa, const QStringList &argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Parses pdfinfo's first "Page size" line, so the example above gives QSizeF(595.276, 841.89).
// Without a match the size is invalid.
QSizeF tamanopagina(const QString &pdf)
{
    // "Page size:      595.276 x 841.89 pts (A4)"
    static const QRegularExpression linea(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = linea.match(salidade(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QList<QPointF> resolucionimagenes(const QString &pdf)
{
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    QList<QPointF> resoluciones;
    const QStringList lineas = salidade(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the column titles and the dashes beneath them. Columns 12 and 13 are
    // x-ppi and y-ppi, and only rows of type "image" count.
    for (const QString &l : lineas.mid(2)) {
        const QStringList c = l.simplified().split(QLatin1Char(' '));
        if (c.size() >= 14 && c[2] == QLatin1String("image"))
            resoluciones << QPointF(c[12].toDouble(), c[13].toDouble());
    }
    return resoluciones;
}

// Must be called before the code that opens the dialog. The timer then fires every 10 ms inside
// the dialog's own event loop. Both the timer and the clock live on the heap, and every path that
// ends the wait deletes the timer with deleteLater. The shared_ptr lets the lambda's copies share
// one clock. The given pointers must stay valid until the dialog shows.
void alimprimir(const QString &pdf, QString *titulo, QString *propuesto, QString *boton)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto reloj = std::make_shared<QElapsedTimer>();
    reloj->start();
    QObject::connect(timer, &QTimer::timeout, [timer, pdf, titulo, propuesto, boton, reloj] {
        auto *dialogo = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        // Not there yet: keep polling, and only after 30 s stop and fail the test.
        if (!dialogo || !dialogo->isVisible()) {
            if (reloj->elapsed() > 30000) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "no print dialog showed";
            }
            return;
        }
        // The timer is stopped before the dialog is touched, because accept and reject may spin
        // the event loop and the handler must run only once.
        timer->stop();
        timer->deleteLater();
        if (titulo)
            *titulo = dialogo->windowTitle();
        if (boton) {
            auto *botones = dialogo->findChild<QDialogButtonBox *>();
            QPushButton *aceptar = botones ? botones->button(QDialogButtonBox::Ok) : nullptr;
            *boton = aceptar ? aceptar->text() : QString();
        }
        if (propuesto) {
            auto *impresoras = dialogo->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *fichero = dialogo->findChild<QLineEdit *>(QStringLiteral("filename"));
            // propuesto is filled only when the file output, the last entry, is already selected,
            // before anything is changed.
            const bool alfichero = impresoras && impresoras->currentIndex() == impresoras->count() - 1;
            *propuesto = alfichero && fichero ? fichero->text() : QString();
        }
        // An empty pdf asks for cancellation: the dialog is rejected and nothing is printed.
        if (pdf.isEmpty()) {
            dialogo->reject();
            return;
        }
        // The file output is the last entry of the printer list.
        auto *impresoras = dialogo->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *fichero = dialogo->findChild<QLineEdit *>(QStringLiteral("filename"));
        if (!impresoras || !fichero) {
            ADD_FAILURE() << "the print dialog has no file output";
            dialogo->reject();
            return;
        }
        // Picks the file output and then writes the file name into it.
        impresoras->setCurrentIndex(impresoras->count() - 1);
        fichero->setText(pdf);
        dialogo->accept();
        // The dialog is still showing after accept, so the test fails, and reject closes the
        // dialog so the test does not hang.
        if (dialogo->isVisible()) {
            ADD_FAILURE() << "the print dialog refused the file " << pdf.toStdString();
            dialogo->reject();
        }
    });
    timer->start();
}

} // namespace testsupport

// Speed and peak memory of the issued-invoices report against a
// hand-written baseline: the report dialog's query, its banded report
// prepared and written to PDF, against a plain SQLite query of the same rows
// written line by line with QPdfWriter; and the report's preview over every
// series, to its first page shown and to its last. Each runs in a process of
// its own.
#include "demo.h"

#include "reports/frascli.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sqlite3.h>

namespace {

double baseline(const QString &databaseFile, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT a.Serie, a.Albaran, a.Fecha, a.Cliente, a.Nombre, v.Descipcion, a.Base0, a.Base1, "
                       "a.Iva1, a.Re1, a.Birpf FROM CABALB a LEFT JOIN inmuebles v ON v.Codigo = a.Inmueble "
                       "ORDER BY a.Serie, a.Albaran",
                       -1, &st, nullptr);
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(300);
    QPainter p(&writer);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    p.setFont(f);
    const int line = writer.resolution() * 5 / 25;   // 5 mm
    const int bottom = writer.height() - line;
    int y = line;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double base1 = sqlite3_column_double(st, 7);
        const double iva = base1 * sqlite3_column_double(st, 8) / 100;
        const double ret = sqlite3_column_double(st, 10) * sqlite3_column_double(st, 9) / 100;
        const QString text = QStringLiteral("%1 %2  %3  %4 %5  %6  %7  %8  %9")
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))))
                                 .arg(sqlite3_column_double(st, 1))
                                 .arg(sqlite3_column_double(st, 3))
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4))))
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 5))))
                                 .arg(base1, 0, 'f', 2)
                                 .arg(iva, 0, 'f', 2)
                                 .arg(ret, 0, 'f', 2)
                                 .arg(base1 + iva - ret + sqlite3_column_double(st, 6), 0, 'f', 2);
        p.drawText(line, y, text);
        y += line;
        if (y > bottom) {
            writer.newPage();
            y = line;
        }
    }
    p.end();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t.elapsed();
}

// Peak resident memory of this process, in MB: the high-water mark of its
// own address space (getrusage would count the memory of the bench it was
// forked from).
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024.0;
}

// The report as the user runs it: the dialog's query over every invoice
// (every series, from a date before the first), its banded report prepared
// and written to PDF.
int runReport(QApplication &app, const QString &folder)
{
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(QDir(folder).filePath(QStringLiteral("engine.json")));
    s.activate();
    creardm1();
    QElapsedTimer t;
    t.start();
    int pages = 0;
    qint64 consulta = 0;
    qint64 paginas = 0;
    {
        Tclifras d;
        d.show();
        app.processEvents();
        d.setSerie(4);
        d.desdefecha->setText(QStringLiteral("01/01/1800"));
        d.consultar();
        consulta = t.elapsed();
        Report rep = d.informe();
        const PreparedReport prepared = prepareReport(rep);
        paginas = t.elapsed();
        pages = prepared.pageCount();
        writePdf(prepared, QDir(folder).filePath(QStringLiteral("informe.pdf")));
    }
    std::printf("%lld %d %.1f %lld %lld\n", qint64(t.elapsed()), pages, peakMb(), consulta, paginas);
    liberardm1();
    return 0;
}

// Notes when the widget it watches is first painted.
class PaintWatch : public QObject {
public:
    PaintWatch(const QElapsedTimer &clock, qint64 &at) : m_clock(clock), m_at(at) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_at < 0)
            m_at = m_clock.elapsed();
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    qint64 &m_at;
};

// True when another program could write the company's database now.
bool otherCanWrite(const QByteArray &databaseFile)
{
    sqlite3 *other = nullptr;
    sqlite3_open_v2(databaseFile.constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(other, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return rc == SQLITE_OK;
}

// The same report as the user previews it, every series: from the print
// button to the preview showing its first page, to the company free again
// for another program's write (the preview's rows read into its own file),
// and on to its last page laid out (the page count filled in), with the
// peak memory of the whole and the longest time the preview left the
// user's events waiting once it showed.
// With "antes" the dialog leaves every range column as it stands (SQLite
// alone chooses the plan, as before wide ranges were read in key order);
// with a tenant's code, only that tenant's invoices.
int runPreview(QApplication &app, const QString &folder, const QString &modo, const QString &cliente)
{
    if (modo == u"antes")
        TDlgRango::umbralrango = 0;
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(QDir(folder).filePath(QStringLiteral("engine.json")));
    s.activate();
    creardm1();
    qint64 firstPage = -1;
    qint64 lastPage = -1;
    qint64 free = -1;
    qint64 lastTick = -1;
    qint64 longestPause = 0;
    qint64 lastProbe = -1;
    qint64 firstPainted = -1;
    int pages = 0;
    const QByteArray databaseFile = dm1->alb->database().filePath().toUtf8();
    {
        Tclifras d;
        d.show();
        app.processEvents();
        d.setSerie(4);
        d.desdefecha->setText(QStringLiteral("01/01/1800"));
        if (!cliente.isEmpty()) {
            d.mcli1->setText(cliente);
            d.mcli2->setText(cliente);
        }
        QElapsedTimer t;
        PaintWatch painted(t, firstPainted);
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qint64 now = t.elapsed();
            if (firstPage >= 0 && lastPage < 0) {
                longestPause = std::max(longestPause, now - lastTick);
                if (now - lastTick > 30 && qEnvironmentVariableIsSet("PAUSAS"))
                    std::fprintf(stderr, "pause %lld ms at %lld\n", now - lastTick, now);
                lastTick = now;
                if (free < 0 && now - lastProbe >= 10) {
                    lastProbe = now;
                    if (otherCanWrite(databaseFile))
                        free = t.elapsed();
                }
            }
            auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
            if (!w || firstPage >= 0)
                return;
            firstPage = lastTick = now;
            // The page itself painted: the first paint of the scroll area's page.
            if (auto *area = w->findChild<QScrollArea *>(); area && area->widget())
                area->widget()->installEventFilter(&painted);
            const auto done = [&, w] {
                lastPage = t.elapsed();
                pages = w->pageCount();
                if (free < 0)
                    free = lastPage;
                w->close();
            };
            if (w->isComplete())
                done();
            else
                QObject::connect(w, &PreviewWindow::completed, w, done);
        });
        watch.start();
        t.start();
        d.imprimirClick();
    }
    std::printf("%lld %lld %d %.1f %lld %lld %lld\n", firstPage, lastPage, pages, peakMb(), free, longestPause,
                firstPainted);
    liberardm1();
    return 0;
}

// One measurement in a process of its own, so that its peak memory is its
// own and not the demo generator's: the figures it printed.
QStringList measure(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the measurement %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--informe")
        return runReport(app, args[2]);
    if (args.size() == 5 && args[1] == u"--vista")
        return runPreview(app, args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == u"--base") {
        const double ms = baseline(args[2], args[3]);
        std::printf("%.0f %.1f\n", ms, peakMb());
        return 0;
    }
    const int facturas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    // With a folder the company is kept there; a folder that holds one
    // already is measured again, its previews only.
    QTemporaryDir temporal;
    const QString carpeta = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporal.path();
    QDir dir(carpeta);
    dir.mkpath(QStringLiteral("."));
    const QString nota = dir.filePath(QStringLiteral("empresa.txt"));
    engine::Session &s = engine::Session::instance();
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    s.setConfigFile(dir.filePath(QStringLiteral("engine.json")));
    QString carpetaempresa;
    int escritas = 0;
    const bool repetir = argc > 2 && QFileInfo::exists(nota);
    if (repetir) {
        QFile f(nota);
        f.open(QIODevice::ReadOnly);
        const QStringList n = QString::fromUtf8(f.readAll()).split(u'\n');
        carpetaempresa = n.value(0);
        escritas = n.value(1).toInt();
    } else {
        demo::Cantidades n;
        n.facturas = facturas;
        s.activate();
        // The generator leaves the aliases on the folders it wrote; the
        // report's process reads them from the configuration file.
        const demo::Resultado r = demo::generar(dir.path(), n);
        s.saveConfig();
        carpetaempresa = r.carpetaempresa;
        escritas = r.facturas;
        QFile f(nota);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("%1\n%2\n").arg(carpetaempresa).arg(escritas).toUtf8());
    }
    const QString base = QDir(carpetaempresa).filePath(engine::Database::databaseFileName());

    if (!repetir) {
        const QStringList ours = measure({QStringLiteral("--informe"), dir.path()});
        const QStringList basel = measure({QStringLiteral("--base"), base, dir.filePath(QStringLiteral("base.pdf"))});
        const double oursMs = ours.value(0).toDouble();
        const double baseMs = basel.value(0).toDouble();
        std::printf("issued invoices: %d invoices, %s pages\n", escritas, qPrintable(ours.value(1)));
        std::printf("report to PDF     %8.0f ms   peak memory %6.0f MB   (query %s ms, pages laid out at %s ms)\n",
                    oursMs, ours.value(2).toDouble(), qPrintable(ours.value(3)), qPrintable(ours.value(4)));
        std::printf("baseline          %8.0f ms   peak memory %6.0f MB\n", baseMs, basel.value(1).toDouble());
        std::printf("ratio             %8.2f\n", baseMs > 0 ? oursMs / baseMs : 0.0);
    } else {
        std::printf("issued invoices: %d invoices\n", escritas);
    }
    // The tenant of the invoice halfway through, for the narrow range.
    QString cliente;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Cliente FROM CABALB ORDER BY Serie, Albaran LIMIT 1 "
                               "OFFSET (SELECT count(*) / 2 FROM CABALB)", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            cliente = QString::number(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    for (const QString &modo : {QStringLiteral("antes"), QStringLiteral("ahora")})
        for (const QString &c : {QStringLiteral(""), cliente}) {
            const QStringList vista = measure({QStringLiteral("--vista"), dir.path(), modo, c});
            std::printf("preview, %-28s %s: first page %6.0f ms (painted %6.0f ms), company free %6.0f ms, last "
                        "of %s pages %6.0f ms, peak memory %4.0f MB, longest pause %4.0f ms\n",
                        qPrintable(c.isEmpty() ? QStringLiteral("every series") : QStringLiteral("tenant ") + c),
                        modo == u"antes" ? "columns as they stand" : "wide ranges in key order",
                        vista.value(0).toDouble(), vista.value(6).toDouble(), vista.value(4).toDouble(),
                        qPrintable(vista.value(2)),
                        vista.value(1).toDouble(), vista.value(3).toDouble(), vista.value(5).toDouble());
        }
    return 0;
}

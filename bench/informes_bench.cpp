// Speed and peak memory of the issued-invoices report against a
// hand-written baseline: the report dialog's query, its banded report
// prepared and written to PDF, against a plain SQLite query of the same rows
// drawn by hand with QPainter into the same pages (the same cells, fonts,
// page breaks, headers and totals); and the report's preview over every
// series, to its first page shown and to its last. Each runs in a process
// of its own.
#include "demo.h"

#include "reports/frascli.h"
#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"
#include "reports/repivasr.h"
#include "reports/repsup.h"

#include "shell/tablas.h"

#include "shell/datos.h"

#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/session.h"
#include "engine/storage_p.h"
#include "engine/table.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An amount as the report's masks print it ("#,0.00" with grouping, "0.00"
// without): comma for decimals, dot between thousands.
QString amountText(double value, bool grouping)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    const char *p = digits;
    QString out;
    if (*p == '-') {
        out += u'-';
        ++p;
    }
    const int whole = int(std::strchr(p, '.') - p);
    for (int i = 0; i < whole; ++i) {
        if (grouping && i > 0 && (whole - i) % 3 == 0)
            out += u'.';
        out += QLatin1Char(p[i]);
    }
    out += u',';
    out += QLatin1String(p + whole + 1);
    return out;
}

// The issued-invoices report written by hand: a plain SQLite query of the
// same rows, and every page as the report prints it (the same cells at the
// same places in the same fonts, the page header with the range and the
// page number, the column captions, each series' header and totals, a line
// for each further VAT base, the grand totals), drawn straight with
// QPainter on a QPdfWriter of the report's resolution and paper. The range
// texts of the header are the dialog's, as the report's run left them in
// the file rangeFile.
double baseline(const QString &databaseFile, const QString &pdf, const QString &rangeFile)
{
    QStringList range;
    {
        QFile f(rangeFile);
        if (f.open(QIODevice::ReadOnly))
            range = QString::fromUtf8(f.readAll()).split(u'\n');
    }
    // The C library's memory as the program's PDF output sets it: Qt's PDF
    // engine compresses each page through buffers of some megabytes, and
    // with the defaults each is given back to the system when freed and
    // faulted in again, page by page, for the next page (the time then goes
    // to the copies that first touch it). The report runs so; a baseline
    // that does not would measure the page faults, not the drawing.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT a.Serie, a.Albaran, a.Fecha, a.Cliente, a.Nombre, v.Descipcion, a.Base0, a.Base1, "
                       "a.Base2, a.Base3, a.Iva1, a.Iva2, a.Iva3, a.Re1, a.Birpf FROM CABALB a "
                       "LEFT JOIN inmuebles v ON v.Codigo = a.Inmueble WHERE a.Serie <> ' ' "
                       "AND a.Fecha >= ?1 AND a.Fecha <= ?2 ORDER BY a.Serie, a.Albaran",
                       -1, &st, nullptr);
    for (int i = 0; i < 2; ++i) {
        const QByteArray iso = QDate::fromString(range.value(i), QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, i + 1, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
    }
    QPdfWriter writer(pdf);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("nuvrarent"));
    writer.setTitle(QStringLiteral("Facturas emitidas a clientes"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const double mm = writer.logicalDpiX() / 25.4;
    const auto font = [](double points, bool bold) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(points);
        f.setBold(bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    };
    const QFont plain = font(8, false), bold = font(8, true), caption = font(9, true), title = font(13, true);
    const QFont *current = nullptr;
    const auto use = [&](const QFont &f) {
        if (current != &f) {
            p.setFont(f);
            current = &f;
        }
    };
    // Texts that may not fit their column are cut with an ellipsis, measured
    // as the report measures them.
    QImage measure(1, 1, QImage::Format_ARGB32);
    measure.setDotsPerMeterX(int(720 / 0.0254 + 0.5));
    measure.setDotsPerMeterY(int(720 / 0.0254 + 0.5));
    const QFontMetricsF plainMetrics(plain, &measure), boldMetrics(bold, &measure);
    const auto fit = [](const QFontMetricsF &m, const QString &text, double width) {
        const double w = width * 720 / 25.4;
        return m.horizontalAdvance(text) <= w ? text : m.elidedText(text, Qt::ElideRight, w);
    };
    constexpr double left = 10, top = 10, width = 277, bottom = 200;
    constexpr int right = Qt::AlignRight | Qt::AlignTop, leftAlign = Qt::AlignLeft | Qt::AlignTop;
    double y = top;
    int page = 0;
    bool body = false;
    // A cell of the band that starts at y: x, top, width and height in mm.
    const auto cell = [&](const QFont &f, double x, double cy, double w, const QString &text, int align) {
        if (text.isEmpty())
            return;
        use(f);
        p.drawText(QRectF((left + x) * mm, (y + cy) * mm, w * mm, 4.2 * mm), align | Qt::TextDontClip, text);
    };
    const auto rule = [&](double at, double pen) {
        QPen line(Qt::black);
        line.setWidthF(std::max(pen * mm, 1.0));
        p.setPen(line);
        p.drawLine(QPointF(left * mm, at * mm), QPointF((left + width) * mm, at * mm));
        p.setPen(QPen(Qt::black));
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const auto startPage = [&] {
        if (page > 0)
            writer.newPage();
        ++page;
        y = top;
        body = false;
        cell(title, 0, 0, width - 70, QStringLiteral("Facturas emitidas a clientes"), leftAlign);
        cell(plain, width - 68, 0.5, 14, QStringLiteral("Fecha:"), leftAlign);
        cell(plain, width - 54, 0.5, 22, today, leftAlign);
        cell(plain, width - 32, 0.5, 20, QStringLiteral("Página Nº:"), leftAlign);
        cell(plain, width - 12, 0.5, 12, QString::number(page), right);
        const char *const captions[] = {"Desde fecha", "Hasta fecha", "Desde cliente", "Hasta cliente",
                                        "Desde inmueble", "Hasta inmueble"};
        for (int i = 0; i < 6; ++i) {
            const double x = (i / 2) * 60, cy = i % 2 ? 12.5 : 8;
            cell(plain, x, cy, 24, QString::fromUtf8(captions[i]), leftAlign);
            cell(bold, x + 24, cy, 24, fit(boldMetrics, range.value(i), 24), leftAlign);
        }
        y += 18;
        const struct {
            double x, w;
            const char *text;
            int align;
        } columns[] = {{0, 17, "Fecha", leftAlign},        {18, 16, "Nº Factura", leftAlign},
                       {36, 60, "Cliente", leftAlign},     {98, 42, "Inmueble", leftAlign},
                       {142, 22, "Base", right},           {166, 20, "Base Exe", right},
                       {188, 11, "%IVA.", right},          {200, 11, "%Irpf", right},
                       {213, 20, "IVA", right},            {235, 19, "Retención", right},
                       {256, 21, "Total Factura", right}};
        for (const auto &c : columns)
            cell(bold, c.x, 0.6, c.w, QString::fromUtf8(c.text), c.align);
        rule(y, 0.2);
        rule(y + 6, 0.2);
        y += 6;
    };
    // Each band goes to a new page when it does not fit on this one.
    const auto band = [&](double height) {
        if (page == 0 || (body && y + height > bottom + 1e-6))
            startPage();
    };
    const auto placed = [&](double height) {
        y += height;
        body = true;
    };
    struct Totals {
        double bases = 0, exenta = 0, ivas = 0, retencion = 0, total = 0;
        void add(double b, const QVariant &e, double i, double r, double tot)
        {
            bases += b;
            if (!e.isNull())
                exenta += e.toDouble();
            ivas += i;
            retencion += r;
            total += tot;
        }
    };
    const auto totals = [&](const Totals &s, const QString &caption, double height, double pen) {
        band(height);
        cell(bold, 98, 0.6, 40, caption, leftAlign);
        cell(bold, 142, 0.6, 22, amountText(s.bases, true), right);
        cell(bold, 166, 0.6, 20, amountText(s.exenta, true), right);
        cell(bold, 213, 0.6, 20, amountText(s.ivas, true), right);
        cell(bold, 235, 0.6, 19, amountText(s.retencion, true), right);
        cell(bold, 256, 0.6, 21, amountText(s.total, true), right);
        rule(y, pen);
        placed(height);
    };
    const auto text = [&st](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)));
    };
    const auto number = [&st](int column) {
        return sqlite3_column_type(st, column) == SQLITE_NULL ? QVariant() : QVariant(sqlite3_column_double(st, column));
    };
    Totals series, all;
    QString serie;
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString s = text(0);
        if (first || s != serie) {
            if (!first) {
                totals(series, QStringLiteral("TOTAL SERIE"), 7, 0.2);
                series = Totals();
            }
            band(7);
            cell(caption, 0, 1.5, 25, QStringLiteral("Serie Factura"), leftAlign);
            cell(bold, 25, 1.5, 10, fit(boldMetrics, s, 10), leftAlign);
            placed(7);
            serie = s;
            first = false;
        }
        const QVariant base0 = number(6);
        double bases[3], rates[3], quotas[3];
        long double sumBases = 0, sumQuotas = 0;
        for (int k = 0; k < 3; ++k) {
            bases[k] = sqlite3_column_double(st, 7 + k);
            rates[k] = sqlite3_column_double(st, 10 + k);
            quotas[k] = redondea(2, (long double)bases[k] * rates[k] / 100);
            sumBases += bases[k];
            sumQuotas += quotas[k];
        }
        const double withheld = redondea(2, (long double)sqlite3_column_double(st, 14) * sqlite3_column_double(st, 13) / 100);
        const double total = redondea(2, sumBases + sumQuotas + base0.toDouble() - withheld);
        band(5);
        const QDate date = QDate::fromString(text(2), Qt::ISODate);
        cell(plain, 0, 0.6, 17, date.toString(QStringLiteral("dd/MM/yyyy")), leftAlign);
        cell(plain, 18, 0.6, 16, QString::number(qint64(sqlite3_column_double(st, 1))), leftAlign);
        cell(plain, 36, 0.6, 10, QString::number(qint64(sqlite3_column_double(st, 3))), right);
        cell(plain, 48, 0.6, 48, fit(plainMetrics, text(4), 48), leftAlign);
        cell(plain, 98, 0.6, 42, fit(plainMetrics, text(5), 42), leftAlign);
        if (sqlite3_column_type(st, 7) != SQLITE_NULL)
            cell(plain, 142, 0.6, 22, amountText(bases[0], true), right);
        if (!base0.isNull())
            cell(plain, 166, 0.6, 20, amountText(base0.toDouble(), true), right);
        if (sqlite3_column_type(st, 10) != SQLITE_NULL)
            cell(plain, 188, 0.6, 11, amountText(rates[0], false), right);
        if (sqlite3_column_type(st, 13) != SQLITE_NULL)
            cell(plain, 200, 0.6, 11, amountText(sqlite3_column_double(st, 13), false), right);
        cell(plain, 213, 0.6, 20, amountText(quotas[0], true), right);
        cell(plain, 235, 0.6, 19, amountText(withheld, true), right);
        cell(plain, 256, 0.6, 21, amountText(total, true), right);
        placed(5);
        for (int k = 1; k < 3; ++k) {
            if (bases[k] == 0)
                continue;
            band(5);
            cell(plain, 142, 0.6, 22, amountText(bases[k], true), right);
            if (sqlite3_column_type(st, 10 + k) != SQLITE_NULL)
                cell(plain, 188, 0.6, 11, amountText(rates[k], false), right);
            cell(plain, 213, 0.6, 20, amountText(quotas[k], true), right);
            placed(5);
        }
        const double b = redondea(2, sumBases), i = redondea(2, sumQuotas);
        series.add(b, base0, i, withheld, total);
        all.add(b, base0, i, withheld, total);
    }
    if (!first)
        totals(series, QStringLiteral("TOTAL SERIE"), 7, 0.2);
    totals(all, QStringLiteral("TOTALES"), 8, 0.4);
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

// The engine session of the bench's folder, the company opened as the
// program opens it (the indexes declared since it was written added first).
void openCompany(const QString &folder)
{
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(QDir(folder).filePath(QStringLiteral("engine.json")));
    s.activate();
    creardm1();
}

// The report as the user runs it: the dialog's query over every invoice
// (every series, from a date before the first), its banded report prepared
// and written to PDF.
int runReport(QApplication &app, const QString &folder)
{
    openCompany(folder);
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
        // The range as the page header prints it, for the baseline.
        QFile range(QDir(folder).filePath(QStringLiteral("rango.txt")));
        if (range.open(QIODevice::WriteOnly))
            range.write(QStringList{d.desdefecha->text(), d.hastafecha->text(), d.mcli1->text(), d.mcli2->text(),
                                    d.mviv1->text(), d.mviv2->text()}
                            .join(u'\n')
                            .toUtf8());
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

// A report's preview as the user runs it from its dialog's print button:
// from the click to the preview showing its first page, to the company free
// again for another program's write (probed from the click on, whenever
// events come), and on to its last page laid out (the page count filled
// in), with the peak memory of the whole and the longest time the user's
// events were left waiting from the click on (what a dialog works out
// before its preview opens included). With hastafinal false the preview is
// closed once it shows and the company is free, and the last page and the
// peak memory are those of that moment. With a statement in cambia, another
// program runs it once the company is free while the preview still reads
// its rows in parts (a row of the report's table changed): the rows are then
// read again from the first, in parts as at first, and the pages laid out
// again; the longest pause shows what that costs the user. With avisos,
// how many notices the report's pages carry that its data did not stand
// still while it read them. Prints the figures.
void previewFigures(QApplication &app, const std::function<void()> &imprimir, bool hastafinal,
                    const QByteArray &cambia = {}, int *avisos = nullptr)
{
    qint64 firstPage = -1;
    qint64 lastPage = -1;
    qint64 free = -1;
    qint64 lastTick = 0;   // the click
    qint64 longestPause = 0;
    qint64 lastProbe = -1;
    qint64 firstPainted = -1;
    int pages = -1;
    bool changed = false;
    const QByteArray databaseFile = dm1->alb->database().filePath().toUtf8();
    {
        QElapsedTimer t;
        PaintWatch painted(t, firstPainted);
        QTimer watch;
        watch.setInterval(1);
        PreviewWindow *shown = nullptr;
        const auto done = [&] {
            if (lastPage >= 0)
                return;
            lastPage = t.elapsed();
            if (shown->isComplete())
                pages = shown->pageCount();
            if (avisos)
                *avisos = int(shown->pages().textsOf(QStringLiteral("inestable")).size());
            if (free < 0)
                free = lastPage;
            shown->close();
        };
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qint64 now = t.elapsed();
            if (lastPage < 0) {
                longestPause = std::max(longestPause, now - lastTick);
                if (now - lastTick > 30 && qEnvironmentVariableIsSet("PAUSAS"))
                    std::fprintf(stderr, "pause %lld ms at %lld\n", now - lastTick, now);
                lastTick = now;
                if (free < 0 && now - lastProbe >= 10) {
                    lastProbe = now;
                    if (otherCanWrite(databaseFile)) {
                        free = t.elapsed();
                        if (!hastafinal && shown)
                            done();
                    }
                }
                if (free >= 0 && !cambia.isEmpty() && !changed && shown && !shown->isComplete()) {
                    changed = true;
                    sqlite3 *other = nullptr;
                    sqlite3_open_v2(databaseFile.constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
                    engine::registerCollations(other);   // the indexes on names sort as the program does
                    sqlite3_busy_timeout(other, 5000);
                    if (sqlite3_exec(other, cambia.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                        std::fprintf(stderr, "%s\n", sqlite3_errmsg(other));
                    sqlite3_close(other);
                    lastTick = t.elapsed();
                }
            }
            if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Nothing to show ("No hay información"): said, and answered.
                std::fprintf(stderr, "%s\n", qPrintable(m->text()));
                m->close();
                return;
            }
            auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
            if (!w || firstPage >= 0)
                return;
            firstPage = now;
            shown = w;
            // The page itself painted: the first paint of the scroll area's page.
            if (auto *area = w->findChild<QScrollArea *>(); area && area->widget())
                area->widget()->installEventFilter(&painted);
            if (w->isComplete() || (!hastafinal && free >= 0))
                done();
            else
                QObject::connect(w, &PreviewWindow::completed, w, [&] {
                    if (lastPage < 0)
                        done();
                });
        });
        watch.start();
        t.start();
        imprimir();
        app.processEvents();
    }
    std::printf("%lld %lld %d %.1f %lld %lld %lld\n", firstPage, lastPage, pages, peakMb(), free, longestPause,
                firstPainted);
}

// The issued-invoices preview, every series from a date before the first.
// With "antes" the dialog leaves every range column as it stands (SQLite
// alone chooses the plan, as before wide ranges were read in key order);
// with a tenant's code, only that tenant's invoices.
int runPreview(QApplication &app, const QString &folder, const QString &modo, const QString &cliente)
{
    if (modo == u"antes")
        TDlgRango::umbralrango = 0;
    openCompany(folder);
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
        previewFigures(app, [&] { d.imprimirClick(); }, true);
    }
    liberardm1();
    return 0;
}

// The range dialogs measured one by one: a name for the output, and how
// the user sets the dialog up before the click (its defaults otherwise).
struct Dialogo {
    const char *clave;
    const char *nombre;
    std::function<std::unique_ptr<QDialog>()> crea;
    const char *tabla = nullptr;   // the table its report reads in parts
};

const std::vector<Dialogo> &dialogos()
{
    static const std::vector<Dialogo> lista = {
        {"cobros", "pending collections", [] { return std::unique_ptr<QDialog>(new Tdlgpen1); }, "pendient"},
        {"pagos", "pending payments", [] { return std::unique_ptr<QDialog>(new Tdlgpenp1); }, "pendientep"},
        {"emitidas", "issued invoices, every series",
         [] {
             auto d = std::make_unique<Tclifras>();
             d->setSerie(4);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         "cabalb"},
        // The invoices whose flag Ne is "N" (the box cleared): most of them.
        {"proveedores", "supplier invoices, entry date",
         [] {
             auto d = std::make_unique<Tprovfras>();
             d->vne->setChecked(false);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         "fraprov"},
        {"proveedoresdoc", "supplier invoices, invoice date",
         [] {
             auto d = std::make_unique<Tprovfras>();
             d->vne->setChecked(false);
             d->setOrdenfecha(1);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         "fraprov"},
        {"gastos", "expenses by group", [] { return std::unique_ptr<QDialog>(new Tgrupfrasdlg); }, "fraprov"},
        {"gastosinmueble", "expenses by property",
         [] {
             auto d = std::make_unique<Tgrupfrasdlg>();
             d->setAgrupacion(1);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         "fraprov"},
        {"gastosconsolidado", "expenses, consolidated",
         [] {
             auto d = std::make_unique<Tgrupfrasdlg>();
             d->vcons->setChecked(true);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         "fraprov"},
        {"ivaventas", "VAT charged (this year)", [] { return std::unique_ptr<QDialog>(new Tsivarep); }, "cabalb"},
        {"ivacompras", "VAT borne (this year)", [] { return std::unique_ptr<QDialog>(new Tsivarep); }, "fraprov"},
        {"347ventas", "form 347, sales (this year)", [] { return std::unique_ptr<QDialog>(new Tsuprep); }, "cabalb"},
        {"347compras", "form 347, purchases (this year)", [] { return std::unique_ptr<QDialog>(new Tsuprep); },
         "fraprov"},
    };
    return lista;
}

// A dialog of the list as the reports menu opens it, shown, set to the
// sales or purchases its key names, consolidated for that key.
std::unique_ptr<QDialog> abre(QApplication &app, const Dialogo &dl)
{
    const QLatin1String clave(dl.clave);
    std::unique_ptr<QDialog> d = dl.crea();
    d->show();
    app.processEvents();
    if (auto *t = qobject_cast<TDlgFechasTipo *>(d.get())) {
        t->setTipo(clave.contains(QLatin1String("compras")) ? TDlgFechasTipo::Compras : TDlgFechasTipo::Ventas);
        app.processEvents();
    }
    if (auto *g = qobject_cast<Tgrupfrasdlg *>(d.get()); g && clave == QLatin1String("gastosconsolidado"))
        g->vcons->setChecked(true);
    return d;
}

// One range dialog's preview, from its defaults (the dialog shown as the
// reports menu shows it, then its options set). With releer, another
// program changes a row of the report's table once the company is free
// (see previewFigures).
int runDialog(QApplication &app, const QString &folder, const QString &clave, bool hastafinal, bool releer)
{
    openCompany(folder);
    for (const Dialogo &dl : dialogos()) {
        if (clave != QLatin1String(dl.clave))
            continue;
        std::unique_ptr<QDialog> d = abre(app, dl);
        const QByteArray cambia =
            releer && dl.tabla ? QByteArray("UPDATE ") + dl.tabla + " SET rowid = rowid WHERE rowid = (SELECT min(rowid) FROM "
                                     + dl.tabla + ")"
                               : QByteArray();
        previewFigures(app, [&] {
            if (auto *r = qobject_cast<TDlgRango *>(d.get()))
                r->imprimirClick();
            else if (auto *t = qobject_cast<TDlgFechasTipo *>(d.get()))
                t->imprimirClick();
        }, hastafinal || releer, cambia);
    }
    liberardm1();
    return 0;
}

// How long the reports' statements hold the company: each one's time from
// its first step to its reset, as SQLite reports it; the report's own query
// holds it up to its first page, and each part read after it for as long
// as the part lasts. What a read waits for another's write (the company's
// connection's busy handler, taken over by esperabench) is not held.
struct Retencion {
    qint64 principal = 0;   // us, the expense report's own query
    qint64 parte = 0;       // us, the expense report's longest part query
    int partes = 0;
    qint64 lectura = 0;     // us, the longest transaction (a part's queries together, or a write)
    qint64 proceso = 0;     // us, the processor time this thread had in it
    qint64 suelta = 0;      // us, the longest statement outside a transaction
    int lecturas = 0;       // reads of the report's rows from the first
    bool dentro = false;    // inside a transaction
    bool diferido = false;  // a read's (its lock taken at its first read)
    std::chrono::steady_clock::time_point desde;
    qint64 procesodesde = 0;   // us, this thread's processor time at the BEGIN
    // The waits for another's lock, and when the present one began.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> esperas;
    std::chrono::steady_clock::time_point esperadesde;
    // us waited between two moments.
    qint64 esperado(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) const
    {
        qint64 us = 0;
        for (const auto &[inicio, fin] : esperas)
            if (fin > a && inicio < b)
                us += std::chrono::duration_cast<std::chrono::microseconds>(std::min(fin, b) - std::max(inicio, a))
                          .count();
        return us;
    }
};

// The company connection's busy handler as the engine's (short sleeps, up
// to the session's busy limit), noting each wait.
int esperabench(void *contexto, int veces)
{
    auto *r = static_cast<Retencion *>(contexto);
    const auto ahora = std::chrono::steady_clock::now();
    if (veces == 0)
        r->esperadesde = ahora;
    if (ahora - r->esperadesde > std::chrono::milliseconds(engine::Session::instance().busyLimit()))
        return 0;
    ::usleep(veces < 20 ? 200 : 2000);
    r->esperas.emplace_back(ahora, std::chrono::steady_clock::now());
    return 1;
}

// us of processor time the calling thread has had. A hold that lasted far
// longer than the processor time it had waited for the processor (a loaded
// machine) or for the disk.
qint64 tiempoproceso()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

int trazaretencion(unsigned tipo, void *contexto, void *sentencia, void *tiempo)
{
    if (tipo != SQLITE_TRACE_PROFILE)
        return 0;
    auto *r = static_cast<Retencion *>(contexto);
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(sentencia));
    const qint64 us = *static_cast<sqlite3_int64 *>(tiempo) / 1000;
    const auto ahora = std::chrono::steady_clock::now();
    // A part's queries read in one transaction of their own, and a write is
    // one too: the company is held from its BEGIN (once it has its lock:
    // what a BEGIN IMMEDIATE waits for another's is not held) to its COMMIT,
    // but for what a read waits for another's write.
    if (sql && std::strncmp(sql, "BEGIN", 5) == 0) {
        r->desde = ahora;
        r->procesodesde = tiempoproceso();
        r->diferido = std::strcmp(sql, "BEGIN") == 0;
        r->dentro = true;
        return 0;
    }
    if (sql && (std::strcmp(sql, "COMMIT") == 0 || std::strcmp(sql, "ROLLBACK") == 0)) {
        const qint64 retenido = std::chrono::duration_cast<std::chrono::microseconds>(ahora - r->desde).count()
                                - (r->diferido ? r->esperado(r->desde, ahora) : 0);
        if (r->desde.time_since_epoch().count() != 0 && retenido > r->lectura) {
            r->lectura = retenido;
            r->proceso = tiempoproceso() - r->procesodesde;
        }
        r->desde = {};
        r->dentro = false;
        return 0;
    }
    if (!r->dentro)
        r->suelta = std::max(r->suelta, us - r->esperado(ahora - std::chrono::microseconds(us), ahora));
    // The report's own query (the dialogs write theirs in lower case, the
    // engine's tables in upper case), run from its first row again at each
    // read of the rows again.
    if (sql && std::strstr(sql, " order by ") && !std::strstr(sql, "limit :rows")
        && std::strncmp(sql, "select count(*)", 15) != 0)
        ++r->lecturas;
    if (!sql || !std::strstr(sql, "from fraprov f") || std::strncmp(sql, "select count(*)", 15) == 0)
        return 0;
    if (std::strstr(sql, "limit :rows")) {
        r->parte = std::max(r->parte, us);
        ++r->partes;
    } else {
        r->principal = std::max(r->principal, us);
    }
    return 0;
}

// Another workstation writing while a report runs: a short write every
// 20 ms on a connection of its own, giving up after espera ms of waiting.
class Escritor {
public:
    explicit Escritor(const QByteArray &fichero, int espera = 300)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(fichero.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS bench_escritor(t); DELETE FROM bench_escritor;", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        m_hilo = std::thread([this, fichero, espera] {
            sqlite3 *c = nullptr;
            sqlite3_open_v2(fichero.constData(), &c, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(c, espera);
            while (!m_parar) {
                const auto t0 = std::chrono::steady_clock::now();
                ++intentos;
                // Its begin waits for another writer's write; its commit
                // for the reads under way, the reports' among them.
                if (sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                    ++fallos;
                } else if (sqlite3_exec(c, "INSERT INTO bench_escritor(t) VALUES(1)", nullptr, nullptr, nullptr)
                               != SQLITE_OK
                           || sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                    ++fallos;
                    ++fallosfin;
                    sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - t0)
                                      .count();
                maximo = std::max<qint64>(maximo, ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sqlite3_close(c);
        });
    }
    ~Escritor() { para(); }
    void para()
    {
        m_parar = true;
        if (m_hilo.joinable())
            m_hilo.join();
    }
    std::atomic<int> intentos{0};
    std::atomic<int> fallos{0};
    std::atomic<int> fallosfin{0};   // of them, at the commit: a read held the company
    std::atomic<qint64> maximo{0};   // ms, the longest write

private:
    std::atomic<bool> m_parar{false};
    std::thread m_hilo;
};

// Another workstation changing a row of the report's table while the
// report reads it: from empieza() on, veces changes, the first after
// 50 ms and each next 150 ms after the one before, each on a connection of
// its own that waits as the program does.
class Cambiador {
public:
    Cambiador(const QByteArray &fichero, const QByteArray &tabla, int veces)
    {
        m_hilo = std::thread([this, fichero, tabla, veces] {
            while (!m_parar && !m_empezar)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const QByteArray cambio = "UPDATE " + tabla + " SET rowid = rowid WHERE rowid = (SELECT min(rowid) FROM "
                                      + tabla + ")";
            for (int k = 0; k < veces && !m_parar; ++k) {
                for (int ms = 0; ms < (k == 0 ? 50 : 150) && !m_parar; ++ms)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (m_parar)
                    break;
                sqlite3 *c = nullptr;
                sqlite3_open_v2(fichero.constData(), &c, SQLITE_OPEN_READWRITE, nullptr);
                engine::registerCollations(c);   // the indexes on names sort as the program does
                sqlite3_busy_timeout(c, engine::Session::DefaultBusyLimit);
                if (sqlite3_exec(c, cambio.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++hechos;
                else
                    std::fprintf(stderr, "%s\n", sqlite3_errmsg(c));
                sqlite3_close(c);
            }
        });
    }
    ~Cambiador() { para(); }
    void empieza() { m_empezar = true; }
    void para()
    {
        m_parar = true;
        if (m_hilo.joinable())
            m_hilo.join();
    }
    std::atomic<int> hechos{0};

private:
    std::atomic<bool> m_empezar{false};
    std::atomic<bool> m_parar{false};
    std::thread m_hilo;
};

// One expense report's preview from its dialog to its last page (as
// previewFigures prints it), with another workstation writing meanwhile;
// then, on a second line: the rows, the longest hold of the report's own
// query and of a part (us), the parts, and the writer's attempts, failures
// and longest write (ms).
int runGastos(QApplication &app, const QString &folder, const QString &clave)
{
    openCompany(folder);
    const QByteArray fichero = dm1->alb->database().filePath().toUtf8();
    Retencion r;
    sqlite3_trace_v2(dm1->alb->database().handle(), SQLITE_TRACE_PROFILE, trazaretencion, &r);
    int filas = 0;
    {
        Tgrupfrasdlg d;
        d.show();
        app.processEvents();
        if (clave == u"gastosinmueble")
            d.setAgrupacion(1);
        if (clave == u"gastosconsolidado")
            d.vcons->setChecked(true);
        Escritor escritor(fichero);
        previewFigures(app, [&] { d.imprimirClick(); }, true);
        escritor.para();
        sqlite3_trace_v2(dm1->alb->database().handle(), 0, nullptr, nullptr);
        if (d.datos())
            filas = d.datos()->rowCount();
        std::printf("%d %lld %lld %d %d %d %lld %lld\n", filas, r.principal, r.parte, r.partes,
                    escritor.intentos.load(), escritor.fallos.load(), escritor.maximo.load(), r.lectura);
    }
    liberardm1();
    return 0;
}

// A range dialog or form 347 from its defaults to its report's last page
// (as previewFigures prints it), two other workstations writing meanwhile
// (one giving up after 300 ms of waiting, one waiting as the program does)
// and a third changing a row of the report's table cambios times while the
// report reads it; then, on a second line: the rows, the longest
// statement outside a transaction and the longest transaction (us), the
// reads of the rows from the first, the changes made, the notices that the
// data did not stand still, each writer's writes, failures and longest
// write (ms), each writer's failures at its commit (a read held the
// company past its wait; the rest waited for the other writer's write), and
// the processor time the longest transaction had (us).
int runPartes(QApplication &app, const QString &folder, const QString &clave, int cambios)
{
    openCompany(folder);
    const QByteArray fichero = dm1->alb->database().filePath().toUtf8();
    sqlite3 *conexion = dm1->alb->database().handle();
    for (const Dialogo &dl : dialogos()) {
        if (clave != QLatin1String(dl.clave))
            continue;
        std::unique_ptr<QDialog> d = abre(app, dl);
        auto *t = qobject_cast<TDlgFechasTipo *>(d.get());
        Retencion r;
        Escritor corto(fichero, 300);
        Escritor largo(fichero, engine::Session::instance().busyLimit());
        Cambiador cambia(fichero, dl.tabla, cambios);
        int avisos = 0;
        sqlite3_trace_v2(conexion, SQLITE_TRACE_PROFILE, trazaretencion, &r);
        sqlite3_busy_handler(conexion, esperabench, &r);
        previewFigures(app, [&] {
            cambia.empieza();
            if (auto *rango = qobject_cast<TDlgRango *>(d.get()))
                rango->imprimirClick();
            else if (t)
                t->imprimirClick();
        }, true, {}, &avisos);
        sqlite3_trace_v2(conexion, 0, nullptr, nullptr);
        sqlite3_busy_timeout(conexion, engine::Session::instance().busyLimit());
        cambia.para();
        corto.para();
        largo.para();
        // The rows read: the report's, or the invoices form 347 adds up.
        qint64 filas = 0;
        if (auto *rango = qobject_cast<TDlgRango *>(d.get()); rango && rango->datos())
            filas = rango->datos()->rowCount();
        else if (auto *libro = qobject_cast<Tsivarep *>(d.get()); libro && libro->datos())
            filas = libro->datos()->rowCount();
        else if (auto *hacienda = qobject_cast<Tsuprep *>(d.get())) {
            QDate desde, hasta;
            hacienda->fechas(desde, hasta);
            filas = dm1->alb->database()
                        .scalar(QStringLiteral("select count(*) from %1 where fecha >= ? and fecha <= ?")
                                    .arg(QLatin1String(dl.tabla)),
                                {desde, hasta})
                        .toLongLong();
        }
        std::printf("%lld %lld %lld %d %d %d %d %d %d %d %d %lld %d %d %lld\n", filas, r.suelta, r.lectura, r.lecturas,
                    cambia.hechos.load(), avisos, corto.intentos.load(), corto.fallos.load(), largo.intentos.load(),
                    largo.fallos.load(), int(corto.maximo.load()), largo.maximo.load(), corto.fallosfin.load(),
                    largo.fallosfin.load(), r.proceso);
    }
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

// The first n figures a measurement prints, run veces times, each the
// median of its runs (mediana(i)).
class Medianas {
public:
    Medianas(const QStringList &arguments, int n, int veces) : m_cifras(size_t(n))
    {
        for (int vez = 0; vez < veces; ++vez) {
            const QStringList v =
                measure(arguments).join(u' ').split(QRegularExpression(QStringLiteral("\\s+")));
            for (int i = 0; i < n; ++i)
                m_cifras[size_t(i)].push_back(v.value(i).toDouble());
        }
        for (std::vector<double> &c : m_cifras)
            std::sort(c.begin(), c.end());
    }
    double operator()(int i) const { return m_cifras[size_t(i)][m_cifras[size_t(i)].size() / 2]; }

private:
    std::vector<std::vector<double>> m_cifras;
};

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
    if (args.size() == 5 && args[1] == u"--dialogo")
        return runDialog(app, args[2], args[3], args[4] == u"final", args[4] == u"releer");
    if (args.size() == 4 && args[1] == u"--gastos")
        return runGastos(app, args[2], args[3]);
    if (args.size() == 5 && args[1] == u"--partes")
        return runPartes(app, args[2], args[3], args[4].toInt());
    if (args.size() == 5 && args[1] == u"--base") {
        const double ms = baseline(args[2], args[3], args[4]);
        std::printf("%.0f %.1f\n", ms, peakMb());
        return 0;
    }
    const int facturas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    // With a folder the company is kept there; a folder that holds one
    // already is measured again without writing it anew. With "pdf" after
    // the folder, the report to PDF and its baseline only; with "vista",
    // the issued-invoices previews only; with "rangos" (or "rangos-final",
    // or "rangos-releer"), every range dialog's preview only; with "compras" and a number (200000
    // when none), that many supplier invoices added to the company, and no
    // figures.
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
    // A program folder written beforehand (by alquileres_bench, say) is
    // measured as it is: the aliases pointed at it and its invoices counted.
    const QString escrita = dir.filePath(QStringLiteral("db") + demo::codigoempresa);
    if (!repetir && argc > 2 && QFileInfo::exists(QDir(escrita).filePath(engine::Database::databaseFileName()))) {
        s.activate();
        for (const auto &[alias, ruta] : {std::pair{aliasempresa, escrita},
                                          std::pair{aliascompartida, dir.filePath(QStringLiteral("db"))}}) {
            if (s.aliasExists(alias))
                s.modifyAlias(alias, {QStringLiteral("PATH=") + ruta});
            else
                s.addStandardAlias(alias, ruta);
        }
        s.saveConfig();
        auto db = engine::Database::open(escrita);
        QFile f(nota);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("%1\n%2\n")
                        .arg(escrita)
                        .arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM CABALB")).toInt())
                        .toUtf8());
    }
    if (QFileInfo::exists(nota)) {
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
    {
        // As the program opens the company: the indexes declared since it
        // was written are added first (once).
        QElapsedTimer t;
        t.start();
        const QStringList anadidos = tablas::completaindices(*engine::Database::open(carpetaempresa));
        if (!anadidos.isEmpty())
            std::printf("indexes added on opening the company: %s (%lld ms)\n", qPrintable(anadidos.join(u", ")),
                        qint64(t.elapsed()));
    }

    const QByteArray solo = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    if (solo == "compras") {
        // Fills the company with supplier invoices (and their payment plans
        // and payments) for the dialogs that read them; measures nothing.
        const int cuantas = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 200000;
        demo::Cantidades n;
        n.progreso = [](const QString &etapa, qint64 hecho, qint64 total) {
            std::fprintf(stderr, "%s %lld/%lld\n", qPrintable(etapa), hecho, total);
        };
        s.activate();
        QElapsedTimer t;
        t.start();
        const demo::Resultado r = demo::anadircompras(dir.path(), cuantas, n);
        std::printf("supplier invoices added: %d, payments: %d (%lld s)\n", r.facturasproveedor, r.pagos,
                    qint64(t.elapsed() / 1000));
        return 0;
    }
    if (solo == "gastos") {
        // The expense reports to their last page, three runs each, another
        // workstation writing meanwhile: the median of each figure.
        std::printf("expense reports, %d invoices, three runs each, a writer every 20 ms (300 ms limit): median\n",
                    escritas);
        std::printf("%-26s %8s %10s %8s %9s %10s %10s %10s %6s %8s %8s %10s\n", "dialog", "rows", "first ms",
                    "last ms", "ms/1000", "query ms", "part ms", "held ms", "parts", "writes", "failed",
                    "write ms");
        for (const char *clave : {"gastos", "gastosinmueble", "gastosconsolidado"}) {
            const Medianas mediana({QStringLiteral("--gastos"), dir.path(), QLatin1String(clave)}, 15, 3);
            const double filas = mediana(7);
            std::printf("%-26s %8.0f %10.0f %8.0f %9.1f %10.1f %10.1f %10.1f %6.0f %8.0f %8.0f %10.0f\n", clave,
                        filas, mediana(0), mediana(1), filas > 0 ? mediana(1) * 1000 / filas : 0.0,
                        mediana(8) / 1000, mediana(9) / 1000, mediana(14) / 1000, mediana(10), mediana(11),
                        mediana(12), mediana(13));
            std::fflush(stdout);
        }
        return 0;
    }
    if (solo == "partes") {
        // Every range report and form 347 to its last page, with two other
        // workstations writing and the report's table changed 0, 1, 2 and 5
        // times while it is read: the median of each figure over the runs
        // (one when not given); only the dialogs whose key begins as the
        // argument after it, when given.
        const int veces = argc > 4 ? std::max(1, QString::fromLocal8Bit(argv[4]).toInt()) : 1;
        std::printf("range reports and form 347, %d invoices, %d run(s) each (median); writers every 20 ms giving "
                    "up after 300 ms and after %d ms; the report's table changed during the read\n",
                    escritas, veces, engine::Session::instance().busyLimit());
        std::printf("%-34s %4s %5s %8s %9s %9s %8s %8s %8s %7s %9s %6s %7s %6s %5s %6s %6s %5s %6s %8s\n",
                    "report", "chg", "made", "rows", "first ms", "last ms", "ms/1000", "stmt ms", "held ms", "cpu ms",
                    "pause ms", "reads",
                    "notice", "w300", "fail", "commit", "wprog", "fail", "commit", "wprog ms");
        const QString solodialogo = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
        for (const Dialogo &dl : dialogos()) {
            if (!QLatin1String(dl.clave).startsWith(solodialogo))
                continue;
            for (const int cambios : {0, 1, 2, 5}) {
                const Medianas mediana({QStringLiteral("--partes"), dir.path(), QLatin1String(dl.clave),
                                        QString::number(cambios)},
                                       22, veces);
                const double filas = mediana(7);
                std::printf("%-34s %4d %5.0f %8.0f %9.0f %9.0f %8.1f %8.1f %8.1f %7.1f %9.0f %6.0f %7.0f %6.0f %5.0f "
                            "%6.0f %6.0f %5.0f %6.0f %8.0f\n",
                            dl.nombre, cambios, mediana(11), filas, mediana(0), mediana(1),
                            filas > 0 ? mediana(1) * 1000 / filas : 0.0, mediana(8) / 1000, mediana(9) / 1000,
                            mediana(21) / 1000, mediana(5), mediana(10), mediana(12), mediana(13), mediana(14), mediana(19), mediana(15),
                            mediana(16), mediana(20), mediana(18));
                std::fflush(stdout);
            }
        }
        return 0;
    }
    if (solo != "vista" && !solo.startsWith("rangos")) {
        const QStringList ours = measure({QStringLiteral("--informe"), dir.path()});
        const QStringList basel = measure({QStringLiteral("--base"), base, dir.filePath(QStringLiteral("base.pdf")),
                                        dir.filePath(QStringLiteral("rango.txt"))});
        const double oursMs = ours.value(0).toDouble();
        const double baseMs = basel.value(0).toDouble();
        std::printf("issued invoices: %d invoices, %s pages\n", escritas, qPrintable(ours.value(1)));
        std::printf("report to PDF     %8.0f ms   peak memory %6.0f MB   (query %s ms, pages laid out at %s ms)\n",
                    oursMs, ours.value(2).toDouble(), qPrintable(ours.value(3)), qPrintable(ours.value(4)));
        std::printf("baseline          %8.0f ms   peak memory %6.0f MB\n", baseMs, basel.value(1).toDouble());
        std::printf("ratio             %8.2f\n", baseMs > 0 ? oursMs / baseMs : 0.0);
    }
    if (solo == "pdf")
        return 0;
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
            if (solo.startsWith("rangos"))
                continue;
            const QStringList vista = measure({QStringLiteral("--vista"), dir.path(), modo, c});
            std::printf("preview, %-28s %s: first page %6.0f ms (painted %6.0f ms), company free %6.0f ms, last "
                        "of %s pages %6.0f ms, peak memory %4.0f MB, longest pause %4.0f ms\n",
                        qPrintable(c.isEmpty() ? QStringLiteral("every series") : QStringLiteral("tenant ") + c),
                        modo == u"antes" ? "columns as they stand" : "wide ranges in key order",
                        vista.value(0).toDouble(), vista.value(6).toDouble(), vista.value(4).toDouble(),
                        qPrintable(vista.value(2)),
                        vista.value(1).toDouble(), vista.value(3).toDouble(), vista.value(5).toDouble());
        }
    if (solo == "vista")
        return 0;
    // Every range dialog from its defaults, three runs each: the median of
    // each figure and, in brackets, its spread (highest less lowest).
    const bool releer = solo == "rangos-releer";
    const bool hastafinal = solo == "rangos-final" || releer;
    std::printf("\nrange dialogs, %d invoices, three runs each: median (spread)%s\n", escritas,
                releer       ? "; a row of the report's table changed by another program once the company is "
                               "free, so that the rows are read again from the first (the longest pause)"
                : hastafinal ? ""
                             : "; the preview closed once the company is free");
    std::printf("%-36s %16s %16s %16s %14s %14s\n", "dialog", "first page ms", "company free ms",
                hastafinal ? "last page ms" : "", "peak MB", "longest pause");
    for (const Dialogo &dl : dialogos()) {
        if (releer && !dl.tabla)
            continue;   // read at once, not in parts
        std::vector<std::vector<double>> cifras(7);
        for (int vez = 0; vez < 3; ++vez) {
            const QStringList v = measure({QStringLiteral("--dialogo"), dir.path(), QLatin1String(dl.clave),
                                           releer       ? QStringLiteral("releer")
                                           : hastafinal ? QStringLiteral("final")
                                                        : QStringLiteral("libre")});
            for (int i = 0; i < 7; ++i)
                cifras[size_t(i)].push_back(v.value(i).toDouble());
        }
        const auto cifra = [&](int i) {
            std::vector<double> &c = cifras[size_t(i)];
            std::sort(c.begin(), c.end());
            return QStringLiteral("%1 (%2)").arg(c[1], 0, 'f', i == 3 ? 1 : 0).arg(c[2] - c[0], 0, 'f', i == 3 ? 1 : 0);
        };
        std::printf("%-36s %16s %16s %16s %14s %14s\n", dl.nombre, qPrintable(cifra(0)), qPrintable(cifra(4)),
                    hastafinal ? qPrintable(cifra(1)) : "", qPrintable(cifra(3)), qPrintable(cifra(5)));
        std::fflush(stdout);
    }
    return 0;
}

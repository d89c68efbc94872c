// Output of prepared pages to printers and PDF files.
#include "printing/reportoutput.h"

#include "printing/pagepainter.h"
#include "printing/reportengine.h"

#include "forms/printdialog.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The property under which Qt's CUPS engine takes driver options as
// alternating names and values.
const auto cupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QPageLayout layoutFor(const PageSetup &page)
{
    QPageSize size;
    switch (page.paper) {
    case PaperSize::A4:
        size = QPageSize(QPageSize::A4);
        break;
    case PaperSize::Letter:
        size = QPageSize(QPageSize::Letter);
        break;
    case PaperSize::Custom:
        size = QPageSize(QSizeF(page.customWidth, page.customHeight), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
        break;
    }
    return QPageLayout(size, page.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QPrinter::PaperSource paperSourceForTray(int tray)
{
    // Bin codes 1 to 11 follow the paper-source order; 14 and 15 are the
    // cassette and the form source; anything else is the driver's own.
    if (tray >= 1 && tray <= 11)
        return QPrinter::PaperSource(tray - 1);
    if (tray == 14)
        return QPrinter::Cassette;
    if (tray == 15)
        return QPrinter::FormSource;
    return QPrinter::CustomSource;
}

// Qt's PDF engine (which CUPS printing goes through too) compresses each
// page through buffers of some megabytes that it frees again; with the C
// library's defaults every free gives the memory back to the system and the
// next page takes it again, page fault by page fault, which costs more than
// the drawing itself. Up to 64 MB freed at the top of the heap stays for the
// next page.
void keepPageBuffers()
{
#ifdef __GLIBC__
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

void paintAll(QPainter &painter, const PreparedReport &pages, const std::function<bool()> &newPage)
{
    keepPageBuffers();
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0 && !newPage())
            throw ReportError(QStringLiteral("No se pudo pasar a la página siguiente"));
        paintPage(painter, pages.pages[i]);
    }
}

} // namespace

void applyListingPaper(PageSetup &page, int paper, int width, int height)
{
    switch (paper) {
    case 0:
        page.paper = PaperSize::A4;
        break;
    case 1:
        page.paper = PaperSize::Letter;
        break;
    case 2:
        if (width > 0 && height > 0) {
            page.paper = PaperSize::Custom;
            page.customWidth = width;
            page.customHeight = height;
        }
        break;
    default:
        break;
    }
}

int printerIndex(const QString &printerName)
{
    if (printerName.isEmpty())
        return -1;
    return int(QPrinterInfo::availablePrinterNames().indexOf(printerName));
}

QString resolvePrinterName(const QString &printerName)
{
    if (printerIndex(printerName) >= 0)
        return printerName;
    return QPrinterInfo::defaultPrinterName();
}

QString inputSlotForTray(int tray)
{
    static const char *const names[] = {"Upper", "Lower", "Middle", "Manual", "Envelope",
        "EnvManual", "Auto", "Tractor", "SmallFormat", "LargeFormat", "LargeCapacity"};
    if (tray >= 1 && tray <= 11)
        return QString::fromLatin1(names[tray - 1]);
    if (tray == 14)
        return QStringLiteral("Cassette");
    if (tray == 15)
        return QStringLiteral("FormSource");
    return QString::number(tray);
}

void configurePrinter(QPrinter &printer, const PageSetup &page, const PrintSettings &settings)
{
    const QString name = resolvePrinterName(settings.printerName);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setCopyCount(std::max(1, settings.copies));
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(page));
    if (settings.useTray) {
        printer.setPaperSource(paperSourceForTray(settings.tray));
        QStringList options = printer.printEngine()->property(cupsOptionsKey).toStringList();
        const qsizetype at = options.indexOf(QStringLiteral("InputSlot"));
        if (at >= 0 && at % 2 == 0 && at + 1 < options.size())
            options[at + 1] = inputSlotForTray(settings.tray);
        else
            options << QStringLiteral("InputSlot") << inputSlotForTray(settings.tray);
        printer.printEngine()->setProperty(cupsOptionsKey, options);
    }
}

QString printerInputSlot(QPrinter &printer)
{
    const QStringList options = printer.printEngine()->property(cupsOptionsKey).toStringList();
    const qsizetype at = options.indexOf(QStringLiteral("InputSlot"));
    return at >= 0 && at + 1 < options.size() ? options[at + 1] : QString();
}

bool printPrepared(const PreparedReport &pages, const PrintSettings &settings, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer, pages.page, settings);
    printer.setDocName(pages.title);
    if (settings.showDialog && !runPrintDialog(printer, parent))
        return false;
    // With no printer installed the dialog runs all the same: it prints to a
    // PDF file.
    if (!ensurePrinterOutput(printer, parent))
        return false;
    // The print dialog puts its own paper list's size in place of a custom
    // one: the pages were laid out for the report's paper, which goes again.
    printer.setPageLayout(layoutFor(pages.page));
    if (pages.isEmpty())
        return true;
    // Engines that cannot make copies themselves get the pages again.
    const int passes = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("No se puede imprimir en la impresora \"%1\"").arg(printer.printerName()));
    for (int pass = 0; pass < passes; ++pass) {
        if (pass > 0 && !printer.newPage())
            throw ReportError(QStringLiteral("No se pudo pasar a la página siguiente"));
        paintAll(painter, pages, [&] { return printer.newPage(); });
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("La impresora \"%1\" no terminó el trabajo").arg(printer.printerName()));
    return true;
}

void writePdf(const PreparedReport &pages, const QString &fileName)
{
    QPdfWriter writer(fileName);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("nuvrarent"));
    writer.setTitle(pages.title);
    writer.setPageLayout(layoutFor(pages.page));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("No se puede crear el fichero \"%1\"").arg(QFileInfo(fileName).absoluteFilePath()));
    paintAll(painter, pages, [&] { return writer.newPage(); });
    if (!painter.end())
        throw ReportError(QStringLiteral("No se pudo escribir el fichero \"%1\"").arg(fileName));
}

void exportarpdf(Report &report, const QString &fileName)
{
    const PreparedReport pages = prepareReport(report);
    writePdf(pages, fileName);
}

bool printReport(Report &report, const PrintSettings &settings, QWidget *parent)
{
    const PreparedReport pages = prepareReport(report);
    return printPrepared(pages, settings, parent);
}

// Output of prepared pages: the printer (by name, copies, paper, tray) and
// PDF files with real text.
#pragma once

#include "printing/preparedreport.h"
#include "printing/report.h"

#include <QString>

class QPrinter;
class QWidget;

// How a report goes to the printer. Nothing of this is stored in a report
// file: callers take it from the print settings of the machine.
struct PrintSettings {
    QString printerName;               // empty or not installed: the default printer
    int copies = 1;
    bool useTray = false;              // feed from the tray below
    int tray = 0;                      // the paper bin code of the settings file
    bool showDialog = false;           // let the user confirm or change the printer first
};

// The listing paper of the print settings: 0 A4, 1 Letter, 2 a custom page
// of width x height mm (a size of 0 or less keeps the page as it was).
void applyListingPaper(PageSetup &page, int paper, int width, int height);

// Position of a printer in the list of installed printers, -1 when no
// installed printer has that name.
int printerIndex(const QString &printerName);

// The name of the printer a report goes to: the named one when installed,
// otherwise the default printer (empty when there is none).
QString resolvePrinterName(const QString &printerName);

// The input-slot name a paper bin code stands for ("Upper", "Lower",
// "Manual", ...; other codes as their number).
QString inputSlotForTray(int tray);

// Sets up a printer for a report: printer (resolved as above), copies, the
// report's paper and orientation with the whole sheet addressable, and, with
// useTray, the paper source and the printer's input-slot option.
void configurePrinter(QPrinter &printer, const PageSetup &page, const PrintSettings &settings);

// The input-slot option handed to the printer's driver, empty when none.
QString printerInputSlot(QPrinter &printer);

// Prints prepared pages. With showDialog, or with no printer installed, the
// print dialog runs first (it can print to a PDF file) and a cancelled dialog
// prints nothing (returns false). Raises NuvraError when there is nowhere to
// print or the printer cannot be opened.
bool printPrepared(const PreparedReport &pages, const PrintSettings &settings, QWidget *parent = nullptr);

// Writes prepared pages to a PDF file with real, searchable text. Raises
// ReportError when the file cannot be written.
void writePdf(const PreparedReport &pages, const QString &fileName);

// Prepares the report and writes it to a PDF file; the prepared pages are
// released afterwards on every path.
void exportarpdf(Report &report, const QString &fileName);

// Prepares the report and prints it with the given settings.
bool printReport(Report &report, const PrintSettings &settings, QWidget *parent = nullptr);

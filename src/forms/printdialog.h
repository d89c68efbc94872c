// The print dialog of the three programs: the print system's own dialog,
// which can always print to a PDF file, also where no printer is installed.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

// Whether printer has somewhere to print to: a printer of the print system,
// or the PDF file its dialog named.
bool printerHasOutput(const QPrinter &printer);

// Runs the print dialog on printer (title: its caption, empty for the
// dialog's own); true when the user accepted it.
bool runPrintDialog(QPrinter &printer, QWidget *parent, const QString &title = QString());

// The printer set-up: the same dialog, captioned title, whose accept button
// reads "Aceptar" (it chooses the printer and its settings, and prints
// nothing); true when the user accepted it.
bool runPrinterSetup(QPrinter &printer, QWidget *parent, const QString &title);

// Before printer is painted on: with nowhere to print (no printer installed
// and no file named yet) the print dialog runs, so that the user can print to
// a PDF file. False when the user cancelled it; raises NuvraError "No hay
// ninguna impresora instalada" when it still leaves nowhere to print.
bool ensurePrinterOutput(QPrinter &printer, QWidget *parent);

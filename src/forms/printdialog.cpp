#include "printdialog.h"

#include "common/errores.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>

bool printerHasOutput(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat)
        return !printer.printerName().isEmpty();
    return !printer.outputFileName().isEmpty();
}

bool runPrintDialog(QPrinter &printer, QWidget *parent, const QString &title)
{
    QPrintDialog dialog(&printer, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

bool runPrinterSetup(QPrinter &printer, QWidget *parent, const QString &title)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("Aceptar"));
        // The dialog's own accept first checks the output file as if it were
        // about to be written, and asks whether to overwrite one that
        // exists. The set-up writes nothing (the print itself asks for its
        // file again), so its Aceptar only takes the settings.
        QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QPrintDialog::accept);
    }
    return dialog.exec() == QDialog::Accepted;
}

bool ensurePrinterOutput(QPrinter &printer, QWidget *parent)
{
    if (printerHasOutput(printer))
        return true;
    if (!runPrintDialog(printer, parent))
        return false;
    if (!printerHasOutput(printer))
        throw NuvraError(QStringLiteral("No hay ninguna impresora instalada"));
    return true;
}

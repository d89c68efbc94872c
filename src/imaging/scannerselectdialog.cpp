// The scanner choice dialog.
#include "scannerselectdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ScannerSelectDialog::ScannerSelectDialog(const QList<ScannerDevice> &devices, const QString &current,
                                         QWidget *parent)
    : QDialog(parent), devices(devices), list(new QListWidget)
{
    list->setObjectName(QStringLiteral("deviceList"));
    // Rows are added in the order of devices, so a row number is also an index into devices, which
    // deviceName() relies on.
    for (const ScannerDevice &device : devices) {
        list->addItem(device.label());
        if (device.name == current)
            list->setCurrentRow(list->count() - 1);
    }
    // When current names no listed device, or is empty, the first device is preselected so that OK
    // picks something; with no devices no row is current.
    if (list->currentRow() < 0 && list->count() > 0)
        list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Seleccionar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Escáneres:")));
    layout->addWidget(list);
    layout->addWidget(buttons);
    setWindowTitle(QStringLiteral("Seleccionar escaner"));
    resize(420, 260);
}

QString ScannerSelectDialog::deviceName() const
{
    const int row = list->currentRow();
    // Row -1 (an empty list) or any row past devices gives an empty name rather than an
    // out-of-range read.
    return row >= 0 && row < devices.size() ? devices[row].name : QString();
}

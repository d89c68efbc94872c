// The scanner choice: a list of the devices SANE finds, OK and "Cancelar".
#pragma once

#include "scanner.h"

#include <QDialog>

class QListWidget;

class ScannerSelectDialog : public QDialog {
    Q_OBJECT
public:
    ScannerSelectDialog(const QList<ScannerDevice> &devices, const QString &current, QWidget *parent = nullptr);

    // The device chosen (valid after exec() returns Accepted).
    QString deviceName() const;

private:
    QList<ScannerDevice> devices;
    QListWidget *list;
};

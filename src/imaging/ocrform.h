// TOcrResultForm, the dialog that shows the lines read by OCR.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

class TOcrResultForm : public QDialog {
    Q_OBJECT
public:
    explicit TOcrResultForm(const QStringList &lines, QWidget *parent = nullptr);

    QPlainTextEdit *Memo;
};

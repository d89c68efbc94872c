// The OCR result dialog.
#include "ocrform.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TOcrResultForm::TOcrResultForm(const QStringList &lines, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    // The object names match those of the widgets, so the form and its memo can be found by name.
    setObjectName(QStringLiteral("OcrResultForm"));
    setWindowTitle(QStringLiteral("OCR Results"));
    Memo = new QPlainTextEdit;
    Memo->setObjectName(QStringLiteral("Memo"));
    // Without wrapping, each recognised line stays one row, matching the list passed in.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
    auto *close = new QPushButton(QStringLiteral("Cerrar"));
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setDefault(true);
    // Cerrar accepts the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the memo all the extra height.
    layout->addWidget(Memo, 1);
    layout->addLayout(buttons);
    resize(560, 380);
}

// The format change dialog.
#include "frmtform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the six exclusive format buttons in format-code order inside the "Formato" box, then the
// two check boxes and OK/Cancel. No button starts checked, so GetSelectedFormat reports true
// colour until the user picks one.
TFormatConversionForm::TFormatConversionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormatConversionForm"));
    setWindowTitle(QStringLiteral("Conversión"));
    // Index i of both arrays is format code i, from 0 (black and white) to 5 (true colour), and
    // FormatRB is read by that code. Captions pass through fromUtf8 and may carry an & mnemonic.
    const char *captions[6] = {"&Blanco y negro", "16 tonalidades de gris", "256 tonalidades de gris",
                               "16 colores",      "256 colores",            "&True Color"};
    const char *names[6] = {"BlackWhiteRB", "Gray16RB", "Gray256RB", "Color16RB", "Color256RB", "TrueColorRB"};
    auto *box = new QGroupBox(QStringLiteral("Formato"));
    auto *boxLayout = new QVBoxLayout(box);
    // The group belongs to the dialog and makes the six buttons exclusive, so at most one is
    // checked.
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        FormatRB[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        FormatRB[i]->setObjectName(QString::fromLatin1(names[i]));
        group->addButton(FormatRB[i]);
        boxLayout->addWidget(FormatRB[i]);
    }
    DitherCB = new QCheckBox(QStringLiteral("Dither"));
    DitherCB->setObjectName(QStringLiteral("DitherCB"));
    QuantizeCB = new QCheckBox(QStringLiteral("Cuantificar"));
    QuantizeCB->setObjectName(QStringLiteral("QuantizeCB"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(DitherCB);
    layout->addWidget(QuantizeCB);
    layout->addWidget(buttons);
}

void TFormatConversionForm::DisableCurrentFormat(ImageFormat format)
{
    // Only a masked code from 0 to 5 names a button. Any other value leaves every button enabled.
    const int code = int(format) & 0x7f;
    if (code >= 0 && code < 6)
        FormatRB[code]->setEnabled(false);
}

ImageFormat TFormatConversionForm::GetSelectedFormat() const
{
    // Only the first five buttons are checked here. A checked sixth button and no checked button
    // both fall through to true colour.
    for (int i = 0; i < 5; ++i)
        if (FormatRB[i]->isChecked())
            return ImageFormat(i);
    return ImageFormat::TrueColor;
}

bool TFormatConversionForm::dither() const
{
    return DitherCB->isChecked();
}

bool TFormatConversionForm::quantise() const
{
    return QuantizeCB->isChecked();
}

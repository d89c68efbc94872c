// TFormatConversionForm, the format change dialog of the image utility: the
// target format, "Dither" and "Cuantificar".
#pragma once

#include "graphic.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

class TFormatConversionForm : public QDialog {
    Q_OBJECT
public:
    explicit TFormatConversionForm(QWidget *parent = nullptr);

    // Disables the radio button of format, the image's own.
    void DisableCurrentFormat(ImageFormat format);
    // The first checked format; true colour also when none is checked.
    ImageFormat GetSelectedFormat() const;
    bool dither() const;
    bool quantise() const;

    QRadioButton *FormatRB[6]; // by format code
    QCheckBox *DitherCB;
    QCheckBox *QuantizeCB;
};

// TPrintOptionForm, the print option dialog of the image utility: the sizing
// mode and the width and height in inches the specific modes use.
#pragma once

#include "imageprinter.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class UpDown;

class TPrintOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintOptionForm(QWidget *parent = nullptr);

    // The mode of the checked button ("Página entera" when none is).
    PrintMode GetPrintMode() const;
    // The sizes typed, in inches; ImageError for text that is no number.
    double widthInches() const;
    double heightInches() const;

    QRadioButton *WholePageRB;
    QRadioButton *OriginalSizeRB;
    QRadioButton *FitToPageRB;
    QRadioButton *SpecificWidthRB;
    QRadioButton *SpecificHeightRB;
    QRadioButton *SpecificSizeRB;
    QLineEdit *WidthFld;
    QLineEdit *HeightFld;
    UpDown *WidthUpDown;
    UpDown *HeightUpDown;

private:
    // The width controls serve the width modes, the height ones the height modes.
    void RBClick();

    QLabel *widthLabel;
    QLabel *heightLabel;
};

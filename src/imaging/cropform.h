// TCropForm, the crop dialog of the image utility: the four margins to cut
// off, in pixels.
#pragma once

#include <QDialog>

class QLineEdit;

class TCropForm : public QDialog {
    Q_OBJECT
public:
    explicit TCropForm(QWidget *parent = nullptr);

    // The margins typed; each raises ImageError for text that is no integer.
    int left() const;
    int top() const;
    int right() const;
    int bottom() const;

    QLineEdit *LeftFld;
    QLineEdit *TopFld;
    QLineEdit *RightFld;
    QLineEdit *BottomFld;
};

// The integer in text; raises ImageError ("'x' no es un valor entero válido") otherwise.
int integerFrom(const QString &text);

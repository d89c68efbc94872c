// Tfeuro: the peseta/euro converter of the tools menu, the toolbar and F1:
// the amount due and the amount handed over in either currency, and the
// change in euros.
#pragma once

#include <QDialog>

class QLineEdit;

// value rounded to decimals places, halves to the even digit.
double redondeaeuro(int decimals, double value);

class Tfeuro : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(Tfeuro)
public:
    explicit Tfeuro(QWidget *parent = nullptr);
    ~Tfeuro() override;

    static constexpr double pesetas = 166.386;   // pesetas per euro

protected:
    void showEvent(QShowEvent *event) override;

private:
    void eChange();
    void pChange();
    void cambioChange();

    QLineEdit *e;    // euros due
    QLineEdit *p;    // pesetas due
    QLineEdit *e1;   // euros handed over
    QLineEdit *p1;   // pesetas handed over
    QLineEdit *e2;   // change, in euros
};

// The converter while it runs (the main window creates it for one modal run).
extern Tfeuro *feuro;

// Creates the converter into feuro, shows it modally and frees it.
void abrirconversor();

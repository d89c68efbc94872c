// Tdlgcalculanif: the check of the control character of a Spanish tax
// identifier (DNI or NIF, NIE, CIF), from the tools menu.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// True when the text is a valid identifier: blanks around it, lower case,
// "-" and "/" are ignored; then a DNI (eight digits and its letter), a NIE
// (X, Y or Z, seven digits and the letter of the number they form with 0, 1
// or 2 in front, or X, eight digits and their letter) or a CIF (a company
// letter, seven digits and the control digit or letter). Never raises.
bool compruebanif(const QString &texto);
// True when the first eight characters of texto are digits and its ninth is
// the DNI letter of the number they form.
bool letradni(const QString &texto);

class Tdlgcalculanif : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(Tdlgcalculanif)
public:
    explicit Tdlgcalculanif(QWidget *parent = nullptr);
    ~Tdlgcalculanif() override;

    void comprobarClick();

private:
    QLineEdit *nif;
    QPushButton *comprobar;
    QPushButton *salir;
};

// Tcalcinterdlg: the repayment table of a loan with constant monthly
// payments (French amortization), from the tools menu.
#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// One row of the table: a period and its amounts, none of them rounded.
struct Tinteres {
    int plazo = 0;             // period number, from 1
    double intereses = 0;      // interest of the period
    double cuota = 0;          // payment of the period (interest + principal repaid)
    double amortizado = 0;     // principal repaid in the period
    double pendiente = 0;      // principal outstanding after the period
};

// The rows of a loan of capital at tasa percent a year over meses monthly
// periods; empty when meses < 1 or when the arithmetic fails (a result that
// is not a finite number).
QList<Tinteres> tablaintereses(double capital, double tasa, int meses);

class Tcalcinterdlg : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(Tcalcinterdlg)
public:
    explicit Tcalcinterdlg(QWidget *parent = nullptr);
    ~Tcalcinterdlg() override;

    QTreeWidget *lista() const { return ListBox1; }

    void calcularClick();
    void borrarClick();

private:
    QLineEdit *capital;
    QLineEdit *interes;
    QLineEdit *anos;
    QPushButton *calcular;
    QPushButton *borrar;
    QTreeWidget *ListBox1;
};

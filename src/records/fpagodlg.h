// The payment-form record dialog: code, name, the kind of deferment and its
// parameters, the accounting account and the cash flag.
#pragma once

#include "dlgregistro.h"

#include <QString>
#include <QVariant>

class DBEdit;
class TCampoValidado;
class DBRadioGroup;
class DBCheckBox;

class Tdlgfpago : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgfpago(QWidget *parent = nullptr);
    ~Tdlgfpago() override;

    // Enables the parameter boxes of the type the record holds: "F" the
    // fixed amount and days, "P" the five percentages and their days, "Z"
    // the instalments and days; no type, every box.
    void aplicartipo();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void tipoClick();
    // Why the number of instalments may not stay; empty when it may.
    QString motivoplazos() const;

    DBRadioGroup *tipo;
    DBEdit *maplazado;
    DBEdit *mdias;
    DBEdit *mplazos;
    DBEdit *mapla[5];
    DBEdit *mdiasapla[5];
    DBEdit *contable;
    DBCheckBox *caja;
    TCampoValidado *m_plazos;   // the check of the instalments box
};

// The most instalments a payment form may give: thirty years of months.
constexpr int maximoplazos = 360;

// Why a payment form of type tipo may not have plazos instalments (the
// value of its Plazos field); empty when it may: a whole number from 1 to
// maximoplazos, or empty or 0 on a form of another type than "Z".
QString motivoplazos(const QString &tipo, const QVariant &plazos, const QString &tabla);

// Raises NuvraError when a schedule would have n instalments, n outside
// 1..maximoplazos.
void compruebaplazos(double n);

// The payment-form record dialog: code, name, the kind of deferment and its
// parameters, the accounting account and the cash flag.
#pragma once

#include "dlgregistro.h"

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
    // The number of instalments is empty or whole.
    bool plazosentero() const;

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

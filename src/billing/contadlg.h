// The accounting settings dialog: the subaccounts and prefixes the transfer
// to the accounting package and the subaccount codes are built on.
#pragma once

#include "shell/wnddatos.h"

class DBEdit;
class QLineEdit;

class Tdlgconta : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgconta(QWidget *parent = nullptr);
    ~Tdlgconta() override;
    Q_DISABLE_COPY(Tdlgconta)

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    DBEdit *campo(const QString &nombre);

    QLineEdit *clientes;     // the tenants' prefix, fixed
    DBEdit *proveedores;     // first field the user edits
};

// The main window's "Parametros contables": the dialog, modal.
void abrirparametroscontables();

// The own-accounts browse window (cash and bank accounts of the accounting
// plan), also the account picker (selcuenta).
#pragma once

#include "records/brwregistro.h"

class Tbrwcuent : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwcuent(QWidget *parent = nullptr);
    ~Tbrwcuent() override;
    Q_DISABLE_COPY(Tbrwcuent)

protected:
    void abrirficha() override;
};

// The account picker: clears selcuenta, runs Tbrwcuent as a picker and
// answers whether an account was picked (cta then stands on it).
bool elegircuenta();
// The main window's "Cuentas contables": the browse opener with its rights.
void abrirventanacuent();

// The tenant browse window, also the tenant picker (selcliente): new tenants
// take the company's next tenant number, and the current tenant's address
// block can be copied to the clipboard.
#pragma once

#include "brwregistro.h"

class QToolButton;

class Tbrwcli : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwcli(QWidget *parent = nullptr);
    ~Tbrwcli() override;

    bool nuevoClick() override;
    // A deleted tenant takes its documents and incidents with it.
    bool borrarClick() override;
    void copiarClick();

protected:
    void proponer() override;
    void abrirficha() override;

private:
    QToolButton *copiar;
};

// The supplier browse window, also the supplier picker (selproveedor).
#pragma once

#include "brwregistro.h"

class Tbrwprov : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwprov(QWidget *parent = nullptr);
    ~Tbrwprov() override;

protected:
    void proponer() override;
    void abrirficha() override;
};

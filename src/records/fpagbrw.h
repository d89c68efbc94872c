// The payment-form browse window, also the payment-form picker (selfpago).
#pragma once

#include "brwregistro.h"

class Tbrwfpag : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwfpag(QWidget *parent = nullptr);
    ~Tbrwfpag() override;

protected:
    void proponer() override;
    void abrirficha() override;
};

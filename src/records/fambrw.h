// The billing-concept browse window, also the concept picker (selconcepto).
#pragma once

#include "brwregistro.h"

class Tbrwfam : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwfam(QWidget *parent = nullptr);
    ~Tbrwfam() override;

protected:
    void abrirficha() override;
};

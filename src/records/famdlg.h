// The billing-concept record dialog: code, name, default price, accounting
// account and the VAT, IRPF and editable-text switches.
#pragma once

#include "dlgregistro.h"

class Tdlgfam : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgfam(QWidget *parent = nullptr);
    ~Tdlgfam() override;
};

// The own-account record dialog: code and name.
#pragma once

#include "records/dlgregistro.h"

class Tdlgcuent : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgcuent(QWidget *parent = nullptr);
    ~Tdlgcuent() override;
    Q_DISABLE_COPY(Tdlgcuent)
};

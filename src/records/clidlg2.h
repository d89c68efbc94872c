// The document dialog of the tenants' documents.
#pragma once

#include "documentodlg.h"

class Tdlgcli2 : public TDlgDocumento {
    Q_OBJECT
public:
    explicit Tdlgcli2(QWidget *parent = nullptr);
};

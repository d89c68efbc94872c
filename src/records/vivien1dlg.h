// The document dialog of the properties' documents.
#pragma once

#include "documentodlg.h"

class Tdlgvivien1 : public TDlgDocumento {
    Q_OBJECT
public:
    explicit Tdlgvivien1(QWidget *parent = nullptr);
};

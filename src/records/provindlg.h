// The record dialog of the provinces of the postal-code search.
#pragma once

#include "dlgpostal.h"

#include "shell/datos.h"

class Tdlgprovin : public TDlgPostal {
    Q_OBJECT
public:
    explicit Tdlgprovin(QWidget *parent = nullptr)
        : TDlgPostal(dm1->provin,
                     {QStringLiteral("Provincias"), QStringLiteral("IdProvincia"), QStringLiteral("Código"),
                      QStringLiteral("Provincia"), QStringLiteral("Nombre"), QStringLiteral(""), 5, 0},
                     parent)
    {
    }
};

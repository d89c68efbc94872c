// The record dialog of the streets of the postal-code search.
#pragma once

#include "dlgpostal.h"

#include "shell/datos.h"

class Tdlgcalles : public TDlgPostal {
    Q_OBJECT
public:
    explicit Tdlgcalles(QWidget *parent = nullptr)
        : TDlgPostal(dm1->calles,
                     {QStringLiteral("Callejero"), QStringLiteral("RefPueblo"), QStringLiteral("Población"),
                      QStringLiteral("Calle"), QStringLiteral("Calle"), QStringLiteral("Codigo"), 0, 0},
                     parent)
    {
    }
};

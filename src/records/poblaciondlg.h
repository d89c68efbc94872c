// The record dialog of the towns of the postal-code search.
#pragma once

#include "dlgpostal.h"

#include "shell/datos.h"

class Tdlgpoblacion : public TDlgPostal {
    Q_OBJECT
public:
    explicit Tdlgpoblacion(QWidget *parent = nullptr)
        : TDlgPostal(dm1->pueblos,
                     {QStringLiteral("Poblaciones"), QStringLiteral("RefProvincia"), QStringLiteral("C.Provincia"),
                      QStringLiteral("Pueblo"), QStringLiteral("Población"), QStringLiteral("Codigo"), 0, 5},
                     parent)
    {
    }
};

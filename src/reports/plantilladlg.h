// One document template: its code, the report file (picked in the report
// generator), its kind and its description.
#pragma once

#include "records/dlgregistro.h"

class DBEdit;
class DBRadioGroup;
class QToolButton;

class Tdlgplantilla : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgplantilla(QWidget *parent = nullptr);
    ~Tdlgplantilla() override;
    Q_DISABLE_COPY(Tdlgplantilla)

    // "Buscar plantilal": picks a report file in the report generator.
    void buscarClick();

    DBEdit *codigo;
    DBEdit *fichero;
    QToolButton *buscar;
    DBRadioGroup *tipo;
    DBEdit *nombre;

protected:
    bool FormCloseQuery() override;
};

// Hands a report file of the generator to the reports menu: a title and the
// file become an entry of one of three chapters of the menu's entries
// (infor1 of the shared folder).
#pragma once

#include "shell/wnddatos.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

class Tdlgdinf : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgdinf(QWidget *parent = nullptr);
    ~Tdlgdinf() override;
    Q_DISABLE_COPY(Tdlgdinf)

    // The menu chapter (PADRE) of each choice of " Informes ".
    static int capitulo(int eleccion);

    QGroupBox *RadioGroup1;
    QButtonGroup *informes;
    QLineEdit *titulo;
    QLineEdit *fichero;

protected:
    bool FormCloseQuery() override;

private:
    // Writes the entry; a refusal is told and answers false.
    bool grabar();
};

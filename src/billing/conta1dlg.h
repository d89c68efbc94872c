// The accounting link window ("Traspaso de datos a Contaplus"): its
// settings (date, switches, import folder, series) and one run of the link
// with its progress.
#pragma once

#include "enlacecontable.h"

#include "shell/wnddatos.h"

class DBDateEdit;
class DBEdit;
class QButtonGroup;
class QGroupBox;
class QLabel;

class Tdlgconta1 : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgconta1(QWidget *parent = nullptr);
    ~Tdlgconta1() override;
    Q_DISABLE_COPY(Tdlgconta1)

    void aceptarClick();
    // The options of a run as the window shows them.
    OpcionesEnlace opciones() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void avance(GrupoEnlace grupo, int total, int hechos);

    DBDateEdit *vhasta;
    QButtonGroup *gfecha;
    DBEdit *vruta;
    QButtonGroup *serie;
    QGroupBox *progreso;
    QLabel *cuenta[4];
    QLabel *hechos[4];
    bool m_mostrado = false;
};

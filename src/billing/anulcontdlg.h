// The undo of the accounting link ("Retroceso proceso contabilización"):
// the posted marks of the ticked groups dated in a range go back to "N".
#pragma once

#include "shell/wnddatos.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;

class Tdlganulconta : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlganulconta(QWidget *parent = nullptr);
    ~Tdlganulconta() override;
    Q_DISABLE_COPY(Tdlganulconta)

    void aceptarClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *vdesde;
    QDateEdit *vhasta;
    QCheckBox *fracli;
    QCheckBox *frapro;
    QCheckBox *cobros;
    QCheckBox *pagos;
    QProgressBar *barra;
    QLabel *Label2;
    QLabel *Label3;
    bool m_mostrado = false;
};

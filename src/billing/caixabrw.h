// The cash book: the movements of one day, money in and out against an own
// account or a tenant subaccount; new, edit, delete and the posted mark.
#pragma once

#include "shell/wndbrowers.h"

class QDateEdit;
class QToolButton;

class Tbrwcaixa : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwcaixa(QWidget *parent = nullptr);
    ~Tbrwcaixa() override;
    Q_DISABLE_COPY(Tbrwcaixa)

    void FormCreate() override;
    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void bestadoClick();
    // Shows the movements of another day.
    void mfechaChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *mfecha;
    QToolButton *bestado;
};

// Opens the cash book or brings it to the front.
void abrirventanacaixa();

// The contact browse window: three orders, the last one by contact type
// with a panel that limits the list to one type.
#pragma once

#include "brwregistro.h"

class QLineEdit;
class QToolBar;
class QToolButton;

class Tbrwcontacto : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwcontacto(QWidget *parent = nullptr);
    ~Tbrwcontacto() override;

    // The type panel's handlers.
    void buscartipoClick();
    void tipoExit();

protected:
    void aplicarorden(int entrada) override;
    void proponer() override;
    void abrirficha() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filtrartipo(double tipo);

    QToolBar *paneltipo;
    QLineEdit *tipo;
    QLineEdit *nombretipo;
    QToolButton *buscartipo;
};

// The concept line of a client invoice: the billing concept with its picker,
// quantity and price, and the rates the concept and the company give.
#pragma once

#include "lineafactura.h"

class QToolButton;

class Tdlgalb3 : public TDlgLineaFactura {
    Q_OBJECT
public:
    explicit Tdlgalb3(QWidget *parent = nullptr);
    ~Tdlgalb3() override;
    Q_DISABLE_COPY(Tdlgalb3)

protected:
    QWidget *primercontrol() const override;

private:
    // The concept found on leaving the reference: text, price and rates are
    // taken only when the reference changed since the editor opened.
    void aplicarconcepto();

    DBEdit *ref;
    QToolButton *bref;
    DBEdit *mconcepto;
    DBEdit *cantidad;
    DBEdit *precio;
};

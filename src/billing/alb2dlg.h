// The comment line of a client invoice: a free note that may carry a
// quantity, a price and rates typed by hand.
#pragma once

#include "lineafactura.h"

class DBMemo;

class Tdlgalb2 : public TDlgLineaFactura {
    Q_OBJECT
public:
    explicit Tdlgalb2(QWidget *parent = nullptr);
    ~Tdlgalb2() override;
    Q_DISABLE_COPY(Tdlgalb2)

protected:
    QWidget *primercontrol() const override;
    bool FormCloseQuery() override;

private:
    DBMemo *DBMemo1;
};

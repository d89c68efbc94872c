// The billing-line dialog of a property: the concept with its picker, the
// quantity and price, the rates the concept and the company give, and the
// amounts; saving it stores the property and its new totals with it.
#pragma once

#include "shell/wnddatos.h"

#include <QVariant>

class DBEdit;
class QToolButton;

class Tdlgalb1 : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgalb1(QWidget *parent = nullptr);
    ~Tdlgalb1() override;
    Q_DISABLE_COPY(Tdlgalb1)

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    // The concept found on leaving the reference: prices and rates apply
    // only when the reference changed since the dialog opened.
    void aplicarconcepto();

    DBEdit *ref;
    DBEdit *mconcepto;
    DBEdit *cantidad;
    QToolButton *bref;
    QVariant m_referencia;   // the line's reference when the dialog opened
    bool m_mostrado = false;
};

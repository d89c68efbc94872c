// The supplier record dialog: the supplier's own data on one styled page,
// its payment form and supplier type with their pickers, telephones, bank
// and accounting accounts, observations and a link to its web page.
#pragma once

#include "dlgregistro.h"

class DBEdit;
class DBMemo;
class QTabWidget;
class QToolButton;

class Tdlgpro : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgpro(QWidget *parent = nullptr);
    ~Tdlgpro() override;

    QTabWidget *paginas() const { return pc1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createGenerales();
    void webClick();

    QTabWidget *pc1;
    DBEdit *codigo;
    DBEdit *nombre;
    DBEdit *razonsocial;
    DBEdit *cif;
    DBEdit *web;
    QToolButton *bweb;
    DBEdit *fpago;
    QToolButton *bfpag;
    DBEdit *tipop;
    QToolButton *btipop;
    DBMemo *notas;
};

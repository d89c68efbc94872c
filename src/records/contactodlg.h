// The contact record dialog: the contact's data on one page without a tab,
// its contact type with the picker (none is allowed), telephones,
// observations and a link to its web page.
#pragma once

#include "dlgregistro.h"

class DBEdit;
class DBMemo;
class QTabWidget;
class QToolButton;

class Tdlgcontacto : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgcontacto(QWidget *parent = nullptr);
    ~Tdlgcontacto() override;

    QTabWidget *paginas() const { return pc1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createGenerales();
    void webClick();

    QTabWidget *pc1;
    DBEdit *codigo;
    DBEdit *nombre;
    DBEdit *cif;
    DBEdit *url;
    QToolButton *burl;
    DBEdit *tipoc;
    QToolButton *btipoc;
    DBMemo *notas;
};

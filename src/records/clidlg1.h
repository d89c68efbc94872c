// The tenant record dialog: the tenant's own data with its payment form,
// profession and nationality, notes, and the pages of the tenant's
// documents, incidents and issued invoices.
#pragma once

#include "dlgregistro.h"

#include <QList>

class DBEdit;
class DBGrid;
class DBRichEdit;
class TDetallesInquilino;
class QTabWidget;
class QToolButton;

class Tdlgcli1 : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgcli1(QWidget *parent = nullptr);
    ~Tdlgcli1() override;

    QTabWidget *paginas() const { return pc1; }

protected:
    // A new tenant is saved with the tenant counter in one transaction.
    bool FormCloseQuery() override;

private:
    QWidget *createGenerales();
    QWidget *createFacturas();

    QTabWidget *pc1;
    DBEdit *codigo;
    DBEdit *nombre;
    DBEdit *razonsocial;
    DBEdit *fpago;
    DBEdit *diapago;
    DBEdit *profesion;
    DBEdit *nacionalidad;
    QToolButton *bfpag;
    QToolButton *bprof;
    QToolButton *bnacio;
    DBRichEdit *notas;
    TDetallesInquilino *detalles;
    DBGrid *facturas;
    QList<QWidget *> m_orden;   // tab order of the header and the first page
};

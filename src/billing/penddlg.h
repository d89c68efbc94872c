// The pending-receipt dialog: one page edits the receipt, the other records
// a collection against it; the code chooses the page, there are no tabs.
#pragma once

#include "shell/wnddatos.h"

#include <QVariant>
#include <QVariantList>

class DBEdit;
class DBDateEdit;
class QStackedWidget;
class QWidget;

// The receipt a collection is for, as the collection dialog read it. Its
// number alone does not name it: a number freed by a collection in full or
// by the rebuild of an invoice's receipts goes to the next receipt written,
// so the receipt is the number together with what it was issued for.
struct ReciboACobrar {
    QVariant autonum;       // the receipt's key
    QVariantList emitido;   // the fields of camposrecibo(), as read
    double pendiente = 0;   // what it owed

    // The same receipt (what it owes aside).
    bool mismo(const ReciboACobrar &otro) const;
};

// The fields that, with the number, tell one receipt from another:
// series, invoice, invoice date, due date, amount, tenant and property.
QString camposrecibo();

// The current receipt of pen.
ReciboACobrar reciboactual();

class Tdlgpend : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgpend(QWidget *parent = nullptr);
    ~Tdlgpend() override;
    Q_DISABLE_COPY(Tdlgpend)

    // True when a collection is being recorded (page p2).
    bool cobrando() const;
    QStackedWidget *paginas() const { return paginasdlg; }

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    QWidget *createRecibo(bool activo);
    QWidget *createCobro();
    void enfocar();
    // A new receipt's due date and amount in words, when not given.
    void completarnuevo();

    QStackedWidget *paginasdlg;
    QWidget *p1;
    QWidget *p2;
    DBEdit *vcliente = nullptr;
    DBEdit *vvivienda = nullptr;
    DBDateEdit *vfechacob = nullptr;
    bool m_mostrado = false;
    ReciboACobrar m_recibo;   // the receipt being collected
};

// Records the collection being inserted in cob against the receipt given,
// in one transaction: the receipt found again by its number and what it was
// issued for (refused when another user collected it, deleted it or gave
// its number to another receipt, or changed what it owes, since it was
// read), the
// collection, the cash line when its payment form is a cash form, and the
// receipt reduced (or deleted when paid in full). On any failure nothing is
// stored, the collection is back in insert with its values and the receipt
// as it was, and the error is raised.
void registrarcobro(const ReciboACobrar &recibo);

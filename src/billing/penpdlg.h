// The pending payment dialog ("Pagos pendientes"): edits a pending payment
// (page p1) or, when a payment is being inserted, records the payment
// against the current pending payment (page p2).
#pragma once

#include "shell/wnddatos.h"

class DBEdit;
class QStackedWidget;
class QToolButton;

class Tdlgpenp : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgpenp(QWidget *parent = nullptr);
    ~Tdlgpenp() override;
    Q_DISABLE_COPY(Tdlgpenp)

    // True while recording a payment (page p2).
    bool espago() const { return m_pago; }
    void bproveedorClick();
    void bcuentaClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool FormCloseQuery() override;

private:
    QWidget *createPendiente(bool soloLectura);
    QWidget *createPago();
    void enfocar();

    QStackedWidget *paginas;
    QWidget *p1;
    QWidget *p2;
    DBEdit *proveedor = nullptr;
    QToolButton *bproveedor = nullptr;
    DBEdit *importe = nullptr;
    QWidget *fechapago = nullptr;
    DBEdit *contable = nullptr;
    QToolButton *bcuenta = nullptr;
    bool m_pago = false;        // recording a payment
    double m_clave = 0;         // Clave of the pending payment paid
    double m_pendiente = 0;     // what it owed when the dialog last read it
    bool m_mostrado = false;    // first show done
};

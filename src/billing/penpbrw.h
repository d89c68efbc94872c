// The pending payments browse ("Pagos pendientes"): what is still owed to
// suppliers, filtered by supplier with its balance; new and edited pending
// payments, their delete, paying one, and the payment history of a supplier.
#pragma once

#include <QDate>

#include "shell/wndbrowers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class Tbrwpenp : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwpenp(QWidget *parent = nullptr);
    ~Tbrwpenp() override;
    Q_DISABLE_COPY(Tbrwpenp)

    void FormCreate() override;

    // The balance: the pending amounts of the rows in the filter.
    void calculasaldo();
    QString saldotexto() const;

    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void cobrarClick();
    void historicoClick();
    // The supplier filter: leaving the box (false: refused), the picker,
    // "Todos los proveedores".
    bool codcliExit();
    void bproveedorClick();
    void todosClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createFiltro();
    bool derecho(const QString &letra) const;

    QWidget *pfiltro;
    QLineEdit *codcli;
    QLineEdit *nomcli;
    QPushButton *bproveedor;
    QPushButton *btodos;
    QPushButton *bhistorico;
    QToolButton *cobrar;
    QLabel *saldo;
    double m_proveedor = 0;     // supplier filter (0: none)
    bool m_mostrada = false;    // first show done
};

// Opens the pending payments browse or brings it to front; with lookup on it
// runs as a modal picker (an open one is lent for the pick and given back).
Tbrwpenp *abrirventanapenp(bool lookup = false);

// Puts dm1->cobp into insert with the payment of the whole pending amount of
// dm1->penp's current pending payment, dated fecha: what "Pagar" hands to the
// payment dialog.
void nuevopago(const QDate &fecha);

// The monthly rent run: for every tenant of a code range with a monthly
// amount, a pending receipt and a series A invoice of one line with the
// series counter, then the printed rent receipt.
#pragma once

#include "common/letras.h"
#include "shell/wnddatos.h"

#include <QDate>
#include <QString>

#include <memory>

namespace engine { class Table; }

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The rent of a run's tenants, one after another, with the run's own cursor
// on the receipts kept open from one to the next.
class CorridaAlquileres {
public:
    CorridaAlquileres();
    ~CorridaAlquileres();
    CorridaAlquileres(const CorridaAlquileres &) = delete;
    CorridaAlquileres &operator=(const CorridaAlquileres &) = delete;

    // The rows of one tenant's rent, in one transaction: the receipt (dated
    // and due fecharecibo, the concept cut to 25 characters, Acuenta, the
    // amount in words), the series A header under the counter's number (or
    // the next free one) with Base1 = Acuenta and the company's VAT and IRPF
    // rates, its single line at the rate that names Base1 (IVAN) and no IRPF,
    // and the counter. The counter and the receipt number are read in that
    // transaction, for every tenant. Returns the invoice number. Raises the
    // engine's error (everything rolled back) and NuvraError for a tenant
    // without a monthly amount.
    double facturar(double cliente, const QDate &fecharecibo, const QString &concepto, TLetras &letras);

private:
    std::unique_ptr<engine::Table> m_pen;
};

// The concept proposed for month 1..12: "ALQUILER MES DE " + the month's name.
QString conceptomes(int mes);

class Tdlggens : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlggens(QWidget *parent = nullptr);
    ~Tdlggens() override;
    Q_DISABLE_COPY(Tdlggens)

    // "Imprimir": the run over the range.
    void mgenerarClick();
    // The tenant pickers.
    void bsoc1Click();
    void bsoc2Click();

    TLetras Letras1;   // amounts in words of the receipts

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Leaving a tenant code: the tenant must exist; its name shows beside.
    bool codigoExit(QLineEdit *codigo, QLabel *nombre);
    void elegir(QLineEdit *codigo, QLabel *nombre);
    // Prints the receipt of invoice numero with the rent-receipt template.
    void imprimir(double numero, double cliente);

    QLineEdit *mcsoc1;
    QLabel *mnsoc1;
    QToolButton *bsoc1;
    QLineEdit *mcsoc2;
    QLabel *mnsoc2;
    QToolButton *bsoc2;
    QDateEdit *mfecha;
    QLineEdit *mcomen;
    QProgressBar *barra;
    QPushButton *mgenerar;
    bool m_mostrado = false;   // first show done
    bool m_enmarcha = false;   // the run is going on
};

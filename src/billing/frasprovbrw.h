// The supplier invoices browse ("Compras y gastos"): the invoices received
// from suppliers and creditors, filtered by property and by supplier, opened
// in their record dialog, copied, toggled between posted and not posted and
// deleted with their pending payments and payments.
#pragma once

#include "shell/wndbrowers.h"

class QLineEdit;
class QMenu;
class QPushButton;

class Tbrwfrasprov : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwfrasprov(QWidget *parent = nullptr);
    ~Tbrwfrasprov() override;
    Q_DISABLE_COPY(Tbrwfrasprov)

    void FormCreate() override;

    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void copiarClick();
    void contaClick();
    // The filter boxes: leaving them applies the filter (false: refused,
    // the focus goes back); the picker buttons; the two "all" buttons.
    bool codvExit();
    bool codprovExit();
    void bviviendaClick();
    void bproveedorClick();
    void todasviviendasClick();
    void todosproveedoresClick();

protected:
    void buscar(const QString &texto) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createFiltros();
    // Index and range of fpro for the filters in force.
    void aplicarfiltro();
    // Toggles Conta of the current invoice.
    void cambiarconta();
    void abrirficha();
    bool derecho(const QString &letra) const;

    QWidget *pfiltros;
    QLineEdit *codv;
    QLineEdit *nomv;
    QLineEdit *codprov;
    QLineEdit *nomprov;
    QPushButton *bvivienda;
    QPushButton *btodasviviendas;
    QPushButton *bproveedor;
    QPushButton *btodosproveedores;
    QToolButton *copiar;
    QToolButton *conta;
    QMenu *popup;
    double m_inmueble = 0;      // property filter (0: none)
    double m_proveedor = 0;     // supplier filter (0: none)
    bool m_mostrada = false;    // first show done
};

// Opens the supplier invoices browse or brings it to front; with lookup on
// it runs as a modal picker (an open one is lent for the pick and given
// back). Returns the window opened or fronted.
Tbrwfrasprov *abrirventanafrasprov(bool lookup = false);

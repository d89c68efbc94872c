// The record dialog of a supplier invoice ("Registro de compras y gastos"):
// who issued it, for which property and expense group, its VAT and
// surcharge bases, withholding, payment form and due date, its associated
// document; saving it writes its payment plan in the same transaction.
#pragma once

#include "pagos.h"

#include "shell/wnddatos.h"

#include <optional>

class DBCheckBox;
class DBDateEdit;
class DBEdit;
class DBLookupCombo;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class Tdlgfraprov : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgfraprov(QWidget *parent = nullptr);
    ~Tdlgfraprov() override;
    Q_DISABLE_COPY(Tdlgfraprov)

    // The pickers of the three lookup fields (F2 or the button).
    void bviviendaClick();
    void bproveedorClick();
    void bfpClick();
    // The associated document: choose a file, open it.
    void bdocaClick();
    void vdaaClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool FormCloseQuery() override;

private:
    QGroupBox *createCabecera();
    QGroupBox *createImportes();
    QGroupBox *createFormaPago();
    DBEdit *caja(const QString &campo, bool mayusculas = false);
    bool proveedorvalido();
    bool inmueblevalido();
    bool fpagovalido();
    // Rates are percentages and every amount, typed or computed, keeps to
    // the largest one; raises InvalidValue naming the box otherwise.
    void compruebaimportes();
    // Cuota Iva and Cuota Re of line k (1 to 3) from its base and rates.
    void calcularcuotas(int k);
    void grupoExit();

    QGroupBox *cabe;
    QGroupBox *importes;
    QGroupBox *fpago;
    QLineEdit *vorden;
    DBDateEdit *vfecha;
    DBEdit *vinmue;
    QToolButton *bvivien;
    DBEdit *vproveedor;
    QToolButton *bcli;
    DBEdit *vfactura;
    DBDateEdit *fechafra;
    DBLookupCombo *mgrupo;
    DBEdit *vdes;
    DBEdit *vdasociado;
    QPushButton *bdoca;
    QPushButton *vdaa;
    DBEdit *vcontable;
    DBCheckBox *vne;
    DBEdit *vbase[3];
    DBEdit *vporre[3];
    DBEdit *vcuota[3];
    DBEdit *vcuotare[3];
    DBEdit *vbaseexe;
    DBEdit *vpreten;
    DBEdit *vvfp;
    QToolButton *bfp;
    DBDateEdit *vto;
    DBCheckBox *mpend;

    bool m_nuevo = false;                      // a new invoice
    std::optional<ClaveFactura> m_apertura;    // supplier and number when opened
    bool m_mostrado = false;                   // first show done
};

// What the two line editors of a client invoice share: the line's values as
// they were when the editor opened, and the save of the line together with
// the header's bases in one transaction.
#pragma once

#include "facturacion.h"

#include "shell/wnddatos.h"

class DBEdit;
namespace engine { class Dataset; }

// The header of a client invoice (alb) may be stored: its IRPF rate is a
// percentage and its bases and total stay within the largest amount. Raises
// InvalidValue naming the box otherwise.
void compruebaimportesfactura(const engine::Dataset &alb);

class TDlgLineaFactura : public TWndDatos {
    Q_OBJECT
public:
    explicit TDlgLineaFactura(QWidget *parent = nullptr);
    ~TDlgLineaFactura() override;

protected:
    // OK: the line is stored and the header's bases follow its lines
    // (basesdelineas), all in one transaction, then the header is put back
    // into edit. A rate that names no base, or any failure, keeps the
    // editor open with the line and the header as they were. Cancel drops the
    // line's changes (a new line is discarded).
    bool FormCloseQuery() override;
    void showEvent(QShowEvent *event) override;

    // The line's values when the editor opened.
    void recordar();
    // The control that takes the focus when the editor opens and after a refusal.
    virtual QWidget *primercontrol() const = 0;

    // An edit box bound to a field of the line.
    static DBEdit *caja(const QString &campo, const QString &nombre, bool sololectura);

    ImporteLinea m_linea;     // remembered amount and rates
    QVariant m_referencia;    // remembered reference

private:
    bool m_mostrado = false;  // first show done
};

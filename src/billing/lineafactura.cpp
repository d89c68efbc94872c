/*
 * Edits one invoice line in the shared line table. On accept it stores the line and, in one
 * transaction, moves the line's amount in the header's bases from what it held at first show to
 * what it holds now. recordar takes that snapshot on first show. FormCloseQuery checks the values,
 * posts line and header, and on failure puts both back as they were and keeps the dialog open.
 */
#include "lineafactura.h"

#include "shell/datos.h"
#include "shell/estado.h"
#include "shell/globales.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QApplication>

// Checks the header's IRPF rate, each base and the total against the field limits. Errors name the
// matching screen box.
void compruebaimportesfactura(const engine::Dataset &alb)
{
    alb.fieldByName(QStringLiteral("Re1")).checkPercent(QStringLiteral("%IRPF"));
    static const char *const importes[][2] = {
        {"Base0", "Base exenta"}, {"Base1", "Base imponible"}, {"Base2", "Base IVA reducido"},
        {"Base3", "Base IVA superreducido"}, {"total", "TOTAL FACTURA"}};
    for (const auto &[campo, caja] : importes)
        alb.fieldByName(QLatin1String(campo)).checkAmount(QString::fromUtf8(caja));
}

TDlgLineaFactura::TDlgLineaFactura(QWidget *parent)
    : TWndDatos(parent)
{
    setTablaficha(dm1->lalb);
    setWindowTitle(QStringLiteral("Conceptos a facturar"));
}

TDlgLineaFactura::~TDlgLineaFactura() = default;

DBEdit *TDlgLineaFactura::caja(const QString &campo, const QString &nombre, bool sololectura)
{
    auto *e = new DBEdit(dm1->lalb, campo);
    e->setObjectName(nombre);
    // Read-only boxes also take no focus, so tabbing skips them.
    if (sololectura) {
        e->setDataReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

void TDlgLineaFactura::recordar()
{
    engine::Table *lalb = dm1->lalb;
    m_linea = importelinea(*lalb);
    m_referencia = lalb->fieldByName(QStringLiteral("Ref")).value();
}

void TDlgLineaFactura::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (m_mostrado)
        return;
    m_mostrado = true;
    recordar();
    if (QWidget *w = primercontrol())
        w->setFocus(Qt::OtherFocusReason);
}

bool TDlgLineaFactura::FormCloseQuery()
{
    engine::Table *lalb = dm1->lalb;
    engine::Table *alb = dm1->alb;
    // Any close other than accept drops the line's pending edit and lets the window close.
    if (resultadomodal() != QDialog::Accepted) {
        if (lalb->isEditing())
            lalb->cancel();
        return true;
    }
    const TiposBases tipos = tiposbases(*dm1->params);
    try {
        // What is still in a control goes into the line first.
        if (auto *e = qobject_cast<DBEdit *>(QApplication::focusWidget()))
            if (e->window() == this)
                e->updateRecord();
        // Computed amounts keep to the limit typed ones keep to.
        lalb->fieldByName(QStringLiteral("Irpf")).checkPercent(QStringLiteral("I.R.P.F %"));
        lalb->fieldByName(QStringLiteral("importe")).checkAmount(QStringLiteral("Importe"));
        const double iva = lalb->fieldByName(QStringLiteral("Iva")).asFloat();
        // A negative result from baseiva means the rate matches none of the company's bases. The
        // dialog stays open on the first control.
        if (baseiva(iva, tipos) < 0) {
            showMessage(mensajetipoiva(iva));
            if (QWidget *w = primercontrol())
                w->setFocus(Qt::OtherFocusReason);
            return false;
        }
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }

    const QString clavelinea = QStringLiteral("Serie;Albaran;Numlin");
    const QString clavecabecera = QStringLiteral("Serie;Albaran");
    // Both states are taken before anything is posted. tocado limits putting them back to failures
    // after the transaction has started.
    const Estado estadolinea(*lalb, clavelinea);
    const Estado estadocabecera(*alb, clavecabecera);
    bool tocado = false;
    try {
        engine::Transaction transaccion(lalb->database());
        tocado = true;
        lalb->post();
        // The bases change only once the line is stored.
        const ImporteLinea linea = importelinea(*lalb);
        if (!alb->isEditing())
            alb->edit();
        // The old amount recorded at first show and the new stored amount go to basesdelineas
        // together, so the header's bases follow the change.
        basesdelineas(*alb, tipos, m_linea, linea);
        ponertiposbases(*alb, *dm1->params);
        compruebaimportesfactura(*alb);
        alb->post();
        transaccion.commit();
    } catch (...) {
        if (tocado) {
            try {
                estadocabecera.reponer(*alb);
                estadolinea.reponer(*lalb);
            } catch (...) {
            }
        }
        Application::showException(std::current_exception());
        if (QWidget *w = primercontrol())
            w->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // After the commit the header is put back into edit. A failure here is shown, but the line
    // still counts as accepted.
    try {
        alb->edit();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    return true;
}

// Payables of supplier invoices: the payment plan a payment form gives for
// an invoice total, the writing of an invoice with its plan in one
// transaction, the registration numbers of new invoices, the delete of an
// invoice with its pending payments and payments, and the recording of a
// payment against a pending payment.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace engine { class Database; class Dataset; class Table; }

// The fields of a payment form (fpago.DB) that shape a plan.
struct FormaPagoPlan {
    QString tipo;                 // "P" percentages, "F" fixed amount, "Z" equal instalments
    double porcentaje[5] = {};    // Porcenapla1..5
    double diasporcentaje[5] = {};// Diasapla1..5
    double importefijo = 0;       // Importefijo
    double dias = 0;              // Dias between instalments
    double plazos = 0;            // Plazos

    // The payment form at the current row of fpago.
    static FormaPagoPlan de(const engine::Dataset &fpago);
};

// One pending payment of a plan.
struct PagoPlan {
    QDate vto;          // due date
    double importe = 0; // amount (also the pending amount)
    QString concepto;   // "FRA Nº :" + invoice number (or "FRA Nº: " + number)

    bool operator==(const PagoPlan &) const = default;
};

// The plan of an invoice of total total entered on fecha, numbered factura:
// - no usable form (nullopt): one payment of the total due on vto;
// - "P": a payment per percentage k that is not 0 (from the second on, only
//   with its days not 0), due fecha + its days, amount the percentage of the
//   total; the rows are independent, so percentages that do not add up to
//   100 leave the plan short or long;
// - "F" (fixed amount and days not 0): n = total / fixed amount rounded
//   halves to even; n - 1 payments of the fixed amount and a last one of
//   the rest, due every Dias days after fecha; a positive total that gives
//   n = 0 is one payment of the whole total due after Dias days;
// - "Z" (Plazos and days not 0): Plazos payments of total / Plazos, the
//   last one taking the rest, due every Dias days after fecha;
// - any other type: no payment.
// Amounts are rounded to cents, halves away from zero.
QList<PagoPlan> planpagos(const std::optional<FormaPagoPlan> &forma, double total,
                          const QDate &fecha, const QDate &vto, const QString &factura);

// The supplier and number under which an invoice files its pending payments
// and payments.
struct ClaveFactura {
    double proveedor = 0;
    QString factura;
    bool operator==(const ClaveFactura &) const = default;
};

// The registration number a new invoice takes: the highest Orden of
// FRAPROV.DB plus one (1 for an empty table). Call it inside the write
// transaction that stores the invoice, so that two users never take the
// same number.
double siguienteorden(engine::Database &database);

// Number of payments (cobrosp.db) filed under key.
int pagosfactura(engine::Database &database, const ClaveFactura &key);

// The payment plan of the stored invoice at the current row of fpro, written
// inside the caller's transaction. apertura: the key the invoice had when it
// was opened (nullopt for a new invoice). For an existing invoice with
// recorded payments the pending payments and payments stay as they are
// (re-filed under the invoice's new key when its supplier or number
// changed) and the answer is true; otherwise the old pending payments are
// deleted and, when Pagada is "N" and the number is not empty, the plan of
// the invoice's own payment form is written. Raises the engine's errors.
bool generarpagos(engine::Table &fpro, const std::optional<ClaveFactura> &apertura);

// Saves the invoice being edited or inserted in fpro together with its
// payment plan in one transaction; a new invoice takes its registration
// number inside it. On any error everything is rolled back, fpro is put
// back into edit (or insert) with the values it held, the error is shown
// and false is returned. conpagos: set when the invoice had payments and its
// plan was left as it was.
bool guardarfraprov(engine::Table &fpro, const std::optional<ClaveFactura> &apertura,
                    bool *conpagos = nullptr);

// Deletes the pending payments and the payments filed under key, inside the
// caller's transaction.
void borrarpendientes(engine::Database &database, const ClaveFactura &key);

class FilaElegida;

// Deletes the invoice at the current row of fpro with its pending payments
// and payments, all or nothing. With elegida (the invoice as the user chose
// it), refused when the row no longer is that invoice. Raises the engine's
// errors.
void borrarfraprov(engine::Table &fpro, const FilaElegida *elegida = nullptr);

// Copies the invoice at the current row of fpro as a new invoice with the
// next registration number: not its number, payment state, VAT flag,
// withholding, document, Ne or reference; Conta "N"; no payment plan.
// Returns the new number. Raises the engine's errors (nothing is stored).
double copiarfraprov(engine::Table &fpro);

// Records the payment being inserted in cobp against the pending payment
// whose Clave is clave in penp, in one transaction: the pending payment is
// found again by its key and refused when another user paid it, moved it to
// another invoice or changed what it owes since the dialog read pendiente;
// the payment is stored and the pending amount reduced by it (the pending
// payment deleted when they are equal). On any error everything is rolled
// back, cobp stays in insert with its values, penp is read again and stands
// on that pending payment while it is there (else on the one that followed
// it), the error is shown and false is returned.
bool pagarpendiente(engine::Table &cobp, engine::Table &penp, double clave, double pendiente);

// The pending payment whose Clave is clave is still filed under the supplier
// and invoice of the payment being inserted in cobp (false when it is gone).
bool mismafactura(engine::Table &cobp, double clave);

/*
 * Builds payment plans for supplier invoices and stores invoices, plans, payments and deletes
 * inside engine transactions. FormaPagoPlan::de reads a payment form, and planpagos turns it into
 * dated amounts. generarpagos takes these from the invoice row and appends them to Pendientep, and
 * guardarfraprov wraps the invoice post and generarpagos in one transaction. Invoices are tied to
 * Pendientep and cobrosp rows only by supplier and number, which condicion turns into SQL. On a
 * failed save, valores snapshots the edit buffer first and reponer rebuilds it after the rollback,
 * so the user keeps what was typed.
 */
#include "pagos.h"

#include "filaelegida.h"

#include "records/fpagodlg.h"

#include "shell/ventanas.h"

#include "common/errores.h"
#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "forms/application.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QList>
#include <QPair>

#include <cmath>

namespace {

// Concepto prefixes. conceptoalterno is used for the single payment without a form and for the
// third percentage row; conceptonormal is used everywhere else.
const QString conceptonormal = QStringLiteral("FRA Nº :");
const QString conceptoalterno = QStringLiteral("FRA Nº: ");
constexpr int anchoconcepto = 30;   // Pendientep.DB Concepto

// Rounds the amount to cents and cuts prefix plus number to anchoconcepto characters. For example,
// "FRA Nº :" is 8 characters, so only the first 22 characters of a 25-character number remain.
PagoPlan pago(const QDate &vto, long double importe, const QString &concepto, const QString &factura)
{
    return {vto, redondea(2, importe), (concepto + factura).left(anchoconcepto)};
}

// Days of a payment form as a whole number of days.
qint64 dias(double valor)
{
    // Truncation goes toward zero: 30.9 days gives 30 and -2.5 gives -2.
    return qint64(std::trunc(valor));
}

// The condition on the supplier and invoice number of the pending-payment
// and payment tables; an empty number also matches rows that hold none.
QPair<QString, QVariantList> condicion(const ClaveFactura &key)
{
    // In SQL a NULL Factura never equals '', hence the explicit IS NULL test. This branch binds
    // one parameter and the other binds two.
    if (key.factura.isEmpty())
        return {QStringLiteral("Proveedor = ? AND (Factura IS NULL OR Factura = '')"), {key.proveedor}};
    return {QStringLiteral("Proveedor = ? AND Factura = ?"), {key.proveedor, key.factura}};
}

ClaveFactura clavede(const engine::Dataset &fpro)
{
    return {fpro.fieldByName(QStringLiteral("PROVEEDOR")).asFloat(),
            fpro.fieldByName(QStringLiteral("FACTURA")).asString()};
}

// The stored values of the record in the edit buffer, to put them back after
// a rollback.
QList<QPair<QString, QVariant>> valores(const engine::Dataset &d)
{
    // Fields that are not stored, and AutoInc fields, are skipped, so reponer never writes a value
    // the table assigns itself.
    QList<QPair<QString, QVariant>> lista;
    for (const auto &f : d.fields())
        if (f->def().isStored() && f->def().type != engine::FieldType::AutoInc)
            lista.append({f->name(), f->value()});
    return lista;
}

// After a rolled-back save: the dataset back in insert (nuevo) or in edit
// on its row, holding the values it held.
void reponer(engine::Table &tabla, bool nuevo, const QString &campoclave, const QVariant &clave,
             const QList<QPair<QString, QVariant>> &lista)
{
    // While the dataset is still editing, its buffer keeps the user's values. Only a new row's key
    // is put back, which undoes the Orden that guardarfraprov set inside the rolled-back
    // transaction.
    if (tabla.isEditing()) {
        if (nuevo && !campoclave.isEmpty())
            tabla.fieldByName(campoclave).setValue(clave);
        return;
    }
    // Otherwise the table is reread after the rollback. A new row is appended blank, and an
    // existing row is found again by its key. If that row is gone, the table is left browsing with
    // nothing restored.
    tabla.refresh();
    if (nuevo) {
        tabla.append();
    } else {
        if (!tabla.locate(campoclave, clave))
            return;
        tabla.edit();
    }
    for (const auto &[nombre, valor] : lista)
        if (nuevo || nombre.compare(campoclave, Qt::CaseInsensitive) != 0)
            tabla.fieldByName(nombre).setValue(valor);
    if (nuevo && !campoclave.isEmpty())
        tabla.fieldByName(campoclave).setValue(clave);
}

} // namespace

FormaPagoPlan FormaPagoPlan::de(const engine::Dataset &fpago)
{
    FormaPagoPlan f;
    f.tipo = fpago.fieldByName(QStringLiteral("Tipo")).asString();
    // Porcenapla1..5 and Diasapla1..5 fill array indexes 0..4.
    for (int k = 0; k < 5; ++k) {
        f.porcentaje[k] = fpago.fieldByName(QStringLiteral("Porcenapla%1").arg(k + 1)).asFloat();
        f.diasporcentaje[k] = fpago.fieldByName(QStringLiteral("Diasapla%1").arg(k + 1)).asFloat();
    }
    f.importefijo = fpago.fieldByName(QStringLiteral("Importefijo")).asFloat();
    f.dias = fpago.fieldByName(QStringLiteral("Dias")).asFloat();
    f.plazos = fpago.fieldByName(QStringLiteral("Plazos")).asFloat();
    return f;
}

QList<PagoPlan> planpagos(const std::optional<FormaPagoPlan> &forma, double total,
                          const QDate &fecha, const QDate &vto, const QString &factura)
{
    QList<PagoPlan> plan;
    if (!forma) {
        plan << pago(vto, total, conceptoalterno, factura);
        return plan;
    }
    const FormaPagoPlan &f = *forma;
    // Example: total 1000, percentages 50 and 50, days 0 and 30. The first row skips the days
    // test, so it gives 500 due on fecha; the second gives 500 due on fecha + 30.
    if (f.tipo == QLatin1String("P")) {
        for (int k = 0; k < 5; ++k) {
            if (f.porcentaje[k] == 0 || (k > 0 && f.diasporcentaje[k] == 0))
                continue;
            plan << pago(fecha.addDays(dias(f.diasporcentaje[k])),
                         (long double)total * f.porcentaje[k] / 100,
                         k == 2 ? conceptoalterno : conceptonormal, factura);
        }
    } else if (f.tipo == QLatin1String("F")) {
        // Either value at zero yields an empty plan and avoids the division below.
        if (f.importefijo == 0 || f.dias == 0)
            return plan;
        const long double q = (long double)total / f.importefijo;
        // Example: total 240, fixed amount 100, so q is 2.4 and n is 2. The first payment is 240 /
        // 2.4 = 100 due fecha + Dias, and the last is 140 due fecha + 2·Dias.
        const qint64 n = qint64(redondeapar(0, q));
        // Example: total 40 with fixed amount 100 gives q = 0.4 and n = 0, so one payment of 40 is
        // due after Dias. A zero or negative total gives an empty plan.
        if (n <= 0) {
            // A total below half the fixed amount is still owed.
            if (total > 0)
                plan << pago(fecha.addDays(dias(f.dias)), total, conceptonormal, factura);
            return plan;
        }
        compruebaplazos(double(n));
        long double suma = 0;
        for (qint64 i = 1; i <= n; ++i) {
            const QDate vence = fecha.addDays(dias(f.dias) * i);
            if (i < n) {
                // suma adds up the rounded amounts, so the last payment, total − suma, absorbs the
                // cent differences of the earlier ones.
                const double importe = redondea(2, total / q);
                suma += importe;
                plan << pago(vence, importe, conceptonormal, factura);
            } else {
                plan << pago(vence, total - suma, conceptonormal, factura);
            }
        }
    } else if (f.tipo == QLatin1String("Z")) {
        compruebaplazos(f.plazos);
        if (f.dias == 0)
            return plan;
        const qint64 n = qint64(std::trunc(f.plazos));
        long double suma = 0;
        for (qint64 v = 1; v <= n; ++v) {
            const QDate vence = fecha.addDays(dias(f.dias) * v);
            // The last payment takes the rest when Plazos is whole. Example: total 100 and Plazos
            // 3 give 33.33, 33.33, 33.34.
            if (double(v) != f.plazos) {
                const double importe = redondea(2, (long double)total / f.plazos);
                suma += importe;
                plan << pago(vence, importe, conceptonormal, factura);
            } else {
                plan << pago(vence, total - suma, conceptonormal, factura);
            }
        }
    }
    return plan;
}

double siguienteorden(engine::Database &database)
{
    const QVariant ultimo = database.scalar(QStringLiteral("SELECT MAX(Orden) FROM FRAPROV"));
    // An empty table gives NULL and so 1. Otherwise any fraction of the maximum is dropped before
    // adding 1, so a maximum of 57 gives 58.
    return ultimo.isNull() ? 1 : std::floor(ultimo.toDouble()) + 1;
}

int pagosfactura(engine::Database &database, const ClaveFactura &key)
{
    const auto [donde, valores] = condicion(key);
    // Only cobrosp is counted, matched with the same condition that the deletes and re-filing use.
    return database.scalar(QStringLiteral("SELECT COUNT(*) FROM cobrosp WHERE ") + donde, valores).toInt();
}

void borrarpendientes(engine::Database &database, const ClaveFactura &key)
{
    const auto [donde, valores] = condicion(key);
    // Both deletes run in the caller's transaction, pending payments first.
    database.execute(QStringLiteral("DELETE FROM Pendientep WHERE ") + donde, valores);
    database.execute(QStringLiteral("DELETE FROM cobrosp WHERE ") + donde, valores);
}

bool generarpagos(engine::Table &fpro, const std::optional<ClaveFactura> &apertura)
{
    engine::Database &database = fpro.database();
    const ClaveFactura actual = clavede(fpro);
    if (apertura) {
        if (pagosfactura(database, *apertura) > 0) {
            // Money already paid is never thrown away: the plan and its
            // payments stay, filed under the invoice's key as it is now.
            if (!(*apertura == actual)) {
                const auto [donde, valores] = condicion(*apertura);
                // An empty new number is stored as NULL, which condicion's empty-number test still
                // matches. The SET values come first, matching the order of the ? placeholders.
                const QVariantList nuevos = {actual.proveedor,
                                             actual.factura.isEmpty() ? QVariant() : QVariant(actual.factura)};
                for (const char *tabla : {"Pendientep", "cobrosp"})
                    database.execute(QStringLiteral("UPDATE %1 SET Proveedor = ?, Factura = ? WHERE ")
                                             .arg(QLatin1String(tabla)) + donde,
                                     nuevos + valores);
            }
            return true;
        }
        // With no recorded payments, the old pending payments are dropped so that a fresh plan can
        // replace them.
        const auto [donde, valores] = condicion(*apertura);
        database.execute(QStringLiteral("DELETE FROM Pendientep WHERE ") + donde, valores);
    }
    // A paid invoice, or one without a number, gets no plan; for an existing invoice, its old
    // pending payments are already deleted by this point.
    if (fpro.fieldByName(QStringLiteral("Pagada")).asString() != QLatin1String("N") || actual.factura.isEmpty())
        return false;

    // The invoice's own payment form, usable when it and the supplier exist.
    std::optional<FormaPagoPlan> forma;
    // With Fpago 0, an unknown supplier or a form code that is not found, forma stays empty.
    // planpagos then gives one payment of totalfra due on Vto.
    const double fpago = fpro.fieldByName(QStringLiteral("Fpago")).asFloat();
    if (fpago != 0) {
        engine::Table formas;
        formas.setDatabaseName(fpro.databaseName());
        formas.setTableName(QStringLiteral("fpago.DB"));
        formas.open();
        const bool proveedor = database.scalar(QStringLiteral("SELECT COUNT(*) FROM proveedo WHERE CODIGO = ?"),
                                               {actual.proveedor}).toInt() > 0;
        if (proveedor && formas.locate(QStringLiteral("Codigo"), fpago))
            forma = FormaPagoPlan::de(formas);
    }
    const QDate fecha = fpro.fieldByName(QStringLiteral("Fecha")).asDate();
    const QList<PagoPlan> plan = planpagos(forma, fpro.fieldByName(QStringLiteral("totalfra")).asFloat(), fecha,
                                           fpro.fieldByName(QStringLiteral("Vto")).asDate(), actual.factura);
    // An empty plan, such as an unknown type or a zero Dias, writes nothing.
    if (plan.isEmpty())
        return false;
    engine::Table penp;
    penp.setObjectName(QStringLiteral("penp"));
    penp.setDatabaseName(fpro.databaseName());
    penp.setTableName(QStringLiteral("Pendientep.DB"));
    penp.open();
    // Each plan row is appended and posted on its own, with Importe and Pendiente equal. Invalid
    // dates are stored as null.
    for (const PagoPlan &p : plan) {
        penp.append();
        penp.fieldByName(QStringLiteral("Proveedor")).setAsFloat(actual.proveedor);
        penp.fieldByName(QStringLiteral("Fechafac")).setValue(fecha.isValid() ? QVariant(fecha) : QVariant());
        penp.fieldByName(QStringLiteral("Concepto")).setAsString(p.concepto);
        penp.fieldByName(QStringLiteral("Factura")).setAsString(actual.factura);
        penp.fieldByName(QStringLiteral("Vto")).setValue(p.vto.isValid() ? QVariant(p.vto) : QVariant());
        penp.fieldByName(QStringLiteral("Importe")).setAsFloat(p.importe);
        penp.fieldByName(QStringLiteral("Pendiente")).setAsFloat(p.importe);
        penp.post();
    }
    // Only the kept-payments path above returns true; writing a plan, or writing none, returns
    // false.
    return false;
}

bool guardarfraprov(engine::Table &fpro, const std::optional<ClaveFactura> &apertura, bool *conpagos)
{
    // The state, Orden and stored values are captured before the transaction, because post and the
    // numbering change them.
    const bool nuevo = fpro.state() == engine::DatasetState::Insert;
    const QVariant orden = fpro.fieldByName(QStringLiteral("Orden")).value();
    const auto antes = valores(fpro);
    bool pagados = false;
    bool ok = false;
    try {
        engine::Transaction transaccion(fpro.database());
        if (nuevo)
            fpro.fieldByName(QStringLiteral("Orden")).setAsFloat(siguienteorden(fpro.database()));
        fpro.post();
        pagados = generarpagos(fpro, apertura);
        transaccion.commit();
        ok = true;
    } catch (...) {
        // The transaction is over: the user may be told.
        Application::showException(std::current_exception());
    }
    // True only when the commit succeeded and generarpagos kept existing payments; false after any
    // failure.
    if (conpagos)
        *conpagos = pagados && ok;
    if (ok)
        return true;
    try {
        // A failure while restoring is shown as well, and the result is still false.
        reponer(fpro, nuevo, QStringLiteral("Orden"), orden, antes);
    } catch (...) {
        Application::showException(std::current_exception());
    }
    return false;
}

void borrarfraprov(engine::Table &fpro, const FilaElegida *elegida)
{
    engine::Database &database = fpro.database();
    // The key of the invoice the user chose, not of one a re-read put there.
    fpro.checkCurrentRecord();
    const ClaveFactura key = clavede(fpro);
    {
        engine::Transaction transaccion(database);
        // The check runs inside the transaction, before either delete.
        if (elegida)
            elegida->comprobar();
        // Pending payments and payments go first and the invoice row last, all under the single
        // commit below.
        borrarpendientes(database, key);
        fpro.deleteRecord();
        transaccion.commit();
    }
}

double copiarfraprov(engine::Table &fpro)
{
    // The only fields copied; every other field stays as append leaves it, except Orden and Conta,
    // which are set below.
    static const char *const copiados[] = {
        "Fecha", "Fechafra", "Vto", "Grupo", "Nompro", "Nomgrupo", "Serie", "PROVEEDOR",
        "Iva1", "Iva2", "Iva3", "Re1", "Re2", "Re3", "Base1", "Base2", "Base3",
        "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1", "Cuotar2", "Cuotar3", "Fpago", "Des",
        "Inmueble", "Contable", "Baseexe"};
    // A separate table object on the same table lets fpro keep its row and state while the copy is
    // appended.
    engine::Table fpro1;
    fpro1.setObjectName(QStringLiteral("fpro1"));
    fpro1.setDatabaseName(fpro.databaseName());
    fpro1.setTableName(fpro.tableName());
    fpro1.open();
    double orden = 0;
    {
        engine::Transaction transaccion(fpro.database());
        // The number is taken inside the write transaction that stores the copy.
        orden = siguienteorden(fpro.database());
        fpro1.append();
        fpro1.fieldByName(QStringLiteral("Orden")).setAsFloat(orden);
        for (const char *campo : copiados)
            fpro1.fieldByName(QLatin1String(campo)).setValue(fpro.fieldByName(QLatin1String(campo)).value());
        // A copy is a new document: it has not been sent to the accounts.
        fpro1.fieldByName(QStringLiteral("Conta")).setAsString(QStringLiteral("N"));
        fpro1.post();
        transaccion.commit();
    }
    return orden;
}

bool mismafactura(engine::Table &cobp, double clave)
{
    // The comparison yields 1 when supplier and number match, with a NULL number compared as ''.
    // When the Clave has no row, the result does not convert to 1, so the answer is false.
    return cobp.database()
        .scalar(QStringLiteral("SELECT Proveedor = ? AND COALESCE(Factura, '') = ? FROM Pendientep WHERE Clave = ?"),
                {cobp.fieldByName(QStringLiteral("Proveedor")).asFloat(),
                 cobp.fieldByName(QStringLiteral("Factura")).asString(), clave})
        .toInt() == 1;
}

bool pagarpendiente(engine::Table &cobp, engine::Table &penp, double clave, double visto)
{
    const auto antes = valores(cobp);
    bool ok = false;
    try {
        engine::Transaction transaccion(cobp.database());
        // The amount of the payment being inserted, to be subtracted from what is pending.
        const double importe = cobp.fieldByName(QStringLiteral("Importe")).asFloat();
        // Again under the writer turn: another user may have paid all or
        // part of it since the dialog opened; read from the table itself, not
        // from what a cursor may still hold.
        const QVariant ahora = cobp.database().scalar(
            QStringLiteral("SELECT Pendiente FROM Pendientep WHERE Clave = ?"), {clave});
        // An invalid result is taken as meaning that no row holds that Clave.
        if (!ahora.isValid())
            throw NuvraError(QStringLiteral("El pago pendiente ya no existe: otro usuario lo ha pagado o borrado"));
        // The payment is filed under the invoice the pending payment had when
        // shown; saved again under another number, it is no longer that one.
        if (!mismafactura(cobp, clave))
            throw NuvraError(QStringLiteral("El pago pendiente ya no es el que se mostraba: otro usuario lo ha "
                                            "cambiado"));
        const double pendiente = ahora.toDouble();
        // Compared in cents, so 120.00 shown against 120.004 stored passes. 120.00 against 80.00
        // is refused, and the message gives the new amount.
        if (redondea(2, pendiente) != redondea(2, visto))
            throw NuvraError(QStringLiteral("El pago pendiente ha cambiado: otro usuario ha pagado parte de él "
                                            "y ahora quedan %1 pendientes")
                                 .arg(formatFloat(QStringLiteral("#,0.00"), pendiente)));
        // penp must stand on that row for the edit or delete below.
        if (!penp.locate(QStringLiteral("Clave"), clave))
            throw NuvraError(QStringLiteral("El pago pendiente ya no existe: otro usuario lo ha pagado o borrado"));
        // The payment is posted before the pending row changes, inside the same transaction.
        cobp.post();
        // Example: pending 120.00 and payment 50.00 leave 70.00. A payment equal in cents to the
        // pending amount deletes the row.
        if (redondea(2, pendiente) != redondea(2, importe)) {
            penp.edit();
            penp.fieldByName(QStringLiteral("Pendiente")).setAsFloat(redondea(2, (long double)pendiente - importe));
            penp.post();
        } else {
            penp.deleteRecord();
        }
        transaccion.commit();
        ok = true;
    } catch (...) {
        // An edit left open on penp is cancelled before the error is shown.
        if (penp.isEditing())
            penp.cancel();
        Application::showException(std::current_exception());
    }
    if (ok)
        return true;
    try {
        // After the rollback penp is brought back to the pending payment by its key. reponer,
        // called with no key field, then puts cobp back into insert with every stored value the
        // user had entered.
        trasrechazo(&penp);
        penp.locate(QStringLiteral("Clave"), clave);
        reponer(cobp, true, QString(), QVariant(), antes);
    } catch (...) {
        Application::showException(std::current_exception());
    }
    return false;
}

// The pending receipts of a client invoice: the schedule its tenant's
// payment form gives, the move of each due date to the tenant's payment
// day, the texts of a receipt, and the rebuild of the receipts of a stored
// invoice.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

class TLetras;
namespace engine { class Dataset; }

// A payment form (fpago.DB) as the schedule reads it.
struct FormaPago {
    QString tipo;                 // "P" percentages, "F" fixed amount, "Z" equal instalments
    bool caja = false;            // Caja "S": a cash form, one receipt for the whole total
    double porcentaje[5] = {};    // type P: Porcenapla1..5, percent of the total
    double diasplazo[5] = {};     // type P: Diasapla1..5, days after the invoice date
    double importefijo = 0;       // type F: the amount of each instalment
    double dias = 0;              // types F and Z: days between instalments
    double plazos = 0;            // type Z: number of instalments
};

// The payment form on the current row of a dataset of fpago.DB.
FormaPago formapago(const engine::Dataset &fpago);

// One receipt of a schedule: its due date and amount.
struct Vencimiento {
    QDate vto;
    double importe = 0;
    bool operator==(const Vencimiento &) const = default;
};

// The receipts an invoice of total dated fecha gives with a payment form
// (null: the form was not found) and the tenant's payment day (0: none; a
// day outside 1..31 is ignored). Not found or a cash form: one receipt for
// the whole total on the invoice date, and nothing more. Otherwise the
// receipts of the form's type, due dates moved to the payment day:
// P one per percentage, each rounded on its own; F the fixed amount every
// Dias days, the last one taking the remainder (one receipt for the whole of
// a positive total too small for one instalment; none for a total below 0);
// Z Plazos equal parts every Dias days, the last one taking the remainder.
// Every amount is rounded to cents halves away from zero.
QList<Vencimiento> calendariopagos(double total, const FormaPago *forma, int diapago,
                                   const QDate &fecha);

// The due date fecha moved to the payment day dia (1..31): unchanged on that
// day, that day of the same month when before it, of the next month when
// after it (through componerfecha).
QDate ajustardiapago(int dia, const QDate &fecha);
// The first existing date with day number dia from month mes of anyo on
// (mes 13 is January of the next year): a day 31 moves forward to the next
// month that has one. An invalid date for a day outside 1..31.
QDate componerfecha(int dia, int mes, int anyo);

// "N/RECIBO Nº:" + the series without leading blanks + the number as plain
// text, cut to the receipt's 25 characters.
QString descripcionrecibo(const QString &serie, double factura);
// The amount in words (masculine) + " euros", cut to the receipt's 100
// characters.
QString importeenletra(TLetras &letras, double importe);

// Rebuilds the pending receipts (pendient.DB) of the stored invoice
// (serie, albaran) of CABALB.DB from its tenant's payment form and payment
// day: the old receipts and the new schedule change in one transaction.
// When the invoice already has collections (cobros.DB) nothing is touched
// and the user is told that the schedule was not rebuilt. A tenant that
// does not exist gives no receipts. Returns false (after rolling back and
// showing the error) when writing failed; true otherwise. Must not be
// called inside a transaction.
bool generarpendientes(const QString &serie, double albaran, TLetras &letras);
// The writes of generarpendientes, inside the caller's transaction (the
// invoice may be one written in it): false, with nothing written, when the
// invoice has collections. Errors are raised.
bool escribirpendientes(const QString &serie, double albaran, TLetras &letras);

// escribirpendientes for the invoices of a run, one after another: the
// cursors on the invoices and the receipts stay open and every payment form
// is read once for the run (a form changed while the run goes on is seen
// by the next run). Receipt numbers are never kept: each is read in the
// transaction that writes the receipt.
class RecibosFacturas {
public:
    RecibosFacturas();
    ~RecibosFacturas();
    RecibosFacturas(const RecibosFacturas &) = delete;
    RecibosFacturas &operator=(const RecibosFacturas &) = delete;

    bool escribir(const QString &serie, double albaran, TLetras &letras);

private:
    struct Datos;
    std::unique_ptr<Datos> d;
};
// The user is told that the receipts of an invoice with collections were
// not rebuilt.
void avisocobros(const QString &serie, double albaran);
// The same for the current invoice of dm1->alb, which must be stored.
bool generarpendientes(TLetras &letras);

// The first receipt number (Autonum) not yet used in pendient.DB, from 1 on.
double primerautonumlibre();

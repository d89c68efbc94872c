// The rules every road to a client invoice shares: the VAT base a line's
// amount belongs to, the series' counters and switches, the free number of a
// series, and the invoicing of the current property in one go.
#pragma once

#include <QDate>
#include <QString>

class RecibosFacturas;
class TLetras;
namespace engine { class Dataset; class Table; }

// The company rates that name the bases of an invoice (PARAMS.DB).
struct TiposBases {
    double ivan = 0;   // Base1
    double ivar = 0;   // Base2
    double ivas = 0;   // Base3
    double irpf = 0;   // Birpf
};
TiposBases tiposbases(const engine::Dataset &params);

// The VAT base of a line at rate iva: 0 for a rate of 0, else 1, 2 or 3 for
// the first of IVAN, IVAR, IVAS it equals; -1 when it equals none.
int baseiva(double iva, const TiposBases &tipos);
// The refusal of a line whose rate names no base of the company.
QString mensajetipoiva(double iva);

// Adds signo x importe (a line's amount) to the header's VAT base chosen by
// iva and, when irpf equals the company's IRPF rate, to Birpf; an amount of 0
// changes nothing. The header must be in edit or insert state. Adding at a
// rate that names no base throws a NuvraError with mensajetipoiva(); taking
// out such an amount (signo -1) leaves the VAT bases alone.
void sumarbases(engine::Dataset &alb, const TiposBases &tipos, double importe, double iva,
                double irpf, int signo);
// A line of a client invoice (LINALB.DB) as its header's bases take it.
struct ImporteLinea {
    double importe = 0;     // Cantidad x Precio, rounded to the total's decimals; 0 when one is empty
    double iva = 0;         // VAT rate (empty: 0)
    double irpf = 0;        // IRPF rate (empty: 0)
    bool alquiler = false;  // the rent run's line as it was stored before the run gave it a rate
};
// The line on the current row of a dataset of LINALB.DB. A line with no
// type, reference, VAT or IRPF rate is one the rent run wrote before it gave
// its line the rate of Base1: the run counted its amount in Base1, and there
// it counts (alquiler), with no IRPF.
ImporteLinea importelinea(const engine::Dataset &lalb);
// sumarbases for a line; a rent-run line without a rate counts in Base1 only.
void sumarbases(engine::Dataset &alb, const TiposBases &tipos, const ImporteLinea &linea, int signo);
// The bases of the current header of alb (in edit or insert state) after
// one of its lines was stored or deleted, in the same transaction: antes is
// the line as it was (nothing for a new line), despues as it is now (nothing
// for a deleted line). Base0..Base3 and Birpf become the sums of the
// invoice's stored lines by rate, so a header whose bases had drifted from
// its lines is set right. When a line's rate names none of the company's
// bases (a rate the company had earlier), only the header knows where its
// amount is: then antes leaves the bases and despues enters them.
void basesdelineas(engine::Dataset &alb, const TiposBases &tipos, const ImporteLinea &antes,
                   const ImporteLinea &despues);
// Iva2 and Iva3 of a header whose Base2 or Base3 holds an amount take IVAR and
// IVAS when the series applies VAT, and the empty bases and rates of the
// header become 0 (an empty one would leave the total empty); the header
// must be in edit or insert state.
void ponertiposbases(engine::Dataset &alb, const engine::Dataset &params);

// The counter (FACTURAA..FACTURAD), VAT switch (Ivasa..Ivasd) and IRPF switch
// (Irpfa..Irpfd) field names of a series; empty for another series.
QString campocontador(const QString &serie);
QString campoiva(const QString &serie);
QString campoirpf(const QString &serie);

// An invoice number as the messages show it: no decimals.
QString numerotexto(double numero);
// The first number from numero on that series has not stored in CABALB.DB.
double numerolibre(const QString &serie, double numero);
// The counter of serie becomes numero + 1 unless it is already greater, and
// params is posted. params must be in edit state already: callers edit it
// before their transaction starts, so that the message of a row locked by
// another user is shown with no transaction open, and the counter is read
// from the row as it stands under the lock.
void avanzarcontador(engine::Table &params, const QString &serie, double numero);

// Invoices the current property of dm1->vivien: a header, one line per
// billing line with a concept, the counter and the pending receipts, all in
// one transaction, then the message naming the invoice. Ends silently when
// the property has no tenant, amount or series; refuses (with a message and
// storing nothing) a series other than A to D, a tenant that no longer
// exists and a billing line at a VAT rate that names no base. Returns true when an invoice was stored. The invoice is
// dated fecha (today by default).
bool facturarinmueble(TLetras &letras, const QDate &fecha = QDate::currentDate());
// The same within a run of invoices, whose receipts share recibos.
bool facturarinmueble(RecibosFacturas &recibos, TLetras &letras, const QDate &fecha = QDate::currentDate());

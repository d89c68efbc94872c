// The cash close report: the cash movements of a period grouped by payment
// form, with the opening balance, the running balance and the closing
// balance of the cash payment form (code 1). A report of the engine built in
// code.
#pragma once

#include "printing/report.h"

#include <QDate>

#include <memory>

class DatasetSource;
namespace engine { class Query; }

class Tcajarep {
public:
    // caja: the open query of the period's movements, ordered by payment
    // form, date and number. saldoanterior: the opening balance; fechaanterior
    // the day of the close it starts from, movimientoshasta the last day of
    // the cash movements after that close it counts (each invalid when there
    // is none).
    Tcajarep(engine::Query *caja, const QDate &desde, const QDate &hasta, double saldoanterior,
             const QDate &fechaanterior, const QDate &movimientoshasta = QDate());
    ~Tcajarep();
    Tcajarep(const Tcajarep &) = delete;
    Tcajarep &operator=(const Tcajarep &) = delete;

    Report QuickRep1;

    // The final running balance of the cash group of the last run (the
    // opening balance when the period has no cash movement).
    double saldofinal() const { return m_saldofinal; }

private:
    bool beforePrint(Report &report, Band &band);

    std::unique_ptr<DatasetSource> m_fuente;
    double m_saldoanterior = 0;   // opening balance
    long double m_debe = 0;       // the group's sums so far
    long double m_haber = 0;
    double m_saldo = 0;           // running balance
    double m_saldofinal = 0;      // handed to the close
    bool m_avisado = false;       // the no-cash notice is printed
    bool m_grupoefectivo = false; // the group printing is payment form 1
};

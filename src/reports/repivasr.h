// The VAT books: the dialog Tsivarep ("Iva Soportado - Repercutido") and its
// reports Treprepsop (VAT charged on the client invoices, by invoice date)
// and Tprovivarep (VAT borne on the invoices received, by entry date).
#pragma once

#include "dlgfechastipo.h"
#include "dlgrango.h"

#include "printing/datasource.h"
#include "printing/report.h"

#include <memory>

class Tsivarep : public TDlgFechasTipo {
    Q_OBJECT
public:
    explicit Tsivarep(QWidget *parent = nullptr);
    ~Tsivarep() override;

    // The invoices of the dates for the chosen " Tipo " (tests and the
    // preview); false when a date is not one.
    bool consultar();
    // The rows, read forward from the query as the book reaches them.
    FilasConsulta *datos() const { return m_datos.get(); }
    // The query of the chosen book, its dates the parameters fecha1 and
    // fecha2; ademas a condition its rows must meet as well (see
    // TDlgRango::sql).
    QString sql(const QString &ademas = QString()) const;
    // The order of its rows, a key unique over them (see TDlgRango::orden).
    QList<TerminoOrden> orden() const;
    Report informe();

    // No invoice: "No existe información según criterio"; otherwise the
    // book's modal preview. False when nothing was shown.
    bool imprimirClick() override;

private:
    std::unique_ptr<FilasConsulta> m_datos;
};

// The books over rows of client invoices ("alb") or supplier invoices
// ("fpro"); desde and hasta are the texts of the dialog's dates.
Report treprepsop(ReportDataSource *alb, const QString &desde, const QString &hasta);
Report tprovivarep(ReportDataSource *fpro, const QString &desde, const QString &hasta);

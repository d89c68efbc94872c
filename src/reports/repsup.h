// Form 347: the dialog Tsuprep ("347. Compras - Ventas superiores a...")
// adds up, per tenant (sales) or supplier (purchases), the totals of the
// invoices of the dates that carry VAT, and its report Thaciendarep lists
// those whose sum is above the amount typed. The work table is the
// dialog's own: two users, or two windows, never share its rows; each run
// also leaves its rows in the company's table 347.db, which the reports
// users design may read.
#pragma once

#include "dlgfechastipo.h"
#include "dlgrango.h"

#include "printing/datasource.h"
#include "printing/report.h"

#include <memory>
#include <optional>

class QLabel;

class Tsuprep : public TDlgFechasTipo {
    Q_OBJECT
public:
    explicit Tsuprep(QWidget *parent = nullptr);
    ~Tsuprep() override;

    QLineEdit *desde = nullptr, *hasta = nullptr;
    QToolButton *tb1 = nullptr, *tb2 = nullptr;
    QLineEdit *cnombre1 = nullptr, *cnombre2 = nullptr;
    QLineEdit *limite = nullptr;

    // The threshold: the amount typed, with its decimals, read with thousands
    // dots as the title writes it; calcular refuses a text that is no amount.
    double valorlimite() const;

    // Fills the work table for the dates, the " Tipo " and the code range;
    // false (after the message) when a date or a code is not one. *hay
    // tells whether the dates hold any invoice at all. The invoices are
    // read in parts, the company free between them, and are those of one
    // state, or the report says that the data did not stand still.
    bool calcular(bool *hay = nullptr);
    // The query of the invoices added up, with their tenants' or
    // suppliers' details, its dates the parameters fecha1 and fecha2;
    // ademas a condition its rows must meet as well (see TDlgRango::sql).
    QString sql(const QString &ademas = QString()) const;
    // The order of its rows, a key unique over them (see TDlgRango::orden).
    QList<TerminoOrden> orden() const;
    // The most invoices a part reads; the time a part may hold the company
    // cuts it shorter first.
    static inline int filasparte = 5000;
    // Every row of the work table, by code (kept until the next run).
    MemoryDataSource *tabla() const { return m_tabla.get(); }
    // The rows the report prints: those above the threshold.
    MemoryDataSource *datos() const { return m_datos.get(); }
    Report informe();

    // No invoice in the dates: "No existe información según criterio";
    // otherwise the report's modal preview. False when nothing was shown.
    bool imprimirClick() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void extremos();
    void codigoExit(QLineEdit *campo);
    void elegir(bool primero);
    static void guardartabla347(const QStringList &campos, const QList<QVariantList> &filas);
    QString mensaje() const;

    double m_limite = 0;
    int m_decimaleslimite = 0;                  // as typed, for the title
    std::optional<double> m_limiteleido = 0.0;  // nullopt: the box holds no amount
    bool m_inestable = false;                   // the last run's data did not stand still
    std::unique_ptr<MemoryDataSource> m_tabla;
    std::unique_ptr<MemoryDataSource> m_datos;
};

// The report over rows of the work table (source "hacienda").
struct Rango347 {
    bool compras = false;
    double limite = 0;               // the threshold the rows are compared with
    int decimales = 0;               // decimals the threshold was typed with
    QString desdefecha, hastafecha;  // texts of the dialog
    QString desde, hasta;            // codes as typed
};
Report thaciendarep(ReportDataSource *hacienda, const Rango347 &rango);

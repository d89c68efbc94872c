// The issued-invoices report: the range dialog Tclifras
// ("Facturas-Inmuebles-Clientes", by property, tenant, invoice date and
// series) and its report Tfrclrep, by series with their totals.
#pragma once

#include "dlgrango.h"

class QButtonGroup;
class QGroupBox;

class Tclifras : public TDlgRango {
    Q_OBJECT
public:
    explicit Tclifras(QWidget *parent = nullptr);

    QLineEdit *mviv1, *mviv2, *mcli1, *mcli2;
    QGroupBox *serie;

    // Item of " Serie ": 0 "A" .. 3 "D", 4 "Todas".
    int serieelegida() const;
    void setSerie(int item);


protected:
    Report construyeinforme() override;
    QString sql(const QString &ademas = QString()) const override;
    QList<TerminoOrden> orden() const override;
    QVariantMap parametros() const override;
    QStringList campos() const override;
    void calcula(QVariantMap &fila) const override;

private:
    // The range columns as the query names them (see columnarango), and
    // whether the range is narrow: read through a column's index and
    // sorted, the series and the number kept out of the plan.
    struct Columnas {
        QString inmueble, fecha, cliente, serie;
        bool estrecho = false;
    };
    Columnas columnas() const;

    QButtonGroup *m_series;
};

// The issued-invoices report over rows with the fields of Tclifras
// (source "fcli"); the header shows the dialog's range texts.
struct RangoFacturas {
    QString desdefecha, hastafecha, desdecliente, hastacliente, desdeinmueble, hastainmueble;
};
Report tfrclrep(ReportDataSource *fcli, const RangoFacturas &rango);

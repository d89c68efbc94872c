// The supplier-invoices report: the range dialog Tprovfras ("Facturas de
// proveedores", by supplier, property and invoice date, with the Ne flag
// and the order date) and its report Tfraprorep, by supplier.
#pragma once

#include "dlgrango.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;

class Tprovfras : public TDlgRango {
    Q_OBJECT
public:
    explicit Tprovfras(QWidget *parent = nullptr);

    QLineEdit *mcli1, *mcli2, *mviv1, *mviv2;
    QGroupBox *gfecha;      // 0 "Fecha registro entrada", 1 "Fecha documento"
    QCheckBox *vne;
    QCheckBox *agrupar;

    int ordenfecha() const;
    void setOrdenfecha(int item);


protected:
    Report construyeinforme() override;
    QString sql(const QString &ademas = QString()) const override;
    QList<TerminoOrden> orden() const override;
    QVariantMap parametros() const override;
    QStringList campos() const override;
    void calcula(QVariantMap &fila) const override;

private:
    QButtonGroup *m_orden;
};

Report tfraprorep(ReportDataSource *fpro, const QDate &desde, const QDate &hasta);

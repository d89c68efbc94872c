// The pending collections and pending payments reports: the range dialogs
// Tdlgpen1 ("Cobros pendientes", by property, tenant and due date) and
// Tdlgpenp1 ("Pagos pendientes", by supplier and due date) with their
// reports Treppen and Treppen1.
#pragma once

#include "dlgrango.h"

class Tdlgpen1 : public TDlgRango {
    Q_OBJECT
public:
    explicit Tdlgpen1(QWidget *parent = nullptr);

    QLineEdit *mviv1, *mviv2, *mcli1, *mcli2;


protected:
    Report construyeinforme() override;
    QString avisosininmueble() const override;
    QString sql(const QString &ademas = QString()) const override;
    QList<TerminoOrden> orden() const override;
    QVariantMap parametros() const override;
    QStringList campos() const override;
};

class Tdlgpenp1 : public TDlgRango {
    Q_OBJECT
public:
    explicit Tdlgpenp1(QWidget *parent = nullptr);

    QLineEdit *mcli1, *mcli2;


protected:
    Report construyeinforme() override;
    QString sql(const QString &ademas = QString()) const override;
    QList<TerminoOrden> orden() const override;
    QVariantMap parametros() const override;
    QStringList campos() const override;
};

// The reports over a dialog's rows (source "pen" / "penp").
Report treppen(ReportDataSource *pen);
Report treppen1(ReportDataSource *penp);

// The expense reports ("Registro de gastos"): the range dialog Tgrupfrasdlg
// ("Gastos por grupos", by expense group, property and entry date, detailed
// or summary, by group or by property, with the Ne flag or consolidated) and
// its reports Tfragrurep (by group), Tfragrurep1 (by property, then group)
// and Tfragrurep2 (consolidated, by group, the Ne invoices marked "*").
#pragma once

#include "dlgrango.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;

class Tgrupfrasdlg : public TDlgRango {
    Q_OBJECT
public:
    explicit Tgrupfrasdlg(QWidget *parent = nullptr);

    QLineEdit *mcli1, *mcli2, *mviv1, *mviv2;
    QGroupBox *gtipo;       // 0 "Detallado", 1 "Resumido"
    QGroupBox *ggrupo;      // 0 "Grupo de gasto", 1 "Inmueble"
    QCheckBox *vne;
    QCheckBox *vcons;

    int tipo() const;
    void setTipo(int item);
    int agrupacion() const;
    void setAgrupacion(int item);


protected:
    Report construyeinforme() override;
    bool compruebaopciones() override;
    QString sql(const QString &ademas = QString()) const override;
    QList<TerminoOrden> orden() const override;
    QVariantMap parametros() const override;
    QStringList campos() const override;
    void calcula(QVariantMap &fila) const override;

private:
    // The property of an invoice as the reports group and sort by it (0 for
    // none): the column the company keeps for it, which its indexes hold.
    // A company folder the user may only read may lack it (it is added when
    // the company is opened): then the same value worked out, without them.
    bool columnaclave() const;
    QString claveinmueble() const;

    QButtonGroup *m_tipo;
    QButtonGroup *m_grupo;
};

// The reports over the dialog's rows (source "fpro"); resumido leaves the
// detail lines out, the totals still count every invoice.
Report tfragrurep(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido);
Report tfragrurep1(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido);
Report tfragrurep2(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido);

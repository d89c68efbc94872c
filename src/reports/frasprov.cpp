/*
 * Builds the supplier-invoice listing. Tprovfras collects supplier, property and date ranges, the
 * Ne flag and which date orders the rows, and turns them into a query over fraprov joined to the
 * supplier and property tables, with its parameters, sort terms and field list. calcula fills each
 * fetched row's totals. construyeinforme hands the dialog's rows and dates to tfraprorep, which
 * lays out a header with the date range, column captions, one group per supplier with its footer
 * totals, one detail band per invoice and a summary of grand totals. The groups hold together only
 * because both the query and orden sort by supplier first, the same key the group header breaks
 * on.
 */
#include "frasprov.h"

#include "informesfijos.h"

#include "shell/datos.h"

#include "common/redondeo.h"
#include "engine/table.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace informes;

Tprovfras::Tprovfras(QWidget *parent) : TDlgRango(QStringLiteral("Facturas de proveedores"), parent)
{
    setObjectName(QStringLiteral("Tprovfras"));
    // Each range adds a from/to pair of line edits; the pointers are kept so parametros can read
    // the codes typed in them.
    Rango &p = anadirrango(Entidad::Proveedor, true, QStringLiteral("mcli1"), QStringLiteral("mcli2"),
                           QStringLiteral("Desde proveedor"), QStringLiteral("Hasta proveedor"));
    mcli1 = p.desde;
    mcli2 = p.hasta;
    Rango &v = anadirrango(Entidad::Inmueble, true, QStringLiteral("mviv1"), QStringLiteral("mviv2"),
                           QStringLiteral("Desde inmueble"), QStringLiteral("Hasta inmueble"));
    mviv1 = v.desde;
    mviv2 = v.hasta;

    gfecha = new QGroupBox(QStringLiteral(" Comprobación fecha enlace "));
    gfecha->setObjectName(QStringLiteral("gfecha"));
    m_orden = new QButtonGroup(this);
    auto *l = new QHBoxLayout(gfecha);
    // Button ids follow insertion order: 0 is "Fecha registro entrada", 1 is "Fecha documento";
    // ordenfecha returns that id.
    int i = 0;
    for (const QString &t : {QStringLiteral("Fecha registro entrada"), QStringLiteral("Fecha documento")}) {
        auto *b = new QRadioButton(t);
        m_orden->addButton(b, i++);
        l->addWidget(b);
    }
    // Checking id 0 here means the rows start out ordered by the entry date.
    m_orden->button(0)->setChecked(true);
    auto *marcas = new QWidget;
    auto *ml = new QHBoxLayout(marcas);
    ml->setContentsMargins(0, 0, 0, 0);
    // The box has no caption; its state reaches the query as "S" when checked and "N" when not.
    vne = new QCheckBox;
    vne->setObjectName(QStringLiteral("vne"));
    vne->setChecked(true);
    agrupar = new QCheckBox(QStringLiteral("Agrupar por proveedor"));
    agrupar->setObjectName(QStringLiteral("agrupar"));
    agrupar->setChecked(true);
    // The report always groups by supplier whatever this box says; disabling it keeps it showing
    // checked.
    agrupar->setEnabled(false);
    ml->addWidget(vne);
    ml->addSpacing(20);
    ml->addWidget(agrupar);
    ml->addStretch();
    anadircontrol(gfecha);
    anadircontrol(marcas);
}

int Tprovfras::ordenfecha() const
{
    return m_orden->checkedId();
}

void Tprovfras::setOrdenfecha(int item)
{
    // An id with no button, such as 2 or -1, leaves the current choice as it was.
    if (QAbstractButton *b = m_orden->button(item))
        b->setChecked(true);
}

QString Tprovfras::sql(const QString &ademas) const
{
    // Whatever filtroparte returns for ademas goes in front of each f. column of the where clause,
    // at every %1.
    const QString f = filtroparte(ademas);
    // Rows are always filtered on the document date fechafra; only the ordering follows the
    // choice, with 1 sorting by fechafra and any other id by the entry date fecha. rowid, exposed
    // as clavefila, is the last key so invoices of one supplier on one date keep a fixed order.
    return QStringLiteral(
               "select f.*, r.NOMBRE as nombreproveedor, v.Descipcion as ndes, f.rowid as clavefila "
               "from fraprov f left join proveedo r on r.CODIGO = f.PROVEEDOR "
               "left join inmuebles v on v.Codigo = f.Inmueble "
               "where %1f.fechafra >= :fecha1 and %1f.fechafra <= :fecha2 "
               "and %1f.proveedor >= :cli1 and %1f.proveedor <= :cli2 "
               "and ")
              .arg(f)
        + condicioninmueble(f + QStringLiteral("f.inmueble"), QStringLiteral("viv1"), QStringLiteral("viv2"))
        + QStringLiteral(" and ") + columnane(QStringLiteral("f.ne")) + QStringLiteral(" = :vne")
        + yademas(ademas)
        + (ordenfecha() == 1 ? QStringLiteral("order by f.proveedor, f.fechafra, f.rowid")
                             : QStringLiteral("order by f.proveedor, f.fecha, f.rowid"));
}

QList<TerminoOrden> Tprovfras::orden() const
{
    // The same three keys as the query's order by, in the same order, each paired with its name in
    // the result row, so the choice of date has to be changed in both places together.
    return {{QStringLiteral("f.proveedor"), QStringLiteral("proveedor")},
            ordenfecha() == 1 ? TerminoOrden{QStringLiteral("f.fechafra"), QStringLiteral("fechafra")}
                              : TerminoOrden{QStringLiteral("f.fecha"), QStringLiteral("fecha")},
            {QStringLiteral("f.rowid"), QStringLiteral("clavefila")}};
}

QVariantMap Tprovfras::parametros() const
{
    // Each key matches a :name placeholder in sql; the range bounds come from the line edits
    // through codigo.
    return {{QStringLiteral("fecha1"), fechadesde()}, {QStringLiteral("fecha2"), fechahasta()},
            {QStringLiteral("cli1"), codigo(mcli1)}, {QStringLiteral("cli2"), codigo(mcli2)},
            {QStringLiteral("viv1"), codigo(mviv1)}, {QStringLiteral("viv2"), codigo(mviv2)},
            {QStringLiteral("vne"), vne->isChecked() ? QStringLiteral("S") : QStringLiteral("N")}};
}

QStringList Tprovfras::campos() const
{
    // Besides the table's own columns, ndes comes from the property join, and NOMPRO and the five
    // totals from totb to totalfra are filled by calcula.
    return {"PROVEEDOR", "FACTURA", "FECHA", "Fechafra", "Serie", "Inmueble", "ndes", "NOMPRO", "Des",
            "Base1", "Base2", "Base3", "Iva1", "Iva2", "Iva3", "Re1", "Re2", "Re3", "Cuotai1", "Cuotai2",
            "Cuotai3", "Cuotar1", "Cuotar2", "Cuotar3", "Baseexe", "Retencion", "totb", "toti", "totr",
            "iretencion", "totalfra"};
}

void Tprovfras::calcula(QVariantMap &f) const
{
    // Fields are looked up by lower-cased name, and an absent or non-numeric value reads as 0;
    // sums are taken in long double before redondea.
    const auto v = [&](const QString &campo) { return (long double)f.value(campo.toLower()).toDouble(); };
    // The supplier's name as the supplier file holds it.
    f.insert(QStringLiteral("nompro"), f.value(QStringLiteral("nombreproveedor")));
    const double totb = redondea(2, v("base1") + v("base2") + v("base3"));
    const double toti = redondea(2, v("cuotai1") + v("cuotai2") + v("cuotai3"));
    const double totr = redondea(2, v("cuotar1") + v("cuotar2") + v("cuotar3"));
    // Retention applies to the taxable bases only, not to the exempt base. Worked example: base1
    // 100 and base2 50 give totb 150, and retencion 15 gives iretencion 22.50.
    const double iret = redondea(2, (long double)totb * v("retencion") / 100);
    f.insert(QStringLiteral("totb"), totb);
    f.insert(QStringLiteral("toti"), toti);
    f.insert(QStringLiteral("totr"), totr);
    f.insert(QStringLiteral("iretencion"), iret);
    // Continuing that example, cuotai1 21 and cuotai2 10.50 give toti 31.50; with no RE and no
    // exempt base, totalfra is 150 + 0 + 31.50 + 0 − 22.50 = 159.00.
    f.insert(QStringLiteral("totalfra"),
             redondea(2, (long double)totb + v("baseexe") + toti + totr - iret));
}

Report Tprovfras::construyeinforme()
{
    return tfraprorep(datos(), fechadesde(), fechahasta());
}

Report tfraprorep(ReportDataSource *fpro, const QDate &desde, const QDate &hasta)
{
    Report r;
    r.title = QStringLiteral("Facturas de proveedores");
    pagina(r, true);
    // Every field and sum below refers to the source as "fpro", so this name and ds must agree.
    r.masterDataSet = QStringLiteral("fpro");
    r.setDataSource(QStringLiteral("fpro"), fpro);
    const QString m = QStringLiteral("#,0.00");
    const QString ds = QStringLiteral("fpro");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    const auto pequeno = [](ReportItem i) { i.font.pointSize = 7; return i; };

    Band &cab = cabecera(r, QStringLiteral("Facturas de proveedores"), QStringLiteral("Página:"), 13);
    cab.items[0].alignment = Qt::AlignHCenter | Qt::AlignTop;
    // The first item cabecera put in the band is re-centred between x 60 and 80 short of the page
    // width.
    cab.items[0].rect = QRectF(60, 0, ancho(r) - 140, 7);
    // An empty "Desde fecha" sets no lower bound: it prints nothing.
    const auto dia = [](const QDate &d) {
        return d <= QDate(1899, 12, 30) ? QString() : d.toString(QStringLiteral("dd/MM/yyyy"));
    };
    // Two caption-and-value pairs at x 0 and x 45, each value 18 to the right of its caption, both
    // dropped to 7.5 below the title line.
    for (const auto &[x, rotulo, fecha] : {std::tuple{0.0, QStringLiteral("Desde dia"), desde},
                                           std::tuple{45.0, QStringLiteral("Hasta dia"), hasta}}) {
        ReportItem a = texto(x, 18, rotulo);
        a.rect.moveTop(7.5);
        ReportItem b = texto(x + 18, 24, dia(fecha), true);
        b.rect.moveTop(7.5);
        cab.add(a);
        cab.add(b);
    }

    // Columns: the rates beside each VAT pair are those of the row current
    // when the header prints.
    Band &c = columnas(r, 10);
    const auto col = [&](double x, double w, const QString &t, bool derecha = true) {
        ReportItem i = pequeno(texto(x, w, t, true));
        if (derecha)
            i.align(der);
        c.add(i);
    };
    col(0, 18, QStringLiteral("Nº Factura"), false);
    col(21, 16, QStringLiteral("Fecha "), false);
    col(38, 42, QStringLiteral("Proveedor"), false);
    col(81, 17, QStringLiteral("Base.Exe."));
    // Three VAT blocks, 46 apart: k=0 puts base, VAT and RE at 99, 117 and 132, k=1 at 145, 163
    // and 178, and k=2 at 191, 209 and 224, the same places sitios gives the detail and total
    // amounts.
    for (int k = 0; k < 3; ++k) {
        const double x = 99 + 46 * k;
        col(x, 17, QStringLiteral("Base.Imp."));
        col(x + 18, 14, QStringLiteral("Iva"));
        col(x + 33, 12, QStringLiteral("Re"));
        ReportItem ti = pequeno(campo(x + 18, 14, ds, QStringLiteral("Iva%1").arg(k + 1), QStringLiteral("0.##"), true,
                                      QStringLiteral("tasaiva%1").arg(k + 1)));
        ti.rect.moveTop(5);
        ReportItem tr = pequeno(campo(x + 33, 12, ds, QStringLiteral("Re%1").arg(k + 1), QStringLiteral("0.##"), true,
                                      QStringLiteral("tasare%1").arg(k + 1)));
        tr.rect.moveTop(5);
        c.add(ti);
        c.add(tr);
    }
    col(237, 22, QStringLiteral("Retenciones"));
    col(260, 17, QStringLiteral("Total"));

    // A new group starts whenever the supplier code changes; its footer is the band named
    // pieproveedor added further down.
    Band g(BandType::GroupHeader, QStringLiteral("cabproveedor"), 7);
    g.groupExpression = QStringLiteral("fpro.PROVEEDOR");
    g.footerBand = QStringLiteral("pieproveedor");
    for (ReportItem i : {texto(0, 20, QStringLiteral("Proveedor"), true, 9),
                         campo(20, 14, ds, QStringLiteral("PROVEEDOR"), QStringLiteral("0")).bold(),
                         campo(36, 120, ds, QStringLiteral("NOMPRO"), {}, false, QStringLiteral("nompro")).bold()}) {
        i.rect.moveTop(1.5);
        g.add(i);
    }
    r.addBand(g);

    Band d(BandType::Detail, QStringLiteral("detalle"), 9);
    // importes and sitios pair by index, 10 entries each; for example Cuotai2 prints at x 163, 14
    // wide.
    const QStringList importes = {"Baseexe", "Base1", "Cuotai1", "Cuotar1", "Base2", "Cuotai2", "Cuotar2",
                                  "Base3", "Cuotai3", "Cuotar3"};
    const QList<QPair<double, double>> sitios = {{81, 17}, {99, 17}, {117, 14}, {132, 12}, {145, 17},
                                                  {163, 14}, {178, 12}, {191, 17}, {209, 14}, {224, 12}};
    d.add(pequeno(campo(0, 16, ds, QStringLiteral("FACTURA"))));
    d.add(pequeno(campo(17, 4, ds, QStringLiteral("Serie"))));
    d.add(pequeno(campo(21, 16, ds, QStringLiteral("Fechafra"), QStringLiteral("dd/mm/yyyy"))));
    d.add(pequeno(campo(38, 8, ds, QStringLiteral("Inmueble"), QStringLiteral("0"), true)));
    d.add(pequeno(campo(47, 33, ds, QStringLiteral("ndes"))));
    for (int i = 0; i < importes.size(); ++i)
        d.add(pequeno(campo(sitios[i].first, sitios[i].second, ds, importes[i], m, true)));
    d.add(pequeno(campo(237, 7, ds, QStringLiteral("Retencion"), QStringLiteral("0.##"), true)).bold());
    d.add(pequeno(campo(245, 14, ds, QStringLiteral("iretencion"), m, true)));
    d.add(pequeno(campo(260, 17, ds, QStringLiteral("totalfra"), m, true, QStringLiteral("totalfra"))));
    ReportItem des = pequeno(campo(21, 120, ds, QStringLiteral("Des")));
    // The description goes on a second line inside the 9-high detail band, starting under the date
    // column.
    des.rect.moveTop(4.6);
    d.add(des);
    r.addBand(d);

    // The footer and the summary use the same columns; each sum is named from the prefix plus the
    // lower-cased field, such as provcuotai1 against totalescuotai1, so the two bands' items get
    // distinct names.
    const auto totales = [&](Band &b, const QString &rotulo, const QString &prefijo) {
        b.add(texto(21, 40, rotulo, true));
        for (int i = 0; i < importes.size(); ++i)
            b.add(pequeno(suma(sitios[i].first, sitios[i].second, ds + QLatin1Char('.') + importes[i], m,
                               prefijo + importes[i].toLower())));
        b.add(pequeno(suma(245, 14, QStringLiteral("fpro.iretencion"), m, prefijo + QStringLiteral("retencion"))));
        b.add(pequeno(suma(260, 17, QStringLiteral("fpro.totalfra"), m, prefijo + QStringLiteral("total"))));
    };
    Band pie(BandType::GroupFooter, QStringLiteral("pieproveedor"), 7);
    pie.frame.top = true;
    totales(pie, QStringLiteral("Total Proveedor"), QStringLiteral("prov"));
    r.addBand(pie);
    // The summary prints once after the last group, with a thicker rule above it than the supplier
    // footer.
    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.frame.width = 0.4;
    totales(s, QStringLiteral("Totales..."), QStringLiteral("totales"));
    r.addBand(s);
    return r;
}

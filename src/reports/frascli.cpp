/*
 * Tclifras is a range dialog over properties, tenants, invoice dates and an invoice series, and
 * tfrclrep lays out the report that prints the resulting invoices grouped by series with series
 * and grand totals. parametros() turns the dialog's choices into query parameters, and columnas()
 * reads them to decide how each range column is written. sql() and orden() both call columnas(),
 * so the query's condition and its sort terms agree on whether the range is narrow. calcula() adds
 * the computed amounts listed at the end of campos() to each row, and the report bands read those
 * fields.
 */
#include "frascli.h"

#include "informesfijos.h"

#include "shell/datos.h"

#include "common/redondeo.h"
#include "engine/table.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace informes;

Tclifras::Tclifras(QWidget *parent) : TDlgRango(QStringLiteral("Facturas-Inmuebles-Clientes"), parent)
{
    setObjectName(QStringLiteral("Tclifras"));
    // The edits each range creates are kept as members so that parametros() can read their codes
    // and construyeinforme() can read their texts.
    Rango &v = anadirrango(Entidad::Inmueble, false, QStringLiteral("mviv1"), QStringLiteral("mviv2"),
                           QStringLiteral("Desde Inmueble"), QStringLiteral("Hasta inmueble"));
    mviv1 = v.desde;
    mviv2 = v.hasta;
    Rango &c = anadirrango(Entidad::Inquilino, true, QStringLiteral("mcli1"), QStringLiteral("mcli2"),
                           QStringLiteral("Desde cliente"), QStringLiteral("Hasta cliente"));
    mcli1 = c.desde;
    mcli2 = c.hasta;
    serie = new QGroupBox(QStringLiteral(" Serie "));
    serie->setObjectName(QStringLiteral("serie"));
    // The button ids are the item numbers that serieelegida() returns and that parametros() maps
    // to a series letter.
    m_series = new QButtonGroup(this);
    auto *l = new QHBoxLayout(serie);
    int i = 0;
    // Ids are given in list order: "A" is 0 through "D" is 3, and "Todas" is 4, the id sql() tests
    // for.
    for (const char *t : {"A", "B", "C", "D", "Todas"}) {
        auto *b = new QRadioButton(QString::fromLatin1(t));
        m_series->addButton(b, i++);
        l->addWidget(b);
    }
    l->addStretch();
    // With the first button checked, serieelegida() starts at 0 (series A) rather than the -1 of a
    // group with nothing checked.
    m_series->button(0)->setChecked(true);
    anadircontrol(serie);
}

int Tclifras::serieelegida() const
{
    return m_series->checkedId();
}

void Tclifras::setSerie(int item)
{
    // An item with no button, such as 7 or -1, leaves the choice unchanged because button()
    // returns null.
    if (QAbstractButton *b = m_series->button(item))
        b->setChecked(true);
}

Tclifras::Columnas Tclifras::columnas() const
{
    // Wide ranges are read in the order of the key (series and number), so
    // that the preview's first page does not wait for every row to be
    // sorted; a narrow one through its column's index, the series then
    // left out of the choice (its part of the key would scan the series).
    const QVariantMap p = parametros();
    // The column text this gives starts with '+' when it is kept off its index (SQLite's unary
    // plus), and estrecho below tests exactly that prefix.
    const auto columna = [&](const QString &c, const QString &desde, const QString &hasta) {
        return columnarango(QStringLiteral("cabalb"), c, QStringLiteral("a"), p.value(desde), p.value(hasta));
    };
    Columnas c;
    // A range over every property takes the invoices without one as well:
    // no index serves that condition.
    c.inmueble = umbralrango > 0 && inmueblescompletos()
                     ? QStringLiteral("+a.inmueble")
                     : columna(QStringLiteral("inmueble"), QStringLiteral("inmueble1"), QStringLiteral("inmueble2"));
    c.fecha = columna(QStringLiteral("fecha"), QStringLiteral("fecha1"), QStringLiteral("fecha2"));
    c.cliente = columna(QStringLiteral("cliente"), QStringLiteral("cli1"), QStringLiteral("cli2"));
    // A range is narrow when the threshold is on and at least one of the three columns kept its
    // index. For example, a short date range leaves c.fecha as plain a.fecha, so estrecho is true
    // and the series gets '+'.
    c.estrecho = umbralrango > 0
                 && !(c.inmueble.startsWith(u'+') && c.fecha.startsWith(u'+') && c.cliente.startsWith(u'+'));
    c.serie = c.estrecho ? QStringLiteral("+a.serie") : QStringLiteral("a.serie");
    return c;
}

QString Tclifras::sql(const QString &ademas) const
{
    // "Todas" takes every invoice whose series is not a single blank. Only
    // the columns the report reads: a year of invoices is held in memory.
    const Columnas c = columnas();
    // For "Todas", xserie is a single blank, so "<>" keeps every series. For items 0 to 3, xserie
    // is the letter and "=" picks that series.
    const QString condicion = serieelegida() == 4 ? c.serie + QStringLiteral(" <> :xserie")
                                                   : c.serie + QStringLiteral(" = :xserie");
    // The rowid, selected as clavefila, ends the sort so that rows with equal series and number
    // still come in a fixed order; it matches the last term of orden().
    return QStringLiteral(
               "select a.Serie, a.Albaran, a.Fecha, a.Cliente, a.Nombre, a.Observ, a.Base0, a.Base1, a.Base2, "
               "a.Base3, a.Birpf, a.Iva1, a.Iva2, a.Iva3, a.Re1, a.Factura, a.Inmueble, v.Descipcion as ndes, "
               "a.rowid as clavefila "
               "from cabalb a left join inmuebles v on v.Codigo = a.Inmueble where ")
        + condicioninmueble(c.inmueble, QStringLiteral("inmueble1"), QStringLiteral("inmueble2"))
        + QStringLiteral(" and %1 >= :fecha1 and %1 <= :fecha2 and %2 >= :cli1 and %2 <= :cli2 and ")
              .arg(c.fecha, c.cliente)
        + condicion + yademas(ademas) + QStringLiteral("order by a.serie, a.albaran, a.rowid");
}

// Each term pairs the query expression with the row field that holds it. The terms follow the
// sql() "order by" in order, and the '+' matches the narrow choice made in columnas().
QList<TerminoOrden> Tclifras::orden() const
{
    // A narrow range keeps the key's index out of the plan of its parts too.
    const QString mas = columnas().estrecho ? QStringLiteral("+") : QString();
    return {{mas + QStringLiteral("a.serie"), QStringLiteral("serie")},
            {mas + QStringLiteral("a.albaran"), QStringLiteral("albaran")},
            {mas + QStringLiteral("a.rowid"), QStringLiteral("clavefila")}};
}

QVariantMap Tclifras::parametros() const
{
    const int s = serieelegida();
    // xserie example: item 2 gives 'A' + 2, that is "C". Item 4, or -1 with nothing checked, gives
    // a single blank.
    return {{QStringLiteral("inmueble1"), codigo(mviv1)}, {QStringLiteral("inmueble2"), codigo(mviv2)},
            {QStringLiteral("cli1"), codigo(mcli1)}, {QStringLiteral("cli2"), codigo(mcli2)},
            {QStringLiteral("fecha1"), fechadesde()}, {QStringLiteral("fecha2"), fechahasta()},
            {QStringLiteral("xserie"), s >= 0 && s < 4 ? QString(QChar(u'A' + s)) : QStringLiteral(" ")}};
}

QStringList Tclifras::campos() const
{
    // The first eighteen names are query columns, with ndes coming from the join. The names from
    // iiva1 to total are filled in by calcula().
    return {"Serie", "Albaran", "Fecha", "Cliente", "Nombre", "Observ", "Base0", "Base1", "Base2", "Base3",
            "Birpf", "Iva1", "Iva2", "Iva3", "Re1", "Factura", "Inmueble", "ndes", "iiva1", "iiva2", "iiva3",
            "ire1", "bases", "ivas", "total"};
}

void Tclifras::calcula(QVariantMap &f) const
{
    // Every row of the report goes through here: the names are made once.
    static const QString base[] = {QStringLiteral("base1"), QStringLiteral("base2"), QStringLiteral("base3")};
    static const QString iva[] = {QStringLiteral("iva1"), QStringLiteral("iva2"), QStringLiteral("iva3")};
    static const QString iiva[] = {QStringLiteral("iiva1"), QStringLiteral("iiva2"), QStringLiteral("iiva3")};
    static const QString base0 = QStringLiteral("base0"), birpf = QStringLiteral("birpf"), re1 = QStringLiteral("re1"),
                         ire1n = QStringLiteral("ire1"), basesn = QStringLiteral("bases"),
                         ivasn = QStringLiteral("ivas"), totaln = QStringLiteral("total");
    // The number of decimals comes from dm1 when it exists and is 2 otherwise.
    const int dec = dm1 ? dm1->decimalestotal : 2;
    // A field missing from the row reads as 0, because an invalid QVariant converts to 0.0.
    const auto v = [&](const QString &campo) { return f.value(campo).toDouble(); };
    long double bases = 0, ivas = 0;
    for (int k = 0; k < 3; ++k) {
        const double b = v(base[k]);
        // Each rate's quota is rounded on its own, and ivas adds up the rounded quotas. For
        // example, base 100 at 21 gives 21.00 whatever the other rates give.
        const double cuota = redondea(dec, (long double)b * v(iva[k]) / 100);
        f.insert(iiva[k], cuota);
        bases += b;
        ivas += cuota;
    }
    // The retention is birpf times re1 per cent. The total is bases plus ivas plus the exempt
    // base0 minus it: bases 100, ivas 21, base0 10 and ire1 15 give 116.
    const double ire1 = redondea(dec, (long double)v(birpf) * v(re1) / 100);
    f.insert(ire1n, ire1);
    // The bases are not rounded one by one; only their sum is rounded.
    f.insert(basesn, redondea(dec, bases));
    f.insert(ivasn, redondea(dec, ivas));
    f.insert(totaln, redondea(dec, bases + ivas + v(base0) - ire1));
}

Report Tclifras::construyeinforme()
{
    // The header shows the range texts as typed in the edits, not the codes sent to the query.
    return tfrclrep(datos(), {desdefecha->text(), hastafecha->text(), mcli1->text(), mcli2->text(),
                              mviv1->text(), mviv2->text()});
}

Report tfrclrep(ReportDataSource *fcli, const RangoFacturas &rango)
{
    Report r;
    r.title = QStringLiteral("Facturas emitidas a clientes");
    pagina(r, true);
    r.masterDataSet = QStringLiteral("fcli");
    r.setDataSource(QStringLiteral("fcli"), fcli);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("fcli");
    const QString tasa = QStringLiteral("0.00");
    const auto der = Qt::AlignRight | Qt::AlignTop;

    Band &cab = cabecera(r, QStringLiteral("Facturas emitidas a clientes"), QStringLiteral("Página Nº:"), 18);
    // Each pair is a 24-wide caption at x followed by a bold 24-wide value at x + 24, both moved
    // down to y.
    const auto par = [&](double x, const QString &rotulo, const QString &valor, double y) {
        ReportItem a = texto(x, 24, rotulo);
        a.rect.moveTop(y);
        ReportItem b = texto(x + 24, 24, valor, true);
        b.rect.moveTop(y);
        cab.add(a);
        cab.add(b);
    };
    // Three columns of pairs at x 0, 60 and 120, with the "from" row at 8 and the "to" row at
    // 12.5.
    par(0, QStringLiteral("Desde fecha"), rango.desdefecha, 8);
    par(0, QStringLiteral("Hasta fecha"), rango.hastafecha, 12.5);
    par(60, QStringLiteral("Desde cliente"), rango.desdecliente, 8);
    par(60, QStringLiteral("Hasta cliente"), rango.hastacliente, 12.5);
    par(120, QStringLiteral("Desde inmueble"), rango.desdeinmueble, 8);
    par(120, QStringLiteral("Hasta inmueble"), rango.hastainmueble, 12.5);

    // The x positions and widths of the headings match those of the detail fields below, so each
    // heading sits over its column.
    Band &c = columnas(r);
    c.add(texto(0, 17, QStringLiteral("Fecha"), true));
    c.add(texto(18, 16, QStringLiteral("Nº Factura"), true));
    c.add(texto(36, 60, QStringLiteral("Cliente"), true));
    c.add(texto(98, 42, QStringLiteral("Inmueble"), true));
    c.add(texto(142, 22, QStringLiteral("Base"), true).align(der));
    c.add(texto(166, 20, QStringLiteral("Base Exe"), true).align(der));
    c.add(texto(188, 11, QStringLiteral("%IVA."), true).align(der));
    c.add(texto(200, 11, QStringLiteral("%Irpf"), true).align(der));
    c.add(texto(213, 20, QStringLiteral("IVA"), true).align(der));
    c.add(texto(235, 19, QStringLiteral("Retención"), true).align(der));
    c.add(texto(256, 21, QStringLiteral("Total Factura"), true).align(der));

    // Grouping on fcli.Serie relies on sql() ordering by series first. The footer name must match
    // the GroupFooter band built below as "pieserie".
    Band g(BandType::GroupHeader, QStringLiteral("cabserie"), 7);
    g.groupExpression = QStringLiteral("fcli.Serie");
    g.footerBand = QStringLiteral("pieserie");
    ReportItem rs = texto(0, 25, QStringLiteral("Serie Factura"), true, 9);
    rs.rect.moveTop(1.5);
    ReportItem ls = campo(25, 10, ds, QStringLiteral("Serie"), {}, false, QStringLiteral("serie")).bold();
    ls.rect.moveTop(1.5);
    g.add(rs);
    g.add(ls);
    r.addBand(g);

    // The detail line shows only the first VAT base, rate and quota. Bases 2 and 3 print on the
    // child bands.
    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 17, ds, QStringLiteral("Fecha"), QStringLiteral("dd/mm/yyyy")));
    d.add(campo(18, 16, ds, QStringLiteral("Albaran"), QStringLiteral("0"), false, QStringLiteral("albaran")));
    d.add(campo(36, 10, ds, QStringLiteral("Cliente"), QStringLiteral("0"), true));
    d.add(campo(48, 48, ds, QStringLiteral("Nombre")));
    d.add(campo(98, 42, ds, QStringLiteral("ndes")));
    d.add(campo(142, 22, ds, QStringLiteral("Base1"), m, true, QStringLiteral("base")));
    d.add(campo(166, 20, ds, QStringLiteral("Base0"), m, true));
    d.add(campo(188, 11, ds, QStringLiteral("Iva1"), tasa, true));
    d.add(campo(200, 11, ds, QStringLiteral("Re1"), tasa, true));
    d.add(campo(213, 20, ds, QStringLiteral("iiva1"), m, true, QStringLiteral("iva")));
    d.add(campo(235, 19, ds, QStringLiteral("ire1"), m, true));
    d.add(campo(256, 21, ds, QStringLiteral("total"), m, true, QStringLiteral("totalfactura")));
    r.addBand(d);
    // The other VAT bases of the invoice, each on a line of its own.
    for (int k = 2; k <= 3; ++k) {
        Band b(BandType::Child, QStringLiteral("base%1").arg(k), 5);
        b.parentBand = QStringLiteral("detalle");
        b.printCondition = QStringLiteral("fcli.Base%1 <> 0").arg(k);
        b.add(campo(142, 22, ds, QStringLiteral("Base%1").arg(k), m, true, QStringLiteral("base")));
        b.add(campo(188, 11, ds, QStringLiteral("Iva%1").arg(k), tasa, true));
        b.add(campo(213, 20, ds, QStringLiteral("iiva%1").arg(k), m, true, QStringLiteral("iva")));
        r.addBand(b);
    }

    // The totals sum the computed bases, ivas and total of all three rates, not only the Base1
    // shown on the detail line. The prefix keeps the item names apart, as in "seriebase" and
    // "totalesbase".
    const auto totales = [&](Band &b, const QString &rotulo, const QString &prefijo) {
        b.add(texto(98, 40, rotulo, true));
        b.add(suma(142, 22, QStringLiteral("fcli.bases"), m, prefijo + QStringLiteral("base")));
        b.add(suma(166, 20, QStringLiteral("fcli.Base0"), m, prefijo + QStringLiteral("exenta")));
        b.add(suma(213, 20, QStringLiteral("fcli.ivas"), m, prefijo + QStringLiteral("iva")));
        b.add(suma(235, 19, QStringLiteral("fcli.ire1"), m, prefijo + QStringLiteral("retencion")));
        b.add(suma(256, 21, QStringLiteral("fcli.total"), m, prefijo + QStringLiteral("total")));
    };
    Band pie(BandType::GroupFooter, QStringLiteral("pieserie"), 7);
    pie.frame.top = true;
    totales(pie, QStringLiteral("TOTAL SERIE"), QStringLiteral("serie"));
    r.addBand(pie);
    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.frame.width = 0.4;
    totales(s, QStringLiteral("TOTALES"), QStringLiteral("totales"));
    r.addBand(s);
    return r;
}

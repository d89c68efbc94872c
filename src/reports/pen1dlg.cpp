/*
 * Defines two range dialogs with their report builders. Tdlgpen1 lists pending collections from
 * pendient grouped by property; Tdlgpenp1 lists pending payments from pendientep grouped by
 * supplier. Each dialog gives TDlgRango its SQL, its sort terms, the named parameters and the
 * fields the report reads, and construyeinforme hands datos() to treppen or treppen1. Those
 * builders lay out the page header, column titles, a group header, the detail, a group footer with
 * a subtotal and a summary total. The SQL sorts first by the grouping column so that each group's
 * rows come together.
 */
#include "pen1dlg.h"

#include "informesfijos.h"

#include "shell/datos.h"

#include "engine/table.h"

#include <QLineEdit>

using namespace informes;

namespace {

// The date mask for due dates and invoice dates, the same form the page header uses for the
// printing date.
const QString fecha = QStringLiteral("dd/mm/yyyy");

} // namespace

// ---------------------------------------------------------------------------
// Pending collections

Tdlgpen1::Tdlgpen1(QWidget *parent) : TDlgRango(QStringLiteral("Cobros pendientes"), parent)
{
    setObjectName(QStringLiteral("Tdlgpen1"));
    Rango &v = anadirrango(Entidad::Inmueble, false, QStringLiteral("mviv1"), QStringLiteral("mviv2"),
                           QStringLiteral("Desde inmueble"), QStringLiteral("Hasta inmueble"));
    // The range boxes are kept so that parametros can read their codes.
    mviv1 = v.desde;
    mviv2 = v.hasta;
    Rango &c = anadirrango(Entidad::Inquilino, true, QStringLiteral("mcli1"), QStringLiteral("mcli2"),
                           QStringLiteral("Desde cliente"), QStringLiteral("Hasta cliente"));
    mcli1 = c.desde;
    mcli2 = c.hasta;
}

QString Tdlgpen1::sql(const QString &ademas) const
{
    // f is put before each filtered column, both through %1 and in the property condition; yademas
    // appends the extra condition.
    const QString f = filtroparte(ademas);
    // The left joins keep rows whose client or property has no match, leaving nomcli or ndes null.
    // rowid, as clavefila, is the last sort key, so rows with the same property, client and due
    // date still keep a fixed order.
    return QStringLiteral(
               "select p.*, c.Nombre as nomcli, v.Descipcion as ndes, p.rowid as clavefila "
               "from pendient p left join Clientes c on c.Codigo = p.Cliente "
               "left join inmuebles v on v.Codigo = p.Inmueble where ")
        + condicioninmueble(f + QStringLiteral("p.inmueble"), QStringLiteral("inmueble1"), QStringLiteral("inmueble2"))
        + QStringLiteral(
               " and %1p.cliente >= :cli1 and %1p.cliente <= :cli2 "
               "and %1p.vto >= :fecha1 and %1p.vto <= :fecha2")
              .arg(f)
        + yademas(ademas) + QStringLiteral("order by p.inmueble, p.cliente, p.vto, p.rowid");
}

QList<TerminoOrden> Tdlgpen1::orden() const
{
    // Lists the same columns as the ORDER BY, each paired with the name it has in the result.
    return {{QStringLiteral("p.inmueble"), QStringLiteral("inmueble")},
            {QStringLiteral("p.cliente"), QStringLiteral("cliente")},
            {QStringLiteral("p.vto"), QStringLiteral("vto")},
            {QStringLiteral("p.rowid"), QStringLiteral("clavefila")}};
}

QVariantMap Tdlgpen1::parametros() const
{
    // The keys match the :cli1, :cli2, :fecha1 and :fecha2 placeholders and the inmueble1 and
    // inmueble2 names given to condicioninmueble.
    return {{QStringLiteral("inmueble1"), codigo(mviv1)}, {QStringLiteral("inmueble2"), codigo(mviv2)},
            {QStringLiteral("cli1"), codigo(mcli1)}, {QStringLiteral("cli2"), codigo(mcli2)},
            {QStringLiteral("fecha1"), fechadesde()}, {QStringLiteral("fecha2"), fechahasta()}};
}

QStringList Tdlgpen1::campos() const
{
    // nomcli and ndes are the aliases from the joins; the rest are columns of pendient.
    return {"Cliente", "Serie", "Factura", "Pendiente", "Vto", "Inmueble", "Fechafra", "Descripcion",
            "Autonum", "Total", "nomcli", "ndes"};
}

QString Tdlgpen1::avisosininmueble() const
{
    // %1 is left in the text for the caller to fill.
    return QStringLiteral("Recibos sin inmueble no incluidos: %1");
}

Report Tdlgpen1::construyeinforme()
{
    return treppen(datos());
}

Report treppen(ReportDataSource *pen)
{
    Report r;
    r.title = QStringLiteral("Cobros pendientes");
    // The page is landscape, because the columns reach 277 mm (Pendiente runs from 252 with a
    // width of 25).
    pagina(r, true);
    r.masterDataSet = QStringLiteral("pen");
    r.setDataSource(QStringLiteral("pen"), pen);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("pen");
    cabecera(r, QStringLiteral("Cobros pendientes"), QStringLiteral("Página Nº:"));
    Band &c = columnas(r);
    c.add(texto(0, 90, QStringLiteral("Cliente"), true));
    c.add(texto(92, 22, QStringLiteral("Vencimiento"), true));
    c.add(texto(116, 24, QStringLiteral("Nº Factura"), true));
    c.add(texto(142, 22, QStringLiteral("Fecha.Fra"), true));
    c.add(texto(166, 60, QStringLiteral("Concepto"), true));
    c.add(texto(226, 24, QStringLiteral("Import.Fra"), true).align(Qt::AlignRight | Qt::AlignTop));
    c.add(texto(252, 25, QStringLiteral("Pendiente"), true).align(Qt::AlignRight | Qt::AlignTop));

    Band g(BandType::GroupHeader, QStringLiteral("cabinmueble"), 7);
    // The group expression matches the first sort column, p.inmueble, so each property gets one
    // header; footerBand names the footer built below.
    g.groupExpression = QStringLiteral("pen.Inmueble");
    g.footerBand = QStringLiteral("pieinmueble");
    g.add(texto(0, 18, QStringLiteral("Inmueble"), true).withFont(letra(9, true)));
    g.add(campo(18, 120, ds, QStringLiteral("ndes"), {}, false, QStringLiteral("ndes")).bold());
    g.add(campo(140, 20, ds, QStringLiteral("Inmueble"), QStringLiteral("0")).bold());
    // The three header items move down to 1.5 mm inside the 7 mm band, which leaves space above
    // each property.
    g.items[0].rect.moveTop(1.5);
    g.items[1].rect.moveTop(1.5);
    g.items[2].rect.moveTop(1.5);
    r.addBand(g);

    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 14, ds, QStringLiteral("Cliente"), QStringLiteral("0"), true));
    d.add(campo(16, 74, ds, QStringLiteral("nomcli")));
    d.add(campo(92, 22, ds, QStringLiteral("Vto"), fecha));
    // Serie and Factura sit side by side at 116 and 121, together filling the "Nº Factura" column
    // from 116 to 140.
    d.add(campo(116, 5, ds, QStringLiteral("Serie")));
    d.add(campo(121, 19, ds, QStringLiteral("Factura"), QStringLiteral("0")));
    d.add(campo(142, 22, ds, QStringLiteral("Fechafra"), fecha));
    d.add(campo(166, 60, ds, QStringLiteral("Descripcion")));
    // Amounts use the company mask and are right-aligned under their right-aligned titles.
    d.add(campo(226, 24, ds, QStringLiteral("Total"), m, true));
    d.add(campo(252, 25, ds, QStringLiteral("Pendiente"), m, true, QStringLiteral("pendiente")));
    r.addBand(d);

    Band pie(BandType::GroupFooter, QStringLiteral("pieinmueble"), 6);
    // The rule covers both amount columns, 226 to 277, and the subtotal below spans the same
    // width, so it ends under Pendiente.
    pie.add(ReportItem::line(QString(), {226, 0.3, 51, 0}, Qt::Horizontal));
    pie.add(suma(226, 51, QStringLiteral("pen.Pendiente"), m, QStringLiteral("sumainmueble")));
    r.addBand(pie);

    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.add(texto(166, 40, QStringLiteral("Totales..."), true));
    // The summary repeats the same expression over the whole report, giving the grand total
    // pending.
    s.add(suma(226, 51, QStringLiteral("pen.Pendiente"), m, QStringLiteral("total")));
    r.addBand(s);
    return r;
}

// ---------------------------------------------------------------------------
// Pending payments

Tdlgpenp1::Tdlgpenp1(QWidget *parent) : TDlgRango(QStringLiteral("Pagos pendientes"), parent)
{
    setObjectName(QStringLiteral("Tdlgpenp1"));
    Rango &p = anadirrango(Entidad::Proveedor, true, QStringLiteral("mcli1"), QStringLiteral("mcli2"),
                           QStringLiteral("Desde proveedor"), QStringLiteral("Hasta proveedor"));
    mcli1 = p.desde;
    mcli2 = p.hasta;
}

QString Tdlgpenp1::sql(const QString &ademas) const
{
    return QStringLiteral(
               "select p.*, r.NOMBRE as nompro, p.rowid as clavefila "
               "from pendientep p left join proveedo r on r.CODIGO = p.Proveedor "
               "where %1p.proveedor >= :cli1 and %1p.proveedor <= :cli2 "
               "and %1p.vto >= :fecha1 and %1p.vto <= :fecha2")
              .arg(filtroparte(ademas))
        + yademas(ademas) + QStringLiteral("order by p.proveedor, p.vto, p.rowid");
}

QList<TerminoOrden> Tdlgpenp1::orden() const
{
    return {{QStringLiteral("p.proveedor"), QStringLiteral("proveedor")},
            {QStringLiteral("p.vto"), QStringLiteral("vto")},
            {QStringLiteral("p.rowid"), QStringLiteral("clavefila")}};
}

QVariantMap Tdlgpenp1::parametros() const
{
    return {{QStringLiteral("cli1"), codigo(mcli1)}, {QStringLiteral("cli2"), codigo(mcli2)},
            {QStringLiteral("fecha1"), fechadesde()}, {QStringLiteral("fecha2"), fechahasta()}};
}

QStringList Tdlgpenp1::campos() const
{
    return {"Clave", "Concepto", "Importe", "Pendiente", "Fechafac", "Vto", "Proveedor", "Factura", "nompro"};
}

Report Tdlgpenp1::construyeinforme()
{
    return treppen1(datos());
}

Report treppen1(ReportDataSource *penp)
{
    Report r;
    r.title = QStringLiteral("Pagos pendientes");
    // The page is portrait; the right-most column ends at 190 mm (164 + 26).
    pagina(r, false);
    r.masterDataSet = QStringLiteral("penp");
    r.setDataSource(QStringLiteral("penp"), penp);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("penp");
    cabecera(r, QStringLiteral("Pagos pendientes"), QStringLiteral("Página Nº:"));
    Band &c = columnas(r);
    c.add(texto(0, 22, QStringLiteral("Vencimiento"), true));
    c.add(texto(24, 28, QStringLiteral("Nº Factura"), true));
    c.add(texto(54, 22, QStringLiteral("Fecha.Fra"), true));
    c.add(texto(78, 58, QStringLiteral("Concepto"), true));
    c.add(texto(136, 26, QStringLiteral("Import.Fra"), true).align(Qt::AlignRight | Qt::AlignTop));
    c.add(texto(164, 26, QStringLiteral("Pendiente"), true).align(Qt::AlignRight | Qt::AlignTop));

    Band g(BandType::GroupHeader, QStringLiteral("cabproveedor"), 7);
    // Grouped by supplier, matching the first ORDER BY column p.proveedor.
    g.groupExpression = QStringLiteral("penp.Proveedor");
    g.footerBand = QStringLiteral("pieproveedor");
    g.add(campo(0, 120, ds, QStringLiteral("nompro"), {}, false, QStringLiteral("nompro")).bold());
    g.add(campo(122, 20, ds, QStringLiteral("Proveedor"), QStringLiteral("0")).bold());
    g.items[0].rect.moveTop(1.5);
    g.items[1].rect.moveTop(1.5);
    r.addBand(g);

    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 22, ds, QStringLiteral("Vto"), fecha));
    d.add(campo(24, 28, ds, QStringLiteral("Factura")));
    d.add(campo(54, 22, ds, QStringLiteral("Fechafac"), fecha));
    d.add(campo(78, 58, ds, QStringLiteral("Concepto")));
    d.add(campo(136, 26, ds, QStringLiteral("Importe"), m, true));
    d.add(campo(164, 26, ds, QStringLiteral("Pendiente"), m, true, QStringLiteral("pendiente")));
    r.addBand(d);

    Band pie(BandType::GroupFooter, QStringLiteral("pieproveedor"), 6);
    // The rule and the subtotal span the Import.Fra and Pendiente columns, from 136 to 190.
    pie.add(ReportItem::line(QString(), {136, 0.3, 54, 0}, Qt::Horizontal));
    pie.add(suma(136, 54, QStringLiteral("penp.Pendiente"), m, QStringLiteral("sumaproveedor")));
    r.addBand(pie);

    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    // The caption sits under the Concepto column, to the left of the total.
    s.add(texto(78, 40, QStringLiteral("Total general"), true));
    s.add(suma(136, 54, QStringLiteral("penp.Pendiente"), m, QStringLiteral("total")));
    r.addBand(s);
    return r;
}

/*
 * Tgrupfrasdlg is a range dialog over supplier invoices (fraprov) by expense group, property and
 * date, with options for a detailed or summary layout, grouping by group or by property, an Ne
 * flag and a consolidated mode. Its sql(), orden(), parametros() and calcula() produce the rows,
 * and construyeinforme() picks one of three layouts to print them. tfragrurep and tfragrurep2
 * group by expense group through porgrupo, the latter marking Ne invoices, while tfragrurep1 nests
 * expense groups within properties. The helpers in the unnamed namespace (radio groups, page
 * header, group header and totals line) are shared by the layouts. The sort order that sql() and
 * orden() choose must follow the group bands of the layout that construyeinforme() picks.
 */
#include "frasgrup.h"

#include "informesfijos.h"

#include "shell/datos.h"

#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace informes;

namespace {

// The button ids follow the order of items, and the first button starts checked, so items must not
// be empty: button(0) is dereferenced.
QGroupBox *opciones(const QString &titulo, const QString &nombre, const QStringList &items, QButtonGroup *grupo)
{
    auto *g = new QGroupBox(titulo);
    g->setObjectName(nombre);
    auto *l = new QHBoxLayout(g);
    int i = 0;
    for (const QString &t : items) {
        auto *b = new QRadioButton(t);
        grupo->addButton(b, i++);
        l->addWidget(b);
    }
    l->addStretch();
    grupo->button(0)->setChecked(true);
    return g;
}

// The page header of the three reports.
void cabeceragastos(Report &r, const QDate &desde, const QDate &hasta)
{
    Band &cab = cabecera(r, QStringLiteral("Registro de gastos"), QStringLiteral("Página:"), 13);
    // The first item of the header band is placed at x 60 with width ancho(r) - 140, so its right
    // edge sits 80 short of the page width, and it is centred in that box.
    cab.items[0].alignment = Qt::AlignHCenter | Qt::AlignTop;
    cab.items[0].rect = QRectF(60, 0, ancho(r) - 140, 7);
    // An empty "Desde fecha" sets no lower bound: it prints nothing.
    const auto dia = [](const QDate &d) {
        return d <= QDate(1899, 12, 30) ? QString() : d.toString(QStringLiteral("dd/MM/yyyy"));
    };
    // Two pairs at x 0 and 45, each an 18-wide caption followed by a 24-wide bold date named
    // desdedia or hastadia.
    for (const auto &[x, rotulo, fecha, nombre] :
         {std::tuple{0.0, QStringLiteral("Desde dia"), desde, QStringLiteral("desdedia")},
          std::tuple{45.0, QStringLiteral("Hasta dia"), hasta, QStringLiteral("hastadia")}}) {
        ReportItem a = texto(x, 18, rotulo);
        a.rect.moveTop(7.5);
        ReportItem b = texto(x + 18, 24, dia(fecha), true);
        b.name = nombre;
        b.rect.moveTop(7.5);
        cab.add(a);
        cab.add(b);
    }
}

// The group header always reads from "fpro". Its items are the caption, the code formatted "0" at
// x 31 and the description at x 46, named nombre followed by "codigo" or "nombre".
Band cabeceragrupo(const QString &nombre, const QString &pie, const QString &expresion, const QString &rotulo,
                   const QString &codigo, const QString &descripcion)
{
    const QString ds = QStringLiteral("fpro");
    Band g(BandType::GroupHeader, nombre, 7);
    g.groupExpression = expresion;
    g.footerBand = pie;
    // The loop takes each item by value, so moveTop changes the copy that is then added to the
    // band.
    for (ReportItem i : {texto(0, 30, rotulo, true, 9),
                         campo(31, 14, ds, codigo, QStringLiteral("0"), false, nombre + QStringLiteral("codigo")).bold(),
                         campo(46, 120, ds, descripcion, {}, false, nombre + QStringLiteral("nombre")).bold()}) {
        i.rect.moveTop(1.5);
        g.add(i);
    }
    return g;
}

// A totals line: the caption at x, then the sum of each amount under its column, the column widened
// to the left by margen.
void sumas(Band &b, double x, double ancho, const QString &rotulo, const QString &prefijo, const QStringList &importes,
           const QList<QPair<double, double>> &sitios, double margen, const QString &mascara)
{
    b.add(texto(x, ancho, rotulo, true));
    // Example: with margen 2, "totb" at {149, 22} is summed at x 147 with width 24, and with
    // prefijo "grupo" the item is named "grupototb".
    for (int i = 0; i < importes.size(); ++i)
        b.add(suma(sitios[i].first - margen, sitios[i].second + margen, QStringLiteral("fpro.") + importes[i], mascara,
                   prefijo + importes[i].toLower()));
}

// By group, detailed or in summary; consolidated marks the Ne invoices.
Report porgrupo(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido, bool consolidado)
{
    // porgrupo serves both group layouts; consolidado only adds the Ne marker to the detail line.
    Report r;
    r.title = QStringLiteral("Registro de gastos");
    pagina(r, true);
    r.masterDataSet = QStringLiteral("fpro");
    r.setDataSource(QStringLiteral("fpro"), fpro);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("fpro");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    cabeceragastos(r, desde, hasta);

    // The importes and sitios lists pair up by index and are reused for the headings, the detail
    // line and both totals lines, so the columns line up.
    const QStringList importes = {"totb", "Baseexe", "toti", "totr", "iretencion", "totalfra"};
    const QList<QPair<double, double>> sitios = {{149, 22}, {173, 20}, {195, 20}, {217, 18}, {237, 18}, {257, 20}};
    Band &c = columnas(r);
    c.add(texto(10.5, 17, QStringLiteral("Fecha Fra."), true));
    c.add(texto(31, 50, QStringLiteral("Grupo de gasto"), true));
    c.add(texto(126, 22, QStringLiteral("Nº Factura"), true));
    const QStringList titulos = {"Base Imponible", "Base Exenta", "Cuota Iva", "Cuota Re", "Retención", "Total"};
    // The headings are shifted 4 to the left and widened by 4 beyond their amount columns.
    for (int i = 0; i < importes.size(); ++i)
        c.add(texto(sitios[i].first - 4, sitios[i].second + 4, titulos[i], true).align(der));

    // Grouping on fpro.Grupo relies on sql() ordering by f.grupo first when grouping by expense
    // group.
    r.addBand(cabeceragrupo(QStringLiteral("cabgrupo"), QStringLiteral("piegrupo"), QStringLiteral("fpro.Grupo"),
                            QStringLiteral("Grupo"), QStringLiteral("Grupo"), QStringLiteral("Nomgrupo")));

    Band d(BandType::Detail, QStringLiteral("detalle"), 9);
    d.add(campo(0, 9.5, ds, QStringLiteral("Orden"), QStringLiteral("0"), true));
    d.add(campo(10.5, 17, ds, QStringLiteral("Fechafra"), QStringLiteral("dd/mm/yyyy")));
    if (consolidado) {
        // The asterisk between the date and the supplier prints only on rows whose Ne is 'S'.
        ReportItem marca = texto(28, 3, QStringLiteral("*"), true).when(QStringLiteral("fpro.Ne = 'S'"));
        marca.name = QStringLiteral("marca");
        d.add(marca);
    }
    d.add(campo(31, 50, ds, QStringLiteral("NOMPRO"), {}, false, QStringLiteral("nompro")));
    d.add(campo(82, 43, ds, QStringLiteral("Des")));
    d.add(campo(126, 22, ds, QStringLiteral("FACTURA"), {}, false, QStringLiteral("factura")));
    for (int i = 0; i < importes.size(); ++i)
        d.add(campo(sitios[i].first, sitios[i].second, ds, importes[i], m, true, importes[i].toLower()));
    // The property description takes the second line of the 9-high band, at 4.6, in italics.
    ReportItem viv = campo(31, 94, ds, QStringLiteral("nvivien"));
    viv.rect.moveTop(4.6);
    viv.font.italic = true;
    d.add(viv);
    // A summary layout turns the detail band off, so only the group headers, group footers and
    // summary print.
    d.enabled = !resumido;
    r.addBand(d);

    const auto totales = [&](Band &b, const QString &rotulo, const QString &prefijo) {
        // The totals caption sits at x 82 with width 40, and each sum is widened 2 to the left of
        // its column.
        sumas(b, 82, 40, rotulo, prefijo, importes, sitios, 2, m);
    };
    Band pie(BandType::GroupFooter, QStringLiteral("piegrupo"), 7);
    pie.frame.top = true;
    totales(pie, QStringLiteral("Total Grupo"), QStringLiteral("grupo"));
    r.addBand(pie);
    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.frame.width = 0.4;
    totales(s, QStringLiteral("Totales..."), QStringLiteral("totales"));
    r.addBand(s);
    return r;
}

} // namespace

Tgrupfrasdlg::Tgrupfrasdlg(QWidget *parent) : TDlgRango(QStringLiteral("Gastos por grupos"), parent)
{
    setObjectName(QStringLiteral("Tgrupfrasdlg"));
    // The expense-group range is held in the members named mcli1 and mcli2. parametros() sends
    // them as cli1 and cli2, which sql() compares with f.grupo.
    Rango &g = anadirrango(Entidad::Grupo, true, QStringLiteral("mcli1"), QStringLiteral("mcli2"),
                           QStringLiteral("Desde grupo"), QStringLiteral("Hasta grupo"));
    mcli1 = g.desde;
    mcli2 = g.hasta;
    Rango &v = anadirrango(Entidad::Inmueble, true, QStringLiteral("mviv1"), QStringLiteral("mviv2"),
                           QStringLiteral("Desde inmueble"), QStringLiteral("Hasta inmueble"));
    mviv1 = v.desde;
    mviv2 = v.hasta;

    m_tipo = new QButtonGroup(this);
    m_grupo = new QButtonGroup(this);
    gtipo = opciones(QStringLiteral(" Tipo "), QStringLiteral("gtipo"),
                     {QStringLiteral("Detallado"), QStringLiteral("Resumido")}, m_tipo);
    ggrupo = opciones(QStringLiteral(" Agrupar por "), QStringLiteral("ggrupo"),
                      {QStringLiteral("Grupo de gasto"), QStringLiteral("Inmueble")}, m_grupo);
    auto *grupos = new QWidget;
    auto *gl = new QHBoxLayout(grupos);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(gtipo);
    gl->addWidget(ggrupo);
    auto *marcas = new QWidget;
    auto *ml = new QHBoxLayout(marcas);
    ml->setContentsMargins(0, 0, 0, 0);
    // vne has no text. Unless the report is consolidated, its state sets :ab to "S" or "N".
    vne = new QCheckBox;
    vne->setObjectName(QStringLiteral("vne"));
    vcons = new QCheckBox(QStringLiteral("Consolidado"));
    vcons->setObjectName(QStringLiteral("vcons"));
    ml->addWidget(vne);
    ml->addSpacing(20);
    ml->addWidget(vcons);
    ml->addStretch();
    anadircontrol(grupos);
    anadircontrol(marcas);
}

int Tgrupfrasdlg::tipo() const
{
    // 0 is "Detallado" and 1 is "Resumido".
    return m_tipo->checkedId();
}

void Tgrupfrasdlg::setTipo(int item)
{
    if (QAbstractButton *b = m_tipo->button(item))
        b->setChecked(true);
}

int Tgrupfrasdlg::agrupacion() const
{
    // 0 groups by expense group and 1 by property; both sql() and orden() switch on this value.
    return m_grupo->checkedId();
}

void Tgrupfrasdlg::setAgrupacion(int item)
{
    if (QAbstractButton *b = m_grupo->button(item))
        b->setChecked(true);
}

bool Tgrupfrasdlg::compruebaopciones()
{
    // No consolidated report is grouped by property.
    if (vcons->isChecked() && agrupacion() == 1) {
        showMessage(QStringLiteral("El informe consolidado sólo se agrupa por grupo de gasto"));
        return false;
    }
    return true;
}

bool Tgrupfrasdlg::columnaclave() const
{
    // This is true only when dm1 exists and the FRAPROV schema has the derived column
    // Claveinmueble; otherwise claveinmueble() falls back to an expression.
    return dm1
        && dm1->fpro->database().schema(QStringLiteral("FRAPROV")).findDerivedColumn(QStringLiteral("Claveinmueble"));
}

QString Tgrupfrasdlg::claveinmueble() const
{
    // The fallback turns a null property into 0, so invoices without a property share one key.
    return columnaclave() ? QStringLiteral("f.Claveinmueble") : QStringLiteral("ifnull(f.inmueble, 0)");
}

QString Tgrupfrasdlg::sql(const QString &ademas) const
{
    const QString f = filtroparte(ademas);
    // Claveinmueble is the property, 0 for none (none given, or 0): the
    // invoices of no property come together as one, and both orders are
    // those of an index (the rowid ends each of its keys). By property, the
    // group and date ranges only filter the rows the index gives, so that
    // the first come at once; the property range seeks in it.
    const QString clave = claveinmueble();
    // When grouping by property, '+' keeps the date and group columns off their indexes. Otherwise
    // the prefix that filtroparte gives for ademas goes before them.
    const QString g = agrupacion() == 1 ? QStringLiteral("+") : f;
    // The key expression is selected as claveinmueble only when the table has no such column, so
    // the field named in orden() always has a value.
    QString s = QStringLiteral(
                    "select f.*, r.NOMBRE as nombreproveedor, v.Descipcion as nvivien, %2f.rowid as clavefila "
                    "from fraprov f left join proveedo r on r.CODIGO = f.PROVEEDOR "
                    "left join inmuebles v on v.Codigo = f.Inmueble "
                    "where %1f.fecha >= :fecha1 and %1f.fecha <= :fecha2 "
                    "and %1f.grupo >= :cli1 and %1f.grupo <= :cli2 and ")
                    .arg(g, columnaclave() ? QString() : clave + QStringLiteral(" as claveinmueble, "));
    s += condicioninmueble(f + clave, QStringLiteral("viv1"), QStringLiteral("viv2"));
    // A consolidated report applies no Ne filter, and parametros() then leaves out :ab, so the two
    // conditions must stay in step.
    if (!vcons->isChecked())
        s += QStringLiteral(" and ") + columnane(QStringLiteral("f.ne")) + QStringLiteral(" = :ab");
    s += yademas(ademas);
    // By property the key comes before the group, and by expense group after it. Each order must
    // match orden() and the group bands of the layout construyeinforme() picks.
    s += agrupacion() == 1 ? QStringLiteral("order by %1, f.grupo, f.fecha, f.orden, f.rowid").arg(clave)
                           : QStringLiteral("order by f.grupo, %1, f.fecha, f.orden, f.rowid").arg(clave);
    return s;
}

QList<TerminoOrden> Tgrupfrasdlg::orden() const
{
    const TerminoOrden inmueble{claveinmueble(), QStringLiteral("claveinmueble")};
    const TerminoOrden grupo{QStringLiteral("f.grupo"), QStringLiteral("grupo")};
    // The first two terms swap with agrupacion(), mirroring the "order by" of sql().
    QList<TerminoOrden> o = agrupacion() == 1 ? QList<TerminoOrden>{inmueble, grupo}
                                              : QList<TerminoOrden>{grupo, inmueble};
    o << TerminoOrden{QStringLiteral("f.fecha"), QStringLiteral("fecha")}
      << TerminoOrden{QStringLiteral("f.orden"), QStringLiteral("orden")}
      << TerminoOrden{QStringLiteral("f.rowid"), QStringLiteral("clavefila")};
    return o;
}

QVariantMap Tgrupfrasdlg::parametros() const
{
    // cli1 and cli2 carry the expense-group codes, and viv1 and viv2 the property codes.
    QVariantMap p = {{QStringLiteral("fecha1"), fechadesde()}, {QStringLiteral("fecha2"), fechahasta()},
                     {QStringLiteral("cli1"), codigo(mcli1)}, {QStringLiteral("cli2"), codigo(mcli2)},
                     {QStringLiteral("viv1"), codigo(mviv1)}, {QStringLiteral("viv2"), codigo(mviv2)}};
    if (!vcons->isChecked())
        p.insert(QStringLiteral("ab"), vne->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    return p;
}

QStringList Tgrupfrasdlg::campos() const
{
    return {"PROVEEDOR", "FACTURA", "FECHA", "Fechafra", "Orden", "Serie", "Grupo", "Nomgrupo", "Inmueble",
            "nvivien", "NOMPRO", "Des", "Ne", "Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3",
            "Cuotar1", "Cuotar2", "Cuotar3", "Baseexe", "Retencion", "totb", "totbe", "toti", "totr",
            "iretencion", "totalfra"};
}

void Tgrupfrasdlg::calcula(QVariantMap &f) const
{
    // Fields are read by their lower-case names, and a missing field counts as 0.
    const auto v = [&](const QString &campo) { return (long double)f.value(campo.toLower()).toDouble(); };
    // No property given or property 0: one group, "Sin inmueble".
    f.insert(QStringLiteral("inmueble"), f.value(QStringLiteral("inmueble")).toDouble());
    // The supplier's name as the supplier file holds it.
    f.insert(QStringLiteral("nompro"), f.value(QStringLiteral("nombreproveedor")));
    // All amounts here are rounded to 2 decimals, whatever dm1 holds.
    const double totb = redondea(2, v("base1") + v("base2") + v("base3"));
    const double toti = redondea(2, v("cuotai1") + v("cuotai2") + v("cuotai3"));
    const double totr = redondea(2, v("cuotar1") + v("cuotar2") + v("cuotar3"));
    // The retention applies to the taxable base only: totb 1000 at 15 gives 150.
    const double iret = redondea(2, (long double)totb * v("retencion") / 100);
    f.insert(QStringLiteral("totb"), totb);
    f.insert(QStringLiteral("totbe"), redondea(2, (long double)totb + v("baseexe")));
    f.insert(QStringLiteral("toti"), toti);
    f.insert(QStringLiteral("totr"), totr);
    f.insert(QStringLiteral("iretencion"), iret);
    // Example: totb 1000, Baseexe 0, toti 210, totr 0 and iret 150 give a total of 1060.
    f.insert(QStringLiteral("totalfra"), redondea(2, (long double)totb + v("baseexe") + toti + totr - iret));
}

Report Tgrupfrasdlg::construyeinforme()
{
    // Consolidated takes precedence over the grouping choice, which compruebaopciones() keeps from
    // being by property in that case.
    const bool resumido = tipo() == 1;
    if (vcons->isChecked())
        return tfragrurep2(datos(), fechadesde(), fechahasta(), resumido);
    if (agrupacion() == 1)
        return tfragrurep1(datos(), fechadesde(), fechahasta(), resumido);
    return tfragrurep(datos(), fechadesde(), fechahasta(), resumido);
}

Report tfragrurep(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido)
{
    return porgrupo(fpro, desde, hasta, resumido, false);
}

Report tfragrurep2(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido)
{
    return porgrupo(fpro, desde, hasta, resumido, true);
}

// The property header is the outer group and the expense group the inner one, matching the sort by
// key and then group. Only the bases and the total are printed.
Report tfragrurep1(ReportDataSource *fpro, const QDate &desde, const QDate &hasta, bool resumido)
{
    Report r;
    r.title = QStringLiteral("Registro de gastos");
    pagina(r, true);
    r.masterDataSet = QStringLiteral("fpro");
    r.setDataSource(QStringLiteral("fpro"), fpro);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("fpro");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    cabeceragastos(r, desde, hasta);

    const QStringList importes = {"totb", "Baseexe", "totbe"};
    const QList<QPair<double, double>> sitios = {{175, 30}, {209, 30}, {245, 32}};
    Band &c = columnas(r);
    c.add(texto(10.5, 17, QStringLiteral("Fecha Fra."), true));
    c.add(texto(31, 50, QStringLiteral("Grupo de gasto"), true));
    c.add(texto(148, 25, QStringLiteral("Nº Factura"), true));
    const QStringList titulos = {"Base Imponible", "Base Exenta", "Total"};
    for (int i = 0; i < importes.size(); ++i)
        c.add(texto(sitios[i].first, sitios[i].second, titulos[i], true).align(der));

    Band cabinmueble = cabeceragrupo(QStringLiteral("cabinmueble"), QStringLiteral("pieinmueble"),
                                     QStringLiteral("fpro.Inmueble"), QStringLiteral("Inmueble"),
                                     QStringLiteral("Inmueble"), QStringLiteral("nvivien"));
    // The code and description print only for a real property; for key 0, the "Sin inmueble"
    // caption prints in their place.
    for (ReportItem &i : cabinmueble.items)
        i.when(QStringLiteral("fpro.Inmueble <> 0"));
    ReportItem sininmueble = texto(0, 60, QStringLiteral("Sin inmueble"), true, 9).when(QStringLiteral("fpro.Inmueble = 0"));
    sininmueble.name = QStringLiteral("sininmueble");
    sininmueble.rect.moveTop(1.5);
    cabinmueble.add(sininmueble);
    r.addBand(cabinmueble);
    Band g = cabeceragrupo(QStringLiteral("cabgrupo"), QStringLiteral("piegrupo"), QStringLiteral("fpro.Grupo"),
                           QStringLiteral("Grupo de gasto"), QStringLiteral("Grupo"), QStringLiteral("Nomgrupo"));
    // The expense-group header is indented 8 to the right to show it nests inside the property.
    for (ReportItem &i : g.items)
        i.rect.moveLeft(i.rect.left() + 8);
    r.addBand(g);

    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 9.5, ds, QStringLiteral("Orden"), QStringLiteral("0"), true));
    d.add(campo(10.5, 17, ds, QStringLiteral("Fechafra"), QStringLiteral("dd/mm/yyyy")));
    d.add(campo(31, 60, ds, QStringLiteral("NOMPRO"), {}, false, QStringLiteral("nompro")));
    d.add(campo(92, 55, ds, QStringLiteral("Des")));
    d.add(campo(148, 25, ds, QStringLiteral("FACTURA"), {}, false, QStringLiteral("factura")));
    for (int i = 0; i < importes.size(); ++i)
        d.add(campo(sitios[i].first, sitios[i].second, ds, importes[i], m, true, importes[i].toLower()));
    d.enabled = !resumido;
    r.addBand(d);

    const auto totales = [&](Band &b, const QString &rotulo, const QString &prefijo) {
        // With a margin of 0, each sum takes exactly the x position and width of its column.
        sumas(b, 92, 55, rotulo, prefijo, importes, sitios, 0, m);
    };
    Band piegrupo(BandType::GroupFooter, QStringLiteral("piegrupo"), 7);
    piegrupo.frame.top = true;
    totales(piegrupo, QStringLiteral("Totales grupo gastos"), QStringLiteral("grupo"));
    r.addBand(piegrupo);
    // This footer closes each property after the last expense-group footer inside it, with a
    // thicker top rule of 0.3.
    Band pieinmueble(BandType::GroupFooter, QStringLiteral("pieinmueble"), 8);
    pieinmueble.frame.top = true;
    pieinmueble.frame.width = 0.3;
    totales(pieinmueble, QStringLiteral("Total Gastos Inmueble"), QStringLiteral("inmueble"));
    r.addBand(pieinmueble);
    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.frame.width = 0.4;
    totales(s, QStringLiteral("Totales..."), QStringLiteral("totales"));
    r.addBand(s);
    return r;
}

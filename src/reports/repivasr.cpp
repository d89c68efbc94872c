/*
 * Builds the two VAT books and the dialog that queries and previews them. Tsivarep::consultar
 * reads the chosen book's invoices between the dialog's dates through sql() and orden(). It wraps
 * the cursor in a FilasConsulta along with the fields to show, the names that are computed, and
 * calculaventa or calculacompra to compute them. informe passes those rows to treprepsop or
 * tprovivarep, which lay out header, column titles, detail and summary bands over the data set
 * "alb" or "fpro". imprimirClick runs the query, refuses an empty result and opens the preview;
 * informe reads datos(), so consultar has to run first.
 */
#include "repivasr.h"

#include "informesfijos.h"

#include "shell/datos.h"
#include "shell/impresion.h"

#include "common/redondeo.h"
#include "engine/field.h"
#include "engine/query.h"
#include "forms/uiservices.h"

#include <QLineEdit>

using namespace informes;

namespace {

// The page header of the books: title, date and time of printing, and the
// dates of the dialog as typed.
void cabeceralibro(Report &r, const QString &titulo, const QString &desde, const QString &hasta)
{
    // w is the width from ancho(r); the title takes all of it but the last 60, and the date and
    // time items are placed by their distance from the right edge.
    const double w = ancho(r);
    Band b(BandType::PageHeader, QStringLiteral("cabecera"), 16);
    b.add(ReportItem::label(QStringLiteral("titulo"), {0, 0, w - 60, 7}, titulo).withFont(letra(13, true)));
    b.add(texto(w - 50, 12, QStringLiteral("Fecha "), true));
    // The printing date, right-aligned in the last 38 of the width; its "Fecha " label runs from w
    // - 50 for 12, ending exactly where this value starts (w - 38).
    b.add(ReportItem::system(QString(), {w - 38, 0.6, 38, 4.2}, SystemDataKind::Date, QStringLiteral("dd/mm/yyyy"))
              .withFont(letra(8, true))
              .align(Qt::AlignRight | Qt::AlignTop));
    // The time label reuses the date label's geometry, moved down to top 5 to share its line with
    // the time value.
    ReportItem hora = texto(w - 50, 12, QStringLiteral("Hora "), true);
    hora.rect.moveTop(5);
    b.add(hora);
    b.add(ReportItem::system(QString(), {w - 38, 5, 38, 4.2}, SystemDataKind::Time, QStringLiteral("hh:nn"))
              .withFont(letra(8, true))
              .align(Qt::AlignRight | Qt::AlignTop));
    // Two label/value pairs on the line at top 10: the label takes 20 from x and the value 24
    // right after it, so "Desde fecha" spans 0–44 and "Hasta fecha" 50–94.
    for (const auto &[x, rotulo, valor, nombre] :
         {std::tuple{0.0, QStringLiteral("Desde fecha"), desde, QStringLiteral("desdefecha")},
          std::tuple{50.0, QStringLiteral("Hasta fecha"), hasta, QStringLiteral("hastafecha")}}) {
        ReportItem a = texto(x, 20, rotulo);
        a.rect.moveTop(10);
        ReportItem v = texto(x + 20, 24, valor, true);
        v.name = nombre;
        v.rect.moveTop(10);
        b.add(a);
        b.add(v);
    }
    r.addBand(b);
}

// Fills the computed fields of a client invoice row: the VAT amount of each of the three bases,
// the withholding amount, the sum of bases, the sum of VAT amounts and the total, each rounded to
// the company's total decimals, or 2 when dm1 is not set.
void calculaventa(QVariantMap &f)
{
    const int dec = dm1 ? dm1->decimalestotal : 2;
    const auto v = [&](const QString &campo) { return f.value(campo.toLower()).toDouble(); };
    // An empty exempt base prints as 0.
    f.insert(QStringLiteral("base0"), v(QStringLiteral("base0")));
    long double bases = 0, ivas = 0;
    for (int k = 1; k <= 3; ++k) {
        const double base = v(QStringLiteral("base%1").arg(k));
        // Each VAT amount is rounded on its own before it is added, so ivas is the sum of the
        // printed amounts; e.g. base 33.33 at 10.5 % gives 3.49965, stored as 3.50 with 2
        // decimals.
        const double cuota = redondea(dec, (long double)base * v(QStringLiteral("iva%1").arg(k)) / 100);
        f.insert(QStringLiteral("iiva%1").arg(k), cuota);
        bases += base;
        ivas += cuota;
    }
    // The withholding is taken on the birpf base at the rate in re1; the book prints re1 under
    // "%Irpf".
    const double ire1 = redondea(dec, (long double)v(QStringLiteral("birpf")) * v(QStringLiteral("re1")) / 100);
    f.insert(QStringLiteral("ire1"), ire1);
    f.insert(QStringLiteral("bases"), redondea(dec, bases));
    f.insert(QStringLiteral("ivas"), redondea(dec, ivas));
    // The total adds the bases, the VAT amounts and the exempt base, less the withholding: bases
    // 100, VAT 21, exempt 10 and withholding 15 give 116.
    f.insert(QStringLiteral("total"), redondea(dec, bases + ivas + v(QStringLiteral("base0")) - ire1));
}

// Fills the computed fields of a supplier invoice row, always with 2 decimals: totals of the three
// bases, of the cuotai and of the cuotar amounts, the withholding and the invoice total.
void calculacompra(QVariantMap &f)
{
    // The lambda gives long double, so the three terms of each sum are added before a single
    // rounding.
    const auto v = [&](const QString &campo) { return (long double)f.value(campo.toLower()).toDouble(); };
    // Written back so that an empty exempt base prints as 0.
    f.insert(QStringLiteral("baseexe"), (double)v("baseexe"));
    const double totb = redondea(2, v("base1") + v("base2") + v("base3"));
    const double toti = redondea(2, v("cuotai1") + v("cuotai2") + v("cuotai3"));
    const double totr = redondea(2, v("cuotar1") + v("cuotar2") + v("cuotar3"));
    // The withholding is taken on the already rounded total of the bases: totb 1000 at retencion
    // 15 gives 150.
    const double iret = redondea(2, (long double)totb * v("retencion") / 100);
    f.insert(QStringLiteral("totb"), totb);
    f.insert(QStringLiteral("toti"), toti);
    f.insert(QStringLiteral("totr"), totr);
    f.insert(QStringLiteral("iretencion"), iret);
    // totalfra is totb + baseexe + toti + totr − iretencion, e.g. 1000 + 0 + 210 + 0 − 150 = 1060.
    f.insert(QStringLiteral("totalfra"), redondea(2, (long double)totb + v("baseexe") + toti + totr - iret));
}

} // namespace

Tsivarep::Tsivarep(QWidget *parent) : TDlgFechasTipo(QStringLiteral("Iva Soportado - Repercutido"), parent)
{
    setObjectName(QStringLiteral("Tsivarep"));
}

Tsivarep::~Tsivarep() = default;

// Each book reads its rows in the order of an index (the date, then the
// invoice's key), so that its first page comes without a year of invoices
// sorted first.
QString Tsivarep::sql(const QString &ademas) const
{
    // The invoice date, as the date index of the invoice headers; the entry
    // date, as the date index of the supplier invoices.
    return consultafechas(tipo() == Ventas ? QStringLiteral("select a.*, v.Descipcion as nvivienda, a.rowid as clavefila "
                                                            "from cabalb a left join inmuebles v on v.Codigo = a.Inmueble")
                                           : QStringLiteral("select f.*, r.NOMBRE as nompro, f.rowid as clavefila "
                                                            "from fraprov f left join proveedo r on r.CODIGO = f.PROVEEDOR"),
                          ademas);
}

QList<TerminoOrden> Tsivarep::orden() const
{
    return ordenfechas();
}

// When a date does not parse, false is returned before m_datos is touched, so the previous rows
// stay; otherwise m_datos is replaced.
bool Tsivarep::consultar()
{
    QDate desde, hasta;
    if (!fechas(desde, hasta))
        return false;
    const bool ventas = tipo() == Ventas;
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    QStringList campos, calculados;
    q.setSql(sql());
    if (ventas) {
        // The fields the client book reads from each row; calculados lists exactly the lower-case
        // keys calculaventa inserts.
        campos = {"Fecha", "Serie", "Albaran", "Cliente", "Nombre", "nvivienda", "Base0", "Base1", "Base2",
                  "Base3", "Iva1", "Iva2", "Iva3", "iiva1", "iiva2", "iiva3", "Re1", "ire1", "bases", "ivas",
                  "total"};
        calculados = {"base0", "iiva1", "iiva2", "iiva3", "ire1", "bases", "ivas", "total"};
    } else {
        campos = {"FECHA", "FACTURA", "PROVEEDOR", "nompro", "totb", "Baseexe", "toti", "totr", "iretencion",
                  "totalfra"};
        // Matches the six keys calculacompra inserts.
        calculados = {"baseexe", "totb", "toti", "totr", "iretencion", "totalfra"};
    }
    // fecha1 and fecha2 are the parameter names the date query from sql() uses for the range.
    q.setParam(QStringLiteral("fecha1"), desde);
    q.setParam(QStringLiteral("fecha2"), hasta);
    m_datos.reset();   // the last book's rows let go of first
    // leerporpartes is handed the open cursor, the row order and a function that rebuilds the
    // query with an extra condition through sql(ademas).
    std::unique_ptr<engine::QueryCursor> cursor = q.openCursor();
    leerporpartes(*cursor, orden(), [this](const QString &ademas) { return sql(ademas); });
    // The cursor is moved into FilasConsulta, which then owns it, together with the function that
    // fills the computed fields of each row.
    m_datos = std::make_unique<FilasConsulta>(std::move(cursor), campos, calculados,
                                              ventas ? calculaventa : calculacompra);
    return true;
}

Report Tsivarep::informe()
{
    // The date texts are printed in the header exactly as typed in the dialog.
    Report r = tipo() == Ventas ? treprepsop(datos(), desdeedit->text(), hastaedit->text())
                                : tprovivarep(datos(), desdeedit->text(), hastaedit->text());
    // The check is a lambda, so it looks at m_datos and its inestable() state when it is called
    // rather than when the report is built; with no rows object it answers false.
    avisoinestable(r, [this] { return m_datos && m_datos->inestable(); });
    return r;
}

bool Tsivarep::imprimirClick()
{
    if (!consultar())
        return false;
    // m_datos is set whenever consultar returned true, so it is not null here.
    if (m_datos->isEmpty()) {
        showMessage(QStringLiteral("No existe información según criterio"));
        return false;
    }
    Report r = informe();
    sacarinforme(r, DestinoImpresion::Listados, SalidaInforme::VistaPrevia, QString(), this);
    return true;
}

// Lays out the book of VAT charged over the data set "alb"; columns run up to 277 (the "Importe"
// column at 257, 20 wide).
Report treprepsop(ReportDataSource *alb, const QString &desde, const QString &hasta)
{
    Report r;
    r.title = QStringLiteral("I.V.A. Repercutido");
    pagina(r, true);
    r.masterDataSet = QStringLiteral("alb");
    r.setDataSource(QStringLiteral("alb"), alb);
    // The amount mask comes from mascaraimporte here, whereas the supplier book fixes "#,0.00".
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("alb");
    const QString tasa = QStringLiteral("0.##");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    cabeceralibro(r, QStringLiteral("I.V.A. Repercutido"), desde, hasta);

    Band &c = columnas(r);
    c.add(texto(0, 18, QStringLiteral("Fecha Fra"), true));
    // The "NºFactura" heading spans 19–39 and covers both the invoice number (19–31) and the
    // series (32–38) of the detail line.
    c.add(texto(19, 20, QStringLiteral("NºFactura"), true));
    c.add(texto(41, 50, QStringLiteral("Cliente"), true));
    c.add(texto(104, 44, QStringLiteral("Inmueble"), true));
    c.add(texto(150, 20, QStringLiteral("Base Exenta"), true).align(der));
    c.add(texto(172, 20, QStringLiteral("Base Imp."), true).align(der));
    c.add(texto(194, 10, QStringLiteral("%Iva"), true).align(der));
    c.add(texto(206, 18, QStringLiteral("Cuota Iva"), true).align(der));
    c.add(texto(226, 10, QStringLiteral("%Irpf"), true).align(der));
    c.add(texto(238, 17, QStringLiteral("Cuota Irpf"), true).align(der));
    c.add(texto(257, 20, QStringLiteral("Importe"), true).align(der));

    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 18, ds, QStringLiteral("Fecha"), QStringLiteral("dd/mm/yyyy"), false, QStringLiteral("fecha")));
    d.add(campo(19, 12, ds, QStringLiteral("Albaran"), QStringLiteral("##,###"), true, QStringLiteral("albaran")));
    d.add(campo(32, 6, ds, QStringLiteral("Serie")));
    d.add(campo(39, 11, ds, QStringLiteral("Cliente"), QStringLiteral("0"), true));
    d.add(campo(52, 51, ds, QStringLiteral("Nombre")));
    d.add(campo(104, 44, ds, QStringLiteral("nvivienda")));
    d.add(campo(150, 20, ds, QStringLiteral("Base0"), m, true, QStringLiteral("base0")));
    // The detail line shows only the first base, rate and VAT amount; the second and third come on
    // the child bands below.
    d.add(campo(172, 20, ds, QStringLiteral("Base1"), m, true, QStringLiteral("base")));
    d.add(campo(194, 10, ds, QStringLiteral("Iva1"), tasa, true, QStringLiteral("tasaiva")));
    d.add(campo(206, 18, ds, QStringLiteral("iiva1"), m, true, QStringLiteral("iva")));
    d.add(campo(226, 10, ds, QStringLiteral("Re1"), tasa, true));
    d.add(campo(238, 17, ds, QStringLiteral("ire1"), m, true, QStringLiteral("irpf")));
    d.add(campo(257, 20, ds, QStringLiteral("total"), m, true, QStringLiteral("importe")));
    r.addBand(d);
    // The other VAT bases of the invoice, each on a line of its own, so
    // that the columns add up to the invoice's amount.
    for (int k = 2; k <= 3; ++k) {
        // Each child band prints only when its base is not 0, and puts its items at the detail's x
        // positions so they fall in the same columns.
        Band b(BandType::Child, QStringLiteral("base%1").arg(k), 5);
        b.parentBand = QStringLiteral("detalle");
        b.printCondition = QStringLiteral("alb.Base%1 <> 0").arg(k);
        b.add(campo(172, 20, ds, QStringLiteral("Base%1").arg(k), m, true, QStringLiteral("base")));
        b.add(campo(194, 10, ds, QStringLiteral("Iva%1").arg(k), tasa, true, QStringLiteral("tasaiva")));
        b.add(campo(206, 18, ds, QStringLiteral("iiva%1").arg(k), m, true, QStringLiteral("iva")));
        r.addBand(b);
    }

    // The summary adds alb.bases rather than Base1, so it includes the bases printed on child
    // lines; each sum starts 2 to the left and is 2 wider, keeping the column's right edge, e.g.
    // 148 + 22 = 150 + 20.
    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.add(texto(104, 40, QStringLiteral("Totales..."), true));
    s.add(suma(148, 22, QStringLiteral("alb.Base0"), m, QStringLiteral("totalbase0")));
    s.add(suma(170, 22, QStringLiteral("alb.bases"), m, QStringLiteral("totalbase")));
    s.add(suma(204, 20, QStringLiteral("alb.ivas"), m, QStringLiteral("totaliva")));
    s.add(suma(236, 19, QStringLiteral("alb.ire1"), m, QStringLiteral("totalirpf")));
    s.add(suma(255, 22, QStringLiteral("alb.total"), m, QStringLiteral("totalimporte")));
    r.addBand(s);
    return r;
}

// Lays out the book of VAT borne over the data set "fpro".
Report tprovivarep(ReportDataSource *fpro, const QString &desde, const QString &hasta)
{
    Report r;
    r.title = QStringLiteral("I.V.A. SOPORTADO");
    pagina(r, false);
    r.masterDataSet = QStringLiteral("fpro");
    r.setDataSource(QStringLiteral("fpro"), fpro);
    const QString m = QStringLiteral("#,0.00");
    const QString ds = QStringLiteral("fpro");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    cabeceralibro(r, QStringLiteral("I.V.A. SOPORTADO"), desde, hasta);

    // The withholding has a column of its own, so that the amounts add up
    // to the invoice's total.
    const QStringList importes = {"totb", "Baseexe", "toti", "totr", "iretencion", "totalfra"};
    const QStringList titulos = {"Base Imp.", "Base Exe", "Cuota Iva", "Cuota Re", "Retención", "Importe"};
    const QStringList nombres = {"base", "exenta", "iva", "re", "retencion", "importe"};
    // Each pair is x and width: "totb" spans 86–103 and "Baseexe" starts at 104.
    const QList<QPair<double, double>> sitios = {{86, 17}, {104, 15}, {120, 16}, {137, 15}, {153, 17}, {171, 19}};
    Band &c = columnas(r);
    c.add(texto(0, 17, QStringLiteral("Fecha"), true));
    c.add(texto(18, 22, QStringLiteral("NºFactura"), true));
    c.add(texto(41, 44, QStringLiteral("Proveedor"), true));
    for (int i = 0; i < importes.size(); ++i)
        c.add(texto(sitios[i].first, sitios[i].second, titulos[i], true).align(der));

    Band d(BandType::Detail, QStringLiteral("detalle"), 5);
    d.add(campo(0, 17, ds, QStringLiteral("FECHA"), QStringLiteral("dd/mm/yyyy"), false, QStringLiteral("fecha")));
    d.add(campo(18, 22, ds, QStringLiteral("FACTURA"), {}, false, QStringLiteral("factura")));
    d.add(campo(41, 9, ds, QStringLiteral("PROVEEDOR"), QStringLiteral("0"), true));
    // The supplier's name goes on to a second line rather than being cut:
    // the amounts leave it no more width.
    d.add(campo(51, 34, ds, QStringLiteral("nompro"), {}, false, QStringLiteral("nompro")).wrap().autoSized());
    // Each amount sits under its heading, with the two-decimal mask and an item name taken from
    // nombres.
    for (int i = 0; i < importes.size(); ++i)
        d.add(campo(sitios[i].first, sitios[i].second, ds, importes[i], m, true, nombres[i]));
    r.addBand(d);

    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.frame.top = true;
    s.add(texto(51, 30, QStringLiteral("Totales..."), true));
    // Sums are widened 2 to the left so the right edge matches, e.g. 84 + 19 = 86 + 17; they are
    // named "total" plus the item name, such as "totalbase".
    for (int i = 0; i < importes.size(); ++i)
        s.add(suma(sitios[i].first - 2, sitios[i].second + 2, ds + QLatin1Char('.') + importes[i], m,
                   QStringLiteral("total") + nombres[i]));
    r.addBand(s);
    return r;
}

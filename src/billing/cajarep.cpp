/*
 * Builds the cash close report in code and fills it while it prints. The result is a landscape A4
 * report over the caja query with these parts: a page header, a one-time notice when the first
 * movement is not cash, a header and footer per payment form, an opening-balance line for the cash
 * form, and one detail line per movement. The constructor only lays out bands and items, mostly
 * with empty texts. beforePrint writes those texts band by band, keeping the group's sums and
 * running balance in members that onStart resets on each run. The cash group's last balance stays
 * in m_saldofinal for saldofinal().
 */
#include "cajarep.h"

#include "shell/datos.h"

#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/query.h"
#include "printing/datasetsource.h"

namespace {

// The one mask every amount of the report is formatted with, through importe.
const QString mascara = QStringLiteral("#,0.00");

// A 4.6-high, 9-point label at x,y of width ancho; derecha aligns it right, as the amount columns
// and their headings are.
ReportItem texto(const QString &nombre, double x, double y, double ancho, const QString &t = {},
                 bool derecha = false)
{
    ReportItem i = ReportItem::label(nombre, QRectF(x, y, ancho, 4.6), t);
    i.font.pointSize = 9;
    if (derecha)
        i.alignment = Qt::AlignRight | Qt::AlignTop;
    return i;
}

QString importe(double v)
{
    return formatFloat(mascara, v);
}

// Columns of the detail: date, account, concept, property, in, out, balance.
constexpr double xfecha = 0, xcuenta = 22, xconcepto = 50, xvivienda = 140, xdebe = 205,
                 xhaber = 229, xsaldo = 253, wimporte = 24;

} // namespace

Tcajarep::Tcajarep(engine::Query *caja, const QDate &desde, const QDate &hasta,
                   double saldoanterior, const QDate &fechaanterior, const QDate &movimientoshasta)
    : m_fuente(std::make_unique<DatasetSource>(caja))
    , m_saldoanterior(saldoanterior)
{
    QuickRep1.title = QStringLiteral("Movimientos de caja");
    QuickRep1.page.paper = PaperSize::A4;
    QuickRep1.page.orientation = QPageLayout::Landscape;
    // The name "caja" must match the dataset beforePrint reads through currentValue, or no field
    // value reaches the bands.
    QuickRep1.masterDataSet = QStringLiteral("caja");
    QuickRep1.setDataSource(QStringLiteral("caja"), m_fuente.get());

    Band cabecera(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), 20);
    ReportItem titulo = ReportItem::label(QStringLiteral("titulo"), QRectF(0, 0, 120, 7),
                                          QStringLiteral("Movimientos de caja"));
    titulo.font.pointSize = 14;
    cabecera.add(titulo.bold());
    cabecera.add(texto(QStringLiteral("ldesde"), 0, 10, 24, QStringLiteral("Desde fecha")).bold());
    cabecera.add(texto(QStringLiteral("desde"), 24, 10, 24, desde.toString(QStringLiteral("dd/MM/yyyy"))).bold());
    cabecera.add(texto(QStringLiteral("lhasta"), 55, 10, 24, QStringLiteral("Hasta fecha")).bold());
    cabecera.add(texto(QStringLiteral("hasta"), 79, 10, 24, hasta.toString(QStringLiteral("dd/MM/yyyy"))).bold());
    // Starts at 217 with width 60, so it ends at 277, the right edge that the header and group
    // lines also reach.
    ReportItem fecha = ReportItem::system(QStringLiteral("impresion"), QRectF(217, 0, 60, 4.6),
                                          SystemDataKind::Date, QStringLiteral("dd/mm/yyyy"));
    fecha.alignment = Qt::AlignRight | Qt::AlignTop;
    fecha.font.pointSize = 9;
    cabecera.add(fecha.bold());
    ReportItem pagina = ReportItem::expr(QStringLiteral("pagina"), QRectF(217, 6, 60, 4.6),
                                         QStringLiteral("'Página ' + PAGE"));
    pagina.alignment = Qt::AlignRight | Qt::AlignTop;
    pagina.font.pointSize = 9;
    cabecera.add(pagina.bold());
    cabecera.add(ReportItem::line(QStringLiteral("lineacab"), QRectF(0, 18, 277, 0), Qt::Horizontal, 0.4));
    QuickRep1.addBand(cabecera);

    // A child of the page header, so it is offered under each page header; beforePrint lets it
    // print at most once.
    Band aviso(BandType::Child, QStringLiteral("sinefectivo"), 8);
    aviso.parentBand = cabecera.name;
    aviso.add(texto(QStringLiteral("lsinefectivo"), 0, 1, 120, QStringLiteral("NO HAY MOVIMIENTOS DE EFECTIVO")).bold());
    QuickRep1.addBand(aviso);

    Band grupo(BandType::GroupHeader, QStringLiteral("cabgrupo"), 13);
    // A new group starts whenever fpago changes, so the query must come ordered by payment form
    // for each form to form a single group.
    grupo.groupExpression = QStringLiteral("fpago");
    grupo.footerBand = QStringLiteral("piegrupo");
    ReportItem nombre = texto(QStringLiteral("nomfpago"), 0, 1, 120);
    nombre.font.underline = true;
    grupo.add(nombre.bold());
    grupo.add(texto(QStringLiteral("tfecha"), xfecha, 7, 20, QStringLiteral("Fecha")).bold());
    grupo.add(texto(QStringLiteral("tcuenta"), xcuenta, 7, 26, QStringLiteral("Cuenta")).bold());
    grupo.add(texto(QStringLiteral("tconcepto"), xconcepto, 7, 88, QStringLiteral("Concepto")).bold());
    grupo.add(texto(QStringLiteral("tdebe"), xdebe, 7, wimporte, QStringLiteral("Debe"), true).bold());
    grupo.add(texto(QStringLiteral("thaber"), xhaber, 7, wimporte, QStringLiteral("Haber"), true).bold());
    // The Saldo heading shows only in the cash group, the only one whose rows print a running
    // balance.
    grupo.add(texto(QStringLiteral("tsaldo"), xsaldo, 7, wimporte, QStringLiteral("Saldo"), true)
                  .bold().when(QStringLiteral("fpago = 1")));
    grupo.add(ReportItem::line(QStringLiteral("lineagrupo"), QRectF(0, 12.5, 277, 0), Qt::Horizontal));
    QuickRep1.addBand(grupo);

    Band anterior(BandType::Child, QStringLiteral("saldoanterior"), 6);
    anterior.parentBand = grupo.name;
    // Only the cash group opens with the opening balance line.
    anterior.printCondition = QStringLiteral("fpago = 1");
    // The day of the close the balance was taken from; the cash movements
    // after that close that it also counts are named with their last day.
    QStringList origen;
    if (fechaanterior.isValid())
        origen << fechaanterior.toString(QStringLiteral("dd/MM/yyyy"));
    if (movimientoshasta.isValid())
        origen << QStringLiteral("movimientos hasta ") + movimientoshasta.toString(QStringLiteral("dd/MM/yyyy"));
    QString caption = QStringLiteral("SALDO ANTERIOR ");
    if (!origen.isEmpty())
        caption = QStringLiteral("SALDO ANTERIOR (") + origen.join(QStringLiteral(" y ")) + QStringLiteral(")");
    caption += QStringLiteral("........");
    anterior.add(texto(QStringLiteral("lsaldoanterior"), xconcepto, 0.5, 150, caption).bold());
    // Fixed when the report is built, from the value passed in, not from any record.
    anterior.add(texto(QStringLiteral("vsaldoanterior"), xsaldo, 0.5, wimporte, importe(m_saldoanterior), true).bold());
    QuickRep1.addBand(anterior);

    Band detalle(BandType::Detail, QStringLiteral("DetailBand1"), 5);
    // Each tuple gives item name, x, width and right alignment. The texts stay empty until
    // beforePrint sets them for each record.
    for (const auto &[n, x, w, d] : {std::tuple{"dfecha", xfecha, 20.0, false},
                                     std::tuple{"dcuenta", xcuenta, 26.0, false},
                                     std::tuple{"dconcepto", xconcepto, 88.0, false},
                                     std::tuple{"dvivienda", xvivienda, 62.0, false},
                                     std::tuple{"ddebe", xdebe, wimporte, true},
                                     std::tuple{"dhaber", xhaber, wimporte, true},
                                     std::tuple{"dsaldo", xsaldo, wimporte, true}})
        detalle.add(texto(QString::fromLatin1(n), x, 0.2, w, {}, d));
    QuickRep1.addBand(detalle);

    Band pie(BandType::GroupFooter, QStringLiteral("piegrupo"), 9);
    // Spans from xdebe to the right edge: 277 - 205 = 72, the three 24-wide amount columns.
    pie.add(ReportItem::line(QStringLiteral("lineapie"), QRectF(xdebe, 0.5, 277 - xdebe, 0), Qt::Horizontal));
    pie.add(texto(QStringLiteral("ltotales"), xvivienda, 1.5, 60, QStringLiteral("TOTALES")).bold());
    pie.add(texto(QStringLiteral("totaldebe"), xdebe, 1.5, wimporte, {}, true).bold());
    pie.add(texto(QStringLiteral("totalhaber"), xhaber, 1.5, wimporte, {}, true).bold());
    pie.add(texto(QStringLiteral("totalsaldo"), xsaldo, 1.5, wimporte, {}, true).bold());
    QuickRep1.addBand(pie);

    // Runs at the start of each run, so printing the same report again starts over from the
    // opening balance and without the notice shown.
    QuickRep1.onStart = [this](Report &) {
        m_debe = m_haber = 0;
        m_saldo = m_saldoanterior;
        m_saldofinal = m_saldoanterior;
        m_avisado = false;
    };
    // The returned bool decides whether the band prints at all.
    QuickRep1.beforePrint = [this](Report &r, Band &b) { return beforePrint(r, b); };
}

Tcajarep::~Tcajarep() = default;

bool Tcajarep::beforePrint(Report &r, Band &band)
{
    const auto valor = [&r](const char *campo) { return r.currentValue(QStringLiteral("caja"), QString::fromLatin1(campo)); };
    // Read from the record the report is on now, for every band below.
    const bool efectivo = valor("fpago").toDouble() == 1;
    if (band.name == QLatin1String("sinefectivo")) {
        // Once, under the first page header, when the first movement is not cash.
        if (m_avisado)
            return false;
        m_avisado = true;
        // Prints only when that first record is not payment form 1.
        return !efectivo;
    }
    if (band.name == QLatin1String("cabgrupo")) {
        m_grupoefectivo = efectivo;
        // Each payment form restarts its sums and its balance from the opening balance. Non-cash
        // groups compute a balance too, but never print it.
        m_debe = m_haber = 0;
        m_saldo = m_saldoanterior;
        r.setItemText(QStringLiteral("nomfpago"),
                      dm1->fpago->lookup(QStringLiteral("Codigo"), valor("fpago"), QStringLiteral("Nombre")).toString());
        return true;
    }
    if (band.name == QLatin1String("DetailBand1")) {
        const double debe = valor("debe").toDouble();
        const double haber = valor("haber").toDouble();
        m_debe += debe;
        m_haber += haber;
        // Recomputed from the group's whole sums, not by adding each row to the last balance. For
        // example, an opening balance of 100 with rows of Debe 50 and Haber 20 gives 100 + 50 - 20
        // = 130.00.
        m_saldo = redondea(2, m_saldoanterior + m_debe - m_haber);
        r.setItemText(QStringLiteral("dfecha"), valor("fecha").toDate().toString(QStringLiteral("dd/MM/yyyy")));
        r.setItemText(QStringLiteral("dcuenta"), valor("cuenta").toString());
        r.setItemText(QStringLiteral("dconcepto"), valor("concept").toString());
        const QVariant inmueble = valor("inmueble");
        r.setItemText(QStringLiteral("dvivienda"),
                      inmueble.isNull() || inmueble.toDouble() == 0
                          ? QString()
                          : dm1->vivien->lookup(QStringLiteral("Codigo"), inmueble, QStringLiteral("Descipcion")).toString());
        // Only the side that is not zero is printed; both count.
        r.setItemText(QStringLiteral("ddebe"), debe != 0 ? importe(debe) : QString());
        r.setItemText(QStringLiteral("dhaber"), debe != 0 ? QString() : importe(haber));
        // Only cash rows show the running balance.
        r.setItemText(QStringLiteral("dsaldo"), efectivo ? importe(m_saldo) : QString());
        return true;
    }
    if (band.name == QLatin1String("piegrupo")) {
        // The sums are kept as long double and rounded to two decimals only here and in the
        // balance.
        r.setItemText(QStringLiteral("totaldebe"), importe(redondea(2, m_debe)));
        r.setItemText(QStringLiteral("totalhaber"), importe(redondea(2, m_haber)));
        // The footer may already read the next group's record: the group's
        // own payment form was noted at its header.
        r.setItemText(QStringLiteral("totalsaldo"), m_grupoefectivo ? importe(m_saldo) : QString());
        // Only the cash group's footer updates it. When the period has no cash group, it keeps the
        // opening balance onStart gave it.
        if (m_grupoefectivo)
            m_saldofinal = m_saldo;
        return true;
    }
    // Any other band, such as the page header, prints as laid out.
    return true;
}

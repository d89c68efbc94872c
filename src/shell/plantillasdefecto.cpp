/*
 * Builds the shipped invoice and receipt templates as Report objects, band by band, then writes
 * them to the report folder and registers them in a company database. Small helpers make unnamed
 * labels, data fields and expressions with a font, and bloque lays out a six-line party block.
 * plantillafactura and plantillarecibo compose these into bands. plantillasfacturaanteriores
 * derives the earlier invoice layouts from the current one, so escribeplantillasdefecto can
 * recognise untouched old files and replace them. registraplantillasdefecto fills the templates
 * table and the PARAMS names in one transaction.
 */
#include "plantillasdefecto.h"

#include "engine/database.h"
#include "printing/reportfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Display masks: amounts with a thousands separator and two decimals, rates with at most two
// decimals.
const char *const importe = "#,0.00";
const char *const porcentaje = "0.##";

// The point size is always set; bold only on request; every other font setting keeps the ItemFont
// default.
ItemFont letra(double puntos, bool negrita = false)
{
    ItemFont f;
    f.pointSize = puntos;
    f.bold = negrita;
    return f;
}

// Items from texto, campo and expresion have empty names, so plantillasfacturaanteriores never
// picks them out by name.
ReportItem texto(const QRectF &r, const QString &t, double puntos = 9, bool negrita = false)
{
    return ReportItem::label(QString(), r, t).withFont(letra(puntos, negrita));
}

ReportItem campo(const QRectF &r, const QString &ds, const QString &f, const QString &mask = {},
                 double puntos = 9, bool negrita = false)
{
    return ReportItem::dataField(QString(), r, ds, f, mask).withFont(letra(puntos, negrita));
}

ReportItem expresion(const QRectF &r, const QString &e, double puntos = 9, bool negrita = false)
{
    return ReportItem::expr(QString(), r, e).withFont(letra(puntos, negrita));
}

constexpr Qt::Alignment derecha = Qt::AlignRight | Qt::AlignTop;

// The block of a party (tenant or company) from its fields, one line each.
void bloque(Band &b, double x, double y, double ancho, const QString &ds, const QString &nombre,
            const QString &razon, const QString &direccion, const QString &cp, const QString &poblacion,
            const QString &provincia, const QString &cif, const QString &condicion)
{
    // Lines are 5 apart and 4.6 high, so a block takes 29.6 below y. For the tenant at y 47.5, the
    // last line runs from 72.5 to 77.1, inside the rectangle from 42 to 78.
    const double alto = 4.6;
    QList<ReportItem> items;
    // Postal code and town share one line through an expression. With ds "cli", cp "CPOSTAL" and
    // poblacion "POBLACION" it reads "cli.CPOSTAL + ' ' + cli.POBLACION".
    items << campo({x, y, ancho, alto}, ds, nombre, {}, 10, true)
          << campo({x, y + 5, ancho, alto}, ds, razon)
          << campo({x, y + 10, ancho, alto}, ds, direccion)
          << expresion({x, y + 15, ancho, alto},
                       ds + QLatin1Char('.') + cp + QStringLiteral(" + ' ' + ") + ds + QLatin1Char('.') + poblacion)
          << campo({x, y + 20, ancho, alto}, ds, provincia)
          << expresion({x, y + 25, ancho, alto},
                       QStringLiteral("'NIF/CIF: ' + ") + ds + QLatin1Char('.') + cif);
    // An empty condition leaves every line unconditional; otherwise all six lines get the same
    // condition.
    for (ReportItem &i : items) {
        if (!condicion.isEmpty())
            i.when(condicion);
        b.add(i);
    }
}

// One row of the tax summary: caption, base, rate and tax, printed only
// when the condition holds.
Band filaimpuesto(const QString &nombre, const QString &condicion, const QString &rotulo,
                  const QString &base, const QString &tipo, const QString &cuota)
{
    // A 5.5-high child of the summary band, printed under it only while the condition holds.
    Band b(BandType::Child, nombre, 5.5);
    b.parentBand = QStringLiteral("resumen");
    b.printCondition = condicion;
    b.add(texto({40, 0.5, 50, 4.6}, rotulo));
    b.add(campo({90, 0.5, 35, 4.6}, QStringLiteral("alb"), base, QString::fromLatin1(importe)).align(derecha));
    // An empty tipo or cuota leaves that column blank, as in the exempt-base row.
    if (!tipo.isEmpty())
        b.add(campo({125, 0.5, 20, 4.6}, QStringLiteral("alb"), tipo, QString::fromLatin1(porcentaje)).align(derecha));
    if (!cuota.isEmpty())
        b.add(ReportItem::expr(QString(), {145, 0.5, 35, 4.6}, cuota, QString::fromLatin1(importe))
                  .withFont(letra(9)).align(derecha));
    return b;
}

} // namespace

QString ficheroplantillafactura(const QString &serie)
{
    // The series is lower-cased, so "B" and "b" both give "facturab.qr2".
    return QStringLiteral("factura") + serie.toLower() + QStringLiteral(".qr2");
}

Report plantillafactura(const QString &serie)
{
    Report r;
    r.title = QStringLiteral("Factura serie ") + serie.toUpper();
    r.page.leftMargin = r.page.rightMargin = 15;
    r.page.topMargin = r.page.bottomMargin = 12;
    // The detail band runs once per record of lalb.
    r.masterDataSet = QStringLiteral("lalb");
    r.printIfEmpty = true;   // an invoice without lines still prints its header and totals

    const QString alb = QStringLiteral("alb");
    const QString params = QStringLiteral("params");
    // The tenant block prints only while cli stands on the invoice's tenant.
    const QString delinquilino = QStringLiteral("cli.Codigo = alb.Cliente");

    // A 92-high header on every page: company block at top left, title and invoice box at right,
    // tenant box from 42 to 78, property line at 83.
    Band cabecera(BandType::PageHeader, QStringLiteral("cabecera"), 92);
    bloque(cabecera, 0, 0, 100, params, QStringLiteral("NOMBRE"), QStringLiteral("RAZONSOCIAL"),
           QStringLiteral("DIRECCION"), QStringLiteral("CP"), QStringLiteral("POBLACION"),
           QStringLiteral("PROVINCIA"), QStringLiteral("CIF"), QString());
    // The phone line prints only when the company has a phone.
    cabecera.add(expresion({0, 30, 100, 4.6}, QStringLiteral("'Tel.: ' + params.TELEFONO"))
                     .when(QStringLiteral("params.TELEFONO <> ''")));
    cabecera.add(campo({0, 35, 100, 4.6}, params, QStringLiteral("EMAIL")));
    cabecera.add(ReportItem::label(QStringLiteral("titulo"), {110, 0, 70, 10}, QStringLiteral("FACTURA"))
                     .withFont(letra(20, true)).align(derecha));
    cabecera.add(ReportItem::rectangle(QString(), {110, 13, 70, 22}));
    cabecera.add(texto({113, 15, 30, 4.6}, QStringLiteral("Serie:")));
    cabecera.add(campo({145, 15, 32, 4.6}, alb, QStringLiteral("Serie"), {}, 10, true).align(derecha));
    cabecera.add(texto({113, 21, 30, 4.6}, QStringLiteral("Factura nº:")));
    cabecera.add(campo({145, 21, 32, 4.6}, alb, QStringLiteral("Albaran"), QStringLiteral("0"), 10, true)
                     .align(derecha));
    cabecera.add(texto({113, 27, 30, 4.6}, QStringLiteral("Fecha:")));
    cabecera.add(campo({145, 27, 32, 4.6}, alb, QStringLiteral("Fecha"), QStringLiteral("dd/mm/yyyy"), 10)
                     .align(derecha));
    cabecera.add(ReportItem::rectangle(QString(), {95, 42, 85, 36}));
    cabecera.add(texto({97, 43, 40, 4}, QStringLiteral("Cliente"), 7.5, true));
    // The tenant block carries delinquilino, so it prints only while cli is positioned on the
    // invoice's tenant.
    bloque(cabecera, 97, 47.5, 81, QStringLiteral("cli"), QStringLiteral("Nombre"),
           QStringLiteral("Razonsocial"), QStringLiteral("DOMICILIO"), QStringLiteral("CPOSTAL"),
           QStringLiteral("POBLACION"), QStringLiteral("PROVINCIA"), QStringLiteral("CIF"), delinquilino);
    // Caption and property name print only when the invoice has a property.
    cabecera.add(texto({0, 83, 20, 4.6}, QStringLiteral("Inmueble:"), 9, true)
                     .when(QStringLiteral("alb.Inmueble <> 0")));
    cabecera.add(campo({20, 83, 140, 4.6}, alb, QStringLiteral("nvivienda")).when(QStringLiteral("alb.Inmueble <> 0")));
    r.addBand(cabecera);

    // The column x positions (90, 110, 135, 150) match those of the detail figures below.
    Band columnas(BandType::ColumnHeader, QStringLiteral("columnas"), 7);
    columnas.frame.top = columnas.frame.bottom = true;
    columnas.add(texto({1, 1.2, 89, 4.6}, QStringLiteral("Concepto"), 9, true));
    columnas.add(texto({90, 1.2, 20, 4.6}, QStringLiteral("Cantidad"), 9, true).align(derecha));
    columnas.add(texto({110, 1.2, 25, 4.6}, QStringLiteral("Precio"), 9, true).align(derecha));
    columnas.add(texto({135, 1.2, 15, 4.6}, QStringLiteral("% IVA"), 9, true).align(derecha));
    columnas.add(texto({150, 1.2, 29, 4.6}, QStringLiteral("Importe"), 9, true).align(derecha));
    r.addBand(columnas);

    const QString lalb = QStringLiteral("lalb");
    // Concepto and Notas share one rectangle, and their conditions on Tipo 'M' exclude each other,
    // so exactly one prints per line. Their names are what plantillasfacturaanteriores looks for.
    Band lineas(BandType::Detail, QStringLiteral("lineas"), 5.5);
    // A comment line keeps its text in Notas.
    lineas.add(ReportItem::dataField(QStringLiteral("concepto"), {1, 0.6, 89, 4.6}, lalb, QStringLiteral("Concepto"))
                   .withFont(letra(9)).wrap().autoSized().when(QStringLiteral("lalb.Tipo <> 'M'")));
    lineas.add(ReportItem::dataField(QStringLiteral("notas"), {1, 0.6, 89, 4.6}, lalb, QStringLiteral("Notas"))
                   .withFont(letra(9)).wrap().autoSized().when(QStringLiteral("lalb.Tipo = 'M'")));
    // A comment line is a note: its figures print only when it carries an
    // amount of its own, which the bases and the total take in.
    const QString cifras = QStringLiteral("(lalb.Tipo <> 'M') or (lalb.importe <> 0)");
    // Every figure is named and carries the cifras condition; plantillasfacturaanteriores strips
    // both to rebuild the older layouts.
    const auto cifra = [&](const QString &nombre, double x, double ancho, const QString &f, const QString &mask) {
        lineas.add(ReportItem::dataField(nombre, {x, 0.6, ancho, 4.6}, lalb, f, mask)
                       .withFont(letra(9)).align(derecha).when(cifras));
    };
    cifra(QStringLiteral("cantidad"), 90, 20, QStringLiteral("Cantidad"), QStringLiteral("#,0.##"));
    cifra(QStringLiteral("precio"), 110, 25, QStringLiteral("Precio"), QString::fromLatin1(importe));
    cifra(QStringLiteral("iva"), 135, 15, QStringLiteral("Iva"), QString::fromLatin1(porcentaje));
    cifra(QStringLiteral("importe"), 150, 29, QStringLiteral("importe"), QString::fromLatin1(importe));
    r.addBand(lineas);

    // Summary band with a rule and column headings. Its children print after it in the order they
    // are added: exempt base, three bases, withholding, total.
    Band resumen(BandType::Summary, QStringLiteral("resumen"), 12);
    resumen.add(ReportItem::line(QString(), {0, 2, 180, 0}, Qt::Horizontal));
    resumen.add(texto({90, 6, 35, 4.6}, QStringLiteral("Base"), 9, true).align(derecha));
    resumen.add(texto({125, 6, 20, 4.6}, QStringLiteral("% IVA"), 9, true).align(derecha));
    resumen.add(texto({145, 6, 35, 4.6}, QStringLiteral("Cuota"), 9, true).align(derecha));
    r.addBand(resumen);
    r.addBand(filaimpuesto(QStringLiteral("exenta"), QStringLiteral("alb.Base0 <> 0"),
                           QStringLiteral("Base exenta"), QStringLiteral("Base0"), {}, {}));
    // For k = 2: band "base2", condition "alb.Base2 <> 0", fields Base2 and Iva2, and tax
    // expression "alb.iiva2".
    for (int k = 1; k <= 3; ++k)
        r.addBand(filaimpuesto(QStringLiteral("base%1").arg(k), QStringLiteral("alb.Base%1 <> 0").arg(k),
                               QStringLiteral("Base imponible"), QStringLiteral("Base%1").arg(k),
                               QStringLiteral("Iva%1").arg(k), QStringLiteral("alb.iiva%1").arg(k)));
    // The withholding prints negated: an ire1 of 150 shows as -150,00 in the tax column.
    r.addBand(filaimpuesto(QStringLiteral("retencion"), QStringLiteral("alb.ire1 <> 0"),
                           QStringLiteral("Retención IRPF"), QStringLiteral("Birpf"), QStringLiteral("Re1"),
                           QStringLiteral("0 - alb.ire1")));
    // The total row has no print condition, so it always follows the summary.
    Band total(BandType::Child, QStringLiteral("total"), 11);
    total.parentBand = QStringLiteral("resumen");
    total.add(ReportItem::line(QString(), {90, 2, 90, 0}, Qt::Horizontal));
    total.add(texto({40, 4, 50, 5.5}, QStringLiteral("TOTAL FACTURA"), 11, true));
    total.add(ReportItem::dataField(QStringLiteral("total"), {110, 4, 64, 5.5}, alb, QStringLiteral("total"),
                                    QString::fromLatin1(importe))
                  .withFont(letra(11, true)).align(derecha));
    // The euro sign gets its own 5-wide cell just past the amount, which ends at 174.
    total.add(texto({175, 4, 5, 5.5}, QStringLiteral("€"), 11, true));
    r.addBand(total);

    Band pie(BandType::PageFooter, QStringLiteral("pie"), 8);
    pie.add(ReportItem::line(QString(), {0, 1, 180, 0}, Qt::Horizontal));
    pie.add(expresion({0, 2.5, 150, 4}, QStringLiteral("params.NOMBRE + ' - CIF ' + params.CIF"), 7.5));
    pie.add(texto({150, 2.5, 15, 4}, QStringLiteral("Página"), 7.5).align(derecha));
    // The page number is a system item, filled in per page.
    pie.add(ReportItem::system(QString(), {165, 2.5, 15, 4}, SystemDataKind::PageNumber)
                .withFont(letra(7.5)).align(derecha));
    r.addBand(pie);
    return r;
}

// The receipt is one framed 100-high detail band; no master dataset is set here.
Report plantillarecibo()
{
    Report r;
    r.title = QStringLiteral("Recibo");
    r.page.leftMargin = r.page.rightMargin = 15;
    r.page.topMargin = r.page.bottomMargin = 12;
    r.printIfEmpty = true;

    const QString pen = QStringLiteral("copiapen");
    const QString params = QStringLiteral("params");
    Band b(BandType::Detail, QStringLiteral("recibo"), 100);
    b.frame.left = b.frame.top = b.frame.right = b.frame.bottom = true;
    b.add(texto({3, 3, 60, 8}, QStringLiteral("RECIBO"), 16, true));
    b.add(texto({3, 14, 25, 4.6}, QStringLiteral("Recibo Nº"), 8));
    b.add(campo({3, 19, 6, 5}, pen, QStringLiteral("Serie"), {}, 11, true));
    b.add(campo({9, 19, 40, 5}, pen, QStringLiteral("Factura"), QStringLiteral("0"), 11, true));
    b.add(texto({55, 14, 60, 4.6}, QStringLiteral("Localidad de Expedición"), 8));
    b.add(campo({55, 19, 60, 5}, params, QStringLiteral("POBLACION"), {}, 10));
    b.add(texto({120, 14, 55, 4.6}, QStringLiteral("Importe"), 8));
    b.add(ReportItem::dataField(QStringLiteral("importe"), {120, 19, 55, 5}, pen, QStringLiteral("Pendiente"),
                                QString::fromLatin1(importe))
              .withFont(letra(11, true)));
    b.add(texto({3, 27, 40, 4.6}, QStringLiteral("Fecha Expedición"), 8));
    b.add(campo({3, 31, 40, 5}, pen, QStringLiteral("Fechafra"), QStringLiteral("dd/mm/yyyy"), 10));
    b.add(texto({55, 27, 40, 4.6}, QStringLiteral("Vencimiento"), 8));
    b.add(campo({55, 31, 40, 5}, pen, QStringLiteral("Vto"), QStringLiteral("dd/mm/yyyy"), 10));
    b.add(texto({3, 40, 50, 4.6}, QStringLiteral("Hemos recibido la cantidad de")));
    // The amount in words wraps and grows with its text.
    b.add(campo({55, 40, 120, 4.6}, pen, QStringLiteral("Enletra")).wrap().autoSized());
    b.add(texto({3, 50, 50, 4.6}, QStringLiteral("en concepto de ")));
    b.add(campo({55, 50, 120, 4.6}, pen, QStringLiteral("Descripcion")));
    b.add(ReportItem::rectangle(QString(), {3, 60, 84, 36}));
    // The tenant block at left is limited to the receipt's tenant; the company block at right is
    // unconditional.
    bloque(b, 5, 62, 80, QStringLiteral("cli"), QStringLiteral("Nombre"), QStringLiteral("Razonsocial"),
           QStringLiteral("DOMICILIO"), QStringLiteral("CPOSTAL"), QStringLiteral("POBLACION"),
           QStringLiteral("PROVINCIA"), QStringLiteral("CIF"), QStringLiteral("cli.Codigo = copiapen.Cliente"));
    b.add(ReportItem::rectangle(QString(), {93, 60, 84, 36}));
    bloque(b, 95, 62, 80, params, QStringLiteral("NOMBRE"), QStringLiteral("RAZONSOCIAL"),
           QStringLiteral("DIRECCION"), QStringLiteral("CP"), QStringLiteral("POBLACION"),
           QStringLiteral("PROVINCIA"), QStringLiteral("CIF"), QString());
    r.addBand(b);
    return r;
}

// The invoice templates earlier versions wrote, newest first: the figures
// of every line printed unnamed and always (comment lines showed a
// quantity of 1); before that, comment lines printed no text either, with
// Concepto alone, unnamed and on every line.
QList<Report> plantillasfacturaanteriores(const QString &serie)
{
    // Starts from the current template and rewrites its lineas band. Without that band the list is
    // empty, so no old file can match.
    Report r = plantillafactura(serie);
    Band *lineas = r.band(QStringLiteral("lineas"));
    if (!lineas)
        return {};
    // First older layout: the figures lose their names and conditions, while concepto and notas
    // are kept.
    for (ReportItem &item : lineas->items) {
        if (item.name == QLatin1String("concepto") || item.name == QLatin1String("notas"))
            continue;
        item.name.clear();
        item.printCondition.clear();
    }
    // The first version is copied here, before the second pass changes r further.
    QList<Report> versiones{r};
    QVector<ReportItem> items;
    // Second older layout, built from the first: notas is dropped, concepto becomes unnamed and
    // unconditional, and the figures are already stripped. Items are copied by value, so the band
    // changes only when items replaces them.
    for (ReportItem item : std::as_const(lineas->items)) {
        if (item.name == QLatin1String("notas"))
            continue;
        if (item.name == QLatin1String("concepto")) {
            item.name.clear();
            item.printCondition.clear();
        }
        items << item;
    }
    lineas->items = items;
    versiones << r;
    return versiones;
}

void escribeplantillasdefecto(const QString &carpetareport)
{
    // Creates the folder, with any missing parents.
    QDir().mkpath(carpetareport);
    const QDir carpeta(carpetareport);
    const auto escribe = [&](const QString &nombre, const Report &report, const QList<Report> &anteriores) {
        const QString existente = findReportFile(carpetareport, nombre);
        // No file found: the template is written under its own name in the folder.
        if (existente.isEmpty()) {
            saveReportFile(report, carpeta.filePath(nombre));
            return;
        }
        // A file still exactly as an earlier version wrote it is brought up
        // to date; one the user has changed is never touched.
        if (anteriores.isEmpty())
            return;
        // Any exception here, from loading or from rewriting, is swallowed and the file is left as
        // it was.
        try {
            const Report guardado = loadReportFile(existente);
            for (const Report &anterior : anteriores) {
                // Only an exact match with one of the earlier definitions brings the file up to
                // date; the rewrite keeps the existing path.
                if (guardado.sameDefinition(anterior)) {
                    saveReportFile(report, existente);
                    return;
                }
            }
        } catch (...) {
        }
    };
    for (const char *serie : {"A", "B", "C", "D"}) {
        const QString s = QLatin1String(serie);
        escribe(ficheroplantillafactura(s), plantillafactura(s), plantillasfacturaanteriores(s));
    }
    escribe(ficheroplantillarecibo, plantillarecibo(), {});
}

bool registraplantillasdefecto(engine::Database &empresa)
{
    // commit is reached only after every insert and update has run.
    engine::Transaction tr(empresa);
    const QStringList series = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    // The count is taken inside the transaction, so the inserts depend on what the table holds
    // now.
    const bool vacia = empresa.scalar(QStringLiteral("SELECT COUNT(*) FROM plantillas")).toInt() == 0;
    if (vacia) {
        // Codes 1 to 4 go to series A to D, in that order.
        int codigo = 1;
        for (const QString &s : series)
            empresa.execute(QStringLiteral("INSERT INTO plantillas(Codigo, Nombre, Tipo, Fichero) VALUES(?, ?, 'F', ?)"),
                            {codigo++, QStringLiteral("FACTURA SERIE ") + s, ficheroplantillafactura(s)});
    }
    // Only empty or null names are filled, so a template name already chosen stays.
    for (const QString &s : series)
        empresa.execute(QStringLiteral("UPDATE PARAMS SET Pfactura%1 = ? WHERE COALESCE(Pfactura%1, '') = ''").arg(s),
                        {ficheroplantillafactura(s)});
    empresa.execute(QStringLiteral("UPDATE PARAMS SET Precibo = ? WHERE COALESCE(Precibo, '') = ''"),
                    {ficheroplantillarecibo});
    tr.commit();
    // True only when the rows were inserted in this call.
    return vacia;
}

void preparaplantillasempresa(engine::Database &empresa, const QString &carpetareport)
{
    try {
        escribeplantillasdefecto(carpetareport);
    } catch (const ReportError &) {
        // A folder the user may only read still serves when it holds them.
        QStringList ficheros = {ficheroplantillarecibo};
        // If any shipped file is missing, the original ReportError is rethrown; if all are
        // present, registration goes ahead.
        for (const char *serie : {"A", "B", "C", "D"})
            ficheros << ficheroplantillafactura(QLatin1String(serie));
        for (const QString &fichero : std::as_const(ficheros))
            if (findReportFile(carpetareport, fichero).isEmpty())
                throw;
    }
    registraplantillasdefecto(empresa);
}

bool completaplantillasempresa(engine::Database &empresa)
{
    // Without both tables there is nothing to register, and nothing is written.
    if (!empresa.tableExists(QStringLiteral("plantillas")) || !empresa.tableExists(QStringLiteral("PARAMS")))
        return false;
    // A read outside any transaction; registraplantillasdefecto counts again before inserting.
    if (empresa.scalar(QStringLiteral("SELECT COUNT(*) FROM plantillas")).toInt() > 0)
        return false;
    // Another workstation may be doing the same: the rows are counted again
    // inside the transaction.
    return registraplantillasdefecto(empresa);
}

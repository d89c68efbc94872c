/*
 * Builds a property's statement from the company's client and supplier invoices, keeps it in a
 * per-session table and supplies the report layout that prints it. calcularextracto reads both
 * invoice tables through queries of its own and returns the rows. abrirtablaextracto opens the
 * table that escribirextracto then empties and refills with those rows. informeextracto describes
 * the layout over the "extracto" data set, and escribeinformeextracto writes it only when the
 * report folder has no such file.
 */
#include "extracto.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "common/carpetas.h"
#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/table.h"
#include "printing/reportfile.h"

#include <QDir>

namespace {

double redondeototal(long double x)
{
    // Rounds to dm1->decimalestotal places, or to 2 when dm1 is null.
    return redondea(dm1 ? dm1->decimalestotal : 2, x);
}

QString numerotexto(const QVariant &v)
{
    return formatFloat(QStringLiteral("0.##########"), v.toDouble());
}

ItemFont letra(double puntos, bool negrita = false)
{
    ItemFont f;
    f.pointSize = puntos;
    f.bold = negrita;
    return f;
}

} // namespace

QList<FilaExtracto> calcularextracto(double inmueble, const QDate &hoy)
{
    QList<FilaExtracto> filas;
    // The sums are kept in long double and rounded only when a summary row is built.
    long double ingresos = 0;
    long double gastos = 0;
    {
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql(QStringLiteral("SELECT Fecha, Serie, Albaran, Base0, Base1, Base2, Base3 FROM CABALB "
                                "WHERE Inmueble = :inmueble ORDER BY Inmueble, Fecha"));
        q.setParam(QStringLiteral("inmueble"), inmueble);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            // The four bases are added in long double and rounded to the total's decimals. For
            // example, 100.10 + 20.05 + 0 + 0 gives 120.15 in Debe, and that rounded value is what
            // the income sum adds.
            const double tbase = redondeototal((long double)q.fieldByName("Base0").asFloat()
                                               + q.fieldByName("Base1").asFloat() + q.fieldByName("Base2").asFloat()
                                               + q.fieldByName("Base3").asFloat());
            // The concept is cut to 35 characters, the same cut escribirextracto applies again
            // when writing.
            filas.append({q.fieldByName("Fecha").asDate(),
                          (QStringLiteral("N/Factura Nº:") + q.fieldByName("Serie").asString() + QLatin1Char(' ')
                           + numerotexto(q.fieldByName("Albaran").value())).left(35),
                          tbase, QVariant(), QVariant()});
            ingresos += tbase;
        }
    }
    // The income summary is dated hoy and placed between the two groups of rows. Its total is
    // rounded to 2 decimals whatever the company's setting.
    filas.append({hoy, QStringLiteral("*** Saldo ingresos a hoy ***"), QVariant(), QVariant(),
                  redondea(2, ingresos)});
    {
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql(QStringLiteral("SELECT Fechafra, Serie, FACTURA, Base1, Base2, Base3, Baseexe FROM FRAPROV "
                                "WHERE Inmueble = :inmueble ORDER BY Inmueble, Fechafra"));
        q.setParam(QStringLiteral("inmueble"), inmueble);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const double totb = redondeototal((long double)q.fieldByName("Base1").asFloat()
                                              + q.fieldByName("Base2").asFloat() + q.fieldByName("Base3").asFloat());
            // The exempt base is added after the taxed bases are rounded. With 2 decimals, taxed
            // bases of 50.004 and an exempt base of 10 give 50.00 + 10 = 60.00.
            const double gasto = double((long double)totb + q.fieldByName("Baseexe").asFloat());
            filas.append({q.fieldByName("Fechafra").asDate(),
                          (QStringLiteral("S/Factura Nº:") + q.fieldByName("Serie").asString() + QLatin1Char(' ')
                           + q.fieldByName("FACTURA").asString()).left(35),
                          QVariant(), gasto, QVariant()});
            gastos += gasto;
        }
    }
    // The expense summary is negated, so costs of 60 show as -60. The difference is income minus
    // costs, for example 120.15 - 60 = 60.15.
    filas.append({hoy, QStringLiteral("*** Saldo gastos a hoy ***"), QVariant(), QVariant(), redondea(2, -gastos)});
    filas.append({hoy, QStringLiteral("*** Diferencia a hoy ***"), QVariant(), QVariant(),
                  redondea(2, ingresos - gastos)});
    return filas;
}

std::unique_ptr<engine::Table> abrirtablaextracto(const QString &carpeta)
{
    asegurarcarpeta(carpeta);
    auto db = engine::Database::open(carpeta);
    // createTable is called on every open, with the schema that tablas::esquema gives for
    // extracto.db.
    db->createTable(tablas::esquema(QStringLiteral("extracto.db")));
    auto t = std::make_unique<engine::Table>();
    t->setObjectName(QStringLiteral("extracto"));
    t->setDatabaseName(carpeta);
    t->setTableName(QStringLiteral("extracto.db"));
    t->open();
    return t;
}

void escribirextracto(engine::Table &tabla, const QList<FilaExtracto> &filas)
{
    // commit is reached only after every row has been posted; an exception from append, a field or
    // post leaves before it.
    engine::Transaction transaccion(tabla.database());
    tabla.emptyTable();
    for (const FilaExtracto &f : filas) {
        tabla.append();
        tabla.fieldByName(QStringLiteral("Fecha")).setAsDate(f.fecha);
        tabla.fieldByName(QStringLiteral("Concepto")).setAsString(f.concepto.left(35));
        // A null amount is not assigned, so that cell of the table stays empty.
        if (!f.debe.isNull())
            tabla.fieldByName(QStringLiteral("Debe")).setAsFloat(f.debe.toDouble());
        if (!f.haber.isNull())
            tabla.fieldByName(QStringLiteral("Haber")).setAsFloat(f.haber.toDouble());
        if (!f.saldo.isNull())
            tabla.fieldByName(QStringLiteral("Saldo")).setAsFloat(f.saldo.toDouble());
        tabla.post();
    }
    transaccion.commit();
    // Leaves the table's cursor on its first row for whoever shows or prints it next.
    tabla.first();
}

Report informeextracto()
{
    Report r;
    r.title = QStringLiteral("Extracto de vivienda");
    r.masterDataSet = QStringLiteral("extracto");
    // Set so the layout prints even when the data set has no rows.
    r.printIfEmpty = true;
    const QString e = QStringLiteral("extracto");
    // One number format for the three amount columns: thousands separators and two decimals.
    const char *importe = "#,0.00";

    Band titulo(BandType::Title, QStringLiteral("titulo"), 16);
    titulo.add(ReportItem::label(QString(), {0, 0, 120, 7}, QStringLiteral("EXTRACTO DE VIVIENDA"))
                   .withFont(letra(14, true)));
    titulo.add(ReportItem::expr(QString(), {0, 8, 180, 5},
                                QStringLiteral("params.NOMBRE"))
                   .withFont(letra(9)));
    r.addBand(titulo);

    Band cabecera(BandType::ColumnHeader, QStringLiteral("columnas"), 7);
    cabecera.frame.bottom = true;
    // Header and detail items share their first and third coordinates (0/22, 24/80, 106/24,
    // 132/24, 158/22), so each caption sits over its column.
    cabecera.add(ReportItem::label(QString(), {0, 1, 22, 5}, QStringLiteral("Fecha")).withFont(letra(9, true)));
    cabecera.add(ReportItem::label(QString(), {24, 1, 80, 5}, QStringLiteral("Concepto")).withFont(letra(9, true)));
    cabecera.add(ReportItem::label(QString(), {106, 1, 24, 5}, QStringLiteral("Debe"))
                     .withFont(letra(9, true)).align(Qt::AlignRight | Qt::AlignVCenter));
    cabecera.add(ReportItem::label(QString(), {132, 1, 24, 5}, QStringLiteral("Haber"))
                     .withFont(letra(9, true)).align(Qt::AlignRight | Qt::AlignVCenter));
    cabecera.add(ReportItem::label(QString(), {158, 1, 22, 5}, QStringLiteral("Saldo"))
                     .withFont(letra(9, true)).align(Qt::AlignRight | Qt::AlignVCenter));
    r.addBand(cabecera);

    Band detalle(BandType::Detail, QStringLiteral("detalle"), 5.5);
    detalle.add(ReportItem::dataField(QString(), {0, 0.5, 22, 4.5}, e, QStringLiteral("Fecha"), QStringLiteral("dd/mm/yyyy"))
                    .withFont(letra(9)));
    detalle.add(ReportItem::dataField(QString(), {24, 0.5, 80, 4.5}, e, QStringLiteral("Concepto")).withFont(letra(9)));
    // Saldo is 22 wide instead of 24, so the last column ends at 158 + 22 = 180, the width of the
    // title's second line.
    for (const auto &[campo, x] : {std::pair{"Debe", 106}, std::pair{"Haber", 132}, std::pair{"Saldo", 158}})
        detalle.add(ReportItem::dataField(QString(), {double(x), 0.5, campo == QLatin1String("Saldo") ? 22.0 : 24.0, 4.5}, e,
                                          QLatin1String(campo), QLatin1String(importe))
                        .withFont(letra(9))
                        .align(Qt::AlignRight | Qt::AlignVCenter));
    r.addBand(detalle);
    return r;
}

void escribeinformeextracto(const QString &carpetareport)
{
    asegurarcarpeta(carpetareport);
    // A layout file that findReportFile already finds is left in place, so the built-in layout
    // only fills a folder that lacks one.
    if (!findReportFile(carpetareport, ficheroinformeextracto).isEmpty())
        return;
    saveReportFile(informeextracto(), QDir(carpetareport).filePath(ficheroinformeextracto));
}

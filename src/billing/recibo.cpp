/*
 * Lays out the receipt as one framed detail band of fixed items, then fills them by name.
 * ponercliente fills from the tenant table, ponerempresa from the parameters dataset and
 * ponerrecibo from the caller's values. The names given in the constructor are the keys the fill
 * methods pass to setItemText, so renaming one side alone leaves an item blank. imprimirrecibo
 * runs the three fills on a local report and hands it to the preview.
 */
#include "recibo.h"

#include "shell/datos.h"

#include "common/formatofloat.h"
#include "common/letras.h"
#include "engine/field.h"
#include "printing/previewwindow.h"

namespace {

// The caption of a box above its value.
ReportItem titulo(const QString &nombre, double x, double y, double ancho, const QString &texto)
{
    // 4.5 mm high at 8 pt: a small caption that sits just above its box, which the constructor
    // draws 5 mm lower.
    ReportItem i = ReportItem::label(nombre, QRectF(x, y, ancho, 4.5), texto);
    i.font.pointSize = 8;
    return i;
}

ReportItem valor(const QString &nombre, double x, double y, double ancho, double alto = 6)
{
    // Inset 1.5 mm left and right and 1 mm down, so the text sits inside a box drawn at x. For x 5
    // and width 40 it spans 6.5 to 43.5.
    ReportItem i = ReportItem::label(nombre, QRectF(x + 1.5, y + 1, ancho - 3, alto), QString());
    i.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return i;
}

QString campo(engine::Dataset *d, const char *nombre)
{
    // Gives empty text for a missing, inactive or empty dataset, or for an unknown field;
    // otherwise the field's value in the current row.
    if (!d || !d->isActive() || d->isEmpty())
        return {};
    engine::Field *f = d->findField(QString::fromLatin1(nombre));
    return f ? f->asString() : QString();
}

} // namespace

Treprecibo::Treprecibo()
{
    QuickRep1.title = QStringLiteral("Recibo");
    QuickRep1.page.paper = PaperSize::A4;
    QuickRep1.page.orientation = QPageLayout::Portrait;
    QuickRep1.printIfEmpty = true;

    // Content width: 190 mm.
    Band b(BandType::Detail, QStringLiteral("DetailBand1"), 104);
    // The band is 104 mm high; the lowest boxes (73 + 27 = 100) end inside it.
    b.frame = BandFrame{true, true, true, true, 0.4};
    // First row: number, town, amount.
    b.add(titulo(QStringLiteral("lrecibo"), 5, 4, 40, QStringLiteral("Recibo Nº")));
    b.add(ReportItem::rectangle(QStringLiteral("rrecibo"), QRectF(5, 9, 40, 9)));
    b.add(valor(QStringLiteral("mrecibo"), 5, 9.5, 40).bold());
    b.add(titulo(QStringLiteral("llocalidad"), 50, 4, 70, QStringLiteral("Localidad de Expedición")));
    b.add(ReportItem::rectangle(QStringLiteral("rlocalidad"), QRectF(50, 9, 70, 9)));
    b.add(valor(QStringLiteral("localidad"), 50, 9.5, 70));
    b.add(titulo(QStringLiteral("limporte"), 125, 4, 60, QStringLiteral("Importe")));
    b.add(ReportItem::rectangle(QStringLiteral("rimporte"), QRectF(125, 9, 60, 9), 0.5));
    b.add(valor(QStringLiteral("mimporte"), 125, 9.5, 60).bold().align(Qt::AlignCenter));
    // Second row: dates.
    b.add(titulo(QStringLiteral("lexpedicion"), 5, 22, 40, QStringLiteral("Fecha Expedición")));
    b.add(ReportItem::rectangle(QStringLiteral("rexpedicion"), QRectF(5, 27, 40, 9)));
    // Rectangle at 27, text at 28.5 and width 37 give the same inset valor would give, written out
    // because these are system items, not labels.
    b.add(ReportItem::system(QStringLiteral("expedicion"), QRectF(6.5, 28.5, 37, 6),
                             SystemDataKind::Date, QStringLiteral("dd/mm/yyyy")));
    b.add(titulo(QStringLiteral("lvencimiento"), 50, 22, 40, QStringLiteral("Vencimiento")));
    b.add(ReportItem::rectangle(QStringLiteral("rvencimiento"), QRectF(50, 27, 40, 9)));
    b.add(ReportItem::system(QStringLiteral("vencimiento"), QRectF(51.5, 28.5, 37, 6),
                             SystemDataKind::Date, QStringLiteral("dd/mm/yyyy")));
    // The amount in words and the concept.
    b.add(ReportItem::line(QStringLiteral("linea1"), QRectF(0, 40, 190, 0), Qt::Horizontal));
    b.add(ReportItem::label(QStringLiteral("lcantidad"), QRectF(5, 43, 60, 5),
                            QStringLiteral("Hemos recibido la cantidad de")));
    b.add(ReportItem::label(QStringLiteral("enletras"), QRectF(5, 49, 180, 11), QString())
              .wrap().bold());
    b.add(ReportItem::label(QStringLiteral("lconcepto"), QRectF(5, 62, 28, 5),
                            QStringLiteral("en concepto de ")));
    b.add(ReportItem::label(QStringLiteral("mconcepto"), QRectF(33, 62, 152, 5), QString()));
    b.add(ReportItem::line(QStringLiteral("linea2"), QRectF(0, 70, 190, 0), Qt::Horizontal));
    // Tenant (left) and company (right).
    b.add(ReportItem::rectangle(QStringLiteral("rcliente"), QRectF(5, 73, 88, 27)));
    b.add(ReportItem::rectangle(QStringLiteral("rempresa"), QRectF(97, 73, 88, 27)));
    // Each suffix, prefixed with c for the tenant or e for the company, is an item name that
    // ponercliente and ponerempresa fill. The three copies of this array must keep the same order.
    const char *lineas[] = {"nombre", "razon", "domicilio", "poblacion", "cif"};
    for (int i = 0; i < 5; ++i) {
        const double y = 74.5 + i * 5;
        b.add(ReportItem::label(QStringLiteral("c") + QLatin1String(lineas[i]), QRectF(7, y, 84, 4.8), QString()));
        b.add(ReportItem::label(QStringLiteral("e") + QLatin1String(lineas[i]), QRectF(99, y, 84, 4.8), QString()));
    }
    QuickRep1.addBand(b);
}

void Treprecibo::ponercliente(double cliente)
{
    // Five empty texts, so an unknown tenant or a missing table clears the box instead of keeping
    // old text.
    QStringList textos(5);
    if (dm1 && dm1->cli) {
        const QVariant v = dm1->cli->lookup(QStringLiteral("Codigo"), cliente,
                                            QStringLiteral("NOMBRE;RAZONSOCIAL;DOMICILIO;CPOSTAL;POBLACION;CIF"));
        const QVariantList l = v.toList();
        // Only a list of exactly six values is taken; any other result leaves the texts empty.
        if (l.size() == 6) {
            // Postal code and town share one line; trimming means a missing code leaves no leading
            // space.
            textos = {l[0].toString(), l[1].toString(), l[2].toString(),
                      (l[3].toString() + QLatin1Char(' ') + l[4].toString()).trimmed(), l[5].toString()};
        }
    }
    const char *lineas[] = {"nombre", "razon", "domicilio", "poblacion", "cif"};
    for (int i = 0; i < 5; ++i)
        QuickRep1.setItemText(QStringLiteral("c") + QLatin1String(lineas[i]), textos[i]);
}

void Treprecibo::ponerempresa()
{
    engine::Dataset *p = dm1 ? dm1->params : nullptr;
    // The company is read from the first row of the parameters.
    if (p && p->isActive() && !p->isEmpty())
        p->first();
    const QString textos[] = {campo(p, "NOMBRE"), campo(p, "RAZONSOCIAL"), campo(p, "DIRECCION"),
                              (campo(p, "CP") + QLatin1Char(' ') + campo(p, "POBLACION")).trimmed(),
                              campo(p, "CIF")};
    const char *lineas[] = {"nombre", "razon", "domicilio", "poblacion", "cif"};
    for (int i = 0; i < 5; ++i)
        QuickRep1.setItemText(QStringLiteral("e") + QLatin1String(lineas[i]), textos[i]);
    // The place of issue is the company's town alone, without its postal code.
    QuickRep1.setItemText(QStringLiteral("localidad"), campo(p, "POBLACION"));
}

void Treprecibo::ponerrecibo(const QString &numero, double importe, const QString &concepto)
{
    QuickRep1.setItemText(QStringLiteral("mrecibo"), numero);
    QuickRep1.setItemText(QStringLiteral("mimporte"), importerecibo(importe));
    QuickRep1.setItemText(QStringLiteral("mconcepto"), concepto);
    // Both amount texts derive from the same importe, so the figure and the words cannot disagree.
    QuickRep1.setItemText(QStringLiteral("enletras"), letrasrecibo(importe));
}

QString importerecibo(double importe)
{
    return QStringLiteral("//") + formatFloat(QStringLiteral("0,0.00"), importe) + QStringLiteral("//");
}

QString letrasrecibo(double importe)
{
    TLetras Letras1;
    Letras1.Masculino = true;
    Letras1.Separador = QLatin1Char(',');
    Letras1.Numero = importe;
    // Trimmed so that any spaces TLetras leaves at either end do not reach the printed text.
    return Letras1.texto().trimmed() + QStringLiteral(" euros.");
}

void imprimirrecibo(double cliente, const QString &numero, double importe,
                    const QString &concepto, QWidget *parent)
{
    // A local report that lives only until this function returns. The three fills set distinct
    // items, so their order does not change the result.
    Treprecibo recibo;
    recibo.ponercliente(cliente);
    recibo.ponerempresa();
    recibo.ponerrecibo(numero, importe, concepto);
    PreviewWindow::previewModal(recibo.QuickRep1, PrintSettings{}, parent);
}

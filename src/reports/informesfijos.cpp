/*
 * Builds the shared pieces of the fixed reports: fonts, one-line items placed by x and width at a
 * fixed top of 0.6 mm and height 4.2 mm, the page orientation and margins, and the page header and
 * column header bands a report adds first. avisoinestable hooks into the report's onStart. On each
 * run that hook restores the page-header heights it recorded, runs any earlier hook, and then
 * shows or hides the "inestable" note below the lowest visible item of each page header.
 */
#include "informesfijos.h"

#include "shell/datos.h"

#include <QHash>

#include <algorithm>

namespace informes {

ItemFont letra(double puntos, bool negrita)
{
    ItemFont f;
    f.pointSize = puntos;
    f.bold = negrita;
    return f;
}

ReportItem texto(double x, double ancho, const QString &t, bool negrita, double puntos)
{
    // The label has no name, so nothing can look it up later; its top of 0.6 and height of 4.2
    // match campo and suma, so items on one line line up.
    return ReportItem::label(QString(), {x, 0.6, ancho, 4.2}, t).withFont(letra(puntos, negrita));
}

ReportItem campo(double x, double ancho, const QString &ds, const QString &f, const QString &mask, bool derecha,
                 const QString &nombre)
{
    ReportItem i = ReportItem::dataField(nombre, {x, 0.6, ancho, 4.2}, ds, f, mask).withFont(letra());
    // Right alignment is for amounts and codes, so their digits end at the same x.
    if (derecha)
        i.align(Qt::AlignRight | Qt::AlignTop);
    return i;
}

ReportItem suma(double x, double ancho, const QString &expresion, const QString &mask, const QString &nombre,
                bool negrita)
{
    // The expression is wrapped as an aggregate: "pen.Pendiente" becomes "SUM(pen.Pendiente)". The
    // total is always right-aligned at 8 points and bold unless negrita is false.
    return ReportItem::expr(nombre, {x, 0.6, ancho, 4.2}, QStringLiteral("SUM(") + expresion + QLatin1Char(')'), mask)
        .withFont(letra(8, negrita))
        .align(Qt::AlignRight | Qt::AlignTop);
}

void pagina(Report &r, bool apaisada)
{
    r.page.orientation = apaisada ? QPageLayout::Landscape : QPageLayout::Portrait;
    // All four margins are 10 mm, and ancho() reads the content width that is left after them.
    r.page.leftMargin = r.page.rightMargin = r.page.topMargin = r.page.bottomMargin = 10;
}

double ancho(const Report &r)
{
    return r.page.contentRect().width();
}

Band &cabecera(Report &r, const QString &titulo, const QString &rotulopagina, double alto)
{
    // Positions at the right are counted back from w. With w = 277 the title spans 0–207, "Fecha:"
    // starts at 209, the date at 223, the page caption at 245, and the number takes 265–277.
    const double w = ancho(r);
    Band b(BandType::PageHeader, QStringLiteral("cabecera"), alto);
    b.add(ReportItem::label(QStringLiteral("titulo"), {0, 0, w - 70, 7}, titulo).withFont(letra(13, true)));
    b.add(ReportItem::label(QString(), {w - 68, 0.5, 14, 4.2}, QStringLiteral("Fecha:")).withFont(letra()));
    b.add(ReportItem::system(QString(), {w - 54, 0.5, 22, 4.2}, SystemDataKind::Date, QStringLiteral("dd/mm/yyyy"))
              .withFont(letra()));
    b.add(ReportItem::label(QString(), {w - 32, 0.5, 20, 4.2}, rotulopagina).withFont(letra()));
    b.add(ReportItem::system(QStringLiteral("pagina"), {w - 12, 0.5, 12, 4.2}, SystemDataKind::PageNumber)
              .withFont(letra())
              .align(Qt::AlignRight | Qt::AlignTop));
    // Returns the band reference that addBand gives back, so callers can add their own items below
    // the title line.
    return r.addBand(b);
}

Band &columnas(Report &r, double alto)
{
    Band b(BandType::ColumnHeader, QStringLiteral("columnas"), alto);
    b.frame.top = b.frame.bottom = true;
    return r.addBand(b);
}

QString mascaraimporte()
{
    // Without dm1 the mask falls back to "#,0.00".
    return dm1 ? dm1->formatototal : QStringLiteral("#,0.00");
}

QString textoinestable()
{
    return QStringLiteral("Los datos cambiaron mientras se leían: el informe puede mezclar datos de antes y de "
                          "después de los cambios.");
}

void avisoinestable(Report &r, std::function<bool()> inestable)
{
    // Records the height of each page header before the note is added, keyed by band name, so
    // every run starts again from the built height.
    QHash<QString, double> alturas;
    ItemFont f = letra(8, true);
    f.italic = true;
    for (Band &b : r.bands) {
        if (b.type != BandType::PageHeader)
            continue;
        // The note spans the whole content width and starts hidden with no text; its top is set
        // only when the report runs.
        ReportItem aviso = ReportItem::label(QStringLiteral("inestable"), {0, 0, ancho(r), 4.2}, QString()).withFont(f);
        aviso.visible = false;
        b.add(aviso);
        alturas.insert(b.name, b.height);
    }
    // The previous hook is captured and called inside the new one, so this chains onto whatever
    // onStart already held instead of replacing it.
    const auto antes = r.onStart;
    r.onStart = [antes, alturas, inestable = std::move(inestable)](Report &informe) {
        // The bands as built; an earlier hook (a note of its own) may
        // set them again.
        for (Band &b : informe.bands)
            if (alturas.contains(b.name))
                b.height = alturas.value(b.name);
        // The earlier hook runs after the reset, so any heights it sets are the ones measured
        // below.
        if (antes)
            antes(informe);
        // inestable() is asked once per run, and its answer is used for every page header.
        const bool dice = inestable();
        for (Band &b : informe.bands) {
            if (!alturas.contains(b.name))
                continue;
            // abajo starts at the band height and grows to the lowest bottom of the visible items
            // other than the note. For example, a 12 mm header whose items end at 4.8 keeps abajo
            // at 12, so the note goes to 12.5 and the band grows to 17.5.
            double abajo = b.height;
            for (const ReportItem &i : std::as_const(b.items))
                if (i.visible && i.name != u"inestable")
                    abajo = std::max(abajo, i.rect.bottom());
            for (ReportItem &i : b.items)
                if (i.name == u"inestable") {
                    i.visible = dice;
                    i.text = dice ? textoinestable() : QString();
                    i.rect.moveTop(abajo + 0.5);
                }
            // When there is no note, the band keeps the height restored at the start of the run.
            if (dice)
                b.height = abajo + 5.5;
        }
    };
}

} // namespace informes

/*
 * Measures where report texts land and finds overlaps, for the printing tests. cajas turns a
 * prepared page's text items into boxes by laying each text out again, and palabraspdf reads word
 * boxes back from a PDF through the external pdftotext tool. solapes compares every pair of boxes
 * on one page. lleno and filallena fill text fields with wide letters so that overflow shows, and
 * compruebasinsolapes runs both checks: first on the prepared pages in millimetres, then on the
 * written PDF in points.
 */
#include "textosimpresos.h"

#include "engine/field.h"
#include "engine/table.h"
#include "printing/reportoutput.h"
#include "printing/textlayout.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace textosimpresos {

namespace {

// Formats a box as its text and four edges with two decimals, for failure messages.
QString describe(const Caja &c)
{
    return QStringLiteral("\"%1\" (%2, %3 - %4, %5)")
        .arg(c.texto)
        .arg(c.rect.left(), 0, 'f', 2)
        .arg(c.rect.top(), 0, 'f', 2)
        .arg(c.rect.right(), 0, 'f', 2)
        .arg(c.rect.bottom(), 0, 'f', 2);
}

// Decodes the entities pdftotext writes in word text. &amp; goes last, so an escaped "&amp;lt;"
// ends as the literal "&lt;" and is not decoded twice.
QString sinentidades(QString s)
{
    return s.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

QVector<Caja> cajas(const PreparedPage &page)
{
    QVector<Caja> out;
    for (const PageItem &i : page.items) {
        if (i.kind != PageItem::Text || i.text.trimmed().isEmpty())
            continue;
        // The box is the area the laid-out lines fill, placed by alignment inside the item's rect,
        // not the whole rect the item was given.
        const TextLayout l = layoutText(i.font, i.text, i.rect.width(), i.wordWrap);
        out.append({i.text, l.bounds(i.rect, i.alignment)});
    }
    return out;
}

QVector<QVector<Caja>> palabraspdf(const QString &fichero)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fichero, QStringLiteral("-")});
    // A timeout of one minute, a failure to start or a non-zero exit all give no pages, and the
    // page-count assertion in compruebasinsolapes then fails.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // The alternation matches either the start of a page or a whole word element; each page match
    // opens a new list, so the words are grouped by page in document order.
    static const QRegularExpression marca(
        QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QVector<QVector<Caja>> paginas;
    for (auto it = marca.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            paginas.append(QVector<Caja>());
            continue;
        }
        // Words seen before any page element have no page to go in and are dropped.
        if (paginas.isEmpty())
            continue;
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        paginas.last().append({sinentidades(m.captured(5)), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return paginas;
}

QStringList solapes(const QVector<Caja> &cajas, double margen)
{
    QStringList out;
    for (qsizetype a = 0; a < cajas.size(); ++a)
        for (qsizetype b = a + 1; b < cajas.size(); ++b) {
            const QRectF x = cajas[a].rect.intersected(cajas[b].rect);
            // Only overlaps larger than margen in both width and height count, so boxes that
            // merely touch or meet at an edge (zero-width intersection) are not reported.
            if (x.width() > margen && x.height() > margen)
                out << describe(cajas[a]) + QStringLiteral(" sobre ") + describe(cajas[b]);
        }
    return out;
}

QString lleno(int largo, bool espacios)
{
    if (!espacios)
        return QString(largo, u'W');
    QString s;
    // A space goes at every position whose index is 7 modulo 8, which gives words of seven W. For
    // example, largo 8 first builds "WWWWWWW " and the check below turns it into "WWWWWWWW".
    while (s.size() < largo)
        s += s.size() % 8 == 7 ? u' ' : u'W';
    if (s.endsWith(u' '))
        s[s.size() - 1] = u'W';
    return s;
}

void filallena(engine::Table *tabla, QVariantMap valores, bool espacios)
{
    if (!tabla->isActive())
        tabla->open();
    for (const auto &f : tabla->fields()) {
        // Only stored text fields of size 2 or more are filled, and the caller's values take
        // precedence.
        if (f->kind() != engine::FieldKind::Data || f->type() != engine::FieldType::Text || f->size() < 2)
            continue;
        bool dado = false;
        // Names are matched case-insensitively, so a value given as "nombre" keeps lleno from
        // filling the field "NOMBRE".
        for (auto it = valores.keyBegin(); it != valores.keyEnd() && !dado; ++it)
            dado = it->compare(f->name(), Qt::CaseInsensitive) == 0;
        if (!dado)
            valores.insert(f->name(), lleno(f->size(), espacios));
    }
    tabla->append();
    for (auto it = valores.begin(); it != valores.end(); ++it)
        tabla->fieldByName(it.key()).setValue(it.value());
    tabla->post();
}

void compruebasinsolapes(const PreparedReport &p, const QString &fichero)
{
    // ASSERT returns from this function, so an empty report skips every other check.
    ASSERT_FALSE(p.isEmpty());
    bool palabras = false, unapalabra = false;
    for (int n = 0; n < p.pageCount(); ++n) {
        const PreparedPage pagina = p.pages[n];
        const QStringList s = solapes(cajas(pagina), 0.01);
        EXPECT_TRUE(s.isEmpty()) << qPrintable(fichero) << ", página " << n + 1 << ": " << qPrintable(s.join(QLatin1String(" | ")));
        for (const QString &t : pagina.texts()) {
            // These two patterns detect the spaced filler and the unbroken filler of lleno, and
            // each must be printed somewhere in the report.
            palabras = palabras || t.contains(QLatin1String("WWWWWWW W"));
            unapalabra = unapalabra || t.contains(QLatin1String("WWWWWWWW"));
        }
    }
    EXPECT_TRUE(palabras);
    EXPECT_TRUE(unapalabra);

    writePdf(p, fichero);
    const QVector<QVector<Caja>> paginas = palabraspdf(fichero);
    // The PDF must have as many pages as the prepared report, otherwise the per-page comparison
    // below would be meaningless.
    ASSERT_EQ(paginas.size(), p.pageCount()) << "pdftotext no leyó " << fichero.toStdString();
    for (int n = 0; n < paginas.size(); ++n)
        EXPECT_EQ(solapes(paginas[n], 0.5), QStringList()) << "página " << n + 1 << " del PDF";
}

} // namespace textosimpresos

// The lines of a text at an item's width, and the same lines on every
// device that paints them.
#include "printing/textlayout.h"

#include "printing/pagepainter.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"
#include "testsupport.h"
#include "textosimpresos.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

namespace {

ItemFont letra(double puntos = 8)
{
    ItemFont f;
    f.pointSize = puntos;
    return f;
}

const QString sinEspacios = QString(50, u'W');

TEST(TextLayout, LinesAtTheWidthKeepEveryLetter)
{
    struct Case {
        int row;
        QString text;
        double width;
        bool wrap;
        int lines;                     // -1: two or more
    };
    const Case cases[] = {
        {1, QStringLiteral("Fontanería Hermanos"), 34, true, 1},
        {2, QStringLiteral("Mapfre Seguros Generales Compañía de Seguros y Reaseguros"), 34, true, -1},
        {3, sinEspacios, 34, true, -1},
        {4, QStringLiteral("AB ") + sinEspacios, 34, true, -1},
        {5, QStringLiteral("Primera línea\nSegunda"), 80, true, 2},
        {6, QStringLiteral("Primera línea\nSegunda"), 80, false, 2},
        {7, sinEspacios, 34, false, 1},
        {8, QString(), 34, true, 1},
        {9, QStringLiteral("W"), 0.5, true, 1},
        {10, QStringLiteral("WWW"), 0.5, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const TextLayout l = layoutText(letra(), c.text, c.width, c.wrap);
        ASSERT_EQ(l.lines.size(), l.widths.size());
        if (c.lines < 0)
            EXPECT_GE(l.lines.size(), 2);
        else
            EXPECT_EQ(l.lines.size(), c.lines);
        EXPECT_GT(l.lineHeight, 2.5);
        EXPECT_NEAR(l.height(), l.lines.size() * l.lineHeight, 1e-9);
        // No letter lost or added: the breaks only take the spaces they fall on.
        QString joined = l.lines.join(QString());
        QString plain = c.text;
        plain.remove(u' ').remove(u'\n');
        EXPECT_EQ(joined.remove(u' '), plain);
        if (c.wrap && c.width >= 5) {
            for (int i = 0; i < l.lines.size(); ++i)
                EXPECT_LE(l.widths[i], c.width + 0.05) << l.lines[i].toStdString();
        }
    }
    // A name breaks at its spaces; only a word wider than the column is cut.
    const TextLayout nombre = layoutText(letra(), QStringLiteral("Mapfre Seguros Generales"), 30, true);
    EXPECT_EQ(nombre.lines, (QStringList{QStringLiteral("Mapfre Seguros"), QStringLiteral("Generales")}));
    EXPECT_GT(layoutText(letra(), sinEspacios, 34, false).width(), 34);
}

TEST(TextLayout, BoundsFollowTheAlignment)
{
    const QRectF rect(100, 20, 40, 5);
    const TextLayout l = layoutText(letra(), QStringLiteral("1.234,56"), rect.width(), false);
    const QRectF left = l.bounds(rect, Qt::AlignLeft | Qt::AlignTop);
    const QRectF right = l.bounds(rect, Qt::AlignRight | Qt::AlignTop);
    const QRectF centre = l.bounds(rect, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_DOUBLE_EQ(left.left(), 100);
    EXPECT_DOUBLE_EQ(right.right(), 140);
    EXPECT_NEAR(centre.center().x(), 120, 1e-9);
    EXPECT_NEAR(centre.center().y(), 22.5, 1e-9);
    EXPECT_DOUBLE_EQ(left.top(), 20);
    EXPECT_NEAR(left.width(), right.width(), 1e-9);
}

// A detail row of a supplier name beside its amount, wrapped or not.
Report nameAndAmount(MemoryDataSource *rows, bool autoSized)
{
    Report r;
    r.masterDataSet = QStringLiteral("f");
    r.setDataSource(QStringLiteral("f"), rows);
    ReportItem nombre = ReportItem::dataField(QStringLiteral("nombre"), {40, 0.6, 34, 4.2}, {},
                                              QStringLiteral("nombre")).withFont(letra()).wrap();
    nombre.autoSize = autoSized;
    Band &d = r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5));
    d.add(ReportItem::dataField(QStringLiteral("codigo"), {0, 0.6, 30, 4.2}, {}, QStringLiteral("codigo"))
              .withFont(letra()));
    d.add(nombre);
    d.add(ReportItem::dataField(QStringLiteral("importe"), {76, 0.6, 20, 4.2}, {}, QStringLiteral("importe"),
                                QStringLiteral("#,0.00")).withFont(letra()).align(Qt::AlignRight | Qt::AlignTop));
    // A second row of the band, under the name: it goes down with it.
    d.add(ReportItem::label(QStringLiteral("nota"), {0, 5, 30, 4.2}, QStringLiteral("nota")).withFont(letra()));
    d.add(ReportItem::line(QStringLiteral("raya"), {0, 9.5, 96, 0}, Qt::Horizontal));
    d.height = 10;
    return r;
}

MemoryDataSource *nombres()
{
    auto *rows = new MemoryDataSource({QStringLiteral("codigo"), QStringLiteral("nombre"), QStringLiteral("importe")});
    rows->appendRow({QStringLiteral("1"), QStringLiteral("Mapfre Seguros Generales Compañía de Seguros"), 1234.5});
    rows->appendRow({QStringLiteral("2"), QStringLiteral("Fontanería Hermanos"), 10.0});
    rows->appendRow({QStringLiteral("3"), sinEspacios, 99.99});
    rows->appendRow({QStringLiteral("4"), QStringLiteral("Corto"), 1.0});
    return rows;
}

TEST(TextLayout, WrappedTextsGrowTheirRowAndPushDownWhatIsUnderThem)
{
    std::unique_ptr<MemoryDataSource> rows(nombres());
    for (const bool autoSized : {true, false}) {
        SCOPED_TRACE(autoSized);
        Report r = nameAndAmount(rows.get(), autoSized);
        const PreparedReport out = prepareReport(r);
        ASSERT_EQ(out.pageCount(), 1);
        const PreparedPage page = out.pages[0];
        EXPECT_EQ(textosimpresos::solapes(textosimpresos::cajas(page), 0.01), QStringList());
        QVector<QRectF> nombre, nota, raya;
        for (const PageItem &i : page.items) {
            if (i.itemName == u"nombre")
                nombre << i.rect;
            else if (i.itemName == u"nota")
                nota << i.rect;
            else if (i.itemName == u"raya")
                raya << i.rect;
        }
        ASSERT_EQ(nombre.size(), 4);
        ASSERT_EQ(nota.size(), 4);
        ASSERT_EQ(raya.size(), 4);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // What was under the name is still under it, and the next row under all of it.
            EXPECT_GE(nota[k].top(), nombre[k].bottom() - 1e-6);
            EXPECT_GE(raya[k].top(), nota[k].bottom() - 1e-6);
            if (k + 1 < 4) {
                EXPECT_GE(nombre[k + 1].top(), raya[k].top() - 1e-6);
            }
            // Each printed text stays in its column.
            EXPECT_LE(nombre[k].right(), 10 + 74 + 1e-6);
        }
        // The long names took more than a line; the short ones kept the row as designed.
        EXPECT_GT(nombre[0].height(), 4.2 + 1e-6);
        EXPECT_GT(nombre[2].height(), 4.2 + 1e-6);
        EXPECT_DOUBLE_EQ(nombre[1].height(), 4.2);
        EXPECT_NEAR(nombre[2].top() - nombre[1].top(), 10, 1e-6);
    }
}

// The rows of ink of an image inside a box of it: the first and last row of
// each run of rows with a dark pixel.
QVector<QPair<int, int>> inkRows(const QImage &img, const QRect &box)
{
    QVector<QPair<int, int>> runs;
    bool in = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && !ink; ++x)
            ink = qGray(img.pixel(x, y)) < 160;
        if (ink && !in)
            runs.append({y, y});
        if (ink)
            runs.last().second = y;
        in = ink;
    }
    return runs;
}

class PaintedLayout : public testsupport::TempDirTest {};

TEST_F(PaintedLayout, PreviewAndPdfDrawTheLinesThePagesHold)
{
    std::unique_ptr<MemoryDataSource> rows(nombres());
    Report r = nameAndAmount(rows.get(), true);
    const PreparedReport out = prepareReport(r);
    const PreparedPage page = out.pages[0];
    QVector<PageItem> names;
    for (const PageItem &i : page.items)
        if (i.itemName == u"nombre")
            names << i;
    ASSERT_EQ(names.size(), 4);

    // The preview paints on the screen at its zooms; each name shows the
    // lines it was laid out in, and no ink of it reaches the amount's column.
    for (const double dpi : {72.0, 96.0, 150.0}) {
        for (const double zoom : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE(QStringLiteral("%1 ppp, zoom %2").arg(dpi).arg(zoom).toStdString());
            const double px = dpi / 25.4 * zoom;
            QImage img(int(page.size.width() * px), int(page.size.height() * px), QImage::Format_RGB32);
            img.setDotsPerMeterX(int(dpi / 0.0254));
            img.setDotsPerMeterY(int(dpi / 0.0254));
            img.fill(Qt::white);
            {
                QPainter p(&img);
                paintPage(p, page, zoom);
            }
            for (const PageItem &n : names) {
                const TextLayout l = layoutText(n.font, n.text, n.rect.width(), true);
                const QRect column(int(n.rect.left() * px), int(n.rect.top() * px),
                                   int(n.rect.width() * px), int(n.rect.height() * px));
                if (zoom >= 1 && dpi >= 96) {
                    EXPECT_EQ(inkRows(img, column).size(), l.lines.size()) << n.text.toStdString();
                }
                // Between the name's column and the amount's right-aligned figures.
                const QRect gap(int((n.rect.right() + 0.3) * px), column.top(),
                                std::max(1, int(1.2 * px)), column.height());
                EXPECT_TRUE(inkRows(img, gap).isEmpty()) << n.text.toStdString();
            }
        }
    }

    // The PDF has the same lines, each word within its column.
    const QString pdf = path("nombres.pdf");
    writePdf(out, pdf);
    const QVector<QVector<textosimpresos::Caja>> words = textosimpresos::palabraspdf(pdf);
    ASSERT_EQ(words.size(), 1);
    const double pt = 72 / 25.4;
    for (const PageItem &n : names) {
        const TextLayout l = layoutText(n.font, n.text, n.rect.width(), true);
        QSet<int> lineTops;
        for (const textosimpresos::Caja &w : words[0])
            if (n.rect.contains(w.rect.center() / pt)) {
                lineTops.insert(qRound(w.rect.top()));
                EXPECT_LE(w.rect.right() / pt, n.rect.right() + 0.2) << w.texto.toStdString();
            }
        EXPECT_EQ(lineTops.size(), l.lines.size()) << n.text.toStdString();
    }
    EXPECT_EQ(textosimpresos::solapes(words[0], 0.5), QStringList());
}

} // namespace

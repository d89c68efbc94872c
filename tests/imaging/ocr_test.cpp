/*
 * Tests the OCR engine on text drawn into a page image. It covers whole-page and selection
 * reading, pages given a quarter turn either way or turned upside down, the error for missing
 * language data, and the main window's OCR menu items and result dialog.
 */
#include "imaging/ocrengine.h"

#include "capturas.h"
#include "imaging/imageerror.h"
#include "mainformfixture.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace {

// Three lines mixing accented letters, digits and punctuation that must come back exactly.
const QStringList invoiceLines = {
    QStringLiteral("Factura número 2024/0157 de alquiler"),
    QStringLiteral("Importe: 1.234,56 euros (IVA incluido)"),
    QStringLiteral("Señor Muñoz, calle Peñalara 12"),
};

// The lines printed in 12-point type on a white page at 300 dpi; lineRects
// gets the area of each line.
Graphic renderedLines(const QStringList &lines, QList<QRect> *lineRects = nullptr)
{
    QImage img(2000, 600, QImage::Format_RGB32);
    // 11811 dots per metre is 300 dots per inch (11811 × 0.0254 ≈ 300).
    img.setDotsPerMeterX(11811);
    img.setDotsPerMeterY(11811);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    p.setFont(font);
    int y = 100;
    for (const QString &line : lines) {
        // Each line sits in a 90-pixel band, 140 pixels below the one before (tops at 100, 240,
        // 380); the reported rect widens the band by 20 pixels at each side and 10 above and
        // below.
        const QRect r(100, y, 1800, 90);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, line);
        if (lineRects)
            lineRects->append(r.adjusted(-20, -10, 20, 10));
        y += 140;
    }
    p.end();
    return Graphic(img, ImageFormat::Gray256);
}

TEST(Ocr, ReadsThreeLinesAndASelection)
{
    QList<QRect> rects;
    const Graphic page = renderedLines(invoiceLines, &rects);
    OcrEngine engine;
    QList<int> progress;
    // The engine puts the last line, further down, in a block of its own:
    // the empty line between the blocks stays.
    const QStringList withBlanks = {invoiceLines[0], invoiceLines[1], QString(), invoiceLines[2]};
    EXPECT_EQ(engine.recognise(page, [&](int p) { progress << p; }), withBlanks);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 100);
    // rects[1] holds only the second line, so reading that selection must give just that line.
    EXPECT_EQ(engine.recognise(page, rects[1]), QStringList{invoiceLines[1]});
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A white page must give no lines at all, not even blank ones.
    EXPECT_TRUE(engine.recognise(Graphic(blank)).isEmpty());
}

// The share of the characters of expected that text gets right: one less
// the edit distance between them over the length of expected.
double accuracy(const QString &text, const QString &expected)
{
    // Two rows of the edit-distance table, indexed by position in text; after the last row,
    // previous.back() holds the distance between the whole strings. For example, text "abd"
    // against expected "abc" gives 1 − 1/3 ≈ 0.67. expected must not be empty, since its length is
    // the divisor.
    std::vector<int> previous(size_t(text.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= text.size(); ++j)
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                           previous[size_t(j - 1)] + (expected[i - 1] == text[j - 1] ? 0 : 1)});
        // The swap makes the row just filled the previous row for the next character of expected.
        std::swap(previous, current);
    }
    return 1.0 - double(previous.back()) / double(expected.size());
}

// A page turned a quarter either way, or upside down, reads as well as the
// page the right way up; the blank line the engine puts between blocks of
// text stays.
TEST(Ocr, ReadsATurnedPageTheRightWayUp)
{
    QStringList lines;
    for (int i = 0; i < 3; ++i)
        lines << invoiceLines;
    // Four lines are used: the three invoice lines and then the first one again.
    const Graphic page = renderedLines(lines.mid(0, 4));
    OcrEngine engine;
    const QString expected = lines.mid(0, 4).join(QLatin1Char(' '));
    auto read = [&](const Graphic &g) {
        QStringList got = engine.recognise(g);
        got.removeAll(QString());
        return got.join(QLatin1Char(' '));
    };
    const double upright = accuracy(read(page), expected);
    EXPECT_GT(upright, 0.95);
    for (const int degrees : {90, 270, 180}) {
        const Graphic turned(page.image().transformed(QTransform().rotate(degrees)), page.format());
        const double got = accuracy(read(turned), expected);
        // Each turned page must read at least as accurately as the upright one.
        EXPECT_GE(got, upright) << degrees << " grados";
    }
}

TEST(Ocr, MissingLanguageDataIsAnError)
{
    QTemporaryDir empty;
    try {
        // An empty data directory must make construction throw, with a message that names the
        // missing language package.
        OcrEngine engine(empty.path());
        ADD_FAILURE() << "started without data";
    } catch (const ImageError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("tesseract-ocr-spa"))) << e.message().toStdString();
    }
}

using OcrWindowTest = MainFormTest;

TEST_F(OcrWindowTest, ResultsOfTheImageAndOfTheSelection)
{
    QList<QRect> rects;
    TMainForm window;
    view(window)->setImage(renderedLines(invoiceLines, &rects));
    // Pending events run so that the window takes the new image before the menu item fires.
    QCoreApplication::processEvents();
    QStringList shown;
    // The dialog script is registered before triggering, because the item opens the result dialog
    // modally.
    whenModal([&shown](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("OCR Results"));
        auto *memo = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        shown = memo->toPlainText().split(QLatin1Char('\n'));
        captura(d, QStringLiteral("nuvralens-ocr"));
        d->findChild<QPushButton *>(QStringLiteral("CloseBtn"))->click();
    });
    trigger(window, "OcrImageMenu");
    EXPECT_EQ(shown, (QStringList{invoiceLines[0], invoiceLines[1], QString(), invoiceLines[2]}));

    view(window)->setSelection(rects[2]);
    // The selection item is enabled by hand, since trigger refuses disabled items.
    window.findChild<QAction *>(QStringLiteral("OcrSelectionMenu"))->setEnabled(true);
    whenModal([&shown](QDialog *d) {
        shown = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo"))->toPlainText().split(QLatin1Char('\n'));
        d->accept();
    });
    trigger(window, "OcrSelectionMenu");
    EXPECT_EQ(shown, QStringList{invoiceLines[2]});
}

} // namespace

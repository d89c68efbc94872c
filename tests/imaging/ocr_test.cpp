#include "imaging/ocrengine.h"

#include "capturas.h"
#include "imaging/imageerror.h"
#include "mainformfixture.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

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
    EXPECT_EQ(engine.recognise(page, [&](int p) { progress << p; }), invoiceLines);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_EQ(engine.recognise(page, rects[1]), QStringList{invoiceLines[1]});
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(engine.recognise(Graphic(blank)).isEmpty());
}

TEST(Ocr, MissingLanguageDataIsAnError)
{
    QTemporaryDir empty;
    try {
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
    QCoreApplication::processEvents();
    QStringList shown;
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
    EXPECT_EQ(shown, invoiceLines);

    view(window)->setSelection(rects[2]);
    window.findChild<QAction *>(QStringLiteral("OcrSelectionMenu"))->setEnabled(true);
    whenModal([&shown](QDialog *d) {
        shown = d->findChild<QPlainTextEdit *>(QStringLiteral("Memo"))->toPlainText().split(QLatin1Char('\n'));
        d->accept();
    });
    trigger(window, "OcrSelectionMenu");
    EXPECT_EQ(shown, QStringList{invoiceLines[2]});
}

} // namespace

/*
 * Checks that PreparedPages gives back every PageItem property exactly as stored, keeping an image
 * shared across pages only once. A long report must move its pages into a temporary file under
 * TMPDIR, read them back in order with correct page numbers and totals, and lose the file once the
 * last copy of the report is destroyed.
 */
#include "printing/preparedreport.h"

#include "printing/reportengine.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A fixed print time passed to prepareReport, so the output does not depend on the clock.
const QDateTime printedAt(QDate(2024, 3, 5), QTime(12, 0));

// Every property of an item comes back from the stored pages as it went in.
TEST(PreparedPages, ItemsComeBackAsTheyWereLaidOut)
{
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ItemFont bold;
    bold.family = QStringLiteral("DejaVu Sans");
    bold.pointSize = 7.5;
    bold.bold = true;
    bold.underline = true;

    PreparedPage page;
    page.size = QSizeF(297, 210);
    page.m_bands = {QStringLiteral("cab"), QStringLiteral("det"), QStringLiteral("det")};
    PageItem text;
    // Fractional coordinates check that positions come back exactly, not rounded.
    text.rect = QRectF(10.125, 20.3, 33.3333, 4.2);
    text.text = QStringLiteral("ÁLVAREZ, JOSÉ MA\nsegunda línea");
    text.font = bold;
    text.color = QColor(10, 20, 30);
    text.alignment = Qt::AlignRight | Qt::AlignVCenter;
    text.wordWrap = true;
    text.itemName = QStringLiteral("nombre");
    text.bandName = QStringLiteral("det");
    PageItem line;
    line.kind = PageItem::Line;
    line.rect = QRectF(0, 30, 100, 0);
    line.penWidth = 0.5;
    line.color = Qt::blue;
    line.bandName = QStringLiteral("det");
    PageItem picture;
    picture.kind = PageItem::Image;
    picture.rect = QRectF(1, 2, 3, 4);
    picture.image = logo;
    picture.itemName = QStringLiteral("logo");
    // A default PageItem is stored too, so empty fields must also survive.
    page.items = {text, line, picture, PageItem()};

    PreparedPages pages;
    pages.append(page);
    pages.append(page);
    ASSERT_EQ(pages.size(), 2);
    const PreparedPage back = pages[1];
    EXPECT_EQ(back.size, QSizeF(297, 210));
    EXPECT_EQ(pages.pageSize(0), QSizeF(297, 210));
    EXPECT_EQ(back.bandsPrinted(), page.m_bands);
    ASSERT_EQ(back.items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const PageItem &a = page.items[i];
        const PageItem &b = back.items[i];
        EXPECT_EQ(b.kind, a.kind) << i;
        EXPECT_EQ(b.rect, a.rect) << i;
        EXPECT_EQ(b.text, a.text) << i;
        EXPECT_EQ(b.font, a.font) << i;
        EXPECT_EQ(b.color, a.color) << i;
        EXPECT_EQ(b.alignment, a.alignment) << i;
        EXPECT_EQ(b.wordWrap, a.wordWrap) << i;
        EXPECT_EQ(b.penWidth, a.penWidth) << i;
        EXPECT_EQ(b.image, a.image) << i;
        EXPECT_EQ(b.itemName, a.itemName) << i;
        EXPECT_EQ(b.bandName, a.bandName) << i;
    }
    // One picture printed on every page is kept once.
    EXPECT_EQ(pages[0].items[2].image.cacheKey(), back.items[2].image.cacheKey());
}

class LongReport : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Saves TMPDIR and points it at the test's own folder, so temporary files land there;
        // TearDown restores the old value, or unsets it if there was none.
        m_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tempDir.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_tmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmp);
    }
    // Files of the temporary folder this process holds open (the system may
    // keep a temporary file nameless, so the folder's listing is not enough).
    QStringList stored() const
    {
        QStringList open;
        // Each /proc/self/fd entry links to a file this process has open, so an open temporary
        // file is found even when it has no name in the folder.
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(tempDir.path() + u'/'))
                open << fd.symLinkTarget();
        return open + QDir(tempDir.path()).entryList(QDir::Files);
    }

    QByteArray m_tmp;
};

// A report too long to keep in memory goes on in a temporary file: every
// page reads back in order, with "Página N de M" right, and the file goes
// with the last copy of the pages.
TEST_F(LongReport, PagesBeyondMemoryGoToATemporaryFileAndReadBack)
{
    // 60000 rows of height 4 make well over 100 pages.
    const int filas = 60000;
    MemoryDataSource rows({QStringLiteral("n"), QStringLiteral("nombre")});
    for (int i = 1; i <= filas; ++i)
        rows.appendRow({i, QStringLiteral("Inquilino número %1").arg(i)});
    Report r;
    r.masterDataSet = QStringLiteral("f");
    r.setDataSource(QStringLiteral("f"), &rows);
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 4))
        .add(ReportItem::dataField(QStringLiteral("n"), {0, 0, 20, 4}, {}, QStringLiteral("n")))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {25, 0, 80, 4}, {}, QStringLiteral("nombre")));
    r.addBand(Band(BandType::PageFooter, QStringLiteral("pie"), 6))
        .add(ReportItem::system(QStringLiteral("pag"), {0, 0, 20, 5}, SystemDataKind::PageNumber))
        .add(ReportItem::system(QStringLiteral("total"), {25, 0, 30, 5}, SystemDataKind::PageCount, QStringLiteral("0 'págs.'")));

    {
        const PreparedReport out = prepareReport(r, {printedAt});
        // Anything stored under the temporary folder shows the pages left memory.
        EXPECT_FALSE(stored().isEmpty()) << "the pages stayed in memory";
        const int n = out.pageCount();
        ASSERT_GT(n, 100);
        // fila is the next row number expected; each page must start with it, and it advances by
        // that page's count of rows.
        int fila = 1;
        for (int p = 0; p < n; ++p) {
            const PreparedPage page = out.pages[p];
            const QStringList numeros = page.textsOf(QStringLiteral("n"));
            ASSERT_FALSE(numeros.isEmpty()) << "página " << p + 1;
            ASSERT_EQ(numeros.first(), QString::number(fila)) << "página " << p + 1;
            EXPECT_EQ(page.textsOf(QStringLiteral("nombre")).last(),
                      QStringLiteral("Inquilino número %1").arg(fila + numeros.size() - 1));
            EXPECT_EQ(page.textsOf(QStringLiteral("pag")), QStringList{QString::number(p + 1)});
            EXPECT_EQ(page.textsOf(QStringLiteral("total")), QStringList{QStringLiteral("%1 págs.").arg(n)});
            fila += int(numeros.size());
        }
        EXPECT_EQ(fila, filas + 1);

        // Copying the report keeps the pages readable through the copy.
        const PreparedReport copia = out;
        EXPECT_EQ(copia.pages.last().textsOf(QStringLiteral("n")).last(), QString::number(filas));
    }
    // With both copies destroyed, no file remains open or listed in the folder.
    EXPECT_TRUE(stored().isEmpty()) << stored().join(u' ').toStdString();
}

} // namespace

/*
 * Tests the rtf module's write, read and isRtf against QTextDocument contents. The helpers in the
 * anonymous namespace find a fragment, block or top-level table by its text, so checks do not
 * depend on where read splits runs or places blocks. One test builds a note through QTextCursor
 * and takes it through two write/read round trips, checking text, character and paragraph formats,
 * the table and the list on both copies, and that both writes give the same bytes. Table-driven
 * tests then cover one character or paragraph property at a time, a word-processor fixture, and
 * plain, empty or damaged input.
 */
#include "forms/rtf.h"

#include "testsupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// The first fragment of the document whose text contains text.
QTextFragment fragmentWith(const QTextDocument &doc, const QString &text)
{
    // Blocks come in document order, and that order includes the blocks inside table cells, so
    // text in a cell is found too. A match inside a longer run returns the whole fragment, which
    // is why callers compare frag.text() with the search text to prove a run kept its own
    // boundaries.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment();
    // An invalid fragment when no run matches; tests assert isValid before relying on it where the
    // run must exist.
    return {};
}

// Returns the first block, including blocks in table cells, whose text contains the given text, or
// an invalid block when none does, which ParagraphsTable asserts against.
QTextBlock blockWith(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    return {};
}

QTextTable *firstTable(const QTextDocument &doc)
{
    // The root frame's iterator yields its blocks and its direct child frames; currentFrame is
    // null at block positions, so the cast fails there, and a table nested inside a cell is never
    // reached.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto *t = qobject_cast<QTextTable *>(it.currentFrame()))
            return t;
    return nullptr;
}

int tableCount(const QTextDocument &doc)
{
    int n = 0;
    // The same walk as firstTable, counting instead of stopping, so a test can require exactly one
    // table before it takes the first one.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        n += qobject_cast<QTextTable *>(it.currentFrame()) ? 1 : 0;
    return n;
}

// A note built through the editor's own calls: a bold run, a coloured run,
// a larger run, a table and a bulleted list.
void buildNote(QTextDocument &doc)
{
    QTextCursor c(&doc);
    QTextCharFormat plain;
    // The family and size are set once on plain, and bold, red and big are copies of it, so each
    // formatted run differs from its plain neighbours in exactly one property.
    plain.setFontFamilies({QStringLiteral("DejaVu Sans")});
    plain.setFontPointSize(10);
    c.insertText(QStringLiteral("Cliente "), plain);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("moroso"), bold);
    QTextCharFormat red = plain;
    red.setForeground(QColor(200, 10, 20));
    c.insertText(QStringLiteral(" desde enero, "), red);
    QTextCharFormat big = plain;
    big.setFontPointSize(18);
    c.insertText(QStringLiteral("llamar"), big);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Starts the second paragraph with a centred block format; its text holds characters outside
    // ASCII, so the plain-text comparison also checks how write and read carry them.
    c.insertBlock(centred, plain);
    c.insertText(QStringLiteral("Año 2026 — cuota €"), plain);

    c.insertBlock(QTextBlockFormat(), plain);
    QTextTableFormat tf;
    tf.setBorder(1);
    // Two rows by three columns; the checks after reading require these exact counts.
    QTextTable *t = c.insertTable(2, 3, tf);
    const QStringList cells = {QStringLiteral("Mes"), QStringLiteral("Importe"), QStringLiteral("Pagado"),
                               QStringLiteral("Enero"), QStringLiteral("450,00"), QStringLiteral("No")};
    // Row-major fill: k / 3 is the row and k % 3 the column, so k = 4 lands in row 1, column 1
    // with "450,00", the cell the round-trip test selects.
    for (int k = 0; k < cells.size(); ++k)
        t->cellAt(k / 3, k % 3).firstCursorPosition().insertText(cells.at(k), plain);
    // One past the table's last position is the first position after the table, so the following
    // text goes into a block after it rather than into the last cell.
    c.setPosition(t->lastPosition() + 1);
    c.insertText(QStringLiteral("Pendiente:"), plain);
    c.insertBlock(QTextBlockFormat(), plain);
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    // createList makes the current block, the one after "Pendiente:", the first list item;
    // "Pendiente:" stays outside the list, which the test checks.
    c.createList(lf);
    c.insertText(QStringLiteral("Recibo de febrero"), plain);
    // insertBlock() with no arguments takes the current block's format, so "marzo" joins the same
    // list as "febrero".
    c.insertBlock();
    c.insertText(QStringLiteral("Recibo de marzo"), plain);
}

} // namespace

TEST(RtfTest, NoteSurvivesTwoRoundTrips)
{
    QTextDocument original;
    buildNote(original);
    // The original document is written once; isRtf must accept the result before anything is read
    // back.
    const QByteArray first = rtf::write(&original);
    ASSERT_TRUE(rtf::isRtf(first));

    QTextDocument once;
    rtf::read(first, &once);
    const QByteArray second = rtf::write(&once);
    QTextDocument twice;
    rtf::read(second, &twice);

    // Both the once-read and the twice-read copies must pass every check; SCOPED_TRACE tells which
    // copy failed.
    for (const QTextDocument *doc : {&once, &twice}) {
        SCOPED_TRACE(doc == &once ? "once" : "twice");
        EXPECT_EQ(doc->toPlainText().toStdString(), original.toPlainText().toStdString());

        const QTextFragment bold = fragmentWith(*doc, QStringLiteral("moroso"));
        ASSERT_TRUE(bold.isValid());
        // Equality, not just containment, proves the bold run neither swallowed nor lost
        // neighbouring characters; the next check proves the bold did not spread back onto
        // "Cliente".
        EXPECT_EQ(bold.text(), QStringLiteral("moroso"));
        EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
        EXPECT_EQ(fragmentWith(*doc, QStringLiteral("Cliente")).charFormat().fontWeight(), QFont::Normal);

        const QTextFragment red = fragmentWith(*doc, QStringLiteral("desde enero"));
        EXPECT_EQ(red.charFormat().foreground().color(), QColor(200, 10, 20));
        EXPECT_EQ(fragmentWith(*doc, QStringLiteral("llamar")).charFormat().fontPointSize(), 18.0);
        EXPECT_EQ(fragmentWith(*doc, QStringLiteral("Cliente")).charFormat().fontPointSize(), 10.0);
        EXPECT_EQ(fragmentWith(*doc, QStringLiteral("Cliente")).charFormat().fontFamilies().toStringList(),
                  QStringList{QStringLiteral("DejaVu Sans")});
        // Tested with a bitwise AND because the read alignment may carry other flags besides the
        // horizontal one.
        EXPECT_TRUE(blockWith(*doc, QStringLiteral("Año 2026")).blockFormat().alignment() & Qt::AlignHCenter);

        ASSERT_EQ(tableCount(*doc), 1);
        QTextTable *t = firstTable(*doc);
        ASSERT_EQ(t->rows(), 2);
        ASSERT_EQ(t->columns(), 3);
        QTextCursor cell = t->cellAt(1, 1).firstCursorPosition();
        // Anchoring at the cell's first position and moving to its last selects exactly that
        // cell's text.
        cell.setPosition(t->cellAt(1, 1).lastPosition(), QTextCursor::KeepAnchor);
        EXPECT_EQ(cell.selectedText(), QStringLiteral("450,00"));

        const QTextBlock feb = blockWith(*doc, QStringLiteral("febrero"));
        const QTextBlock mar = blockWith(*doc, QStringLiteral("marzo"));
        ASSERT_NE(feb.textList(), nullptr);
        EXPECT_EQ(feb.textList(), mar.textList());
        EXPECT_EQ(feb.textList()->format().style(), QTextListFormat::ListDisc);
        EXPECT_EQ(blockWith(*doc, QStringLiteral("Pendiente")).textList(), nullptr);
    }
    // The writes of the original and of the once-read copy must be byte-identical, so one
    // read-write cycle loses nothing that write emits.
    EXPECT_EQ(first.toStdString(), second.toStdString());
}

TEST(RtfTest, FormattingTable)
{
    // name is both the label and the text of the formatted run, set applies one property to a
    // blank format, and check tests that property on the run read back.
    struct Case {
        int id;
        QString name;
        std::function<void(QTextCharFormat &)> set;
        std::function<bool(const QTextCharFormat &)> check;
    };
    // In case 8 the run's own text holds braces and a backslash, which are RTF syntax characters,
    // plus a non-ASCII letter, so the text must survive escaping exactly.
    const QList<Case> cases = {
        {1, QStringLiteral("italic"), [](QTextCharFormat &f) { f.setFontItalic(true); },
         [](const QTextCharFormat &f) { return f.fontItalic(); }},
        {2, QStringLiteral("underline"), [](QTextCharFormat &f) { f.setFontUnderline(true); },
         [](const QTextCharFormat &f) { return f.fontUnderline(); }},
        {3, QStringLiteral("strike"), [](QTextCharFormat &f) { f.setFontStrikeOut(true); },
         [](const QTextCharFormat &f) { return f.fontStrikeOut(); }},
        {4, QStringLiteral("superscript"),
         [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
         [](const QTextCharFormat &f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {5, QStringLiteral("subscript"),
         [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); },
         [](const QTextCharFormat &f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {6, QStringLiteral("background"), [](QTextCharFormat &f) { f.setBackground(QColor(255, 255, 0)); },
         [](const QTextCharFormat &f) { return f.background().color() == QColor(255, 255, 0); }},
        {7, QStringLiteral("link"),
         [](QTextCharFormat &f) { f.setAnchor(true); f.setAnchorHref(QStringLiteral("https://ejemplo.es/a?b=1")); },
         [](const QTextCharFormat &f) { return f.isAnchor() && f.anchorHref() == QStringLiteral("https://ejemplo.es/a?b=1"); }},
        {8, QStringLiteral("braces {x} \\ and ñ"), [](QTextCharFormat &f) { f.setFontPointSize(15); },
         [](const QTextCharFormat &f) { return f.fontPointSize() == 15; }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("antes "));
        QTextCharFormat f;
        k.set(f);
        c.insertText(k.name, f);
        // An explicit empty format, so " después" does not take on the format the cursor holds
        // after the formatted run.
        c.insertText(QStringLiteral(" después"), QTextCharFormat());
        QTextDocument back;
        rtf::read(rtf::write(&doc), &back);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        const QTextFragment frag = fragmentWith(back, k.name);
        ASSERT_TRUE(frag.isValid());
        EXPECT_EQ(frag.text(), k.name);
        EXPECT_TRUE(k.check(frag.charFormat()));
        // The link must end with its run: the text after it must not come back as an anchor.
        EXPECT_FALSE(fragmentWith(back, QStringLiteral("después")).charFormat().isAnchor());
    }
}

TEST(RtfTest, ParagraphsTable)
{
    struct Case {
        int id;
        Qt::Alignment align;
        QTextListFormat::Style list;   // 0: no list
        // An invalid colour means no shading is set and none is checked.
        QColor shading;
    };
    const QList<Case> cases = {
        {1, Qt::AlignRight, QTextListFormat::ListStyleUndefined, {}},
        {2, Qt::AlignJustify, QTextListFormat::ListStyleUndefined, {}},
        {3, Qt::AlignLeft, QTextListFormat::ListDecimal, {}},
        {4, Qt::AlignLeft, QTextListFormat::ListUpperRoman, {}},
        {5, Qt::AlignLeft, QTextListFormat::ListLowerAlpha, {}},
        {6, Qt::AlignLeft, QTextListFormat::ListStyleUndefined, QColor(230, 240, 255)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("uno"));
        QTextBlockFormat bf;
        bf.setAlignment(k.align);
        if (k.shading.isValid())
            bf.setBackground(k.shading);
        // The new block, which will hold "dos", gets the case's alignment and shading; "uno" keeps
        // the default format of the first block.
        c.insertBlock(bf);
        if (k.list != QTextListFormat::ListStyleUndefined) {
            QTextListFormat lf;
            lf.setStyle(k.list);
            // A non-default indent, so the test can check that read restores it rather than a
            // default.
            lf.setIndent(2);
            c.createList(lf);
        }
        c.insertText(QStringLiteral("dos"));
        QTextDocument back;
        rtf::read(rtf::write(&doc), &back);
        const QTextBlock b = blockWith(back, QStringLiteral("dos"));
        ASSERT_TRUE(b.isValid());
        // Only the horizontal bits are compared, so any vertical flags in the read format do not
        // fail the case.
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, k.align);
        if (k.list != QTextListFormat::ListStyleUndefined) {
            ASSERT_NE(b.textList(), nullptr);
            EXPECT_EQ(b.textList()->format().style(), k.list);
            EXPECT_EQ(b.textList()->format().indent(), 2);
        } else {
            EXPECT_EQ(b.textList(), nullptr);
        }
        if (k.shading.isValid()) {
            EXPECT_EQ(b.blockFormat().background().color(), k.shading);
        }
        // The list must start at "dos" and not take in the paragraph before it.
        EXPECT_EQ(blockWith(back, QStringLiteral("uno")).textList(), nullptr);
    }
}

TEST(RtfTest, SampleFromAWordProcessorLoads)
{
    const QByteArray sample =
        testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/tests/forms/fixtures/nota_procesador.rtf"));
    // An empty result means the fixture was not read, and the assertion stops the test before
    // misleading checks.
    ASSERT_FALSE(sample.isEmpty());
    QTextDocument doc;
    rtf::read(sample, &doc);
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("El inquilino llamó el día 3 por la caldera: no calienta.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Presupuesto “urgente”")));
    EXPECT_FALSE(text.contains(QStringLiteral("Normal")));            // the style sheet is not text
    EXPECT_FALSE(text.contains(QStringLiteral("LibreOffice")));
    EXPECT_FALSE(text.contains(QStringLiteral("Times New Roman")));

    const QTextFragment caldera = fragmentWith(doc, QStringLiteral("caldera"));
    EXPECT_EQ(caldera.text(), QStringLiteral("caldera"));
    EXPECT_EQ(caldera.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(caldera.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Liberation Serif")});
    const QTextFragment hot = fragmentWith(doc, QStringLiteral("no calienta"));
    EXPECT_EQ(hot.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(hot.charFormat().foreground().color(), QColor(201, 33, 30));
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("El inquilino")).charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("Presupuesto")).charFormat().fontPointSize(), 16.0);
    EXPECT_TRUE(fragmentWith(doc, QStringLiteral("Presupuesto")).charFormat().fontItalic());

    ASSERT_EQ(tableCount(doc), 1);
    QTextTable *t = firstTable(doc);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 2);
    QTextCursor cell = t->cellAt(1, 1).firstCursorPosition();
    cell.setPosition(t->cellAt(1, 1).lastPosition(), QTextCursor::KeepAnchor);
    // Cell (1,1) is the second row's second column; its text must come back without surrounding
    // spaces or the cell's end mark.
    EXPECT_EQ(cell.selectedText(), QStringLiteral("85,50 €"));
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("Concepto")).charFormat().fontWeight(), QFont::Bold);

    const QTextBlock tecnico = blockWith(doc, QStringLiteral("Llamar al técnico"));
    ASSERT_NE(tecnico.textList(), nullptr);
    EXPECT_EQ(tecnico.text(), QStringLiteral("Llamar al técnico"));   // the rendered bullet is not text
    EXPECT_EQ(tecnico.textList(), blockWith(doc, QStringLiteral("Avisar")).textList());

    const QTextFragment link = fragmentWith(doc, QStringLiteral("la ficha"));
    EXPECT_TRUE(link.charFormat().isAnchor());
    EXPECT_EQ(link.charFormat().anchorHref(), QStringLiteral("https://www.example.com/averias"));
    // The link keeps only its visible text; the RTF field instruction word must not reach the
    // plain text.
    EXPECT_FALSE(text.contains(QStringLiteral("HYPERLINK")));
}

TEST(RtfTest, PlainAndDamagedInput)
{
    struct Case {
        int id;
        QByteArray input;
        QString text;
    };
    const QList<Case> cases = {
        {1, "Nota sin formato", QStringLiteral("Nota sin formato")},
        {2, "", QString()},
        {3, "{\\rtf1\\ansi {\\b cortado", QStringLiteral("cortado")},
        {4, "{\\rtf1\\ansi uno}}}\\par dos", QStringLiteral("uno")},
        {5, "{\\rtf1\\ansi \\u-3913 ?x}", QStringLiteral("\uF0B7x")},
        {6, "{\\rtf1\\ansi a{\\*\\desconocido oculto}b}", QStringLiteral("ab")},
        {7, "{\\rtf1\\ansi\\uc2 \\u233 XYz}", QStringLiteral("éz")},
        {8, "{\\rtf1\\ansi a\\bin3 {}}b}", QStringLiteral("ab")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        QTextDocument doc;
        // read must produce a document for every input here, including plain text, empty bytes and
        // broken groups; only its plain text is compared.
        rtf::read(k.input, &doc);
        EXPECT_EQ(doc.toPlainText(), k.text);
    }
}

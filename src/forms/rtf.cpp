// RTF reader (a group-stack tokenizer that builds the document through one
// text cursor) and writer (a walk over the document's frames and blocks).
#include "rtf.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cctype>

namespace rtf {

namespace {

// Twips (1/20 point) per document pixel at 96 dots per inch.
constexpr double twipsPerPixel = 15.0;

// Code page 1252 for bytes 0x80-0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> cp1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

QChar fromCodePage(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(cp1252[byte - 0x80]);
    return QChar(byte);
}

// Level number formats of RTF lists and the list styles they stand for.
QTextListFormat::Style styleForNfc(int nfc)
{
    // Only formats 0 to 4 keep their own numbering style.
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    default: return QTextListFormat::ListDisc;   // 23 bullet, 255 none and the rest
    }
}

int nfcForStyle(QTextListFormat::Style style)
{
    // The inverse of styleForNfc for the five numbered styles. All other styles are written as 23,
    // so circle and square read back as disc.
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    default: return 23;
    }
}

// Lets Writer::block choose between a bullet character and the item's rendered number in the
// listtext group.
bool isBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare;
}

// ---------------------------------------------------------------------------
// Reader

enum class Dest {
    Text,          // document text
    Skip,          // ignored with everything inside
    FontTable,
    ColorTable,
    ListTable,
    ListOverride,
    FieldInst,     // instruction of a field (HYPERLINK "...")
    Pn,            // old-style paragraph numbering ({\*\pn ...})
};

// Character properties in force. The set is copied with its group at each '{' and discarded at
// '}', so a change made inside a group ends with it.
struct CharState {
    int font = -1;          // font table index; -1 the default font
    int halfPoints = 24;    // size in half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int foreground = 0;     // colour table index; 0 automatic
    int background = 0;
    int vertical = 0;       // 1 superscript, -1 subscript
    QString href;           // inside a hyperlink's result
};

// Paragraph properties, kept per group like CharState; \pard resets them.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, first = 0;     // indents, twips
    int before = 0, after = 0;              // spacing, twips
    int shading = 0;                        // paragraph background colour index
    bool inTable = false;
    int listOverride = 0;                   // \ls; 0 none
    int level = 0;                          // \ilvl
    int pnStyle = 0;                        // old-style numbering: a QTextListFormat::Style, 0 none
    int pnLevel = 0;
};

// One entry of the group stack; top() is the innermost open group.
struct Group {
    Dest dest = Dest::Text;
    CharState ch;
    ParaState para;
    int unicodeSkip = 1;   // \uc: characters that stand in for a \u
};

struct ListDef {
    int id = 0;
    QList<int> levelNfc;   // number format per level
};

// Reads RTF in a single pass over the bytes. Document text gathers in m_pending and is inserted
// through m_cursor with the top group's format when flushed, which happens at every brace and at
// paragraph and cell ends.
class Reader {
public:
    Reader(const QByteArray &data, QTextDocument *document)
        : m_data(data), m_document(document), m_cursor(document)
    {}

    void run();

private:
    Group &top() { return m_stack.last(); }
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void text(QChar c);
    void flush();
    void endGroup();
    void endParagraph(bool cellEnd);
    void finish();
    void ensureContext();
    void openBlock();
    void leaveTable();
    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;
    void applyList();
    QColor color(int index) const;

    // A reference, so the data must outlive the Reader; both read() functions keep it alive for
    // the whole run.
    const QByteArray &m_data;
    QTextDocument *m_document;
    QTextCursor m_cursor;
    QList<Group> m_stack;
    QString m_pending;                 // text not inserted yet (current run)
    bool m_finished = false;           // the last paragraph has been closed
    bool m_needBlock = false;          // a \par ended the paragraph: the next content opens a block
    bool m_ignorable = false;          // "\*" seen: an unknown destination is skipped
    int m_skipChars = 0;               // characters still to drop after a \u
    // Set by \ansicpg. Only 1252 maps bytes through the table; any other value takes each byte as
    // the Latin-1 character of that value.
    int m_codePage = 1252;

    QMap<int, QString> m_fonts;        // font table
    // From \deff: the font used when a run names none (font -1).
    int m_defaultFont = 0;
    int m_fontNumber = 0;              // font being read in the table
    QString m_fontName;
    QList<QColor> m_colors;            // colour table; an invalid colour is "automatic"
    // Components of the colour entry being read. All three still -1 at ';' means the automatic
    // entry.
    int m_red = -1, m_green = -1, m_blue = -1;

    QList<ListDef> m_lists;            // list table
    QMap<int, int> m_overrides;        // \ls number -> list id
    bool m_inListOverride = false;
    // The \listid of the override being read; each \ls that follows is mapped to it.
    int m_overrideListId = 0;
    // Keys are "ls<override>/<level>" or "pn<style>/<level>"; a paragraph that is in no list
    // clears them all.
    QHash<QString, QTextList *> m_openLists;   // lists being continued, by key

    QString m_fieldInst;               // instruction of the field being read

    QTextTable *m_table = nullptr;     // table being filled
    // Row and column of the cell the cursor is in.
    int m_row = 0, m_col = 0;
    bool m_cellClosed = false;         // \cell seen: the next content goes to the next cell
    bool m_rowEnded = false;           // \row seen: the next content starts a row
    QList<int> m_cellEdges;            // \cellx of the current row definition, twips
};

// Braces push a copy of the top group or pop it. A backslash starts a control word, a control
// symbol or a \'hh byte, and other bytes are text; line breaks in the source are ignored. Reading
// stops at the brace that closes the outermost group.
void Reader::run()
{
    m_document->clear();
    m_cursor = QTextCursor(m_document);
    // The base group. The document's own '{' pushes a second group, so a stack of size 2 at '}'
    // means the outermost group is closing.
    m_stack.append(Group());
    const int n = int(m_data.size());
    int i = 0;
    while (i < n) {
        const char c = m_data.at(i);
        if (c == '{') {
            flush();
            // The new group inherits the destination and every property, so a change inside it
            // lasts only until its '}'.
            m_stack.append(top());
            ++i;
        } else if (c == '}') {
            flush();
            ++i;
            if (m_stack.size() == 2) {
                // What follows the document's group is not part of it.
                finish();
                m_finished = true;
                break;
            }
            endGroup();
        } else if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = m_data.at(i);
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const int start = i;
                // The letters form the control word. A '-' directly followed by a digit, and then
                // the digits, form the parameter.
                while (i < n && ((m_data.at(i) >= 'a' && m_data.at(i) <= 'z')
                                 || (m_data.at(i) >= 'A' && m_data.at(i) <= 'Z')))
                    ++i;
                const QByteArray word = m_data.mid(start, i - start);
                bool hasParam = false;
                int param = 0;
                bool negative = false;
                if (i < n && m_data.at(i) == '-' && i + 1 < n && std::isdigit(uchar(m_data.at(i + 1)))) {
                    negative = true;
                    ++i;
                }
                qint64 value = 0;
                while (i < n && std::isdigit(uchar(m_data.at(i)))) {
                    hasParam = true;
                    // Digits beyond this bound no longer grow the value, so a huge parameter
                    // cannot overflow. Example: \fs999999999999 stops at 999999999.
                    if (value < 100000000)
                        value = value * 10 + (m_data.at(i) - '0');
                    ++i;
                }
                param = int(negative ? -value : value);
                // One space ends a control word and belongs to it, not to the text.
                if (i < n && m_data.at(i) == ' ')
                    ++i;
                if (word == "bin") {
                    flush();
                    // \binN skips the next N bytes as data, whatever they contain.
                    i += std::max(0, param);   // binary data is never text
                    continue;
                }
                if (m_skipChars > 0) {
                    --m_skipChars;
                    continue;
                }
                controlWord(word, hasParam, param);
            } else if (d == '\'') {
                bool ok = false;
                // Reads two hex digits. An invalid pair still consumes three bytes and inserts
                // nothing.
                const int byte = m_data.mid(i + 1, 2).toInt(&ok, 16);
                i += 3;
                if (m_skipChars > 0) {
                    --m_skipChars;
                    continue;
                }
                if (ok)
                    text(m_codePage == 1252 ? fromCodePage(uchar(byte)) : QChar(byte));
            } else {
                ++i;
                if (m_skipChars > 0 && d != '\r' && d != '\n') {
                    --m_skipChars;
                    continue;
                }
                switch (d) {
                case '\\': case '{': case '}': text(QLatin1Char(d)); break;
                case '~': text(QChar::Nbsp); break;
                case '_': text(QChar(0x2011)); break;
                case '*': m_ignorable = true; break;
                // A backslash before a line break is a paragraph mark, but only in document text.
                case '\r': case '\n': if (top().dest == Dest::Text) endParagraph(false); break;
                case '\t': text(QLatin1Char('\t')); break;
                default: break;   // \- optional hyphen, \: index entry, \| formula
                }
            }
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else {
            ++i;
            if (m_skipChars > 0) {
                --m_skipChars;
                continue;
            }
            text(m_codePage == 1252 ? fromCodePage(uchar(c)) : QChar(uchar(c)));
        }
    }
    flush();
    // Input cut off before its closing brace still gets its last paragraph formatted.
    if (!m_finished)
        finish();
}

// Pops a group and hands what was gathered in it outward. A finished pn group passes its numbering
// style up to the paragraph, and a font entry closed without ';' is stored.
void Reader::endGroup()
{
    if (m_stack.size() <= 1)
        return;   // an extra closing brace: ignored
    const Group ended = m_stack.takeLast();
    m_skipChars = 0;
    m_ignorable = false;
    Group &parent = top();
    if (ended.dest == Dest::Pn && parent.dest != Dest::Pn) {
        parent.para.pnStyle = ended.para.pnStyle;
        parent.para.pnLevel = ended.para.pnLevel;
    }
    if (ended.dest == Dest::FontTable && parent.dest != Dest::FontTable && !m_fontName.isEmpty()) {
        m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontName.clear();
    }
    if (ended.dest == Dest::ListOverride && m_inListOverride && parent.dest == Dest::ListOverride)
        m_inListOverride = false;
}

// The destinations skipped with their contents, beyond unknown "\*" ones.
bool skippedDestination(const QByteArray &word)
{
    // This list includes listtext and pntext, so the rendered numbers a writer adds for older
    // readers are dropped and lists are rebuilt from the list tables.
    static const QList<QByteArray> skipped = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "listtext",
        "pntext", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "filetbl", "revtbl", "userprops", "docvar",
        "nonshppict", "shp", "template", "private", "txe", "xe", "tc", "bkmkstart", "bkmkend",
        "mmathPr", "pgdsctbl", "fldtype", "background", "objdata", "result",
    };
    return skipped.contains(word);
}

void Reader::controlWord(const QByteArray &w, bool hasParam, int param)
{
    Group &g = top();
    // \* affects only the control word directly after it, so it is taken and cleared here.
    const bool ignorable = m_ignorable;
    m_ignorable = false;

    if (g.dest == Dest::Skip)
        return;
    // Unicode characters, in whatever destination they stand.
    if (w == "uc") { g.unicodeSkip = std::max(0, param); return; }
    if (w == "u") {
        text(QChar(char16_t(param < 0 ? param + 65536 : param)));
        // The next unicodeSkip characters are the fallback for readers without Unicode; run()
        // drops them.
        m_skipChars = g.unicodeSkip;
        return;
    }
    // Destinations.
    if (w == "fonttbl") { g.dest = Dest::FontTable; return; }
    if (w == "colortbl") { g.dest = Dest::ColorTable; return; }
    if (w == "listtable") { g.dest = Dest::ListTable; return; }
    if (w == "listoverridetable") { g.dest = Dest::ListOverride; return; }
    if (w == "fldinst") { g.dest = Dest::FieldInst; m_fieldInst.clear(); return; }
    if (w == "fldrslt") {
        // The field result is shown as ordinary text and carries the link in its character state
        // until its group ends.
        g.dest = Dest::Text;
        const QString inst = m_fieldInst.trimmed();
        if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
            static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
            const auto m = quoted.match(inst);
            // Example: HYPERLINK "page" gives page. Unquoted, HYPERLINK target more gives target.
            // HYPERLINK \l "top" gives #top.
            QString href = m.hasMatch() ? m.captured(1)
                                        : inst.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
            if (inst.contains(QLatin1String("\\l")) && m.hasMatch() && !href.startsWith(QLatin1Char('#')))
                href.prepend(QLatin1Char('#'));
            g.ch.href = href;
        }
        return;
    }
    if (w == "field") { m_fieldInst.clear(); return; }
    if (w == "pn") { g.dest = Dest::Pn; return; }
    // Nested groups inherit Dest::Skip, so everything inside a skipped destination is ignored.
    if (skippedDestination(w)) { g.dest = Dest::Skip; return; }

    switch (g.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        // Each \f starts a new entry, and the name read so far belongs to the previous number.
        if (w == "f") {
            if (!m_fontName.isEmpty())
                m_fonts.insert(m_fontNumber, m_fontName.trimmed());
            m_fontName.clear();
            m_fontNumber = param;
        } else if (ignorable) {
            g.dest = Dest::Skip;   // \*\panose, \*\falt
        }
        return;
    case Dest::ColorTable:
        if (w == "red") m_red = param;
        else if (w == "green") m_green = param;
        else if (w == "blue") m_blue = param;
        return;
    case Dest::ListTable:
        // Each \list adds a definition and each \listlevel adds a level to the latest one, so
        // \levelnfc and \listid apply to the most recent of these.
        if (w == "list") {
            m_lists.append(ListDef());
        } else if (w == "listlevel") {
            if (!m_lists.isEmpty())
                m_lists.last().levelNfc.append(0);
        } else if (w == "levelnfc" || w == "levelnfcn") {
            if (!m_lists.isEmpty() && !m_lists.last().levelNfc.isEmpty())
                m_lists.last().levelNfc.last() = param;
        } else if (w == "listid") {
            if (!m_lists.isEmpty())
                m_lists.last().id = param;
        }
        return;
    case Dest::ListOverride:
        if (w == "listoverride") {
            m_inListOverride = true;
            m_overrideListId = 0;
        } else if (w == "listid") {
            m_overrideListId = param;
        } else if (w == "ls") {
            // Example: {\listoverride\listid7\ls2} maps override 2 to list 7.
            m_overrides.insert(param, m_overrideListId);
        }
        return;
    case Dest::FieldInst:
        return;
    case Dest::Pn:
        // \pnlvlblt makes a bullet list. \pnlvlN becomes level N-1, numbered unless a style was
        // already set. Other \* words and the pntxtb and pntxta groups are skipped.
        if (w == "pnlvlblt") { g.para.pnStyle = QTextListFormat::ListDisc; g.para.pnLevel = 0; }
        else if (w == "pnlvlbody") { if (!g.para.pnStyle) g.para.pnStyle = QTextListFormat::ListDecimal; }
        else if (w == "pnlvl") { g.para.pnLevel = std::max(0, param - 1); if (!g.para.pnStyle) g.para.pnStyle = QTextListFormat::ListDecimal; }
        else if (w == "pndec") g.para.pnStyle = QTextListFormat::ListDecimal;
        else if (w == "pnucltr") g.para.pnStyle = QTextListFormat::ListUpperAlpha;
        else if (w == "pnlcltr") g.para.pnStyle = QTextListFormat::ListLowerAlpha;
        else if (w == "pnucrm") g.para.pnStyle = QTextListFormat::ListUpperRoman;
        else if (w == "pnlcrm") g.para.pnStyle = QTextListFormat::ListLowerRoman;
        else if (ignorable || w == "pntxtb" || w == "pntxta") g.dest = Dest::Skip;
        return;
    case Dest::Text:
        break;
    }

    if (ignorable) {   // an unknown "\*" destination
        g.dest = Dest::Skip;
        return;
    }

    CharState &ch = g.ch;
    ParaState &pa = g.para;
    // A flag word with no parameter, or with any non-zero one, turns the property on. Example: \b0
    // turns bold off, while \b and \b2 turn it on.
    const bool on = !hasParam || param != 0;

    // Document.
    if (w == "ansicpg") { m_codePage = param; return; }
    if (w == "deff") { m_defaultFont = param; return; }
    // Characters.
    if (w == "plain") {
        // \plain resets the character properties but keeps the link, so plain text inside a
        // hyperlink result stays linked.
        const QString href = ch.href;
        ch = CharState();
        ch.href = href;
        return;
    }
    if (w == "f") { ch.font = param; return; }
    // \fs with no parameter, or one that is not positive, falls back to 24 half points (12
    // points).
    if (w == "fs") { ch.halfPoints = hasParam && param > 0 ? param : 24; return; }
    if (w == "b") { ch.bold = on; return; }
    if (w == "i") { ch.italic = on; return; }
    if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash") {
        ch.underline = on;
        return;
    }
    if (w == "ulnone") { ch.underline = false; return; }
    if (w == "strike" || w == "striked") { ch.strike = on; return; }
    if (w == "cf") { ch.foreground = param; return; }
    if (w == "cb" || w == "highlight" || w == "chcbpat") { ch.background = param; return; }
    if (w == "super") { ch.vertical = 1; return; }
    if (w == "sub") { ch.vertical = -1; return; }
    if (w == "nosupersub") { ch.vertical = 0; return; }
    if (w == "up") { ch.vertical = on ? 1 : 0; return; }
    if (w == "dn") { ch.vertical = on ? -1 : 0; return; }
    // Paragraphs.
    if (w == "pard") { pa = ParaState(); return; }
    if (w == "ql") { pa.align = Qt::AlignLeft; return; }
    if (w == "qr") { pa.align = Qt::AlignRight; return; }
    if (w == "qc") { pa.align = Qt::AlignHCenter; return; }
    if (w == "qj" || w == "qd") { pa.align = Qt::AlignJustify; return; }
    if (w == "li" || w == "lin") { pa.left = param; return; }
    if (w == "ri" || w == "rin") { pa.right = param; return; }
    if (w == "fi") { pa.first = param; return; }
    if (w == "sb") { pa.before = param; return; }
    if (w == "sa") { pa.after = param; return; }
    if (w == "cbpat") { pa.shading = param; return; }
    if (w == "intbl") { pa.inTable = true; return; }
    if (w == "ls") { pa.listOverride = param; return; }
    if (w == "ilvl") { pa.level = std::max(0, param); return; }
    // Section and page breaks end the paragraph like \par; no break of their own is kept.
    if (w == "par" || w == "sect" || w == "page") { endParagraph(false); return; }
    if (w == "line") { text(QChar::LineSeparator); return; }
    if (w == "tab") { text(QLatin1Char('\t')); return; }
    if (w == "emdash") { text(QChar(0x2014)); return; }
    if (w == "endash") { text(QChar(0x2013)); return; }
    if (w == "bullet") { text(QChar(0x2022)); return; }
    if (w == "lquote") { text(QChar(0x2018)); return; }
    if (w == "rquote") { text(QChar(0x2019)); return; }
    if (w == "ldblquote") { text(QChar(0x201C)); return; }
    if (w == "rdblquote") { text(QChar(0x201D)); return; }
    // Tables.
    if (w == "trowd") { m_cellEdges.clear(); return; }
    if (w == "cellx") { m_cellEdges.append(param); return; }
    // \cell ends the cell's paragraph and marks that the next content goes to the next cell.
    if (w == "cell") { endParagraph(true); return; }
    if (w == "row") {
        // \row outside a table only flushes text. Inside one, the next content starts a new row.
        flush();
        if (m_table)
            m_rowEnded = true;
        return;
    }
}

// Routes a decoded character by the top group's destination. Document text waits in m_pending; the
// font table, colour table and field instruction take theirs; anything else is dropped.
void Reader::text(QChar c)
{
    switch (top().dest) {
    case Dest::Text:
        m_pending.append(c);
        return;
    case Dest::FontTable:
        if (c == QLatin1Char(';')) {
            m_fonts.insert(m_fontNumber, m_fontName.trimmed());
            m_fontName.clear();
        } else {
            m_fontName.append(c);
        }
        return;
    case Dest::ColorTable:
        if (c == QLatin1Char(';')) {
            // An entry with no colour word before ';' is automatic. Each component is clamped to
            // 0-255.
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colors.append(QColor());
            else
                m_colors.append(QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255),
                                       std::clamp(m_blue, 0, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    case Dest::FieldInst:
        m_fieldInst.append(c);
        return;
    default:
        return;
    }
}

QColor Reader::color(int index) const
{
    // Index 0 and any index out of range mean automatic, so no colour is set.
    return index > 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
}

QTextCharFormat Reader::charFormat() const
{
    const CharState &ch = m_stack.last().ch;
    QTextCharFormat f;
    // Example: with \deff0 and no \f in force, font -1 resolves to entry 0. An index missing from
    // the table leaves the family unset.
    const int font = ch.font >= 0 ? ch.font : m_defaultFont;
    if (m_fonts.contains(font))
        f.setFontFamilies({m_fonts.value(font)});
    f.setFontPointSize(ch.halfPoints / 2.0);
    f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(ch.italic);
    f.setFontUnderline(ch.underline);
    f.setFontStrikeOut(ch.strike);
    if (const QColor c = color(ch.foreground); c.isValid())
        f.setForeground(c);
    if (const QColor c = color(ch.background); c.isValid())
        f.setBackground(c);
    if (ch.vertical > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.vertical < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (!ch.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(ch.href);
    }
    return f;
}

QTextBlockFormat Reader::blockFormat() const
{
    const ParaState &pa = m_stack.last().para;
    QTextBlockFormat f;
    f.setAlignment(pa.align);
    // In a list, \li and \fi are not applied; the list's own indent places the paragraph.
    const bool listed = pa.listOverride > 0 || pa.pnStyle != 0;
    if (!listed) {
        // Converts twips to pixels: \li720 gives a left margin of 48.
        f.setLeftMargin(pa.left / twipsPerPixel);
        f.setTextIndent(pa.first / twipsPerPixel);
    }
    f.setRightMargin(pa.right / twipsPerPixel);
    f.setTopMargin(pa.before / twipsPerPixel);
    f.setBottomMargin(pa.after / twipsPerPixel);
    if (const QColor c = color(pa.shading); c.isValid())
        f.setBackground(c);
    return f;
}

void Reader::flush()
{
    if (m_pending.isEmpty())
        return;
    // Places the cursor in the right table cell or block before the run is inserted.
    ensureContext();
    openBlock();
    m_cursor.insertText(m_pending, charFormat());
    m_pending.clear();
}

// Puts the cursor where the current paragraph belongs: the right cell of a
// table (created or grown as the rows and cells arrive), or after the table
// once paragraphs leave it.
void Reader::ensureContext()
{
    const bool inTable = m_stack.last().para.inTable;
    if (!inTable) {
        if (m_table)
            leaveTable();
        return;
    }
    // Example: three \cellx give a three-column table; none gives one column.
    const int columns = std::max<int>(1, int(m_cellEdges.size()));
    if (!m_table) {
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setCellPadding(2);
        tf.setCellSpacing(0);
        tf.setBorderCollapse(true);
        QList<QTextLength> widths;
        int previous = 0;
        for (int edge : m_cellEdges) {
            // Each width is the distance from the previous edge. Example: \cellx1500\cellx4500
            // gives widths of 100 and 200.
            widths.append(QTextLength(QTextLength::FixedLength, std::max(1, edge - previous) / twipsPerPixel));
            previous = edge;
        }
        tf.setColumnWidthConstraints(widths);
        // A table after a finished paragraph hangs from that paragraph's
        // end, so no empty paragraph is left before it.
        m_table = m_cursor.insertTable(1, columns, tf);
        // The table takes the place of the new paragraph that a previous \par asked for.
        m_needBlock = false;
        m_row = m_col = 0;
        m_cellClosed = m_rowEnded = false;
        m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
        return;
    }
    bool moved = false;
    // A pending \row wins over a pending \cell, since a row's last \cell and its \row both fire
    // before the next content. Content then continues in column 0 of a new row.
    if (m_rowEnded) {
        m_table->appendRows(1);
        ++m_row;
        m_col = 0;
        m_rowEnded = m_cellClosed = false;
        moved = true;
    } else if (m_cellClosed) {
        ++m_col;
        m_cellClosed = false;
        moved = true;
    }
    // A row with more cells than the table has columns grows the table to fit.
    if (m_col >= m_table->columns())
        m_table->appendColumns(m_col - m_table->columns() + 1);
    if (moved) {
        m_cursor = m_table->cellAt(m_row, m_col).firstCursorPosition();
        m_needBlock = false;
    }
}

// Opens the paragraph a previous \par asked for, but only once content arrives, so a final \par
// leaves no empty paragraph.
void Reader::openBlock()
{
    if (!m_needBlock)
        return;
    m_cursor.insertBlock(QTextBlockFormat(), charFormat());
    m_needBlock = false;
}

void Reader::leaveTable()
{
    // The position just after the table's last cell is the paragraph that follows the table.
    m_cursor.setPosition(m_table->lastPosition() + 1);
    m_table = nullptr;
    m_needBlock = false;
    m_cellClosed = m_rowEnded = false;
}

// Consecutive paragraphs with the same override and level, or the same old-style style and level,
// join one QTextList. Any other key starts a new list.
void Reader::applyList()
{
    const ParaState &pa = m_stack.last().para;
    QString key;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    int level = 0;
    if (pa.listOverride > 0) {
        level = pa.level;
        // An \ls missing from the override table gives id -1, which matches no list, so the disc
        // default stays.
        const int id = m_overrides.value(pa.listOverride, -1);
        for (const ListDef &def : m_lists)
            if (def.id == id && !def.levelNfc.isEmpty())
                style = styleForNfc(def.levelNfc.value(std::min<int>(level, int(def.levelNfc.size()) - 1)));
        key = QStringLiteral("ls%1/%2").arg(pa.listOverride).arg(level);
    } else if (pa.pnStyle != 0) {
        style = QTextListFormat::Style(pa.pnStyle);
        level = pa.pnLevel;
        key = QStringLiteral("pn%1/%2").arg(pa.pnStyle).arg(level);
    } else {
        m_openLists.clear();   // a plain paragraph ends the lists
        return;
    }
    QTextList *list = m_openLists.value(key);
    if (list) {
        list->add(m_cursor.block());
    } else {
        QTextListFormat lf;
        lf.setStyle(style);
        // QTextList indents count from 1, so RTF level 0 becomes indent 1.
        lf.setIndent(level + 1);
        m_openLists.insert(key, m_cursor.createList(lf));
    }
}

// Flushes the paragraph's text and gives its block the paragraph and list format in force at the
// mark. It then flags that the next content needs a new block, or for \cell the next cell.
void Reader::endParagraph(bool cellEnd)
{
    flush();
    ensureContext();
    openBlock();
    // The format is applied at the paragraph's end, so paragraph words placed anywhere in the
    // paragraph count.
    m_cursor.setBlockFormat(blockFormat());
    applyList();
    if (cellEnd) {
        if (m_table)
            m_cellClosed = true;
        return;
    }
    m_needBlock = true;
}

void Reader::finish()
{
    // The last paragraph may have no \par of its own; a final \par opens
    // no further paragraph.
    if (m_table || m_needBlock)
        return;
    m_cursor.setBlockFormat(blockFormat());
    // An empty last paragraph joins no list, so a trailing empty line carries no bullet.
    if (!m_cursor.block().text().isEmpty())
        applyList();
}

// ---------------------------------------------------------------------------
// Writer

class Writer {
public:
    // Writes the body first, collecting fonts, colours and lists on the way. run() then puts the
    // tables the body's indexes refer to in front of it.
    explicit Writer(const QTextDocument *document) : m_document(document) {}
    QByteArray run();

private:
    void frame(const QTextFrame *frame, bool inTable);
    void table(const QTextTable *table);
    void block(const QTextBlock &block, bool inTable, bool last);
    void fragment(const QTextFragment &fragment);
    void text(const QString &text);
    int font(const QString &family);
    int color(const QColor &color);
    QByteArray charProps(const QTextCharFormat &f);

    const QTextDocument *m_document;
    QByteArray m_body;
    QStringList m_fonts;
    QList<QColor> m_colors;                 // index 0 is "automatic"
    // List at index n is written as \ls n+1 and \listid 1000+n.
    QList<const QTextList *> m_lists;
};

// Returns the font's index by family, adding it on first use. Index 0 is the document's default
// font because run() asks for it first.
int Writer::font(const QString &family)
{
    const int i = int(m_fonts.indexOf(family));
    if (i >= 0)
        return i;
    m_fonts.append(family);
    return int(m_fonts.size()) - 1;
}

int Writer::color(const QColor &c)
{
    const QColor rgb = c.toRgb();
    // The search starts at 1, so the automatic entry is never matched.
    for (int i = 1; i < m_colors.size(); ++i)
        if (m_colors.at(i).rgb() == rgb.rgb())
            return i;
    m_colors.append(rgb);
    return int(m_colors.size()) - 1;
}

void Writer::text(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_body += '\\';
            m_body += char(u);
        } else if (u == '\t') {
            m_body += "\\tab ";
        } else if (c == QChar::LineSeparator || u == '\n') {
            m_body += "\\line ";
        } else if (c == QChar::Nbsp) {
            m_body += "\\~";
        } else if (u == QChar::ObjectReplacementCharacter || u == '\r') {
            // pictures and other objects are not written
        } else if (u < 0x20) {
            // control characters are not text
        } else if (u < 0x80) {
            m_body += char(u);
        } else {
            m_body += "\\u" + QByteArray::number(u > 32767 ? int(u) - 65536 : int(u)) + '?';
        }
    }
}

QByteArray Writer::charProps(const QTextCharFormat &f)
{
    QByteArray p;
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = !families.isEmpty() ? families.first()
                                               : m_document->defaultFont().family();
    // Every run states its font and size in full, because each paragraph starts with \plain.
    p += "\\f" + QByteArray::number(font(family));
    double size = f.fontPointSize();
    if (size <= 0)
        size = m_document->defaultFont().pointSizeF();
    if (size <= 0)
        size = 12;
    p += "\\fs" + QByteArray::number(qRound(size * 2));
    // DemiBold and heavier weights are written as bold; the reader knows only on and off.
    if (f.fontWeight() >= QFont::DemiBold)
        p += "\\b";
    if (f.fontItalic())
        p += "\\i";
    if (f.fontUnderline())
        p += "\\ul";
    if (f.fontStrikeOut())
        p += "\\strike";
    if (f.foreground().style() != Qt::NoBrush)
        p += "\\cf" + QByteArray::number(color(f.foreground().color()));
    if (f.background().style() != Qt::NoBrush) {
        const QByteArray n = QByteArray::number(color(f.background().color()));
        // The same colour index is written under three words, and the reader here accepts any of
        // them.
        p += "\\chcbpat" + n + "\\cb" + n + "\\highlight" + n;
    }
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p += "\\sub";
    return p;
}

void Writer::fragment(const QTextFragment &fragment)
{
    const QTextCharFormat f = fragment.charFormat();
    const bool link = f.isAnchor() && !f.anchorHref().isEmpty();
    if (link) {
        // A link becomes a field. Its instruction holds the href, and its result group holds the
        // run itself.
        m_body += "{\\field{\\*\\fldinst{HYPERLINK \"";
        text(f.anchorHref());
        m_body += "\"}}{\\fldrslt";
    }
    m_body += "{" + charProps(f) + " ";
    text(fragment.text());
    m_body += "}";
    if (link)
        m_body += "}}";
}

void Writer::block(const QTextBlock &b, bool inTable, bool last)
{
    const QTextBlockFormat f = b.blockFormat();
    // Each paragraph restates every property, starting from \pard\plain.
    m_body += "\\pard\\plain";
    if (inTable)
        m_body += "\\intbl";
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignJustify)
        m_body += "\\qj";
    else if (a & Qt::AlignHCenter)
        m_body += "\\qc";
    else if (a & Qt::AlignRight)
        m_body += "\\qr";
    else
        m_body += "\\ql";
    const QTextList *list = b.textList();
    if (list) {
        int n = int(m_lists.indexOf(list));
        if (n < 0) {
            m_lists.append(list);
            n = int(m_lists.size()) - 1;
        }
        // Example: list indent 2 gives level 1, \li1440 and \ilvl1. Indents beyond 9 are held at
        // level 8.
        const int level = std::clamp(list->format().indent() - 1, 0, 8);
        m_body += "\\fi-360\\li" + QByteArray::number(720 * (level + 1));
        // \ls is the list's position among the lists met so far, plus 1, matching the override
        // table that run() writes.
        m_body += "\\ls" + QByteArray::number(n + 1) + "\\ilvl" + QByteArray::number(level);
    } else {
        if (f.leftMargin() != 0)
            m_body += "\\li" + QByteArray::number(qRound(f.leftMargin() * twipsPerPixel));
        if (f.textIndent() != 0)
            m_body += "\\fi" + QByteArray::number(qRound(f.textIndent() * twipsPerPixel));
    }
    if (f.rightMargin() != 0)
        m_body += "\\ri" + QByteArray::number(qRound(f.rightMargin() * twipsPerPixel));
    if (f.topMargin() != 0)
        m_body += "\\sb" + QByteArray::number(qRound(f.topMargin() * twipsPerPixel));
    if (f.bottomMargin() != 0)
        m_body += "\\sa" + QByteArray::number(qRound(f.bottomMargin() * twipsPerPixel));
    if (f.background().style() != Qt::NoBrush)
        m_body += "\\cbpat" + QByteArray::number(color(f.background().color()));
    m_body += ' ';
    if (list) {
        // The rendered number for readers without list tables.
        m_body += "{\\listtext\\pard\\plain ";
        if (isBulletStyle(list->format().style()))
            m_body += "\\u8226?";
        else
            text(list->itemText(b));
        m_body += "\\tab}";
    }
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            fragment(it.fragment());
    // A cell's last block ends with \cell instead of \par. The document's last block gets no mark
    // at all, so reading it back adds no empty paragraph.
    if (inTable && last)
        m_body += "\\cell\n";
    else if (!last)
        m_body += "\\par\n";
}

void Writer::table(const QTextTable *t)
{
    const QTextTableFormat tf = t->format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    QList<int> edges;
    int edge = 0;
    for (int c = 0; c < t->columns(); ++c) {
        // Columns without a fixed width share 9000 twips evenly. Example: three columns give edges
        // at 3000, 6000 and 9000.
        int w = 9000 / std::max(1, t->columns());
        if (c < widths.size() && widths.at(c).type() == QTextLength::FixedLength)
            w = std::max(1, qRound(widths.at(c).rawValue() * twipsPerPixel));
        edge += w;
        edges.append(edge);
    }
    for (int r = 0; r < t->rows(); ++r) {
        m_body += "\\trowd\\trgaph108\\trleft0";
        // Every cell gets a single border on all four sides.
        for (int e : edges)
            m_body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                      "\\clbrdrr\\brdrs\\brdrw10\\cellx" + QByteArray::number(e);
        m_body += '\n';
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // For a position covered by a merged cell, cellAt returns the spanning cell, whose row
            // or column differs. An empty cell is written in its place, so every row keeps its
            // column count.
            if (!cell.isValid() || cell.row() != r || cell.column() != c) {
                m_body += "\\pard\\plain\\intbl \\cell\n";   // covered by a merged cell
                continue;
            }
            // Blocks of the cell; a table inside a cell is written as its text.
            QList<QTextBlock> blocks;
            // Walks the blocks by position from the cell's start to its end, so the blocks of a
            // nested table in that range come out as plain paragraphs.
            for (QTextBlock b = m_document->findBlock(cell.firstPosition());
                 b.isValid() && b.position() <= cell.lastPosition(); b = b.next())
                blocks.append(b);
            if (blocks.isEmpty())
                m_body += "\\pard\\plain\\intbl \\cell\n";
            for (int k = 0; k < blocks.size(); ++k)
                block(blocks.at(k), true, k == blocks.size() - 1);
        }
        m_body += "\\row\n";
    }
}

void Writer::frame(const QTextFrame *f, bool inTable)
{
    // Items are gathered first so the last one is known, which decides whether the final block
    // gets a \par.
    QList<QTextFrame::iterator> items;
    for (auto it = f->begin(); !it.atEnd(); ++it)
        items.append(it);
    for (int k = 0; k < items.size(); ++k) {
        const QTextFrame::iterator &it = items.at(k);
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *t = qobject_cast<const QTextTable *>(child))
                table(t);
            else
                frame(child, inTable);
        } else if (it.currentBlock().isValid()) {
            // Only the very last block of the root frame goes without \par; the last block of a
            // nested frame still ends with one.
            block(it.currentBlock(), inTable, k == items.size() - 1 && f == m_document->rootFrame());
        }
    }
}

QByteArray Writer::run()
{
    // Font 0 is the default font, matching the \deff0 written below. Colour 0 is the automatic
    // entry, written as the leading ';'.
    font(m_document->defaultFont().family());
    m_colors.append(QColor());
    frame(m_document->rootFrame(), false);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        QByteArray name;
        for (const QChar c : m_fonts.at(i))
            name += c.unicode() < 0x80 && c != QLatin1Char(';') && c != QLatin1Char('{')
                            && c != QLatin1Char('}') && c != QLatin1Char('\\')
                        ? QByteArray(1, char(c.unicode()))
                        : "\\u" + QByteArray::number(int(qint16(c.unicode()))) + '?';
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + name + ";}";
    }
    out += "}\n{\\colortbl;";
    for (int i = 1; i < m_colors.size(); ++i) {
        const QColor &c = m_colors.at(i);
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
            + "\\blue" + QByteArray::number(c.blue()) + ";";
    }
    out += "}\n";
    if (!m_lists.isEmpty()) {
        out += "{\\*\\listtable";
        for (int n = 0; n < m_lists.size(); ++n) {
            const QTextListFormat::Style style = m_lists.at(n)->format().style();
            const int nfc = nfcForStyle(style);
            out += "{\\list\\listtemplateid" + QByteArray::number(n + 1);
            for (int level = 0; level < 9; ++level) {
                out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn"
                    + QByteArray::number(nfc) + "\\leveljc0\\levelstartat1\\levelfollow0";
                if (nfc == 23)
                    out += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
                else
                    out += "{\\leveltext\\'02\\'0" + QByteArray::number(level) + ".;}{\\levelnumbers\\'01;}";
                // Level N is indented 720 × (N+1) twips with a hanging first line of -360, the
                // same values block() writes on each paragraph.
                out += "\\fi-360\\li" + QByteArray::number(720 * (level + 1)) + "}";
            }
            // List ids start at 1000, and the override table below points \ls n+1 at id 1000+n.
            out += "\\listid" + QByteArray::number(1000 + n) + "}";
        }
        out += "}\n{\\*\\listoverridetable";
        for (int n = 0; n < m_lists.size(); ++n)
            out += "{\\listoverride\\listid" + QByteArray::number(1000 + n)
                + "\\listoverridecount0\\ls" + QByteArray::number(n + 1) + "}";
        out += "}\n";
    }
    out += "\\viewkind4\n";
    out += m_body;
    out += "}\n";
    return out;
}

} // namespace

bool isRtf(const QByteArray &data)
{
    // Leading white space is ignored, so RTF that follows a newline is still recognised.
    return data.trimmed().startsWith("{\\rtf");
}

bool isRtf(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

void read(const QByteArray &data, QTextDocument *document)
{
    if (!isRtf(data)) {
        // Anything that is not RTF is taken as UTF-8 plain text.
        document->setPlainText(QString::fromUtf8(data));
        return;
    }
    Reader(data, document).run();
}

void read(const QString &text, QTextDocument *document)
{
    if (!isRtf(text)) {
        document->setPlainText(text);
        return;
    }
    // RTF is 7-bit; characters a careless writer left unescaped keep their
    // code-page meaning where they have one.
    QByteArray data;
    data.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            data += char(c.unicode());
        else
            data += "\\u" + QByteArray::number(int(qint16(c.unicode()))) + " ?";
    }
    Reader(data, document).run();
}

QByteArray write(const QTextDocument *document)
{
    return Writer(document).run();
}

} // namespace rtf

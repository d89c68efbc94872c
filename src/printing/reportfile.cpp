// Report files in XML.
#include "printing/reportfile.h"

#include "common/guardadoseguro.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// Root element name: read() rejects a file whose first element has another name with a "not a
// report file" error, kept apart from the "damaged" errors that fail() raises.
const QString rootName = QStringLiteral("nuvraReport");

QString num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// "1" and "0" are the only values boolAttr accepts; any other text fails the load.
QString yesNo(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// One enum value, as an int, with its name in the file. Each table below serves both nameOf() when
// writing and enumAttr() when reading, so one row keeps both directions in step.
struct NameValue {
    int value;
    const char *name;
};

// ItemKind::Shape is stored as "rectangle". A kind with no row here is written with an empty kind,
// which enumAttr reads as the default -1, and readItem then rejects the item.
const NameValue itemKinds[] = {
    {int(ItemKind::Label), "label"}, {int(ItemKind::Field), "field"},
    {int(ItemKind::Expression), "expression"}, {int(ItemKind::SystemData), "system"},
    {int(ItemKind::Image), "image"}, {int(ItemKind::Shape), "rectangle"}, {int(ItemKind::Line), "line"},
};
// A kind with no row is written as an empty data attribute, which reads back as
// SystemDataKind::Date.
const NameValue systemKinds[] = {
    {int(SystemDataKind::Date), "date"}, {int(SystemDataKind::Time), "time"},
    {int(SystemDataKind::DateTime), "dateTime"}, {int(SystemDataKind::PageNumber), "pageNumber"},
    {int(SystemDataKind::PageCount), "pageCount"},
};
// A kind with no row is written as an empty kind, which reads back as BandAction::Hide.
const NameValue actionKinds[] = {
    {int(BandAction::Hide), "hide"}, {int(BandAction::SetText), "setText"},
};
// A paper with no row reads back as A4, the default in readPage.
const NameValue papers[] = {
    {int(PaperSize::A4), "A4"}, {int(PaperSize::Letter), "Letter"}, {int(PaperSize::Custom), "custom"},
};

// Linear search by value. It returns an empty string for a value not in the table, and the reader
// takes an empty attribute as absent and uses its default.
template <size_t N>
QString nameOf(const NameValue (&table)[N], int value)
{
    for (const NameValue &nv : table)
        if (nv.value == value)
            return QString::fromLatin1(nv.name);
    return {};
}

// Always writes one horizontal and one vertical word. Right wins over centre, and anything else
// counts as left; bottom wins over middle, and anything else counts as top. For example,
// AlignRight | AlignVCenter gives "right middle", and no flags gives "left top".
QString alignmentName(Qt::Alignment a)
{
    QString h = (a & Qt::AlignRight) ? QStringLiteral("right")
        : (a & Qt::AlignHCenter) ? QStringLiteral("center") : QStringLiteral("left");
    QString v = (a & Qt::AlignBottom) ? QStringLiteral("bottom")
        : (a & Qt::AlignVCenter) ? QStringLiteral("middle") : QStringLiteral("top");
    return h + u' ' + v;
}

// XML 1.0 holds neither most control characters nor unpaired surrogates, not
// even as character references; and a carriage return in element text comes
// back as a line feed. Such texts are stored in base 64 of their UTF-16
// (little-endian) code units, so every text goes through a file unchanged.
bool xmlHolds(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Tab, line feed and carriage return are the only control characters XML allows.
        // writeTextElement still writes a carriage return as a reference.
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        // U+FFFE and U+FFFF are outside XML's character range.
        if (c == 0xfffe || c == 0xffff)
            return false;
        // A high surrogate passes only when a low one follows it directly, and the pair is skipped
        // as one. "\xD83D\xDE00" passes; a lone "\xD83D" at the end does not.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Each code unit becomes two bytes, low byte first, and the bytes go to base 64. For example, "A"
// (0x0041) gives bytes 41 00, which encode as "QQA=". Surrogates are copied unit by unit, so
// unpaired ones survive.
QString encodedText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(bytes.toBase64());
}

// Inverse of encodedText. Any character outside the base-64 alphabet aborts the decoding, and so
// does a byte count that is not even, since that cannot hold whole UTF-16 units. On false the
// caller fails the load, and *text is not to be used.
bool decodedText(QStringView encoded, QString *text)
{
    const auto result = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() % 2 != 0)
        return false;
    const QByteArray &bytes = result.decoded;
    // The string is sized to half the bytes and then rebuilt low byte first. The uchar casts keep
    // bytes of 0x80 and above from sign-extending into the high byte.
    text->resize(bytes.size() / 2);
    for (qsizetype i = 0; i < text->size(); ++i)
        (*text)[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return true;
}

// For example, attribute "name" is stored as "nameBase64" when its text needs encoding. attr()
// looks for the suffixed name first.
const QString base64Suffix = QStringLiteral("Base64");

// A text attribute; stored as name + "Base64" when XML cannot hold it.
void writeText(QXmlStreamWriter &w, const QString &name, const QString &text)
{
    if (xmlHolds(text))
        w.writeAttribute(name, text);
    else
        w.writeAttribute(name + base64Suffix, encodedText(text));
}

// An element holding a text; carriage returns go as character references.
void writeTextElement(QXmlStreamWriter &w, const QString &name, const QString &text,
                      const QString &attribute = {}, const QString &attributeText = {})
{
    w.writeStartElement(name);
    // An empty attribute name writes no attribute; the query elements use this pair to carry their
    // name.
    if (!attribute.isEmpty())
        writeText(w, attribute, attributeText);
    // The whole text goes in base 64, marked with encoding="base64", which elementText() checks to
    // decode it again.
    if (!xmlHolds(text)) {
        w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
        w.writeCharacters(encodedText(text));
    } else {
        // A literal carriage return in element text would come back as a line feed after the
        // parser's line-end handling, but a &#13; reference survives. For example, "a\r\nb" is
        // written as "a", &#13;, "\nb".
        const QStringList parts = text.split(u'\r');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(parts[i]);
        }
    }
    w.writeEndElement();
}

void writeFrame(QXmlStreamWriter &w, const BandFrame &f)
{
    // With no side set, no frame element is written. On reading, the item or band then keeps its
    // BandFrame as first built.
    if (!f.any())
        return;
    w.writeEmptyElement(QStringLiteral("frame"));
    w.writeAttribute(QStringLiteral("left"), yesNo(f.left));
    w.writeAttribute(QStringLiteral("top"), yesNo(f.top));
    w.writeAttribute(QStringLiteral("right"), yesNo(f.right));
    w.writeAttribute(QStringLiteral("bottom"), yesNo(f.bottom));
    w.writeAttribute(QStringLiteral("width"), num(f.width));
}

// Writes the attributes all items share, then those of the item's kind. readItem reads every
// attribute for every kind, so any attribute not written here comes back as the reader's default.
void writeItem(QXmlStreamWriter &w, const ReportItem &i)
{
    w.writeStartElement(QStringLiteral("item"));
    w.writeAttribute(QStringLiteral("kind"), nameOf(itemKinds, int(i.kind)));
    writeText(w, QStringLiteral("name"), i.name);
    w.writeAttribute(QStringLiteral("x"), num(i.rect.x()));
    w.writeAttribute(QStringLiteral("y"), num(i.rect.y()));
    w.writeAttribute(QStringLiteral("width"), num(i.rect.width()));
    w.writeAttribute(QStringLiteral("height"), num(i.rect.height()));
    w.writeAttribute(QStringLiteral("visible"), yesNo(i.visible));
    if (!i.printCondition.isEmpty())
        writeText(w, QStringLiteral("condition"), i.printCondition);
    // Black is left out, and on load the color then stays at ReportItem's initial value. name()
    // gives the #rrggbb form, which QColor::fromString reads back.
    if (i.color != QColor(Qt::black))
        w.writeAttribute(QStringLiteral("color"), i.color.name());
    // There is no default case: a kind outside these cases gets only the common attributes.
    switch (i.kind) {
    case ItemKind::Label:
        writeText(w, QStringLiteral("text"), i.text);
        break;
    case ItemKind::Field:
        writeText(w, QStringLiteral("dataSet"), i.dataSet);
        writeText(w, QStringLiteral("field"), i.field);
        writeText(w, QStringLiteral("mask"), i.mask);
        break;
    case ItemKind::Expression:
        writeText(w, QStringLiteral("expression"), i.expression);
        writeText(w, QStringLiteral("mask"), i.mask);
        break;
    case ItemKind::SystemData:
        w.writeAttribute(QStringLiteral("data"), nameOf(systemKinds, int(i.systemData)));
        writeText(w, QStringLiteral("mask"), i.mask);
        break;
    case ItemKind::Image:
        writeText(w, QStringLiteral("dataSet"), i.dataSet);
        writeText(w, QStringLiteral("field"), i.field);
        break;
    case ItemKind::Shape:
        w.writeAttribute(QStringLiteral("pen"), num(i.penWidth));
        break;
    case ItemKind::Line:
        w.writeAttribute(QStringLiteral("pen"), num(i.penWidth));
        w.writeAttribute(QStringLiteral("orientation"),
                         i.lineOrientation == Qt::Horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
        break;
    }
    // Only text items carry alignment, wrap, autoSize and a font. Images, shapes and lines read
    // back with wrap and autoSize off and their alignment untouched.
    const bool textual = i.kind == ItemKind::Label || i.kind == ItemKind::Field
        || i.kind == ItemKind::Expression || i.kind == ItemKind::SystemData;
    if (textual) {
        // These item attributes must come before the font element. After writeEmptyElement,
        // further writeAttribute calls go to that new element, not to the item.
        w.writeAttribute(QStringLiteral("align"), alignmentName(i.alignment));
        w.writeAttribute(QStringLiteral("wrap"), yesNo(i.wordWrap));
        w.writeAttribute(QStringLiteral("autoSize"), yesNo(i.autoSize));
        w.writeEmptyElement(QStringLiteral("font"));
        writeText(w, QStringLiteral("family"), i.font.family);
        w.writeAttribute(QStringLiteral("size"), num(i.font.pointSize));
        w.writeAttribute(QStringLiteral("bold"), yesNo(i.font.bold));
        w.writeAttribute(QStringLiteral("italic"), yesNo(i.font.italic));
        w.writeAttribute(QStringLiteral("underline"), yesNo(i.font.underline));
    }
    writeFrame(w, i.frame);
    // The image is stored as PNG, base 64 encoded, in a child element. A null image writes nothing
    // and reads back null.
    if (i.kind == ItemKind::Image && !i.image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        i.image.save(&buffer, "PNG");
        w.writeTextElement(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
    }
    w.writeEndElement();
}

// Type-specific attributes are written only for the band type that uses them. readBand reads them
// all, with defaults such as printOnFirstPage true, whatever the type.
void writeBand(QXmlStreamWriter &w, const Band &b)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
    writeText(w, QStringLiteral("name"), b.name);
    w.writeAttribute(QStringLiteral("height"), num(b.height));
    w.writeAttribute(QStringLiteral("enabled"), yesNo(b.enabled));
    if (!b.printCondition.isEmpty())
        writeText(w, QStringLiteral("condition"), b.printCondition);
    if (b.type == BandType::PageHeader)
        w.writeAttribute(QStringLiteral("printOnFirstPage"), yesNo(b.printOnFirstPage));
    if (b.type == BandType::PageFooter)
        w.writeAttribute(QStringLiteral("printOnLastPage"), yesNo(b.printOnLastPage));
    if (b.type == BandType::GroupHeader) {
        writeText(w, QStringLiteral("group"), b.groupExpression);
        writeText(w, QStringLiteral("footer"), b.footerBand);
    }
    if (b.type == BandType::SubDetail)
        writeText(w, QStringLiteral("dataSet"), b.dataSet);
    if (b.type == BandType::Child)
        writeText(w, QStringLiteral("parent"), b.parentBand);
    writeFrame(w, b.frame);
    // Each action is an empty element. The item is written only for SetText, and the reader
    // requires it to be non-empty for that kind.
    for (const BandAction &a : b.actions) {
        w.writeEmptyElement(QStringLiteral("action"));
        w.writeAttribute(QStringLiteral("kind"), nameOf(actionKinds, int(a.kind)));
        if (a.kind == BandAction::SetText)
            writeText(w, QStringLiteral("item"), a.item);
        writeText(w, QStringLiteral("expression"), a.expression);
    }
    // Items follow the frame and actions, and they are read back in the same order.
    for (const ReportItem &i : b.items)
        writeItem(w, i);
    w.writeEndElement();
}

// Reading --------------------------------------------------------------

class Reader {
public:
    // The parser reads from the given bytes. source is used only in error messages.
    Reader(const QByteArray &xml, const QString &source) : m_xml(xml), m_source(source) {}

    // Checks the root element and version, then takes the root's children in any order, appending
    // lists in file order. Every branch must leave the parser at the end of its element, through
    // elementText, readPage, readBand or skipCurrentElement. Otherwise the loop would take that
    // element's children as top-level elements. Unknown elements are skipped whole.
    Report read()
    {
        Report r;
        // Empty input, or a parse error before any element, fails with the parser's message or an
        // "empty file" text.
        if (!m_xml.readNextStartElement())
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("el fichero está vacío"));
        if (m_xml.name() != rootName)
            throw ReportError(QStringLiteral("%1 no es un fichero de informe").arg(sourceText()));
        // A missing version reads as 0 and fails as damage. A version newer than reportFileVersion
        // gets its own message, and nothing of the file is read.
        const int version = intAttr(QStringLiteral("version"), 0);
        if (version < 1)
            fail(QStringLiteral("falta la versión del formato"));
        if (version > reportFileVersion)
            throw ReportError(QStringLiteral("%1 es de una versión posterior del programa (formato %2)")
                                  .arg(sourceText()).arg(version));
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == u"title") {
                r.title = elementText();
            } else if (n == u"page") {
                readPage(r.page);
            } else if (n == u"options") {
                // Only these two attributes are read; the element is then skipped to its end.
                r.printIfEmpty = boolAttr(QStringLiteral("printIfEmpty"), false);
                r.masterDataSet = attr(QStringLiteral("master"));
                m_xml.skipCurrentElement();
            } else if (n == u"query") {
                ReportQuery q;
                q.name = attr(QStringLiteral("name"));
                q.sql = elementText();
                if (q.name.isEmpty())
                    fail(QStringLiteral("una consulta no tiene nombre"));
                r.queries.append(q);
            } else if (n == u"table") {
                // A table entry needs both its own name and the table it reads.
                ReportTable t{attr(QStringLiteral("name")), attr(QStringLiteral("table"))};
                if (t.name.isEmpty() || t.table.isEmpty())
                    fail(QStringLiteral("una tabla no tiene nombre"));
                r.tables.append(t);
                m_xml.skipCurrentElement();
            } else if (n == u"calcField") {
                // Only the name is required; the data set and the expression may be empty.
                ReportCalcField c{attr(QStringLiteral("dataSet")), attr(QStringLiteral("name")),
                                  attr(QStringLiteral("expression"))};
                if (c.name.isEmpty())
                    fail(QStringLiteral("un campo calculado no tiene nombre"));
                r.calcFields.append(c);
                m_xml.skipCurrentElement();
            } else if (n == u"parameter") {
                ReportParameter p{attr(QStringLiteral("name")), attr(QStringLiteral("caption")),
                                  attr(QStringLiteral("value"))};
                if (p.name.isEmpty())
                    fail(QStringLiteral("un parámetro no tiene nombre"));
                r.parameters.append(p);
                m_xml.skipCurrentElement();
            } else if (n == u"band") {
                // readBand consumes the band and all its children, ending at the band's end
                // element.
                r.bands.append(readBand());
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // readNextStartElement also returns false on a parse error, so the loop ending does not by
        // itself mean the root closed cleanly.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Anything after the root element is damage too.
        while (!m_xml.atEnd()) {
            // Comments, processing instructions and whitespace after the root are accepted.
            // Another element or non-blank text fails the load.
            m_xml.readNext();
            if (m_xml.hasError())
                fail(m_xml.errorString());
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                fail(QStringLiteral("hay datos después del final del informe"));
        }
        return r;
    }

private:
    QString sourceText() const
    {
        return m_source.isEmpty() ? QStringLiteral("El informe")
                                  : QStringLiteral("El fichero \"%1\"").arg(m_source);
    }

    // Throws with the parser's current line. [[noreturn]] lets boolAttr and enumAttr end on this
    // call without a return.
    [[noreturn]] void fail(const QString &what) const
    {
        throw ReportError(QStringLiteral("%1 está dañado: %2 (línea %3)")
                              .arg(sourceText(), what).arg(m_xml.lineNumber()));
    }

    // The encoded form wins when present, and a plain attribute of the same name is then ignored.
    // An absent attribute gives an empty string, the same as an empty one.
    QString attr(const QString &name) const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const QString encodedName = name + base64Suffix;
        if (!attributes.hasAttribute(encodedName))
            return attributes.value(name).toString();
        QString text;
        if (!decodedText(attributes.value(encodedName), &text))
            fail(QStringLiteral("el texto de %1 no se puede leer").arg(name));
        return text;
    }

    // The text of the current element, as writeTextElement() stored it.
    QString elementText()
    {
        // The encoding marker and the name must be taken before readElementText, which leaves the
        // parser on the end element.
        const bool encoded = m_xml.attributes().value(QStringLiteral("encoding")) == u"base64";
        const QString name = m_xml.name().toString();
        const QString stored = m_xml.readElementText();
        if (!encoded)
            return stored;
        QString text;
        if (!decodedText(stored, &text))
            fail(QStringLiteral("el texto de %1 no se puede leer").arg(name));
        return text;
    }

    // An absent or empty attribute gives def. The text must parse as a number and be finite; for
    // example, "12,5" fails because only '.' is a decimal point.
    double numAttr(const QString &name, double def)
    {
        const QStringView v = m_xml.attributes().value(name);
        if (v.isEmpty())
            return def;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            fail(QStringLiteral("el valor \"%1\" de %2 no es un número").arg(v.toString(), name));
        return d;
    }

    // An absent or empty attribute gives def. Text that is not an integer, or that is out of int
    // range, fails the load.
    int intAttr(const QString &name, int def)
    {
        const QStringView v = m_xml.attributes().value(name);
        if (v.isEmpty())
            return def;
        bool ok = false;
        const int i = v.toInt(&ok);
        if (!ok)
            fail(QStringLiteral("el valor \"%1\" de %2 no es un número entero").arg(v.toString(), name));
        return i;
    }

    // An absent or empty attribute gives def; "1" and "0" are the only values accepted.
    bool boolAttr(const QString &name, bool def)
    {
        const QStringView v = m_xml.attributes().value(name);
        if (v.isEmpty())
            return def;
        if (v == u"1")
            return true;
        if (v == u"0")
            return false;
        fail(QStringLiteral("el valor \"%1\" de %2 no es 0 ni 1").arg(v.toString(), name));
    }

    // Exact, case-sensitive match against the table names, so "Label" fails where "label" is read.
    // An absent attribute gives def.
    template <size_t N>
    int enumAttr(const NameValue (&table)[N], const QString &name, int def)
    {
        const QStringView v = m_xml.attributes().value(name);
        if (v.isEmpty())
            return def;
        for (const NameValue &nv : table)
            if (v == QLatin1String(nv.name))
                return nv.value;
        fail(QStringLiteral("valor desconocido \"%1\" de %2").arg(v.toString(), name));
    }

    // Defaults used when the frame element exists but lacks an attribute: sides off, width 0.2.
    void readFrame(BandFrame &f)
    {
        f.left = boolAttr(QStringLiteral("left"), false);
        f.top = boolAttr(QStringLiteral("top"), false);
        f.right = boolAttr(QStringLiteral("right"), false);
        f.bottom = boolAttr(QStringLiteral("bottom"), false);
        f.width = numAttr(QStringLiteral("width"), 0.2);
        m_xml.skipCurrentElement();
    }

    // Width and height are read and must be positive whatever the paper, since writing always
    // stores them. The margins are read before contentRect() is taken, and the page is rejected if
    // they leave no printable area or any margin is negative.
    void readPage(PageSetup &p)
    {
        p.paper = PaperSize(enumAttr(papers, QStringLiteral("paper"), int(PaperSize::A4)));
        p.customWidth = numAttr(QStringLiteral("width"), 210);
        p.customHeight = numAttr(QStringLiteral("height"), 297);
        // A missing orientation means portrait. Any word other than the two known ones fails the
        // load.
        const QString o = attr(QStringLiteral("orientation"));
        if (o == u"landscape")
            p.orientation = QPageLayout::Landscape;
        else if (o.isEmpty() || o == u"portrait")
            p.orientation = QPageLayout::Portrait;
        else
            fail(QStringLiteral("orientación desconocida \"%1\"").arg(o));
        p.leftMargin = numAttr(QStringLiteral("left"), 10);
        p.topMargin = numAttr(QStringLiteral("top"), 10);
        p.rightMargin = numAttr(QStringLiteral("right"), 10);
        p.bottomMargin = numAttr(QStringLiteral("bottom"), 10);
        if (p.customWidth <= 0 || p.customHeight <= 0)
            fail(QStringLiteral("el tamaño del papel no es válido"));
        const QRectF content = p.contentRect();
        if (content.width() <= 0 || content.height() <= 0 || p.leftMargin < 0 || p.topMargin < 0
            || p.rightMargin < 0 || p.bottomMargin < 0)
            fail(QStringLiteral("los márgenes no dejan espacio para imprimir"));
        m_xml.skipCurrentElement();
    }

    Band readBand()
    {
        Band b;
        // attr("type") is read a second time only to name the unknown value in the message.
        if (!bandTypeFromName(attr(QStringLiteral("type")), &b.type))
            fail(QStringLiteral("tipo de banda desconocido \"%1\"").arg(attr(QStringLiteral("type"))));
        b.name = attr(QStringLiteral("name"));
        // Height defaults to 5. Zero is accepted; a negative height is rejected.
        b.height = numAttr(QStringLiteral("height"), 5);
        if (b.height < 0)
            fail(QStringLiteral("la altura de la banda \"%1\" es negativa").arg(b.name));
        b.enabled = boolAttr(QStringLiteral("enabled"), true);
        b.printCondition = attr(QStringLiteral("condition"));
        b.printOnFirstPage = boolAttr(QStringLiteral("printOnFirstPage"), true);
        b.printOnLastPage = boolAttr(QStringLiteral("printOnLastPage"), true);
        b.groupExpression = attr(QStringLiteral("group"));
        b.footerBand = attr(QStringLiteral("footer"));
        b.dataSet = attr(QStringLiteral("dataSet"));
        b.parentBand = attr(QStringLiteral("parent"));
        // Frame, actions and items may come in any order. Unknown children are skipped whole.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"frame") {
                readFrame(b.frame);
            } else if (m_xml.name() == u"action") {
                BandAction a;
                a.kind = BandAction::Kind(enumAttr(actionKinds, QStringLiteral("kind"), int(BandAction::Hide)));
                a.item = attr(QStringLiteral("item"));
                a.expression = attr(QStringLiteral("expression"));
                // A SetText action with no item to change is rejected; a Hide action needs no
                // item.
                if (a.kind == BandAction::SetText && a.item.isEmpty())
                    fail(QStringLiteral("una acción de la banda \"%1\" no dice qué texto cambia").arg(b.name));
                b.actions.append(a);
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == u"item") {
                b.items.append(readItem());
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // readNextStartElement returns false on a parse error too, so the error is checked here
        // before the band is returned.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return b;
    }

    ReportItem readItem()
    {
        ReportItem i;
        // The default -1 matches no kind, so an item without a kind attribute is rejected.
        i.kind = ItemKind(enumAttr(itemKinds, QStringLiteral("kind"), -1));
        if (int(i.kind) < 0)
            fail(QStringLiteral("un elemento no tiene tipo"));
        i.name = attr(QStringLiteral("name"));
        // The position and size are taken as stored; their sign is not checked.
        i.rect = QRectF(numAttr(QStringLiteral("x"), 0), numAttr(QStringLiteral("y"), 0),
                        numAttr(QStringLiteral("width"), 0), numAttr(QStringLiteral("height"), 0));
        i.visible = boolAttr(QStringLiteral("visible"), true);
        i.printCondition = attr(QStringLiteral("condition"));
        // Any form QColor::fromString accepts is read, such as #rrggbb or a colour name; an
        // unknown one fails.
        if (const QString c = attr(QStringLiteral("color")); !c.isEmpty()) {
            i.color = QColor::fromString(c);
            if (!i.color.isValid())
                fail(QStringLiteral("color desconocido \"%1\"").arg(c));
        }
        i.text = attr(QStringLiteral("text"));
        i.dataSet = attr(QStringLiteral("dataSet"));
        i.field = attr(QStringLiteral("field"));
        i.mask = attr(QStringLiteral("mask"));
        i.expression = attr(QStringLiteral("expression"));
        // Read for every item kind, with Date as the default when absent.
        i.systemData = SystemDataKind(enumAttr(systemKinds, QStringLiteral("data"), int(SystemDataKind::Date)));
        i.penWidth = numAttr(QStringLiteral("pen"), 0.2);
        const QString o = attr(QStringLiteral("orientation"));
        // Unlike the page orientation, any value other than "vertical", including none, quietly
        // means horizontal.
        i.lineOrientation = o == u"vertical" ? Qt::Vertical : Qt::Horizontal;
        i.wordWrap = boolAttr(QStringLiteral("wrap"), false);
        i.autoSize = boolAttr(QStringLiteral("autoSize"), false);
        // Words are ORed in without any check for conflicts, so "left right" sets both flags. An
        // absent or empty align list keeps the item's initial alignment.
        const QStringList align = attr(QStringLiteral("align")).split(u' ', Qt::SkipEmptyParts);
        Qt::Alignment a;
        for (const QString &part : align) {
            if (part == u"left") a |= Qt::AlignLeft;
            else if (part == u"right") a |= Qt::AlignRight;
            else if (part == u"center") a |= Qt::AlignHCenter;
            else if (part == u"top") a |= Qt::AlignTop;
            else if (part == u"middle") a |= Qt::AlignVCenter;
            else if (part == u"bottom") a |= Qt::AlignBottom;
            else fail(QStringLiteral("alineación desconocida \"%1\"").arg(part));
        }
        if (!align.isEmpty())
            i.alignment = a;
        // This check runs before the children, so its error carries the item element's line.
        if (i.kind == ItemKind::Field && i.field.isEmpty())
            fail(QStringLiteral("el campo \"%1\" no dice qué campo imprime").arg(i.name));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"font") {
                i.font.family = attr(QStringLiteral("family"));
                // Size defaults to 10 points and must be above 0 and at most 400.
                i.font.pointSize = numAttr(QStringLiteral("size"), 10);
                if (i.font.pointSize <= 0 || i.font.pointSize > 400)
                    fail(QStringLiteral("tamaño de letra no válido"));
                i.font.bold = boolAttr(QStringLiteral("bold"), false);
                i.font.italic = boolAttr(QStringLiteral("italic"), false);
                i.font.underline = boolAttr(QStringLiteral("underline"), false);
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == u"frame") {
                readFrame(i.frame);
            } else if (m_xml.name() == u"png") {
                // A damaged PNG fails the load, naming the item.
                const QByteArray data = QByteArray::fromBase64(m_xml.readElementText().toLatin1());
                if (!i.image.loadFromData(data, "PNG"))
                    fail(QStringLiteral("la imagen de \"%1\" está dañada").arg(i.name));
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // As in readBand, a false from readNextStartElement may be a parse error rather than the
        // item's end.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return i;
    }

    QXmlStreamReader m_xml;
    QString m_source;
};

} // namespace

// Writes the root with its version, then the title, page, options and lists in the order read()
// accepts them in any order. Autoformatting indents each level by one space. The title, page and
// options are always written, even when empty, so they read back as the same values.
QByteArray reportToXml(const Report &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(rootName);
    w.writeAttribute(QStringLiteral("version"), QString::number(reportFileVersion));
    writeTextElement(w, QStringLiteral("title"), report.title);
    const PageSetup &p = report.page;
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), nameOf(papers, int(p.paper)));
    w.writeAttribute(QStringLiteral("width"), num(p.customWidth));
    w.writeAttribute(QStringLiteral("height"), num(p.customHeight));
    w.writeAttribute(QStringLiteral("orientation"),
                     p.orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(p.leftMargin));
    w.writeAttribute(QStringLiteral("top"), num(p.topMargin));
    w.writeAttribute(QStringLiteral("right"), num(p.rightMargin));
    w.writeAttribute(QStringLiteral("bottom"), num(p.bottomMargin));
    w.writeEmptyElement(QStringLiteral("options"));
    w.writeAttribute(QStringLiteral("printIfEmpty"), yesNo(report.printIfEmpty));
    // Written even when empty; reading an empty master gives an empty string again.
    writeText(w, QStringLiteral("master"), report.masterDataSet);
    for (const ReportQuery &q : report.queries) {
        writeTextElement(w, QStringLiteral("query"), q.sql, QStringLiteral("name"), q.name);
    }
    for (const ReportTable &t : report.tables) {
        w.writeEmptyElement(QStringLiteral("table"));
        writeText(w, QStringLiteral("name"), t.name);
        writeText(w, QStringLiteral("table"), t.table);
    }
    for (const ReportCalcField &c : report.calcFields) {
        w.writeEmptyElement(QStringLiteral("calcField"));
        writeText(w, QStringLiteral("dataSet"), c.dataSet);
        writeText(w, QStringLiteral("name"), c.name);
        writeText(w, QStringLiteral("expression"), c.expression);
    }
    for (const ReportParameter &p : report.parameters) {
        w.writeEmptyElement(QStringLiteral("parameter"));
        writeText(w, QStringLiteral("name"), p.name);
        writeText(w, QStringLiteral("caption"), p.caption);
        writeText(w, QStringLiteral("value"), p.value);
    }
    for (const Band &b : report.bands)
        writeBand(w, b);
    // Closes the root; writeEndDocument closes anything still open and ends the document.
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// source only names the input in messages; an empty source gives the generic wording.
Report reportFromXml(const QByteArray &xml, const QString &source)
{
    Reader reader(xml, source);
    return reader.read();
}

void saveReportFile(const Report &report, const QString &fileName)
{
    QSaveFile file(fileName);
    // guardaentero's text is empty on success; any other text is its reason and goes into the
    // ReportError with the file name.
    const QString why = guardaentero(file, reportToXml(report));
    if (!why.isEmpty())
        throw ReportError(QStringLiteral("No se puede grabar el informe \"%1\": %2").arg(fileName, why));
}

Report loadReportFile(const QString &fileName)
{
    QFile file(fileName);
    // A missing file and an unreadable one get different messages.
    if (!file.exists())
        throw ReportError(QStringLiteral("No existe el informe \"%1\"").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("No se puede leer el informe \"%1\": %2").arg(fileName, file.errorString()));
    // Only the file name, without its folder, is passed, so parse errors name just the file.
    return reportFromXml(file.readAll(), QFileInfo(fileName).fileName());
}

QString readReportTitle(const QString &fileName)
{
    // Parses the whole file, so a damaged file throws here exactly as loadReportFile does.
    return loadReportFile(fileName).title;
}

QString findReportFile(const QString &reportFolder, const QString &name)
{
    // Only a bare file name is matched: a name with a path separator, or "." or "..", gives an
    // empty result.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return {};
    QString wanted = name;
    // ".qr2" is added unless the name already ends with it in any case; for example, "Ventas"
    // looks for "Ventas.qr2".
    if (!wanted.endsWith(QStringLiteral(".qr2"), Qt::CaseInsensitive))
        wanted += QStringLiteral(".qr2");
    const QDir dir(reportFolder);
    // Matching is case-insensitive and returns the entry's own spelling; for example, "Ventas"
    // finds "ventas.QR2" and returns that path. If the folder is missing or no entry matches, the
    // result is empty.
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &f : files)
        if (f.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return {};
}

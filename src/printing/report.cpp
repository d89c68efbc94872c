// The report model.
#include "printing/report.h"

// Gives the paper's size in millimetres; landscape swaps the two sides, so A4 landscape comes out
// as 297 x 210.
QSizeF PageSetup::pageSize() const
{
    QSizeF size;
    switch (paper) {
    case PaperSize::A4:
        size = QSizeF(210, 297);
        break;
    case PaperSize::Letter:
        size = QSizeF(215.9, 279.4);
        break;
    case PaperSize::Custom:
        size = QSizeF(customWidth, customHeight);
        break;
    }
    if (orientation == QPageLayout::Landscape)
        size.transpose();
    return size;
}

// Places the printable area at the left and top margins, in page millimetres. For example, A4
// portrait with 10 mm margins on every side gives (10, 10, 190, 277). Margins wider than the page
// give a negative width, which fitItemsToPageWidth treats as having no room.
QRectF PageSetup::contentRect() const
{
    const QSizeF size = pageSize();
    return QRectF(leftMargin, topMargin, size.width() - leftMargin - rightMargin,
                  size.height() - topMargin - bottomMargin);
}

QFont ItemFont::toQFont() const
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Hinting is turned off so that glyph shapes do not snap to the pixel grid of each device.
    // Text sized in millimetres then keeps its proportions on screen, on the printer and in PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Each factory sets the kind, the name and the rect, plus the fields of its own kind. Every other
// field keeps its default.
ReportItem ReportItem::label(const QString &name, const QRectF &rect, const QString &text)
{
    ReportItem i;
    i.kind = ItemKind::Label;
    i.name = name;
    i.rect = rect;
    i.text = text;
    return i;
}

ReportItem ReportItem::dataField(const QString &name, const QRectF &rect, const QString &dataSet,
                                 const QString &field, const QString &mask)
{
    ReportItem i;
    i.kind = ItemKind::Field;
    i.name = name;
    i.rect = rect;
    i.dataSet = dataSet;
    i.field = field;
    i.mask = mask;
    return i;
}

ReportItem ReportItem::expr(const QString &name, const QRectF &rect, const QString &expression,
                            const QString &mask)
{
    ReportItem i;
    i.kind = ItemKind::Expression;
    i.name = name;
    i.rect = rect;
    i.expression = expression;
    i.mask = mask;
    return i;
}

ReportItem ReportItem::system(const QString &name, const QRectF &rect, SystemDataKind kind,
                              const QString &mask)
{
    ReportItem i;
    i.kind = ItemKind::SystemData;
    i.name = name;
    i.rect = rect;
    i.systemData = kind;
    i.mask = mask;
    return i;
}

ReportItem ReportItem::picture(const QString &name, const QRectF &rect, const QImage &image)
{
    ReportItem i;
    i.kind = ItemKind::Image;
    i.name = name;
    i.rect = rect;
    i.image = image;
    return i;
}

// The kind is Image, the same as picture(). Here the picture comes from dataSet and field rather
// than from image, so the kind alone does not tell the two apart.
ReportItem ReportItem::fieldPicture(const QString &name, const QRectF &rect, const QString &dataSet,
                                    const QString &field)
{
    ReportItem i;
    i.kind = ItemKind::Image;
    i.name = name;
    i.rect = rect;
    i.dataSet = dataSet;
    i.field = field;
    return i;
}

ReportItem ReportItem::rectangle(const QString &name, const QRectF &rect, double penWidth)
{
    ReportItem i;
    i.kind = ItemKind::Shape;
    i.name = name;
    i.rect = rect;
    i.penWidth = penWidth;
    return i;
}

ReportItem ReportItem::line(const QString &name, const QRectF &rect, Qt::Orientation orientation,
                            double penWidth)
{
    ReportItem i;
    i.kind = ItemKind::Line;
    i.name = name;
    i.rect = rect;
    i.lineOrientation = orientation;
    i.penWidth = penWidth;
    return i;
}

// Names match without regard to case. A name already present has its source replaced, or removed
// when source is null; a null source for an unknown name does nothing. New names go at the end,
// and currentValue searches in that order.
void Report::setDataSource(const QString &name, ReportDataSource *source)
{
    for (qsizetype i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (source)
                m_sources[i].second = source;
            else
                m_sources.removeAt(i);
            return;
        }
    }
    if (source)
        m_sources.append({name, source});
}

ReportDataSource *Report::dataSource(const QString &name) const
{
    for (const auto &s : m_sources)
        if (s.first.compare(name, Qt::CaseInsensitive) == 0)
            return s.second;
    return nullptr;
}

QStringList Report::dataSourceNames() const
{
    QStringList names;
    for (const auto &s : m_sources)
        names << s.first;
    return names;
}

// With a data set named, only that source is asked, and an unknown set gives an invalid QVariant.
// Without one, the master set is asked first, then every source in registration order. For
// example, if the master "Orders" and another source "Customers" both have "Name", the value comes
// from Orders.
QVariant Report::currentValue(const QString &dataSet, const QString &field) const
{
    if (!dataSet.isEmpty()) {
        const ReportDataSource *s = dataSource(dataSet);
        return s ? s->value(field) : QVariant();
    }
    if (const ReportDataSource *master = dataSource(masterDataSet); master && master->hasField(field))
        return master->value(field);
    for (const auto &s : m_sources)
        if (s.second->hasField(field))
            return s.second->value(field);
    return {};
}

// The returned reference points into the bands vector, so a later append can leave it dangling.
Band &Report::addBand(const Band &b)
{
    bands.append(b);
    return bands.last();
}

Band *Report::band(const QString &name)
{
    for (Band &b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

const Band *Report::band(const QString &name) const
{
    for (const Band &b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// Returns the first match in band order, then item order. Items with an empty name never match, so
// an empty name finds nothing.
ReportItem *Report::item(const QString &name)
{
    for (Band &b : bands)
        for (ReportItem &i : b.items)
            if (!i.name.isEmpty() && i.name.compare(name, Qt::CaseInsensitive) == 0)
                return &i;
    return nullptr;
}

const ReportItem *Report::item(const QString &name) const
{
    // The non-const lookup only reads here, so this overload shares it.
    return const_cast<Report *>(this)->item(name);
}

void Report::setItemText(const QString &name, const QString &text)
{
    ReportItem *i = item(name);
    if (!i)
        throw ReportError(QStringLiteral("El informe no tiene el elemento \"%1\"").arg(name));
    // Expression items keep their formula in expression, so the new text replaces the formula
    // there; every other kind takes it as its text.
    if (i->kind == ItemKind::Expression)
        i->expression = text;
    else
        i->text = text;
}

void Report::setBandEnabled(const QString &name, bool enabled)
{
    Band *b = band(name);
    if (!b)
        throw ReportError(QStringLiteral("El informe no tiene la banda \"%1\"").arg(name));
    b->enabled = enabled;
}

bool Report::sameDefinition(const Report &other) const
{
    // Compares the definition only: the data sources registered with setDataSource take no part.
    return title == other.title && page == other.page && printIfEmpty == other.printIfEmpty
        && masterDataSet == other.masterDataSet && bands == other.bands && queries == other.queries
        && tables == other.tables && calcFields == other.calcFields && parameters == other.parameters;
}

namespace {
struct BandTypeName {
    BandType type;
    const char *name;
};
// One table serves both directions. A type not listed maps to an empty name, and a name is matched
// with case, unlike band and item names.
const BandTypeName bandTypeNames[] = {
    {BandType::Title, "title"}, {BandType::PageHeader, "pageHeader"},
    {BandType::ColumnHeader, "columnHeader"}, {BandType::GroupHeader, "groupHeader"},
    {BandType::Detail, "detail"}, {BandType::SubDetail, "subDetail"}, {BandType::Child, "child"},
    {BandType::GroupFooter, "groupFooter"}, {BandType::Summary, "summary"},
    {BandType::PageFooter, "pageFooter"},
};
} // namespace

QString bandTypeName(BandType type)
{
    for (const BandTypeName &n : bandTypeNames)
        if (n.type == type)
            return QString::fromLatin1(n.name);
    return {};
}

// On failure *type is left as it was, so callers must check the return value.
bool bandTypeFromName(const QString &name, BandType *type)
{
    for (const BandTypeName &n : bandTypeNames) {
        if (name == QLatin1String(n.name)) {
            *type = n.type;
            return true;
        }
    }
    return false;
}

double fitItemsToPageWidth(Report &report)
{
    double extent = 0;
    for (const Band &band : std::as_const(report.bands))
        for (const ReportItem &item : band.items)
            extent = std::max(extent, item.rect.right());
    const double width = report.page.contentRect().width();
    // Tenths of a millimetre past the frame are no cut worth a change.
    if (width <= 0 || extent <= width + 0.1)
        return 1;
    const double factor = width / extent;
    for (Band &band : report.bands)
        for (ReportItem &item : band.items)
            item.rect = QRectF(item.rect.x() * factor, item.rect.y(), item.rect.width() * factor,
                               item.rect.height());
    return factor;
}

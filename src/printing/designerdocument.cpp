// Edits of the report being designed.
#include "printing/designerdocument.h"

#include "printing/expression.h"
#include "printing/reportfile.h"
#include "printing/reportqueries.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace {

// Clipboard format for copied items. Its data is the XML of a report holding a single band.
const QString clipboardType = QStringLiteral("application/x-nuvrarent-report-items");
// Maximum number of report snapshots kept for undo.
constexpr int undoDepth = 100;

// Where a kind of band sits among the others, top to bottom.
int bandRank(BandType type)
{
    // SubDetail and Child share rank 5. A value outside the enum falls through to rank 4, the same
    // as Detail.
    switch (type) {
    case BandType::Title: return 0;
    case BandType::PageHeader: return 1;
    case BandType::ColumnHeader: return 2;
    case BandType::GroupHeader: return 3;
    case BandType::Detail: return 4;
    case BandType::SubDetail: return 5;
    case BandType::Child: return 5;
    case BandType::GroupFooter: return 6;
    case BandType::Summary: return 7;
    case BandType::PageFooter: return 8;
    }
    return 4;
}

// The name a new band of a kind starts from.
QString bandBaseName(BandType type)
{
    // freeBandName appends the first free number to these names, for example "Detalle1", then
    // "Detalle2". Unlike bandKindName, they carry no accents.
    switch (type) {
    case BandType::Title: return QStringLiteral("Titulo");
    case BandType::PageHeader: return QStringLiteral("Cabecera");
    case BandType::ColumnHeader: return QStringLiteral("Columnas");
    case BandType::GroupHeader: return QStringLiteral("Grupo");
    case BandType::Detail: return QStringLiteral("Detalle");
    case BandType::SubDetail: return QStringLiteral("Subdetalle");
    case BandType::Child: return QStringLiteral("Hija");
    case BandType::GroupFooter: return QStringLiteral("PieGrupo");
    case BandType::Summary: return QStringLiteral("Resumen");
    case BandType::PageFooter: return QStringLiteral("Pie");
    }
    return QStringLiteral("Banda");
}

void checkExpression(const QString &text, const QString &where)
{
    // The expression is parsed only to validate it. A parse error becomes a ReportError prefixed
    // with where, for example "Banda \"Pie1\": " followed by the parser's message.
    try {
        Expression::parse(text);
    } catch (const ExpressionError &e) {
        throw ReportError(QStringLiteral("%1: %2").arg(where, e.message()));
    }
}

bool sameName(const QString &a, const QString &b)
{
    // Band, item and dataset names clash regardless of case, so "Detalle1" and "DETALLE1" count as
    // the same name.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

DesignerDocument::DesignerDocument(QObject *parent) : QObject(parent)
{
    // Every document starts from the three-band report, unmodified and with no undo history.
    newReport();
}

DesignerDocument::~DesignerDocument() = default;

void DesignerDocument::newReport()
{
    Report r;
    r.title = QStringLiteral("Nuevo informe");
    r.addBand(Band(BandType::PageHeader, QStringLiteral("Cabecera"), 12));
    r.addBand(Band(BandType::Detail, QStringLiteral("Detalle"), 6));
    r.addBand(Band(BandType::PageFooter, QStringLiteral("Pie"), 10));
    setReport(r);
}

void DesignerDocument::setReport(const Report &report)
{
    // The listed fields are copied into a fresh Report instead of assigning it whole. Clearing the
    // undo list means undo can never step back into the previous report.
    m_report = Report();
    m_report.title = report.title;
    m_report.page = report.page;
    m_report.printIfEmpty = report.printIfEmpty;
    m_report.masterDataSet = report.masterDataSet;
    m_report.bands = report.bands;
    m_report.queries = report.queries;
    m_report.tables = report.tables;
    m_report.calcFields = report.calcFields;
    m_report.parameters = report.parameters;
    m_undo.clear();
    m_modified = false;
    emit changed();
}

void DesignerDocument::setModified(bool modified)
{
    m_modified = modified;
    // Emits changed even though the report itself is untouched, so views showing the modified
    // state refresh.
    emit changed();
}

void DesignerDocument::setGridStep(double mm)
{
    // Clamped to the range 0.25 to 20 mm. For example, 0 becomes 0.25 and 50 becomes 20.
    m_grid = std::clamp(mm, 0.25, 20.0);
}

double DesignerDocument::snap(double mm) const
{
    // With snapping off, values are rounded to 0.01 mm, so 12.3456 becomes 12.35. With snapping on
    // and a 2.5 mm grid, 11.4 / 2.5 = 4.56 rounds to 5, giving 12.5.
    if (!m_snap)
        return std::round(mm * 100) / 100;
    return std::round(mm / m_grid) * m_grid;
}

// --- report ------------------------------------------------------------

void DesignerDocument::setTitle(const QString &title)
{
    // Each setter returns early when nothing changes, so no undo step or changed signal is
    // produced. Otherwise it records a snapshot before the change and calls edited after it.
    if (title == m_report.title)
        return;
    remember();
    m_report.title = title;
    edited();
}

void DesignerDocument::setPage(const PageSetup &page)
{
    // The page is validated before the equality test, so an invalid page throws even if it equals
    // the current one.
    const QRectF content = page.contentRect();
    if (content.width() <= 0 || content.height() <= 0 || page.leftMargin < 0 || page.topMargin < 0
        || page.rightMargin < 0 || page.bottomMargin < 0)
        throw ReportError(QStringLiteral("Los márgenes no dejan espacio para imprimir"));
    if (page == m_report.page)
        return;
    remember();
    m_report.page = page;
    edited();
}

void DesignerDocument::setMasterDataSet(const QString &name)
{
    if (name == m_report.masterDataSet)
        return;
    remember();
    m_report.masterDataSet = name;
    edited();
}

void DesignerDocument::setPrintIfEmpty(bool on)
{
    if (on == m_report.printIfEmpty)
        return;
    remember();
    m_report.printIfEmpty = on;
    edited();
}

// --- bands -------------------------------------------------------------

int DesignerDocument::addBand(BandType type, int parentBand, const QString &dataSet)
{
    // A child's parent index is checked before remember, so a bad index leaves no undo step
    // behind.
    if (type == BandType::Child)
        checkBand(parentBand);
    remember();
    Band b(type, freeBandName(bandBaseName(type)), type == BandType::Detail ? 6 : 10);
    auto &bands = m_report.bands;
    int at = 0;
    // A child goes after its parent and after any Child bands that directly follow it. For
    // example, in [Cabecera, Detalle, Hija1, Pie], a child of Detalle (index 1) is inserted at 3.
    if (type == BandType::Child) {
        b.parentBand = bands[parentBand].name;
        at = parentBand + 1;
        while (at < bands.size() && bands[at].type == BandType::Child)
            ++at;
    } else if (type == BandType::GroupFooter) {
        // Innermost footers first: a new one goes before the others.
        at = int(bands.size());
        for (int i = 0; i < bands.size(); ++i)
            if (bandRank(bands[i].type) >= bandRank(type)) {
                at = i;
                break;
            }
    } else {
        // Other bands go after the last band whose rank is not above their own. For example, a new
        // Detail in [Cabecera(1), Detalle(4), Pie(8)] lands at 2, after the existing detail. With
        // no bands it lands at 0.
        for (int i = 0; i < bands.size(); ++i)
            if (bandRank(bands[i].type) <= bandRank(type))
                at = i + 1;
    }
    if (type == BandType::SubDetail)
        b.dataSet = dataSet;
    int index = at;
    bands.insert(at, b);
    // A new group header gets an 8 mm footer, linked by name through footerBand and placed by the
    // same rule as a new GroupFooter.
    if (type == BandType::GroupHeader) {
        Band footer(BandType::GroupFooter, freeBandName(QStringLiteral("PieGrupo")), 8);
        bands[index].footerBand = footer.name;
        int fat = int(bands.size());
        for (int i = 0; i < bands.size(); ++i)
            if (bandRank(bands[i].type) >= bandRank(BandType::GroupFooter)) {
                fat = i;
                break;
            }
        bands.insert(fat, footer);
    }
    edited();
    return index;
}

bool DesignerDocument::deleteBand(int band)
{
    // An out-of-range index returns false without recording an undo step.
    if (band < 0 || band >= m_report.bands.size())
        return false;
    remember();
    QStringList gone{m_report.bands[band].name};
    if (m_report.bands[band].type == BandType::GroupHeader && !m_report.bands[band].footerBand.isEmpty())
        gone << m_report.bands[band].footerBand;
    // Children go with their parents, at any depth.
    for (bool more = true; more;) {
        more = false;
        for (const Band &b : m_report.bands)
            if (b.type == BandType::Child && !gone.contains(b.name, Qt::CaseInsensitive)
                && gone.contains(b.parentBand, Qt::CaseInsensitive)) {
                gone << b.name;
                more = true;
            }
    }
    m_report.bands.removeIf([&](const Band &b) { return gone.contains(b.name, Qt::CaseInsensitive); });
    // A header whose footer was deleted on its own loses the dangling link.
    for (Band &b : m_report.bands)
        if (b.type == BandType::GroupHeader && gone.contains(b.footerBand, Qt::CaseInsensitive))
            b.footerBand.clear();
    edited();
    return true;
}

bool DesignerDocument::moveBand(int band, int step)
{
    // step is an offset, so band 2 with step -1 moves to index 1. The move does not keep bands in
    // rank order.
    const int to = band + step;
    if (band < 0 || band >= m_report.bands.size() || to < 0 || to >= m_report.bands.size() || step == 0)
        return false;
    remember();
    m_report.bands.move(band, to);
    edited();
    return true;
}

void DesignerDocument::setBandHeight(int band, double height)
{
    checkBand(band);
    // The height is snapped and negative values become 0. A result equal to the current height
    // records nothing.
    const double h = std::max(snap(height), 0.0);
    if (h == m_report.bands[band].height)
        return;
    remember();
    m_report.bands[band].height = h;
    edited();
}

void DesignerDocument::setBandSettings(int band, const Band &settings)
{
    checkBand(band);
    Band &b = m_report.bands[band];
    // Every check comes before remember, so a throw leaves both the band and the undo list
    // untouched.
    if (settings.name.trimmed().isEmpty())
        throw ReportError(QStringLiteral("La banda necesita un nombre"));
    for (int i = 0; i < m_report.bands.size(); ++i)
        if (i != band && sameName(m_report.bands[i].name, settings.name))
            throw ReportError(QStringLiteral("Ya hay una banda llamada \"%1\"").arg(settings.name));
    const QString where = QStringLiteral("Banda \"%1\"").arg(settings.name);
    checkExpression(settings.printCondition, where);
    if (settings.type == BandType::GroupHeader)
        checkExpression(settings.groupExpression, where);
    for (const BandAction &a : settings.actions) {
        checkExpression(a.expression, where);
        // A SetText action must name an existing Label item, which may be in any band.
        if (a.kind == BandAction::SetText) {
            const ReportItem *target = m_report.item(a.item);
            if (!target || target->kind != ItemKind::Label)
                throw ReportError(QStringLiteral("%1: no existe el texto \"%2\"").arg(where, a.item));
        }
    }
    // Type and items always come from the current band, so the settings cannot change them. The
    // height is kept non-negative but is not snapped.
    Band next = settings;
    next.type = b.type;
    next.items = b.items;
    next.height = std::max(next.height, 0.0);
    if (next == b)
        return;
    remember();
    const QString oldName = b.name;
    b = next;
    // A rename is carried to every footerBand and parentBand that refers to the old name, compared
    // case-insensitively.
    if (!sameName(oldName, next.name))
        for (Band &other : m_report.bands) {
            if (sameName(other.footerBand, oldName))
                other.footerBand = next.name;
            if (sameName(other.parentBand, oldName))
                other.parentBand = next.name;
        }
    edited();
}

// --- items -------------------------------------------------------------

ItemRef DesignerDocument::addItem(int band, ItemKind kind, QPointF at)
{
    // The item gets the first free name for its kind. Its default size is 30 x 5 mm unless its
    // kind sets another below.
    checkBand(band);
    ReportItem i;
    i.kind = kind;
    i.name = freeItemName(kindName(kind));
    QSizeF size(30, 5);
    switch (kind) {
    case ItemKind::Label:
        i.text = QStringLiteral("Texto");
        break;
    case ItemKind::Field:
        i.field = QStringLiteral("campo");
        break;
    case ItemKind::Expression:
        i.expression = QStringLiteral("''");
        break;
    case ItemKind::SystemData:
        size = QSizeF(20, 5);
        break;
    case ItemKind::Image:
        size = QSizeF(20, 20);
        break;
    case ItemKind::Shape:
        size = QSizeF(30, 10);
        break;
    case ItemKind::Line:
        size = QSizeF(40, 1);
        break;
    }
    remember();
    // The position is snapped, then fitted inside the band's width and height. The returned ref is
    // the item's index at the end of the band's list.
    i.rect = fitInBand(band, QRectF(QPointF(snap(at.x()), snap(at.y())), size));
    m_report.bands[band].items.append(i);
    edited();
    return {band, int(m_report.bands[band].items.size()) - 1};
}

ItemRef DesignerDocument::addField(int band, QPointF at, const QString &dataSet, const QString &field)
{
    checkBand(band);
    remember();
    ReportItem i = ReportItem::dataField(freeItemName(kindName(ItemKind::Field)),
                                         QRectF(QPointF(snap(at.x()), snap(at.y())), QSizeF(30, 5)),
                                         dataSet, field);
    // A dropped field is placed with the same snapping and fitting as addItem.
    i.rect = fitInBand(band, i.rect);
    m_report.bands[band].items.append(i);
    edited();
    return {band, int(m_report.bands[band].items.size()) - 1};
}

const ReportItem *DesignerDocument::item(ItemRef ref) const
{
    // Out-of-range refs give nullptr. The pointer points into m_report and becomes invalid after
    // any edit that changes that band's items.
    if (ref.band < 0 || ref.band >= m_report.bands.size())
        return nullptr;
    const Band &b = m_report.bands[ref.band];
    if (ref.item < 0 || ref.item >= b.items.size())
        return nullptr;
    return &b.items[ref.item];
}

void DesignerDocument::setItem(ItemRef ref, const ReportItem &next)
{
    const ReportItem *current = item(ref);
    if (!current)
        throw ReportError(QStringLiteral("No hay ningún elemento seleccionado"));
    // Names are optional (files may hold unnamed items) but unique when given.
    for (int b = 0; b < m_report.bands.size() && !next.name.isEmpty(); ++b)
        for (int i = 0; i < m_report.bands[b].items.size(); ++i)
            if (!(ItemRef{b, i} == ref) && sameName(m_report.bands[b].items[i].name, next.name))
                throw ReportError(QStringLiteral("Ya hay un elemento llamado \"%1\"").arg(next.name));
    const QString where = QStringLiteral("Elemento \"%1\"").arg(next.name);
    checkExpression(next.printCondition, where);
    if (next.kind == ItemKind::Expression)
        checkExpression(next.expression, where);
    if (next.kind == ItemKind::Field && next.field.trimmed().isEmpty())
        throw ReportError(QStringLiteral("%1: falta el campo que imprime").arg(where));
    // An unchanged item records no undo step.
    if (next == *current)
        return;
    remember();
    m_report.bands[ref.band].items[ref.item] = next;
    edited();
}

void DesignerDocument::moveItems(const QVector<ItemRef> &refs, QPointF delta)
{
    QVector<ItemRef> valid;
    // Invalid refs are dropped silently. If none remain, or the delta is zero, nothing happens.
    for (const ItemRef &r : refs)
        if (item(r))
            valid << r;
    if (valid.isEmpty() || delta.isNull())
        return;
    remember();
    for (const ItemRef &r : valid) {
        ReportItem &i = m_report.bands[r.band].items[r.item];
        QRectF moved = i.rect.translated(delta);
        // Each item is snapped and fitted on its own, so items pushed against a band edge stop
        // there and the group's spacing may change.
        moved.moveTopLeft(QPointF(snap(moved.left()), snap(moved.top())));
        i.rect = fitInBand(r.band, moved);
    }
    edited();
}

ItemRef DesignerDocument::moveItemToBand(ItemRef ref, int band, QPointF at)
{
    if (!item(ref))
        return ref;
    checkBand(band);
    // Within the same band this is a plain move by the difference. Across bands the item is
    // appended to the target band, so refs to later items in the source band now point one place
    // too far.
    if (band == ref.band) {
        moveItems({ref}, at - item(ref)->rect.topLeft());
        return ref;
    }
    remember();
    ReportItem i = m_report.bands[ref.band].items.takeAt(ref.item);
    i.rect.moveTopLeft(QPointF(snap(at.x()), snap(at.y())));
    i.rect = fitInBand(band, i.rect);
    m_report.bands[band].items.append(i);
    edited();
    return {band, int(m_report.bands[band].items.size()) - 1};
}

void DesignerDocument::resizeItem(ItemRef ref, const QRectF &rect)
{
    if (!item(ref))
        return;
    // normalized handles a corner dragged past the opposite one. The minimum size is one grid
    // step, or 0.5 mm without snapping. For example, with a 1 mm grid, a width that snaps to 0
    // becomes 1, keeping the left edge.
    QRectF r = rect.normalized();
    const double minimum = m_snap ? m_grid : 0.5;
    QRectF snapped(QPointF(snap(r.left()), snap(r.top())), QPointF(snap(r.right()), snap(r.bottom())));
    if (snapped.width() < minimum)
        snapped.setWidth(minimum);
    if (snapped.height() < minimum)
        snapped.setHeight(minimum);
    snapped = fitInBand(ref.band, snapped);
    if (snapped == item(ref)->rect)
        return;
    remember();
    m_report.bands[ref.band].items[ref.item].rect = snapped;
    edited();
}

void DesignerDocument::deleteItems(QVector<ItemRef> refs)
{
    refs.removeIf([this](const ItemRef &r) { return !item(r); });
    if (refs.isEmpty())
        return;
    remember();
    // Last first, so that the positions of the others hold.
    std::sort(refs.begin(), refs.end(), [](const ItemRef &a, const ItemRef &b) {
        // Refs are sorted from the last band and item to the first, for example {0,1}, {0,3},
        // {1,0} becomes {1,0}, {0,3}, {0,1}.
        return a.band != b.band ? a.band > b.band : a.item > b.item;
    });
    for (const ItemRef &r : refs)
        m_report.bands[r.band].items.removeAt(r.item);
    edited();
}

// --- clipboard ----------------------------------------------------------

void DesignerDocument::copyItems(const QVector<ItemRef> &refs)
{
    Report holder;
    // The items are wrapped in a throwaway report with one zero-height band. The plain-text form
    // is the item names, one per line. When no ref is valid, the clipboard is left unchanged.
    Band b(BandType::Detail, QStringLiteral("portapapeles"), 0);
    for (const ItemRef &r : refs)
        if (const ReportItem *i = item(r))
            b.items.append(*i);
    if (b.items.isEmpty())
        return;
    holder.bands.append(b);
    auto *mime = new QMimeData;
    const QByteArray xml = reportToXml(holder);
    mime->setData(clipboardType, xml);
    QStringList texts;
    for (const ReportItem &i : b.items)
        texts << i.name;
    mime->setText(texts.join(u'\n'));
    // QClipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void DesignerDocument::cutItems(const QVector<ItemRef> &refs)
{
    copyItems(refs);
    // deleteItems ignores refs that copyItems could not read either.
    deleteItems(refs);
}

bool DesignerDocument::canPaste() const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // Only the format is checked, so paste may still find content that does not parse.
    return mime && mime->hasFormat(clipboardType);
}

QVector<ItemRef> DesignerDocument::paste(int band)
{
    checkBand(band);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // A missing format, unreadable XML or an empty band returns an empty list before remember, so
    // no undo step is recorded.
    if (!mime || !mime->hasFormat(clipboardType))
        return {};
    Report holder;
    try {
        holder = reportFromXml(mime->data(clipboardType));
    } catch (const ReportError &) {
        return {};
    }
    if (holder.bands.isEmpty() || holder.bands.first().items.isEmpty())
        return {};
    remember();
    QVector<ItemRef> pasted;
    for (ReportItem i : holder.bands.first().items) {
        // A pasted name is kept unless it is empty or already taken. Otherwise the item gets the
        // first free name for its kind. The item's position is kept and fitted into the target
        // band.
        if (i.name.isEmpty() || m_report.item(i.name))
            i.name = freeItemName(kindName(i.kind));
        i.rect = fitInBand(band, i.rect);
        m_report.bands[band].items.append(i);
        pasted << ItemRef{band, int(m_report.bands[band].items.size()) - 1};
    }
    edited();
    return pasted;
}

// --- datasets -------------------------------------------------------------

void DesignerDocument::setQuery(const ReportQuery &query)
{
    if (query.name.trimmed().isEmpty())
        throw ReportError(QStringLiteral("La consulta necesita un nombre"));
    // checkSingleSelect validates the query's SQL. A query may not share its name with a table; an
    // existing query with the same name, in any case, is replaced in place.
    checkSingleSelect(query);
    for (const ReportTable &t : m_report.tables)
        if (sameName(t.name, query.name))
            throw ReportError(QStringLiteral("Ya hay una tabla llamada \"%1\"").arg(query.name));
    remember();
    auto it = std::find_if(m_report.queries.begin(), m_report.queries.end(),
                           [&](const ReportQuery &q) { return sameName(q.name, query.name); });
    if (it != m_report.queries.end())
        *it = query;
    else
        m_report.queries.append(query);
    edited();
}

void DesignerDocument::setTable(const ReportTable &table)
{
    if (table.name.trimmed().isEmpty())
        throw ReportError(QStringLiteral("La tabla necesita un nombre"));
    // The returned query is discarded; the call is made only for its check.
    tableQuery(table); // refuses a table name that is not plain
    for (const ReportQuery &q : m_report.queries)
        if (sameName(q.name, table.name))
            throw ReportError(QStringLiteral("Ya hay una consulta llamada \"%1\"").arg(table.name));
    remember();
    auto it = std::find_if(m_report.tables.begin(), m_report.tables.end(),
                           [&](const ReportTable &t) { return sameName(t.name, table.name); });
    if (it != m_report.tables.end())
        *it = table;
    else
        m_report.tables.append(table);
    edited();
}

void DesignerDocument::setCalcField(const ReportCalcField &field)
{
    if (field.name.trimmed().isEmpty())
        throw ReportError(QStringLiteral("El campo calculado necesita un nombre"));
    const QString where = QStringLiteral("Campo calculado \"%1\"").arg(field.name);
    checkExpression(field.expression, where);
    // Besides being valid, the expression may not use SUM, so it is parsed a second time to count
    // those calls.
    if (Expression::parse(field.expression).sumCount() > 0)
        throw ReportError(QStringLiteral("%1: un campo calculado no puede usar SUM").arg(where));
    remember();
    // A calculated field is identified by its dataset and name together, so the same name can
    // exist in two datasets.
    auto it = std::find_if(m_report.calcFields.begin(), m_report.calcFields.end(), [&](const ReportCalcField &c) {
        return sameName(c.dataSet, field.dataSet) && sameName(c.name, field.name);
    });
    if (it != m_report.calcFields.end())
        *it = field;
    else
        m_report.calcFields.append(field);
    edited();
}

void DesignerDocument::setParameter(const ReportParameter &parameter)
{
    // Only the name is checked; caption and value may be anything.
    if (parameter.name.trimmed().isEmpty())
        throw ReportError(QStringLiteral("El parámetro necesita un nombre"));
    remember();
    auto it = std::find_if(m_report.parameters.begin(), m_report.parameters.end(),
                           [&](const ReportParameter &p) { return sameName(p.name, parameter.name); });
    if (it != m_report.parameters.end())
        *it = parameter;
    else
        m_report.parameters.append(parameter);
    edited();
}

void DesignerDocument::removeDataSet(const QString &name)
{
    // A snapshot is taken first. If nothing matched, it is dropped again, so removing an unknown
    // name leaves no undo step and emits no signal. Both queries and tables with the name are
    // removed.
    remember();
    const auto before = m_report.queries.size() + m_report.tables.size();
    m_report.queries.removeIf([&](const ReportQuery &q) { return sameName(q.name, name); });
    m_report.tables.removeIf([&](const ReportTable &t) { return sameName(t.name, name); });
    if (before == m_report.queries.size() + m_report.tables.size()) {
        m_undo.removeLast();
        return;
    }
    edited();
}

void DesignerDocument::removeCalcField(const QString &dataSet, const QString &name)
{
    remember();
    const auto before = m_report.calcFields.size();
    m_report.calcFields.removeIf(
        [&](const ReportCalcField &c) { return sameName(c.dataSet, dataSet) && sameName(c.name, name); });
    if (before == m_report.calcFields.size()) {
        m_undo.removeLast();
        return;
    }
    edited();
}

void DesignerDocument::removeParameter(const QString &name)
{
    remember();
    const auto before = m_report.parameters.size();
    m_report.parameters.removeIf([&](const ReportParameter &p) { return sameName(p.name, name); });
    if (before == m_report.parameters.size()) {
        m_undo.removeLast();
        return;
    }
    edited();
}

// --- undo -----------------------------------------------------------------

void DesignerDocument::undo()
{
    if (m_undo.isEmpty())
        return;
    // Restores the latest snapshot and marks the document modified, even if that snapshot matches
    // the saved file. There is no redo.
    m_report = m_undo.takeLast();
    m_modified = true;
    emit changed();
}

void DesignerDocument::remember()
{
    // Each snapshot is a full copy of the report. Past 100 snapshots, the oldest is dropped.
    m_undo.append(m_report);
    if (m_undo.size() > undoDepth)
        m_undo.removeFirst();
}

void DesignerDocument::edited()
{
    // Every accepted edit ends here, after its change, so listeners always see the new report.
    m_modified = true;
    emit changed();
}

// --- names ------------------------------------------------------------------

QString DesignerDocument::freeItemName(const QString &base) const
{
    // Counting starts at 1 and takes the first number that m_report.item does not find, so gaps
    // are reused. For example, with Texto1 and Texto3 present, the result is Texto2.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!m_report.item(name))
            return name;
    }
}

QString DesignerDocument::freeBandName(const QString &base) const
{
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!m_report.band(name))
            return name;
    }
}

QString DesignerDocument::kindName(ItemKind kind)
{
    // These are prefixes for generated item names, without accents. kindCaption gives the accented
    // text for display.
    switch (kind) {
    case ItemKind::Label: return QStringLiteral("Texto");
    case ItemKind::Field: return QStringLiteral("Campo");
    case ItemKind::Expression: return QStringLiteral("Expresion");
    case ItemKind::SystemData: return QStringLiteral("Sistema");
    case ItemKind::Image: return QStringLiteral("Imagen");
    case ItemKind::Shape: return QStringLiteral("Rectangulo");
    case ItemKind::Line: return QStringLiteral("Linea");
    }
    return QStringLiteral("Elemento");
}

QString DesignerDocument::bandKindName(BandType type)
{
    switch (type) {
    case BandType::Title: return QStringLiteral("Título");
    case BandType::PageHeader: return QStringLiteral("Cabecera de página");
    case BandType::ColumnHeader: return QStringLiteral("Cabecera de columnas");
    case BandType::GroupHeader: return QStringLiteral("Cabecera de grupo");
    case BandType::Detail: return QStringLiteral("Detalle");
    case BandType::SubDetail: return QStringLiteral("Subdetalle");
    case BandType::Child: return QStringLiteral("Hija");
    case BandType::GroupFooter: return QStringLiteral("Pie de grupo");
    case BandType::Summary: return QStringLiteral("Resumen");
    case BandType::PageFooter: return QStringLiteral("Pie de página");
    }
    return QStringLiteral("Banda");
}

QString DesignerDocument::kindCaption(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Label: return QStringLiteral("Texto");
    case ItemKind::Field: return QStringLiteral("Campo");
    case ItemKind::Expression: return QStringLiteral("Expresión");
    case ItemKind::SystemData: return QStringLiteral("Dato del sistema");
    case ItemKind::Image: return QStringLiteral("Imagen");
    case ItemKind::Shape: return QStringLiteral("Rectángulo");
    case ItemKind::Line: return QStringLiteral("Línea");
    }
    return QStringLiteral("Elemento");
}

// --- helpers ------------------------------------------------------------------

QRectF DesignerDocument::fitInBand(int band, QRectF rect) const
{
    // Width is the page's content width. Height is the band's height, or the item's own height if
    // that is taller, so an item taller than its band sits at the top instead of at a negative
    // offset. For example, with content 190 mm and a 10 mm band, a 30 x 5 item at (175, 8) moves
    // to (160, 5).
    const double width = m_report.page.contentRect().width();
    const double height = std::max(m_report.bands[band].height, rect.height());
    if (rect.width() > width)
        rect.setWidth(width);
    rect.moveLeft(std::clamp(rect.left(), 0.0, std::max(0.0, width - rect.width())));
    rect.moveTop(std::clamp(rect.top(), 0.0, std::max(0.0, height - rect.height())));
    return rect;
}

void DesignerDocument::checkBand(int band) const
{
    // A precondition for every edit that takes a band index. It throws before any snapshot is
    // taken.
    if (band < 0 || band >= m_report.bands.size())
        throw ReportError(QStringLiteral("No hay ninguna banda seleccionada"));
}

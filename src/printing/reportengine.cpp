// Preparing a report: the band loop, groups, sums and pagination.
#include "printing/reportengine.h"

#include "printing/expression.h"
#include "printing/maskformat.h"
#include "printing/textlayout.h"
#include "common/formatofloat.h"

#include <QFontMetricsF>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace {

Expression parseOrThrow(const QString &text, const QString &where)
{
    try {
        return Expression::parse(text);
    } catch (const ExpressionError &e) {
        throw ReportError(QStringLiteral("%1: %2").arg(where, e.message()));
    }
}

// A "source.field" reference must name a source of the report.
void checkSources(const Report &report, const Expression &e, const QString &where)
{
    for (const QString &ref : e.fieldReferences()) {
        const qsizetype dot = ref.indexOf(u'.');
        if (dot > 0 && !report.dataSource(ref.left(dot)))
            throw ReportError(QStringLiteral("%1: no existe el conjunto de datos \"%2\"").arg(where, ref.left(dot)));
    }
}

struct CompiledCalc;

struct CompiledItem {
    ReportItem *item = nullptr;
    Expression expr;                   // Expression items
    QString exprText;                  // the text expr was parsed from
    Expression condition;
    std::optional<QFontMetricsF> metrics; // the item's font, once a text had to be measured
    // The last text fitted to the item's width and what it gave: a caption
    // or a value that repeats is measured once.
    struct Fit {
        QString text;
        double width;
        QString fitted;
    };
    std::optional<Fit> fitted;
    // Where a field item reads its value, found at its first print (and
    // again when a hook names another field): a calculated field of the
    // report, or a source (none: nothing prints).
    bool resolved = false;
    QString resolvedDataSet, resolvedField;
    const CompiledCalc *calc = nullptr;
    ReportDataSource *source = nullptr;
};

struct CompiledBand {
    Band *band = nullptr;
    std::vector<std::unique_ptr<CompiledItem>> items;
    Expression condition;
    std::vector<Expression> actions;   // the band's actions, in order
    Expression group;                  // GroupHeader
    CompiledBand *footer = nullptr;    // GroupHeader
    std::vector<CompiledBand *> children;
    ReportDataSource *source = nullptr; // SubDetail
};

struct Accumulator {
    const Expression *expr = nullptr;
    int index = 0;
    CompiledBand *band = nullptr;      // the band holding the sum
    ReportDataSource *scope = nullptr; // null: the master records
    bool perPage = false;              // held by the page footer: counts the bands printed on the page
    // Decimals of the sum's own number mask (positive and negative values):
    // each amount is added as it prints with them, so the total is the sum
    // of the figures printed above it. -1: added as it is.
    int decimals = -1;
    int negativeDecimals = -1;
    double value = 0;
};

struct CompiledCalc {
    const ReportCalcField *field = nullptr;
    Expression expr;
};

// An item of a band as it prints this time: its text and where it goes.
struct Placed {
    CompiledItem *ci;
    QString text;
    QRectF rect;
};

// The items of a band once its wrapped texts took the lines they need: an
// item that starts at or below the bottom a grown (or moved) item had goes
// down by as much as that one grew and moved, so that what stood under a
// text stays under it. Returns the lowest bottom of the items that grew or
// moved.
double pushDownBelowGrown(std::vector<Placed> &placed)
{
    std::vector<size_t> order(placed.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const auto original = [&](size_t k) { return placed[k].ci->item->rect; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const QRectF ra = original(a), rb = original(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.bottom() < rb.bottom();
    });
    std::vector<double> shift(placed.size(), 0.0);
    double bottom = 0;
    for (size_t n = 0; n < order.size(); ++n) {
        const size_t k = order[n];
        for (size_t m = 0; m < n; ++m) {
            const size_t j = order[m];
            const double grown = placed[j].rect.height() - original(j).height();
            if ((grown > 1e-6 || shift[j] > 0) && original(j).bottom() <= original(k).top() + 1e-6)
                shift[k] = std::max(shift[k], shift[j] + grown);
        }
        placed[k].rect.translate(0, shift[k]);
        if (shift[k] > 0 || placed[k].rect.height() > original(k).height() + 1e-6)
            bottom = std::max(bottom, placed[k].rect.bottom());
    }
    return bottom;
}

struct Snapshot {
    QHash<QString, QVariant> values;   // lower-case field name
    QHash<QString, QString> texts;
};

class ReportRun : public ExpressionContext {
public:
    ReportRun(Report &report, const PrepareOptions &options)
        : m_drainRows(std::max(1, options.drainRows)), m_report(report),
          m_now(options.now.isValid() ? options.now : QDateTime::currentDateTime())
    {
    }

    // The run a page at a time: begin() lays out what comes before the
    // first record; step() lays out records until a page is complete or the
    // data ends, and then closes the report; each returns true while there
    // is more to lay out.
    bool begin();
    bool step();
    const PreparedReport &output() const { return m_out; }
    bool draining() const { return m_drain == Drain::Going; }
    // True once a source has read its rows again from the first while the
    // run drained it (ReportDataSource::startedOver): the run lays out
    // nothing more, and a new one lays the report out from its first page.
    bool startOver() const { return m_startOver; }

    QVariant fieldValue(const QString &dataSet, const QString &field) const override
    {
        if (m_snapshot && isMasterRef(dataSet)) {
            auto it = m_snapshot->values.constFind(field.toLower());
            if (it != m_snapshot->values.constEnd())
                return *it;
        }
        if (const CompiledCalc *c = calcField(dataSet, field))
            return calcValue(*c);
        if (!dataSet.isEmpty()) {
            const ReportDataSource *s = sourceNamed(dataSet);
            return s ? s->value(field) : QVariant();
        }
        return m_report.currentValue(dataSet, field);
    }
    int pageNumber() const override { return m_pageNumber; }
    QDateTime now() const override { return m_now; }
    QVariant aggregateValue(const void *owner, int index) const override
    {
        for (const Accumulator &a : m_accumulators)
            if (a.expr == owner && a.index == index)
                return a.value;
        return 0.0;
    }

private:
    const CompiledCalc *calcField(const QString &dataSet, const QString &field) const
    {
        if (m_calcs.empty())
            return nullptr;
        for (const CompiledCalc &c : m_calcs) {
            if (c.field->name.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            if (dataSet.isEmpty() || c.field->dataSet.compare(dataSet, Qt::CaseInsensitive) == 0)
                return &c;
        }
        return nullptr;
    }
    QVariant calcValue(const CompiledCalc &c) const
    {
        if (m_calcDepth > 16)
            throw ReportError(QStringLiteral("El campo calculado \"%1\" depende de sí mismo").arg(c.field->name));
        ++m_calcDepth;
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{m_calcDepth};
        return c.expr.evaluate(*this);
    }
    // The page being laid out goes to the prepared pages.
    void flushPage();
    std::vector<QVariant> m_previousKeys;   // group keys of the record before
    bool m_firstRecord = true;              // no record laid out yet
    // The sources' drain: not begun (no page out yet), going (a part read,
    // more may be left), over.
    enum class Drain { NotYet, Going, Over };
    Drain m_drain = Drain::NotYet;
    int m_drainRows;                        // rows a source drains a step
    bool m_startOver = false;               // a source read its rows again (see startOver())
    Snapshot m_last;                        // the record before, for group footers

    bool isMasterRef(const QString &dataSet) const
    {
        return dataSet.isEmpty() || dataSet == m_report.masterDataSet
            || dataSet.compare(m_report.masterDataSet, Qt::CaseInsensitive) == 0;
    }
    // The source of a name, as the report gives it; the last name asked for
    // is remembered, the sources staying the same for the whole run.
    ReportDataSource *sourceNamed(const QString &name) const
    {
        if (!m_lastSourceName || *m_lastSourceName != name) {
            m_lastSourceName = name;
            m_lastSource = m_report.dataSource(name);
        }
        return m_lastSource;
    }
    mutable std::optional<QString> m_lastSourceName;
    mutable ReportDataSource *m_lastSource = nullptr;

    void compile();
    CompiledBand *find(BandType type);
    void registerSums(CompiledBand *cb, const Expression &e, const QString &mask);
    void collectFooterFields(const CompiledBand &cb);
    void markPageSums(CompiledBand *cb);

    void accumulate(ReportDataSource *scope, bool perPage);
    void resetSums(CompiledBand *cb);
    Snapshot takeSnapshot();

    bool printBand(CompiledBand *cb, bool pageFooter = false);
    void startPage();
    void endPage(bool last);
    void endGroups(int fromLevel, const Snapshot &last);
    void printDetailPass();
    // The text an item prints; *words tells whether it is words (a caption
    // or a text value), which may be cut to the item's width, and not a
    // number, date or page figure, which never is.
    QString itemText(CompiledItem &ci, bool *words = nullptr);
    QString fitToWidth(CompiledItem &ci, const QString &text) const;
    QString fitText(CompiledItem &ci, const QString &text) const;

    Report &m_report;
    QDateTime m_now;
    std::vector<std::unique_ptr<CompiledBand>> m_bands;
    std::vector<CompiledBand *> m_groups;     // outer first, enabled or not
    std::vector<Accumulator> m_accumulators;
    std::vector<CompiledCalc> m_calcs;
    mutable int m_calcDepth = 0;
    QSet<QString> m_footerFields;             // master fields footers read
    QSet<QString> m_footerTexts;              // those a footer prints as the source's text
    // m_footerFields with whether the master has each, found at the first
    // record.
    std::vector<std::pair<QString, bool>> m_snapshotFields;
    ReportDataSource *m_master = nullptr;
    const Snapshot *m_snapshot = nullptr;

    PreparedReport m_out;
    PreparedPage m_page;                      // the page being laid out
    bool m_pageStarted = false;
    QRectF m_content;
    double m_cursor = 0;
    int m_pageNumber = 0;
    bool m_pageOpen = false;
    bool m_bodyOnPage = false;
    bool m_inPageFrame = false;
};

void ReportRun::compile()
{
    for (const ReportCalcField &f : m_report.calcFields) {
        const QString where = QStringLiteral("Campo calculado \"%1\"").arg(f.name);
        CompiledCalc c;
        c.field = &f;
        c.expr = parseOrThrow(f.expression, where);
        if (c.expr.sumCount() > 0)
            throw ReportError(QStringLiteral("%1: un campo calculado no puede usar SUM").arg(where));
        checkSources(m_report, c.expr, where);
        m_calcs.push_back(std::move(c));
    }
    for (Band &b : m_report.bands) {
        auto cb = std::make_unique<CompiledBand>();
        cb->band = &b;
        const QString where = QStringLiteral("Banda \"%1\"").arg(b.name);
        cb->condition = parseOrThrow(b.printCondition, where);
        checkSources(m_report, cb->condition, where);
        for (const BandAction &a : b.actions) {
            cb->actions.push_back(parseOrThrow(a.expression, where));
            checkSources(m_report, cb->actions.back(), where);
            if (a.kind == BandAction::SetText) {
                const ReportItem *target = m_report.item(a.item);
                if (!target || target->kind != ItemKind::Label)
                    throw ReportError(QStringLiteral("%1: no existe el texto \"%2\"").arg(where, a.item));
            }
        }
        if (b.type == BandType::GroupHeader) {
            cb->group = parseOrThrow(b.groupExpression, where);
            checkSources(m_report, cb->group, where);
        }
        if (b.type == BandType::SubDetail) {
            cb->source = m_report.dataSource(b.dataSet);
            if (!cb->source)
                throw ReportError(QStringLiteral("No existe el conjunto de datos \"%1\" de la banda \"%2\"")
                                      .arg(b.dataSet, b.name));
        }
        for (ReportItem &i : b.items) {
            auto ci = std::make_unique<CompiledItem>();
            ci->item = &i;
            const QString itemWhere = QStringLiteral("Elemento \"%1\"").arg(i.name);
            ci->condition = parseOrThrow(i.printCondition, itemWhere);
            checkSources(m_report, ci->condition, itemWhere);
            if (i.kind == ItemKind::Expression) {
                ci->expr = parseOrThrow(i.expression, itemWhere);
                ci->exprText = i.expression;
                checkSources(m_report, ci->expr, itemWhere);
            }
            if ((i.kind == ItemKind::Field || i.kind == ItemKind::Image) && !i.dataSet.isEmpty()
                && !m_report.dataSource(i.dataSet))
                throw ReportError(QStringLiteral("No existe el conjunto de datos \"%1\" del elemento \"%2\"")
                                      .arg(i.dataSet, i.name));
            cb->items.push_back(std::move(ci));
        }
        m_bands.push_back(std::move(cb));
    }
    for (auto &cb : m_bands) {
        const Band &b = *cb->band;
        if (b.type == BandType::GroupHeader) {
            m_groups.push_back(cb.get());
            if (!b.footerBand.isEmpty()) {
                for (auto &other : m_bands)
                    if (other->band->name.compare(b.footerBand, Qt::CaseInsensitive) == 0)
                        cb->footer = other.get();
                if (!cb->footer)
                    throw ReportError(QStringLiteral("No existe el pie de grupo \"%1\" de la banda \"%2\"")
                                          .arg(b.footerBand, b.name));
            }
        }
        if (b.type == BandType::Child) {
            bool found = false;
            for (auto &other : m_bands) {
                if (other->band->name.compare(b.parentBand, Qt::CaseInsensitive) == 0) {
                    other->children.push_back(cb.get());
                    found = true;
                }
            }
            if (!found)
                throw ReportError(QStringLiteral("No existe la banda \"%1\" de la banda hija \"%2\"")
                                      .arg(b.parentBand, b.name));
        }
    }
    // A child band must lead back to a band that is no child.
    for (auto &cb : m_bands) {
        const Band *b = cb->band;
        for (size_t steps = 0; b && b->type == BandType::Child; ++steps) {
            if (steps > m_bands.size())
                throw ReportError(QStringLiteral("La banda hija \"%1\" depende de sí misma").arg(cb->band->name));
            b = m_report.band(b->parentBand);
        }
    }
    for (auto &cb : m_bands)
        for (auto &ci : cb->items)
            registerSums(cb.get(), ci->expr, ci->item->mask);
    if (CompiledBand *f = find(BandType::PageFooter))
        markPageSums(f);
    for (CompiledBand *g : m_groups)
        if (g->footer)
            collectFooterFields(*g->footer);
}

void ReportRun::registerSums(CompiledBand *cb, const Expression &e, const QString &mask)
{
    const std::optional<int> decimals = maskDecimals(mask);
    const std::optional<int> negativeDecimals = maskDecimals(mask, true);
    for (int i = 0; i < e.sumCount(); ++i) {
        Accumulator a;
        a.decimals = decimals.value_or(-1);
        a.negativeDecimals = negativeDecimals.value_or(-1);
        a.expr = &e;
        a.index = i;
        a.band = cb;
        // A sum over fields of a sub-detail source counts that source's records.
        for (auto &other : m_bands) {
            if (other->band->type != BandType::SubDetail)
                continue;
            const QString prefix = other->band->dataSet.toLower() + u'.';
            for (const QString &ref : e.fieldReferences())
                if (ref.startsWith(prefix))
                    a.scope = other->source;
        }
        m_accumulators.push_back(a);
    }
}

// The sums of the page footer (and of its child bands) count what their page shows.
void ReportRun::markPageSums(CompiledBand *cb)
{
    for (Accumulator &a : m_accumulators)
        if (a.band == cb)
            a.perPage = true;
    for (CompiledBand *child : cb->children)
        markPageSums(child);
}

void ReportRun::collectFooterFields(const CompiledBand &cb)
{
    for (const auto &ci : cb.items) {
        if (ci->item->kind == ItemKind::Field && isMasterRef(ci->item->dataSet)) {
            m_footerFields.insert(ci->item->field.toLower());
            if (ci->item->mask.isEmpty())
                m_footerTexts.insert(ci->item->field.toLower());
        }
        for (const QString &ref : ci->expr.fieldReferences()) {
            const qsizetype dot = ref.indexOf(u'.');
            if (dot < 0)
                m_footerFields.insert(ref);
            else if (isMasterRef(ref.left(dot)))
                m_footerFields.insert(ref.mid(dot + 1));
        }
    }
    for (const CompiledBand *child : cb.children)
        collectFooterFields(*child);
}

CompiledBand *ReportRun::find(BandType type)
{
    for (auto &cb : m_bands)
        if (cb->band->type == type)
            return cb.get();
    return nullptr;
}

void ReportRun::accumulate(ReportDataSource *scope, bool perPage)
{
    for (Accumulator &a : m_accumulators) {
        if (a.scope != scope || a.perPage != perPage)
            continue;
        const QVariant v = a.expr->sumArgument(a.index, *this);
        if (v.isNull())
            continue;
        const double x = v.toDouble();
        const int decimals = x < 0 ? a.negativeDecimals : a.decimals;
        a.value += decimals >= 0 ? roundAsFormatted(x, decimals) : x;
    }
}

void ReportRun::resetSums(CompiledBand *cb)
{
    for (Accumulator &a : m_accumulators)
        if (a.band == cb)
            a.value = 0;
    for (CompiledBand *child : cb->children)
        resetSums(child);
}

Snapshot ReportRun::takeSnapshot()
{
    Snapshot s;
    if (!m_master)
        return s;
    if (m_snapshotFields.size() != size_t(m_footerFields.size())) {
        m_snapshotFields.clear();
        for (const QString &f : std::as_const(m_footerFields))
            m_snapshotFields.emplace_back(f, m_master->hasField(f));
    }
    for (const auto &[f, has] : m_snapshotFields) {
        if (!has) {
            // A calculated field of the master is kept as it stood too.
            const CompiledCalc *c = calcField(m_report.masterDataSet, f);
            if (c && c->field->dataSet.compare(m_report.masterDataSet, Qt::CaseInsensitive) == 0) {
                const QVariant v = calcValue(*c);
                s.values.insert(f, v);
                s.texts.insert(f, reportPlainText(v));
            }
            continue;
        }
        s.values.insert(f, m_master->value(f));
        // Only a footer's field without a mask prints the source's text.
        if (m_footerTexts.contains(f))
            s.texts.insert(f, m_master->displayText(f));
    }
    return s;
}

QString ReportRun::itemText(CompiledItem &ci, bool *words)
{
    bool dummy = false;
    bool &isWords = words ? *words : dummy;
    isWords = false;
    const ReportItem &i = *ci.item;
    const auto text = [&](const QVariant &v) { return i.mask.isEmpty() && v.typeId() == QMetaType::QString; };
    switch (i.kind) {
    case ItemKind::Label:
        isWords = true;
        return i.text;
    case ItemKind::Field: {
        if (m_snapshot && isMasterRef(i.dataSet)) {
            const QString key = i.field.toLower();
            if (m_snapshot->values.contains(key)) {
                isWords = text(m_snapshot->values.value(key));
                return i.mask.isEmpty() ? m_snapshot->texts.value(key)
                                        : formatWithMask(i.mask, m_snapshot->values.value(key));
            }
        }
        if (!ci.resolved || ci.resolvedField != i.field || ci.resolvedDataSet != i.dataSet) {
            // The report's calculated fields and sources stay the same for
            // the whole run.
            ci.resolved = true;
            ci.resolvedField = i.field;
            ci.resolvedDataSet = i.dataSet;
            ci.calc = calcField(i.dataSet, i.field);
            ci.source = i.dataSet.isEmpty() ? nullptr : m_report.dataSource(i.dataSet);
            if (!ci.source) {
                // A bare name: the master first, then any source that has the field.
                if (m_master && m_master->hasField(i.field))
                    ci.source = m_master;
                else
                    for (const QString &name : m_report.dataSourceNames())
                        if (ReportDataSource *s = m_report.dataSource(name); s->hasField(i.field)) {
                            ci.source = s;
                            break;
                        }
            }
        }
        if (const CompiledCalc *c = ci.calc) {
            const QVariant v = calcValue(*c);
            isWords = text(v);
            return i.mask.isEmpty() ? reportPlainText(v) : formatWithMask(i.mask, v);
        }
        const ReportDataSource *source = ci.source;
        if (!source || source->eof())
            return {};
        if (i.mask.isEmpty()) {
            isWords = text(source->value(i.field));
            return source->displayText(i.field);
        }
        return formatWithMask(i.mask, source->value(i.field));
    }
    case ItemKind::Expression: {
        if (ci.exprText != i.expression) { // changed by a hook since the run started
            ci.expr = parseOrThrow(i.expression, QStringLiteral("Elemento \"%1\"").arg(i.name));
            ci.exprText = i.expression;
        }
        const QVariant v = ci.expr.evaluate(*this);
        if (v.typeId() == QMetaType::QString) {
            isWords = true;
            return v.toString();
        }
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
        return formatWithMask(i.mask, v);
    }
    case ItemKind::SystemData:
        switch (i.systemData) {
        case SystemDataKind::Date:
            return formatDateMask(i.mask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : i.mask, m_now);
        case SystemDataKind::Time:
            return formatDateMask(i.mask.isEmpty() ? QStringLiteral("hh:nn:ss") : i.mask, m_now);
        case SystemDataKind::DateTime:
            return formatDateMask(i.mask.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : i.mask, m_now);
        case SystemDataKind::PageNumber:
            return i.mask.isEmpty() ? QString::number(m_pageNumber) : formatWithMask(i.mask, double(m_pageNumber));
        case SystemDataKind::PageCount:
            return pageCountMark(i.mask);
        }
        return {};
    default:
        return {};
    }
}

QString ReportRun::fitToWidth(CompiledItem &ci, const QString &text) const
{
    if (text.isEmpty())
        return text;
    const double width = ci.item->rect.width();
    if (ci.fitted && ci.fitted->width == width && ci.fitted->text == text)
        return ci.fitted->fitted;
    QString fit = fitText(ci, text);
    ci.fitted = CompiledItem::Fit{text, width, fit};
    return fit;
}

QString ReportRun::fitText(CompiledItem &ci, const QString &text) const
{
    if (!ci.metrics)
        ci.metrics.emplace(ci.item->font.toQFont(), &textMeasureDevice());
    const double width = ci.item->rect.width() * textMeasureDotsPerMm;
    // Cut with an ellipsis, so that the reader sees the text goes on; each
    // line of a text with line breaks on its own.
    if (!text.contains(u'\n'))
        return ci.metrics->horizontalAdvance(text) <= width ? text
                                                            : ci.metrics->elidedText(text, Qt::ElideRight, width);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (ci.metrics->horizontalAdvance(line) > width)
            line = ci.metrics->elidedText(line, Qt::ElideRight, width);
    return lines.join(u'\n');
}

bool ReportRun::printBand(CompiledBand *cb, bool pageFooter)
{
    Band &b = *cb->band;
    if (!b.enabled)
        return false;
    if (!m_pageOpen)
        startPage();
    if (!cb->condition.isEmpty() && !expressionTruth(cb->condition.evaluate(*this)))
        return false;
    if (m_report.beforePrint && !m_report.beforePrint(m_report, b))
        return false;
    for (size_t a = 0; a < cb->actions.size(); ++a) {
        const BandAction &action = b.actions[qsizetype(a)];
        const QVariant v = cb->actions[a].evaluate(*this);
        if (action.kind == BandAction::Hide) {
            if (expressionTruth(v))
                return false;
        } else if (ReportItem *target = m_report.item(action.item)) {
            target->text = v.typeId() == QMetaType::QString ? v.toString() : reportPlainText(v);
        }
    }

    std::vector<Placed> placed;
    double height = b.height;
    auto layout = [&] {
        placed.clear();
        height = b.height;
        bool grew = false;
        for (auto &ci : cb->items) {
            const ReportItem &i = *ci->item;
            if (!i.visible)
                continue;
            if (!ci->condition.isEmpty() && !expressionTruth(ci->condition.evaluate(*this)))
                continue;
            bool words = false;
            Placed p{ci.get(), itemText(*ci, &words), i.rect};
            const bool textual = i.kind == ItemKind::Label || i.kind == ItemKind::Field
                || i.kind == ItemKind::Expression || i.kind == ItemKind::SystemData;
            // A one-line text keeps to its column instead of printing over the next one.
            if (textual && words && !i.autoSize && !i.wordWrap)
                p.text = fitToWidth(*ci, p.text);
            if (textual && i.wordWrap) {
                // A wrapped text takes the lines it needs, and its row with it.
                const double need = layoutText(i.font, p.text, i.rect.width(), true).height();
                if (need > i.rect.height() + 1e-6) {
                    p.rect.setHeight(need);
                    grew = true;
                }
            } else if (textual && i.autoSize) {
                const double need = measureText(i.font, p.text, i.rect.width(), false).width();
                if (need > i.rect.width()) {
                    const double grow = need - i.rect.width();
                    if (i.alignment & Qt::AlignRight)
                        p.rect.setLeft(p.rect.left() - grow);
                    else if (i.alignment & Qt::AlignHCenter)
                        p.rect.adjust(-grow / 2, 0, grow / 2, 0);
                    else
                        p.rect.setWidth(need);
                }
            }
            if (textual && i.autoSize)
                height = std::max(height, p.rect.bottom());
            placed.push_back(p);
        }
        if (grew)
            height = std::max(height, pushDownBelowGrown(placed));
    };
    layout();

    const double limit = m_out.page.pageSize().height() - m_out.page.bottomMargin
        - [&] {
              CompiledBand *f = find(BandType::PageFooter);
              return f && f->band->enabled ? f->band->height : 0.0;
          }();
    if (!pageFooter && !m_inPageFrame && m_bodyOnPage && m_cursor + height > limit + 1e-6) {
        endPage(false);
        startPage();
        layout(); // the page number and page-dependent texts changed
    }
    // A record counts in the page footer of the page its band lands on.
    if (!pageFooter && b.type == BandType::Detail)
        accumulate(nullptr, true);
    else if (!pageFooter && b.type == BandType::SubDetail)
        accumulate(cb->source, true);

    PreparedPage &page = m_page;
    const double top = m_cursor;
    const double left = m_content.left();
    for (const Placed &p : placed) {
        const ReportItem &i = *p.ci->item;
        PageItem out;
        out.rect = p.rect.translated(left, top);
        out.itemName = i.name;
        out.bandName = b.name;
        switch (i.kind) {
        case ItemKind::Label: case ItemKind::Field: case ItemKind::Expression: case ItemKind::SystemData:
            if (p.text.isEmpty())
                continue;
            out.kind = PageItem::Text;
            out.text = p.text;
            out.font = i.font;
            out.color = i.color;
            out.alignment = i.alignment;
            out.wordWrap = i.wordWrap;
            break;
        case ItemKind::Image: {
            out.kind = PageItem::Image;
            if (!i.image.isNull()) {
                out.image = i.image;
            } else {
                const QVariant v = m_report.currentValue(i.dataSet, i.field);
                out.image = QImage::fromData(v.toByteArray());
            }
            if (out.image.isNull())
                continue;
            break;
        }
        case ItemKind::Shape:
            out.kind = PageItem::Rect;
            out.penWidth = i.penWidth;
            out.color = i.color;
            break;
        case ItemKind::Line:
            out.kind = PageItem::Line;
            out.penWidth = i.penWidth;
            out.color = i.color;
            out.rect = i.lineOrientation == Qt::Horizontal
                ? QRectF(out.rect.left(), out.rect.top(), out.rect.width(), 0)
                : QRectF(out.rect.left(), out.rect.top(), 0, out.rect.height());
            break;
        }
        page.items.append(out);
        if (i.frame.any()) {
            const QRectF r = p.rect.translated(left, top);
            auto frameLine = [&](QPointF a, QPointF z) {
                PageItem l;
                l.kind = PageItem::Line;
                l.rect = QRectF(a, z);
                l.penWidth = i.frame.width;
                l.color = i.color;
                l.itemName = i.name;
                l.bandName = b.name;
                page.items.append(l);
            };
            if (i.frame.top) frameLine(r.topLeft(), r.topRight());
            if (i.frame.bottom) frameLine(r.bottomLeft(), r.bottomRight());
            if (i.frame.left) frameLine(r.topLeft(), r.bottomLeft());
            if (i.frame.right) frameLine(r.topRight(), r.bottomRight());
        }
    }
    if (b.frame.any()) {
        const QRectF r(left, top, m_content.width(), height);
        auto frameLine = [&](QPointF a, QPointF z) {
            PageItem l;
            l.kind = PageItem::Line;
            l.rect = QRectF(a, z);
            l.penWidth = b.frame.width;
            l.bandName = b.name;
            page.items.append(l);
        };
        if (b.frame.top) frameLine(r.topLeft(), r.topRight());
        if (b.frame.bottom) frameLine(r.bottomLeft(), r.bottomRight());
        if (b.frame.left) frameLine(r.topLeft(), r.bottomLeft());
        if (b.frame.right) frameLine(r.topRight(), r.bottomRight());
    }
    page.m_bands << b.name;
    m_cursor = top + height;
    if (!m_inPageFrame && !pageFooter)
        m_bodyOnPage = true;

    for (CompiledBand *child : cb->children)
        printBand(child, pageFooter);
    return true;
}

void ReportRun::startPage()
{
    flushPage();
    m_page.size = m_out.page.pageSize();
    m_pageStarted = true;
    ++m_pageNumber;
    m_pageOpen = true;
    m_bodyOnPage = false;
    m_cursor = m_content.top();
    m_inPageFrame = true;
    // A page header reads the record that opens the page, even when a group
    // footer (which reads the group's last record) moved the report on.
    const Snapshot *footerRecord = m_snapshot;
    m_snapshot = nullptr;
    if (CompiledBand *h = find(BandType::PageHeader); h && (m_pageNumber > 1 || h->band->printOnFirstPage))
        printBand(h);
    if (m_pageNumber == 1)
        if (CompiledBand *t = find(BandType::Title))
            printBand(t);
    if (CompiledBand *c = find(BandType::ColumnHeader))
        printBand(c);
    m_inPageFrame = false;
    m_snapshot = footerRecord;
}

void ReportRun::endPage(bool last)
{
    if (!m_pageOpen)
        return;
    CompiledBand *f = find(BandType::PageFooter);
    if (f && f->band->enabled && (!last || f->band->printOnLastPage)) {
        m_cursor = m_out.page.pageSize().height() - m_out.page.bottomMargin - f->band->height;
        m_inPageFrame = true;
        printBand(f, true);
        m_inPageFrame = false;
    }
    if (f)
        resetSums(f);
    m_pageOpen = false;
}

void ReportRun::endGroups(int fromLevel, const Snapshot &last)
{
    m_snapshot = &last;
    for (int level = int(m_groups.size()) - 1; level >= fromLevel; --level) {
        CompiledBand *g = m_groups[size_t(level)];
        if (!g->band->enabled || !g->footer)
            continue;
        printBand(g->footer);
        resetSums(g->footer);
    }
    m_snapshot = nullptr;
}

void ReportRun::printDetailPass()
{
    accumulate(nullptr, false);
    if (CompiledBand *d = find(BandType::Detail))
        printBand(d);
    for (auto &cb : m_bands) {
        if (cb->band->type != BandType::SubDetail)
            continue;
        for (cb->source->first(); !cb->source->eof(); cb->source->next()) {
            accumulate(cb->source, false);
            printBand(cb.get());
        }
    }
}

bool ReportRun::begin()
{
    if (m_report.onStart)
        m_report.onStart(m_report);
    compile();
    m_out.title = m_report.title;
    m_out.page = m_report.page;
    m_content = m_report.page.contentRect();

    if (!m_report.masterDataSet.isEmpty()) {
        m_master = m_report.dataSource(m_report.masterDataSet);
        if (!m_master)
            throw ReportError(QStringLiteral("No existe el conjunto de datos \"%1\" del informe")
                                  .arg(m_report.masterDataSet));
        m_master->first();
        if (m_master->eof() && !m_report.printIfEmpty)
            return false;
    }

    startPage();
    if (!m_master)
        printDetailPass();
    return true;
}

bool ReportRun::step()
{
    if (m_drain == Drain::NotYet && !m_out.pages.isEmpty())
        m_drain = Drain::Going;
    if (m_drain == Drain::Going) {
        // The first page is out: the sources let go of their data before
        // the rest is laid out, a part a step, so that a preview stays
        // responsive meanwhile.
        bool left = false;
        for (const QString &name : m_report.dataSourceNames())
            if (ReportDataSource *s = m_report.dataSource(name)) {
                left = s->drain(m_drainRows) || left;
                m_startOver = s->startedOver() || m_startOver;
            }
        // Pages laid out from rows another state replaced are no longer
        // the report's: its owner runs it again from the first page.
        if (m_startOver)
            return true;
        if (left)
            return true;
        m_drain = Drain::Over;
    }
    const int pages = m_out.pages.size();
    while (m_master && !m_master->eof() && m_out.pages.size() == pages) {
        std::vector<QVariant> keys;
        for (CompiledBand *g : m_groups)
            keys.push_back(g->band->enabled ? g->group.evaluate(*this) : QVariant());
        int changed = m_firstRecord ? 0 : -1;
        if (!m_firstRecord) {
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!(keys[i] == m_previousKeys[i]) || keys[i].isNull() != m_previousKeys[i].isNull()) {
                    changed = int(i);
                    break;
                }
            }
            if (changed >= 0)
                endGroups(changed, m_last);
        }
        if (changed >= 0)
            for (size_t i = size_t(changed); i < m_groups.size(); ++i)
                printBand(m_groups[i]);
        printDetailPass();
        m_previousKeys = std::move(keys);
        if (!m_groups.empty())
            m_last = takeSnapshot();
        m_master->next();
        m_firstRecord = false;
        // The source read its rows again while it moved on (see
        // ReportDataSource::startedOver): the pages laid out are of rows
        // another state replaced.
        if (m_master->startedOver()) {
            m_startOver = true;
            return true;
        }
    }
    if (m_master && !m_master->eof())
        return true;
    if (m_master && !m_firstRecord)
        endGroups(0, m_last);
    if (CompiledBand *s = find(BandType::Summary))
        printBand(s);
    endPage(true);
    flushPage();
    return false;
}

void ReportRun::flushPage()
{
    if (!m_pageStarted)
        return;
    m_out.pages.append(m_page);
    m_page = PreparedPage();
    m_pageStarted = false;
}

} // namespace

namespace {

// Every source is left on the record the run found it on, however the run
// ends. A detail goes back only once its master is back, hence the passes
// until nothing moves.
struct Restore {
    std::vector<ReportDataSource *> sources;
    explicit Restore(Report &report)
    {
        for (const QString &name : report.dataSourceNames()) {
            ReportDataSource *s = report.dataSource(name);
            if (std::find(sources.begin(), sources.end(), s) != sources.end())
                continue; // one source under two names
            s->beginRun();
            sources.push_back(s);
        }
    }
    ~Restore()
    {
        for (size_t pass = 0; pass <= sources.size(); ++pass) {
            bool moved = false;
            for (ReportDataSource *s : sources) {
                try {
                    moved = s->endRun() || moved;
                } catch (...) {
                    // Nothing to tell from here: the source stays where it is.
                }
            }
            if (!moved)
                break;
        }
    }
};

} // namespace

PreparedReport prepareReport(Report &report, const PrepareOptions &options)
{
    Restore restore(report);
    std::optional<ReportRun> run(std::in_place, report, options);
    bool more = run->begin();
    while (more) {
        more = run->step();
        if (run->startOver()) {
            run.emplace(report, options);
            more = run->begin();
        }
    }
    return run->output();
}

struct ReportPreparer::Private {
    Private(Report &r, const PrepareOptions &o) : report(r), options(o), restore(r), run(std::in_place, r, o) {}
    Report &report;
    PrepareOptions options;
    Restore restore;
    std::optional<ReportRun> run;
    bool started = false;
    bool finished = false;
    int restarts = 0;   // runs begun again from the first page
};

ReportPreparer::ReportPreparer(Report &report, const PrepareOptions &options)
    : d(std::make_unique<Private>(report, options))
{
}

ReportPreparer::~ReportPreparer() = default;

bool ReportPreparer::step()
{
    if (d->finished)
        return false;
    try {
        bool more = d->started ? d->run->step() : d->run->begin();
        d->started = true;
        if (d->run->startOver()) {
            d->run.emplace(d->report, d->options);
            ++d->restarts;
            more = d->run->begin();
        }
        d->finished = !more;
    } catch (...) {
        d->finished = true;
        throw;
    }
    return !d->finished;
}

bool ReportPreparer::finished() const { return d->finished; }

bool ReportPreparer::draining() const { return !d->finished && d->run->draining(); }

int ReportPreparer::restarts() const { return d->restarts; }

const PreparedReport &ReportPreparer::pages() const { return d->run->output(); }

QSizeF measureText(const ItemFont &font, const QString &text, double widthMm, bool wrap)
{
    const TextLayout layout = layoutText(font, text, widthMm, wrap);
    return QSizeF(layout.width(), layout.height());
}

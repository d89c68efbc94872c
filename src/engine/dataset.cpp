// The dataset cursor: moves over a window of rows read around the current
// key, the edit buffer and its post / cancel / delete with error events,
// calculated and lookup fields, and the held-back notifications.
#include "dataset.h"

#include "dataset_p.h"
#include "database.h"
#include "lockwait.h"
#include "recordlock.h"
#include "session.h"
#include "storage_p.h"

namespace engine {

namespace {

// When the cursor passes either end of the window, stepForward and stepBack fetch this many rows
// in one read, so walking 100 rows costs about four reads instead of a hundred; last() also reads
// this many so stepping back from the end is cheap.
constexpr int Block = 32;        // rows read per step beyond the window
// The window is trimmed on its far side. Growing forward drops rows from the front and shifts pos
// by the same amount. Growing backward cuts rows off the back. For example, 256 rows plus 32 new
// ones drop 32.
constexpr int MaxWindow = 256;   // rows kept around the cursor

// Splits a semicolon-separated field list, trimming spaces and skipping empty parts, so "Name;
// City;" gives two names and an empty string gives none.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

// Gives one entry per key field. A QVariantList is taken as it is. A QStringList is spread into
// separate strings only when more than one field is expected; with exactly one field it stays a
// single value. Anything else becomes a one-element list.
QVariantList toList(const QVariant &values, int expected)
{
    if (values.typeId() == QMetaType::QVariantList)
        return values.toList();
    if (values.typeId() == QMetaType::QStringList && expected != 1) {
        QVariantList out;
        for (const QString &s : values.toStringList())
            out << s;
        return out;
    }
    return {values};
}

} // namespace

// Runs one calculation step and reports whether it finished. Any std::exception is swallowed and
// turned into false, so the caller can go on with the next item; other exception types still
// propagate.
bool calcItem(const std::function<void()> &item)
{
    try {
        item();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// No source is created here; open() makes it, and until then source() throws NotOpen.
Dataset::Dataset(QObject *parent) : QObject(parent), m_d(std::make_unique<Private>()) {}

// A record lock still held by an unfinished edit is handed back to the source. Neither post nor
// cancel is run, so unposted buffer values are dropped.
Dataset::~Dataset()
{
    if (m_d->lockedId && m_d->source)
        m_d->source->unlock(m_d->lockedId, this);
}

// Every call that needs the open cursor source passes through here, so using a closed dataset
// raises NotOpen with the dataset's name.
CursorSource *Dataset::source() const
{
    if (!m_d->source)
        throw EngineError(NotOpen, name());
    return m_d->source.get();
}

// Opening ---------------------------------------------------------------------

void Dataset::open()
{
    if (isActive())
        return;
    // The source is created before anything is cleared, so if this throws, the old field list is
    // left untouched.
    std::unique_ptr<CursorSource> src = createSource();
    // Display settings made on the fields of an earlier opening are kept,
    // as persistent fields keep theirs.
    QHash<QString, FieldDef> previous;
    // Keyed by lower-cased name, so carrying settings over below ignores case.
    for (const auto &f : m_fields)
        previous.insert(f->name().toLower(), f->def());
    m_fields.clear();
    m_d->fieldsByName.clear();
    // The name caches hold indexes into the old field list, so they are emptied before the new
    // fields are made.
    m_d->nameSlots.fill({});
    m_d->sourceIndex.clear();
    QList<FieldDef> defs = src->fieldDefs();
    // Copies display settings only. An AutoInc field stays read-only whatever the other definition
    // says, and a default value is taken only when one was given.
    auto takeDisplay = [](FieldDef &to, const FieldDef &from) {
        to.displayLabel = from.displayLabel;
        to.displayFormat = from.displayFormat;
        to.editFormat = from.editFormat;
        to.visible = from.visible;
        to.readOnly = from.readOnly || to.type == FieldType::AutoInc;
        if (from.defaultValue.isValid())
            to.defaultValue = from.defaultValue;
    };
    // Fields given to addField merge into the source's list by case-insensitive name. For a stored
    // field matching a stored field, only display settings are taken; otherwise the added
    // definition replaces the source's one wholesale. An added calculated or lookup field with no
    // match is appended, while an added stored field with no match is dropped.
    for (const FieldDef &extra : m_d->extraFields) {
        bool replaced = false;
        for (FieldDef &f : defs)
            if (f.name.compare(extra.name, Qt::CaseInsensitive) == 0) {
                if (f.isStored() && extra.isStored())
                    takeDisplay(f, extra);  // settings for a stored field
                else
                    f = extra;
                replaced = true;
            }
        if (!replaced && !extra.isStored())
            defs << extra;
    }
    // Settings from the previous opening win over both, but only when the field's kind is the same
    // as before.
    for (FieldDef &f : defs) {
        auto it = previous.constFind(f.name.toLower());
        if (it != previous.constEnd() && it->kind == f.kind)
            takeDisplay(f, *it);
    }
    // sourceIndex maps each field to its column in the source's row values, or to -1 for a
    // computed field. For example, fields A (stored), C (calculated), B (stored) give 0, -1, 1.
    int storedIdx = 0;
    m_d->hasComputed = false;
    for (const FieldDef &f : defs) {
        m_fields.push_back(std::make_unique<Field>(this, f, int(m_fields.size())));
        if (f.isStored())
            m_d->sourceIndex << storedIdx++;
        else {
            m_d->sourceIndex << -1;
            m_d->hasComputed = true;
        }
    }
    m_d->source = std::move(src);
    m_d->computed = QVariantList(int(m_fields.size()));
    // The state is set before sourceOpened and firstInternal run. If either throws, the source is
    // dropped and the state goes back to Inactive before the exception passes on; the new field
    // list is kept.
    m_state = DatasetState::Browse;
    try {
        sourceOpened();
        firstInternal();
    } catch (...) {
        m_d->source.reset();
        m_state = DatasetState::Inactive;
        throw;
    }
    // afterOpen runs once the first row has been read, before observers hear of the state change.
    if (afterOpen)
        afterOpen(*this);
    notifyStateChanged();
    notifyDataChanged();
}

void Dataset::close()
{
    if (!isActive())
        return;
    // A pending edit is cancelled, never posted, when the dataset closes.
    if (isEditing())
        cancel();
    if (beforeClose)
        beforeClose(*this);
    sourceClosing();
    // The lock is released while the source still exists, because unlocking goes through the
    // source.
    releaseLock();
    m_d->source.reset();
    m_d->window.clear();
    m_d->pos = -1;
    m_d->buffer.clear();
    m_state = DatasetState::Inactive;
    // An inactive dataset counts as both at the start and at the end.
    m_bof = m_eof = true;
    m_modified = false;
    notifyStateChanged();
    notifyDataChanged();
}

// Fields ----------------------------------------------------------------------

void Dataset::addField(const FieldDef &def)
{
    // A second definition with the same name (case-insensitive) replaces the first. Changes take
    // effect at the next open().
    for (FieldDef &f : m_d->extraFields)
        if (f.name.compare(def.name, Qt::CaseInsensitive) == 0) {
            f = def;
            return;
        }
    m_d->extraFields << def;
}

Field *Dataset::findField(const QString &name) const
{
    // Routines ask for the same few names row after row: each spelling is
    // looked for among the fields once.
    Private::NameSlot &slot =
        m_d->nameSlots[(reinterpret_cast<quintptr>(name.constData()) >> 4) % m_d->nameSlots.size()];
    // A slot hit needs the very same string data pointer and length, so only the same QString or a
    // shared copy of it hits; an equal string held elsewhere goes on to the hash. The slot keeps a
    // copy of the string, so its data stays allocated and cannot be reused by another string while
    // cached. Two names falling on the same slot evict each other.
    if (slot.field >= 0 && slot.name.constData() == name.constData() && slot.name.size() == name.size())
        return m_fields[size_t(slot.field)].get();
    // fieldsByName is keyed by the spelling as given, case included, so "NAME" and "name" each get
    // their own entry after their first search.
    const auto known = m_d->fieldsByName.constFind(name);
    if (known != m_d->fieldsByName.constEnd()) {
        slot = {name, *known};
        return m_fields[size_t(*known)].get();
    }
    // Linear case-insensitive search. A miss is not remembered, so an unknown name is searched
    // again on every call.
    for (const auto &f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) {
            m_d->fieldsByName.insert(name, f->index());
            slot = {name, f->index()};
            return f.get();
        }
    return nullptr;
}

Field &Dataset::fieldByName(const QString &fieldName) const
{
    if (Field *f = findField(fieldName))
        return *f;
    // Raises FieldNotFound naming both the dataset and the field, where findField would return
    // null.
    throw EngineError(FieldNotFound, QStringLiteral("%1 no tiene el campo %2.").arg(name(), fieldName));
}

QVariant Dataset::fieldValues(const QString &fieldNames) const
{
    // One name gives a plain value. Two or more give a QVariantList in the given order, so "A;B"
    // gives [A, B]. An empty name list gives an empty list.
    const QStringList names = splitNames(fieldNames);
    if (names.size() == 1)
        return fieldByName(names.first()).value();
    QVariantList out;
    for (const QString &n : names)
        out << fieldByName(n).value();
    return out;
}

void Dataset::setLookupSource(const QString &lookupDatasetName, Dataset *source)
{
    // Keyed lower-cased, matching the lookup in computeFor. On an active dataset, the lookup
    // fields are marked for recalculation and observers are told, since their values may now
    // differ.
    m_d->lookupSources.insert(lookupDatasetName.toLower(), source);
    if (isActive()) {
        calcActive();
        notifyDataChanged();
    }
}

// Moves -----------------------------------------------------------------------

void Dataset::checkActive() const
{
    if (!isActive())
        throw EngineError(NotOpen, name());
}

void Dataset::setWindow(const QList<Row> &rows, int pos)
{
    // Replaces the whole window; an empty row list leaves no current record (pos -1). The source
    // version is recorded so ensureFresh can tell when the window has gone stale.
    m_d->window.assign(rows.begin(), rows.end());
    m_d->pos = rows.isEmpty() ? -1 : pos;
    m_d->windowVersion = m_d->source->version();
}

void Dataset::firstInternal()
{
    m_d->lostCurrent = false;   // put on a record on purpose
    // One row: a loop reads on in blocks, a grid reads its own page.
    setWindow(m_d->source->first(1), 0);
    // The start flag is set even when a row was found; the end flag is set only when the table is
    // empty.
    m_bof = true;
    m_eof = m_d->pos < 0;
    calcActive();
}

namespace {

qint64 currentIdOf(const Dataset::Private &p)
{
    // 0 stands for no current record.
    return p.pos >= 0 ? p.window[p.pos].id : 0;
}

EngineError deletedByOther(const Dataset::Private &p)
{
    return EngineError(RecordNotFound, QStringLiteral("Otro usuario ha borrado el registro de la tabla %1.")
                                           .arg(tableLabel(p.source->tableName())),
                       p.source->tableName());
}

// The cursor moved on from a deleted record by a re-read (in this call or an
// earlier read, such as a check for an empty table) and not moved since.
bool movedOnFromDeleted(Dataset::Private &p)
{
    // True only when the cursor still stands on the row it was moved to after the loss; a move
    // elsewhere changes the id and so the answer. The flag is cleared either way, so each loss
    // causes at most one refusal.
    const bool moved = p.lostCurrent && currentIdOf(p) == p.lostAt;
    p.lostCurrent = false;
    return moved;
}

} // namespace

// An edit or a delete must never fall on the record that followed the one
// another user deleted. It is refused as any refusal of a changed record
// ends: the records read again, the cursor standing where the re-read puts
// it and the observers told, so that the window shows where it now is; then
// RecordNotFound is raised, and the next edit or delete acts on that record.
void Dataset::refuseDeleted()
{
    refreshAfterRefusal();
    throw deletedByOther(*m_d);
}

void Dataset::ensureFresh()
{
    CursorSource *src = source();
    // When the source reports a different version than the one the window was read at, the window
    // is rebuilt around the current record.
    if (m_d->windowVersion == src->version())
        return;
    // With no current record (for example, the table was empty), the first row is read; if one has
    // appeared, the dataset is no longer at either end.
    if (m_d->pos < 0) {
        setWindow(src->first(1), 0);
        if (m_d->pos >= 0)
            m_bof = m_eof = false;
        calcActive();
        return;
    }
    // Taken as a copy because setWindow replaces the vector it lives in.
    const Row current = m_d->window[m_d->pos];
    // The window shrinks to the one current row, re-read by id, so stale neighbours are dropped;
    // later steps read whole blocks again.
    if (std::optional<Row> fresh = src->fetch(current.id)) {
        setWindow({*fresh}, 0);
    } else {
        // The record went away: stand on the one that followed it, and
        // remember that the cursor moved without being asked to.
        QList<Row> next = src->after(current, 1);
        // When the deleted row was the last one, the cursor goes to the new last row with the end
        // flag set. For example, with row 10 of 10 gone, it stands on row 9 at the end.
        if (next.isEmpty()) {
            next = src->last(1);
            if (!next.isEmpty())
                m_eof = true;
        }
        setWindow(next, 0);
        if (m_d->pos < 0)
            m_bof = m_eof = true;
        m_d->lostCurrent = true;
        // lostAt is the row the cursor was moved onto, so movedOnFromDeleted can tell whether the
        // user has moved since.
        m_d->lostAt = currentIdOf(*m_d);
    }
    calcActive();
}

bool Dataset::stepForward()
{
    ensureFresh();
    if (m_d->pos < 0)
        return false;
    // At the window's end, the next block is read after the last row held; only an empty block
    // means the end of data.
    if (m_d->pos + 1 >= int(m_d->window.size())) {
        const QList<Row> more = m_d->source->after(m_d->window.back(), Block);
        if (more.isEmpty())
            return false;
        m_d->window.insert(m_d->window.end(), more.begin(), more.end());
        // Trimming the front shifts pos back by the number dropped, so it still points at the same
        // row.
        if (int(m_d->window.size()) > MaxWindow) {
            const int drop = int(m_d->window.size()) - MaxWindow;
            m_d->window.erase(m_d->window.begin(), m_d->window.begin() + drop);
            m_d->pos -= drop;
        }
    }
    ++m_d->pos;
    return true;
}

bool Dataset::stepBack()
{
    ensureFresh();
    if (m_d->pos < 0)
        return false;
    if (m_d->pos == 0) {
        const QList<Row> more = m_d->source->before(m_d->window.front(), Block);
        if (more.isEmpty())
            return false;
        // Rows are inserted before the first one and pos is shifted by their number, so it still
        // points at the same row. For example, pos 0 with 32 rows read becomes 32, then 31 after
        // the step.
        m_d->window.insert(m_d->window.begin(), more.begin(), more.end());
        m_d->pos += int(more.size());
        // Trimming cuts rows off the back only, so pos stays valid.
        if (int(m_d->window.size()) > MaxWindow)
            m_d->window.resize(MaxWindow);
    }
    --m_d->pos;
    return true;
}

void Dataset::scrolledTo()
{
    // This is the common tail of every move: it marks computed fields stale, runs afterScroll,
    // then sends or holds back the scrolled notice.
    calcActive();
    if (afterScroll)
        afterScroll(*this);
    notifyScrolled();
}

void Dataset::first()
{
    checkActive();
    // A pending edit is posted or cancelled before the cursor moves.
    checkBrowseMode();
    firstInternal();
    scrolledTo();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    // The last Block rows are read, and the cursor goes on the last of them. On an empty table
    // setWindow leaves pos at -1, and both flags end up set.
    const QList<Row> rows = m_d->source->last(Block);
    m_d->lostCurrent = false;   // put on a record on purpose
    setWindow(rows, int(rows.size()) - 1);
    m_eof = true;
    m_bof = m_d->pos < 0;
    scrolledTo();
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

int Dataset::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    int moved = 0;
    // A move towards an end already reached does nothing and sends no notice; next() at the end
    // returns 0.
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = m_eof = false;
        // Steps one row at a time. The return value counts the rows actually moved, negative going
        // backwards: moveBy(5) with three rows ahead returns 3 and sets the end flag.
        while (distance > 0) {
            if (!stepForward()) {
                m_eof = true;
                break;
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (!stepBack()) {
                m_bof = true;
                break;
            }
            ++distance;
            --moved;
        }
        // If the rows vanished under the cursor during a step, both flags are set.
        if (m_d->pos < 0)
            m_bof = m_eof = true;
        scrolledTo();
    }
    return moved;
}

bool Dataset::isEmpty() const
{
    checkActive();
    // ensureFresh only rebuilds the cached window, so the const_cast lets this const query see
    // rows another user added or removed. A record being inserted counts as not empty.
    const_cast<Dataset *>(this)->ensureFresh();
    return m_d->pos < 0 && m_state != DatasetState::Insert;
}

int Dataset::recordCount() const
{
    checkActive();
    CursorSource *src = source();
    // The count is cached and read again only when the source version changes; -1 means not yet
    // counted.
    if (m_d->count < 0 || m_d->countVersion != src->version()) {
        m_d->count = src->count();
        m_d->countVersion = src->version();
    }
    return m_d->count;
}

int Dataset::recNo() const
{
    checkActive();
    const_cast<Dataset *>(this)->ensureFresh();
    if (m_d->pos < 0)
        return 0;
    const Row &row = m_d->window[m_d->pos];
    CursorSource *src = source();
    // The number is the count of rows before the current one plus one, cached per source version
    // and row id. With 41 rows ahead of it in the order, recNo is 42; with no current record it is
    // 0.
    if (m_d->recNo < 0 || m_d->recNoVersion != src->version() || m_d->recNoId != row.id) {
        m_d->recNo = src->countBefore(row) + 1;
        m_d->recNoVersion = src->version();
        m_d->recNoId = row.id;
    }
    return m_d->recNo;
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    const int total = recordCount();
    // Out-of-range numbers are clamped: 0 or less goes to 1, and anything beyond the count goes to
    // the last row. The count is passed on so the source can read from the nearer end. When no row
    // comes back, the cursor stays where it is.
    const int n = qBound(1, recNo, qMax(1, total));
    const QList<Row> rows = m_d->source->at(n - 1, 1, total);
    if (rows.isEmpty())
        return;
    m_d->lostCurrent = false;   // put on a record on purpose
    setWindow(rows, 0);
    m_bof = m_eof = false;
    scrolledTo();
}

Bookmark Dataset::bookmark() const
{
    // An invalid bookmark is returned when the dataset is inactive or has no current record;
    // otherwise the bookmark holds the row id.
    if (!isActive() || m_d->pos < 0)
        return {};
    return {m_d->window[m_d->pos].id};
}

void Dataset::gotoBookmark(const Bookmark &bookmark)
{
    checkActive();
    checkBrowseMode();
    // The row is fetched by id, so the bookmark of a row since deleted, or one the source no
    // longer yields, raises RecordNotFound and leaves the cursor where it was.
    std::optional<Row> row = bookmark.isValid() ? m_d->source->fetch(bookmark.id) : std::nullopt;
    if (!row)
        throw EngineError(RecordNotFound, name());
    m_d->lostCurrent = false;   // put on a record on purpose
    setWindow({*row}, 0);
    m_bof = m_eof = false;
    scrolledTo();
}

bool Dataset::bookmarkValid(const Bookmark &bookmark) const
{
    // Costs one fetch from the source per call.
    return isActive() && bookmark.isValid() && m_d->source->fetch(bookmark.id).has_value();
}

void Dataset::positionOn(const Row &row)
{
    m_d->lostCurrent = false;   // put on a record on purpose
    setWindow({row}, 0);
    m_bof = m_eof = false;
    scrolledTo();
}

// Finds -----------------------------------------------------------------------

QList<int> Dataset::sourceFields(const QStringList &names) const
{
    // Maps field names to source columns. A calculated or lookup field has no column, so searching
    // on it raises InvalidRequest.
    QList<int> out;
    for (const QString &n : names) {
        const Field &f = fieldByName(n);
        const int idx = m_d->sourceIndex.at(f.index());
        if (idx < 0)
            throw EngineError(InvalidRequest, QStringLiteral("%1: %2 no es un campo guardado.").arg(name(), n));
        out << idx;
    }
    return out;
}

QVariantList Dataset::convertKey(const QStringList &names, const QVariantList &values) const
{
    QVariantList out;
    // Surplus names or values beyond the shorter list are ignored. Each value goes through
    // normalizeValue with the field's definition, so the key compares in the stored form.
    for (int i = 0; i < names.size() && i < values.size(); ++i) {
        FieldDef def = fieldByName(names.at(i)).def();
        def.size = 0;  // a search value may be longer than the field: it just finds nothing
        out << normalizeValue(def, values.at(i), m_d->source ? m_d->source->tableName() : QString());
    }
    return out;
}

bool Dataset::locate(const QString &fieldNames, const QVariant &values, int options)
{
    checkActive();
    // A pending edit is posted or cancelled before searching. When nothing matches, false is
    // returned and the cursor stays put.
    checkBrowseMode();
    const QStringList names = splitNames(fieldNames);
    // With fields "A;B" and values [1, 2], the key becomes two normalized values in that order.
    const QVariantList key = convertKey(names, toList(values, int(names.size())));
    std::optional<Row> row = m_d->source->locate(sourceFields(names), key, options);
    if (!row)
        return false;
    positionOn(*row);
    return true;
}

QVariant Dataset::lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const
{
    // Unlike locate, this neither moves the cursor nor ends an edit.
    checkActive();
    const QStringList names = splitNames(keyFields);
    const QVariantList key = convertKey(names, toList(keyValues, int(names.size())));
    std::optional<Row> row = m_d->source->lookup(sourceFields(names), key);
    if (!row)
        return QVariant();
    const QStringList results = splitNames(resultFields);
    QVariantList out;
    for (const QString &r : results) {
        const Field &f = fieldByName(r);
        const int idx = m_d->sourceIndex.at(f.index());
        // A computed result field has no stored column and comes back invalid. One result field
        // gives a plain value; several give a list.
        out << (idx >= 0 ? row->values.value(idx) : QVariant());
    }
    return results.size() == 1 ? out.value(0) : QVariant(out);
}

// Editing ---------------------------------------------------------------------

void Dataset::releaseLock()
{
    // A lockedId of 0 means no lock. Without a lock, or once the source is gone, only the id is
    // reset.
    if (m_d->lockedId && m_d->source)
        m_d->source->unlock(m_d->lockedId, this);
    m_d->lockedId = 0;
}

ErrorAction Dataset::askHandler(const std::function<ErrorAction(Dataset &, const EngineError &)> &handler,
                                const EngineError &error)
{
    // Without a handler, every error fails.
    if (!handler)
        return ErrorAction::Fail;
    return handler(*this, error);
}

void Dataset::lockCurrent(const std::function<ErrorAction(Dataset &, const EngineError &)> &handler)
{
    CursorSource *src = source();
    // Needs a current record (pos >= 0); callers check that first.
    const qint64 id = m_d->window[m_d->pos].id;
    for (;;) {
        try {
            // A false return from lock() becomes RecordLocked, so the handler sees it like any
            // other error. Retry tries again at once, Abort throws Abort, and Fail rethrows.
            if (!src->lock(id, this))
                throw EngineError(RecordLocked, QStringLiteral("Tabla %1.").arg(tableLabel(src->tableName())),
                                  src->tableName());
            m_d->lockedId = id;
            return;
        } catch (const EngineError &e) {
            switch (askHandler(handler, e)) {
            case ErrorAction::Retry: continue;
            case ErrorAction::Abort: throw Abort();
            case ErrorAction::Fail: throw;
            }
        }
    }
}

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    ensureFresh();
    // Refuses to edit a row the cursor reached only because its own row was deleted.
    if (movedOnFromDeleted(*m_d))
        refuseDeleted();
    // Editing an empty dataset starts an insert instead.
    if (m_d->pos < 0) {
        insert();
        return;
    }
    if (!source()->canWrite())
        throw EngineError(ReadOnlyDataset, name());
    if (beforeEdit)
        beforeEdit(*this);
    // The lock is taken after beforeEdit, so a beforeEdit that throws leaves nothing locked.
    lockCurrent(onEditError);
    // Re-read under the lock: another user may have posted since we read it.
    std::optional<Row> fresh = m_d->source->fetch(m_d->lockedId);
    if (!fresh) {
        releaseLock();
        refuseDeleted();
    }
    // The window row, the buffer and the old values all take the row as stored now, so the edit
    // starts from the latest data.
    m_d->window[m_d->pos] = *fresh;
    m_d->buffer = fresh->values;
    m_d->oldValues = fresh->values;
    m_d->bufferId = fresh->id;
    m_modified = false;
    m_state = DatasetState::Edit;
    calcActive();
    if (afterEdit)
        afterEdit(*this);
    notifyStateChanged();
    notifyRecordChanged();
}

void Dataset::beginInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    if (!source()->canWrite())
        throw EngineError(ReadOnlyDataset, name());
    if (beforeInsert)
        beforeInsert(*this);
    QVariantList values;
    // The buffer holds only stored fields, in source order, each set to its normalized default or
    // to null.
    for (const auto &f : m_fields)
        if (m_d->sourceIndex.at(f->index()) >= 0)
            values << (f->def().defaultValue.isValid()
                           ? normalizeValue(f->def(), f->def().defaultValue, m_d->source->tableName())
                           : QVariant());
    m_d->buffer = values;
    m_d->oldValues = QVariantList(values.size());
    m_d->bufferId = 0;
    m_d->insertAtEnd = atEnd;
    m_state = DatasetState::Insert;
    // If initNewRecord or onNewRecord throws, the new record is dropped and the dataset returns to
    // Browse. beforeInsert has already run, but afterInsert never does.
    try {
        initNewRecord();
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        m_d->buffer.clear();
        m_state = DatasetState::Browse;
        calcActive();
        throw;
    }
    // Cleared after onNewRecord, so defaults and values set there do not count as changes;
    // checkBrowseMode then cancels such a record if nothing else was touched.
    m_modified = false;
    calcActive();
    notifyStateChanged();
    notifyDataChanged();
    if (afterInsert)
        afterInsert(*this);
}

void Dataset::insert() { beginInsert(false); }
void Dataset::append() { beginInsert(true); }

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    // Observers are asked to write their pending input into the buffer first, so beforePost and
    // the write both see it.
    emit updateRecordRequested();
    if (beforePost)
        beforePost(*this);
    CursorSource *src = source();
    qint64 id = m_d->bufferId;
    for (;;) {
        try {
            // A copy is written because insert may change the values it is given; the changed copy
            // then becomes the buffer.
            QVariantList values = m_d->buffer;
            if (m_state == DatasetState::Insert) {
                id = src->insert(values);
                m_d->buffer = values;
            } else {
                src->update(id, values);
            }
            break;
        } catch (const EngineError &e) {
            // The buffer as it stood before the handler ran, so a retry can be checked for an
            // actual change.
            const QVariantList before = m_d->buffer;
            const ErrorAction action = askHandler(onPostError, e);
            if (action == ErrorAction::Abort)
                throw Abort();
            if (action == ErrorAction::Fail)
                throw;
            // A retry that changed nothing of the violated key would fail the
            // same way for ever: the error stands.
            if (!retryChangesKey(e, before))
                throw;
        }
    }
    // Only after a successful write are the lock and the buffer let go; an error that leaves the
    // call keeps the dataset in its edit state.
    releaseLock();
    m_d->buffer.clear();
    m_d->oldValues.clear();
    m_d->bufferId = 0;
    m_modified = false;
    m_state = DatasetState::Browse;
    // The posted row is read back by id, so the cursor shows the values as stored.
    std::optional<Row> row = src->fetch(id);
    if (row) {
        setWindow({*row}, 0);
        m_bof = m_eof = false;
    } else {
        // Posted outside the range or master: stay near it.
        ensureFresh();
        m_d->lostCurrent = false;   // put on a record on purpose
    }
    calcActive();
    if (afterPost)
        afterPost(*this);
    notifyStateChanged();
    notifyDataChanged();
}

bool Dataset::retryChangesKey(const EngineError &error, const QVariantList &before) const
{
    // Any error other than a key violation may be retried. For a key violation, a retry counts
    // only if a field of the violated key changed: with error fields [Code], changing Code from 7
    // to 8 counts. With no field names, or a name not found, any change to the buffer counts.
    if (error.code() != KeyViolation)
        return true;
    QStringList fields = error.fields();
    if (fields.isEmpty())
        return m_d->buffer != before;
    for (const QString &n : fields) {
        const Field *f = findField(n);
        if (!f) {
            return m_d->buffer != before;
        }
        const int idx = m_d->sourceIndex.at(f->index());
        if (idx >= 0 && m_d->buffer.value(idx) != before.value(idx))
            return true;
    }
    return false;
}

void Dataset::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    if (beforeCancel)
        beforeCancel(*this);
    // The lock goes first, before any after-handler runs.
    releaseLock();
    m_d->buffer.clear();
    m_d->oldValues.clear();
    m_d->bufferId = 0;
    m_modified = false;
    m_state = DatasetState::Browse;
    calcActive();
    if (afterCancel)
        afterCancel(*this);
    notifyStateChanged();
    notifyRecordChanged();
    notifyDataChanged();
}

void Dataset::deleteRecord()
{
    checkActive();
    // Deleting a record that is still being inserted just discards it.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    ensureFresh();
    if (movedOnFromDeleted(*m_d))
        refuseDeleted();
    if (m_d->pos < 0) {
        const QString table = m_d->source->tableName();
        throw EngineError(NoCurrentRecord, QStringLiteral("La tabla %1 está vacía.")
                                               .arg(table.isEmpty() ? name() : tableLabel(table)));
    }
    if (!source()->canWrite())
        throw EngineError(ReadOnlyDataset, name());
    if (beforeDelete)
        beforeDelete(*this);
    // In Edit, the record is already locked and re-read by edit(), so no second lock or check is
    // made.
    const bool hadLock = m_state == DatasetState::Edit;
    if (!hadLock) {
        lockCurrent(onDeleteError);
        // Under the lock: a record another user deleted since we read it
        // is not there to delete.
        if (!m_d->source->fetch(m_d->lockedId)) {
            releaseLock();
            refuseDeleted();
        }
    }
    const Row row = m_d->window[m_d->pos];
    for (;;) {
        try {
            m_d->source->remove(row.id);
            break;
        } catch (const EngineError &e) {
            // Retry runs the remove again. Otherwise, a lock taken here is released before the
            // error leaves, while a lock from edit() is kept, so the dataset stays in Edit.
            const ErrorAction action = askHandler(onDeleteError, e);
            if (action == ErrorAction::Retry)
                continue;
            if (!hadLock)
                releaseLock();
            if (action == ErrorAction::Abort)
                throw Abort();
            throw;
        }
    }
    releaseLock();
    m_d->buffer.clear();
    m_d->bufferId = 0;
    m_modified = false;
    const bool wasEditing = m_state == DatasetState::Edit;
    m_state = DatasetState::Browse;
    // Stand on the record that followed; after the last one, on the new last
    // record with Eof set.
    QList<Row> next = m_d->source->after(row, 1);
    // Both flags are cleared first; the branches below set them again for the end or an emptied
    // table.
    m_bof = m_eof = false;
    if (!next.isEmpty()) {
        setWindow(next, 0);
    } else {
        next = m_d->source->last(1);
        setWindow(next, 0);
        m_eof = true;
        if (next.isEmpty())
            m_bof = true;
    }
    calcActive();
    if (afterDelete)
        afterDelete(*this);
    // stateChanged is sent only when an edit ended; a delete from Browse changes data only.
    if (wasEditing)
        notifyStateChanged();
    notifyDataChanged();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // An edit with changes is posted and one without is cancelled, so a move does not silently
    // drop changed values. A failing post throws and stops the move.
    emit updateRecordRequested();
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::checkCurrentRecord()
{
    // Raises RecordNotFound, after showing the row that followed, when the current record is gone.
    // An edit in progress skips the check because its row is locked.
    checkActive();
    if (isEditing())
        return;
    ensureFresh();
    // Moved on by an earlier re-read, or gone though no re-read has noticed
    // yet (another program's delete does not always reach the cached window).
    bool gone = movedOnFromDeleted(*m_d);
    if (!gone && m_d->pos >= 0 && !m_d->source->fetch(m_d->window[m_d->pos].id))
        gone = true;
    if (gone)
        refuseDeleted();
}

bool Dataset::refresh()
{
    // Works only in Browse, so an edit or insert keeps its buffer; false tells the caller nothing
    // was re-read.
    if (m_state != DatasetState::Browse)
        return false;
    if (beforeRefresh)
        beforeRefresh(*this);
    m_d->windowVersion = 0;  // force a re-read around the current record
    // The count and record number are read again when next asked for.
    m_d->count = -1;
    m_d->recNo = -1;
    ensureFresh();
    if (afterRefresh)
        afterRefresh(*this);
    notifyDataChanged();
    return true;
}

bool Dataset::refreshAfterRefusal()
{
    if (!refresh())
        return false;
    m_d->lostCurrent = false;   // shown where it stands: put there on purpose
    // Observers are moved to the row now current before the refusal is raised.
    scrolledTo();
    return true;
}

void Dataset::resync(bool keepPosition)
{
    if (!isActive())
        return;
    m_d->count = -1;
    m_d->recNo = -1;
    std::optional<Row> row;
    // With keepPosition, the cursor stays on its row while it still exists. When the row is gone,
    // the cursor goes to the first row and counts as having moved on from a deleted row, so the
    // next edit or delete is refused once. Without keepPosition it always goes to the first row.
    if (keepPosition && m_d->pos >= 0)
        row = m_d->source->fetch(m_d->window[m_d->pos].id);
    if (row) {
        setWindow({*row}, 0);
        m_bof = m_eof = false;
        calcActive();
    } else {
        const bool lost = keepPosition && m_d->pos >= 0;
        firstInternal();
        if (lost) {
            m_d->lostCurrent = true;
            m_d->lostAt = currentIdOf(*m_d);
        }
    }
    // afterScroll runs but no scrolled notice is sent; dataChanged covers the move.
    if (afterScroll)
        afterScroll(*this);
    notifyDataChanged();
}

// Calculated and lookup fields ------------------------------------------------------

void Dataset::computeFor(QVariantList &computed)
{
    // Fills one row's computed values: lookups first, then onCalcFields.
    if (!m_d->hasComputed)
        return;
    for (const auto &f : m_fields) {
        if (m_d->sourceIndex.at(f->index()) >= 0)
            continue;
        // Each computed slot is cleared first, so a skipped lookup (no source, an inactive source,
        // a null key part, or an error) stays empty.
        computed[f->index()] = QVariant();
        if (!f->isLookup())
            continue;
        const FieldDef &def = f->def();
        // Looked up lower-cased, matching setLookupSource.
        Dataset *src = m_d->lookupSources.value(def.lookupDataset.toLower());
        if (!src || !src->isActive())
            continue;
        try {
            const QStringList keys = splitNames(def.keyFields);
            QVariantList keyValues;
            bool empty = false;
            for (const QString &k : keys) {
                const QVariant v = fieldByName(k).value();
                empty = empty || v.isNull();
                keyValues << v;
            }
            // A null key part means no lookup: with key fields "Country;City" and City null, the
            // field stays empty.
            if (empty)
                continue;
            // A single key is passed as a plain value and several as a list, matching what the
            // other dataset's lookup expects.
            computed[f->index()] = src->lookup(def.lookupKeyFields, keys.size() == 1 ? keyValues.first() : QVariant(keyValues),
                                               def.lookupResultField);
        } catch (const EngineError &) {
        }
    }
    if (onCalcFields) {
        // During onCalcFields the state is CalcFields and inCalc is set. Both are restored
        // afterwards, even if it throws, so nested calculations give back the outer values.
        const DatasetState saved = m_state;
        const bool savedInCalc = m_d->inCalc;
        m_d->inCalc = true;
        m_state = DatasetState::CalcFields;
        try {
            onCalcFields(*this);
        } catch (...) {
            // A failing calculation leaves the values it did not reach empty.
        }
        m_state = saved;
        m_d->inCalc = savedInCalc;
    }
}

void Dataset::calcActive()
{
    // Computed when first read: a walk that reads only stored fields pays
    // nothing for lookups and calculations.
    if (m_d->hasComputed)
        m_d->computedStale = true;
}

void Dataset::computeActive()
{
    m_d->computedStale = false;
    // Marks the values as current first, so a dataset without computed fields or one that is
    // closed does not try again.
    if (!m_d->hasComputed || !isActive())
        return;
    QVariantList computed(int(m_fields.size()));
    // visitComputed points at the list being filled and is restored afterwards. The result then
    // replaces the stored computed values in one step.
    QVariantList *savedComputed = m_d->visitComputed;
    m_d->visitComputed = &computed;
    computeFor(computed);
    m_d->visitComputed = savedComputed;
    m_d->computed = computed;
}

int Dataset::visitRows(int firstRow, int count, const std::function<void(int row)> &visit)
{
    checkActive();
    // Far pages are read from whichever end is nearer, which needs the count.
    const QList<Row> rows = m_d->source->at(firstRow, count, firstRow > 1000 ? recordCount() : -1);
    int visited = 0;
    for (const Row &row : rows) {
        // The row being edited is shown from the edit buffer rather than its stored values. An id
        // of 0 never matches, so a record being inserted (bufferId 0) replaces no row.
        const bool isEdited = isEditing() && m_d->bufferId == row.id && row.id != 0;
        const QVariantList *values = isEdited ? &m_d->buffer : &row.values;
        QVariantList computed(int(m_fields.size()));
        // visitValues and visitComputed point at this row for its calculation and visit, and are
        // put back afterwards, including when computing or the visitor throws.
        const QVariantList *savedValues = m_d->visitValues;
        QVariantList *savedComputed = m_d->visitComputed;
        m_d->visitValues = values;
        m_d->visitComputed = &computed;
        try {
            computeFor(computed);
            visit(firstRow + visited);
        } catch (...) {
            m_d->visitValues = savedValues;
            m_d->visitComputed = savedComputed;
            throw;
        }
        m_d->visitValues = savedValues;
        m_d->visitComputed = savedComputed;
        ++visited;
    }
    // Counts the rows visited, which is fewer than count near the end. The row numbers passed to
    // visit start at firstRow.
    return visited;
}

// Notifications -----------------------------------------------------------------

void Dataset::disableControls() { ++m_disableCount; }

void Dataset::enableControls()
{
    // Extra enables are ignored, so the count never goes below zero.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // A held-back scroll, record change or field change goes out as one dataChanged, after
    // stateChanged.
    const bool data = m_d->pendingData || m_d->pendingScroll;
    const bool state = m_d->pendingState;
    // Flags are cleared before emitting, so a slot that disables and enables again starts clean.
    m_d->pendingData = m_d->pendingScroll = m_d->pendingState = false;
    if (state)
        emit stateChanged();
    if (data)
        emit dataChanged();
}

void Dataset::notifyDataChanged()
{
    if (m_disableCount > 0) {
        m_d->pendingData = true;
        return;
    }
    emit dataChanged();
}

void Dataset::notifyScrolled()
{
    if (m_disableCount > 0) {
        m_d->pendingScroll = true;
        return;
    }
    emit scrolled();
}

void Dataset::notifyStateChanged()
{
    if (m_disableCount > 0) {
        m_d->pendingState = true;
        return;
    }
    emit stateChanged();
}

void Dataset::notifyRecordChanged()
{
    if (m_disableCount > 0) {
        // A held-back record change becomes a plain data change when controls are enabled again.
        m_d->pendingData = true;
        return;
    }
    emit recordChanged();
}

void Dataset::notifyFieldChanged(Field *field)
{
    if (m_disableCount > 0) {
        // While notices are held back, which field changed is not remembered.
        m_d->pendingData = true;
        return;
    }
    emit fieldChanged(field);
}

void editWaiting(Dataset &dataset)
{
    // The caller's onEditError is swapped for one that notes a lock conflict and fails, and it is
    // put back on every path.
    const auto asked = dataset.onEditError;
    bool locked = false;
    dataset.onEditError = [&locked](Dataset &, const EngineError &e) {
        locked = e.code() == RecordLocked;
        return ErrorAction::Fail;
    };
    bool edited = false;
    try {
        // Each attempt returns true on success and false on a lock conflict, letting retryFor try
        // again within the session's busy limit. Any other error passes on at once.
        edited = retryFor(Session::instance().busyLimit(), [&] {
            try {
                dataset.edit();
                return true;
            } catch (const EngineError &) {
                if (!locked)
                    throw;
                locked = false;
                return false;
            }
        });
    } catch (...) {
        dataset.onEditError = asked;
        throw;
    }
    dataset.onEditError = asked;
    if (edited)
        return;
    // Inside an explicit transaction nothing may wait for the user, so the last try runs without a
    // handler and a lock fails at once. Otherwise the caller's handler gets the last try and may
    // ask the user.
    if (Database::writeTransactionOpen()) {
        const auto handler = dataset.onEditError;
        dataset.onEditError = {};
        try {
            dataset.edit();
        } catch (...) {
            dataset.onEditError = handler;
            throw;
        }
        dataset.onEditError = handler;
        return;
    }
    dataset.edit();
}

} // namespace engine

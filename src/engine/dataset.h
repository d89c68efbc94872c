// The cursor shared by tables and queries: current record, Bof/Eof, moves,
// bookmarks, finds, the edit buffer, calculated and lookup fields, events
// and the notifications the grid and the data-aware controls observe.
#pragma once

#include "engineerror.h"
#include "field.h"
#include "schema.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Database;
class CursorSource;
struct Row;

// Cursor states.
//
//   Inactive  closed: no fields values, no moves.
//   Browse    open, on a record (or on none when the set is empty). Bof is
//             true after first() and after prior() found nothing before;
//             Eof after last() and after next() found nothing after; both
//             when the set is empty. A successful move clears both. After a
//             delete the cursor stands on the following record; when the
//             deleted record was the last one it stands on the new last record
//             with Eof set (ajustaposicion-style code moves back and forth to
//             clear it).
//   Edit      the current record is copied into the edit buffer and locked
//             for this dataset; post() writes it, cancel() drops it. Moves
//             post a modified buffer first (cancel an unmodified one); close()
//             always cancels: what was not posted on purpose is never stored.
//   Insert    a new record in the edit buffer, placed before the current
//             record (insert) or at the end (append); it reaches the table at
//             post() and the cursor then stands on it in index order.
//   CalcFields  internal: onCalcFields is running for some record buffer;
//             only calculated fields may be written.
enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };

// What an error event asks the engine to do with the failed operation.
enum class ErrorAction {
    Fail,   // raise the error to the caller (the default without a handler)
    Abort,  // raise the silent Abort (the handler has told the user)
    Retry,  // try the operation again (the handler usually changed the record)
};

// Options of locate().
enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };

// Runs one item of a calculated-fields event in its own guard: an engine
// error (such as an empty operand read with asFloatStrict()) or any other
// exception ends that item only. Returns false when the item failed.
bool calcItem(const std::function<void()> &item);

// An opaque position of a record, valid while the record exists.
struct Bookmark {
    qint64 id = 0;         // row id of the record; 0 is no bookmark
    bool isValid() const { return id != 0; }
    bool operator==(const Bookmark &) const = default;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // Name of the dataset component ("cli", "pen"); used by lookups and messages.
    QString name() const { return objectName(); }

    // Opening ----------------------------------------------------------------
    // Opens the cursor on its first record. Table: needs databaseName and
    // tableName; Query: runs its SQL. Throws EngineError (TableNotFound,
    // AliasNotFound, SqlError...).
    void open();
    // Cancels an edit or insert still open (a record whose save was refused
    // must never reach the table at teardown), then closes.
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }

    // Fields ------------------------------------------------------------------
    // Before open: adds a calculated or lookup field, or, for a stored field
    // of that name, sets its display properties (label, masks, visibility,
    // read-only, default). Stored fields themselves come from the table or
    // the query. Display settings made on open fields survive close/open.
    void addField(const FieldDef &def);
    const std::vector<std::unique_ptr<Field>> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    Field *findField(const QString &name) const;      // case-insensitive; nullptr when absent
    Field &fieldByName(const QString &name) const;    // throws EngineError(FieldNotFound)
    Field &operator[](const QString &name) const { return fieldByName(name); }
    // Value of several fields (";"-separated) as one QVariant (a list for more than one).
    QVariant fieldValues(const QString &fieldNames) const;
    // Resolves every lookup field naming lookupDatasetName (case-insensitive) to source.
    void setLookupSource(const QString &lookupDatasetName, Dataset *source);

    // Moves -------------------------------------------------------------------
    void first();
    void last();
    void next();
    void prior();
    // Moves distance records (negative: back); returns the distance moved.
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const;
    // Number of records in the current range (cached until data changes).
    int recordCount() const;
    // 1-based position of the current record in the range; 0 when none.
    int recNo() const;
    // Moves to the 1-based position (clamped to the range).
    void setRecNo(int recNo);

    Bookmark bookmark() const;                 // invalid when there is no current record
    // Moves to the bookmarked record. Throws EngineError(RecordNotFound).
    void gotoBookmark(const Bookmark &bookmark);
    bool bookmarkValid(const Bookmark &bookmark) const;

    // Finds ---------------------------------------------------------------------
    // Moves to the first record whose fields equal values, in the current
    // order; returns true when found; the cursor does not move otherwise.
    bool locate(const QString &fieldNames, const QVariant &values, int options = 0);
    // Value of resultFields of the first record whose keyFields equal
    // keyValues, without moving; null when none.
    QVariant lookup(const QString &keyFields, const QVariant &keyValues,
                    const QString &resultFields) const;

    // Editing -------------------------------------------------------------------
    // Edit: locks and re-reads the current record (an empty set starts an
    // insert instead). A lock held elsewhere raises RecordLocked, passed first
    // to onEditError.
    void edit();
    void insert();    // new record before the current one
    void append();    // new record at the end
    // Writes the edit buffer. Errors (KeyViolation, ...) go to onPostError,
    // which may ask for a retry; without a handler they are raised and the
    // dataset stays in its edit state.
    void post();
    void cancel();
    // Deletes the current record (locking it first; errors to onDeleteError).
    void deleteRecord();
    bool isModified() const { return m_modified; }
    // Posts a modified buffer, cancels an unmodified one (the check every move does).
    void checkBrowseMode();
    // Re-reads the current record, for a window about to act on the record
    // the user chose: raises RecordNotFound ("Otro usuario ha borrado el
    // registro…") when another user deleted it, the cursor then standing
    // where the re-read put it and the observers told. Browse state only.
    void checkCurrentRecord();

    // Writes buffered changes to disk: nothing to do, every post is already
    // committed and durable when post() returns. Kept for the callers that
    // ask for it on a timer.
    void saveChanges() {}

    // Re-reads the records, keeping the current one (or the nearest); fires
    // beforeRefresh and afterRefresh. Only in browse state (otherwise false).
    // When the current record is gone the cursor stands on the one that
    // followed it, and the next edit or delete is refused once
    // (RecordNotFound): the user did not ask for that move.
    bool refresh();
    // The re-read after a refusal the user has been told of (a record another
    // user changed or deleted): as refresh(), and the record the cursor then
    // stands on (the current one while it exists, else the one that followed
    // it, or the new last one) is taken as chosen: the observers are told, so
    // that the window shows it, and the next edit or delete acts on it. Only
    // in browse state (otherwise false).
    bool refreshAfterRefusal();

    // Notifications ---------------------------------------------------------------
    // While disabled, the signals below are held back; enableControls() sends
    // one dataChanged() and stateChanged() when anything happened. Nested.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Grid access: calls visit(row) for each record of [firstRow, firstRow + count)
    // of the range (0-based), with the fields reading that record; the current
    // record is left where it is. Returns the rows visited.
    int visitRows(int firstRow, int count, const std::function<void(int row)> &visit);

    // Events (the record by reference through the dataset; set by data modules).
    std::function<void(Dataset &)> afterOpen;
    std::function<void(Dataset &)> beforeClose;
    std::function<void(Dataset &)> beforeInsert;
    std::function<void(Dataset &)> afterInsert;
    std::function<void(Dataset &)> onNewRecord;      // defaults on a new record
    std::function<void(Dataset &)> beforeEdit;
    std::function<void(Dataset &)> afterEdit;
    std::function<void(Dataset &)> beforePost;       // checks before post; throw to refuse
    std::function<void(Dataset &)> afterPost;
    std::function<void(Dataset &)> beforeCancel;
    std::function<void(Dataset &)> afterCancel;
    std::function<void(Dataset &)> beforeDelete;
    std::function<void(Dataset &)> afterDelete;
    std::function<void(Dataset &)> afterScroll;
    std::function<void(Dataset &)> onCalcFields;     // writes the calculated fields of the active record
    std::function<void(Dataset &)> beforeRefresh;
    std::function<void(Dataset &)> afterRefresh;
    std::function<ErrorAction(Dataset &, const EngineError &)> onPostError;
    std::function<ErrorAction(Dataset &, const EngineError &)> onEditError;
    std::function<ErrorAction(Dataset &, const EngineError &)> onDeleteError;

    // Internals used by Field and the sources.
    struct Private;
    Private *priv() const { return m_d.get(); }

signals:
    void stateChanged();               // Inactive / Browse / Edit / Insert changed
    void dataChanged();                // the set of records changed: re-read everything shown
    void scrolled();                   // the current record moved within the same set
    void recordChanged();              // the current record's values changed as a whole
    void fieldChanged(engine::Field *field);  // one field of the current record was written
    void updateRecordRequested();      // before post: controls write their pending text

protected:
    // Sources: a Table gives its SQLite or dBASE source, a Query its rows.
    virtual std::unique_ptr<CursorSource> createSource() = 0;
    // Called after the source is open and fields exist (Table: links masters).
    virtual void sourceOpened() {}
    virtual void sourceClosing() {}
    // Values a new record starts with beyond defaults (Table: master fields).
    virtual void initNewRecord() {}
    CursorSource *source() const;
    // Re-reads from the source keeping the current record: after a change of
    // index, range or master values.
    void resync(bool keepPosition);
    void notifyDataChanged();
    void notifyScrolled();
    void notifyStateChanged();

    void checkActive() const;
    // The active record changed: its calculated and lookup values are
    // computed again (onCalcFields, lookups) when one of them is next read.
    void calcActive();
    void notifyRecordChanged();
    void notifyFieldChanged(Field *field);
    // Converts search values to the types of the named fields.
    QVariantList convertKey(const QStringList &names, const QVariantList &values) const;
    // Stands on row (browse state) and tells the observers.
    void positionOn(const Row &row);
    void firstInternal();

private:
    friend class Field;
    void setWindow(const QList<Row> &rows, int pos);
    void ensureFresh();
    bool stepForward();
    bool stepBack();
    void scrolledTo();
    QList<int> sourceFields(const QStringList &names) const;
    void releaseLock();
    [[noreturn]] void refuseDeleted();
    ErrorAction askHandler(const std::function<ErrorAction(Dataset &, const EngineError &)> &handler,
                           const EngineError &error);
    void lockCurrent(const std::function<ErrorAction(Dataset &, const EngineError &)> &handler);
    void beginInsert(bool atEnd);
    bool retryChangesKey(const EngineError &error, const QVariantList &before) const;
    void computeFor(QVariantList &computed);
    void computeActive();   // computes the active record's calculated and lookup values now
    std::unique_ptr<Private> m_d;
    std::vector<std::unique_ptr<Field>> m_fields;   // stored, then calculated / lookup, in declared order
    DatasetState m_state = DatasetState::Inactive;  // see the state block above
    bool m_bof = true;                              // at beginning
    bool m_eof = true;                              // at end
    bool m_modified = false;                        // edit buffer written since edit/insert
    int m_disableCount = 0;                         // disableControls() nesting
};

} // namespace engine

// The data a report reads: a cursor over records with values by field name,
// and an in-memory table that implements it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// A dataset as a report sees it. A report iterates its master source (and the
// sources of its sub-detail bands) with first()/next()/eof(); every other
// source is only read at its current record, whatever that is when a band
// prints. Field names are matched case-insensitively.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    // Moves to the first record of the source as it stands (its range, index
    // and master link are the caller's).
    virtual void first() = 0;
    // Moves to the next record; past the last one eof() turns true.
    virtual void next() = 0;
    // True when there is no current record (empty source or past the end).
    virtual bool eof() const = 0;
    // True when the source has no record at all.
    virtual bool isEmpty() const = 0;

    // Names of the fields, in their declared order.
    virtual QStringList fieldNames() const = 0;
    // True when a field of that name exists.
    virtual bool hasField(const QString &field) const;
    // Value of a field at the current record: a null QVariant for a null
    // value, an unknown field or no current record.
    virtual QVariant value(const QString &field) const = 0;
    // The value as the field displays it (its own display format); the
    // default is the value's plain text.
    virtual QString displayText(const QString &field) const;

    // A run brackets its reading with these: beginRun() notes the record the
    // source stands on, endRun() moves it back there and returns true when it
    // had to move (a detail may need a second call once its master is back).
    virtual void beginRun() {}
    virtual bool endRun() { return false; }
    // Once a run's first page is laid out: a source whose reading holds its
    // data locked (a query read forward) reads up to rows more of the rest
    // into a place of its own, and lets go once it has it all, so that the
    // rest of the run holds nothing; a source that can read on after its
    // last row lets go at the first call instead, and each call is then a
    // short read of its own. The run calls it a part at a time until it
    // returns false; true while rows are left.
    virtual bool drain(int rows)
    {
        Q_UNUSED(rows);
        return false;
    }
    // Asked after each drain() and each next(): true (once) when the
    // source found that its data had changed since its first rows were
    // read, so that the rows read in parts would not be those of one state
    // of it, and reads them again from the first (or goes on with them,
    // saying that its data did not stand still); it stands on its first
    // record. The run then lays the report out again from its first page.
    virtual bool startedOver() { return false; }
};

// A small table held in memory: the work tables of fixed reports, the rows of
// a report query, and test data. Optionally the detail of another source:
// then only the rows whose link field equals the master's current value are
// visible, re-read at each first().
class MemoryDataSource : public ReportDataSource {
public:
    explicit MemoryDataSource(const QStringList &fields = {});

    void setFields(const QStringList &fields);
    // Appends a row; missing trailing values are null.
    void appendRow(const QVariantList &values);
    int rowCount() const { return int(m_rows.size()); }
    void clear();

    // Display formatter used by displayText() for one field.
    void setDisplayFormat(const QString &field, std::function<QString(const QVariant &)> format);

    // Makes this source the detail of master: rows whose detailField equals the
    // master's masterField at its current record.
    void setMasterLink(const ReportDataSource *master, const QString &masterField,
                       const QString &detailField);

    // Moves to a row of the visible rows by position (used for "current record
    // only" sources); out of range leaves eof() true.
    void moveTo(int visibleRow);
    int position() const { return m_pos; }

    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;
    void beginRun() override;
    bool endRun() override;

private:
    int fieldIndex(const QString &field) const;
    void applyLink();

    QStringList m_fields;
    QVector<QVariantList> m_rows;
    QVector<int> m_visible;          // rows visible under the master link
    int m_pos = 0;                   // position in m_visible
    QHash<int, std::function<QString(const QVariant &)>> m_formats;
    const ReportDataSource *m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    QVector<int> m_savedVisible;     // where beginRun() found the source
    int m_savedPos = 0;
};

// Plain text of a value as a report prints it without a mask: numbers in the
// general format with a decimal comma, dates dd/mm/yyyy.
QString reportPlainText(const QVariant &value);

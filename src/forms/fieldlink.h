// The link between a data-aware control and one field of a dataset: it
// follows the dataset's state and current record and tells the control when
// to show the field again and when to write what the user typed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "engine/dataset.h"

class QWidget;

class FieldLink : public QObject {
    Q_OBJECT
public:
    // control: the widget the link serves (its parent).
    explicit FieldLink(QWidget *control);

    // The dataset and the name of the field shown (case-insensitive). Either
    // may change at any time; the control is refreshed at once.
    void setDataset(engine::Dataset *dataset);
    engine::Dataset *dataset() const { return m_dataset; }
    void setFieldName(const QString &fieldName);
    QString fieldName() const { return m_fieldName; }

    // The field on the dataset's current record; nullptr when the dataset is
    // missing or closed or has no field of that name.
    engine::Field *field() const;
    bool isActive() const { return field() != nullptr; }
    // The dataset is in edit or insert state.
    bool isEditing() const;
    // The user may change the value: a stored (or lookup-free) writable field
    // of an open, writable dataset, and the control is not read-only.
    bool canModify() const;
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }

    // Puts the dataset into edit state (from browse) before a change by the
    // user. Returns false, after telling the user, when the dataset refuses
    // (a record locked elsewhere) or the value may not change.
    bool edit();

    // The control holds a value the user typed that is not in the field yet.
    void setModified(bool modified) { m_modified = modified; }
    bool isModified() const { return m_modified; }

    // Writes value through write() when the control is modified, inside a
    // guard against the echo of the field's own change notification. Errors
    // of the field (a value too long, not a number) are raised.
    void write(const std::function<void(engine::Field &)> &write);

signals:
    // Show the field's value again (record moved, data re-read, state or
    // field changed, link changed).
    void dataChanged();
    // The dataset is about to post: write any pending value now.
    void updateData();
    // Edit / insert state began or ended.
    void editingChanged();

private:
    void connectDataset();
    void fieldWritten(engine::Field *field);

    QPointer<engine::Dataset> m_dataset;   // dataset followed, or none
    QString m_fieldName;                   // field shown
    QList<QMetaObject::Connection> m_connections;  // to the dataset's signals
    bool m_readOnly = false;               // the control refuses changes
    bool m_modified = false;               // pending text not written yet
    bool m_writing = false;                // write() is setting the field
    bool m_wasEditing = false;             // editing state last reported
};

/*
 * Keeps a control in step with one field of a dataset. setDataset rewires the dataset's signals
 * through connectDataset, and every refresh reaches the control as dataChanged, which also drops
 * the pending modified flag. A control calls edit before the user's first change, sets the
 * modified flag, and writes through write when updateData asks. m_writing is raised around both
 * dataset calls, so the notifications they provoke neither reshow the field nor wipe what was
 * typed; fieldWritten and the stateChanged handler obey the same guard.
 */
#include "fieldlink.h"

#include "application.h"

#include "engine/field.h"

#include <QWidget>

FieldLink::FieldLink(QWidget *control)
    : QObject(control)
{
}

void FieldLink::setDataset(engine::Dataset *dataset)
{
    // Setting the same dataset again does nothing, so pending typed text survives.
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    m_modified = false;
    connectDataset();
    emit dataChanged();
}

void FieldLink::setFieldName(const QString &fieldName)
{
    if (m_fieldName == fieldName)
        return;
    m_fieldName = fieldName;
    m_modified = false;
    emit dataChanged();
}

engine::Field *FieldLink::field() const
{
    // No field pointer is cached. The field is looked up on every call, so a reopened dataset or a
    // new field name is picked up at once.
    if (!m_dataset || !m_dataset->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataset->findField(m_fieldName);
}

bool FieldLink::isEditing() const
{
    return m_dataset && m_dataset->isEditing();
}

bool FieldLink::canModify() const
{
    engine::Field *f = field();
    return f && !m_readOnly && !f->isReadOnly() && !f->isCalculated() && !f->isLookup();
}

bool FieldLink::edit()
{
    if (!canModify())
        return false;
    // Already in edit or insert state, so there is nothing to do.
    if (m_dataset->isEditing())
        return true;
    // What the user has just typed stays in the control while the dataset
    // enters edit state.
    m_writing = true;
    try {
        m_dataset->edit();
    } catch (...) {
        m_writing = false;
        // The failure is shown here rather than raised. dataChanged then puts the field's stored
        // value back into the control.
        Application::showException(std::current_exception());
        emit dataChanged();
        return false;
    }
    m_writing = false;
    // This is recorded here because stateChanged was ignored while m_writing was set. Otherwise
    // the next stateChanged would see a change of state and clear the modified flag.
    m_wasEditing = isEditing();
    return m_wasEditing;
}

void FieldLink::write(const std::function<void(engine::Field &)> &write)
{
    engine::Field *f = field();
    // With nothing pending or no field, nothing is written and the modified flag is left as it
    // was.
    if (!f || !m_modified)
        return;
    m_writing = true;
    try {
        write(*f);
    } catch (...) {
        m_writing = false;
        // On failure m_modified stays set, so the control still counts as holding unwritten text.
        throw;
    }
    m_writing = false;
    m_modified = false;
}

void FieldLink::connectDataset()
{
    // Old connections are dropped first, so switching datasets never delivers a dataset's signals
    // twice.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_wasEditing = false;
    if (!m_dataset)
        return;
    engine::Dataset *ds = m_dataset;
    // Notifications that arrive while write() or edit() runs are the echo of this link's own
    // change and are ignored.
    auto reshow = [this] {
        if (!m_writing) {
            m_modified = false;
            emit dataChanged();
        }
    };
    m_connections << connect(ds, &engine::Dataset::dataChanged, this, reshow)
                  << connect(ds, &engine::Dataset::scrolled, this, reshow)
                  << connect(ds, &engine::Dataset::recordChanged, this, reshow)
                  << connect(ds, &engine::Dataset::fieldChanged, this, &FieldLink::fieldWritten)
                  << connect(ds, &engine::Dataset::updateRecordRequested, this,
                             &FieldLink::updateData)
                  << connect(ds, &engine::Dataset::stateChanged, this, [this, reshow] {
                         if (m_writing)
                             return;
                         const bool editing = isEditing();
                         // Leaving edit state (post or cancel) drops what was typed.
                         if (editing != m_wasEditing) {
                             m_wasEditing = editing;
                             m_modified = false;
                             emit editingChanged();
                         }
                         reshow();
                     })
                  << connect(ds, &QObject::destroyed, this, [this] {
                         m_connections.clear();
                         emit dataChanged();
                     });
    // Seeds the state the stateChanged handler compares against, so a dataset that is already
    // editing when linked is not reported as a change.
    m_wasEditing = isEditing();
}

void FieldLink::fieldWritten(engine::Field *written)
{
    if (m_writing)
        return;
    // A null field means "several fields": show ours again too. A lookup
    // or calculated field follows the fields it is computed from.
    engine::Field *mine = field();
    // Example: when field A is written, a link to field B reshows only if B is a lookup or
    // calculated field.
    if (!written || written == mine || (mine && (mine->isLookup() || mine->isCalculated()))) {
        m_modified = false;
        emit dataChanged();
    }
}

/*
 * Binds a plain text editor to a field through a FieldLink. showField copies the field's text in
 * while nothing typed is pending. The user's first change puts the dataset into edit and marks the
 * link modified. updateRecord writes the text back when the box loses focus or the link emits
 * updateData.
 */
#include "dbmemo.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

#include <QTimer>

DBMemo::DBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(new FieldLink(this))
{
    connect(m_link, &FieldLink::dataChanged, this, &DBMemo::showField);
    connect(m_link, &FieldLink::updateData, this, &DBMemo::updateRecord);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userChanged);
    showField();
}

DBMemo::DBMemo(engine::Dataset *dataset, const QString &fieldName, QWidget *parent)
    : DBMemo(parent)
{
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

void DBMemo::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBMemo::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBMemo::field() const { return m_link->field(); }

void DBMemo::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBMemo::updateRecord()
{
    m_link->write([this](engine::Field &f) { f.setText(toPlainText()); });
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        updateRecord();
    } catch (...) {
        // The error is shown and the focus comes back once the message closes, so the text stays
        // there to be corrected.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        Application::showException(std::current_exception());
    }
}

void DBMemo::showField()
{
    setReadOnly(!m_link->canModify());
    // Typing that is still pending is never overwritten by a new value from the field.
    if (m_link->isModified())
        return;
    engine::Field *f = m_link->field();
    const QString shown = f ? f->asString() : QString();
    if (shown != toPlainText()) {
        m_showing = true;
        setPlainText(shown);
        m_showing = false;
    }
}

void DBMemo::userChanged()
{
    // Only the first change after a show asks for edit, because later changes are already marked.
    if (m_showing || m_link->isModified())
        return;
    // When edit is refused, the typed change is replaced by the field's text.
    if (!m_link->edit()) {
        showField();
        return;
    }
    m_link->setModified(true);
}

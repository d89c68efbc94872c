/*
 * Binds a combo box to a text field through a FieldLink. Items and stored values are parallel
 * lists matched by position: showField() finds the field's value among the values and selects that
 * item, and a choice writes the item's value at once. An editable box instead only marks the link
 * modified while typing, and its text is written by updateRecord() when the link sends updateData
 * or the focus leaves. m_showing marks changes made by showField() and setItems() so the user
 * handlers ignore them.
 */
#include "dbcombobox.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

#include <QLineEdit>
#include <QTimer>

DBComboBox::DBComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_link(new FieldLink(this))
{
    connect(m_link, &FieldLink::dataChanged, this, &DBComboBox::showField);
    connect(m_link, &FieldLink::updateData, this, &DBComboBox::updateRecord);
    connect(this, &QComboBox::activated, this, &DBComboBox::userChose);
}

void DBComboBox::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBComboBox::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBComboBox::field() const { return m_link->field(); }

void DBComboBox::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBComboBox::setItems(const QStringList &items, const QStringList &values, bool editable)
{
    m_showing = true;
    clear();
    addItems(items);
    // Without values the items store themselves: items "Sí" and "No" store "Sí" and "No".
    m_values = values.isEmpty() ? items : values;
    setEditable(editable);
    // UniqueConnection keeps repeated setItems() calls from connecting the same line edit twice.
    if (editable)
        connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::userTyped,
                Qt::UniqueConnection);
    m_showing = false;
    showField();
}

void DBComboBox::updateRecord()
{
    // A fixed list writes the moment an item is chosen, so there is nothing left to write.
    if (!isEditable())
        return;
    m_link->write([this](engine::Field &f) {
        const int index = findText(currentText());
        // A typed text equal to an item stores that item's value, any other is stored as typed:
        // with item "Madrid" storing "M", typing "Madrid" stores "M" and "Toledo" stores "Toledo".
        f.setAsString(index >= 0 && index < m_values.size() ? m_values.at(index) : currentText());
    });
}

void DBComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    try {
        updateRecord();
    } catch (...) {
        // The refocus is queued so it runs after the focus change now under way, leaving the user
        // on the refused box.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        Application::showException(std::current_exception());
    }
}

void DBComboBox::showField()
{
    setEnabled(m_link->isActive());
    // While modified, the user's unwritten choice or text stays on screen.
    if (m_link->isModified())
        return;
    engine::Field *f = m_link->field();
    const QString value = f ? f->asString() : QString();
    m_showing = true;
    const int index = int(m_values.indexOf(value));
    if (isEditable()) {
        setEditText(index >= 0 ? itemText(index) : value);
        lineEdit()->setReadOnly(!m_link->canModify());
    } else {
        // A value not among the values gives index -1, which leaves no item selected.
        setCurrentIndex(index);
    }
    m_showing = false;
}

void DBComboBox::userChose(int index)
{
    if (m_showing)
        return;
    // A refused edit or an index with no stored value puts back the field's value.
    if (!m_link->edit() || index < 0 || index >= m_values.size()) {
        showField();
        return;
    }
    m_link->setModified(true);
    try {
        m_link->write([&](engine::Field &f) { f.setAsString(m_values.at(index)); });
    } catch (...) {
        Application::showException(std::current_exception());
    }
    showField();
}

void DBComboBox::userTyped(const QString &)
{
    if (m_showing)
        return;
    if (!m_link->edit()) {
        showField();
        return;
    }
    m_link->setModified(true);
}

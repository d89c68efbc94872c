/*
 * A combo box whose items come from a list dataset and whose current item follows a key field.
 * fillList stores each list row's key in m_keys and its shown text as an item, in the same order,
 * so item i stands for m_keys[i]. showField selects the item whose key matches the field, and
 * userChose writes the chosen key back. m_showing marks changes made by code, so userChose ignores
 * them.
 */
#include "dblookupcombo.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

DBLookupCombo::DBLookupCombo(QWidget *parent)
    : QComboBox(parent)
    , m_link(new FieldLink(this))
{
    connect(m_link, &FieldLink::dataChanged, this, &DBLookupCombo::showField);
    connect(this, &QComboBox::activated, this, &DBLookupCombo::userChose);
}

void DBLookupCombo::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBLookupCombo::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBLookupCombo::field() const { return m_link->field(); }

void DBLookupCombo::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBLookupCombo::setListSource(engine::Dataset *listDataset, const QString &keyField,
                                  const QString &listField)
{
    // The previous list's signal is dropped before a new one is connected, so only the current
    // list refills the box.
    disconnect(m_listConnection);
    m_list = listDataset;
    m_keyField = keyField;
    m_listField = listField;
    if (listDataset)
        m_listConnection = connect(listDataset, &engine::Dataset::dataChanged, this,
                                   &DBLookupCombo::fillList);
    fillList();
}

QVariant DBLookupCombo::currentKey() const
{
    const int index = currentIndex();
    return index >= 0 && index < m_keys.size() ? m_keys.at(index) : QVariant();
}

void DBLookupCombo::fillList()
{
    m_showing = true;
    clear();
    m_keys.clear();
    if (m_list && m_list->isActive()) {
        engine::Field *key = m_list->findField(m_keyField);
        engine::Field *shown = m_list->findField(m_listField);
        // When either field is missing, the box stays empty.
        if (key && shown) {
            m_list->visitRows(0, m_list->recordCount(), [&](int) {
                m_keys << key->value();
                addItem(shown->displayText());
            });
        }
    }
    m_showing = false;
    showField();
}

void DBLookupCombo::showField()
{
    engine::Field *f = m_link->field();
    setEnabled(f != nullptr && m_link->canModify());
    int index = -1;
    if (f && !f->isNull()) {
        const QVariant value = f->value();
        for (int i = 0; i < m_keys.size(); ++i) {
            // A key matches by value or by equal non-empty text, so a key stored as the number 3
            // matches a field holding the text "3". Two empty texts never count as a match.
            if (m_keys.at(i) == value
                || (m_keys.at(i).toString() == value.toString() && !value.toString().isEmpty())) {
                index = i;
                break;
            }
        }
    }
    m_showing = true;
    setCurrentIndex(index);
    m_showing = false;
}

void DBLookupCombo::userChose(int index)
{
    if (m_showing)
        return;
    // When edit is refused or no valid item was chosen, the box goes back to the field's value.
    if (!m_link->edit() || index < 0 || index >= m_keys.size()) {
        showField();
        return;
    }
    m_link->setModified(true);
    try {
        m_link->write([&](engine::Field &f) { f.setValue(m_keys.at(index)); });
    } catch (...) {
        // A refused write is shown as a message rather than raised.
        Application::showException(std::current_exception());
    }
    showField();
}

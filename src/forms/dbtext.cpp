/*
 * Shows one field's display text in a label. The FieldLink owned by the label emits dataChanged
 * whenever the dataset, field name, current record or state changes, and showField then reads the
 * text again.
 */
#include "dbtext.h"

#include "fieldlink.h"

#include "engine/field.h"

DBText::DBText(QWidget *parent)
    : QLabel(parent)
    , m_link(new FieldLink(this))
{
    // This is the only refresh path: the label's text changes only when the link signals, never by
    // polling.
    connect(m_link, &FieldLink::dataChanged, this, &DBText::showField);
}

DBText::DBText(engine::Dataset *dataset, const QString &fieldName, QWidget *parent)
    : DBText(parent)
{
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

void DBText::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBText::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBText::field() const { return m_link->field(); }

// An inactive link (no dataset, a closed one, or no such field) clears the label instead of
// keeping the previous record's text.
void DBText::showField()
{
    engine::Field *f = m_link->field();
    setText(f ? f->displayText() : QString());
}

/*
 * Keeps a check box in step with one field through a FieldLink: the link's dataChanged redraws the
 * box from the field, and a click asks the link to put the dataset into editing, then writes the
 * new state. The box is redrawn after every click, so a refused edit or a failing write puts back
 * the field's value. When the link cannot modify, mouse events pass through and focus is refused,
 * while the box stays enabled whenever a field is bound.
 */
#include "dbcheckbox.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
    , m_link(new FieldLink(this))
{
    connect(m_link, &FieldLink::dataChanged, this, &DBCheckBox::showField);
    connect(this, &QCheckBox::clicked, this, &DBCheckBox::userClicked);
    // Before any dataset is set the box shows unticked and disabled.
    showField();
}

DBCheckBox::DBCheckBox(const QString &text, engine::Dataset *dataset, const QString &fieldName,
                       QWidget *parent)
    : DBCheckBox(text, parent)
{
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

void DBCheckBox::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBCheckBox::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBCheckBox::field() const { return m_link->field(); }

void DBCheckBox::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBCheckBox::setValues(const QString &checked, const QString &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    showField();
}

void DBCheckBox::showField()
{
    engine::Field *f = m_link->field();
    bool on = false;
    if (f) {
        if (f->type() == engine::FieldType::Logical)
            on = f->asBoolean();
        else
            on = f->asString() == m_checked;
    }
    setChecked(on);
    setEnabled(f != nullptr);
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_link->canModify());
    setFocusPolicy(m_link->canModify() ? Qt::StrongFocus : Qt::NoFocus);
}

void DBCheckBox::userClicked(bool checked)
{
    // Qt has already toggled the box, so a refused edit redraws it from the field.
    if (!m_link->edit()) {
        showField();
        return;
    }
    m_link->setModified(true);
    try {
        m_link->write([&](engine::Field &f) {
            if (f.type() == engine::FieldType::Logical)
                f.setAsBoolean(checked);
            else
                f.setAsString(checked ? m_checked : m_unchecked);
        });
    } catch (...) {
        // Shown here because a slot has no caller to pass the error to.
        Application::showException(std::current_exception());
    }
    showField();
}

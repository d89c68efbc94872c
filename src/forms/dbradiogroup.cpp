/*
 * Binds a group of radio buttons to one field through a FieldLink: showField checks the button
 * whose stored value equals the field's string, and a click writes that button's value back
 * through the link. Each button's id in the QButtonGroup is its index into m_values, so id,
 * position and stored value always line up. Every path that changes the buttons or the link's
 * state ends in showField, so the check marks follow the field rather than the clicks.
 */
#include "dbradiogroup.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

DBRadioGroup::DBRadioGroup(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
    , m_link(new FieldLink(this))
    , m_buttons(new QButtonGroup(this))
    , m_layout(new QGridLayout(this))
{
    m_buttons->setExclusive(false);   // "none checked" must be shown too
    connect(m_link, &FieldLink::dataChanged, this, &DBRadioGroup::showField);
    connect(m_buttons, &QButtonGroup::idClicked, this, &DBRadioGroup::userClicked);
}

void DBRadioGroup::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBRadioGroup::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBRadioGroup::field() const { return m_link->field(); }

void DBRadioGroup::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBRadioGroup::setItems(const QStringList &captions, const QStringList &values, int columns)
{
    for (QAbstractButton *b : m_buttons->buttons()) {
        m_buttons->removeButton(b);
        delete b;
    }
    // If values is shorter than captions, the extra buttons have no value; userClicked's range
    // check refuses clicks on them.
    m_values = values.isEmpty() ? captions : values;
    columns = std::max(1, columns);
    // Rows are the caption count divided by columns, rounded up: 5 captions in 2 columns give 3
    // rows, so buttons 0–2 fill column 0 and buttons 3–4 fill column 1. With no captions, rows is
    // 0 but the loop never runs, so nothing is divided by it.
    const int rows = int((captions.size() + columns - 1) / columns);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions.at(i), this);
        button->setObjectName(QStringLiteral("item%1").arg(i));
        m_buttons->addButton(button, i);
        m_layout->addWidget(button, i % rows, i / rows);
    }
    showField();
}

int DBRadioGroup::itemIndex() const
{
    return m_buttons->checkedId();
}

void DBRadioGroup::showField()
{
    engine::Field *f = m_link->field();
    // indexOf takes the first match, so with duplicate values only the first such button is
    // checked; no field or no match gives -1 and leaves every button unchecked.
    const int index = f ? int(m_values.indexOf(f->asString())) : -1;
    for (QAbstractButton *b : m_buttons->buttons()) {
        b->setChecked(m_buttons->id(b) == index);
        // A read-only link keeps the buttons visible but stops mouse clicks from toggling them.
        b->setAttribute(Qt::WA_TransparentForMouseEvents, !m_link->canModify());
    }
    setEnabled(f != nullptr);
}

void DBRadioGroup::userClicked(int index)
{
    // The non-exclusive group has already toggled the clicked button, so a refused edit must
    // redraw from the field to undo that.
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
    // Redrawing after the write also re-checks a button the user unchecked by clicking it a second
    // time.
    showField();
}

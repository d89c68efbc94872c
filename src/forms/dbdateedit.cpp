/*
 * A line edit bound to a date field through a FieldLink, with a calendar button inside it. Typing
 * only marks the link modified; the text is parsed and written when the link sends updateData or
 * when the focus leaves the field, and a text that is no date is refused with the focus put back.
 * A date picked in the calendar popup is written at once. Dates show as dd/MM/yyyy, and an empty
 * text clears the field.
 */
#include "dbdateedit.h"

#include "application.h"
#include "fieldlink.h"

#include "common/errores.h"
#include "common/fechas.h"
#include "engine/field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QPainter>
#include <QTimer>

namespace {

// A small calendar picture drawn at run time: a white sheet with a red top band and three rows of
// day marks.
QIcon calendarIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.fillRect(3 + col * 3, 7 + row * 2, 2, 1, QColor(60, 60, 60));
    return QIcon(pixmap);
}

} // namespace

DBDateEdit::DBDateEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(new FieldLink(this))
{
    m_calendarAction = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    m_calendarAction->setToolTip(QStringLiteral("Calendario"));
    connect(m_calendarAction, &QAction::triggered, this, &DBDateEdit::showCalendar);
    connect(m_link, &FieldLink::dataChanged, this, &DBDateEdit::showField);
    connect(m_link, &FieldLink::updateData, this, &DBDateEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, &DBDateEdit::userEdited);
    // Ten characters is the length of dd/MM/yyyy.
    setMaxLength(10);
    showField();
}

DBDateEdit::DBDateEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent)
    : DBDateEdit(parent)
{
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

void DBDateEdit::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBDateEdit::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBDateEdit::field() const { return m_link->field(); }

void DBDateEdit::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBDateEdit::updateRecord()
{
    m_link->write([this](engine::Field &f) {
        const QString typed = text().trimmed();
        // An empty text stores no date rather than raising an error.
        if (typed.isEmpty()) {
            f.clear();
            return;
        }
        const QDate date = textoafecha(typed);
        // Raised through write(), so callers show the message; the field keeps its previous value.
        if (!date.isValid())
            throw NuvraError(QStringLiteral("'%1' no es una fecha válida").arg(typed));
        f.setAsDate(date);
    });
}

void DBDateEdit::showCalendar()
{
    // No calendar is offered while the field cannot be changed.
    if (!m_link->canModify())
        return;
    // Built once on first use, as a child of the edit, and reused afterwards.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::activated, this, &DBDateEdit::dateChosen);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DBDateEdit::dateChosen);
    }
    engine::Field *f = m_link->field();
    // Opens on the field's date, or on today when the field is empty.
    const QDate current = f && !f->isNull() ? f->asDate() : QDate::currentDate();
    m_calendar->setSelectedDate(current);
    m_calendar->adjustSize();
    // Placed just below the edit, in screen coordinates, since a popup is a window of its own.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

void DBDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Focus moving into the open calendar is not leaving the field.
    if (m_calendar && m_calendar->isVisible())
        return;
    // Another window taking the focus (the refusal's own message box among
    // them) is no leaving of the field: the date is read when the user
    // leaves it inside its window, and refused once.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason
        || m_refusing)
        return;
    try {
        updateRecord();
        showField();
    } catch (...) {
        // The refocus is queued rather than done here, since the focus is still being handed away.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        m_refusing = true;
        Application::showException(std::current_exception());
        m_refusing = false;
    }
}

void DBDateEdit::showField()
{
    setReadOnly(!m_link->canModify());
    m_calendarAction->setEnabled(m_link->canModify());
    // While modified, the user's typed text is kept instead of the field's value.
    if (m_link->isModified())
        return;
    engine::Field *f = m_link->field();
    const QString shown = f && !f->isNull() ? f->asDate().toString(QStringLiteral("dd/MM/yyyy"))
                                            : QString();
    // Set only when different, so the text and cursor are not rewritten on every redraw.
    if (shown != text())
        setText(shown);
}

void DBDateEdit::userEdited()
{
    if (!m_link->edit()) {
        showField();
        return;
    }
    m_link->setModified(true);
}

void DBDateEdit::dateChosen(const QDate &date)
{
    // The popup closes and the focus returns before the write, so the user stays in the field
    // whatever the outcome.
    m_calendar->hide();
    setFocus();
    // A refused edit drops the chosen date and leaves the text as it was.
    if (!m_link->edit())
        return;
    m_link->setModified(true);
    try {
        m_link->write([&](engine::Field &f) { f.setAsDate(date); });
    } catch (...) {
        Application::showException(std::current_exception());
    }
    showField();
}

#include "dbedit.h"

#include "application.h"
#include "fieldlink.h"

#include "engine/field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(new FieldLink(this))
{
    connect(m_link, &FieldLink::dataChanged, this, &DBEdit::showField);
    connect(m_link, &FieldLink::editingChanged, this, &DBEdit::showField);
    connect(m_link, &FieldLink::updateData, this, &DBEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    showField();
}

DBEdit::DBEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent)
    : DBEdit(parent)
{
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

void DBEdit::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
engine::Dataset *DBEdit::dataset() const { return m_link->dataset(); }
void DBEdit::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
QString DBEdit::fieldName() const { return m_link->fieldName(); }
engine::Field *DBEdit::field() const { return m_link->field(); }

void DBEdit::setPassword(bool password)
{
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void DBEdit::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

void DBEdit::setMaxChars(int maxChars)
{
    m_maxChars = maxChars;
    showField();
}

void DBEdit::setDigitsOnly(bool digitsOnly)
{
    if (digitsOnly == this->digitsOnly())
        return;
    if (!digitsOnly) {
        delete validator();
        setValidator(nullptr);
        return;
    }
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

bool DBEdit::digitsOnly() const
{
    return validator() != nullptr;
}

void DBEdit::updateRecord()
{
    m_link->write([this](engine::Field &f) { f.setText(text()); });
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_link->isModified())
        showField();
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_link->isModified()) {
        showField();
        return;
    }
    // Towards the form's "Cancelar", or when another window takes the
    // focus (a message, the cancel question), a text the field refuses is
    // not told: it stays typed, cancelling asks about it, and leaving the
    // box for another control refuses it.
    const QWidget *destination = QApplication::focusWidget();
    const bool towardsCancel = destination && destination != this && destination->window() == window()
        && destination->objectName().compare(QLatin1String("cancelar"), Qt::CaseInsensitive) == 0;
    const bool quiet = towardsCancel || event->reason() == Qt::ActiveWindowFocusReason
        || event->reason() == Qt::PopupFocusReason;
    try {
        updateRecord();
        showField();
    } catch (...) {
        if (quiet)
            return;
        // The text stays for the user to correct; the focus comes back once
        // the message is gone.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        Application::showException(std::current_exception());
    }
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc while editing drops what was typed and shows the field again.
    if (event->key() == Qt::Key_Escape && m_link->isModified()) {
        m_link->setModified(false);
        showField();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::showField()
{
    engine::Field *f = m_link->field();
    int limit = 32767;
    if (f && (f->type() == engine::FieldType::Text) && f->size() > 0)
        limit = f->size();
    if (m_maxChars > 0)
        limit = std::min(limit, m_maxChars);
    m_limit = limit;
    setReadOnly(!m_link->canModify());
    if (m_link->isModified()) {
        setMaxLength(std::max(limit, int(text().size())));
        return;
    }
    QString shown;
    if (f)
        shown = hasFocus() ? f->editText() : f->displayText();
    // The limit is on typing: a stored value shown with its format (a rate
    // of 5,2 in a two-character box) is never cut.
    setMaxLength(std::max(limit, int(shown.size())));
    if (shown != text())
        setText(shown);
    m_accepted = text();
}

void DBEdit::userEdited(const QString &typed)
{
    if (typed.size() > m_limit && typed.size() > m_accepted.size()) {
        // Typing past the limit: the keystroke is dropped.
        const int pos = cursorPosition() - int(typed.size() - m_accepted.size());
        setText(m_accepted);
        setCursorPosition(std::max(0, pos));
        return;
    }
    if (!m_link->edit()) {
        showField();
        return;
    }
    if (m_upperCase) {
        const QString upper = typed.toUpper();
        if (upper != typed) {
            const int pos = cursorPosition();
            setText(upper);
            setCursorPosition(pos);
        }
    }
    m_link->setModified(true);
    m_accepted = text();
}

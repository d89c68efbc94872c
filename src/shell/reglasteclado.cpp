/*
 * Filters every key press at the application and applies the rules only where the key starts, at
 * the focused control. F1 runs a set action and lets the key go on. The keypad decimal key is
 * resent as a comma. One-line edits and the listed controls move the focus by sending a synthetic
 * Tab. Esc closes the enclosing window. pulsadoenter and pulsadoescape record what a one-line edit
 * last got.
 */
#include "reglasteclado.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

// Globals shared with the edit dialogs: set here, read and cleared elsewhere.
bool pulsadoenter = false;
bool pulsadoescape = false;

namespace {

// True when widget sits inside a grid or list (an in-place editor).
bool insideItemView(const QWidget *widget)
{
    // The search stops at the first window, so an edit in a dialog opened over a grid is not taken
    // for an in-place editor.
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// Moves the focus as Tab (forward) or Shift+Tab would from widget.
void moveFocus(QWidget *widget, bool forward)
{
    // The synthetic Tab also passes this filter, but keyPress lets Tab through, so there is no
    // loop and Qt moves the focus as usual.
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QApplication::sendEvent(widget, &tab);
}

// The window Esc closes: the child window of the main window holding the
// focus, else the focused top-level window.
QWidget *activeWindowOf(QWidget *focus)
{
    // A QMdiSubWindow is not a window by isWindow, so it is checked first to close the child
    // window rather than the whole main window.
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(w))
            return w;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

bool esmemo(const QWidget *widget)
{
    return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

bool esedicionlinea(const QWidget *widget)
{
    if (!widget || insideItemView(widget))
        return false;
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool escontrolconenter(const QWidget *widget)
{
    if (!widget || insideItemView(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QCheckBox *>(widget)
        || qobject_cast<const QRadioButton *>(widget);
}

KeyboardRules::KeyboardRules(QObject *parent)
    : QObject(parent)
{
}

void KeyboardRules::setF1Action(std::function<void()> action)
{
    f1Action = std::move(action);
}

bool KeyboardRules::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key travels from the focused control up through its parents; the
    // rules apply once, where it starts.
    QWidget *focus = QApplication::focusWidget();
    // The filter sees the key once for each object it reaches; only the copy aimed at the focused
    // control is handled.
    if (!focus || watched != focus)
        return false;
    return keyPress(focus, static_cast<QKeyEvent *>(event));
}

bool KeyboardRules::keyPress(QWidget *focus, QKeyEvent *key)
{
    if (key->key() == Qt::Key_F1 && f1Action) {
        f1Action();
        // Returning false lets F1 reach the control as well.
        return false;
    }

    if ((key->modifiers() & Qt::KeypadModifier)
        && (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma)
        && (key->text() == QLatin1String(".") || key->text() == QLatin1String(","))) {
        // The resent key lacks KeypadModifier, so it fails the test above when it comes back
        // through this filter.
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma,
                        key->modifiers() & ~Qt::KeypadModifier, QStringLiteral(","),
                        key->isAutoRepeat(), ushort(key->count()));
        QApplication::sendEvent(focus, &comma);
        return true;
    }

    if (esmemo(focus))
        return false;

    if (esedicionlinea(focus)) {
        // Both flags are cleared on every key in a one-line edit, so they show only the latest
        // key.
        pulsadoenter = false;
        pulsadoescape = false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pulsadoenter = true;
            moveFocus(focus, true);
            return true;
        case Qt::Key_Escape:
            pulsadoescape = true;
            // Queued, so the window closes after this key event has been delivered, not while its
            // edit still handles it.
            if (QWidget *window = activeWindowOf(focus))
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
            return true;
        case Qt::Key_Up:
            moveFocus(focus, false);
            return true;
        case Qt::Key_Down:
            moveFocus(focus, true);
            return true;
        default:
            // Any other key goes to the edit unchanged.
            return false;
        }
    }

    if (isEnter(key->key()) && escontrolconenter(focus)) {
        const auto *combo = qobject_cast<const QComboBox *>(focus);
        // With the popup list open, Enter picks the item instead of moving on.
        if (combo && combo->view() && combo->view()->isVisible())
            return false;
        moveFocus(focus, true);
        return true;
    }
    return false;
}

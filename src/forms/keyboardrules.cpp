/*
 * An application-wide event filter that reshapes key presses before the focused widget sees them.
 * Each press is judged once, at the focus widget. F1 runs the hook, and the keypad decimal key is
 * resent as a comma. After that, memos and the platform's file and input dialogs are left alone.
 * One-line edits get Enter, Esc, Up and Down handling, and Enter presses push buttons or moves on
 * from combos, check boxes and radio buttons. formOf limits both focus moves and Esc closes to the
 * form that holds the widget.
 */
#include "keyboardrules.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace {

// Moves the focus like Tab / Shift+Tab inside the form of widget.
void moveFocus(QWidget *widget, bool forward)
{
    QWidget *form = KeyboardRules::formOf(widget);
    QWidget *w = widget;
    // Walk the focus chain to the next widget of the same form that takes
    // the keyboard focus by tab.
    for (int guard = 0; guard < 1000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == widget)
            return;
        // A candidate must be visible, enabled, reachable by Tab and in the same form. Widgets
        // that hand their focus to a proxy are passed over.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && KeyboardRules::formOf(w) == form && !w->focusProxy()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool insideDialogOfThePlatform(const QWidget *w)
{
    // Walks up the parent chain, so a line edit inside such a dialog is recognised too.
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QFileDialog *>(w) || qobject_cast<const QInputDialog *>(w))
            return true;
    return false;
}

} // namespace

KeyboardRules::KeyboardRules(bool *enterFlag, bool *escapeFlag, QObject *parent)
    : QObject(parent)
    , m_enterFlag(enterFlag)
    , m_escapeFlag(escapeFlag)
{
}

void KeyboardRules::install()
{
    qApp->installEventFilter(this);
}

QWidget *KeyboardRules::formOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // A widget whose parent is an MDI frame counts as the form, so each subwindow is its own
        // form; otherwise the top-level window is.
        if (qobject_cast<QMdiSubWindow *>(w->parentWidget()) || w->isWindow())
            return w;
    }
    return widget;
}

bool KeyboardRules::eventFilter(QObject *watched, QEvent *event)
{
    // m_resending lets the translated comma pass through untouched instead of being judged a
    // second time.
    if (event->type() != QEvent::KeyPress || m_resending)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focus = QApplication::focusWidget();
    // A key event goes to the focus widget and then up its parents: judge it
    // once, where it starts.
    if (!focus || watched != focus)
        return false;

    // There is no return here, so F1 still goes on to the rest of the filter and to its control.
    if (key->key() == Qt::Key_F1 && m_f1)
        m_f1();

    // The keypad's decimal key types a comma everywhere.
    if ((key->modifiers() & Qt::KeypadModifier)
        && (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma
            || key->key() == Qt::Key_Delete)
        && (key->text() == QLatin1String(".") || key->text() == QLatin1String(","))) {
        // Example: keypad "." becomes Key_Comma with text "," and without the keypad flag, sent
        // straight to the focus widget. The original press is swallowed.
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, key->modifiers() & ~Qt::KeypadModifier,
                        QStringLiteral(","));
        m_resending = true;
        QApplication::sendEvent(focus, &comma);
        m_resending = false;
        return true;
    }

    // Memos keep Enter, Esc and the arrow keys for themselves.
    if (qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus))
        return false;
    if (insideDialogOfThePlatform(focus))
        return false;

    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto *edit = qobject_cast<QLineEdit *>(focus);
    // The line edit inside a combo box or spin box is not treated as a plain one-line edit: its
    // arrows keep their meaning there, and Enter only moves on.
    const bool inCombo = edit && (qobject_cast<QComboBox *>(edit->parentWidget())
                                  || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()));
    if (edit && !inCombo) {
        // Both flags are cleared at every key in a plain one-line edit, so afterwards they
        // describe only this key.
        if (m_enterFlag)
            *m_enterFlag = false;
        if (m_escapeFlag)
            *m_escapeFlag = false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_enterFlag)
                *m_enterFlag = true;
            moveFocus(focus, true);
            return true;
        case Qt::Key_Escape:
            if (m_escapeFlag)
                *m_escapeFlag = true;
            // When the form sits in an MDI frame, the frame is closed rather than the form inside
            // it, so no empty frame is left open.
            if (QWidget *form = formOf(focus)) {
                if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
                    frame->close();
                else
                    form->close();
            }
            return true;
        case Qt::Key_Up:
            moveFocus(focus, false);
            return true;
        case Qt::Key_Down:
            moveFocus(focus, true);
            return true;
        default:
            return false;
        }
    }

    // Enter on a focused push button presses it, as Space does; the
    // buttons are no dialog's default, so Enter in a field never closes one.
    if (enter && qobject_cast<QPushButton *>(focus)) {
        auto *button = static_cast<QPushButton *>(focus);
        // A disabled button still swallows Enter, so the key goes no further.
        if (button->isEnabled())
            button->click();
        return true;
    }

    if (enter
        && (inCombo || qobject_cast<QComboBox *>(focus) || qobject_cast<QCheckBox *>(focus)
            || qobject_cast<QRadioButton *>(focus))) {
        moveFocus(focus, true);
        return true;
    }
    return false;
}

// The program-wide keyboard rules, as an application event filter: Enter
// moves on from one-line edits, combo boxes, check boxes and radio buttons,
// and presses a focused push button;
// Esc in a one-line edit closes the active form; Up and Down move between
// the fields; the keypad's decimal key types a comma; F1 runs a hook.
// Memos keep every key but the keypad's decimal one.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class KeyboardRules : public QObject {
    Q_OBJECT
public:
    // enterFlag, escapeFlag: set when a one-line edit is left with Enter or
    // Esc is pressed in one, cleared at every key in a one-line edit (the
    // program's flags; either may be null).
    KeyboardRules(bool *enterFlag, bool *escapeFlag, QObject *parent = nullptr);

    // Called at F1 (the key still goes on to its control).
    void setF1Handler(std::function<void()> handler) { m_f1 = std::move(handler); }

    // Installs the filter on the application.
    void install();

    // The form a widget belongs to: the child of an MDI frame, or its window.
    static QWidget *formOf(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool *m_enterFlag;                 // "left with Enter"
    bool *m_escapeFlag;                // "Esc pressed"
    std::function<void()> m_f1;        // F1 hook
    bool m_resending = false;          // a translated key is being delivered
};

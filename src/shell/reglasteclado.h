// The program-wide keyboard rules of the letting program: Enter moves on,
// Esc closes, Up and Down move between fields, the keypad decimal key types a
// comma and F1 opens the euro converter, whatever window has the focus.
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// Installed once on the application as an event filter; it looks at every
// key press before the focused control does.
//
//  - F1 runs the F1 action (the euro converter); the key still goes on.
//  - The keypad decimal key is turned into a comma in every control.
//  - Memos (multi-line text) keep every other key.
//  - One-line edits (line edits, date and number boxes): pulsadoenter and
//    pulsadoescape are cleared; Enter moves to the next control as Tab does
//    and sets pulsadoenter; Esc sets pulsadoescape and closes the active
//    window (the focused child window inside the main window, else the
//    focused top-level window); Up and Down move to the previous and next
//    control.
//  - Combo boxes, check boxes and radio buttons: Enter moves on as Tab does.
// Editors inside grids and lists are left alone: a grid has its own keys.
class KeyboardRules : public QObject {
    Q_OBJECT
public:
    explicit KeyboardRules(QObject *parent = nullptr);

    // What F1 does (by default nothing).
    void setF1Action(std::function<void()> action);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QWidget *focus, QKeyEvent *key);
    std::function<void()> f1Action;  // opens the euro converter
};

// True when the last key of a one-line edit was Enter (read by the exit
// handlers of the edit dialogs, cleared by their enter handlers).
extern bool pulsadoenter;
// True when Esc was pressed in a one-line edit.
extern bool pulsadoescape;

// The kinds of control the rules tell apart.
bool esmemo(const QWidget *widget);
bool esedicionlinea(const QWidget *widget);
bool escontrolconenter(const QWidget *widget);

// Tab-order test used by the edit dialogs to skip field checks when the
// focus moves backwards.
#pragma once

#include <QString>

class QWidget;

// True when, in the tab order of control's window, a widget whose object
// name equals name (without regard to case) comes before control. Only the
// widgets before control are looked at; false for a null control.
bool precedeentab(const QWidget *control, const QString &name);

// The openers of the windows the main window offers, registered by window
// class name, so that the shell can name every window of the program without
// depending on the folders that build them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One program-wide table: window class name ("Tbrwcli", "Tdlgconta",
// "Tfeuro") -> the routine that opens that window the way its menu item
// expects (a browse window through abrirbrowse, a dialog modally, ...).
// Each folder registers its windows once at start-up, before the main window
// is built; a menu item or toolbar button whose window has no opener is shown
// disabled.
namespace WindowOpeners {

using Opener = std::function<void()>;

// Registers (or replaces) the opener of a class name; names are matched
// without regard to case. An empty opener removes the entry.
void add(const QString &className, Opener opener);
// True when the class name has an opener.
bool contains(const QString &className);
// Runs the opener of the class name; false (and nothing runs) when there is
// none. Exceptions of the opener reach the caller.
bool open(const QString &className);
// The opener wrapped so that what it raises is shown to the user instead of
// leaving the menu item that ran it.
Opener guarded(Opener opener);
// Registered class names, sorted without regard to case.
QStringList classNames();
// Removes every opener (tests).
void clear();

} // namespace WindowOpeners

// SQLite's result codes in the user's words: the engine's text for the
// failures an office meets (a full disk, a damaged file), beside errorText.
#pragma once

#include <QString>

namespace engine {

// SQLite's result code (primary or extended) in the user's words: the common
// failures (disk full, input/output error, read-only, locked, damaged, cannot
// open, out of memory, permission) in Spanish; any other code keeps
// sqliteMessage, SQLite's own text, which names a fault of the program's SQL.
QString sqliteErrorText(int resultCode, const QString &sqliteMessage);

} // namespace engine

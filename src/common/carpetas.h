// Folders and file lists: the per-user settings folder, the documents folder
// and listings of the files or sub-folders of a folder.
#pragma once

#include <QString>
#include <QStringList>

// The per-user settings folder that holds the machine's print settings file:
// $XDG_CONFIG_HOME/nuvrarent (by default ~/.config/nuvrarent), created when
// missing. No trailing separator.
QString dirwindows();

// The user's documents folder (the home folder when the desktop names none
// or it does not exist).
// No trailing separator.
QString dirdocumentos();

// Names (without folder) of the files that match a path: a path ending with
// "/" lists every file of that folder; otherwise its last component is a
// mask with * and ? matched without regard to case ("*.*" matches every
// name, "name.*" also the name without extension). Folders are never listed.
// Sorted by name; empty when the folder does not exist.
QStringList listaficheros(const QString &path);

// Names of the sub-folders of folder (with or without trailing "/") whose
// names have no extension (no dot); "." and ".." excluded. Sorted by name.
QStringList listacarpetas(const QString &folder);

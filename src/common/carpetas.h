// Folders and file lists: the per-user settings folder, the documents folder,
// the work folders a program writes into, and listings of the files or
// sub-folders of a folder.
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

// Makes the folder a program is about to write into, and the folders above
// it, when they are missing. Returns an empty text when the folder is there
// (made now or before, by this or another workstation), otherwise the
// Spanish message that names it and says why it cannot be made ("No se puede
// crear la carpeta …: permiso denegado").
QString preparacarpeta(const QString &folder);

// preparacarpeta for a write that cannot go on without the folder: throws
// NuvraError with its message.
void asegurarcarpeta(const QString &folder);

// Names (without folder) of the files that match a path: a path ending with
// "/" lists every file of that folder; otherwise its last component is a
// mask with * and ? matched without regard to case ("*.*" matches every
// name, "name.*" also the name without extension). Folders are never listed.
// Sorted by name; empty when the folder does not exist.
QStringList listaficheros(const QString &path);

// Names of the sub-folders of folder (with or without trailing "/") whose
// names have no extension (no dot); "." and ".." excluded. Sorted by name.
QStringList listacarpetas(const QString &folder);

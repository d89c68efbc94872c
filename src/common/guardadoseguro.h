// Safe saves through QSaveFile: the old file stays in place unless every
// byte of the new one reached the disk.
#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Ends a save whose bytes are all written: flushes them (a full disk often
// fails only there), checks the file for any earlier error and replaces the
// old file; otherwise drops the new one and leaves the old one. Returns an
// empty text when the new file is in place, otherwise the device's reason.
QString terminaguardado(QSaveFile &file);

// Opens file, writes data whole and ends the save as terminaguardado does.
QString guardaentero(QSaveFile &file, const QByteArray &data);

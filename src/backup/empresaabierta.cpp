#include "empresaabierta.h"

#include "common/bloqueorango.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// True when another open file description holds a lock that conflicts with
// an exclusive lock of len bytes from start of file (len 0: to its end).
bool bloqueado(const QString &file, off_t start, off_t len)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    short found = F_UNLCK;
    const bool free = bloqueorango(fd, F_OFD_GETLK, F_WRLCK, start, len, &found) == 0 && found == F_UNLCK;
    ::close(fd);
    return !free;
}

} // namespace

bool empresaabierta(const QString &carpeta)
{
    // The marker the letting program locks while the company is open; the
    // lock is the system's, so a program that ended holds none.
    if (bloqueado(QDir(carpeta).filePath(QStringLiteral("uso.lck")), 0, 0))
        return true;
    // Any data folder a program has open, the shared one included: every
    // program holds byte 2 of the folder's lock file shared while it has the
    // folder's database open.
    return bloqueado(QDir(carpeta).filePath(QStringLiteral("nuvrarent.locks")), 2, 1);
}

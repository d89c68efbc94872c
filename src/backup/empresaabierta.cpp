#include "empresaabierta.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool empresaabierta(const QString &carpeta)
{
    // The marker the letting program locks while the company is open; the
    // lock is the system's, so a program that ended holds none.
    const QByteArray path = QFile::encodeName(QDir(carpeta).filePath(QStringLiteral("uso.lck")));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool free = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
    ::close(fd);
    return !free;
}

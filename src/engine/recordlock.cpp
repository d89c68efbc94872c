// Record locks on a data folder's lock file: open-file-description byte-range
// locks, released by the system when the holder closes the file or dies.
#include "recordlock.h"

#include "engineerror.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

RecordLockFile::RecordLockFile(const QString &folder)
    : m_path(folder + QLatin1Char('/') + fileName())
{
}

RecordLockFile::~RecordLockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RecordLockFile::fileName()
{
    return QStringLiteral("nuvrarent.locks");
}

int RecordLockFile::openFile()
{
    if (m_fd >= 0)
        return m_fd;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    return m_fd;
}

qint64 RecordLockFile::offsetOf(const QString &table, qint64 rowId) const
{
    // A stable 62-bit offset per (table, row); the range leaves room below
    // the largest file offset the system accepts.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(table.toLower().toUtf8());
    h.addData(QByteArrayView(reinterpret_cast<const char *>(&rowId), sizeof rowId));
    const QByteArray digest = h.result();
    quint64 v = 0;
    std::memcpy(&v, digest.constData(), sizeof v);
    return qint64(v & 0x3fffffffffffffffULL) | 1;
}

static int lockOp(int fd, short type, qint64 offset, int cmd)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(fd, cmd, &fl);
}

bool RecordLockFile::tryLock(const QString &table, qint64 rowId, const void *owner)
{
    const qint64 offset = offsetOf(table, rowId);
    auto it = m_owners.constFind(offset);
    if (it != m_owners.constEnd())
        return it.value() == owner;
    const int fd = openFile();
    if (lockOp(fd, F_WRLCK, offset, F_OFD_SETLK) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_owners.insert(offset, owner);
    return true;
}

void RecordLockFile::unlock(const QString &table, qint64 rowId, const void *owner)
{
    const qint64 offset = offsetOf(table, rowId);
    auto it = m_owners.find(offset);
    if (it == m_owners.end() || it.value() != owner)
        return;
    m_owners.erase(it);
    if (m_fd >= 0)
        lockOp(m_fd, F_UNLCK, offset, F_OFD_SETLK);
}

void RecordLockFile::lockWrites()
{
    const int fd = openFile();
    while (lockOp(fd, F_WRLCK, 0, F_OFD_SETLKW) != 0) {
        if (errno != EINTR)
            throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_writes = true;
}

void RecordLockFile::unlockWrites()
{
    if (m_fd >= 0)
        lockOp(m_fd, F_UNLCK, 0, F_OFD_SETLK);
    m_writes = false;
}

void RecordLockFile::waitForWriters()
{
    if (m_writes)
        return;
    const int fd = openFile();
    while (lockOp(fd, F_RDLCK, 0, F_OFD_SETLKW) != 0)
        if (errno != EINTR)
            return;
    lockOp(fd, F_UNLCK, 0, F_OFD_SETLK);
}

bool RecordLockFile::isLocked(const QString &table, qint64 rowId)
{
    const qint64 offset = offsetOf(table, rowId);
    if (m_owners.contains(offset))
        return true;
    const int fd = openFile();
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

} // namespace engine

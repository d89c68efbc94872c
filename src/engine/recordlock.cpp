// Record locks on a data folder's lock file: open-file-description byte-range
// locks, released by the system when the holder closes the file or dies.
#include "recordlock.h"

#include "engineerror.h"

#include "common/bloqueorango.h"
#include "common/errorsistema.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

bool retryFor(int limitMs, const std::function<bool()> &attempt)
{
    QElapsedTimer waited;
    waited.start();
    for (int step = 0;; ++step) {
        if (attempt())
            return true;
        const qint64 left = limitMs - waited.elapsed();
        if (left <= 0)
            return false;
        // Short steps first: most turns are a single quick write.
        const qint64 sleep = qMin<qint64>(left, step < 20 ? 1 : (step < 100 ? 3 : 10));
        ::usleep(useconds_t(sleep * 1000));
    }
}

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
    const QByteArray name = QFile::encodeName(m_path);
    if (!m_tried) {
        m_tried = true;
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            // A folder the user may only read: locks are only ever needed to
            // write, and writing is refused there.
            m_readOnly = true;
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                return -1;
            return m_fd;
        }
    }
    if (m_fd < 0) {
        if (m_readOnly)
            return -1;
        throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, textoerrorsistema(errno)));
    }
    return m_fd;
}

bool RecordLockFile::isReadOnly()
{
    if (!m_tried)
        openFile();
    return m_readOnly;
}

[[noreturn]] static void readOnlyFolder(const QString &path)
{
    throw EngineError(ReadOnlyFolder, QFileInfo(path).absolutePath());
}

RecordLockFile::Table::Table(const QString &table) : key(table.toLower().toUtf8()) {}

qint64 RecordLockFile::offsetOf(const Table &table, qint64 rowId)
{
    // A stable 62-bit offset per (table, row); the range leaves room below
    // the largest file offset the system accepts.
    QVarLengthArray<char, 64> data(table.key.size() + qsizetype(sizeof rowId));
    std::memcpy(data.data(), table.key.constData(), size_t(table.key.size()));
    std::memcpy(data.data() + table.key.size(), &rowId, sizeof rowId);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(data.constData(), data.size()), QCryptographicHash::Sha1);
    quint64 v = 0;
    std::memcpy(&v, digest.constData(), sizeof v);
    return qint64(v & 0x3fffffffffffffffULL) | 1;
}

static int lockOp(int fd, short type, qint64 offset, int cmd)
{
    return bloqueorango(fd, cmd, type, offset, 1);
}

bool RecordLockFile::tryLock(const QString &table, qint64 rowId, const void *owner)
{
    const qint64 offset = offsetOf(table, rowId);
    auto it = m_owners.constFind(offset);
    if (it != m_owners.constEnd())
        return it.value() == owner;
    const int fd = openFile();
    if (m_readOnly)
        readOnlyFolder(m_path);
    if (lockOp(fd, F_WRLCK, offset, F_OFD_SETLK) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, textoerrorsistema(errno)));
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

void RecordLockFile::lockWrites(int limitMs)
{
    const int fd = openFile();
    if (m_readOnly)
        readOnlyFolder(m_path);
    // Polled, never waited for without a limit: a program that keeps its
    // transaction open (or is stopped) must not freeze every other one.
    const bool taken = retryFor(limitMs, [&] {
        if (lockOp(fd, F_WRLCK, 0, F_OFD_SETLK) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw EngineError(FileError, QStringLiteral("%1: %2").arg(m_path, textoerrorsistema(errno)));
        return false;
    });
    if (!taken)
        throw EngineError(DatabaseBusy, QStringLiteral("Vuelva a intentarlo en unos momentos (carpeta %1).")
                                            .arg(QFileInfo(m_path).absolutePath()));
    m_writes = true;
}

namespace {
// Byte of the folder-open mark (record locks always sit on odd offsets).
constexpr qint64 FolderOpenByte = 2;
} // namespace

void RecordLockFile::markOpen(int limitMs)
{
    const int fd = openFile();
    if (fd < 0)
        return;  // a read-only folder without a lock file: nothing can rebuild it either
    bool other = false;   // the lock could not be used at all: nothing to mark
    const bool marked = retryFor(limitMs, [&] {
        if (lockOp(fd, F_RDLCK, FolderOpenByte, F_OFD_SETLK) == 0)
            return true;
        other = errno != EAGAIN && errno != EACCES && errno != EINTR;
        return other;
    });
    if (!marked)
        throw EngineError(FolderInUse, QFileInfo(m_path).absolutePath());
}

bool RecordLockFile::lockFolder()
{
    const int fd = openFile();
    if (m_readOnly)
        readOnlyFolder(m_path);
    return lockOp(fd, F_WRLCK, FolderOpenByte, F_OFD_SETLK) == 0;
}

void RecordLockFile::unlockFolder()
{
    if (m_fd >= 0)
        lockOp(m_fd, F_UNLCK, FolderOpenByte, F_OFD_SETLK);
}

void RecordLockFile::unlockWrites()
{
    if (m_fd >= 0)
        lockOp(m_fd, F_UNLCK, 0, F_OFD_SETLK);
    m_writes = false;
}

bool RecordLockFile::isLocked(const QString &table, qint64 rowId)
{
    return isLocked(Table(table), rowId);
}

bool RecordLockFile::isLocked(const Table &table, qint64 rowId)
{
    const qint64 offset = offsetOf(table, rowId);
    if (m_owners.contains(offset))
        return true;
    const int fd = openFile();
    if (fd < 0)
        return false;
    short found = F_UNLCK;
    if (bloqueorango(fd, F_OFD_GETLK, F_WRLCK, offset, 1, &found) != 0)
        return false;
    return found != F_UNLCK;
}

bool RecordLockFile::anyLocked()
{
    if (!m_owners.isEmpty())
        return true;
    const int fd = openFile();
    if (fd < 0)
        return false;
    // Rows' locks sit on odd offsets: byte 1, and from byte 3 on (bytes 0
    // and 2 are the writer turn and the folder-open mark).
    const std::pair<qint64, qint64> ranges[] = {{1, 1}, {3, 0}};
    for (const auto &[start, length] : ranges) {
        short found = F_UNLCK;
        // A look that fails counts as a lock: each row is looked at then.
        if (bloqueorango(fd, F_OFD_GETLK, F_WRLCK, start, length, &found) != 0 || found != F_UNLCK)
            return true;
    }
    return false;
}

} // namespace engine

#include "databasesnapshots.h"

#include "ziparchive.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

namespace {

// Suffixes of the files SQLite keeps beside a database while it writes.
const char *const companions[] = {"-journal", "-wal", "-shm"};

struct Connection {
    sqlite3 *db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

// SQLite's reason for a result code, in Spanish (its own texts are English).
QString sqliteText(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return QStringLiteral("la base de datos está dañada");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("la base de datos está bloqueada por otro programa");
    case SQLITE_CANTOPEN: return QStringLiteral("no se puede abrir el archivo");
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY: return QStringLiteral("no hay permiso de acceso");
    case SQLITE_IOERR: return QStringLiteral("error de lectura o escritura en el disco");
    case SQLITE_FULL: return QStringLiteral("no queda espacio en el disco");
    case SQLITE_NOMEM: return QStringLiteral("no hay memoria suficiente");
    default: return QStringLiteral("error %1 de la base de datos").arg(code);
    }
}

QString sqliteText(sqlite3 *db)
{
    return db ? sqliteText(sqlite3_extended_errcode(db)) : sqliteText(SQLITE_NOMEM);
}

bool damagedCode(int code)
{
    return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

} // namespace

DatabaseSnapshots::DatabaseSnapshots() = default;
DatabaseSnapshots::~DatabaseSnapshots() = default;

bool DatabaseSnapshots::isDatabase(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    return f.read(16) == header;
}

void DatabaseSnapshots::snapshot(const QString &source, const QString &target, int timeoutMs)
{
    Connection from;
    Connection to;
    const QString failure = QStringLiteral("No se puede copiar la base de datos %1: %2");
    // Read-write where the folder allows it, so that a transaction a crashed
    // program left half done is rolled back (as the program itself would on
    // opening) before the copy; read-only otherwise.
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(from.db);
        from.db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK)
            throw ZipError(failure.arg(source, sqliteText(from.db)));
    }
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &to.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw ZipError(failure.arg(source, sqliteText(to.db)));
    sqlite3_busy_timeout(from.db, 200);

    sqlite3_backup *backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        throw ZipError(failure.arg(source, sqliteText(to.db)));
    // The whole database in one step, so the copy is one committed state. A
    // writer holding its lock is waited for, a limited time.
    const QDeadlineTimer deadline(timeoutMs);
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw ZipError(failure.arg(source, QStringLiteral("la base de datos está bloqueada por otro programa")));
    if (damagedCode(rc))
        throw DamagedDatabase(failure.arg(source, sqliteText(rc)));
    if (rc != SQLITE_DONE)
        throw ZipError(failure.arg(source, sqliteText(rc)));
}

QString DatabaseSnapshots::damagedWarning(const QString &fileName)
{
    return QStringLiteral("Aviso: la base de datos %1 está dañada; se copia tal como está en el disco, "
                          "sin comprobar. Revísela.").arg(fileName);
}

QString DatabaseSnapshots::sourceFor(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    if (name.endsWith(QStringLiteral(".locks"), Qt::CaseInsensitive))
        return QString();
    for (const char *suffix : companions) {
        const QLatin1String s(suffix);
        if (name.endsWith(s) && isDatabase(fileName.chopped(s.size())))
            return QString();
    }
    if (!isDatabase(fileName))
        return fileName;
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid())
            throw ZipError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(folder->errorString()));
    }
    const QString target = folder->filePath(QString::number(++count) + QStringLiteral(".sqlite"));
    try {
        snapshot(fileName, target);
    } catch (const DamagedDatabase &) {
        // What is left of it is better kept than lost: the file as it is.
        QFile::remove(target);
        damagedFiles << fileName;
        return fileName;
    }
    return target;
}

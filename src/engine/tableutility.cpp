// Verification and rebuild of a data folder's tables: SQLite tables are read
// without trusting their indexes and written afresh from their declared
// layout; dBASE files are checked byte by byte and written afresh.
#include "tableutility.h"
#include "sqliteerror.h"

#include "database.h"
#include "dbffile.h"
#include "recordlock.h"
#include "session.h"
#include "storage_p.h"
#include "tablesalvage_p.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

bool isDbf(const QString &table)
{
    return table.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive);
}

// One error found by a verification.
struct Problem {
    QString message;
    int code = 0;
    int level = 0;
};

// Error codes written to VERIFY.DB.
enum VerifyCode {
    CodeIndex = 1,      // SQLite's integrity check of the table or an index failed
    CodeType = 2,         // a value is not of its field's type
    CodeWidth = 3,       // text wider than its field
    CodeDate = 4,           // a date, time or date-time that is not one
    CodeKey = 5,      // two rows with one unique key
    CodeLayout = 6,     // the declared layout and the stored table differ
    CodeDbfHeader = 7,         // dBASE header inconsistent
    CodeDbfSize = 8,           // dBASE record count and file size disagree
    CodeDbfField = 9,      // dBASE field contents unreadable
    CodeUnreadable = 10,   // rows (or the whole file) that nothing can read
    CodeMissing = 11,     // no such table
    CodeFromPages = 12,   // rows only the file's pages give, outside the table's tree
};

QString columnText(sqlite3_stmt *stmt, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
}

// A column's value as SQLite holds it (no conversion to a field type).
QVariant columnRaw(sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT: return columnText(stmt, c);
    case SQLITE_BLOB:
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    }
    return QVariant();
}

// A connection of our own to a folder's database file.
class Connection {
public:
    Connection(const QString &file, bool write)
    {
        const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = sqliteErrorText(rc, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                                         : QString::fromUtf8(sqlite3_errstr(rc)));
            sqlite3_close(m_db);
            m_db = nullptr;
            const int kind = rc & 0xff;
            throw EngineError(kind == SQLITE_NOTADB || kind == SQLITE_CORRUPT ? DatabaseDamaged : DatabaseError,
                              QStringLiteral("%1: %2").arg(file, msg));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, Session::instance().busyLimit());
        registerCollations(m_db);
        // A cell pointer or size past its page is an error, never a read of
        // whatever lies beyond it.
        sqlite3_exec(m_db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    }
    ~Connection() { close(); }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *db() const { return m_db; }
    void exec(const QString &sql)
    {
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(m_db, rc);
    }

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement of a Connection, finalised at scope end.
class Stmt {
public:
    Stmt(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    sqlite3_stmt *handle() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwSqlite(m_db, rc);
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int c) const { return columnText(m_stmt, c); }
    QVariant raw(int c) const { return columnRaw(m_stmt, c); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

QList<FieldDef> storedFields(const TableSchema &schema);

// The database file as SQLite can read it: the file itself, or, when the
// fields of its header that SQLite checks before anything else are damaged
// (the magic string, the page size, the fixed fractions, the format
// numbers), a copy in the work folder with those fields mended and the page
// size found from the pages themselves; when its schema page is lost too,
// the copy gets a new one naming the tables of the declared layouts whose
// trees the pages still hold. The copy goes at scope end.
class ReadableFile {
public:
    ReadableFile(const QString &file, const QString &work, const QList<TableSchema> &layouts)
        : m_path(file)
    {
        const QString copy = work + QStringLiteral("/regen-cabecera.db");
        try {
            mendHeader(file, work);
            if (layouts.isEmpty() || !QFileInfo::exists(file) || schemaReads(m_path))
                return;
            if (m_copy.isEmpty()) {
                // A journal a killed run left beside an older copy would be
                // played back into this one.
                removeCopy(copy);
                if (!QFile::copy(file, copy))
                    throw EngineError(FileError, QStringLiteral("%1: no se puede escribir").arg(copy));
                m_path = m_copy = copy;
            }
            m_schemaRestored = true;
            m_restored = restoreSchema(m_copy, declaredTables(layouts, work));
        } catch (...) {
            // No destructor runs for a copy left half made.
            removeCopy(copy);
            throw;
        }
    }
    ~ReadableFile()
    {
        if (!m_copy.isEmpty())
            removeCopy(m_copy);
    }
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
    const QString &path() const { return m_path; }
    bool headerMended() const { return m_headerMended; }
    bool schemaRestored() const { return m_schemaRestored; }
    // With the schema page lost: what the new one gives and what it cannot.
    const RestoredSchema &restored() const { return m_restored; }

private:
    static void removeCopy(const QString &copy)
    {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
    }

    // Whether SQLite reads the file's schema and finds the program's list of
    // tables in it.
    static bool schemaReads(const QString &path)
    {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // As the readers open it: a cut file's schema still reads.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master", -1, &s, nullptr);
        bool listed = false;
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                listed = listed || qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "_nuvra_tables") == 0;
        sqlite3_finalize(s);
        sqlite3_close(db);
        // Only damage counts as a lost schema, never a busy file.
        const int kind = rc & 0xff;
        if (kind == SQLITE_CORRUPT || kind == SQLITE_NOTADB)
            return false;
        return rc != SQLITE_DONE || listed;
    }

    // The tables of the layouts (and the program's own) as the engine
    // creates them, read back from an empty file made with them.
    static QList<DeclaredTable> declaredTables(const QList<TableSchema> &layouts, const QString &work)
    {
        const QString folder = work + QStringLiteral("/regen-esquema");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QList<DeclaredTable> out;
        try {
            {
                std::shared_ptr<Database> empty = Database::open(folder);
                for (const TableSchema &t : layouts)
                    empty->createTable(t);
            }
            sqlite3 *db = nullptr;
            const QString file = folder + QLatin1Char('/') + Database::databaseFileName();
            if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                {
                    Stmt tables(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                                   "AND name NOT LIKE 'sqlite_%'"));
                    while (tables.step()) {
                        DeclaredTable t;
                        t.name = tables.text(0);
                        t.sql = tables.text(1);
                        out << t;
                    }
                }
                for (DeclaredTable &t : out) {
                    Stmt info(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteId(t.name)));
                    int keys = 0;
                    int integerKey = -1;
                    while (info.step()) {
                        if (sqlite3_column_int(info.handle(), 5) > 0) {
                            ++keys;
                            if (info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                                integerKey = int(t.types.size());
                        }
                        t.types << info.text(2);
                    }
                    // Only a single INTEGER PRIMARY KEY column is the row id itself.
                    t.rowIdColumn = keys == 1 ? integerKey : -1;
                    QStringList indexes;
                    {
                        Stmt list(db, QStringLiteral("PRAGMA index_list(%1)").arg(quoteId(t.name)));
                        while (list.step())
                            indexes << list.text(1);
                    }
                    for (const QString &index : std::as_const(indexes)) {
                        Stmt columns(db, QStringLiteral("PRAGMA index_info(%1)").arg(quoteId(index)));
                        QList<int> places;
                        while (columns.step())
                            places << sqlite3_column_int(columns.handle(), 1);
                        t.indexes << places;
                    }
                    // Text no longer than its field takes.
                    for (const TableSchema &layout : layouts)
                        if (tableSqlName(layout.name()).compare(t.name, Qt::CaseInsensitive) == 0)
                            for (const FieldDef &f : storedFields(layout))
                                t.widths << (f.type == FieldType::Text ? f.size : 0);
                }
            }
            sqlite3_close(db);
        } catch (const EngineError &) {
            out.clear();
        }
        QDir(folder).removeRecursively();
        return out;
    }

    void mendHeader(const QString &file, const QString &work)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        QByteArray header = in.read(100);
        if (header.size() < 100)
            return;
        auto *h = reinterpret_cast<unsigned char *>(header.data());
        const int declared = (h[16] << 8) | h[17];
        const int size = declared == 1 ? 65536 : declared;
        const bool sizeOk = size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
        const quint32 format = (quint32(h[44]) << 24) | (h[45] << 16) | (h[46] << 8) | h[47];
        const quint32 encoding = (quint32(h[56]) << 24) | (h[57] << 16) | (h[58] << 8) | h[59];
        const bool sound = memcmp(h, "SQLite format 3", 16) == 0 && sizeOk && h[18] >= 1 && h[18] <= 2 && h[19] >= 1
                           && h[19] <= 2 && h[21] == 64 && h[22] == 32 && h[23] == 32 && format >= 1 && format <= 4
                           && encoding >= 1 && encoding <= 3 && size - h[20] >= 480;
        // A page size damaged into another power of two shows in the pages:
        // few of them hold together under it.
        QMap<int, double> scores;
        const int found = findPageSize(in, scores);
        if (sound && (found == 0 || found == size || scores.value(size) >= scores.value(found) / 2))
            return;
        const int pageSize = found ? found : sizeOk ? size : 0;
        if (!pageSize)
            return;
        memcpy(h, "SQLite format 3", 16);
        h[16] = pageSize == 65536 ? 0 : (pageSize >> 8) & 0xff;
        h[17] = pageSize == 65536 ? 1 : pageSize & 0xff;
        h[18] = h[19] = 1;
        if (pageSize - h[20] < 480)
            h[20] = 0;
        h[21] = 64;
        h[22] = 32;
        h[23] = 32;
        // The page count from the file's size, trusted as the change counter's.
        const quint32 pages = quint32(in.size() / pageSize);
        for (int i = 0; i < 4; ++i) {
            h[28 + i] = (pages >> (24 - 8 * i)) & 0xff;
            h[92 + i] = h[24 + i];
        }
        if (format < 1 || format > 4)
            h[47] = 4, h[44] = h[45] = h[46] = 0;
        if (encoding < 1 || encoding > 3)
            h[59] = 1, h[56] = h[57] = h[58] = 0;
        const QString copy = work + QStringLiteral("/regen-cabecera.db");
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size() || !in.seek(100))
            throw EngineError(FileError, QStringLiteral("%1: no se puede escribir").arg(copy));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                throw EngineError(FileError, QStringLiteral("%1: no se puede escribir").arg(copy));
        }
        m_path = m_copy = copy;
        m_headerMended = true;
    }

    // The page size under which most of the file's first pages are b-tree
    // pages whose headers hold together: the smallest that comes near the
    // best, since twice the size meets every other page and may miss a
    // damaged one; 0 when none does. scores: the share of each size.
    static int findPageSize(QFile &in, QMap<int, double> &scores)
    {
        if (!in.seek(0))
            return 0;
        const QByteArray bytes = in.read(64 * 65536);
        int best = 0;
        double bestScore = 0;
        for (int size = 512; size <= 65536; size *= 2) {
            int looked = 0, sound = 0;
            for (qint64 page = 2; page <= 64 && page * size <= bytes.size(); ++page) {
                const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData()) + (page - 1) * size;
                ++looked;
                const int type = d[0];
                if (type != 0x02 && type != 0x05 && type != 0x0a && type != 0x0d)
                    continue;
                const int header = type == 0x02 || type == 0x05 ? 12 : 8;
                const int cells = (d[3] << 8) | d[4];
                const int content = ((d[5] << 8) | d[6]) == 0 ? 65536 : (d[5] << 8) | d[6];
                if (header + 2 * cells <= content && content <= size)
                    ++sound;
            }
            const double score = looked ? double(sound) / looked : 0;
            scores.insert(size, score);
            bestScore = qMax(bestScore, score);
        }
        if (bestScore < 0.5)
            return 0;
        for (auto it = scores.cbegin(); it != scores.cend(); ++it)
            if (it.value() >= bestScore * 0.8) {
                best = it.key();
                break;
            }
        return best;
    }

    QString m_path;
    QString m_copy;
    bool m_headerMended = false;
    bool m_schemaRestored = false;
    RestoredSchema m_restored;
};


// The folder to ourselves for the scope: refused while this program or any
// other has it open; meanwhile nobody can open it.
class FolderGuard {
public:
    explicit FolderGuard(const QString &folder) : m_locks(folder)
    {
        if (Database::isOpenInProcess(folder))
            throw EngineError(FolderInUse, QStringLiteral("%1 (abierta en este programa)").arg(folder));
        if (!m_locks.lockFolder())
            throw EngineError(FolderInUse, folder);
    }
    ~FolderGuard() { m_locks.unlockFolder(); }

private:
    RecordLockFile m_locks;
};

struct StoredTable {
    QString name;        // SQL name
    QString fileName;    // as given
    TableSchema schema;  // declared layout
};


QList<FieldDef> storedFields(const TableSchema &schema)
{
    QList<FieldDef> out;
    for (const FieldDef &f : schema.fields())
        if (f.isStored())
            out << f;
    return out;
}

int widthOf(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Text: return f.size;
    case FieldType::Number: case FieldType::DateTime: return 8;
    case FieldType::SmallInt: return 2;
    case FieldType::Integer: case FieldType::AutoInc: case FieldType::Date: case FieldType::Time: return 4;
    case FieldType::Logical: return 1;
    default: return 10;
    }
}

// A stored value as a message shows it: a text or number in quotes, a
// value of bytes by its size (its bytes are no words).
QString shownValue(const QVariant &raw)
{
    if (raw.typeId() == QMetaType::QByteArray)
        return QStringLiteral("un valor binario de %1 bytes").arg(raw.toByteArray().size());
    return QStringLiteral("'%1'").arg(raw.toString());
}

// The problem a stored value has against its field, or empty.
std::optional<Problem> checkValue(const FieldDef &f, int storage, const QVariant &raw)
{
    if (storage == SQLITE_NULL)
        return std::nullopt;
    auto wrong = [&](int code, const QString &why) {
        return std::optional<Problem>(Problem{QStringLiteral("Campo %1: %2").arg(f.name, why), code, 1});
    };
    switch (f.type) {
    case FieldType::Number:
        if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER)
            return wrong(CodeType, QStringLiteral("%1 no es un número").arg(shownValue(raw)));
        break;
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc: case FieldType::Logical:
        if (storage != SQLITE_INTEGER)
            return wrong(CodeType, QStringLiteral("%1 no es un número entero").arg(shownValue(raw)));
        break;
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo:
        if (storage != SQLITE_TEXT)
            return wrong(CodeType, QStringLiteral("%1 no es un texto").arg(shownValue(raw)));
        if (f.type == FieldType::Text && f.size > 0 && raw.toString().size() > f.size)
            return wrong(CodeWidth, QStringLiteral("'%1' tiene más de %2 caracteres").arg(raw.toString()).arg(f.size));
        break;
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: {
        if (storage != SQLITE_TEXT)
            return wrong(CodeDate, QStringLiteral("%1 no es una fecha").arg(shownValue(raw)));
        const QString t = raw.toString();
        const bool ok = f.type == FieldType::Date ? QDate::fromString(t, Qt::ISODate).isValid()
                        : f.type == FieldType::Time
                            ? QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz")).isValid()
                            : QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).isValid();
        if (!ok)
            return wrong(CodeDate, QStringLiteral("'%1' no es una fecha u hora válida").arg(t));
        break;
    }
    case FieldType::Blob: case FieldType::Graphic:
        break;
    }
    return std::nullopt;
}

// Whether a field stores text (dates and times are stored as text).
bool textual(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo:
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime:
        return true;
    default:
        return false;
    }
}

// A value read as its field stores it, or nullopt when the field cannot
// hold it (why: what it is instead, "un valor que no es un número válido").
// A text kept as bytes (its type damaged) is that text when its bytes form
// characters; other bytes belong only in a field of bytes.
std::optional<QVariant> storable(const FieldDef &f, QVariant raw, QString &why)
{
    if (raw.typeId() == QMetaType::QByteArray && f.type != FieldType::Blob && f.type != FieldType::Graphic) {
        const QByteArray bytes = raw.toByteArray();
        if (!textual(f) || !QByteArrayView(bytes).isValidUtf8()) {
            why = QStringLiteral("un valor binario de %1 bytes").arg(bytes.size());
            return std::nullopt;
        }
        raw = QString::fromUtf8(bytes);
    }
    try {
        return normalizeValue(f, raw);
    } catch (const EngineError &e) {
        if (e.code() == ValueTooLong) {
            why = QStringLiteral("un texto de %1 caracteres, más de los %2 que admite").arg(raw.toString().size()).arg(f.size);
        } else {
            switch (f.type) {
            case FieldType::Logical: why = QStringLiteral("un valor que no es ni sí ni no"); break;
            case FieldType::Date: why = QStringLiteral("un valor que no es una fecha válida"); break;
            case FieldType::Time: why = QStringLiteral("un valor que no es una hora válida"); break;
            case FieldType::DateTime: why = QStringLiteral("un valor que no es una fecha y hora válida"); break;
            default: why = QStringLiteral("un valor que no es un número válido");
            }
        }
        return std::nullopt;
    }
}

// A stored value of the file as a value of a row.
QVariant variantOf(const StoredValue &v)
{
    switch (v.kind) {
    case StoredValue::Null: return QVariant();
    case StoredValue::Integer: return qlonglong(v.integer);
    case StoredValue::Real: return v.real;
    case StoredValue::Text: return QString::fromUtf8(v.bytes);
    case StoredValue::Blob: return v.bytes;
    }
    return QVariant();
}

// Stored bytes of a text with the ones that do not form characters written
// as \xNN, for PROBLEM.DB.
QString escapedText(const QByteArray &bytes)
{
    QString out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // The longest run that decodes cleanly, then one byte escaped.
        qsizetype end = at;
        while (end < bytes.size()) {
            const uchar b = uchar(bytes.at(end));
            const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
            if (!length || end + length > bytes.size() || !QByteArrayView(bytes.constData() + end, length).isValidUtf8())
                break;
            end += length;
        }
        out += QString::fromUtf8(bytes.constData() + at, end - at);
        if (end < bytes.size())
            out += QStringLiteral("\\x%1").arg(uchar(bytes.at(end)), 2, 16, QLatin1Char('0'));
        at = end + 1;
    }
    return out;
}

// What the reader could not give of the row it hands over, or gave mended,
// as clauses for PROBLEM.DB: the fields it could not read (left empty), and
// the texts whose bytes do not form characters (left empty, or as an index
// holds them).
// written: the row is written (else it is set aside, and nothing is left
// empty).
QStringList salvageClauses(const TableSalvage &reader, bool written = true)
{
    QStringList out;
    QStringList lost = reader.lostColumns();
    for (const DamagedText &t : reader.damagedText())
        lost.removeAll(t.column);
    if (!lost.isEmpty())
        out << QStringLiteral("no se han podido leer los campos %1%2")
                   .arg(lost.join(QLatin1String(", ")), written ? QStringLiteral(", que quedan vacíos") : QString());
    for (const DamagedText &t : reader.damagedText())
        out << (!t.index.isEmpty()
                    ? QStringLiteral("el campo %1 tenía bytes que no forman caracteres; se ha tomado del índice por %2")
                          .arg(t.column, t.index)
                    : QStringLiteral("el campo %1 tenía bytes que no forman caracteres%2")
                          .arg(t.column, written ? QStringLiteral(" y queda vacío") : QString()));
    return out;
}

// The reason of PROBLEM.DB for a row written with what clauses tell.
QString writtenText(const QStringList &clauses, bool emptied)
{
    return (emptied ? QStringLiteral("Fila grabada incompleta: ") : QStringLiteral("Fila grabada corregida: "))
           + clauses.join(QLatin1String("; "));
}

// The values of a row for PROBLEM.DB with each damaged text as its stored
// bytes (names: the row's columns).
void showDamagedText(QVariantList &raw, const QStringList &names, const TableSalvage &reader)
{
    for (const DamagedText &t : reader.damagedText())
        for (int k = 0; k < names.size() && k < raw.size(); ++k)
            if (names.at(k).compare(t.column, Qt::CaseInsensitive) == 0)
                raw[k] = escapedText(t.bytes);
}

// Whether the file has a table of that name.
bool tableInFile(sqlite3 *db, const QString &name)
{
    Stmt s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(s.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    return s.step();
}

// Names of the file's tables and indexes by their root page.
QHash<int, QString> treeNames(sqlite3 *db)
{
    QHash<int, QString> out;
    Stmt s(db, QStringLiteral("SELECT rootpage, name FROM sqlite_master WHERE rootpage > 0"));
    while (s.step())
        out.insert(sqlite3_column_int(s.handle(), 0), s.text(1));
    return out;
}

// One line of SQLite's integrity check told in Spanish: where (which page
// of which table or index, the free list) and, when known, what.
QString integrityText(const QString &line, const QHash<int, QString> &trees)
{
    static const QRegularExpression missing(QStringLiteral("^row (\\d+) missing from index (\\S+)"));
    static const QRegularExpression entries(QStringLiteral("^wrong # of entries in index (\\S+)"));
    static const QRegularExpression repeated(QStringLiteral("^non-unique entry in index (\\S+)"));
    static const QRegularExpression unused(QStringLiteral("^Page (\\d+) is never used"));
    static const QRegularExpression nullValue(QStringLiteral("^NULL value in (\\S+)"));
    static const QRegularExpression tree(QStringLiteral("^Tree (\\d+) page (\\d+)(?: cell \\d+)?: ?"));
    static const QRegularExpression onPage(QStringLiteral("^On (?:tree )?page (\\d+)(?: cell \\d+| at right child)?: ?"));
    static const QRegularExpression freeList(QStringLiteral("^(?:Main )?[Ff]reelist: ?"));
    static const QRegularExpression pagePrefix(QStringLiteral("^Page (\\d+): ?"));
    static const QRegularExpression page(QStringLiteral("page (\\d+)"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m;
    if ((m = missing.match(line)).hasMatch())
        return QStringLiteral("falta la fila %1 en el índice %2").arg(m.captured(1), m.captured(2));
    if ((m = entries.match(line)).hasMatch())
        return QStringLiteral("el índice %1 no tiene una entrada por fila").arg(m.captured(1));
    if ((m = repeated.match(line)).hasMatch())
        return QStringLiteral("entrada repetida en el índice %1").arg(m.captured(1));
    if ((m = unused.match(line)).hasMatch())
        return QStringLiteral("la página %1 no la usa nadie").arg(m.captured(1));
    if ((m = nullValue.match(line)).hasMatch())
        return QStringLiteral("valor vacío en %1").arg(m.captured(1));

    // Where, then what.
    QString where;
    QString rest = line;
    if ((m = tree.match(line)).hasMatch()) {
        where = QStringLiteral("página %1 de %2").arg(m.captured(2), trees.value(m.captured(1).toInt(), QStringLiteral("la tabla")));
        rest = line.mid(m.capturedEnd());
    } else if ((m = onPage.match(line)).hasMatch()) {
        const int number = m.captured(1).toInt();
        where = trees.contains(number) ? QStringLiteral("página %1 de %2").arg(number).arg(trees.value(number))
                                       : QStringLiteral("página %1").arg(number);
        rest = line.mid(m.capturedEnd());
    } else if ((m = freeList.match(line)).hasMatch()) {
        where = QStringLiteral("lista de páginas libres");
        rest = line.mid(m.capturedEnd());
    } else if ((m = pagePrefix.match(line)).hasMatch()) {
        where = QStringLiteral("página %1").arg(m.captured(1));
        rest = line.mid(m.capturedEnd());
    }
    static const QList<std::pair<QRegularExpression, QString>> what{
        {QRegularExpression(QStringLiteral("^2nd reference to page (\\d+)")), QStringLiteral("la página %1 se usa dos veces")},
        {QRegularExpression(QStringLiteral("^invalid page number (\\d+)")), QStringLiteral("número de página %1 imposible")},
        {QRegularExpression(QStringLiteral("^freelist leaf count too big on page (\\d+)")),
         QStringLiteral("la página %1 cuenta más páginas libres de las que caben en ella")},
        {QRegularExpression(QStringLiteral("^(\\d+) of (\\d+) pages missing from overflow list starting at (\\d+)")),
         QStringLiteral("faltan %1 de las %2 páginas de la cadena que empieza en la página %3")},
        {QRegularExpression(QStringLiteral("^failed to get page (\\d+)")), QStringLiteral("no se puede leer la página %1")},
        {QRegularExpression(QStringLiteral("^size is (\\d+) but should be (\\d+)")),
         QStringLiteral("cuenta %1 páginas y tiene %2")},
        {QRegularExpression(QStringLiteral("^Rowid (\\d+) out of order")), QStringLiteral("la fila %1 está fuera de orden")},
        {QRegularExpression(QStringLiteral("^Multiple uses for byte (\\d+) of page (\\d+)")),
         QStringLiteral("el byte %1 de la página %2 lo usan dos celdas")},
        {QRegularExpression(QStringLiteral("^Extends off end of page")), QStringLiteral("una celda pasa del final de la página")},
        {QRegularExpression(QStringLiteral("^Child page depth differs")), QStringLiteral("sus ramas no tienen la misma profundidad")},
        {QRegularExpression(QStringLiteral("^btreeInitPage\\(\\) returns error code \\d+")),
         QStringLiteral("la cabecera de la página no es válida")},
        {QRegularExpression(QStringLiteral("^unable to get the page")), QStringLiteral("no se puede leer la página")},
    };
    QString said;
    for (const auto &[pattern, text] : what)
        if ((m = pattern.match(rest)).hasMatch()) {
            said = text;
            for (int k = 1; k <= m.lastCapturedIndex(); ++k)
                said = said.arg(m.captured(k));
            break;
        }
    if (!where.isEmpty())
        return said.isEmpty() ? where : where + QStringLiteral(": ") + said;
    if (!said.isEmpty())
        return said;
    if ((m = page.match(line)).hasMatch())
        return QStringLiteral("página %1").arg(m.captured(1));
    return QStringLiteral("estructura del fichero");
}

// The lines of one run of SQLite's integrity check (or quick check), each
// row of its answer perhaps several lines; the heading that names the
// database is no error. complete: false when the check stopped at damage
// it could not go past (the lines up to there are given).
QStringList integrityLines(sqlite3 *db, const QString &pragma, bool &complete)
{
    static const QRegularExpression heading(QStringLiteral("^\\*\\*\\* in database \\S+ \\*\\*\\*$"));
    QStringList out;
    complete = true;
    try {
        Stmt s(db, pragma);
        while (s.step())
            for (const QString &line : s.text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (line != QLatin1String("ok") && !heading.match(line).hasMatch())
                    out << line;
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        complete = false;
    }
    return out;
}

// Whether a line of the whole file's check concerns a table: one that
// places itself on a page of another table's trees, or names an index or a
// table of another, is that table's own and its verification names it.
bool concerns(const QString &line, const QString &table, const QSet<qint64> &pages, const QSet<qint64> &roots,
              const QHash<QString, QString> &tableOfIndex)
{
    static const QRegularExpression tree(QStringLiteral("^Tree (\\d+) page (\\d+)"));
    static const QRegularExpression onPage(QStringLiteral("^(?:On (?:tree )?page|Page) (\\d+)(?: cell \\d+| at right child)?:"));
    static const QRegularExpression index(QStringLiteral("(?:missing from|entries in|entry in) index (\\S+)"));
    static const QRegularExpression nullValue(QStringLiteral("^NULL value in ([^.\\s]+)\\."));
    static const QRegularExpression anyPage(QStringLiteral("page (?:number )?(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m;
    if ((m = index.match(line)).hasMatch())
        return tableOfIndex.value(m.captured(1).toLower()).compare(table, Qt::CaseInsensitive) == 0;
    if ((m = nullValue.match(line)).hasMatch())
        return m.captured(1).compare(table, Qt::CaseInsensitive) == 0;
    const bool placed = tree.match(line).hasMatch() || onPage.match(line).hasMatch();
    if (!placed)
        return true;   // the free list, pages no one uses: the file's own
    if ((m = tree.match(line)).hasMatch() && roots.contains(m.captured(1).toLongLong()))
        return true;
    for (auto it = anyPage.globalMatch(line); it.hasNext();)
        if (pages.contains(it.next().captured(1).toLongLong()))
            return true;
    return false;
}

// Writes (replacing) a work table of the work folder, inside the caller's
// transaction.
void replaceWorkTable(Database &work, const TableSchema &schema, const QList<QVariantList> &rows)
{
    work.dropTable(schema.name());
    work.createTable(schema);
    if (rows.isEmpty())
        return;
    const QList<FieldDef> fields = storedFields(schema);
    QStringList cols, marks;
    for (const FieldDef &f : fields) {
        cols << quoteId(f.name);
        marks << QStringLiteral("?");
    }
    for (const QVariantList &row : rows) {
        QVariantList values;
        for (int i = 0; i < fields.size(); ++i) {
            QVariant v = row.value(i);
            // What does not fit a work column is cut here, and only here: these
            // rows are a report of damage, the table itself is never cut.
            if (fields.at(i).type == FieldType::Text && v.toString().size() > fields.at(i).size)
                v = v.toString().left(fields.at(i).size);
            values << v;
        }
        work.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                         .arg(quoteId(schema.name()), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                     values);
    }
}

// Writes (replacing) work tables of the work folder in one transaction: a
// program killed or failing meanwhile leaves them all as they were, never
// one of them dropped, empty or in part, nor some of this run beside some
// of the last.
using WorkTable = std::pair<TableSchema, QList<QVariantList>>;
void replaceWorkTables(Database &work, const QList<WorkTable> &tables)
{
    try {
        Transaction tr(work);
        for (const auto &[schema, rows] : tables)
            replaceWorkTable(work, schema, rows);
        tr.commit();
    } catch (...) {
        // The rollback took the tables back: their layouts are read afresh.
        for (const auto &[schema, rows] : tables)
            work.priv().schemas.remove(tableSqlName(schema.name()).toLower());
        throw;
    }
}

TableSchema verifySchema()
{
    TableSchema s(TableUtility::verifyTable());
    s.add(FieldDef::text(QStringLiteral("ErrorMessage"), 250)).label(QStringLiteral("Error Message"));
    s.add(FieldDef::integer(QStringLiteral("ErrorCode"))).label(QStringLiteral("Error Code"));
    s.add(FieldDef::integer(QStringLiteral("ErrorLevel"))).label(QStringLiteral("Error Level"));
    s.add(FieldDef::text(QStringLiteral("Drive"), 2)).label(QStringLiteral("Drive"));
    s.add(FieldDef::text(QStringLiteral("Directory"), 250)).label(QStringLiteral("Directory"));
    s.add(FieldDef::text(QStringLiteral("TableName"), 60)).label(QStringLiteral("Table Name"));
    s.add(FieldDef::text(QStringLiteral("Extension"), 4)).label(QStringLiteral("Extension"));
    s.add(FieldDef::date(QStringLiteral("ErrorDate"))).label(QStringLiteral("Date"));
    s.add(FieldDef::time(QStringLiteral("ErrorTime"))).label(QStringLiteral("Time"));
    return s;
}

TableSchema problemSchema()
{
    TableSchema s(TableUtility::problemTable());
    s.add(FieldDef::text(QStringLiteral("Tabla"), 60));
    s.add(FieldDef::integer(QStringLiteral("Fila")));
    s.add(FieldDef::text(QStringLiteral("Problema"), 250));
    s.add(FieldDef::memo(QStringLiteral("Datos")));
    return s;
}

// Rows of a file whose schema page was lost that no one table could be
// told for: the page their tree starts at, their row id, the tables they
// may be and their values in order.
TableSchema unplacedSchema()
{
    TableSchema s(TableUtility::unplacedTable());
    s.add(FieldDef::integer(QStringLiteral("Pagina")));
    s.add(FieldDef::integer(QStringLiteral("Fila")));
    s.add(FieldDef::text(QStringLiteral("Tablas"), 250));
    s.add(FieldDef::memo(QStringLiteral("Datos")));
    return s;
}

// The file names the layouts give tables by their SQL names.
QStringList fileNames(const QStringList &tables, const QList<TableSchema> &layouts)
{
    QStringList out;
    for (const QString &t : tables) {
        const auto layout = std::find_if(layouts.cbegin(), layouts.cend(), [&](const TableSchema &l) {
            return tableSqlName(l.name()).compare(t, Qt::CaseInsensitive) == 0;
        });
        out << (layout == layouts.cend() ? t : layout->fileName());
    }
    return out;
}

// A record's values as text for PROBLEM.DB: "FIELD=value | ...". Bytes
// are no text: a few are written out ("X'1f8b'"), more by their count.
QString describe(const QStringList &names, const QVariantList &values)
{
    QStringList parts;
    for (int i = 0; i < names.size(); ++i) {
        const QVariant &v = values.value(i);
        QString text = v.toString();
        if (v.typeId() == QMetaType::QByteArray)
            text = v.toByteArray().size() <= 64 ? QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()))
                                                : QStringLiteral("(%1 bytes)").arg(v.toByteArray().size());
        parts << names.at(i) + QLatin1Char('=') + text;
    }
    return parts.join(QLatin1String(" | "));
}

// Flushes a file or folder to the disk.
void syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies source into the work folder as "Backup-<company>-<date>-<time>-
// <file>", with a counter after the time when a copy of that second is there
// already (no copy is ever overwritten), and makes the copy durable before
// anything else changes. Returns its path.
QString backupCopy(const QString &source, const QString &work, const QString &company, const QString &file)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EngineError(FileError, QStringLiteral("%1: no se puede leer").arg(source));
    const QString dated = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString target = work + QStringLiteral("/Backup-%1-%2%3-%4")
                                          .arg(company, dated, n > 1 ? QStringLiteral("-%1").arg(n) : QString(), file);
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST && n < 100000)
                continue;
            throw EngineError(FileError, QStringLiteral("%1: no se puede copiar").arg(target));
        }
        bool ok = true;
        {
            QFile out;
            ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
            while (ok && !in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
            }
            ok = ok && out.flush();
        }
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
        if (!ok) {
            QFile::remove(target);
            throw EngineError(FileError, QStringLiteral("%1: no se puede copiar").arg(target));
        }
        syncPath(work);
        return target;
    }
}

// Replaces target with the file at source in one step (same folder rename).
void replaceFile(const QString &source, const QString &target)
{
    const QString next = target + QStringLiteral(".regen");
    QFile::remove(next);
    if (!QFile::copy(source, next))
        throw EngineError(FileError, QStringLiteral("%1: no se puede escribir").arg(next));
    const int fd = ::open(QFile::encodeName(next).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(next);
        throw EngineError(FileError, QStringLiteral("%1: no se puede reemplazar").arg(target));
    }
    syncPath(QFileInfo(target).absolutePath());
}

// How writing one row into the new file went.
enum class Outcome {
    Written,
    RowIdTaken,   // a row with its row id is there already
    KeyTaken,     // a row with one of its unique keys is there already
};

// Steps an insert of the new file; any failure but a repeated row id or key
// throws (the new file cannot be written: the old one stays as it is).
Outcome stepInsert(sqlite3 *db, sqlite3_stmt *insert, const QString &table)
{
    const int rc = sqlite3_step(insert);
    const int ext = sqlite3_extended_errcode(db);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (rc == SQLITE_DONE)
        return Outcome::Written;
    if (ext == SQLITE_CONSTRAINT_ROWID)
        return Outcome::RowIdTaken;
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
        return Outcome::KeyTaken;
    throwSqlite(db, rc, table);
}

QString repeatedText(Outcome outcome)
{
    return outcome == Outcome::RowIdTaken ? QStringLiteral("Número de fila repetido: ya se ha leído otra fila con él")
                                          : QStringLiteral("Clave repetida: ya se ha leído otra fila con esa clave");
}

// A row the old file's indexes do not hold with the values it reads with.
QString doubtText(const QStringList &indexes)
{
    QStringList each;
    for (const QString &i : indexes)
        each << QStringLiteral("por %1").arg(i);
    return QStringLiteral("Fila dudosa: %1 no la %2 con estos valores; se graba tal como se lee")
        .arg(indexes.size() == 1 ? QStringLiteral("el índice ") + each.first()
                                 : QStringLiteral("los índices ") + each.join(QLatin1String(", ")),
             indexes.size() == 1 ? QStringLiteral("guarda") : QStringLiteral("guardan"));
}

// Row ids as runs of consecutive ones.
QList<UnreadableStretch> runsOf(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QList<UnreadableStretch> out;
    for (qint64 id : std::as_const(ids)) {
        if (!out.isEmpty() && out.last().last + 1 == id)
            out.last().last = id;
        else
            out << UnreadableStretch{id, id};
    }
    return out;
}

QString unreadableText(const UnreadableStretch &u)
{
    if (u.first == u.last)
        return QStringLiteral("No se puede leer la fila %1").arg(u.first);
    return QStringLiteral("No se pueden leer las filas %1").arg(stretchText(u));
}

// Of the rows of a stretch nothing could read, what the table's indexes
// still hold, for PROBLEM.DB: "Clave=500 | Cliente=21" for one row, a line
// "500: Clave=500 | Cliente=21" per row for several.
QString heldText(const UnreadableStretch &u, const QMap<qint64, QString> &held)
{
    QStringList lines;
    for (auto it = held.lowerBound(u.first); it != held.cend() && (u.last == 0 || it.key() <= u.last); ++it)
        lines << (u.first == u.last ? it.value() : QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
    return lines.join(QLatin1Char('\n'));
}

// The next automatic numbers of the new file carry on past the old file's
// and past every number kept; every table's version moves on past the old
// one, so that whoever watches sees the tables changed.
void carryCounters(sqlite3 *old, Connection &fresh)
{
    QHash<QString, qint64> next;
    TableSalvage counters(old, QStringLiteral("_nuvra_autoinc"), QStringLiteral("name, field, next"));
    counters.read([&](sqlite3_stmt *row) {
        if (!counters.rejection().isEmpty())
            return;
        const QString key = columnText(row, 1).toLower() + QLatin1Char('/') + columnText(row, 2).toLower();
        next.insert(key, qMax(next.value(key), sqlite3_column_int64(row, 3)));
    });
    QHash<QString, qint64> version;
    TableSalvage versions(old, QStringLiteral("_nuvra_versions"), QStringLiteral("name, version"));
    versions.read([&](sqlite3_stmt *row) {
        if (!versions.rejection().isEmpty())
            return;
        const QString key = columnText(row, 1).toLower();
        version.insert(key, qMax(version.value(key), sqlite3_column_int64(row, 2)));
    });
    QList<std::pair<QString, QString>> fields;
    {
        Stmt s(fresh.db(), QStringLiteral("SELECT name, field FROM _nuvra_autoinc"));
        while (s.step())
            fields.append({s.text(0), s.text(1)});
    }
    for (const auto &[table, field] : std::as_const(fields)) {
        qint64 kept = 0;
        {
            Stmt s(fresh.db(), QStringLiteral("SELECT max(%1) FROM %2").arg(quoteId(field), quoteId(table)));
            if (s.step())
                kept = sqlite3_column_int64(s.handle(), 0);
        }
        Stmt s(fresh.db(), QStringLiteral("UPDATE _nuvra_autoinc SET next = ? WHERE name = ? AND field = ?"));
        sqlite3_bind_int64(s.handle(), 1, qMax(next.value(table.toLower() + QLatin1Char('/') + field.toLower()), kept + 1));
        const QByteArray t = table.toUtf8(), f = field.toUtf8();
        sqlite3_bind_text(s.handle(), 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s.handle(), 3, f.constData(), int(f.size()), SQLITE_TRANSIENT);
        s.step();
    }
    QStringList names;
    {
        Stmt s(fresh.db(), QStringLiteral("SELECT name FROM _nuvra_versions"));
        while (s.step())
            names << s.text(0);
    }
    for (const QString &table : std::as_const(names)) {
        Stmt s(fresh.db(), QStringLiteral("UPDATE _nuvra_versions SET version = ? WHERE name = ?"));
        sqlite3_bind_int64(s.handle(), 1, version.value(table.toLower()) + 1);
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(s.handle(), 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        s.step();
    }
}

// No row id the old file used goes to another row of the new one: each
// table's mark is the highest id it freed or had, among them the ids of the
// rows that could not be read or were set aside (used, by table).
void carryRowIdMarks(sqlite3 *old, Connection &fresh, const QHash<QString, qint64> &used)
{
    QHash<QString, qint64> mark = used;
    if (tableInFile(old, QStringLiteral("_nuvra_rowids"))) {
        TableSalvage marks(old, QStringLiteral("_nuvra_rowids"), QStringLiteral("name, freed"));
        marks.read([&](sqlite3_stmt *row) {
            if (!marks.rejection().isEmpty())
                return;
            const QString key = columnText(row, 1).toLower();
            mark.insert(key, qMax(mark.value(key), sqlite3_column_int64(row, 2)));
        });
    }
    QStringList names;
    {
        Stmt s(fresh.db(), QStringLiteral("SELECT name FROM _nuvra_rowids"));
        while (s.step())
            names << s.text(0);
    }
    for (const QString &table : std::as_const(names)) {
        Stmt s(fresh.db(), QStringLiteral("UPDATE _nuvra_rowids SET freed = max(freed, ?) WHERE name = ?"));
        sqlite3_bind_int64(s.handle(), 1, mark.value(table.toLower()));
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(s.handle(), 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        s.step();
    }
}

// dBASE ------------------------------------------------------------------------------

struct DbfLayout {
    int count = 0;          // records the header announces
    int headerLength = 0;
    int recordLength = 0;
    QList<DbfField> fields;
};

// Reads the header of a dBASE file's bytes; problems go to out.
std::optional<DbfLayout> dbfLayout(const QByteArray &bytes, QList<Problem> &out)
{
    if (bytes.size() < 33) {
        out << Problem{QStringLiteral("El fichero es demasiado corto para una cabecera dBASE"), CodeDbfHeader, 3};
        return std::nullopt;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    DbfLayout l;
    l.count = int(p[4] | (p[5] << 8) | (p[6] << 16) | (quint32(p[7]) << 24));
    l.headerLength = p[8] | (p[9] << 8);
    l.recordLength = p[10] | (p[11] << 8);
    if ((p[0] & 0x07) != 0x03)
        out << Problem{QStringLiteral("Versión de fichero desconocida (%1)").arg(p[0]), CodeDbfHeader, 1};
    int offset = 32;
    int total = 1;
    while (offset < bytes.size() && p[offset] != 0x0D) {
        if (offset + 32 > bytes.size()) {
            out << Problem{QStringLiteral("Descriptores de campo incompletos"), CodeDbfHeader, 3};
            return std::nullopt;
        }
        DbfField f;
        f.name = QString::fromLatin1(bytes.constData() + offset, int(qstrnlen(bytes.constData() + offset, 11)));
        f.type = char(p[offset + 11]);
        f.length = p[offset + 16];
        f.decimals = p[offset + 17];
        total += f.length;
        l.fields << f;
        offset += 32;
    }
    if (l.fields.isEmpty() || total != l.recordLength || l.headerLength < offset + 1) {
        out << Problem{QStringLiteral("Cabecera incoherente: longitud de registro %1, campos %2")
                           .arg(l.recordLength)
                           .arg(total),
                       CodeDbfHeader, 3};
        return std::nullopt;
    }
    return l;
}

// The problem of one field's bytes, or empty.
// A field's bytes as a message shows them: in quotes when they are
// characters, else by what they are.
QString shownBytes(const QByteArray &t)
{
    const bool characters = std::all_of(t.cbegin(), t.cend(), [](char c) {
        return (uchar(c) >= 0x20 && uchar(c) < 0x7f) || uchar(c) >= 0xa0;
    });
    return characters ? QStringLiteral("'%1'").arg(QString::fromLatin1(t))
                      : QStringLiteral("un valor de %1 bytes que no son caracteres").arg(t.size());
}

std::optional<QString> dbfFieldProblem(const DbfField &f, const QByteArray &raw)
{
    const QByteArray t = raw.trimmed();
    switch (f.type) {
    case 'N': case 'F': {
        if (t.isEmpty())
            return std::nullopt;
        bool ok = false;
        t.toDouble(&ok);
        if (!ok)
            return QStringLiteral("Campo %1: %2 no es un número").arg(f.name, shownBytes(t));
        return std::nullopt;
    }
    case 'D':
        if (t.isEmpty() || QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd")).isValid())
            return std::nullopt;
        return QStringLiteral("Campo %1: %2 no es una fecha").arg(f.name, shownBytes(t));
    case 'L':
        if (t.isEmpty() || QByteArray("TtFfYyNn?").contains(t.at(0)))
            return std::nullopt;
        return QStringLiteral("Campo %1: %2 no es un valor lógico").arg(f.name, shownBytes(t));
    }
    return std::nullopt;
}

} // namespace

TableUtility::TableUtility(const QString &folder, const QString &workFolder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      m_work(QDir::cleanPath(QFileInfo(workFolder).absoluteFilePath()))
{
}

QString stretchText(const UnreadableStretch &stretch)
{
    if (stretch.last == 0)
        return QStringLiteral("desde la %1 hasta el final de la tabla").arg(stretch.first);
    if (stretch.first == stretch.last)
        return QString::number(stretch.first);
    return QStringLiteral("%1 a %2").arg(stretch.first).arg(stretch.last);
}

bool RebuildResult::salvaged() const
{
    return keyViolations > 0 || problems > 0 || repaired > 0 || fromPages > 0 || unplaced > 0 || !unreadable.isEmpty()
           || correctedCount >= 0
           || headerMended
           || schemaRestored
           || std::any_of(otherTables.cbegin(), otherTables.cend(), [](const TableCopy &t) { return !t.whole(); });
}

QString TableUtility::verifyTable() { return QStringLiteral("VERIFY.DB"); }
QString TableUtility::keyViolTable() { return QStringLiteral("KEYVIOL.DB"); }
QString TableUtility::problemTable() { return QStringLiteral("PROBLEM.DB"); }
QString TableUtility::unplacedTable() { return QStringLiteral("SINTABLA.DB"); }

QStringList TableUtility::tableNames() const
{
    QStringList names;
    const QString file = m_folder + QLatin1Char('/') + Database::databaseFileName();
    if (QFileInfo::exists(file)) {
        try {
            QDir().mkpath(m_work);
            const ReadableFile readable(file, m_work, m_layouts);
            Connection c(readable.path(), false);
            c.exec(QStringLiteral("PRAGMA writable_schema = ON"));
            TableSalvage list(c.db(), QStringLiteral("_nuvra_tables"), QStringLiteral("file_name"));
            list.read([&](sqlite3_stmt *row) {
                if (list.rejection().isEmpty())
                    names << columnText(row, 1);
            });
            if (readable.schemaRestored())
                for (const TableSchema &layout : std::as_const(m_layouts))
                    if (tableInFile(c.db(), tableSqlName(layout.name())))
                        names << layout.fileName();
        } catch (const EngineError &) {
            // Not even the list of tables reads: only the dBASE files are left.
        }
    }
    names.removeDuplicates();
    QStringList dbf = QDir(m_folder).entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names + dbf;
}

std::optional<TableProperties> TableUtility::properties(const QString &table) const
{
    TableProperties p;
    try {
        if (isDbf(table)) {
            DbfFile file;
            file.open(m_folder + QLatin1Char('/') + table);
            p.fields = int(file.fields().size());
            for (const DbfField &f : file.fields())
                p.recordSize += f.length;
            p.recordSize += 1;
            p.structureVersion = 1;
            p.codePage = 1252;
            p.blockSize = p.recordSize;
            p.tableLevel = 3;
            return p;
        }
        Connection c(m_folder + QLatin1Char('/') + Database::databaseFileName(), false);
        Stmt s(c.db(), QStringLiteral("SELECT schema FROM _nuvra_tables WHERE name = ?"));
        const QByteArray name = tableSqlName(table).toUtf8();
        sqlite3_bind_text(s.handle(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (!s.step())
            return std::nullopt;
        const TableSchema schema = TableSchema::fromJson(s.text(0).toUtf8());
        for (const FieldDef &f : storedFields(schema)) {
            ++p.fields;
            p.recordSize += widthOf(f);
        }
        p.indexes = int(schema.indexes().size()) + (schema.primaryKeyFields().isEmpty() ? 0 : 1);
        p.structureVersion = 1;
        p.codePage = 65001;  // UTF-8
        Stmt page(c.db(), QStringLiteral("PRAGMA page_size"));
        p.blockSize = page.step() ? sqlite3_column_int(page.handle(), 0) : 0;
        p.tableLevel = 3;    // SQLite 3
        return p;
    } catch (const EngineError &) {
        return std::nullopt;
    }
}

VerifyResult TableUtility::verify(const QString &table, const UtilityProgress &progress)
{
    auto report = [&](UtilityPhase phase, int percent) {
        if (progress)
            progress(phase, percent);
    };
    QList<Problem> problems;
    auto add = [&](const QString &message, int code, int level) { problems << Problem{message, code, level}; };
    {
        FolderGuard guard(m_folder);
        if (isDbf(table)) {
            report(UtilityPhase::Header, 0);
            QFile file(m_folder + QLatin1Char('/') + table);
            if (!file.open(QIODevice::ReadOnly)) {
                add(QStringLiteral("No se puede leer el fichero: %1").arg(file.errorString()), CodeMissing, 4);
            } else {
                const QByteArray bytes = file.readAll();
                const std::optional<DbfLayout> layout = dbfLayout(bytes, problems);
                report(UtilityPhase::Header, 100);
                if (layout) {
                    const qint64 room = bytes.size() - layout->headerLength;
                    const qint64 fit = room / layout->recordLength;
                    if (fit < layout->count)
                        add(QStringLiteral("La cabecera anuncia %1 registros y el fichero solo tiene %2 completos")
                                .arg(layout->count)
                                .arg(fit),
                            CodeDbfSize, 1);
                    else if (fit > layout->count)
                        add(QStringLiteral("La cabecera anuncia %1 registros y el fichero tiene %2")
                                .arg(layout->count)
                                .arg(fit),
                            CodeDbfSize, 1);
                    if (fit >= layout->count && room % layout->recordLength > 1)
                        add(QStringLiteral("Hay %1 bytes sobrantes tras el último registro")
                                .arg(room % layout->recordLength),
                            CodeDbfSize, 1);
                    report(UtilityPhase::Indexes, 100);
                    // Every whole record the file holds, as the rebuild keeps them.
                    const int records = int(fit);
                    for (int i = 0; i < records; ++i) {
                        const qint64 at = layout->headerLength + qint64(i) * layout->recordLength;
                        const char flag = bytes.at(at);
                        if (flag != ' ' && flag != '*')
                            add(QStringLiteral("Registro %1: marca de borrado '%2' desconocida").arg(i + 1).arg(QChar(flag)),
                                CodeDbfField, 1);
                        int offset = 1;
                        for (const DbfField &f : layout->fields) {
                            if (auto why = dbfFieldProblem(f, bytes.mid(at + offset, f.length)))
                                add(QStringLiteral("Registro %1: %2").arg(i + 1).arg(*why), CodeDbfField, 1);
                            offset += f.length;
                        }
                        if (records > 0 && i % qMax(1, records / 100) == 0)
                            report(UtilityPhase::Data, int(qint64(i) * 100 / records));
                    }
                    report(UtilityPhase::Data, 100);
                }
            }
        } else {
            const QString name = tableSqlName(table);
            try {
                QDir().mkpath(m_work);
                const ReadableFile readable(m_folder + QLatin1Char('/') + Database::databaseFileName(), m_work, m_layouts);
                Connection c(readable.path(), false);
                // A cut file opens too: its missing pages then read as damage.
                c.exec(QStringLiteral("PRAGMA writable_schema = ON"));
                report(UtilityPhase::Header, 0);
                if (readable.headerMended())
                    add(QStringLiteral("La cabecera del fichero de base de datos está dañada"), CodeLayout, 1);
                if (readable.schemaRestored())
                    add(QStringLiteral("La página de esquema del fichero de base de datos está dañada"), CodeLayout, 1);
                for (const UnplacedTree &u : readable.restored().unplaced)
                    add(QStringLiteral("Página %1: %2 filas de una tabla que no se puede saber%3")
                            .arg(u.root)
                            .arg(u.rows.size())
                            .arg(u.tables.isEmpty() ? QString()
                                                    : QStringLiteral(" (puede ser %1)")
                                                          .arg(fileNames(u.tables, m_layouts).join(QLatin1String(", ")))),
                        CodeLayout, 1);
                std::optional<TableSchema> schema;
                {
                    Stmt s(c.db(), QStringLiteral("SELECT schema FROM _nuvra_tables WHERE name = ?"));
                    const QByteArray n = name.toUtf8();
                    sqlite3_bind_text(s.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                    if (s.step()) {
                        try {
                            schema = TableSchema::fromJson(s.text(0).toUtf8());
                        } catch (const EngineError &) {
                            add(QStringLiteral("La descripción guardada de la tabla está dañada"), CodeLayout, 2);
                        }
                    } else {
                        add(QStringLiteral("La tabla %1 no existe").arg(table), CodeMissing, 4);
                    }
                }
                if (schema) {
                    const QList<FieldDef> fields = storedFields(*schema);
                    QStringList columns;
                    {
                        Stmt s(c.db(), QStringLiteral("PRAGMA table_info(%1)").arg(quoteId(name)));
                        while (s.step())
                            columns << s.text(1).toLower();
                    }
                    for (const FieldDef &f : fields)
                        if (!columns.contains(f.name.toLower()))
                            add(QStringLiteral("Falta la columna %1").arg(f.name), CodeLayout, 1);
                    report(UtilityPhase::Header, 100);

                    // Indexes: SQLite's own check, the declared indexes, unique keys.
                    report(UtilityPhase::Indexes, 0);
                    // The table and its indexes in depth, then the structure of
                    // the whole file (the free list, pages used twice or by no
                    // one), whose damage any table's next write may meet.
                    try {
                        const QHash<int, QString> trees = treeNames(c.db());
                        bool own = true;
                        bool all = true;
                        QStringList lines =
                            integrityLines(c.db(), QStringLiteral("PRAGMA integrity_check(%1)").arg(quoteId(name)), own);
                        forgetCheckedPages(c.db());
                        // The structure of every tree and of the free list comes
                        // first, in one answer; what stops the check later is a
                        // row of some table, and this table's are checked above.
                        const QStringList whole = integrityLines(c.db(), QStringLiteral("PRAGMA quick_check"), all);
                        forgetCheckedPages(c.db());
                        if (!whole.isEmpty()) {
                            QSet<qint64> roots;
                            QHash<QString, QString> tableOfIndex;
                            {
                                Stmt s(c.db(), QStringLiteral("SELECT name, tbl_name, rootpage FROM sqlite_master "
                                                              "WHERE rootpage > 0"));
                                while (s.step()) {
                                    tableOfIndex.insert(s.text(0).toLower(), s.text(1));
                                    if (s.text(1).compare(name, Qt::CaseInsensitive) == 0)
                                        roots.insert(sqlite3_column_int64(s.handle(), 2));
                                }
                            }
                            const QSet<qint64> pages = treePages(c.db(), QList<qint64>(roots.cbegin(), roots.cend()));
                            for (const QString &line : whole)
                                if (!lines.contains(line) && concerns(line, name, pages, roots, tableOfIndex))
                                    lines << line;
                        }
                        for (const QString &line : std::as_const(lines))
                            add(QStringLiteral("Índice o datos dañados: %1").arg(integrityText(line, trees)), CodeIndex, 1);
                        if (!own)
                            add(QStringLiteral("Índice o datos dañados: la estructura del fichero no se puede comprobar entera"),
                                CodeIndex, 1);
                    } catch (const EngineError &e) {
                        if (e.code() == DatabaseBusy)
                            throw;
                        add(QStringLiteral("Índice o datos dañados: la estructura del fichero no se puede comprobar entera"),
                            CodeIndex, 1);
                    }
                    // What the checks left in the cache is not taken as read:
                    // every page the key checks reach comes from the file.
                    forgetCheckedPages(c.db());
                    QList<IndexDef> unique;
                    if (!schema->primaryKeyFields().isEmpty())
                        unique << IndexDef{QString(), schema->primaryKeyFields(), true, false};
                    for (const IndexDef &i : schema->indexes())
                        if (i.unique)
                            unique << i;
                    QList<IndexDef> all = schema->indexes();
                    if (!schema->primaryKeyFields().isEmpty())
                        all << IndexDef{QString(), schema->primaryKeyFields(), true, false};
                    for (const IndexDef &i : all) {
                        const QString indexName = QStringLiteral("%1$%2").arg(name, i.name.isEmpty() ? QStringLiteral("primary") : i.name);
                        Stmt s(c.db(), QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
                        const QByteArray n = indexName.toUtf8();
                        sqlite3_bind_text(s.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                        if (!s.step())
                            add(QStringLiteral("Falta el índice %1").arg(i.name.isEmpty() ? QStringLiteral("primario") : i.name),
                                CodeIndex, 1);
                    }
                    try {
                        for (const IndexDef &i : unique) {
                            QStringList cols;
                            for (const QString &f : i.fields) {
                                QString col = quoteId(f);
                                const FieldDef *fd = schema->field(f);
                                if (i.caseInsensitive && fd && (fd->type == FieldType::Text || fd->type == FieldType::Memo))
                                    col += QLatin1String(" COLLATE NUVRAES");
                                cols << col;
                            }
                            const QString list = cols.join(QLatin1String(", "));
                            forgetCheckedPages(c.db());
                            Stmt s(c.db(), QStringLiteral("SELECT %1, count(*) FROM %2 NOT INDEXED GROUP BY %1 HAVING count(*) > 1")
                                               .arg(list, quoteId(name)));
                            while (s.step()) {
                                QStringList key;
                                for (int k = 0; k < i.fields.size(); ++k)
                                    key << s.raw(k).toString();
                                add(QStringLiteral("Clave repetida en el índice %1: %2 (%3 filas)")
                                        .arg(i.name.isEmpty() ? QStringLiteral("primario") : i.name, key.join(QLatin1String(", ")))
                                        .arg(sqlite3_column_int(s.handle(), i.fields.size())),
                                    CodeKey, 1);
                            }
                        }
                    } catch (const EngineError &e) {
                        // Rows that cannot be read: the data check below names them.
                        if (e.code() == DatabaseBusy)
                            throw;
                    }
                    report(UtilityPhase::Indexes, 100);

                    // Data: every value against its field, reading the table itself.
                    report(UtilityPhase::Data, 0);
                    QStringList selected;
                    QList<FieldDef> present;
                    for (const FieldDef &f : fields)
                        if (columns.contains(f.name.toLower())) {
                            selected << quoteId(f.name);
                            present << f;
                        }
                    // Every row any route still reads; what none reads is an error the
                    // rebuild deals with.
                    TableSalvage reader(c.db(), name, selected.isEmpty() ? QStringLiteral("NULL") : selected.join(QLatin1String(", ")));
                    const qint64 highest = reader.highestRowId();
                    int done = 0;
                    QSet<qint64> seen;
                    QList<qint64> fromPages;
                    const QList<UnreadableStretch> unreadable = reader.read(
                        [&](sqlite3_stmt *row) {
                            const qint64 id = sqlite3_column_int64(row, 0);
                            ++done;
                            if (reader.fromPages() && reader.rejection().isEmpty())
                                fromPages << id;
                            if (!reader.rejection().isEmpty()) {
                                add(QStringLiteral("Fila %1: %2").arg(id).arg(reader.rejection()), CodeUnreadable, 1);
                                return;
                            }
                            QStringList lost = reader.lostColumns();
                            for (const DamagedText &t : reader.damagedText()) {
                                lost.removeAll(t.column);
                                add(QStringLiteral("Fila %1: Campo %2: el texto guardado tiene bytes que no forman caracteres%3")
                                        .arg(id)
                                        .arg(t.column,
                                             t.index.isEmpty() ? QString()
                                                               : QStringLiteral(" (el índice por %1 lo guarda)").arg(t.index)),
                                    CodeType, 1);
                            }
                            if (!lost.isEmpty())
                                add(QStringLiteral("Fila %1: no se pueden leer los campos %2").arg(id).arg(lost.join(QLatin1String(", "))),
                                    CodeUnreadable, 1);
                            if (seen.contains(id))
                                add(QStringLiteral("Fila %1: número de fila repetido").arg(id), CodeKey, 1);
                            seen.insert(id);
                            for (int k = 0; k < present.size(); ++k)
                                if (auto p = checkValue(present.at(k), sqlite3_column_type(row, k + 1), columnRaw(row, k + 1)))
                                    add(QStringLiteral("Fila %1: %2").arg(id).arg(p->message), p->code, p->level);
                            if (highest > 0 && done % qMax<qint64>(1, highest / 100) == 0)
                                report(UtilityPhase::Data, int(qMin<qint64>(99, id * 100 / highest)));
                        });
                    for (const UnreadableStretch &u : runsOf(fromPages))
                        add(u.first == u.last
                                ? QStringLiteral("La fila %1 solo se puede leer directamente de su página").arg(u.first)
                                : QStringLiteral("Las filas %1 solo se pueden leer directamente de sus páginas").arg(stretchText(u)),
                            CodeFromPages, 1);
                    for (const UnreadableStretch &u : unreadable) {
                        const QString held = u.first == u.last ? reader.heldByIndexes().value(u.first) : QString();
                        add(held.isEmpty() ? unreadableText(u)
                                           : QStringLiteral("%1 (los índices guardan de ella %2)").arg(unreadableText(u), held),
                            CodeUnreadable, 1);
                    }
                    report(UtilityPhase::Data, 100);
                }
            } catch (const EngineError &e) {
                if (e.code() == FolderInUse)
                    throw;
                // The engine's own words only: SQLite's text is not for the user.
                add(QStringLiteral("No se puede leer la base de datos: %1").arg(errorText(e.code())), CodeUnreadable, 3);
            }
        }
    }

    // The errors replace VERIFY.DB of the work folder.
    QDir().mkpath(m_work);
    const QFileInfo where(m_folder + QLatin1Char('/') + table);
    QList<QVariantList> rows;
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    VerifyResult result;
    for (const Problem &p : problems) {
        result.level = qMax(result.level, p.level);
        rows << QVariantList{p.message, p.code, p.level, QString(), where.absolutePath(),
                             isDbf(table) ? where.completeBaseName() : tableSqlName(table), where.suffix().toUpper(),
                             today, now};
    }
    result.errors = int(problems.size());
    std::shared_ptr<Database> work = Database::open(m_work);
    replaceWorkTables(*work, {{verifySchema(), rows}});
    return result;
}

RebuildResult TableUtility::rebuild(const QString &table, const UtilityProgress &progress)
{
    auto report = [&](int percent) {
        if (progress)
            progress(UtilityPhase::Rebuild, percent);
    };
    RebuildResult result;
    QList<QVariantList> keyViolations;
    QList<QVariantList> problemRows;
    std::optional<TableSchema> keyViolSchema;
    QDir().mkpath(m_work);
    const QString company = QFileInfo(m_folder).fileName();
    report(0);

    FolderGuard guard(m_folder);
    if (isDbf(table)) {
        const QString path = m_folder + QLatin1Char('/') + table;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EngineError(FileError, QStringLiteral("%1: %2").arg(path, file.errorString()));
        const QByteArray bytes = file.readAll();
        file.close();
        QList<Problem> headerProblems;
        const std::optional<DbfLayout> layout = dbfLayout(bytes, headerProblems);
        if (!layout)
            throw EngineError(InvalidFile, QStringLiteral("%1: %2").arg(path, headerProblems.value(0).message));
        result.backupFile = backupCopy(path, m_work, company, table);
        const QString fresh = m_work + QStringLiteral("/regen-") + table;
        // The new file: the old header with the true count, then every sound
        // record byte for byte (text keeps its exact bytes).
        QByteArray out = bytes.left(layout->headerLength);
        QStringList names;
        for (const DbfField &f : layout->fields)
            names << f.name;
        // Every record the file holds, whole or cut: trust neither the
        // header's count nor the end-of-file mark.
        const qint64 room = bytes.size() - layout->headerLength;
        const int records = int(room / layout->recordLength);
        const int rest = int(room % layout->recordLength);
        const bool partial = rest > 1 || (rest == 1 && bytes.at(bytes.size() - 1) != char(0x1A));
        int written = 0;
        for (int i = 0; i < records + (partial ? 1 : 0); ++i) {
            const qint64 at = layout->headerLength + qint64(i) * layout->recordLength;
            const QByteArray rec = bytes.mid(at, layout->recordLength);
            ++result.read;
            QStringList why;
            if (rec.size() < layout->recordLength)
                why << QStringLiteral("registro incompleto (%1 de %2 bytes)").arg(rec.size()).arg(layout->recordLength);
            else if (rec.at(0) != ' ' && rec.at(0) != '*')
                why << QStringLiteral("marca de borrado desconocida");
            QVariantList values;
            int offset = 1;
            for (const DbfField &f : layout->fields) {
                const QByteArray raw = rec.mid(offset, f.length);
                if (auto p = dbfFieldProblem(f, raw))
                    why << *p;
                values << QString::fromLatin1(raw).trimmed();
                offset += f.length;
            }
            if (!why.isEmpty()) {
                ++result.problems;
                problemRows << QVariantList{table, i + 1, why.join(QLatin1String("; ")), describe(names, values)};
                continue;
            }
            out += rec;
            ++written;
            ++result.written;
            if (records > 0 && i % qMax(1, records / 100) == 0)
                report(i * 100 / qMax(1, records));
        }
        if (written != layout->count)
            result.correctedCount = layout->count;
        out += char(0x1A);
        auto *head = reinterpret_cast<unsigned char *>(out.data());
        head[4] = written & 0xff;
        head[5] = (written >> 8) & 0xff;
        head[6] = (written >> 16) & 0xff;
        head[7] = (quint32(written) >> 24) & 0xff;
        {
            QFile target(fresh);
            if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(out) != out.size()
                || !target.flush())
                throw EngineError(FileError, QStringLiteral("%1: no se puede escribir").arg(fresh));
        }
        result.problemRows = int(problemRows.size());
        std::shared_ptr<Database> work = Database::open(m_work);
        TableSchema kv(keyViolTable());  // dBASE files have no keys to break
        kv.add(FieldDef::text(QStringLiteral("Tabla"), 60));
        replaceWorkTables(*work, {{problemSchema(), problemRows}, {kv, {}}});
        work.reset();
        replaceFile(fresh, path);
        QFile::remove(fresh);
        report(100);
        return result;
    }

    // SQLite: the whole file is written afresh, every table read by every
    // route that still works, so that a damaged page costs its own table
    // only the rows nothing can read; the chosen table from its declared
    // layout value by value, the others as they stand.
    const QString file = m_folder + QLatin1Char('/') + Database::databaseFileName();
    const QString name = tableSqlName(table);
    const ReadableFile readable(file, m_work, m_layouts);
    result.headerMended = readable.headerMended();
    result.schemaRestored = readable.schemaRestored();
    Connection old(readable.path(), true);
    // A cut file opens too: its missing pages then read as damage.
    old.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    QList<StoredTable> tables;
    {
        TableSalvage list(old.db(), QStringLiteral("_nuvra_tables"), QStringLiteral("name, file_name, schema"));
        list.read([&](sqlite3_stmt *row) {
            const QString tableName = columnText(row, 1);
            const bool listed = std::any_of(tables.cbegin(), tables.cend(), [&](const StoredTable &t) {
                return t.name.compare(tableName, Qt::CaseInsensitive) == 0;
            });
            if (!list.rejection().isEmpty() || listed)
                return;
            try {
                tables.append({tableName, columnText(row, 2), TableSchema::fromJson(columnText(row, 3).toUtf8())});
            } catch (const EngineError &) {
                // A layout that no longer reads: the table is carried as it stands.
            }
        });
    }
    // A lost schema page: the declared tables whose trees were found.
    if (readable.schemaRestored())
        for (const TableSchema &layout : std::as_const(m_layouts)) {
            const QString sqlName = tableSqlName(layout.name());
            const bool listed = std::any_of(tables.cbegin(), tables.cend(), [&](const StoredTable &t) {
                return t.name.compare(sqlName, Qt::CaseInsensitive) == 0;
            });
            // Every declared table goes into the new file, found or not.
            if (!listed)
                tables.append({sqlName, layout.fileName(), layout});
        }
    std::sort(tables.begin(), tables.end(), [](const StoredTable &a, const StoredTable &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // A lost schema page: the tables whose tree was not found. Those a tree
    // kept apart may be are told so; the others were empty when the file
    // holds as many trees without rows, and otherwise nothing of them reads.
    const RestoredSchema &restored = readable.restored();
    QStringList mayBeUnplaced;
    for (const UnplacedTree &u : restored.unplaced) {
        result.unplaced += int(u.rows.size());
        for (const QString &t : u.tables)
            if (!mayBeUnplaced.contains(t, Qt::CaseInsensitive))
                mayBeUnplaced << t;
    }
    bool emptyBefore = false;
    if (readable.schemaRestored()) {
        int notFound = 0;
        for (const StoredTable &t : std::as_const(tables))
            if (!tableInFile(old.db(), t.name) && !mayBeUnplaced.contains(t.name, Qt::CaseInsensitive))
                ++notFound;
        emptyBefore = notFound <= restored.emptyTrees;
    }
    bool found = false;
    QStringList declared;
    for (const StoredTable &t : std::as_const(tables)) {
        found = found || t.name.compare(name, Qt::CaseInsensitive) == 0;
        declared << t.name.toLower();
    }
    if (!found)
        throw EngineError(TableNotFound,
                          QStringLiteral("No existe la tabla %1 en la carpeta %2.").arg(tableLabel(table), m_folder),
                          name);

    result.backupFile = backupCopy(file, m_work, company, Database::databaseFileName());

    const QString freshFolder = m_work + QStringLiteral("/regen");
    try {
        QDir(freshFolder).removeRecursively();
        QDir().mkpath(freshFolder);
        {
            std::shared_ptr<Database> fresh = Database::open(freshFolder);
            for (const StoredTable &t : std::as_const(tables))
                fresh->createTable(t.schema);
        }
        const QString freshFile = freshFolder + QLatin1Char('/') + Database::databaseFileName();
        Connection fresh(freshFile, true);
        // Tables the folder holds without a declared layout are carried over
        // as they stand, with their own indexes and triggers.
        QStringList undeclared;
        {
            QStringList statements;
            Stmt s(old.db(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                            "AND substr(name, 1, 7) <> '_nuvra_'"));
            while (s.step())
                if (!declared.contains(s.text(0).toLower()))
                    undeclared << s.text(0);
            for (const QString &t : std::as_const(undeclared)) {
                Stmt sql(old.db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                                                  "ORDER BY type = 'table' DESC"));
                const QByteArray n = t.toUtf8();
                sqlite3_bind_text(sql.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                while (sql.step())
                    statements << sql.text(0);
            }
            for (const QString &statement : std::as_const(statements))
                fresh.exec(statement);
        }
        fresh.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QHash<QString, qint64> usedIds;   // the highest row id each table used, by lower-case name
        const auto used = [&usedIds](const QString &table, qint64 id) {
            qint64 &highest = usedIds[table.toLower()];
            highest = qMax(highest, id);
        };
        for (const StoredTable &t : std::as_const(tables)) {
            const bool chosen = t.name.compare(name, Qt::CaseInsensitive) == 0;
            const QList<FieldDef> fields = storedFields(t.schema);
            QStringList present;
            {
                Stmt s(old.db(), QStringLiteral("PRAGMA main.table_info(%1)").arg(quoteId(t.name)));
                while (s.step())
                    present << s.text(1).toLower();
            }
            if (present.isEmpty() && readable.schemaRestored()
                && (mayBeUnplaced.contains(t.name, Qt::CaseInsensitive) || emptyBefore)) {
                if (mayBeUnplaced.contains(t.name, Qt::CaseInsensitive))
                    result.unplacedTables << t.fileName;
                if (!chosen) {
                    TableCopy copy;
                    copy.table = t.fileName;
                    result.otherTables << copy;
                }
                continue;
            }
            if (present.isEmpty()) {
                // Listed, but its tree is nowhere to be found: nothing of it reads.
                const UnreadableStretch all{1, 0};
                problemRows << QVariantList{t.fileName, all.first, unreadableText(all), QString()};
                if (chosen) {
                    result.unreadable = {all};
                } else {
                    TableCopy copy;
                    copy.table = t.fileName;
                    copy.unreadable = {all};
                    result.otherTables << copy;
                }
                continue;
            }
            QStringList cols, selected, marks, names;
            for (const FieldDef &f : fields) {
                cols << quoteId(f.name);
                selected << (present.contains(f.name.toLower()) ? quoteId(f.name) : QStringLiteral("NULL"));
                marks << QStringLiteral("?");
                names << f.name;
            }
            if (chosen) {
                TableSchema kv(keyViolTable());
                for (const FieldDef &f : fields) {
                    FieldDef copy = f;
                    if (copy.type == FieldType::AutoInc)
                        copy.type = FieldType::Integer;
                    kv.add(copy);
                }
                keyViolSchema = kv;
            }
            Stmt insert(fresh.db(), QStringLiteral("INSERT INTO %1(rowid, %2) VALUES(?, %3)")
                                        .arg(quoteId(t.name), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
            TableSalvage reader(old.db(), t.name, selected.join(QLatin1String(", ")));
            const qint64 highest = reader.highestRowId();
            used(t.name, highest);
            TableCopy copy;
            copy.table = t.fileName;
            const QList<UnreadableStretch> unreadable = reader.read(
                [&](sqlite3_stmt *row) {
                    const qint64 id = sqlite3_column_int64(row, 0);
                    used(t.name, id);
                    QVariantList raw;
                    for (int k = 0; k < fields.size(); ++k)
                        raw << columnRaw(row, k + 1);
                    ++(chosen ? result.read : copy.read);
                    // What cannot be a row of the table never reaches it.
                    if (!reader.rejection().isEmpty()) {
                        ++(chosen ? result.problems : copy.setAside);
                        problemRows << QVariantList{t.fileName, id, reader.rejection(), describe(names, raw)};
                        return;
                    }
                    // A row kept with some value missing or mended is written
                    // and listed too; a value its field cannot hold is left
                    // empty, or taken from an index that holds it.
                    QVariantList shown = raw;
                    showDamagedText(shown, names, reader);
                    QStringList emptied = reader.lostColumns();
                    QStringList doubting = reader.doubtingIndexes();
                    QStringList taken;                            // values taken from an index, told
                    QList<std::pair<QString, QString>> unheld;    // values left empty: field, what it held
                    QVariantList values;
                    if (chosen) {
                        for (int k = 0; k < fields.size(); ++k) {
                            const FieldDef &f = fields.at(k);
                            QString why;
                            std::optional<QVariant> value = storable(f, raw.at(k), why);
                            if (value) {
                                values << *value;
                                continue;
                            }
                            for (const auto &[index, held] : reader.indexedValues(id, f.name)) {
                                QString unused;
                                value = storable(f, variantOf(held), unused);
                                if (value && !value->isNull()) {
                                    taken << QStringLiteral("el campo %1 guardaba %2; se ha tomado del índice por %3")
                                                 .arg(f.name, why, index);
                                    // That index holds the row as it is written.
                                    doubting.removeAll(index);
                                    break;
                                }
                                value.reset();
                            }
                            if (!value) {
                                unheld.append({f.name, why});
                                emptied << f.name;
                            }
                            values << value.value_or(QVariant());
                        }
                    }
                    // A row whose key could not be read has no place in the
                    // table: what it held is listed.
                    const bool keyLost = std::any_of(emptied.cbegin(), emptied.cend(), [&](const QString &f) {
                        return t.schema.primaryKeyFields().contains(f, Qt::CaseInsensitive);
                    });
                    QStringList mended = salvageClauses(reader, !keyLost) + taken;
                    for (const auto &[field, why] : std::as_const(unheld))
                        mended << QStringLiteral("el campo %1 guardaba %2%3").arg(field, why, keyLost ? QString() : QStringLiteral(" y queda vacío"));
                    if (keyLost) {
                        ++(chosen ? result.problems : copy.setAside);
                        problemRows << QVariantList{t.fileName, id,
                                                    QStringLiteral("Fila sin clave: %1").arg(mended.join(QLatin1String("; "))),
                                                    describe(names, shown)};
                        return;
                    }
                    sqlite3_bind_int64(insert.handle(), 1, id);
                    if (chosen) {
                        for (int k = 0; k < fields.size(); ++k)
                            bindValue(insert.handle(), k + 2, fields.at(k).type, values.at(k));
                    } else {
                        for (int k = 0; k < fields.size(); ++k)
                            sqlite3_bind_value(insert.handle(), k + 2, sqlite3_column_value(row, k + 1));
                    }
                    if (!mended.isEmpty() || !doubting.isEmpty())
                        ++(chosen ? result.repaired : copy.repaired);
                    if (!mended.isEmpty())
                        problemRows << QVariantList{t.fileName, id, writtenText(mended, !emptied.isEmpty()), describe(names, shown)};
                    if (!doubting.isEmpty())
                        problemRows << QVariantList{t.fileName, id, doubtText(doubting), describe(names, shown)};
                    const Outcome outcome = stepInsert(fresh.db(), insert.handle(), t.name);
                    if (outcome == Outcome::Written) {
                        ++(chosen ? result.written : copy.written);
                        if (reader.fromPages())
                            ++(chosen ? result.fromPages : copy.fromPages);
                    } else if (chosen) {
                        ++result.keyViolations;
                        keyViolations << values;
                    } else {
                        ++copy.setAside;
                        problemRows << QVariantList{t.fileName, id, repeatedText(outcome), describe(names, shown)};
                    }
                    if (chosen && highest > 0 && result.read % qMax<qint64>(1, highest / 100) == 0)
                        report(int(qMin<qint64>(99, id * 100 / highest)));
                });
            for (const UnreadableStretch &u : unreadable) {
                used(t.name, qMax(u.first, u.last));
                problemRows << QVariantList{t.fileName, u.first, unreadableText(u), heldText(u, reader.heldByIndexes())};
            }
            if (chosen) {
                result.unreadable = unreadable;
            } else {
                copy.unreadable = unreadable;
                result.otherTables << copy;
            }
        }
        for (const QString &t : std::as_const(undeclared)) {
            int columns = 0;
            {
                Stmt shape(old.db(), QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteId(t)));
                columns = sqlite3_column_count(shape.handle());
            }
            QStringList marks;
            for (int k = 0; k < columns; ++k)
                marks << QStringLiteral("?");
            Stmt insert(fresh.db(), QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(quoteId(t), marks.join(QLatin1String(", "))));
            TableCopy copy;
            copy.table = t;
            TableSalvage reader(old.db(), t, QStringLiteral("*"));
            copy.unreadable = reader.read([&](sqlite3_stmt *row) {
                ++copy.read;
                QVariantList raw;
                QStringList names;
                for (int k = 0; k < columns; ++k) {
                    raw << columnRaw(row, k + 1);
                    names << QString::fromUtf8(sqlite3_column_name(row, k + 1));
                }
                const qint64 id = sqlite3_column_int64(row, 0);
                if (!reader.rejection().isEmpty()) {
                    ++copy.setAside;
                    problemRows << QVariantList{t, id, reader.rejection(), describe(names, raw)};
                    return;
                }
                showDamagedText(raw, names, reader);
                const QStringList mended = salvageClauses(reader);
                if (!mended.isEmpty() || !reader.doubtingIndexes().isEmpty())
                    ++copy.repaired;
                if (!mended.isEmpty())
                    problemRows << QVariantList{t, id, writtenText(mended, !reader.lostColumns().isEmpty()), describe(names, raw)};
                if (!reader.doubtingIndexes().isEmpty())
                    problemRows << QVariantList{t, id, doubtText(reader.doubtingIndexes()), describe(names, raw)};
                for (int k = 0; k < columns; ++k)
                    sqlite3_bind_value(insert.handle(), k + 1, sqlite3_column_value(row, k + 1));
                const Outcome outcome = stepInsert(fresh.db(), insert.handle(), t);
                if (outcome == Outcome::Written) {
                    ++copy.written;
                    if (reader.fromPages())
                        ++copy.fromPages;
                    return;
                }
                ++copy.setAside;
                problemRows << QVariantList{t, id, repeatedText(outcome), describe(names, raw)};
            });
            for (const UnreadableStretch &u : std::as_const(copy.unreadable))
                problemRows << QVariantList{t, u.first, unreadableText(u), heldText(u, reader.heldByIndexes())};
            result.otherTables << copy;
        }
        std::sort(result.otherTables.begin(), result.otherTables.end(), [](const TableCopy &a, const TableCopy &b) {
            return a.table.compare(b.table, Qt::CaseInsensitive) < 0;
        });
        carryCounters(old.db(), fresh);
        carryRowIdMarks(old.db(), fresh, usedIds);
        fresh.exec(QStringLiteral("COMMIT"));
        fresh.close();
    } catch (...) {
        QDir(freshFolder).removeRecursively();
        QFile::remove(result.backupFile);
        throw;
    }
    old.close();
    report(99);

    // What was set aside is safe before the new file takes the old one's place.
    {
        std::shared_ptr<Database> work = Database::open(m_work);
        if (!keyViolSchema)
            keyViolSchema = TableSchema(keyViolTable());
        if (keyViolSchema->fields().isEmpty())
            keyViolSchema->add(FieldDef::text(QStringLiteral("Tabla"), 60));
        QList<WorkTable> tables{{*keyViolSchema, keyViolations}, {problemSchema(), problemRows}};
        // Kept until the next rebuild that has rows of its own for it: it is
        // the only place besides the copy where those rows are.
        if (!restored.unplaced.isEmpty()) {
            QList<QVariantList> rows;
            for (const UnplacedTree &u : restored.unplaced)
                for (const auto &[id, values] : u.rows)
                    rows << QVariantList{u.root, id, fileNames(u.tables, m_layouts).join(QLatin1String(", ")),
                                         values.join(QLatin1String(" | "))};
            tables.append({unplacedSchema(), rows});
        }
        replaceWorkTables(*work, tables);
        result.problemRows = int(problemRows.size());
    }
    const QString freshFile = freshFolder + QLatin1Char('/') + Database::databaseFileName();
    replaceFile(freshFile, file);
    QDir(freshFolder).removeRecursively();
    report(100);
    return result;
}

} // namespace engine

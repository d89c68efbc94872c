// Local SQL queries: parameters bound by name, results read into memory and
// browsed with the dataset cursor, or read forward (kept in a temporary file
// when asked); user queries on a read-only connection.
#include "query.h"
#include "sqliteerror.h"

#include "cursorsource_p.h"
#include "database.h"
#include "session.h"
#include "storage_p.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace engine {

namespace {

// "CABALB.DB" (quoted, with an extension) -> "CABALB".
QString mapTableNames(const QString &sql)
{
    static const QRegularExpression quoted(QStringLiteral("\"([A-Za-z0-9_ $]+)\\.(db|dbf)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(quoted, QStringLiteral("\"\\1\""));
    return out;
}

// Binds every parameter of stmt by name (lower case, without its mark)
// from params; own, when given, binds first the ones it knows and says so.
void bindParams(sqlite3_stmt *stmt, const QVariantMap &params,
                const std::function<bool(int index, const QString &name)> &own = {})
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *pname = sqlite3_bind_parameter_name(stmt, i);
        if (!pname)
            throw EngineError(SqlError, QStringLiteral("La consulta tiene parámetros sin nombre."));
        const QString key = QString::fromUtf8(pname + 1).toLower();
        if (own && own(i, key))
            continue;
        if (!params.contains(key))
            throw EngineError(SqlError, QStringLiteral("El parámetro %1 no tiene valor.").arg(key));
        bindAny(stmt, i, params.value(key));
    }
}

// A private read-only connection to a folder's database, closed with the guard.
struct ReadOnlyConnection {
    sqlite3 *db = nullptr;
    explicit ReadOnlyConnection(const QString &file)
    {
        const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = sqliteErrorText(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
            sqlite3_close(db);
            db = nullptr;
            throw EngineError(DatabaseError, msg);
        }
        sqlite3_busy_timeout(db, 10000);
        registerCollations(db);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    }
    ~ReadOnlyConnection() { sqlite3_close(db); }
};

// Kept rows are written and read back in parts of this size.
constexpr qint64 keptChunk = 256 * 1024;

// A part read on holds the company for about this long at most, counted
// from its first read, whatever the rows it has: other workstations' writes
// wait for it, on a slow disk or a busy machine as on a fast one. The clock
// is read every partClockRows rows (a row costs far more than a reading of
// it). The rest comes in the next part.
constexpr auto partBudget = std::chrono::milliseconds(40);
constexpr int partClockRows = 4;

// How many times the rows are read again from the first, in parts, when a
// table they come from has changed: a change after that no longer has them
// read again, and the cursor says so (QueryCursor::unsettled()).
constexpr int maxRereads = 2;

// A kept value: a tag, then a 64-bit integer, a double, or a 32-bit length
// and that many bytes (a text's UTF-8 or a blob's).
enum KeptTag : char { KeptNull = 0, KeptInteger = 1, KeptReal = 2, KeptText = 3, KeptBlob = 4 };

// A column of the statement's row as columnValue() reads it, encoded:
// numbers already as SQLite converts them for the field's type, texts and
// blobs as their bytes, to be made into values only when read back (so
// that the statement is let go of sooner).
void encodeKept(std::string &out, sqlite3_stmt *stmt, int column, FieldType type, bool typed)
{
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL) {
        out.push_back(char(KeptNull));
        return;
    }
    if (!typed)
        type = typeOfStorage(storage);
    char tag = KeptText;
    switch (type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo:
        tag = storage == SQLITE_FLOAT ? KeptReal : KeptText;
        break;
    case FieldType::Number: tag = KeptReal; break;
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc: case FieldType::Logical:
        tag = KeptInteger;
        break;
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: tag = KeptText; break;
    case FieldType::Blob: case FieldType::Graphic: tag = KeptBlob; break;
    }
    out.push_back(tag);
    switch (tag) {
    case KeptInteger: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case KeptReal: {
        const double v = sqlite3_column_double(stmt, column);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    default: {
        const char *bytes = tag == KeptText ? reinterpret_cast<const char *>(sqlite3_column_text(stmt, column))
                                            : static_cast<const char *>(sqlite3_column_blob(stmt, column));
        const quint32 size = quint32(sqlite3_column_bytes(stmt, column));
        out.append(reinterpret_cast<const char *>(&size), sizeof size);
        if (size)
            out.append(bytes, size);
    }
    }
}

// Steps stmt of connection db: its next row encoded at the end of out,
// column by column as encodeKept() does, and true; false past its last
// row. An error resets it and throws.
bool keepNextRow(sqlite3 *db, sqlite3_stmt *stmt, std::string &out, const QList<FieldType> &types,
                 const QList<bool> &typed)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        throwSqlite(db, rc);
    }
    for (int c = 0; c < types.size(); ++c)
        encodeKept(out, stmt, c, types.at(c), typed.at(c));
    return true;
}

struct DecodedKept {
    const char *next = nullptr;   // after the value; null when the bytes end before it does
    bool bad = false;             // no value of ours starts there
};

// A value encoded by encodeKept() at p (the bytes there end at end), made
// the value columnValue() gives.
DecodedKept decodeKept(const char *p, const char *end, FieldType type, bool typed, QVariant &value)
{
    if (p >= end)
        return {};
    const char tag = *p++;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    quint32 size = 0;
    switch (tag) {
    case KeptNull:
        value = QVariant();
        return {p};
    case KeptInteger: case KeptReal:
        if (end - p < 8)
            return {};
        if (tag == KeptInteger)
            std::memcpy(&integer, p, 8);
        else
            std::memcpy(&real, p, 8);
        p += 8;
        break;
    case KeptText: case KeptBlob:
        if (end - p < 4)
            return {};
        std::memcpy(&size, p, 4);
        p += 4;
        if (quint64(end - p) < size)
            return {};
        bytes = p;
        p += size;
        break;
    default:
        return {nullptr, true};
    }
    // The value as SQLite stored it, read as fieldValue() asks.
    struct Kept {
        int storageClass;
        qint64 integer_;
        double real_;
        const char *bytes;
        quint32 length;
        int storage() const { return storageClass; }
        qint64 integer() const { return integer_; }
        double real() const { return real_; }
        const char *text() const { return bytes; }
        const char *blob() const { return bytes; }
        int size() const { return int(length); }
    };
    const int storage = tag == KeptInteger ? SQLITE_INTEGER
                        : tag == KeptReal  ? SQLITE_FLOAT
                        : tag == KeptText  ? SQLITE_TEXT
                                           : SQLITE_BLOB;
    value = fieldValue(Kept{storage, integer, real, bytes, size}, typed ? type : typeOfStorage(storage));
    return {p};
}

} // namespace

Query::Query(QObject *parent) : Dataset(parent) {}
Query::~Query() = default;

void Query::setSql(const QString &text)
{
    m_sql = text.split(QLatin1Char('\n'));
}

void Query::setParam(const QString &name, const QVariant &value)
{
    QString key = name.toLower();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    m_params.insert(key, value);
}

struct QueryCursor::Connection : ReadOnlyConnection {
    using ReadOnlyConnection::ReadOnlyConnection;
};

// A statement prepared and bound, with the connection it runs on.
struct Query::Prepared {
    std::shared_ptr<Database> database;
    std::unique_ptr<QueryCursor::Connection> readOnly;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    QStringList tables;   // the tables the statement reads, lower case (when asked for)
    Prepared() = default;
    Prepared(Prepared &&o) noexcept
        : database(std::move(o.database)), readOnly(std::move(o.readOnly)), db(o.db), stmt(o.stmt),
          tables(std::move(o.tables))
    {
        o.stmt = nullptr;
    }
    ~Prepared() { sqlite3_finalize(stmt); }
};

namespace {

// While a statement is prepared: the tables it reads, through the
// connection's authorizer (which allows everything), taken off again after.
struct TablesRead {
    sqlite3 *db;
    QStringList tables;
    explicit TablesRead(sqlite3 *d) : db(d) { sqlite3_set_authorizer(db, &TablesRead::note, this); }
    ~TablesRead() { sqlite3_set_authorizer(db, nullptr, nullptr); }
    static int note(void *self, int action, const char *table, const char *, const char *, const char *)
    {
        if (action != SQLITE_READ || !table || !*table)
            return SQLITE_OK;
        const QString name = QString::fromUtf8(table).toLower();
        // The engine's own bookkeeping and SQLite's are no data of a report.
        if (name.startsWith(QLatin1String("sqlite_")) || name.startsWith(QLatin1String("_nuvra_")))
            return SQLITE_OK;
        QStringList &tables = static_cast<TablesRead *>(self)->tables;
        if (!tables.contains(name))
            tables << name;
        return SQLITE_OK;
    }
};

} // namespace

Query::Prepared Query::prepare(bool noteTables) const
{
    Prepared p;
    p.database = Session::instance().database(m_databaseName);
    const QString text = mapTableNames(m_sql.join(QLatin1Char('\n')));
    p.db = p.database->handle();
    if (m_userQuery) {
        p.readOnly = std::make_unique<QueryCursor::Connection>(p.database->filePath());
        p.db = p.readOnly->db;
    }
    const QByteArray utf8 = text.toUtf8();
    const char *tail = nullptr;
    std::optional<TablesRead> read;
    if (noteTables)
        read.emplace(p.db);
    const int rc = sqlite3_prepare_v2(p.db, utf8.constData(), int(utf8.size()), &p.stmt, &tail);
    if (read) {
        p.tables = read->tables;
        read.reset();
    }
    if (rc != SQLITE_OK)
        throw EngineError(SqlError, sqliteErrorText(rc, QString::fromUtf8(sqlite3_errmsg(p.db))));
    if (!p.stmt)
        throw EngineError(SqlError, QStringLiteral("La sentencia está vacía."));
    if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
        throw EngineError(SqlError, QStringLiteral("Solo se admite una sentencia."));
    if (!sqlite3_stmt_readonly(p.stmt))
        throw EngineError(SqlError, QStringLiteral("Una consulta solo puede leer datos, no cambiarlos."));
    bindParams(p.stmt, m_params);
    return p;
}

std::unique_ptr<CursorSource> Query::createSource()
{
    Prepared p = prepare();
    sqlite3 *db = p.db;
    sqlite3_stmt *stmt = p.stmt;
    int rc = SQLITE_OK;
    const int columns = sqlite3_column_count(stmt);
    QList<FieldDef> fields;
    QList<bool> typed;
    for (int c = 0; c < columns; ++c) {
        FieldDef f;
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char *decl = sqlite3_column_decltype(stmt, c);
        int size = 0;
        f.type = fieldTypeOfDecl(decl, &size);
        f.size = size;
        fields << f;
        typed << (decl != nullptr);
    }
    std::vector<Row> rows;
    qint64 id = 1;
    for (;;) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwSqlite(db, rc);
        Row r;
        r.id = id++;
        for (int c = 0; c < columns; ++c) {
            if (!typed.at(c)) {
                // An expression column takes the type of its first non-null value.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: fields[c].type = FieldType::Integer; typed[c] = true; break;
                case SQLITE_FLOAT: fields[c].type = FieldType::Number; typed[c] = true; break;
                case SQLITE_TEXT: fields[c].type = FieldType::Memo; typed[c] = true; break;
                case SQLITE_BLOB: fields[c].type = FieldType::Blob; typed[c] = true; break;
                default: break;
                }
            }
            if (fields[c].type == FieldType::Integer && sqlite3_column_type(stmt, c) == SQLITE_FLOAT)
                fields[c].type = FieldType::Number;
            r.values << columnValue(stmt, c, fields[c].type);
        }
        rows.push_back(std::move(r));
    }
    // Values read before a column's type was known are converted now.
    for (Row &r : rows)
        for (int c = 0; c < columns; ++c)
            if (!r.values[c].isNull() && fields[c].type == FieldType::Number)
                r.values[c] = r.values[c].toDouble();
    return makeMemorySource(QString(), fields, std::move(rows));
}

std::unique_ptr<QueryCursor> Query::openCursor() const
{
    Prepared p = prepare(true);
    std::unique_ptr<QueryCursor> c(new QueryCursor);
    c->m_database = std::move(p.database);
    c->m_readOnly = std::move(p.readOnly);
    c->m_stmt = p.stmt;
    p.stmt = nullptr;
    c->m_params = m_params;
    c->m_tables = p.tables;
    const int columns = sqlite3_column_count(c->m_stmt);
    for (int i = 0; i < columns; ++i) {
        c->m_names << QString::fromUtf8(sqlite3_column_name(c->m_stmt, i));
        const char *decl = sqlite3_column_decltype(c->m_stmt, i);
        c->m_types << fieldTypeOfDecl(decl);
        c->m_typed << (decl != nullptr);
    }
    c->m_readFrom = std::chrono::steady_clock::now();
    c->step();
    return c;
}

QueryCursor::~QueryCursor()
{
    forgetKey();
    sqlite3_finalize(m_stmt);
}

int QueryCursor::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void QueryCursor::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_eof = false;
        if (m_file)
            keepRow();
        return;
    }
    m_eof = true;
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        throwSqlite(m_readOnly ? m_readOnly->db : m_database->handle(), rc);
    if (m_file)
        m_drained = true;   // every row is in the file, and the statement is let go of
}

bool QueryCursor::next()
{
    if (m_eof)
        return false;
    // Caught up with the parts read ahead: one more.
    if (m_file && m_released && !m_drained && m_next >= m_written + qint64(m_out.size())) {
        const int rereads = m_rereads;
        readPart(m_partRows);
        if (m_rereads != rereads)
            return !m_eof;   // on the first row of the rows read again
    }
    if (m_file && (m_drained || m_released || m_next < m_written + qint64(m_out.size())))
        readRow();
    else
        step();
    return !m_eof;
}

QVariant QueryCursor::statementValue(int column) const
{
    return columnValue(m_stmt, column,
                       m_typed.at(column) ? m_types.at(column) : typeOfStorage(sqlite3_column_type(m_stmt, column)));
}

QVariant QueryCursor::value(int column) const
{
    if (m_eof || column < 0 || column >= m_names.size())
        return QVariant();
    if (m_file)
        return m_row[size_t(column)];
    return statementValue(column);
}

void QueryCursor::rewind()
{
    if (m_file && !m_drained && !m_eof)
        drain();   // the rows the first pass saw, and the rest
    if (m_drained) {
        m_next = 0;
        readRow();
        return;
    }
    // Run again from the first row, and the rows kept again.
    sqlite3_reset(m_stmt);
    if (!m_folder.isEmpty())
        newFile();
    m_readFrom = std::chrono::steady_clock::now();
    step();
}

void QueryCursor::close()
{
    sqlite3_reset(m_stmt);
    forgetKey();
    m_released = false;
    m_readAgain = 0;
    m_unsettled = false;
    m_file.reset();
    std::string().swap(m_out);
    m_in = QByteArray();
    m_written = m_inAt = m_next = 0;
    m_drained = false;
    m_eof = true;
}

void QueryCursor::keepRows(const QString &folder)
{
    if (!m_folder.isEmpty())
        return;
    m_folder = folder;
    newFile();
    if (!m_eof)
        keepRow();
}

void QueryCursor::readAhead(int rows)
{
    if (!m_file || m_keyColumns.isEmpty() || m_released || m_drained || m_eof)
        return;
    if (rows > 0)
        m_partRows = rows;
    // The statement holds the company from its first row on: the rows it
    // gives within a part's time go to the file ahead of the cursor, and
    // it lets go at once, as after any part.
    bool left = true;
    for (int got = 1; !partFull(got, m_partRows, m_readFrom); ++got) {
        if (!keepNextRow(connection(), m_stmt, m_out, m_types, m_typed)) {
            left = false;
            break;
        }
    }
    if (left) {
        readPart(0);
    } else {
        sqlite3_reset(m_stmt);
        m_drained = true;   // every row is in the file
    }
    writeFull();
}

void QueryCursor::writeFull()
{
    if (qint64(m_out.size()) >= keptChunk)
        writeOut();
}

void QueryCursor::newFile()
{
    forgetKey();
    m_released = false;
    m_file.reset();
    m_out.clear();
    m_in.clear();
    m_written = m_inAt = m_next = 0;
    m_drained = false;
    m_file = std::make_unique<QTemporaryFile>(QDir(m_folder).filePath(QStringLiteral("nuvrafilas-XXXXXX")));
    if (!m_file->open()) {
        const QString error = m_file->errorString();
        m_file.reset();
        throw EngineError(DatabaseError, QStringLiteral("No se puede crear el archivo temporal en %1: %2")
                                             .arg(QDir::toNativeSeparators(m_folder), error));
    }
    m_row.assign(size_t(m_names.size()), QVariant());
}

QString QueryCursor::keptFile() const
{
    return m_file ? m_file->fileName() : QString();
}

void QueryCursor::keepRow()
{
    for (int c = 0; c < m_names.size(); ++c) {
        m_row[size_t(c)] = statementValue(c);
        encodeKept(m_out, m_stmt, c, m_types.at(c), m_typed.at(c));
    }
    m_next = m_written + qint64(m_out.size());
    if (qint64(m_out.size()) >= keptChunk)
        writeOut();
}

void QueryCursor::writeOut()
{
    const char *p = m_out.data();
    qint64 left = qint64(m_out.size());
    qint64 at = m_written;
    while (left > 0) {
        const ssize_t n = ::pwrite(m_file->handle(), p, size_t(left), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fileFailed(true, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
        at += n;
    }
    m_written = at;
    m_out.clear();
}

const char *QueryCursor::fileBytes(qint64 at, qint64 wanted, qint64 *count)
{
    const qint64 there = m_written - at;
    const qint64 need = std::min(wanted, there);
    if (at < m_inAt || at + need > m_inAt + m_in.size()) {
        // Read ahead in large parts: the rows are read back one by one.
        const qint64 size = std::min(std::max(wanted, qint64(keptChunk)), there);
        m_in.resize(size);
        m_inAt = at;
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_file->handle(), m_in.data() + done, size_t(size - done), at + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fileFailed(false, n < 0 ? errno : 0);
            done += n;
        }
    }
    *count = m_inAt + m_in.size() - at;
    return m_in.constData() + (at - m_inAt);
}

void QueryCursor::readRow()
{
    const qint64 end = m_written + qint64(m_out.size());
    if (m_next >= end) {
        m_eof = true;
        return;
    }
    // The rows not yet written are read where they are; a row is never
    // split between those and the file.
    for (qint64 wanted = 4096;; wanted *= 2) {
        qint64 count = 0;
        const char *start = m_next >= m_written ? m_out.data() + (m_next - m_written)
                                                : fileBytes(m_next, wanted, &count);
        if (m_next >= m_written)
            count = end - m_next;
        const char *p = start;
        const char *stop = start + count;
        bool whole = true;
        for (int c = 0; c < m_names.size() && whole; ++c) {
            const DecodedKept got = decodeKept(p, stop, m_types.at(c), m_typed.at(c), m_row[size_t(c)]);
            if (got.bad)
                fileFailed(false, 0);
            whole = got.next != nullptr;
            p = got.next;
        }
        if (whole) {
            m_next += p - start;
            m_eof = false;
            return;
        }
        if (m_next >= m_written || m_next + count >= m_written)
            fileFailed(false, 0);   // the file ends inside a row
    }
}

void QueryCursor::fileFailed(bool writing, int error) const
{
    const QString file = QDir::toNativeSeparators(m_file->fileName());
    if (!writing)
        throw EngineError(DatabaseError, QStringLiteral("No se puede leer el archivo temporal %1.").arg(file));
    throw EngineError(DatabaseError, QStringLiteral("No se puede escribir el archivo temporal %1: %2")
                                         .arg(file, error == ENOSPC ? QStringLiteral("no queda espacio en el disco")
                                                                    : QStringLiteral("error del sistema número %1")
                                                                          .arg(error)));
}

bool QueryCursor::drain(int rows)
{
    if (!m_file || m_drained)
        return false;
    if (!m_keyColumns.isEmpty()) {
        if (rows > 0)
            m_partRows = rows;
        if (rows >= 0)
            return readPart(rows);
        // Every row left: part after part, each a read of its own, so that
        // another workstation's write goes in between.
        while (readPart(m_partRows)) {
        }
        return false;
    }
    if (!m_eof) {
        for (int n = 0; rows < 0 || n < rows; ++n) {
            if (!keepNextRow(connection(), m_stmt, m_out, m_types, m_typed))
                break;
            if (qint64(m_out.size()) >= keptChunk)
                writeOut();
            if (rows >= 0 && n + 1 == rows)
                return true;   // rows may be left: the next part says
        }
    }
    sqlite3_reset(m_stmt);
    m_drained = true;
    return false;
}

void QueryCursor::readOnInParts(const QList<int> &keyColumns, const QStringList &after,
                                const QStringList &afterNull)
{
    if (keyColumns.isEmpty() || after.size() != keyColumns.size() || afterNull.size() != keyColumns.size())
        throw EngineError(SqlError, QStringLiteral("La lectura por partes necesita una consulta por cada término "
                                                   "de la clave."));
    for (int c : keyColumns)
        if (c < 0 || c >= m_names.size())
            throw EngineError(SqlError, QStringLiteral("La clave de la lectura por partes nombra una columna que "
                                                       "la consulta no tiene."));
    m_keyColumns = keyColumns;
    m_after = after;
    m_afterNull = afterNull;
}

sqlite3 *QueryCursor::connection() const
{
    return m_readOnly ? m_readOnly->db : m_database->handle();
}

void QueryCursor::forgetKey()
{
    for (sqlite3_value *v : m_lastKey)
        sqlite3_value_free(v);
    m_lastKey.clear();
}

void QueryCursor::noteKey(sqlite3_stmt *stmt)
{
    forgetKey();
    for (int c : std::as_const(m_keyColumns)) {
        sqlite3_value *v = sqlite3_value_dup(sqlite3_column_value(stmt, c));
        if (!v) {
            forgetKey();
            throw EngineError(DatabaseError, QStringLiteral("No queda memoria para leer la consulta por partes."));
        }
        m_lastKey.push_back(v);
    }
}

bool QueryCursor::readPart(int rows)
{
    // The rows go to the file once the part has let go of the company: a
    // write that the system makes wait (a disk busy with other work) holds
    // no other workstation up.
    const bool left = readPartHeld(rows);
    writeFull();
    return left;
}

bool QueryCursor::readPartHeld(int rows)
{
    if (!m_released) {
        // The last row the statement gave: the rest come after its key. The
        // counters are read while the statement still holds its read, so
        // they are those of the state its rows are of.
        noteKey(m_stmt);
        m_versions = tableVersions();
        sqlite3_reset(m_stmt);
        m_released = true;
    }
    if (rows == 0)
        return true;
    sqlite3 *db = connection();
    // The part's queries read in one transaction: the part is consistent in
    // itself, and the folder is let go of at its end.
    struct Reading {
        sqlite3 *db;
        bool own;
        explicit Reading(sqlite3 *d) : db(d), own(sqlite3_get_autocommit(d) != 0)
        {
            if (own) {
                const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK)
                    throwSqlite(db, rc);
            }
        }
        ~Reading()
        {
            if (own && !sqlite3_get_autocommit(db) && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } reading(db);
    // The counters are read first in the part's transaction: nothing
    // changes from here to its end. That first read takes the part's lock,
    // so what it waits for another's write is no part of the part's time.
    // Once the tables have changed more times than the rows are read again,
    // the parts go on after the last row read whatever the counters say
    // (they are read all the same, for the lock), and the reader begins
    // again from the first row, to be told so.
    std::optional<std::vector<qint64>> versions = tableVersions();
    if (m_unsettled)
        versions.reset();
    const auto started = std::chrono::steady_clock::now();
    bool startOver = false;
    if (versions && *versions != m_versions) {
        if (m_readAgain < maxRereads)
            return readAgain(rows, std::move(*versions), started);
        m_unsettled = true;
        startOver = true;
    }
    // Once the part is read: the cursor on the first row kept, when the
    // reader is to begin again from there.
    const auto done = [&](bool left) {
        if (startOver) {
            ++m_rereads;
            m_next = 0;
            readRow();
        }
        return left;
    };
    struct Statement {
        sqlite3_stmt *stmt = nullptr;
        ~Statement() { sqlite3_finalize(stmt); }
    };
    int got = 0;
    for (qsizetype term = m_keyColumns.size() - 1; term >= 0; --term) {
        const bool null = sqlite3_value_type(m_lastKey[size_t(term)]) == SQLITE_NULL;
        const QByteArray text = mapTableNames((null ? m_afterNull : m_after).at(term)).toUtf8();
        Statement s;
        int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.stmt, nullptr);
        if (rc != SQLITE_OK)
            throw EngineError(SqlError, sqliteErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db))));
        if (!s.stmt || !sqlite3_stmt_readonly(s.stmt) || sqlite3_column_count(s.stmt) != m_names.size())
            throw EngineError(SqlError, QStringLiteral("La consulta de una parte no da las columnas de la "
                                                       "consulta."));
        // The last row's key and the part's size; the rest are the cursor's own.
        bindParams(s.stmt, m_params, [&](int i, const QString &key) {
            bool number = false;
            const int k = key.startsWith(QLatin1String("last")) ? key.mid(4).toInt(&number) : 0;
            int bound = SQLITE_OK;
            if (number && k >= 1 && k <= int(m_lastKey.size()))
                bound = sqlite3_bind_value(s.stmt, i, m_lastKey[size_t(k - 1)]);
            else if (key == QLatin1String("rows"))
                bound = sqlite3_bind_int64(s.stmt, i, rows - got);
            else
                return false;
            if (bound != SQLITE_OK)
                throwSqlite(db, bound);
            return true;
        });
        while (keepNextRow(db, s.stmt, m_out, m_types, m_typed)) {
            if (partFull(++got, rows, started)) {
                noteKey(s.stmt);
                return done(true);   // rows may be left: the next part says
            }
        }
    }
    forgetKey();
    m_drained = true;
    return done(false);
}

std::vector<qint64> QueryCursor::tableVersions() const
{
    sqlite3 *db = connection();
    struct Statement {
        sqlite3_stmt *stmt = nullptr;
        ~Statement() { sqlite3_finalize(stmt); }
    };
    QHash<QString, qint64> counted;
    {
        Statement s;
        int rc = sqlite3_prepare_v2(db, "SELECT name, version FROM _nuvra_versions", -1, &s.stmt, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
            counted.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, 0)))
                               .toLower(),
                           sqlite3_column_int64(s.stmt, 1));
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
    }
    std::vector<qint64> versions;
    bool uncounted = false;
    for (const QString &t : m_tables) {
        const auto it = counted.constFind(t);
        uncounted = uncounted || it == counted.constEnd();
        versions.push_back(it == counted.constEnd() ? -1 : *it);
    }
    if (uncounted) {
        Statement s;
        int rc = sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &s.stmt, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
        rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_ROW)
            throwSqlite(db, rc);
        versions.push_back(sqlite3_column_int64(s.stmt, 0));
    }
    return versions;
}

QVariant QueryCursor::readFigure(const QString &sql) const
{
    sqlite3 *db = connection();
    struct Statement {
        sqlite3_stmt *stmt = nullptr;
        ~Statement() { sqlite3_finalize(stmt); }
    } s;
    const QByteArray text = mapTableNames(sql).toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.stmt, nullptr);
    if (rc != SQLITE_OK)
        throw EngineError(SqlError, sqliteErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db))));
    if (!s.stmt || !sqlite3_stmt_readonly(s.stmt) || sqlite3_column_count(s.stmt) < 1)
        throw EngineError(SqlError, QStringLiteral("La consulta de una cifra del informe no da un valor."));
    bindParams(s.stmt, m_params);
    rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE)
        return QVariant();
    if (rc != SQLITE_ROW)
        throwSqlite(db, rc);
    return columnValue(s.stmt, 0, typeOfStorage(sqlite3_column_type(s.stmt, 0)));
}

void QueryCursor::addFigure(const QString &name, const QString &sql)
{
    if (m_released || m_drained)
        throw EngineError(SqlError, QStringLiteral("Una cifra del informe se lee con la primera fila de la "
                                                   "consulta."));
    // While the statement is on a row its read is held, and the figure is
    // read in it; a statement already past its last row read nothing more.
    m_figures << readFigure(sql);
    m_figureNames << name;
    m_figureSql << sql;
}

QVariant QueryCursor::figure(const QString &name) const
{
    const qsizetype i = m_figureNames.indexOf(name);
    return i < 0 ? QVariant() : m_figures.at(i);
}

bool QueryCursor::partFull(int got, int rows, std::chrono::steady_clock::time_point started)
{
    return got >= rows
           || (got % partClockRows == 0 && std::chrono::steady_clock::now() - started >= partBudget);
}

bool QueryCursor::readAgain(int rows, std::vector<qint64> versions, std::chrono::steady_clock::time_point started)
{
    // The rows are read again from the first in parts, as they were read at
    // first: a change only costs the parts read, and no read holds the
    // company longer than a part.
    newFile();
    sqlite3_reset(m_stmt);
    bool left = false;
    for (int got = 0; keepNextRow(connection(), m_stmt, m_out, m_types, m_typed);) {
        if (partFull(++got, rows, started)) {
            noteKey(m_stmt);
            left = true;
            break;
        }
    }
    sqlite3_reset(m_stmt);
    // In the same read: the figures of these rows.
    for (qsizetype i = 0; i < m_figureSql.size(); ++i)
        m_figures[i] = readFigure(m_figureSql.at(i));
    m_versions = std::move(versions);
    m_released = true;
    m_drained = !left;
    ++m_rereads;
    ++m_readAgain;
    m_next = 0;
    readRow();
    return left;
}

int Query::execSql()
{
    if (m_userQuery)
        throw EngineError(SqlError, QStringLiteral("Una consulta del usuario solo puede leer datos, no cambiarlos."));
    std::shared_ptr<Database> database = Session::instance().database(m_databaseName);
    return database->execute(mapTableNames(m_sql.join(QLatin1Char('\n'))), m_params);
}

} // namespace engine

// Local SQL queries: parameters bound by name, results read into memory and
// browsed with the dataset cursor, or read forward (kept in a temporary file
// when asked); user queries on a read-only connection.
#include "query.h"
#include "sqliteerror.h"

#include "cursorsource_p.h"
#include "database.h"
#include "session.h"
#include "storage_p.h"

#include <QDataStream>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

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

void bindParams(sqlite3_stmt *stmt, const QVariantMap &params)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *pname = sqlite3_bind_parameter_name(stmt, i);
        if (!pname)
            throw EngineError(SqlError, QStringLiteral("Positional parameters are not supported."));
        const QString key = QString::fromUtf8(pname + 1).toLower();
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
    Prepared() = default;
    Prepared(Prepared &&o) noexcept
        : database(std::move(o.database)), readOnly(std::move(o.readOnly)), db(o.db), stmt(o.stmt)
    {
        o.stmt = nullptr;
    }
    ~Prepared() { sqlite3_finalize(stmt); }
};

Query::Prepared Query::prepare() const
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
    const int rc = sqlite3_prepare_v2(p.db, utf8.constData(), int(utf8.size()), &p.stmt, &tail);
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
    Prepared p = prepare();
    std::unique_ptr<QueryCursor> c(new QueryCursor);
    c->m_database = std::move(p.database);
    c->m_readOnly = std::move(p.readOnly);
    c->m_stmt = p.stmt;
    p.stmt = nullptr;
    const int columns = sqlite3_column_count(c->m_stmt);
    for (int i = 0; i < columns; ++i) {
        c->m_names << QString::fromUtf8(sqlite3_column_name(c->m_stmt, i));
        const char *decl = sqlite3_column_decltype(c->m_stmt, i);
        c->m_types << fieldTypeOfDecl(decl);
        c->m_typed << (decl != nullptr);
    }
    c->step();
    return c;
}

QueryCursor::~QueryCursor()
{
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
        drain();   // every row is in the file: the statement goes now
}

bool QueryCursor::next()
{
    if (m_eof)
        return false;
    if (m_drained)
        readRow();
    else
        step();
    return !m_eof;
}

QVariant QueryCursor::statementValue(int column) const
{
    if (m_typed.at(column))
        return columnValue(m_stmt, column, m_types.at(column));
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return columnValue(m_stmt, column, FieldType::Integer);
    case SQLITE_FLOAT: return columnValue(m_stmt, column, FieldType::Number);
    case SQLITE_TEXT: return columnValue(m_stmt, column, FieldType::Memo);
    case SQLITE_BLOB: return columnValue(m_stmt, column, FieldType::Blob);
    default: return QVariant();
    }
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
        m_file->seek(0);
        readRow();
        return;
    }
    // Run again from the first row, and the rows kept again.
    sqlite3_reset(m_stmt);
    if (!m_folder.isEmpty())
        newFile();
    step();
}

void QueryCursor::close()
{
    sqlite3_reset(m_stmt);
    m_stream.reset();
    m_file.reset();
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

void QueryCursor::newFile()
{
    m_stream.reset();
    m_drained = false;
    m_file = std::make_unique<QTemporaryFile>(QDir(m_folder).filePath(QStringLiteral("nuvrafilas-XXXXXX")));
    if (!m_file->open()) {
        const QString error = m_file->errorString();
        m_file.reset();
        throw EngineError(DatabaseError, QStringLiteral("No se puede crear el archivo temporal en %1: %2")
                                             .arg(QDir::toNativeSeparators(m_folder), error));
    }
    m_stream = std::make_unique<QDataStream>(m_file.get());
    m_stream->setVersion(QDataStream::Qt_6_4);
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
        *m_stream << m_row[size_t(c)];
    }
}

void QueryCursor::readRow()
{
    if (m_stream->atEnd()) {
        m_eof = true;
        return;
    }
    for (QVariant &v : m_row)
        *m_stream >> v;
    m_eof = false;
    if (m_stream->status() != QDataStream::Ok)
        throw EngineError(DatabaseError, QStringLiteral("No se puede leer el archivo temporal %1.")
                                             .arg(QDir::toNativeSeparators(m_file->fileName())));
}

void QueryCursor::drain()
{
    if (!m_file || m_drained)
        return;
    // Where the row after the current one starts.
    const qint64 after = m_file->pos();
    if (!m_eof) {
        for (;;) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(m_stmt);
                throwSqlite(m_readOnly ? m_readOnly->db : m_database->handle(), rc);
            }
            for (int c = 0; c < m_names.size(); ++c)
                *m_stream << statementValue(c);
        }
    }
    sqlite3_reset(m_stmt);
    if (m_stream->status() != QDataStream::Ok || !m_file->flush())
        throw EngineError(DatabaseError, QStringLiteral("No se puede escribir el archivo temporal %1: %2")
                                             .arg(QDir::toNativeSeparators(m_file->fileName()), m_file->errorString()));
    m_drained = true;
    m_file->seek(after);
}

int Query::execSql()
{
    if (m_userQuery)
        throw EngineError(SqlError, QStringLiteral("Una consulta del usuario solo puede leer datos, no cambiarlos."));
    std::shared_ptr<Database> database = Session::instance().database(m_databaseName);
    return database->execute(mapTableNames(m_sql.join(QLatin1Char('\n'))), m_params);
}

} // namespace engine

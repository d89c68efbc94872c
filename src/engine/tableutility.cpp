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

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    CodeUnreadable = 10,   // the data cannot be read (to the end)
    CodeMissing = 11,     // no such table
};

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
            throw EngineError(DatabaseError, QStringLiteral("%1: %2").arg(file, msg));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, Session::instance().busyLimit());
        registerCollations(m_db);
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
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c)),
                                 sqlite3_column_bytes(m_stmt, c));
    }
    // The stored value as SQLite holds it (no conversion to a field type).
    QVariant raw(int c) const
    {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(m_stmt, c));
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, c);
        case SQLITE_TEXT: return text(c);
        case SQLITE_BLOB:
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(m_stmt, c)), sqlite3_column_bytes(m_stmt, c));
        }
        return QVariant();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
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

QList<StoredTable> storedTables(sqlite3 *db)
{
    QList<StoredTable> out;
    Stmt s(db, QStringLiteral("SELECT name, file_name, schema FROM _nuvra_tables ORDER BY name"));
    while (s.step())
        out.append({s.text(0), s.text(1), TableSchema::fromJson(s.text(2).toUtf8())});
    return out;
}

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
            return wrong(CodeType, QStringLiteral("'%1' no es un número").arg(raw.toString()));
        break;
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc: case FieldType::Logical:
        if (storage != SQLITE_INTEGER)
            return wrong(CodeType, QStringLiteral("'%1' no es un número entero").arg(raw.toString()));
        break;
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo:
        if (storage != SQLITE_TEXT)
            return wrong(CodeType, QStringLiteral("'%1' no es un texto").arg(raw.toString()));
        if (f.type == FieldType::Text && f.size > 0 && raw.toString().size() > f.size)
            return wrong(CodeWidth, QStringLiteral("'%1' tiene más de %2 caracteres").arg(raw.toString()).arg(f.size));
        break;
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: {
        if (storage != SQLITE_TEXT)
            return wrong(CodeDate, QStringLiteral("'%1' no es una fecha").arg(raw.toString()));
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

// Writes (replacing) a work table of the work folder.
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
    Transaction tr(work);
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
    tr.commit();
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

// A record's values as text for PROBLEM.DB: "FIELD=value | ...".
QString describe(const QStringList &names, const QVariantList &values)
{
    QStringList parts;
    for (int i = 0; i < names.size(); ++i)
        parts << names.at(i) + QLatin1Char('=') + values.value(i).toString();
    return parts.join(QLatin1String(" | "));
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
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
            return QStringLiteral("Campo %1: '%2' no es un número").arg(f.name, QString::fromLatin1(t));
        return std::nullopt;
    }
    case 'D':
        if (t.isEmpty() || QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd")).isValid())
            return std::nullopt;
        return QStringLiteral("Campo %1: '%2' no es una fecha").arg(f.name, QString::fromLatin1(t));
    case 'L':
        if (t.isEmpty() || QByteArray("TtFfYyNn?").contains(t.at(0)))
            return std::nullopt;
        return QStringLiteral("Campo %1: '%2' no es un valor lógico").arg(f.name, QString::fromLatin1(t));
    }
    return std::nullopt;
}

} // namespace

TableUtility::TableUtility(const QString &folder, const QString &workFolder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      m_work(QDir::cleanPath(QFileInfo(workFolder).absoluteFilePath()))
{
}

QString TableUtility::verifyTable() { return QStringLiteral("VERIFY.DB"); }
QString TableUtility::keyViolTable() { return QStringLiteral("KEYVIOL.DB"); }
QString TableUtility::problemTable() { return QStringLiteral("PROBLEM.DB"); }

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
                    else if (room % layout->recordLength > 1)
                        add(QStringLiteral("Hay %1 bytes sobrantes tras el último registro")
                                .arg(room % layout->recordLength),
                            CodeDbfSize, 1);
                    report(UtilityPhase::Indexes, 100);
                    const int records = int(qMin<qint64>(fit, layout->count));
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
                Connection c(m_folder + QLatin1Char('/') + Database::databaseFileName(), false);
                report(UtilityPhase::Header, 0);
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
                    {
                        Stmt s(c.db(), QStringLiteral("PRAGMA integrity_check(%1)").arg(quoteId(name)));
                        while (s.step()) {
                            const QString line = s.text(0);
                            if (line != QLatin1String("ok"))
                                add(QStringLiteral("Índice o datos dañados: %1").arg(line), CodeIndex, 1);
                        }
                    }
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
                    int total = 0;
                    {
                        Stmt s(c.db(), QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoteId(name)));
                        if (s.step())
                            total = sqlite3_column_int(s.handle(), 0);
                    }
                    qint64 lastRow = 0;
                    try {
                        Stmt s(c.db(), QStringLiteral("SELECT rowid%1%2 FROM %3 NOT INDEXED")
                                           .arg(selected.isEmpty() ? QString() : QStringLiteral(", "),
                                                selected.join(QLatin1String(", ")), quoteId(name)));
                        int done = 0;
                        while (s.step()) {
                            lastRow = sqlite3_column_int64(s.handle(), 0);
                            for (int k = 0; k < present.size(); ++k)
                                if (auto p = checkValue(present.at(k), sqlite3_column_type(s.handle(), k + 1), s.raw(k + 1)))
                                    add(QStringLiteral("Fila %1: %2").arg(lastRow).arg(p->message), p->code, p->level);
                            ++done;
                            if (total > 0 && done % qMax(1, total / 100) == 0)
                                report(UtilityPhase::Data, done * 100 / total);
                        }
                    } catch (const EngineError &e) {
                        add(QStringLiteral("No se pueden leer los datos tras la fila %1: %2").arg(lastRow).arg(e.message()),
                            CodeUnreadable, 2);
                    }
                    report(UtilityPhase::Data, 100);
                }
            } catch (const EngineError &e) {
                if (e.code() == FolderInUse)
                    throw;
                add(QStringLiteral("No se puede leer la base de datos: %1").arg(e.message()), CodeUnreadable, 3);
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
    replaceWorkTable(*work, verifySchema(), rows);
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
    const QString dated = stamp();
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
        result.backupFile = m_work + QStringLiteral("/Backup-%1-%2").arg(dated, table);
        if (!QFile::copy(path, result.backupFile))
            throw EngineError(FileError, QStringLiteral("%1: no se puede copiar").arg(result.backupFile));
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
        std::shared_ptr<Database> work = Database::open(m_work);
        replaceWorkTable(*work, problemSchema(), problemRows);
        TableSchema kv(keyViolTable());  // dBASE files have no keys to break
        kv.add(FieldDef::text(QStringLiteral("Tabla"), 60));
        replaceWorkTable(*work, kv, {});
        work.reset();
        replaceFile(fresh, path);
        QFile::remove(fresh);
        report(100);
        return result;
    }

    // SQLite: the whole file is written afresh; the chosen table row by row
    // from its declared layout, the others copied as they stand (row by row
    // too when a bulk copy meets damage; what of theirs cannot be copied
    // goes to PROBLEM.DB as well and is counted apart).
    const QString file = m_folder + QLatin1Char('/') + Database::databaseFileName();
    const QString name = tableSqlName(table);
    Connection old(file, true);
    const QList<StoredTable> tables = storedTables(old.db());
    bool found = false;
    for (const StoredTable &t : tables)
        found = found || t.name.compare(name, Qt::CaseInsensitive) == 0;
    if (!found)
        throw EngineError(TableNotFound,
                          QStringLiteral("No existe la tabla %1 en la carpeta %2.").arg(tableLabel(table), m_folder),
                          name);

    result.backupFile = m_work + QStringLiteral("/Backup-%1-%2").arg(dated, Database::databaseFileName());
    QFile::remove(result.backupFile);
    if (!QFile::copy(file, result.backupFile))
        throw EngineError(FileError, QStringLiteral("%1: no se puede copiar").arg(result.backupFile));

    const QString freshFolder = m_work + QStringLiteral("/regen");
    QDir(freshFolder).removeRecursively();
    QDir().mkpath(freshFolder);
    {
        std::shared_ptr<Database> fresh = Database::open(freshFolder);
        for (const StoredTable &t : tables)
            fresh->createTable(t.schema);
    }
    const QString freshFile = freshFolder + QLatin1Char('/') + Database::databaseFileName();
    // Tables the folder holds without a declared layout are carried over as
    // they stand, with their own indexes and triggers.
    QStringList undeclared;
    {
        QStringList statements;
        Stmt s(old.db(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                        "AND substr(name, 1, 7) <> '_nuvra_' "
                                        "AND name NOT IN (SELECT name FROM _nuvra_tables)"));
        while (s.step())
            undeclared << s.text(0);
        for (const QString &t : std::as_const(undeclared)) {
            Stmt sql(old.db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                                              "ORDER BY type = 'table' DESC"));
            const QByteArray n = t.toUtf8();
            sqlite3_bind_text(sql.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sql.step())
                statements << sql.text(0);
        }
        if (!statements.isEmpty()) {
            Connection fresh(freshFile, true);
            for (const QString &statement : std::as_const(statements))
                fresh.exec(statement);
        }
    }
    {
        Stmt attach(old.db(), QStringLiteral("ATTACH ? AS fresh"));
        const QByteArray f = freshFile.toUtf8();
        sqlite3_bind_text(attach.handle(), 1, f.constData(), int(f.size()), SQLITE_TRANSIENT);
        attach.step();
    }
    old.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        int tableNo = 0;
        for (const StoredTable &t : tables) {
            ++tableNo;
            const bool chosen = t.name.compare(name, Qt::CaseInsensitive) == 0;
            const QList<FieldDef> fields = storedFields(t.schema);
            QStringList present;
            {
                Stmt s(old.db(), QStringLiteral("PRAGMA main.table_info(%1)").arg(quoteId(t.name)));
                while (s.step())
                    present << s.text(1).toLower();
            }
            QStringList cols, selected, marks;
            for (const FieldDef &f : fields) {
                cols << quoteId(f.name);
                selected << (present.contains(f.name.toLower()) ? quoteId(f.name) : QStringLiteral("NULL"));
                marks << QStringLiteral("?");
            }
            const QString target = QStringLiteral("fresh.%1").arg(quoteId(t.name));
            const QString source = QStringLiteral("main.%1").arg(quoteId(t.name));
            if (!chosen) {
                old.exec(QStringLiteral("SAVEPOINT bulk"));
                try {
                    old.exec(QStringLiteral("INSERT INTO %1(rowid, %2) SELECT rowid, %3 FROM %4 NOT INDEXED")
                                 .arg(target, cols.join(QLatin1String(", ")), selected.join(QLatin1String(", ")), source));
                    old.exec(QStringLiteral("RELEASE bulk"));
                    continue;
                } catch (const EngineError &) {
                    old.exec(QStringLiteral("ROLLBACK TO bulk"));
                    old.exec(QStringLiteral("RELEASE bulk"));
                }
            } else {
                TableSchema kv(keyViolTable());
                for (const FieldDef &f : fields) {
                    FieldDef copy = f;
                    if (copy.type == FieldType::AutoInc)
                        copy.type = FieldType::Integer;
                    kv.add(copy);
                }
                keyViolSchema = kv;
            }
            // Row by row, reading the table itself (no index is trusted).
            int total = 0;
            {
                Stmt s(old.db(), QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(source));
                if (s.step())
                    total = sqlite3_column_int(s.handle(), 0);
            }
            Stmt insert(old.db(), QStringLiteral("INSERT INTO %1(rowid, %2) VALUES(?, %3)")
                                      .arg(target, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
            QStringList names;
            for (const FieldDef &f : fields)
                names << f.name;
            qint64 lastRow = 0;
            int done = 0;
            try {
                Stmt s(old.db(), QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED").arg(selected.join(QLatin1String(", ")), source));
                while (s.step()) {
                    lastRow = sqlite3_column_int64(s.handle(), 0);
                    if (chosen)
                        ++result.read;
                    ++done;
                    QVariantList raw, values;
                    QString why;
                    for (int k = 0; k < fields.size(); ++k) {
                        raw << s.raw(k + 1);
                        try {
                            values << normalizeValue(fields.at(k), raw.last());
                        } catch (const EngineError &e) {
                            if (why.isEmpty())
                                why = e.message().section(QLatin1Char('\n'), -1);  // names the field
                            values << QVariant();
                        }
                    }
                    if (!why.isEmpty()) {
                        ++(chosen ? result.problems : result.otherTablesSetAside);
                        problemRows << QVariantList{t.fileName, lastRow, why, describe(names, raw)};
                        continue;
                    }
                    sqlite3_bind_int64(insert.handle(), 1, lastRow);
                    for (int k = 0; k < fields.size(); ++k)
                        bindValue(insert.handle(), k + 2, fields.at(k).type, values.at(k));
                    const int rc = sqlite3_step(insert.handle());
                    const int ext = sqlite3_extended_errcode(old.db());
                    const QString message = QString::fromUtf8(sqlite3_errmsg(old.db()));
                    insert.reset();
                    if (rc == SQLITE_DONE) {
                        if (chosen)
                            ++result.written;
                    } else if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
                        if (chosen) {
                            ++result.keyViolations;
                            keyViolations << values;
                        } else {
                            ++result.otherTablesSetAside;
                            problemRows << QVariantList{t.fileName, lastRow, QStringLiteral("Clave repetida: %1").arg(message),
                                                        describe(names, raw)};
                        }
                    } else {
                        throwSqlite(old.db(), rc, t.name);
                    }
                    if (chosen && total > 0 && done % qMax(1, total / 100) == 0)
                        report(qMin(99, done * 100 / total));
                }
            } catch (const EngineError &e) {
                if (e.code() != DatabaseDamaged && e.code() != DatabaseError)
                    throw;
                // Damage in the table itself: what follows cannot be read.
                if (chosen)
                    result.unreadableRest = true;
                else
                    ++result.otherTablesSetAside;
                problemRows << QVariantList{t.fileName, lastRow,
                                            QStringLiteral("No se pueden leer las filas que siguen: %1")
                                                .arg(e.message().section(QLatin1Char('\n'), -1)),
                                            QString()};
            }
            Q_UNUSED(tableNo);
        }
        for (const QString &t : std::as_const(undeclared))
            old.exec(QStringLiteral("INSERT INTO fresh.%1 SELECT * FROM main.%1 NOT INDEXED").arg(quoteId(t)));
        // Counters: the next automatic numbers carry on; every version moves
        // on, so that whoever watches sees the tables changed.
        old.exec(QStringLiteral("UPDATE fresh._nuvra_autoinc SET next = coalesce((SELECT m.next FROM main._nuvra_autoinc m "
                                "WHERE m.name = fresh._nuvra_autoinc.name AND m.field = fresh._nuvra_autoinc.field), next)"));
        old.exec(QStringLiteral("UPDATE fresh._nuvra_versions SET version = coalesce((SELECT m.version FROM main._nuvra_versions m "
                                "WHERE m.name = fresh._nuvra_versions.name), 0) + 1"));
        old.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(old.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(old.db(), "DETACH fresh", nullptr, nullptr, nullptr);
        throw;
    }
    old.exec(QStringLiteral("DETACH fresh"));
    old.close();
    report(99);

    // What was set aside is safe before the new file takes the old one's place.
    {
        std::shared_ptr<Database> work = Database::open(m_work);
        if (!keyViolSchema)
            keyViolSchema = TableSchema(keyViolTable());
        if (keyViolSchema->fields().isEmpty())
            keyViolSchema->add(FieldDef::text(QStringLiteral("Tabla"), 60));
        replaceWorkTable(*work, *keyViolSchema, keyViolations);
        replaceWorkTable(*work, problemSchema(), problemRows);
    }
    replaceFile(freshFile, file);
    QDir(freshFolder).removeRecursively();
    report(100);
    return result;
}

} // namespace engine

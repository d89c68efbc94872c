// Engine internals: value storage in SQLite columns, error mapping and the
// prepared-statement guard.
#include "storage_p.h"
#include "sqliteerror.h"

#include "common/formatofloat.h"
#include "common/redondeo.h"

#include <QDateTime>

namespace engine {

// Doubles each double quote and wraps the result in double quotes, so a"b becomes "a""b" and any
// name can stand as an SQL identifier.
QString quoteId(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The first word of each declaration is what fieldTypeOfDecl reads back: "AUTOINC INTEGER" returns
// AutoInc, and a Text field of size 40 becomes "VARCHAR(40)", which reads back as Text with size
// 40. SQLite takes column affinity from the whole declaration, so the trailing INTEGER, TEXT or
// BLOB sets it.
QString sqlTypeOf(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(field.size);
    // DOUBLE is not one of the words fieldTypeOfDecl tests, so it comes back as Number through
    // that function's final fallback.
    case FieldType::Number: return QStringLiteral("DOUBLE");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::AutoInc: return QStringLiteral("AUTOINC INTEGER");
    case FieldType::Logical: return QStringLiteral("LOGICAL INTEGER");
    case FieldType::Date: return QStringLiteral("DATE TEXT");
    case FieldType::Time: return QStringLiteral("TIME TEXT");
    case FieldType::DateTime: return QStringLiteral("DATETIME TEXT");
    case FieldType::Memo: return QStringLiteral("MEMO TEXT");
    case FieldType::FmtMemo: return QStringLiteral("FMTMEMO TEXT");
    case FieldType::Blob: return QStringLiteral("BLOB");
    case FieldType::Graphic: return QStringLiteral("GRAPHIC BLOB");
    }
    // A value outside the listed enumerators is declared as a plain blob column.
    return QStringLiteral("BLOB");
}

FieldType fieldTypeOfDecl(const char *declType, int *size)
{
    // Size is cleared first, so every return that does not set it, the null case included, leaves
    // 0.
    if (size)
        *size = 0;
    if (!declType)
        return FieldType::Number;
    // Upper-casing makes the match case-insensitive, so "varchar(10)" and "VARCHAR(10)" read
    // alike.
    const QString decl = QString::fromUtf8(declType).toUpper();
    // The type's first word, up to a blank or its size: a plain scan, as
    // every query that opens asks this of each of its columns.
    qsizetype cut = 0;
    while (cut < decl.size() && decl.at(cut) != QLatin1Char(' ') && decl.at(cut) != QLatin1Char('('))
        ++cut;
    const QStringView word = QStringView(decl).left(cut);
    if (word == QLatin1String("VARCHAR") || word == QLatin1String("TEXT") || word == QLatin1String("CHAR")) {
        if (size) {
            // The size is the number between the first '(' and the next ')', so "VARCHAR(40)"
            // gives 40. A missing parenthesis or a non-numeric size gives 0.
            const int open = decl.indexOf(QLatin1Char('('));
            *size = open < 0 ? 0 : decl.mid(open + 1).section(QLatin1Char(')'), 0, 0).toInt();
        }
        return FieldType::Text;
    }
    if (word == QLatin1String("SMALLINT")) return FieldType::SmallInt;
    if (word == QLatin1String("INTEGER") || word == QLatin1String("INT")) return FieldType::Integer;
    if (word == QLatin1String("AUTOINC")) return FieldType::AutoInc;
    if (word == QLatin1String("LOGICAL")) return FieldType::Logical;
    if (word == QLatin1String("DATE")) return FieldType::Date;
    if (word == QLatin1String("TIME")) return FieldType::Time;
    if (word == QLatin1String("DATETIME")) return FieldType::DateTime;
    if (word == QLatin1String("MEMO")) return FieldType::Memo;
    if (word == QLatin1String("FMTMEMO")) return FieldType::FmtMemo;
    if (word == QLatin1String("BLOB")) return FieldType::Blob;
    if (word == QLatin1String("GRAPHIC")) return FieldType::Graphic;
    // Any other first word, DOUBLE included, is Number.
    return FieldType::Number;
}

namespace {

// Throws InvalidValue with the field's phrase, the value's text and the table. Being [[noreturn]]
// lets non-void callers end a path on it.
[[noreturn]] void invalid(const FieldDef &field, const QVariant &value, const QString &table)
{
    throw EngineError(InvalidValue, QStringLiteral("%1 no admite el valor '%2'.")
                                        .arg(fieldPhrase(field.name, table), value.toString()),
                      table);
}

double parseNumber(const FieldDef &field, const QVariant &value, const QString &table)
{
    // Text goes through parseFloat, and a string it cannot read throws InvalidValue instead of
    // becoming 0.
    const std::optional<double> d = parseFloat(value.toString());
    if (!d)
        invalid(field, value, table);
    return *d;
}

double toNumber(const FieldDef &field, const QVariant &value, const QString &table)
{
    // Numeric types convert directly and a bool gives 1 or 0. Text and bytes are parsed, and any
    // other type, such as a date or a list, throws.
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: case QMetaType::QByteArray:
        return parseNumber(field, value, table);
    default:
        invalid(field, value, table);
    }
}

QDate parseDate(const FieldDef &field, const QVariant &value, const QString &table)
{
    // Date and date-time values are used as they are; only other values are parsed as text.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    // Formats are tried in order and the first valid parse wins, so "2024-03-05", "5/3/2024" and
    // "20240305" all give 5 March 2024.
    for (const char *fmt : {"yyyy-MM-dd", "d/M/yyyy", "d/M/yy", "yyyyMMdd"}) {
        QDate d = QDate::fromString(text, QLatin1String(fmt));
        if (d.isValid()) {
            // A two-digit year parsed as earlier than 1950 moves on a century. If "5/3/24" reads
            // as 1924 it becomes 2024, while "5/3/87" stays 1987.
            if (QLatin1String(fmt) == QLatin1String("d/M/yy") && d.year() < 1950)
                d = d.addYears(100);
            return d;
        }
    }
    // When no format matches, the value is rejected rather than stored as null.
    invalid(field, value, table);
}

} // namespace

QVariant normalizeValue(const FieldDef &field, const QVariant &value, const QString &table)
{
    // An invalid or null input stays null for every field type, before any conversion or limit
    // check.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (field.type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo: {
        QString s;
        // A double becomes text with up to 15 significant digits and a comma decimal separator, so
        // 1.5 gives "1,5". A date becomes dd/MM/yyyy.
        if (value.typeId() == QMetaType::Double)
            s = QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
        else if (value.typeId() == QMetaType::QDate)
            s = value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        else
            s = value.toString();
        // Empty text is stored as null, so the length check below never sees it.
        if (s.isEmpty())
            return QVariant();
        // Only Text fields with a positive size are limited; Memo, FmtMemo and size 0 take any
        // length. A size-5 field rejects "abcdef" with ValueTooLong.
        if (field.type == FieldType::Text && field.size > 0 && s.size() > field.size)
            throw EngineError(ValueTooLong, QStringLiteral("%1 admite como máximo %2 caracteres: '%3'.")
                                                .arg(fieldPhrase(field.name, table)).arg(field.size).arg(s),
                              table);
        return s;
    }
    case FieldType::Number: {
        // Text of only blanks counts as null rather than as an unreadable number.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        return toNumber(field, value, table);
    }
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc: {
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        const double d = toNumber(field, value, table);
        // The value redondea returns is the one range-checked and stored. The error message shows
        // the value as given, with a comma decimal.
        const double r = redondea(0, d);
        // The limits are the signed 16-bit range for SmallInt and the signed 32-bit range
        // otherwise, so 40000 fails for SmallInt and passes for Integer.
        const double limit = field.type == FieldType::SmallInt ? 32767.0 : 2147483647.0;
        if (r > limit || r < -limit - 1)
            throw EngineError(InvalidValue, QStringLiteral("%1 no admite %2: está fuera de límites.")
                                                .arg(fieldPhrase(field.name, table),
                                                     QString::number(d, 'g', 15).replace(QLatin1Char('.'),
                                                                                         QLatin1Char(','))),
                              table);
        return int(r);
    }
    case FieldType::Logical: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toUpper();
            if (t.isEmpty())
                return QVariant();
            // Words are compared after trimming and upper-casing, so " true " and "s" are both
            // true. Any other non-empty text throws.
            if (t == QLatin1String("S") || t == QLatin1String("T") || t == QLatin1String("Y")
                || t == QLatin1String("1") || t == QLatin1String("TRUE") || t == QLatin1String("VERDADERO"))
                return true;
            if (t == QLatin1String("N") || t == QLatin1String("F") || t == QLatin1String("0")
                || t == QLatin1String("FALSE") || t == QLatin1String("FALSO"))
                return false;
            invalid(field, value, table);
        }
        // Other types go through toNumber, so any nonzero number, 2.5 included, is true, and a
        // type toNumber rejects throws.
        return toNumber(field, value, table) != 0;
    }
    case FieldType::Date: {
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        const QDate d = parseDate(field, value, table);
        // parseDate throws on unreadable text, so a null result here comes only from an invalid
        // date value passed in.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        if (value.typeId() == QMetaType::QTime)
            return value.toTime().isValid() ? value : QVariant();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().time();
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        // The first format is the one bindValue stores, so stored times parse on the first try;
        // "9:05" matches only the last.
        for (const char *fmt : {"HH:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
            const QTime t = QTime::fromString(text, QLatin1String(fmt));
            if (t.isValid())
                return t;
        }
        invalid(field, value, table);
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? value : QVariant();
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().startOfDay();
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        // Tried in order: the stored ISO form with and without milliseconds, then day/month/year
        // with seconds, with minutes or with no time.
        for (const char *fmt : {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "d/M/yyyy H:mm:ss", "d/M/yyyy H:mm",
                                "d/M/yyyy"}) {
            const QDateTime t = QDateTime::fromString(text, QLatin1String(fmt));
            if (t.isValid())
                return t;
        }
        invalid(field, value, table);
    }
    case FieldType::Blob: case FieldType::Graphic: {
        const QByteArray b = value.toByteArray();
        // Empty bytes are stored as null, like empty text.
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    }
    return value;
}

void bindValue(sqlite3_stmt *stmt, int index, FieldType type, const QVariant &value)
{
    // Null and invalid values bind SQL NULL whatever the field type.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this block ends.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Number:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc:
        // Every integer kind binds as a 64-bit integer, whatever its declared width.
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case FieldType::Logical:
        // Logical values are stored as 1 or 0.
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        return;
    // Temporal values are stored as text in exactly the forms fieldValue parses back. Being
    // fixed-width ISO forms, they also sort in time order as text.
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: {
        QString text;
        if (type == FieldType::Date)
            text = value.toDate().toString(Qt::ISODate);
        else if (type == FieldType::Time)
            text = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        else
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Blob: case FieldType::Graphic: {
        const QByteArray b = value.toByteArray();
        // Blob bytes are copied by SQLite for the same reason as text.
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

void bindAny(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // The field type comes from the variant's own type: dates and times, bool, the listed integer
    // and floating types, and byte arrays bind natively.
    switch (value.typeId()) {
    case QMetaType::QDate: bindValue(stmt, index, FieldType::Date, value); return;
    case QMetaType::QTime: bindValue(stmt, index, FieldType::Time, value); return;
    case QMetaType::QDateTime: bindValue(stmt, index, FieldType::DateTime, value); return;
    case QMetaType::Bool: bindValue(stmt, index, FieldType::Logical, value); return;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
        bindValue(stmt, index, FieldType::Integer, value); return;
    case QMetaType::Double: case QMetaType::Float: bindValue(stmt, index, FieldType::Number, value); return;
    case QMetaType::QByteArray: bindValue(stmt, index, FieldType::Blob, value); return;
    // Every other type binds as text of its toString().
    default: bindValue(stmt, index, FieldType::Text, value.toString().isEmpty() && value.isNull() ? QVariant() : value);
    }
}

namespace {

// A column of a statement's current row, read as fieldValue() asks.
struct StatementColumn {
    sqlite3_stmt *stmt;
    int column;
    // Each accessor reads the statement's current row at call time, so a StatementColumn is
    // meaningful only until the next step or reset.
    int storage() const { return sqlite3_column_type(stmt, column); }
    qint64 integer() const { return sqlite3_column_int64(stmt, column); }
    double real() const { return sqlite3_column_double(stmt, column); }
    const char *text() const { return reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)); }
    const char *blob() const { return static_cast<const char *>(sqlite3_column_blob(stmt, column)); }
    int size() const { return sqlite3_column_bytes(stmt, column); }
};

} // namespace

QVariant columnValue(sqlite3_stmt *stmt, int column, FieldType type)
{
    // Wraps the statement and column in a temporary StatementColumn for fieldValue to read.
    return fieldValue(StatementColumn{stmt, column}, type);
}

FieldType typeOfStorage(int storage)
{
    // An untyped column's value keeps the kind SQLite stored it as. Text maps to Memo, so no size
    // limit applies, and NULL or blob storage maps to Blob.
    switch (storage) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Number;
    case SQLITE_TEXT: return FieldType::Memo;
    default: return FieldType::Blob;
    }
}

void throwSqlite(sqlite3 *db, int rc, const QString &table)
{
    // Without a connection, the message comes from the result code alone, and that code also
    // stands in as the extended code.
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    // Unique and primary-key failures become KeyViolation, carrying the offending column names.
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        // "UNIQUE constraint failed: t.a, t.b"
        QStringList fields;
        // The names are the comma-separated entries after the colon, each stripped of its table
        // prefix, giving a and b for the message shown above.
        const int colon = msg.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            for (const QString &part : msg.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                fields << part.trimmed().section(QLatin1Char('.'), -1);
        QString t = table;
        // When the caller named no table, it is taken from the first entry's prefix, t in that
        // message.
        if (t.isEmpty() && colon >= 0)
            t = msg.mid(colon + 1).section(QLatin1Char(','), 0, 0).trimmed().section(QLatin1Char('.'), 0, 0);
        throw EngineError(KeyViolation,
                          QStringLiteral("Tabla %1, clave %2.").arg(tableLabel(t), fields.join(QLatin1Char(','))), t,
                          fields);
    }
    const QString text = sqliteErrorText(ext, msg);
    // rc & 0xff reduces an extended result code to its primary code, so every busy or locked
    // variant maps to DatabaseBusy.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw EngineError(DatabaseBusy, text, table);
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        throw EngineError(DatabaseDamaged, db ? QString::fromUtf8(sqlite3_db_filename(db, "main")) : text, table);
    if ((rc & 0xff) == SQLITE_READONLY)
        throw EngineError(ReadOnlyFolder, db ? QString::fromUtf8(sqlite3_db_filename(db, "main")) : text, table);
    throw EngineError(DatabaseError, text, table);
}

// m_db is held by reference, so the Database must outlive this guard.
Statement::Statement(Database &db, const QString &sql) : m_db(db), m_stmt(db.priv().prepare(sql)) {}

Statement::~Statement()
{
    // Resetting and clearing bindings on every exit, thrown or not, leaves the cached statement
    // ready for the next Statement on the same SQL, with no values from this use.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::step()
{
    Database::Private &p = m_db.priv();
    // A positive failAfter counts down one per step, and the step that brings it to zero throws
    // before SQLite runs. With failAfter 3, the third step fails; 0 never fails.
    if (p.failAfter > 0 && --p.failAfter == 0)
        throw EngineError(DatabaseError, QStringLiteral("Injected failure."), m_table);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement is put back to its start before the error is raised.
    sqlite3_reset(m_stmt);
    throwSqlite(p.db, rc, m_table);
}

void Statement::run()
{
    // Any rows are stepped over and discarded, while an error still throws from step.
    while (step()) {
    }
}

} // namespace engine

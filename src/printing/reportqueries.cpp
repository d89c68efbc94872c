// Report queries on a read-only SQLite connection.
#include "printing/reportqueries.h"

#include "engine/sqliteerror.h"

#include <QDate>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Only reading is allowed: selects, reading columns, functions and the
// recursive part of a common table expression.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The first keyword of a statement, skipping blanks and comments.
QString firstKeyword(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    for (;;) {
        while (i < n && sql[i].isSpace())
            ++i;
        if (sql.mid(i, 2) == u"--") {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    // Only letters are taken, so "WITH(" or "SELECT*" still yields the bare keyword, already
    // upper-cased for the caller's comparison.
    int start = i;
    while (i < n && sql[i].isLetter())
        ++i;
    return sql.mid(start, i - start).toUpper();
}

// The SQL text with quoted text and comments blanked out, so that what is
// left can be searched for statement separators.
QString withoutQuotesAndComments(const QString &sql)
{
    QString out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Each quoted stretch, including its quotes, becomes a single blank. A quote that is never
        // closed blanks the rest of the text: j stops at n and i goes past it, which ends the
        // loop.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n && sql[j] != close)
                ++j;
            out += u' ';
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            out += u' ';
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out += u' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// tail is what sqlite3_prepare_v2 left unparsed after the first statement. Only semicolons,
// blanks, comments and quoted text may remain.
bool onlyBlanksOrComments(const char *tail)
{
    QString rest = withoutQuotesAndComments(QString::fromUtf8(tail));
    rest.remove(u';');
    return rest.trimmed().isEmpty();
}

} // namespace

// This is a textual check made before SQLite sees the query. run repeats the idea on SQLite's own
// parse through the tail and sqlite3_stmt_readonly.
void checkSingleSelect(const ReportQuery &query)
{
    auto refuse = [&](const QString &why) {
        return ReportError(QStringLiteral("La consulta \"%1\" no se ejecuta: %2").arg(query.name, why));
    };
    const QString keyword = firstKeyword(query.sql);
    if (keyword != u"SELECT" && keyword != u"WITH")
        throw refuse(QStringLiteral("solo se admite una sentencia SELECT"));
    const QString bare = withoutQuotesAndComments(query.sql);
    // Everything from the first bare ";" on must be semicolons or blanks. "SELECT 1; ;" passes,
    // while "SELECT 1; DELETE FROM t" is refused.
    const qsizetype semicolon = bare.indexOf(u';');
    if (semicolon >= 0) {
        QString rest = bare.mid(semicolon);
        rest.remove(u';');
        if (!rest.trimmed().isEmpty())
            throw refuse(QStringLiteral("solo se admite una sentencia"));
    }
}

struct SqliteReportQueries::Private {
    sqlite3 *db = nullptr;
    QString file;
};

SqliteReportQueries::SqliteReportQueries(const QString &databaseFile) : d(std::make_unique<Private>())
{
    d->file = databaseFile;
    // A missing file is reported by name before any open is attempted.
    if (!QFileInfo::exists(databaseFile))
        throw ReportError(QStringLiteral("No existe la base de datos \"%1\"").arg(databaseFile));
    const int rc = sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &d->db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle holding the error text. That handle is read here,
        // then closed and cleared so the destructor does not close it again.
        const QString msg = engine::sqliteErrorText(rc, d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString());
        sqlite3_close(d->db);
        d->db = nullptr;
        throw ReportError(QStringLiteral("No se puede abrir la base de datos \"%1\": %2").arg(databaseFile, msg));
    }
    // While a writer holds a lock, statements wait up to 5000 ms before failing as busy.
    sqlite3_busy_timeout(d->db, 5000);
    sqlite3_exec(d->db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(d->db, readOnlyAuthorizer, nullptr);
}

SqliteReportQueries::~SqliteReportQueries()
{
    if (d->db)
        sqlite3_close(d->db);
}

std::unique_ptr<ReportDataSource> SqliteReportQueries::run(const ReportQuery &query)
{
    auto refuse = [&](const QString &why) {
        return ReportError(QStringLiteral("La consulta \"%1\" no se ejecuta: %2").arg(query.name, why));
    };
    checkSingleSelect(query);
    const QByteArray sql = query.sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(d->db, sql.constData(), int(sql.size()), &stmt, &tail);
    // The guard finalizes the statement on every exit, including each throw below. A null stmt is
    // never passed to sqlite3_finalize.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(stmt, sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw refuse(engine::sqliteErrorText(rc, QString::fromUtf8(sqlite3_errmsg(d->db))));
    if (!stmt)
        throw refuse(QStringLiteral("la consulta está vacía"));
    if (tail && !onlyBlanksOrComments(tail))
        throw refuse(QStringLiteral("solo se admite una sentencia"));
    if (!sqlite3_stmt_readonly(stmt))
        throw refuse(QStringLiteral("solo se admite una sentencia SELECT"));
    // Parameter indexes are 1-based. pname + 1 drops the prefix character, so ":Desde" looks up
    // "desde", matching the lower-case keys from runReportQueries.
    for (int p = 1; p <= sqlite3_bind_parameter_count(stmt); ++p) {
        const char *pname = sqlite3_bind_parameter_name(stmt, p);
        const QString key = pname ? QString::fromUtf8(pname + 1).toLower() : QString();
        if (!bindings().contains(key))
            throw refuse(QStringLiteral("falta el valor del parámetro \"%1\"").arg(key));
        const QVariant v = bindings().value(key);
        switch (v.typeId()) {
        case QMetaType::Double:
            sqlite3_bind_double(stmt, p, v.toDouble());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            sqlite3_bind_int64(stmt, p, v.toLongLong());
            break;
        case QMetaType::QDate:
            // SQLITE_TRANSIENT makes SQLite copy the temporary UTF-8 buffer, which is destroyed at
            // the end of this statement. Dates are bound as ISO text such as "2024-03-01".
            sqlite3_bind_text(stmt, p, v.toDate().toString(Qt::ISODate).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            break;
        default:
            if (v.isNull())
                sqlite3_bind_null(stmt, p);
            else
                sqlite3_bind_text(stmt, p, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
    }

    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    QVector<bool> isDate;
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char *decl = sqlite3_column_decltype(stmt, c);
        // A column counts as a date only when its declared type is exactly DATE, in any case.
        // Expressions have no declared type and stay plain values.
        isDate << (decl && QByteArray(decl).toUpper() == "DATE");
    }
    auto result = std::make_unique<MemoryDataSource>(names);
    for (;;) {
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            throw refuse(engine::sqliteErrorText(sqlite3_extended_errcode(d->db),
                                                 QString::fromUtf8(sqlite3_errmsg(d->db))));
        QVariantList row;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row << QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row << QVariant(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT: {
                const QString text = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
                // In a DATE column, text that does not parse as an ISO date is kept as text
                // instead of becoming an invalid date.
                const QDate date = isDate[c] ? QDate::fromString(text, Qt::ISODate) : QDate();
                row << (date.isValid() ? QVariant(date) : QVariant(text));
                break;
            }
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                           sqlite3_column_bytes(stmt, c)));
                break;
            default:
                row << QVariant();
            }
        }
        result->appendRow(row);
    }
    return result;
}

// Examples: "01/03/2024" gives a QDate. "12,5" becomes "12.5" and then the double 12.5. "12.5"
// already holds a point and is returned as text, as is "1.234,5". The text fallback returns the
// original, untrimmed argument.
QVariant parameterValue(const QString &text)
{
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (date.isValid())
        return date;
    bool ok = false;
    QString number = t;
    number.replace(u',', u'.');
    const double d = number.toDouble(&ok);
    if (ok && !t.contains(u'.'))
        return d;
    return text;
}

bool isPlainTableName(const QString &table)
{
    // isLetterOrNumber accepts any Unicode letter or digit, not only ASCII. Spaces, quotes and
    // dots are refused, so the name cannot break out of the double quotes tableQuery puts around
    // it.
    if (table.isEmpty() || table.size() > 64)
        return false;
    for (const QChar c : table)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    return true;
}

ReportQuery tableQuery(const ReportTable &table)
{
    if (!isPlainTableName(table.table))
        throw ReportError(QStringLiteral("La tabla \"%1\" no tiene un nombre válido").arg(table.table));
    return ReportQuery{table.name, QStringLiteral("SELECT * FROM \"%1\"").arg(table.table)};
}

ReportQueryResults runReportQueries(Report &report, ReportQueryRunner &runner)
{
    QVariantMap bindings;
    // Parameter names are lower-cased here and in run, so names match in any case.
    for (const ReportParameter &p : report.parameters)
        bindings.insert(p.name.toLower(), parameterValue(p.value));
    ReportQueryResults results;
    // Table reads run before setBindings. They carry no parameters, so the bindings do not affect
    // them.
    for (const ReportTable &t : report.tables) {
        results.sources.push_back(runner.run(tableQuery(t)));
        // The report keeps only a raw pointer. The returned results own each source and must
        // outlive every use of the report's data sources.
        report.setDataSource(t.name, results.sources.back().get());
    }
    runner.setBindings(bindings);
    for (const ReportQuery &q : report.queries) {
        results.sources.push_back(runner.run(q));
        report.setDataSource(q.name, results.sources.back().get());
    }
    return results;
}

// The queries a report file names: each one SELECT, run on a read-only
// connection, its rows becoming a data source under the query's name.
#pragma once

#include "printing/datasource.h"
#include "printing/report.h"

#include <QVariantMap>

#include <memory>
#include <vector>

// Raises ReportError unless the query's text is a single SELECT (or WITH ...
// SELECT) statement: a second statement after a ";" is refused. Quoted text
// and comments are skipped when looking.
void checkSingleSelect(const ReportQuery &query);

// Runs a report's queries. Implementations refuse anything but a single
// SELECT (raising ReportError) and never change the data.
class ReportQueryRunner {
public:
    virtual ~ReportQueryRunner() = default;
    virtual std::unique_ptr<ReportDataSource> run(const ReportQuery &query) = 0;

    // Values of the ":name" parameters of the queries run next (lower-case
    // names); a query naming a parameter without a value is refused.
    void setBindings(const QVariantMap &bindings) { m_bindings = bindings; }
    const QVariantMap &bindings() const { return m_bindings; }

private:
    QVariantMap m_bindings;
};

// Runs queries on an SQLite database file opened read-only, with an
// authorizer that allows reading only: a statement that would write, attach,
// change a setting or run more than one statement is refused before it runs.
class SqliteReportQueries : public ReportQueryRunner {
public:
    explicit SqliteReportQueries(const QString &databaseFile);
    ~SqliteReportQueries() override;
    SqliteReportQueries(const SqliteReportQueries &) = delete;
    SqliteReportQueries &operator=(const SqliteReportQueries &) = delete;

    std::unique_ptr<ReportDataSource> run(const ReportQuery &query) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The sources a report's queries produced; they live as long as this object.
class ReportQueryResults {
public:
    ReportQueryResults() = default;
    ReportQueryResults(ReportQueryResults &&) = default;
    ReportQueryResults &operator=(ReportQueryResults &&) = default;
    std::vector<std::unique_ptr<ReportDataSource>> sources;
};

// A parameter's text as the value bound: a date "dd/mm/yyyy", a number with
// a decimal comma, else the text.
QVariant parameterValue(const QString &text);
// True for a table name made of letters, digits and "_" only.
bool isPlainTableName(const QString &table);
// The query that reads a report table whole; raises ReportError for a
// table name that is not plain.
ReportQuery tableQuery(const ReportTable &table);

// Runs every table and query of the report, the queries with the report's
// parameters bound, and registers each result under its name.
ReportQueryResults runReportQueries(Report &report, ReportQueryRunner &runner);

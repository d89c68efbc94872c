// The queries a report file names: each one SELECT, run on a read-only
// connection, its rows becoming a data source under the query's name.
#pragma once

#include "printing/datasource.h"
#include "printing/report.h"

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

// Runs every query of the report and registers each result under its name.
ReportQueryResults runReportQueries(Report &report, ReportQueryRunner &runner);

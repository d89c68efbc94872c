// The report's view of the engine's datasets: a report iterates a table or
// query as it stands (index, range, master link) and reads fields by name;
// and the engine's read-only queries for the queries of report files.
#pragma once

#include "printing/datasource.h"
#include "printing/reportqueries.h"

#include <QString>

namespace engine {
class Dataset;
}

// A dataset of the program as a report source. The report walks the
// dataset's own cursor and leaves it on the record it found it on (its
// controls untouched): windows sharing the dataset end where they were.
class DatasetSource : public ReportDataSource {
public:
    explicit DatasetSource(engine::Dataset *dataset);

    engine::Dataset *dataset() const { return m_dataset; }

    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    QStringList fieldNames() const override;
    bool hasField(const QString &field) const override;
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;
    void beginRun() override;
    bool endRun() override;

private:
    engine::Dataset *m_dataset;
    qint64 m_savedRecord = 0;        // bookmark of the record the run found (0: none)
    bool m_savedAtEnd = false;       // and whether it was at bof or eof
};

// Runs the queries of report files as the engine's user queries (on its
// read-only connection to a data folder), one SELECT each.
class EngineReportQueries : public ReportQueryRunner {
public:
    // databaseName: the engine alias or folder the queries read.
    explicit EngineReportQueries(const QString &databaseName);
    ~EngineReportQueries() override;

    std::unique_ptr<ReportDataSource> run(const ReportQuery &query) override;

private:
    QString m_databaseName;
};

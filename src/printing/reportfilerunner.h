// Running a report file of the report folder: load it by name, give it the
// program's datasets and its own read-only queries, then preview, print or
// export it. The after-load hook sets printer, tray and copies.
#pragma once

#include "printing/preparedreport.h"
#include "printing/report.h"
#include "printing/reportoutput.h"
#include "printing/reportqueries.h"

#include <QString>

#include <functional>
#include <memory>

class PreviewWindow;
class QWidget;

class ReportFileRunner {
public:
    explicit ReportFileRunner(const QString &reportFolder);
    ~ReportFileRunner();

    // Datasets of the program that report files may print, by name.
    void setDataSource(const QString &name, ReportDataSource *source);
    // Where the file's own queries run; without one a file with queries is
    // refused when loaded.
    void setQueryRunner(ReportQueryRunner *runner) { m_queries = runner; }
    ReportQueryRunner *queryRunner() const { return m_queries; }
    // Names of the datasets handed in, in order, and the source of a name
    // (case-insensitive; nullptr when unknown).
    QStringList sourceNames() const;
    ReportDataSource *source(const QString &name) const;
    // Called before the queries of a report with parameters run, to ask the
    // user for their values (it may change ReportParameter::value).
    std::function<void(QVector<ReportParameter> &)> askParameters;
    // Called after every load, to set the printer, tray and copies.
    std::function<void(Report &, PrintSettings &)> afterLoad;

    // Loads a report file by name (matched case-insensitively in the report
    // folder) or by full path, and runs its queries. Raises ReportError for a
    // missing or damaged file or a refused query.
    void load(const QString &name);
    // Loads a report definition held in memory (the designer's), as load()
    // does with a file.
    void loadReport(const Report &definition, const QString &name = QString());
    bool isLoaded() const { return m_report != nullptr; }
    Report &report();
    PrintSettings &printSettings() { return m_settings; }

    // Non-modal, maximised preview of the loaded report.
    PreviewWindow *preview(QWidget *parent = nullptr);
    // Prints the loaded report with the settings of the after-load hook.
    bool print(QWidget *parent = nullptr);
    // Prepares the loaded report into pages.
    PreparedReport prepare();
    // Writes the loaded report to a PDF file.
    void exportPdf(const QString &fileName);
    // Frees the loaded report and its query results.
    void unload();

private:
    QString m_folder;
    QList<QPair<QString, ReportDataSource *>> m_sources;
    ReportQueryRunner *m_queries = nullptr;
    std::unique_ptr<Report> m_report;
    ReportQueryResults m_results;
    PrintSettings m_settings;
};

// Running report files.
#include "printing/reportfilerunner.h"

#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportfile.h"

#include <QDir>
#include <QFileInfo>

ReportFileRunner::ReportFileRunner(const QString &reportFolder) : m_folder(reportFolder)
{
}

ReportFileRunner::~ReportFileRunner() = default;

void ReportFileRunner::setDataSource(const QString &name, ReportDataSource *source)
{
    // Appends without checking for a repeated name; source() returns the first case-insensitive
    // match, so a later source with the same name is never found there.
    m_sources.append({name, source});
}

QStringList ReportFileRunner::sourceNames() const
{
    QStringList names;
    for (const auto &s : m_sources)
        names << s.first;
    return names;
}

ReportDataSource *ReportFileRunner::source(const QString &name) const
{
    for (const auto &s : m_sources)
        if (s.first.compare(name, Qt::CaseInsensitive) == 0)
            return s.second;
    return nullptr;
}

void ReportFileRunner::load(const QString &name)
{
    unload();
    // Relative names go through findReportFile, which gives an empty result for no match or a name
    // with a folder part, so both end in the error below.
    QString file = QFileInfo(name).isAbsolute() ? name : findReportFile(m_folder, name);
    if (file.isEmpty())
        throw ReportError(QStringLiteral("No existe el informe \"%1\"").arg(name));
    // The bare file name, without its folder, names the report in later error messages.
    loadReport(loadReportFile(file), QFileInfo(file).fileName());
}

void ReportFileRunner::loadReport(const Report &definition, const QString &name)
{
    // Unloading first, and storing the new report only at the end, means any throw from the hooks
    // or queries leaves nothing loaded.
    unload();
    // A fresh Report is filled field by field, so setting data sources below never touches the
    // caller's definition.
    auto report = std::make_unique<Report>();
    report->title = definition.title;
    report->page = definition.page;
    report->printIfEmpty = definition.printIfEmpty;
    report->masterDataSet = definition.masterDataSet;
    report->bands = definition.bands;
    report->queries = definition.queries;
    report->tables = definition.tables;
    report->calcFields = definition.calcFields;
    report->parameters = definition.parameters;
    for (const auto &s : m_sources)
        report->setDataSource(s.first, s.second);
    // Parameters are asked before the queries run, so values the user changes reach them.
    if (!report->parameters.isEmpty() && askParameters)
        askParameters(report->parameters);
    if (!report->queries.isEmpty() || !report->tables.isEmpty()) {
        if (!m_queries)
            throw ReportError(QStringLiteral("El informe \"%1\" tiene consultas y no hay base de datos para ellas")
                                  .arg(name.isEmpty() ? report->title : name));
        m_results = runReportQueries(*report, *m_queries);
    }
    // Reset on each load so the previous report's printer, tray and copies don't carry over before
    // afterLoad fills them.
    m_settings = PrintSettings();
    if (afterLoad)
        afterLoad(*report, m_settings);
    m_report = std::move(report);
}

Report &ReportFileRunner::report()
{
    // Raising here makes preview, print, prepare and exportPdf all raise ReportError when nothing
    // is loaded.
    if (!m_report)
        throw ReportError(QStringLiteral("No hay ningún informe cargado"));
    return *m_report;
}

PreviewWindow *ReportFileRunner::preview(QWidget *parent)
{
    return PreviewWindow::previewWindow(report(), m_settings, parent);
}

bool ReportFileRunner::print(QWidget *parent)
{
    return printReport(report(), m_settings, parent);
}

PreparedReport ReportFileRunner::prepare()
{
    return prepareReport(report());
}

void ReportFileRunner::exportPdf(const QString &fileName)
{
    exportarpdf(report(), fileName);
}

void ReportFileRunner::unload()
{
    m_report.reset();
    m_results = ReportQueryResults();
}

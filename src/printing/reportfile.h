// Report files: the versioned XML files (extension .qr2) of the report
// folder that hold a report's title, page setup, bands, items, named
// queries, tables, calculated fields and parameters. Printer, tray and copies are never stored in a file.
#pragma once

#include "printing/report.h"

#include <QByteArray>
#include <QString>

// Current version of the file format; files of a later version are refused.
// Version 2 added item colours and frames, the page count, band actions,
// tables, calculated fields and parameters.
constexpr int reportFileVersion = 2;

// The XML text of a report's definition.
QByteArray reportToXml(const Report &report);
// Reads a definition; raises ReportError naming the fault (and its line)
// for a damaged, foreign or newer file. source names the file in messages.
Report reportFromXml(const QByteArray &xml, const QString &source = QString());

// Writes a report file (through a temporary file, so a failed save leaves
// the old file as it was). Raises ReportError.
void saveReportFile(const Report &report, const QString &fileName);
// Loads a report file. Raises ReportError for a missing, unreadable,
// damaged or foreign file.
Report loadReportFile(const QString &fileName);
// The title stored in a report file; raises ReportError as loadReportFile.
QString readReportTitle(const QString &fileName);

// The file of a report folder whose name matches name case-insensitively
// (the name may omit the extension .qr2); empty when there is none. Names
// with a folder part are refused (empty).
QString findReportFile(const QString &reportFolder, const QString &name);

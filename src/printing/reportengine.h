// Preparing a report: bands and data become pages of real text, laid out in
// millimetres, ready for the preview, the printer and the PDF export.
#pragma once

#include "printing/preparedreport.h"
#include "printing/report.h"

#include <QDateTime>

struct PrepareOptions {
    QDateTime now;                     // date and time printed by the run (invalid: the clock)
};

// Runs the report over its data sources as they stand and returns its pages.
//
// The master source is iterated from its first record; sources the report does
// not iterate are read at their current record. Page header, title (first
// page) and column header open every page; a band that does not fit above the
// page footer moves to a new page. Groups break when their expression changes
// (outer groups first); their footers print innermost first with the values of
// the group's last record. SUM counts every record, printed or not, and a sum
// resets after its group footer prints; a page footer's SUM counts exactly
// the detail bands printed on its page. With no master source
// the detail prints once; with an empty master nothing prints unless
// printIfEmpty, which prints every band but the detail.
//
// Raises ReportError for a faulty expression or an unknown data source.
PreparedReport prepareReport(Report &report, const PrepareOptions &options = {});

// Size in mm of a text in a font; with wrap, broken at widthMm.
QSizeF measureText(const ItemFont &font, const QString &text, double widthMm, bool wrap);

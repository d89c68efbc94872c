// Preparing a report: bands and data become pages of real text, laid out in
// millimetres, ready for the preview, the printer and the PDF export.
#pragma once

#include "printing/preparedreport.h"
#include "printing/report.h"

#include <QDateTime>

#include <memory>

struct PrepareOptions {
    QDateTime now;                     // date and time printed by the run (invalid: the clock)
    // Once the first page is out, the rows a source that holds its data
    // locked reads into a place of its own at each step, until it has them
    // all; pages are laid out again after that.
    int drainRows = 5000;
};

// Runs the report over its data sources as they stand and returns its pages.
// A source that reads its rows again from the first while the run drains it
// or moves on through it (ReportDataSource::startedOver) has the report laid
// out again from its first page over them.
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

// The same run laid out a part at a time, so that its first pages can be
// shown while the rest are laid out. The report and its sources must stay
// as they are until the preparer is gone; then every source is back on the
// record the run found it on, whether the run ended or not.
class ReportPreparer {
public:
    explicit ReportPreparer(Report &report, const PrepareOptions &options = {});
    ~ReportPreparer();
    ReportPreparer(const ReportPreparer &) = delete;
    ReportPreparer &operator=(const ReportPreparer &) = delete;

    // Lays out until one more page is complete (the first call: what comes
    // before the first record) or the report ends; true while there is more.
    // Once the first page is out, the steps that follow each read a part of
    // the rest of the sources' rows into places of their own (see
    // ReportDataSource::drain) and lay out nothing, until the sources hold
    // nothing locked. Raises ReportError as prepareReport(); the run is then
    // over.
    bool step();
    bool finished() const;
    // True while the sources are still reading the rest of their rows after
    // a step that read a part of it (holding their data locked meanwhile,
    // or not, see ReportDataSource::drain): the steps that come read the
    // rest.
    bool draining() const;
    // How many times the run began again from its first page because a
    // source read its rows again (see ReportDataSource::startedOver): the
    // pages laid out before are gone, replaced by those of the rows as they
    // are now.
    int restarts() const;
    // The pages laid out so far; once finished, the whole report. A copy
    // taken while the run goes on has it copy its pages at the next page.
    const PreparedReport &pages() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Size in mm of a text in a font; with wrap, broken at widthMm.
QSizeF measureText(const ItemFont &font, const QString &text, double widthMm, bool wrap);

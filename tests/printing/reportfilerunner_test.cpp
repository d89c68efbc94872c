/*
 * Tests that ReportFileRunner finds a saved template in its folder by file name, whatever the
 * case, and fills it from two kinds of data. One is the data sources the program registers; the
 * other is the template's own SQL queries, run through a query runner. An afterLoad callback can
 * change the print settings, and the runner then prepares or exports the result. Loading needs a
 * readable file and, when the template has queries, a query runner; prepare throws until a load
 * succeeds. A separate table test checks how applyListingPaper turns a paper choice and size into
 * a page setup.
 */
#include "printing/reportfilerunner.h"

#include "printing/reportfile.h"
#include "qtprinters.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

namespace {

class ReportFileRunnerTest : public testsupport::TempDirTest {
protected:
    // The runner is built on this folder, so the templates writeTemplate saves are the ones it
    // looks up by name.
    QString reportFolder() const { return tempDir.path(); }

    // An invoice template: header fields from the program's datasets, lines
    // from the template's own query.
    void writeTemplate(const QString &fileName, bool withQuery)
    {
        Report r;
        r.title = QStringLiteral("Factura");
        r.addBand(Band(BandType::Title, QStringLiteral("cab"), 20))
            .add(ReportItem::dataField(QStringLiteral("cliente"), {0, 0, 80, 6}, QStringLiteral("cli"), QStringLiteral("nombre")))
            .add(ReportItem::expr(QStringLiteral("factura"), {100, 0, 40, 6}, QStringLiteral("alb.serie + alb.albaran")));
        // Without a query the template reads only the program's data sources, so it can load with
        // no query runner set; the second test relies on this.
        if (withQuery) {
            r.masterDataSet = QStringLiteral("lineas");
            r.queries.append({QStringLiteral("lineas"), QStringLiteral("SELECT concepto, precio FROM linalb ORDER BY numlin")});
            r.addBand(Band(BandType::Detail, QStringLiteral("det"), 6))
                .add(ReportItem::dataField(QStringLiteral("concepto"), {0, 0, 80, 5}, {}, QStringLiteral("concepto")))
                .add(ReportItem::dataField(QStringLiteral("precio"), {100, 0, 30, 5}, {}, QStringLiteral("precio"), QStringLiteral("#,0.00")));
        }
        saveReportFile(r, tempDir.filePath(fileName));
    }

    QString makeDatabase()
    {
        const QString file = path(QStringLiteral("db1/nuvrarent.db"));
        // The db1 folder is made first because sqlite3_open does not create missing directories.
        QDir().mkpath(path(QStringLiteral("db1")));
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE linalb (numlin INTEGER, concepto TEXT, precio REAL);"
                     "INSERT INTO linalb VALUES (2, 'COMUNIDAD', 40);"
                     "INSERT INTO linalb VALUES (1, 'ALQUILER MES DE MARZO', 650.5);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }
};

TEST_F(ReportFileRunnerTest, LoadsByNameAnyCaseWithProgramDatasetsAndItsQueries)
{
    // Saved in upper case and loaded in lower case below: the lookup ignores the case of the name.
    writeTemplate(QStringLiteral("FACTURA.QR2"), true);
    SqliteReportQueries queries(makeDatabase());
    MemoryDataSource cli({QStringLiteral("nombre")});
    cli.appendRow({QStringLiteral("ANA PÉREZ")});
    MemoryDataSource alb({QStringLiteral("serie"), QStringLiteral("albaran")});
    alb.appendRow({QStringLiteral("A"), 125});

    ReportFileRunner runner(reportFolder());
    runner.setDataSource(QStringLiteral("cli"), &cli);
    runner.setDataSource(QStringLiteral("alb"), &alb);
    runner.setQueryRunner(&queries);
    int loads = 0;
    // Called once per load with the loaded report and its settings; what it sets is what
    // printSettings returns afterwards.
    runner.afterLoad = [&](Report &, PrintSettings &s) {
        ++loads;
        s.printerName = QStringLiteral("Facturas");
        s.copies = 3;
        s.useTray = true;
        s.tray = 4;
    };
    runner.load(QStringLiteral("factura.qr2"));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(runner.printSettings().copies, 3);
    EXPECT_EQ(runner.printSettings().tray, 4);
    const PreparedReport out = runner.prepare();
    EXPECT_EQ(out.textsOf("cliente"), QStringList{"ANA PÉREZ"});
    // The expression joins serie "A" and albaran 125 into "A125".
    EXPECT_EQ(out.textsOf("factura"), QStringList{"A125"});
    EXPECT_EQ(out.textsOf("concepto"), (QStringList{"ALQUILER MES DE MARZO", "COMUNIDAD"}));
    // The "#,0.00" format gives two decimals after a comma, so 650.5 prints as "650,50".
    EXPECT_EQ(out.textsOf("precio"), (QStringList{"650,50", "40,00"}));

    const QString pdf = path(QStringLiteral("fra125.pdf"));
    runner.exportPdf(pdf);
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(ReportFileRunnerTest, MissingFileOrQueriesWithoutDatabaseAreErrors)
{
    ReportFileRunner runner(reportFolder());
    // An empty name and a missing file both throw and leave the runner unloaded, so prepare has
    // nothing to run.
    EXPECT_THROW(runner.load(QString()), ReportError);
    EXPECT_THROW(runner.load(QStringLiteral("no existe.qr2")), ReportError);
    EXPECT_FALSE(runner.isLoaded());
    EXPECT_THROW(runner.prepare(), ReportError);
    writeTemplate(QStringLiteral("con consulta.qr2"), true);
    // This template has a query but no query runner was set, so loading it fails.
    EXPECT_THROW(runner.load(QStringLiteral("con consulta.qr2")), ReportError);
    writeTemplate(QStringLiteral("sin consulta.qr2"), false);
    EXPECT_NO_THROW(runner.load(QStringLiteral("SIN CONSULTA.qr2")));
    EXPECT_TRUE(runner.isLoaded());
}

TEST(ListingPaper, FollowsTheSettingsChoice)
{
    // Paper choice 0 is A4, 1 is Letter and 2 is a custom size in mm; a custom choice with no size
    // falls back to A4, as row 4 shows.
    const struct {
        int row, paper, width, height;
        PaperSize expected;
        double w, h;
    } cases[] = {
        {1, 0, 0, 0, PaperSize::A4, 210, 297},
        {2, 1, 0, 0, PaperSize::Letter, 215.9, 279.4},
        {3, 2, 240, 280, PaperSize::Custom, 240, 280},
        {4, 2, 0, 0, PaperSize::A4, 210, 297},
    };
    for (const auto &c : cases) {
        PageSetup page;
        applyListingPaper(page, c.paper, c.width, c.height);
        EXPECT_EQ(page.paper, c.expected) << "fila " << c.row;
        EXPECT_NEAR(page.pageSize().width(), c.w, 0.01) << "fila " << c.row;
        EXPECT_NEAR(page.pageSize().height(), c.h, 0.01) << "fila " << c.row;
    }
}

} // namespace

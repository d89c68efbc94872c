/*
 * Tests DatasetSource, through which the report engine walks engine Table objects, and the report
 * queries run on the engine. SetUp creates a header table (Serie, Albaran, Fecha) with records A40
 * and A41, and a lines table with one line for 40 and two for 41. It links the lines to the
 * headers on Serie;Albaran and leaves the header table on its first record. Reports are then built
 * in code, run with prepareReport and checked through textsOf. The tables must end where the
 * caller left them, even after a run that fails.
 */
#include "printing/datasetsource.h"

#include "engine/database.h"
#include "engine/query.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "engine/table.h"
#include "printing/reportengine.h"
#include "qtprinters.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace engine;

namespace {

class DatasetSourceTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Points the engine's config at a file in the temp folder before the database is opened.
        Session::instance().setConfigFile(path(QStringLiteral("config/engine.json")));
        db = Database::open(tempDir.path());
        TableSchema cab(QStringLiteral("CABALB.DB"));
        cab.add(FieldDef::text(QStringLiteral("Serie"), 1));
        cab.add(FieldDef::number(QStringLiteral("Albaran")));
        cab.add(FieldDef::date(QStringLiteral("Fecha")));
        // A key of two fields, Serie then Albaran; setRange below takes its values in this order.
        cab.primaryKey({QStringLiteral("Serie"), QStringLiteral("Albaran")});
        db->createTable(cab);
        TableSchema lin(QStringLiteral("LINALB.DB"));
        lin.add(FieldDef::text(QStringLiteral("Serie"), 1));
        lin.add(FieldDef::number(QStringLiteral("Albaran")));
        lin.add(FieldDef::number(QStringLiteral("Numlin")));
        lin.add(FieldDef::text(QStringLiteral("Concepto"), 40));
        // This field format, not any report mask, gives the line prices their two decimals in the
        // tests below.
        lin.add(FieldDef::number(QStringLiteral("Precio"))).formats(QStringLiteral("#,0.00"), QStringLiteral("0.00"));
        lin.primaryKey({QStringLiteral("Serie"), QStringLiteral("Albaran"), QStringLiteral("Numlin")});
        db->createTable(lin);

        alb = table(QStringLiteral("CABALB.DB"), QStringLiteral("alb"));
        lalb = table(QStringLiteral("LINALB.DB"), QStringLiteral("lalb"));
        alb->open();
        lalb->open();
        add(*alb, {"Serie", "A", "Albaran", 40, "Fecha", QDate(2024, 3, 1)});
        add(*alb, {"Serie", "A", "Albaran", 41, "Fecha", QDate(2024, 3, 2)});
        add(*lalb, {"Serie", "A", "Albaran", 40, "Numlin", 1, "Concepto", "ALQUILER MES DE MARZO", "Precio", 500.0});
        add(*lalb, {"Serie", "A", "Albaran", 41, "Numlin", 1, "Concepto", "ALQUILER MES DE MARZO", "Precio", 650.0});
        add(*lalb, {"Serie", "A", "Albaran", 41, "Numlin", 2, "Concepto", "COMUNIDAD", "Precio", 1234.5});
        // From here lalb shows only the lines whose Serie and Albaran match the current alb
        // record.
        lalb->setMasterSource(alb.get(), QStringLiteral("Serie;Albaran"));
        // The header starts on A40, so the lines start filtered down to its single line.
        alb->first();
    }

    void TearDown() override
    {
        // The tables go before the database they were opened on.
        lalb.reset();
        alb.reset();
        db.reset();
    }

    // Builds an unopened table from a file in the temp folder; its object name is the name reports
    // use for it.
    std::unique_ptr<Table> table(const QString &file, const QString &name)
    {
        auto t = std::make_unique<Table>();
        t->setObjectName(name);
        t->setDatabaseName(tempDir.path());
        t->setTableName(file);
        return t;
    }

    // Takes alternating field names and values; the i + 1 bound skips a trailing name that has no
    // value.
    static void add(Table &t, const QVariantList &fieldsAndValues)
    {
        t.append();
        for (int i = 0; i + 1 < fieldsAndValues.size(); i += 2)
            t.fieldByName(fieldsAndValues.at(i).toString()).setValue(fieldsAndValues.at(i + 1));
        t.post();
    }

    std::shared_ptr<Database> db;
    std::unique_ptr<Table> alb;
    std::unique_ptr<Table> lalb;
};

TEST_F(DatasetSourceTest, ReportIteratesTablesAsTheyStandWithTheirMasterLink)
{
    DatasetSource albSource(alb.get());
    DatasetSource lalbSource(lalb.get());
    Report r;
    r.masterDataSet = QStringLiteral("alb");
    r.setDataSource(QStringLiteral("alb"), &albSource);
    r.setDataSource(QStringLiteral("lalb"), &lalbSource);
    Band group(BandType::GroupHeader, QStringLiteral("cab"), 6);
    // A new group starts each time alb.albaran changes, and the band pie closes it.
    group.groupExpression = QStringLiteral("alb.albaran");
    group.footerBand = QStringLiteral("pie");
    // The + joins Serie and the number as text, so A and 40 give A40.
    group.add(ReportItem::expr(QStringLiteral("factura"), {0, 0, 30, 5}, QStringLiteral("alb.serie + alb.albaran")));
    group.add(ReportItem::dataField(QStringLiteral("fecha"), {40, 0, 30, 5}, QStringLiteral("alb"), QStringLiteral("fecha")));
    r.addBand(group);
    // The sub-detail walks lalb once for each header record through the master link, so it sees 1
    // line for A40 and 2 for A41.
    Band lines(BandType::SubDetail, QStringLiteral("lineas"), 5);
    lines.dataSet = QStringLiteral("lalb");
    lines.add(ReportItem::dataField(QStringLiteral("precio"), {80, 0, 30, 5}, QStringLiteral("lalb"), QStringLiteral("precio")));
    r.addBand(lines);
    r.addBand(Band(BandType::GroupFooter, QStringLiteral("pie"), 5))
        .add(ReportItem::expr(QStringLiteral("total"), {80, 0, 30, 5}, QStringLiteral("SUM(lalb.precio)"), QStringLiteral("#,0.00")));
    const PreparedReport out = prepareReport(r);
    EXPECT_EQ(out.textsOf("factura"), (QStringList{"A40", "A41"}));
    EXPECT_EQ(out.textsOf("fecha"), (QStringList{"01/03/2024", "02/03/2024"}));
    // The field's own display format when the item has no mask.
    EXPECT_EQ(out.textsOf("precio"), (QStringList{"500,00", "650,00", "1.234,50"}));
    // SUM restarts for each group: 500 for A40, then 650 + 1234.5 = 1884.5 for A41.
    EXPECT_EQ(out.textsOf("total"), (QStringList{"500,00", "1.884,50"}));
}

TEST_F(DatasetSourceTest, RangedTableAndCurrentRecordOnlySources)
{
    // The lower and upper key are both A,41, so only header 41 remains in the table.
    alb->setRange(QVariantList{QStringLiteral("A"), 41}, QVariantList{QStringLiteral("A"), 41});
    DatasetSource albSource(alb.get());
    Report r;
    r.masterDataSet = QStringLiteral("alb");
    r.setDataSource(QStringLiteral("alb"), &albSource);
    // The item names no dataset, yet it prints from the ranged master: a single line, 41.
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("num"), {0, 0, 30, 5}, {}, QStringLiteral("albaran")));
    EXPECT_EQ(prepareReport(r).textsOf("num"), QStringList{"41"});
}

// A browse window showing the same datasets sees no move after a print:
// master and detail are back on their records, the controls as they were.
TEST_F(DatasetSourceTest, ReportLeavesTheCallersDatasetsWhereItFoundThem)
{
    // last, prior and next end on the last record, 41, with eof still false.
    alb->last();
    alb->prior();
    alb->next();
    lalb->last();
    ASSERT_FALSE(alb->eof());
    ASSERT_EQ(alb->fieldByName(QStringLiteral("Albaran")).value().toInt(), 41);
    ASSERT_EQ(lalb->fieldByName(QStringLiteral("Numlin")).value().toInt(), 2);
    lalb->disableControls(); // the caller's own hold stays
    DatasetSource albSource(alb.get());
    DatasetSource lalbSource(lalb.get());
    Report r;
    r.masterDataSet = QStringLiteral("alb");
    // The detail registered first: it can go back only after its master.
    r.setDataSource(QStringLiteral("lalb"), &lalbSource);
    r.setDataSource(QStringLiteral("alb"), &albSource);
    r.addBand(Band(BandType::Detail, QStringLiteral("cab"), 6))
        .add(ReportItem::dataField(QStringLiteral("num"), {0, 0, 20, 5}, QStringLiteral("alb"), QStringLiteral("albaran")));
    Band lines(BandType::SubDetail, QStringLiteral("lineas"), 5);
    lines.dataSet = QStringLiteral("lalb");
    lines.add(ReportItem::dataField(QStringLiteral("precio"), {80, 0, 30, 5}, QStringLiteral("lalb"), QStringLiteral("precio")));
    r.addBand(lines);

    // The report walks both headers, so the datasets move during the run; the checks after it show
    // they were put back.
    EXPECT_EQ(prepareReport(r).textsOf("precio"), (QStringList{"500,00", "650,00", "1.234,50"}));
    EXPECT_EQ(alb->fieldByName(QStringLiteral("Albaran")).value().toInt(), 41);
    EXPECT_EQ(lalb->fieldByName(QStringLiteral("Albaran")).value().toInt(), 41);
    EXPECT_EQ(lalb->fieldByName(QStringLiteral("Numlin")).value().toInt(), 2);
    EXPECT_FALSE(alb->eof());
    // Only the hold the report took is released: alb ends enabled, while lalb keeps the caller's
    // hold until enableControls.
    EXPECT_FALSE(alb->controlsDisabled());
    EXPECT_TRUE(lalb->controlsDisabled());
    lalb->enableControls();
    EXPECT_FALSE(lalb->controlsDisabled());

    // A run that fails half way leaves them in place too.
    alb->first();
    // alb was moved to A40 first, so the check after the failure tells a restored position from
    // one the run left behind.
    r.addBand(Band(BandType::Summary, QStringLiteral("mal"), 5));
    // Throwing in beforePrint for band mal makes prepareReport fail after the other bands have
    // moved the datasets.
    r.beforePrint = [](Report &, Band &b) {
        if (b.name == u"mal")
            throw ReportError(QStringLiteral("fallo"));
        return true;
    };
    EXPECT_THROW(prepareReport(r), ReportError);
    // Back on 40 and enabled, as before the failed run.
    EXPECT_EQ(alb->fieldByName(QStringLiteral("Albaran")).value().toInt(), 40);
    EXPECT_FALSE(alb->controlsDisabled());
}

TEST_F(DatasetSourceTest, ReportQueriesRunAsReadOnlyUserQueries)
{
    // Runs SQL on the database in the temp folder; only a single SELECT gets through.
    EngineReportQueries runner(tempDir.path());
    auto rows = runner.run({QStringLiteral("lineas"), QStringLiteral("SELECT concepto, precio FROM linalb ORDER BY precio DESC")});
    // Descending order puts the largest price, 1234.5 for COMUNIDAD, first.
    rows->first();
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->value(QStringLiteral("concepto")).toString(), QStringLiteral("COMUNIDAD"));
    // All three are refused: a plain DELETE, a DELETE after a SELECT in the same text, and a
    // DELETE behind a WITH.
    EXPECT_THROW(runner.run({QStringLiteral("x"), QStringLiteral("DELETE FROM linalb")}), ReportError);
    EXPECT_THROW(runner.run({QStringLiteral("x"), QStringLiteral("SELECT 1; DELETE FROM linalb")}), ReportError);
    EXPECT_THROW(runner.run({QStringLiteral("x"), QStringLiteral("WITH t AS (SELECT 1) DELETE FROM linalb")}), ReportError);
    // The link is cleared so that every line is counted; 3 shows the refused statements deleted
    // nothing.
    lalb->setMasterSource(nullptr, QString());
    lalb->first();
    int n = 0;
    for (; !lalb->eof(); lalb->next())
        ++n;
    EXPECT_EQ(n, 3);
}

} // namespace

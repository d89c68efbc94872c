/*
 * Tests the SQL side of report templates against a small SQLite file that SetUp creates with two
 * rows. runReportQueries turns a template's SELECT into a data source under the query's name.
 * SqliteReportQueries::run refuses anything but one SELECT and leaves the file as it was.
 * checkSingleSelect decides from the text alone, skipping quoted strings and comments, and opening
 * a missing database throws without creating it.
 */
#include "printing/reportqueries.h"

#include "printing/reportengine.h"
#include "qtprinters.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <sqlite3.h>

namespace {

class ReportQueries : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the temporary folder exists before path() is used.
        TempDirTest::SetUp();
        dbFile = path(QStringLiteral("nuvrarent.db"));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile).constData(), &db), SQLITE_OK);
        const char *setup =
            "CREATE TABLE pendient (cliente INTEGER, vto DATE, pendiente REAL, descripcion TEXT);"
            "INSERT INTO pendient VALUES (10, '2024-03-01', 500.0, 'ALQUILER MES DE MARZO');"
            "INSERT INTO pendient VALUES (11, '2024-03-05', 650.5, 'ALQUILER MES DE MARZO');";
        // A failed seed stops the test here, since every check below counts on these two rows.
        ASSERT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Opens its own connection, so the count shows what is in the file after the refused
    // statements.
    int rowCount()
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(dbFile).constData(), &db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM pendient", -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    QString dbFile;
};

TEST_F(ReportQueries, SelectBecomesANamedSourceOfTheReport)
{
    SqliteReportQueries runner(dbFile);
    Report r;
    r.masterDataSet = QStringLiteral("pen");
    // A trailing semicolon still counts as one statement.
    r.queries.append({QStringLiteral("pen"), QStringLiteral("SELECT cliente, vto, pendiente FROM pendient ORDER BY cliente;")});
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("vto"), {0, 0, 30, 5}, {}, QStringLiteral("vto")))
        .add(ReportItem::dataField(QStringLiteral("imp"), {40, 0, 30, 5}, {}, QStringLiteral("pendiente"), QStringLiteral("#,0.00")));
    const ReportQueryResults results = runReportQueries(r, runner);
    // Looked up as "PEN" though named "pen": source names ignore case.
    ASSERT_NE(r.dataSource(QStringLiteral("PEN")), nullptr);
    const PreparedReport out = prepareReport(r);
    // The DATE text '2024-03-01' prints as 01/03/2024.
    EXPECT_EQ(out.textsOf("vto"), (QStringList{"01/03/2024", "05/03/2024"}));
    EXPECT_EQ(out.textsOf("imp"), (QStringList{"500,00", "650,50"}));
}

TEST_F(ReportQueries, AnythingButOneSelectIsRefusedAndChangesNothing)
{
    SqliteReportQueries runner(dbFile);
    const char *refused[] = {
        "DELETE FROM pendient",
        "UPDATE pendient SET pendiente = 0",
        "INSERT INTO pendient VALUES (1, '2024-01-01', 1, 'x')",
        "DROP TABLE pendient",
        "SELECT * FROM pendient; DELETE FROM pendient",
        "WITH x AS (SELECT 1) DELETE FROM pendient",
        "  /* comentario */ delete from pendient",
        "PRAGMA writable_schema = 1",
        "ATTACH DATABASE 'otra.db' AS otra",
        "CREATE TABLE t (a)",
        "SELECT * FROM nada",
        "",
    };
    for (const char *sql : refused) {
        EXPECT_THROW(runner.run({QStringLiteral("q"), QString::fromUtf8(sql)}), ReportError) << sql;
    }
    // Both seed rows are still there, and ATTACH created no file.
    EXPECT_EQ(rowCount(), 2);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("otra.db"))));
    // A select followed by a comment is still one statement.
    EXPECT_NO_THROW(runner.run({QStringLiteral("q"), QStringLiteral("SELECT * FROM pendient; -- fin")}));
}

TEST(CheckSingleSelect, LooksPastQuotesAndComments)
{
    const struct {
        int row;
        const char *sql;
        bool accepted;
    } cases[] = {
        {1, "SELECT * FROM clientes", true},
        {2, "select nombre from clientes where nombre = 'A;B' ;", true},
        {3, "-- lista\nSELECT 1", true},
        {4, "WITH t AS (SELECT 1) SELECT * FROM t", true},
        {5, "SELECT \"a;b\" FROM t /* ; DELETE FROM t */", true},
        {6, "SELECT 1; SELECT 2", false},
        {7, "SELECT 1; DELETE FROM t", false},
        {8, "UPDATE t SET a = 1", false},
        {9, "/* SELECT */ DELETE FROM t", false},
        {10, "", false},
        {11, "SELECT 'abierto; DELETE FROM t", true},
    };
    // Row 9 shows a leading comment is skipped, so DELETE is the first word; in row 11 the
    // unclosed quote runs to the end, so its semicolon is inside the string and the text counts as
    // one SELECT.
    for (const auto &c : cases) {
        const ReportQuery q{QStringLiteral("q"), QString::fromUtf8(c.sql)};
        if (c.accepted)
            EXPECT_NO_THROW(checkSingleSelect(q)) << "fila " << c.row;
        else
            EXPECT_THROW(checkSingleSelect(q), ReportError) << "fila " << c.row;
    }
}

TEST_F(ReportQueries, MissingDatabaseIsAnErrorAndIsNotCreated)
{
    const QString missing = path(QStringLiteral("db99/nuvrarent.db"));
    // The constructor throws instead of opening, and no empty database file is left behind.
    EXPECT_THROW(SqliteReportQueries runner(missing), ReportError);
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace

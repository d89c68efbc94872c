// Table cursors on a small fixture: order, finds, ranges, master/detail,
// Bof/Eof, edits, error events, calculated and lookup fields.
#include "enginefixture.h"

#include <sqlite3.h>

#include "engine/engineerror.h"
#include "engine/missingindexes.h"

#include <QSignalSpy>

using namespace engine;

namespace {

// Codes of the rows in cursor order.
QList<int> codes(Table &t, const QString &field = QStringLiteral("Codigo"))
{
    // The walk goes from first to eof and leaves the cursor at the end, so a caller loses its
    // place.
    QList<int> out;
    t.first();
    while (!t.eof()) {
        out << t.fieldByName(field).asInteger();
        t.next();
    }
    return out;
}

} // namespace

class TableTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        cli = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli"));
        cli->open();
        // The rows are added out of code order, with names that differ in case and accents, to
        // test index order. Fpago is r.first / 10 % 2 + 1: codes 10, 30 and 50 get 2, and codes 20
        // and 40 get 1.
        const QList<QPair<int, QString>> rows = {{30, QStringLiteral("Zapata")}, {10, QStringLiteral("álvarez")},
                                                 {20, QStringLiteral("Núñez")},  {40, QStringLiteral("NAVARRO")},
                                                 {50, QStringLiteral("Ortega")}};
        for (const auto &r : rows)
            addRow(*cli, {QStringLiteral("Codigo"), r.first, QStringLiteral("Nombre"), r.second,
                          QStringLiteral("Fpago"), r.first / 10 % 2 + 1});
    }
    std::unique_ptr<Table> cli;
};

TEST_F(TableTest, PrimaryAndNamedIndexOrder)
{
    // The primary order is by Codigo, whatever the order of insertion.
    EXPECT_EQ(codes(*cli), (QList<int>{10, 20, 30, 40, 50}));
    cli->setIndexName(QStringLiteral("INOMBRE"));  // index names match without case
    // Spanish order without case or accents: álvarez, NAVARRO, Núñez, Ortega, Zapata.
    EXPECT_EQ(codes(*cli), (QList<int>{10, 40, 20, 50, 30}));
    // An unknown index name throws and leaves the current index in place, as the next check shows.
    EXPECT_THROW(cli->setIndexName(QStringLiteral("nosuch")), EngineError);
    EXPECT_EQ(cli->indexName(), QStringLiteral("INOMBRE"));
    // An empty name goes back to the primary order.
    cli->setIndexName(QString());
    EXPECT_EQ(codes(*cli), (QList<int>{10, 20, 30, 40, 50}));
}

// A derived column (no payment form and form 0 alike) comes with the index
// that holds it, to a table made before both and to a new one; queries
// sort and seek by it in the index's order, also past equal values (which
// an index on the expression itself does not give), while cursors neither
// see the column nor take the index as their order, and still write rows.
TEST_F(TableTest, ADerivedColumnAndItsIndexOrderQueriesButNoCursor)
{
    // Code 60 has no Fpago and code 5 has Fpago 0; the derived column gives both the key 0.
    addRow(*cli, {QStringLiteral("Codigo"), 60, QStringLiteral("Nombre"), QStringLiteral("Sin forma")});
    addRow(*cli, {QStringLiteral("Codigo"), 5, QStringLiteral("Nombre"), QStringLiteral("Forma cero"),
                  QStringLiteral("Fpago"), 0});
    // The cursor is closed before the layout changes and reopened only after the new index is in
    // place.
    cli->close();
    // The lambda takes the schema by value and returns a copy with the derived column and the
    // index over it and Codigo, so it serves both the old table and the new one.
    const auto conderivada = [](TableSchema s) {
        s.derivedColumn(QStringLiteral("Clavefpago"), QStringLiteral("ifnull(Fpago, 0)"));
        s.index(QStringLiteral("fpagocero"), {QStringLiteral("Clavefpago"), QStringLiteral("Codigo")});
        return s;
    };
    const TableSchema declared = conderivada(clientes());
    // The first call adds the one missing index. The second finds nothing to add, so calling it
    // again is harmless.
    EXPECT_EQ(addMissingIndexes(*db, declared), QStringList{QStringLiteral("fpagocero")});
    EXPECT_TRUE(addMissingIndexes(*db, declared).isEmpty());
    // Both the stored schema and its JSON round trip keep the index, with its fields, and the
    // derived column, with its expression. Neither lists Clavefpago as an ordinary field.
    for (const TableSchema &s : {db->schema(QStringLiteral("Clientes")),
                                 TableSchema::fromJson(db->schema(QStringLiteral("Clientes")).toJson())}) {
        ASSERT_TRUE(s.findIndex(QStringLiteral("FPAGOCERO")));
        EXPECT_EQ(s.findIndex(QStringLiteral("FPAGOCERO"))->fields, declared.findIndex(QStringLiteral("fpagocero"))->fields);
        ASSERT_TRUE(s.findDerivedColumn(QStringLiteral("clavefpago")));
        EXPECT_EQ(s.findDerivedColumn(QStringLiteral("clavefpago"))->expression, QStringLiteral("ifnull(Fpago, 0)"));
        EXPECT_FALSE(s.field(QStringLiteral("Clavefpago")));
    }

    // One column of a statement's rows, a line each.
    const auto lineas = [&](const QString &sql, int columna) {
        // Each row's column is read as text, and the lines are joined by newlines. A failed
        // prepare fails the expectation, and stepping the null statement returns no row.
        QStringList out;
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db->handle(), sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << qPrintable(sql);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, columna)));
        sqlite3_finalize(st);
        return out.join(QLatin1Char('\n'));
    };
    // The whole order, and the rows after a row of the same form.
    const QString todas = QStringLiteral("SELECT CAST(Codigo AS INTEGER) FROM Clientes ORDER BY Clavefpago, Codigo");
    const QString despues = QStringLiteral("SELECT CAST(Codigo AS INTEGER) FROM Clientes WHERE Clavefpago IS 2 "
                                           "AND Codigo > 10 ORDER BY Clavefpago, Codigo LIMIT 5");
    // Key 0 holds 5 and 60, key 1 holds 20 and 40, and key 2 holds 10, 30 and 50, each group
    // ordered by Codigo.
    EXPECT_EQ(lineas(todas, 0), QStringLiteral("5\n60\n20\n40\n10\n30\n50"));
    // Among key 2, only 30 and 50 lie after code 10.
    EXPECT_EQ(lineas(despues, 0), QStringLiteral("30\n50"));
    for (const QString &q : {todas, despues}) {
        // Column 3 of the plan is its detail text. The index must be named, and no temporary
        // B-tree may appear, so no separate sort is done.
        const QString plan = lineas(QStringLiteral("EXPLAIN QUERY PLAN ") + q, 3);
        EXPECT_TRUE(plan.contains(QStringLiteral("Clientes$fpagocero"))) << qPrintable(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << qPrintable(plan);
    }

    cli->open();
    EXPECT_FALSE(cli->findField(QStringLiteral("Clavefpago")));
    EXPECT_FALSE(cli->indexNames().contains(QStringLiteral("fpagocero"), Qt::CaseInsensitive));
    try {
        // The index exists in the database, but the cursor does not list it and refuses it with
        // IndexNotFound.
        cli->setIndexName(QStringLiteral("fpagocero"));
        ADD_FAILURE() << "a cursor took the order of a derived column";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), IndexNotFound);
    }
    // A cursor still writes rows to the table. Code 70 with Fpago 1 lands in the derived order
    // after 40, inside key 1.
    addRow(*cli, {QStringLiteral("Codigo"), 70, QStringLiteral("Nombre"), QStringLiteral("Nueva"),
                  QStringLiteral("Fpago"), 1});
    EXPECT_EQ(codes(*cli), (QList<int>{5, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(lineas(todas, 0), QStringLiteral("5\n60\n20\n40\n70\n10\n30\n50"));

    // A table made from the declared layout has both from the start.
    TableSchema nueva(QStringLiteral("Nuevos.DB"));
    nueva.add(FieldDef::number(QStringLiteral("Codigo")));
    nueva.add(FieldDef::number(QStringLiteral("Fpago")));
    nueva.primaryKey({QStringLiteral("Codigo")});
    // The new table gets the derived column and index at creation; only Codigo is inserted, and
    // Clavefpago reads 0 from the null Fpago.
    db->createTable(conderivada(nueva));
    db->execute(QStringLiteral("INSERT INTO Nuevos(Codigo) VALUES(1)"));
    EXPECT_EQ(lineas(QStringLiteral("SELECT Clavefpago FROM Nuevos"), 0), QStringLiteral("0"));
    // Index names are the table name, a dollar sign and the index name, and the primary key is
    // stored as "primary".
    EXPECT_EQ(lineas(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Nuevos' "
                                    "ORDER BY name"), 0),
              QStringLiteral("Nuevos$fpagocero\nNuevos$primary"));
}

TEST_F(TableTest, ChangingIndexKeepsCurrentRecord)
{
    ASSERT_TRUE(cli->findKey(30));
    // After the switch to the name index the cursor stays on code 30 (Zapata). The row before it
    // in name order is Ortega, code 50.
    cli->setIndexName(QStringLiteral("inombre"));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);
    cli->prior();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 50);
}

TEST_F(TableTest, FindKeyFindNearestLocate)
{
    struct Case { int no; QVariant key; bool found; int nearest; bool eof; };
    // Each case first seeks the exact key, then the nearest key at or after it. Case 2 has no 25,
    // so it lands on 30; case 3 lands on the first row; case 4 has nothing at 99 or after.
    const Case cases[] = {
        {1, 20, true, 20, false},
        {2, 25, false, 30, false},
        {3, 5, false, 10, false},
        {4, 99, false, 50, true},   // past the end: on the last record, Eof set
        {5, QStringLiteral("40"), true, 40, false},  // text converted to the key's type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no);
        cli->first();
        EXPECT_EQ(cli->findKey(c.key), c.found);
        cli->findNearest(c.key);
        EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), c.nearest);
        EXPECT_EQ(cli->eof(), c.eof);
    }
    // A failed exact find does not move.
    cli->findKey(40);
    EXPECT_FALSE(cli->findKey(41));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 40);
    // Nearest on a name index: the typed upper-case prefix.
    cli->setIndexName(QStringLiteral("inombre"));
    // Without case and accents "NU" falls after NAVARRO and before Núñez, so the nearest row is
    // Núñez.
    cli->findNearest(QStringLiteral("NU"));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Núñez"));
    // A code that is not a number is a conversion error.
    cli->setIndexName(QString());
    try {
        // On the numeric primary key, text that is not a number throws InvalidValue instead of
        // finding nothing.
        cli->findNearest(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), InvalidValue);
    }
    // Locate moves only when found.
    cli->findKey(10);
    EXPECT_FALSE(cli->locate(QStringLiteral("Nombre"), QStringLiteral("Nadie")));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 10);
    // Case-insensitive matching finds "Ortega" from "ortega".
    EXPECT_TRUE(cli->locate(QStringLiteral("Nombre"), QStringLiteral("ortega"), LocateCaseInsensitive));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 50);
    // A partial key matches "Zap" as a prefix together with Fpago 2, which is code 30 (Zapata).
    EXPECT_TRUE(cli->locate(QStringLiteral("Nombre;Fpago"), QVariantList{QStringLiteral("Zap"), 2},
                            LocatePartialKey));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);
    // Lookup reads without moving.
    EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), 20, QStringLiteral("Nombre")).toString(), QStringLiteral("Núñez"));
    EXPECT_FALSE(cli->lookup(QStringLiteral("Codigo"), 21, QStringLiteral("Nombre")).isValid());
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);
}

TEST_F(TableTest, RangesAndCancel)
{
    // Both bounds are included, so 20 to 40 holds three rows. recNo counts within the range, which
    // makes the last row number 3.
    cli->setRange(20, 40);
    EXPECT_EQ(codes(*cli), (QList<int>{20, 30, 40}));
    EXPECT_EQ(cli->recordCount(), 3);
    cli->last();
    EXPECT_EQ(cli->recNo(), 3);
    EXPECT_FALSE(cli->findKey(50));  // outside the range
    // A range with no rows sets bof and eof together.
    cli->setRange(35, 35);
    EXPECT_TRUE(cli->isEmpty());
    EXPECT_TRUE(cli->bof() && cli->eof());
    cli->setRange(20, 40);
    cli->findKey(30);
    // cancelRange keeps the cursor on 30 and brings back all five rows.
    cli->cancelRange();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);
    EXPECT_EQ(cli->recordCount(), 5);
    EXPECT_EQ(codes(*cli), (QList<int>{10, 20, 30, 40, 50}));
    // A range on a case-insensitive name index.
    cli->setIndexName(QStringLiteral("inombre"));
    // With case and accents ignored, "N" to "NZZ" holds NAVARRO and Núñez, in name order.
    cli->setRange(QStringLiteral("N"), QStringLiteral("NZZ"));
    EXPECT_EQ(codes(*cli), (QList<int>{40, 20}));
}

TEST_F(TableTest, BofEofAndAdjustAfterDeletingTheLastRow)
{
    cli->first();
    EXPECT_TRUE(cli->bof());
    EXPECT_FALSE(cli->eof());
    // prior on the first row stays there with bof still set.
    cli->prior();
    EXPECT_TRUE(cli->bof());
    cli->next();
    EXPECT_FALSE(cli->bof());
    cli->last();
    // last sets eof, and next on the last row stays on code 50.
    EXPECT_TRUE(cli->eof());
    cli->next();
    EXPECT_TRUE(cli->eof());
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 50);

    // Deleting the last row moves the cursor to the new last row, 40, with eof set.
    cli->deleteRecord();  // the last row
    EXPECT_TRUE(cli->eof());
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 40);
    // Back one, forward one, back again when still at the end: on the last row, Eof clear.
    cli->prior();
    cli->next();
    if (cli->eof())
        cli->prior();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 40);
    EXPECT_FALSE(cli->eof());

    cli->findKey(20);
    // Deleting a middle row moves the cursor to the row that followed it.
    cli->deleteRecord();  // a middle row: on the one that followed
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);
    EXPECT_FALSE(cli->eof());

    // Once every row is gone both flags are set, and one more delete throws NoCurrentRecord.
    while (!cli->isEmpty())
        cli->deleteRecord();
    EXPECT_TRUE(cli->bof() && cli->eof());
    try {
        cli->deleteRecord();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), NoCurrentRecord);
    }
}

TEST_F(TableTest, MoveByRecNoBookmarks)
{
    cli->first();
    // moveBy returns the steps actually taken. From row 1, +3 reaches row 4 (code 40). +10 moves
    // only 1 step, onto row 5, with eof set. −10 moves 4 steps back to row 1, with bof set.
    EXPECT_EQ(cli->moveBy(3), 3);
    EXPECT_EQ(cli->recNo(), 4);
    const Bookmark mark = cli->bookmark();
    EXPECT_EQ(cli->moveBy(10), 1);
    EXPECT_TRUE(cli->eof());
    EXPECT_EQ(cli->moveBy(-10), -4);
    EXPECT_TRUE(cli->bof());
    cli->gotoBookmark(mark);
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 40);
    // setRecNo counts from 1, so 2 is code 20.
    cli->setRecNo(2);
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 20);
    cli->gotoBookmark(mark);
    // After the bookmarked row is deleted the bookmark is no longer valid, and going to it throws.
    cli->deleteRecord();
    EXPECT_FALSE(cli->bookmarkValid(mark));
    EXPECT_THROW(cli->gotoBookmark(mark), EngineError);
}

TEST_F(TableTest, EditPostCancelAndModified)
{
    cli->findKey(30);
    cli->edit();
    EXPECT_EQ(cli->state(), DatasetState::Edit);
    // isModified is false on entering edit and turns true only when a field is set. oldValue keeps
    // the stored name until the post.
    EXPECT_FALSE(cli->isModified());
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Zamora"));
    EXPECT_TRUE(cli->isModified());
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).oldValue().toString(), QStringLiteral("Zapata"));
    cli->cancel();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Zapata"));

    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Zamora"));
    // Moving while in edit posts the change; the lookup then reads the new name from the table.
    cli->next();  // a move posts the modified record
    EXPECT_EQ(cli->state(), DatasetState::Browse);
    EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), 30, QStringLiteral("Nombre")).toString(), QStringLiteral("Zamora"));

    // Writing outside edit, and text longer than its field, are refused at entry.
    EXPECT_THROW(cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("x")), EngineError);
    cli->edit();
    try {
        // Nombre holds 35 characters, so 36 is refused with ValueTooLong and the field keeps its
        // old value.
        cli->fieldByName(QStringLiteral("Nombre")).setAsString(QString(36, QLatin1Char('a')));
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ValueTooLong);
    }
    EXPECT_NE(cli->fieldByName(QStringLiteral("Nombre")).asString().size(), 36);
    cli->cancel();
}

TEST_F(TableTest, AppendLandsInIndexOrderAndEditOnEmptyInserts)
{
    // The new row lands among the others by key, so next from 25 reaches 30.
    addRow(*cli, {QStringLiteral("Codigo"), 25, QStringLiteral("Nombre"), QStringLiteral("Medio")});
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 25);
    cli->next();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 30);

    cli->setRange(1000, 2000);
    ASSERT_TRUE(cli->isEmpty());
    // With no rows in range, edit starts an insert instead of failing.
    cli->edit();  // an empty set starts a new record instead
    EXPECT_EQ(cli->state(), DatasetState::Insert);
    cli->cancel();
}

TEST_F(TableTest, KeyViolationCarriesItsCode)
{
    cli->append();
    // Code 20 already exists, so the post throws KeyViolation with the table name given without
    // its extension.
    cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(20);
    try {
        cli->post();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), KeyViolation);
        EXPECT_EQ(e.tableName(), QStringLiteral("Clientes"));
    }
    EXPECT_EQ(cli->state(), DatasetState::Insert);  // the record stays in edit
    cli->cancel();
    EXPECT_EQ(cli->recordCount(), 5);
}

TEST_F(TableTest, PostErrorAbortIsSilentAndKeepsTheRecord)
{
    int calls = 0;
    // The handler is asked once, and Abort makes post throw Abort rather than the error; the
    // record stays in insert.
    cli->onPostError = [&](Dataset &, const EngineError &e) {
        ++calls;
        EXPECT_EQ(e.code(), KeyViolation);
        return ErrorAction::Abort;
    };
    cli->append();
    cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(10);
    EXPECT_THROW(cli->post(), Abort);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cli->state(), DatasetState::Insert);
    cli->cancel();
}

TEST_F(TableTest, RetryWithKeyPlusOneFindsTheFirstFreeKey)
{
    auto pen = table(QStringLiteral("PENDIENT.DB"), QStringLiteral("pen"));  // one table with "pendient.DB"
    pen->open();
    // Keys 1, 2 and 4 are taken, which leaves 3 as the first gap and 5 as the first key after the
    // last.
    for (int k : {1, 2, 4})
        addRow(*pen, {QStringLiteral("Autonum"), k, QStringLiteral("Recibo"), QStringLiteral("R%1").arg(k)});
    int retries = 0;
    // Each key violation raises Autonum by one and retries. The first add tries 1 and 2 before 3
    // (2 retries). The second tries 1 to 4 before 5 (4 retries).
    pen->onPostError = [&](Dataset &ds, const EngineError &e) {
        if (e.code() != KeyViolation)
            return ErrorAction::Fail;
        ++retries;
        ds.fieldByName(QStringLiteral("Autonum")).setAsInteger(ds.fieldByName(QStringLiteral("Autonum")).asInteger() + 1);
        return ErrorAction::Retry;
    };
    addRow(*pen, {QStringLiteral("Autonum"), 1, QStringLiteral("Recibo"), QStringLiteral("A")});
    EXPECT_EQ(pen->fieldByName(QStringLiteral("Autonum")).asInteger(), 3);
    addRow(*pen, {QStringLiteral("Autonum"), 1, QStringLiteral("Recibo"), QStringLiteral("B")});
    EXPECT_EQ(pen->fieldByName(QStringLiteral("Autonum")).asInteger(), 5);
    EXPECT_EQ(retries, 2 + 4);

    // A violation of another unique index: raising the key changes nothing of
    // it, so the error surfaces instead of looping.
    pen->append();
    pen->fieldByName(QStringLiteral("Autonum")).setAsInteger(100);
    pen->fieldByName(QStringLiteral("Recibo")).setAsString(QStringLiteral("A"));
    try {
        pen->post();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), KeyViolation);
        // The error names the field of the index that was violated. The final count is the 3 rows
        // plus the 2 added.
        EXPECT_EQ(e.fields(), QStringList{QStringLiteral("Recibo")});
    }
    pen->cancel();
    EXPECT_EQ(pen->recordCount(), 5);
}

TEST_F(TableTest, MasterDetailRerangesOnScrollAndFillsOnAppend)
{
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("inciden"));
    // The detail is ordered by Codigo and ranged to the master's Codigo.
    inc->setIndexFieldNames(QStringLiteral("Codigo"));
    inc->setMasterSource(cli.get(), QStringLiteral("Codigo"));
    inc->open();
    cli->findKey(10);
    EXPECT_TRUE(inc->isEmpty());
    addRow(*inc, {QStringLiteral("Texto"), QStringLiteral("uno")});
    addRow(*inc, {QStringLiteral("Texto"), QStringLiteral("dos")});
    // Auto counts across the whole table rather than per master: the third row, under code 20,
    // gets 3.
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Codigo")).asInteger(), 10);  // filled from the master
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Auto")).asInteger(), 2);     // counter assigned by the engine
    cli->next();
    EXPECT_TRUE(inc->isEmpty());
    addRow(*inc, {QStringLiteral("Texto"), QStringLiteral("tres")});
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Codigo")).asInteger(), 20);
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Auto")).asInteger(), 3);
    // Back on code 10, the detail shows only that code's two rows again.
    cli->prior();
    EXPECT_EQ(inc->recordCount(), 2);
    EXPECT_EQ(codes(*inc, QStringLiteral("Auto")), (QList<int>{1, 2}));

    // A master being inserted hands its typed key to a new detail row.
    cli->append();
    // The master is still in insert, and only its typed key reaches the detail.
    cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(60);
    EXPECT_TRUE(inc->isEmpty());
    addRow(*inc, {QStringLiteral("Texto"), QStringLiteral("nuevo")});
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Codigo")).asInteger(), 60);
    // hasDetailEditing is true only while the detail is in edit; the detail row already posted
    // does not count.
    EXPECT_FALSE(cli->hasDetailEditing());
    inc->edit();
    EXPECT_TRUE(cli->hasDetailEditing());
    inc->cancel();
    cli->post();
    EXPECT_EQ(inc->recordCount(), 1);
}

// A new master row typed with the key of a stored one: a detail that hides
// the stored one's rows shows none of them until the new row is stored or
// dropped; whatever the master's range, the stored key is found.
TEST_F(TableTest, ANewMasterWithAStoredKeyShowsNoneOfItsRows)
{
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("inciden"));
    inc->setIndexFieldNames(QStringLiteral("Codigo"));
    inc->setMasterSource(cli.get(), QStringLiteral("Codigo"));
    // With this option set, a new master row whose key is already stored hides that stored row's
    // details.
    inc->setHideStoredMasterRows(true);
    inc->open();
    cli->findKey(10);
    addRow(*inc, {QStringLiteral("Texto"), QStringLiteral("uno")});
    EXPECT_EQ(inc->recordCount(), 1);
    // The master's range leaves out 10, yet storedRowExists still finds it, so the check reaches
    // beyond the range.
    cli->setRange(20, 30);
    EXPECT_TRUE(cli->storedRowExists(QStringLiteral("Codigo"), 10));
    EXPECT_FALSE(cli->storedRowExists(QStringLiteral("Codigo"), 61));

    struct Caso {
        int n;
        int codigo;      // typed in the new master row
        bool visto;      // the detail shows the stored row's incident
    } casos[] = {{1, 10, false}, {2, 61, false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        cli->append();
        cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(c.codigo);
        EXPECT_EQ(!inc->isEmpty(), c.visto);
        cli->cancel();
    }
    // Without the option the stored row's incidents show, as a plain link does.
    inc->setHideStoredMasterRows(false);
    cli->append();
    cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(10);
    EXPECT_EQ(inc->recordCount(), 1);
    // The option applies at once to a master already in insert, without retyping the key.
    inc->setHideStoredMasterRows(true);
    EXPECT_TRUE(inc->isEmpty());
    // Dropping the new row shows the current stored one's rows again.
    cli->cancel();
    cli->cancelRange();
    cli->findKey(10);
    EXPECT_EQ(inc->recordCount(), 1);
}

TEST_F(TableTest, CalculatedItemsAndLookupFields)
{
    auto fp = table(QStringLiteral("fpago.DB"), QStringLiteral("fpago"));
    fp->open();
    addRow(*fp, {QStringLiteral("Codigo"), 1, QStringLiteral("Nombre"), QStringLiteral("Contado")});
    addRow(*fp, {QStringLiteral("Codigo"), 2, QStringLiteral("Nombre"), QStringLiteral("Recibo")});

    auto c = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli2"));
    // The lookup field takes Nombre from the dataset named fpago, matching that dataset's Codigo
    // to this row's Fpago. setLookupSource names it "FPAGO", so the names match without regard to
    // case.
    c->addField(FieldDef::lookup(QStringLiteral("nomfp"), FieldType::Text, 35, QStringLiteral("fpago"),
                                 QStringLiteral("Codigo"), QStringLiteral("Fpago"), QStringLiteral("Nombre")));
    c->addField(FieldDef::calculated(QStringLiteral("doble"), FieldType::Number));
    c->addField(FieldDef::calculated(QStringLiteral("triple"), FieldType::Number));
    c->setLookupSource(QStringLiteral("FPAGO"), fp.get());
    int calcs = 0;
    c->onCalcFields = [&](Dataset &ds) {
        ++calcs;
        // Each item in its own guard: an empty operand fails only its item.
        calcItem([&] { ds[QStringLiteral("doble")].setAsFloat(ds[QStringLiteral("Saldo")].asFloatStrict() * 2); });
        calcItem([&] { ds[QStringLiteral("triple")].setAsFloat(ds[QStringLiteral("Codigo")].asFloatStrict() * 3); });
    };
    c->open();
    // Code 20 has Fpago 1, which shows "Contado". Saldo is empty, so the strict read fails inside
    // the guard and leaves doble null while triple still reads 60.
    c->findKey(20);
    EXPECT_EQ(c->fieldByName(QStringLiteral("nomfp")).asString(), QStringLiteral("Contado"));
    EXPECT_TRUE(c->fieldByName(QStringLiteral("doble")).isNull());  // Saldo empty
    EXPECT_EQ(c->fieldByName(QStringLiteral("triple")).asFloat(), 60.0);
    c->edit();
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(1.25);
    c->fieldByName(QStringLiteral("Fpago")).setAsInteger(2);
    // Field changes made in edit are seen by the next read: 1.25 × 2 and form 2.
    EXPECT_EQ(c->fieldByName(QStringLiteral("doble")).asFloat(), 2.5);
    EXPECT_EQ(c->fieldByName(QStringLiteral("nomfp")).asString(), QStringLiteral("Recibo"));
    c->post();
    EXPECT_GT(calcs, 0);
    // Calculated and lookup fields refuse writes outside the calc event.
    c->edit();
    EXPECT_THROW(c->fieldByName(QStringLiteral("doble")).setAsFloat(1), EngineError);
    EXPECT_THROW(c->fieldByName(QStringLiteral("nomfp")).setAsString(QStringLiteral("x")), EngineError);
    c->cancel();
    // Rows visited for a grid get their own calculated values.
    QStringList shown;
    // visitRows is 0-based: rows 0 to 2 are codes 10, 20 and 30, tripled. The cursor returns to
    // code 20 afterwards.
    c->visitRows(0, 3, [&](int) { shown << c->fieldByName(QStringLiteral("triple")).displayText(); });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90")}));
    EXPECT_EQ(c->fieldByName(QStringLiteral("Codigo")).asInteger(), 20);
}

TEST_F(TableTest, DisplayAndEditMasks)
{
    struct Case { int no; QString mask; double value; QString text; };
    const Case cases[] = {
        {1, QStringLiteral("#,0.00"), 1234567.891, QStringLiteral("1.234.567,89")},
        {2, QStringLiteral("0.00"), 1234.5, QStringLiteral("1234,50")},
        {3, QStringLiteral("#,0"), 1234.5, QStringLiteral("1.235")},
        {4, QStringLiteral("#,0.00"), -0.005, QStringLiteral("-0,01")},
        {5, QString(), 12.5, QStringLiteral("12,5")},
    };
    cli->findKey(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no);
        // The same Field reference is used through each edit and post, and each new format shows
        // on the value just posted.
        Field &saldo = cli->fieldByName(QStringLiteral("Saldo"));
        saldo.setDisplayFormat(c.mask);
        cli->edit();
        saldo.setAsFloat(c.value);
        cli->post();
        EXPECT_EQ(saldo.displayText(), c.text);
    }
    Field &saldo = cli->fieldByName(QStringLiteral("Saldo"));
    saldo.setEditFormat(QStringLiteral("0.00"));
    // The edit format applies to the last value posted, 12.5.
    EXPECT_EQ(saldo.editText(), QStringLiteral("12,50"));
    cli->edit();
    saldo.setText(QStringLiteral("7,25"));  // typed with a decimal comma
    cli->post();
    EXPECT_EQ(saldo.asFloat(), 7.25);
    // An empty date shows as empty text.
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Alta")).displayText(), QString());
}

TEST_F(TableTest, TransactionRolledBackLeavesNothing)
{
    {
        Transaction tx(cli->database());
        addRow(*cli, {QStringLiteral("Codigo"), 70, QStringLiteral("Nombre"), QStringLiteral("Temporal")});
        cli->findKey(10);
        cli->deleteRecord();
        // Inside the transaction one row is added and one deleted, so the count stays 5.
        EXPECT_EQ(cli->recordCount(), 5);
    }  // not committed
    EXPECT_EQ(cli->recordCount(), 5);
    EXPECT_TRUE(cli->findKey(10));
    EXPECT_FALSE(cli->findKey(70));
    // Leaving the scope without a commit undoes both changes and ends the transaction.
    EXPECT_FALSE(cli->database().inTransaction());

    Transaction tx(cli->database());
    addRow(*cli, {QStringLiteral("Codigo"), 70, QStringLiteral("Nombre"), QStringLiteral("Guardado")});
    tx.commit();
    EXPECT_TRUE(cli->findKey(70));
}

TEST_F(TableTest, FailedPostRollsBackItsWrite)
{
    cli->findKey(10);
    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Cambiado"));
    // failAfterSteps(1) makes the post's write fail with DatabaseError. The dataset stays in edit,
    // and the stored name is unchanged after the cancel.
    cli->database().failAfterSteps(1);
    try {
        cli->post();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), DatabaseError);
    }
    EXPECT_EQ(cli->state(), DatasetState::Edit);
    cli->cancel();
    EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), 10, QStringLiteral("Nombre")).toString(), QStringLiteral("álvarez"));
    cli->post();
}

TEST_F(TableTest, SecondDatasetOnTheSameRowIsRefused)
{
    auto other = table(QStringLiteral("clientes.db"), QStringLiteral("vivien1"));
    other->open();
    cli->findKey(30);
    cli->edit();
    other->findKey(30);
    int asked = 0;
    // The handler is asked once with RecordLocked, and Fail lets the error be thrown to the
    // caller.
    other->onEditError = [&](Dataset &, const EngineError &e) {
        ++asked;
        EXPECT_EQ(e.code(), RecordLocked);
        return ErrorAction::Fail;
    };
    try {
        other->edit();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), RecordLocked);
    }
    EXPECT_EQ(asked, 1);
    // Deleting the locked row is refused as well.
    EXPECT_THROW(other->deleteRecord(), EngineError);
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Zurita"));
    cli->post();
    other->edit();  // free again, and re-read under the lock
    EXPECT_EQ(other->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Zurita"));
    other->cancel();
}

TEST_F(TableTest, NotificationsAreHeldWhileControlsAreDisabled)
{
    QSignalSpy data(cli.get(), &Dataset::dataChanged);
    QSignalSpy scroll(cli.get(), &Dataset::scrolled);
    QSignalSpy state(cli.get(), &Dataset::stateChanged);
    QSignalSpy field(cli.get(), &Dataset::fieldChanged);
    cli->first();
    cli->next();
    // first and next give one scroll each.
    EXPECT_EQ(scroll.count(), 2);
    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Otro"));
    EXPECT_EQ(field.count(), 1);
    cli->post();
    // Entering edit and posting give one state change each.
    EXPECT_EQ(state.count(), 2);
    const int dataBefore = data.count();

    cli->disableControls();
    // disableControls nests: after two calls the first enable still holds notifications. The
    // second enable sends a single dataChanged, and the held scrolls are never sent.
    cli->disableControls();
    cli->first();
    while (!cli->eof())
        cli->next();
    cli->enableControls();
    EXPECT_EQ(data.count(), dataBefore);  // still disabled once
    cli->enableControls();
    EXPECT_EQ(data.count(), dataBefore + 1);
    EXPECT_EQ(scroll.count(), 2);
}

TEST_F(TableTest, RefreshKeepsTheCurrentRecordAndFiresItsEvents)
{
    QStringList events;
    cli->beforeRefresh = [&](Dataset &) { events << QStringLiteral("before"); };
    cli->afterRefresh = [&](Dataset &ds) {
        events << QStringLiteral("after:") + ds.fieldByName(QStringLiteral("Nombre")).asString();
    };
    cli->findKey(40);
    // The row is changed through the database, behind the cursor; refresh rereads it and stays on
    // code 40.
    cli->database().execute(QStringLiteral("UPDATE Clientes SET Nombre = ? WHERE Codigo = ?"),
                            {QStringLiteral("Navas"), 40});
    EXPECT_TRUE(cli->refresh());
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after:Navas")}));
    cli->edit();
    // In edit state refresh returns false and does not reread.
    EXPECT_FALSE(cli->refresh());  // only in browse state
    cli->cancel();
}

TEST_F(TableTest, EmptyTableAndReadOnlyTables)
{
    auto ro = table(QStringLiteral("Clientes.DB"), QStringLiteral("ro"));
    ro->setReadOnly(true);
    ro->open();
    EXPECT_THROW(ro->edit(), EngineError);
    // The read-only dataset refuses both edit and emptyTable, while the writable one empties the
    // same table.
    EXPECT_THROW(ro->emptyTable(), EngineError);
    cli->emptyTable();
    EXPECT_TRUE(cli->isEmpty());
    EXPECT_EQ(cli->recordCount(), 0);
}

TEST_F(TableTest, GridPagesNearBothEndsAndTupleRanges)
{
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("inciden"));
    inc->open();
    for (int codigo : {10, 20, 30})
        for (int i = 0; i < 40; ++i)
            addRow(*inc, {QStringLiteral("Codigo"), codigo, QStringLiteral("Texto"), QStringLiteral("t%1").arg(i)});
    ASSERT_EQ(inc->recordCount(), 120);
    struct Case { int no; int first; int count; int expectFirstAuto; int visited; };
    // first is 0-based, so Auto is first + 1. Case 4 asks for 10 rows from 117 but visits only 3.
    // Case 5 starts past the end and visits none.
    const Case cases[] = {{1, 0, 5, 1, 5}, {2, 58, 4, 59, 4}, {3, 61, 4, 62, 4}, {4, 117, 10, 118, 3}, {5, 120, 5, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no);
        QList<int> autos;
        EXPECT_EQ(inc->visitRows(c.first, c.count, [&](int) { autos << inc->fieldByName(QStringLiteral("Auto")).asInteger(); }),
                  c.visited);
        if (c.visited) {
            EXPECT_EQ(autos.first(), c.expectFirstAuto);
            for (int i = 1; i < autos.size(); ++i)
                EXPECT_EQ(autos.at(i), autos.at(i - 1) + 1);
        }
    }
    // setRecNo is 1-based; row 100 is Auto 100.
    inc->setRecNo(100);
    EXPECT_EQ(inc->fieldByName(QStringLiteral("Auto")).asInteger(), 100);
    EXPECT_EQ(inc->recNo(), 100);

    // One leading field of a two-field key, then a tuple range over both.
    inc->setRange(20, 20);
    EXPECT_EQ(inc->recordCount(), 40);
    // The bounds compare as pairs: (10,39) to (20,42) holds Auto 39 and 40 from code 10 and 41 and
    // 42 from code 20.
    inc->setRange(QVariantList{10, 39}, QVariantList{20, 42});
    EXPECT_EQ(codes(*inc, QStringLiteral("Auto")), (QList<int>{39, 40, 41, 42}));
    inc->cancelRange();
    EXPECT_EQ(inc->recordCount(), 120);
}

TEST_F(TableTest, PersistentFieldSettingsBeforeOpenAndAcrossReopen)
{
    auto c = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli3"));
    // The format, label and default are attached before open and apply to the opened fields.
    c->addField(FieldDef::number(QStringLiteral("saldo")).formats(QStringLiteral("#,0.000"), QStringLiteral("0.000"))
                    .label(QStringLiteral("Saldo actual")));
    c->addField(FieldDef::text(QStringLiteral("Nombre"), 35).defaultsTo(QStringLiteral("SIN NOMBRE")));
    c->open();
    c->findKey(10);
    c->edit();
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(1234.5);
    c->post();
    EXPECT_EQ(c->fieldByName(QStringLiteral("Saldo")).displayText(), QStringLiteral("1.234,500"));
    EXPECT_EQ(c->fieldByName(QStringLiteral("Saldo")).displayLabel(), QStringLiteral("Saldo actual"));
    EXPECT_EQ(c->fieldByName(QStringLiteral("Saldo")).type(), FieldType::Number);
    c->append();
    EXPECT_EQ(c->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("SIN NOMBRE"));
    c->cancel();

    // The format is changed on the open field, and it survives the close and reopen. "#,0." rounds
    // 1234.5 to "1.235".
    c->fieldByName(QStringLiteral("Saldo")).setDisplayFormat(QStringLiteral("#,0."));
    c->close();
    c->open();
    c->findKey(10);
    EXPECT_EQ(c->fieldByName(QStringLiteral("Saldo")).displayText(), QStringLiteral("1.235"));
}

TEST_F(TableTest, DetailOrMasterFreedFirst)
{
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("inciden"));
    inc->setIndexFieldNames(QStringLiteral("Codigo"));
    inc->setMasterSource(cli.get(), QStringLiteral("Codigo"));
    inc->open();
    // After the detail is freed, next on the master must not touch it.
    inc.reset();  // the master must forget it
    EXPECT_FALSE(cli->hasDetailEditing());
    cli->next();

    auto master = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli4"));
    master->open();
    auto detail = table(QStringLiteral("cincidencias.DB"), QStringLiteral("inciden2"));
    detail->setIndexFieldNames(QStringLiteral("Codigo"));
    detail->setMasterSource(master.get(), QStringLiteral("Codigo"));
    detail->open();
    // Freeing the master clears the detail's masterSource, and the detail still moves.
    master.reset();
    EXPECT_EQ(detail->masterSource(), nullptr);
    detail->first();
}

namespace {

// Statements SQLite runs on a connection, with their bound values written in.
struct StatementLog {
    explicit StatementLog(sqlite3 *db) : m_db(db)
    {
        // Every statement the connection runs is passed to traced with this log as its context.
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementLog::traced, this);
    }
    // The trace is removed on destruction, so the callback never runs on a freed log. The log must
    // be destroyed before the connection is closed.
    ~StatementLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    static int traced(unsigned, void *self, void *stmt, void *)
    {
        // The expanded text has the bound values written in. It may be null, and it must be freed
        // with sqlite3_free.
        if (char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt))) {
            static_cast<StatementLog *>(self)->sql << QString::fromUtf8(sql);
            sqlite3_free(sql);
        }
        return 0;
    }
    // SQLite's plan of a statement, one line per step.
    QStringList plan(const QString &statement) const
    {
        QStringList lines;
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = (QStringLiteral("EXPLAIN QUERY PLAN ") + statement).toUtf8();
        // A prepare failure comes back as a single "error:" line instead of a plan.
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        while (sqlite3_step(stmt) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
        sqlite3_finalize(stmt);
        return lines;
    }
    sqlite3 *m_db;
    QStringList sql;
};

} // namespace

// Ranges with different start and end keys are read through the index as
// one plain range (never an OR of index scans or a full scan), and still
// hold exactly the keys between their bounds.
TEST_F(TableTest, RangesWithDifferentBoundsUseThePlainIndexRange)
{
    {
        Transaction tr(*db);
        // Codes 1001 to 1300 are added. Every seventh gets a null Nombre, and the others get a
        // name starting with the character at k % 9 of the string.
        for (int k = 1001; k <= 1300; ++k)
            db->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre) VALUES(?, ?)"),
                        {k, k % 7 == 0 ? QVariant() : QVariant(QStringLiteral("%1nombre %2").arg(QChar(u"aÁbBcÇdeé"[k % 9])).arg(k))});
        for (int codigo : {10, 20, 30})
            for (int i = 0; i < 40; ++i)
                db->execute(QStringLiteral("INSERT INTO cincidencias(Codigo, Auto, Texto) VALUES(?, ?, 't')"),
                            {codigo, codigo * 100 + i});
        tr.commit();
    }
    auto cli = table(QStringLiteral("Clientes.DB"), QStringLiteral("rangos"));
    cli->open();
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("rangosinc"));
    inc->open();
    struct Case {
        int no;
        Table *t;
        QString index;
        QVariantList start, end;
        int expected;
        QString planned;   // what the count's plan must name
    };
    // Case 1 holds 1050 to 1149, 100 codes. Case 2 has only 1001–1003 above 995, because the
    // fixture's codes stop at 50. Case 4 is (10,1039) plus (20,2000–2002), 4 rows. Case 5 is
    // 2005–2010 under code 20, 6 rows.
    const Case cases[] = {
        {1, cli.get(), QString(), {1050}, {1149}, 100, QStringLiteral("(Codigo>? AND Codigo<?)")},
        {2, cli.get(), QString(), {995}, {1003}, 3, QStringLiteral("(Codigo>? AND Codigo<?)")},
        // Case- and accent-insensitive name index: "b" to "c" holds b, B, c, Ç names.
        {3, cli.get(), QStringLiteral("inombre"), {QStringLiteral("b")}, {QStringLiteral("cz")}, 0,
         QStringLiteral("Clientes$inombre")},
        {4, inc.get(), QString(), {10, 1039}, {20, 2002}, 4, QStringLiteral("Codigo>? AND Codigo<?")},
        {5, inc.get(), QString(), {20, 2005}, {20, 2010}, 6, QStringLiteral("Codigo=? AND Auto>? AND Auto<?")},
    };
    int bc = 0;
    // Positions 2 to 5 of the string are b, B, c and Ç. Only rows with a name are counted, and
    // this count replaces case 3's 0.
    for (int k = 1001; k <= 1300; ++k)
        if (k % 7 != 0 && (k % 9 >= 2 && k % 9 <= 5))
            ++bc;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no);
        c.t->setIndexName(c.index);
        c.t->setRange(c.start, c.end);
        // The log starts after setRange, so it captures only what recordCount runs. The last
        // COUNT(*) statement seen is the one planned.
        StatementLog log(db->handle());
        const int count = c.t->recordCount();
        EXPECT_EQ(count, c.no == 3 ? bc : c.expected);
        QString counting;
        for (const QString &sql : log.sql)
            if (sql.contains(QLatin1String("COUNT(*)")))
                counting = sql;
        ASSERT_FALSE(counting.isEmpty()) << log.sql.join('\n').toStdString();
        const QStringList plan = log.plan(counting);
        const QString joined = plan.join(QLatin1String(" | "));
        // A plan starting with SEARCH reads through an index; SCAN would read the whole table.
        EXPECT_TRUE(joined.startsWith(QLatin1String("SEARCH"))) << joined.toStdString();
        EXPECT_TRUE(joined.contains(c.planned)) << joined.toStdString();
        EXPECT_FALSE(joined.contains(QLatin1String("MULTI-INDEX OR"))) << joined.toStdString();
        // And the keys seen are exactly the ones between the bounds.
        int seen = 0;
        // Walking the range must reach exactly as many rows as the count returned.
        for (c.t->first(); !c.t->eof(); c.t->next())
            ++seen;
        EXPECT_EQ(seen, count);
        c.t->cancelRange();
    }
}

// A walk that reads only stored fields (a report, the accounting link) pays
// nothing for calculated and lookup fields, and with controls disabled no
// detail is re-ranged; what is read is still the walked record's own value.
TEST_F(TableTest, WalkComputesOnlyWhatItReads)
{
    auto fp = table(QStringLiteral("fpago.DB"), QStringLiteral("fpago"));
    fp->open();
    addRow(*fp, {QStringLiteral("Codigo"), 1, QStringLiteral("Nombre"), QStringLiteral("Contado")});
    addRow(*fp, {QStringLiteral("Codigo"), 2, QStringLiteral("Nombre"), QStringLiteral("Recibo")});
    auto c = table(QStringLiteral("Clientes.DB"), QStringLiteral("paseo"));
    c->addField(FieldDef::lookup(QStringLiteral("nomfp"), FieldType::Text, 35, QStringLiteral("fpago"),
                                 QStringLiteral("Codigo"), QStringLiteral("Fpago"), QStringLiteral("Nombre")));
    c->addField(FieldDef::calculated(QStringLiteral("triple"), FieldType::Number));
    c->setLookupSource(QStringLiteral("fpago"), fp.get());
    int calcs = 0;
    c->onCalcFields = [&](Dataset &ds) {
        ++calcs;
        ds[QStringLiteral("triple")].setAsFloat(ds[QStringLiteral("Codigo")].asFloat() * 3);
    };
    c->open();
    auto inc = table(QStringLiteral("cincidencias.DB"), QStringLiteral("incpaseo"));
    inc->setMasterSource(c.get(), QStringLiteral("Codigo"));
    inc->open();
    int reranged = 0;
    QObject::connect(inc.get(), &Dataset::dataChanged, [&] { ++reranged; });

    // With controls disabled the first walk reads only Codigo, 10 + 20 + 30 + 40 + 50 = 150. It
    // causes no calculation and no detail update.
    c->disableControls();
    double sum = 0;
    for (c->first(); !c->eof(); c->next())
        sum += c->fieldByName(QStringLiteral("Codigo")).asFloat();
    EXPECT_EQ(sum, 150.0);
    EXPECT_EQ(calcs, 0);
    EXPECT_EQ(reranged, 0);
    QStringList read;
    // Reading a calculated or a lookup field costs one calculation per row, five in all. Forms
    // alternate 2 and 1, which gives Recibo and Contado.
    for (c->first(); !c->eof(); c->next())
        read << c->fieldByName(QStringLiteral("nomfp")).asString() + c->fieldByName(QStringLiteral("triple")).asString();
    EXPECT_EQ(read, (QStringList{QStringLiteral("Recibo30"), QStringLiteral("Contado60"), QStringLiteral("Recibo90"),
                                 QStringLiteral("Contado120"), QStringLiteral("Recibo150")}));
    EXPECT_EQ(calcs, 5);
    c->enableControls();
    EXPECT_EQ(reranged, 1);  // once, on the record the walk ended on
}

// Typing into a record being inserted or edited costs no calculation and no
// lookup: they run when a calculated or lookup field is read, on the values
// typed so far, and a post that stores a computed value computes it once.
TEST_F(TableTest, EditingComputesWhenRead)
{
    auto fp = table(QStringLiteral("fpago.DB"), QStringLiteral("fpago"));
    fp->open();
    addRow(*fp, {QStringLiteral("Codigo"), 1, QStringLiteral("Nombre"), QStringLiteral("Contado")});
    addRow(*fp, {QStringLiteral("Codigo"), 2, QStringLiteral("Nombre"), QStringLiteral("Recibo")});
    auto c = table(QStringLiteral("Clientes.DB"), QStringLiteral("tecleo"));
    c->addField(FieldDef::lookup(QStringLiteral("nomfp"), FieldType::Text, 35, QStringLiteral("fpago"),
                                 QStringLiteral("Codigo"), QStringLiteral("Fpago"), QStringLiteral("Nombre")));
    c->addField(FieldDef::calculated(QStringLiteral("doble"), FieldType::Number));
    c->setLookupSource(QStringLiteral("fpago"), fp.get());
    int calcs = 0;
    c->onCalcFields = [&](Dataset &ds) {
        ++calcs;
        calcItem([&] { ds[QStringLiteral("doble")].setAsFloat(ds[QStringLiteral("Saldo")].asFloatStrict() * 2); });
    };
    // What the post stores is computed from the typed values.
    c->beforePost = [](Dataset &ds) {
        ds[QStringLiteral("Nombre")].setAsString(ds[QStringLiteral("nomfp")].asString() + QLatin1Char(' ')
                                                 + ds[QStringLiteral("doble")].asString());
    };
    c->open();
    // open computes for the record it lands on, so the counter starts over here.
    calcs = 0;

    c->append();
    c->fieldByName(QStringLiteral("Codigo")).setAsInteger(70);
    for (double saldo : {1.0, 2.5, 1.5})
        c->fieldByName(QStringLiteral("Saldo")).setAsFloat(saldo);
    c->fieldByName(QStringLiteral("Fpago")).setAsInteger(1);
    c->fieldByName(QStringLiteral("Fpago")).setAsInteger(2);
    EXPECT_EQ(calcs, 0);
    // The lookup is made at the read: a name changed since the assignment shows.
    fp->locate(QStringLiteral("Codigo"), 2);
    fp->edit();
    fp->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Giro"));
    fp->post();
    EXPECT_EQ(c->fieldByName(QStringLiteral("nomfp")).asString(), QStringLiteral("Giro"));
    EXPECT_EQ(c->fieldByName(QStringLiteral("doble")).asFloat(), 3.0);
    EXPECT_EQ(calcs, 1);
    // A read after another assignment sees it.
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(4);
    EXPECT_EQ(calcs, 1);
    EXPECT_EQ(c->fieldByName(QStringLiteral("doble")).asFloat(), 8.0);
    EXPECT_EQ(calcs, 2);
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(4.5);
    // The post computes once for what beforePost reads, giving 4.5 × 2 = 9.
    c->post();
    EXPECT_EQ(calcs, 3);  // once, for what the post stores

    auto otra = table(QStringLiteral("Clientes.DB"), QStringLiteral("otra"));
    otra->open();
    ASSERT_TRUE(otra->locate(QStringLiteral("Codigo"), 70));
    EXPECT_EQ(otra->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Giro 9"));
    EXPECT_EQ(otra->fieldByName(QStringLiteral("Saldo")).asFloat(), 4.5);

    // The same while editing a stored record.
    c->edit();
    calcs = 0;
    // In edit of a stored row the count stays 0 until the reads. The post then computes once more,
    // and the stored name becomes "Contado 12".
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(5);
    c->fieldByName(QStringLiteral("Fpago")).setAsInteger(1);
    EXPECT_EQ(calcs, 0);
    EXPECT_EQ(c->fieldByName(QStringLiteral("nomfp")).asString(), QStringLiteral("Contado"));
    EXPECT_EQ(c->fieldByName(QStringLiteral("doble")).asFloat(), 10.0);
    EXPECT_EQ(calcs, 1);
    c->fieldByName(QStringLiteral("Saldo")).setAsFloat(6);
    c->post();
    EXPECT_EQ(calcs, 2);
    otra->refresh();
    EXPECT_EQ(otra->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Contado 12"));
    EXPECT_EQ(otra->fieldByName(QStringLiteral("Saldo")).asFloat(), 6.0);
}

namespace {

// A close never stores what no one posted: a refused save left in edit or
// insert goes with the close (a program ending frees its datasets so), and
// the row locked by the edit is free again.
TEST_F(TableTest, CloseCancelsAnEditOrInsertNobodyPosted)
{
    const int antes = cli->recordCount();
    cli->append();
    // The new row is never posted, so closing drops it: the count stays the same and code 99 is
    // not found.
    cli->fieldByName(QStringLiteral("Codigo")).setAsFloat(99);
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Sin guardar"));
    cli->close();
    cli->open();
    EXPECT_EQ(cli->recordCount(), antes);
    EXPECT_FALSE(cli->findKey(99));

    ASSERT_TRUE(cli->findKey(10));
    const QString nombre = cli->fieldByName(QStringLiteral("Nombre")).asString();
    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("Cambiado"));
    // Closing in edit drops the change, keeps the stored name and frees the row's lock, so edit
    // works again.
    cli->close();
    cli->open();
    ASSERT_TRUE(cli->findKey(10));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), nombre);
    cli->edit();   // no lock left behind
    cli->cancel();
}

} // namespace

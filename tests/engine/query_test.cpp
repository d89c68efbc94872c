// A query read as a forward cursor: the rows and their types as the dataset
// gives them, running again from the start, and the folder's file free for
// another program's writes once the rows are read or the cursor closed.
#include "enginefixture.h"

#include "engine/engineerror.h"
#include "engine/query.h"

#include <sqlite3.h>

using namespace engine;

class QueryCursorTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        auto cli = table(QStringLiteral("Clientes.DB"));
        cli->open();
        for (int k = 1; k <= 4; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("n%1").arg(k),
                          QStringLiteral("Alta"), QDate(2024, 1, k * 5), QStringLiteral("Saldo"), k * 1.5});
    }

    // True when another connection (another program) can write the file now.
    bool otherCanWrite()
    {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(db->filePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(other, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc == SQLITE_OK;
    }
};

TEST_F(QueryCursorTest, ReadsForwardWithTheDatasetsValues)
{
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Codigo, Nombre, Alta, Saldo, Codigo * 2 as doble, Saldo / 3 as tercio, "
                            "null as nada from Clientes where Codigo >= :desde order by Codigo desc"));
    q.setParam(QStringLiteral("desde"), 2);
    std::unique_ptr<QueryCursor> c = q.openCursor();
    EXPECT_EQ(c->fieldNames(), (QStringList{"Codigo", "Nombre", "Alta", "Saldo", "doble", "tercio", "nada"}));
    EXPECT_EQ(c->fieldIndex(QStringLiteral("NOMBRE")), 1);
    EXPECT_EQ(c->fieldIndex(QStringLiteral("otro")), -1);

    // The same values, of the same types, as the query opened as a dataset.
    q.open();
    int filas = 0;
    for (q.first(); !q.eof(); q.next(), c->next(), ++filas) {
        ASSERT_FALSE(c->eof());
        for (int i = 0; i < 6; ++i) {
            const QVariant a = c->value(i);
            const QVariant b = q.fields().at(i)->value();
            EXPECT_EQ(a, b) << "row " << filas << " column " << i;
            EXPECT_EQ(a.typeId(), b.typeId()) << "row " << filas << " column " << i;
        }
        EXPECT_TRUE(c->value(6).isNull());
    }
    q.close();
    EXPECT_EQ(filas, 3);
    EXPECT_TRUE(c->eof());
    EXPECT_FALSE(c->next());
    EXPECT_TRUE(c->value(0).isNull());

    // Again from the start.
    c->rewind();
    ASSERT_FALSE(c->eof());
    EXPECT_EQ(c->value(0).toInt(), 4);
}

TEST_F(QueryCursorTest, LetsGoOfTheFileAtTheEndOrWhenClosed)
{
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Codigo from Clientes order by Codigo"));
    std::unique_ptr<QueryCursor> c = q.openCursor();
    ASSERT_FALSE(c->eof());
    EXPECT_FALSE(otherCanWrite());   // rows still to read: the file is shared-locked
    while (c->next()) {
    }
    EXPECT_TRUE(otherCanWrite());

    c->rewind();
    EXPECT_EQ(c->value(0).toInt(), 1);
    EXPECT_FALSE(otherCanWrite());
    c->close();
    EXPECT_TRUE(c->eof());
    EXPECT_TRUE(otherCanWrite());
}

TEST_F(QueryCursorTest, RefusesWhatAQueryRefuses)
{
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("delete from Clientes"));
    EXPECT_THROW(q.openCursor(), EngineError);
    q.setSql(QStringLiteral("select * from Clientes where Codigo = :falta"));
    EXPECT_THROW(q.openCursor(), EngineError);
    q.setSql(QStringLiteral("select * from nohay"));
    EXPECT_THROW(q.openCursor(), EngineError);
    q.setSql(QStringLiteral("select * from Clientes where Codigo > 10"));
    EXPECT_TRUE(q.openCursor()->eof());
}

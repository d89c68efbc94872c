// A query read as a forward cursor: the rows and their types as the dataset
// gives them, running again from the start, and the folder's file free for
// another program's writes once the rows are read or the cursor closed.
#include "enginefixture.h"

#include "engine/engineerror.h"
#include "engine/query.h"

#include <QDir>
#include <QFile>

#include <functional>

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

// Kept rows: once drained, the rest of the rows come from a temporary file,
// the same values of the same types as from the statement, the folder's file
// free for another program at once, and the kept file gone on close and with
// the cursor.
TEST_F(QueryCursorTest, DrainedRowsComeFromAFileAndTheFolderIsFree)
{
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Codigo, Nombre, Alta, Saldo, Codigo * 2 as doble, Saldo / 3 as tercio, "
                            "null as nada from Clientes order by Codigo"));
    const auto filas = [](QueryCursor &c) {
        QList<QVariantList> todas;
        for (; !c.eof(); c.next()) {
            QVariantList f;
            for (int i = 0; i < c.fieldNames().size(); ++i)
                f << c.value(i);
            todas << f;
        }
        return todas;
    };
    const auto tipos = [](const QList<QVariantList> &todas) {
        QList<QList<int>> t;
        for (const QVariantList &f : todas) {
            QList<int> ids;
            for (const QVariant &v : f)
                ids << v.typeId();
            t << ids;
        }
        return t;
    };
    const QList<QVariantList> directas = filas(*q.openCursor());
    ASSERT_EQ(directas.size(), 4);

    const QString temporal = path(QStringLiteral("tmp"));
    QDir().mkpath(temporal);
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(temporal);
    const QString fichero = c->keptFile();
    EXPECT_TRUE(fichero.startsWith(temporal + QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(fichero));
    ASSERT_TRUE(c->next());
    EXPECT_FALSE(otherCanWrite());
    c->drain();
    EXPECT_TRUE(c->drained());
    EXPECT_TRUE(otherCanWrite());
    // Still on the second row, and on from there.
    EXPECT_EQ(c->value(0).toInt(), 2);

    // What another program writes now is not seen: the rows are the first
    // pass's, again after a rewind.
    {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(db->filePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(other, "update Clientes set Saldo = Saldo + 100", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    QList<QVariantList> leidas = {directas.at(0)};
    leidas << filas(*c);
    EXPECT_EQ(leidas, directas);
    EXPECT_EQ(tipos(leidas), tipos(directas));
    c->rewind();
    EXPECT_TRUE(otherCanWrite());
    const QList<QVariantList> otravez = filas(*c);
    EXPECT_EQ(otravez, directas);
    EXPECT_EQ(tipos(otravez), tipos(directas));

    // Closed: the file goes; a rewind runs the query again into a new one.
    c->close();
    EXPECT_FALSE(QFile::exists(fichero));
    c->rewind();
    EXPECT_EQ(c->value(3).toDouble(), 101.5);
    const QString nuevo = c->keptFile();
    EXPECT_TRUE(QFile::exists(nuevo));
    c.reset();
    EXPECT_FALSE(QFile::exists(nuevo));
    EXPECT_TRUE(QDir(temporal).isEmpty());
}

// Read to its end, a cursor that keeps its rows has them all in its file:
// the statement is let go of, and a rewind reads the file.
TEST_F(QueryCursorTest, KeptRowsReadToTheEndAreReadAgainFromTheFile)
{
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Codigo from Clientes order by Codigo"));
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(folder());
    int n = 0;
    for (; !c->eof(); c->next())
        ++n;
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(c->drained());
    EXPECT_TRUE(otherCanWrite());
    c->rewind();
    EXPECT_TRUE(otherCanWrite());
    EXPECT_EQ(c->value(0).toInt(), 1);

    // An empty result keeps an empty file.
    q.setSql(QStringLiteral("select Codigo from Clientes where Codigo > 10"));
    std::unique_ptr<QueryCursor> vacio = q.openCursor();
    vacio->keepRows(folder());
    vacio->drain();
    EXPECT_TRUE(vacio->eof());
    vacio->rewind();
    EXPECT_TRUE(vacio->eof());
}

// Rows drained a part at a time: the cursor stays on its row and reads on
// through the parts drained ahead of it, the folder stays locked until the
// last part, and every value comes back as the statement gives it, of the
// same type, whatever its column's declared type and the value's storage
// (numbers in a text column, texts in a number column, empty texts, nulls,
// integers too wide, blobs, dates that are no date, expressions).
TEST_F(QueryCursorTest, RowsDrainedInPartsAreTheStatementsOwn)
{
    db->execute(QStringLiteral(
        "create table Tipos (Orden INTEGER, Texto TEXT, Numero NUMERIC, Corto SMALLINT, Entero INTEGER, "
        "Auto AUTOINC, Logico LOGICAL, Dia DATE, Hora TIME, Momento DATETIME, Nota MEMO, Formato FMTMEMO, "
        "Datos BLOB, Imagen GRAPHIC)"));
    db->execute(QStringLiteral(
        "insert into Tipos values "
        "(1, 'ñandú', 12.5, 3, 40, 7, 1, '2024-02-29', '10:11:12.013', '2024-02-29T10:11:12.013', "
        "'línea 1\nlínea 2', 'x', x'00ff10', x'89504e47'), "
        "(2, 3.25, 'doce', '4', 8589934593, 2.75, 2, 'no es fecha', 'ni hora', '', '', 5.5, 'texto', 12), "
        "(3, '', null, null, null, null, 0, null, null, null, null, null, null, null), "
        "(4, 17, '1e3', -1, -8589934593, 0, 'si', '1999-12-31', '23:59:59.999', '1999-12-31T23:59:59.999', "
        "'m', 'f', x'', 'g')"));
    for (int k = 5; k <= 40; ++k)
        db->execute(QStringLiteral("insert into Tipos (Orden, Texto, Numero, Entero, Dia) values "
                                   "(%1, 'fila %1', %1.5, %1, '2024-03-%2')")
                        .arg(k)
                        .arg(1 + k % 28, 2, 10, QLatin1Char('0')));
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select *, Orden * 2 as doble, Numero / 4 as cuarto, Texto || '!' as grito, "
                            "Datos as bytes, null as nada from Tipos order by Orden"));
    const auto fila = [](const QueryCursor &c) {
        QVariantList f;
        for (int i = 0; i < c.fieldNames().size(); ++i)
            f << c.value(i);
        return f;
    };
    const auto tipos = [](const QVariantList &f) {
        QList<int> t;
        for (const QVariant &v : f)
            t << v.typeId();
        return t;
    };
    QList<QVariantList> directas;
    for (std::unique_ptr<QueryCursor> c = q.openCursor(); !c->eof(); c->next())
        directas << fila(*c);
    ASSERT_EQ(directas.size(), 40);

    const QString temporal = path(QStringLiteral("tmp"));
    QDir().mkpath(temporal);
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(temporal);
    QList<QVariantList> leidas = {fila(*c)};
    c->next();
    leidas << fila(*c);
    // Parts of three rows, with two rows read between them: the cursor
    // catches up with the rows drained and then reads from the statement.
    int partes = 0;
    while (c->drain(3)) {
        ++partes;
        EXPECT_FALSE(otherCanWrite());
        EXPECT_FALSE(c->drained());
        for (int k = 0; k < 2 && c->next(); ++k)
            leidas << fila(*c);
    }
    EXPECT_TRUE(c->drained());
    EXPECT_GT(partes, 5);
    EXPECT_TRUE(otherCanWrite());
    while (c->next())
        leidas << fila(*c);
    ASSERT_EQ(leidas.size(), directas.size());
    for (int k = 0; k < directas.size(); ++k) {
        EXPECT_EQ(leidas.at(k), directas.at(k)) << "row " << k;
        EXPECT_EQ(tipos(leidas.at(k)), tipos(directas.at(k))) << "row " << k;
    }
    // And again from the file.
    c->rewind();
    EXPECT_TRUE(otherCanWrite());
    QList<QVariantList> otravez;
    for (; !c->eof(); c->next())
        otravez << fila(*c);
    EXPECT_EQ(otravez, directas);
    for (int k = 0; k < directas.size(); ++k)
        EXPECT_EQ(tipos(otravez.at(k)), tipos(directas.at(k))) << "row " << k;
    // A large text outgrows the parts the file is read back in.
    const QString largo(300000, QLatin1Char('z'));
    db->execute(QStringLiteral("update Tipos set Nota = :nota where Orden = 3"),
                QVariantMap{{QStringLiteral("nota"), largo}});
    c->close();
    c->rewind();
    c->drain();
    c->rewind();
    for (int k = 1; k < 3; ++k)
        c->next();
    EXPECT_EQ(c->value(c->fieldIndex(QStringLiteral("Nota"))).toString(), largo);
    c->next();
    EXPECT_EQ(c->value(0).toInt(), 4);
}

namespace {

// The rows of the table Partes after a row, on each term of its order
// (Grupo, then the rowid), as a cursor read in parts is given them.
QStringList partesdespues(bool nulo)
{
    const QString consulta = QStringLiteral("select Grupo, Nombre, rowid as fila from Partes where Nombre <> 'fuera'"
                                            " and %1 order by Grupo, rowid limit :rows");
    return {consulta.arg(nulo ? QStringLiteral("Grupo is not null") : QStringLiteral("Grupo > :last1")),
            consulta.arg(nulo ? QStringLiteral("Grupo is :last1 and rowid is not null")
                              : QStringLiteral("Grupo is :last1 and rowid > :last2"))};
}

} // namespace

// Rows read in parts after the first drain(): the statement is let go of at
// once, each part is a read of its own over the rows after the last row's
// key, the folder free between the parts. The table has no change counter
// of the engine's: another program's write between two parts (an update,
// a row added before the last row read and one after it) has the rows read
// again at the next part from the first, in parts, as the query gives them
// then, each once, the cursor back on the first; a second write does the
// same. A third has the parts go on after the last row read, as they find
// the rows (a row moved meanwhile to after it comes twice), the cursor
// back on the first row once more and saying that the rows would not
// stand still; a fourth changes nothing more. The folder is free after
// every part.
TEST_F(QueryCursorTest, RowsReadInPartsAfterTheLastRowsKey)
{
    db->execute(QStringLiteral("create table Partes (Grupo INTEGER, Nombre TEXT)"));
    // Groups with ties, nulls first, out of the order they are written in.
    for (int k = 1; k <= 20; ++k)
        db->execute(QStringLiteral("insert into Partes values (%1, 'n%2')")
                        .arg(k % 4 == 0 ? QStringLiteral("null") : QString::number(k % 3))
                        .arg(k));
    db->execute(QStringLiteral("insert into Partes values (1, 'fuera')"));
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Grupo, Nombre, rowid as fila from Partes where Nombre <> 'fuera' "
                            "order by Grupo, rowid"));
    QStringList directas;
    for (std::unique_ptr<QueryCursor> c = q.openCursor(); !c->eof(); c->next())
        directas << c->value(1).toString();
    ASSERT_EQ(directas.size(), 20);

    const QString temporal = path(QStringLiteral("tmp"));
    QDir().mkpath(temporal);
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(temporal);
    c->readOnInParts({0, 2}, partesdespues(false), partesdespues(true));
    QStringList leidas = {c->value(1).toString()};
    for (int k = 0; k < 6; ++k) {
        c->next();
        leidas << c->value(1).toString();
    }
    EXPECT_FALSE(otherCanWrite());
    // The first call only lets go of the statement.
    EXPECT_TRUE(c->drain(0));
    EXPECT_TRUE(otherCanWrite());
    EXPECT_TRUE(c->drain(4));
    EXPECT_TRUE(otherCanWrite());
    // Another program writes between two parts: every name marked, a row
    // before the last one read and one after it.
    {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(db->filePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(other, "begin immediate; update Partes set Nombre = Nombre || '*' "
                                      "where Nombre <> 'fuera'; insert into Partes values (null, 'antes'); "
                                      "insert into Partes values (9, 'despues'); commit;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    EXPECT_EQ(c->rereads(), 0);
    // The next part begins again from the first row, in parts as at first.
    EXPECT_TRUE(c->drain(3));
    EXPECT_EQ(c->rereads(), 1);
    EXPECT_FALSE(c->drained());
    EXPECT_TRUE(otherCanWrite());
    EXPECT_EQ(c->value(1).toString(), QStringLiteral("n4*"));
    // Another write while those parts go on: the rows again from the
    // first, in parts.
    const auto escribe = [&](const char *sql) {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(db->filePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    };
    escribe("insert into Partes values (2, 'luego')");
    EXPECT_TRUE(c->drain(3));
    EXPECT_EQ(c->rereads(), 2);
    EXPECT_FALSE(c->drained());
    EXPECT_FALSE(c->unsettled());
    EXPECT_TRUE(otherCanWrite());
    EXPECT_EQ(c->value(1).toString(), QStringLiteral("n4*"));
    QStringList esperadas;
    for (std::unique_ptr<QueryCursor> d = q.openCursor(); !d->eof(); d->next())
        esperadas << d->value(1).toString();
    ASSERT_EQ(esperadas.size(), 23);
    EXPECT_EQ(esperadas.first(), QStringLiteral("n4*"));
    EXPECT_TRUE(esperadas.contains(QStringLiteral("luego")));
    // A third write: the first row (read already) to after every row, and
    // a row after every row. The parts go on after the third row.
    escribe("begin immediate; update Partes set Grupo = 9 where Nombre = 'n4*'; "
            "insert into Partes values (9, 'final'); commit;");
    EXPECT_TRUE(c->drain(3));
    EXPECT_EQ(c->rereads(), 3);
    EXPECT_TRUE(c->unsettled());
    EXPECT_TRUE(otherCanWrite());
    EXPECT_EQ(c->value(1).toString(), QStringLiteral("n4*"));
    // A fourth: nothing begins again.
    escribe("insert into Partes values (9, 'ultima')");
    int partes = 0;
    while (c->drain(3)) {
        EXPECT_TRUE(otherCanWrite());
        ASSERT_LT(++partes, 20);
    }
    EXPECT_EQ(c->rereads(), 3);
    EXPECT_TRUE(c->drained());
    EXPECT_TRUE(otherCanWrite());
    // The three rows read before the third write, then the rows after the
    // third one's key as they are now.
    QStringList mezcladas = esperadas.mid(0, 3);
    const qint64 tercera = db->scalar(QStringLiteral("select rowid from Partes where Nombre = 'n12*'")).toLongLong();
    Query resto;
    resto.setDatabaseName(folder());
    resto.setSql(QStringLiteral("select Nombre from Partes where Nombre <> 'fuera' and "
                                "(Grupo is not null or rowid > :fila) order by Grupo, rowid"));
    resto.setParam(QStringLiteral("fila"), tercera);
    for (std::unique_ptr<QueryCursor> d = resto.openCursor(); !d->eof(); d->next())
        mezcladas << d->value(0).toString();
    EXPECT_EQ(mezcladas.count(QStringLiteral("n4*")), 2);
    EXPECT_EQ(mezcladas.last(), QStringLiteral("ultima"));
    leidas.clear();
    for (; !c->eof(); c->next())
        leidas << c->value(1).toString();
    EXPECT_EQ(leidas, mezcladas);
    c->rewind();
    QStringList otravez;
    for (; !c->eof(); c->next())
        otravez << c->value(1).toString();
    EXPECT_EQ(otravez, mezcladas);
    EXPECT_TRUE(c->unsettled());
    // Closed, the cursor reads its rows afresh.
    c->close();
    EXPECT_FALSE(c->unsettled());
}

// A cursor is told how to read on in parts with a query for each term of
// its key, each giving the cursor's columns, and key columns it has.
TEST_F(QueryCursorTest, PartsNeedAQueryForEachTermOfTheKey)
{
    db->execute(QStringLiteral("create table Partes (Grupo INTEGER, Nombre TEXT)"));
    for (int k = 1; k <= 6; ++k)
        db->execute(QStringLiteral("insert into Partes values (%1, 'n%1')").arg(k));
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select Grupo, Nombre, rowid as fila from Partes order by Grupo, rowid"));
    const QString temporal = path(QStringLiteral("tmp"));
    QDir().mkpath(temporal);
    const auto codigo = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EngineError &e) {
            return e.code();
        }
        return 0;
    };
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(temporal);
    // 1: a term without its queries.
    EXPECT_EQ(codigo([&] { c->readOnInParts({0, 2}, partesdespues(false).mid(0, 1), partesdespues(true)); }),
              SqlError);
    // 2: a key column the query does not give.
    EXPECT_EQ(codigo([&] { c->readOnInParts({0, 3}, partesdespues(false), partesdespues(true)); }), SqlError);
    // 3: a part's query that gives other columns fails the part.
    const QString otra = QStringLiteral("select Grupo from Partes where Grupo > :last1 limit :rows");
    c->readOnInParts({0, 2}, {otra, otra}, {otra, otra});
    EXPECT_EQ(codigo([&] { c->drain(2); }), SqlError);
    EXPECT_TRUE(otherCanWrite());
}

namespace {

// Another program's statements on the folder's file, in one transaction
// when they say so.
void otherRuns(const QString &file, const char *sql)
{
    sqlite3 *other = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
}

} // namespace

// A cursor read in parts over tables with the engine's change counters: a
// write between two parts to a table it does not read, or one rolled back,
// leaves the parts going on, the folder free between them; one that moves
// rows in its order (the first row read to after every row, a row not read
// yet to before every row) has the next part begin again from the first
// row: the rows of the query then, each once, the cursor on the first,
// and the folder free between the parts. The same when the first page's
// rows are read ahead, the folder free from then on; rows read ahead past
// the last row are every row, the statement let go of.
TEST_F(QueryCursorTest, PartsReadEveryRowAgainWhenATableTheyReadChanged)
{
    {
        auto cli = table(QStringLiteral("Clientes.DB"));
        cli->open();
        for (int k = 5; k <= 24; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("n%1").arg(k),
                          QStringLiteral("Alta"), QDate(2024, 1, 1).addDays(k * 5), QStringLiteral("Saldo"), 1.0 * k});
    }
    Query q;
    q.setDatabaseName(folder());
    q.setSql(QStringLiteral("select c.Codigo, c.Nombre, c.Alta, c.rowid as fila, f.Nombre as pago from Clientes c "
                            "left join fpago f on f.Codigo = c.Fpago order by c.Alta, c.rowid"));
    const auto despues = [&](bool nulo) {
        const QString consulta =
            QStringLiteral("select c.Codigo, c.Nombre, c.Alta, c.rowid as fila, f.Nombre as pago from Clientes c "
                           "left join fpago f on f.Codigo = c.Fpago where %1 order by c.Alta, c.rowid limit :rows");
        return QStringList{
            consulta.arg(nulo ? QStringLiteral("c.Alta is not null") : QStringLiteral("c.Alta > :last1")),
            consulta.arg(nulo ? QStringLiteral("c.Alta is :last1 and c.rowid is not null")
                              : QStringLiteral("c.Alta is :last1 and c.rowid > :last2"))};
    };
    const auto atonce = [&] {
        QList<int> codigos;
        for (std::unique_ptr<QueryCursor> d = q.openCursor(); !d->eof(); d->next())
            codigos << d->value(0).toInt();
        return codigos;
    };
    const QString temporal = path(QStringLiteral("tmp"));
    QDir().mkpath(temporal);
    // The first page's five rows and a part of four; then the write. With
    // ahead, the first page's rows are read ahead before it is laid out,
    // and the folder is free while it is.
    bool ahead = false;
    const auto reads = [&](const char *write, int *rereads) {
        std::unique_ptr<QueryCursor> c = q.openCursor();
        c->keepRows(temporal);
        c->readOnInParts({2, 3}, despues(false), despues(true));
        if (ahead) {
            c->readAhead(5);
            EXPECT_TRUE(otherCanWrite());
        }
        QList<int> codigos = {c->value(0).toInt()};
        for (int k = 0; k < 4; ++k) {
            c->next();
            codigos << c->value(0).toInt();
        }
        EXPECT_TRUE(c->drain(4));
        EXPECT_TRUE(otherCanWrite());
        otherRuns(db->filePath(), write);
        int partes = 0;
        while (c->drain(3)) {
            EXPECT_TRUE(otherCanWrite());
            EXPECT_LT(++partes, 20);
            if (partes >= 20)
                break;
        }
        EXPECT_TRUE(otherCanWrite());
        *rereads = c->rereads();
        if (c->rereads() > 0) {
            // On the first row of the rows read again.
            codigos.clear();
            EXPECT_FALSE(c->eof());
        } else {
            c->next();
        }
        for (; !c->eof(); c->next())
            codigos << c->value(0).toInt();
        return codigos;
    };

    // The rows the writes below move, as they are first.
    const QVariant alta1 = db->scalar(QStringLiteral("select Alta from Clientes where Codigo = 1"));
    const QVariant alta24 = db->scalar(QStringLiteral("select Alta from Clientes where Codigo = 24"));
    int rereads = -1;
    for (const bool delante : {false, true}) {
        SCOPED_TRACE(delante ? "read ahead" : "drained after the first page");
        ahead = delante;
        db->execute(QStringLiteral("update Clientes set Alta = :alta where Codigo = 1"),
                    QVariantMap{{QStringLiteral("alta"), alta1}});
        db->execute(QStringLiteral("update Clientes set Alta = :alta where Codigo = 24"),
                    QVariantMap{{QStringLiteral("alta"), alta24}});
        db->execute(QStringLiteral("delete from fpago where Codigo = 7"));
        db->execute(QStringLiteral("delete from cincidencias where Codigo = 1 and Auto = 1"));
        const QList<int> before = atonce();
        ASSERT_EQ(before.size(), 24);

        // 1: another table, not read by the query.
        EXPECT_EQ(reads("begin immediate; insert into cincidencias(Codigo, Auto, Texto) values (1, 1, 'x'); commit;",
                        &rereads),
                  before);
        EXPECT_EQ(rereads, 0);
        // 2: a write rolled back.
        EXPECT_EQ(reads("begin immediate; update Clientes set Alta = '2000-01-01'; rollback;", &rereads), before);
        EXPECT_EQ(rereads, 0);
        // 3: the first row to after every row, the last to before every row.
        const QList<int> moved = reads("begin immediate; update Clientes set Alta = '2030-01-01' where Codigo = 1; "
                                       "update Clientes set Alta = '2000-01-01' where Codigo = 24; commit;",
                                       &rereads);
        EXPECT_EQ(rereads, 1);
        EXPECT_EQ(moved, atonce());
        EXPECT_EQ(moved.first(), 24);
        EXPECT_EQ(moved.last(), 1);
        EXPECT_EQ(moved.size(), 24);
        // 4: a table the query reads through its join.
        otherRuns(db->filePath(), "insert into fpago(Codigo, Nombre) values (7, 'CONTADO');");
        EXPECT_EQ(reads("begin immediate; update fpago set Nombre = 'EFECTIVO'; commit;", &rereads), atonce());
        EXPECT_EQ(rereads, 1);
    }
    std::unique_ptr<QueryCursor> c = q.openCursor();
    c->keepRows(temporal);
    c->readOnInParts({2, 3}, despues(false), despues(true));
    c->readAhead(100);
    EXPECT_TRUE(c->drained());
    EXPECT_TRUE(otherCanWrite());
    QList<int> codigos;
    for (; !c->eof(); c->next())
        codigos << c->value(0).toInt();
    EXPECT_EQ(codigos, atonce());
}

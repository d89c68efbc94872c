// Several programs on one data folder: record locks across processes, a
// killed holder, concurrent increments, and the change watch.
#include "enginefixture.h"

#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/recordlock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace engine;

namespace {

// A running child program on the fixture folder.
class Child {
public:
    Child(const QString &folder, const QStringList &args)
    {
        process.setProgram(QStringLiteral(ENGINE_CHILD_PATH));
        process.setArguments(QStringList{folder} + args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NUVRA_ENGINE_CONFIG"), Session::instance().configFile());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Next line of output (empty after timeoutMs without one).
    QString line(int timeoutMs = 30000)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(timeoutMs))
                return QString();
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    bool finish() { return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
                           && process.exitCode() == 0; }
    QProcess process;
};

QString run(const QString &folder, const QStringList &args)
{
    Child c(folder, args);
    const QString out = c.line();
    c.finish();
    return out;
}

} // namespace

class MultiProcessTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        cli = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli"));
        cli->open();
        for (int k = 1; k <= 3; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("fila %1").arg(k),
                          QStringLiteral("Saldo"), 0});
    }
    std::unique_ptr<Table> cli;
};

TEST_F(MultiProcessTest, LockedUntilTheHolderPosts)
{
    Child a(folder(), {QStringLiteral("hold"), QStringLiteral("2")});
    ASSERT_EQ(a.line(), QStringLiteral("locked"));
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("2")}), QStringLiteral("locked-by-other"));
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("3")}), QStringLiteral("edited fila 3"));

    // This process is refused too, through the edit-error event.
    cli->findKey(2);
    int asked = 0;
    cli->onEditError = [&](Dataset &, const EngineError &e) {
        asked += e.code() == RecordLocked;
        return ErrorAction::Fail;
    };
    try {
        cli->edit();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), RecordLocked);
    }
    EXPECT_EQ(asked, 1);

    a.process.write("post\n");
    EXPECT_EQ(a.line(), QStringLiteral("posted"));
    ASSERT_TRUE(a.finish());
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("2")}), QStringLiteral("edited de A"));
    cli->edit();  // re-read under the lock: sees A's post
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("de A"));
    cli->cancel();
}

TEST_F(MultiProcessTest, AnyLockedSeesEveryRowLockAndNothingElse)
{
    // Other programs with the folder open (its shared mark) and a writer's
    // turn are no row's lock.
    RecordLockFile &locks = cli->database().lockFile();
    Child a(folder(), {QStringLiteral("hold"), QStringLiteral("2")});
    ASSERT_EQ(a.line(), QStringLiteral("locked"));
    EXPECT_TRUE(locks.anyLocked());
    a.process.write("post\n");
    EXPECT_EQ(a.line(), QStringLiteral("posted"));
    ASSERT_TRUE(a.finish());
    Child b(folder(), {QStringLiteral("sleep"), QStringLiteral("1")});
    ASSERT_EQ(b.line(), QStringLiteral("locked"));
    EXPECT_TRUE(locks.anyLocked());
    ::kill(pid_t(b.process.processId()), SIGKILL);
    b.process.waitForFinished(5000);
    EXPECT_FALSE(locks.anyLocked());
    {
        Transaction t(cli->database());
        EXPECT_FALSE(locks.anyLocked());
    }
    // This program's own lock counts too.
    cli->findKey(3);
    cli->edit();
    EXPECT_TRUE(locks.anyLocked());
    cli->cancel();
    EXPECT_FALSE(locks.anyLocked());
}

TEST_F(MultiProcessTest, KilledHolderLeavesNoLock)
{
    Child a(folder(), {QStringLiteral("sleep"), QStringLiteral("1")});
    ASSERT_EQ(a.line(), QStringLiteral("locked"));
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("1")}), QStringLiteral("locked-by-other"));
    ::kill(pid_t(a.process.processId()), SIGKILL);
    a.process.waitForFinished(5000);
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("1")}), QStringLiteral("edited fila 1"));
    cli->findKey(1);
    cli->edit();
    cli->cancel();
}

TEST_F(MultiProcessTest, EightProcessesCountExactly)
{
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(std::make_unique<Child>(folder(), QStringList{QStringLiteral("count"), QStringLiteral("200")}));
    for (auto &c : children) {
        // 1,600 durable commits: generous on a slow shared machine.
        EXPECT_EQ(c->line(600000), QStringLiteral("done"));
        EXPECT_TRUE(c->finish());
    }
    cli->refresh();
    cli->findKey(1);
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Saldo")).asFloat(), 1600.0);
}

// Another program deletes the tenant this one stands on: an edit, a delete
// or the check a window makes before acting on the chosen row here is refused and never falls on the tenant that followed, whether or not
// this program wrote something since it read the row (a write makes every
// cursor of the folder read again before it acts).
TEST_F(MultiProcessTest, EditOrDeleteOfARowAnotherProgramDeletedIsRefused)
{
    struct Caso {
        int n;
        int accion;            // here: 0 edit, 1 delete, 2 check the current record
        bool escrituraantes;   // this program wrote something after reading the row
        bool leidoantes;       // a window looked at the table first (is it empty?)
    };
    const Caso casos[] = {{1, 1, false, false}, {2, 1, true, false}, {3, 0, false, false},
                          {4, 0, true, false}, {5, 1, true, true}, {6, 0, true, true},
                          {7, 2, false, false}, {8, 2, true, true}};
    auto otra = table(QStringLiteral("fpago.DB"));
    otra->open();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        ASSERT_TRUE(cli->findKey(2));
        if (c.escrituraantes)
            addRow(*otra, {QStringLiteral("Codigo"), c.n, QStringLiteral("Nombre"), QStringLiteral("forma")});
        EXPECT_EQ(run(folder(), {QStringLiteral("delete"), QStringLiteral("2")}), QStringLiteral("deleted"));
        if (c.escrituraantes)
            addRow(*otra, {QStringLiteral("Codigo"), 10 + c.n, QStringLiteral("Nombre"), QStringLiteral("forma")});
        if (c.leidoantes) {
            EXPECT_FALSE(cli->isEmpty());
            EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 3);
        }
        int avisos = 0;
        const auto conexion = QObject::connect(cli.get(), &Dataset::dataChanged, [&] { ++avisos; });
        try {
            if (c.accion == 1)
                cli->deleteRecord();
            else if (c.accion == 0)
                cli->edit();
            else
                cli->checkCurrentRecord();
            FAIL() << "no error";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), RecordNotFound);
            EXPECT_TRUE(e.message().contains(QStringLiteral("Otro usuario ha borrado el registro de la tabla CLIENTES.")))
                << e.message().toStdString();
        }
        QObject::disconnect(conexion);
        // Nothing changed, and the cursor shows where it now stands.
        EXPECT_EQ(cli->state(), DatasetState::Browse);
        EXPECT_GT(avisos, 0);
        EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 3);
        cli->refresh();
        EXPECT_EQ(cli->recordCount(), 2);
        EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), 3, QStringLiteral("Nombre")).toString(), QStringLiteral("fila 3"));
        EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), 1, QStringLiteral("Nombre")).toString(), QStringLiteral("fila 1"));
        addRow(*cli, {QStringLiteral("Codigo"), 2, QStringLiteral("Nombre"), QStringLiteral("fila 2"),
                      QStringLiteral("Saldo"), 0});
    }
    // Once told, the user acts on the record the cursor now shows.
    ASSERT_TRUE(cli->findKey(2));
    EXPECT_EQ(run(folder(), {QStringLiteral("delete"), QStringLiteral("2")}), QStringLiteral("deleted"));
    EXPECT_THROW(cli->deleteRecord(), EngineError);
    cli->edit();
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), 3);
    cli->cancel();
    // A record chosen again after the refusal is acted on.
    ASSERT_TRUE(cli->findKey(1));
    cli->deleteRecord();
    EXPECT_FALSE(cli->findKey(1));
}

// After a refusal the user has been told of, the re-read that follows takes
// the record it lands on as the one the window shows: the chosen record when
// another program only changed it, else the one that followed it (the new
// last one after the last). The observers are told, and the next edit and
// delete act on that record at once.
TEST_F(MultiProcessTest, AfterARefusalTheRecordLandedOnIsActedOn)
{
    struct Caso {
        int n;
        int elegido;          // the record this program stands on
        QString otro;         // what the other program does to it
        int visto;            // the record the re-read stands on
        QString nombre;       // its name then
    };
    const Caso casos[] = {
        {1, 2, QStringLiteral("delete"), 3, QStringLiteral("fila 3")},
        {2, 3, QStringLiteral("delete"), 2, QStringLiteral("fila 2")},
        {3, 2, QStringLiteral("hold"), 2, QStringLiteral("de A")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        db->execute(QStringLiteral("DELETE FROM Clientes"));
        for (int k = 1; k <= 3; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), QStringLiteral("fila %1").arg(k),
                          QStringLiteral("Saldo"), 0});
        ASSERT_TRUE(cli->findKey(c.elegido));
        if (c.otro == QLatin1String("hold")) {
            Child a(folder(), {c.otro, QString::number(c.elegido)});
            ASSERT_EQ(a.line(), QStringLiteral("locked"));
            a.process.write("post\n");
            EXPECT_EQ(a.line(), QStringLiteral("posted"));
            ASSERT_TRUE(a.finish());
        } else {
            EXPECT_EQ(run(folder(), {c.otro, QString::number(c.elegido)}), QStringLiteral("deleted"));
        }
        int datos = 0, movidos = 0;
        const auto d = QObject::connect(cli.get(), &Dataset::dataChanged, [&] { ++datos; });
        const auto m = QObject::connect(cli.get(), &Dataset::scrolled, [&] { ++movidos; });
        EXPECT_TRUE(cli->refreshAfterRefusal());
        QObject::disconnect(d);
        QObject::disconnect(m);
        EXPECT_GT(datos, 0);
        EXPECT_GT(movidos, 0);
        EXPECT_EQ(cli->recordCount(), c.otro == QLatin1String("delete") ? 2 : 3);
        EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), c.visto);
        EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), c.nombre);
        cli->checkCurrentRecord();
        cli->edit();
        EXPECT_EQ(cli->fieldByName(QStringLiteral("Codigo")).asInteger(), c.visto);
        cli->cancel();
        cli->deleteRecord();
        EXPECT_FALSE(cli->findKey(c.visto));
    }
    // A plain re-read, as the refresher makes unasked, keeps the guard: the
    // next edit is refused rather than falling on the record that followed.
    ASSERT_TRUE(cli->findKey(1));
    EXPECT_EQ(run(folder(), {QStringLiteral("delete"), QStringLiteral("1")}), QStringLiteral("deleted"));
    EXPECT_TRUE(cli->refresh());
    EXPECT_THROW(cli->edit(), EngineError);
    // Not in browse state: nothing is re-read.
    cli->edit();
    EXPECT_FALSE(cli->refreshAfterRefusal());
    EXPECT_EQ(cli->state(), DatasetState::Edit);
    cli->cancel();
}

// Another program deletes the row this one shows, the one with the highest
// id, and adds one: the new row never takes the deleted row's id, so this
// program's edit or delete of the row it showed is refused and the new row
// is left as it was.
TEST_F(MultiProcessTest, ARowAnotherProgramDeletedAndReplacedIsNeverActedOnThroughItsId)
{
    struct Caso {
        const char *nombre;
        const char *alta;   // how the other program adds its row
        int accion;         // here: 0 edit, 1 delete
    };
    const Caso casos[] = {{"cursor, edit", "insert", 0}, {"cursor, delete", "insert", 1},
                          {"SQL, edit", "sql-insert", 0}, {"SQL, delete", "sql-insert", 1}};
    const auto idde = [&](int codigo) {
        return db->scalar(QStringLiteral("SELECT rowid FROM Clientes WHERE Codigo = ?"), {codigo}).toLongLong();
    };
    int mostrado = 3;
    qint64 usado = idde(mostrado);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_EQ(db->scalar(QStringLiteral("SELECT max(rowid) FROM Clientes")).toLongLong(), usado);
        ASSERT_TRUE(cli->findKey(mostrado));
        EXPECT_EQ(run(folder(), {QStringLiteral("delete"), QString::number(mostrado)}), QStringLiteral("deleted"));
        const int nuevo = mostrado + 10;
        EXPECT_EQ(run(folder(), {QLatin1String(c.alta), QString::number(nuevo)}), QStringLiteral("inserted"));
        EXPECT_GT(idde(nuevo), usado);
        try {
            if (c.accion == 0)
                cli->edit();
            else
                cli->deleteRecord();
            FAIL() << "no error";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), RecordNotFound);
            EXPECT_TRUE(e.message().contains(QStringLiteral("Otro usuario ha borrado el registro de la tabla CLIENTES.")))
                << e.message().toStdString();
        }
        EXPECT_EQ(cli->state(), DatasetState::Browse);
        cli->refresh();
        EXPECT_EQ(cli->lookup(QStringLiteral("Codigo"), nuevo, QStringLiteral("Nombre")).toString(), QStringLiteral("de otro"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Clientes")).toInt(), 3);
        mostrado = nuevo;
        usado = idde(nuevo);
    }
}

TEST_F(MultiProcessTest, ChangeWatchSeesAnotherProgramsInsert)
{
    Child b(folder(), {QStringLiteral("watch")});
    ASSERT_EQ(b.line(), QStringLiteral("watching"));
    EXPECT_EQ(run(folder(), {QStringLiteral("insert"), QStringLiteral("9")}), QStringLiteral("inserted"));
    EXPECT_EQ(b.line(), QStringLiteral("changed 4"));
    EXPECT_TRUE(b.finish());

    // And in this process: the callback of the changed table only.
    QStringList fired;
    db->watchTable(QStringLiteral("Clientes.DB"), [&](const QString &t) { fired << t; });
    db->watchTable(QStringLiteral("fpago.DB"), [&](const QString &t) { fired << t; });
    db->checkForChanges();
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(run(folder(), {QStringLiteral("insert"), QStringLiteral("10")}), QStringLiteral("inserted"));
    Session::instance().checkForChanges();
    EXPECT_EQ(fired, QStringList{QStringLiteral("Clientes")});
    db->checkForChanges();
    EXPECT_EQ(fired.size(), 1);
    EXPECT_TRUE(cli->refresh());
    EXPECT_EQ(cli->recordCount(), 5);
}

TEST_F(MultiProcessTest, LockFileCleanUpKeepsLiveLocks)
{
    Child a(folder(), {QStringLiteral("sleep"), QStringLiteral("3")});
    ASSERT_EQ(a.line(), QStringLiteral("locked"));
    // Old lock files of the folder go; the engine's own lock file is never one of them.
    ASSERT_TRUE(testsupport::writeFile(path(QStringLiteral("old.lck")), "x"));
    ASSERT_TRUE(testsupport::writeFile(path(QStringLiteral("live.lck")), "x"));
    const int fd = ::open(QFile::encodeName(path(QStringLiteral("live.lck"))).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 5;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);  // a live program's lock
    EXPECT_EQ(removeStaleLockFiles(folder()), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("old.lck"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("live.lck"))));
    ::close(fd);
    EXPECT_EQ(run(folder(), {QStringLiteral("try"), QStringLiteral("3")}), QStringLiteral("locked-by-other"));
}

// Another program's open transaction: opening and reading never wait for it;
// a write waits at most the busy limit and fails with DatabaseBusy, and the
// same write succeeds once the holder commits. A stopped holder does not hang
// anyone beyond the limit.
TEST_F(MultiProcessTest, OpenTransactionElsewhereBoundsWritersAndNeverBlocksReaders)
{
    const int limit = 300;
    Session::instance().setBusyLimit(limit);
    Session::instance().saveConfig();  // the children read it too

    Child a(folder(), {QStringLiteral("transaction"), QStringLiteral("2")});
    ASSERT_EQ(a.line(), QStringLiteral("in-transaction"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(folder(), {QStringLiteral("read")}), QStringLiteral("read 3 fila 2"));
    EXPECT_LT(timer.elapsed(), 10000);

    auto expectBusy = [&](const std::function<void()> &write) {
        QElapsedTimer waited;
        waited.start();
        try {
            write();
            ADD_FAILURE() << "the write did not wait for the other program";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), DatabaseBusy) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Vuelva a intentarlo"))) << e.message().toStdString();
        }
        EXPECT_GE(waited.elapsed(), limit - 20);
        EXPECT_LT(waited.elapsed(), limit + 5000);
    };
    cli->findKey(3);
    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("de B"));
    expectBusy([&] { cli->post(); });
    EXPECT_TRUE(cli->isEditing());  // the user can retry
    expectBusy([&] { db->startTransaction(); });
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(run(folder(), {QStringLiteral("insert"), QStringLiteral("8")}).section(QLatin1Char(' '), 0, 1),
              QStringLiteral("error %1").arg(DatabaseBusy));

    a.process.write("commit\n");
    EXPECT_EQ(a.line(), QStringLiteral("committed"));
    ASSERT_TRUE(a.finish());
    cli->post();  // the retry
    cli->refresh();
    ASSERT_TRUE(cli->findKey(2));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("de A"));
    ASSERT_TRUE(cli->findKey(3));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("de B"));

    // A holder stopped in the middle of its transaction.
    Child stopped(folder(), {QStringLiteral("transaction"), QStringLiteral("1")});
    ASSERT_EQ(stopped.line(), QStringLiteral("in-transaction"));
    ::kill(pid_t(stopped.process.processId()), SIGSTOP);
    EXPECT_EQ(run(folder(), {QStringLiteral("read")}), QStringLiteral("read 3 de A"));
    cli->edit();
    cli->fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("otra vez"));
    expectBusy([&] { cli->post(); });
    ::kill(pid_t(stopped.process.processId()), SIGKILL);
    stopped.process.waitForFinished(5000);
    cli->post();  // the system released the dead holder's turn
    cli->refresh();
    ASSERT_TRUE(cli->findKey(1));
    EXPECT_EQ(cli->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("fila 1"));
}

// A data folder the user may only read opens for browsing; every write is
// refused, in Spanish, as a read-only folder (not as bad SQL).
TEST_F(MultiProcessTest, ReadOnlyFolderOpensForReadingAndRefusesWrites)
{
    const QString file = path(Database::databaseFileName());
    const QString locks = path(RecordLockFile::fileName());
    ASSERT_TRUE(QFile::exists(file));
    struct Case { const char *what; QFile::Permissions folder; QFile::Permissions data; };
    const QFile::Permissions rx = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                  | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions r = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions w = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    for (const Case &c : {Case{"read-only folder", rx, r}, Case{"read-only files", rx | w, r}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::setPermissions(folder(), c.folder));
        ASSERT_TRUE(QFile::setPermissions(file, c.data));
        ASSERT_TRUE(QFile::setPermissions(locks, c.data));
        Child child(folder(), {QStringLiteral("readonly")});
        EXPECT_EQ(child.line(), QStringLiteral("read 3"));
        for (int i = 0; i < 3; ++i) {
            const QString out = child.line();
            EXPECT_TRUE(out.startsWith(QStringLiteral("refused %1 ").arg(ReadOnlyFolder))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("solo lectura"))) << out.toStdString();
        }
        EXPECT_TRUE(child.finish());
    }
    ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner));
    cli->refresh();
    EXPECT_EQ(cli->recordCount(), 3);  // nothing was written
}

// Two programs appending to one dBASE file at once: every record of both is
// there (read by an independent reader), and a record one program edits is
// refused to the other with 10241.
TEST_F(MultiProcessTest, DbfAppendsOfTwoProgramsAreAllKeptAndEditsLock)
{
    const QString file = path(QStringLiteral("XDIARIO.DBF"));
    DbfFile::create(file, {{QStringLiteral("ASIEN"), 'N', 6, 0}, {QStringLiteral("CONCEPTO"), 'C', 25, 0}});
    Child a(folder(), {QStringLiteral("dbf-append"), QStringLiteral("1000")});
    Child b(folder(), {QStringLiteral("dbf-append"), QStringLiteral("2000")});
    ASSERT_EQ(a.line(), QStringLiteral("ready"));
    ASSERT_EQ(b.line(), QStringLiteral("ready"));  // both opened before either appends
    a.process.write("go\n");
    b.process.write("go\n");
    EXPECT_EQ(a.line(), QStringLiteral("appended"));
    EXPECT_EQ(b.line(), QStringLiteral("appended"));
    ASSERT_TRUE(a.finish());
    ASSERT_TRUE(b.finish());

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom dbfread import DBF\n"
                                 "print(' '.join(str(r['ASIEN']) for r in DBF(sys.argv[1], encoding='cp1252')))"),
                  file});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QStringList seen = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &s : seen)
        s = s.trimmed();
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << QString::number(1000 + i) << QString::number(2000 + i);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    Child holder(folder(), {QStringLiteral("dbf-hold"), QStringLiteral("2005")});
    ASSERT_EQ(holder.line(), QStringLiteral("locked"));
    auto diario = table(QStringLiteral("XDIARIO.DBF"), QStringLiteral("diario"));
    diario->open();
    ASSERT_TRUE(diario->locate(QStringLiteral("ASIEN"), 2005));
    try {
        diario->edit();
        FAIL() << "edited a record another program holds";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), RecordLocked);
    }
    ASSERT_TRUE(diario->locate(QStringLiteral("ASIEN"), 2006));
    diario->edit();  // the next record is free
    // A second dataset of this program is refused too.
    auto otro = table(QStringLiteral("XDIARIO.DBF"), QStringLiteral("otro"));
    otro->open();
    ASSERT_TRUE(otro->locate(QStringLiteral("ASIEN"), 2006));
    EXPECT_THROW(otro->edit(), EngineError);
    diario->cancel();
    otro->edit();
    otro->cancel();
}

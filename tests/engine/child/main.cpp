// Child program of the engine's multi-process tests: works on a data folder
// given on the command line and reports through stdout.
//   engine_child <folder> hold <code>        edit the tenant, print "locked", post when stdin says so
//   engine_child <folder> try <code>         try to edit once: print "locked-by-other" or "edited"
//   engine_child <folder> sleep <code>       edit and hold the lock until killed
//   engine_child <folder> count <times>      add 1 to tenant 1's Saldo times, retrying locks
//   engine_child <folder> insert <code>      append a tenant
//   engine_child <folder> sql-insert <code>  append a tenant by plain SQL, print "inserted"
//   engine_child <folder> delete <code>      delete a tenant, print "deleted"
//   engine_child <folder> watch              wait for another program's change to Clientes
//   engine_child <folder> transaction <code> rename the tenant inside a transaction, print
//                                            "in-transaction", commit when stdin says so
//   engine_child <folder> read               print "read <count> <name of tenant 2>"
//   engine_child <folder> readonly           as a user without write rights (when started as root):
//                                            print "read <count>", then what an append and a
//                                            transaction get ("refused <code> <text>" or "written")
//   engine_child <folder> dbf-append <first> open XDIARIO.DBF, print "ready", and when stdin
//                                            says so append 40 records numbered from first
//   engine_child <folder> dbf-hold <asien>   edit that record of XDIARIO.DBF, print "locked",
//                                            hold it until killed
//   engine_child <folder> rebuild <times> [<table>]
//                                            put <folder>/danado over the database file and rebuild
//                                            the table (Clientes.DB when not given; work folder
//                                            <folder>-temp), times over; print for each, one line, the
//                                            stretches nothing could read of it, then " | " and its
//                                            rows of PROBLEM.DB ("<row> <problem>", joined by "; ")
//   engine_child <folder> rebuild-held <n>   the same once, for Clientes.DB with the layouts of
//                                            <folder>/capas (one schema a line); once the new file
//                                            is written, count the writes to the work folder's
//                                            database and its journal and the journal's removal: after
//                                            the n-th (at once for 0) print "held <n>" and wait to be
//                                            killed; a rebuild that gets through prints "done <count>"
// The engine configuration (busy limit) is $NUVRA_ENGINE_CONFIG.
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "engine/table.h"
#include "engine/tableutility.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

static void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// rebuild-held: SQLite's own writes and removals of files, watched through
// its system-call table.
namespace held {
QByteArrayList files;       // the work folder's database file, as given and as the system names it
int wanted = -1;            // the event to stop after
int count = 0;              // events since the new file was written
bool counting = false;      // the new file is written
sqlite3_syscall_ptr realWrite = nullptr;
sqlite3_syscall_ptr realUnlink = nullptr;

void event()
{
    if (!counting || ++count != wanted)
        return;
    std::printf("held %d\n", count);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

bool watched(const QByteArray &path)
{
    return std::any_of(files.cbegin(), files.cend(), [&](const QByteArray &f) { return path == f || path == f + "-journal"; });
}

ssize_t write64(int fd, const void *bytes, size_t size, off64_t offset)
{
    const ssize_t done = reinterpret_cast<ssize_t (*)(int, const void *, size_t, off64_t)>(realWrite)(fd, bytes, size, offset);
    if (watched(QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget())))
        event();
    return done;
}

int unlink(const char *path)
{
    const int done = reinterpret_cast<int (*)(const char *)>(realUnlink)(path);
    if (watched(QByteArray(path)))
        event();
    return done;
}
} // namespace held

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[2], "readonly") == 0 && ::getuid() == 0) {
        // Permissions mean nothing to root: become an ordinary user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 4;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString command = QString::fromLocal8Bit(argv[2]);
    const int arg = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    Table cli;
    try {
        Session::instance().activate();
    } catch (const EngineError &e) {
        std::printf("error %d %s\n", e.code(), e.what());
        return 1;
    }
    if (command == QLatin1String("rebuild")) {
        const QString file = folder + QLatin1Char('/') + Database::databaseFileName();
        const QString work = folder + QStringLiteral("-temp");
        const QString rebuilt = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Clientes.DB");
        TableUtility utility(folder, work);
        // Each rebuild finds memory laid out afresh (a block of any size held
        // first), so that what lies beside a page differs from one to the next.
        std::vector<std::unique_ptr<char[]>> spread;
        try {
            for (int k = 0; k < arg; ++k) {
                spread.push_back(std::make_unique<char[]>(QRandomGenerator::global()->bounded(1, 1 << 16)));
                QFile::remove(file);
                if (!QFile::copy(folder + QStringLiteral("/danado"), file))
                    return 3;
                QStringList stretches;
                for (const UnreadableStretch &u : utility.rebuild(rebuilt).unreadable)
                    stretches << stretchText(u);
                QStringList problems;
                Table problem;
                problem.setDatabaseName(work);
                problem.setTableName(TableUtility::problemTable());
                problem.open();
                for (problem.first(); !problem.eof(); problem.next())
                    if (problem.fieldByName(QStringLiteral("Tabla")).asString() == rebuilt)
                        problems << problem.fieldByName(QStringLiteral("Fila")).asString() + QLatin1Char(' ')
                                        + problem.fieldByName(QStringLiteral("Problema")).asString();
                say((stretches.join(QLatin1String(", ")) + QStringLiteral(" | ") + problems.join(QLatin1String("; ")))
                        .toUtf8()
                        .constData());
            }
        } catch (const EngineError &e) {
            std::printf("error %d %s\n", e.code(), e.what());
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("rebuild-held")) {
        const QString file = folder + QLatin1Char('/') + Database::databaseFileName();
        const QString work = folder + QStringLiteral("-temp");
        QList<TableSchema> layouts;
        {
            QFile capas(folder + QStringLiteral("/capas"));
            if (!capas.open(QIODevice::ReadOnly))
                return 3;
            for (const QByteArray &line : capas.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    layouts << TableSchema::fromJson(line);
        }
        QFile::remove(file);
        if (!QFile::copy(folder + QStringLiteral("/danado"), file))
            return 3;
        held::wanted = arg;
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        held::realWrite = vfs->xGetSystemCall(vfs, "pwrite64");
        held::realUnlink = vfs->xGetSystemCall(vfs, "unlink");
        if (!held::realWrite || !held::realUnlink
            || vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&held::write64)) != SQLITE_OK
            || vfs->xSetSystemCall(vfs, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(&held::unlink)) != SQLITE_OK)
            return 4;
        TableUtility utility(folder, work);
        utility.setLayouts(layouts);
        try {
            utility.rebuild(QStringLiteral("Clientes.DB"), [&](UtilityPhase, int percent) {
                if (percent != 99 || held::counting)
                    return;
                for (const QString &f : {QFileInfo(work).absoluteFilePath(), QFileInfo(work).canonicalFilePath()})
                    held::files << QFile::encodeName(f + QLatin1Char('/') + Database::databaseFileName());
                held::counting = true;
                if (held::wanted == 0) {
                    say("held 0");
                    for (;;)
                        ::pause();
                }
            });
        } catch (const EngineError &e) {
            std::printf("error %d %s\n", e.code(), e.what());
            return 1;
        }
        std::printf("done %d\n", held::count);
        return 0;
    }
    cli.setObjectName(QStringLiteral("cli"));
    cli.setDatabaseName(folder);
    cli.setTableName(QStringLiteral("Clientes.DB"));
    try {
        cli.open();
        if (command == QLatin1String("hold") || command == QLatin1String("sleep")) {
            cli.findKey(arg);
            cli.edit();
            say("locked");
            if (command == QLatin1String("sleep")) {
                for (;;)
                    QThread::sleep(1);
            }
            std::string line;
            std::getline(std::cin, line);
            cli.fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("de A"));
            cli.post();
            say("posted");
            return 0;
        }
        if (command == QLatin1String("try")) {
            cli.findKey(arg);
            try {
                cli.edit();
            } catch (const EngineError &e) {
                if (e.code() == RecordLocked) {
                    say("locked-by-other");
                    return 0;
                }
                throw;
            }
            std::printf("edited %s\n", qPrintable(cli.fieldByName(QStringLiteral("Nombre")).asString()));
            std::fflush(stdout);
            cli.cancel();
            return 0;
        }
        if (command == QLatin1String("count")) {
            cli.onEditError = [](Dataset &, const EngineError &e) {
                if (e.code() != RecordLocked)
                    return ErrorAction::Fail;
                QThread::msleep(1);
                return ErrorAction::Retry;
            };
            for (int i = 0; i < arg; ++i) {
                cli.findKey(1);
                cli.edit();
                Field &saldo = cli.fieldByName(QStringLiteral("Saldo"));
                saldo.setAsFloat(saldo.asFloat() + 1);
                cli.post();
            }
            say("done");
            return 0;
        }
        if (command == QLatin1String("insert")) {
            cli.append();
            cli.fieldByName(QStringLiteral("Codigo")).setAsInteger(arg);
            cli.fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("de otro"));
            cli.post();
            say("inserted");
            return 0;
        }
        if (command == QLatin1String("sql-insert")) {
            cli.database().execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre) VALUES(?, 'de otro')"), {arg});
            say("inserted");
            return 0;
        }
        if (command == QLatin1String("delete")) {
            if (!cli.findKey(arg))
                return 3;
            cli.deleteRecord();
            say("deleted");
            return 0;
        }
        if (command == QLatin1String("transaction")) {
            Transaction transaction(cli.database());
            cli.findKey(arg);
            cli.edit();
            cli.fieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("de A"));
            cli.post();
            say("in-transaction");
            std::string line;
            std::getline(std::cin, line);
            transaction.commit();
            say("committed");
            return 0;
        }
        if (command.startsWith(QLatin1String("dbf-"))) {
            Table diario;
            diario.setDatabaseName(folder);
            diario.setTableName(QStringLiteral("XDIARIO.DBF"));
            diario.open();
            if (command == QLatin1String("dbf-hold")) {
                if (!diario.locate(QStringLiteral("ASIEN"), arg))
                    return 3;
                diario.edit();
                say("locked");
                for (;;)
                    QThread::sleep(1);
            }
            say("ready");
            std::string line;
            std::getline(std::cin, line);
            for (int i = 0; i < 40; ++i) {
                diario.append();
                diario.fieldByName(QStringLiteral("ASIEN")).setAsInteger(arg + i);
                diario.fieldByName(QStringLiteral("CONCEPTO")).setAsString(QStringLiteral("Año %1").arg(arg + i));
                diario.post();
            }
            say("appended");
            return 0;
        }
        if (command == QLatin1String("readonly")) {
            std::printf("read %d\n", cli.recordCount());
            auto attempt = [](const std::function<void()> &write) {
                try {
                    write();
                    say("written");
                } catch (const EngineError &e) {
                    std::printf("refused %d %s\n", e.code(), qPrintable(e.message().replace(QLatin1Char('\n'), QLatin1Char(' '))));
                    std::fflush(stdout);
                }
            };
            attempt([&] {
                cli.append();
                cli.fieldByName(QStringLiteral("Codigo")).setAsInteger(77);
                cli.post();
            });
            if (cli.isEditing())
                cli.cancel();
            attempt([&] { cli.database().startTransaction(); });
            attempt([&] {
                cli.first();
                cli.edit();
            });
            return 0;
        }
        if (command == QLatin1String("read")) {
            cli.findKey(2);
            std::printf("read %d %s\n", cli.recordCount(), qPrintable(cli.fieldByName(QStringLiteral("Nombre")).asString()));
            std::fflush(stdout);
            return 0;
        }
        if (command == QLatin1String("watch")) {
            std::shared_ptr<Database> db = Session::instance().database(folder);
            bool changed = false;
            db->watchTable(QStringLiteral("Clientes.DB"), [&](const QString &) { changed = true; });
            say("watching");
            QElapsedTimer timer;
            timer.start();
            while (!changed && timer.elapsed() < 20000) {
                QThread::msleep(10);
                Session::instance().checkForChanges();
            }
            if (!changed)
                return 3;
            cli.refresh();
            std::printf("changed %d\n", cli.recordCount());
            std::fflush(stdout);
            return 0;
        }
    } catch (const EngineError &e) {
        std::printf("error %d %s\n", e.code(), e.what());
        std::fflush(stdout);
        return 1;
    }
    return 2;
}

// Backups of live databases, the archive marks, and restores over an open company.
#include "backup/archivemanifest.h"
#include "backup/databasesnapshots.h"
#include "backup/dlgbackup.h"
#include "backup/extract.h"
#include "backup/ziparchive.h"

#include "backupfixture.h"
#include "engine/recordlock.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QFileSystemModel>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A writer that commits transactions of 50 rows, each tagged with its number,
// in a loop, until it is killed.
const char *const escritor = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute("pragma journal_mode=delete")
db.execute("create table if not exists t(tx integer, n integer, relleno text)")
i = 0
while True:
    i += 1
    db.execute("begin immediate")
    for k in range(50):
        db.execute("insert into t values(?,?,?)", (i, k, "x" * 300))
    db.execute("commit")
    if i == 5:
        open(sys.argv[2], "w").close()
)py";

QString consulta(const QString &fichero, const char *sql)
{
    sqlite3 *db = nullptr;
    QString resultado;
    if (sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 5 seconds for a lock held by another connection instead of failing at once
        // with a busy error.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            resultado = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            resultado = QString::fromUtf8(sqlite3_errmsg(db));
        // Called on both paths; finalizing a null statement is a no-op in SQLite.
        sqlite3_finalize(st);
    }
    // Closed on both paths: sqlite3_open_v2 can return a handle even when it fails, and closing a
    // null one does nothing.
    sqlite3_close(db);
    return resultado;
}

// Holds the company's in-use marker as the letting program does.
class EmpresaAbierta {
public:
    // Creates or opens uso.lck in carpeta and takes a shared read lock on it; the test fails here
    // if the lock cannot be taken.
    explicit EmpresaAbierta(const QString &carpeta)
    {
        fd = ::open(QFile::encodeName(carpeta + QStringLiteral("/uso.lck")).constData(), O_RDWR | O_CREAT, 0666);
        struct flock fl;
        // Zeroing sets l_start and l_len to 0, so the lock covers the whole file, and leaves l_pid
        // at 0 as open file description locks require.
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        // F_OFD_SETLK does not wait: a conflicting lock makes it return -1. The lock belongs to
        // this descriptor rather than the process, so code in the same process still sees the
        // company as held.
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    // Closing the descriptor releases the lock, so leaving the scope of an EmpresaAbierta closes
    // the company.
    ~EmpresaAbierta() { ::close(fd); }

private:
    int fd = -1;
};

class CopiaEnVivoTest : public BackupWindowTest {
protected:
    // Chooses, on the "Otro medio" restore page of w, an archive of one file
    // a.txt that holds "nuevo".
    void elegirCopia(Tdlgbackup &w)
    {
        // Stored without paths, the one entry is just a.txt, so extracting it into a company
        // folder replaces that folder's a.txt.
        writeFile(path(QStringLiteral("copias/a.txt")), "nuevo");
        ZipArchive z;
        z.setZipName(path(QStringLiteral("copias/copia.zip")));
        z.storePaths = false;
        z.filesList = {path(QStringLiteral("copias/a.txt"))};
        ASSERT_EQ(z.zip(), 1);
        elegirArchivo(w);
    }
    // Chooses copias/copia.zip on the "Otro medio" restore page of w.
    void elegirArchivo(Tdlgbackup &w)
    {
        // The click at (6, 8) lands on the radio indicator.
        QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("medior2")), Qt::LeftButton, {}, QPoint(6, 8));
        auto *arbol = w.findChild<QTreeView *>(QStringLiteral("directorio5"));
        // Choosing the copias folder in the tree makes listaarchivos list its files; exactly one
        // item must be copia.zip.
        arbol->setCurrentIndex(static_cast<QFileSystemModel *>(arbol->model())->index(path(QStringLiteral("copias"))));
        auto *lista = w.findChild<QListWidget *>(QStringLiteral("listaarchivos"));
        const auto encontrados = lista->findItems(QStringLiteral("copia.zip"), Qt::MatchExactly);
        ASSERT_EQ(encontrados.size(), 1);
        lista->setCurrentItem(encontrados.first());
        // This button loads the selected archive into the window, after which nombrearchivo shows
        // its name and w.zip() its entries.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("ButtonParcourirSource1")), Qt::LeftButton);
    }
    // Confirms the extraction dialog of the next restore with destino, and
    // with the original folders below the relative root raiz when given.
    void extraerEn(const QString &destino, const QString &raiz = QString())
    {
        // The handler runs later, when the restore opens the dialog, so destino and raiz are
        // copied into it rather than referenced.
        onDialog<TExtractDlg>([destino, raiz](TExtractDlg *d) {
            d->DestDir->setText(destino);
            if (!raiz.isEmpty()) {
                // The original folders are recreated only when a root is given; otherwise the
                // dialog's defaults are kept.
                d->RecreateDir->setChecked(true);
                d->RelDir->setText(raiz);
            }
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
        });
    }
};

// Starts a python writer that commits 50-row transactions in a loop, takes a backup on medio3
// while it writes, and checks that the restored database holds only whole transactions.
TEST_F(CopiaEnVivoTest, BackupWhileAnotherProgramWritesRestoresWholeTransactions)
{
    const QString db = home + QStringLiteral("/db/nuvrarent.sqlite");
    const QString listo = path(QStringLiteral("listo"));
    // An empty locks file sits beside the database; only clientes.dbf and the database are
    // expected in the archive, so it and any journal the writer leaves are not taken.
    writeFile(home + QStringLiteral("/db/nuvrarent.locks"), "");
    writeFile(home + QStringLiteral("/db/clientes.dbf"), "importado");
    QProcess proceso;
    // The script reads the database path and the ready file from its arguments, sys.argv[1] and
    // sys.argv[2].
    proceso.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(escritor), db, listo});
    ASSERT_TRUE(proceso.waitForStarted(10000));
    // Waits up to 30 seconds for the ready file, which the writer creates after its fifth commit;
    // if it never appears, the assertion prints the writer's stderr.
    const QDeadlineTimer limite(30000);
    while (!QFileInfo::exists(listo) && !limite.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(QFileInfo::exists(listo)) << proceso.readAllStandardError().toStdString();

    Tdlgbackup w;
    w.show();
    QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("medio3")), Qt::LeftButton, {}, QPoint(6, 8));
    const QString destino = path(QStringLiteral("destino"));
    QDir().mkpath(destino);
    w.findChild<QLineEdit *>(QStringLiteral("editcible"))->setText(destino);
    // One OK for the only box the run shows, " Proceso finalizado ".
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    // The writer is killed only after the click returns, so it kept writing for the whole backup.
    proceso.kill();
    proceso.waitForFinished();
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().endsWith(QStringLiteral(" Proceso finalizado ")));

    const QString archivo = destino + QLatin1Char('/') + w.nombreconjunto;
    ASSERT_TRUE(QFileInfo::exists(archivo));
    // Info-ZIP's unzip accepts the archive made by "Empezar".
    QProcess unzip;
    // unzip -t reads every entry and checks its CRC; exit code 0 means all passed.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archivo});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    ZipArchive zip;
    zip.setZipName(archivo);
    QStringList nombres;
    for (int i = 0; i < zip.count(); ++i)
        nombres << zip.entry(i).fileName;
    nombres.sort();
    EXPECT_EQ(nombres, (QStringList{QStringLiteral("clientes.dbf"), QStringLiteral("nuvrarent.sqlite")}));
    zip.destDir = path(QStringLiteral("restaurado"));
    EXPECT_EQ(zip.unzip(), 2);
    const QString copia = zip.destDir + QStringLiteral("/nuvrarent.sqlite");
    EXPECT_EQ(consulta(copia, "pragma integrity_check"), QStringLiteral("ok"));
    // Counts the transactions whose row count is not 50; a copy caught mid-transaction, say with
    // 30 rows of transaction 7, would give "1" instead of "0".
    EXPECT_EQ(consulta(copia, "select count(*) from (select tx from t group by tx having count(*) <> 50)"),
              QStringLiteral("0"));
    // At least 5 distinct transactions, because the ready file appears only after the fifth
    // commit.
    EXPECT_GE(consulta(copia, "select count(distinct tx) from t").toInt(), 5);

    // The archive marks: the files taken count as unchanged until they change.
    const ArchiveManifest marcas(home + QStringLiteral("/db"));
    EXPECT_FALSE(marcas.changed(home + QStringLiteral("/db/clientes.dbf")));
    // A short pause before rewriting, so the new modification time can differ from the one the
    // marks recorded.
    QTest::qWait(20);
    writeFile(home + QStringLiteral("/db/clientes.dbf"), "importado otra vez");
    // A new manifest reads the marks again; changedFiles lists cleaned paths, hence cleanPath on
    // home.
    EXPECT_TRUE(ArchiveManifest(home + QStringLiteral("/db")).changedFiles(false).contains(
        QDir::cleanPath(home) + QStringLiteral("/db/clientes.dbf")));
}

// A damaged database in the folder does not stop the backup: it goes into
// the archive as the file it is, the rest is backed up, and the user is
// warned, in Spanish, with its name.
TEST_F(CopiaEnVivoTest, DamagedDatabaseIsNamedAndTheRestBackedUp)
{
    // The 16 bytes include the literal's terminating NUL, which makes up SQLite's 16-byte header
    // string, so the file starts like a database while everything after the header is filler.
    QByteArray danada("SQLite format 3", 16);
    danada += QByteArray(3000, '\x5a');
    writeFile(home + QStringLiteral("/db/nuvrarent.sqlite"), danada);
    writeFile(home + QStringLiteral("/db/clientes.dbf"), "importado");
    writeFile(home + QStringLiteral("/db/notas.txt"), "notas");

    Tdlgbackup w;
    w.show();
    QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("medio3")), Qt::LeftButton, {}, QPoint(6, 8));
    const QString destino = path(QStringLiteral("destino"));
    QDir().mkpath(destino);
    w.findChild<QLineEdit *>(QStringLiteral("editcible"))->setText(destino);
    ui->answerMessage(MessageButton::Ok);
    // Two OKs: one for the damaged-database warning and one for the closing box.
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    const QStringList mensajes = ui->messages();
    ASSERT_EQ(mensajes.size(), 2) << mensajes.join(QLatin1Char('|')).toStdString();
    // The warning comes first; " Proceso finalizado " ends the run.
    EXPECT_TRUE(mensajes.at(0).contains(QStringLiteral("Aviso: la base de datos ") + home
                                        + QStringLiteral("/db/nuvrarent.sqlite está dañada")))
        << mensajes.at(0).toStdString();
    EXPECT_TRUE(mensajes.at(1).endsWith(QStringLiteral(" Proceso finalizado ")));
    // None of SQLite's English error phrases may reach the user.
    for (const char *ingles : {"not a database", "malformed", "file is"})
        EXPECT_FALSE(mensajes.join(QLatin1Char('\n')).contains(QLatin1String(ingles))) << ingles;

    ZipArchive zip;
    zip.setZipName(destino + QLatin1Char('/') + w.nombreconjunto);
    // All three files are archived, the damaged database as it stands on disk.
    ASSERT_EQ(zip.count(), 3);
    zip.destDir = path(QStringLiteral("restaurado"));
    EXPECT_EQ(zip.unzip(), 3);
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/nuvrarent.sqlite")), danada);
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/clientes.dbf")), QByteArray("importado"));
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/notas.txt")), QByteArray("notas"));
}

// The reasons of a failed snapshot are Spanish.
TEST_F(CopiaEnVivoTest, SnapshotFailuresAreToldInSpanish)
{
    QByteArray danada("SQLite format 3", 16);
    danada += QByteArray(3000, '\x5a');
    writeFile(path(QStringLiteral("danada.sqlite")), danada);
    try {
        // snapshot must throw DamagedDatabase on this file; reaching ADD_FAILURE means it returned
        // normally.
        DatabaseSnapshots::snapshot(path(QStringLiteral("danada.sqlite")), path(QStringLiteral("copia.sqlite")));
        ADD_FAILURE() << "no error";
    } catch (const DamagedDatabase &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": la base de datos está dañada"))) << e.message().toStdString();
    }
    DatabaseSnapshots s;
    // For a damaged database sourceFor falls back to the file itself and records its path in
    // damaged().
    EXPECT_EQ(s.sourceFor(path(QStringLiteral("danada.sqlite"))), path(QStringLiteral("danada.sqlite")));
    EXPECT_EQ(s.damaged(), QStringList{path(QStringLiteral("danada.sqlite"))});
}

TEST_F(CopiaEnVivoTest, SnapshotLeavesOutLocksAndJournals)
{
    const QString db = path(QStringLiteral("datos/nuvrarent.sqlite"));
    QDir().mkpath(path(QStringLiteral("datos")));
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    // One row in table t; exec errors are ignored here, and the row count checked below would
    // reveal them.
    sqlite3_exec(h, "create table t(a); insert into t values(1);", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    writeFile(db + QStringLiteral("-journal"), "restos");
    writeFile(path(QStringLiteral("datos/nuvrarent.locks")), "");
    writeFile(path(QStringLiteral("datos/otro.txt")), "x");
    DatabaseSnapshots s;
    // Journals and lock files map to an empty path, so they are left out; an ordinary file maps to
    // itself.
    EXPECT_TRUE(s.sourceFor(db + QStringLiteral("-journal")).isEmpty());
    EXPECT_TRUE(s.sourceFor(path(QStringLiteral("datos/nuvrarent.locks"))).isEmpty());
    EXPECT_EQ(s.sourceFor(path(QStringLiteral("datos/otro.txt"))), path(QStringLiteral("datos/otro.txt")));
    // The database maps to a different file, a snapshot copy, which must hold the row.
    const QString copia = s.sourceFor(db);
    EXPECT_NE(copia, db);
    EXPECT_EQ(consulta(copia, "select count(*) from t"), QStringLiteral("1"));
}

TEST_F(CopiaEnVivoTest, RestoreOverAnOpenCompanyIsRefused)
{
    const QString empresa = home + QStringLiteral("/db0001");
    writeFile(empresa + QStringLiteral("/a.txt"), "viejo");

    Tdlgbackup w;
    w.show();
    elegirCopia(w);
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("nombrearchivo"))->text(), QStringLiteral("copia.zip"));
    EXPECT_EQ(w.zip().count(), 1);
    {
        // The lock is held only inside this block; the restore attempted in it must be refused.
        EmpresaAbierta abierta(empresa);
        extraerEn(empresa);
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("abiertas")));
        // The refusal names the open company folder, and a.txt keeps its old contents.
        EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("db0001")));
        EXPECT_EQ(readFile(empresa + QStringLiteral("/a.txt")), QByteArray("viejo"));
    }
    // Closed, the same restore goes ahead.
    extraerEn(empresa);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
    EXPECT_EQ(readFile(empresa + QStringLiteral("/a.txt")), QByteArray("nuevo"));
}

// A backup stores full paths; restored with a relative root, its company
// folder lands on the company that is open: refused, by the folders the
// files would really be written to.
TEST_F(CopiaEnVivoTest, RestoreWithARelativeRootOverAnOpenCompanyIsRefused)
{
    const QString empresa = home + QStringLiteral("/db0001");
    writeFile(empresa + QStringLiteral("/nuvrarent.sqlite"), "viejo");
    const QString origen = path(QStringLiteral("origen"));
    writeFile(origen + QStringLiteral("/db0001/nuvrarent.sqlite"), "nuevo");
    QDir().mkpath(path(QStringLiteral("copias")));
    {
        ZipArchive z;
        z.setZipName(path(QStringLiteral("copias/copia.zip")));
        // Recursing over origen with full paths stores the entry under origen without its leading
        // slash: with origen at /tmp/x/origen the entry is tmp/x/origen/db0001/.
        z.filesList = {origen + QStringLiteral("/*.*")};
        z.recurse = true;
        z.relativePaths = false;
        ASSERT_EQ(z.zip(), 1);
        ASSERT_EQ(z.entry(0).path, origen.mid(1) + QStringLiteral("/db0001/"));
    }
    Tdlgbackup w;
    w.show();
    elegirArchivo(w);
    ASSERT_EQ(w.zip().count(), 1);
    // Three spellings of one relative root (absolute, without the leading slash, and with "/./"
    // and a trailing slash) must each map the db0001 entry onto home/db0001 and be refused.
    for (const QString &raiz : {origen, origen.mid(1), QStringLiteral("/./") + origen.mid(1) + QStringLiteral("/")}) {
        SCOPED_TRACE(raiz.toStdString());
        // The lock is taken anew in each round and released at its end.
        EmpresaAbierta abierta(empresa);
        // Clears the recorded messages, so the count below covers only this round.
        ui->clearShown();
        extraerEn(home, raiz);
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("abiertas")));
        EXPECT_TRUE(ui->messages().first().contains(empresa));
        EXPECT_EQ(readFile(empresa + QStringLiteral("/nuvrarent.sqlite")), QByteArray("viejo"));
    }
    // Closed, the same restore replaces the company's file.
    extraerEn(home, origen);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
    EXPECT_EQ(readFile(empresa + QStringLiteral("/nuvrarent.sqlite")), QByteArray("nuevo"));
}

// The shared data folder is refused like a company while a program has its
// database open (the engine's folder-open mark).
TEST_F(CopiaEnVivoTest, RestoreOverTheSharedFolderRefusedWhileItIsOpen)
{
    const QString compartida = home + QStringLiteral("/db");
    writeFile(compartida + QStringLiteral("/a.txt"), "viejo");

    Tdlgbackup w;
    w.show();
    elegirCopia(w);
    ASSERT_EQ(w.zip().count(), 1);
    {
        // Marks the shared folder open as the engine does; the mark lasts while abierta exists,
        // and the restore in this block must be refused and name the folder.
        engine::RecordLockFile abierta(compartida);
        abierta.markOpen(1000);
        extraerEn(compartida);
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("abiertas")));
        EXPECT_TRUE(ui->messages().first().contains(compartida));
        EXPECT_EQ(readFile(compartida + QStringLiteral("/a.txt")), QByteArray("viejo"));
    }
    // After the mark is gone, the same restore replaces a.txt without asking anything.
    extraerEn(compartida);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("brestaurar")), Qt::LeftButton);
    EXPECT_EQ(readFile(compartida + QStringLiteral("/a.txt")), QByteArray("nuevo"));
}

} // namespace

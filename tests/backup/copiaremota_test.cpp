// Backup by e-mail and FTP and restore by FTP, against local servers.
#include "backup/copiacorreo.h"
#include "backup/copiaftp.h"
#include "backup/dlgbackup.h"
#include "backup/extract.h"
#include "backup/listadozip.h"
#include "backup/nettransfer.h"
#include "backup/ziparchive.h"

#include "backupfixture.h"
#include "capturas.h"
#include "servidoresfixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Returns size bytes that depend only on semilla. A later call with the same arguments therefore
// rebuilds the expected content.
QByteArray aleatorio(int size, quint32 semilla)
{
    QRandomGenerator g(semilla);
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(g.bounded(256));
    return b;
}

// Clicks the named button. The ASSERT_NE inside this void helper returns from the helper only, and
// the calling test carries on.
void pulsar(QWidget &w, const char *nombre)
{
    auto *b = w.findChild<QPushButton *>(QLatin1String(nombre));
    ASSERT_NE(b, nullptr) << nombre;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks the radio button 6 pixels in from its left edge, at half its height, not at the default
// centre.
void radio(QWidget &w, const char *nombre)
{
    auto *r = w.findChild<QRadioButton *>(QLatin1String(nombre));
    ASSERT_NE(r, nullptr) << nombre;
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

// Sets the text of the named line edit. A failed lookup ends only this helper, as in pulsar.
void poner(QWidget &w, const char *nombre, const QString &texto)
{
    auto *e = w.findChild<QLineEdit *>(QLatin1String(nombre));
    ASSERT_NE(e, nullptr) << nombre;
    e->setText(texto);
}

// Every text both logs held during a run (the reset at its end clears them).
class Registros {
public:
    // Connects to textChanged on Memo1 and Memo2 and stores every non-empty snapshot. A text that
    // a later reset wipes is still found afterwards. The memo is the context object, so the
    // connection ends when the memo is destroyed.
    explicit Registros(QWidget &w)
    {
        for (const char *n : {"Memo1", "Memo2"}) {
            auto *m = w.findChild<QPlainTextEdit *>(QLatin1String(n));
            QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, m] {
                const QString t = m->toPlainText();
                if (!t.isEmpty())
                    vistos << t;
            });
        }
    }
    // Substring search over every snapshot, so a line shown at any time during the run counts.
    bool contiene(const QString &texto) const
    {
        for (const QString &v : vistos)
            if (v.contains(texto))
                return true;
        return false;
    }
    QStringList vistos;
};

class CopiaRemotaTest : public BackupWindowTest {
protected:
    // Two files make up the backup: 300000 random bytes and a short text. That is why the sent
    // archive must hold 2 entries.
    void SetUp() override
    {
        BackupWindowTest::SetUp();
        writeFile(home + QStringLiteral("/db/clientes.dbf"), aleatorio(300000, 3));
        writeFile(home + QStringLiteral("/db/notas.txt"), "notas");
    }
};

TEST_F(CopiaRemotaTest, MailArrivesWithTheArchiveAttached)
{
    const QString buzon = path(QStringLiteral("buzon"));
    QDir().mkpath(buzon);
    const QString clave = QStringLiteral("Clave-Smtp-91");
    // The local SMTP server stores what it receives under buzon. A zero port means it did not come
    // up, and the test stops.
    ServidorLocal smtp(servidorSmtp, {buzon, QStringLiteral("60"), QStringLiteral("oficina"), clave});
    ASSERT_NE(smtp.puerto, 0);

    Tdlgbackup w;
    w.show();
    radio(w, "medio1");
    poner(w, "hostedit", QStringLiteral("127.0.0.1"));
    poner(w, "portedit", QString::number(smtp.puerto));
    poner(w, "fromedit", QStringLiteral("copias@oficina.test"));
    // Stray semicolons and spaces around two addresses. The .rcpt file must list exactly those
    // two, one per line.
    poner(w, "toedit", QStringLiteral("; uno@oficina.test ;  dos@oficina.test;"));
    poner(w, "SubjectEdit", QStringLiteral("COPIAS DE SEGURIDAD"));
    poner(w, "usernameedit", QStringLiteral("oficina"));
    poner(w, "passwordedit", clave);
    w.findChild<QComboBox *>(QStringLiteral("AuthComboBox"))->setCurrentIndex(2);
    pulsar(w, "copiar");

    const QString nombre = w.nombreconjunto;
    // mensaje1.listo only exists once a whole message arrived. If it is missing, the server's
    // errors are printed.
    ASSERT_TRUE(QFileInfo::exists(buzon + QStringLiteral("/mensaje1.listo"))) << smtp.errores().toStdString();
    // The stored attachment is named after the set and must match byte for byte the copy kept in
    // envios.
    const QByteArray adjunto = readFile(buzon + QStringLiteral("/mensaje1-") + nombre);
    EXPECT_FALSE(adjunto.isEmpty());
    EXPECT_EQ(adjunto, readFile(home + QStringLiteral("/envios/") + nombre));
    EXPECT_EQ(readFile(buzon + QStringLiteral("/mensaje1.rcpt")), QByteArray("uno@oficina.test\ndos@oficina.test"));
    const QByteArray mensaje = readFile(buzon + QStringLiteral("/mensaje1.eml"));
    EXPECT_TRUE(mensaje.contains("Subject: COPIAS DE SEGURIDAD"));
    EXPECT_TRUE(mensaje.contains("From: copias@oficina.test"));
    // Sent: the archive goes from the zip folder, its copy stays in envios.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/zip/") + nombre));
    ZipArchive z;
    z.setZipName(home + QStringLiteral("/envios/") + nombre);
    // Reading the copy in envios shows the two files from SetUp.
    EXPECT_EQ(z.count(), 2);

    const QString log = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
    // Each listed request must be logged with error 0, together with the sent notice. Rq=4 is
    // counted separately because it must appear twice.
    for (const char *linea : {"RequestDone Rq=0 Error=0", "RequestDone Rq=1 Error=0", "RequestDone Rq=2 Error=0",
                              "RequestDone Rq=4 Error=0", "RequestDone Rq=5 Error=0", "*** MENSAJE ENVIADO ***"})
        EXPECT_TRUE(log.contains(QLatin1String(linea))) << linea << "\n" << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("RequestDone Rq=4 Error=0")), 2);
    // The password must not show in the log as typed, as its base64, or as the base64 of the PLAIN
    // credentials, NUL user NUL password.
    EXPECT_FALSE(log.contains(clave));
    EXPECT_FALSE(log.contains(QString::fromLatin1(clave.toLatin1().toBase64())));
    // The length is passed explicitly because the bytes contain NULs. For example, 1 + 7 letters
    // of oficina + 1 = 9, plus the 13 characters of clave gives 22 bytes.
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("\0oficina\0" + clave.toLatin1(), 9 + clave.size()).toBase64())));
    EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("copiar"))->isEnabled());
    captura(&w, QStringLiteral("copias_email_enviado"));
}

TEST_F(CopiaRemotaTest, MailServerThatIsNotThereEndsInError)
{
    Tdlgbackup w;
    w.show();
    radio(w, "medio1");
    poner(w, "hostedit", QStringLiteral("127.0.0.1"));
    // Nothing listens on port 1, so the connection fails and the run's last log line is the error
    // line.
    poner(w, "portedit", QStringLiteral("1"));
    poner(w, "toedit", QStringLiteral("uno@oficina.test"));
    pulsar(w, "copiar");
    const QStringList log = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(log.last(), QStringLiteral("Error, finalizando proceso"));
    EXPECT_FALSE(log.contains(QStringLiteral("*** MENSAJE ENVIADO ***")));
    // The archive stays in the zip folder.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/zip/") + w.nombreconjunto));
}

class FtpTest : public CopiaRemotaTest {
protected:
    // Fills the FTP backup page: the medio2 radio button, then host, port, user, the fixture's
    // clave, and the remote folder.
    void prepararCopia(Tdlgbackup &w, int puerto, const QString &carpeta)
    {
        radio(w, "medio2");
        poner(w, "host", QStringLiteral("127.0.0.1"));
        poner(w, "ftpport", QString::number(puerto));
        poner(w, "usuario", QStringLiteral("copias"));
        poner(w, "fpassword", clave);
        poner(w, "fdirectorio", carpeta);
    }
    // Archives on the server: nombres[i] in folder holds dato<i>.txt with "dato <i>".
    void archivosRemotos(const QString &folder, const QStringList &nombres)
    {
        // Each archive is zipped from its own folder origen<i>, so it holds exactly one file.
        // storePaths off stores the bare name, so a restore writes dato<i>.txt straight into the
        // destination.
        QDir().mkpath(folder);
        for (int i = 0; i < nombres.size(); ++i) {
            writeFile(path(QStringLiteral("origen%1/dato%1.txt").arg(i)), "dato " + QByteArray::number(i));
            ZipArchive z;
            z.setZipName(folder + QLatin1Char('/') + nombres[i]);
            z.storePaths = false;
            z.filesList = {path(QStringLiteral("origen%1/*.*").arg(i))};
            ASSERT_EQ(z.zip(), 1);
        }
    }
    // Connects the FTP restore page of w to the server on puerto, listing carpeta.
    void conectarRestauracion(Tdlgbackup &w, int puerto, const QString &carpeta)
    {
        // The port goes into ftpport, the same field prepararCopia fills. The restore page takes
        // host, user, password and folder, and ConnectBut then connects and lists the folder into
        // the grid.
        poner(w, "ftpport", QString::number(puerto));
        w.findChild<QTabWidget *>(QStringLiteral("pc"))->setCurrentIndex(1);
        radio(w, "medior1");
        poner(w, "hostnameedit", QStringLiteral("127.0.0.1"));
        poner(w, "usernameeditftp", QStringLiteral("copias"));
        poner(w, "passwordeditftp", clave);
        poner(w, "initialdiredit", carpeta);
        pulsar(w, "ConnectBut");
    }
    // The only password the local FTP server is started with. The tests check that it never shows
    // in either log.
    const QString clave = QStringLiteral("Ftp-Clave-73");
};

TEST_F(FtpTest, UploadLandsInTheRemoteFolder)
{
    const QString remoto = path(QStringLiteral("remoto"));
    QDir().mkpath(remoto + QStringLiteral("/entrada"));
    // The server serves remoto, with entrada as the upload folder, and runs in its "normal" mode.
    ServidorLocal ftp(servidorFtp, {remoto, QStringLiteral("60"), clave, QStringLiteral("normal")});
    ASSERT_NE(ftp.puerto, 0);
    Tdlgbackup w;
    w.show();
    prepararCopia(w, ftp.puerto, QStringLiteral("entrada"));
    Registros registros(w);
    pulsar(w, "copiar");
    const QString nombre = w.nombreconjunto;
    // The upload must equal the archive left in the zip folder. Unlike the mail run, this upload
    // leaves it there.
    EXPECT_EQ(readFile(remoto + QStringLiteral("/entrada/") + nombre), readFile(home + QStringLiteral("/zip/") + nombre));
    EXPECT_TRUE(registros.contiene(QStringLiteral("Proceso terminado")));
    // The PASS command is logged but its argument is not. The restore test expects eight question
    // marks in its place, while "Ftp-Clave-73" has 12 characters.
    EXPECT_TRUE(registros.contiene(QStringLiteral("> PASS ")));
    EXPECT_FALSE(registros.contiene(clave));
    // A successful upload shows no message box.
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(QLatin1Char('|')).toStdString();

    // A remote folder that does not exist is a failure, not "Proceso terminado".
    Registros otra(w);
    // A fresh Registros was made for this second run, so the first run's "Proceso terminado"
    // cannot make its check pass.
    poner(w, "fdirectorio", QStringLiteral("no/existe"));
    ui->answerMessage(MessageButton::Ok);
    pulsar(w, "copiar");
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("Error al cambiar de directorio")));
    EXPECT_FALSE(otra.contiene(QStringLiteral("Proceso terminado")));
}

TEST_F(FtpTest, ServerDroppingTheUploadIsAFailure)
{
    // A 3000000-byte file is added, making the upload the server cuts in "corta" mode a long one.
    writeFile(home + QStringLiteral("/db/grande.bin"), aleatorio(3000000, 5));
    const QString remoto = path(QStringLiteral("remoto"));
    QDir().mkpath(remoto);
    ServidorLocal ftp(servidorFtp, {remoto, QStringLiteral("60"), clave, QStringLiteral("corta")});
    ASSERT_NE(ftp.puerto, 0);
    Tdlgbackup w;
    w.show();
    prepararCopia(w, ftp.puerto, QString());
    // Every NetTransfer owned by the window gets a 10-second timeout, so the test waits at most
    // that long on a stalled transfer.
    for (NetTransfer *t : w.findChildren<NetTransfer *>())
        t->timeoutSeconds = 10;
    Registros registros(w);
    ui->answerMessage(MessageButton::Ok);
    pulsar(w, "copiar");
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("Error al enviar fichero")))
        << ui->messages().first().toStdString();
    // The failed upload must never report completion, and the copy button must be usable again.
    EXPECT_FALSE(registros.contiene(QStringLiteral("Proceso terminado")));
    EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("copiar"))->isEnabled());
}

TEST_F(FtpTest, RestoreDownloadsTheSelectedRowsLastFirst)
{
    const QString remoto = path(QStringLiteral("remoto"));
    // The remote folder also holds the subfolder carpeta. The grid still ends with five rows, one
    // per archive.
    QDir().mkpath(remoto + QStringLiteral("/copias/carpeta"));
    const QStringList nombres = {QStringLiteral("a1.zip"), QStringLiteral("a2.zip"), QStringLiteral("a3.zip"),
                                 QStringLiteral("A4.ZIP"), QStringLiteral("a5.zip")};
    archivosRemotos(remoto + QStringLiteral("/copias"), nombres);
    // In this mode the listing also carries ../fuera.zip. Memo2 must report it as invalid, and no
    // file of that name may appear above home.
    ServidorLocal ftp(servidorFtp, {remoto, QStringLiteral("60"), clave, QStringLiteral("trampa")});
    ASSERT_NE(ftp.puerto, 0);

    Tdlgbackup w;
    w.show();
    conectarRestauracion(w, ftp.puerto, QStringLiteral("copias"));
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(QLatin1Char('|')).toStdString();
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("StringGrid1"));
    ASSERT_EQ(grid->rowCount(), 5);
    // The folder typed as "copias" is shown as the absolute /copias.
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("RemoteDirEdit"))->text(), QStringLiteral("/copias"));
    const QString memo2 = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))->toPlainText();
    EXPECT_TRUE(memo2.contains(QStringLiteral("Nombre no válido en el listado: ../fuera.zip")));
    EXPECT_TRUE(memo2.contains(QStringLiteral("Conectado")));
    EXPECT_TRUE(memo2.contains(QStringLiteral("Done (request=ConnectAsync  error code=0)")));
    EXPECT_TRUE(memo2.contains(QStringLiteral("Done (request=DirAsync  error code=0)")));
    // The password is masked in the log.
    EXPECT_TRUE(memo2.contains(QStringLiteral("> PASS ????????")));
    EXPECT_FALSE(memo2.contains(clave));

    // Rows 3 to 5 under the title row: 5, then 4, then 3.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(2, 0), grid->model()->index(4, 2)),
                                   QItemSelectionModel::Select);
    // elegidos keeps the names in grid order. Downloads run bottom row first, so descargas.txt and
    // the get lines list elegidos[2], then [1], then [0].
    QStringList elegidos;
    for (int f = 2; f <= 4; ++f)
        elegidos << grid->item(f, 0)->text();
    pulsar(w, "DownloadBut");
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(home + QStringLiteral("/zip/descargas.txt")),
              (elegidos[2] + QLatin1Char('\n') + elegidos[1] + QLatin1Char('\n') + elegidos[0] + QLatin1Char('\n')).toUtf8());
    QStringList gets;
    for (const QString &l : w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(QLatin1Char('\n')))
        if (l.startsWith(QStringLiteral("get ")))
            gets << l.section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(gets, (QStringList{elegidos[2], elegidos[1], elegidos[0]}));
    // Local copies are saved under lower-case names, so A4.ZIP arrives as a4.zip.
    for (const QString &n : elegidos)
        EXPECT_EQ(readFile(home + QStringLiteral("/zip/") + n.toLower()), readFile(remoto + QStringLiteral("/copias/") + n));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/fuera.zip")));
    captura(&w, QStringLiteral("copias_ftp_descargado"));

    // "Empezar" restores the archive named last in descargas.txt.
    const QString destino = path(QStringLiteral("restaurado"));
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    pulsar(w, "brestaurar");
    // elegidos[0] is fetched last and so named last in descargas.txt, which is the archive Empezar
    // restores. Its index in nombres gives the dato file number; for example, a3.zip gives
    // dato2.txt holding "dato 2".
    const int fila = nombres.indexOf(elegidos[0]);
    EXPECT_EQ(readFile(destino + QStringLiteral("/dato%1.txt").arg(fila)), "dato " + QByteArray::number(fila));
}

TEST_F(FtpTest, DownloadRefusesNamesThatAreNotBareFileNames)
{
    // No server here: the grid is filled by hand with a path-like name to show that the check
    // happens before any transfer.
    Tdlgbackup w;
    w.show();
    w.findChild<QTabWidget *>(QStringLiteral("pc"))->setCurrentIndex(1);
    radio(w, "medior1");
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("StringGrid1"));
    grid->setRowCount(1);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("../fuera.zip")));
    grid->selectRow(0);
    ui->answerMessage(MessageButton::Ok);
    pulsar(w, "DownloadBut");
    EXPECT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("Nombre de archivo no válido: ../fuera.zip")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/fuera.zip")));
    // The refused name leaves descargas.txt with no content.
    EXPECT_TRUE(readFile(home + QStringLiteral("/zip/descargas.txt")).isEmpty());
}

TEST(Destinatarios, SplitAsTheSendExpects)
{
    // Each case gives the recipient text and the list destinatarios must return. An empty piece at
    // the start disappears, while one after a trailing semicolon stays as an empty entry. An empty
    // input gives a single empty entry.
    const struct {
        const char *para;
        QStringList esperados;
    } casos[] = {
        {"; uno@a.es ;  dos@b.es ", {QStringLiteral("uno@a.es"), QStringLiteral("dos@b.es")}},
        {"uno@a.es;", {QStringLiteral("uno@a.es"), QString()}},
        {"uno@a.es", {QStringLiteral("uno@a.es")}},
        {"", {QString()}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(CopiaCorreo::destinatarios(QString::fromUtf8(c.para)), c.esperados) << c.para;
}

TEST(ParseDirEntry, UnixLongListingLines)
{
    // Each case gives a long-listing line and the folder flag, size, date and name expected from
    // it.
    const struct {
        const char *linea;
        bool carpeta;
        const char *tamano;
        const char *fecha;
        const char *nombre;
    } casos[] = {
        {"-rw-r--r--   1 owner    group     123456 Jan 31 10:15 20250131_1.zip", false, "123456", "Jan 31 10:15",
         "20250131_1.zip"},
        {"-rw-r--r--   1 owner    group         12 Feb  3  2024 con espacios.zip", false, "12", "Feb 3 2024",
         "con espacios.zip"},
        {"drwxr-xr-x   2 owner    group       4096 Jan 31 10:15 copias", true, "4096", "Jan 31 10:15", "copias"},
        {"lrwxrwxrwx   1 owner    group          9 Jan 31 10:15 ultima -> copias/x", true, "9", "Jan 31 10:15",
         "ultima -> copias/x"},
        {"lrwxrwxrwx   1 owner    group          9 Jan 31 10:15 ultima.zip -> x.zip", false, "9", "Jan 31 10:15",
         "ultima.zip -> x.zip"},
        {"-rw-r--r--   1 owner    group", false, "", "  ", ""},
    };
    // The date comes back with single spaces, so "Feb  3  2024" becomes "Feb 3 2024". The name
    // keeps its inner spaces and any "->" link target. A line cut after the group gives an empty
    // size and name and a date of two spaces.
    for (const auto &c : casos) {
        const CopiaFtp::EntradaFtp e = CopiaFtp::ParseDirEntry(QString::fromUtf8(c.linea));
        EXPECT_EQ(e.carpeta, c.carpeta) << c.linea;
        EXPECT_EQ(e.tamano, QString::fromUtf8(c.tamano)) << c.linea;
        EXPECT_EQ(e.fecha, QString::fromUtf8(c.fecha)) << c.linea;
        EXPECT_EQ(e.nombre, QString::fromUtf8(c.nombre)) << c.linea;
    }
    // LookupRequest maps 37 to a name and returns "unknown" for 16 and 41.
    EXPECT_EQ(CopiaFtp::LookupRequest(37), QStringLiteral("TypeSetAsync"));
    EXPECT_EQ(CopiaFtp::LookupRequest(16), QStringLiteral("unknown"));
    EXPECT_EQ(CopiaFtp::LookupRequest(41), QStringLiteral("unknown"));
    // Bare names reject ".." and anything with a slash, but a space is allowed.
    EXPECT_FALSE(isBareFileName(QStringLiteral("..")));
    EXPECT_FALSE(isBareFileName(QStringLiteral("a/b.zip")));
    EXPECT_TRUE(isBareFileName(QStringLiteral("a b.zip")));
}

// A file that fails in the middle of a chained download does not stop the
// chain; descargas.txt names only the files fetched, so "Empezar" opens one
// that is there.
TEST_F(FtpTest, DownloadChainGoesOnAfterAFailedFile)
{
    const QString remoto = path(QStringLiteral("remoto"));
    const QStringList nombres = {QStringLiteral("b1.zip"), QStringLiteral("b2.zip"), QStringLiteral("b3.zip")};
    // Three one-file archives at the server root, listed from an empty folder name.
    archivosRemotos(remoto, nombres);
    ServidorLocal ftp(servidorFtp, {remoto, QStringLiteral("60"), clave, QStringLiteral("normal")});
    ASSERT_NE(ftp.puerto, 0);

    Tdlgbackup w;
    w.show();
    conectarRestauracion(w, ftp.puerto, QString());
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("StringGrid1"));
    ASSERT_EQ(grid->rowCount(), 3);
    QStringList filas;
    for (int f = 0; f < 3; ++f)
        filas << grid->item(f, 0)->text();
    // The middle row goes from the server after the listing.
    ASSERT_TRUE(QFile::remove(remoto + QLatin1Char('/') + filas[1]));
    // All three rows are selected. The middle file was deleted after the listing, so its download
    // fails while the rest of the chain goes on.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 0), grid->model()->index(2, 2)),
                                   QItemSelectionModel::Select);
    // One Ok, for the single message naming the failed file.
    ui->answerMessage(MessageButton::Ok);
    pulsar(w, "DownloadBut");

    // Only the two files fetched are listed, bottom row first, so filas[0] comes last and is the
    // one Empezar restores.
    EXPECT_EQ(readFile(home + QStringLiteral("/zip/descargas.txt")),
              (filas[2] + QLatin1Char('\n') + filas[0] + QLatin1Char('\n')).toUtf8());
    for (int f : {0, 2})
        EXPECT_EQ(readFile(home + QStringLiteral("/zip/") + filas[f]), readFile(remoto + QLatin1Char('/') + filas[f]));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/zip/") + filas[1]));
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(filas[1])) << ui->messages().first().toStdString();
    EXPECT_TRUE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))->toPlainText().contains(filas[1]));

    // "Empezar" restores the last file fetched.
    const QString destino = path(QStringLiteral("restaurado"));
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    pulsar(w, "brestaurar");
    // For example, if filas[0] is b1.zip, fila is 0 and dato0.txt must read "dato 0".
    const int fila = nombres.indexOf(filas[0]);
    EXPECT_EQ(readFile(destino + QStringLiteral("/dato%1.txt").arg(fila)), "dato " + QByteArray::number(fila));
}

// Every transfer failure reads in Spanish: libcurl's own English never
// reaches the user, and the server's reply follows the reason.
TEST_F(FtpTest, TransferFailuresAreToldInSpanish)
{
    const QString remoto = path(QStringLiteral("remoto"));
    const QString buzon = path(QStringLiteral("buzon"));
    QDir().mkpath(remoto);
    QDir().mkpath(buzon);
    writeFile(path(QStringLiteral("adjunto.zip")), "zip");
    ServidorLocal ftp(servidorFtp, {remoto, QStringLiteral("60"), clave, QStringLiteral("normal")});
    ServidorLocal smtp(servidorSmtp, {buzon, QStringLiteral("60"), QStringLiteral("oficina"), QStringLiteral("Clave-Smtp-1")});
    // The fifth argument sets the reply these two SMTP servers give, 550 and 552, which cases 6
    // and 7 expect in the text.
    ServidorLocal sinbuzon(servidorSmtp, {buzon, QStringLiteral("60"), QString(), QString(), QStringLiteral("550")});
    ServidorLocal lleno(servidorSmtp, {buzon, QStringLiteral("60"), QString(), QString(), QStringLiteral("552")});
    ASSERT_NE(ftp.puerto, 0);
    ASSERT_NE(smtp.puerto, 0);
    ASSERT_NE(sinbuzon.puerto, 0);
    ASSERT_NE(lleno.puerto, 0);
    // Host, port, user and password. otraClave differs only in the password, and cerrado uses port
    // 1, where nothing listens.
    const ServerAddress bien{QStringLiteral("127.0.0.1"), QString::number(ftp.puerto), QStringLiteral("copias"), clave};
    ServerAddress otraClave = bien;
    otraClave.password = QStringLiteral("otra");
    const ServerAddress cerrado{QStringLiteral("127.0.0.1"), QStringLiteral("1"), QStringLiteral("copias"), clave};
    const ServerAddress correo{QStringLiteral("127.0.0.1"), QString::number(smtp.puerto), QString(), QString()};
    const ServerAddress correoSinBuzon{QStringLiteral("127.0.0.1"), QString::number(sinbuzon.puerto), QString(), QString()};
    const ServerAddress correoLleno{QStringLiteral("127.0.0.1"), QString::number(lleno.puerto), QString(), QString()};
    // A file name of 300 'n' plus ".zip", 304 characters in all, longer than common file systems
    // accept for one name.
    const QString largo = path(QString(300, QLatin1Char('n')) + QStringLiteral(".zip"));
    writeFile(remoto + QStringLiteral("/hay.zip"), "zip");

    // fila only labels the failure output. probar stores in t the client it used, so one loop
    // reads errorText from either the FTP or the SMTP object.
    struct Caso {
        int fila;
        std::function<bool(NetTransfer *&)> probar;
        QString motivo;
    };
    FtpClient cliente;
    SmtpSender envio;
    const QString local = path(QStringLiteral("bajado.zip"));
    const auto enviar = [&](const ServerAddress &servidor) {
        return envio.send(servidor, SmtpSender::Auth::None, QStringLiteral("copias@oficina.test"),
                          {QStringLiteral("uno@oficina.test")}, QStringLiteral("COPIAS"),
                          path(QStringLiteral("adjunto.zip")), QStringLiteral("adjunto.zip"));
    };
    // Each motivo is a prefix that stops partway into the server reply, so only the start of that
    // reply is fixed.
    const Caso casos[] = {
        {1, [&](NetTransfer *&t) { t = &cliente; return cliente.get(bien, QString(), QStringLiteral("no-hay.zip"), local); },
         QStringLiteral("El archivo o la carpeta no existe en el servidor (respuesta del servidor: 550 ")},
        {2, [&](NetTransfer *&t) { t = &cliente; return cliente.get(otraClave, QString(), QStringLiteral("hay.zip"), local); },
         QStringLiteral("Usuario o contraseña incorrectos (respuesta del servidor: 530 ")},
        {3, [&](NetTransfer *&t) {
             t = &cliente;
             QString carpeta;
             return cliente.list(cerrado, QString(), local, &carpeta);
         },
         QStringLiteral("No se puede conectar con el servidor 127.0.0.1 en el puerto 1")},
        {4, [&](NetTransfer *&t) { t = &cliente; return cliente.get(bien, QString(), QStringLiteral("hay.zip"), largo); },
         QStringLiteral("No se puede escribir ") + largo + QStringLiteral(": el nombre es demasiado largo")},
        // The server's refusal, not the reply to the QUIT that follows it.
        {5, [&](NetTransfer *&t) { t = &envio; return enviar(correo); },
         QStringLiteral("El servidor de correo rechaza el mensaje: el servidor exige autentificación "
                        "(respuesta del servidor: 530 ")},
        {6, [&](NetTransfer *&t) { t = &envio; return enviar(correoSinBuzon); },
         QStringLiteral("El servidor de correo rechaza el mensaje: el buzón del destinatario no está disponible "
                        "(respuesta del servidor: 550 5.1.1 <uno@oficina.test>")},
        {7, [&](NetTransfer *&t) { t = &envio; return enviar(correoLleno); },
         QStringLiteral("El servidor de correo rechaza el mensaje: no queda espacio en el servidor "
                        "(respuesta del servidor: 552 5.3.4")},
    };
    // English fragments that must not appear anywhere in a reason.
    const char *ingles[] = {"Failed to connect", "Couldn't", "does not exist", "Access denied", "Login denied",
                            "File name too long", "denied"};
    for (const Caso &c : casos) {
        NetTransfer *t = nullptr;
        EXPECT_FALSE(c.probar(t)) << "fila " << c.fila;
        // The reason is read from whichever client the case stored in t.
        const QString texto = t->errorText();
        EXPECT_TRUE(texto.startsWith(c.motivo)) << "fila " << c.fila << ": " << texto.toStdString();
        for (const char *e : ingles)
            EXPECT_FALSE(texto.contains(QLatin1String(e))) << "fila " << c.fila << ": " << texto.toStdString();
    }
}

} // namespace

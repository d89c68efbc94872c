/*
 * Drives the backup window Tdlgbackup through its child widgets, found by object name, and checks
 * what it shows, logs and writes. Each action that opens a box or dialog needs its answer queued
 * first: ui->answerMessage, answerSaveFile and answerInput feed the scripted services in order,
 * and onDialog registers a handler for the next TCompressDlg or TExtractDlg before the call that
 * opens it. The tests cover start-up defaults, page switching, settings and secrets, log trimming,
 * compression and restore by selection, and whole-folder runs on the disk, e-mail, FTP and "Otro
 * medio" media and the CD page, using the simulated drive and local SMTP and FTP servers of the
 * fixtures. Archives are made with ZipArchive, Info-ZIP or python and read back with zipinfo,
 * unzip or xorriso.
 */
#include "backup/dlgbackup.h"

#include "backup/compress.h"
#include "backup/extract.h"
#include "backup/listadozip.h"
#include "backup/ziparchive.h"
#include "backupfixture.h"
#include "common/ficheroini.h"
#include "forms/application.h"
#include "discosfixture.h"
#include "servidoresfixture.h"
#include "backup/archivemanifest.h"
#include "backup/cdwriter.h"
#include "backup/paginacd.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Finds the child of w with object name nombre and type T. When none is found it records a
// non-fatal failure naming it and returns null, so the test goes on; texto checks for null, while
// most other callers use the pointer directly.
template <typename T>
T *hijo(const QWidget &w, const char *nombre)
{
    T *c = w.findChild<T *>(QLatin1String(nombre));
    EXPECT_NE(c, nullptr) << nombre;
    return c;
}

// Text of the line edit named nombre, or an empty string when hijo found none.
QString texto(const QWidget &w, const char *nombre)
{
    auto *e = hijo<QLineEdit>(w, nombre);
    return e ? e->text() : QString();
}

// Clicks a radio button on its indicator, inside its click area whatever its width.
void pulsarRadio(QRadioButton *r)
{
    // x = 6 lands on the indicator at the left edge, and y = half the height centres the click
    // vertically, so it falls inside the button's hit area whatever width its label gives it.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

// Looks for a top-level menu whose visible text is exactly menu, then an item in it whose text is
// exactly item. Texts must match as shown, so any change to a menu caption breaks every caller.
// Records a failure and returns null when nothing matches.
QAction *accionMenu(QMainWindow &w, const QString &menu, const QString &item)
{
    for (QAction *m : w.menuBar()->actions())
        if (m->text() == menu)
            for (QAction *a : m->menu()->actions())
                if (a->text() == item)
                    return a;
    ADD_FAILURE() << "no menu item " << menu.toStdString() << "/" << item.toStdString();
    return nullptr;
}

// Shows w with archivo open on the removable-disk restore page.
void abrirEnRestaurar(Tdlgbackup &w, const QString &archivo)
{
    // The menu action is triggered before the archive is named, so that leerzip fills the floppy
    // restore listing FilesList (ExtractionTest expects its three rows there) rather than another
    // medium's listing.
    w.show();
    accionMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Disquete"))->trigger();
    w.zip().setZipName(archivo);
    w.leerzip();
}

QStringList lineas(const QPlainTextEdit *memo)
{
    // Splitting on '\n' gives one element per line; an empty memo gives a list with one empty
    // string, not an empty list.
    return memo->toPlainText().split(QLatin1Char('\n'));
}

// Key names of a settings file, in file order, as "Section/Key".
QStringList clavesEnOrden(const QString &fichero)
{
    // Walks the file line by line: "[Smtp]" sets the current section and "Host = x" then adds
    // "Smtp/Host". trimmed() drops the '\r' of CRLF files. A key met before any section is
    // returned as "/Key", and a second key with the same name is listed twice.
    QStringList claves;
    QString seccion;
    for (const QByteArray &linea : readFile(fichero).split('\n')) {
        const QString l = QString::fromUtf8(linea).trimmed();
        if (l.startsWith(QLatin1Char('[')))
            seccion = l.mid(1, l.indexOf(QLatin1Char(']')) - 1);
        else if (l.contains(QLatin1Char('=')))
            claves << seccion + QLatin1Char('/') + l.left(l.indexOf(QLatin1Char('='))).trimmed();
    }
    return claves;
}

// Expects the set name to be today's date as yyyyMMdd followed by "_1.zip" on every medium, and
// every source and restore folder to be the cleaned home followed by /db.
TEST_F(BackupWindowTest, StartUpDefaults)
{
    Tdlgbackup w;
    w.show();
    const QString conjunto = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_1.zip");
    // cleanPath is applied because home may carry redundant separators or dots that the window's
    // own paths do not.
    const QString db = QDir::cleanPath(home) + QStringLiteral("/db");
    for (const char *n : {"archivo", "archivoemail", "archivoftp", "archivomedio"})
        EXPECT_EQ(texto(w, n), conjunto) << n;
    for (const char *n : {"origen", "origenemail", "origenftp", "origenmedio", "destinordisco", "destinorftp",
                          "restauraren"})
        EXPECT_EQ(texto(w, n), db) << n;
    for (const char *n : {"comentario", "comentarioemail", "comentarioftp", "comentariomedio"})
        EXPECT_EQ(texto(w, n), QStringLiteral("COPIAS DE SEGURIDAD")) << n;
    EXPECT_EQ(w.nombreconjunto, conjunto);
    EXPECT_EQ(hijo<QTabWidget>(w, "pc")->currentIndex(), 0);
    EXPECT_EQ(hijo<QTabWidget>(w, "pcb")->currentIndex(), 0);
    EXPECT_EQ(hijo<QTabWidget>(w, "pcr")->currentIndex(), 0);
    EXPECT_TRUE(hijo<QRadioButton>(w, "medio0")->isChecked());
    EXPECT_TRUE(hijo<QRadioButton>(w, "medior0")->isChecked());
    EXPECT_TRUE(hijo<QCheckBox>(w, "formateardisco")->isChecked());
    // Memo1 starts with the banner line, whatever else the start-up logs after it.
    EXPECT_EQ(lineas(hijo<QPlainTextEdit>(w, "Memo1")).first(),
              QStringLiteral(">>> Nuvra Copias. Utilidad de copias de seguridad"));
}

// The window's caption as given and the desktop theme's icon; the start-up
// names the messages' caption without Qt's display name, which a desktop
// would add to every caption.
TEST_F(BackupWindowTest, CaptionAndIcon)
{
    // The application title and window icon are process-wide; the test saves the title and
    // restores both at the end so later tests see them as before.
    const QString antes = Application::title();
    Tdlgbackup::prepararaplicacion();
    EXPECT_EQ(Application::title(), "Nuvra Copias");
    // Equal names mean no separate display name is set, which the comment above ties to captions
    // without an added suffix.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    Tdlgbackup w;
    EXPECT_EQ(w.windowTitle(), "Nuvra Copias. Utilidad de copias de seguridad");
    EXPECT_EQ(w.windowIcon().name(), "drive-harddisk");
    // An empty list of sizes would mean the theme had no icon of that name, even though name()
    // still reports it.
    EXPECT_FALSE(w.windowIcon().availableSizes().isEmpty());
    Application::setTitle(antes);
    QApplication::setWindowIcon(QIcon());
}

// Checks that the inner tab widgets pcb and pcr move only by the medium radio buttons and the
// menu, and that clicking a tab by hand changes nothing.
TEST_F(BackupWindowTest, InnerPagesFollowOnlyTheRadioGroupsAndMenu)
{
    Tdlgbackup w;
    w.show();
    auto *pcb = hijo<QTabWidget>(w, "pcb");
    auto *pcr = hijo<QTabWidget>(w, "pcr");
    // A click on tab 2 of pcb with medio0 checked leaves page 0 shown.
    QTest::mouseClick(pcb->tabBar(), Qt::LeftButton, {}, pcb->tabBar()->tabRect(2).center());
    EXPECT_EQ(pcb->currentIndex(), 0);

    pulsarRadio(hijo<QRadioButton>(w, "medio2"));
    EXPECT_EQ(pcb->currentIndex(), 2);
    QTest::mouseClick(pcb->tabBar(), Qt::LeftButton, {}, pcb->tabBar()->tabRect(4).center());
    EXPECT_EQ(pcb->currentIndex(), 2);

    auto *memo2 = hijo<QPlainTextEdit>(w, "Memo2");
    // A line is put in Memo2 so that the menu's switch to a restore page can be seen to clear it.
    memo2->appendPlainText(QStringLiteral("anterior"));
    accionMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Otro medio"))->trigger();
    EXPECT_EQ(hijo<QTabWidget>(w, "pc")->currentIndex(), 1);
    EXPECT_EQ(pcr->currentIndex(), 2);
    EXPECT_TRUE(hijo<QRadioButton>(w, "medior2")->isChecked());
    EXPECT_TRUE(memo2->toPlainText().isEmpty());
    // On the restore side too, clicking a tab leaves the page chosen by medior2.
    QTest::mouseClick(pcr->tabBar(), Qt::LeftButton, {}, pcr->tabBar()->tabRect(0).center());
    EXPECT_EQ(pcr->currentIndex(), 2);

    accionMenu(w, QStringLiteral("Copias de seguridad"), QStringLiteral("Cdrw"))->trigger();
    EXPECT_EQ(hijo<QTabWidget>(w, "pc")->currentIndex(), 0);
    EXPECT_EQ(pcb->currentIndex(), 4);
    EXPECT_TRUE(hijo<QRadioButton>(w, "medio4")->isChecked());
    // "Configurar e mail/ftp" switches the outer pc widget to its third page.
    accionMenu(w, QStringLiteral("Ayuda"), QStringLiteral("Configurar e mail/ftp"))->trigger();
    EXPECT_EQ(hijo<QTabWidget>(w, "pc")->currentIndex(), 2);
}

// Writes a settings file with old passwords, checks the defaults shown on both the backup pages
// and the configuration page, saves new values with bgc and checks the file's keys, the secret
// store and what a new window reads.
TEST_F(BackupWindowTest, BackupIniDefaultsAndRoundTrip)
{
    // An older copy left passwords in the file: they are neither shown nor kept.
    const QString ini = home + QStringLiteral("/backup.ini");
    // CRLF line endings and a Password key in each section, as an older settings file may hold.
    writeFile(ini, "[Smtp]\r\nPassword=antigua\r\n[Ftp]\r\nPassword=vieja\r\n");
    {
        Tdlgbackup w;
        w.show();
        struct Caso {
            const char *copia;
            const char *config;
            const char *valor;
        };
        // Each row pairs a backup-page field (copia) with its configuration-page field (config);
        // both must show the same default, and the password fields must be empty even though the
        // file holds passwords.
        const Caso casos[] = {
            {"hostedit", "confhost", "localhost"},       {"portedit", "confpuerto", "smtp"},
            {"fromedit", "confde", ""},                  {"toedit", "confpara", ""},
            {"SubjectEdit", "confasunto", "COPIAS DE SEGURIDAD"}, {"usernameedit", "confusuario", "account name"},
            {"passwordedit", "confclave", ""},          {"host", "confhftp", "ftp host"},
            {"fdirectorio", "confdftp", "directorio remoto"}, {"usuario", "confusuaftp", "usuario"},
            {"fpassword", "confpftp", ""},              {"ftpport", "confpuertoftp", "puerto"},
        };
        for (const Caso &c : casos) {
            EXPECT_EQ(texto(w, c.copia), QString::fromUtf8(c.valor)) << c.copia;
            EXPECT_EQ(texto(w, c.config), QString::fromUtf8(c.valor)) << c.config;
        }
        EXPECT_EQ(hijo<QComboBox>(w, "AuthComboBox")->currentIndex(), 0);

        hijo<QLineEdit>(w, "confhost")->setText(QStringLiteral("correo.oficina"));
        // keyClicks types one character at a time, so any handler that reacts to typing runs,
        // unlike setText.
        QTest::keyClicks(hijo<QLineEdit>(w, "confpara"), QStringLiteral("a@oficina; b@oficina"));
        hijo<QLineEdit>(w, "confclave")->setText(QStringLiteral("clave smtp"));
        hijo<QLineEdit>(w, "confpftp")->setText(QStringLiteral("clave ftp"));
        hijo<QLineEdit>(w, "confpuertoftp")->setText(QStringLiteral("2121"));
        // Index -1 leaves the combo box with no choice; the file must then store -1 for
        // Smtp/Authentification.
        hijo<QComboBox>(w, "confauto")->setCurrentIndex(-1);
        QTest::mouseClick(hijo<QPushButton>(w, "bgc"), Qt::LeftButton);

        // The exact list and order of keys written; no Password key appears in either section, so
        // the old ones are dropped on save.
        EXPECT_EQ(clavesEnOrden(ini),
                  (QStringList{QStringLiteral("Smtp/Host"), QStringLiteral("Smtp/Port"), QStringLiteral("Smtp/De"),
                               QStringLiteral("Smtp/Para"), QStringLiteral("Smtp/Asunto"),
                               QStringLiteral("Smtp/Usuario"), QStringLiteral("Smtp/Authentification"),
                               QStringLiteral("Ftp/Host"), QStringLiteral("Ftp/Puerto"),
                               QStringLiteral("Ftp/Directorio"), QStringLiteral("Ftp/Usuario")}));
        EXPECT_FALSE(readFile(ini).contains("clave"));
        EXPECT_FALSE(readFile(ini).contains("antigua"));
        // The passwords go to the secret store instead, under the same Section/Key names the file
        // used.
        EXPECT_EQ(secrets.value(QStringLiteral("Smtp/Password")), QStringLiteral("clave smtp"));
        EXPECT_EQ(secrets.value(QStringLiteral("Ftp/Password")), QStringLiteral("clave ftp"));
        // The backup pages keep what they showed until the next start.
        EXPECT_EQ(texto(w, "hostedit"), QStringLiteral("localhost"));
        EXPECT_EQ(texto(w, "ftpport"), QStringLiteral("puerto"));
    }
    // Read after the window is destroyed, from the file as written by bgc.
    IniFile leido(ini);
    EXPECT_EQ(leido.readInteger(QStringLiteral("Smtp"), QStringLiteral("Authentification")), -1);

    Tdlgbackup w;
    w.show();
    EXPECT_EQ(texto(w, "hostedit"), QStringLiteral("correo.oficina"));
    EXPECT_EQ(texto(w, "toedit"), QStringLiteral("a@oficina; b@oficina"));
    EXPECT_EQ(texto(w, "passwordedit"), QStringLiteral("clave smtp"));
    EXPECT_EQ(texto(w, "confpftp"), QStringLiteral("clave ftp"));
    EXPECT_EQ(texto(w, "ftpport"), QStringLiteral("2121"));
    // The -1 saved from confauto comes back on AuthComboBox as well as on confauto.
    EXPECT_EQ(hijo<QComboBox>(w, "AuthComboBox")->currentIndex(), -1);
    EXPECT_EQ(hijo<QComboBox>(w, "confauto")->currentIndex(), -1);
}

TEST_F(BackupWindowTest, WithoutKeyringPasswordsAreNotStored)
{
    // Replaces the fixture's secret store with one built on the same map but with false as its
    // second argument; saving a password must then warn once (the message mentions "llavero") and
    // write the password nowhere.
    setSecretStore(std::make_unique<MemorySecretStore>(&secrets, false));
    Tdlgbackup w;
    w.show();
    hijo<QLineEdit>(w, "confclave")->setText(QStringLiteral("secreta"));
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(hijo<QPushButton>(w, "bgc"), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("llavero")));
    EXPECT_FALSE(readFile(home + QStringLiteral("/backup.ini")).contains("secreta"));
    EXPECT_TRUE(secrets.isEmpty());
}

// anotarsmtp keeps Memo1 to 200 lines before adding its line: 250 lines lose the first 50, leaving
// "linea 51" to "linea 250", and "250 OK" makes 201. Memo2 is left at its 250 lines.
TEST_F(BackupWindowTest, BackupLogKeepsTwoHundredLines)
{
    Tdlgbackup w;
    w.show();
    auto *memo1 = hijo<QPlainTextEdit>(w, "Memo1");
    auto *memo2 = hijo<QPlainTextEdit>(w, "Memo2");
    memo1->clear();
    QStringList muchas;
    for (int i = 1; i <= 250; ++i)
        muchas << QStringLiteral("linea %1").arg(i);
    memo1->setPlainText(muchas.join(QLatin1Char('\n')));
    memo2->setPlainText(muchas.join(QLatin1Char('\n')));
    w.anotarsmtp(QStringLiteral("250 OK"));
    const QStringList quedan = lineas(memo1);
    ASSERT_EQ(quedan.size(), 201);
    EXPECT_EQ(quedan.first(), QStringLiteral("linea 51"));
    EXPECT_EQ(quedan.last(), QStringLiteral("250 OK"));
    EXPECT_EQ(lineas(memo2).size(), 250);
}

TEST_F(BackupWindowTest, FolderListingAndFileSize)
{
    const QString carpeta = path(QStringLiteral("lista"));
    writeFile(carpeta + QStringLiteral("/a.zip"), "12345");
    writeFile(carpeta + QStringLiteral("/B.ZIP"), "1");
    writeFile(carpeta + QStringLiteral("/notas"), "");
    writeFile(carpeta + QStringLiteral("/.oculto.zip"), "");
    writeFile(carpeta + QStringLiteral("/sub/c.zip"), "");
    struct Caso {
        int fila;
        QString ruta;
        QStringList esperado;
    };
    const Caso casos[] = {
        {1, carpeta + QStringLiteral("/"), {QStringLiteral("B.ZIP"), QStringLiteral("a.zip"), QStringLiteral("notas")}},
        {2, carpeta + QStringLiteral("/*.*"), {QStringLiteral("B.ZIP"), QStringLiteral("a.zip"), QStringLiteral("notas")}},
        {3, carpeta + QStringLiteral("/*.zip"), {QStringLiteral("B.ZIP"), QStringLiteral("a.zip")}},
        {4, carpeta + QStringLiteral("/a.zip"), {QStringLiteral("a.zip")}},
        {5, path(QStringLiteral("no existe/")), {}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(Tdlgbackup::leercarpeta(c.ruta), c.esperado) << "fila " << c.fila;
    // tamanoarchivo gives the size in bytes as text ("12345" is 5 bytes) and "0" when the file is
    // missing.
    EXPECT_EQ(Tdlgbackup::tamanoarchivo(carpeta + QStringLiteral("/a.zip")), QStringLiteral("5"));
    EXPECT_EQ(Tdlgbackup::tamanoarchivo(carpeta + QStringLiteral("/falta.zip")), QStringLiteral("0"));
}

TEST_F(BackupWindowTest, CdOptionsAreReadOnShow)
{
    // The settings are read when the window is shown. SavePath=checked becomes Qt::Checked and
    // SessionNo sets sesionimportar; the file has no cache entry, so cache is expected to keep its
    // default.
    writeFile(path(QStringLiteral("config/nuvrarent/MCDB.ini")),
              "[Options]\nSavePath=checked\nImportSession=1\nSessionNo=3\nQuickSaveISO=1\nVolumeLable=OFICINA\n");
    Tdlgbackup w;
    w.show();
    EXPECT_EQ(w.cd.guardarcamino, Qt::Checked);
    EXPECT_EQ(w.cd.sesionimportar, 3);
    EXPECT_TRUE(w.cd.isorapido);
    EXPECT_EQ(w.cd.etiquetavolumen, QStringLiteral("OFICINA"));
    EXPECT_EQ(w.cd.cache, 4194304);
}

// The listing a call to leerzip fills depends on the page the menu chose; limpiar then empties
// every listing, resets both progress bars, clears Memo1 and forgets the archive name.
TEST_F(BackupWindowTest, ListingFollowsTheMediumAndResetClearsIt)
{
    writeFile(home + QStringLiteral("/db/uno.txt"), "uno");
    writeFile(home + QStringLiteral("/db/dos.txt"), "dos dos");
    Tdlgbackup w;
    w.show();
    ZipArchive &zip = w.zip();
    zip.setZipName(path(QStringLiteral("prueba.zip")));
    zip.filesList = {home + QStringLiteral("/db/*.*")};
    zip.storePaths = false;
    ASSERT_EQ(zip.zip(), 2);

    // On the FTP restore page the rows go to fileslist1 and FilesList stays empty, so leerzip
    // fills only the current medium's listing.
    accionMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Ftp"))->trigger();
    w.leerzip();
    auto *fileslist1 = hijo<ListadoZip>(w, "fileslist1");
    ASSERT_EQ(fileslist1->topLevelItemCount(), 2);
    EXPECT_EQ(fileslist1->topLevelItem(1)->text(0), QStringLiteral("uno.txt"));
    // The two listings name their columns differently: column 4 is "Packed" in fileslist1, column
    // 6 is "Met" in fileslist6.
    EXPECT_EQ(fileslist1->headerItem()->text(4), QStringLiteral("Packed"));
    EXPECT_EQ(hijo<ListadoZip>(w, "FilesList")->topLevelItemCount(), 0);

    accionMenu(w, QStringLiteral("Copias de seguridad"), QStringLiteral("Otro medio"))->trigger();
    w.leerzip();
    auto *fileslist6 = hijo<ListadoZip>(w, "fileslist6");
    EXPECT_EQ(fileslist6->topLevelItemCount(), 2);
    EXPECT_EQ(fileslist6->headerItem()->text(6), QStringLiteral("Met"));

    hijo<QProgressBar>(w, "Gauge4")->setValue(50);
    hijo<QProgressBar>(w, "barra")->setValue(50);
    w.limpiar();
    EXPECT_EQ(fileslist1->topLevelItemCount(), 0);
    EXPECT_EQ(fileslist6->topLevelItemCount(), 0);
    EXPECT_EQ(hijo<QProgressBar>(w, "Gauge4")->value(), 0);
    EXPECT_EQ(hijo<QProgressBar>(w, "barra")->value(), 0);
    EXPECT_TRUE(hijo<QPlainTextEdit>(w, "Memo1")->toPlainText().isEmpty());
    EXPECT_TRUE(zip.zipName().isEmpty());
}

// An empty answer to the save dialog counts as cancelling: cancelado is set and nothing is logged.
TEST_F(BackupWindowTest, SelectionRunCancelledAtTheArchiveName)
{
    Tdlgbackup w;
    w.show();
    auto *memo1 = hijo<QPlainTextEdit>(w, "Memo1");
    memo1->clear();
    ui->answerSaveFile(QString());
    w.comprimirseleccion();
    EXPECT_TRUE(w.cancelado);
    EXPECT_TRUE(memo1->toPlainText().isEmpty());
    ASSERT_EQ(ui->shown().size(), 1);
    // The floppy medium proposes its set name.
    EXPECT_EQ(ui->shown().first().value, texto(w, "archivo"));

    // The next run asks again; cancelling the options dialog compresses nothing.
    const QString nombre = home + QStringLiteral("/zip/nada.zip");
    // cancelado is cleared on the next run, so it reflects only the last one; a cancelled options
    // dialog leaves no archive behind.
    ui->answerSaveFile(nombre);
    onDialog<TCompressDlg>([](TCompressDlg *d) { QTest::mouseClick(d->CancelBtn, Qt::LeftButton); });
    w.comprimirseleccion();
    EXPECT_FALSE(w.cancelado);
    EXPECT_EQ(lineas(memo1).last(), QStringLiteral("No hay archivos a comprimir"));
    EXPECT_FALSE(QFile::exists(nombre));
}

// Runs a selection backup on medio1 with a mask and a password and checks the log, the progress
// bars, the listing and that Info-ZIP can test the archive with that password.
TEST_F(BackupWindowTest, SelectionRunCompressesTheChosenFiles)
{
    writeFile(home + QStringLiteral("/db/uno.txt"), "uno");
    writeFile(home + QStringLiteral("/db/dos.db"), "dos");
    Tdlgbackup w;
    w.show();
    pulsarRadio(hijo<QRadioButton>(w, "medio1"));
    // The save dialog is expected to propose archivozip, and the chosen file's name then becomes
    // nombreconjunto ("elegido.zip").
    w.archivozip = home + QStringLiteral("/zip/") + w.nombreconjunto;
    const QString nombre = home + QStringLiteral("/zip/elegido.zip");
    ui->answerSaveFile(nombre);
    const QString mascara = home + QStringLiteral("/db/*.*");
    onDialog<TCompressDlg>([mascara](TCompressDlg *d) {
        // The add button starts disabled and is enabled only once a mask is typed, hence keyClicks
        // rather than setText here.
        EXPECT_FALSE(d->AddWildCardBtn->isEnabled());
        QTest::keyClicks(d->Wildcards, mascara);
        QTest::mouseClick(d->AddWildCardBtn, Qt::LeftButton);
        d->Password->setText(QStringLiteral("pw"));
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    w.comprimirseleccion();
    EXPECT_EQ(ui->shown().first().value, w.archivozip);
    EXPECT_EQ(w.nombreconjunto, QStringLiteral("elegido.zip"));
    const QStringList log = lineas(hijo<QPlainTextEdit>(w, "Memo1"));
    EXPECT_EQ(log.last(), QStringLiteral("2 archivos comprimidos"));
    EXPECT_TRUE(log.contains(QStringLiteral("Numero de archivos a comprimir: 2")));
    // 6 bytes is "uno" (3) plus "dos" (3).
    EXPECT_TRUE(log.contains(QStringLiteral("Total bytes a procesar: 6")));
    EXPECT_TRUE(log.contains(QStringLiteral("Comprimiendo ") + QDir::cleanPath(home) + QStringLiteral("/db/uno.txt")));
    EXPECT_EQ(hijo<QProgressBar>(w, "barra")->value(), 100);
    EXPECT_EQ(hijo<QProgressBar>(w, "Gauge2")->value(), 0);
    EXPECT_EQ(hijo<ListadoZip>(w, "fileslist4")->topLevelItemCount(), 2);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("pw"), nombre});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);
}

// Compresses into an archive that already holds viejo.txt with each of the three add actions; only
// zaReplace is expected to rebuild the archive without it.
TEST_F(BackupWindowTest, OnlyReplaceStartsTheArchiveAnew)
{
    writeFile(home + QStringLiteral("/db/uno.txt"), "uno");
    writeFile(home + QStringLiteral("/otro/viejo.txt"), "viejo");
    const QString nombre = path(QStringLiteral("existente.zip"));
    {
        ZipArchive previo;
        previo.setZipName(nombre);
        previo.storePaths = false;
        previo.filesList = {home + QStringLiteral("/otro/*.*")};
        // The earlier archive holds only viejo.txt, stored without its folder.
        ASSERT_EQ(previo.zip(), 1);
    }
    struct Caso {
        int fila;
        const char *accion;
        bool viejoSigue;
    };
    const Caso casos[] = {{1, "zaUpdate", true}, {2, "zaFreshen", true}, {3, "zaReplace", false}};
    for (const Caso &c : casos) {
        Tdlgbackup w;
        w.show();
        w.zip().storePaths = false;
        ui->answerSaveFile(nombre);
        const QString mascara = home + QStringLiteral("/db/*.*");
        const char *accion = c.accion;
        // The action radio button is found inside the dialog by the object name in the row.
        onDialog<TCompressDlg>([mascara, accion](TCompressDlg *d) {
            d->Wildcards->setText(mascara);
            QTest::mouseClick(d->AddWildCardBtn, Qt::LeftButton);
            pulsarRadio(d->findChild<QRadioButton *>(QLatin1String(accion)));
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
        });
        w.comprimirseleccion();
        ZipArchive leido;
        leido.setZipName(nombre);
        QStringList nombres;
        for (int i = 0; i < leido.count(); ++i)
            nombres << leido.entry(i).fileName;
        EXPECT_EQ(nombres.contains(QStringLiteral("viejo.txt")), c.viejoSigue) << "fila " << c.fila;
    }
}

// Makes a three-file archive with password "buena" and no stored folders, so every file extracts
// straight into the destination.
class ExtractionTest : public BackupWindowTest {
protected:
    void SetUp() override
    {
        BackupWindowTest::SetUp();
        writeFile(home + QStringLiteral("/db/a.txt"), "a");
        writeFile(home + QStringLiteral("/db/b.txt"), "b");
        writeFile(home + QStringLiteral("/db/c.db"), "c");
        archivo = path(QStringLiteral("copia.zip"));
        ZipArchive z;
        z.setZipName(archivo);
        z.storePaths = false;
        z.password = QStringLiteral("buena");
        z.filesList = {home + QStringLiteral("/db/*.*")};
        ASSERT_EQ(z.zip(), 3);
    }
    QString archivo;
};

TEST_F(ExtractionTest, AllSelectedOrByMask)
{
    struct Caso {
        int fila;
        QList<int> seleccion;  // rows selected in the floppy listing
        bool proponeSeleccion; // the dialog proposes "Archivos seleccionados"
        const char *mascara;   // non-null: extract by this mask
        QStringList esperados;
    };
    const Caso casos[] = {
        {1, {}, false, nullptr, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.db")}},
        {2, {0, 2}, true, nullptr, {QStringLiteral("a.txt"), QStringLiteral("c.db")}},
        {3, {}, false, "*.txt", {QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
    };
    for (const Caso &c : casos) {
        Tdlgbackup w;
        w.show();
        accionMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Disquete"))->trigger();
        w.zip().setZipName(archivo);
        w.leerzip();
        auto *lista = hijo<ListadoZip>(w, "FilesList");
        ASSERT_EQ(lista->topLevelItemCount(), 3) << "fila " << c.fila;
        for (int f : c.seleccion)
            lista->topLevelItem(f)->setSelected(true);
        const QString destino = path(QStringLiteral("destino%1").arg(c.fila));
        const QString propuesto = texto(w, "destinordisco");
        const Caso *caso = &c;
        // The handler runs later, inside w.extraer(); it copies destino and propuesto, and caso
        // points at the row of this same iteration, which still exists when the handler runs.
        onDialog<TExtractDlg>([=](TExtractDlg *d) {
            EXPECT_EQ(d->DestDir->text(), propuesto);
            EXPECT_EQ(d->SelectedFiles->isChecked(), caso->proponeSeleccion) << "fila " << caso->fila;
            EXPECT_EQ(d->AllFilesRBtn->isChecked(), !caso->proponeSeleccion) << "fila " << caso->fila;
            // The dialog must open with the second Overwrite option chosen and, for row 2, with
            // "Archivos seleccionados" proposed because rows are selected.
            EXPECT_TRUE(d->Overwrite->button(1)->isChecked());
            d->DestDir->setText(destino);
            d->Password->setText(QStringLiteral("buena"));
            if (caso->mascara) {
                d->UseMask->setChecked(true);
                d->ExtractMask->setText(QString::fromUtf8(caso->mascara));
            }
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
        });
        // extraer returns the number of files written: 3, 2 and 2 for the three rows.
        EXPECT_EQ(w.extraer(), c.esperados.size()) << "fila " << c.fila;
        QStringList hay = QDir(destino).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(hay, c.esperados) << "fila " << c.fila;
        EXPECT_TRUE(hijo<QPlainTextEdit>(w, "Memo2")->toPlainText().contains(
            QStringLiteral("Descomprimir archivos en: ") + destino));
        // The password typed stays proposed for the next restore.
        EXPECT_EQ(w.zip().password, QStringLiteral("buena"));
    }
}

TEST_F(ExtractionTest, CancelAndWrongPassword)
{
    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    // A cancelled dialog extracts nothing and returns 0.
    onDialog<TExtractDlg>([](TExtractDlg *d) { QTest::mouseClick(d->CancelBtn, Qt::LeftButton); });
    EXPECT_EQ(w.extraer(), 0);

    const QString destino = path(QStringLiteral("destino"));
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        d->Password->setText(QStringLiteral("mala"));
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    // One OK for the single message a wrong password brings; no file, not even a hidden partial
    // one, may be left.
    ui->answerMessage(MessageButton::Ok);
    EXPECT_EQ(w.extraer(), 0);
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList());
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("Contraseña incorrecta o archivo dañado")));
}

// Names of the entries of an archive as Info-ZIP's zipinfo lists them.
QStringList nombresZip(const QString &archivo)
{
    // zipinfo -1 prints one entry name per line; empty lines are dropped. A non-zero exit records
    // a failure with its stderr but still returns what was read.
    QProcess p;
    p.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archivo});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << archivo.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Matching by ending lets a test check an entry without knowing the folders above it, which depend
// on where home lies.
bool tieneEntrada(const QStringList &nombres, const QString &final)
{
    for (const QString &n : nombres)
        if (n.endsWith(final))
            return true;
    return false;
}

// Adds to the disk fixture the remote destinations of the whole-folder runs and a helper that
// points the window at them.
class CarpetaEnteraTest : public DiscosWindowTest {
protected:
    // The destinations of the remote media: a mailbox behind a local SMTP
    // server, a folder behind a local FTP server, and another folder.
    struct Destinos {
        // buzon receives the SMTP server's messages, remoto is the FTP server's folder, otro is
        // the "Otro medio" destination and clave the FTP password the server accepts.
        QString buzon, remoto, otro, clave;
        std::unique_ptr<ServidorLocal> smtp, ftp;
    };

    Destinos destinos(const QString &clave)
    {
        // Each ServidorLocal is started with the script and the arguments listed; only the FTP one
        // gets clave. Callers check puerto against 0 before using the servers.
        Destinos d{path(QStringLiteral("buzon")), path(QStringLiteral("remoto")), path(QStringLiteral("otro")), clave,
                   nullptr, nullptr};
        for (const QString &c : {d.buzon, d.remoto, d.otro})
            QDir().mkpath(c);
        d.smtp = std::make_unique<ServidorLocal>(servidorSmtp,
                                                 QStringList{d.buzon, QStringLiteral("120"), QString(), QString()});
        d.ftp = std::make_unique<ServidorLocal>(servidorFtp,
                                                QStringList{d.remoto, QStringLiteral("120"), clave, QStringLiteral("normal")});
        return d;
    }

    // The destinations of every medium, a disk in the drive, and a link that
    // leads nowhere (enlaceroto()) in the folder the runs copy.
    Destinos conenlaceroto(const QString &clave)
    {
        // The link's target, no-existe, is never created, so the link stays broken for every run.
        EXPECT_TRUE(QFile::link(path(QStringLiteral("no-existe")), enlaceroto()));
        Destinos d = destinos(clave);
        EXPECT_NE(d.smtp->puerto, 0);
        EXPECT_NE(d.ftp->puerto, 0);
        // One formatted disk of 20000000 bytes is put in the drive, so a disk run needs no disk
        // prompt.
        drive->addDisk(path(QStringLiteral("disco1")), 20000000);
        drive->insert(0);
        return d;
    }
    QString enlaceroto() const { return home + QStringLiteral("/db/roto"); }

    // Points the window's e-mail, FTP and "Otro medio" pages at them.
    static void apunta(Tdlgbackup &w, const Destinos &d)
    {
        hijo<QLineEdit>(w, "hostedit")->setText(QStringLiteral("127.0.0.1"));
        hijo<QLineEdit>(w, "portedit")->setText(QString::number(d.smtp->puerto));
        hijo<QLineEdit>(w, "fromedit")->setText(QStringLiteral("copias@oficina.test"));
        hijo<QLineEdit>(w, "toedit")->setText(QStringLiteral("uno@oficina.test"));
        hijo<QLineEdit>(w, "host")->setText(QStringLiteral("127.0.0.1"));
        hijo<QLineEdit>(w, "ftpport")->setText(QString::number(d.ftp->puerto));
        hijo<QLineEdit>(w, "usuario")->setText(QStringLiteral("copias"));
        hijo<QLineEdit>(w, "fpassword")->setText(d.clave);
        // An empty remote folder makes the FTP upload land directly in remoto, where the tests
        // look for it.
        hijo<QLineEdit>(w, "fdirectorio")->setText(QString());
        hijo<QLineEdit>(w, "editcible")->setText(d.otro);
        // Unchecked, so disk runs use the disk as it is instead of asking to format it.
        hijo<QCheckBox>(w, "formateardisco")->setChecked(false);
    }
};

// E-mail, FTP and "Otro medio" take the folder with its sub-folders, the same
// before and after a run on removable disks.
TEST_F(CarpetaEnteraTest, EveryMediumTakesTheSubFoldersBeforeAndAfterADiskRun)
{
    // Makes a source folder with a sub-folder, runs e-mail, FTP and "Otro medio" on it, then a
    // disk run, then the three again, and each time expects db0001/datos.bin in the archive.
    const QString origen = path(QStringLiteral("origen"));
    writeFile(origen + QStringLiteral("/nuvrarents.ini"), "[General]");
    writeFile(origen + QStringLiteral("/db0001/datos.bin"), "empresa");
    const Destinos d = destinos(QStringLiteral("Ftp-Clave-19"));
    ASSERT_NE(d.smtp->puerto, 0);
    ASSERT_NE(d.ftp->puerto, 0);
    const QString &buzon = d.buzon, &remoto = d.remoto, &otro = d.otro;
    drive->addDisk(path(QStringLiteral("disco1")), 10000000);
    drive->insert(0);

    Tdlgbackup w;
    w.show();
    for (const char *n : {"origen", "origenemail", "origenftp", "origenmedio"})
        hijo<QLineEdit>(w, n)->setText(origen);
    apunta(w, d);

    // The SMTP server stores its n-th message as mensajeN- followed by the attachment name; the
    // counter tracks N across both rounds.
    int mensajes = 0;
    const auto comprobar = [&](const char *ronda) {
        pulsarRadio(hijo<QRadioButton>(w, "medio1"));
        QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
        ++mensajes;
        const QString adjunto = buzon + QStringLiteral("/mensaje%1-").arg(mensajes) + w.nombreconjunto;
        EXPECT_TRUE(tieneEntrada(nombresZip(adjunto), QStringLiteral("db0001/datos.bin"))) << "e-mail, " << ronda;

        pulsarRadio(hijo<QRadioButton>(w, "medio2"));
        QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
        EXPECT_TRUE(tieneEntrada(nombresZip(remoto + QLatin1Char('/') + w.nombreconjunto),
                                 QStringLiteral("db0001/datos.bin")))
            << "ftp, " << ronda;

        pulsarRadio(hijo<QRadioButton>(w, "medio3"));
        // Only "Otro medio" shows a box (" Proceso finalizado ") here, so only it gets a queued
        // OK.
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
        const QString copiado = otro + QLatin1Char('/') + w.nombreconjunto;
        const QStringList nombres = nombresZip(copiado);
        EXPECT_TRUE(tieneEntrada(nombres, QStringLiteral("db0001/datos.bin"))) << "otro medio, " << ronda;
        EXPECT_TRUE(tieneEntrada(nombres, QStringLiteral("/nuvrarents.ini"))) << "otro medio, " << ronda;
        // Removed so the next round writes to an empty destination and does not meet the copy left
        // by this one.
        QFile::remove(copiado);
    };
    comprobar("antes");
    pulsarRadio(hijo<QRadioButton>(w, "medio0"));
    // One OK for the box the disk run shows at its end.
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(drive->fileOn(0, w.nombreconjunto)));
    comprobar("después de una copia en discos");
}

// A program folder as a fresh install leaves it, without the zip and envios
// work folders: each medium makes what it writes into, and its copy reaches
// its destination whole.
TEST_F(CarpetaEnteraTest, EveryMediumWorksOnAFreshProgramFolder)
{
    // Files in the db folder and in a sub-folder, with the zip and envios work folders removed
    // before each medium so the run must create what it needs.
    writeFile(home + QStringLiteral("/db/datos.bin"), "empresa");
    writeFile(home + QStringLiteral("/db/sub/notas.txt"), "notas");
    const Destinos d = destinos(QStringLiteral("Ftp-Clave-23"));
    ASSERT_NE(d.smtp->puerto, 0);
    ASSERT_NE(d.ftp->puerto, 0);
    const QString &buzon = d.buzon, &remoto = d.remoto, &otro = d.otro;
    drive->addDisk(path(QStringLiteral("disco1")), 10000000);
    drive->insert(0);
    qputenv("NUVRA_SIN_GRABADORAS", "1");

    Tdlgbackup w;
    w.show();
    apunta(w, d);

    struct Caso {
        int fila;
        const char *medio;
        int mensajes;                      // message boxes the run shows
        std::function<QString()> destino;  // where the archive lands
    };
    // Row by row: the medium's radio button, how many boxes its run shows (answered with OK), and
    // where its archive should appear; the disk and "Otro medio" each end with one box, e-mail and
    // FTP with none.
    const Caso casos[] = {
        {1, "medio0", 1, [&] { return drive->fileOn(0, w.nombreconjunto); }},
        {2, "medio1", 0, [&] { return buzon + QStringLiteral("/mensaje1-") + w.nombreconjunto; }},
        {3, "medio2", 0, [&] { return remoto + QLatin1Char('/') + w.nombreconjunto; }},
        {4, "medio3", 1, [&] { return otro + QLatin1Char('/') + w.nombreconjunto; }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        for (const char *carpeta : {"/zip", "/envios"})
            ASSERT_TRUE(QDir(home + QLatin1String(carpeta)).removeRecursively());
        pulsarRadio(hijo<QRadioButton>(w, c.medio));
        for (int i = 0; i < c.mensajes; ++i)
            ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
        const QStringList nombres = nombresZip(c.destino());
        EXPECT_TRUE(tieneEntrada(nombres, QStringLiteral("db/datos.bin"))) << nombres.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(tieneEntrada(nombres, QStringLiteral("db/sub/notas.txt")));
        // After an e-mail run the copy kept in envios must equal, byte for byte, the attachment
        // the server received.
        if (c.fila == 2) {
            // The e-mail keeps its copy of what it sent.
            EXPECT_EQ(readFile(home + QStringLiteral("/envios/") + w.nombreconjunto), readFile(c.destino()));
        }
    }
    // Any "No se puede" message here would mean a run failed to create a work folder.
    EXPECT_TRUE(ui->messages().filter(QStringLiteral("No se puede")).isEmpty())
        << ui->messages().join(QLatin1Char('|')).toStdString();

    // Row 5: the CD page builds an image file, which needs no work folder.
    accionMenu(w, QStringLiteral("Copias de seguridad"), QStringLiteral("Cdrw"))->trigger();
    auto *cd = w.findChild<PaginaCd *>(QStringLiteral("pb5"));
    ASSERT_NE(cd, nullptr);
    // Selecting the db folder in lbDir and calling clBoxDragDrop adds it to the disc layout, as
    // dragging it would.
    auto *modelo = static_cast<QFileSystemModel *>(cd->lbDir->model());
    cd->lbDir->setCurrentIndex(modelo->index(home + QStringLiteral("/db")));
    cd->clBoxDragDrop(cd->lbDir);
    // The spy is attached before the click, so a writeDone emitted quickly is not missed; the
    // answerInput answer supplies the image path the page asks for.
    QSignalSpy fin(&cd->mcdb(), &CdWriter::writeDone);
    const QString imagen = path(QStringLiteral("copia.iso"));
    ui->answerInput(imagen);
    QTest::mouseClick(cd->bSaveISO, Qt::LeftButton);
    ASSERT_TRUE(fin.wait(60000));
    // writeDone's first argument is an empty string when the image was written without error.
    EXPECT_EQ(fin.first().first().toString(), QString());
    QProcess xorriso;
    // xorriso reads the image as a plain file and lists every file in it with quoted paths, which
    // the checks below match.
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), QStringLiteral("stdio:") + imagen,
                                              QStringLiteral("-find"), QStringLiteral("/"), QStringLiteral("-type"),
                                              QStringLiteral("f")});
    ASSERT_TRUE(xorriso.waitForFinished(60000));
    const QString enImagen = QString::fromUtf8(xorriso.readAllStandardOutput());
    // Without "Guardar camino" the folder's files go to the root of the disc.
    EXPECT_TRUE(enImagen.contains(QStringLiteral("'/datos.bin'"))) << enImagen.toStdString();
    EXPECT_TRUE(enImagen.contains(QStringLiteral("'/sub/notas.txt'"))) << enImagen.toStdString();
}

// A work folder that cannot be made is named, with the reason, in Spanish:
// a run that needs it stops before it writes anything; the e-mail's kept copy
// is only lost, and said so in the log.
TEST_F(CarpetaEnteraTest, WorkFolderThatCannotBeMadeIsNamed)
{
    writeFile(home + QStringLiteral("/db/datos.bin"), "empresa");
    const QString otro = path(QStringLiteral("otro"));
    QDir().mkpath(otro);
    // A plain file named zip stands where the work folder should be made, so creating it must
    // fail.
    writeFile(home + QStringLiteral("/zip"), "un archivo donde va la carpeta");
    Tdlgbackup w;
    w.show();
    pulsarRadio(hijo<QRadioButton>(w, "medio3"));
    hijo<QLineEdit>(w, "editcible")->setText(otro);
    QString error;
    try {
        // copiarClick is called directly rather than through a click so the NuvraError it throws
        // can be caught and its text compared here.
        w.copiarClick();
    } catch (const NuvraError &e) {
        error = e.message();
    }
    EXPECT_EQ(error, QStringLiteral("No se puede crear la carpeta ") + QDir::cleanPath(home)
                         + QStringLiteral("/zip: ya existe un archivo con ese nombre"));
    // The run stops before writing anything to the destination.
    EXPECT_TRUE(QDir(otro).isEmpty());

    QFile::remove(home + QStringLiteral("/zip"));
    // Now envios is blocked instead; the e-mail run goes on and sends, and only its kept copy is
    // lost.
    writeFile(home + QStringLiteral("/envios"), "un archivo donde va la carpeta");
    const QString buzon = path(QStringLiteral("buzon"));
    QDir().mkpath(buzon);
    ServidorLocal smtp(servidorSmtp, {buzon, QStringLiteral("60"), QString(), QString()});
    ASSERT_NE(smtp.puerto, 0);
    pulsarRadio(hijo<QRadioButton>(w, "medio1"));
    hijo<QLineEdit>(w, "hostedit")->setText(QStringLiteral("127.0.0.1"));
    hijo<QLineEdit>(w, "portedit")->setText(QString::number(smtp.puerto));
    hijo<QLineEdit>(w, "fromedit")->setText(QStringLiteral("copias@oficina.test"));
    hijo<QLineEdit>(w, "toedit")->setText(QStringLiteral("uno@oficina.test"));
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    // The single box ends with the reason, after whatever text the run puts before it.
    EXPECT_TRUE(ui->messages().first().endsWith(QStringLiteral("No se puede crear la carpeta ") + QDir::cleanPath(home)
                                                + QStringLiteral("/envios: ya existe un archivo con ese nombre")))
        << ui->messages().first().toStdString();
    EXPECT_TRUE(lineas(hijo<QPlainTextEdit>(w, "Memo1")).contains(QStringLiteral("*** MENSAJE ENVIADO ***")));
    EXPECT_TRUE(QFileInfo::exists(buzon + QStringLiteral("/mensaje1-") + w.nombreconjunto));
}

// A file that shrinks while the archive is made fails the run on every
// medium that sends an archive, in Spanish with its name: nothing reaches the
// destination, the copy there before is as it was, no success is told, and
// no archive is left in the work folder. A broken link of the folder is named
// once in the log and left out.
TEST_F(CarpetaEnteraTest, FileShrinkingWhileCompressedFailsEveryMedium)
{
    // For each medium, shrinks grande to 1000 bytes while it is being read and expects the run to
    // fail with its name, leaving every earlier copy as it was.
    const QString grande = home + QStringLiteral("/db/grande.bin");
    const QString roto = enlaceroto();
    const Destinos d = conenlaceroto(QStringLiteral("Ftp-Clave-31"));

    Tdlgbackup w;
    w.show();
    apunta(w, d);
    QString leyendo;
    bool acortado = false;
    // startZipInfo names the file about to be read; filePercentDone below 100 for grande means it
    // is part read, and that is when it is cut, once per run.
    QObject::connect(&w.zip(), &ZipArchive::startZipInfo, &w, [&](const QString &f) { leyendo = f; });
    QObject::connect(&w.zip(), &ZipArchive::filePercentDone, &w, [&](int porcentaje) {
        if (!acortado && leyendo == grande && porcentaje < 100) {
            acortado = true;
            QFile f(grande);
            EXPECT_TRUE(f.resize(1000));
        }
    });
    // The copies of an earlier run on each medium.
    const QStringList anteriores{drive->fileOn(0, w.nombreconjunto),
                                 d.buzon + QStringLiteral("/mensaje1-") + w.nombreconjunto,
                                 d.remoto + QLatin1Char('/') + w.nombreconjunto,
                                 d.otro + QLatin1Char('/') + w.nombreconjunto};
    for (const QString &anterior : anteriores)
        writeFile(anterior, "la copia de ayer");
    struct Caso {
        int fila;
        const char *medio;
        QList<MessageButton> respuestas; // the questions of the run, then the warnings at its end
    };
    // The disk run first asks whether the disk's files may go (Yes), then shows the broken-link
    // warning (OK); the other media show only the warning.
    const Caso casos[] = {
        {1, "medio0", {MessageButton::Yes, MessageButton::Ok}}, // the disk's files are to go
        {2, "medio1", {MessageButton::Ok}},
        {3, "medio2", {MessageButton::Ok}},
        {4, "medio3", {MessageButton::Ok}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        // 2 MiB is written again before each row, since the row before cut it to 1000 bytes.
        writeFile(grande, QByteArray(2 * 1024 * 1024, 'g'));
        acortado = false;
        ui->clearShown();
        auto *memo = hijo<QPlainTextEdit>(w, "Memo1");
        memo->clear();
        pulsarRadio(hijo<QRadioButton>(w, c.medio));
        for (const MessageButton b : c.respuestas)
            ui->answerMessage(b);
        QString error;
        try {
            w.copiarClick();
        } catch (const NuvraError &e) {
            error = e.message();
        }
        EXPECT_TRUE(acortado);
        EXPECT_EQ(error, QStringLiteral("El archivo ") + grande
                             + QStringLiteral(" se ha acortado mientras se copiaba: la copia no es válida."));
        // No answer left queued means each run asked exactly the questions in its row.
        EXPECT_EQ(ui->pendingAnswers(), 0);
        for (const QString &anterior : anteriores)
            EXPECT_EQ(readFile(anterior), QByteArray("la copia de ayer")) << anterior.toStdString();
        // Only the earlier message sits in the mailbox and only the earlier copy sits in otro,
        // with no hidden leftover beside it.
        EXPECT_EQ(QDir(d.buzon).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(QDir(d.otro).entryList(QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_TRUE(QDir(home + QStringLiteral("/zip")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        const QStringList log = lineas(memo);
        EXPECT_TRUE(log.filter(QStringLiteral("Proceso terminado")).isEmpty());
        EXPECT_TRUE(log.filter(QStringLiteral("MENSAJE ENVIADO")).isEmpty());
        // The broken link is named exactly once in the log, in this exact wording.
        EXPECT_EQ(log.filter(QStringLiteral("/roto")),
                  QStringList{QStringLiteral("Aviso: ") + roto
                              + QStringLiteral(" es un enlace roto (no lleva a ningún archivo) y no se copia.")});
        EXPECT_TRUE(ui->messages().filter(QStringLiteral("finalizado")).isEmpty());
        EXPECT_TRUE(ui->messages().filter(QStringLiteral("Ha terminado")).isEmpty());
    }
}

// What a run left out is told before the box that ends the run, on every
// medium that ends with one: the broken link's warning, then " Proceso
// finalizado " (or the disk medium's last words, or the FTP failure).
TEST_F(CarpetaEnteraTest, WarningsOfARunComeBeforeItsLastBox)
{
    // Checks the order of boxes on each medium: the broken-link warning comes first, then the
    // run's last box, if it has one.
    writeFile(home + QStringLiteral("/db/datos.bin"), "empresa");
    const Destinos d = conenlaceroto(QStringLiteral("Ftp-Clave-37"));

    Tdlgbackup w;
    w.show();
    apunta(w, d);
    const QString aviso = QStringLiteral("Aviso: ") + enlaceroto()
                          + QStringLiteral(" es un enlace roto (no lleva a ningún archivo) y no se copia.");
    struct Caso {
        int fila;
        const char *medio;
        // Row 4 types a wrong FTP password, so the run ends with the connection failure instead of
        // a success.
        QString clave;   // the FTP password typed
        QString ultimo;  // how the last box ends; empty: the warning is the only box
    };
    const Caso casos[] = {
        {1, "medio0", d.clave,
         QStringLiteral("Ha terminado el proceso de copias de seguridad. Retire el diskette de la unidad A")},
        {2, "medio1", d.clave, QString()},
        {3, "medio2", d.clave, QString()},
        {4, "medio2", QStringLiteral("otra"), QStringLiteral("Error al conectar con ftp\nUsuario o contraseña incorrectos")},
        {5, "medio3", d.clave, QStringLiteral(" Proceso finalizado ")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        // The disk is emptied for each run, so the run asks nothing about it.
        drive->format(nullptr);
        // An earlier copy in otro is removed so the "Otro medio" run does not meet an existing
        // file.
        QFile::remove(d.otro + QLatin1Char('/') + w.nombreconjunto);
        hijo<QLineEdit>(w, "fpassword")->setText(c.clave);
        ui->clearShown();
        pulsarRadio(hijo<QRadioButton>(w, c.medio));
        ui->answerMessage(MessageButton::Ok);
        if (!c.ultimo.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
        EXPECT_EQ(ui->pendingAnswers(), 0);
        const QStringList mensajes = ui->messages();
        // Rows with an empty ultimo show only the warning; the others show the warning then the
        // last box.
        ASSERT_EQ(mensajes.size(), c.ultimo.isEmpty() ? 1 : 2) << mensajes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(mensajes.at(0).endsWith(aviso)) << mensajes.at(0).toStdString();
        if (!c.ultimo.isEmpty()) {
            EXPECT_TRUE(mensajes.at(1).contains(c.ultimo)) << mensajes.at(1).toStdString();
        }
    }
}

// The message of the ZipError an extraction ends with, or empty when it ends without one.
QString errorDeExtraer(Tdlgbackup &w, int *extraidos = nullptr)
{
    // Returns the ZipError's message, or an empty string when extraer ends without one; extraidos
    // receives the count only when no error was thrown.
    try {
        const int n = w.extraer();
        if (extraidos)
            *extraidos = n;
    } catch (const ZipError &e) {
        return e.message();
    }
    return QString();
}

// A whole program folder made into an archive by Info-ZIP: the shared
// database and a company's have one name in two folders.
TEST_F(BackupWindowTest, RestoreRefusesEntriesThatWouldLandOnOneFile)
{
    // Info-ZIP is run from inside programa with ".", so the entries are stored as
    // db/nuvrarent.sqlite and db0001/nuvrarent.sqlite, two entries with the same file name in
    // different folders.
    const QString programa = path(QStringLiteral("copiado"));
    writeFile(programa + QStringLiteral("/db/nuvrarent.sqlite"), "plantilla");
    writeFile(programa + QStringLiteral("/db0001/nuvrarent.sqlite"), "empresa");
    const QString archivo = path(QStringLiteral("todo.zip"));
    QProcess zip;
    zip.setWorkingDirectory(programa);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archivo, QStringLiteral(".")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);

    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    const QString destino = path(QStringLiteral("destino"));
    const auto restaurar = [this, destino](bool recrear) {
        onDialog<TExtractDlg>([destino, recrear](TExtractDlg *d) {
            d->DestDir->setText(destino);
            d->RecreateDir->setChecked(recrear);
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
        });
    };
    // With the dialog's defaults nothing is written, and the user is told why.
    restaurar(false);
    int extraidos = -1;
    const QString error = errorDeExtraer(w, &extraidos);
    EXPECT_TRUE(error.contains(QStringLiteral("Recrear directorio original"))) << error.toStdString() << extraidos;
    EXPECT_TRUE(error.contains(QStringLiteral("db/nuvrarent.sqlite")));
    EXPECT_TRUE(error.contains(QStringLiteral("db0001/nuvrarent.sqlite")));
    EXPECT_TRUE(QDir(destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // Recreating the stored folders, both come back.
    restaurar(true);
    EXPECT_EQ(errorDeExtraer(w, &extraidos), QString());
    EXPECT_EQ(extraidos, 2);
    EXPECT_EQ(readFile(destino + QStringLiteral("/db/nuvrarent.sqlite")), QByteArray("plantilla"));
    EXPECT_EQ(readFile(destino + QStringLiteral("/db0001/nuvrarent.sqlite")), QByteArray("empresa"));
}


// An update run takes only the file changed since the archive was made: only
// that file is marked as archived, the other keeps counting as changed.
TEST_F(BackupWindowTest, UpdateRunMarksOnlyTheFilesItTakes)
{
    // Makes an archive, changes only uno.txt, runs an update backup and checks that only uno.txt
    // gets its archive mark.
    const QString uno = home + QStringLiteral("/db/uno.txt");
    const QString dos = home + QStringLiteral("/db/dos.txt");
    writeFile(uno, "uno");
    writeFile(dos, "dos");
    // Both files are dated an hour back so they are older than the archive made next; rewriting
    // uno then gives it a newer time than the archive, and only it qualifies for the update.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &f : {uno, dos}) {
        QFile fichero(f);
        // setFileTime works on an open file, hence the open in ReadWrite mode.
        ASSERT_TRUE(fichero.open(QIODevice::ReadWrite));
        fichero.setFileTime(antes, QFileDevice::FileModificationTime);
    }
    const QString archivo = path(QStringLiteral("al-dia.zip"));
    {
        ZipArchive z;
        z.setZipName(archivo);
        z.filesList = {home + QStringLiteral("/db/*.txt")};
        ASSERT_EQ(z.zip(), 2);
    }
    writeFile(uno, "uno cambiado");

    Tdlgbackup w;
    w.show();
    pulsarRadio(hijo<QRadioButton>(w, "medio3"));
    // With seleccionom checked the run asks for the archive name and its options, which is why a
    // save answer and a TCompressDlg handler are queued before the click.
    hijo<QCheckBox>(w, "seleccionom")->setChecked(true);
    const QString destino = path(QStringLiteral("destino"));
    QDir().mkpath(destino);
    hijo<QLineEdit>(w, "editcible")->setText(destino);
    ui->answerSaveFile(archivo);
    ui->answerMessage(MessageButton::Ok);
    const QString mascara = home + QStringLiteral("/db/*.txt");
    onDialog<TCompressDlg>([mascara](TCompressDlg *d) {
        d->Wildcards->setText(mascara);
        QTest::mouseClick(d->AddWildCardBtn, Qt::LeftButton);
        pulsarRadio(d->findChild<QRadioButton *>(QStringLiteral("zaUpdate")));
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(hijo<QPushButton>(w, "copiar"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(destino + QStringLiteral("/al-dia.zip")));

    const ArchiveManifest marcas(home + QStringLiteral("/db"));
    // After the run uno counts as archived while dos still counts as changed, because the update
    // left dos out.
    EXPECT_FALSE(marcas.changed(uno));
    EXPECT_TRUE(marcas.changed(dos));
}

// A backup keeps the full paths: restored into "/" with "Recrear directorio
// original", every file goes back where it was, with nothing refused.
TEST_F(BackupWindowTest, RestoreIntoTheRootWithRecreatedFolders)
{
    // Makes an archive with full paths and recursion, deletes the originals, and restores into "/"
    // with recreated folders.
    const QString origen = path(QStringLiteral("oficina/db0001"));
    writeFile(origen + QStringLiteral("/nuvrarent.sqlite"), "empresa");
    writeFile(origen + QStringLiteral("/fotos/piso.jpg"), "foto");
    const QString archivo = path(QStringLiteral("completa.zip"));
    {
        ZipArchive z;
        z.setZipName(archivo);
        z.filesList = {origen + QStringLiteral("/*.*")};
        z.recurse = true;
        z.relativePaths = false;
        ASSERT_EQ(z.zip(), 2);
    }
    // The originals are removed so the restore is seen to recreate them and their fotos
    // sub-folder.
    ASSERT_TRUE(QDir(path(QStringLiteral("oficina"))).removeRecursively());

    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    onDialog<TExtractDlg>([](TExtractDlg *d) {
        // The stored paths lack their leading slash, so joined to "/" they rebuild the original
        // absolute paths.
        d->DestDir->setText(QStringLiteral("/"));
        d->RecreateDir->setChecked(true);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    int extraidos = 0;
    EXPECT_EQ(errorDeExtraer(w, &extraidos), QString());
    EXPECT_EQ(extraidos, 2);
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(origen + QStringLiteral("/nuvrarent.sqlite")), QByteArray("empresa"));
    EXPECT_EQ(readFile(origen + QStringLiteral("/fotos/piso.jpg")), QByteArray("foto"));
}

// 30 MB of zeros in an archive of some 30 KB (Info-ZIP), restored into a
// folder with 1 MB free: refused before a byte is written.
TEST_F(BackupWindowTest, RestoreRefusedWhenTheEntriesDoNotFit)
{
    // Info-ZIP with -j stores the file without its folders; 30 MiB of zeros compresses below
    // 200000 bytes, which the assertion checks.
    const QString ceros = path(QStringLiteral("origen/ceros.bin"));
    writeFile(ceros, QByteArray(30 * 1024 * 1024, '\0'));
    const QString archivo = path(QStringLiteral("ceros.zip"));
    QProcess zip;
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), archivo, ceros});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    ASSERT_LT(QFileInfo(archivo).size(), 200000);

    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    QStringList consultadas;
    // The freeSpace hook replaces the disk query: it records each folder it is asked about and
    // reports 1 MiB free, far less than the 30 MiB the entry declares.
    w.zip().freeSpace = [&consultadas](const QString &carpeta) {
        consultadas << carpeta;
        return qint64(1024 * 1024);
    };
    const QString destino = path(QStringLiteral("pequeno"));
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    const QString error = errorDeExtraer(w);
    EXPECT_TRUE(error.startsWith(QStringLiteral("No hay espacio suficiente en ") + destino)) << error.toStdString();
    // Exactly one query, for the destination itself, and nothing written there.
    EXPECT_EQ(consultadas, QStringList{destino});
    EXPECT_TRUE(QDir(destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// An entry whose data grows past the size its directory declares is stopped
// there: nothing beyond that size reaches the disk.
TEST_F(BackupWindowTest, EntryGrowingPastItsDeclaredSizeIsStopped)
{
    // Makes a 4 MiB entry, then rewrites its declared size in the archive to 1000 bytes.
    writeFile(path(QStringLiteral("origen/ceros.bin")), QByteArray(4 * 1024 * 1024, '\0'));
    const QString archivo = path(QStringLiteral("mentira.zip"));
    {
        ZipArchive z;
        z.setZipName(archivo);
        z.storePaths = false;
        z.filesList = {path(QStringLiteral("origen/ceros.bin"))};
        ASSERT_EQ(z.zip(), 1);
    }
    // The central directory now claims 1000 bytes.
    QByteArray datos = readFile(archivo);
    // "PK\x01\x02" is the ZIP central directory header signature; the archive has one entry, so
    // the first match is its header.
    const int central = datos.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    const quint32 declarado = 1000;
    // Offset 24 of a central directory header holds the uncompressed size, little-endian: 1000 is
    // written as the bytes 232, 3, 0, 0.
    for (int i = 0; i < 4; ++i)
        datos[central + 24 + i] = static_cast<char>((declarado >> (8 * i)) & 0xff);
    writeFile(archivo, datos);

    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    ASSERT_EQ(w.zip().entry(0).size, 1000);
    const QString destino = path(QStringLiteral("destino"));
    QDir().mkpath(destino);
    qint64 mayor = 0;
    // Called on every progress signal, it records the largest file seen in the destination during
    // extraction, so a file that grew past 1000 bytes and was then removed would still be caught.
    const auto medir = [&] {
        for (const QFileInfo &f : QDir(destino).entryInfoList(QDir::Files | QDir::Hidden))
            mayor = qMax(mayor, f.size());
    };
    QObject::connect(&w.zip(), &ZipArchive::filePercentDone, &w, medir);
    QObject::connect(&w.zip(), &ZipArchive::totalPercentDone, &w, medir);
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    // One OK for the message naming ceros.bin; afterwards the destination must hold no file.
    ui->answerMessage(MessageButton::Ok);
    EXPECT_EQ(errorDeExtraer(w), QString());
    EXPECT_LE(mayor, 1000);
    EXPECT_TRUE(QDir(destino).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral("ceros.bin")));
}

// An entry whose name the system cannot take is left out with the reason in Spanish.
TEST_F(BackupWindowTest, WriteFailureOfAnEntryGivesItsReasonInSpanish)
{
    const QString archivo = path(QStringLiteral("largo.zip"));
    // The first entry's name is 300 characters plus ".txt", longer than a Linux file name may be,
    // so writing it fails; the second entry is ordinary.
    const char *script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "z.writestr('n' * 300 + '.txt', b'largo')\n"
                         "z.writestr('corto.txt', b'corto')\n"
                         "z.close()\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), archivo});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);

    Tdlgbackup w;
    abrirEnRestaurar(w, archivo);
    const QString destino = path(QStringLiteral("destino"));
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    ui->answerMessage(MessageButton::Ok);
    // Only corto.txt is written, so extraer returns 1, and the one message gives the Spanish
    // reason, not the system's English one.
    EXPECT_EQ(w.extraer(), 1);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains(QStringLiteral(": el nombre es demasiado largo")))
        << ui->messages().first().toStdString();
    EXPECT_FALSE(ui->messages().first().contains(QStringLiteral("too long")));
    EXPECT_EQ(readFile(destino + QStringLiteral("/corto.txt")), QByteArray("corto"));
}

} // namespace

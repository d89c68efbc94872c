// The removable-disk medium of the backup window: a backup spread over a set
// of disks and its restore, driven through "Empezar" and "Seleccionar archivo".
#include "backup/dlgbackup.h"
#include "backup/extract.h"
#include "backup/listadozip.h"
#include "backup/spannedset.h"
#include "backup/ziparchive.h"

#include "capturas.h"
#include "discosfixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QFileSystemModel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Builds size bytes from a generator seeded with semilla, so the same seed always gives the same
// bytes. The test rebuilds the expected file contents by calling it again rather than keeping a
// copy. bounded(256) yields 0 to 255, and each value is stored as a char.
QByteArray aleatorio(int size, quint32 semilla)
{
    QRandomGenerator g(semilla);
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(g.bounded(256));
    return b;
}

class CopiaDiscoTest : public DiscosWindowTest {
protected:
    // The three tables are 200000 random bytes each, from seeds 11, 12 and 13, which random data
    // hardly shrinks. An empty .locks file sits beside them. The disks hold 400000, 300000 and
    // 300000 bytes, and disk 1 is put in first, so a run starts there and must go on to later
    // disks.
    void SetUp() override
    {
        DiscosWindowTest::SetUp();
        for (int i = 0; i < 3; ++i)
            writeFile(home + QStringLiteral("/db/tabla%1.bin").arg(i), aleatorio(200000, 11 + i));
        writeFile(home + QStringLiteral("/db/nuvrarent.locks"), "");
        drive->addDisk(path(QStringLiteral("disco1")), 400000);
        drive->addDisk(path(QStringLiteral("disco2")), 300000);
        drive->addDisk(path(QStringLiteral("disco3")), 300000);
        drive->insert(0);
    }

    // Looks the button up by object name. The result is null when no child of w has that name.
    QPushButton *boton(Tdlgbackup &w, const char *nombre) { return w.findChild<QPushButton *>(QLatin1String(nombre)); }

    // Keeps only the Message entries the scripted UI recorded, in the order shown. File dialogs
    // are recorded too, as the filter check in the first test reads one, so they are left out
    // before the message texts are compared.
    QStringList textos() const
    {
        QStringList t;
        for (const auto &s : ui->shown())
            if (s.kind == ScriptedUiServices::Kind::Message)
                t << s.text;
        return t;
    }
};

TEST_F(CopiaDiscoTest, BackupOverThreeDisksAndRestoreFromTheLast)
{
    // A plain file and a dot-file are put on disk 1 before the run. The first must be named in the
    // deletion notice and removed; the hidden one must be neither named nor touched.
    writeFile(drive->fileOn(0, QStringLiteral("viejo.txt")), "viejo");
    writeFile(drive->fileOn(0, QStringLiteral(".oculto")), "oculto");
    Tdlgbackup w;
    w.show();
    // The same password is typed into the extract dialog later, so the restore can read the set.
    w.findChild<QLineEdit *>(QStringLiteral("clave"))->setText(QStringLiteral("secreta"));
    // The set name as the form shows it before the run. Each "insert disk" prompt must end with
    // it.
    const QString conjunto = w.findChild<QLineEdit *>(QStringLiteral("archivo"))->text();

    // Starts true and is ANDed with the copy button's state at every message. If any prompt
    // appears while the button is disabled, it ends false, and the test expects false.
    bool empezarActivo = true;
    bool capturada = false;
    // Takes a single screenshot, the first time overall progress reaches 50 percent. capturada
    // stops later progress signals from taking more.
    QObject::connect(&w.zip(), &ZipArchive::totalPercentDone, &w, [&](int p) {
        if (p >= 50 && !capturada) {
            capturada = true;
            captura(&w, QStringLiteral("copias_disco_copiando"));
        }
    });
    // Wraps the fixture's message hook rather than replacing it. previo is captured by value, so
    // the new hook calls the old one and not itself, and the fixture's own handling of each
    // message still runs after the check.
    auto previo = discosUi->afterMessage;
    discosUi->afterMessage = [&, previo](const QString &t, MessageButton b) {
        empezarActivo = empezarActivo && boton(w, "copiar")->isEnabled();
        previo(t, b);
    };
    // Answers are queued in the order the messages must come: Yes to the deletion list, Ok to the
    // disk 2 and disk 3 prompts, and Ok to the closing notice. That makes four, matching the size
    // assertion.
    ui->answerMessage(MessageButton::Yes); // the files to delete
    ui->answerMessage(MessageButton::Ok);  // disk 2
    ui->answerMessage(MessageButton::Ok);  // disk 3
    ui->answerMessage(MessageButton::Ok);  // done
    // The click returns only after the whole run, which consumes the queued answers at each
    // prompt, so everything below checks the finished backup.
    QTest::mouseClick(boton(w, "copiar"), Qt::LeftButton);

    const QStringList t = textos();
    ASSERT_EQ(t.size(), 4) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Se borrarán estos archivos del disco ")));
    EXPECT_TRUE(t[0].contains(QStringLiteral("viejo.txt")));
    EXPECT_FALSE(t[0].contains(QStringLiteral(".oculto")));
    EXPECT_EQ(t[1], QStringLiteral("Introduzca el diskette 2 correspondiente a la copia de seguridad.") + conjunto);
    EXPECT_EQ(t[2], QStringLiteral("Introduzca el diskette 3 correspondiente a la copia de seguridad.") + conjunto);
    EXPECT_EQ(t[3], QStringLiteral("Ha terminado el proceso de copias de seguridad. Retire el diskette de la unidad A"));
    EXPECT_FALSE(empezarActivo);
    EXPECT_TRUE(boton(w, "copiar")->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(drive->fileOn(0, QStringLiteral("viejo.txt"))));
    EXPECT_TRUE(QFileInfo::exists(drive->fileOn(0, QStringLiteral(".oculto"))));
    // Disk 1 already held files, so it was cleared and not formatted. The empty disk in the next
    // test counts one format.
    EXPECT_EQ(drive->formats, 0);
    // The part of the set written to disk 1 must be at most 200000 bytes, which is half of that
    // disk's 400000.
    EXPECT_LE(QFileInfo(drive->fileOn(0, w.nombreconjunto)).size(), 400000 - 200000);
    // The third disk is labelled with its volume number, 003.
    EXPECT_EQ(drive->disks[2].label, QStringLiteral("PKBACK# 003"));
    // The archive marks of the files taken.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/db/.nuvracopias.json")));

    // Restore: the file chosen on the last disk; the set is read from disk 1.
    ui->clearShown();
    const QString ultimo = drive->fileOn(2, w.nombreconjunto);
    elegirMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Disquete"));
    ui->answerOpenFile(ultimo);
    // Three Ok answers, one for each disk prompt shown while the set is read from the file picked
    // on disk 3. The first prompt must ask for disk 1.
    for (int i = 0; i < 3; ++i)
        ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w, "ButtonParcourirSource"), Qt::LeftButton);
    ASSERT_EQ(textos().size(), 3);
    EXPECT_EQ(textos()[0], QStringLiteral("Introduzca el diskette 1 correspondiente a la copia de seguridad.") + w.nombreconjunto);
    // Column 8 of each row holds the disk where that entry starts. The first table starts on disk
    // 1 and the third on disk 2, so the set spans disks.
    auto *lista = w.findChild<ListadoZip *>(QStringLiteral("FilesList"));
    // Three rows, one per table. The empty .locks file is not in the archive, as its absence after
    // the restore confirms.
    ASSERT_EQ(lista->topLevelItemCount(), 3);
    EXPECT_EQ(lista->topLevelItem(0)->text(8), QStringLiteral("1"));
    EXPECT_EQ(lista->topLevelItem(2)->text(8), QStringLiteral("2"));
    // The first recorded item is the open-file dialog, and its filter must offer *.zip.
    EXPECT_EQ(ui->shown().first().filter.contains(QStringLiteral("*.zip")), true);

    const QString destino = path(QStringLiteral("restaurado"));
    bool capturadaRestaurar = false;
    // startUnzipInfo fires for each entry extracted, and the flag limits the screenshot to the
    // first one.
    QObject::connect(&w.zip(), &ZipArchive::startUnzipInfo, &w, [&](const QString &, const QString &) {
        if (!capturadaRestaurar) {
            capturadaRestaurar = true;
            captura(&w, QStringLiteral("copias_disco_restaurando"));
        }
    });
    // The handler runs on the next TExtractDlg that opens. It sets the destination, gives the
    // password used for the backup, and confirms.
    onDialog<TExtractDlg>([destino](TExtractDlg *d) {
        d->DestDir->setText(destino);
        d->Password->setText(QStringLiteral("secreta"));
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(boton(w, "brestaurar"), Qt::LeftButton);
    // Each restored table must equal the bytes regenerated from its seed, 11 + i.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(destino + QStringLiteral("/tabla%1.bin").arg(i)), aleatorio(200000, 11 + i)) << i;
    EXPECT_FALSE(QFileInfo::exists(destino + QStringLiteral("/nuvrarent.locks")));
    // Every queued answer was used up. A leftover answer would mean a prompt the test expected
    // never appeared.
    EXPECT_EQ(ui->pendingAnswers(), 0);
}

TEST_F(CopiaDiscoTest, EmptyDiskIsFormattedAndCancelAtTheNextDiskEndsQuietly)
{
    Tdlgbackup w;
    w.show();
    // On an empty disk 1, the first message announces a format. Ok lets it go ahead, and Cancel at
    // the disk 2 prompt ends the run with no further message, hence exactly two texts.
    ui->answerMessage(MessageButton::Ok);     // format
    ui->answerMessage(MessageButton::Cancel); // disk 2
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    const QStringList t = textos();
    ASSERT_EQ(t.size(), 2) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Se va a formatear")));
    EXPECT_TRUE(t[1].startsWith(QStringLiteral("Introduzca el diskette 2")));
    // Exactly one format happened, and after the cancel the copy button is usable again.
    EXPECT_EQ(drive->formats, 1);
    EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("copiar"))->isEnabled());
    EXPECT_EQ(ui->pendingAnswers(), 0);
}

TEST_F(CopiaDiscoTest, RefusedClearingOrNoDiskStopsTheRun)
{
    writeFile(drive->fileOn(0, QStringLiteral("viejo.txt")), "viejo");
    Tdlgbackup w;
    w.show();
    // No refuses to clear the disk, and the cancellation notice needs the Ok. The old file stays
    // and no set file is written.
    ui->answerMessage(MessageButton::No);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    ASSERT_EQ(textos().size(), 2);
    // The expected text keeps a leading and a trailing space.
    EXPECT_EQ(textos()[1], QStringLiteral(" Proceso cancelado por el usuario "));
    EXPECT_TRUE(QFileInfo::exists(drive->fileOn(0, QStringLiteral("viejo.txt"))));
    EXPECT_FALSE(QFileInfo::exists(drive->fileOn(0, w.nombreconjunto)));

    ui->clearShown();
    // -1 leaves the drive with no disk. The only message is the no-disk notice, and the run stops
    // there.
    drive->insert(-1);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    EXPECT_EQ(textos(), QStringList{QStringLiteral("No hay ningún disquete en la unidad A")});
}

TEST_F(CopiaDiscoTest, ChoosingAnEarlierDiskAsksForTheLast)
{
    Tdlgbackup w;
    w.show();
    // Four Ok answers for a run on the empty disk 1: format, disk 2, disk 3, and the closing
    // notice.
    for (int i = 0; i < 4; ++i)
        ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("copiar")), Qt::LeftButton);
    ASSERT_EQ(ui->pendingAnswers(), 0);
    ui->clearShown();
    elegirMenu(w, QStringLiteral("Restaurar"), QStringLiteral("Disquete"));

    // No at the last-disk question: nothing is listed.
    drive->insert(1);
    // The file picked lies on disk 2 rather than the last disk, so the restore first asks for the
    // last disk, and No leaves the list empty.
    ui->answerOpenFile(drive->fileOn(1, w.nombreconjunto));
    ui->answerMessage(MessageButton::No);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("ButtonParcourirSource")), Qt::LeftButton);
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Introduzca ultimo disco. Pulse SI o Yes para continuar o No para cancelar")});
    EXPECT_EQ(w.findChild<ListadoZip *>(QStringLiteral("FilesList"))->topLevelItemCount(), 0);

    // Yes, with the last disk put in: the set is read.
    ui->clearShown();
    ui->answerOpenFile(drive->fileOn(1, w.nombreconjunto));
    // Yes goes on to read the set. That gives four messages: the last-disk question and the three
    // disk prompts.
    ui->answerMessage(MessageButton::Yes);
    for (int i = 0; i < 3; ++i)
        ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("ButtonParcourirSource")), Qt::LeftButton);
    EXPECT_EQ(textos().size(), 4);
    EXPECT_EQ(w.findChild<ListadoZip *>(QStringLiteral("FilesList"))->topLevelItemCount(), 3);
}

// An archive cut short, chosen from a folder that is not on the removable
// drive, is damaged: no disk is asked for.
TEST_F(CopiaDiscoTest, TruncatedArchiveOffTheDriveIsDamagedWithoutADiskPrompt)
{
    const QString carpeta = path(QStringLiteral("copias"));
    const QString archivo = carpeta + QStringLiteral("/cortado.zip");
    QDir().mkpath(carpeta);
    {
        // The archive is built directly, without the window. storePaths off keeps the bare names,
        // and zip() must report the three tables added.
        ZipArchive z;
        z.setZipName(archivo);
        z.storePaths = false;
        z.filesList = {home + QStringLiteral("/db/*.bin")};
        ASSERT_EQ(z.zip(), 3);
    }
    QByteArray datos = readFile(archivo);
    // Halving the file cuts off its end, where a zip keeps its central directory, so the archive
    // can no longer be listed.
    datos.truncate(datos.size() / 2);
    writeFile(archivo, datos);

    Tdlgbackup w;
    w.show();
    // Tab 1 is the restore page, and medior2 picks the folder source instead of the disk. The
    // click lands 6 pixels from the left edge rather than at the default centre.
    w.findChild<QTabWidget *>(QStringLiteral("pc"))->setCurrentIndex(1);
    auto *r = w.findChild<QRadioButton *>(QStringLiteral("medior2"));
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    auto *arbol = w.findChild<QTreeView *>(QStringLiteral("directorio5"));
    // Making the folder current in the tree fills listaarchivos with its files, where cortado.zip
    // must appear exactly once.
    arbol->setCurrentIndex(static_cast<QFileSystemModel *>(arbol->model())->index(carpeta));
    auto *lista = w.findChild<QListWidget *>(QStringLiteral("listaarchivos"));
    const auto encontrados = lista->findItems(QStringLiteral("cortado.zip"), Qt::MatchExactly);
    ASSERT_EQ(encontrados.size(), 1);
    lista->setCurrentItem(encontrados.first());
    // One Ok, for the damage message. No disk prompt comes, as the single-text assertion shows.
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w, "ButtonParcourirSource1"), Qt::LeftButton);
    const QStringList t = textos();
    ASSERT_EQ(t.size(), 1) << t.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t.first().startsWith(QStringLiteral("El archivo está dañado o incompleto"))) << t.first().toStdString();
    EXPECT_TRUE(t.first().contains(archivo));
    // Nothing was loaded from the damaged archive.
    EXPECT_EQ(w.zip().count(), 0);
}

} // namespace

// The CD page of the backup window and its dialogs, on a file-backed drive.
#include "backup/cdwriter.h"
#include "backup/cdwriter_p.h"
#include "backup/dialogoscd.h"
#include "backup/dlgbackup.h"
#include "backup/paginacd.h"

#include "capturas.h"
#include "common/ficheroini.h"
#include "discosfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Lists every regular file in an image with xorriso's -find. Lines are trimmed, stripped of the
// quotes xorriso puts round paths, and sorted, so comparisons ignore order. The erase test expects
// an empty list from an erased disc.
QStringList xorrisoFicheros(const QString &imagen)
{
    QProcess p;
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), QStringLiteral("stdio:") + imagen,
                                         QStringLiteral("-find"), QStringLiteral("/"), QStringLiteral("-type"),
                                         QStringLiteral("f")});
    p.waitForFinished(60000);
    QStringList lineas;
    for (const QByteArray &l : p.readAllStandardOutput().split('\n'))
        if (!l.trimmed().isEmpty())
            lineas << QString::fromUtf8(l.trimmed()).remove(QLatin1Char('\''));
    lineas.sort();
    return lineas;
}

// Every test burns to a file, disco.iso, which SetUp creates empty. SetUp sets
// NUVRA_SIN_GRABADORAS, which the start-up tests remove when they want the machine's drives, and
// adds the file as an extra stdio: drive. TearDown clears that list so no later test sees a file
// that goes with the temporary folder.
class PaginaCdTest : public DiscosWindowTest {
protected:
    void SetUp() override
    {
        DiscosWindowTest::SetUp();
        disco = path(QStringLiteral("disco.iso"));
        writeFile(disco, QByteArray());
        qputenv("NUVRA_SIN_GRABADORAS", "1");
        CdWriter::setExtraDrives({QStringLiteral("stdio:") + disco});
    }
    void TearDown() override
    {
        CdWriter::setExtraDrives({});
        DiscosWindowTest::TearDown();
    }

    // Opens the CD page through the "Cdrw" item of the "Copias de seguridad" menu. It returns the
    // child named pb5, or nullptr if none exists, which the tests assert against.
    PaginaCd *abrir(Tdlgbackup &w)
    {
        w.show();
        for (QAction *m : w.menuBar()->actions())
            if (m->text() == QStringLiteral("Copias de seguridad"))
                for (QAction *a : m->menu()->actions())
                    if (a->text() == QStringLiteral("Cdrw"))
                        a->trigger();
        return w.findChild<PaginaCd *>(QStringLiteral("pb5"));
    }

    // Opens the CD page set to burn only the files to be archived, with
    // folder dropped in without its path.
    PaginaCd *abrirArchivando(Tdlgbackup &w, const QString &carpeta)
    {
        PaginaCd *p = abrir(w);
        // Archive-only is set straight on the window's options, not through the settings dialog.
        w.cd.archivarsolo = true;
        p->cPathInfo->setCheckState(Qt::PartiallyChecked);
        soltarCarpeta(p, carpeta);
        return p;
    }

    // Drops a folder from the folder list, or files from the file list.
    void soltarCarpeta(PaginaCd *p, const QString &carpeta)
    {
        // The folder list's model is a QFileSystemModel. The folder is made current, then
        // clBoxDragDrop is called with the source widget, as a drop from it would.
        auto *modelo = static_cast<QFileSystemModel *>(p->lbDir->model());
        p->lbDir->setCurrentIndex(modelo->index(carpeta));
        p->clBoxDragDrop(p->lbDir);
    }
    void soltarFicheros(PaginaCd *p, const QString &carpeta, const QStringList &nombres)
    {
        auto *modelo = static_cast<QFileSystemModel *>(p->lbDir->model());
        p->lbDir->setCurrentIndex(modelo->index(carpeta));
        for (const QString &n : nombres)
            p->lbFiles->findItems(n, Qt::MatchExactly).first()->setSelected(true);
        p->clBoxDragDrop(p->lbFiles);
    }

    // The spy is made before the click so writeDone can't be missed, and the scripted Yes answers
    // the confirmation. Success means writeDone came within 60 s with an empty first argument, the
    // error text. A timeout returns false.
    bool quemar(PaginaCd *p)
    {
        QSignalSpy fin(&p->mcdb(), &CdWriter::writeDone);
        ui->answerMessage(MessageButton::Yes);
        QTest::mouseClick(p->bBurn, Qt::LeftButton);
        return fin.wait(60000) && fin.first().first().toString().isEmpty();
    }

    QString disco;
};

TEST_F(PaginaCdTest, BurnLeavesOutWhatTheSkipRulesSayAndLogsIt)
{
    const QString datos = path(QStringLiteral("datos"));
    // A name of 114 characters (110 plus ".txt") is over the 107 the log message names, so the
    // file is skipped.
    const QString largo = QString(110, QLatin1Char('n')) + QStringLiteral(".txt");
    // A 130-character folder name is logged under the "not valid" line, followed by the name
    // indented five spaces.
    const QString carpetaLarga = QString(130, QLatin1Char('c'));
    writeFile(datos + QStringLiteral("/contrato.txt"), "contrato");
    writeFile(datos + QStringLiteral("/") + largo, "largo");
    writeFile(datos + QStringLiteral("/Recycled/borrado.txt"), "papelera");
    writeFile(datos + QStringLiteral("/sub/recibo.txt"), "recibo");
    writeFile(datos + QStringLiteral("/") + carpetaLarga + QStringLiteral("/x.txt"), "x");
    // A link to a folder is left out and named, as the zip media do.
    writeFile(path(QStringLiteral("fuera/secreto.txt")), "fuera");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fuera")), datos + QStringLiteral("/atajo")));
    writeFile(path(QStringLiteral("sueltos/uno.txt")), "uno");
    writeFile(path(QStringLiteral("sueltos/dos.txt")), "dos");
    writeFile(path(QStringLiteral("sueltos/tres.txt")), "tres");
    // Root reads a file whatever its mode, so the in-use skip is only set up and checked for other
    // users.
    const bool puedoBloquear = ::geteuid() != 0;
    if (puedoBloquear) {
        writeFile(datos + QStringLiteral("/bloqueado.txt"), "no");
        // Only write permission is left, so the file can't be opened for reading.
        QFile(datos + QStringLiteral("/bloqueado.txt")).setPermissions(QFileDevice::WriteOwner);
    }

    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cbDrives->currentText(), QStringLiteral("stdio:") + disco);
    EXPECT_EQ(p->cbSpeed->itemText(0), QStringLiteral("Max"));
    EXPECT_TRUE(p->bBurn->isEnabled());
    soltarCarpeta(p, datos);
    // The three loose files are given unsorted, yet row 1 must be dos.txt.
    soltarFicheros(p, path(QStringLiteral("sueltos")), {QStringLiteral("uno.txt"), QStringLiteral("tres.txt"), QStringLiteral("dos.txt")});
    // Four rows: the folder plus three loose files.
    ASSERT_EQ(p->clBox->topLevelItemCount(), 4);
    EXPECT_EQ(p->clBox->topLevelItem(0)->text(1), datos + QLatin1Char('/'));
    EXPECT_EQ(p->clBox->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(p->clBox->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(p->clBox->topLevelItem(1)->text(1), path(QStringLiteral("sueltos/dos.txt")));
    EXPECT_EQ(p->clBox->topLevelItem(1)->text(2), QStringLiteral("3"));
    // PartiallyChecked puts each dropped item under its own folder name at the disc's root, as the
    // expected paths /datos/... and /sueltos/... show.
    p->cPathInfo->setCheckState(Qt::PartiallyChecked);
    ASSERT_TRUE(quemar(p));
    captura(&w, QStringLiteral("copias_cd_pagina"));

    // The log is split into lines, and each expected line must match one whole line.
    const QStringList log = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(QLatin1Char('\n'));
    for (const QString &linea :
         {QStringLiteral(">>> SKIPING RECYCLE BIN"),
          QStringLiteral(">>> SALTANDO; NOMBRE DE ARCHIVO MAYOR DE 107 CARACTERES ") + datos + QLatin1Char('/') + largo,
          QStringLiteral(">>> NOMBRE DE ARCHIVO NO ES VALIDO(LONGITUD O NOMBRE DE ARCHIVO DEMASIADO LARGO)"),
          QStringLiteral("     ") + carpetaLarga,
          QStringLiteral(">>> Aviso: ") + datos + QStringLiteral("/atajo es un enlace a una carpeta y no se copia."),
          QStringLiteral(">>> AÑADIR ARCHIVOS/CARPETAS FINALIZADO."),
          QStringLiteral(">>> EMPEZANDO QUEMADO DEL CD EN stdio:") + disco,
          QStringLiteral(">>> GRABACION/QUEMADO FINALIZADO CORRECTAMENTE. PUEDE SACAR EL DISCO")})
        EXPECT_TRUE(log.contains(linea)) << linea.toStdString();
    if (puedoBloquear) {
        EXPECT_TRUE(log.contains(QStringLiteral(">>> SALTANDO; ARCHIVO EN USO ") + datos + QStringLiteral("/bloqueado.txt")));
    }
    // Only contrato.txt and sub/recibo.txt survive from datos. The recycle folder, the long name,
    // the long folder, the link and the locked file are all left out.
    EXPECT_EQ(xorrisoFicheros(disco),
              (QStringList{QStringLiteral("/datos/contrato.txt"), QStringLiteral("/datos/sub/recibo.txt"),
                           QStringLiteral("/sueltos/dos.txt"), QStringLiteral("/sueltos/tres.txt"),
                           QStringLiteral("/sueltos/uno.txt")}));
    // Once the burn ends, the abort button hides and the top panel is enabled again.
    EXPECT_FALSE(p->bAbort->isVisible());
    EXPECT_TRUE(p->pTop->isEnabled());
}

TEST_F(PaginaCdTest, ArchiveOnlyBurnsChangedFilesAndMarksOnlyUnchangedOnes)
{
    const QString datos = path(QStringLiteral("datos"));
    writeFile(datos + QStringLiteral("/a.txt"), "a");
    writeFile(datos + QStringLiteral("/b.txt"), "b");
    Tdlgbackup w;
    PaginaCd *p = abrirArchivando(w, datos);
    // The first file written changes once its bytes are on the disc, while
    // the disc is still being written (as the next file is opened).
    QString primero;
    bool cambiado = false;
    // Only calls with a negative count are used. The first records the first file. The first call
    // naming another file rewrites the first file, once, after its bytes were read.
    setLayoutReadHook([&](const QString &fichero, qint64 leidos) {
        if (leidos >= 0 || cambiado)
            return;
        if (primero.isEmpty()) {
            primero = fichero;
        } else if (fichero != primero) {
            cambiado = true;
            writeFile(primero, "cambiado mientras se graba");
        }
    });
    const bool quemado = quemar(p);
    // The hook is cleared before any ASSERT, since a failing one would return and leave it in
    // place for later tests.
    setLayoutReadHook({});
    ASSERT_TRUE(quemado);
    ASSERT_TRUE(cambiado);
    // The first session still holds both files, the changed one as it was read.
    EXPECT_EQ(xorrisoFicheros(disco), (QStringList{QStringLiteral("/datos/a.txt"), QStringLiteral("/datos/b.txt")}));
    // Only the file that kept still while the disc was written is marked: the other goes on the next disc too.
    ASSERT_TRUE(quemar(p));
    // The second burn picks up only the file changed during the first, because only the other was
    // marked as archived.
    EXPECT_EQ(xorrisoFicheros(disco), QStringList{QStringLiteral("/datos/") + QFileInfo(primero).fileName()});
}

// A file that changes while the disc is written fails the burn: the log says
// which and what happened, tells no success, and the disc still reads as its
// earlier session; nothing is marked as archived.
TEST_F(PaginaCdTest, FileChangedWhileBurnedFailsTheBurn)
{
    const QString datos = path(QStringLiteral("datos"));
    writeFile(datos + QStringLiteral("/a.txt"), "a");
    Tdlgbackup w;
    PaginaCd *p = abrirArchivando(w, datos);
    // A first good session gives something to compare once the failing burn is done.
    ASSERT_TRUE(quemar(p));
    const QStringList antes = xorrisoFicheros(disco);
    ASSERT_EQ(antes, QStringList{QStringLiteral("/datos/a.txt")});

    const QString b = datos + QStringLiteral("/b.txt");
    // A 300000-byte file is cut to 10 bytes as it is opened, so fewer bytes come than were laid
    // out.
    writeFile(b, QByteArray(300000, 'b'));
    setLayoutReadHook([&](const QString &fichero, qint64 leidos) {
        if (fichero == b && leidos < 0)
            writeFile(b, "b acortado");
    });
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    // The log is cleared so only this burn's lines are checked.
    memo->clear();
    QSignalSpy fin(&p->mcdb(), &CdWriter::writeDone);
    ui->answerMessage(MessageButton::Yes);
    QTest::mouseClick(p->bBurn, Qt::LeftButton);
    const bool acabado = fin.wait(60000);
    setLayoutReadHook({});
    ASSERT_TRUE(acabado);
    captura(&w, QStringLiteral("copias_cd_archivo_cambiado"));
    const QStringList log = memo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral(">>> GRABACION/QUEMADO DEL CD HECHO CON ERRORES")));
    EXPECT_TRUE(log.contains(QStringLiteral(">>> El archivo ") + b
                             + QStringLiteral(" se ha acortado mientras se copiaba: la copia no es válida.")))
        << log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("CORRECTAMENTE")).isEmpty());
    // The failed session adds nothing readable: the disc lists what it did before.
    EXPECT_EQ(xorrisoFicheros(disco), antes);
    // Nothing was marked: the next disc takes b.txt again.
    ASSERT_TRUE(quemar(p));
    // a.txt was marked by the first burn, so only b.txt goes again.
    EXPECT_EQ(xorrisoFicheros(disco), QStringList{QStringLiteral("/datos/b.txt")});
}

TEST_F(PaginaCdTest, DecliningLeavesTheDiscAndListAlone)
{
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    soltarCarpeta(p, path(QStringLiteral("datos")));
    // With No, nothing is written: the drive file stays at 0 bytes and the list keeps its row.
    ui->answerMessage(MessageButton::No);
    QTest::mouseClick(p->bBurn, Qt::LeftButton);
    EXPECT_EQ(QFileInfo(disco).size(), 0);
    EXPECT_EQ(p->clBox->topLevelItemCount(), 1);
    // An empty list is refused.
    QTest::mouseClick(p->bClear, Qt::LeftButton);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(p->bBurn, Qt::LeftButton);
    // The recorded message is compared from after its first ": ".
    EXPECT_EQ(ui->messages().last().section(QStringLiteral(": "), 1), QStringLiteral("Debe seleccionar al menos un archivo o una carpeta"));
}

TEST_F(PaginaCdTest, SettingsDialogChecksTheSessionFirstAndWritesMcdbIni)
{
    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    TfrmSettings *s = p->frmSettings();
    p->cPathInfo->setCheckState(Qt::Checked);
    // Not a number: nothing is applied, the dialog stays.
    onDialog<TfrmSettings>([&](TfrmSettings *d) {
        captura(d, QStringLiteral("copias_cd_opciones"));
        d->cImportSession->setChecked(true);
        d->eSession->setText(QStringLiteral("dos"));
        d->cJoliet->setChecked(false);
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // A slider value of 8 shows " 8 MB" and is stored as CacheSize 8388608, which is 8 ×
        // 1048576 bytes.
        d->sCacheSize->setValue(8);
        EXPECT_EQ(d->Label3->text(), QStringLiteral(" 8 MB"));
        // Session 0 gives the second message, "No puede importarse la sesión", and the click goes
        // through: the window's sesionimportar ends at 0.
        d->eSession->setText(QStringLiteral("0"));
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(p->bAdvance, Qt::LeftButton);
    // The Joliet box, turned off in the dialog, reaches the writer.
    EXPECT_TRUE(p->mcdb().joliet == false);
    ASSERT_EQ(ui->messages().size(), 2);
    EXPECT_TRUE(ui->messages().at(1).endsWith(QStringLiteral("No puede importarse la sesión")));
    EXPECT_EQ(w.cd.sesionimportar, 0);
    const IniFile ini(ficheromcdb());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Options"), QStringLiteral("CacheSize"), 0), 8388608);
    // The Checked state set on the page is written as CHECKED.
    EXPECT_EQ(ini.readString(QStringLiteral("Options"), QStringLiteral("SavePath"), QStringLiteral("?")),
              QStringLiteral("CHECKED"));
    Q_UNUSED(s);
}

TEST_F(PaginaCdTest, SessionsLayoutTreeAndCapabilitiesDialogs)
{
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    writeFile(path(QStringLiteral("otros/b.txt")), "bb");
    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    p->cPathInfo->setCheckState(Qt::PartiallyChecked);
    soltarCarpeta(p, path(QStringLiteral("datos")));
    ASSERT_TRUE(quemar(p));
    // The list is cleared between burns so the second session holds only otros.
    p->bClearClick();
    soltarCarpeta(p, path(QStringLiteral("otros")));
    ASSERT_TRUE(quemar(p));

    // Two sessions and the free line; "Ver archivos" on the free line does nothing.
    onDialog<TfrmSessions>([this](TfrmSessions *d) {
        if (d->lb->count() != 3) {
            ADD_FAILURE() << d->lb->count() << " lines";
            d->reject();
            return;
        }
        EXPECT_TRUE(d->lb->item(0)->text().startsWith(QStringLiteral("  001      ")));
        EXPECT_TRUE(d->lb->item(2)->text().startsWith(QStringLiteral(" Free      ")));
        captura(d, QStringLiteral("copias_cd_sesiones"));
        // The free line is clicked before any tree handler is set up.
        d->lb->setCurrentRow(2);
        d->SpeedButton1Click();
        d->lb->setCurrentRow(0);
        onDialog<TfrmTree>([this](TfrmTree *t) {
            captura(t, QStringLiteral("copias_cd_arbol"));
            // The first child of the session's root is the datos folder.
            QTreeWidgetItem *datos = t->tvDir->topLevelItem(0)->child(0);
            if (!datos || !t->fl) {
                ADD_FAILURE() << "no folder in the session";
                t->reject();
                return;
            }
            t->tvDir->setCurrentItem(datos);
            EXPECT_EQ(t->fl->item(0, 0) ? t->fl->item(0, 0)->text() : QString(), QStringLiteral(" 1 a.txt"));
            t->fl->setCurrentCell(0, 0);
            // The scripted input gives the path to extract to, and the extracted file must hold
            // a.txt's single byte.
            ui->answerInput(path(QStringLiteral("fuera.txt")));
            t->Extract1Click();
            EXPECT_EQ(readFile(path(QStringLiteral("fuera.txt"))), QByteArray("a"));
            t->reject();
        });
        d->SpeedButton1Click();
        d->reject();
    });
    QTest::mouseClick(p->bDisc, Qt::LeftButton);

    onDialog<TForm2>([](TForm2 *d) {
        captura(d, QStringLiteral("copias_cd_unidad"));
        // The drive dialog must list 11 capabilities.
        EXPECT_EQ(d->capacidades.size(), 11);
        d->accept();
    });
    QTest::mouseClick(p->bCaps, Qt::LeftButton);

    // The layout viewer: a file row goes, a folder row answers with the tree hint.
    p->mcdb().clearLayout();
    p->mcdb().insertFolder(QStringLiteral("/"), path(QStringLiteral("datos")), false, true, true, QStringLiteral("*.*"));
    p->mcdb().insertFile(QStringLiteral("/"), path(QStringLiteral("otros/b.txt")), false);
    auto *vista = new TfrmDiscLayout(p->mcdb(), &w);
    vista->show();
    captura(vista, QStringLiteral("copias_cd_disposicion"));
    ASSERT_EQ(vista->fl->rowCount(), 2);
    // Row order is not fixed, so the folder row is found by its " < DIR > " text.
    const int filaCarpeta = vista->fl->item(0, 1)->text() == QStringLiteral(" < DIR > ") ? 0 : 1;
    vista->fl->setCurrentCell(filaCarpeta, 0);
    ui->answerMessage(MessageButton::Ok);
    // A folder row can't be deleted here: the message points to the tree.
    vista->MenuItem1Click();
    EXPECT_TRUE(ui->messages().last().contains(QStringLiteral("utilice el arbol para borrarlo")));
    vista->fl->setCurrentCell(1 - filaCarpeta, 0);
    vista->MenuItem1Click();
    // Before the delete there were two files, datos/a.txt and b.txt; taking b.txt's row leaves 1.
    EXPECT_EQ(p->mcdb().fileCount(), 1);
    vista->close();

    // Quick erase through libisoburn.
    QSignalSpy borrado(&p->mcdb(), &CdWriter::eraseDone);
    ui->answerMessage(MessageButton::Yes);
    QTest::mouseClick(p->bQErase, Qt::LeftButton);
    ASSERT_TRUE(borrado.wait(60000));
    EXPECT_TRUE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().contains(
        QStringLiteral(">>> PROCESO DE BORRADO FINALIZADO")));
    // After a quick erase, xorriso finds no files on the disc.
    EXPECT_TRUE(xorrisoFicheros(disco).isEmpty());
}

// "Cons.ISO" writes the whole image: each folder's one file comes back out of
// the image byte for byte (xorriso), success is logged once the image is
// whole, and no work file stays behind. A link that leads nowhere is named
// once, as a broken link, and left out.
TEST_F(PaginaCdTest, ImageHoldsEveryFileWhole)
{
    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    ASSERT_NE(p, nullptr);
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    p->cPathInfo->setCheckState(Qt::PartiallyChecked); // each folder at the image's root
    // 100000 is not a multiple of 2048, while 942080 is exactly 460 of them, so both a padded tail
    // and an exact fit are written.
    const int tamanos[] = {1, 100000, 942080};
    for (const int bytes : tamanos) {
        SCOPED_TRACE(bytes);
        const QString carpeta = path(QStringLiteral("datos%1").arg(bytes));
        // The seed is the size, so each round's content differs.
        const QByteArray datos = testsupport::varyingBytes(bytes, quint32(bytes));
        writeFile(carpeta + QStringLiteral("/fichero.bin"), datos);
        const QString roto = carpeta + QStringLiteral("/roto");
        ASSERT_TRUE(QFile::link(path(QStringLiteral("no-existe")), roto));
        memo->clear();
        // The list is cleared so each image holds only this round's folder.
        QTest::mouseClick(p->bClear, Qt::LeftButton);
        soltarCarpeta(p, carpeta);
        const QString imagen = path(QStringLiteral("copia%1.iso").arg(bytes));
        QSignalSpy fin(&p->mcdb(), &CdWriter::writeDone);
        ui->answerInput(imagen);
        QTest::mouseClick(p->bSaveISO, Qt::LeftButton);
        ASSERT_TRUE(fin.wait(60000));
        EXPECT_EQ(fin.first().first().toString().toStdString(), std::string());

        const QStringList log = memo->toPlainText().split(QLatin1Char('\n'));
        EXPECT_TRUE(log.contains(QStringLiteral(">>> GRABACION/QUEMADO FINALIZADO CORRECTAMENTE. PUEDE SACAR EL DISCO")));
        // The broken link appears in exactly one log line.
        EXPECT_EQ(log.filter(QStringLiteral("/roto")),
                  QStringList{QStringLiteral(">>> Aviso: ") + roto
                              + QStringLiteral(" es un enlace roto (no lleva a ningún archivo) y no se copia.")});
        EXPECT_TRUE(log.filter(QStringLiteral("ARCHIVO EN USO")).isEmpty());
        // A whole image is a whole number of 2048-byte blocks.
        EXPECT_EQ(QFileInfo(imagen).size() % 2048, 0);
        EXPECT_FALSE(QFileInfo::exists(imagen + QStringLiteral(".parcial")));

        const QString fuera = path(QStringLiteral("extraido%1").arg(bytes));
        QProcess x;
        // Merged channels put xorriso's error text into the failure message.
        x.setProcessChannelMode(QProcess::MergedChannels);
        x.start(QStringLiteral("xorriso"), {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                                             QStringLiteral("stdio:") + imagen, QStringLiteral("-extract"),
                                             QStringLiteral("/"), fuera});
        ASSERT_TRUE(x.waitForFinished(120000));
        EXPECT_EQ(x.exitCode(), 0) << x.readAll().toStdString();
        const QString copiada = fuera + QStringLiteral("/datos%1").arg(bytes);
        EXPECT_EQ(QFileInfo(copiada + QStringLiteral("/fichero.bin")).size(), bytes);
        EXPECT_TRUE(readFile(copiada + QStringLiteral("/fichero.bin")) == datos);
        // The broken link must not come out of the image, only fichero.bin.
        EXPECT_EQ(QDir(copiada).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QStringLiteral("fichero.bin")});
    }
}

// "Cons.ISO" proposes abc.iso in a folder that is there: the documents
// folder, or the home folder on an account that has none (the image failed
// there with "no existe"). The image is built under the name proposed, and
// "Quemar.ISO" looks for images in the same folder.
TEST_F(PaginaCdTest, ImageNameIsProposedInAFolderThatExists)
{
    // HOME is saved and set back at the end, since each case points it at its own folder.
    const QByteArray casaAntes = qgetenv("HOME");
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    const struct {
        int n;
        bool documentos;
    } casos[] = {{1, false}, {2, true}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.n);
        const QString casa = path(QStringLiteral("casa%1").arg(c.n));
        ASSERT_TRUE(QDir().mkpath(casa));
        if (c.documentos) {
            ASSERT_TRUE(QDir().mkpath(casa + QStringLiteral("/Documents")));
        }
        qputenv("HOME", casa.toUtf8());
        const QString carpeta = c.documentos ? casa + QStringLiteral("/Documents") : casa;
        const QString propuesto = carpeta + QStringLiteral("/abc.iso");
        {
            Tdlgbackup w;
            PaginaCd *p = abrir(w);
            ASSERT_NE(p, nullptr);
            soltarCarpeta(p, path(QStringLiteral("datos")));
            QSignalSpy fin(&p->mcdb(), &CdWriter::writeDone);
            ui->clearShown();
            ui->answerInput(propuesto);
            QTest::mouseClick(p->bSaveISO, Qt::LeftButton);
            // The first input shown is the "Build ISO" prompt, with the proposed path as its
            // value.
            ASSERT_FALSE(ui->shown().isEmpty());
            EXPECT_EQ(ui->shown().first().caption, QStringLiteral("Build ISO"));
            EXPECT_EQ(ui->shown().first().value, propuesto);
            ASSERT_TRUE(fin.wait(60000));
            EXPECT_EQ(fin.first().first().toString(), QString());
            EXPECT_TRUE(QFileInfo(propuesto).isFile());
            EXPECT_EQ(QFileInfo(propuesto).size() % 2048, 0);

            ui->clearShown();
            // An empty answer cancels the open dialog. Only its starting folder, the one the image
            // went to, is checked.
            ui->answerOpenFile(QString());
            QTest::mouseClick(p->bBurnISO, Qt::LeftButton);
            ASSERT_EQ(ui->shown().size(), 1);
            EXPECT_EQ(ui->shown().first().kind, ScriptedUiServices::Kind::OpenFile);
            EXPECT_EQ(ui->shown().first().value, carpeta);
        }
        // Nothing was made but the image.
        EXPECT_EQ(QDir(casa).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{c.documentos ? QStringLiteral("Documents") : QStringLiteral("abc.iso")});
    }
    qputenv("HOME", casaAntes);
}

// Without a drive only what works on files stays enabled; the default volume
// label fits the 16 characters the options dialog allows; the disk page's
// folder list opens at the folder being copied.
TEST_F(PaginaCdTest, WithoutADriveOnlyFileToolsAreEnabled)
{
    // With the extra drive removed, the page finds no drive.
    CdWriter::setExtraDrives({});
    Tdlgbackup w;
    PaginaCd *p = abrir(w);
    ASSERT_NE(p, nullptr);
    for (QWidget *c : std::initializer_list<QWidget *>{p->bBurn, p->bBurnISO, p->bQErase, p->bLoad, p->bEject,
                                                       p->bReady, p->bCaps, p->bDisc, p->cbDrives, p->cbSpeed})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    for (QWidget *c : std::initializer_list<QWidget *>{p->bSaveISO, p->bAdvance, p->bClear})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // Opening without a drive must ask nothing and show no message.
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(QLatin1Char('|')).toStdString();

    // An image built with "Cons.ISO" leaves "Quemar.ISO" as it was.
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    soltarCarpeta(p, path(QStringLiteral("datos")));
    QSignalSpy fin(&p->mcdb(), &CdWriter::writeDone);
    ui->answerInput(path(QStringLiteral("imagen.iso")));
    QTest::mouseClick(p->bSaveISO, Qt::LeftButton);
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fin.first().first().toString(), QString());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("imagen.iso"))));
    // Building an image must not enable "Quemar.ISO" while there is no drive.
    EXPECT_FALSE(p->bBurnISO->isEnabled());
    EXPECT_TRUE(p->bSaveISO->isEnabled());
    EXPECT_FALSE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().contains(QStringLiteral(" ON \n")));

    EXPECT_LE(p->mcdb().volumeLabel.size(), 16);
    EXPECT_LE(opcionescd().etiquetavolumen.size(), 16);
    p->frmSettings()->show();
    // The settings dialog must show the writer's label as it is.
    EXPECT_EQ(p->frmSettings()->eVolLabel->text(), p->mcdb().volumeLabel);
    p->frmSettings()->hide();
}

TEST_F(PaginaCdTest, DiskPageFolderListOpensAtTheFolderCopied)
{
    Tdlgbackup w;
    w.show();
    auto *arbol = w.findChild<QTreeView *>(QStringLiteral("directorio"));
    ASSERT_NE(arbol, nullptr);
    const auto *modelo = static_cast<QFileSystemModel *>(arbol->model());
    // home is the fixture's folder, and db under it is the folder being copied.
    EXPECT_EQ(modelo->filePath(arbol->currentIndex()), QDir::cleanPath(home + QStringLiteral("/db")));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("origen"))->text(), QDir::cleanPath(home) + QStringLiteral("/db"));
    // Every parent is open down to it and the list shows it once its folder is read.
    for (QModelIndex i = arbol->currentIndex().parent(); i.isValid(); i = i.parent())
        EXPECT_TRUE(arbol->isExpanded(i)) << modelo->filePath(i).toStdString();
    // The current row must lie within the viewport. QFileSystemModel reads folders in the
    // background, so this is waited for, not checked at once.
    const auto visible = [arbol] {
        return arbol->viewport()->rect().contains(arbol->visualRect(arbol->currentIndex()));
    };
    EXPECT_TRUE(QTest::qWaitFor(visible, 10000));
}

} // namespace

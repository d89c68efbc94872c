/*
 * Tdlgbackup is the main backup window. It builds three tabs: backup, restore, and the e-mail and
 * FTP settings. It owns one ZipArchive, hzip, that the medium helpers (disk, e-mail, FTP, other
 * medium, CD page) all share through *this. Settings come from backup.ini next to the program, and
 * passwords come from the secret store. Each run started by copiarClick or brestaurarClick is
 * wrapped in an Ejecucion guard, which disables the run buttons, holds the database snapshots that
 * fuentecompresion feeds to hzip, and collects marks and warnings. Restores open the archive
 * through abrirarchivo, which can join a spanned set into a temporary file, then extract it
 * through extraer, which refuses to write into open data folders and then reports what it skipped.
 */
#include "dlgbackup.h"

#include "forms/application.h"
#include "forms/icons.h"

#include "archivemanifest.h"
#include "compress.h"
#include "copiacorreo.h"
#include "copiadisco.h"
#include "copiaftp.h"
#include "copiaotromedio.h"
#include "databasesnapshots.h"
#include "dlgbackup_p.h"
#include "empresaabierta.h"
#include "extract.h"
#include "iconoscarpetas.h"
#include "listadozip.h"
#include "nettransfer.h"
#include "paginacd.h"
#include "removabledrive.h"
#include "secretstore.h"
#include "spannedset.h"
#include "ziparchive.h"

#include "common/carpetas.h"
#include "common/errores.h"
#include "common/ficheroini.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// Keys in the secret store for the two passwords. cargarajustes reads these names and bgcClick
// writes them, so renaming either one loses passwords that were already saved.
const QString claveSmtp = QStringLiteral("Smtp/Password");
const QString claveFtp = QStringLiteral("Ftp/Password");

// The program folder: $NUVRARENT_HOME when set, else the folder of the program file.
QString carpetaprograma()
{
    // An empty or unset variable falls back to the program's own folder.
    QString carpeta = qEnvironmentVariable("NUVRARENT_HOME");
    if (carpeta.isEmpty())
        carpeta = QCoreApplication::applicationDirPath();
    // cleanPath drops any trailing slash except on "/" itself, so the next line always returns
    // exactly one: "/opt/app/" becomes "/opt/app" and then "/opt/app/", while "/" stays "/".
    // Callers append "backup.ini", "db" and "zip/" directly to this result.
    carpeta = QDir::cleanPath(QDir(carpeta).absolutePath());
    return carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
}

} // namespace

using namespace copias;

Tdlgbackup::Tdlgbackup(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgbackup"));
    setWindowTitle(QStringLiteral("Nuvra Copias. Utilidad de copias de seguridad"));
    setWindowIcon(iconoprograma());

    // The window owns the archive. Every medium and both the backup and restore paths use this one
    // object, so settings left by one run (filesList, action, password) remain until something
    // resets them, as carpetaentera does.
    hzip = new ZipArchive(this);
    // This is the default the extract dialog shows. extraer replaces it with the user's choice,
    // and that choice then persists for later extractions.
    hzip->overwriteMode = ZipArchive::Overwrite::Always;
    hzip->keepFreeOnFirstDisk = 25000;
    // comprimirseleccion checks this flag, together with spanning mode, to beep when a spanned
    // archive is done.
    hzip->saveZipInfoOnFirstDisk = true;
    // One folder model is shared by every tree that crearcarpetas builds. FormShow finds those
    // trees by comparing their model with this one.
    carpetas = new QFileSystemModel(this);
    iconoscarpetas(carpetas);
    // Only folders and drives are listed, never files, so the trees can only pick a folder to
    // copy.
    carpetas->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    carpetas->setRootPath(QStringLiteral("/"));
    carpetaexe = carpetaprograma();
    // The helpers must exist before crearcopia and crearrestaurar run, because those functions put
    // the helpers' pages (pb1.pagina, pr1 and so on) into the tab widgets.
    disco = new CopiaDisco(*this);
    correo = new CopiaCorreo(*this);
    ftp = new CopiaFtp(*this);
    otro = new CopiaOtroMedio(*this);

    // The menu only captures this and an index, so it can be built before the pages exist.
    crearmenu();
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    // Tab indexes 0, 1 and 2 of pc are p1, p2 and p3. The menu's lambdas and mostrarcopia or
    // mostrarrestaurar switch by widget, not by index.
    p1 = crearcopia();
    p2 = crearrestaurar();
    p3 = crearconfiguracion();
    pc->addTab(p1, QStringLiteral(" Copia de seguridad "));
    pc->addTab(p2, QStringLiteral(" Restaurar "));
    pc->addTab(p3, QStringLiteral(" Configuración e mail - ftp "));
    setCentralWidget(pc);

    // Progress signals drive the gauges and logs. The total-percent handler also pumps the event
    // loop during long operations.
    connect(hzip, &ZipArchive::startZip, this, &Tdlgbackup::hzipStartZip);
    connect(hzip, &ZipArchive::startZipInfo, this, &Tdlgbackup::hzipStartZipInfo);
    connect(hzip, &ZipArchive::filePercentDone, this, &Tdlgbackup::hzipFilePercentDone);
    connect(hzip, &ZipArchive::totalPercentDone, this, &Tdlgbackup::hzipTotalPercentDone);
    connect(hzip, &ZipArchive::startUnzip, this, &Tdlgbackup::hzipStartUnZip);
    connect(hzip, &ZipArchive::startUnzipInfo, this, &Tdlgbackup::hzipStartUnZipInfo);
    // Every file the archive reads goes through fuentecompresion, which can swap in a snapshot of
    // a live database, skip the file, or record a mark for it.
    hzip->sourceFor = [this](const QString &fichero) { return fuentecompresion(fichero); };
    // Skipped files go through avisar, so besides the log line they are shown again in one message
    // when the run ends.
    connect(hzip, &ZipArchive::fileSkipped, this, [this](const QString &fichero, const QString &motivo) {
        avisar(QStringLiteral("Aviso: ") + fichero + QStringLiteral(" ") + motivo + QLatin1Char('.'));
    });
    // copiar and brestaurar are created inside crearcopia and crearrestaurar, so these connections
    // must come after those calls.
    connect(copiar, &QPushButton::clicked, this, &Tdlgbackup::copiarClick);
    connect(brestaurar, &QPushButton::clicked, this, &Tdlgbackup::brestaurarClick);

    // FormCreate touches Memo1, Label4, the radio groups and the zip pages, so it runs only once
    // the whole interface is built.
    FormCreate();

    resize(1100, 740);
    // The window is centered on the available area of its screen after it is sized, because rect()
    // depends on that size.
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
}

Tdlgbackup::~Tdlgbackup() = default;

void Tdlgbackup::FormCreate()
{
    // Resets the window to its starting state. The set name follows the pattern yyyyMMdd_1.zip
    // with the current day, and every zip page starts with the program's db folder as its origin.
    Memo1->clear();
    disco->pb1.comentario->setText(QStringLiteral("COPIAS DE SEGURIDAD"));
    ficheroajustes = carpetaexe + QStringLiteral("backup.ini");
    Label4->hide();
    cancelado = false;
    nombreconjunto = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_1.zip");
    // All four zip pages get the same set name and origin. The comment for page 0 was already set
    // on the line above, so only pages 1 to 3 are set in the next loop.
    for (PaginaZip *p : paginaszip()) {
        p->archivo->setText(nombreconjunto);
        p->origen->setText(carpetaexe + QStringLiteral("db"));
    }
    for (PaginaZip *p : paginaszip().mid(1))
        p->comentario->setText(QStringLiteral("COPIAS DE SEGURIDAD"));
    // Both the radio button and the inner tab move to index 0. fijarpagina also records 0 as the
    // allowed tab, so the tab guard in crearcopia and crearrestaurar does not undo the change.
    medio->button(0)->setChecked(true);
    fijarpagina(pcb, 0);
    medior->button(0)->setChecked(true);
    fijarpagina(pcr, 0);
    // QDir::tempPath has no trailing slash, so one is added to match how carpetaexe is built.
    carpetatemp = QDir::tempPath() + QLatin1Char('/');
}

void Tdlgbackup::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only shows that the program itself triggers run FormShow, although FormShow can
    // still run on every explicit show().
    if (!event->spontaneous())
        FormShow();
}

void Tdlgbackup::FormShow()
{
    // Settings are loaded on the first show only, so edits made on the pages survive hiding and
    // showing the window again.
    if (!ajustesleidos) {
        ajustesleidos = true;
        cargarajustes();
    }
    // Each folder tree is recentered on its current folder. Trees are recognised by sharing the
    // carpetas model.
    for (QTreeView *arbol : findChildren<QTreeView *>())
        if (arbol->model() == carpetas)
            arbol->scrollTo(arbol->currentIndex(), QAbstractItemView::PositionAtCenter);
    Memo1->appendPlainText(QStringLiteral(">>> ") + windowTitle());
    // If the CD page cannot start, both of its panels are disabled and its MCDB options are
    // neither read nor applied. The rest of the window keeps working.
    if (!paginacd->iniciar()) {
        paginacd->pTop->setEnabled(false);
        paginacd->pTop2->setEnabled(false);
        showMessage(QStringLiteral("Error inicializando ASPI "));
        return;
    }
    // Options are read into cd first and then pushed into the CD page's widgets, so this order is
    // required.
    IniFile mcdb(ficheromcdb());
    leermcdbini(mcdb, cd);
    paginacd->aplicaropciones();
    Memo1->appendPlainText(QStringLiteral(" "));
}

// backup.ini into the backup pages and the configuration page. The passwords
// come from the keyring; without one they stay empty and are asked at use.
void Tdlgbackup::cargarajustes()
{
    const IniFile ini(ficheroajustes);
    // Every key has a default, so a missing or new backup.ini still fills every field. For
    // example, Smtp/Port defaults to "smtp" and Smtp/Asunto to the same subject the pages start
    // with.
    const auto texto = [&ini](const char *seccion, const char *clave, const QString &omision) {
        return ini.readString(QLatin1String(seccion), QLatin1String(clave), omision);
    };
    const QString smtpHost = texto("Smtp", "Host", QStringLiteral("localhost"));
    const QString smtpPort = texto("Smtp", "Port", QStringLiteral("smtp"));
    const QString de = texto("Smtp", "De", QString());
    const QString para = texto("Smtp", "Para", QString());
    const QString asunto = texto("Smtp", "Asunto", QStringLiteral("COPIAS DE SEGURIDAD"));
    const QString smtpUsuario = texto("Smtp", "Usuario", QStringLiteral("account name"));
    // The key spelling "Authentification" must match the one bgcClick writes, or the stored choice
    // is never found.
    const int autenticacion = ini.readInteger(QStringLiteral("Smtp"), QStringLiteral("Authentification"), 0);
    const QString ftpHost = texto("Ftp", "Host", QStringLiteral("ftp host"));
    const QString ftpDirectorio = texto("Ftp", "Directorio", QStringLiteral("directorio remoto"));
    const QString ftpUsuario = texto("Ftp", "Usuario", QStringLiteral("usuario"));
    const QString ftpPuerto = texto("Ftp", "Puerto", QStringLiteral("puerto"));
    // A missing entry or an unavailable keyring gives an empty password. pedirclave asks for a
    // password only when the field is empty and a user name is set.
    const QString smtpClave = secretStore().read(claveSmtp).value_or(QString());
    const QString ftpClave = secretStore().read(claveFtp).value_or(QString());

    // Each value goes to two widgets: the medium page's own field and the matching field on the
    // configuration tab. Both tabs therefore start equal, but after that they are edited
    // separately.
    correo->hostedit->setText(smtpHost);
    confhost->setText(smtpHost);
    correo->portedit->setText(smtpPort);
    confpuerto->setText(smtpPort);
    correo->fromedit->setText(de);
    confde->setText(de);
    correo->toedit->setText(para);
    confpara->setText(para);
    correo->SubjectEdit->setText(asunto);
    confasunto->setText(asunto);
    correo->usernameedit->setText(smtpUsuario);
    confusuario->setText(smtpUsuario);
    correo->passwordedit->setText(smtpClave);
    confclave->setText(smtpClave);
    // A stored index outside the combo's range leaves no item selected. For example, 5 in a
    // three-item list gives -1. The configuration combo then copies whatever index the e-mail
    // combo ended up with.
    correo->AuthComboBox->setCurrentIndex(autenticacion >= 0 && autenticacion < correo->AuthComboBox->count() ? autenticacion : -1);
    confauto->setCurrentIndex(correo->AuthComboBox->currentIndex());
    ftp->host->setText(ftpHost);
    confhftp->setText(ftpHost);
    ftp->fdirectorio->setText(ftpDirectorio);
    confdftp->setText(ftpDirectorio);
    ftp->usuario->setText(ftpUsuario);
    confusuaftp->setText(ftpUsuario);
    ftp->fpassword->setText(ftpClave);
    confpftp->setText(ftpClave);
    ftp->ftpport->setText(ftpPuerto);
    confpuertoftp->setText(ftpPuerto);
}

// Only the configuration tab's fields are written here. The fields on the medium pages are not
// refreshed and keep their own values.
void Tdlgbackup::bgcClick()
{
    IniFile ini(ficheroajustes);
    const QString smtp = QStringLiteral("Smtp");
    const QString ftp = QStringLiteral("Ftp");
    ini.writeString(smtp, QStringLiteral("Host"), confhost->text());
    ini.writeString(smtp, QStringLiteral("Port"), confpuerto->text());
    ini.writeString(smtp, QStringLiteral("De"), confde->text());
    ini.writeString(smtp, QStringLiteral("Para"), confpara->text());
    ini.writeString(smtp, QStringLiteral("Asunto"), confasunto->text());
    ini.writeString(smtp, QStringLiteral("Usuario"), confusuario->text());
    ini.writeInteger(smtp, QStringLiteral("Authentification"), confauto->currentIndex());
    ini.writeString(ftp, QStringLiteral("Host"), confhftp->text());
    ini.writeString(ftp, QStringLiteral("Puerto"), confpuertoftp->text());
    ini.writeString(ftp, QStringLiteral("Directorio"), confdftp->text());
    ini.writeString(ftp, QStringLiteral("Usuario"), confusuaftp->text());
    // Passwords never stay in the file, not even those an older copy left there.
    ini.deleteKey(smtp, QStringLiteral("Password"));
    ini.deleteKey(ftp, QStringLiteral("Password"));
    // The file is saved before the passwords go to the keyring, so a keyring failure does not stop
    // the other settings from being stored.
    ini.save();

    // write returns false when no keyring is available. The message appears only when a non-empty
    // password was lost. An empty password that could not be stored is not reported.
    const bool smtpGuardada = secretStore().write(claveSmtp, confclave->text());
    const bool ftpGuardada = secretStore().write(claveFtp, confpftp->text());
    if ((!smtpGuardada && !confclave->text().isEmpty()) || (!ftpGuardada && !confpftp->text().isEmpty()))
        showMessage(QStringLiteral("No hay un llavero del escritorio disponible: las contraseñas no se han "
                                   "guardado y se pedirán cuando se necesiten."));
}

void Tdlgbackup::cerrarClick()
{
    close();
}

// --- medium choice

void Tdlgbackup::medioClick(int item)
{
    // Choosing the e-mail medium (id 1) also empties the backup log. The other media keep what the
    // log already shows.
    if (item == 1)
        Memo1->clear();
    // The tab follows the radio id. Ids 0 to 4 match the order of pcb's tabs: disk, e-mail, ftp,
    // other medium, CDRW.
    fijarpagina(pcb, item);
}

void Tdlgbackup::mediorClick(int item)
{
    if (item == 1)
        Memo2->clear();
    fijarpagina(pcr, item);
}

// Used by the menu. It moves to the backup tab, checks the radio button, clears the log for any
// medium and shows the medium's tab. The menu's indexes 0 to 4 must therefore stay in the same
// order as the radio ids.
void Tdlgbackup::mostrarcopia(int item)
{
    pc->setCurrentWidget(p1);
    medio->button(item)->setChecked(true);
    Memo1->clear();
    fijarpagina(pcb, item);
}

// The restore version of mostrarcopia. The restore menu's three entries map to radio ids 0 to 2:
// disk, ftp, other medium.
void Tdlgbackup::mostrarrestaurar(int item)
{
    pc->setCurrentWidget(p2);
    medior->button(item)->setChecked(true);
    Memo2->clear();
    fijarpagina(pcr, item);
}

// The inner pages follow the radio groups and the menu only: a click on
// their tabs is undone.
void Tdlgbackup::fijarpagina(QTabWidget *paginas, int indice)
{
    // The property has to be set before the index changes. The currentChanged guard reads it and
    // would otherwise snap the tab back to the previous page.
    paginas->setProperty("permitida", indice);
    paginas->setCurrentIndex(indice);
}

// --- logs, listing and reset

void Tdlgbackup::anotarsmtp(const QString &linea)
{
    // The oldest lines are trimmed first, so the log keeps about 200 lines however long an SMTP
    // session gets. Repaints are held off while blocks are removed.
    Memo1->setUpdatesEnabled(false);
    QTextCursor cursor(Memo1->document());
    while (Memo1->document()->blockCount() > 200) {
        cursor.movePosition(QTextCursor::Start);
        // The selection runs from the document start to the start of the second block, so removing
        // it deletes the first line and its line break.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    Memo1->appendPlainText(linea);
    // The cursor moves to the end and ensureCursorVisible runs after updates are re-enabled, so
    // the view stays on the newest line.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->setUpdatesEnabled(true);
    Memo1->ensureCursorVisible();
}

// Returns both logs, all gauges and every archive listing to empty, and clears the archive name.
// After this hzip is not tied to any file, so leerzip does nothing until a new name is set.
void Tdlgbackup::limpiar()
{
    Memo1->clear();
    Memo2->clear();
    for (QProgressBar *g : {Gauge1, Gauge2, Gauge3, Gauge4})
        g->setValue(0);
    Label4->clear();
    barra->setValue(0);
    for (ListadoZip *l : {disco->FilesList, ftp->fileslist1, otro->fileslist7})
        l->clear();
    for (PaginaZip *p : paginaszip())
        p->listado->clear();
    // restaurararchivo calls this after a confirmed extraction, so the next restore has to open
    // its archive again.
    hzip->setZipName(QString());
}

void Tdlgbackup::leerzip()
{
    // Empty names and names ending in '?' are ignored.
    const QString nombre = hzip->zipName();
    if (nombre.isEmpty() || nombre.endsWith(QLatin1Char('?')))
        return;
    // The current name is set again, and if the result comes back empty there is nothing to list.
    hzip->setZipName(nombre);
    if (hzip->zipName().isEmpty())
        return;
    ListadoZip *lista = nullptr;
    // The listing is chosen by tab and medium. The restore tab uses listadorestaurar. The backup
    // tab uses the zip page of media 0 to 3. CDRW (4) or no checked medium has no listing, so
    // nothing is shown.
    if (pc->currentWidget() == p2) {
        lista = listadorestaurar();
    } else if (pc->currentWidget() == p1) {
        const int item = medio->checkedId();
        if (item >= 0 && item < 4)
            lista = paginaszip().at(item)->listado;
    }
    if (!lista)
        return;
    lista->mostrar(*hzip);
    // A set of disks joined back: the disk that holds each entry.
    if (!nombreunido.isEmpty() && nombre == nombreunido)
        for (int i = 0; i < discosentradas.size() && i < lista->topLevelItemCount(); ++i)
            lista->topLevelItem(i)->setText(8, QString::number(discosentradas.at(i)));
}

QIcon Tdlgbackup::iconoprograma()
{
    return themeIcon(QStringLiteral("drive-harddisk"));
}

void Tdlgbackup::prepararaplicacion()
{
    // Application::title() is the caption of every message box this window shows, so this has to
    // run before the window is used.
    Application::setTitle(QStringLiteral("Nuvra Copias"));
    Application::setWindowIcon(iconoprograma());
}

QStringList Tdlgbackup::leercarpeta(const QString &path)
{
    QString ruta = path;
    ruta.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (ruta.endsWith(QLatin1Char('/')))
        ruta += QStringLiteral("*.*");
    const int barraFinal = ruta.lastIndexOf(QLatin1Char('/'));
    const QString carpeta = barraFinal >= 0 ? ruta.left(barraFinal + 1) : QStringLiteral("./");
    // With no slash, barraFinal is -1, so mid(0) takes the whole string as the mask.
    const QString mascara = ruta.mid(barraFinal + 1);
    QStringList nombres;
    const QFileInfoList ficheros = QDir(carpeta).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &f : ficheros)
        if (matchesMask(f.fileName(), mascara))
            nombres << f.fileName();
    return nombres;
}

QString Tdlgbackup::tamanoarchivo(const QString &fileName)
{
    // Byte count as text. A file that does not exist gives "0".
    return QString::number(QFileInfo(fileName).size());
}

// --- zip progress

void Tdlgbackup::hzipStartZip(int count, qint64 bytes)
{
    Memo1->appendPlainText(QStringLiteral(" "));
    Memo1->appendPlainText(QStringLiteral("Numero de archivos a comprimir: ") + QString::number(count));
    Memo1->appendPlainText(QStringLiteral("Total bytes a procesar: ") + QString::number(bytes));
}

void Tdlgbackup::hzipStartZipInfo(const QString &fileName)
{
    Memo1->appendPlainText(QStringLiteral("Comprimiendo ") + fileName);
    // repaint paints immediately, because the archive's work may not return to the event loop
    // before the next file.
    CurrentFileLabel->setText(QFileInfo(fileName).fileName());
    CurrentFileLabel->repaint();
}

// The per-file percentage feeds the file gauges on both tabs (Gauge3 on backup, Gauge1 on
// restore), so either tab shows progress whichever operation is running.
void Tdlgbackup::hzipFilePercentDone(int percent)
{
    Gauge1->setValue(percent);
    Gauge3->setValue(percent);
}

void Tdlgbackup::hzipTotalPercentDone(int percent)
{
    Gauge4->setValue(percent);
    Gauge2->setValue(percent);
    barra->setValue(percent);
    // Pumps events so the gauges repaint and the window responds during long compressions. Buttons
    // stay usable unless an Ejecucion has disabled them.
    QCoreApplication::processEvents();
}

void Tdlgbackup::hzipStartUnZip(int count, qint64 bytes, const QString &destination)
{
    Memo2->appendPlainText(QStringLiteral(" "));
    Memo2->appendPlainText(QStringLiteral("Numero de archivos a descomprimir: ") + QString::number(count));
    Memo2->appendPlainText(QStringLiteral("Total bytes a procesar: ") + QString::number(bytes));
    Memo2->appendPlainText(QStringLiteral("Descomprimir archivos en: ") + destination);
}

void Tdlgbackup::hzipStartUnZipInfo(const QString &fileName, const QString &method)
{
    Memo2->appendPlainText(QStringLiteral("Descomprimiendo ") + fileName + QStringLiteral(". Method -> ") + method);
    CurrentFileLabel->setText(QFileInfo(fileName).fileName());
    CurrentFileLabel->repaint();
}

// --- selection compression and extraction

void Tdlgbackup::comprimirseleccion()
{
    // Compresses a set of files the user picks into an archive. cancelado reports whether the file
    // dialog was dismissed. The proposed name depends on the medium: the disk page's archive name
    // for 0, archivozip for 1, and nothing for the others.
    cancelado = false;
    TCompressDlg dlg(this);
    dlg.SelectedFiles->clear();
    dlg.ZipFilename->setEnabled(true);
    dlg.carpetaorigen = carpetaorigen;

    const int item = medio->checkedId();
    hzip->filesList.clear();
    // The dialog is filled from hzip's current settings, and applies its own back to hzip only if
    // it is accepted with files selected.
    dlg.prepararcomprimir(*hzip);
    const QString propuesta = item == 0 ? disco->pb1.archivo->text() : item == 1 ? archivozip : QString();
    // The dialog opens in the folder it proposes. A folder that cannot be
    // made shows where the archive is written, if the user keeps it.
    if (item == 1)
        preparacarpeta(QFileInfo(archivozip).path());
    const QString elegido = GetZipFileDlg(propuesta);
    if (elegido.isEmpty()) {
        cancelado = true;
        return;
    }
    dlg.ZipFilename->setText(elegido);
    // For e-mail, ftp and other medium, the chosen file's name becomes the set name that preparar
    // later uses for program/zip/<name>.
    if (item >= 1 && item <= 3)
        nombreconjunto = QFileInfo(elegido).fileName();

    int comprimidos = 0;
    // Runs on both the normal path and the exception path (before the rethrow), so the gauges and
    // file label are always reset and the log always states the count. 0 is reported as "No hay
    // archivos a comprimir".
    const auto terminar = [&] {
        Gauge1->setValue(0);
        Gauge2->setValue(0);
        CurrentFileLabel->clear();
        Memo1->appendPlainText(comprimidos > 0 ? QString::number(comprimidos) + QStringLiteral(" archivos comprimidos")
                                               : QStringLiteral("No hay archivos a comprimir"));
    };
    try {
        // A dialog that is cancelled or accepted with no files compresses nothing and leaves
        // comprimidos at 0.
        if (dlg.exec() == QDialog::Accepted && dlg.SelectedFiles->count() > 0) {
            dlg.aplicarcomprimir(*hzip);
            QCoreApplication::processEvents();
            RelojArena reloj;
            // Update and freshen work on the archive as it is; only replace starts
            // anew, and the old archive goes only once the new one is complete.
            const bool deNuevo = dlg.ZipFilename->isEnabled() && hzip->action == ZipArchive::Action::Replace;
            comprimidos = hzip->zip(deNuevo);
            if (hzip->multiMode == ZipArchive::MultiMode::Span && hzip->saveZipInfoOnFirstDisk)
                QApplication::beep();
            // Refreshes the listing of the active tab from the archive just written.
            leerzip();
        }
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

QList<Tdlgbackup::PaginaZip *> Tdlgbackup::paginaszip() const
{
    // The order is the medium id: 0 disk, 1 e-mail, 2 ftp, 3 other medium. FormCreate, leerzip,
    // limpiar and preparar all index this list by that id.
    return {&disco->pb1, &correo->pb2, &ftp->pb3, &otro->pb4};
}

ListadoZip *Tdlgbackup::listadorestaurar() const
{
    // Restore ids map as 0 disk, 1 ftp, 2 other medium. No checked button (-1) or any other value
    // falls back to the disk listing. restaurarEn below has to keep the same mapping.
    switch (medior->checkedId()) {
    case 1: return ftp->fileslist1;
    case 2: return otro->fileslist7;
    default: return disco->FilesList;
    }
}

QString Tdlgbackup::restaurarEn() const
{
    switch (medior->checkedId()) {
    case 1: return ftp->destinorftp->text();
    case 2: return otro->restauraren->text();
    default: return disco->destinordisco->text();
    }
}

int Tdlgbackup::extraer(bool *confirmado)
{
    // Returns the number of files extracted. *confirmado becomes true only when the dialog is
    // accepted and no open data folder blocks the restore, so the caller can tell "cancelled or
    // refused" apart from "ran and extracted 0".
    if (confirmado)
        *confirmado = false;
    TExtractDlg dlg(this);
    ListadoZip *lista = listadorestaurar();
    const QList<int> filas = lista->filasseleccionadas();
    hzip->filesList.clear();
    (filas.isEmpty() ? dlg.AllFilesRBtn : dlg.SelectedFiles)->setChecked(true);
    dlg.DestDir->setText(restaurarEn());
    dlg.RelDir->clear();
    // Overwrite button ids are the enum values. The choice is read back with the same cast, so the
    // dialog's ids and ZipArchive::Overwrite have to stay aligned.
    dlg.Overwrite->button(static_cast<int>(hzip->overwriteMode))->setChecked(true);
    dlg.RecreateDir->setChecked(hzip->recreateDirs);
    dlg.RetainAttributesChk->setChecked(hzip->retainAttributes);
    dlg.Password->setText(hzip->password);
    if (dlg.exec() != QDialog::Accepted)
        return 0;

    hzip->doAll = dlg.AllFilesRBtn->isChecked();
    hzip->destDir = dlg.DestDir->text();
    hzip->rootDir = dlg.RelDir->text();
    hzip->overwriteMode = static_cast<ZipArchive::Overwrite>(dlg.Overwrite->checkedId());
    hzip->recreateDirs = dlg.RecreateDir->isChecked();
    hzip->retainAttributes = dlg.RetainAttributesChk->isChecked();
    hzip->password = dlg.Password->text();
    // Answers the overwrite question for each existing file. The default answer is No.
    hzip->askOverwrite = [](const QString &fichero, const ZipEntry &) {
        return confirm(QStringLiteral("El archivo ") + fichero + QStringLiteral(" ya existe. ¿Desea sobreescribirlo?"),
                       MessageButton::No);
    };
    // A data folder that a program has open (a company's or the shared one)
    // is never written over.
    const QStringList abiertas = empresasabiertas();
    if (!abiertas.isEmpty()) {
        QStringList nombres;
        for (const QString &carpeta : abiertas)
            nombres << QStringLiteral("  ") + QFileInfo(carpeta).fileName() + QStringLiteral(" (") + carpeta
                           + QStringLiteral(")");
        const QString texto = QStringLiteral("No se puede restaurar: estas carpetas de datos están abiertas en un "
                                             "programa. Ciérrelo e inténtelo de nuevo.\n")
                              + nombres.join(QLatin1Char('\n'));
        Memo2->appendPlainText(texto);
        uiServices().message(Application::title(), texto, MessageIcon::Warning, MessageButton::Ok);
        return 0;
    }
    if (confirmado)
        *confirmado = true;

    int extraidos = 0;
    {
        RelojArena reloj;
        // Three ways to choose files. All entries. A mask added to filesList, which was cleared
        // earlier, so only the mask applies. Or the rows selected in the listing, re-read after
        // the dialog and used directly as entry indexes.
        if (hzip->doAll) {
            extraidos = hzip->unzip();
        } else if (dlg.UseMask->isChecked()) {
            hzip->filesList << dlg.ExtractMask->text();
            extraidos = hzip->unzip();
        } else {
            hzip->clearSelection();
            for (int fila : lista->filasseleccionadas())
                hzip->setSelected(fila);
            extraidos = hzip->unzipSelected();
        }
    }
    // Runs after every extraction, including ones that extracted nothing, so skipped entries are
    // always reported.
    informarproblemas();
    return extraidos;
}

// Entries the extraction left out: those that would land outside the
// destination, and those whose data did not check out.
void Tdlgbackup::informarproblemas()
{
    // Each entry is sorted into three groups by problem kind. It is logged one line per entry,
    // then shown in a single warning box with the damaged, outside and other sections separated by
    // blank lines. With no problems, there is no box.
    QStringList fuera;
    QStringList danados;
    QStringList otros;
    for (const ZipArchive::Problem &p : hzip->problems()) {
        switch (p.kind) {
        case ZipArchive::Problem::Outside: fuera << p.entry; break;
        case ZipArchive::Problem::Damaged: danados << p.entry; break;
        case ZipArchive::Problem::WriteFailed: otros << p.entry + QStringLiteral(": ") + p.detail; break;
        }
    }
    for (const QString &e : fuera)
        Memo2->appendPlainText(QStringLiteral("No se extrae fuera de la carpeta de destino: ") + e);
    for (const QString &e : danados)
        Memo2->appendPlainText(QStringLiteral("Contraseña incorrecta o archivo dañado: ") + e);
    for (const QString &e : otros)
        Memo2->appendPlainText(QStringLiteral("No se pudo extraer ") + e);
    QStringList texto;
    if (!danados.isEmpty())
        texto << QStringLiteral("Contraseña incorrecta o archivo dañado. No se extrajeron:\n") + danados.join(QLatin1Char('\n'));
    if (!fuera.isEmpty())
        texto << QStringLiteral("Estos archivos quedarían fuera de la carpeta de destino y no se extrajeron:\n")
                     + fuera.join(QLatin1Char('\n'));
    if (!otros.isEmpty())
        texto << QStringLiteral("No se pudieron extraer:\n") + otros.join(QLatin1Char('\n'));
    if (!texto.isEmpty())
        uiServices().message(Application::title(), texto.join(QStringLiteral("\n\n")), MessageIcon::Warning,
                             MessageButton::Ok);
}

// --- runs

Tdlgbackup::Ejecucion::Ejecucion(Tdlgbackup &w)
    : w(w)
{
    // Runs can nest, and only the outermost one acts. It disables the run buttons, starts a new
    // snapshot set, and drops marks and warnings left from before. An inner Ejecucion only counts.
    if (w.ejecuciones++ == 0) {
        for (QPushButton *b : w.botonesejecucion())
            b->setEnabled(false);
        w.instantaneas = std::make_unique<DatabaseSnapshots>();
        w.marcas.clear();
        w.avisos.clear();
    }
}

// A line of the backup log that is also told at the end of the run.
void Tdlgbackup::avisar(const QString &texto)
{
    Memo1->appendPlainText(texto);
    // The warning is kept for contaravisos, which repeats all warnings of the run in one box when
    // the outermost Ejecucion ends.
    avisos << texto;
}

void Tdlgbackup::contaravisos()
{
    // The run's log may be gone by now: what it left out or took as it was is told once more.
    if (!avisos.isEmpty())
        uiServices().message(Application::title(), avisos.join(QLatin1Char('\n')), MessageIcon::Warning,
                             MessageButton::Ok);
    avisos.clear();
}

Tdlgbackup::Ejecucion::~Ejecucion()
{
    // Only the last guard to end re-enables the buttons, shows the warnings, releases the
    // snapshots and clears the marks. guardarmarcas therefore has to run inside the run, or its
    // marks are already gone.
    if (--w.ejecuciones == 0) {
        for (QPushButton *b : w.botonesejecucion())
            b->setEnabled(true);
        w.contaravisos();
        w.instantaneas.reset();
        w.marcas.clear();
    }
}

QList<QPushButton *> Tdlgbackup::botonesejecucion() const
{
    // Six buttons that could start or disturb a run: backup, restore, the two folder pickers, and
    // ftp connect and download.
    return {copiar, brestaurar, disco->ButtonParcourirSource, otro->ButtonParcourirSource1, ftp->ConnectBut,
            ftp->DownloadBut};
}

// What the archive reads for a file it takes: a snapshot of a live database,
// nothing for lock files and the archive marks, the file itself otherwise.
QString Tdlgbackup::fuentecompresion(const QString &fichero)
{
    const QFileInfo info(fichero);
    // The manifest file of archive marks is never read into an archive. The empty source means
    // nothing is taken for it.
    if (info.fileName() == ArchiveManifest::fileName())
        return QString();
    // Compression outside an Ejecucion, for example from comprimirseleccion, creates the snapshot
    // set on demand. It then lives until the next run replaces it or ends.
    if (!instantaneas)
        instantaneas = std::make_unique<DatabaseSnapshots>();
    // Comparing the damaged count before and after this one call gives at most one warning per
    // file that adds damage. Earlier damage is not repeated.
    const qsizetype danadas = instantaneas->damaged().size();
    const QString fuente = instantaneas->sourceFor(fichero);
    if (instantaneas->damaged().size() > danadas)
        avisar(DatabaseSnapshots::damagedWarning(fichero));
    // A mark is recorded only when the file is really read. It stores the original file's path,
    // size and modification time at this moment, not the snapshot's.
    if (!fuente.isEmpty())
        marcas.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
    return fuente;
}

// After a backup that succeeded: the files it took are marked as archived in
// the manifest of the folder copied (or of their own folder).
void Tdlgbackup::guardarmarcas()
{
    // Each mark goes to the manifest of the copied folder when the file lies under it, and
    // otherwise to the manifest of the file's own folder. With carpetaorigen "/data/db",
    // "/data/db/a/b.dbf" goes to "/data/db" and "/tmp/x" goes to "/tmp". The added "/" keeps
    // "/data/db2/x" out of "/data/db".
    const QString raiz = QDir::cleanPath(QDir(carpetaorigen).absolutePath());
    std::map<QString, std::unique_ptr<ArchiveManifest>> manifiestos;
    for (const Marca &m : marcas) {
        const QString carpeta = !carpetaorigen.isEmpty() && m.fichero.startsWith(raiz + QLatin1Char('/'))
                                    ? raiz
                                    : QFileInfo(m.fichero).absolutePath();
        // One manifest object per folder, created the first time that folder is seen, so each
        // folder's file is saved once with all its marks.
        auto &manifiesto = manifiestos[carpeta];
        if (!manifiesto)
            manifiesto = std::make_unique<ArchiveManifest>(carpeta);
        manifiesto->mark(m.fichero, m.size, m.modified);
    }
    // Marks are dropped before saving, so a save that fails is only logged and does not retry its
    // marks on a later call.
    marcas.clear();
    for (const auto &[carpeta, manifiesto] : manifiestos) {
        QString error;
        if (!manifiesto->save(&error))
            Memo1->appendPlainText(QStringLiteral("No se pudo guardar la marca de archivo en ") + carpeta
                                   + QStringLiteral(": ") + error);
    }
}

void Tdlgbackup::copiarClick()
{
    // The guard covers the whole medium call. CDRW (4) and no selection do nothing here.
    Ejecucion ejecucion(*this);
    switch (medio->checkedId()) {
    case 0: disco->copiadisco(); break;
    case 1: correo->copiaemail(); break;
    case 2: ftp->copiaftp(); break;
    case 3: otro->copiaotromedio(); break;
    default: break;
    }
}

void Tdlgbackup::brestaurarClick()
{
    // Disk and other medium share the local-archive restore. FTP has its own path.
    Ejecucion ejecucion(*this);
    switch (medior->checkedId()) {
    case 0:
    case 2: restaurararchivo(); break;
    case 1: ftp->restaurarftp(); break;
    default: break;
    }
}

// --- archives to restore

bool Tdlgbackup::hzipGetNextDisk(int n, const QString &nombre)
{
    // Forces a normal arrow over any busy cursor while the question is open, then restores it.
    // Only Ok continues the join; Cancel makes SpannedSet::join stop.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const MessageButton respuesta = uiServices().message(
        Application::title(),
        QStringLiteral("Introduzca el diskette ") + QString::number(n)
            + QStringLiteral(" correspondiente a la copia de seguridad.") + nombre,
        MessageIcon::Question, MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok);
    QApplication::restoreOverrideCursor();
    return respuesta == MessageButton::Ok;
}

bool Tdlgbackup::abrirarchivo(const QString &fichero, bool desdeunidad)
{
    // Every call starts by closing the archive and dropping any earlier joined set. Resetting the
    // QTemporaryDir removes its folder and the joined file in it.
    hzip->setZipName(QString());
    conjuntounido.reset();
    nombreunido.clear();
    discosentradas.clear();
    RemovableDrive &unidad = removableDrive();
    const QString raiz = unidad.hasVolume() ? unidad.root() : QString();
    // A plain prefix test against the drive root, which is empty when no volume is present.
    const bool enunidad = !raiz.isEmpty() && fichero.startsWith(raiz);
    // A file on the removable disk is named from the disk's root, which may
    // change as disks are swapped.
    QString relativo;
    // The path relative to the drive root is kept only when the file was picked from the drive.
    // Only then can a spanned set be rejoined or a disk swap be followed.
    if (desdeunidad && enunidad)
        relativo = fichero.mid(raiz.size());
    QString nombre = fichero;
    for (;;) {
        const SpannedSet::Info info = SpannedSet::inspect(nombre);
        // An ordinary archive, or a file that is not an archive at all, is opened directly. The
        // listing then shows what it holds.
        if (info.kind == SpannedSet::Kind::Plain || info.kind == SpannedSet::Kind::NotAnArchive) {
            hzip->setZipName(nombre);
            return true;
        }
        if (info.kind == SpannedSet::Kind::OtherDisk) {
            // Only a file on the removable drive can be a disk of a set
            // waiting for its last disk; any other file was cut short.
            if (!enunidad) {
                const QString texto = QStringLiteral("El archivo está dañado o incompleto:\n") + fichero;
                Memo2->appendPlainText(texto);
                uiServices().message(Application::title(), texto, MessageIcon::Error,
                                     MessageButton::Ok);
                return false;
            }
            // After a No, the archive stays closed. After a Yes, the name is rebuilt from the root
            // of the disk now present and inspected again, which repeats until the last disk or a
            // cancel.
            if (!confirm(QStringLiteral("Introduzca ultimo disco. Pulse SI o Yes para continuar o No para cancelar"))) {
                hzip->setZipName(QString());
                return false;
            }
            if (!relativo.isEmpty() && unidad.hasVolume())
                nombre = unidad.root() + relativo;
            continue;
        }
        // Any other kind needs the drive-relative path to find the other disks. Without it the
        // error tells the user to restore from the removable drive.
        if (relativo.isEmpty())
            throw ZipError(QStringLiteral("%1 es el último disco de una copia de seguridad en varios discos: "
                                          "restáurela desde la unidad de discos extraíbles")
                               .arg(fichero));
        auto carpeta = std::make_unique<QTemporaryDir>();
        if (!carpeta->isValid())
            throw ZipError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(carpeta->errorString()));
        // The joined file keeps the set's file name inside a new temporary folder.
        const QString unido = carpeta->filePath(QFileInfo(relativo).fileName());
        const QString conjunto = QFileInfo(relativo).fileName();
        try {
            RelojArena reloj;
            // join returns the disk of each entry in archive order, which leerzip shows in column
            // 8. A cancel at a disk prompt returns false, and every other error goes to the
            // caller.
            discosentradas = SpannedSet::join(relativo, info.disks, unidad,
                                              [this, &conjunto](int n) { return hzipGetNextDisk(n, conjunto); }, unido);
        } catch (const ZipError &e) {
            if (!e.cancelled())
                throw;
            return false;
        }
        // The temporary folder is kept alive here, so the joined file lasts until the next
        // abrirarchivo.
        conjuntounido = std::move(carpeta);
        nombreunido = unido;
        hzip->setZipName(unido);
        return true;
    }
}

QStringList Tdlgbackup::empresasabiertas() const
{
    // The folders the entries are written to, as the extraction itself
    // places them (the relative root taken off, "." steps dropped).
    QStringList carpetasdestino;
    // The destination folder itself is always checked, even when no entry lands directly in it.
    carpetasdestino << QDir::cleanPath(QDir(hzip->destDir).absolutePath());
    for (int i = 0; i < hzip->count(); ++i) {
        const QString destino = hzip->targetPath(i);
        // Folder entries are made only when the folders are recreated.
        if (destino.isEmpty() || (hzip->entry(i).directory && !hzip->recreateDirs))
            continue;
        // A folder entry counts as itself and a file entry counts as the folder that holds it.
        // Duplicates are then removed, so each folder is checked once.
        carpetasdestino << (hzip->entry(i).directory ? destino : QFileInfo(destino).path());
    }
    carpetasdestino.removeDuplicates();
    QStringList abiertas;
    for (const QString &c : carpetasdestino)
        if (empresaabierta(c))
            abiertas << c;
    return abiertas;
}

// Restore of the archive chosen on the removable-disk page or the chosen-file page.
void Tdlgbackup::restaurararchivo()
{
    int extraidos = 0;
    // Taken before extraction, because the result message depends on whether the archive had
    // entries at all.
    const bool conentradas = hzip->count() > 0;
    // Resets the gauges, beeps, and logs the count. "None extracted" is logged only when there
    // were entries.
    const auto resultado = [&] {
        Gauge1->setValue(0);
        Gauge2->setValue(0);
        CurrentFileLabel->clear();
        QApplication::beep();
        if (extraidos > 0)
            Memo2->appendPlainText(QString::number(extraidos) + QStringLiteral(" archivos descomprimidos"));
        else if (conentradas)
            Memo2->appendPlainText(QStringLiteral("No se descomprimieron archivos algunos"));
    };
    if (conentradas) {
        bool confirmado = false;
        try {
            extraidos = extraer(&confirmado);
        } catch (...) {
            resultado();
            throw;
        }
        // After a confirmed extraction, the result is reported and the whole window is cleared,
        // archive included. After a cancelled or refused one, the archive stays open so the user
        // can try again.
        if (confirmado) {
            resultado();
            limpiar();
            return;
        }
    } else {
        QApplication::beep();
    }
    resultado();
}

// --- shared by the media

bool Tdlgbackup::preparar(int item)
{
    // The archive always goes to program/zip/<set name>. An existing file is deleted first, so the
    // Update action set by carpetaentera starts from an empty archive.
    const QString nombre = carpetaexe + QStringLiteral("zip/") + nombreconjunto;
    if (QFileInfo::exists(nombre))
        QFile::remove(nombre);
    // Clamped to pages 1 to 3: 0 takes the e-mail page and anything above 3 takes the other-medium
    // page. The disk page is never read here.
    const PaginaZip &p = *paginaszip().at(qBound(1, item, 3));
    hzip->password = p.clave->text();
    carpetaorigen = p.origen->text();
    hzip->setZipName(nombre);
    // An empty comment field leaves hzip's earlier comment unchanged.
    if (!p.comentario->text().isEmpty())
        hzip->comment = p.comentario->text();
    // The folder's sub-folders count too: a folder holding only them has
    // information to send.
    QDirIterator ficheros(carpetaorigen, QDir::Files, QDirIterator::Subdirectories);
    if (!ficheros.hasNext()) {
        showMessage(QStringLiteral("No hay información para enviar"));
        return false;
    }
    // Resets the archive settings after the password and name are set, and before the zip call
    // that uses them.
    carpetaentera(carpetaorigen);
    // A fresh program folder has no zip folder until the first archive.
    asegurarcarpeta(carpetaexe + QStringLiteral("zip"));
    RelojArena reloj;
    // Returns true once compression has run, whatever it wrote.
    hzip->zip();
    return true;
}

// A backup of a whole folder takes every file under it, sub-folders
// included, under the paths it has: the same on every medium and every time,
// whatever a "Seleccionar archivos" run left set on the zip component.
void Tdlgbackup::carpetaentera(const QString &carpeta)
{
    // Every setting that could change what a folder backup contains is set explicitly. Recursion
    // on, stored full paths not relative, no root to strip, long names, files not removed, update
    // mode, no spanning.
    hzip->filesList = {carpeta + QStringLiteral("/*.*")};
    hzip->recurse = true;
    hzip->storePaths = true;
    hzip->relativePaths = false;
    hzip->rootDir.clear();
    hzip->store83 = false;
    hzip->disposeFiles = false;
    hzip->action = ZipArchive::Action::Update;
    hzip->multiMode = ZipArchive::MultiMode::None;
}

bool Tdlgbackup::pedirclave(ServerAddress &servidor)
{
    // Asks only when a user is set and no password is known. Cancel returns false, and an empty
    // answer is accepted as the password.
    if (!servidor.password.isEmpty() || servidor.user.isEmpty())
        return true;
    const std::optional<QString> clave =
        uiServices().inputBox(Application::title(),
                              QStringLiteral("Contraseña de ") + servidor.user + QStringLiteral(" en ") + servidor.host,
                              QString(), true);
    if (!clave)
        return false;
    servidor.password = *clave;
    return true;
}

// --- builders

void Tdlgbackup::crearmenu()
{
    QMenu *copia = menuBar()->addMenu(QStringLiteral("Copias de seguridad"));
    const QStringList medios = {QStringLiteral("Disquete"), QStringLiteral("e mail"), QStringLiteral("Ftp"),
                                QStringLiteral("Otro medio"), QStringLiteral("Cdrw")};
    // Menu indexes are the radio ids: 0 disk to 4 CDRW, in the same order as the backup tabs.
    for (int i = 0; i < medios.size(); ++i)
        copia->addAction(medios.at(i), this, [this, i] { mostrarcopia(i); });
    copia->addSeparator();
    copia->addAction(QStringLiteral("Finalizar"), this, &Tdlgbackup::cerrarClick);

    QMenu *restaurar = menuBar()->addMenu(QStringLiteral("Restaurar"));
    const QStringList mediosr = {QStringLiteral("Disquete"), QStringLiteral("Ftp"), QStringLiteral("Otro medio")};
    for (int i = 0; i < mediosr.size(); ++i)
        restaurar->addAction(mediosr.at(i), this, [this, i] { mostrarrestaurar(i); });

    QMenu *ayuda = menuBar()->addMenu(QStringLiteral("Ayuda"));
    ayuda->addAction(QStringLiteral("Configurar e mail/ftp"), this, [this] { pc->setCurrentWidget(p3); });
    // This entry has no action connected.
    ayuda->addAction(QStringLiteral("Ayuda Nuvra Copias"));
}

QTreeView *Tdlgbackup::crearcarpetas(const QString &nombre)
{
    auto *arbol = new QTreeView(this);
    arbol->setObjectName(nombre);
    arbol->setModel(carpetas);
    // Only the name column stays visible. The model's other columns are hidden.
    for (int c = 1; c < carpetas->columnCount(); ++c)
        arbol->hideColumn(c);
    arbol->setHeaderHidden(true);
    // Deep folders keep their whole name: the column grows with the names
    // shown and the list scrolls sideways.
    arbol->header()->setStretchLastSection(false);
    arbol->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    const QString db = carpetaexe + QStringLiteral("db");
    // Starts at the program's db folder when it exists, and otherwise at the program folder
    // itself.
    const QModelIndex inicio = carpetas->index(QFileInfo(db).isDir() ? db : QDir(carpetaexe).absolutePath());
    arbol->setCurrentIndex(inicio);
    arbol->scrollTo(inicio);
    // The model reads its folders after the list is built: once the folder
    // that holds the current one is read, the list is brought to it, so it
    // opens at the folder being copied and not at "/".
    auto conexion = std::make_shared<QMetaObject::Connection>();
    *conexion = connect(carpetas, &QFileSystemModel::directoryLoaded, arbol, [this, arbol, conexion](const QString &leida) {
        const QModelIndex actual = arbol->currentIndex();
        if (!actual.isValid() || carpetas->filePath(actual.parent()) != QDir::cleanPath(leida))
            return;
        arbol->scrollTo(actual, QAbstractItemView::PositionAtCenter);
        disconnect(*conexion);
    });
    return arbol;
}

QComboBox *Tdlgbackup::crearunidades(const QString &nombre, QTreeView *arbol)
{
    auto *unidades = new QComboBox(this);
    unidades->setObjectName(nombre);
    QStringList raices;
    // Only mounted volumes that are valid and ready are listed, once each and in sorted order.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            raices << v.rootPath();
    raices.removeDuplicates();
    raices.sort();
    unidades->addItems(raices);
    // Connected after the items are added, so filling the list does not move the tree. Only a
    // later change of drive does.
    if (arbol)
        connect(unidades, &QComboBox::currentTextChanged, arbol, [this, arbol](const QString &raiz) {
            const QModelIndex i = carpetas->index(raiz);
            arbol->setCurrentIndex(i);
            arbol->scrollTo(i);
        });
    return unidades;
}

Tdlgbackup::PaginaZip Tdlgbackup::crearpaginazip(const QString &titulo, const QStringList &nombres,
                                                 const QString &directorio, const QString &listado,
                                                 const QString &cabecera)
{
    PaginaZip p;
    p.pagina = new QWidget;
    // Indexes 0 to 4 of nombres name the origin, archive, comment, password and checkbox and must
    // exist. Index 5, the page name, is optional and comes back empty when missing.
    p.pagina->setObjectName(nombres.value(5));
    p.pagina->setWindowTitle(titulo);
    auto *general = new QGroupBox(QStringLiteral(" General "), p.pagina);
    p.origen = campo(nombres.at(0), general);
    p.archivo = campo(nombres.at(1), general);
    p.comentario = campo(nombres.at(2), general);
    p.clave = campo(nombres.at(3), general, true);
    p.seleccion = new QCheckBox(QStringLiteral("Seleccionar archivos"), general);
    p.seleccion->setObjectName(nombres.at(4));
    auto *formulario = new QFormLayout(general);
    formulario->addRow(QStringLiteral("Carpeta a copiar"), p.origen);
    formulario->addRow(QStringLiteral("Nombre conjunto"), p.archivo);
    formulario->addRow(QStringLiteral("Comentario"), p.comentario);
    formulario->addRow(QStringLiteral("Contraseña"), p.clave);
    formulario->addRow(QString(), p.seleccion);

    auto *grupoCarpetas = new QGroupBox(QStringLiteral(" Carpetas "), p.pagina);
    p.directorio = crearcarpetas(directorio);
    p.directorio->setParent(grupoCarpetas);
    (new QVBoxLayout(grupoCarpetas))->addWidget(p.directorio);
    QLineEdit *destino = p.origen;
    // Picking a folder in the tree writes its path into the origin field, which preparar later
    // reads as the folder to copy.
    connect(p.directorio->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, destino](const QModelIndex &actual) { destino->setText(carpetas->filePath(actual)); });

    p.listado = new ListadoZip(ListadoZip::Tipo::Copia, listado, p.pagina);
    p.listado->header()->setObjectName(cabecera);

    p.extra = new QWidget(p.pagina);
    auto *extra = new QVBoxLayout(p.extra);
    extra->setContentsMargins(0, 0, 0, 0);

    // Two columns in a 2:3 ratio: settings and extras on top, folder tree and archive listing
    // below taking the spare height.
    auto *grid = new QGridLayout(p.pagina);
    grid->addWidget(general, 0, 0);
    grid->addWidget(p.extra, 0, 1);
    grid->addWidget(grupoCarpetas, 1, 0);
    grid->addWidget(p.listado, 1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(1, 1);
    return p;
}

QWidget *Tdlgbackup::crearcopia()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("p1"));

    auto *grupoMedio = new QGroupBox(QStringLiteral(" Medio a utilizar "), pagina);
    grupoMedio->setObjectName(QStringLiteral("medio"));
    medio = new QButtonGroup(this);
    auto *columnaMedio = new QVBoxLayout(grupoMedio);
    const QStringList medios = {QStringLiteral("Disquete"), QStringLiteral("E-mail"), QStringLiteral("Ftp"),
                                QStringLiteral("Otro medio"), QStringLiteral("CDRW")};
    // Radio ids 0 to 4 follow this list, and they must match the order of the tabs added to pcb
    // below.
    for (int i = 0; i < medios.size(); ++i) {
        auto *r = new QRadioButton(medios.at(i), grupoMedio);
        r->setObjectName(QStringLiteral("medio%1").arg(i));
        medio->addButton(r, i);
        columnaMedio->addWidget(r);
    }
    columnaMedio->addStretch();
    connect(medio, &QButtonGroup::idClicked, this, &Tdlgbackup::medioClick);

    pcb = new QTabWidget(pagina);
    pcb->setObjectName(QStringLiteral("pcb"));
    // Tab clicks are undone. Only fijarpagina, which sets the allowed index first, can change the
    // visible page.
    connect(pcb, &QTabWidget::currentChanged, this, [this](int indice) {
        const int permitida = pcb->property("permitida").toInt();
        if (indice != permitida)
            pcb->setCurrentIndex(permitida);
    });

    // The CD page edits cd in place and writes its log lines to the backup log.
    paginacd = new PaginaCd(cd, [this](const QString &linea) { Memo1->appendPlainText(linea); });
    paginacd->setObjectName(QStringLiteral("pb5"));

    pcb->addTab(disco->pb1.pagina, QStringLiteral(" Disquete "));
    pcb->addTab(correo->pb2.pagina, QStringLiteral("e mail "));
    pcb->addTab(ftp->pb3.pagina, QStringLiteral(" ftp "));
    pcb->addTab(otro->pb4.pagina, QStringLiteral(" Otro medio "));
    pcb->addTab(paginacd, QStringLiteral(" Cdrw "));

    Memo1 = registro(QStringLiteral("Memo1"), pagina);
    Memo1->setMaximumHeight(96);
    Label4 = new QLabel(pagina);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont grande = Label4->font();
    // Label4 uses a bold font at twice the normal point size. FormCreate hides it at start.
    grande.setPointSize(grande.pointSize() * 2);
    grande.setBold(true);
    Label4->setFont(grande);
    ProgressBar1 = indicador(QStringLiteral("ProgressBar1"), pagina);
    barra = indicador(QStringLiteral("barra"), pagina);
    copiar = botonNombrado(QStringLiteral("copiar"), QStringLiteral("Empezar"), pagina);
    cerrar = botonNombrado(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), pagina);
    connect(cerrar, &QPushButton::clicked, this, &Tdlgbackup::cerrarClick);

    auto *estado = new QFrame(pagina);
    estado->setFrameShape(QFrame::StyledPanel);
    Gauge3 = indicador(QStringLiteral("Gauge3"), estado);
    Label48 = new QLabel(estado);
    Label48->setObjectName(QStringLiteral("Label48"));
    Gauge4 = indicador(QStringLiteral("Gauge4"), estado);
    auto *filaEstado = new QHBoxLayout(estado);
    filaEstado->setContentsMargins(4, 2, 4, 2);
    filaEstado->addWidget(Gauge3);
    filaEstado->addWidget(Label48, 1);
    filaEstado->addWidget(new QLabel(QStringLiteral("Total:"), estado));
    filaEstado->addWidget(Gauge4);

    auto *barras = new QGridLayout;
    barras->addWidget(new QLabel(QStringLiteral("Transferencia"), pagina), 0, 0);
    barras->addWidget(ProgressBar1, 0, 1);
    barras->addWidget(new QLabel(QStringLiteral("Compresión"), pagina), 1, 0);
    barras->addWidget(barra, 1, 1);
    barras->addWidget(copiar, 0, 2);
    barras->addWidget(cerrar, 1, 2);
    barras->setColumnStretch(1, 1);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(grupoMedio);
    arriba->addWidget(pcb, 1);
    auto *todo = new QVBoxLayout(pagina);
    todo->addLayout(arriba, 1);
    todo->addWidget(Memo1);
    todo->addWidget(Label4);
    todo->addLayout(barras);
    todo->addWidget(estado);
    return pagina;
}

QWidget *Tdlgbackup::crearpaginarestaurar(const QString &nombre, const QString &destino, QLineEdit **destinoEdit,
                                          ListadoZip *listado, QWidget *extra)
{
    auto *pagina = new QWidget;
    pagina->setObjectName(nombre);
    auto *general = new QGroupBox(QStringLiteral(" General "), pagina);
    *destinoEdit = campo(destino, general);
    auto *f = new QFormLayout(general);
    f->addRow(QStringLiteral(" Restaurar en"), *destinoEdit);
    auto *grid = new QGridLayout(pagina);
    grid->addWidget(general, 0, 0);
    grid->addWidget(extra, 1, 0);
    // The listing spans both rows of the right column.
    grid->addWidget(listado, 0, 1, 2, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(1, 1);
    return pagina;
}

QWidget *Tdlgbackup::crearrestaurar()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("p2"));

    auto *grupoMedio = new QGroupBox(QStringLiteral(" Medio a utilizar "), pagina);
    grupoMedio->setObjectName(QStringLiteral("medior"));
    medior = new QButtonGroup(this);
    auto *columnaMedio = new QVBoxLayout(grupoMedio);
    const QStringList medios = {QStringLiteral("Disquete"), QStringLiteral("Ftp"), QStringLiteral("Otro medio")};
    for (int i = 0; i < medios.size(); ++i) {
        auto *r = new QRadioButton(medios.at(i), grupoMedio);
        r->setObjectName(QStringLiteral("medior%1").arg(i));
        medior->addButton(r, i);
        columnaMedio->addWidget(r);
    }
    columnaMedio->addStretch();
    connect(medior, &QButtonGroup::idClicked, this, &Tdlgbackup::mediorClick);

    pcr = new QTabWidget(pagina);
    pcr->setObjectName(QStringLiteral("pcr"));
    connect(pcr, &QTabWidget::currentChanged, this, [this](int indice) {
        const int permitida = pcr->property("permitida").toInt();
        if (indice != permitida)
            pcr->setCurrentIndex(permitida);
    });

    // The tab order has to match the restore radio ids and the mapping used by listadorestaurar
    // and restaurarEn: 0 disk, 1 ftp, 2 other medium.
    pcr->addTab(disco->pr1, QStringLiteral(" Disquete "));
    pcr->addTab(ftp->pr3, QStringLiteral(" ftp "));
    pcr->addTab(otro->pr4, QStringLiteral(" Otro medio "));

    Memo2 = registro(QStringLiteral("Memo2"), pagina);
    Memo2->setMaximumHeight(96);
    brestaurar = botonNombrado(QStringLiteral("brestaurar"), QStringLiteral("Empezar"), pagina);
    Button2 = botonNombrado(QStringLiteral("Button2"), QStringLiteral("Cerrar"), pagina);
    connect(Button2, &QPushButton::clicked, this, &Tdlgbackup::cerrarClick);

    auto *estado = new QFrame(pagina);
    estado->setObjectName(QStringLiteral("StatusBar"));
    estado->setFrameShape(QFrame::StyledPanel);
    // Gauge1 and Gauge2 sit in this page's status strip. The zip progress handlers update them
    // alongside the backup tab's gauges.
    Gauge1 = indicador(QStringLiteral("Gauge1"), estado);
    CurrentFileLabel = new QLabel(estado);
    CurrentFileLabel->setObjectName(QStringLiteral("CurrentFileLabel"));
    Gauge2 = indicador(QStringLiteral("Gauge2"), estado);
    auto *filaEstado = new QHBoxLayout(estado);
    filaEstado->setContentsMargins(4, 2, 4, 2);
    filaEstado->addWidget(Gauge1);
    filaEstado->addWidget(CurrentFileLabel, 1);
    filaEstado->addWidget(new QLabel(QStringLiteral("Total:"), estado));
    filaEstado->addWidget(Gauge2);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(brestaurar);
    botones->addWidget(Button2);
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(grupoMedio);
    arriba->addWidget(pcr, 1);
    auto *todo = new QVBoxLayout(pagina);
    todo->addLayout(arriba, 1);
    todo->addWidget(Memo2);
    todo->addLayout(botones);
    todo->addWidget(estado);
    return pagina;
}

QWidget *Tdlgbackup::crearconfiguracion()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("p3"));

    // Within this function, correo and ftp are local group boxes that hide the members with the
    // same names. A line here that means the e-mail or FTP helper has to use this->correo or
    // this->ftp.
    auto *correo = new QGroupBox(QStringLiteral("e mail "), pagina);
    confhost = campo(QStringLiteral("confhost"), correo);
    confpuerto = campo(QStringLiteral("confpuerto"), correo);
    confde = campo(QStringLiteral("confde"), correo);
    confpara = campo(QStringLiteral("confpara"), correo);
    confasunto = campo(QStringLiteral("confasunto"), correo);
    confusuario = campo(QStringLiteral("confusuario"), correo);
    confclave = campo(QStringLiteral("confclave"), correo, true, QLatin1Char('*'));
    confauto = listaAutenticacion(QStringLiteral("confauto"), correo);
    auto *fc = new QFormLayout(correo);
    fc->addRow(QStringLiteral("Host"), confhost);
    fc->addRow(QStringLiteral("Puerto"), confpuerto);
    fc->addRow(QStringLiteral("De"), confde);
    fc->addRow(QStringLiteral("para"), confpara);
    fc->addRow(QStringLiteral("Asunto"), confasunto);
    fc->addRow(QStringLiteral("Usuario"), confusuario);
    fc->addRow(QStringLiteral("Clave"), confclave);
    fc->addRow(QStringLiteral("Autentificación"), confauto);

    auto *ftp = new QGroupBox(QStringLiteral(" ftp "), pagina);
    confhftp = campo(QStringLiteral("confhftp"), ftp);
    confusuaftp = campo(QStringLiteral("confusuaftp"), ftp);
    confdftp = campo(QStringLiteral("confdftp"), ftp);
    confpftp = campo(QStringLiteral("confpftp"), ftp, true, QLatin1Char('*'));
    confpuertoftp = campo(QStringLiteral("confpuertoftp"), ftp);
    auto *ff = new QFormLayout(ftp);
    ff->addRow(QStringLiteral("Host"), confhftp);
    ff->addRow(QStringLiteral("Usuario"), confusuaftp);
    ff->addRow(QStringLiteral("Directorio remoto."), confdftp);
    ff->addRow(QStringLiteral("Clave"), confpftp);
    ff->addRow(QStringLiteral("Puerto"), confpuertoftp);

    // Saves the fields of this tab through bgcClick.
    bgc = botonNombrado(QStringLiteral("bgc"), QStringLiteral("Guardar"), pagina);
    connect(bgc, &QPushButton::clicked, this, &Tdlgbackup::bgcClick);

    auto *grupos = new QHBoxLayout;
    grupos->addWidget(correo, 1);
    grupos->addWidget(ftp, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(bgc);
    auto *todo = new QVBoxLayout(pagina);
    todo->addLayout(grupos);
    todo->addLayout(botones);
    todo->addStretch();
    return pagina;
}

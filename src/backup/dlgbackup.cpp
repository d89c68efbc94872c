#include "dlgbackup.h"

#include "forms/application.h"
#include "forms/icons.h"

#include "archivemanifest.h"
#include "compress.h"
#include "databasesnapshots.h"
#include "empresaabierta.h"
#include "extract.h"
#include "listadozip.h"
#include "nettransfer.h"
#include "paginacd.h"
#include "removabledrive.h"
#include "secretstore.h"
#include "spannedset.h"
#include "ziparchive.h"

#include "common/errores.h"
#include "common/ficheroini.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

namespace {

const QString claveSmtp = QStringLiteral("Smtp/Password");
const QString claveFtp = QStringLiteral("Ftp/Password");

// The program folder: $NUVRARENT_HOME when set, else the folder of the program file.
QString carpetaprograma()
{
    QString carpeta = qEnvironmentVariable("NUVRARENT_HOME");
    if (carpeta.isEmpty())
        carpeta = QCoreApplication::applicationDirPath();
    carpeta = QDir::cleanPath(QDir(carpeta).absolutePath());
    return carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
}

QLineEdit *campo(const QString &nombre, QWidget *parent, bool clave = false, QChar mascara = QLatin1Char('-'))
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(nombre);
    if (clave) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(mascara.unicode()));
    }
    return e;
}

QProgressBar *indicador(const QString &nombre, QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(nombre);
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

QPushButton *botonNombrado(const QString &nombre, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    return b;
}

QPlainTextEdit *registro(const QString &nombre, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(nombre);
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    m->setPalette(p);
    return m;
}

QComboBox *listaAutenticacion(const QString &nombre, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(nombre);
    c->addItems({QStringLiteral("smtpAuthNone"), QStringLiteral("smtpAuthPlain"), QStringLiteral("smtpAuthLogin"),
                 QStringLiteral("smtpAuthCramMD5")});
    return c;
}

// Hourglass cursor for the life of the object.
struct RelojArena {
    RelojArena() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RelojArena() { QApplication::restoreOverrideCursor(); }
};

} // namespace

Tdlgbackup::Tdlgbackup(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgbackup"));
    setWindowTitle(QStringLiteral("Nuvra Copias. Utilidad de copias de seguridad"));
    setWindowIcon(iconoprograma());

    hzip = new ZipArchive(this);
    hzip->overwriteMode = ZipArchive::Overwrite::Always;
    hzip->keepFreeOnFirstDisk = 25000;
    hzip->saveZipInfoOnFirstDisk = true;
    carpetas = new QFileSystemModel(this);
    carpetas->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    carpetas->setRootPath(QStringLiteral("/"));
    carpetaexe = carpetaprograma();

    crearmenu();
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    p1 = crearcopia();
    p2 = crearrestaurar();
    p3 = crearconfiguracion();
    pc->addTab(p1, QStringLiteral(" Copia de seguridad "));
    pc->addTab(p2, QStringLiteral(" Restaurar "));
    pc->addTab(p3, QStringLiteral(" Configuración e mail - ftp "));
    setCentralWidget(pc);

    connect(hzip, &ZipArchive::startZip, this, &Tdlgbackup::hzipStartZip);
    connect(hzip, &ZipArchive::startZipInfo, this, &Tdlgbackup::hzipStartZipInfo);
    connect(hzip, &ZipArchive::filePercentDone, this, &Tdlgbackup::hzipFilePercentDone);
    connect(hzip, &ZipArchive::totalPercentDone, this, &Tdlgbackup::hzipTotalPercentDone);
    connect(hzip, &ZipArchive::startUnzip, this, &Tdlgbackup::hzipStartUnZip);
    connect(hzip, &ZipArchive::startUnzipInfo, this, &Tdlgbackup::hzipStartUnZipInfo);
    hzip->sourceFor = [this](const QString &fichero) { return fuentecompresion(fichero); };
    SmtpClient = new SmtpSender(this);
    FtpClient1 = new FtpClient(this);
    connect(SmtpClient, &NetTransfer::display, this, &Tdlgbackup::SmtpClientDisplay);
    connect(SmtpClient, &NetTransfer::replied, this,
            [this](const QString &orden, int codigo) { SmtpClientRequestDone(orden, codigo); });
    connect(FtpClient1, &NetTransfer::display, this, &Tdlgbackup::FtpClient1Display);
    connect(FtpClient1, &NetTransfer::replied, this,
            [this](const QString &orden, int codigo) { FtpClient1Replied(orden, codigo); });

    connect(copiar, &QPushButton::clicked, this, &Tdlgbackup::copiarClick);
    connect(brestaurar, &QPushButton::clicked, this, &Tdlgbackup::brestaurarClick);
    connect(ButtonParcourirSource, &QPushButton::clicked, this, &Tdlgbackup::ButtonParcourirSourceClick);
    connect(ButtonParcourirSource1, &QPushButton::clicked, this, &Tdlgbackup::ButtonParcourirSource1Click);
    connect(listaarchivos, &QListWidget::itemDoubleClicked, this, &Tdlgbackup::ButtonParcourirSource1Click);
    connect(ConnectBut, &QPushButton::clicked, this, &Tdlgbackup::ConnectButClick);
    connect(DownloadBut, &QPushButton::clicked, this, &Tdlgbackup::DownloadButClick);

    FormCreate();

    resize(1100, 740);
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
}

Tdlgbackup::~Tdlgbackup() = default;

void Tdlgbackup::FormCreate()
{
    Memo1->clear();
    pb1.comentario->setText(QStringLiteral("COPIAS DE SEGURIDAD"));
    ficheroajustes = carpetaexe + QStringLiteral("backup.ini");
    Label4->hide();
    cancelado = false;
    nombreconjunto = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_1.zip");
    for (PaginaZip *p : {&pb1, &pb2, &pb3, &pb4}) {
        p->archivo->setText(nombreconjunto);
        p->origen->setText(carpetaexe + QStringLiteral("db"));
    }
    for (PaginaZip *p : {&pb2, &pb3, &pb4})
        p->comentario->setText(QStringLiteral("COPIAS DE SEGURIDAD"));
    medio->button(0)->setChecked(true);
    fijarpagina(pcb, 0);
    medior->button(0)->setChecked(true);
    fijarpagina(pcr, 0);
    unidad1->setCurrentIndex(0);
    destinordisco->setText(carpetaexe + QStringLiteral("db"));
    destinorftp->setText(carpetaexe + QStringLiteral("db"));
    restauraren->setText(carpetaexe + QStringLiteral("db"));
    carpetatemp = QDir::tempPath() + QLatin1Char('/');
    StringGrid1->setColumnCount(3);
    StringGrid1->setRowCount(1);
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre   "), QStringLiteral("Tamaño   "), QStringLiteral("Fecha Hora")});
    StringGrid1->setColumnWidth(0, 150);
    StringGrid1->setColumnWidth(1, 64);
    StringGrid1->setColumnWidth(2, 80);
    listadescarga.clear();
}

void Tdlgbackup::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tdlgbackup::FormShow()
{
    if (!ajustesleidos) {
        ajustesleidos = true;
        cargarajustes();
    }
    for (QTreeView *arbol : findChildren<QTreeView *>())
        if (arbol->model() == carpetas)
            arbol->scrollTo(arbol->currentIndex(), QAbstractItemView::PositionAtCenter);
    Memo1->appendPlainText(QStringLiteral(">>> ") + windowTitle());
    if (!paginacd->iniciar()) {
        paginacd->pTop->setEnabled(false);
        paginacd->pTop2->setEnabled(false);
        showMessage(QStringLiteral("Error inicializando ASPI "));
        return;
    }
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
    const auto texto = [&ini](const char *seccion, const char *clave, const QString &omision) {
        return ini.readString(QLatin1String(seccion), QLatin1String(clave), omision);
    };
    const QString smtpHost = texto("Smtp", "Host", QStringLiteral("localhost"));
    const QString smtpPort = texto("Smtp", "Port", QStringLiteral("smtp"));
    const QString de = texto("Smtp", "De", QString());
    const QString para = texto("Smtp", "Para", QString());
    const QString asunto = texto("Smtp", "Asunto", QStringLiteral("COPIAS DE SEGURIDAD"));
    const QString smtpUsuario = texto("Smtp", "Usuario", QStringLiteral("account name"));
    const int autenticacion = ini.readInteger(QStringLiteral("Smtp"), QStringLiteral("Authentification"), 0);
    const QString ftpHost = texto("Ftp", "Host", QStringLiteral("ftp host"));
    const QString ftpDirectorio = texto("Ftp", "Directorio", QStringLiteral("directorio remoto"));
    const QString ftpUsuario = texto("Ftp", "Usuario", QStringLiteral("usuario"));
    const QString ftpPuerto = texto("Ftp", "Puerto", QStringLiteral("puerto"));
    const QString smtpClave = secretStore().read(claveSmtp).value_or(QString());
    const QString ftpClave = secretStore().read(claveFtp).value_or(QString());

    hostedit->setText(smtpHost);
    confhost->setText(smtpHost);
    portedit->setText(smtpPort);
    confpuerto->setText(smtpPort);
    fromedit->setText(de);
    confde->setText(de);
    toedit->setText(para);
    confpara->setText(para);
    SubjectEdit->setText(asunto);
    confasunto->setText(asunto);
    usernameedit->setText(smtpUsuario);
    confusuario->setText(smtpUsuario);
    passwordedit->setText(smtpClave);
    confclave->setText(smtpClave);
    AuthComboBox->setCurrentIndex(autenticacion >= 0 && autenticacion < AuthComboBox->count() ? autenticacion : -1);
    confauto->setCurrentIndex(AuthComboBox->currentIndex());
    host->setText(ftpHost);
    confhftp->setText(ftpHost);
    fdirectorio->setText(ftpDirectorio);
    confdftp->setText(ftpDirectorio);
    usuario->setText(ftpUsuario);
    confusuaftp->setText(ftpUsuario);
    fpassword->setText(ftpClave);
    confpftp->setText(ftpClave);
    ftpport->setText(ftpPuerto);
    confpuertoftp->setText(ftpPuerto);
}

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
    ini.save();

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
    if (item == 1)
        Memo1->clear();
    fijarpagina(pcb, item);
}

void Tdlgbackup::mediorClick(int item)
{
    if (item == 1)
        Memo2->clear();
    fijarpagina(pcr, item);
}

void Tdlgbackup::mostrarcopia(int item)
{
    pc->setCurrentWidget(p1);
    medio->button(item)->setChecked(true);
    Memo1->clear();
    fijarpagina(pcb, item);
}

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
    paginas->setProperty("permitida", indice);
    paginas->setCurrentIndex(indice);
}

// --- logs, listing and reset

void Tdlgbackup::anotarsmtp(const QString &linea)
{
    Memo1->setUpdatesEnabled(false);
    QTextCursor cursor(Memo1->document());
    while (Memo1->document()->blockCount() > 200) {
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    Memo1->appendPlainText(linea);
    Memo1->moveCursor(QTextCursor::End);
    Memo1->setUpdatesEnabled(true);
    Memo1->ensureCursorVisible();
}

void Tdlgbackup::limpiar()
{
    Memo1->clear();
    Memo2->clear();
    for (QProgressBar *g : {Gauge1, Gauge2, Gauge3, Gauge4})
        g->setValue(0);
    Label4->clear();
    barra->setValue(0);
    for (ListadoZip *l : {FilesList, fileslist1, pb1.listado, pb2.listado, pb3.listado, pb4.listado, fileslist7})
        l->clear();
    hzip->setZipName(QString());
}

void Tdlgbackup::leerzip()
{
    const QString nombre = hzip->zipName();
    if (nombre.isEmpty() || nombre.endsWith(QLatin1Char('?')))
        return;
    hzip->setZipName(nombre);
    if (hzip->zipName().isEmpty())
        return;
    ListadoZip *lista = nullptr;
    if (pc->currentWidget() == p2) {
        lista = listadorestaurar();
    } else if (pc->currentWidget() == p1) {
        const PaginaZip *paginas[] = {&pb1, &pb2, &pb3, &pb4};
        const int item = medio->checkedId();
        if (item >= 0 && item < 4)
            lista = paginas[item]->listado;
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
    CurrentFileLabel->setText(QFileInfo(fileName).fileName());
    CurrentFileLabel->repaint();
}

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
    cancelado = false;
    TCompressDlg dlg(this);
    dlg.SelectedFiles->clear();
    dlg.ZipFilename->setEnabled(true);
    dlg.carpetaorigen = carpetaorigen;

    const int item = medio->checkedId();
    hzip->filesList.clear();
    dlg.prepararcomprimir(*hzip);
    const QString propuesta = item == 0 ? pb1.archivo->text() : item == 1 ? archivozip : QString();
    const QString elegido = GetZipFileDlg(propuesta);
    if (elegido.isEmpty()) {
        cancelado = true;
        return;
    }
    dlg.ZipFilename->setText(elegido);
    if (item >= 1 && item <= 3)
        nombreconjunto = QFileInfo(elegido).fileName();

    int comprimidos = 0;
    const auto terminar = [&] {
        Gauge1->setValue(0);
        Gauge2->setValue(0);
        CurrentFileLabel->clear();
        Memo1->appendPlainText(comprimidos > 0 ? QString::number(comprimidos) + QStringLiteral(" archivos comprimidos")
                                               : QStringLiteral("No hay archivos a comprimir"));
    };
    try {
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
            leerzip();
        }
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

ListadoZip *Tdlgbackup::listadorestaurar() const
{
    switch (medior->checkedId()) {
    case 1: return fileslist1;
    case 2: return fileslist7;
    default: return FilesList;
    }
}

QString Tdlgbackup::restaurarEn() const
{
    switch (medior->checkedId()) {
    case 1: return destinorftp->text();
    case 2: return restauraren->text();
    default: return destinordisco->text();
    }
}

int Tdlgbackup::extraer(bool *confirmado)
{
    if (confirmado)
        *confirmado = false;
    TExtractDlg dlg(this);
    ListadoZip *lista = listadorestaurar();
    const QList<int> filas = lista->filasseleccionadas();
    hzip->filesList.clear();
    (filas.isEmpty() ? dlg.AllFilesRBtn : dlg.SelectedFiles)->setChecked(true);
    dlg.DestDir->setText(restaurarEn());
    dlg.RelDir->clear();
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
    hzip->askOverwrite = [](const QString &fichero, const ZipEntry &) {
        return confirm(QStringLiteral("El archivo ") + fichero + QStringLiteral(" ya existe. ¿Desea sobreescribirlo?"),
                       MessageButton::No);
    };
    // A company that a program has open is never written over.
    const QStringList abiertas = empresasabiertas();
    if (!abiertas.isEmpty()) {
        QStringList nombres;
        for (const QString &carpeta : abiertas)
            nombres << QStringLiteral("  ") + QFileInfo(carpeta).fileName() + QStringLiteral(" (") + carpeta
                           + QStringLiteral(")");
        const QString texto = QStringLiteral("No se puede restaurar: estas empresas están abiertas en un programa. "
                                             "Ciérrelo e inténtelo de nuevo.\n")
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
    informarproblemas();
    return extraidos;
}

// Entries the extraction left out: those that would land outside the
// destination, and those whose data did not check out.
void Tdlgbackup::informarproblemas()
{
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

class Tdlgbackup::Ejecucion {
public:
    explicit Ejecucion(Tdlgbackup &w)
        : w(w)
    {
        if (w.ejecuciones++ == 0) {
            for (QPushButton *b : botones())
                b->setEnabled(false);
            w.instantaneas = std::make_unique<DatabaseSnapshots>();
            w.marcas.clear();
        }
    }
    ~Ejecucion()
    {
        if (--w.ejecuciones == 0) {
            for (QPushButton *b : botones())
                b->setEnabled(true);
            w.instantaneas.reset();
            w.marcas.clear();
        }
    }
    Ejecucion(const Ejecucion &) = delete;
    Ejecucion &operator=(const Ejecucion &) = delete;

private:
    // The buttons that start a run; none works while one goes on.
    QList<QPushButton *> botones() const
    {
        return {w.copiar, w.brestaurar, w.ButtonParcourirSource, w.ButtonParcourirSource1, w.ConnectBut, w.DownloadBut};
    }

    Tdlgbackup &w;
};

// What the archive reads for a file it takes: a snapshot of a live database,
// nothing for lock files and the archive marks, the file itself otherwise.
QString Tdlgbackup::fuentecompresion(const QString &fichero)
{
    const QFileInfo info(fichero);
    if (info.fileName() == ArchiveManifest::fileName())
        return QString();
    if (!instantaneas)
        instantaneas = std::make_unique<DatabaseSnapshots>();
    const QString fuente = instantaneas->sourceFor(fichero);
    if (!fuente.isEmpty())
        marcas.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
    return fuente;
}

// After a backup that succeeded: the files it took are marked as archived in
// the manifest of the folder copied (or of their own folder).
void Tdlgbackup::guardarmarcas()
{
    const QString raiz = QDir::cleanPath(QDir(carpetaorigen).absolutePath());
    std::map<QString, std::unique_ptr<ArchiveManifest>> manifiestos;
    for (const Marca &m : marcas) {
        const QString carpeta = !carpetaorigen.isEmpty() && m.fichero.startsWith(raiz + QLatin1Char('/'))
                                    ? raiz
                                    : QFileInfo(m.fichero).absolutePath();
        auto &manifiesto = manifiestos[carpeta];
        if (!manifiesto)
            manifiesto = std::make_unique<ArchiveManifest>(carpeta);
        manifiesto->mark(m.fichero, m.size, m.modified);
    }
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
    Ejecucion ejecucion(*this);
    switch (medio->checkedId()) {
    case 0: copiadisco(); break;
    case 1: copiaemail(); break;
    case 2: copiaftp(); break;
    case 3: copiaotromedio(); break;
    default: break;
    }
}

void Tdlgbackup::brestaurarClick()
{
    Ejecucion ejecucion(*this);
    switch (medior->checkedId()) {
    case 0:
    case 2: restaurararchivo(); break;
    case 1: restaurarftp(); break;
    default: break;
    }
}

// --- removable disks

bool Tdlgbackup::hayvolumen()
{
    return removableDrive().hasVolume();
}

bool Tdlgbackup::discoenunidad()
{
    return removableDrive().hasDisk();
}

bool Tdlgbackup::discovacio()
{
    const QString raiz = removableDrive().root();
    return raiz.isEmpty()
           || QDir(raiz).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

void Tdlgbackup::formatear()
{
    const MessageButton respuesta = uiServices().message(
        QStringLiteral("Formatear"), QStringLiteral("Se va a formatear el disco de la unidad. ¿Desea continuar?"),
        MessageIcon::Question, MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok);
    if (respuesta != MessageButton::Ok) {
        Label45->setText(QStringLiteral("Cancelado por el usuario"));
        return;
    }
    QString error;
    RelojArena reloj;
    if (!removableDrive().format(&error))
        Label45->setText(QStringLiteral("Error en el formateo del disquete"));
}

bool Tdlgbackup::hzipGetNextDisk(int n, const QString &nombre)
{
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const MessageButton respuesta = uiServices().message(
        Application::title(),
        QStringLiteral("Introduzca el diskette ") + QString::number(n)
            + QStringLiteral(" correspondiente a la copia de seguridad.") + nombre,
        MessageIcon::Question, MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok);
    QApplication::restoreOverrideCursor();
    return respuesta == MessageButton::Ok;
}

void Tdlgbackup::copiadisco()
{
    const QString terminado =
        QStringLiteral("Ha terminado el proceso de copias de seguridad. Retire el diskette de la unidad A");
    carpetaorigen = pb1.origen->text();
    if (pb1.seleccion->isChecked()) {
        comprimirseleccion();
        if (cancelado) {
            showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
            return;
        }
        leerzip();
        guardarmarcas();
        limpiar();
        showMessage(terminado);
        return;
    }

    RemovableDrive &unidad = removableDrive();
    if (!hayvolumen()) {
        showMessage(QStringLiteral("No hay ningún disquete en la unidad A"));
        return;
    }
    while (!discoenunidad()) {
        if (uiServices().message(Application::title(),
                                 QStringLiteral(" Introduzca un disquete en la unidad A: "), MessageIcon::Information,
                                 MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok)
            != MessageButton::Ok)
            return;
    }
    if (formateardisco->isChecked() && discovacio())
        formatear();
    if (!discoenunidad() || !hayvolumen()) {
        showMessage(QStringLiteral("No hay ningún disquete en la unidad A"));
        return;
    }

    // Clearing the disk: only the files on the root of the removable disk,
    // and only those the user saw listed.
    const QString raiz = unidad.root();
    const QStringList nombres = leercarpeta(raiz);
    if (!nombres.isEmpty()) {
        QStringList lista = nombres.mid(0, 30);
        if (nombres.size() > lista.size())
            lista << QStringLiteral("(y %1 archivos más)").arg(nombres.size() - lista.size());
        if (!confirm(QStringLiteral("Se borrarán estos archivos del disco ") + raiz + QStringLiteral(":\n")
                         + lista.join(QLatin1Char('\n')) + QStringLiteral("\n¿Desea continuar?"),
                     MessageButton::No)) {
            showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
            return;
        }
        barra->setMaximum(nombres.size());
        barra->setValue(0);
        Label4->show();
        QStringList fallidos;
        for (const QString &nombre : nombres) {
            Label4->setText(QStringLiteral("Borrando archivos..."));
            if (!QFile::remove(raiz + nombre))
                fallidos << nombre;
            barra->setValue(barra->value() + 1);
            QCoreApplication::processEvents();
        }
        barra->setMaximum(100);
        barra->setValue(0);
        for (const QString &nombre : fallidos)
            Memo1->appendPlainText(QStringLiteral("No se pudo borrar ") + raiz + nombre);
    }

    hzip->password = pb1.clave->text();
    hzip->comment = pb1.comentario->text();
    Label4->show();
    Label4->setText(QStringLiteral("Copiando archivos..."));

    // The archive is made whole in a private folder, then spread over the disks.
    QTemporaryDir temporal;
    if (!temporal.isValid())
        throw ZipError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(temporal.errorString()));
    const QString completo = temporal.filePath(nombreconjunto);
    hzip->setZipName(completo);
    hzip->multiMode = ZipArchive::MultiMode::None;
    hzip->writeDiskLabels = true;
    hzip->keepFreeOnFirstDisk = 200000;
    hzip->filesList = {carpetaorigen + QStringLiteral("/*.*")};
    hzip->recurse = true;
    hzip->storePaths = true;
    try {
        RelojArena reloj;
        hzip->zip(true);
        Label4->setText(QStringLiteral("Copiando archivos..."));
        const QString conjunto = pb1.archivo->text();
        SpannedSet::write(
            completo, nombreconjunto, unidad, hzip->keepFreeOnFirstDisk, hzip->writeDiskLabels,
            [this, &conjunto](int n) { return hzipGetNextDisk(n, conjunto); },
            [this](qint64 hecho, qint64 total) {
                barra->setValue(total > 0 ? static_cast<int>(hecho * 100 / total) : 100);
                QCoreApplication::processEvents();
            });
    } catch (const ZipError &e) {
        if (!e.cancelled())
            throw;
        hzip->setZipName(QString());
        Label4->clear();
        return;
    }
    leerzip();
    guardarmarcas();
    limpiar();
    showMessage(terminado);
}

void Tdlgbackup::ButtonParcourirSourceClick()
{
    Ejecucion ejecucion(*this);
    const QString raiz = hayvolumen() ? removableDrive().root() : QString();
    const QString elegido = uiServices().openFileName(QStringLiteral("Abrir"), raiz.isEmpty() ? carpetaexe : raiz,
                                                      qtFileFilter(QStringLiteral("Copias de seguridad Zip|*.zip")));
    if (elegido.isEmpty())
        return;
    archivodiscor->setText(elegido);
    if (!abrirarchivo(elegido, true))
        return;
    leerzip();
}

void Tdlgbackup::ButtonParcourirSource1Click()
{
    Ejecucion ejecucion(*this);
    const QListWidgetItem *item = listaarchivos->currentItem();
    if (!item)
        return;
    nombrearchivo->setText(item->text());
    const QString carpeta = carpetas->filePath(directorio5->currentIndex());
    if (!abrirarchivo(QDir(carpeta).filePath(item->text()), false))
        return;
    leerzip();
}

bool Tdlgbackup::abrirarchivo(const QString &fichero, bool desdeunidad)
{
    hzip->setZipName(QString());
    conjuntounido.reset();
    nombreunido.clear();
    discosentradas.clear();
    RemovableDrive &unidad = removableDrive();
    // A file on the removable disk is named from the disk's root, which may
    // change as disks are swapped.
    QString relativo;
    if (desdeunidad) {
        const QString raiz = unidad.hasVolume() ? unidad.root() : QString();
        if (!raiz.isEmpty() && fichero.startsWith(raiz))
            relativo = fichero.mid(raiz.size());
    }
    QString nombre = fichero;
    for (;;) {
        const SpannedSet::Info info = SpannedSet::inspect(nombre);
        if (info.kind == SpannedSet::Kind::Plain || info.kind == SpannedSet::Kind::NotAnArchive) {
            hzip->setZipName(nombre);
            return true;
        }
        if (info.kind == SpannedSet::Kind::OtherDisk) {
            if (!confirm(QStringLiteral("Introduzca ultimo disco. Pulse SI o Yes para continuar o No para cancelar"))) {
                hzip->setZipName(QString());
                return false;
            }
            if (!relativo.isEmpty() && unidad.hasVolume())
                nombre = unidad.root() + relativo;
            continue;
        }
        if (relativo.isEmpty())
            throw ZipError(QStringLiteral("%1 es el último disco de una copia de seguridad en varios discos: "
                                          "restáurela desde la unidad de discos extraíbles")
                               .arg(fichero));
        auto carpeta = std::make_unique<QTemporaryDir>();
        if (!carpeta->isValid())
            throw ZipError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(carpeta->errorString()));
        const QString unido = carpeta->filePath(QFileInfo(relativo).fileName());
        const QString conjunto = QFileInfo(relativo).fileName();
        try {
            RelojArena reloj;
            discosentradas = SpannedSet::join(relativo, info.disks, unidad,
                                              [this, &conjunto](int n) { return hzipGetNextDisk(n, conjunto); }, unido);
        } catch (const ZipError &e) {
            if (!e.cancelled())
                throw;
            return false;
        }
        conjuntounido = std::move(carpeta);
        nombreunido = unido;
        hzip->setZipName(unido);
        return true;
    }
}

QStringList Tdlgbackup::empresasabiertas() const
{
    QStringList carpetasdestino;
    const QString destino = QDir::cleanPath(QDir(hzip->destDir).absolutePath());
    carpetasdestino << destino;
    if (hzip->recreateDirs)
        for (int i = 0; i < hzip->count(); ++i)
            if (!hzip->entry(i).path.isEmpty())
                carpetasdestino << QDir::cleanPath(destino + QLatin1Char('/') + hzip->entry(i).path);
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
    const bool conentradas = hzip->count() > 0;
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

// --- e-mail, FTP and another medium

bool Tdlgbackup::preparar(int item)
{
    const QString nombre = carpetaexe + QStringLiteral("zip/") + nombreconjunto;
    if (QFileInfo::exists(nombre))
        QFile::remove(nombre);
    const PaginaZip *paginas[] = {&pb1, &pb2, &pb3, &pb4};
    const PaginaZip &p = *paginas[qBound(1, item, 3)];
    hzip->password = p.clave->text();
    carpetaorigen = p.origen->text();
    hzip->setZipName(nombre);
    hzip->storePaths = true;
    if (!p.comentario->text().isEmpty())
        hzip->comment = p.comentario->text();
    if (leercarpeta(carpetaorigen + QStringLiteral("/*.*")).isEmpty()) {
        showMessage(QStringLiteral("No hay información para enviar"));
        return false;
    }
    hzip->filesList = {carpetaorigen + QStringLiteral("/*.*")};
    hzip->multiMode = ZipArchive::MultiMode::None;
    RelojArena reloj;
    hzip->zip();
    return true;
}

bool Tdlgbackup::copiarashell(const QString &origen, const QString &carpetadestino)
{
    const QFileInfo fuente(origen);
    const QString destino = QDir(carpetadestino).filePath(fuente.fileName());
    const auto fallo = [&](const QString &motivo) {
        const QString texto = QStringLiteral("No se pudo copiar ") + origen + QStringLiteral(" en ") + carpetadestino
                              + QStringLiteral(": ") + motivo;
        Memo1->appendPlainText(texto);
        uiServices().message(Application::title(), texto, MessageIcon::Error, MessageButton::Ok);
        return false;
    };
    if (!fuente.isFile())
        return fallo(QStringLiteral("el archivo no existe"));
    if (!QFileInfo(carpetadestino).isDir())
        return fallo(QStringLiteral("la carpeta no existe"));
    if (QFileInfo(destino).absoluteFilePath() == fuente.absoluteFilePath())
        return true;
    if (QFileInfo::exists(destino)
        && !confirm(QStringLiteral("El archivo ") + destino + QStringLiteral(" ya existe. ¿Desea reemplazarlo?"),
                    MessageButton::No)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return false;
    }
    // Copied under a temporary name and renamed into place once complete.
    const QString parcial = QDir(carpetadestino).filePath(QStringLiteral(".") + fuente.fileName() + QStringLiteral(".parcial"));
    QFile::remove(parcial);
    QFile entrada(origen);
    if (!entrada.copy(parcial)) {
        const QString motivo = entrada.errorString();
        QFile::remove(parcial);
        return fallo(motivo);
    }
    if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(destino).constData()) != 0) {
        const QString motivo = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(parcial);
        return fallo(motivo);
    }
    return true;
}

void Tdlgbackup::copiaotromedio()
{
    if (editcible->text().isEmpty()) {
        showMessage(QStringLiteral(" Seleccione carpeta y/o unidad destino "));
        return;
    }
    if (!pb4.seleccion->isChecked()) {
        if (preparar(3)) {
            archivozip = hzip->zipName();
            if (!copiarashell(archivozip, editcible->text()))
                return;
            guardarmarcas();
        }
        limpiar();
        showMessage(QStringLiteral(" Proceso finalizado "));
        return;
    }
    carpetaorigen = pb1.origen->text();
    comprimirseleccion();
    archivozip = hzip->zipName().isEmpty() ? carpetaexe + QStringLiteral("zip/") + nombreconjunto : hzip->zipName();
    if (cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    leerzip();
    hzip->setZipName(QString());
    if (!copiarashell(archivozip, editcible->text()))
        return;
    guardarmarcas();
    showMessage(QStringLiteral(" Proceso finalizado "));
    limpiar();
}

// --- e-mail and FTP

QStringList Tdlgbackup::destinatarios(const QString &para)
{
    QStringList lista;
    QString resto = para.trimmed();
    if (resto.startsWith(QLatin1Char(';')))
        resto = resto.mid(1).trimmed();
    int punto = resto.indexOf(QLatin1Char(';'));
    while (punto >= 0) {
        lista << resto.left(punto).trimmed();
        resto = resto.mid(punto + 1);
        punto = resto.indexOf(QLatin1Char(';'));
    }
    lista << resto.trimmed();
    return lista;
}

QString Tdlgbackup::LookupRequest(int request)
{
    static const char *const nombres[] = {
        "none", "OpenAsync", "UserAsync", "PassAsync", "CwdAsync", "ConnectAsync", "ReceiveAsync", "DirAsync",
        "LsAsync", "PortAsync", "GetAsync", "DirectoryAsync", "ListAsync", "SystemAsync", "SystAsync", "QuitAsync",
        nullptr, "SizeAsync", "PutAsync", "AppendAsync", "FileSizeAsync", "RqAbort", "MkdAsync", "RmdAsync",
        "RenameAsync", "DeleAsync", "RenAsync", "RenToAsync", "RenFromAsync", "DeleteAsync", "MkdirAsync",
        "RmdirAsync", "PwdAsync", "QuoteAsync", "CDupAsync", "DoQuoteAsync", "TransmitAsync", "TypeSetAsync",
        "RestAsync", "RestGetAsync", "RestartGetAsync"};
    if (request < 0 || request >= static_cast<int>(std::size(nombres)) || !nombres[request])
        return QStringLiteral("unknown");
    return QString::fromLatin1(nombres[request]);
}

Tdlgbackup::EntradaFtp Tdlgbackup::ParseDirEntry(const QString &linea)
{
    EntradaFtp e;
    if (linea.isEmpty())
        return e;
    const QChar tipo = linea.at(0).toLower();
    e.carpeta = tipo == QLatin1Char('d');
    // Fields separated by runs of blanks: permissions, links, owner, group,
    // size, month, day, time or year, then the name to the end of the line.
    int i = 0;
    QStringList campos;
    while (campos.size() < 8) {
        while (i < linea.size() && linea.at(i) == QLatin1Char(' '))
            ++i;
        if (i >= linea.size())
            break;
        const int inicio = i;
        while (i < linea.size() && linea.at(i) != QLatin1Char(' '))
            ++i;
        campos << linea.mid(inicio, i - inicio);
    }
    while (i < linea.size() && linea.at(i) == QLatin1Char(' '))
        ++i;
    e.tamano = campos.value(4);
    e.fecha = campos.value(5) + QLatin1Char(' ') + campos.value(6) + QLatin1Char(' ') + campos.value(7);
    e.nombre = linea.mid(i);
    if (tipo == QLatin1Char('l')) {
        const int flecha = e.nombre.indexOf(QStringLiteral(" -> "));
        if (!(flecha >= 0 ? e.nombre.left(flecha) : e.nombre).contains(QLatin1Char('.')))
            e.carpeta = true;
    }
    return e;
}

bool Tdlgbackup::pedirclave(ServerAddress &servidor)
{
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

void Tdlgbackup::anotarftp(const QString &linea)
{
    Memo1->appendPlainText(linea);
    Memo2->appendPlainText(linea);
}

void Tdlgbackup::FtpClient1Display(const QString &linea)
{
    if (linea.contains(QStringLiteral("PASS ")))
        anotarftp(QStringLiteral("> PASS ") + mascaraclave);
    else
        anotarftp(linea);
}

void Tdlgbackup::FtpClient1Replied(const QString &orden, int codigo)
{
    if (pc->currentWidget() != p2)
        return;
    static const QHash<QString, int> peticiones = {
        {QStringLiteral("PASS"), 5}, {QStringLiteral("CWD"), 4},    {QStringLiteral("LIST"), 7},
        {QStringLiteral("RETR"), 10}, {QStringLiteral("QUIT"), 15}, {QStringLiteral("SIZE"), 17},
        {QStringLiteral("STOR"), 18}, {QStringLiteral("PWD"), 32},  {QStringLiteral("TYPE"), 37}};
    if (orden.isEmpty()) {
        Memo2->appendPlainText(QStringLiteral("Conectado"));
        return;
    }
    int peticion = peticiones.value(orden, -1);
    if (orden == QLatin1String("USER") && codigo != 331)
        peticion = 5;
    if (peticion < 0)
        return;
    Memo2->appendPlainText(QStringLiteral("Done (request=") + LookupRequest(peticion) + QStringLiteral("  error code=")
                           + QString::number(codigo >= 400 ? codigo : 0) + QLatin1Char(')'));
}

void Tdlgbackup::SmtpClientDisplay(const QString &linea)
{
    if (linea.startsWith(QStringLiteral("< ")))
        anotarsmtp(linea.mid(2));
}

void Tdlgbackup::SmtpClientRequestDone(const QString &orden, int codigo)
{
    static const QHash<QString, int> peticiones = {{QString(), 0},          {QStringLiteral("EHLO"), 1},
                                                   {QStringLiteral("HELO"), 1}, {QStringLiteral("MAIL"), 2},
                                                   {QStringLiteral("RCPT"), 4}, {QStringLiteral("DATA"), 5},
                                                   {QStringLiteral("QUIT"), 6}};
    const auto it = peticiones.constFind(orden);
    if (it == peticiones.constEnd())
        return;
    anotarsmtp(QStringLiteral("RequestDone Rq=") + QString::number(*it) + QStringLiteral(" Error=")
               + QString::number(codigo >= 400 ? codigo : 0));
}

void Tdlgbackup::copiaemail()
{
    if (!pb2.seleccion->isChecked()) {
        if (!preparar(1))
            return;
        archivozip = hzip->zipName();
        enviarcorreo();
        return;
    }
    carpetaorigen = pb1.origen->text();
    archivozip = carpetaexe + QStringLiteral("zip/") + nombreconjunto;
    comprimirseleccion();
    if (cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    leerzip();
    if (!hzip->zipName().isEmpty())
        archivozip = hzip->zipName();
    hzip->setZipName(QString());
    enviarcorreo();
}

void Tdlgbackup::enviarcorreo()
{
    if (enviando) {
        QApplication::beep();
        anotarsmtp(QStringLiteral("Error al conectar"));
        return;
    }
    ServerAddress servidor{hostedit->text(), portedit->text(), usernameedit->text(), passwordedit->text()};
    const int autenticacion = AuthComboBox->currentIndex();
    if (autenticacion > 0 && !pedirclave(servidor)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    const QString nombre = QFileInfo(archivozip).fileName();
    const QStringList para = destinatarios(toedit->text());

    // The copy kept of every archive sent; losing it does not stop the send.
    const QString envio = carpetaexe + QStringLiteral("envios/") + nombre;
    QFile::remove(envio);
    QFile::copy(archivozip, envio);

    // The message carries a private copy, which nothing else can change while it goes.
    QTemporaryDir privado;
    const QString adjunto = privado.filePath(nombre);
    if (!privado.isValid() || !QFile::copy(archivozip, adjunto)) {
        anotarsmtp(QStringLiteral("No se puede leer ") + archivozip);
        anotarsmtp(QStringLiteral("Error, finalizando proceso"));
        return;
    }
    limpiar();
    enviando = true;
    const bool enviado = SmtpClient->send(servidor, static_cast<SmtpSender::Auth>(qMax(0, autenticacion)),
                                          fromedit->text(), para, SubjectEdit->text(), adjunto, nombre);
    enviando = false;
    if (!enviado) {
        anotarsmtp(SmtpClient->errorText());
        anotarsmtp(QStringLiteral("Error, finalizando proceso"));
        return;
    }
    anotarsmtp(QStringLiteral("*** MENSAJE ENVIADO ***"));
    QFile::remove(carpetaexe + QStringLiteral("zip/") + nombreconjunto);
}

void Tdlgbackup::copiaftp()
{
    if (!pb3.seleccion->isChecked()) {
        if (!preparar(2)) {
            limpiar();
            return;
        }
        enviarftp(true);
        return;
    }
    carpetaorigen = pb1.origen->text();
    comprimirseleccion();
    if (cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    enviarftp(false);
}

void Tdlgbackup::enviarftp(bool reiniciar)
{
    QCoreApplication::processEvents();
    archivozip = hzip->zipName().isEmpty() ? carpetaexe + QStringLiteral("zip/") + nombreconjunto : hzip->zipName();
    tamanozip = QFileInfo(archivozip).size();
    Ficheros->clear();
    Ficheros->addItems(leercarpeta(archivozip));
    Ficheros->setCurrentRow(0);
    // The bar counts bytes, in steps of a kilobyte for archives beyond its range.
    const int escala = tamanozip > std::numeric_limits<int>::max() ? 1024 : 1;
    ProgressBar1->setRange(0, static_cast<int>(tamanozip / escala));
    ProgressBar1->setValue(0);
    ServerAddress servidor{host->text(), ftpport->text(), usuario->text(), fpassword->text()};
    if (!pedirclave(servidor)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    const QString remoto = Ficheros->currentItem() ? Ficheros->currentItem()->text() : QFileInfo(archivozip).fileName();
    const auto conexion = connect(FtpClient1, &NetTransfer::progress, this, [this, escala](qint64 hecho, qint64) {
        ProgressBar1->setValue(static_cast<int>(hecho / escala));
        ProgressBar1->repaint();
    });
    const bool enviado = FtpClient1->put(servidor, fdirectorio->text(), remoto, archivozip);
    disconnect(conexion);
    QString fallo;
    if (!enviado) {
        switch (FtpClient1->failedStep()) {
        case FtpClient::Step::Connect: fallo = QStringLiteral("Error al conectar con ftp"); break;
        case FtpClient::Step::Folder: fallo = QStringLiteral("Error al cambiar de directorio"); break;
        case FtpClient::Step::Type: fallo = QStringLiteral("Error al cambiar a modo binario"); break;
        default: fallo = QStringLiteral("Error al enviar fichero"); break;
        }
        anotarftp(fallo);
        anotarftp(FtpClient1->errorText());
    }
    FtpClient1->close();
    if (enviado)
        anotarftp(QStringLiteral("Proceso terminado"));
    if (reiniciar)
        limpiar();
    // The log is gone with the reset: a failure is also told in a message.
    if (!enviado)
        uiServices().message(Application::title(), fallo + QStringLiteral("\n") + FtpClient1->errorText(),
                             MessageIcon::Error, MessageButton::Ok);
}

void Tdlgbackup::ParseDir(const QString &fichero)
{
    StringGrid1->setRowCount(0);
    QFile f(fichero);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            QString linea = QString::fromUtf8(f.readLine());
            while (linea.endsWith(QLatin1Char('\n')) || linea.endsWith(QLatin1Char('\r')))
                linea.chop(1);
            if (linea.size() < 20)
                continue;
            const EntradaFtp e = ParseDirEntry(linea);
            if (e.carpeta)
                continue;
            if (!isBareFileName(e.nombre)) {
                Memo2->appendPlainText(QStringLiteral("Nombre no válido en el listado: ") + e.nombre);
                continue;
            }
            const int fila = StringGrid1->rowCount();
            StringGrid1->insertRow(fila);
            StringGrid1->setItem(fila, 0, new QTableWidgetItem(e.nombre));
            StringGrid1->setItem(fila, 1, new QTableWidgetItem(e.tamano));
            StringGrid1->setItem(fila, 2, new QTableWidgetItem(e.fecha));
        }
        f.close();
    }
    QFile::remove(fichero);
    if (StringGrid1->rowCount() == 0)
        StringGrid1->setRowCount(1);
}

void Tdlgbackup::ConnectButClick()
{
    Ejecucion ejecucion(*this);
    StringGrid1->setRowCount(0);
    FtpClient1->close();
    Memo2->clear();
    Memo2->appendPlainText(QStringLiteral("Connectando a ") + hostnameedit->text() + QStringLiteral(" ..."));
    // The mask shows that a password went, not how long it is.
    mascaraclave = QStringLiteral("????????");
    ServerAddress servidor{hostnameedit->text(), ftpport->text(), usernameeditftp->text(), passwordeditftp->text()};
    if (!pedirclave(servidor))
        return;
    QTemporaryDir privado;
    const QString listado = privado.filePath(QStringLiteral("ftpdir.txt"));
    QString carpeta;
    bool listo = false;
    {
        RelojArena reloj;
        QCoreApplication::processEvents();
        listo = privado.isValid() && FtpClient1->list(servidor, initialdiredit->text(), listado, &carpeta);
    }
    if (!listo) {
        StringGrid1->setRowCount(1);
        showMessage(QStringLiteral("Error ") + FtpClient1->errorText());
        return;
    }
    RemoteDirEdit->setText(carpeta);
    ParseDir(listado);
}

void Tdlgbackup::DownloadButClick()
{
    Ejecucion ejecucion(*this);
    listadescarga.clear();
    QList<int> filas;
    for (const QModelIndex &i : StringGrid1->selectionModel()->selectedRows())
        filas << i.row();
    std::sort(filas.begin(), filas.end());
    for (int fila : filas)
        if (const QTableWidgetItem *item = StringGrid1->item(fila, 0); item && !item->text().isEmpty())
            listadescarga << item->text();
    if (listadescarga.isEmpty())
        return;
    QFile descargas(carpetaexe + QStringLiteral("zip/descargas.txt"));
    if (!descargas.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        showMessage(QStringLiteral("No se puede escribir ") + descargas.fileName() + QStringLiteral(": ")
                    + descargas.errorString());
        return;
    }
    ServerAddress servidor{hostnameedit->text(), ftpport->text(), usernameeditftp->text(), passwordeditftp->text()};
    if (!pedirclave(servidor))
        return;
    descargaspendientes = listadescarga.size();
    while (downloadnext(descargas, servidor)) {
    }
    descargas.close();
}

bool Tdlgbackup::downloadnext(QFile &descargas, const ServerAddress &servidor)
{
    --descargaspendientes;
    if (descargaspendientes < 0)
        return false;
    const QString nombre = listadescarga.at(descargaspendientes);
    // A name from the server is only ever a file name inside the zip folder.
    if (!isBareFileName(nombre)) {
        descargaspendientes = 0;
        const QString texto = QStringLiteral("Nombre de archivo no válido: ") + nombre;
        anotarftp(texto);
        showMessage(texto);
        return false;
    }
    const QString local = carpetaexe + QStringLiteral("zip/") + nombre.toLower();
    descargas.write(nombre.toUtf8() + '\n');
    descargas.flush();
    Memo1->appendPlainText(QStringLiteral("get ") + nombre + QLatin1Char(' ') + local);
    bool descargado = false;
    {
        RelojArena reloj;
        descargado = FtpClient1->get(servidor, RemoteDirEdit->text(), nombre, local);
    }
    if (!descargado) {
        descargaspendientes = 0;
        showMessage(QStringLiteral("Error ") + FtpClient1->errorText());
        return false;
    }
    return true;
}

void Tdlgbackup::restaurarftp()
{
    QString nombre;
    QFile descargas(carpetaexe + QStringLiteral("zip/descargas.txt"));
    if (descargas.open(QIODevice::ReadOnly | QIODevice::Text))
        while (!descargas.atEnd()) {
            const QString linea = QString::fromUtf8(descargas.readLine()).trimmed();
            if (!linea.isEmpty())
                nombre = linea;
        }
    if (nombre.isEmpty()) {
        limpiar();
        return;
    }
    if (!isBareFileName(nombre)) {
        showMessage(QStringLiteral("Nombre de archivo no válido: ") + nombre);
        return;
    }
    // Downloads are stored under their name in lower case.
    if (!abrirarchivo(carpetaexe + QStringLiteral("zip/") + nombre.toLower(), false))
        return;
    leerzip();
    restaurararchivo();
}

// --- builders

void Tdlgbackup::crearmenu()
{
    QMenu *copia = menuBar()->addMenu(QStringLiteral("Copias de seguridad"));
    const QStringList medios = {QStringLiteral("Disquete"), QStringLiteral("e mail"), QStringLiteral("Ftp"),
                                QStringLiteral("Otro medio"), QStringLiteral("Cdrw")};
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
    ayuda->addAction(QStringLiteral("Ayuda Nuvra Copias"));
}

QTreeView *Tdlgbackup::crearcarpetas(const QString &nombre)
{
    auto *arbol = new QTreeView(this);
    arbol->setObjectName(nombre);
    arbol->setModel(carpetas);
    for (int c = 1; c < carpetas->columnCount(); ++c)
        arbol->hideColumn(c);
    arbol->setHeaderHidden(true);
    const QString db = carpetaexe + QStringLiteral("db");
    const QModelIndex inicio = carpetas->index(QFileInfo(db).isDir() ? db : QDir(carpetaexe).absolutePath());
    arbol->setCurrentIndex(inicio);
    arbol->scrollTo(inicio);
    return arbol;
}

QComboBox *Tdlgbackup::crearunidades(const QString &nombre, QTreeView *arbol)
{
    auto *unidades = new QComboBox(this);
    unidades->setObjectName(nombre);
    QStringList raices;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            raices << v.rootPath();
    raices.removeDuplicates();
    raices.sort();
    unidades->addItems(raices);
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
    connect(p.directorio->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, destino](const QModelIndex &actual) { destino->setText(carpetas->filePath(actual)); });

    p.listado = new ListadoZip(ListadoZip::Tipo::Copia, listado, p.pagina);
    p.listado->header()->setObjectName(cabecera);

    p.extra = new QWidget(p.pagina);
    auto *extra = new QVBoxLayout(p.extra);
    extra->setContentsMargins(0, 0, 0, 0);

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
    connect(pcb, &QTabWidget::currentChanged, this, [this](int indice) {
        const int permitida = pcb->property("permitida").toInt();
        if (indice != permitida)
            pcb->setCurrentIndex(permitida);
    });

    pb1 = crearpaginazip(QStringLiteral(" Disquete "),
                         {QStringLiteral("origen"), QStringLiteral("archivo"), QStringLiteral("comentario"),
                          QStringLiteral("clave"), QStringLiteral("seleccion"), QStringLiteral("pb1")},
                         QStringLiteral("directorio"), QStringLiteral("fileslist3"), QStringLiteral("Header3"));
    formateardisco = new QCheckBox(QStringLiteral("Formatear disquete"), pb1.extra);
    formateardisco->setObjectName(QStringLiteral("formateardisco"));
    formateardisco->setChecked(true);
    Label45 = new QLabel(pb1.extra);
    Label45->setObjectName(QStringLiteral("Label45"));
    pb1.extra->layout()->addWidget(formateardisco);
    pb1.extra->layout()->addWidget(Label45);
    static_cast<QVBoxLayout *>(pb1.extra->layout())->addStretch();

    pb2 = crearpaginazip(QStringLiteral("e mail "),
                         {QStringLiteral("origenemail"), QStringLiteral("archivoemail"), QStringLiteral("comentarioemail"),
                          QStringLiteral("claveemail"), QStringLiteral("seleccionemail"), QStringLiteral("pb2")},
                         QStringLiteral("directorio1"), QStringLiteral("fileslist4"), QStringLiteral("Header4"));
    {
        auto *servidor = new QGroupBox(QStringLiteral(" configuración servidor  "), pb2.extra);
        hostedit = campo(QStringLiteral("hostedit"), servidor);
        portedit = campo(QStringLiteral("portedit"), servidor);
        fromedit = campo(QStringLiteral("fromedit"), servidor);
        toedit = campo(QStringLiteral("toedit"), servidor);
        SubjectEdit = campo(QStringLiteral("SubjectEdit"), servidor);
        usernameedit = campo(QStringLiteral("usernameedit"), servidor);
        passwordedit = campo(QStringLiteral("passwordedit"), servidor, true);
        AuthComboBox = listaAutenticacion(QStringLiteral("AuthComboBox"), servidor);
        auto *f = new QGridLayout(servidor);
        f->addWidget(new QLabel(QStringLiteral("Servidor correo saliente (smtp)"), servidor), 0, 0);
        f->addWidget(hostedit, 0, 1);
        f->addWidget(new QLabel(QStringLiteral("Puerto"), servidor), 0, 2);
        f->addWidget(portedit, 0, 3);
        f->addWidget(new QLabel(QStringLiteral("De"), servidor), 1, 0);
        f->addWidget(fromedit, 1, 1, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("para"), servidor), 2, 0);
        f->addWidget(toedit, 2, 1, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("Asunto"), servidor), 3, 0);
        f->addWidget(SubjectEdit, 3, 1, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("Usuario"), servidor), 4, 0);
        f->addWidget(usernameedit, 4, 1);
        f->addWidget(new QLabel(QStringLiteral("Contraseña"), servidor), 4, 2);
        f->addWidget(passwordedit, 4, 3);
        f->addWidget(new QLabel(QStringLiteral("Autentificación"), servidor), 5, 0);
        f->addWidget(AuthComboBox, 5, 1);
        f->setColumnStretch(1, 3);
        f->setColumnStretch(3, 2);
        pb2.extra->layout()->addWidget(servidor);
    }

    pb3 = crearpaginazip(QStringLiteral(" ftp "),
                         {QStringLiteral("origenftp"), QStringLiteral("archivoftp"), QStringLiteral("comentarioftp"),
                          QStringLiteral("claveftp"), QStringLiteral("seleccionftp"), QStringLiteral("pb3")},
                         QStringLiteral("directorio2"), QStringLiteral("fileslist5"), QStringLiteral("Header5"));
    {
        auto *servidor = new QGroupBox(QStringLiteral(" configuración servidor "), pb3.extra);
        host = campo(QStringLiteral("host"), servidor);
        fdirectorio = campo(QStringLiteral("fdirectorio"), servidor);
        ftpport = campo(QStringLiteral("ftpport"), servidor);
        usuario = campo(QStringLiteral("usuario"), servidor);
        fpassword = campo(QStringLiteral("fpassword"), servidor, true);
        Ficheros = new QListWidget(servidor);
        Ficheros->setObjectName(QStringLiteral("Ficheros"));
        Ficheros->setSelectionMode(QAbstractItemView::ExtendedSelection);
        Ficheros->setMaximumHeight(48);
        auto *f = new QGridLayout(servidor);
        f->addWidget(new QLabel(QStringLiteral(" Servidor ftp"), servidor), 0, 0);
        f->addWidget(host, 0, 1);
        f->addWidget(new QLabel(QStringLiteral("Puerto"), servidor), 0, 2);
        f->addWidget(ftpport, 0, 3);
        f->addWidget(new QLabel(QStringLiteral("Directorio remoto"), servidor), 1, 0);
        f->addWidget(fdirectorio, 1, 1, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("Usuario"), servidor), 2, 0);
        f->addWidget(usuario, 2, 1);
        f->addWidget(new QLabel(QStringLiteral("Contraseña"), servidor), 2, 2);
        f->addWidget(fpassword, 2, 3);
        f->addWidget(Ficheros, 3, 0, 1, 4);
        f->setColumnStretch(1, 3);
        f->setColumnStretch(3, 2);
        pb3.extra->layout()->addWidget(servidor);
    }

    pb4 = crearpaginazip(QStringLiteral(" Otro medio "),
                         {QStringLiteral("origenmedio"), QStringLiteral("archivomedio"), QStringLiteral("comentariomedio"),
                          QStringLiteral("clavemedio"), QStringLiteral("seleccionom"), QStringLiteral("pb4")},
                         QStringLiteral("directorio3"), QStringLiteral("fileslist6"), QStringLiteral("Header6"));
    {
        auto *destino = new QGroupBox(QStringLiteral(" Destino "), pb4.extra);
        directorio4 = crearcarpetas(QStringLiteral("directorio4"));
        directorio4->setParent(destino);
        unidad2 = crearunidades(QStringLiteral("unidad2"), directorio4);
        unidad2->setParent(destino);
        editcible = campo(QStringLiteral("editcible"), destino);
        connect(directorio4->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &actual) { editcible->setText(carpetas->filePath(actual)); });
        auto *f = new QGridLayout(destino);
        f->addWidget(unidad2, 0, 0, 1, 2);
        f->addWidget(directorio4, 1, 0, 1, 2);
        f->addWidget(new QLabel(QStringLiteral("Carpeta destino"), destino), 2, 0);
        f->addWidget(editcible, 2, 1);
        pb4.extra->layout()->addWidget(destino);
    }

    paginacd = new PaginaCd(cd, [this](const QString &linea) { Memo1->appendPlainText(linea); });
    paginacd->setObjectName(QStringLiteral("pb5"));
    pb5 = paginacd;

    pcb->addTab(pb1.pagina, QStringLiteral(" Disquete "));
    pcb->addTab(pb2.pagina, QStringLiteral("e mail "));
    pcb->addTab(pb3.pagina, QStringLiteral(" ftp "));
    pcb->addTab(pb4.pagina, QStringLiteral(" Otro medio "));
    pcb->addTab(pb5, QStringLiteral(" Cdrw "));

    Memo1 = registro(QStringLiteral("Memo1"), pagina);
    Memo1->setMaximumHeight(96);
    Label4 = new QLabel(pagina);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont grande = Label4->font();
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

    // Floppy
    FilesList = new ListadoZip(ListadoZip::Tipo::Restaurar, QStringLiteral("FilesList"));
    FilesList->header()->setObjectName(QStringLiteral("Header1"));
    auto *disco = new QGroupBox(QStringLiteral(" Archivo "));
    unidad1 = crearunidades(QStringLiteral("unidad1"), nullptr);
    unidad1->setParent(disco);
    archivodiscor = campo(QStringLiteral("archivodiscor"), disco);
    Edit14 = campo(QStringLiteral("Edit14"), disco, true);
    ButtonParcourirSource = botonNombrado(QStringLiteral("ButtonParcourirSource"), QStringLiteral("Seleccionar archivo"), disco);
    {
        auto *f = new QFormLayout(disco);
        f->addRow(QStringLiteral("Origen"), unidad1);
        f->addRow(QStringLiteral("Nombre conjunto"), archivodiscor);
        f->addRow(QStringLiteral("Contraseña"), Edit14);
        f->addRow(QString(), ButtonParcourirSource);
    }
    pr1 = crearpaginarestaurar(QStringLiteral("pr1"), QStringLiteral("destinordisco"), &destinordisco, FilesList, disco);

    // FTP
    fileslist1 = new ListadoZip(ListadoZip::Tipo::Restaurar, QStringLiteral("fileslist1"));
    fileslist1->header()->setObjectName(QStringLiteral("Header2"));
    auto *ftp = new QGroupBox(QStringLiteral(" Servidor "));
    hostnameedit = campo(QStringLiteral("hostnameedit"), ftp);
    usernameeditftp = campo(QStringLiteral("usernameeditftp"), ftp);
    passwordeditftp = campo(QStringLiteral("passwordeditftp"), ftp, true);
    initialdiredit = campo(QStringLiteral("initialdiredit"), ftp);
    RemoteDirEdit = campo(QStringLiteral("RemoteDirEdit"), ftp);
    RemoteDirEdit->setReadOnly(true);
    ConnectBut = botonNombrado(QStringLiteral("ConnectBut"), QStringLiteral("&Connectar"), ftp);
    DownloadBut = botonNombrado(QStringLiteral("DownloadBut"), QStringLiteral("<== &Descargar"), ftp);
    StringGrid1 = new QTableWidget(ftp);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setWordWrap(false);
    {
        QPalette p = StringGrid1->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        StringGrid1->setPalette(p);
        auto *f = new QGridLayout(ftp);
        f->addWidget(new QLabel(QStringLiteral(" Servidor ftp"), ftp), 0, 0);
        f->addWidget(hostnameedit, 0, 1);
        f->addWidget(new QLabel(QStringLiteral("Usuario"), ftp), 1, 0);
        f->addWidget(usernameeditftp, 1, 1);
        f->addWidget(new QLabel(QStringLiteral("Contraseña"), ftp), 2, 0);
        f->addWidget(passwordeditftp, 2, 1);
        f->addWidget(new QLabel(QStringLiteral("Directorio remoto"), ftp), 3, 0);
        f->addWidget(initialdiredit, 3, 1);
        f->addWidget(RemoteDirEdit, 4, 0, 1, 2);
        auto *botones = new QHBoxLayout;
        botones->addWidget(ConnectBut);
        botones->addWidget(DownloadBut);
        f->addLayout(botones, 5, 0, 1, 2);
        f->addWidget(StringGrid1, 6, 0, 1, 2);
        f->setRowStretch(6, 1);
    }
    pr3 = crearpaginarestaurar(QStringLiteral("pr3"), QStringLiteral("destinorftp"), &destinorftp, fileslist1, ftp);

    // Another medium
    fileslist7 = new ListadoZip(ListadoZip::Tipo::Restaurar, QStringLiteral("fileslist7"));
    fileslist7->header()->setObjectName(QStringLiteral("Header7"));
    auto *otro = new QGroupBox(QStringLiteral(" Origen "));
    directorio5 = crearcarpetas(QStringLiteral("directorio5"));
    directorio5->setParent(otro);
    directorio5->setToolTip(QStringLiteral("Seleccione carpeta origen copias de seguridad"));
    unidad3 = crearunidades(QStringLiteral("unidad3"), directorio5);
    unidad3->setParent(otro);
    unidad3->setToolTip(QStringLiteral("Seleccione unidad origen copia de seguridad"));
    listaarchivos = new QListWidget(otro);
    listaarchivos->setObjectName(QStringLiteral("listaarchivos"));
    listaarchivos->setToolTip(QStringLiteral("Seleccione archivo copia de seguridad. Haga doble clic "));
    nombrearchivo = campo(QStringLiteral("nombrearchivo"), otro);
    ButtonParcourirSource1 =
        botonNombrado(QStringLiteral("ButtonParcourirSource1"), QStringLiteral("Seleccionar archivo"), otro);
    const auto llenarlista = [this](const QModelIndex &actual) {
        listaarchivos->clear();
        listaarchivos->addItems(leercarpeta(carpetas->filePath(actual) + QLatin1Char('/')));
    };
    connect(directorio5->selectionModel(), &QItemSelectionModel::currentChanged, this, llenarlista);
    llenarlista(directorio5->currentIndex());
    {
        auto *f = new QGridLayout(otro);
        f->addWidget(unidad3, 0, 0, 1, 2);
        f->addWidget(directorio5, 1, 0);
        f->addWidget(listaarchivos, 1, 1);
        f->addWidget(new QLabel(QStringLiteral("Nombre conjunto"), otro), 2, 0);
        f->addWidget(nombrearchivo, 2, 1);
        f->addWidget(ButtonParcourirSource1, 3, 1);
    }
    pr4 = crearpaginarestaurar(QStringLiteral("pr4"), QStringLiteral("restauraren"), &restauraren, fileslist7, otro);

    pcr->addTab(pr1, QStringLiteral(" Disquete "));
    pcr->addTab(pr3, QStringLiteral(" ftp "));
    pcr->addTab(pr4, QStringLiteral(" Otro medio "));

    Memo2 = registro(QStringLiteral("Memo2"), pagina);
    Memo2->setMaximumHeight(96);
    brestaurar = botonNombrado(QStringLiteral("brestaurar"), QStringLiteral("Empezar"), pagina);
    Button2 = botonNombrado(QStringLiteral("Button2"), QStringLiteral("Cerrar"), pagina);
    connect(Button2, &QPushButton::clicked, this, &Tdlgbackup::cerrarClick);

    auto *estado = new QFrame(pagina);
    estado->setObjectName(QStringLiteral("StatusBar"));
    estado->setFrameShape(QFrame::StyledPanel);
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

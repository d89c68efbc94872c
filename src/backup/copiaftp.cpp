/*
 * Builds the FTP backup and restore pages, sends the archive of a backup to a server, and lists
 * and fetches remote archives for restore. Backup runs copiaftp, then enviarftp, which uploads
 * through FtpClient1 while its progress signal drives the shared progress bar. Restore runs
 * ConnectButClick, which lists the remote folder into a temporary file that ParseDir turns into
 * StringGrid1 rows. DownloadButClick then fetches the selected rows through downloadnext into the
 * zip folder and records each success in descargas.txt. restaurarftp later opens the name on that
 * file's last line. Both logs of the window receive the FTP dialogue through anotarftp, with any
 * password masked.
 */
#include "copiaftp.h"

#include "forms/application.h"

#include "copiadisco.h"
#include "dlgbackup_p.h"
#include "listadozip.h"
#include "nettransfer.h"
#include "ziparchive.h"

#include "common/carpetas.h"
#include "common/errorsistema.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>

using namespace copias;

CopiaFtp::CopiaFtp(Tdlgbackup &w)
    : QObject(&w), w(w)
{
    // The names passed become the object names of the page's widgets; the server group below is
    // placed in the page's extra area.
    pb3 = w.crearpaginazip(QStringLiteral(" ftp "),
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
        // Kept to a couple of lines: it only offers the remote name under which the archive is
        // stored.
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

    // Restore side: the listing of the fetched archive, the server fields and the grid of remote
    // files, put together by crearpaginarestaurar.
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
    // Three read-only columns (name, size, date) filled by ParseDir; one blank row is kept
    // whenever there is nothing to show.
    StringGrid1 = new QTableWidget(ftp);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setWordWrap(false);
    StringGrid1->setColumnCount(3);
    StringGrid1->setRowCount(1);
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre   "), QStringLiteral("Tamaño   "), QStringLiteral("Fecha Hora")});
    StringGrid1->setColumnWidth(0, 150);
    StringGrid1->setColumnWidth(1, 64);
    StringGrid1->setColumnWidth(2, 80);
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
    pr3 = w.crearpaginarestaurar(QStringLiteral("pr3"), QStringLiteral("destinorftp"), &destinorftp, fileslist1, ftp);
    destinorftp->setText(w.carpetaexe + QStringLiteral("db"));

    // Both signals feed the logs: display carries the raw dialogue, replied the end of each
    // request.
    FtpClient1 = new FtpClient(this);
    connect(FtpClient1, &NetTransfer::display, this, &CopiaFtp::FtpClient1Display);
    connect(FtpClient1, &NetTransfer::replied, this,
            [this](const QString &orden, int codigo) { FtpClient1Replied(orden, codigo); });
    connect(ConnectBut, &QPushButton::clicked, this, &CopiaFtp::ConnectButClick);
    connect(DownloadBut, &QPushButton::clicked, this, &CopiaFtp::DownloadButClick);
}

QString CopiaFtp::LookupRequest(int request)
{
    // Indexed by request number; slot 16 has no name, so it reports "unknown" like any number out
    // of range.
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

// Example: "-rw-r--r--  1 u g 1234 Jan 01 12:00 my file.zip" gives size "1234", date "Jan 01
// 12:00" and name "my file.zip". An empty line gives an empty non-folder entry.
CopiaFtp::EntradaFtp CopiaFtp::ParseDirEntry(const QString &linea)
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
    // At most eight fields are split off, so blanks inside the name survive in the rest of the
    // line.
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
    // With fewer than eight fields, value() fills the missing ones with empty strings and the name
    // comes out empty.
    e.tamano = campos.value(4);
    e.fecha = campos.value(5) + QLatin1Char(' ') + campos.value(6) + QLatin1Char(' ') + campos.value(7);
    e.nombre = linea.mid(i);
    // A link counts as a folder when its own name, the part before " -> ", has no dot in it.
    if (tipo == QLatin1Char('l')) {
        const int flecha = e.nombre.indexOf(QStringLiteral(" -> "));
        if (!(flecha >= 0 ? e.nombre.left(flecha) : e.nombre).contains(QLatin1Char('.')))
            e.carpeta = true;
    }
    return e;
}


void CopiaFtp::anotarftp(const QString &linea)
{
    w.Memo1->appendPlainText(linea);
    w.Memo2->appendPlainText(linea);
}

void CopiaFtp::FtpClient1Display(const QString &linea)
{
    // Any line carrying a PASS command is replaced, so the password typed never reaches either
    // log.
    if (linea.contains(QStringLiteral("PASS ")))
        anotarftp(QStringLiteral("> PASS ") + mascaraclave);
    else
        anotarftp(linea);
}

void CopiaFtp::FtpClient1Replied(const QString &orden, int codigo)
{
    // Replies are logged only while the restore page is current; backup transfers leave Memo2
    // alone.
    if (w.pc->currentWidget() != w.p2)
        return;
    // Maps a reply's command to an index of LookupRequest: PASS gives "ConnectAsync", STOR
    // "PutAsync", TYPE "TypeSetAsync".
    static const QHash<QString, int> peticiones = {
        {QStringLiteral("PASS"), 5}, {QStringLiteral("CWD"), 4},    {QStringLiteral("LIST"), 7},
        {QStringLiteral("RETR"), 10}, {QStringLiteral("QUIT"), 15}, {QStringLiteral("SIZE"), 17},
        {QStringLiteral("STOR"), 18}, {QStringLiteral("PWD"), 32},  {QStringLiteral("TYPE"), 37}};
    if (orden.isEmpty()) {
        w.Memo2->appendPlainText(QStringLiteral("Conectado"));
        return;
    }
    int peticion = peticiones.value(orden, -1);
    // Under the FTP standard, 331 after USER asks for a password. Any other code means the login
    // ended there, so it is logged as the connection step. With 331 it is not logged, since PASS
    // follows.
    if (orden == QLatin1String("USER") && codigo != 331)
        peticion = 5;
    if (peticion < 0)
        return;
    // Codes below 400 are printed as 0, so only a failure shows its number.
    w.Memo2->appendPlainText(QStringLiteral("Done (request=") + LookupRequest(peticion) + QStringLiteral("  error code=")
                           + QString::number(codigo >= 400 ? codigo : 0) + QLatin1Char(')'));
}


void CopiaFtp::copiaftp()
{
    // Without a selection the prepared archive is sent and the window reset afterwards. With one,
    // the chosen files are compressed from the source folder of the disk page, and the window is
    // left as it is.
    if (!pb3.seleccion->isChecked()) {
        if (!w.preparar(2)) {
            w.limpiar();
            return;
        }
        enviarftp(true);
        return;
    }
    w.carpetaorigen = w.disco->pb1.origen->text();
    w.comprimirseleccion();
    if (w.cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    enviarftp(false);
}

void CopiaFtp::enviarftp(bool reiniciar)
{
    QCoreApplication::processEvents();
    // A zip with no name falls back to the set's name inside the zip folder.
    w.archivozip = w.hzip->zipName().isEmpty() ? w.carpetaexe + QStringLiteral("zip/") + w.nombreconjunto : w.hzip->zipName();
    tamanozip = QFileInfo(w.archivozip).size();
    Ficheros->clear();
    Ficheros->addItems(Tdlgbackup::leercarpeta(w.archivozip));
    Ficheros->setCurrentRow(0);
    // The bar counts bytes, in steps of a kilobyte for archives beyond its range.
    const int escala = tamanozip > std::numeric_limits<int>::max() ? 1024 : 1;
    w.ProgressBar1->setRange(0, static_cast<int>(tamanozip / escala));
    w.ProgressBar1->setValue(0);
    ServerAddress servidor{host->text(), ftpport->text(), usuario->text(), fpassword->text()};
    if (!Tdlgbackup::pedirclave(servidor)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    // The remote name is the row picked in Ficheros, or else the archive's own file name.
    const QString remoto = Ficheros->currentItem() ? Ficheros->currentItem()->text() : QFileInfo(w.archivozip).fileName();
    const auto conexion = connect(FtpClient1, &NetTransfer::progress, this, [this, escala](qint64 hecho, qint64) {
        w.ProgressBar1->setValue(static_cast<int>(hecho / escala));
        w.ProgressBar1->repaint();
    });
    const bool enviado = FtpClient1->put(servidor, fdirectorio->text(), remoto, w.archivozip);
    // Dropped right after the upload so that no other transfer moves this bar.
    disconnect(conexion);
    QString fallo;
    if (!enviado) {
        // The step that failed chooses the message; anything past changing to binary mode counts
        // as a failed send.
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
        w.limpiar();
    // The log is gone with the reset: a failure is also told in a message,
    // the last one of the run.
    if (!enviado) {
        w.contaravisos();
        uiServices().message(Application::title(), fallo + QStringLiteral("\n") + FtpClient1->errorText(),
                             MessageIcon::Error, MessageButton::Ok);
    }
}

void CopiaFtp::ParseDir(const QString &fichero)
{
    // Rebuilt from empty on every listing.
    StringGrid1->setRowCount(0);
    QFile f(fichero);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            QString linea = QString::fromUtf8(f.readLine());
            while (linea.endsWith(QLatin1Char('\n')) || linea.endsWith(QLatin1Char('\r')))
                linea.chop(1);
            // Lines under 20 characters, such as a short summary line, cannot hold the eight
            // fields plus a name.
            if (linea.size() < 20)
                continue;
            const EntradaFtp e = ParseDirEntry(linea);
            if (e.carpeta)
                continue;
            // A name that is not a bare file name is logged and left out, so the grid never offers
            // a path to download.
            if (!isBareFileName(e.nombre)) {
                w.Memo2->appendPlainText(QStringLiteral("Nombre no válido en el listado: ") + e.nombre);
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
    // The listing file is removed whether or not it could be read.
    QFile::remove(fichero);
    if (StringGrid1->rowCount() == 0)
        StringGrid1->setRowCount(1);
}

void CopiaFtp::ConnectButClick()
{
    Tdlgbackup::Ejecucion ejecucion(w);
    StringGrid1->setRowCount(0);
    FtpClient1->close();
    w.Memo2->clear();
    w.Memo2->appendPlainText(QStringLiteral("Connectando a ") + hostnameedit->text() + QStringLiteral(" ..."));
    // The mask shows that a password went, not how long it is.
    mascaraclave = QStringLiteral("????????");
    ServerAddress servidor{hostnameedit->text(), ftpport->text(), usernameeditftp->text(), passwordeditftp->text()};
    if (!Tdlgbackup::pedirclave(servidor))
        return;
    // The listing is written inside a temporary folder that goes with privado at the end of the
    // click. ParseDir removes the file itself earlier.
    QTemporaryDir privado;
    const QString listado = privado.filePath(QStringLiteral("ftpdir.txt"));
    QString carpeta;
    bool listo = false;
    {
        RelojArena reloj;
        QCoreApplication::processEvents();
        // An invalid temporary folder skips the request and ends in the same error message.
        listo = privado.isValid() && FtpClient1->list(servidor, initialdiredit->text(), listado, &carpeta);
    }
    if (!listo) {
        StringGrid1->setRowCount(1);
        showMessage(QStringLiteral("Error ") + FtpClient1->errorText());
        return;
    }
    // carpeta receives the remote folder as the server reports it; downloads use this text, not
    // initialdiredit.
    RemoteDirEdit->setText(carpeta);
    ParseDir(listado);
}

void CopiaFtp::DownloadButClick()
{
    Tdlgbackup::Ejecucion ejecucion(w);
    listadescarga.clear();
    QList<int> filas;
    for (const QModelIndex &i : StringGrid1->selectionModel()->selectedRows())
        filas << i.row();
    // Sorted ascending; downloadnext takes names from the end, so the rows are fetched from the
    // last to the first.
    std::sort(filas.begin(), filas.end());
    for (int fila : filas)
        if (const QTableWidgetItem *item = StringGrid1->item(fila, 0); item && !item->text().isEmpty())
            listadescarga << item->text();
    if (listadescarga.isEmpty())
        return;
    // The downloads and their list go to the zip folder, which a fresh
    // program folder does not have yet.
    if (const QString error = preparacarpeta(w.carpetaexe + QStringLiteral("zip")); !error.isEmpty()) {
        showMessage(error);
        return;
    }
    QFile descargas(w.carpetaexe + QStringLiteral("zip/descargas.txt"));
    // Truncated at each click, so the file names only what this click fetched.
    if (!descargas.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        showMessage(QStringLiteral("No se puede escribir ") + descargas.fileName() + QStringLiteral(": ")
                    + textoerrorsistema(errno));
        return;
    }
    ServerAddress servidor{hostnameedit->text(), ftpport->text(), usernameeditftp->text(), passwordeditftp->text()};
    if (!Tdlgbackup::pedirclave(servidor))
        return;
    // Counts down in downloadnext; the loop stops once every name has been tried.
    descargaspendientes = listadescarga.size();
    QStringList fallidos;
    while (downloadnext(descargas, servidor, fallidos)) {
    }
    descargas.close();
    if (!fallidos.isEmpty())
        uiServices().message(Application::title(),
                             QStringLiteral("No se pudieron descargar:\n") + fallidos.join(QLatin1Char('\n')),
                             MessageIcon::Warning, MessageButton::Ok);
}

// A failed file is reported and the chain goes on with the next one; only a
// file fetched is named in descargas.txt, whose last line the restore opens.
bool CopiaFtp::downloadnext(QFile &descargas, const ServerAddress &servidor, QStringList &fallidos)
{
    // Example: rows 2, 5 and 7 picked give three pending names. The calls take row 7, then 5, then
    // 2, and the fourth call returns false.
    --descargaspendientes;
    if (descargaspendientes < 0)
        return false;
    const QString nombre = listadescarga.at(descargaspendientes);
    // A name from the server is only ever a file name inside the zip folder.
    if (!isBareFileName(nombre)) {
        const QString texto = QStringLiteral("Nombre de archivo no válido: ") + nombre;
        anotarftp(texto);
        fallidos << texto;
        return true;
    }
    // Stored in lower case; restaurarftp lowers the name the same way to find the file.
    const QString local = w.carpetaexe + QStringLiteral("zip/") + nombre.toLower();
    w.Memo1->appendPlainText(QStringLiteral("get ") + nombre + QLatin1Char(' ') + local);
    bool descargado = false;
    {
        RelojArena reloj;
        descargado = FtpClient1->get(servidor, RemoteDirEdit->text(), nombre, local);
    }
    if (!descargado) {
        const QString texto = nombre + QStringLiteral(": ") + FtpClient1->errorText();
        anotarftp(QStringLiteral("Error ") + texto);
        fallidos << texto;
        return true;
    }
    // Flushed at once, so the names already fetched stay on disk even if a later download stops
    // the run.
    descargas.write(nombre.toUtf8() + '\n');
    descargas.flush();
    return true;
}

void CopiaFtp::restaurarftp()
{
    QString nombre;
    QFile descargas(w.carpetaexe + QStringLiteral("zip/descargas.txt"));
    // Only the last non-empty line counts. With the order above that is the lowest row picked that
    // was fetched.
    if (descargas.open(QIODevice::ReadOnly | QIODevice::Text))
        while (!descargas.atEnd()) {
            const QString linea = QString::fromUtf8(descargas.readLine()).trimmed();
            if (!linea.isEmpty())
                nombre = linea;
        }
    // No download recorded: the window is reset and nothing is opened.
    if (nombre.isEmpty()) {
        w.limpiar();
        return;
    }
    if (!isBareFileName(nombre)) {
        showMessage(QStringLiteral("Nombre de archivo no válido: ") + nombre);
        return;
    }
    // Downloads are stored under their name in lower case.
    if (!w.abrirarchivo(w.carpetaexe + QStringLiteral("zip/") + nombre.toLower(), false))
        return;
    // The archive is read into the listing before its files are restored.
    w.leerzip();
    w.restaurararchivo();
}


/*
 * Builds the backup and restore pages for any folder reachable on disk. It copies the finished
 * archive into a chosen destination folder and opens archives found in a source folder for
 * restore. copiaotromedio produces the archive through the window's shared steps and hands it to
 * copiarashell. copiarashell writes the copy under a temporary name and renames it into place. On
 * the restore page the folder tree fills the archive list, and a click or double click on an entry
 * opens the archive and reads its listing.
 */
#include "copiaotromedio.h"

#include "forms/application.h"

#include "copiadisco.h"
#include "dlgbackup_p.h"
#include "common/errorsistema.h"
#include "listadozip.h"
#include "ziparchive.h"

#include "forms/uiservices.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

using namespace copias;

CopiaOtroMedio::CopiaOtroMedio(Tdlgbackup &w)
    : QObject(&w), w(w)
{
    pb4 = w.crearpaginazip(QStringLiteral(" Otro medio "),
                           {QStringLiteral("origenmedio"), QStringLiteral("archivomedio"), QStringLiteral("comentariomedio"),
                            QStringLiteral("clavemedio"), QStringLiteral("seleccionom"), QStringLiteral("pb4")},
                           QStringLiteral("directorio3"), QStringLiteral("fileslist6"), QStringLiteral("Header6"));
    {
        auto *destino = new QGroupBox(QStringLiteral(" Destino "), pb4.extra);
        directorio4 = w.crearcarpetas(QStringLiteral("directorio4"));
        directorio4->setParent(destino);
        unidad2 = w.crearunidades(QStringLiteral("unidad2"), directorio4);
        unidad2->setParent(destino);
        editcible = campo(QStringLiteral("editcible"), destino);
        // The destination field always follows the folder current in the tree; copiaotromedio
        // requires it not to be empty.
        connect(directorio4->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &actual) { editcible->setText(this->w.carpetas->filePath(actual)); });
        auto *f = new QGridLayout(destino);
        f->addWidget(unidad2, 0, 0, 1, 2);
        f->addWidget(directorio4, 1, 0, 1, 2);
        f->addWidget(new QLabel(QStringLiteral("Carpeta destino"), destino), 2, 0);
        f->addWidget(editcible, 2, 1);
        pb4.extra->layout()->addWidget(destino);
    }

    fileslist7 = new ListadoZip(ListadoZip::Tipo::Restaurar, QStringLiteral("fileslist7"));
    fileslist7->header()->setObjectName(QStringLiteral("Header7"));
    auto *otro = new QGroupBox(QStringLiteral(" Origen "));
    directorio5 = w.crearcarpetas(QStringLiteral("directorio5"));
    directorio5->setParent(otro);
    directorio5->setToolTip(QStringLiteral("Seleccione carpeta origen copias de seguridad"));
    unidad3 = w.crearunidades(QStringLiteral("unidad3"), directorio5);
    unidad3->setParent(otro);
    unidad3->setToolTip(QStringLiteral("Seleccione unidad origen copia de seguridad"));
    listaarchivos = new QListWidget(otro);
    listaarchivos->setObjectName(QStringLiteral("listaarchivos"));
    listaarchivos->setToolTip(QStringLiteral("Seleccione archivo copia de seguridad. Haga doble clic "));
    nombrearchivo = campo(QStringLiteral("nombrearchivo"), otro);
    ButtonParcourirSource1 =
        botonNombrado(QStringLiteral("ButtonParcourirSource1"), QStringLiteral("Seleccionar archivo"), otro);
    // Refills the archive list from the folder current in the tree. It runs on every change and
    // once at construction for the tree's starting folder.
    const auto llenarlista = [this](const QModelIndex &actual) {
        listaarchivos->clear();
        listaarchivos->addItems(Tdlgbackup::leercarpeta(this->w.carpetas->filePath(actual) + QLatin1Char('/')));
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
        // The folder tree takes the larger part: its names are the longer ones.
        f->setColumnStretch(0, 3);
        f->setColumnStretch(1, 2);
    }
    // Restored files go by default to the db folder under the program folder.
    pr4 = w.crearpaginarestaurar(QStringLiteral("pr4"), QStringLiteral("restauraren"), &restauraren, fileslist7, otro);
    restauraren->setText(w.carpetaexe + QStringLiteral("db"));
    // The folder tree and the archives beside it take half the page: deep
    // folder names need the room more than the listing's last columns.
    if (auto *grid = qobject_cast<QGridLayout *>(pr4->layout())) {
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }

    connect(ButtonParcourirSource1, &QPushButton::clicked, this, &CopiaOtroMedio::ButtonParcourirSource1Click);
    connect(listaarchivos, &QListWidget::itemDoubleClicked, this, &CopiaOtroMedio::ButtonParcourirSource1Click);
}

// Returns true when the archive is in place. Every failure is logged in Memo1, shown in a message,
// and answered with false.
bool CopiaOtroMedio::copiarashell(const QString &origen, const QString &carpetadestino)
{
    const QFileInfo fuente(origen);
    const QString destino = QDir(carpetadestino).filePath(fuente.fileName());
    const auto fallo = [&](const QString &motivo) {
        const QString texto = QStringLiteral("No se pudo copiar ") + origen + QStringLiteral(" en ") + carpetadestino
                              + QStringLiteral(": ") + motivo;
        w.Memo1->appendPlainText(texto);
        uiServices().message(Application::title(), texto, MessageIcon::Error, MessageButton::Ok);
        return false;
    };
    if (!fuente.isFile())
        return fallo(QStringLiteral("el archivo no existe"));
    if (!QFileInfo(carpetadestino).isDir())
        return fallo(QStringLiteral("la carpeta no existe"));
    // Copying a file onto itself would destroy it, so the same path counts as done with nothing
    // copied.
    if (QFileInfo(destino).absoluteFilePath() == fuente.absoluteFilePath())
        return true;
    // The prompt defaults to No; declining cancels the copy and keeps the existing file.
    if (QFileInfo::exists(destino)
        && !confirm(QStringLiteral("El archivo ") + destino + QStringLiteral(" ya existe. ¿Desea reemplazarlo?"),
                    MessageButton::No)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return false;
    }
    // Copied under a temporary name and renamed into place once complete.
    const QString parcial = QDir(carpetadestino).filePath(QStringLiteral(".") + fuente.fileName() + QStringLiteral(".parcial"));
    // A leftover partial file from an earlier failed copy is cleared first, since QFile::copy does
    // not overwrite.
    QFile::remove(parcial);
    QFile entrada(origen);
    if (!entrada.copy(parcial)) {
        const QString motivo = textoerrorsistema(errno);
        QFile::remove(parcial);
        return fallo(motivo);
    }
    // The rename only happens after a complete copy, so the destination is never left as a partial
    // file. Any failure removes the temporary file.
    if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(destino).constData()) != 0) {
        const QString motivo = textoerrorsistema(errno);
        QFile::remove(parcial);
        return fallo(motivo);
    }
    return true;
}

void CopiaOtroMedio::copiaotromedio()
{
    if (editcible->text().isEmpty()) {
        showMessage(QStringLiteral(" Seleccione carpeta y/o unidad destino "));
        return;
    }
    // Without a selection the prepared archive is copied, and the marks are saved only once the
    // copy succeeds. If preparar fails, the window is still reset and the end is announced.
    if (!pb4.seleccion->isChecked()) {
        if (w.preparar(3)) {
            w.archivozip = w.hzip->zipName();
            if (!copiarashell(w.archivozip, editcible->text()))
                return;
            w.guardarmarcas();
        }
        w.limpiar();
        w.contaravisos();
        showMessage(QStringLiteral(" Proceso finalizado "));
        return;
    }
    w.carpetaorigen = w.disco->pb1.origen->text();
    w.comprimirseleccion();
    // Taken before the cancel check; an empty zip name falls back to the set's name in the zip
    // folder.
    w.archivozip = w.hzip->zipName().isEmpty() ? w.carpetaexe + QStringLiteral("zip/") + w.nombreconjunto : w.hzip->zipName();
    if (w.cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    w.leerzip();
    // The name is cleared after the listing is read and before the copy, which uses the path
    // already saved in archivozip.
    w.hzip->setZipName(QString());
    if (!copiarashell(w.archivozip, editcible->text()))
        return;
    w.guardarmarcas();
    w.contaravisos();
    showMessage(QStringLiteral(" Proceso finalizado "));
    w.limpiar();
}


void CopiaOtroMedio::ButtonParcourirSource1Click()
{
    // Double-clicking an entry in listaarchivos calls this same handler. With no current entry it
    // does nothing.
    Tdlgbackup::Ejecucion ejecucion(w);
    const QListWidgetItem *item = listaarchivos->currentItem();
    if (!item)
        return;
    nombrearchivo->setText(item->text());
    const QString carpeta = w.carpetas->filePath(directorio5->currentIndex());
    // The archive is looked for in the folder current in the source tree; if it cannot be opened,
    // nothing is read.
    if (!w.abrirarchivo(QDir(carpeta).filePath(item->text()), false))
        return;
    w.leerzip();
}


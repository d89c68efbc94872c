/*
 * Runs the floppy page and restoring from a floppy. copiadisco either compresses the selection
 * through the window, or zips a whole folder into a temporary file and spreads it over removable
 * disks with SpannedSet::write. Each next disk is asked for through w.hzipGetNextDisk. Before
 * writing, it checks for a disk, formats an empty one when asked, and confirms the deletion of the
 * files on the disk root. That deletion runs only after the archive was built.
 * ButtonParcourirSourceClick opens an existing archive for the restore page.
 */
#include "copiadisco.h"

#include "forms/application.h"

#include "dlgbackup_p.h"
#include "listadozip.h"
#include "removabledrive.h"
#include "spannedset.h"
#include "ziparchive.h"

#include "forms/uiservices.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace copias;

CopiaDisco::CopiaDisco(Tdlgbackup &w)
    : QObject(&w), w(w)
{
    pb1 = w.crearpaginazip(QStringLiteral(" Disquete "),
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

    FilesList = new ListadoZip(ListadoZip::Tipo::Restaurar, QStringLiteral("FilesList"));
    FilesList->header()->setObjectName(QStringLiteral("Header1"));
    auto *disco = new QGroupBox(QStringLiteral(" Archivo "));
    unidad1 = w.crearunidades(QStringLiteral("unidad1"), nullptr);
    // Created without a parent, then moved into the group box, which owns it from then on.
    unidad1->setParent(disco);
    archivodiscor = campo(QStringLiteral("archivodiscor"), disco);
    Edit14 = campo(QStringLiteral("Edit14"), disco, true);
    ButtonParcourirSource = botonNombrado(QStringLiteral("ButtonParcourirSource"), QStringLiteral("Seleccionar archivo"), disco);
    auto *f = new QFormLayout(disco);
    f->addRow(QStringLiteral("Origen"), unidad1);
    f->addRow(QStringLiteral("Nombre conjunto"), archivodiscor);
    f->addRow(QStringLiteral("Contraseña"), Edit14);
    f->addRow(QString(), ButtonParcourirSource);
    pr1 = w.crearpaginarestaurar(QStringLiteral("pr1"), QStringLiteral("destinordisco"), &destinordisco, FilesList, disco);
    unidad1->setCurrentIndex(0);
    // The default restore destination is the "db" folder beside the program.
    destinordisco->setText(w.carpetaexe + QStringLiteral("db"));

    connect(ButtonParcourirSource, &QPushButton::clicked, this, &CopiaDisco::ButtonParcourirSourceClick);
}

bool CopiaDisco::hayvolumen()
{
    return removableDrive().hasVolume();
}

bool CopiaDisco::discoenunidad()
{
    return removableDrive().hasDisk();
}

bool CopiaDisco::discovacio()
{
    const QString raiz = removableDrive().root();
    // A drive with no root counts as empty. Hidden and system entries count as content, so a disk
    // holding only hidden files is not formatted.
    return raiz.isEmpty()
           || QDir(raiz).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

void CopiaDisco::formatear()
{
    const MessageButton respuesta = uiServices().message(
        QStringLiteral("Formatear"), QStringLiteral("Se va a formatear el disco de la unidad. ¿Desea continuar?"),
        MessageIcon::Question, MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok);
    if (respuesta != MessageButton::Ok) {
        Label45->setText(QStringLiteral("Cancelado por el usuario"));
        return;
    }
    // Only the fixed label text reports a failure. A successful format leaves Label45 unchanged.
    QString error;
    RelojArena reloj;
    if (!removableDrive().format(&error))
        Label45->setText(QStringLiteral("Error en el formateo del disquete"));
}


void CopiaDisco::copiadisco()
{
    const QString terminado =
        QStringLiteral("Ha terminado el proceso de copias de seguridad. Retire el diskette de la unidad A");
    w.carpetaorigen = pb1.origen->text();
    // The selection path writes nothing to the drive here; it compresses through the window and
    // finishes.
    if (pb1.seleccion->isChecked()) {
        w.comprimirseleccion();
        if (w.cancelado) {
            showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
            return;
        }
        w.leerzip();
        w.guardarmarcas();
        w.limpiar();
        w.contaravisos();
        showMessage(terminado);
        return;
    }

    RemovableDrive &unidad = removableDrive();
    if (!hayvolumen()) {
        showMessage(QStringLiteral("No hay ningún disquete en la unidad A"));
        return;
    }
    // Asks again until a disk is present; Cancel ends the run.
    while (!discoenunidad()) {
        if (uiServices().message(Application::title(),
                                 QStringLiteral(" Introduzca un disquete en la unidad A: "), MessageIcon::Information,
                                 MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok)
            != MessageButton::Ok)
            return;
    }
    // Formats only when the box is checked and the disk is empty.
    if (formateardisco->isChecked() && discovacio())
        formatear();
    // Checked again because formatting, or the user, may have taken the disk or volume away.
    if (!discoenunidad() || !hayvolumen()) {
        showMessage(QStringLiteral("No hay ningún disquete en la unidad A"));
        return;
    }

    // Clearing the disk: only the files on the root of the removable disk,
    // and only those the user saw listed; asked now, done once the archive is
    // whole, so that a run that fails before leaves the disk as it was.
    const QString raiz = unidad.root();
    const QStringList nombres = Tdlgbackup::leercarpeta(raiz);
    if (!nombres.isEmpty()) {
        // Shows at most 30 names. With 45 files the user sees 30 names and "(y 15 archivos más)".
        // The default answer is No.
        QStringList lista = nombres.mid(0, 30);
        if (nombres.size() > lista.size())
            lista << QStringLiteral("(y %1 archivos más)").arg(nombres.size() - lista.size());
        if (!confirm(QStringLiteral("Se borrarán estos archivos del disco ") + raiz + QStringLiteral(":\n")
                         + lista.join(QLatin1Char('\n')) + QStringLiteral("\n¿Desea continuar?"),
                     MessageButton::No)) {
            showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
            return;
        }
    }
    const auto borrardisco = [&] {
        if (nombres.isEmpty())
            return;
        w.barra->setMaximum(nombres.size());
        w.barra->setValue(0);
        w.Label4->show();
        QStringList fallidos;
        for (const QString &nombre : nombres) {
            w.Label4->setText(QStringLiteral("Borrando archivos..."));
            // Each name is joined directly to raiz. Files that cannot be removed are collected and
            // logged once the bar is reset.
            if (!QFile::remove(raiz + nombre))
                fallidos << nombre;
            w.barra->setValue(w.barra->value() + 1);
            QCoreApplication::processEvents();
        }
        w.barra->setMaximum(100);
        w.barra->setValue(0);
        for (const QString &nombre : fallidos)
            w.Memo1->appendPlainText(QStringLiteral("No se pudo borrar ") + raiz + nombre);
    };

    w.hzip->password = pb1.clave->text();
    w.hzip->comment = pb1.comentario->text();
    w.Label4->show();
    w.Label4->setText(QStringLiteral("Copiando archivos..."));

    // The archive is made whole in a private folder, then spread over the disks.
    QTemporaryDir temporal;
    if (!temporal.isValid())
        throw ZipError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(temporal.errorString()));
    const QString completo = temporal.filePath(w.nombreconjunto);
    w.hzip->setZipName(completo);
    w.carpetaentera(w.carpetaorigen);
    w.hzip->writeDiskLabels = true;
    // Overwrites hzip's free space for the first disk on every run, whatever value it held before.
    w.hzip->keepFreeOnFirstDisk = 200000;
    try {
        RelojArena reloj;
        w.hzip->zip(true);
        // Runs only after zip returned, so a failed compression leaves the disk's files in place.
        borrardisco();
        w.Label4->setText(QStringLiteral("Copiando archivos..."));
        const QString conjunto = pb1.archivo->text();
        SpannedSet::write(
            completo, w.nombreconjunto, unidad, w.hzip->keepFreeOnFirstDisk, w.hzip->writeDiskLabels,
            [this, &conjunto](int n) { return w.hzipGetNextDisk(n, conjunto); },
            [this](qint64 hecho, qint64 total) {
                // Percent done. For example, 50 of 200 gives 25, and a total of 0 shows 100.
                w.barra->setValue(total > 0 ? static_cast<int>(hecho * 100 / total) : 100);
                QCoreApplication::processEvents();
            });
    } catch (const ZipError &e) {
        // Any other ZipError propagates. A cancel clears hzip's name and the label and ends
        // without a message. Either way the temporary folder is deleted on exit.
        if (!e.cancelled())
            throw;
        w.hzip->setZipName(QString());
        w.Label4->clear();
        return;
    }
    w.leerzip();
    w.guardarmarcas();
    w.limpiar();
    w.contaravisos();
    showMessage(terminado);
}

void CopiaDisco::ButtonParcourirSourceClick()
{
    Tdlgbackup::Ejecucion ejecucion(w);
    const QString raiz = hayvolumen() ? removableDrive().root() : QString();
    // Opens at the disk root when a volume is present, otherwise at the program folder.
    const QString elegido = uiServices().openFileName(QStringLiteral("Abrir"), raiz.isEmpty() ? w.carpetaexe : raiz,
                                                      qtFileFilter(QStringLiteral("Copias de seguridad Zip|*.zip")));
    if (elegido.isEmpty())
        return;
    archivodiscor->setText(elegido);
    // When the archive cannot be opened, the restore list is not read.
    if (!w.abrirarchivo(elegido, true))
        return;
    w.leerzip();
}


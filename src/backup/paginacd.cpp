/*
 * Builds the CD page: a browser on the right (volume combo, folder tree, file list) from which
 * folders and files are dragged into clBox, the list of what goes on the disc, and buttons that
 * drive a CdWriter. A burn or ISO build clears the writer's layout, then prepararcd feeds each
 * clBox row to the writer, which calls back mcdbAddDir, mcdbAddFile and sourceFor for every entry
 * it meets. prepare then sizes the image, and burn or buildImage run while Timer1 polls progress
 * every 500 ms. The writeDone and eraseDone signals stop the timer and restore the controls. The
 * options struct cd, sectores, instantaneas and the "borrando" property are shared between these
 * steps.
 */
#include "paginacd.h"

#include "archivemanifest.h"
#include "cdwriter.h"
#include "databasesnapshots.h"
#include "dialogoscd.h"
#include "iconoscarpetas.h"

#include "forms/uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// Creates a named button; the tooltip is set only when one is given, so bClear has none.
QPushButton *boton(const char *nombre, const QString &texto, const QString &ayuda, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nombre));
    if (!ayuda.isEmpty())
        b->setToolTip(ayuda);
    return b;
}

// Every bar starts at 0 of 100; pcd's range is later replaced by a sector count before a write.
QProgressBar *barra(const char *nombre, QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(QLatin1String(nombre));
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

// "#,##": thousands grouped, nothing for 0.
QString agrupado(qint64 n)
{
    // With the Spanish grouping separator, 1234567 shows as "1.234.567"; a size of 0 leaves the
    // column blank.
    return n == 0 ? QString() : QLocale(QLocale::Spanish, QLocale::Spain).toString(n);
}

// "#,##0.00" of bytes in megabytes.
QString megas(double bytes)
{
    // With a decimal comma, 3145728 bytes shows as "3,00".
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(bytes / 1048576, 'f', 2);
}

// Adds the sizes of every file, hidden and system files included, in all subfolders; folders add
// nothing, and a missing folder yields 0.
qint64 tamanocarpeta(const QString &carpeta)
{
    qint64 total = 0;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The folder a new image is proposed in: the user's documents folder, or
// the home folder on an account that has none.
QString carpetaimagen()
{
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documentos.isEmpty() && QFileInfo(documentos).isDir())
        return documentos;
    return QDir::homePath();
}

} // namespace

// The writer callbacks are set before any widget exists, because they only run during a later
// insertFolder or insertFile.
PaginaCd::PaginaCd(opcionescd &opciones, std::function<void(const QString &)> log, QWidget *parent)
    : QWidget(parent), cd(opciones), anotar(std::move(log))
{
    writer = new CdWriter(this);
    // The proposed image name is offered by bSaveISOClick, and its folder is where bBurnISOClick
    // starts browsing.
    writer->isoFileName = QDir(carpetaimagen()).filePath(QStringLiteral("abc.iso"));
    writer->onAddDir = [this](const QString &n) { return mcdbAddDir(n); };
    writer->onAddFile = [this](const QString &f, const QString &n) { return mcdbAddFile(f, n); };
    writer->sourceFor = [this](const QString &f) {
        // The archive manifest's own file gets an empty source.
        if (QFileInfo(f).fileName() == ArchiveManifest::fileName())
            return QString();
        // Snapshots are created on first use and reset before and after each run, so the damaged
        // list only grows within one run.
        if (!instantaneas)
            instantaneas = std::make_unique<DatabaseSnapshots>();
        // Comparing the damaged count before and after sourceFor shows whether this very file
        // added an entry, so the warning is logged once for that file.
        const qsizetype danadas = instantaneas->damaged().size();
        const QString fuente = instantaneas->sourceFor(f);
        if (instantaneas->damaged().size() > danadas)
            anotar(QStringLiteral(">>> ") + DatabaseSnapshots::damagedWarning(f));
        return fuente;
    };
    connect(writer, &CdWriter::writeDone, this, &PaginaCd::mcdbWriteDone);
    connect(writer, &CdWriter::eraseDone, this, &PaginaCd::mcdbEraseDone);
    connect(writer, &CdWriter::fileSkipped, this, [this](const QString &fichero, const QString &motivo) {
        anotar(QStringLiteral(">>> Aviso: ") + fichero + QLatin1Char(' ') + motivo + QLatin1Char('.'));
    });
    connect(writer, &CdWriter::finalizingTrack, this, [this] { anotar(QStringLiteral(">>> FINALIZANDO PISTA")); });
    // The settings dialog works on the same writer and options; the lambda hands it the live state
    // of the path checkbox.
    settings = new TfrmSettings(*writer, cd, this);
    settings->setWindowFlag(Qt::Window);
    settings->guardarcamino = [this] { return cPathInfo->checkState(); };

    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    lDrive = new QLabel(QStringLiteral("Unidad"), pTop);
    lDrive->setObjectName(QStringLiteral("lDrive"));
    cbDrives = new QComboBox(pTop);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    bCaps = boton("bCaps", QStringLiteral("..."), QStringLiteral("Drive capabilities"), pTop);
    cbSpeed = new QComboBox(pTop);
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    bDisc = boton("bDisc", QStringLiteral("Info Cd"), QStringLiteral("Disc & Session information (Extract file from any session)"), pTop);
    bAdvance = boton("bAdvance", QStringLiteral("Avanzado"), QStringLiteral("Start Burning"), pTop);
    bBurn = boton("bBurn", QStringLiteral("Quemar"), QStringLiteral("Start Burning"), pTop);
    auto *filaTop = new QHBoxLayout(pTop);
    filaTop->setContentsMargins(0, 0, 0, 0);
    filaTop->addWidget(lDrive);
    filaTop->addWidget(cbDrives, 3);
    filaTop->addWidget(bCaps);
    filaTop->addWidget(cbSpeed, 1);
    filaTop->addWidget(bDisc);
    filaTop->addWidget(bAdvance);
    filaTop->addWidget(bBurn);

    pTop2 = new QWidget(this);
    pTop2->setObjectName(QStringLiteral("pTop2"));
    bQErase = boton("bQErase", QStringLiteral("Borrado rapido"), QStringLiteral("Quick Erase"), pTop2);
    bLoad = boton("bLoad", QStringLiteral("Cargar"), QStringLiteral("Load Medium"), pTop2);
    bEject = boton("bEject", QStringLiteral("Expulsar"), QStringLiteral("Eject Medium"), pTop2);
    bReady = boton("bReady", QStringLiteral("Listo"), QStringLiteral("Is Unit Ready ?"), pTop2);
    auto *filaTop2 = new QHBoxLayout(pTop2);
    filaTop2->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {bQErase, bLoad, bEject, bReady})
        filaTop2->addWidget(b);
    bSaveISO = boton("bSaveISO", QStringLiteral("Cons.ISO"), QStringLiteral("Build and Save .ISO Image"), this);
    bBurnISO = boton("bBurnISO", QStringLiteral("Quemar.ISO"), QStringLiteral("Start Burning"), this);
    cPathInfo = new QCheckBox(QStringLiteral("Guardar camino"), this);
    cPathInfo->setObjectName(QStringLiteral("cPathInfo"));
    // In prepararcd, partially checked keeps only the last folder of each path, checked keeps the
    // full path, and unchecked keeps none; partially checked matches the default in opcionescd.
    cPathInfo->setTristate(true);
    cPathInfo->setCheckState(Qt::PartiallyChecked);
    cPathInfo->setToolTip(QStringLiteral("Preserve directory structure"));
    bClear = boton("bClear", QStringLiteral("Borrar"), QString(), this);
    filaTop2->addStretch();
    filaTop2->addWidget(bSaveISO);
    filaTop2->addWidget(bBurnISO);
    filaTop2->addWidget(cPathInfo);
    filaTop2->addWidget(bClear);

    clBox = new QTreeWidget(this);
    clBox->setObjectName(QStringLiteral("clBox"));
    clBox->setColumnCount(3);
    clBox->setHeaderLabels({QStringLiteral("R"), QStringLiteral("Nombre archivo - Carpeta"), QStringLiteral("Tamaño")});
    clBox->setRootIsDecorated(false);
    clBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    clBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    clBox->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    clBox->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    clBox->header()->setStretchLastSection(false);
    clBox->setColumnWidth(0, 23 + 12);
    clBox->setColumnWidth(2, 100);
    // Drops land on the viewport, not on the tree, so the viewport accepts them and eventFilter
    // handles them.
    clBox->setAcceptDrops(true);
    clBox->viewport()->setAcceptDrops(true);
    clBox->viewport()->installEventFilter(this);

    carpetas = new QFileSystemModel(this);
    iconoscarpetas(carpetas);
    // The model lists folders only; the files of the current folder go into lbFiles.
    carpetas->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    carpetas->setRootPath(QStringLiteral("/"));
    DriveCB = new QComboBox(this);
    DriveCB->setObjectName(QStringLiteral("DriveCB"));
    QStringList raices;
    // Only volumes that are valid and ready are offered; the same root mounted twice appears once,
    // and the list is sorted.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            raices << v.rootPath();
    raices.removeDuplicates();
    raices.sort();
    DriveCB->addItems(raices);
    lbDir = new QTreeView(this);
    lbDir->setObjectName(QStringLiteral("lbDir"));
    lbDir->setModel(carpetas);
    // Only the name column stays visible in the folder tree.
    for (int c = 1; c < carpetas->columnCount(); ++c)
        lbDir->hideColumn(c);
    lbDir->setHeaderHidden(true);
    lbDir->setDragEnabled(true);
    lbDir->setDragDropMode(QAbstractItemView::DragOnly);
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbFiles->setDragEnabled(true);
    lbFiles->setDragDropMode(QAbstractItemView::DragOnly);
    // Choosing a volume moves the tree to its root, and that in turn refills lbFiles.
    connect(DriveCB, &QComboBox::currentTextChanged, this, [this](const QString &raiz) {
        lbDir->setCurrentIndex(carpetas->index(raiz));
    });
    // Each change of current folder replaces the file list with that folder's files, hidden and
    // system ones included, sorted by name, so any previous selection is lost.
    connect(lbDir->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        lbFiles->clear();
        const QDir dir(carpetas->filePath(i));
        lbFiles->addItems(dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
    });
    const QString inicio = QDir::homePath();
    // This runs after the connection above, so the home folder's files are listed from the start.
    lbDir->setCurrentIndex(carpetas->index(inicio));

    auto *pbottom = new QWidget(this);
    pbottom->setObjectName(QStringLiteral("pbottom"));
    pcd = barra("pcd", pbottom);
    lSize = new QLabel(QStringLiteral("Tamaño"), pbottom);
    lSize->setObjectName(QStringLiteral("lSize"));
    bAbort = boton("bAbort", QStringLiteral("Parar"), QStringLiteral("Abort write operation"), pbottom);
    bAbort->setStyleSheet(QStringLiteral("color: white; background-color: #c00000;"));
    bAbort->hide();
    pBuf = barra("pBuf", pbottom);
    pBuf->setToolTip(QStringLiteral("Software buffer status"));
    pHBuf = barra("pHBuf", pbottom);
    pHBuf->setToolTip(QStringLiteral("Device buffer status"));
    auto *filaAbajo = new QHBoxLayout(pbottom);
    filaAbajo->setContentsMargins(0, 0, 0, 0);
    filaAbajo->addWidget(new QLabel(QStringLiteral(" CD Progresión : "), pbottom));
    filaAbajo->addWidget(pcd, 3);
    filaAbajo->addWidget(lSize, 1);
    filaAbajo->addWidget(bAbort);
    filaAbajo->addWidget(new QLabel(QStringLiteral("Buffer : "), pbottom));
    filaAbajo->addWidget(pBuf, 1);
    filaAbajo->addWidget(pHBuf, 1);

    auto *navegador = new QGridLayout;
    navegador->addWidget(DriveCB, 0, 0, 1, 2);
    navegador->addWidget(lbDir, 1, 0);
    navegador->addWidget(lbFiles, 1, 1);
    auto *centro = new QHBoxLayout;
    centro->addWidget(clBox, 3);
    centro->addLayout(navegador, 2);
    auto *todo = new QVBoxLayout(this);
    todo->addWidget(pTop);
    todo->addWidget(pTop2);
    todo->addLayout(centro, 1);
    todo->addWidget(pbottom);

    // Timer1 runs only during a burn, an erase or an ISO build and is stopped when they end.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &PaginaCd::Timer1Timer);
    connect(cbDrives, &QComboBox::currentTextChanged, this, &PaginaCd::cbDrivesChange);
    connect(bCaps, &QPushButton::clicked, this, &PaginaCd::bCapsClick);
    connect(bDisc, &QPushButton::clicked, this, &PaginaCd::bDiscClick);
    connect(bAdvance, &QPushButton::clicked, this, &PaginaCd::bAdvanceClick);
    connect(bBurn, &QPushButton::clicked, this, &PaginaCd::bBurnClick);
    connect(bQErase, &QPushButton::clicked, this, &PaginaCd::bQEraseClick);
    connect(bLoad, &QPushButton::clicked, this, &PaginaCd::bLoadClick);
    connect(bEject, &QPushButton::clicked, this, &PaginaCd::bEjectClick);
    connect(bReady, &QPushButton::clicked, this, &PaginaCd::bReadyClick);
    connect(bSaveISO, &QPushButton::clicked, this, &PaginaCd::bSaveISOClick);
    connect(bBurnISO, &QPushButton::clicked, this, &PaginaCd::bBurnISOClick);
    connect(bClear, &QPushButton::clicked, this, &PaginaCd::bClearClick);
    connect(bAbort, &QPushButton::clicked, this, &PaginaCd::bAbortClick);
    // Double-clicking a row deletes the item, which removes it from the list.
    connect(clBox, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { delete item; });
}

PaginaCd::~PaginaCd() = default;

// Drives are added only while the combo is empty, so calling this again keeps the user's choice;
// once the combo is filled, the controls stay enabled even if a later drive scan returns nothing.
// Speeds are read only on the first call.
bool PaginaCd::iniciar()
{
    const QStringList unidades = writer->drives();
    // Without a drive only what works on files stays available: the list,
    // "Cons.ISO" and "Avanzado".
    const bool hayunidad = !unidades.isEmpty() || cbDrives->count() > 0;
    for (QWidget *c : std::initializer_list<QWidget *>{cbDrives, cbSpeed, bCaps, bDisc, bBurn, bQErase, bLoad, bEject,
                                                       bReady, bBurnISO})
        c->setEnabled(hayunidad);
    if (!unidades.isEmpty() && cbDrives->count() == 0) {
        cbDrives->addItems(unidades);
        cbDrives->setCurrentIndex(0);
        cbDrivesChange();
    }
    if (!velocidadesleidas) {
        velocidadesleidas = true;
        cbSpeedDropDown();
    }
    return true;
}

// Pushes the loaded options into the writer and into the page and settings controls; it is meant
// to run after leermcdbini has filled cd.
void PaginaCd::aplicaropciones()
{
    writer->joliet = cd.joliet;
    writer->closeDisc = cd.cerrardisco;
    writer->closeTrack = cd.cerrarpista;
    writer->testWrite = cd.pruebaescritura;
    writer->opc = cd.opc;
    writer->volumeLabel = cd.etiquetavolumen;
    writer->cacheSize = cd.cache;
    writer->bootImage = cd.imagenarranque;
    writer->sessionToImport = cd.sesionimportar;
    cPathInfo->setCheckState(cd.guardarcamino);
    settings->cEject->setChecked(cd.sacardisco);
    settings->cShowFiles->setChecked(cd.verarchivos);
    settings->cImportSession->setChecked(cd.importarsesion);
}

// "Max" gives 0, "16x" gives 16, and text without a leading number also gives 0, the same as Max.
int PaginaCd::leervelocidad(const QString &texto)
{
    if (texto == QLatin1String("Max"))
        return 0;
    return texto.section(QLatin1Char('x'), 0, 0).toInt();
}

// Fills the speed list by setting each speed from the maximum down to 1 and reading back the speed
// the writer reports; repeated answers are skipped. If the writer answers 7 with 6, for example, a
// second "6x" is not added.
void PaginaCd::cbSpeedDropDown()
{
    const int elegido = cbSpeed->currentIndex();
    cbSpeed->clear();
    cbSpeed->addItem(QStringLiteral("Max"));
    const int maximo = writer->maxWriteSpeed();
    for (int i = 0; i < maximo; ++i) {
        writer->setWriteSpeed(maximo - i);
        const QString texto = QStringLiteral("%1x").arg(writer->currentWriteSpeed());
        if (cbSpeed->findText(texto) < 0)
            cbSpeed->addItem(texto);
    }
    // The earlier choice is kept when it is still in the list; otherwise "Max" is chosen. The loop
    // left the writer at speed 1, so the chosen speed is set again.
    cbSpeed->setCurrentIndex(elegido < 0 || elegido >= cbSpeed->count() ? 0 : elegido);
    writer->setWriteSpeed(leervelocidad(cbSpeed->currentText()));
}

void PaginaCd::cbDrivesChange()
{
    writer->selectDrive(cbDrives->currentText());
    cbDrives->setToolTip(cbDrives->currentText());
    lDrive->setText(QStringLiteral("  Drive :"));
    const CdCapabilities c = writer->capabilities();
    // Burning is offered only when the drive can write CD-R, DVD-R or DVD-RAM, which overrides the
    // enabling done in iniciar.
    bBurn->setEnabled(c.writeCdr || c.writeDvdr || c.writeDvdram);
}

// Drags are accepted only from this page's own folder tree and file list, always as a copy. Drag
// and drop events on the viewport are consumed either way, so the tree's own drop handling never
// runs; all other events pass on.
bool PaginaCd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == clBox->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (e->source() == lbDir || e->source() == lbFiles) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            QWidget *origen = qobject_cast<QWidget *>(e->source());
            if (origen == lbDir || origen == lbFiles) {
                clBoxDragDrop(origen);
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaginaCd::anadirentrada(const QString &path, qint64 size, bool folder)
{
    // Folder rows start checked and file rows unchecked; the folder's check is passed to
    // insertFolder in prepararcd, and a file's check is never read.
    auto *item = new QTreeWidgetItem(clBox);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, folder ? Qt::Checked : Qt::Unchecked);
    item->setText(1, path);
    item->setText(2, agrupado(size));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// A folder drop adds the tree's current folder, whatever row was dragged, with a trailing "/" that
// raizmarcas relies on: "/data//" becomes "/data/", and "/" stays "/". Its size comes from a full
// walk at drop time. A file drop adds every selected file, and with "/" as base a file x becomes
// "/x".
void PaginaCd::clBoxDragDrop(QWidget *source)
{
    const QString carpeta = carpetas->filePath(lbDir->currentIndex());
    if (source == lbDir) {
        if (carpeta.isEmpty())
            return;
        QString ruta = carpeta;
        while (ruta.size() > 1 && ruta.endsWith(QLatin1Char('/')))
            ruta.chop(1);
        anadirentrada(ruta == QLatin1String("/") ? ruta : ruta + QLatin1Char('/'), tamanocarpeta(ruta), true);
    } else if (source == lbFiles) {
        QString base = carpeta;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        for (int i = 0; i < lbFiles->count(); ++i)
            if (lbFiles->item(i)->isSelected()) {
                const QString ruta = base + QLatin1Char('/') + lbFiles->item(i)->text();
                anadirentrada(ruta, QFileInfo(ruta).size(), false);
            }
    }
}

// Finds the folder whose archive manifest covers a file: the first folder row, in list order,
// whose path starts the file's path, without its trailing slash ("/data/" gives "/data"), or the
// file's own folder when no row matches. With rows "/data/" and "/data/sub/", a file under sub
// uses "/data".
QString PaginaCd::raizmarcas(const QString &file) const
{
    for (int i = 0; i < clBox->topLevelItemCount(); ++i) {
        const QString ruta = clBox->topLevelItem(i)->text(1);
        if (ruta.endsWith(QLatin1Char('/')) && file.startsWith(ruta))
            return ruta.chopped(1).isEmpty() ? QStringLiteral("/") : ruta.chopped(1);
    }
    return QFileInfo(file).absolutePath();
}

// Called by the writer for each folder; returning false leaves the folder out. "RECYCLED" matches
// in any letter case, and names longer than 127 characters are rejected.
bool PaginaCd::mcdbAddDir(const QString &name)
{
    if (name.toUpper() == QLatin1String("RECYCLED")) {
        anotar(QStringLiteral(">>> SKIPING RECYCLE BIN"));
        return false;
    }
    if (name.size() > 127) {
        anotar(QStringLiteral(">>> NOMBRE DE ARCHIVO NO ES VALIDO(LONGITUD O NOMBRE DE ARCHIVO DEMASIADO LARGO)"));
        anotar(QStringLiteral("     ") + name);
        return false;
    }
    return true;
}

// Called by the writer for each file; a file that cannot be opened for reading is left out, as is
// one whose name is longer than 107 characters.
bool PaginaCd::mcdbAddFile(const QString &fullPath, const QString &longName)
{
    QFile f(fullPath);
    if (!f.open(QIODevice::ReadOnly)) {
        anotar(QStringLiteral(">>> SALTANDO; ARCHIVO EN USO ") + fullPath);
        return false;
    }
    f.close();
    if (longName.size() > 107) {
        anotar(QStringLiteral(">>> SALTANDO; NOMBRE DE ARCHIVO MAYOR DE 107 CARACTERES ") + fullPath);
        return false;
    }
    // The running total is the writer's size so far plus this file; repaint shows it at once,
    // since this runs inside insertFolder without returning to the event loop.
    lSize->setText(megas(double(writer->totalSize() + QFileInfo(fullPath).size())) + QStringLiteral(" MB"));
    lSize->repaint();
    return true;
}

void PaginaCd::limpiarlayout()
{
    writer->discardPrepared();
    writer->clearLayout(65535, 8191);
}

// The session import runs before the emptiness check, so it happens even when the list is empty,
// and a failed import is only logged. Returns false only for an empty list.
bool PaginaCd::prepararcd()
{
    if (cd.sesionimportar != 0) {
        writer->sessionToImport = 0;
        if (!writer->importSession(cd.sesionimportar))
            anotar(QStringLiteral(">>> ") + writer->errorText());
    }
    if (clBox->topLevelItemCount() == 0) {
        showMessage(QStringLiteral("Debe seleccionar al menos un archivo o una carpeta"));
        return false;
    }
    // One manifest per root folder, created on first use and shared by every folder row of this
    // run; it is dropped when prepararcd returns.
    std::map<QString, std::unique_ptr<ArchiveManifest>> marcas;
    const auto cambiado = [&](const QString &file) {
        const QString raiz = raizmarcas(file);
        auto &m = marcas[raiz];
        if (!m)
            m = std::make_unique<ArchiveManifest>(raiz);
        return m->changed(file);
    };
    // Partially checked sets both flags, checked sets only camino, and unchecked sets neither.
    const bool gris = cPathInfo->checkState() == Qt::PartiallyChecked;
    const bool camino = gris || cPathInfo->checkState() == Qt::Checked;
    writer->keepLastFolderOnly = gris;
    for (int i = 0; i < clBox->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = clBox->topLevelItem(i);
        QString ruta = item->text(1);
        // Whether a row is a folder is checked on disk at this moment, not from its trailing
        // slash; a folder loses that slash except for "/". Every entry goes under the disc's root.
        if (QFileInfo(ruta).isDir()) {
            if (ruta.size() > 1 && ruta.endsWith(QLatin1Char('/')))
                ruta.chop(1);
            writer->insertFolder(QStringLiteral("/"), ruta, cd.archivarsolo, camino, item->checkState(0) == Qt::Checked,
                                 QStringLiteral("*.*"), cambiado);
        } else {
            writer->insertFile(QStringLiteral("/"), ruta, camino);
        }
    }
    return true;
}

void PaginaCd::habilitar(bool enabled)
{
    for (QWidget *w : {pTop, pTop2, static_cast<QWidget *>(bSaveISO), static_cast<QWidget *>(DriveCB)})
        w->setEnabled(enabled);
    // Burning an image needs a drive, after a run as before it.
    bBurnISO->setEnabled(enabled && cbDrives->count() > 0);
}

// Events are processed before building the layout so the window repaints first. Clearing the
// layout and the snapshots first starts each run from scratch, and a run where every entry was
// skipped ends quietly.
void PaginaCd::bBurnClick()
{
    pHBuf->setRange(0, 100);
    if (cbSpeed->currentIndex() < 0)
        cbSpeed->setCurrentIndex(0);
    writer->setWriteSpeed(leervelocidad(cbSpeed->currentText()));
    QCoreApplication::processEvents();
    limpiarlayout();
    instantaneas.reset();
    if (!prepararcd())
        return;
    anotar(QStringLiteral(">>> AÑADIR ARCHIVOS/CARPETAS FINALIZADO."));
    QCoreApplication::processEvents();
    if (writer->folderCount() == 0 && writer->fileCount() == 0)
        return;
    if (cd.verarchivos) {
        auto *disposicion = new TfrmDiscLayout(*writer, this);
        disposicion->exec();
    }
    // prepare returns the sector count, or a negative number on failure.
    sectores = writer->prepare(false);
    if (sectores < 0) {
        anotar(QStringLiteral(">>> ") + writer->errorText());
        showMessage(writer->errorText());
        return;
    }
    // The range is at least 1 so the bar never has an empty range. The question shows sectors
    // times 2048 bytes: 102400 sectors shows as "200,00 MB".
    pcd->setRange(0, static_cast<int>(qMax<qint64>(1, sectores)));
    const MessageButton respuesta = uiServices().message(
        QStringLiteral("¿Desea quemar el CD ?"),
        QStringLiteral("Empezando a escribir ") + megas(double(sectores) * 2048) + QStringLiteral(" MB"),
        MessageIcon::Question, MessageButton::Yes | MessageButton::No, MessageButton::Yes);
    if (respuesta != MessageButton::Yes) {
        Timer1->stop();
        writer->discardPrepared();
        return;
    }
    bAbort->show();
    Timer1->start();
    anotar(QStringLiteral(">>> EMPEZANDO QUEMADO DEL CD EN ") + writer->description());
    habilitar(false);
    // The burn continues on its own; its end arrives through writeDone in mcdbWriteDone.
    writer->burn();
}

void PaginaCd::Timer1Timer()
{
    // While the "borrando" property is set and the writer is busy, the bar shows erase percent
    // instead of sectors.
    if (writer->busy() && property("borrando").toBool()) {
        pcd->setRange(0, 100);
        pcd->setValue(writer->eraseProgress());
        return;
    }
    pBuf->setValue(writer->bufferFill());
    lSize->setText(megas(double(writer->bytesWritten())) + QLatin1Char('/') + megas(double(sectores) * 2048)
                   + QStringLiteral(" MB"));
    // Sectors written are bytes divided by 2048, capped at the bar's maximum.
    pcd->setValue(static_cast<int>(qMin<qint64>(pcd->maximum(), writer->bytesWritten() / 2048)));
    const int tamano = writer->deviceBufferSize();
    // Device buffer fill in percent: a size of 1024 with 256 free gives 75; a size of 0 shows 0.
    pHBuf->setValue(tamano > 0 ? (tamano - writer->deviceBufferFree()) * 100 / tamano : 0);
}

// Stops polling, restores the controls and draws a last refresh before reporting. The layout and
// snapshots are cleared whether the write succeeded or not.
void PaginaCd::mcdbWriteDone(const QString &error)
{
    Timer1->stop();
    habilitar(true);
    Timer1Timer();
    if (!error.isEmpty()) {
        anotar(QStringLiteral(">>> GRABACION/QUEMADO DEL CD HECHO CON ERRORES"));
        anotar(QStringLiteral(">>> ") + error);
    } else {
        anotar(QStringLiteral(">>> GRABACION/QUEMADO FINALIZADO CORRECTAMENTE. PUEDE SACAR EL DISCO"));
        if (cd.archivarsolo) {
            // Marked as archived only when the file did not change while the disc was written.
            std::map<QString, std::unique_ptr<ArchiveManifest>> marcas;
            for (const CdNode *n : writer->diskFiles()) {
                // A file is marked only when it still exists with the size and modification time
                // it had when the layout was built.
                const QFileInfo ahora(n->origin);
                if (!ahora.exists() || ahora.size() != n->originSize || ahora.lastModified() != n->modified)
                    continue;
                const QString raiz = raizmarcas(n->origin);
                auto &m = marcas[raiz];
                if (!m)
                    m = std::make_unique<ArchiveManifest>(raiz);
                m->mark(n->origin, n->originSize, n->modified);
            }
            // Each root's manifest is saved separately, and a failed save is logged with its root
            // without stopping the others.
            for (const auto &[raiz, m] : marcas) {
                QString fallo;
                if (!m->save(&fallo))
                    anotar(QStringLiteral(">>> No se pudo guardar la marca de archivo en ") + raiz + QStringLiteral(": ") + fallo);
            }
        }
        if (settings->cEject->isChecked())
            writer->eject();
    }
    limpiarlayout();
    instantaneas.reset();
    QApplication::beep();
    bAbort->hide();
    anotar(QStringLiteral(" "));
}

void PaginaCd::bQEraseClick()
{
    if (!writer->erasable() && writer->mediumType() != 6) {
        showMessage(QStringLiteral("Disco no puede ser borrado"));
        return;
    }
    if (uiServices().message(QStringLiteral("¿Seguro que desea realizar un borrado rapido del disco?"),
                             QStringLiteral("Todos los datos del Cd se perderán"), MessageIcon::Warning,
                             MessageButton::Yes | MessageButton::No, MessageButton::No)
        != MessageButton::Yes)
        return;
    // The "borrando" property makes Timer1 show erase progress; the erase is quick, and its end
    // arrives through eraseDone.
    setProperty("borrando", true);
    Timer1->start();
    writer->setWriteSpeed(leervelocidad(cbSpeed->currentText()));
    writer->erase(true);
}

void PaginaCd::mcdbEraseDone(bool withErrors)
{
    // The drive is tested again after the erase, with the result ignored, and ejected only when
    // the erase had no errors.
    setProperty("borrando", false);
    anotar(withErrors ? QStringLiteral(">>> PROCESO DE BORRADO FINALIZADO CON ERRORES")
                      : QStringLiteral(">>> PROCESO DE BORRADO FINALIZADO"));
    Timer1->stop();
    writer->testUnitReady();
    if (!withErrors && settings->cEject->isChecked())
        writer->eject();
    pcd->setValue(0);
    QApplication::beep();
    anotar(QStringLiteral(" "));
}

void PaginaCd::bSaveISOClick()
{
    const std::optional<QString> nombre =
        uiServices().inputBox(QStringLiteral("Build ISO"), QStringLiteral("Enter ISO File Name to build"), writer->isoFileName);
    // Cancelling the name dialog leaves everything unchanged.
    if (!nombre)
        return;
    Timer1->start();
    limpiarlayout();
    instantaneas.reset();
    if (!prepararcd() || (writer->folderCount() == 0 && writer->fileCount() == 0))
        return;
    anotar(QStringLiteral(">>> ADD FILES/DIRS TO .ISO DONE."));
    QCoreApplication::processEvents();
    anotar(QStringLiteral(">>> START BUILDING .ISO FILE"));
    habilitar(false);
    // true builds the layout for an image file instead of a disc.
    sectores = writer->prepare(true);
    if (sectores < 0) {
        Timer1->stop();
        habilitar(true);
        anotar(QStringLiteral(">>> ") + writer->errorText());
        showMessage(writer->errorText());
        return;
    }
    pcd->setRange(0, static_cast<int>(qMax<qint64>(1, sectores)));
    lSize->setText(megas(double(sectores) * 2048) + QStringLiteral(" MB"));
    // The quick-save option from the settings is passed on to the image build.
    writer->buildImage(*nombre, cd.isorapido);
}

void PaginaCd::bBurnISOClick()
{
    const QString imagen = uiServices().openFileName(
        QStringLiteral("Abrir"), QFileInfo(writer->isoFileName).absolutePath(),
        qtFileFilter(QStringLiteral(".ISO Files (*.iso)|*.ISO|All File (*.*)|*.*")));
    // Nothing happens without a chosen image or a selected drive.
    if (imagen.isEmpty() || writer->drive().isEmpty())
        return;
    pHBuf->setRange(0, 100);
    bAbort->show();
    Timer1->start();
    anotar(QStringLiteral(">>> STARTING BURN .ISO IMAGE ON ") + writer->description());
    habilitar(false);
    limpiarlayout();
    // The sector count is the image size divided by 2048: 734003200 bytes gives 358400 sectors.
    sectores = QFileInfo(imagen).size() / 2048;
    writer->burnImage(imagen);
    pcd->setRange(0, static_cast<int>(qMax<qint64>(1, sectores)));
}

void PaginaCd::bAbortClick()
{
    writer->abort();
    bAbort->hide();
}

void PaginaCd::bReadyClick()
{
    anotar(writer->testUnitReady() ? QStringLiteral(">>> LA UNIDAD ESTA PREPARADA")
                                   : QStringLiteral(">>> LA UNIDAD NO ESTA PREPARADA "));
}

void PaginaCd::bLoadClick()
{
    if (writer->load())
        anotar(QStringLiteral(">>> CARGA DEL MEDIO HECHA "));
}

void PaginaCd::bEjectClick()
{
    anotar(writer->eject() ? QStringLiteral(">>> EXPULSAR MEDIO CORRECTO ")
                           : QStringLiteral(">>> FALLO EN EXPULSAR MEDIO "));
}

void PaginaCd::bDiscClick()
{
    // Both dialogs are modal and owned by the page's window; the session list is filled before it
    // is shown.
    TfrmSessions sesiones(*writer, window());
    sesiones.llenar();
    sesiones.exec();
}

void PaginaCd::bCapsClick()
{
    TForm2 caracteristicas(*writer, window());
    caracteristicas.exec();
}

void PaginaCd::bAdvanceClick()
{
    settings->exec();
}

// Clearing both the list and the writer's layout keeps a later run from reusing entries prepared
// earlier.
void PaginaCd::bClearClick()
{
    clBox->clear();
    limpiarlayout();
}

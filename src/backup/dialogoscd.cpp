/*
 * Dialogs that work on one CdWriter and its tree of CdNode entries. TfrmSettings loads the
 * writer's burn options into its widgets each time it is shown, writes them back to the writer and
 * to an opcionescd on OK, and saves them to an ini file. TfrmDiscLayout and TfrmTree show the
 * writer's tree as a folder tree beside a file grid. The first removes entries; the second
 * extracts files from a session that TfrmSessions imported after listing the disc's sessions.
 * Every tree and grid item carries its CdNode's address in Qt::UserRole, which nodoDe reads back,
 * so the views are rebuilt from the writer after each removal. TForm2 shows the device's
 * capabilities, read-only.
 */
#include "dialogoscd.h"

#include "cdwriter.h"

#include "common/carpetas.h"
#include "common/ficheroini.h"
#include "forms/uiservices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Reads back the CdNode address stored as a quintptr under Qt::UserRole in column 0; a null item
// gives null, so callers can pass currentItem() even with nothing selected.
CdNode *nodoDe(const QTreeWidgetItem *item)
{
    return item ? reinterpret_cast<CdNode *>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Same as above for grid cells, which store the address without a column index.
CdNode *nodoDe(const QTableWidgetItem *item)
{
    return item ? reinterpret_cast<CdNode *>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// The system fixed-pitch font, so that the space-padded numbers and column titles line up.
QFont fijo()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return f;
}

// A grid of one column per entry in anchos, each starting at that width in pixels. Whole rows are
// selected one at a time, and cells can't be edited.
QTableWidget *rejilla(QWidget *parent, const QList<int> &anchos)
{
    auto *t = new QTableWidget(parent);
    t->setObjectName(QStringLiteral("fl"));
    t->setColumnCount(static_cast<int>(anchos.size()));
    for (int i = 0; i < anchos.size(); ++i)
        t->setColumnWidth(i, anchos.at(i));
    t->setFont(fijo());
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->setWordWrap(false);
    return t;
}

// The form's widths, widened where the texts need more room.
void ajustarcolumnas(QTableWidget *t, const QList<int> &anchos)
{
    // Sizing to contents first and then taking the larger width means a column never shrinks below
    // the form's width. For example, a set width of 254 with a name needing 300 ends at 300, while
    // one needing 120 stays at 254.
    t->resizeColumnsToContents();
    for (int i = 0; i < anchos.size(); ++i)
        t->setColumnWidth(i, qMax(anchos.at(i), t->columnWidth(i)));
    t->resizeRowsToContents();
}

QString fechahora(const QDateTime &t)
{
    // "mm-dd-yyy hh:nn:ss" as the original formats it: a three-digit year
    // pattern shows the whole year.
    return t.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss"));
}

// Adds only the folder children of folder, recursively, so the tree never shows files; those
// appear in the grid instead.
void addFolderNodes(QTreeWidgetItem *parent, CdNode &folder)
{
    for (const auto &c : folder.children) {
        if (!c->folder)
            continue;
        auto *item = new QTreeWidgetItem(parent, {c->name});
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c.get())));
        addFolderNodes(item, *c);
    }
}

} // namespace

QString nombremedio(int codigo)
{
    // Twelve names indexed by the medium code reported by the drive.
    static const char *const nombres[] = {"UNKNOWN", "CD-ROM", "CD-R",   "CD-RW",   "DVD-ROM", "DVD-R",
                                          "DVD-RAM", "DVD-RW", "DVD+RW", "DDCD-ROM", "DDCD-R", "DDCD-RW"};
    // Any code below 0 or above 11 falls back to entry 0, "UNKNOWN", so a bad code never indexes
    // past the table.
    return QString::fromLatin1(nombres[codigo >= 0 && codigo < 12 ? codigo : 0]);
}

void AddFolderNodes(QTreeWidget *tree, CdNode &root)
{
    // Rebuilds the whole tree, so any item pointers held from before are gone. The top item,
    // labelled CDROOT, stands for root itself.
    tree->clear();
    auto *raiz = new QTreeWidgetItem(tree, {QStringLiteral("CDROOT")});
    raiz->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&root)));
    addFolderNodes(raiz, root);
    raiz->setExpanded(true);
    // Making the root current lets the file grid show the root's own children.
    tree->setCurrentItem(raiz);
}

// --- TfrmSettings

TfrmSettings::TfrmSettings(CdWriter &writer, opcionescd &opciones, QWidget *parent)
    : QDialog(parent), mcdb(writer), cd(opciones)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Opciones avanzadas"));
    const auto check = [this](const char *nombre, const QString &texto) {
        auto *c = new QCheckBox(texto, this);
        c->setObjectName(QLatin1String(nombre));
        return c;
    };
    // The volume label is limited to 16 characters.
    eVolLabel = new QLineEdit(this);
    eVolLabel->setObjectName(QStringLiteral("eVolLabel"));
    eVolLabel->setMaxLength(16);
    cJoliet = check("cJoliet", QStringLiteral("Sistema de archivos Joliet"));
    cJoliet->setToolTip(QStringLiteral("Long File Name"));
    cCloseDisc = check("cCloseDisc", QStringLiteral("Cerrar disco (Finalizar)"));
    cImportSession = check("cImportSession", QStringLiteral("Importar sessión"));
    // The session number stays disabled until "import session" is ticked, through the toggled
    // connection below.
    eSession = new QLineEdit(QStringLiteral("0"), this);
    eSession->setObjectName(QStringLiteral("eSession"));
    eSession->setEnabled(false);
    eSession->setToolTip(QStringLiteral("Session Number to Import; for Last Session enter -1"));
    cUnderrunProtection = check("cUnderrunProtection", QStringLiteral("Protección Underrun"));
    cTestWrite = check("cTestWrite", QStringLiteral("Prueba de escritura"));
    cEject = check("cEject", QStringLiteral("Sacar disco despúes de escribir/borrar"));
    cOPC = check("cOPC", QStringLiteral("Hacer un OPC"));
    cQuickSaveISO = check("cQuickSaveISO", QStringLiteral("Guardar rapido.ISO"));
    cBootable = check("cBootable", QStringLiteral("Arranque"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cShowFiles = check("cShowFiles", QStringLiteral("Visualizar archivos antes de quemar"));
    cArchiveOnly = check("cArchiveOnly", QStringLiteral("Archivar"));
    // Cache size in whole megabytes from 2 to 64. The writer keeps bytes, and FormShow and
    // Button1Click convert by 1048576.
    sCacheSize = new QSlider(Qt::Horizontal, this);
    sCacheSize->setObjectName(QStringLiteral("sCacheSize"));
    sCacheSize->setRange(2, 64);
    sCacheSize->setTickInterval(4);
    sCacheSize->setTickPosition(QSlider::TicksBelow);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *etiqueta = new QLabel(QStringLiteral("Etiqueta\nvolumen"), this);
    // Three-column grid: the label row, then one checkbox per row spanning all columns, then the
    // session, boot image and cache rows, then the buttons.
    auto *grid = new QGridLayout(this);
    grid->addWidget(etiqueta, 0, 0);
    grid->addWidget(eVolLabel, 0, 1, 1, 2);
    int fila = 1;
    for (QCheckBox *c : {cJoliet, cCloseDisc, cUnderrunProtection, cTestWrite, cEject, cOPC, cQuickSaveISO,
                         cShowFiles, cArchiveOnly})
        grid->addWidget(c, fila++, 0, 1, 3);
    grid->addWidget(cImportSession, fila, 0, 1, 2);
    grid->addWidget(eSession, fila++, 2);
    grid->addWidget(cBootable, fila, 0);
    grid->addWidget(Label2, fila++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Tamaño cache"), this), fila, 0);
    grid->addWidget(sCacheSize, fila, 1);
    grid->addWidget(Label3, fila++, 2);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Button1);
    botones->addWidget(Button2);
    grid->addLayout(botones, fila, 0, 1, 3);

    connect(cImportSession, &QCheckBox::toggled, eSession, &QLineEdit::setEnabled);
    connect(sCacheSize, &QSlider::valueChanged, this, &TfrmSettings::sCacheSizeChange);
    // clicked, unlike toggled, fires only on a user click, so FormShow's setChecked does not open
    // the file chooser.
    connect(cBootable, &QCheckBox::clicked, this, &TfrmSettings::cBootableClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmSettings::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// The widgets are reloaded each time the dialog is shown, so edits left by a cancelled earlier
// showing are discarded.
void TfrmSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSettings::FormShow()
{
    cJoliet->setChecked(mcdb.joliet);
    cCloseDisc->setChecked(mcdb.closeDisc);
    cTestWrite->setChecked(mcdb.testWrite);
    cOPC->setChecked(mcdb.opc);
    cBootable->setChecked(mcdb.bootable);
    cUnderrunProtection->setChecked(mcdb.underrunProtection);
    cQuickSaveISO->setChecked(cd.isorapido);
    cArchiveOnly->setChecked(cd.archivarsolo);
    eVolLabel->setText(mcdb.volumeLabel);
    Label2->setText(mcdb.bootImage);
    eSession->setText(QString::number(mcdb.sessionToImport));
    // Underrun protection can only be changed when the drive reports it.
    cUnderrunProtection->setEnabled(mcdb.capabilities().underrunProtection);
    sCacheSize->setValue(static_cast<int>(mcdb.cacheSize / 1048576));
    // Called by hand because setValue emits no valueChanged when the slider already holds that
    // value, which would leave the label blank.
    sCacheSizeChange(sCacheSize->value());
}

void TfrmSettings::sCacheSizeChange(int value)
{
    // Width 2 pads single digits with a space, so 8 shows as " 8 MB" and lines up with "64 MB".
    Label3->setText(QStringLiteral("%1 MB").arg(value, 2));
}

// Ticking the box asks for a boot image. If the chooser is cancelled (empty name) the box is
// unticked again; unticking keeps the image name already shown.
void TfrmSettings::cBootableClick(bool checked)
{
    if (!checked)
        return;
    const QString elegido = uiServices().openFileName(
        windowTitle(), Label2->text(), qtFileFilter(QStringLiteral("All Image Files|*.IMG;*.IMA;*.BIN|All Files|*.*")));
    if (elegido.isEmpty())
        cBootable->setChecked(false);
    else
        Label2->setText(elegido);
}

void TfrmSettings::Button1Click()
{
    // The session number is checked first: a wrong one changes nothing.
    bool numero = true;
    const QString textoSesion = eSession->text().trimmed();
    // Empty text counts as session 0. Otherwise toInt sets numero to false for text such as "abc",
    // and the method returns before storing anything.
    const int sesion = textoSesion.isEmpty() ? 0 : textoSesion.toInt(&numero);
    if (!numero) {
        showMessage(QStringLiteral("'%1' no es un número válido").arg(eSession->text()));
        return;
    }
    mcdb.joliet = cJoliet->isChecked();
    mcdb.volumeLabel = eVolLabel->text();
    mcdb.closeDisc = cCloseDisc->isChecked();
    mcdb.underrunProtection = cUnderrunProtection->isChecked();
    mcdb.testWrite = cTestWrite->isChecked();
    mcdb.opc = cOPC->isChecked();
    mcdb.cacheSize = qint64(sCacheSize->value()) * 1048576;
    mcdb.bootable = cBootable->isChecked();
    mcdb.bootImage = Label2->text();
    cd.archivarsolo = cArchiveOnly->isChecked();
    // A ticked import with an explicit 0 only warns; the save still goes on, storing session 0.
    if (cImportSession->isChecked() && !textoSesion.isEmpty() && sesion == 0)
        showMessage(QStringLiteral("No puede importarse la sesión"));
    // The session is stored only while import is ticked; otherwise 0 goes to both the options and
    // the writer.
    cd.sesionimportar = cImportSession->isChecked() ? sesion : 0;
    mcdb.sessionToImport = cd.sesionimportar;
    cd.isorapido = cQuickSaveISO->isChecked();
    // accept() only closes the dialog with a positive result; the rest of the method still runs,
    // copying the remaining options and saving them.
    accept();

    cd.importarsesion = cImportSession->isChecked();
    // guardarcamino is an optional callback; when none is set the current option is kept.
    cd.guardarcamino = guardarcamino ? guardarcamino() : cd.guardarcamino;
    cd.cerrarpista = mcdb.closeTrack;
    cd.cerrardisco = mcdb.closeDisc;
    cd.sacardisco = cEject->isChecked();
    cd.joliet = mcdb.joliet;
    cd.arranque = mcdb.bootable;
    cd.pruebaescritura = mcdb.testWrite;
    cd.verarchivos = cShowFiles->isChecked();
    cd.opc = mcdb.opc;
    cd.textosesion = eSession->text();
    cd.imagenarranque = mcdb.bootImage;
    cd.etiquetavolumen = mcdb.volumeLabel;
    // cache gets the size in bytes, not megabytes; for example 8 on the slider stores 8388608.
    cd.cache = static_cast<int>(mcdb.cacheSize);
    // Writes the whole option set to the ini file named by ficheromcdb() and saves it to disk.
    IniFile ini(ficheromcdb());
    escribirmcdbini(ini, cd);
    ini.save();
}

// --- TfrmDiscLayout

TfrmDiscLayout::TfrmDiscLayout(CdWriter &writer, QWidget *parent)
    : QDialog(parent), mcdb(writer)
{
    setObjectName(QStringLiteral("frmDiscLayout"));
    setWindowTitle(QStringLiteral("Eliminar archivos o carpetas"));
    // The dialog deletes itself when closed, so whoever opens it must not use the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    tvDir = new QTreeWidget(this);
    tvDir->setObjectName(QStringLiteral("tvDir"));
    tvDir->setHeaderHidden(true);
    // With ActionsContextMenu the actions added below also form the right-click menu of each view.
    tvDir->setContextMenuPolicy(Qt::ActionsContextMenu);
    fl = rejilla(this, {254, 71, 141});
    fl->setToolTip(QStringLiteral("Double click on a file name to extract"));
    fl->setContextMenuPolicy(Qt::ActionsContextMenu);
    bClose = new QPushButton(QStringLiteral("Cerrar"), this);
    bClose->setObjectName(QStringLiteral("bClose"));

    auto *borrarArbol = new QAction(QStringLiteral("Borrar"), tvDir);
    borrarArbol->setShortcut(Qt::Key_Delete);
    // WidgetShortcut makes Delete and F5 act only on the view that has focus, so the same key
    // removes a folder in the tree and a file in the grid.
    borrarArbol->setShortcutContext(Qt::WidgetShortcut);
    auto *refrescar = new QAction(QStringLiteral("Refrescar"), tvDir);
    refrescar->setShortcut(Qt::Key_F5);
    refrescar->setShortcutContext(Qt::WidgetShortcut);
    tvDir->addActions({borrarArbol, refrescar});
    auto *borrarFila = new QAction(QStringLiteral("Borrar"), fl);
    borrarFila->setShortcut(Qt::Key_Delete);
    borrarFila->setShortcutContext(Qt::WidgetShortcut);
    auto *refresca = new QAction(QStringLiteral("Refresca"), fl);
    refresca->setShortcut(Qt::Key_F5);
    refresca->setShortcutContext(Qt::WidgetShortcut);
    fl->addActions({borrarFila, refresca});
    connect(borrarArbol, &QAction::triggered, this, &TfrmDiscLayout::Delete1Click);
    connect(refrescar, &QAction::triggered, this, &TfrmDiscLayout::Refresh1Click);
    connect(borrarFila, &QAction::triggered, this, &TfrmDiscLayout::MenuItem1Click);
    connect(refresca, &QAction::triggered, this, &TfrmDiscLayout::Refresh1Click);
    connect(tvDir, &QTreeWidget::itemSelectionChanged, this, &TfrmDiscLayout::tvdirClick);
    connect(bClose, &QPushButton::clicked, this, &QDialog::close);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(tvDir, 1);
    arriba->addWidget(fl, 2);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba, 1);
    auto *abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(bClose);
    todo->addLayout(abajo);
    resize(720, 420);
    // Fills both views from the writer's current tree as the dialog opens.
    Refresh1Click();
}

void TfrmDiscLayout::Refresh1Click()
{
    AddFolderNodes(tvDir, mcdb.root());
    tvdirClick();
}

void TfrmDiscLayout::tvdirClick()
{
    // clearContents keeps the header, and the labels are set again on each refresh.
    fl->clearContents();
    fl->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre archivo"), QStringLiteral("Tamaño   "), QStringLiteral("   Fehca & Hora ")});
    const CdNode *carpeta = nodoDe(tvDir->currentItem());
    if (!carpeta) {
        // With no folder selected, the grid keeps one empty row rather than none.
        fl->setRowCount(1);
        return;
    }
    fl->setRowCount(static_cast<int>(carpeta->children.size()));
    int fila = 0;
    for (const auto &c : carpeta->children) {
        auto *nombre = new QTableWidgetItem(c->name);
        nombre->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c.get())));
        fl->setItem(fila, 0, nombre);
        // Folders show " < DIR > " in the size column; file sizes are right-aligned in 9
        // characters and only files get a date.
        fl->setItem(fila, 1, new QTableWidgetItem(c->folder ? QStringLiteral(" < DIR > ")
                                                            : QStringLiteral("%1").arg(c->size, 9)));
        if (!c->folder)
            fl->setItem(fila, 2, new QTableWidgetItem(fechahora(c->modified)));
        ++fila;
    }
    if (fila == 0)
        fl->setRowCount(1);
    ajustarcolumnas(fl, {254, 71, 141});
}

// Grid deletion handles files only. A folder row is refused with a message, leaving folders to the
// tree's Delete.
void TfrmDiscLayout::MenuItem1Click()
{
    CdNode *n = nodoDe(fl->item(fl->currentRow(), 0));
    if (!n)
        return;
    if (n->folder) {
        showMessage(QStringLiteral("No puede eliminar el directorio, ") + n->name
                    + QStringLiteral(" es un directorio, utilice el arbol para borrarlo"));
        return;
    }
    // After the node is removed only the grid is rebuilt; the tree holds folders alone, so it is
    // unchanged by a file removal.
    mcdb.removeNode(n);
    tvdirClick();
}

void TfrmDiscLayout::Delete1Click()
{
    CdNode *n = nodoDe(tvDir->currentItem());
    // The root has no parent, so the CDROOT item can never be removed.
    if (!n || !n->parent)
        return;
    mcdb.removeNode(n);
    // A folder removal rebuilds both the tree and the grid, dropping every item that pointed into
    // the removed branch.
    Refresh1Click();
}

// --- TfrmSessions

TfrmSessions::TfrmSessions(CdWriter &writer, QWidget *parent)
    : QDialog(parent), mcdb(writer)
{
    setObjectName(QStringLiteral("frmSessions"));
    setWindowTitle(QStringLiteral("Disco & Información de sesión..."));
    lMedium = new QLabel(this);
    lMedium->setObjectName(QStringLiteral("lMedium"));
    lDiscSize = new QLabel(this);
    lDiscSize->setObjectName(QStringLiteral("lDiscSize"));
    lUsedSpace = new QLabel(this);
    lUsedSpace->setObjectName(QStringLiteral("lUsedSpace"));
    lb = new QListWidget(this);
    lb->setObjectName(QStringLiteral("lb"));
    lb->setFont(fijo());
    SpeedButton1 = new QPushButton(QStringLiteral("Ver archivos"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    auto *datos = new QFormLayout;
    datos->addRow(QStringLiteral("Medio  :"), lMedium);
    datos->addRow(QStringLiteral("Tamaño disco :"), lDiscSize);
    datos->addRow(QStringLiteral("Espacio usado"), lUsedSpace);
    auto *cabecera = new QHBoxLayout;
    auto *titulos = new QLabel(QStringLiteral(" Numero     Inicio     Tamaño"), this);
    titulos->setFont(fijo());
    cabecera->addWidget(titulos, 1);
    cabecera->addWidget(SpeedButton1);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(datos);
    todo->addLayout(cabecera);
    todo->addWidget(lb, 1);
    resize(420, 320);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmSessions::SpeedButton1Click);
    // A single click on a session row already imports it and opens the file tree; a double click
    // closes the dialog with accept.
    connect(lb, &QListWidget::itemClicked, this, &TfrmSessions::SpeedButton1Click);
    connect(lb, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TfrmSessions::llenar()
{
    lb->clear();
    const CdDiscInfo info = mcdb.discInfo();
    if (!info.valid) {
        lb->addItem(QStringLiteral("Error obteniendo información"));
        return;
    }
    // Converts a logical block address into minutes:seconds:frames at 75 frames a second (4500 a
    // minute), after adding the 150-frame offset. For example, LBA 0 gives total 150, which shows
    // as 00:02:00.
    const auto msf = [](int lba) {
        const int total = lba + 150;
        return QStringLiteral("%1:%2:%3")
            .arg(total / 4500, 2, 10, QLatin1Char('0'))
            .arg(total / 75 % 60, 2, 10, QLatin1Char('0'))
            .arg(total % 75, 2, 10, QLatin1Char('0'));
    };
    for (const CdSession &s : info.sessions) {
        const QString numero = QStringLiteral("%1").arg(s.number, 3, 10, QLatin1Char('0'));
        if (s.blocks > 0) {
            // Blocks of 2048 bytes rounded to whole megabytes, but never below 1. For example, 100
            // blocks are 204800 bytes, about 0.2 MB, which rounds to 0 and so shows as 1 MB.
            const qint64 mb = qMax<qint64>(1, std::llround(double(s.blocks) * 2048 / 1048576));
            lb->addItem(QStringLiteral("  ") + numero + QStringLiteral("      ") + msf(s.startLba) + QStringLiteral("  ")
                        + QStringLiteral("%1").arg(mb, 4) + QStringLiteral(" MB"));
        } else {
            lb->addItem(QStringLiteral("  ") + numero + QStringLiteral("      ") + msf(s.startLba)
                        + QStringLiteral("  ???? MB"));
        }
    }
    const QString inicio = info.leadoutLba >= 0 ? msf(info.leadoutLba) : QStringLiteral("00:00:00");
    // The last row is the free space. Integer division truncates here, so under 1 MB free shows 0,
    // unlike the rounded session rows.
    lb->addItem(QStringLiteral(" Free      ") + inicio + QStringLiteral("  ")
                + QStringLiteral("%1").arg(info.freeSectors * 2048 / 1048576, 4) + QStringLiteral(" MB"));
    lMedium->setText(nombremedio(info.mediumType));
    lDiscSize->setText(QString::number(double(info.capacitySectors) * 2048 / 1048576, 'f', 2) + QStringLiteral(" MB"));
    lUsedSpace->setText(QString::number(double(info.usedSectors) * 2048 / 1048576, 'f', 2) + QStringLiteral(" MB"));
}

void TfrmSessions::SpeedButton1Click()
{
    // Row n of the list stands for session n+1 in the order the disc reported them.
    const int fila = lb->currentRow();
    if (fila < 0) {
        showMessage(QStringLiteral("Seleccione una sesión de la lista"));
        return;
    }
    // Nothing happens for the final Free row, or when the list holds one row only (the Free row
    // alone, or the error line).
    if (lb->count() < 2 || fila == lb->count() - 1)
        return;
    // The writer's current layout is cleared before the chosen session is imported into it. A
    // failed import shows the writer's error text and opens nothing.
    mcdb.clearLayout();
    if (!mcdb.importSession(fila + 1)) {
        showMessage(mcdb.errorText());
        return;
    }
    // The tree dialog runs modally over the sessions list and builds its views from the imported
    // session.
    TfrmTree arbol(mcdb, this);
    arbol.exec();
}

// --- TfrmTree

TfrmTree::TfrmTree(CdWriter &writer, QWidget *parent)
    : QDialog(parent), mcdb(writer)
{
    setObjectName(QStringLiteral("frmTree"));
    setWindowTitle(QStringLiteral("Archivos y carpetas. Ver y extraer. (Doble Clic para extraer)"));
    tvDir = new QTreeWidget(this);
    tvDir->setObjectName(QStringLiteral("tvDir"));
    tvDir->setHeaderHidden(true);
    fl = rejilla(this, {361, 71});
    // A flat, left-aligned button serves as a status line. Clicking it extracts every file of the
    // current folder.
    Msg = new QPushButton(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    Msg->setFlat(true);
    Msg->setStyleSheet(QStringLiteral("text-align: left"));
    // Folder used by the extract-all button, under the user's home directory.
    carpetaextraccion = QDir::homePath() + QStringLiteral("/tttt/");
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(tvDir, 1);
    arriba->addWidget(fl, 2);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba, 1);
    todo->addWidget(Msg);
    resize(720, 420);
    connect(tvDir, &QTreeWidget::itemSelectionChanged, this, &TfrmTree::tvdirClick);
    connect(fl, &QTableWidget::cellDoubleClicked, this, &TfrmTree::Extract1Click);
    connect(Msg, &QPushButton::clicked, this, &TfrmTree::MsgClick);
    AddFolderNodes(tvDir, mcdb.root());
    tvdirClick();
}

void TfrmTree::tvdirClick()
{
    fl->clearContents();
    fl->setHorizontalHeaderLabels({QStringLiteral("Archivo  "), QStringLiteral("Tamaño   ")});
    const CdNode *carpeta = nodoDe(tvDir->currentItem());
    const int filas = carpeta ? static_cast<int>(carpeta->children.size()) : 0;
    // Always at least one row, so an empty or unselected folder shows one blank row.
    fl->setRowCount(qMax(1, filas));
    for (int fila = 0; fila < filas; ++fila) {
        const CdNode *c = carpeta->children.at(static_cast<size_t>(fila)).get();
        // Each name is prefixed with its 1-based position padded to two characters, for example "
        // 3 report.txt".
        auto *nombre = new QTableWidgetItem(QStringLiteral("%1 ").arg(fila + 1, 2) + c->name);
        nombre->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
        fl->setItem(fila, 0, nombre);
        fl->setItem(fila, 1, new QTableWidgetItem(c->folder ? QStringLiteral(" < DIR > ")
                                                            : QStringLiteral("%1").arg(c->size, 9)));
    }
    ajustarcolumnas(fl, {361, 71});
}

void TfrmTree::Extract1Click()
{
    // Reached by a double click on any cell; the node is read from column 0 of the current row.
    const CdNode *n = nodoDe(fl->item(fl->currentRow(), 0));
    if (!n)
        return;
    if (n->folder) {
        showMessage(QStringLiteral("No puede extraerse un directorio, ") + n->name + QStringLiteral(" es un directorio"));
        return;
    }
    // The proposed destination is the bare file name. Cancelling (no value) or clearing the text
    // leaves without extracting.
    const std::optional<QString> destino =
        uiServices().inputBox(QStringLiteral("Extraer archivo"), QStringLiteral("Introduzca nombre y destino"), n->name);
    if (!destino || destino->isEmpty())
        return;
    if (!mcdb.extract(*n, *destino))
        showMessage(mcdb.errorText());
}

void TfrmTree::MsgClick()
{
    // preparacarpeta returns an empty text on success. Any other text is shown and nothing is
    // extracted.
    if (const QString error = preparacarpeta(carpetaextraccion); !error.isEmpty()) {
        showMessage(error);
        return;
    }
    // Only file rows of the current folder are extracted, without descending into subfolders. The
    // first failure stops the loop, leaving the files already extracted in place.
    for (int fila = 0; fila < fl->rowCount(); ++fila) {
        const CdNode *n = nodoDe(fl->item(fila, 0));
        if (!n || n->folder)
            continue;
        Msg->setText(QStringLiteral("Extrayendo ") + n->name);
        // repaint draws the status text at once, since the loop keeps the event loop from running
        // until it ends.
        Msg->repaint();
        if (!mcdb.extract(*n, carpetaextraccion + n->name)) {
            showMessage(mcdb.errorText());
            return;
        }
    }
}

// --- TForm2

TForm2::TForm2(CdWriter &writer, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Caracteristicas dispositivo"));
    const CdCapabilities c = writer.capabilities();
    Label1 = new QLabel(QStringLiteral("  ") + writer.description(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto *panel = new QGroupBox(this);
    // Disabling the group box makes all the capability boxes read-only while still showing their
    // ticks.
    panel->setEnabled(false);
    auto *columnas = new QGridLayout(panel);
    const QList<QPair<QString, bool>> lista = {
        {QStringLiteral("Lee CDR"), c.readCdr},          {QStringLiteral("Lee CDRW"), c.readCdrw},
        {QStringLiteral("Lee DVD"), c.readDvd},          {QStringLiteral("Lee DVDR"), c.readDvdr},
        {QStringLiteral("Lee DVD-RAM"), c.readDvdram},   {QStringLiteral("Escribe CDR"), c.writeCdr},
        {QStringLiteral("Escribe CDRW"), c.writeCdrw},   {QStringLiteral("Escribe DVDR"), c.writeDvdr},
        {QStringLiteral("Escribe DVD-RAM"), c.writeDvdram}, {QStringLiteral("Test de grabación"), c.testWrite},
        {QStringLiteral("Protección underrun"), c.underrunProtection}};
    for (int i = 0; i < lista.size(); ++i) {
        auto *caja = new QCheckBox(lista.at(i).first, panel);
        caja->setChecked(lista.at(i).second);
        capacidades << caja;
        // Six boxes to a column: entry i goes to row i % 6 and column i / 6, so the eleven entries
        // fill six rows of column 0 and five of column 1.
        columnas->addWidget(caja, i % 6, i / 6);
    }
    Label2 = new QLabel(QStringLiteral("Veloc.Max Escritura: %1x").arg(c.maxWriteSpeed), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("Veloc.Max Lectura  : %1x").arg(c.maxReadSpeed), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    auto *cerrar = new QPushButton(QStringLiteral("Close"), this);
    cerrar->setObjectName(QStringLiteral("Button1"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    auto *todo = new QVBoxLayout(this);
    todo->addWidget(Label1);
    todo->addWidget(panel);
    todo->addWidget(Label2);
    todo->addWidget(Label3);
    auto *abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(cerrar);
    todo->addLayout(abajo);
}

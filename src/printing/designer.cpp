// The run-time report designer's window.
#include "printing/designer.h"

#include "printing/designercanvas.h"
#include "printing/designerdatasets.h"
#include "printing/designerproperties.h"
#include "printing/previewwindow.h"
#include "printing/reportfile.h"
#include "printing/reportfilerunner.h"
#include "forms/uiservices.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDrag>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

static void initDesignerResources()
{
    Q_INIT_RESOURCE(designer);
}

namespace {

const QString caption = QStringLiteral("Diseñador de informes");
const QString fileFilter = QStringLiteral("Informes (*.qr2 *.QR2)");

} // namespace

// The document is created first because the canvas, properties and datasets panels are all built
// over it; data may be null, and only preview() checks for that.
ReportDesigner::ReportDesigner(ReportFileRunner *data, QWidget *parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_doc(new DesignerDocument(this))
    , m_canvas(new DesignerCanvas(m_doc))
    , m_properties(new DesignerProperties(m_doc))
    , m_dataSets(new DesignerDataSets(m_doc, data))
{
    initDesignerResources();
    setObjectName(QStringLiteral("disenador"));
    // Closing only hides the window, so exec() can still return m_result and the caller keeps
    // ownership of the designer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("desplazamiento"));
    // The scroll area takes the canvas; the canvas resizes itself to its size hint whenever the
    // scale or the document changes, and the scroll bars follow.
    m_scroll->setWidget(m_canvas);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);
    m_canvas->resize(m_canvas->sizeHint());

    // Errors from both panels go through tell(), so a replaced onError receives them as well as
    // the designer's own.
    auto errors = [this](const QString &m) { tell(m); };
    m_properties->onError = errors;
    m_dataSets->onError = errors;
    // The properties panel asks for dataset and field names only when it needs them, so it always
    // sees the current list of the datasets panel.
    m_properties->dataSetNames = [this] { return m_dataSets->dataSetNames(); };
    m_properties->fieldNames = [this](const QString &set) { return m_dataSets->fieldNames(set); };

    // createActions() must run before anything calls updateActions(), which looks actions up by
    // name with operator[], and it also builds m_zoomBox, which applyZoom() needs.
    createActions();
    createDocks();
    // The status label must exist before the first updateActions(), which newReport() below
    // triggers.
    m_status = new QLabel;
    statusBar()->addWidget(m_status, 1);

    // Every document change refreshes the enabled actions and the title's " *" mark.
    connect(m_doc, &DesignerDocument::changed, this, [this] {
        updateActions();
        updateTitle();
    });
    connect(m_canvas, &DesignerCanvas::selectionChanged, this, &ReportDesigner::selectionChanged);
    // Whole, status bar included, on a 768-pixel screen.
    resize(1180, 690);
    // Starts with an empty report, so the window never shows without a document.
    newReport();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::setZoom(double factor)
{
    // A factor that is not among the box's entries leaves the current entry unchanged, and
    // applyZoom() then reapplies that entry.
    const int i = m_zoomBox->findData(factor);
    if (i >= 0)
        m_zoomBox->setCurrentIndex(i);
    applyZoom();
}

// The canvas drawn at the chosen zoom: a factor of the real size, or the
// scale at which the page's width, or the whole report, fits the view.
void ReportDesigner::applyZoom()
{
    // Zero or negative entries are the fit modes; a positive one multiplies the screen's real
    // millimetre size, e.g. 96 dpi gives 96 / 25.4 = 3.78 pixels per mm, so 1.5 gives about 5.67.
    const double factor = m_zoomBox->currentData().toDouble();
    const double real = m_canvas->logicalDpiX() / 25.4;
    double scale = factor * real;
    if (factor <= 0) {
        const Report &r = m_doc->report();
        QSize room = m_scroll->viewport()->size();
        // Room for the vertical scroll bar a taller drawing brings.
        if (!m_scroll->verticalScrollBar()->isVisible())
            room.rwidth() -= m_scroll->verticalScrollBar()->sizeHint().width();
        // The canvas's own margins and band captions do not grow with the zoom.
        const QSize fixed = m_canvas->sizeHint() - QSize(int(r.page.contentRect().width() * m_canvas->scale()), 0);
        double bandsMm = 0;
        for (const Band &b : r.bands)
            bandsMm += b.height;
        // Fit to width, e.g. a 1000-pixel viewport with a hidden 17-pixel scroll bar and a
        // 20-pixel fixed part over 190 mm of content: (983 - 20) / 190 ≈ 5.07 pixels per mm.
        scale = (room.width() - fixed.width()) / r.page.contentRect().width();
        // Only the whole-report mode (0) also fits the height; an empty report (no band height)
        // keeps the width fit.
        if (factor == 0 && bandsMm > 0) {
            // The canvas height less the scaled band bodies leaves the caption strips, gaps and
            // paddings, which do not scale.
            const int captions = m_canvas->sizeHint().height() - int(bandsMm * m_canvas->scale());
            scale = std::min(scale, (room.height() - captions) / bandsMm);
        }
    }
    // setScale() clamps the result, so a tiny viewport or a huge report still gets a usable scale.
    m_canvas->setScale(scale);
}

void ReportDesigner::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Only the fit modes depend on the window size; a fixed factor is left alone. m_zoomBox is
    // null until createActions() builds it.
    if (m_zoomBox && m_zoomBox->currentData().toDouble() <= 0)
        applyZoom();
}

QAction *ReportDesigner::action(const QString &name) const
{
    return m_actions.value(name);
}

// --- actions -------------------------------------------------------------------

void ReportDesigner::newReport(const QString &proposedName)
{
    // The file name is cleared, so the next Save asks for a name.
    m_doc->newReport();
    m_fileName.clear();
    m_proposedName = proposedName;
    m_canvas->clearSelection();
    updateTitle();
    updateActions();
}

bool ReportDesigner::openFile(const QString &fileName)
{
    try {
        // The report is read into a local first, so on a read error the document and the current
        // file name stay as they were.
        const Report r = loadReportFile(fileName);
        m_doc->setReport(r);
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    m_canvas->clearSelection();
    updateTitle();
    updateActions();
    return true;
}

bool ReportDesigner::save()
{
    // A new report has no file name yet, and the empty argument makes saveAs() ask for one.
    if (m_fileName.isEmpty())
        return saveAs();
    return saveAs(m_fileName);
}

bool ReportDesigner::saveAs(const QString &fileName)
{
    QString target = fileName;
    if (target.isEmpty()) {
        // The dialog proposes the current file, or for a new report the proposed name (or
        // "Nuevo.qr2") inside the save folder.
        const QString proposed = !m_fileName.isEmpty() ? m_fileName
            : QDir(m_saveFolder).filePath(m_proposedName.isEmpty() ? QStringLiteral("Nuevo.qr2") : m_proposedName);
        target = uiServices().saveFileName(QStringLiteral("Guardar informe"), proposed, fileFilter);
        if (target.isEmpty())
            return false;
    }
    // A name without an extension gets ".qr2", e.g. "ventas" becomes "ventas.qr2"; one with any
    // extension is kept as given.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".qr2");
    try {
        saveReportFile(m_doc->report(), target);
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
    m_fileName = QFileInfo(target).absoluteFilePath();
    m_doc->setModified(false);
    // Recorded for exec()'s caller: the last file saved wins.
    m_result.saved = true;
    m_result.fileName = m_fileName;
    updateTitle();
    emit saved(m_fileName);
    return true;
}

PreviewWindow *ReportDesigner::preview()
{
    if (!m_data) {
        tell(QStringLiteral("No hay datos para la vista previa"));
        return nullptr;
    }
    // While the report loads, parameter prompts are redirected to the designer's input boxes; the
    // previous handler is put back on both the error and the success path.
    auto previous = m_data->askParameters;
    m_data->askParameters = [this](QVector<ReportParameter> &p) { askParameters(p); };
    PreviewWindow *window = nullptr;
    try {
        // The runner is given the bare file name, or an empty one for an unsaved report.
        m_data->loadReport(m_doc->report(), m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).fileName());
        window = m_data->preview(this);
    } catch (const ReportError &e) {
        m_data->askParameters = previous;
        m_data->unload();
        tell(e.message());
        return nullptr;
    }
    m_data->askParameters = previous;
    // The runner is unloaded once the preview window is built, so it holds no report between
    // previews.
    m_data->unload();
    return window;
}

void ReportDesigner::askParameters(QVector<ReportParameter> &parameters)
{
    for (ReportParameter &p : parameters) {
        // The prompt shows the parameter's caption, or its name when the caption is empty; a
        // cancelled box leaves the parameter's value as it was.
        const auto value = uiServices().inputBox(caption, p.caption.isEmpty() ? p.name : p.caption, p.value);
        if (value)
            p.value = *value;
    }
}

void ReportDesigner::showHelp()
{
    // Without a configured help file the page is written to the temporary folder.
    const QString file =
        m_helpFile.isEmpty() ? QDir::temp().filePath(QStringLiteral("ayudadisenador.html")) : m_helpFile;
    const QString error = openDesignerHelp(file);
    if (!error.isEmpty())
        tell(error);
}

QString designerHelpFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("ayudadisenador.html"));
}

QString openDesignerHelp(const QString &file)
{
    initDesignerResources();
    QFile source(QStringLiteral(":/printing/ayudadisenador.html"));
    // The page is rewritten when it is missing or its size differs from the embedded one; a
    // same-sized edited copy is kept.
    if (!QFileInfo::exists(file) || QFileInfo(file).size() != source.size()) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(file);
        if (!source.copy(file))
            return QStringLiteral("No se puede escribir la ayuda del diseñador en \"%1\"").arg(file);
        // Gives the owner write permission, so that a later out-of-date check can remove and
        // replace the copy.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (!uiServices().shellOpen(file))
        return QStringLiteral("No se puede abrir la ayuda del diseñador: ") + file;
    return {};
}

bool ReportDesigner::maySave()
{
    if (!m_doc->isModified())
        return true;
    // Yes is the default button.
    const MessageButton answer = uiServices().message(
        caption, QStringLiteral("El informe ha cambiado. ¿ Desea guardar los cambios ?"), MessageIcon::Question,
        MessageButton::Yes | MessageButton::No | MessageButton::Cancel, MessageButton::Yes);
    if (answer == MessageButton::Cancel)
        return false;
    // Yes returns save()'s result, so a cancelled or failed save also cancels whatever asked (new,
    // open or close).
    if (answer == MessageButton::Yes)
        return save();
    return true;
}

DesignerResult ReportDesigner::exec()
{
    // The result is reset, so each run reports only its own saves.
    m_result = DesignerResult();
    setWindowModality(Qt::ApplicationModal);
    showMaximized();
    QEventLoop loop;
    m_loop = &loop;
    // Blocks here until closeEvent() quits the loop; m_loop is null outside exec(), and closing
    // then only hides the window.
    loop.exec();
    m_loop = nullptr;
    return m_result;
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    // A drag whose button was never released runs a loop of its own inside
    // exec()'s and takes every mouse and key event: it ends here, so that
    // the question below can be answered and exec() can return.
    QDrag::cancel();
    if (!maySave()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_loop)
        m_loop->quit();
}

void ReportDesigner::tell(const QString &message)
{
    // With no onError set, errors show as a warning message box.
    if (onError)
        onError(message);
    else
        uiServices().message(caption, message, MessageIcon::Warning, MessageButton::Ok);
}

// --- bands ------------------------------------------------------------------------

void ReportDesigner::addBand(BandType type)
{
    // currentBand() is -1 when no band is selected; that value is passed to the document as the
    // parent for every kind but Child.
    int parent = m_canvas->currentBand();
    QString dataSet;
    // A child band follows another band, so one must be selected first.
    if (type == BandType::Child && parent < 0) {
        tell(QStringLiteral("Seleccione primero la banda a la que sigue la banda hija"));
        return;
    }
    if (type == BandType::SubDetail) {
        const auto name = uiServices().inputBox(caption, QStringLiteral("Datos que recorre el subdetalle"));
        // A cancelled box adds no band; the dataset name is trimmed of surrounding spaces.
        if (!name)
            return;
        dataSet = name->trimmed();
    }
    const int band = m_doc->addBand(type, parent, dataSet);
    // The new band is selected, which also clears any item selection.
    m_canvas->selectBand(band);
}

void ReportDesigner::deleteBand()
{
    const int band = m_canvas->currentBand();
    if (band < 0)
        return;
    m_doc->deleteBand(band);
    // The selection is cleared, since the band indexes after the deleted one have shifted.
    m_canvas->clearSelection();
}

void ReportDesigner::moveBand(int step)
{
    const int band = m_canvas->currentBand();
    // step is -1 for up and 1 for down; the selection follows the band only when the document
    // reports that it moved.
    if (m_doc->moveBand(band, step))
        m_canvas->selectBand(band + step);
}

// --- state ----------------------------------------------------------------------------

void ReportDesigner::selectionChanged()
{
    const QVector<ItemRef> sel = m_canvas->selection();
    // The properties panel edits one item only when exactly one is selected; otherwise it gets an
    // empty reference together with the current band.
    m_properties->showTarget(m_canvas->currentBand(), sel.size() == 1 ? sel.first() : ItemRef());
    updateActions();
}

void ReportDesigner::updateActions()
{
    // Cut, copy and delete need selected items; paste and the band actions need only a current
    // band.
    const bool items = !m_canvas->selection().isEmpty();
    const bool band = m_canvas->currentBand() >= 0;
    m_actions[QStringLiteral("deshacer")]->setEnabled(m_doc->canUndo());
    m_actions[QStringLiteral("cortar")]->setEnabled(items);
    m_actions[QStringLiteral("copiar")]->setEnabled(items);
    m_actions[QStringLiteral("eliminar")]->setEnabled(items);
    m_actions[QStringLiteral("pegar")]->setEnabled(band);
    m_actions[QStringLiteral("borrarbanda")]->setEnabled(band);
    m_actions[QStringLiteral("subirbanda")]->setEnabled(band);
    m_actions[QStringLiteral("bajarbanda")]->setEnabled(band);
    m_status->setText(band ? QStringLiteral("Banda: %1   Elementos seleccionados: %2")
                                 .arg(m_doc->report().bands.value(m_canvas->currentBand()).name)
                                 .arg(m_canvas->selection().size())
                           : QStringLiteral("Pulse una banda para seleccionarla; arrastre campos desde la lista de datos"));
}

void ReportDesigner::updateTitle()
{
    const QString name = m_fileName.isEmpty() ? QStringLiteral("Nuevo informe") : QFileInfo(m_fileName).fileName();
    // For example "Diseñador de informes - ventas.qr2 *" when the document has unsaved changes.
    setWindowTitle(QStringLiteral("%1 - %2%3").arg(caption, name, m_doc->isModified() ? QStringLiteral(" *") : QString()));
}

// --- builders --------------------------------------------------------------------------

void ReportDesigner::createActions()
{
    // Each action is registered under its object name in m_actions, which action() and
    // updateActions() look up; an empty key sets no shortcut.
    auto add = [this](QMenu *menu, const QString &name, const QString &text, const QKeySequence &key,
                      std::function<void()> run) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, std::move(run));
        menu->addAction(a);
        m_actions.insert(name, a);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Archivo"));
    add(file, QStringLiteral("nuevo"), QStringLiteral("&Nuevo"), QKeySequence::New, [this] {
        // New keeps the proposed name of the current run for the next report.
        if (maySave())
            newReport(m_proposedName);
    });
    add(file, QStringLiteral("abrir"), QStringLiteral("&Abrir..."), QKeySequence::Open, [this] {
        if (!maySave())
            return;
        const QString f = uiServices().openFileName(QStringLiteral("Abrir informe"), m_openFolder, fileFilter);
        if (!f.isEmpty())
            openFile(f);
    });
    add(file, QStringLiteral("guardar"), QStringLiteral("&Guardar"), QKeySequence::Save, [this] { save(); });
    add(file, QStringLiteral("guardarcomo"), QStringLiteral("Guardar &como..."), QKeySequence::SaveAs,
        [this] { saveAs(); });
    file->addSeparator();
    add(file, QStringLiteral("vistaprevia"), QStringLiteral("&Vista previa"), QKeySequence(Qt::CTRL | Qt::Key_P),
        [this] { preview(); });
    file->addSeparator();
    add(file, QStringLiteral("salir"), QStringLiteral("&Salir"), QKeySequence(), [this] { close(); });

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edición"));
    add(edit, QStringLiteral("deshacer"), QStringLiteral("&Deshacer"), QKeySequence::Undo, [this] {
        m_doc->undo();
        m_canvas->clearSelection();
    });
    edit->addSeparator();
    add(edit, QStringLiteral("cortar"), QStringLiteral("Cor&tar"), QKeySequence::Cut, [this] {
        // After cut or delete only the band stays selected, since the removed items' references no
        // longer point at them.
        m_doc->cutItems(m_canvas->selection());
        m_canvas->selectBand(m_canvas->currentBand());
    });
    add(edit, QStringLiteral("copiar"), QStringLiteral("&Copiar"), QKeySequence::Copy,
        [this] { m_doc->copyItems(m_canvas->selection()); });
    add(edit, QStringLiteral("pegar"), QStringLiteral("&Pegar"), QKeySequence::Paste, [this] {
        // Pasted items become the selection, in the current band.
        if (m_canvas->currentBand() >= 0)
            m_canvas->selectItems(m_doc->paste(m_canvas->currentBand()));
    });
    add(edit, QStringLiteral("eliminar"), QStringLiteral("&Eliminar"), QKeySequence::Delete, [this] {
        m_doc->deleteItems(m_canvas->selection());
        m_canvas->selectBand(m_canvas->currentBand());
    });
    edit->addSeparator();
    QAction *snap = add(edit, QStringLiteral("rejilla"), QStringLiteral("Ajustar a la &rejilla"), QKeySequence(),
                        [this] { m_doc->setSnapToGrid(!m_doc->snapToGrid()); m_canvas->update(); });
    snap->setCheckable(true);
    snap->setChecked(true);

    QMenu *bands = menuBar()->addMenu(QStringLiteral("&Bandas"));
    const BandType kinds[] = {BandType::Title, BandType::PageHeader, BandType::ColumnHeader, BandType::GroupHeader,
                              BandType::Detail, BandType::SubDetail, BandType::Child, BandType::Summary,
                              BandType::PageFooter};
    for (BandType t : kinds)
        add(bands, QStringLiteral("banda") + bandTypeName(t), DesignerDocument::bandKindName(t), QKeySequence(),
            [this, t] { addBand(t); });
    bands->addSeparator();
    add(bands, QStringLiteral("borrarbanda"), QStringLiteral("Eliminar banda"), QKeySequence(), [this] { deleteBand(); });
    add(bands, QStringLiteral("subirbanda"), QStringLiteral("Subir banda"), QKeySequence(), [this] { moveBand(-1); });
    add(bands, QStringLiteral("bajarbanda"), QStringLiteral("Bajar banda"), QKeySequence(), [this] { moveBand(1); });

    QMenu *items = menuBar()->addMenu(QStringLiteral("E&lementos"));
    QToolBar *tools = addToolBar(QStringLiteral("Elementos"));
    tools->setObjectName(QStringLiteral("herramientas"));
    // The toolbar reuses the menu's action objects, so their enabled state and shortcuts are
    // shared.
    tools->addAction(m_actions[QStringLiteral("nuevo")]);
    tools->addAction(m_actions[QStringLiteral("abrir")]);
    tools->addAction(m_actions[QStringLiteral("guardar")]);
    tools->addAction(m_actions[QStringLiteral("vistaprevia")]);
    tools->addSeparator();
    const ItemKind itemKinds[] = {ItemKind::Label, ItemKind::Field, ItemKind::Expression, ItemKind::SystemData,
                                  ItemKind::Image, ItemKind::Shape, ItemKind::Line};
    for (const ItemKind kind : itemKinds) {
        QAction *a = add(items, QStringLiteral("elemento") + DesignerDocument::kindName(kind).toLower(),
                         DesignerDocument::kindCaption(kind), QKeySequence(), [this, kind] {
                             // Arms insert mode: the canvas's next left press inside a band places
                             // an item of this kind there.
                             m_canvas->setInsertKind(kind);
                             m_canvas->setCursor(Qt::CrossCursor);
                             m_status->setText(QStringLiteral("Pulse en una banda para colocar el elemento"));
                         });
        tools->addAction(a);
    }
    tools->addSeparator();
    tools->addAction(m_actions[QStringLiteral("deshacer")]);
    tools->addAction(m_actions[QStringLiteral("cortar")]);
    tools->addAction(m_actions[QStringLiteral("copiar")]);
    tools->addAction(m_actions[QStringLiteral("pegar")]);
    tools->addSeparator();
    m_zoomBox = new QComboBox;
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    fillZoomBox(m_zoomBox);
    tools->addWidget(m_zoomBox);
    // activated fires only on a user's choice; setZoom() applies its own change.
    connect(m_zoomBox, &QComboBox::activated, this, [this] { applyZoom(); });
    // Gives the canvas its scale for the box's initial entry.
    applyZoom();

    QMenu *help = menuBar()->addMenu(QStringLiteral("A&yuda"));
    add(help, QStringLiteral("ayuda"), QStringLiteral("&Ayuda del diseñador"), QKeySequence(Qt::Key_F1),
        [this] { showHelp(); });
}

void ReportDesigner::createDocks()
{
    auto *props = new QDockWidget(QStringLiteral("Propiedades"), this);
    props->setObjectName(QStringLiteral("dockpropiedades"));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_properties);
    // As wide as the widest page of properties needs, with room for the
    // scroll bar a long page brings, so that no box is cut at the right.
    scroll->setMinimumWidth(m_properties->minimumSizeHint().width() + 2 * scroll->frameWidth()
                            + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    props->setWidget(scroll);
    // Docks can be moved but not closed or floated, so both panels stay available.
    props->setFeatures(QDockWidget::DockWidgetMovable);
    // Never narrower than 330 pixels, even when the pages need less.
    props->setMinimumWidth(std::max(330, props->minimumSizeHint().width()));
    addDockWidget(Qt::RightDockWidgetArea, props);
    auto *sets = new QDockWidget(QStringLiteral("Datos"), this);
    sets->setObjectName(QStringLiteral("dockdatos"));
    sets->setWidget(m_dataSets);
    sets->setFeatures(QDockWidget::DockWidgetMovable);
    sets->setMinimumWidth(220);
    addDockWidget(Qt::LeftDockWidgetArea, sets);
}

// The designer's property panel.
#include "printing/designerproperties.h"

#include "forms/uiservices.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds a millimetre spin box from 0 to max with two decimals and half-millimetre steps. Keyboard
// tracking is off, so valueChanged fires when typing is committed with Enter or by leaving the
// box, or on an arrow step. A typed value therefore reaches the document once, not after every
// digit.
QDoubleSpinBox *mmBox(const QString &name, double max = 2000)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setRange(0, max);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    return box;
}

// Checkbox with a caption and an object name. Every editor gets an object name in the same way.
QCheckBox *check(const QString &name, const QString &caption)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

QLineEdit *line(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

// Combo box with the given entries. An editable combo lets the user type a name that is not in the
// list. The apply methods read currentText, so a typed name is kept.
QComboBox *combo(const QString &name, const QStringList &items, bool editable = false)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    box->setEditable(editable);
    // As wide as the panel lets it, not as its longest entry (a font or
    // field name): the captions beside it keep their room.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// Writes only when the text differs. QLineEdit::setText moves the cursor to the end and clears the
// edit's own undo history. Skipping equal text leaves the line the user just finished untouched
// when load runs after their own edit.
void setText(QLineEdit *e, const QString &t)
{
    if (e->text() != t)
        e->setText(t);
}

// Hides or shows the whole form row, including its label. The field must be the widget that was
// passed to addRow for that row.
void setRow(QFormLayout *form, QWidget *field, bool visible)
{
    form->setRowVisible(field, visible);
}

// Puts the four frame-side boxes in one row, in the order left, top, right, bottom. A trailing
// stretch keeps them packed to the left.
QWidget *frameRow(QCheckBox *l, QCheckBox *t, QCheckBox *r, QCheckBox *b)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox *c : {l, t, r, b})
        h->addWidget(c);
    h->addStretch();
    return w;
}

} // namespace

// The stack's page order is fixed here: report at 0, band at 1, item at 2. load switches pages by
// these indexes, so the two must stay in step.
DesignerProperties::DesignerProperties(DesignerDocument *document, QWidget *parent)
    : QWidget(parent), m_doc(document)
{
    setObjectName(QStringLiteral("propiedades"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_heading = new QLabel;
    m_heading->setObjectName(QStringLiteral("cabecera"));
    QFont f = m_heading->font();
    f.setBold(true);
    m_heading->setFont(f);
    layout->addWidget(m_heading);
    m_pages = new QStackedWidget;
    m_pages->addWidget(createReportPage());
    m_pages->addWidget(createBandPage());
    m_pages->addWidget(createItemPage());
    layout->addWidget(m_pages, 1);
    // Every document change, including undo and a new or loaded report, refills the panel from the
    // document. The editors always show what the report holds.
    connect(m_doc, &DesignerDocument::changed, this, &DesignerProperties::load);
    // Starts with no band and no item selected, which load turns into the report page.
    showTarget(-1, {});
}

// Sets what the panel edits and reloads it. An item reference wins over the band index whenever
// load can still find that item.
void DesignerProperties::showTarget(int band, ItemRef item)
{
    m_band = band;
    m_item = item;
    load();
}

// Reports a refused edit through the onError callback when one is set, otherwise in a warning box.
// It then reloads so the editors show what the document holds instead of the rejected input.
void DesignerProperties::refuse(const QString &message)
{
    if (onError)
        onError(message);
    else
        uiServices().message(QStringLiteral("Diseñador de informes"), message, MessageIcon::Warning, MessageButton::Ok);
    load();
}

// --- loading -----------------------------------------------------------------

void DesignerProperties::load()
{
    // While this flag is set, applyItem, applyBand and applyReport return at once. Filling the
    // editors therefore can't write values back into the document.
    m_loading = true;
    const Report &r = m_doc->report();
    // An item that can still be found shows the item page. When the reference no longer names an
    // item, for example after a delete or undo, load falls through to the band or report page.
    if (const ReportItem *i = m_doc->item(m_item)) {
        m_pages->setCurrentIndex(2);
        m_heading->setText(DesignerDocument::kindCaption(i->kind) + QStringLiteral(": ")
                           + (i->name.isEmpty() ? QStringLiteral("(sin nombre)") : i->name));
        loadItem(*i);
    } else if (m_band >= 0 && m_band < r.bands.size()) {
        // Drops the stale item reference so a later applyItem finds no item and does nothing.
        m_item = {};
        m_pages->setCurrentIndex(1);
        m_heading->setText(DesignerDocument::bandKindName(r.bands[m_band].type) + QStringLiteral(": ")
                           + r.bands[m_band].name);
        loadBand(r.bands[m_band]);
    } else {
        // A band index outside the current band list is reset too. After a band is deleted or
        // undone, the panel shows the report rather than an index that points to another band.
        m_item = {};
        m_band = -1;
        m_pages->setCurrentIndex(0);
        m_heading->setText(QStringLiteral("Informe"));
        loadReport(r);
    }
    m_loading = false;
}

// Refills a dataset combo with its signals blocked so clearing it fires nothing. The empty first
// entry stands for no dataset, and the names come from dataSetNames when that callback is set. All
// three dataset combos are editable, so setCurrentText shows the current name even when it is not
// in the list.
void DesignerProperties::fillDataSets(QComboBox *box, const QString &current)
{
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QString());
    if (dataSetNames)
        box->addItems(dataSetNames());
    box->setCurrentText(current);
}

// Lists the fields of one dataset through fieldNames, with no empty entry. The field combo is
// editable, so the current field name stays even if the list lacks it.
void DesignerProperties::fillFields(const QString &dataSet, const QString &current)
{
    const QSignalBlocker block(m_field);
    m_field->clear();
    if (fieldNames)
        m_field->addItems(fieldNames(dataSet));
    m_field->setCurrentText(current);
}

// First picks the rows that apply to this kind. A Label shows its text; a Field shows dataset,
// field, mask and the text rows; an Image shows dataset, field and the image button. Hidden rows
// still get filled, and applyItem writes them back unchanged.
void DesignerProperties::loadItem(const ReportItem &i)
{
    const bool textual = i.kind == ItemKind::Label || i.kind == ItemKind::Field || i.kind == ItemKind::Expression
        || i.kind == ItemKind::SystemData;
    const bool masked = i.kind == ItemKind::Field || i.kind == ItemKind::Expression || i.kind == ItemKind::SystemData;
    const bool fromData = i.kind == ItemKind::Field || i.kind == ItemKind::Image;
    setRow(m_itemForm, m_text, i.kind == ItemKind::Label);
    setRow(m_itemForm, m_dataSet, fromData);
    setRow(m_itemForm, m_field, fromData);
    setRow(m_itemForm, m_expression, i.kind == ItemKind::Expression);
    setRow(m_itemForm, m_system, i.kind == ItemKind::SystemData);
    setRow(m_itemForm, m_mask, masked);
    setRow(m_itemForm, m_image, i.kind == ItemKind::Image);
    // The style and flow rows were added as small container widgets. Hiding the parent of m_bold
    // or m_wrap hides the row that holds those checkboxes.
    for (QWidget *w : std::initializer_list<QWidget *>{m_font, m_size, m_bold->parentWidget(), m_hAlign, m_vAlign,
                                                       m_wrap->parentWidget()})
        setRow(m_itemForm, w, textual);
    // The thickness row shows for shapes and lines, and for any other item that has at least one
    // frame side on.
    setRow(m_itemForm, m_pen, i.kind == ItemKind::Shape || i.kind == ItemKind::Line || i.frame.any());
    setRow(m_itemForm, m_orientation, i.kind == ItemKind::Line);

    // findChildren returns every descendant widget on all three pages, including the line edits
    // inside the combos. Blocking them all stops setValue, setChecked and setText from firing
    // valueChanged, toggled or editingFinished into applyItem.
    const QList<QWidget *> editors = findChildren<QWidget *>();
    for (QWidget *w : editors)
        w->blockSignals(true);
    setText(m_name, i.name);
    m_x->setValue(i.rect.x());
    m_y->setValue(i.rect.y());
    m_width->setValue(i.rect.width());
    m_height->setValue(i.rect.height());
    setText(m_text, i.text);
    fillDataSets(m_dataSet, i.dataSet);
    fillFields(i.dataSet, i.field);
    setText(m_expression, i.expression);
    m_system->setCurrentIndex(int(i.systemData));
    setText(m_mask, i.mask);
    // The family as the report names it, even when this machine lacks it.
    if (m_font->findText(i.font.family) < 0)
        m_font->addItem(i.font.family);
    m_font->setCurrentText(i.font.family);
    m_size->setValue(i.font.pointSize);
    m_bold->setChecked(i.font.bold);
    m_italic->setChecked(i.font.italic);
    m_underline->setChecked(i.font.underline);
    // The colour is kept here because the button shows it only as text. applyItem takes the colour
    // from this field, and chooseColor replaces it.
    m_currentColor = i.color;
    m_color->setText(i.color.name());
    m_color->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(i.color.name()));
    // Maps alignment flags to combo indexes: right gives 2, centre gives 1, anything else gives 0.
    // For example, AlignRight|AlignVCenter selects 2 in the horizontal combo and 1 in the vertical
    // combo.
    m_hAlign->setCurrentIndex((i.alignment & Qt::AlignRight) ? 2 : (i.alignment & Qt::AlignHCenter) ? 1 : 0);
    m_vAlign->setCurrentIndex((i.alignment & Qt::AlignBottom) ? 2 : (i.alignment & Qt::AlignVCenter) ? 1 : 0);
    m_wrap->setChecked(i.wordWrap);
    m_autoSize->setChecked(i.autoSize);
    m_visible->setChecked(i.visible);
    setText(m_condition, i.printCondition);
    m_frameLeft->setChecked(i.frame.left);
    m_frameTop->setChecked(i.frame.top);
    m_frameRight->setChecked(i.frame.right);
    m_frameBottom->setChecked(i.frame.bottom);
    // One box edits two values. For shapes and lines it edits penWidth; for every other kind it
    // edits the frame width. applyItem writes back by the same rule.
    m_pen->setValue(i.kind == ItemKind::Shape || i.kind == ItemKind::Line ? i.penWidth : i.frame.width);
    m_orientation->setCurrentIndex(i.lineOrientation == Qt::Horizontal ? 0 : 1);
    // The button caption shows the loaded image's size in pixels, or invites loading one when the
    // item has none.
    m_image->setText(i.image.isNull() ? QStringLiteral("Cargar imagen...")
                                      : QStringLiteral("Imagen de %1 x %2 (cambiar...)").arg(i.image.width()).arg(i.image.height()));
    for (QWidget *w : editors)
        w->blockSignals(false);
}

// Shows the first-page option only for page headers, last-page only for page footers, the group
// expression only for group headers, the dataset only for sub-details, and the parent band only
// for children.
void DesignerProperties::loadBand(const Band &b)
{
    setRow(m_bandForm, m_firstPage, b.type == BandType::PageHeader);
    setRow(m_bandForm, m_lastPage, b.type == BandType::PageFooter);
    setRow(m_bandForm, m_groupExpression, b.type == BandType::GroupHeader);
    setRow(m_bandForm, m_bandDataSet, b.type == BandType::SubDetail);
    setRow(m_bandForm, m_parentBand, b.type == BandType::Child);
    const QList<QWidget *> editors = findChildren<QWidget *>();
    for (QWidget *w : editors)
        w->blockSignals(true);
    setText(m_bandName, b.name);
    m_bandHeight->setValue(b.height);
    m_bandEnabled->setChecked(b.enabled);
    setText(m_bandCondition, b.printCondition);
    m_bandFrameLeft->setChecked(b.frame.left);
    m_bandFrameTop->setChecked(b.frame.top);
    m_bandFrameRight->setChecked(b.frame.right);
    m_bandFrameBottom->setChecked(b.frame.bottom);
    m_firstPage->setChecked(b.printOnFirstPage);
    m_lastPage->setChecked(b.printOnLastPage);
    setText(m_groupExpression, b.groupExpression);
    fillDataSets(m_bandDataSet, b.dataSet);
    // Lists every other band as a possible parent. The band itself is left out by a
    // case-insensitive name match, so a child can't follow itself.
    m_parentBand->clear();
    for (const Band &other : m_doc->report().bands)
        if (other.name.compare(b.name, Qt::CaseInsensitive) != 0)
            m_parentBand->addItem(other.name);
    m_parentBand->setCurrentText(b.parentBand);
    // Rebuilds the action table from the band. Column 0 holds the kind as its caption and has no
    // editable flag, so only the buttons set it. applyBand reads the kind back from whether that
    // caption starts with "Poner".
    m_actions->setRowCount(int(b.actions.size()));
    for (int row = 0; row < b.actions.size(); ++row) {
        const BandAction &a = b.actions[row];
        m_actions->setItem(row, 0, new QTableWidgetItem(a.kind == BandAction::Hide ? QStringLiteral("Ocultar si")
                                                                                   : QStringLiteral("Poner texto")));
        m_actions->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_actions->setItem(row, 1, new QTableWidgetItem(a.item));
        m_actions->setItem(row, 2, new QTableWidgetItem(a.expression));
    }
    for (QWidget *w : editors)
        w->blockSignals(false);
}

void DesignerProperties::loadReport(const Report &r)
{
    const QList<QWidget *> editors = findChildren<QWidget *>();
    for (QWidget *w : editors)
        w->blockSignals(true);
    setText(m_title, r.title);
    // The paper combo's index is the PaperSize value. The combo entries must stay in the enum's
    // order.
    m_paper->setCurrentIndex(int(r.page.paper));
    m_paperWidth->setValue(r.page.customWidth);
    m_paperHeight->setValue(r.page.customHeight);
    // Custom width and height can be edited only for custom paper, though they are loaded and
    // written back for every paper.
    m_paperWidth->setEnabled(r.page.paper == PaperSize::Custom);
    m_paperHeight->setEnabled(r.page.paper == PaperSize::Custom);
    m_pageOrientation->setCurrentIndex(r.page.orientation == QPageLayout::Landscape ? 1 : 0);
    m_left->setValue(r.page.leftMargin);
    m_top->setValue(r.page.topMargin);
    m_right->setValue(r.page.rightMargin);
    m_bottom->setValue(r.page.bottomMargin);
    fillDataSets(m_master, r.masterDataSet);
    m_printIfEmpty->setChecked(r.printIfEmpty);
    for (QWidget *w : editors)
        w->blockSignals(false);
}

// --- applying -------------------------------------------------------------------

void DesignerProperties::applyItem()
{
    // Nothing is applied during a load or when the reference no longer names an item.
    const ReportItem *current = m_doc->item(m_item);
    if (m_loading || !current)
        return;
    // Starts from a copy of the stored item, so properties this panel has no editor for, such as
    // the kind and the image, are kept. Every editor, shown or hidden, is then copied into the
    // copy.
    ReportItem i = *current;
    i.name = m_name->text().trimmed();
    i.rect = QRectF(m_x->value(), m_y->value(), m_width->value(), m_height->value());
    i.text = m_text->text();
    i.dataSet = m_dataSet->currentText().trimmed();
    i.field = m_field->currentText().trimmed();
    i.expression = m_expression->text();
    i.systemData = SystemDataKind(m_system->currentIndex());
    i.mask = m_mask->text();
    i.font.family = m_font->currentText().trimmed();
    i.font.pointSize = m_size->value();
    i.font.bold = m_bold->isChecked();
    i.font.italic = m_italic->isChecked();
    i.font.underline = m_underline->isChecked();
    i.color = m_currentColor;
    // Index-to-flag tables that are the reverse of the mapping in loadItem. Clamping turns a combo
    // with no selection (index -1) into the first entry.
    const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    i.alignment = h[std::clamp(m_hAlign->currentIndex(), 0, 2)] | v[std::clamp(m_vAlign->currentIndex(), 0, 2)];
    i.wordWrap = m_wrap->isChecked();
    i.autoSize = m_autoSize->isChecked();
    i.visible = m_visible->isChecked();
    i.printCondition = m_condition->text();
    i.frame.left = m_frameLeft->isChecked();
    i.frame.top = m_frameTop->isChecked();
    i.frame.right = m_frameRight->isChecked();
    i.frame.bottom = m_frameBottom->isChecked();
    if (i.kind == ItemKind::Shape || i.kind == ItemKind::Line)
        i.penWidth = m_pen->value();
    else
        i.frame.width = m_pen->value();
    i.lineOrientation = m_orientation->currentIndex() == 0 ? Qt::Horizontal : Qt::Vertical;
    // The document raises ReportError for a duplicate name or a faulty expression. refuse then
    // reports it and reloads the editors from the document.
    try {
        m_doc->setItem(m_item, i);
    } catch (const ReportError &e) {
        refuse(e.message());
    }
}

// Does nothing during a load or for a band index outside the report. This runs for every band
// editor's signal.
void DesignerProperties::applyBand()
{
    if (m_loading || m_band < 0 || m_band >= m_doc->report().bands.size())
        return;
    // Starts from the stored band, so the band's type and the fields below that apply only to some
    // types keep their values.
    Band b = m_doc->report().bands[m_band];
    b.name = m_bandName->text().trimmed();
    b.height = m_bandHeight->value();
    b.enabled = m_bandEnabled->isChecked();
    b.printCondition = m_bandCondition->text();
    b.frame.left = m_bandFrameLeft->isChecked();
    b.frame.top = m_bandFrameTop->isChecked();
    b.frame.right = m_bandFrameRight->isChecked();
    b.frame.bottom = m_bandFrameBottom->isChecked();
    b.printOnFirstPage = m_firstPage->isChecked();
    b.printOnLastPage = m_lastPage->isChecked();
    b.groupExpression = m_groupExpression->text();
    // Only a sub-detail takes the dataset, and only a child takes the parent. For other types
    // those hidden combos hold stale entries and are ignored.
    if (b.type == BandType::SubDetail)
        b.dataSet = m_bandDataSet->currentText().trimmed();
    if (b.type == BandType::Child)
        b.parentBand = m_parentBand->currentText();
    // The actions are rebuilt from the table row by row. A missing cell gives an empty item name
    // or expression.
    b.actions.clear();
    for (int row = 0; row < m_actions->rowCount(); ++row) {
        BandAction a;
        const QTableWidgetItem *kind = m_actions->item(row, 0);
        // The kind is read back from its caption: anything starting with "Poner" is SetText, and
        // everything else, including a missing cell, is Hide.
        a.kind = kind && kind->text().startsWith(QStringLiteral("Poner")) ? BandAction::SetText : BandAction::Hide;
        a.item = m_actions->item(row, 1) ? m_actions->item(row, 1)->text().trimmed() : QString();
        a.expression = m_actions->item(row, 2) ? m_actions->item(row, 2)->text() : QString();
        b.actions << a;
    }
    try {
        m_doc->setBandSettings(m_band, b);
    } catch (const ReportError &e) {
        refuse(e.message());
    }
}

void DesignerProperties::applyReport()
{
    if (m_loading)
        return;
    // The page is collected from all of its editors before any setter runs, starting from the
    // stored page so fields without an editor keep their values.
    PageSetup p = m_doc->report().page;
    p.paper = PaperSize(m_paper->currentIndex());
    p.customWidth = m_paperWidth->value();
    p.customHeight = m_paperHeight->value();
    p.orientation = m_pageOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    p.leftMargin = m_left->value();
    p.topMargin = m_top->value();
    p.rightMargin = m_right->value();
    p.bottomMargin = m_bottom->value();
    // The four setters run in this order. If setPage raises for margins that leave no room, the
    // master dataset and the empty-report flag are not set on this pass.
    try {
        m_doc->setTitle(m_title->text());
        m_doc->setPage(p);
        m_doc->setMasterDataSet(m_master->currentText().trimmed());
        m_doc->setPrintIfEmpty(m_printIfEmpty->isChecked());
    } catch (const ReportError &e) {
        refuse(e.message());
    }
}

void DesignerProperties::chooseColor()
{
    // getColor returns an invalid colour when the dialog is cancelled. In that case nothing
    // changes.
    const QColor c = QColorDialog::getColor(m_currentColor, this, QStringLiteral("Color"));
    if (!c.isValid())
        return;
    // The new colour goes through applyItem, which rebuilds the whole item from the editors
    // together with this colour.
    m_currentColor = c;
    applyItem();
}

void DesignerProperties::chooseImage()
{
    // An empty name means the file dialog was cancelled.
    const QString file = uiServices().openFileName(QStringLiteral("Imagen"), QString(),
                                                   QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (file.isEmpty())
        return;
    // The item is looked up after the dialog closes, so an item removed in the meantime is not
    // touched.
    const ReportItem *current = m_doc->item(m_item);
    if (!current)
        return;
    ReportItem i = *current;
    // The image loads into a copy. When loading fails, the stored item is left as it was and the
    // refusal is shown.
    if (!i.image.load(file)) {
        refuse(QStringLiteral("No se puede leer la imagen \"%1\"").arg(file));
        return;
    }
    // A loaded image clears the dataset and field, so the item no longer names a field.
    i.dataSet.clear();
    i.field.clear();
    try {
        m_doc->setItem(m_item, i);
    } catch (const ReportError &e) {
        refuse(e.message());
    }
}

// --- pages ---------------------------------------------------------------------

QWidget *DesignerProperties::createItemPage()
{
    // Each editor added to a row here is the widget that loadItem later hides or shows by that
    // row.
    auto *page = new QWidget;
    m_itemForm = new QFormLayout(page);
    m_itemForm->setContentsMargins(0, 0, 0, 0);
    m_name = line(QStringLiteral("nombre"));
    m_x = mmBox(QStringLiteral("x"));
    m_y = mmBox(QStringLiteral("y"));
    m_width = mmBox(QStringLiteral("ancho"));
    m_height = mmBox(QStringLiteral("alto"));
    m_text = line(QStringLiteral("texto"));
    m_dataSet = combo(QStringLiteral("conjunto"), {}, true);
    m_field = combo(QStringLiteral("campo"), {}, true);
    m_expression = line(QStringLiteral("expresion"));
    m_expression->setToolTip(QStringLiteral("Campos, textos entre comillas, + - * /, comparaciones, AND OR NOT y "
                                            "las funciones SUM, IF, COPY, UPPER, TRIM, DATE, TIME, NOW y PAGE"));
    m_system = combo(QStringLiteral("dato"), {QStringLiteral("Fecha"), QStringLiteral("Hora"),
                                              QStringLiteral("Fecha y hora"), QStringLiteral("Número de página"),
                                              QStringLiteral("Total de páginas")});
    m_mask = line(QStringLiteral("mascara"));
    m_mask->setToolTip(QStringLiteral("Números: #,0.00  Fechas: dd/mm/yyyy"));
    m_image = new QPushButton;
    m_image->setObjectName(QStringLiteral("imagen"));
    // Lists the system's font families. The combo is editable so a family missing here can be
    // typed or kept.
    m_font = combo(QStringLiteral("fuente"), QFontDatabase::families(), true);
    m_size = new QDoubleSpinBox;
    m_size->setObjectName(QStringLiteral("tamano"));
    // Font size runs from 4 to 96 points in tenths.
    m_size->setRange(4, 96);
    m_size->setDecimals(1);
    m_size->setKeyboardTracking(false);
    m_bold = check(QStringLiteral("negrita"), QStringLiteral("Negrita"));
    m_italic = check(QStringLiteral("cursiva"), QStringLiteral("Cursiva"));
    m_underline = check(QStringLiteral("subrayado"), QStringLiteral("Subrayado"));
    auto *styles = new QWidget;
    auto *sl = new QHBoxLayout(styles);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_bold);
    sl->addWidget(m_italic);
    sl->addWidget(m_underline);
    sl->addStretch();
    m_color = new QPushButton;
    m_color->setObjectName(QStringLiteral("color"));
    m_hAlign = combo(QStringLiteral("horizontal"), {QStringLiteral("Izquierda"), QStringLiteral("Centro"), QStringLiteral("Derecha")});
    m_vAlign = combo(QStringLiteral("vertical"), {QStringLiteral("Arriba"), QStringLiteral("Centro"), QStringLiteral("Abajo")});
    m_wrap = check(QStringLiteral("ajuste"), QStringLiteral("Varias líneas"));
    m_autoSize = check(QStringLiteral("autoajuste"), QStringLiteral("Tamaño automático"));
    auto *flow = new QWidget;
    auto *fl = new QHBoxLayout(flow);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_wrap);
    fl->addWidget(m_autoSize);
    fl->addStretch();
    m_visible = check(QStringLiteral("visible"), QStringLiteral("Visible"));
    m_condition = line(QStringLiteral("condicion"));
    m_condition->setToolTip(QStringLiteral("Se imprime solo cuando la expresión es cierta"));
    m_frameLeft = check(QStringLiteral("marcoizq"), QStringLiteral("Izq."));
    m_frameTop = check(QStringLiteral("marcosup"), QStringLiteral("Sup."));
    m_frameRight = check(QStringLiteral("marcoder"), QStringLiteral("Der."));
    m_frameBottom = check(QStringLiteral("marcoinf"), QStringLiteral("Inf."));
    // Line or frame thickness runs up to 10 mm in tenth-millimetre steps.
    m_pen = mmBox(QStringLiteral("grosor"), 10);
    m_pen->setSingleStep(0.1);
    m_orientation = combo(QStringLiteral("orientacion"), {QStringLiteral("Horizontal"), QStringLiteral("Vertical")});

    m_itemForm->addRow(QStringLiteral("Nombre"), m_name);
    m_itemForm->addRow(QStringLiteral("Izquierda"), m_x);
    m_itemForm->addRow(QStringLiteral("Arriba"), m_y);
    m_itemForm->addRow(QStringLiteral("Ancho"), m_width);
    m_itemForm->addRow(QStringLiteral("Alto"), m_height);
    m_itemForm->addRow(QStringLiteral("Texto"), m_text);
    m_itemForm->addRow(QStringLiteral("Datos"), m_dataSet);
    m_itemForm->addRow(QStringLiteral("Campo"), m_field);
    m_itemForm->addRow(QStringLiteral("Expresión"), m_expression);
    m_itemForm->addRow(QStringLiteral("Dato"), m_system);
    m_itemForm->addRow(QStringLiteral("Máscara"), m_mask);
    m_itemForm->addRow(QStringLiteral("Imagen"), m_image);
    m_itemForm->addRow(QStringLiteral("Letra"), m_font);
    m_itemForm->addRow(QStringLiteral("Tamaño"), m_size);
    m_itemForm->addRow(QString(), styles);
    m_itemForm->addRow(QStringLiteral("Color"), m_color);
    m_itemForm->addRow(QStringLiteral("Alineación"), m_hAlign);
    m_itemForm->addRow(QStringLiteral("Vertical"), m_vAlign);
    m_itemForm->addRow(QString(), flow);
    m_itemForm->addRow(QString(), m_visible);
    m_itemForm->addRow(QStringLiteral("Condición"), m_condition);
    m_itemForm->addRow(QStringLiteral("Marco"), frameRow(m_frameLeft, m_frameTop, m_frameRight, m_frameBottom));
    m_itemForm->addRow(QStringLiteral("Grosor"), m_pen);
    m_itemForm->addRow(QStringLiteral("Orientación"), m_orientation);

    // Line edits apply on editingFinished, which fires on Enter or on losing focus, not on each
    // keystroke.
    for (QLineEdit *e : {m_name, m_text, m_expression, m_mask, m_condition})
        connect(e, &QLineEdit::editingFinished, this, &DesignerProperties::applyItem);
    for (QDoubleSpinBox *b : {m_x, m_y, m_width, m_height, m_size, m_pen})
        connect(b, &QDoubleSpinBox::valueChanged, this, &DesignerProperties::applyItem);
    for (QCheckBox *c : {m_bold, m_italic, m_underline, m_wrap, m_autoSize, m_visible, m_frameLeft, m_frameTop,
                         m_frameRight, m_frameBottom})
        connect(c, &QCheckBox::toggled, this, &DesignerProperties::applyItem);
    // Combos apply on activated, which fires only on a user's choice. The programmatic index
    // changes in loadItem do not trigger it.
    for (QComboBox *c : {m_system, m_hAlign, m_vAlign, m_orientation})
        connect(c, &QComboBox::activated, this, &DesignerProperties::applyItem);
    // Choosing a dataset refills the field list for it and keeps the typed field text. Only then
    // is the item applied, so the field combo already matches the new dataset.
    connect(m_dataSet, &QComboBox::activated, this, [this] {
        fillFields(m_dataSet->currentText(), m_field->currentText());
        applyItem();
    });
    // Names typed into the editable combos apply when their inner line edit finishes editing.
    connect(m_dataSet->lineEdit(), &QLineEdit::editingFinished, this, &DesignerProperties::applyItem);
    connect(m_field, &QComboBox::activated, this, &DesignerProperties::applyItem);
    connect(m_field->lineEdit(), &QLineEdit::editingFinished, this, &DesignerProperties::applyItem);
    connect(m_font, &QComboBox::activated, this, &DesignerProperties::applyItem);
    connect(m_font->lineEdit(), &QLineEdit::editingFinished, this, &DesignerProperties::applyItem);
    connect(m_color, &QPushButton::clicked, this, &DesignerProperties::chooseColor);
    connect(m_image, &QPushButton::clicked, this, &DesignerProperties::chooseImage);
    return page;
}

QWidget *DesignerProperties::createBandPage()
{
    auto *page = new QWidget;
    m_bandForm = new QFormLayout(page);
    m_bandForm->setContentsMargins(0, 0, 0, 0);
    m_bandName = line(QStringLiteral("bandanombre"));
    m_bandHeight = mmBox(QStringLiteral("bandaalto"));
    m_bandEnabled = check(QStringLiteral("activa"), QStringLiteral("Se imprime"));
    m_bandCondition = line(QStringLiteral("bandacondicion"));
    m_bandFrameLeft = check(QStringLiteral("bandamarcoizq"), QStringLiteral("Izq."));
    m_bandFrameTop = check(QStringLiteral("bandamarcosup"), QStringLiteral("Sup."));
    m_bandFrameRight = check(QStringLiteral("bandamarcoder"), QStringLiteral("Der."));
    m_bandFrameBottom = check(QStringLiteral("bandamarcoinf"), QStringLiteral("Inf."));
    m_firstPage = check(QStringLiteral("primera"), QStringLiteral("También en la primera página"));
    m_lastPage = check(QStringLiteral("ultima"), QStringLiteral("También en la última página"));
    m_groupExpression = line(QStringLiteral("grupo"));
    m_groupExpression->setToolTip(QStringLiteral("Un grupo nuevo empieza cuando cambia el valor de esta expresión"));
    m_bandDataSet = combo(QStringLiteral("bandaconjunto"), {}, true);
    m_parentBand = combo(QStringLiteral("madre"), {});
    // The three action columns hold the kind caption, the item the action targets, and the
    // expression.
    m_actions = new QTableWidget(0, 3);
    m_actions->setObjectName(QStringLiteral("acciones"));
    m_actions->setHorizontalHeaderLabels({QStringLiteral("Acción"), QStringLiteral("Texto"), QStringLiteral("Expresión")});
    m_actions->horizontalHeader()->setStretchLastSection(true);
    m_actions->verticalHeader()->hide();
    m_actions->setMinimumHeight(90);
    auto *hide = new QPushButton(QStringLiteral("Ocultar si..."));
    hide->setObjectName(QStringLiteral("accionocultar"));
    auto *setText = new QPushButton(QStringLiteral("Poner texto..."));
    setText->setObjectName(QStringLiteral("acciontexto"));
    auto *remove = new QPushButton(QStringLiteral("Quitar"));
    remove->setObjectName(QStringLiteral("accionquitar"));
    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(hide);
    bl->addWidget(setText);
    bl->addWidget(remove);

    m_bandForm->addRow(QStringLiteral("Nombre"), m_bandName);
    m_bandForm->addRow(QStringLiteral("Alto"), m_bandHeight);
    m_bandForm->addRow(QString(), m_bandEnabled);
    m_bandForm->addRow(QStringLiteral("Condición"), m_bandCondition);
    m_bandForm->addRow(QStringLiteral("Marco"), frameRow(m_bandFrameLeft, m_bandFrameTop, m_bandFrameRight, m_bandFrameBottom));
    m_bandForm->addRow(QString(), m_firstPage);
    m_bandForm->addRow(QString(), m_lastPage);
    m_bandForm->addRow(QStringLiteral("Agrupar por"), m_groupExpression);
    m_bandForm->addRow(QStringLiteral("Datos"), m_bandDataSet);
    m_bandForm->addRow(QStringLiteral("Sigue a"), m_parentBand);
    m_bandForm->addRow(QStringLiteral("Antes de imprimir"), m_actions);
    m_bandForm->addRow(QString(), buttons);

    for (QLineEdit *e : {m_bandName, m_bandCondition, m_groupExpression})
        connect(e, &QLineEdit::editingFinished, this, &DesignerProperties::applyBand);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &DesignerProperties::applyBand);
    for (QCheckBox *c : {m_bandEnabled, m_bandFrameLeft, m_bandFrameTop, m_bandFrameRight, m_bandFrameBottom,
                         m_firstPage, m_lastPage})
        connect(c, &QCheckBox::toggled, this, &DesignerProperties::applyBand);
    connect(m_bandDataSet, &QComboBox::activated, this, &DesignerProperties::applyBand);
    connect(m_bandDataSet->lineEdit(), &QLineEdit::editingFinished, this, &DesignerProperties::applyBand);
    connect(m_parentBand, &QComboBox::activated, this, &DesignerProperties::applyBand);
    // cellChanged fires for any cell edit. A row is sent to the document only once its expression
    // is non-empty, so a row that is still half filled is not applied.
    connect(m_actions, &QTableWidget::cellChanged, this, [this](int row, int) {
        // A new row is applied once its expression is written.
        const QTableWidgetItem *e = m_actions->item(row, 2);
        if (e && !e->text().trimmed().isEmpty())
            applyBand();
    });
    // Appends an action row with signals blocked, so creating its cells fires no cellChanged. It
    // selects the item cell for a set-text action or the expression cell for a hide action, then
    // opens that cell for editing.
    auto addAction = [this](const QString &kind) {
        const int row = m_actions->rowCount();
        const QSignalBlocker block(m_actions);
        m_actions->insertRow(row);
        m_actions->setItem(row, 0, new QTableWidgetItem(kind));
        m_actions->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_actions->setItem(row, 1, new QTableWidgetItem);
        m_actions->setItem(row, 2, new QTableWidgetItem);
        m_actions->setCurrentCell(row, kind.startsWith(QStringLiteral("Poner")) ? 1 : 2);
        m_actions->editItem(m_actions->currentItem());
    };
    // The captions passed here are the ones applyBand matches by their "Poner" prefix.
    connect(hide, &QPushButton::clicked, this, [addAction] { addAction(QStringLiteral("Ocultar si")); });
    connect(setText, &QPushButton::clicked, this, [addAction] { addAction(QStringLiteral("Poner texto")); });
    // Removing a row needs a current row. The removal is applied at once, unlike adding, which
    // waits for an expression.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_actions->currentRow() < 0)
            return;
        m_actions->removeRow(m_actions->currentRow());
        applyBand();
    });
    return page;
}

QWidget *DesignerProperties::createReportPage()
{
    auto *page = new QWidget;
    m_reportForm = new QFormLayout(page);
    m_reportForm->setContentsMargins(0, 0, 0, 0);
    m_title = line(QStringLiteral("titulo"));
    // The entries follow the PaperSize order, because loadReport and applyReport convert between
    // the index and the enum directly.
    m_paper = combo(QStringLiteral("papel"), {QStringLiteral("A4"), QStringLiteral("Carta"), QStringLiteral("Personalizado")});
    m_paperWidth = mmBox(QStringLiteral("papelancho"));
    m_paperHeight = mmBox(QStringLiteral("papelalto"));
    // Index 0 is portrait and index 1 is landscape, matching loadReport and applyReport.
    m_pageOrientation = combo(QStringLiteral("orientacionpagina"), {QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    // Margins are capped at 500 mm here. setPage itself refuses margins that leave no room to
    // print.
    m_left = mmBox(QStringLiteral("margenizq"), 500);
    m_top = mmBox(QStringLiteral("margensup"), 500);
    m_right = mmBox(QStringLiteral("margender"), 500);
    m_bottom = mmBox(QStringLiteral("margeninf"), 500);
    m_master = combo(QStringLiteral("maestro"), {}, true);
    m_master->setToolTip(QStringLiteral("Los datos cuyos registros recorre la banda de detalle"));
    m_printIfEmpty = check(QStringLiteral("vacio"), QStringLiteral("Imprimir aunque no haya datos"));
    m_reportForm->addRow(QStringLiteral("Título"), m_title);
    m_reportForm->addRow(QStringLiteral("Papel"), m_paper);
    m_reportForm->addRow(QStringLiteral("Ancho del papel"), m_paperWidth);
    m_reportForm->addRow(QStringLiteral("Alto del papel"), m_paperHeight);
    m_reportForm->addRow(QStringLiteral("Orientación"), m_pageOrientation);
    m_reportForm->addRow(QStringLiteral("Margen izquierdo"), m_left);
    m_reportForm->addRow(QStringLiteral("Margen superior"), m_top);
    m_reportForm->addRow(QStringLiteral("Margen derecho"), m_right);
    m_reportForm->addRow(QStringLiteral("Margen inferior"), m_bottom);
    m_reportForm->addRow(QStringLiteral("Datos del detalle"), m_master);
    m_reportForm->addRow(QString(), m_printIfEmpty);
    // The title applies when editing finishes. Spin boxes apply on a committed value, combos on a
    // user's choice, and the typed master dataset when its line edit finishes.
    connect(m_title, &QLineEdit::editingFinished, this, &DesignerProperties::applyReport);
    for (QDoubleSpinBox *b : {m_paperWidth, m_paperHeight, m_left, m_top, m_right, m_bottom})
        connect(b, &QDoubleSpinBox::valueChanged, this, &DesignerProperties::applyReport);
    for (QComboBox *c : {m_paper, m_pageOrientation, m_master})
        connect(c, &QComboBox::activated, this, &DesignerProperties::applyReport);
    connect(m_master->lineEdit(), &QLineEdit::editingFinished, this, &DesignerProperties::applyReport);
    connect(m_printIfEmpty, &QCheckBox::toggled, this, &DesignerProperties::applyReport);
    return page;
}

/*
 * Rich-text editor bound to one field through a FieldLink, with two toolbars of formatting, file,
 * search, table and list actions. showField reads the field's string as RTF into the QTextEdit's
 * document; updateRecord writes the document back as RTF when the link emits updateData or when
 * focus leaves for something outside this widget. The first user change after a reload starts an
 * edit on the link and marks it modified, and while it stays modified showField no longer reloads,
 * so typed text is not overwritten. Actions are looked up by object name, so the names given in
 * createToolbar must match those used by formatChanged, updateActions and the click handlers.
 */
#include "dbrichedit.h"

#include "application.h"
#include "fieldlink.h"
#include "rtf.h"
#include "uiservices.h"

#include "engine/field.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A small icon drawn from a few characters, for the actions the desktop's
// icon theme may not have.
QIcon letterIcon(const QString &letters, const QFont &font, const QColor &underline = QColor())
{
    // Three or more characters are drawn at 9 px, otherwise 13 px; "Imp" gets 9 px, "N" gets 13
    // px.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font;
    f.setPixelSize(letters.size() > 2 ? 9 : 13);
    p.setFont(f);
    p.setPen(Qt::black);
    // With an underline colour the text keeps the top 16 px and a 4 px coloured bar fills rows
    // 16–19.
    p.drawText(QRect(0, 0, 20, underline.isValid() ? 16 : 20), Qt::AlignCenter, letters);
    if (underline.isValid())
        p.fillRect(QRect(2, 16, 16, 4), underline);
    return QIcon(pm);
}

// Lines standing for an alignment.
QIcon alignIcon(Qt::Alignment align)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Four 2 px bars at y = 3, 7, 11, 15; justify draws all four at full width 16.
    const int widths[] = {16, 10, 14, 8};
    for (int k = 0; k < 4; ++k) {
        int w = align == Qt::AlignJustify ? 16 : widths[k];
        int x = 2;
        // Right alignment puts each bar's right edge at x = 18; centring a 10 px bar gives x = 10
        // - 5 = 5, spanning 5 to 15.
        if (align == Qt::AlignRight)
            x = 18 - w;
        else if (align == Qt::AlignHCenter)
            x = 10 - w / 2;
        p.fillRect(QRect(x, 3 + k * 4, w, 2), Qt::black);
    }
    return QIcon(pm);
}

} // namespace

DBRichEdit::DBRichEdit(QWidget *parent)
    : QWidget(parent)
    , m_link(new FieldLink(this))
    , m_toolbar(new QToolBar(this))
    , m_toolbar2(new QToolBar(this))
    , m_editor(new QTextEdit(this))
    , m_fontName(new QFontComboBox(this))
    , m_fontSize(new QComboBox(this))
{
    m_editor->setAcceptRichText(true);
    m_editor->setTabChangesFocus(false);
    // The filter is how eventFilter sees the editor losing focus and saves the record.
    m_editor->installEventFilter(this);
    createToolbar();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_toolbar2);
    layout->addWidget(m_editor, 1);

    connect(m_link, &FieldLink::dataChanged, this, &DBRichEdit::showField);
    connect(m_link, &FieldLink::editingChanged, this, &DBRichEdit::showField);
    connect(m_link, &FieldLink::updateData, this, &DBRichEdit::updateRecord);
    // Document edits by the user start an edit on the link through userChanged; formatting and
    // cursor moves only refresh the toolbar state.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, &DBRichEdit::userChanged);
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &DBRichEdit::formatChanged);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &DBRichEdit::updateActions);
    // Sets the read-only state, toolbars and content for the not-yet-bound link.
    showField();
}

DBRichEdit::DBRichEdit(engine::Dataset *dataset, const QString &fieldName, QWidget *parent)
    : DBRichEdit(parent)
{
    // The field name is given to the link before the dataset is attached.
    m_link->setFieldName(fieldName);
    m_link->setDataset(dataset);
}

DBRichEdit::~DBRichEdit() = default;

void DBRichEdit::setDataset(engine::Dataset *dataset) { m_link->setDataset(dataset); }
void DBRichEdit::setFieldName(const QString &fieldName) { m_link->setFieldName(fieldName); }
engine::Field *DBRichEdit::field() const { return m_link->field(); }

void DBRichEdit::setDataReadOnly(bool readOnly)
{
    m_link->setReadOnly(readOnly);
    showField();
}

QAction *DBRichEdit::action(const QString &name) const
{
    // Linear search over both toolbars by object name; nullptr when no action has that name.
    // Callers in this file use the result directly, so each name they pass must be one created in
    // createToolbar.
    for (QToolBar *bar : {m_toolbar, m_toolbar2})
        for (QAction *a : bar->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

void DBRichEdit::updateRecord()
{
    m_link->write([this](engine::Field &f) {
        // The RTF bytes are turned into a QString one byte per character before being stored with
        // setText.
        f.setText(QString::fromLatin1(rtf::write(m_editor->document())));
    });
}

bool DBRichEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::FocusOut) {
        // The toolbar's own controls (font boxes, dialogs they open) do not
        // end the edit.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *next = QApplication::focusWidget();
        // Focus going to a popup or to a child of this widget, such as the font boxes, leaves the
        // edit open; only focus leaving the whole control writes the record.
        if (reason != Qt::PopupFocusReason && !(next && isAncestorOf(next))) {
            try {
                updateRecord();
            } catch (...) {
                // When the write throws, focus is handed back to the editor on the next event-loop
                // pass, after the current focus change has finished, so the user can correct the
                // text.
                QTimer::singleShot(0, m_editor, [this] { m_editor->setFocus(); });
                Application::showException(std::current_exception());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DBRichEdit::showField()
{
    // Read-only state and toolbars are refreshed even while an edit is pending.
    const bool writable = m_link->canModify();
    m_editor->setReadOnly(!writable);
    m_toolbar->setEnabled(writable);
    m_toolbar2->setEnabled(writable);
    // A pending user edit is kept: reloading here would discard what has been typed but not yet
    // written.
    if (m_link->isModified())
        return;
    engine::Field *f = m_link->field();
    const QString stored = f ? f->asString() : QString();
    // rtf::read changes the document and so fires contentsChanged; m_showing makes userChanged
    // ignore that.
    m_showing = true;
    rtf::read(stored, m_editor->document());
    m_editor->document()->setModified(false);
    m_showing = false;
    updateActions();
}

void DBRichEdit::userChanged()
{
    // Only the first change after a reload reaches the link; later keystrokes return here at once.
    if (m_showing || m_link->isModified())
        return;
    if (!m_link->edit()) {
        // The link refused to start an edit, so the field's content is restored; it is deferred
        // because this runs inside the document's own contentsChanged signal.
        QTimer::singleShot(0, this, &DBRichEdit::showField);
        return;
    }
    m_link->setModified(true);
}

// --- toolbar ------------------------------------------------------------------

QAction *DBRichEdit::addAction(const QString &name, const QString &text, const QString &hint,
                               const QString &themeIcon, void (DBRichEdit::*slot)(), bool checkable)
{
    // Actions go onto whichever toolbar m_current points at, so createToolbar switches it between
    // the two bars.
    QAction *a = m_current->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setCheckable(checkable);
    // A theme icon is used only when the desktop has it; otherwise the action is left without one
    // for createToolbar to fill with a drawn icon.
    if (!themeIcon.isEmpty() && QIcon::hasThemeIcon(themeIcon))
        a->setIcon(QIcon::fromTheme(themeIcon));
    // A null slot leaves the action unconnected, for actions wired straight to the editor.
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    return a;
}

void DBRichEdit::createToolbar()
{
    for (QToolBar *bar : {m_toolbar, m_toolbar2}) {
        bar->setIconSize(QSize(20, 20));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_current = m_toolbar;
    QFont base = font();

    m_fontName->setObjectName(QStringLiteral("fuente"));
    m_fontName->setToolTip(QStringLiteral("Fuente"));
    m_fontName->setMaximumWidth(160);
    m_toolbar->addWidget(m_fontName)->setObjectName(QStringLiteral("fuenteaccion"));
    connect(m_fontName, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        mergeFormat(f);
    });
    m_fontSize->setObjectName(QStringLiteral("tamano"));
    m_fontSize->setToolTip(QStringLiteral("Tamaño"));
    m_fontSize->setEditable(true);
    for (int size : QFontDatabase::standardSizes())
        m_fontSize->addItem(QString::number(size));
    m_fontSize->setMaximumWidth(56);
    m_toolbar->addWidget(m_fontSize);
    connect(m_fontSize, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        // A decimal comma is accepted, so "10,5" becomes 10.5; unparsable text, zero, negatives
        // and sizes above 400 are ignored.
        const double size = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || size <= 0 || size > 400)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });

    // The drawn icon is a fallback, applied only when addAction found no theme icon.
    auto icon = [](QAction *a, const QIcon &i) { if (a->icon().isNull()) a->setIcon(i); };
    icon(addAction(QStringLiteral("colortexto"), QStringLiteral("Color"), QStringLiteral("Color de fuente"),
                   QString(), &DBRichEdit::textColorClick),
         letterIcon(QStringLiteral("A"), base, Qt::red));
    icon(addAction(QStringLiteral("colorfondo"), QStringLiteral("Fondo"), QStringLiteral("Color de fondo"),
                   QString(), &DBRichEdit::backgroundClick),
         letterIcon(QStringLiteral("ab"), base, Qt::yellow));
    icon(addAction(QStringLiteral("colorparrafo"), QStringLiteral("Párrafo"), QStringLiteral("Color de párrafo"),
                   QString(), &DBRichEdit::paragraphColorClick),
         letterIcon(QStringLiteral("¶"), base, QColor(160, 200, 255)));
    m_toolbar->addSeparator();

    QFont boldFont = base;
    boldFont.setBold(true);
    QFont italicFont = base;
    italicFont.setItalic(true);
    QFont underlineFont = base;
    underlineFont.setUnderline(true);
    icon(addAction(QStringLiteral("negrita"), QStringLiteral("Negrita"), QStringLiteral("Negrita"),
                   QStringLiteral("format-text-bold"), &DBRichEdit::boldClick, true),
         letterIcon(QStringLiteral("N"), boldFont));
    icon(addAction(QStringLiteral("cursiva"), QStringLiteral("Cursiva"), QStringLiteral("Cursiva"),
                   QStringLiteral("format-text-italic"), &DBRichEdit::italicClick, true),
         letterIcon(QStringLiteral("K"), italicFont));
    icon(addAction(QStringLiteral("subrayado"), QStringLiteral("Subrayado"), QStringLiteral("Subrayado"),
                   QStringLiteral("format-text-underline"), &DBRichEdit::underlineClick, true),
         letterIcon(QStringLiteral("S"), underlineFont));
    icon(addAction(QStringLiteral("enlace"), QStringLiteral("Enlace"), QStringLiteral("Hipervínculo"),
                   QStringLiteral("insert-link"), &DBRichEdit::linkClick),
         letterIcon(QStringLiteral("www"), underlineFont));
    icon(addAction(QStringLiteral("superindice"), QStringLiteral("Superíndice"), QStringLiteral("Superíndice"),
                   QStringLiteral("format-text-superscript"), &DBRichEdit::superscriptClick, true),
         letterIcon(QStringLiteral("x²"), base));
    icon(addAction(QStringLiteral("subindice"), QStringLiteral("Subíndice"), QStringLiteral("Subíndice"),
                   QStringLiteral("format-text-subscript"), &DBRichEdit::subscriptClick, true),
         letterIcon(QStringLiteral("x₂"), base));
    m_toolbar->addSeparator();

    icon(addAction(QStringLiteral("izquierda"), QStringLiteral("Izquierda"), QStringLiteral("Alinear a la izquierda"),
                   QStringLiteral("format-justify-left"), &DBRichEdit::alignLeftClick, true),
         alignIcon(Qt::AlignLeft));
    icon(addAction(QStringLiteral("derecha"), QStringLiteral("Derecha"), QStringLiteral("Alinear a la derecha"),
                   QStringLiteral("format-justify-right"), &DBRichEdit::alignRightClick, true),
         alignIcon(Qt::AlignRight));
    icon(addAction(QStringLiteral("justificado"), QStringLiteral("Justificado"), QStringLiteral("Justificar"),
                   QStringLiteral("format-justify-fill"), &DBRichEdit::justifyClick, true),
         alignIcon(Qt::AlignJustify));
    icon(addAction(QStringLiteral("centrado"), QStringLiteral("Centrado"), QStringLiteral("Centrar"),
                   QStringLiteral("format-justify-center"), &DBRichEdit::centreClick, true),
         alignIcon(Qt::AlignHCenter));
    // From here on, addAction places its actions on the second toolbar.
    m_current = m_toolbar2;
    QStyle *st = style();
    icon(addAction(QStringLiteral("abrir"), QStringLiteral("Abrir"), QStringLiteral("Abrir"),
                   QStringLiteral("document-open"), &DBRichEdit::openClick),
         st->standardIcon(QStyle::SP_DialogOpenButton));
    icon(addAction(QStringLiteral("guardar"), QStringLiteral("Guardar"), QStringLiteral("Guardar"),
                   QStringLiteral("document-save"), &DBRichEdit::saveClick),
         st->standardIcon(QStyle::SP_DialogSaveButton));
    icon(addAction(QStringLiteral("imprimir"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir"),
                   QStringLiteral("document-print"), &DBRichEdit::printClick),
         letterIcon(QStringLiteral("Imp"), base));
    m_toolbar2->addSeparator();

    QAction *copy = addAction(QStringLiteral("copiar"), QStringLiteral("Copiar"), QStringLiteral("Copiar"),
                              QStringLiteral("edit-copy"), nullptr);
    // Copy, cut and paste call the editor directly, so they were created with no slot.
    connect(copy, &QAction::triggered, m_editor, &QTextEdit::copy);
    icon(copy, letterIcon(QStringLiteral("Cop"), base));
    QAction *cut = addAction(QStringLiteral("cortar"), QStringLiteral("Cortar"), QStringLiteral("Cortar"),
                             QStringLiteral("edit-cut"), nullptr);
    connect(cut, &QAction::triggered, m_editor, &QTextEdit::cut);
    icon(cut, letterIcon(QStringLiteral("Cor"), base));
    QAction *paste = addAction(QStringLiteral("pegar"), QStringLiteral("Pegar"), QStringLiteral("Pegar"),
                               QStringLiteral("edit-paste"), nullptr);
    connect(paste, &QAction::triggered, m_editor, &QTextEdit::paste);
    icon(paste, letterIcon(QStringLiteral("Peg"), base));
    icon(addAction(QStringLiteral("buscar"), QStringLiteral("Buscar"), QStringLiteral("Buscar"),
                   QStringLiteral("edit-find"), &DBRichEdit::findClick),
         letterIcon(QStringLiteral("Bus"), base));
    icon(addAction(QStringLiteral("reemplazar"), QStringLiteral("Reemplazar"), QStringLiteral("Reemplazar"),
                   QStringLiteral("edit-find-replace"), &DBRichEdit::replaceClick),
         letterIcon(QStringLiteral("Ree"), base));
    m_toolbar2->addSeparator();

    icon(addAction(QStringLiteral("tabla"), QStringLiteral("Tabla"), QStringLiteral("Insertar tabla"),
                   QStringLiteral("insert-table"), &DBRichEdit::tableClick),
         letterIcon(QStringLiteral("▦"), base));
    icon(addAction(QStringLiteral("insertarfila"), QStringLiteral("+Fila"), QStringLiteral("Insertar fila"),
                   QString(), &DBRichEdit::insertRowClick),
         letterIcon(QStringLiteral("+F"), base));
    icon(addAction(QStringLiteral("insertarcolumna"), QStringLiteral("+Columna"), QStringLiteral("Insertar columna"),
                   QString(), &DBRichEdit::insertColumnClick),
         letterIcon(QStringLiteral("+C"), base));
    icon(addAction(QStringLiteral("borrarfila"), QStringLiteral("-Fila"), QStringLiteral("Borrar fila"),
                   QString(), &DBRichEdit::removeRowClick),
         letterIcon(QStringLiteral("-F"), base));
    icon(addAction(QStringLiteral("borrarcolumna"), QStringLiteral("-Columna"), QStringLiteral("Borrar columna"),
                   QString(), &DBRichEdit::removeColumnClick),
         letterIcon(QStringLiteral("-C"), base));
    icon(addAction(QStringLiteral("combinar"), QStringLiteral("Combinar"), QStringLiteral("Combinar celdas"),
                   QString(), &DBRichEdit::mergeCellsClick),
         letterIcon(QStringLiteral("[ ]"), base));
    icon(addAction(QStringLiteral("dividir"), QStringLiteral("Dividir"), QStringLiteral("Dividir celda"),
                   QString(), &DBRichEdit::splitCellClick),
         letterIcon(QStringLiteral("[|]"), base));
    m_toolbar2->addSeparator();

    icon(addAction(QStringLiteral("vinetas"), QStringLiteral("Viñetas"), QStringLiteral("Viñetas"),
                   QStringLiteral("format-list-unordered"), &DBRichEdit::bulletsClick, true),
         letterIcon(QStringLiteral("•≡"), base));
    icon(addAction(QStringLiteral("numeracion"), QStringLiteral("Numeración"), QStringLiteral("Numeración"),
                   QStringLiteral("format-list-ordered"), &DBRichEdit::numberingClick, true),
         letterIcon(QStringLiteral("1≡"), base));
    icon(addAction(QStringLiteral("aumentarnivel"), QStringLiteral("Aumentar nivel"), QStringLiteral("Aumentar nivel"),
                   QStringLiteral("format-indent-more"), &DBRichEdit::indentClick),
         letterIcon(QStringLiteral("→"), base));
    icon(addAction(QStringLiteral("reducirnivel"), QStringLiteral("Reducir nivel"), QStringLiteral("Reducir nivel"),
                   QStringLiteral("format-indent-less"), &DBRichEdit::outdentClick),
         letterIcon(QStringLiteral("←"), base));
}

void DBRichEdit::mergeFormat(const QTextCharFormat &format)
{
    // Without a selection the format applies to what is typed next.
    m_editor->mergeCurrentCharFormat(format);
    // Focus returns to the editor because the font boxes and dialogs took it.
    m_editor->setFocus();
}

void DBRichEdit::formatChanged()
{
    const QTextCharFormat f = m_editor->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    // Text with a family of its own shows that family; otherwise the editor's font is shown below.
    if (!families.isEmpty())
        m_fontName->setCurrentFont(QFont(families.first()));
    // Text without a size of its own shows in the editor's font.
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : m_editor->font().pointSizeF();
    // The edit text is set directly so sizes missing from the standard list, such as 10.5, still
    // show.
    m_fontSize->setEditText(QString::number(size));
    if (families.isEmpty())
        m_fontName->setCurrentFont(m_editor->font());
    // QTextCharFormat reports Normal weight (400) when none is set; DemiBold and heavier count as
    // bold, so 600 and 700 check the button and 500 does not.
    action(QStringLiteral("negrita"))->setChecked(f.fontWeight() >= QFont::DemiBold);
    action(QStringLiteral("cursiva"))->setChecked(f.fontItalic());
    action(QStringLiteral("subrayado"))->setChecked(f.fontUnderline());
    action(QStringLiteral("superindice"))->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    action(QStringLiteral("subindice"))->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
}

void DBRichEdit::updateActions()
{
    // Only the horizontal bits are compared; Leading and Trailing count as left and right.
    const Qt::Alignment a = m_editor->alignment() & Qt::AlignHorizontal_Mask;
    action(QStringLiteral("izquierda"))->setChecked(a == Qt::AlignLeft || a == Qt::AlignLeading);
    action(QStringLiteral("derecha"))->setChecked(a == Qt::AlignRight || a == Qt::AlignTrailing);
    action(QStringLiteral("justificado"))->setChecked(a == Qt::AlignJustify);
    action(QStringLiteral("centrado"))->setChecked(a == Qt::AlignHCenter);
    const QTextList *list = m_editor->textCursor().currentList();
    // Qt's bullet styles (disc, circle, square) are -1 to -3 and its numbered styles -4 and below,
    // so comparing with ListSquare splits bullets from numbering.
    const auto style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    action(QStringLiteral("vinetas"))->setChecked(list && style >= QTextListFormat::ListSquare);
    action(QStringLiteral("numeracion"))->setChecked(list && style < QTextListFormat::ListSquare);
    const bool inTable = m_editor->textCursor().currentTable() != nullptr;
    // The table editing actions are usable only while the cursor is inside a table.
    for (const char *name : {"insertarfila", "insertarcolumna", "borrarfila", "borrarcolumna", "combinar", "dividir"})
        action(QString::fromLatin1(name))->setEnabled(inTable);
    // Character-format buttons are refreshed here too, since the cursor may have moved into
    // differently formatted text.
    formatChanged();
}

void DBRichEdit::boldClick()
{
    QTextCharFormat f;
    // A checkable action has already toggled when triggered fires, so its checked state is the
    // format wanted.
    f.setFontWeight(action(QStringLiteral("negrita"))->isChecked() ? QFont::Bold : QFont::Normal);
    mergeFormat(f);
}

void DBRichEdit::italicClick()
{
    QTextCharFormat f;
    f.setFontItalic(action(QStringLiteral("cursiva"))->isChecked());
    mergeFormat(f);
}

void DBRichEdit::underlineClick()
{
    QTextCharFormat f;
    f.setFontUnderline(action(QStringLiteral("subrayado"))->isChecked());
    mergeFormat(f);
}

void DBRichEdit::superscriptClick()
{
    QTextCharFormat f;
    // Superscript and subscript write the same vertical-alignment property, so choosing one
    // replaces the other.
    f.setVerticalAlignment(action(QStringLiteral("superindice"))->isChecked()
                               ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    mergeFormat(f);
}

void DBRichEdit::subscriptClick()
{
    QTextCharFormat f;
    f.setVerticalAlignment(action(QStringLiteral("subindice"))->isChecked()
                               ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    mergeFormat(f);
}

void DBRichEdit::setLink(const QString &href)
{
    QTextCursor c = m_editor->textCursor();
    // Without a selection the link goes on the word under the cursor.
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    // On whitespace or an empty line there is still no word; the address itself is inserted and
    // selected back by moving left its length with the anchor kept.
    if (!c.hasSelection() && !href.isEmpty()) {
        c.insertText(href);
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(href.size()));
    }
    QTextCharFormat f;
    // An empty address removes the link: no anchor, no underline, black text.
    f.setAnchor(!href.isEmpty());
    f.setAnchorHref(href);
    f.setFontUnderline(!href.isEmpty());
    f.setForeground(href.isEmpty() ? QColor(Qt::black) : QColor(Qt::blue));
    c.mergeCharFormat(f);
}

void DBRichEdit::linkClick()
{
    const QString current = m_editor->currentCharFormat().anchorHref();
    const auto href = uiServices().inputBox(QStringLiteral("Hipervínculo"),
                                            QStringLiteral("Dirección del enlace:"), current);
    // Cancelling the box changes nothing; an empty answer removes the link through setLink.
    if (href)
        setLink(href->trimmed());
}

// AlignAbsolute keeps left and right fixed regardless of text direction; updateActions runs
// because the cursor did not move to trigger it.
void DBRichEdit::alignLeftClick() { m_editor->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); updateActions(); }
void DBRichEdit::alignRightClick() { m_editor->setAlignment(Qt::AlignRight | Qt::AlignAbsolute); updateActions(); }
void DBRichEdit::justifyClick() { m_editor->setAlignment(Qt::AlignJustify); updateActions(); }
void DBRichEdit::centreClick() { m_editor->setAlignment(Qt::AlignHCenter); updateActions(); }

void DBRichEdit::setTextColor(const QColor &color)
{
    QTextCharFormat f;
    f.setForeground(color);
    mergeFormat(f);
}

void DBRichEdit::setTextBackground(const QColor &color)
{
    QTextCharFormat f;
    f.setBackground(color);
    mergeFormat(f);
}

void DBRichEdit::setParagraphColor(const QColor &color)
{
    QTextBlockFormat f;
    f.setBackground(color);
    // The block format is merged into every paragraph the cursor's selection touches.
    m_editor->textCursor().mergeBlockFormat(f);
}

void DBRichEdit::textColorClick()
{
    const QColor c = QColorDialog::getColor(m_editor->textColor(), this, QStringLiteral("Color de fuente"));
    if (c.isValid())
        setTextColor(c);
}

void DBRichEdit::backgroundClick()
{
    // The text-background and paragraph dialogs open on fixed starting colours rather than the
    // current ones.
    const QColor c = QColorDialog::getColor(Qt::yellow, this, QStringLiteral("Color de fondo"));
    if (c.isValid())
        setTextBackground(c);
}

void DBRichEdit::paragraphColorClick()
{
    const QColor c = QColorDialog::getColor(Qt::white, this, QStringLiteral("Color de párrafo"));
    if (c.isValid())
        setParagraphColor(c);
}

bool DBRichEdit::loadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // The whole document is replaced inside one edit block, so the load is a single undo step;
    // m_showing is not set, so the change reaches userChanged and starts an edit like typing
    // would.
    QTextCursor c(m_editor->document());
    c.select(QTextCursor::Document);
    c.beginEditBlock();
    QTextDocument loaded;
    // The file is parsed into a separate document first and then inserted as a fragment into the
    // editor's document.
    rtf::read(data, &loaded);
    c.removeSelectedText();
    c.insertFragment(QTextDocumentFragment(&loaded));
    c.endEditBlock();
    return true;
}

bool DBRichEdit::saveFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = rtf::write(m_editor->document());
    // Succeeds only if every byte was written and the flush worked.
    return file.write(data) == data.size() && file.flush();
}

void DBRichEdit::openClick()
{
    const QString name = uiServices().openFileName(
        QStringLiteral("Abrir"), QString(), qtFileFilter(QStringLiteral("Texto enriquecido (*.rtf)|*.rtf|Texto (*.txt)|*.txt|Todos|*.*")));
    // An empty name means the dialog was cancelled, and no message is shown.
    if (!name.isEmpty() && !loadFile(name))
        showMessage(QStringLiteral("No se puede abrir el fichero ") + name);
}

void DBRichEdit::saveClick()
{
    const QString name = uiServices().saveFileName(
        QStringLiteral("Guardar"), QString(), qtFileFilter(QStringLiteral("Texto enriquecido (*.rtf)|*.rtf")));
    if (!name.isEmpty() && !saveFile(name))
        showMessage(QStringLiteral("No se puede guardar el fichero ") + name);
}

void DBRichEdit::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    if (dialog.exec() == QDialog::Accepted)
        m_editor->print(&printer);
}

bool DBRichEdit::find(const QString &text)
{
    if (text.isEmpty())
        return false;
    // The text is remembered as the default for the next search or replace box.
    m_lastFind = text;
    QTextDocument *doc = m_editor->document();
    // Searching from the current cursor finds the next match after the previous one; if none
    // remains it wraps to the start of the document.
    QTextCursor found = doc->find(text, m_editor->textCursor());
    if (found.isNull())
        found = doc->find(text, 0);
    if (found.isNull())
        return false;
    m_editor->setTextCursor(found);
    return true;
}

int DBRichEdit::replaceAll(const QString &text, const QString &with)
{
    // Empty text returns 0 without searching.
    if (text.isEmpty())
        return 0;
    QTextDocument *doc = m_editor->document();
    int count = 0;
    QTextCursor edit(doc);
    // All replacements form one undo step.
    edit.beginEditBlock();
    QTextCursor found = doc->find(text, 0);
    while (!found.isNull()) {
        found.insertText(with);
        ++count;
        // The search resumes after the inserted text, so a replacement containing the searched
        // text is not matched again: replacing "a" with "aa" in "aaa" gives 3 replacements and
        // stops.
        found = doc->find(text, found);
    }
    edit.endEditBlock();
    return count;
}

void DBRichEdit::findClick()
{
    const auto text = uiServices().inputBox(QStringLiteral("Buscar"), QStringLiteral("Texto a buscar:"), m_lastFind);
    if (text && !text->isEmpty() && !find(*text))
        showMessage(QStringLiteral("No se encuentra \"") + *text + QStringLiteral("\""));
}

void DBRichEdit::replaceClick()
{
    const auto text = uiServices().inputBox(QStringLiteral("Reemplazar"), QStringLiteral("Texto a buscar:"), m_lastFind);
    if (!text || text->isEmpty())
        return;
    const auto with = uiServices().inputBox(QStringLiteral("Reemplazar"), QStringLiteral("Reemplazar por:"));
    if (!with)
        return;
    m_lastFind = *text;
    const int n = replaceAll(*text, *with);
    showMessage(n == 0 ? QStringLiteral("No se encuentra \"") + *text + QStringLiteral("\"")
                       : QStringLiteral("Reemplazos: ") + QString::number(n));
}

void DBRichEdit::insertTable(int rows, int columns)
{
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderCollapse(true);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    QTextCursor c = m_editor->textCursor();
    // Collapsed 1 px solid borders, 2 px padding and no spacing; counts below 1 are raised to 1.
    c.insertTable(std::max(1, rows), std::max(1, columns), tf);
    // The moved cursor is handed back to the editor so typing continues in the new table, and
    // updateActions enables the table buttons.
    m_editor->setTextCursor(c);
    updateActions();
}

void DBRichEdit::tableClick()
{
    const auto rows = uiServices().inputBox(QStringLiteral("Insertar tabla"), QStringLiteral("Filas:"), QStringLiteral("2"));
    if (!rows)
        return;
    const auto columns = uiServices().inputBox(QStringLiteral("Insertar tabla"), QStringLiteral("Columnas:"), QStringLiteral("2"));
    if (!columns)
        return;
    // Non-numeric answers convert to 0 and so fail the check below; the limits are 1–100 rows and
    // 1–30 columns.
    const int r = rows->trimmed().toInt();
    const int c = columns->trimmed().toInt();
    if (r < 1 || c < 1 || r > 100 || c > 30) {
        showMessage(QStringLiteral("Número de filas o columnas no válido"));
        return;
    }
    insertTable(r, c);
}

void DBRichEdit::insertRowClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable())
        t->insertRows(t->cellAt(c).row() + 1, 1);
}

void DBRichEdit::insertColumnClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable())
        t->insertColumns(t->cellAt(c).column() + 1, 1);
}

void DBRichEdit::removeRowClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable())
        t->removeRows(t->cellAt(c).row(), 1);
    // Removing a row or column may take the cursor out of the table, so the table buttons are
    // re-checked.
    updateActions();
}

void DBRichEdit::removeColumnClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable())
        t->removeColumns(t->cellAt(c).column(), 1);
    updateActions();
}

void DBRichEdit::mergeCellsClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable())
        t->mergeCells(c);
}

void DBRichEdit::splitCellClick()
{
    QTextCursor c = m_editor->textCursor();
    if (QTextTable *t = c.currentTable()) {
        const QTextTableCell cell = t->cellAt(c);
        // Splits the cell at the cursor into 1×1 cells.
        t->splitCell(cell.row(), cell.column(), 1, 1);
    }
}

void DBRichEdit::setList(int style)
{
    QTextCursor c = m_editor->textCursor();
    // The whole list change is one undo step.
    c.beginEditBlock();
    QTextList *list = c.currentList();
    if (list && list->format().style() == style) {
        // Pressing the same button again takes the paragraphs out of the list.
        for (QTextBlock b = m_editor->document()->findBlock(c.selectionStart());
             b.isValid() && b.position() <= c.selectionEnd(); b = b.next()) {
            if (QTextList *l = b.textList()) {
                l->remove(b);
                QTextCursor bc(b);
                QTextBlockFormat bf = b.blockFormat();
                // The indent is reset to 0 so the paragraph no longer sits at list depth.
                bf.setIndent(0);
                bc.setBlockFormat(bf);
            }
        }
    } else if (list) {
        // Pressing the other list button restyles the existing list, which changes every paragraph
        // already in that list.
        QTextListFormat lf = list->format();
        lf.setStyle(QTextListFormat::Style(style));
        list->setFormat(lf);
    } else {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::Style(style));
        // New lists start at level 1.
        lf.setIndent(1);
        c.createList(lf);
    }
    c.endEditBlock();
    updateActions();
}

void DBRichEdit::bulletsClick() { setList(QTextListFormat::ListDisc); }
void DBRichEdit::numberingClick() { setList(QTextListFormat::ListDecimal); }

void DBRichEdit::changeLevel(int delta)
{
    QTextCursor c = m_editor->textCursor();
    QTextList *list = c.currentList();
    if (!list) {
        QTextBlockFormat bf = c.blockFormat();
        // Outside a list the paragraph's own indent changes, never going below 0.
        bf.setIndent(std::max(0, bf.indent() + delta));
        c.setBlockFormat(bf);
        return;
    }
    // A paragraph moves into a list one level deeper or shallower.
    const int level = std::clamp(list->format().indent() + delta, 1, 9);
    if (level == list->format().indent())
        return;
    c.beginEditBlock();
    const QTextBlock block = c.block();
    // The paragraph is removed from its current list and put into a new list with the same format
    // at the new level.
    list->remove(block);
    QTextBlockFormat bf = block.blockFormat();
    bf.setIndent(0);
    c.setBlockFormat(bf);
    QTextListFormat lf = list->format();
    lf.setIndent(level);
    c.createList(lf);
    c.endEditBlock();
}

void DBRichEdit::indentClick() { changeLevel(1); }
void DBRichEdit::outdentClick() { changeLevel(-1); }

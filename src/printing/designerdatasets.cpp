// The designer's dataset list.
#include "printing/designerdatasets.h"

#include "printing/designercanvas.h"
#include "printing/reportfilerunner.h"
#include "printing/reportqueries.h"
#include "forms/uiservices.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Custom roles stored in column 0 of every row: the row's kind, the dataset it belongs to, and the
// name that the drag, modify and remove handlers act on. They start at Qt::UserRole so they never
// collide with Qt's own display roles.
enum Role { KindRole = Qt::UserRole, DataSetRole, NameRole };
// Row kinds, stored as ints under KindRole. Only Field and CalcField rows can be dragged. Group
// marks the three top-level headings, which modifyClick and removeClick ignore.
enum Kind { ProgramSet, QuerySet, TableSet, Field, CalcField, Parameter, Group };

// A tree whose field rows drag as "dataSet\nfield".
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Qt calls this when a drag starts. Only the first row is used. Returning nullptr for set,
    // parameter and group rows means no drag starts from them.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        const QTreeWidgetItem *i = items.first();
        const int kind = i->data(0, KindRole).toInt();
        if (kind != Field && kind != CalcField)
            return nullptr;
        auto *mime = new QMimeData;
        // The dataset and field are joined by a newline and encoded as UTF-8. For example, set
        // "Clientes" and field "nombre" give "Clientes\nnombre", which is the format documented
        // for designerFieldMime.
        mime->setData(designerFieldMime, (i->data(0, DataSetRole).toString() + u'\n' + i->data(0, NameRole).toString()).toUtf8());
        return mime;
    }
};

// Set rows pass their own name as both dataSet and name, so every row carries the dataset it
// belongs to. Drag is enabled only for field rows, which matches the filter in
// FieldTree::mimeData.
QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &text, int kind, const QString &dataSet,
                      const QString &name)
{
    auto *i = new QTreeWidgetItem(parent, {text});
    i->setData(0, KindRole, kind);
    i->setData(0, DataSetRole, dataSet);
    i->setData(0, NameRole, name);
    if (kind == Field || kind == CalcField)
        i->setFlags(i->flags() | Qt::ItemIsDragEnabled);
    return i;
}

} // namespace

// Each changed signal from the document rebuilds the whole tree. The constructor also calls
// rebuild once, so the list is filled before the first edit.
DesignerDataSets::DesignerDataSets(DesignerDocument *document, ReportFileRunner *data, QWidget *parent)
    : QWidget(parent), m_doc(document), m_data(data), m_tree(new FieldTree)
{
    setObjectName(QStringLiteral("conjuntos"));
    m_tree->setObjectName(QStringLiteral("arbolconjuntos"));
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    // Fields can be dragged out of the tree, but nothing can be dropped into it.
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tree, 1);
    auto *buttons = new QGridLayout;
    struct Button {
        const char *name;
        const char *caption;
        void (DesignerDataSets::*slot)();
    };
    // Each entry gives a button's object name, caption and slot. The loop below lays the buttons
    // out in this order, two per row.
    const Button list[] = {
        {"consulta", "Consulta...", &DesignerDataSets::addQueryClick},
        {"tabla", "Tabla...", &DesignerDataSets::addTableClick},
        {"calculado", "Campo calculado...", &DesignerDataSets::addCalcClick},
        {"parametro", "Parámetro...", &DesignerDataSets::addParameterClick},
        {"modificar", "Modificar...", &DesignerDataSets::modifyClick},
        {"eliminar", "Eliminar", &DesignerDataSets::removeClick},
    };
    int n = 0;
    for (const Button &b : list) {
        // Captions are decoded as UTF-8 because some of them contain accented letters.
        auto *button = new QPushButton(QString::fromUtf8(b.caption));
        button->setObjectName(QString::fromLatin1(b.name));
        connect(button, &QPushButton::clicked, this, b.slot);
        // The position comes from n / 2 and n % 2. Button 0 goes to (0,0), button 1 to (0,1),
        // button 2 to (1,0), and so on up to button 5 at (2,1), giving three rows of two.
        buttons->addWidget(button, n / 2, n % 2);
        ++n;
    }
    layout->addLayout(buttons);
    connect(m_doc, &DesignerDocument::changed, this, &DesignerDataSets::rebuild);
    // A double-click on a query, table, calculated field or parameter opens the same editor as the
    // modify button. modifyClick acts on the tree's current item, not on i.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        const int kind = i->data(0, KindRole).toInt();
        if (kind == QuerySet || kind == TableSet || kind == CalcField || kind == Parameter)
            modifyClick();
    });
    rebuild();
}

QStringList DesignerDataSets::dataSetNames() const
{
    // The program's source names come first, then the report's queries, then its tables, with no
    // removal of duplicates. Without a runner, only the report's own names are listed.
    QStringList names = m_data ? m_data->sourceNames() : QStringList();
    for (const ReportQuery &q : m_doc->report().queries)
        names << q.name;
    for (const ReportTable &t : m_doc->report().tables)
        names << t.name;
    return names;
}

QStringList DesignerDataSets::fieldNames(const QString &dataSet)
{
    QStringList fields;
    const Report &r = m_doc->report();
    // A program source with this name wins. Otherwise the report's queries and tables are searched
    // case-insensitively, and a later match replaces an earlier one, so a table beats a query of
    // the same name. Tables whose table name is not plain are skipped.
    if (ReportDataSource *s = m_data ? m_data->source(dataSet) : nullptr) {
        fields = s->fieldNames();
    } else {
        std::optional<ReportQuery> query;
        for (const ReportQuery &q : r.queries)
            if (q.name.compare(dataSet, Qt::CaseInsensitive) == 0)
                query = q;
        for (const ReportTable &t : r.tables)
            if (t.name.compare(dataSet, Qt::CaseInsensitive) == 0 && isPlainTableName(t.table))
                query = tableQuery(t);
        // Fields are read only when a query matched and a query runner exists. Otherwise only the
        // calculated fields below are returned.
        if (query && m_data && m_data->queryRunner()) {
            // The cache key is the name and the SQL joined by a newline. Renaming a query or
            // editing its SQL produces a new key and runs it again, while old entries stay in the
            // cache.
            const QString key = query->name + u'\n' + query->sql;
            auto it = m_fieldCache.constFind(key);
            if (it != m_fieldCache.constEnd()) {
                fields = *it;
            } else {
                // The fields only: parameters bound to their proposed values.
                QVariantMap bindings;
                // Bindings are keyed by the lowercased parameter name, so the query is run with
                // each parameter's proposed value.
                for (const ReportParameter &p : r.parameters)
                    bindings.insert(p.name.toLower(), parameterValue(p.value));
                m_data->queryRunner()->setBindings(bindings);
                // A query that fails yields an empty field list. That empty list is still cached,
                // so the same name and SQL are not run again on every rebuild.
                try {
                    fields = m_data->queryRunner()->run(*query)->fieldNames();
                } catch (const ReportError &) {
                }
                m_fieldCache.insert(key, fields);
            }
        }
    }
    // Calculated fields are appended after the dataset's own fields. The dataset name is compared
    // case-insensitively.
    for (const ReportCalcField &c : r.calcFields)
        if (c.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0)
            fields << c.name;
    return fields;
}

void DesignerDataSets::rebuild()
{
    // The tree is rebuilt from scratch. Only the report and parameter groups are expanded
    // afterwards, so the program group is collapsed again after every document change.
    m_tree->clear();
    const Report &r = m_doc->report();
    auto addSet = [&](QTreeWidgetItem *parent, const QString &name, int kind, const QString &caption) {
        QTreeWidgetItem *set = node(parent, caption, kind, name, name);
        for (const QString &f : fieldNames(name)) {
            bool calc = false;
            for (const ReportCalcField &c : r.calcFields)
                calc = calc || (c.dataSet.compare(name, Qt::CaseInsensitive) == 0 && c.name == f);
            node(set, calc ? f + QStringLiteral(" (calculado)") : f, calc ? CalcField : Field, name, f);
        }
    };
    auto *program = new QTreeWidgetItem(m_tree, {QStringLiteral("Datos del programa")});
    program->setData(0, KindRole, Group);
    if (m_data)
        for (const QString &name : m_data->sourceNames())
            addSet(program, name, ProgramSet, name);
    auto *own = new QTreeWidgetItem(m_tree, {QStringLiteral("Datos del informe")});
    own->setData(0, KindRole, Group);
    for (const ReportQuery &q : r.queries)
        addSet(own, q.name, QuerySet, q.name + QStringLiteral(" (consulta)"));
    for (const ReportTable &t : r.tables)
        addSet(own, t.name, TableSet, t.name + QStringLiteral(" (tabla ") + t.table + u')');
    auto *params = new QTreeWidgetItem(m_tree, {QStringLiteral("Parámetros")});
    params->setData(0, KindRole, Group);
    for (const ReportParameter &p : r.parameters)
        node(params, QStringLiteral(":%1 = %2").arg(p.name, p.value), Parameter, QString(), p.name);
    own->setExpanded(true);
    params->setExpanded(true);
}

void DesignerDataSets::tell(const QString &message)
{
    // A handler set by the caller replaces the warning box.
    if (onError)
        onError(message);
    else
        uiServices().message(QStringLiteral("Diseñador de informes"), message, MessageIcon::Warning, MessageButton::Ok);
}

bool DesignerDataSets::editQuery(const QString &name, const QString &sql)
{
    // The document throws a ReportError for a refused change. This wrapper turns it into a message
    // and returns false. Any other exception type passes through.
    try {
        m_doc->setQuery({name.trimmed(), sql});
        return true;
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
}

bool DesignerDataSets::editTable(const QString &name, const QString &table)
{
    try {
        m_doc->setTable({name.trimmed(), table.trimmed()});
        return true;
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
}

bool DesignerDataSets::editCalcField(const QString &dataSet, const QString &name, const QString &expression)
{
    try {
        m_doc->setCalcField({dataSet.trimmed(), name.trimmed(), expression});
        return true;
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
}

bool DesignerDataSets::editParameter(const QString &name, const QString &caption, const QString &value)
{
    try {
        m_doc->setParameter({name.trimmed(), caption, value});
        return true;
    } catch (const ReportError &e) {
        tell(e.message());
        return false;
    }
}

bool DesignerDataSets::askQuery(QString *name, QString *sql)
{
    // The dialog and the widgets it owns are destroyed on return. On accept the texts are written
    // back through name and sql; on cancel those are left untouched.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Consulta"));
    auto *form = new QFormLayout(&dialog);
    auto *nameEdit = new QLineEdit(*name);
    auto *sqlEdit = new QPlainTextEdit(*sql);
    sqlEdit->setMinimumSize(420, 160);
    sqlEdit->setFont(QFont(QStringLiteral("Monospace")));
    form->addRow(QStringLiteral("Nombre"), nameEdit);
    form->addRow(QStringLiteral("SQL (solo SELECT; :nombre para los parámetros)"), sqlEdit);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *name = nameEdit->text();
    *sql = sqlEdit->toPlainText();
    return true;
}

void DesignerDataSets::addQueryClick()
{
    QString name = m_doc->freeItemName(QStringLiteral("Consulta"));
    QString sql = QStringLiteral("SELECT ");
    // The dialog reopens with the user's own text until the document accepts the query or the user
    // cancels, so a refused query is not lost.
    while (askQuery(&name, &sql))
        if (editQuery(name, sql))
            break;
}

void DesignerDataSets::addTableClick()
{
    const auto name = uiServices().inputBox(QStringLiteral("Tabla"), QStringLiteral("Nombre de los datos en el informe"));
    // A cancelled prompt or a blank name stops here. The table text is passed on even if it is
    // blank, and checking it is left to editTable.
    if (!name || name->trimmed().isEmpty())
        return;
    const auto table = uiServices().inputBox(QStringLiteral("Tabla"), QStringLiteral("Tabla de la carpeta de datos"));
    if (table)
        editTable(*name, *table);
}

void DesignerDataSets::addCalcClick()
{
    QString dataSet;
    if (QTreeWidgetItem *i = m_tree->currentItem())
        dataSet = i->data(0, DataSetRole).toString();
    // The current row's DataSetRole is empty for parameter and group rows. In that case the
    // report's master dataset is used instead, which may itself be empty.
    if (dataSet.isEmpty())
        dataSet = m_doc->report().masterDataSet;
    const auto name = uiServices().inputBox(QStringLiteral("Campo calculado"),
                                            QStringLiteral("Nombre del campo de \"%1\"").arg(dataSet));
    if (!name || name->trimmed().isEmpty())
        return;
    const auto expression = uiServices().inputBox(QStringLiteral("Campo calculado"), QStringLiteral("Expresión"));
    if (expression)
        editCalcField(dataSet, *name, *expression);
}

void DesignerDataSets::addParameterClick()
{
    const auto name = uiServices().inputBox(QStringLiteral("Parámetro"), QStringLiteral("Nombre (sin los dos puntos)"));
    // Cancelling any of the three prompts stops the action. An empty caption or value is accepted.
    if (!name || name->trimmed().isEmpty())
        return;
    const auto caption = uiServices().inputBox(QStringLiteral("Parámetro"), QStringLiteral("Pregunta al usuario"));
    if (!caption)
        return;
    const auto value = uiServices().inputBox(QStringLiteral("Parámetro"), QStringLiteral("Valor propuesto"));
    if (value)
        editParameter(*name, *caption, *value);
}

void DesignerDataSets::modifyClick()
{
    QTreeWidgetItem *i = m_tree->currentItem();
    if (!i)
        return;
    // Entries are matched by exact, case-sensitive name in the current report. Only the changeable
    // part is asked for: the table of a table set, the expression of a calculated field, or the
    // value of a parameter (prompted with its caption).
    const QString name = i->data(0, NameRole).toString();
    const Report &r = m_doc->report();
    switch (i->data(0, KindRole).toInt()) {
    case QuerySet:
        for (const ReportQuery &q : r.queries)
            if (q.name == name) {
                QString n = q.name, sql = q.sql;
                while (askQuery(&n, &sql))
                    if (editQuery(n, sql))
                        break;
            }
        break;
    case TableSet:
        for (const ReportTable &t : r.tables)
            if (t.name == name)
                if (const auto table = uiServices().inputBox(QStringLiteral("Tabla"), QStringLiteral("Tabla de la carpeta de datos"), t.table))
                    editTable(t.name, *table);
        break;
    case CalcField:
        for (const ReportCalcField &c : r.calcFields)
            if (c.name == name && c.dataSet == i->data(0, DataSetRole).toString())
                if (const auto e = uiServices().inputBox(QStringLiteral("Campo calculado"), QStringLiteral("Expresión"), c.expression))
                    editCalcField(c.dataSet, c.name, *e);
        break;
    case Parameter:
        for (const ReportParameter &p : r.parameters)
            if (p.name == name)
                if (const auto v = uiServices().inputBox(QStringLiteral("Parámetro"), p.caption, p.value))
                    editParameter(p.name, p.caption, *v);
        break;
    default:
        break;
    }
}

void DesignerDataSets::removeClick()
{
    QTreeWidgetItem *i = m_tree->currentItem();
    if (!i)
        return;
    const QString name = i->data(0, NameRole).toString();
    // Queries and tables are removed by name, calculated fields by dataset and name. Program sets,
    // plain fields and groups are ignored. The document's changed signal then rebuilds the tree.
    switch (i->data(0, KindRole).toInt()) {
    case QuerySet:
    case TableSet:
        m_doc->removeDataSet(name);
        break;
    case CalcField:
        m_doc->removeCalcField(i->data(0, DataSetRole).toString(), name);
        break;
    case Parameter:
        m_doc->removeParameter(name);
        break;
    default:
        break;
    }
}

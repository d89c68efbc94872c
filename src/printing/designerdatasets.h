// The designer's dataset list: the program's datasets handed in by the
// caller, the report's own queries and tables with their fields, its
// calculated fields and parameters. Fields are dragged from here onto the
// bands; the buttons add, change and remove the report's own datasets.
#pragma once

#include "printing/designerdocument.h"

#include <QHash>
#include <QWidget>

class ReportFileRunner;
class QTreeWidget;
class QTreeWidgetItem;

class DesignerDataSets : public QWidget {
    Q_OBJECT
public:
    DesignerDataSets(DesignerDocument *document, ReportFileRunner *data, QWidget *parent = nullptr);

    // Every data set name a report may use: the program's, then the report's.
    QStringList dataSetNames() const;
    // Fields of a data set (with its calculated fields); for a query or
    // table of the report they are read by running it, read-only.
    QStringList fieldNames(const QString &dataSet);

    // The edits behind the buttons, without their dialogs. Each tells a
    // refused change (through onError) and returns whether it was made.
    bool editQuery(const QString &name, const QString &sql);
    bool editTable(const QString &name, const QString &table);
    bool editCalcField(const QString &dataSet, const QString &name, const QString &expression);
    bool editParameter(const QString &name, const QString &caption, const QString &value);

    // Where a refused change is told (a message box unless replaced).
    std::function<void(const QString &)> onError;

    QTreeWidget *tree() const { return m_tree; }

private:
    void rebuild();
    void addQueryClick();
    void addTableClick();
    void addCalcClick();
    void addParameterClick();
    void modifyClick();
    void removeClick();
    void tell(const QString &message);
    bool askQuery(QString *name, QString *sql);

    DesignerDocument *m_doc;
    ReportFileRunner *m_data;
    QTreeWidget *m_tree;
    QHash<QString, QStringList> m_fieldCache;   // "name\nsql" -> fields of a report query
};

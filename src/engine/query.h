// A local SQL query on a data folder: text with ":name" parameters bound by
// value, its result rows browsed with the dataset cursor (read-only).
#pragma once

#include "dataset.h"

#include <QStringList>
#include <QVariantMap>

namespace engine {

// Parameters are always bound, never spliced into the text. Table names in
// the text are the tables' SQL names (file names without extension); a name
// with an extension ("CABALB.DB") is accepted in double quotes and mapped.
// A user query (setUserQuery(true)) runs on a read-only connection, so the
// text can read but never change the folder.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &aliasOrFolder) { m_databaseName = aliasOrFolder; }

    // SQL text; lines are joined with a space (as set line by line).
    QString sql() const { return m_sql.join(QLatin1Char('\n')); }
    void setSql(const QString &text);
    void setSql(const QStringList &lines) { m_sql = lines; }
    void addSqlLine(const QString &line) { m_sql << line; }
    void clearSql() { m_sql.clear(); }

    // Binds a parameter by name (without the ':'). Dates bind as the engine
    // stores them, so comparisons with date fields hold.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name.toLower()); }
    void clearParams() { m_params.clear(); }

    bool isUserQuery() const { return m_userQuery; }
    void setUserQuery(bool user) { m_userQuery = user; }

    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE) on the
    // read-write connection; returns the changed rows. Refused for user queries.
    int execSql();

protected:
    std::unique_ptr<CursorSource> createSource() override;

private:
    QString m_databaseName;   // alias or folder
    QStringList m_sql;        // text lines
    QVariantMap m_params;     // lower-case name -> value
    bool m_userQuery = false; // run on a read-only connection
};

} // namespace engine

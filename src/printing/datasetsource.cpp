// Report sources over the engine's datasets and queries.
#include "printing/datasetsource.h"

#include "engine/dataset.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/query.h"

namespace {

ReportError asReportError(const engine::EngineError &e)
{
    return ReportError(e.message());
}

// A user query that belongs to the source reading it.
class QuerySource : public DatasetSource {
public:
    explicit QuerySource(std::unique_ptr<engine::Query> query)
        : DatasetSource(query.get()), m_query(std::move(query)) {}

private:
    std::unique_ptr<engine::Query> m_query;
};

} // namespace

DatasetSource::DatasetSource(engine::Dataset *dataset) : m_dataset(dataset)
{
}

void DatasetSource::first()
{
    try {
        m_dataset->first();
    } catch (const engine::EngineError &e) {
        throw asReportError(e);
    }
}

void DatasetSource::next()
{
    try {
        m_dataset->next();
    } catch (const engine::EngineError &e) {
        throw asReportError(e);
    }
}

bool DatasetSource::eof() const
{
    return !m_dataset->isActive() || m_dataset->eof();
}

bool DatasetSource::isEmpty() const
{
    return !m_dataset->isActive() || m_dataset->isEmpty();
}

QStringList DatasetSource::fieldNames() const
{
    QStringList names;
    for (const auto &f : m_dataset->fields())
        names << f->name();
    return names;
}

bool DatasetSource::hasField(const QString &field) const
{
    return m_dataset->findField(field) != nullptr;
}

QVariant DatasetSource::value(const QString &field) const
{
    const engine::Field *f = m_dataset->findField(field);
    if (!f || !m_dataset->isActive() || m_dataset->isEmpty())
        return {};
    return f->value();
}

QString DatasetSource::displayText(const QString &field) const
{
    const engine::Field *f = m_dataset->findField(field);
    if (!f || !m_dataset->isActive() || m_dataset->isEmpty())
        return {};
    return f->displayText();
}

// The controls are not held back during the run: the details linked to a
// dataset follow it through its notifications.
void DatasetSource::beginRun()
{
    m_savedRecord = m_dataset->bookmark().id;
    m_savedAtEnd = m_dataset->bof() || m_dataset->eof();
}

bool DatasetSource::endRun()
{
    if (m_savedRecord == 0 || !m_dataset->isActive())
        return false;
    // Standing on the record past its end (eof) is not standing on it.
    const bool atEnd = m_dataset->bof() || m_dataset->eof();
    if (m_dataset->bookmark().id == m_savedRecord && (atEnd == m_savedAtEnd || m_savedAtEnd))
        return false;
    try {
        m_dataset->gotoBookmark(engine::Bookmark{m_savedRecord});
    } catch (const engine::EngineError &) {
        // Out of the range its master stands on now, or deleted meanwhile:
        // the next call (once the master is back) tries again.
        return false;
    }
    return true;
}

EngineReportQueries::EngineReportQueries(const QString &databaseName) : m_databaseName(databaseName)
{
}

EngineReportQueries::~EngineReportQueries() = default;

std::unique_ptr<ReportDataSource> EngineReportQueries::run(const ReportQuery &query)
{
    checkSingleSelect(query);
    auto q = std::make_unique<engine::Query>();
    q->setObjectName(query.name);
    q->setDatabaseName(m_databaseName);
    q->setUserQuery(true);
    q->setSql(query.sql);
    for (auto it = bindings().constBegin(); it != bindings().constEnd(); ++it)
        q->setParam(it.key(), it.value());
    try {
        q->open();
    } catch (const engine::EngineError &e) {
        throw ReportError(QStringLiteral("La consulta \"%1\" no se ejecuta: %2").arg(query.name, e.message()));
    }
    return std::make_unique<QuerySource>(std::move(q));
}

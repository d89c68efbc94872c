// The data a report reads: the cursor interface and the in-memory table.
#include "printing/datasource.h"

#include "printing/maskformat.h"

#include <QDate>
#include <QDateTime>

// A linear, case-insensitive scan of fieldNames(). DatasetSource replaces it with its dataset's
// own lookup.
bool ReportDataSource::hasField(const QString &field) const
{
    for (const QString &f : fieldNames())
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ReportDataSource::displayText(const QString &field) const
{
    return reportPlainText(value(field));
}

MemoryDataSource::MemoryDataSource(const QStringList &fields) : m_fields(fields)
{
}

void MemoryDataSource::setFields(const QStringList &fields)
{
    m_fields = fields;
    // The rows are dropped because they are indexed by field position. The formatters, also keyed
    // by position, stay.
    clear();
}

void MemoryDataSource::appendRow(const QVariantList &values)
{
    QVariantList row = values;
    // Padding to the field count lets applyLink() index any field of a row directly. Values beyond
    // the field count are kept.
    while (row.size() < m_fields.size())
        row.append(QVariant());
    m_rows.append(row);
    // Under a master link, a new row shows only once applyLink() runs again, from first() or
    // setMasterLink().
    if (!m_master)
        m_visible.append(int(m_rows.size()) - 1);
}

void MemoryDataSource::clear()
{
    m_rows.clear();
    m_visible.clear();
    m_pos = 0;
}

void MemoryDataSource::setDisplayFormat(const QString &field,
                                        std::function<QString(const QVariant &)> format)
{
    const int i = fieldIndex(field);
    if (i >= 0)
        m_formats.insert(i, std::move(format));
}

void MemoryDataSource::setMasterLink(const ReportDataSource *master, const QString &masterField,
                                     const QString &detailField)
{
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    applyLink();
}

void MemoryDataSource::applyLink()
{
    // Only rows whose link field equals the master's current value are visible. With a master at
    // key 7, rows holding 7 show. An unknown detail field or a null master value leaves no row
    // visible.
    m_visible.clear();
    const int link = m_master ? fieldIndex(m_detailField) : -1;
    const QVariant key = m_master ? m_master->value(m_masterField) : QVariant();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (!m_master)
            m_visible.append(r);
        else if (link >= 0 && !key.isNull() && m_rows[r][link] == key)
            m_visible.append(r);
    }
}

void MemoryDataSource::beginRun()
{
    m_savedVisible = m_visible;
    m_savedPos = m_pos;
}

bool MemoryDataSource::endRun()
{
    // Returns true only when something had to be restored. For example, a first() under a master
    // that has since moved re-filtered the rows.
    if (m_visible == m_savedVisible && m_pos == m_savedPos)
        return false;
    m_visible = m_savedVisible;
    m_pos = m_savedPos;
    return true;
}

void MemoryDataSource::moveTo(int visibleRow)
{
    // A negative row puts the position at the end: with three visible rows, moveTo(-1) sets 3. A
    // row beyond the end also leaves eof() true.
    m_pos = visibleRow < 0 ? int(m_visible.size()) : visibleRow;
}

void MemoryDataSource::first()
{
    // The master's current key is read again on each first(), so the detail follows the master's
    // record at that moment.
    if (m_master)
        applyLink();
    m_pos = 0;
}

void MemoryDataSource::next()
{
    // Stops at the end, so calling next() past eof() changes nothing.
    if (m_pos < m_visible.size())
        ++m_pos;
}

bool MemoryDataSource::eof() const
{
    return m_pos >= m_visible.size();
}

bool MemoryDataSource::isEmpty() const
{
    return m_visible.isEmpty();
}

int MemoryDataSource::fieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemoryDataSource::value(const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0 || eof())
        return {};
    return m_rows[m_visible[m_pos]].value(i);
}

QString MemoryDataSource::displayText(const QString &field) const
{
    const int i = fieldIndex(field);
    // The formatter receives the raw value, null included.
    if (i >= 0 && m_formats.contains(i))
        return m_formats.value(i)(value(field));
    return reportPlainText(value(field));
}

QString reportPlainText(const QVariant &value)
{
    // Null or invalid values print as empty text. Floating values go through formatGeneral, times
    // and dates through fixed patterns, and true or false through "S" or "N".
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatGeneral(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    default:
        return value.toString();
    }
}

// Prepared pages.
#include "printing/preparedreport.h"

QStringList PreparedPage::texts() const
{
    QStringList out;
    for (const PageItem &i : items)
        if (i.kind == PageItem::Text)
            out << i.text;
    return out;
}

QStringList PreparedPage::textsOf(const QString &itemName) const
{
    QStringList out;
    for (const PageItem &i : items)
        if (i.kind == PageItem::Text && i.itemName.compare(itemName, Qt::CaseInsensitive) == 0)
            out << i.text;
    return out;
}

QStringList PreparedReport::texts() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.texts();
    return out;
}

QStringList PreparedReport::textsOf(const QString &itemName) const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.textsOf(itemName);
    return out;
}

QStringList PreparedReport::bandsPrinted() const
{
    QStringList out;
    for (const PreparedPage &p : pages)
        out << p.bandsPrinted();
    return out;
}

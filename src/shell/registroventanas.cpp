/*
 * Keeps one program-wide map from a trimmed, lower-case class name to the name as registered and
 * the routine that opens its window. add fills or empties an entry, contains and open look a name
 * up, and classNames lists the names. guarded wraps an opener so that its exceptions go to
 * Application::showException.
 */
#include "registroventanas.h"

#include "forms/application.h"

#include <map>

namespace {

struct Entry {
    QString className;              // as registered
    WindowOpeners::Opener opener;   // opens the window
};

// Built on the first call, so the map exists whatever order callers reach it in.
std::map<QString, Entry> &table()
{
    static std::map<QString, Entry> openers;
    return openers;
}

// " TBrwCli " and "tbrwcli" give the same key "tbrwcli", so they share one entry.
QString keyOf(const QString &className)
{
    return className.trimmed().toLower();
}

} // namespace

namespace WindowOpeners {

void add(const QString &className, Opener opener)
{
    if (opener)
        table()[keyOf(className)] = Entry{className.trimmed(), std::move(opener)};
    else
        table().erase(keyOf(className));
}

bool contains(const QString &className)
{
    return table().count(keyOf(className)) != 0;
}

bool open(const QString &className)
{
    const auto it = table().find(keyOf(className));
    if (it == table().end())
        return false;
    // A copy: the opener may register or remove openers while it runs.
    const Opener opener = it->second.opener;
    opener();
    return true;
}

Opener guarded(Opener opener)
{
    return [opener = std::move(opener)] {
        try {
            opener();
        } catch (...) {
            Application::showException(std::current_exception());
        }
    };
}

// The map is ordered by the lower-case key, so the names come out sorted without regard to case.
QStringList classNames()
{
    QStringList names;
    for (const auto &entry : table())
        names << entry.second.className;
    return names;
}

void clear()
{
    table().clear();
}

} // namespace WindowOpeners

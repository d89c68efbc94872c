/*
 * Wraps a SimpleIni document that reads settings files and records each write as a change. save()
 * rereads the file from disk, replays the changes in order and writes the result back whole, so
 * keys other programs stored since the load are kept. Reads always use the in-memory copy, which
 * already holds this object's writes.
 */
#include "ficheroini.h"

#include "errores.h"
#include "guardadoseguro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Only the byte version is used (the text is UTF-8 and Qt decodes it), and
// its template bodies are compiled here: the packaged library is built for
// another converter.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <optional>
#include <vector>

namespace {

// One write made through the object, replayed on a fresh copy of the file
// when saving. An empty value means "delete the key".
struct Change {
    std::string section;
    std::string key;
    std::optional<std::string> value;
};

// Sets UTF-8 data, one value per key, no continued lines, and "key=value" written without spaces
// around '='. The loaded copy and the fresh copy both use it, so they parse alike.
void configure(CSimpleIniA &ini)
{
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

void apply(CSimpleIniA &ini, const Change &change)
{
    // Deleting a key leaves its section in place even when the section becomes empty (SimpleIni's
    // last argument is false).
    if (change.value)
        ini.SetValue(change.section.c_str(), change.key.c_str(), change.value->c_str());
    else
        ini.Delete(change.section.c_str(), change.key.c_str(), false);
}

// Loads path into ini. A missing file is an empty one; returns false only
// when an existing file cannot be read.
bool loadFile(CSimpleIniA &ini, const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // SimpleIni reports a failure as a negative code.
    return ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

} // namespace

struct IniFile::Private {
    QString path;
    CSimpleIniA ini;
    std::vector<Change> changes;
};

IniFile::IniFile(const QString &path)
    : d(std::make_unique<Private>())
{
    d->path = path;
    configure(d->ini);
    // An unreadable file leaves the object empty, so every read gives its default; save() then
    // throws because the file still cannot be read.
    if (!loadFile(d->ini, path))
        d->ini.Reset();
}

IniFile::~IniFile() = default;

QString IniFile::fileName() const
{
    return d->path;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const char *value = d->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr);
    return value ? QString::fromUtf8(value) : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const char *value = d->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr);
    if (!value)
        return defaultValue;
    bool ok = false;
    // Trimmed and read in base 10: " 7 " gives 7, while "7a" or "" gives the default.
    const int result = QString::fromUtf8(value).trimmed().toInt(&ok, 10);
    return ok ? result : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero integer is true, "2" included; text that is not an integer gives defaultValue.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return d->ini.GetSection(utf8(section).c_str()) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return d->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr) != nullptr;
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    // SimpleIni does not return names in file order; sorting by load order restores it.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &entry : names)
        result << QString::fromUtf8(entry.pItem);
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(utf8(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &entry : names)
        result << QString::fromUtf8(entry.pItem);
    return result;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would start a new line in the file and so a new key.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Applied at once so later reads see it, and kept so that save() can replay it.
    Change change{utf8(section), utf8(key), utf8(flat)};
    apply(d->ini, change);
    d->changes.push_back(std::move(change));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Change change{utf8(section), utf8(key), std::nullopt};
    apply(d->ini, change);
    d->changes.push_back(std::move(change));
}

bool IniFile::isModified() const
{
    return !d->changes.empty();
}

void IniFile::save()
{
    // With no writes the file is left untouched, and not created when it is missing.
    if (d->changes.empty())
        return;
    const QString failure = QStringLiteral("No se puede guardar el fichero de configuración %1: %2");

    // A fresh copy read from disk, not the in-memory one, so the replay lands on the file as it is
    // now.
    CSimpleIniA fresh;
    configure(fresh);
    if (!loadFile(fresh, d->path))
        throw NuvraError(failure.arg(QDir::toNativeSeparators(d->path),
                                     QStringLiteral("no se puede leer")));
    for (const Change &change : d->changes)
        apply(fresh, change);

    std::string text;
    if (fresh.Save(text, false) < 0)
        throw NuvraError(failure.arg(QDir::toNativeSeparators(d->path),
                                     QStringLiteral("error interno")));
    // SimpleIni puts two blank lines before each section; one reads better.
    for (size_t at = text.find("\n\n\n"); at != std::string::npos; at = text.find("\n\n\n", at))
        text.erase(at, 1);

    // The folder of the file may not exist yet, and QSaveFile needs it for its temporary file.
    QDir().mkpath(QFileInfo(d->path).absolutePath());
    QSaveFile file(d->path);
    // guardaentero returns the reason a write failed, or empty text when it succeeded.
    const QString why = guardaentero(file, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (!why.isEmpty())
        throw NuvraError(failure.arg(QDir::toNativeSeparators(d->path), why));

    // The memory copy is reloaded from the text just written and the change list is cleared. Reads
    // then match the file, and isModified() turns false.
    d->ini.Reset();
    configure(d->ini);
    d->ini.LoadData(text);
    d->changes.clear();
}

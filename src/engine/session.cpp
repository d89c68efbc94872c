// The engine session: aliases and network control folder kept in the engine
// configuration file, the open data folders, and the lock-file clean-up.
#include "session.h"

#include "database.h"
#include "engineerror.h"
#include "storage_p.h"

#include "common/bloqueorango.h"
#include "common/guardadoseguro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

// Every insert or removal touches both alias maps together, so each lower-case key in aliases has
// its given-case name in aliasNames.
struct Session::Private {
    QString configFile;                                    // engine configuration
    bool active = false;                                   // activate() ran
    QString netDir;                                        // network control folder
    int busyLimit = Session::DefaultBusyLimit;             // writer-turn wait, ms
    QMap<QString, QStringList> aliases;                    // lower-case name -> params
    QMap<QString, QString> aliasNames;                     // lower-case name -> name as given

    void read();
    void write() const;
};

// Resets every setting before reading, so a missing file leaves an empty configuration and does
// not create one. A file that cannot be opened throws ConfigError.
void Session::Private::read()
{
    netDir.clear();
    busyLimit = Session::DefaultBusyLimit;
    aliases.clear();
    aliasNames.clear();
    QFile f(configFile);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EngineError(ConfigError, QStringLiteral("%1: %2").arg(configFile, f.errorString()));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    f.close();
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // Empty or damaged (a full disk, a crash): the file only holds what
        // the start-up sets again, so it is rebuilt; the damaged one is kept
        // beside it for whoever wants to look.
        const QString kept = configFile + QStringLiteral(".damaged");
        // QFile::copy does not overwrite an existing file, so the previous copy is removed first.
        QFile::remove(kept);
        QFile::copy(configFile, kept);
        qWarning("Engine configuration %s was damaged and has been rebuilt (the old one is %s).",
                 qUtf8Printable(configFile), qUtf8Printable(kept));
        // The settings were already reset above, so the rebuilt file holds an empty network
        // folder, the default wait and no aliases.
        write();
        return;
    }
    const QJsonObject root = doc.object();
    netDir = root.value(QStringLiteral("netDir")).toString();
    // A missing or non-numeric value reads as -1 and keeps the default; 0 is accepted.
    const int limit = root.value(QStringLiteral("busyLimit")).toInt(-1);
    if (limit >= 0)
        busyLimit = limit;
    const QJsonObject list = root.value(QStringLiteral("aliases")).toObject();
    for (auto it = list.begin(); it != list.end(); ++it) {
        QStringList params;
        for (const QJsonValue &v : it.value().toArray())
            params << v.toString();
        // Keys are lower-cased. If two saved names differ only in case, the one reached later in
        // the object's key order replaces the earlier one.
        aliases.insert(it.key().toLower(), params);
        aliasNames.insert(it.key().toLower(), it.key());
    }
}

void Session::Private::write() const
{
    QJsonObject root;
    root[QStringLiteral("netDir")] = netDir;
    // Left out when equal to the default; read() then falls back to that same default.
    if (busyLimit != Session::DefaultBusyLimit)
        root[QStringLiteral("busyLimit")] = busyLimit;
    QJsonObject list;
    for (auto it = aliases.begin(); it != aliases.end(); ++it)
        list[aliasNames.value(it.key())] = QJsonArray::fromStringList(it.value());
    root[QStringLiteral("aliases")] = list;
    QDir().mkpath(QFileInfo(configFile).absolutePath());
    QSaveFile f(configFile);
    const QByteArray text = QJsonDocument(root).toJson();
    // A non-empty answer is taken as the reason for the failure and reported as ConfigError.
    const QString why = guardaentero(f, text);
    if (!why.isEmpty())
        throw EngineError(ConfigError, QStringLiteral("%1: %2").arg(configFile, why));
}

Session &Session::instance()
{
    static Session session;
    return session;
}

// The environment variable, when set, replaces the standard location. The constructor does not
// read the file; activate() or setConfigFile() must do that.
Session::Session() : d(std::make_unique<Private>())
{
    const QString env = qEnvironmentVariable("NUVRA_ENGINE_CONFIG");
    d->configFile = !env.isEmpty() ? env
                                   : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                         + QStringLiteral("/nuvrarent/engine.json");
}

Session::~Session() = default;

QString Session::configFile() const { return d->configFile; }

// Reads the new file at once, which drops any unsaved alias or busy-limit changes made in memory.
void Session::setConfigFile(const QString &fileName)
{
    d->configFile = fileName;
    d->read();
    d->active = true;
}

// Can be called again: each call reloads the file and discards unsaved changes.
void Session::activate()
{
    d->read();
    d->active = true;
}

bool Session::isActive() const { return d->active; }

QString Session::networkControlFolder() const { return d->netDir; }

void Session::setNetworkControlFolder(const QString &folder)
{
    // Saved at once on top of the file as it stands: unsaved alias changes of
    // this session stay unsaved, aliases saved by another program are kept.
    Private onDisk;
    onDisk.configFile = d->configFile;
    onDisk.read();
    onDisk.netDir = folder;
    // write() throws before d->netDir changes, so a failed save leaves this session's value as it
    // was.
    onDisk.write();
    d->netDir = folder;
}

int Session::busyLimit() const { return d->busyLimit; }

// Negative values are clamped to 0. The change stays in memory until saveConfig().
void Session::setBusyLimit(int milliseconds) { d->busyLimit = qMax(0, milliseconds); }

bool Session::aliasExists(const QString &alias) const { return d->aliases.contains(alias.toLower()); }

// The names as given, in order of their lower-case keys.
QStringList Session::aliasNames() const { return d->aliasNames.values(); }

QStringList Session::aliasParams(const QString &alias) const
{
    auto it = d->aliases.constFind(alias.toLower());
    if (it == d->aliases.constEnd())
        throw EngineError(AliasNotFound, alias);
    return it.value();
}

// Replaces the parameters only; the name keeps the case it was added with.
void Session::modifyAlias(const QString &alias, const QStringList &params)
{
    if (!aliasExists(alias))
        throw EngineError(AliasNotFound, alias);
    d->aliases[alias.toLower()] = params;
}

// Refuses a name that already exists in any case. The new alias holds two parameters: "PATH=" with
// the path and "DEFAULT DRIVER=" with the driver.
void Session::addStandardAlias(const QString &alias, const QString &path, const QString &driver)
{
    if (aliasExists(alias))
        throw EngineError(InvalidRequest, QStringLiteral("Ya existe el alias %1.").arg(alias));
    d->aliases.insert(alias.toLower(), {QStringLiteral("PATH=") + path, QStringLiteral("DEFAULT DRIVER=") + driver});
    d->aliasNames.insert(alias.toLower(), alias);
}

// A name that does not exist is ignored.
void Session::deleteAlias(const QString &alias)
{
    d->aliases.remove(alias.toLower());
    d->aliasNames.remove(alias.toLower());
}

// Writes the whole in-memory state over the file, replacing whatever other programs have saved
// since it was read.
void Session::saveConfig() { d->write(); }

// Takes the first parameter whose key before "=" is PATH once trimmed, in any case, and whose
// value is not empty. The value is everything after the first "=", left untrimmed: "path = /d=x"
// gives " /d=x".
QString Session::aliasPath(const QString &alias) const
{
    for (const QString &p : aliasParams(alias))
        if (p.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("PATH"), Qt::CaseInsensitive) == 0) {
            const QString path = p.section(QLatin1Char('='), 1);
            if (!path.isEmpty())
                return path;
        }
    throw EngineError(AliasNotFound, QStringLiteral("El alias %1 no tiene carpeta.").arg(alias));
}

// An alias wins over a folder of the same name. A folder is accepted only if the text contains "/"
// and names an existing directory, so a bare relative name such as "datos" is refused.
QString Session::resolveFolder(const QString &aliasOrFolder) const
{
    if (aliasExists(aliasOrFolder))
        return aliasPath(aliasOrFolder);
    if (aliasOrFolder.contains(QLatin1Char('/')) && QFileInfo(aliasOrFolder).isDir())
        return aliasOrFolder;
    throw EngineError(AliasNotFound, aliasOrFolder);
}

std::shared_ptr<Database> Session::database(const QString &aliasOrFolder)
{
    return Database::open(resolveFolder(aliasOrFolder));
}

QStringList Session::tableNames(const QString &aliasOrFolder, const QString &pattern)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    // Example: for "*.*", a table named "caixa" is tried as "caixa.", which matches, while
    // "PENDIENT.DB" is tried as it is.
    const bool needsDot = pattern.contains(QLatin1Char('.'));
    QStringList out;
    for (const QString &name : database(aliasOrFolder)->tableNames()) {
        // "*.*" also matches a table without extension ("caixa").
        const QString probe = needsDot && !name.contains(QLatin1Char('.')) ? name + QLatin1Char('.') : name;
        if (re.match(probe).hasMatch())
            out << name;
    }
    return out;
}

void Session::checkForChanges()
{
    checkAllDatabasesForChanges();
}

// Returns how many lock files were removed. Files that cannot be opened for reading and writing
// are skipped.
int removeStaleLockFiles(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.lck")}, QDir::Files)) {
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A file whose whole range can be locked is held by nobody: remove it
        // while holding that lock, so no program can take it in between.
        const bool held = bloqueorango(fd, F_OFD_SETLK, F_WRLCK, 0, 0) != 0;
        if (!held && QFile::remove(path))
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace engine

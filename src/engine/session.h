// The engine session: persistent aliases, the network control folder, and the
// open data folders of the process.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace engine {

class Database;

// The default session of the process. Aliases name data folders and survive
// restarts in the engine's configuration file; the network control folder is
// the shared-state location of the program folder the sessions agree on.
class Session {
public:
    // The process-wide default session.
    static Session &instance();

    // Configuration file of aliases and network control folder. Default:
    // $NUVRA_ENGINE_CONFIG when set, else <user config folder>/nuvrarent/engine.json.
    QString configFile() const;
    void setConfigFile(const QString &fileName);  // rereads it

    // Activates the session: reads the configuration file (a missing file is
    // an empty configuration; an empty or damaged one is rebuilt empty, the
    // damaged copy kept as "<file>.damaged"). Throws EngineError(ConfigError),
    // naming the file, when it cannot be read or rebuilt.
    void activate();
    bool isActive() const;

    // Network control folder (empty until set). set...() saves it at once,
    // so that the start-up's compare-and-set holds across restarts.
    QString networkControlFolder() const;
    void setNetworkControlFolder(const QString &folder);

    // Busy limit: how long, in milliseconds, a write waits for the folder's
    // writer turn (another program's transaction) before it fails with
    // EngineError(DatabaseBusy). Kept in the configuration file ("busyLimit");
    // set...() holds at once and survives restarts after saveConfig().
    static constexpr int DefaultBusyLimit = 5000;
    int busyLimit() const;
    void setBusyLimit(int milliseconds);

    // Aliases (names case-insensitive). Parameters are "KEY=value" lines;
    // the first is always "PATH=<folder>". Changes hold for this session at
    // once and survive restarts after saveConfig().
    bool aliasExists(const QString &alias) const;
    QStringList aliasNames() const;
    // Throws EngineError(AliasNotFound).
    QStringList aliasParams(const QString &alias) const;
    void modifyAlias(const QString &alias, const QStringList &params);
    // Adds a standard alias; throws EngineError(InvalidRequest) when it exists.
    void addStandardAlias(const QString &alias, const QString &path,
                          const QString &driver = QStringLiteral("PARADOX"));
    void deleteAlias(const QString &alias);
    void saveConfig();
    // Physical folder of an alias. Throws EngineError(AliasNotFound).
    QString aliasPath(const QString &alias) const;

    // Folder of an alias, or the argument itself when it is not an alias
    // (a folder path).
    QString resolveFolder(const QString &aliasOrFolder) const;
    // The open Database of an alias or folder (opened on first use).
    std::shared_ptr<Database> database(const QString &aliasOrFolder);
    // Names of the tables of an alias or folder matching a wildcard pattern
    // ("*.*", "tmp*.*"), with their extensions, sorted.
    QStringList tableNames(const QString &aliasOrFolder, const QString &pattern = QStringLiteral("*")) ;

    // Checks every open data folder for changes made by other users and fires
    // the callbacks of the changed tables (Database::checkForChanges).
    void checkForChanges();

    struct Private;
    ~Session();

private:
    Session();
    std::unique_ptr<Private> d;
};

// Removes the "*.lck" files of a folder that no live program holds; a file
// some process still holds a lock on is left in place. Failures are ignored.
// Returns the number of files removed.
int removeStaleLockFiles(const QString &folder);

} // namespace engine

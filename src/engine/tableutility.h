// Verification and rebuild of the tables of a data folder: SQLite tables
// against their declared schemas, and the folder's dBASE files.
#pragma once

#include "schema.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace engine {

// The figures shown for a table.
struct TableProperties {
    int fields = 0;              // stored fields
    int recordSize = 0;          // bytes of one record at the declared widths
    int indexes = 0;             // primary and secondary indexes
    int validityChecks = 0;      // field validity checks (none are kept)
    int referentialChecks = 0;   // referential-integrity checks (none are kept)
    int structureVersion = 0;    // version of the stored layout
    int passwords = 0;           // auxiliary passwords (none are kept)
    int codePage = 0;            // code page of the stored text
    int blockSize = 0;           // page (SQLite) or record (dBASE) size in bytes
    int tableLevel = 0;          // format level of the file
};

// Phases reported while a table is worked on.
enum class UtilityPhase { Header = 0, Indexes = 1, Data = 2, Rebuild = 8 };
using UtilityProgress = std::function<void(UtilityPhase phase, int percent)>;

// Outcome of a verification: the level (0 no errors; 1 errors found, rows
// nothing can read among them, the table can be rebuilt; 2 the table's
// stored layout cannot be read; 3 the file cannot be read at all; 4 no such
// table) and the number of error rows written to VERIFY.DB.
struct VerifyResult {
    int level = 0;
    int errors = 0;
};

// Row ids of a table that no route could read: first to last, or from first
// to the table's end when last is 0.
struct UnreadableStretch {
    qint64 first = 0;
    qint64 last = 0;
};

// The row ids of a stretch in words: "330 a 412", "330", "desde la 900
// hasta el final de la tabla".
QString stretchText(const UnreadableStretch &stretch);

// What a rebuild carried into the new file of one of the folder's other
// tables: rows read, written, and set aside in PROBLEM.DB (a row id or key
// met twice, a row that cannot be one of the table), rows written with
// values that could not be read (each a PROBLEM.DB row too), with the
// stretches nothing could read (each a PROBLEM.DB row too).
struct TableCopy {
    QString table;                        // file name, "Clientes.DB"
    int read = 0;
    int written = 0;
    int setAside = 0;
    int repaired = 0;
    int fromPages = 0;                    // rows only the file's pages read straight gave
    QList<UnreadableStretch> unreadable;
    bool whole() const { return setAside == 0 && repaired == 0 && fromPages == 0 && unreadable.isEmpty(); }
};

// Outcome of a rebuild. Every row of the table read is written to the new
// table, to KEYVIOL.DB (its row id or a unique key was met already) or to
// PROBLEM.DB (the row cannot be one of the table: no values, an impossible
// row id, too few values for its key, its key not read): read == written +
// keyViolations + problems. A value that cannot be read as what it held (a
// text whose bytes do not form characters, a value its field cannot hold)
// is taken from an index of the old file that holds it, or left empty; rows
// written so, with some value left empty (it could not be read) or in doubt
// (an index of the old file does not hold them with the values they read
// with) are counted in repaired and listed in PROBLEM.DB with what they
// held. The stretches of row ids nothing could read are listed apart, each
// also a row of PROBLEM.DB.
struct RebuildResult {
    int read = 0;
    int written = 0;
    int keyViolations = 0;
    int problems = 0;
    int repaired = 0;
    // The rows PROBLEM.DB holds after the rebuild, of every table of the file.
    int problemRows = 0;
    // Rows read only from the file's pages straight, where SQLite does not
    // reach them through the table's tree (written all the same).
    int fromPages = 0;
    QList<UnreadableStretch> unreadable;
    // The folder's other tables, carried into the new file too, in name order.
    QList<TableCopy> otherTables;
    // dBASE: the record count the old header gave, when the new file's
    // differs from it; -1 otherwise.
    int correctedCount = -1;
    // SQLite: the file's header was damaged and was read mended; its schema
    // page was lost and the tables were found by their pages.
    bool headerMended = false;
    bool schemaRestored = false;
    // With the schema page lost: rows of trees no one table could be told
    // for, kept in SINTABLA.DB of the work folder (its page, row id, the
    // tables it may be and its values), and the tables whose tree was not
    // found that they may be (these are written empty and name no stretch).
    int unplaced = 0;
    QStringList unplacedTables;
    // Copy of the file as it was before, in the work folder:
    // "Backup-<data folder>-<yyyyMMdd-HHmmss>[-<n>]-<file>", never one made
    // before, on the disk before the file is replaced.
    QString backupFile;
    // Anything set aside, unreadable or corrected, here or in another table.
    bool salvaged() const;
};

// The table utility of one data folder. Its work tables (VERIFY.DB,
// KEYVIOL.DB, PROBLEM.DB, SINTABLA.DB) and the dated copies of rebuilt files go to the
// work folder, itself a data folder. Verification and rebuild need the
// folder to themselves: with the folder open in this program (a Database
// alive) or in another, they throw EngineError(FolderInUse) and touch
// nothing; while they run, no program can open the folder.
class TableUtility {
public:
    TableUtility(const QString &folder, const QString &workFolder);

    static QString verifyTable();    // "VERIFY.DB"
    static QString keyViolTable();   // "KEYVIOL.DB"
    static QString problemTable();   // "PROBLEM.DB"
    static QString unplacedTable();  // "SINTABLA.DB"

    // The program's own declarations of the folder's tables: with them, a
    // file whose schema page is lost still has its tables found by their
    // pages (a table's rows are those of the one tree whose records fit its
    // layout and no other's).
    void setLayouts(const QList<TableSchema> &layouts) { m_layouts = layouts; }

    // The folder's tables (file names with their extensions) as far as the
    // database file can still be read, damaged or cut, and its dBASE files:
    // for a folder the engine refuses to open.
    QStringList tableNames() const;
    // Figures of a table (file name with its extension, "Clientes.DB" or
    // "XDIARIO.DBF"); nullopt when it cannot be read.
    std::optional<TableProperties> properties(const QString &table) const;
    // Checks a table: SQLite's own integrity check of the table and its
    // indexes, and of the whole file's structure (its free list, pages used
    // twice or by no one) as far as it is not another table's own; the
    // stored columns against the declared schema, every value
    // against its field (type, text width, dates) and unique keys; for a
    // dBASE file its header, its record count against the file size and the
    // contents of every field. The errors found replace VERIFY.DB.
    VerifyResult verify(const QString &table, const UtilityProgress &progress = {});
    // Writes the table afresh from its declared layout, reading its rows by
    // every route that still works (no index is trusted; damaged pages are
    // read around), and carries every other table of the file into the new
    // file the same way; replaces KEYVIOL.DB and PROBLEM.DB with the rows set
    // aside, and SINTABLA.DB when rows were kept apart, all in one step
    // before the file is replaced. A row an index names that no read gives
    // back is one of the stretches nothing could read, its PROBLEM.DB row
    // holding what the indexes keep of it. A dBASE file gets the record count of the
    // records it holds. A database file whose header is damaged is read
    // through a copy with the header mended; one whose schema page is lost,
    // through a copy whose tables are found by their pages (see
    // setLayouts). The old file is
    // copied into the work folder before anything changes, and is replaced
    // only once the new one is complete.
    RebuildResult rebuild(const QString &table, const UtilityProgress &progress = {});

private:
    QString m_folder;   // data folder
    QString m_work;     // work folder
    QList<TableSchema> m_layouts;
};

} // namespace engine

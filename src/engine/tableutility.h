// Verification and rebuild of the tables of a data folder: SQLite tables
// against their declared schemas, and the folder's dBASE files.
#pragma once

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

// Outcome of a verification: the level (0 no errors; 1 errors found, the
// table can be rebuilt; 2 the data could not be read to the end; 3 the file
// cannot be read at all; 4 no such table) and the number of error rows
// written to VERIFY.DB.
struct VerifyResult {
    int level = 0;
    int errors = 0;
};

// Outcome of a rebuild. Every row of the table read is written to the new
// table, to KEYVIOL.DB (it breaks a unique key) or to PROBLEM.DB (a value
// cannot be stored as its field's type): read == written + keyViolations +
// problems.
struct RebuildResult {
    int read = 0;
    int written = 0;
    int keyViolations = 0;
    int problems = 0;
    bool unreadableRest = false;  // damage stopped the reading before the table's end
    // Rows (or unreadable ends) of the folder's other tables, which are
    // carried into the new file too, that went to PROBLEM.DB.
    int otherTablesSetAside = 0;
    QString backupFile;           // dated copy of the file as it was before
};

// The table utility of one data folder. Its work tables (VERIFY.DB,
// KEYVIOL.DB, PROBLEM.DB) and the dated copies of rebuilt files go to the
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

    // Figures of a table (file name with its extension, "Clientes.DB" or
    // "XDIARIO.DBF"); nullopt when it cannot be read.
    std::optional<TableProperties> properties(const QString &table) const;
    // Checks a table: SQLite's own integrity check of the table and its
    // indexes, the stored columns against the declared schema, every value
    // against its field (type, text width, dates) and unique keys; for a
    // dBASE file its header, its record count against the file size and the
    // contents of every field. The errors found replace VERIFY.DB.
    VerifyResult verify(const QString &table, const UtilityProgress &progress = {});
    // Writes the table afresh from its declared layout, reading its rows
    // without trusting any index; replaces KEYVIOL.DB and PROBLEM.DB with the
    // rows set aside. The old file is copied (dated) into the work folder
    // before anything changes, and is replaced only once the new one is
    // complete.
    RebuildResult rebuild(const QString &table, const UtilityProgress &progress = {});

private:
    QString m_folder;   // data folder
    QString m_work;     // work folder
};

} // namespace engine

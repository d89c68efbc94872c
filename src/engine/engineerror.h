// Errors of the table engine: the numeric codes, their texts, and the one
// exception type every engine failure is raised as.
#pragma once

#include "common/errores.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>

namespace engine {

// Every error the engine raises, listed once. The first two keep the numbers
// the windows' error events test; the rest are the engine's own.
enum ErrorCode : int {
    KeyViolation = 9729,         // a unique index (primary or secondary) already holds the key
    RecordLocked = 10241,        // another user (process, machine or dataset) holds the record
    DatabaseError = 12001,       // SQLite failed; the message carries SQLite's text
    DatabaseBusy = 12002,        // the folder's database stayed busy past the timeout
    TableNotFound = 12003,       // no such table in the folder
    FieldNotFound = 12004,       // no such field in the dataset
    IndexNotFound = 12005,       // no such index on the table
    AliasNotFound = 12006,       // no such alias, or an alias without a path
    NotOpen = 12007,             // the dataset (or database) is closed
    NoCurrentRecord = 12008,     // the operation needs a current record and there is none
    NotEditing = 12009,          // a field was written outside edit or insert state
    ReadOnlyField = 12010,       // a read-only, calculated (outside its event) or lookup field was written
    ReadOnlyDataset = 12011,     // the dataset cannot be changed (a query, a read-only table)
    ValueTooLong = 12012,        // text longer than its field
    InvalidValue = 12013,        // a value cannot be converted to the field's type, or an empty operand
    FieldOverflow = 12014,       // a number does not fit its dBASE field
    RecordNotFound = 12015,      // a bookmark names a record that is gone
    TransactionError = 12016,    // start while active, commit or rollback without one
    FileError = 12017,           // a file (dBASE, lock file, configuration) cannot be read or written
    InvalidFile = 12018,         // a file is not a valid dBASE III table
    ConfigError = 12019,         // the engine configuration cannot be read or saved
    InvalidRequest = 12020,      // a call that makes no sense in the current state (range on a non-index field, ...)
    SqlError = 12021,            // local SQL text refused (syntax, or a write on a read-only connection)
    ReadOnlyFolder = 12022,      // a write on a data folder (or database file) the user may only read
    DatabaseDamaged = 12023,     // the folder's database file is not a sound SQLite database
    FolderInUse = 12024,         // a verification or rebuild needs the folder that another program has open
};

// The engine's text for a code, in Spanish: it reaches the user's message
// boxes.
QString errorText(int code);

// How the detail texts name a table: the file's name without folder or
// extension, in capitals ("CLIENTES"); empty when there is none.
QString tableLabel(const QString &table);
// "El campo Nombre de la tabla CLIENTES", or "El campo Nombre" when the
// table is not known.
QString fieldPhrase(const QString &field, const QString &table);

// The one exception type of the engine: a code, the engine's message and,
// for a key violation, the table and the fields of the violated index.
class EngineError : public std::runtime_error {
public:
    EngineError(int code, const QString &message = QString(), const QString &tableName = QString(),
                const QStringList &fields = QStringList());

    int code() const { return m_code; }                  // one of ErrorCode
    QString message() const { return m_message; }        // errorText(code), plus detail
    QString tableName() const { return m_tableName; }    // table involved, when known
    QStringList fields() const { return m_fields; }      // key violation: fields of the violated index

private:
    int m_code;            // ErrorCode
    QString m_message;     // full text
    QString m_tableName;   // SQL name of the table, may be empty
    QStringList m_fields;  // fields of the violated unique index
};

// A silent abort: raised when an error event answers Abort (the event has
// already told the user). The application's catch-all shows nothing for it.
using Abort = ::AbortException;

} // namespace engine

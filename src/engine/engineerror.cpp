// Texts of the engine's error codes and the exception type.
#include "engineerror.h"
#include "sqliteerror.h"

#include <sqlite3.h>

namespace engine {

// Each code listed in ErrorCode returns inside the switch. Any other number falls through to the
// generic text with the number put in, so code 42 gives "Error 42 del motor de datos.". A new
// ErrorCode needs its own case here, or the user sees only that generic text.
QString errorText(int code)
{
    switch (code) {
    case KeyViolation: return QStringLiteral("Ya existe un registro con esa clave.");
    case RecordLocked: return QStringLiteral("Registro bloqueado por otro usuario.");
    case DatabaseError: return QStringLiteral("Error de la base de datos.");
    case DatabaseBusy: return QStringLiteral("La base de datos está ocupada: otro usuario está grabando.");
    case TableNotFound: return QStringLiteral("La tabla no existe.");
    case FieldNotFound: return QStringLiteral("El campo no existe.");
    case IndexNotFound: return QStringLiteral("El índice no existe.");
    case AliasNotFound: return QStringLiteral("Alias de base de datos desconocido.");
    case NotOpen: return QStringLiteral("La tabla no está abierta.");
    case NoCurrentRecord: return QStringLiteral("No hay registro actual.");
    case NotEditing: return QStringLiteral("La tabla no está en edición ni en alta.");
    case ReadOnlyField: return QStringLiteral("El campo no se puede modificar.");
    case ReadOnlyDataset: return QStringLiteral("La tabla es de solo lectura.");
    case ValueTooLong: return QStringLiteral("El texto es demasiado largo para el campo.");
    case InvalidValue: return QStringLiteral("Valor no válido para el campo.");
    case FieldOverflow: return QStringLiteral("El valor no cabe en el campo.");
    case RecordNotFound: return QStringLiteral("Registro no encontrado.");
    case TransactionError: return QStringLiteral("Petición de transacción no válida.");
    case FileError: return QStringLiteral("No se puede leer o escribir el fichero.");
    case InvalidFile: return QStringLiteral("El fichero no es una tabla válida.");
    case ConfigError: return QStringLiteral("No se puede leer o guardar la configuración del motor de datos.");
    case InvalidRequest: return QStringLiteral("Petición no válida.");
    case SqlError: return QStringLiteral("Sentencia SQL no válida.");
    case FolderInUse:
        return QStringLiteral("La carpeta de datos está abierta en otro programa o se está reconstruyendo: "
                              "no se puede verificar ni reconstruir mientras tanto.");
    case DatabaseDamaged: return QStringLiteral("El fichero de la base de datos está dañado.");
    case ReadOnlyFolder:
        return QStringLiteral("La carpeta de datos es de solo lectura: se puede consultar, pero no grabar.");
    }
    // Reached only by codes the switch does not list; arg() puts the decimal number in place of
    // %1.
    return QStringLiteral("Error %1 del motor de datos.").arg(code);
}

// The short Spanish cause of a SQLite failure. Any result code outside the listed families returns
// SQLite's own message unchanged.
QString sqliteErrorText(int resultCode, const QString &sqliteMessage)
{
    // The mask keeps SQLite's primary result code and drops the extended bits. SQLITE_IOERR_READ
    // (266) becomes 266 & 0xff = 10, which is SQLITE_IOERR, so each extended variant gets its
    // family's text.
    switch (resultCode & 0xff) {
    case SQLITE_FULL: return QStringLiteral("el disco está lleno: no queda sitio para grabar");
    case SQLITE_IOERR: return QStringLiteral("error de lectura o escritura en el disco");
    case SQLITE_READONLY: return QStringLiteral("la base de datos es de solo lectura");
    // A busy database and a locked table get the same text, since the user can only wait or retry
    // in either case.
    case SQLITE_BUSY: case SQLITE_LOCKED: return QStringLiteral("la base de datos está bloqueada por otro programa");
    case SQLITE_CORRUPT: case SQLITE_NOTADB: return QStringLiteral("el fichero de la base de datos está dañado");
    case SQLITE_CANTOPEN: return QStringLiteral("no se puede abrir el fichero de la base de datos");
    case SQLITE_NOMEM: return QStringLiteral("no queda memoria");
    case SQLITE_PERM: case SQLITE_AUTH: return QStringLiteral("permiso denegado");
    }
    return sqliteMessage;
}

// Takes the part after the last slash, cuts it at its first dot and turns it to capitals.
// "datos/clientes.dbf" gives "clientes.dbf", then "clientes", then "CLIENTES". "a.b.dbf" gives
// "A". An empty table gives an empty label, which fieldPhrase tests for.
QString tableLabel(const QString &table)
{
    QString name = table.section(QLatin1Char('/'), -1);
    const int dot = name.indexOf(QLatin1Char('.'));
    // The dot > 0 test keeps a name that starts with a dot whole: ".tmp" gives ".TMP", not an
    // empty label.
    if (dot > 0)
        name.truncate(dot);
    return name.toUpper();
}

// The table part is left out when tableLabel yields nothing, for example for a query, which has no
// table name.
QString fieldPhrase(const QString &field, const QString &table)
{
    const QString label = tableLabel(table);
    return label.isEmpty() ? QStringLiteral("El campo %1").arg(field)
                           : QStringLiteral("El campo %1 de la tabla %2").arg(field, label);
}

// The code's fixed text comes first. The caller's detail, when there is one, follows on its own
// line, so an empty detail leaves just the fixed text.
static QString fullText(int code, const QString &detail)
{
    const QString head = errorText(code);
    return detail.isEmpty() ? head : head + QLatin1Char('\n') + detail;
}

// The full text is built twice from the same inputs. One copy goes to std::runtime_error through
// toStdString (UTF-8) for what(), and the other stays a QString for message(), so both always
// carry the same words.
EngineError::EngineError(int code, const QString &message, const QString &tableName,
                         const QStringList &fields)
    : std::runtime_error(fullText(code, message).toStdString()), m_code(code),
      m_message(fullText(code, message)), m_tableName(tableName), m_fields(fields)
{
}

} // namespace engine

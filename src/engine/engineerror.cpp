// Texts of the engine's error codes and the exception type.
#include "engineerror.h"

namespace engine {

QString errorText(int code)
{
    switch (code) {
    case KeyViolation: return QStringLiteral("Key violation.");
    case RecordLocked: return QStringLiteral("Record locked by another user.");
    case DatabaseError: return QStringLiteral("Database error.");
    case DatabaseBusy:
        return QStringLiteral("Otro usuario está grabando en la base de datos y no ha terminado. "
                              "Vuelva a intentarlo en unos momentos.");
    case TableNotFound: return QStringLiteral("Table does not exist.");
    case FieldNotFound: return QStringLiteral("Field not found.");
    case IndexNotFound: return QStringLiteral("Index does not exist.");
    case AliasNotFound: return QStringLiteral("Unknown database alias.");
    case NotOpen: return QStringLiteral("Dataset is not open.");
    case NoCurrentRecord: return QStringLiteral("No current record.");
    case NotEditing: return QStringLiteral("Dataset not in edit or insert mode.");
    case ReadOnlyField: return QStringLiteral("Field cannot be modified.");
    case ReadOnlyDataset: return QStringLiteral("Cannot modify a read-only dataset.");
    case ValueTooLong: return QStringLiteral("Value is too long for the field.");
    case InvalidValue: return QStringLiteral("Invalid value for the field.");
    case FieldOverflow: return QStringLiteral("Value does not fit the field.");
    case RecordNotFound: return QStringLiteral("Record not found.");
    case TransactionError: return QStringLiteral("Invalid transaction request.");
    case FileError: return QStringLiteral("File cannot be read or written.");
    case InvalidFile: return QStringLiteral("File is not a valid table.");
    case ConfigError: return QStringLiteral("Engine configuration cannot be read or saved.");
    case InvalidRequest: return QStringLiteral("Invalid request.");
    case SqlError: return QStringLiteral("Invalid SQL statement.");
    case FolderInUse:
        return QStringLiteral("La carpeta de datos está abierta en otro programa o se está reconstruyendo: "
                              "no se puede verificar ni reconstruir mientras tanto.");
    case DatabaseDamaged: return QStringLiteral("El fichero de la base de datos está dañado.");
    case ReadOnlyFolder:
        return QStringLiteral("La carpeta de datos es de solo lectura: se puede consultar, pero no grabar.");
    }
    return QStringLiteral("Engine error %1.").arg(code);
}

static QString fullText(int code, const QString &detail)
{
    const QString head = errorText(code);
    return detail.isEmpty() ? head : head + QLatin1Char('\n') + detail;
}

EngineError::EngineError(int code, const QString &message, const QString &tableName,
                         const QStringList &fields)
    : std::runtime_error(fullText(code, message).toStdString()), m_code(code),
      m_message(fullText(code, message)), m_tableName(tableName), m_fields(fields)
{
}

} // namespace engine

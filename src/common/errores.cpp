#include "errores.h"

NuvraError::NuvraError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString NuvraError::message() const
{
    return QString::fromUtf8(what());
}

const char *AbortException::what() const noexcept
{
    return "Operación cancelada";
}

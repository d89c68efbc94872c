/*
 * NuvraError stores its message as UTF-8 in runtime_error, and message() decodes it back
 * unchanged.
 */
#include "errores.h"

NuvraError::NuvraError(const QString &message, const QString &caption)
    : std::runtime_error(message.toStdString()), m_caption(caption)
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

/*
 * Finishes QSaveFile writes so the target file is replaced only after everything has been flushed
 * and committed. guardaentero opens the file, writes it and hands over to terminaguardado; both
 * return an empty string on success and a reason text otherwise.
 */
#include "guardadoseguro.h"

#include <QSaveFile>

QString terminaguardado(QSaveFile &file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        // The fallback text keeps the rule that only success returns an empty string when Qt gives
        // no message.
        return why.isEmpty() ? QStringLiteral("error de escritura") : why;
    }
    if (!file.commit()) {
        const QString why = file.errorString();
        return why.isEmpty() ? QStringLiteral("error de escritura") : why;
    }
    return QString();
}

QString guardaentero(QSaveFile &file, const QByteArray &data)
{
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    return terminaguardado(file);
}

// A recording stand-in for xdg-email, put first in PATH for a test: it
// writes its arguments (one per line, NUL-free) to a file and exits with
// the code asked for.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

class XdgEmailFalso {
public:
    // folder: where the stand-in and its record live.
    XdgEmailFalso(const QString &folder, int codigo) : m_folder(folder)
    {
        m_antes = qgetenv("PATH");
        QFile f(folder + "/xdg-email");
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" + folder.toUtf8()
                + "/xdg-email.args\"\nexit " + QByteArray::number(codigo) + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", folder.toUtf8() + ":" + m_antes);
    }
    ~XdgEmailFalso() { qputenv("PATH", m_antes); }

    // The arguments of the last run; empty when it did not run.
    QStringList argumentos() const
    {
        QFile f(m_folder + "/xdg-email.args");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args = QString::fromUtf8(f.readAll()).split("\n--\n");
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }

private:
    QString m_folder;
    QByteArray m_antes;
};

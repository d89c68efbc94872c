// Draws a metafile in a process of its own whose address space may grow by
// a given number of bytes at most, and prints the message it fails with
// (nothing when it draws). A fresh process: no free heap of earlier work
// serves what the limit must refuse.
#include "common/errores.h"
#include "common/metafile.h"

#include <QFile>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray data = file.readAll();
    qint64 used = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    if (used == 0)
        return 2;
    // Every block of a page or more takes address space of its own.
    mallopt(M_MMAP_THRESHOLD, 4096);
    const rlim_t limit = rlim_t(used + QByteArray(argv[2]).toLongLong());
    const rlimit room{limit, limit};
    if (setrlimit(RLIMIT_AS, &room) != 0)
        return 2;
    try {
        metafile::render(data, QStringLiteral("limitado.wmf"), 96);
    } catch (const NuvraError &e) {
        std::fputs(e.message().toUtf8().constData(), stdout);
    }
    return 0;
}

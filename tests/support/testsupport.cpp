#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

void TempDirTest::SetUp()
{
    ASSERT_TRUE(tempDir.isValid());
}

QString TempDirTest::path(const QString &name) const
{
    return tempDir.filePath(name);
}

bool writeFile(const QString &fileName, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(contents) == contents.size();
}

QByteArray readFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray varyingBytes(int bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    quint32 x = 2463534242u + seed;
    for (int i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

FullDisk::FullDisk(long maxBytes)
{
    // Going past the limit raises SIGXFSZ, which would end the program; with
    // the signal ignored the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = long(limit.rlim_cur);
    limit.rlim_cur = rlim_t(maxBytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk()
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

QString sourceDir()
{
    // The variable, when set, points the tests at another copy of the tree.
    const QString fromEnvironment = qEnvironmentVariable("NUVRA_SOURCE_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(NUVRA_SOURCE_DIR_DEFAULT) : fromEnvironment;
}

} // namespace testsupport

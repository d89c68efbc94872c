#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString sourceDir()
{
    return qEnvironmentVariable("NUVRA_SOURCE_DIR");
}

} // namespace testsupport

// Small fixtures shared by the tests: temporary folders and file helpers.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// A test fixture owning a fresh temporary folder, removed at tear-down.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Absolute path of a name inside the temporary folder.
    QString path(const QString &name) const;
    QTemporaryDir tempDir;
};

// Writes text (UTF-8) to a file, creating parent folders; returns false on failure.
bool writeFile(const QString &fileName, const QByteArray &contents);
// Whole contents of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &fileName);
// bytes bytes that differ from one place to the next (a different run for
// each seed), so that a part of a file lost, doubled or out of place shows.
QByteArray varyingBytes(int bytes, quint32 seed);
// Root of the source tree, for fixtures kept beside the tests: the tree the
// binary was built from, or NUVRA_SOURCE_DIR when that is set.
QString sourceDir();

// A full disk for the scope: no file of this process may grow beyond
// maxBytes (writes past it fail as on a full disk), without root or a
// special file system.
class FullDisk {
public:
    explicit FullDisk(long maxBytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    long m_previous;   // soft file-size limit before
};

} // namespace testsupport

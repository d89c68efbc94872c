// The archive manifest on a full disk: the old manifest stays whole and the
// failure is reported.
#include "backup/archivemanifest.h"

#include "testsupport.h"

#include <QDir>

namespace {

class ArchiveManifestTest : public testsupport::TempDirTest {};

TEST_F(ArchiveManifestTest, FullDiskKeepsTheOldManifest)
{
    ASSERT_TRUE(testsupport::writeFile(path("datos/a.txt"), "uno"));
    ASSERT_TRUE(testsupport::writeFile(path("datos/b.txt"), "dos"));
    ArchiveManifest manifest(path("datos"));
    manifest.mark(path("datos/a.txt"));
    ASSERT_TRUE(manifest.save());
    // The manifest file sits inside the folder it covers, under the name from
    // ArchiveManifest::fileName().
    const QString file = QDir(path("datos")).filePath(ArchiveManifest::fileName());
    const QByteArray before = testsupport::readFile(file);
    ASSERT_FALSE(before.isEmpty());

    // This mark of b.txt lives only in memory until a save succeeds.
    manifest.mark(path("datos/b.txt"));
    QString error;
    {
        testsupport::FullDisk full;
        // While full exists the save is expected to fail and write its reason into error.
        EXPECT_FALSE(manifest.save(&error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::readFile(file), before);
    // A manifest loaded afresh must still report b.txt as changed, since the failed save recorded
    // nothing.
    EXPECT_TRUE(ArchiveManifest(path("datos")).changed(path("datos/b.txt")));
}

} // namespace

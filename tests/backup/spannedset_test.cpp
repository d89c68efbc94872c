/*
 * Checks that an archive written across several simulated disks keeps its structure and joins back
 * byte for byte. The fixture builds a password-protected archive with a comment from seeded random
 * files. Each test inserts disk 0 into a SimulatedDrive before calling SpannedSet::write, and
 * passes an ask callback that inserts the requested disk and answers whether to go on. The tests
 * then read the disks' files, parse the ZIP records by hand, and compare the archive that join
 * rebuilds with the original.
 */
#include "backup/spannedset.h"
#include "backup/ziparchive.h"

#include "discosfixture.h"

#include <QProcess>
#include <QRandomGenerator>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The same seed always yields the same bytes, so a test can regenerate the expected contents after
// extraction; uniform byte values keep the data incompressible.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(g.bounded(256));
    return b;
}

// Little-endian read built from the highest byte down: bytes 01 02 03 04 give 0x04030201. Callers
// keep at+3 inside b.
quint32 le32(const QByteArray &b, qint64 at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<quint8>(b[at + i]);
    return v;
}

// Same rule for two bytes: 34 12 gives 0x1234.
quint16 le16(const QByteArray &b, qint64 at)
{
    return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

class SpannedSetTest : public testsupport::TempDirTest {
protected:
    // An archive of three incompressible files of 200,000 bytes, with a
    // password and a comment.
    QString makeArchive()
    {
        // Seeds 7, 8 and 9. With recurse, sub/nota.txt is the fourth entry, which is why zip(true)
        // is expected to return 4.
        for (int i = 0; i < 3; ++i)
            writeFile(path(QStringLiteral("origen/f%1.bin").arg(i)), randomBytes(200000, 7 + i));
        writeFile(path(QStringLiteral("origen/sub/nota.txt")), "una nota");
        ZipArchive zip;
        zip.setZipName(path(QStringLiteral("entero.zip")));
        zip.filesList = {path(QStringLiteral("origen")) + QStringLiteral("/*.*")};
        zip.recurse = true;
        zip.rootDir = path(QStringLiteral("origen"));
        zip.relativePaths = true;
        zip.password = QStringLiteral("clave");
        zip.comment = QStringLiteral("COPIAS DE SEGURIDAD");
        EXPECT_EQ(zip.zip(true), 4);
        return zip.zipName();
    }
};

TEST_F(SpannedSetTest, ThreeDisksRoundTripWithoutSplitHeaders)
{
    const QString archive = makeArchive();
    SimulatedDrive drive;
    drive.addDisk(path(QStringLiteral("d1")), 400000);
    drive.addDisk(path(QStringLiteral("d2")), 300000);
    drive.addDisk(path(QStringLiteral("d3")), 300000);
    drive.insert(0);
    QList<int> asked;
    // Disk numbers asked for are 1-based and the drive is 0-based, hence n - 1. Disk 1 is already
    // inserted, so only 2 and 3 are requested.
    const auto ask = [&](int n) {
        asked << n;
        drive.insert(n - 1);
        return true;
    };
    const int disks = SpannedSet::write(archive, QStringLiteral("20250131_1.zip"), drive, 200000, true, ask);
    EXPECT_EQ(disks, 3);
    EXPECT_EQ(asked, (QList<int>{2, 3}));
    QList<QByteArray> onDisk;
    for (int i = 0; i < 3; ++i) {
        onDisk << readFile(drive.fileOn(i, QStringLiteral("20250131_1.zip")));
        EXPECT_LE(onDisk.last().size(), drive.disks[size_t(i)].capacity) << i;
        EXPECT_EQ(drive.disks[size_t(i)].label, SpannedSet::diskLabel(i + 1));
    }
    // The first disk must leave at least the 200000 passed to write unused.
    EXPECT_LE(onDisk[0].size(), 400000 - 200000);
    EXPECT_EQ(le32(onDisk[0], 0), SpannedSet::spanSignature);
    EXPECT_EQ(SpannedSet::inspect(drive.fileOn(0, QStringLiteral("20250131_1.zip"))).kind, SpannedSet::Kind::OtherDisk);
    const SpannedSet::Info last = SpannedSet::inspect(drive.fileOn(2, QStringLiteral("20250131_1.zip")));
    EXPECT_EQ(last.kind, SpannedSet::Kind::LastDisk);
    EXPECT_EQ(last.disks, 3);

    // Every local header lies whole on the disk the directory names, and so
    // does every directory record.
    const QByteArray &end = onDisk[2];
    // End-of-central-directory record. Offset 4 holds this disk's zero-based number (2), 6 the
    // disk where the directory starts, 10 the total entry count, and 16 the directory's offset on
    // that disk.
    const qint64 e = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GE(e, 0);
    EXPECT_EQ(le16(end, e + 4), 2);
    const int cdDisk = le16(end, e + 6);
    qint64 at = le32(end, e + 16);
    int disk = cdDisk;
    int records = 0;
    while (records < le16(end, e + 10)) {
        // A record that would start past a disk's end, or at the EOCD on the last disk, continues
        // at offset 0 of the next disk.
        if (at >= onDisk[disk].size() || (disk == 2 && at >= e)) {
            ++disk;
            at = 0;
            ASSERT_LE(disk, 2);
        }
        const QByteArray &d = onDisk[disk];
        ASSERT_EQ(le32(d, at), 0x02014b50u) << "record " << records << " split or misplaced";
        // A directory record is 46 fixed bytes plus the name, extra and comment lengths at 28, 30
        // and 32. Offset 34 holds the disk of the local header and 42 its offset.
        const qint64 length = 46 + le16(d, at + 28) + le16(d, at + 30) + le16(d, at + 32);
        ASSERT_LE(at + length, d.size());
        const int headerDisk = le16(d, at + 34);
        const qint64 local = le32(d, at + 42);
        const QByteArray &h = onDisk[headerDisk];
        // A local header is 30 fixed bytes plus the name and extra lengths at 26 and 28. All of it
        // must fit on the disk the record names.
        ASSERT_LE(local + 30, h.size());
        EXPECT_EQ(le32(h, local), 0x04034b50u);
        EXPECT_LE(local + 30 + le16(h, local + 26) + le16(h, local + 28), h.size()) << "header across disks";
        at += length;
        ++records;
    }
    EXPECT_EQ(records, 4);

    // Joined back, asking for the disks from the first, the archive is the
    // original: Info-ZIP's unzip tests it and the files come out as they were.
    asked.clear();
    const QString joined = path(QStringLiteral("unido.zip"));
    const QVector<int> diskOf =
        SpannedSet::join(QStringLiteral("20250131_1.zip"), 3, drive, ask, joined);
    EXPECT_EQ(asked, (QList<int>{1, 2, 3}));
    EXPECT_EQ(diskOf.size(), 4);
    EXPECT_EQ(diskOf.first(), 1);
    EXPECT_EQ(readFile(joined), readFile(archive));
    QProcess unzip;
    // -t tests every entry, decrypting with the password, without extracting.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("clave"), joined});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    ZipArchive zip;
    zip.setZipName(joined);
    EXPECT_EQ(zip.archiveComment(), QStringLiteral("COPIAS DE SEGURIDAD"));
    zip.password = QStringLiteral("clave");
    zip.destDir = path(QStringLiteral("destino"));
    zip.recreateDirs = true;
    EXPECT_EQ(zip.unzip(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(path(QStringLiteral("destino/f%1.bin").arg(i))), randomBytes(200000, 7 + i));
    EXPECT_EQ(readFile(path(QStringLiteral("destino/sub/nota.txt"))), QByteArray("una nota"));
}

TEST_F(SpannedSetTest, ArchiveThatFitsIsAnOrdinaryFile)
{
    writeFile(path(QStringLiteral("origen/a.txt")), "hola");
    ZipArchive zip;
    zip.setZipName(path(QStringLiteral("entero.zip")));
    zip.filesList = {path(QStringLiteral("origen/*.*"))};
    zip.zip(true);
    SimulatedDrive drive;
    drive.addDisk(path(QStringLiteral("d1")), 1440000);
    drive.insert(0);
    // The archive fits on the 1440000-byte disk, so write needs one disk and never calls the
    // refusing callback. The result is a byte-identical plain file.
    EXPECT_EQ(SpannedSet::write(zip.zipName(), QStringLiteral("c.zip"), drive, 200000, false, [](int) { return false; }),
              1);
    EXPECT_EQ(readFile(drive.fileOn(0, QStringLiteral("c.zip"))), readFile(zip.zipName()));
    EXPECT_EQ(SpannedSet::inspect(drive.fileOn(0, QStringLiteral("c.zip"))).kind, SpannedSet::Kind::Plain);
}

TEST_F(SpannedSetTest, DiskRequestsRefuseUsedFullOrMissingDisksAndCancel)
{
    const QString archive = makeArchive();
    SimulatedDrive drive;
    drive.addDisk(path(QStringLiteral("d1")), 400000);
    drive.addDisk(path(QStringLiteral("lleno")), 300000);
    writeFile(drive.fileOn(1, QStringLiteral("ocupa.bin")), QByteArray(299000, 'x'));
    drive.addDisk(path(QStringLiteral("d2")), 700000);
    drive.insert(0);
    // Disk 2 is asked for again while the drive holds the first disk, a full
    // disk or nothing; then the user cancels.
    QList<int> answers = {0, 1, -1};
    int asks = 0;
    const auto ask = [&](int n) {
        EXPECT_EQ(n, 2);
        if (asks >= answers.size())
            return false;
        drive.insert(answers[asks++]);
        return true;
    };
    try {
        SpannedSet::write(archive, QStringLiteral("c.zip"), drive, 200000, false, ask);
        ADD_FAILURE() << "no cancel";
    } catch (const ZipError &e) {
        EXPECT_TRUE(e.cancelled());
    }
    EXPECT_EQ(asks, 3);
    // Cancelling leaves no partial c.zip on the full disk.
    EXPECT_FALSE(QFileInfo::exists(drive.fileOn(1, QStringLiteral("c.zip"))));

    // The same set with a disk of room: two disks, and a join that refuses a
    // second disk that is not the set's last.
    answers = {2};
    asks = 0;
    drive.insert(0);
    EXPECT_EQ(SpannedSet::write(archive, QStringLiteral("c.zip"), drive, 200000, false, ask), 2);
    int wrong = 0;
    const auto askJoin = [&](int n) {
        // The first request for disk 2 inserts the full disk, which lacks c.zip, so join asks
        // again. The post-increment makes wrong 2 on that second request, which inserts index 2.
        if (n == 2 && wrong++ == 0) {
            drive.insert(1);
            return true;
        }
        drive.insert(n == 1 ? 0 : 2);
        return true;
    };
    const QVector<int> diskOf = SpannedSet::join(QStringLiteral("c.zip"), 2, drive, askJoin, path(QStringLiteral("u.zip")));
    EXPECT_EQ(wrong, 2);
    EXPECT_EQ(readFile(path(QStringLiteral("u.zip"))), readFile(archive));
}

} // namespace

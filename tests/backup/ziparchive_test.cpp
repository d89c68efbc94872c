/*
 * Exercises ZipArchive end to end against real files in a temporary folder. Fixtures come either
 * from ZipArchive itself, compressing a small source tree, or straight from libzip when a test
 * needs entries the class would never write. Results are checked on disk, through ZipArchive's
 * listing, problems() and signals, and with the separate unzip and zip tools. The fixture's SetUp
 * writes three files, and build() sets the same compress options every time, so a test that calls
 * zip() again on the same object keeps those options. Extraction tests set destDir, recreateDirs,
 * rootDir and the selection fields before unzip(), then read problems().
 */
#include "backup/ziparchive.h"

#include "cambiosfichero.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Runs unzip (the independent reader) and returns its exit code.
int runUnzip(const QStringList &arguments, QByteArray *output = nullptr)
{
    // Starts the unzip tool and waits up to 30 seconds; stdout and stderr are joined into output
    // so that a failed assertion can print both.
    QProcess p;
    p.start(QStringLiteral("unzip"), arguments);
    p.waitForFinished(30000);
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    // A crash returns -1 instead of an exit code, so a caller that expects 0 cannot pass by
    // accident; any other nonzero value means unzip rejected the archive or the password.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Sets only the modification time, which the update and overwrite tests compare with the times
// stored in the archive; the file must be open for setFileTime to apply.
void setTime(const QString &file, const QDateTime &time)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

QDateTime fileTime(const QString &file)
{
    return QFileInfo(file).lastModified();
}

// Every file under folder, relative to it, sorted.
QStringList filesUnder(const QString &folder)
{
    // Folders are left out, so an empty folder is invisible here, and QDirIterator is not given
    // FollowSymlinks, so it never descends through a link to a folder.
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the result comparable with the literal lists the tests expect, whatever order
    // the directory reports.
    names.sort();
    return names;
}

// Every file and folder under folder, relative to it, sorted.
QStringList everythingUnder(const QString &folder)
{
    // Unlike filesUnder, folders are listed too, so a test that demands an empty destination also
    // proves that no folder was created.
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Adds an entry with raw contents and a chosen stored name straight through
// libzip, for fixtures our own layer would never write.
void addRaw(zip_t *za, const char *name, const QByteArray &data, bool symlink = false)
{
    // A name ending with "/" is a folder entry.
    if (QByteArray(name).endsWith('/')) {
        // A folder entry carries no data; the name keeps its trailing slash and is flagged as
        // UTF-8.
        ASSERT_GE(zip_dir_add(za, name, ZIP_FL_ENC_UTF_8), 0) << name;
        return;
    }
    // libzip reads the buffer only when the archive is closed, so the data is copied into a malloc
    // block; the final 1 passed to zip_source_buffer lets libzip free it.
    void *copy = malloc(static_cast<size_t>(data.size()));
    memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    zip_source_t *src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(data.size()), 1);
    // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing, and the
    // name is passed as given, so fixtures can hold "..", absolute or backslash names.
    const zip_int64_t i = zip_file_add(za, name, src, ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0) << name;
    // A link entry is marked by the Unix file type in the upper 16 bits of the external
    // attributes, here S_IFLNK with mode 0777; its data is the link target, as in addRaw(za,
    // "vinculo", "bueno.txt", true).
    if (symlink)
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
}

// TempDirTest gives each test its own temporary folder; path() builds names inside it, and source
// and archiveName both live there.
class ZipArchiveTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The source tree is datos/uno.txt (15 bytes), datos/dos.db (5000 bytes of 'x') and
        // datos/sub/tres.txt (8 bytes); several tests rely on these exact sizes and contents, for
        // example the progress total 5000 + 15 + 8.
        source = path(QStringLiteral("datos"));
        ASSERT_TRUE(writeFile(source + QStringLiteral("/uno.txt"), "primer archivo\n"));
        ASSERT_TRUE(writeFile(source + QStringLiteral("/dos.db"), QByteArray(5000, 'x')));
        ASSERT_TRUE(writeFile(source + QStringLiteral("/sub/tres.txt"), "tercero\n"));
        archiveName = path(QStringLiteral("copia.zip"));
    }

    // Compresses the source folder with the given password and level.
    int build(ZipArchive &zip, const QString &password = QString(), int level = 6)
    {
        zip.setZipName(archiveName);
        // The mask "*.*" together with recurse also reaches sub/tres.txt, and relative paths
        // against rootDir give the stored names uno.txt, dos.db and sub/tres.txt.
        zip.filesList = {source + QStringLiteral("/*.*")};
        zip.recurse = true;
        zip.storePaths = true;
        zip.relativePaths = true;
        zip.rootDir = source;
        zip.password = password;
        zip.packLevel = level;
        // The tests take the result as the number of files written in this run; folder entries and
        // skipped links are not counted, which is why WholeFolder expects 3 with five entries.
        return zip.zip();
    }

    // source is the folder build() compresses; archiveName is the archive each ZipArchiveTest test
    // writes unless it opens its own.
    QString source;
    QString archiveName;
};

TEST_F(ZipArchiveTest, TraditionalPasswordIsReadByUnzip)
{
    ZipArchive zip;
    zip.comment = QStringLiteral("COPIAS DE SEGURIDAD");
    // With no encryption set, the archive must open in the separate unzip tool with the same
    // password, and every one of the three entries must be flagged encrypted.
    EXPECT_EQ(build(zip, QStringLiteral("secreto")), 3);
    EXPECT_EQ(zip.count(), 3);
    for (int i = 0; i < zip.count(); ++i)
        EXPECT_TRUE(zip.entry(i).encrypted) << i;

    QByteArray out;
    // unzip -t decrypts and checks every entry; an exit code of 0 means all of them passed.
    EXPECT_EQ(runUnzip({QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("secreto"), archiveName}, &out), 0)
        << out.constData();
    // A wrong password must make unzip fail, which proves the entries are really encrypted and not
    // just flagged.
    EXPECT_NE(runUnzip({QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("otra"), archiveName}), 0);
    // unzip -z prints the archive comment, which is then compared with what ZipArchive reads back
    // itself.
    runUnzip({QStringLiteral("-z"), archiveName}, &out);
    EXPECT_TRUE(out.contains("COPIAS DE SEGURIDAD")) << out.constData();
    EXPECT_EQ(zip.archiveComment(), QStringLiteral("COPIAS DE SEGURIDAD"));
}

TEST_F(ZipArchiveTest, StoredPathsFollowTheOptions)
{
    struct Caso {
        int fila;
        bool storePaths;
        bool relativePaths;
        bool store83;
        QString expected; // stored name of sub/tres.txt
    };
    // Row 3 stores the absolute path without its leading slash, so a source at /tmp/x/datos gives
    // tmp/x/datos/sub/tres.txt; row 4 upper-cases both the folder and the file name under store83.
    const Caso casos[] = {
        {1, true, true, false, QStringLiteral("sub/tres.txt")},
        {2, false, false, false, QStringLiteral("tres.txt")},
        {3, true, false, false, QDir::cleanPath(source).mid(1) + QStringLiteral("/sub/tres.txt")},
        {4, true, true, true, QStringLiteral("SUB/TRES.TXT")},
    };
    for (const Caso &c : casos) {
        // The archive is removed so that each row starts empty and entry(0) is its only entry.
        QFile::remove(archiveName);
        ZipArchive zip;
        zip.setZipName(archiveName);
        zip.filesList = {source + QStringLiteral("/sub/*.txt")};
        zip.rootDir = source;
        zip.storePaths = c.storePaths;
        zip.relativePaths = c.relativePaths;
        zip.store83 = c.store83;
        ASSERT_EQ(zip.zip(), 1) << "fila " << c.fila;
        EXPECT_EQ(zip.entry(0).storedName(), c.expected) << "fila " << c.fila;
    }
}

TEST_F(ZipArchiveTest, SameStoredNameTwiceIsRefused)
{
    // With storePaths off, datos/uno.txt and datos/sub/uno.txt would both be stored as "uno.txt";
    // zip() must throw before it creates the archive file at all.
    writeFile(source + QStringLiteral("/sub/uno.txt"), "otro uno");
    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.filesList = {source + QStringLiteral("/*.txt")};
    zip.recurse = true;
    zip.storePaths = false;
    EXPECT_THROW(zip.zip(), ZipError);
    EXPECT_FALSE(QFile::exists(archiveName));
}

TEST_F(ZipArchiveTest, LevelAndAesRoundTrip)
{
    ZipArchive zip;
    // Level 0 with AES-256 shows that encryption does not depend on compression; reading back
    // through ZipArchive with the same password proves the round trip.
    zip.encryption = ZipArchive::Encryption::Aes256;
    build(zip, QStringLiteral("clave aes"), 0);
    for (int i = 0; i < zip.count(); ++i)
        EXPECT_TRUE(zip.entry(i).encrypted) << i;

    ZipArchive reader;
    reader.setZipName(archiveName);
    reader.destDir = path(QStringLiteral("fuera"));
    reader.password = QStringLiteral("clave aes");
    reader.recreateDirs = true;
    // recreateDirs puts sub/tres.txt back in its folder; dos.db is compared whole, so a short or
    // altered write is caught.
    EXPECT_EQ(reader.unzip(), 3);
    EXPECT_EQ(readFile(path(QStringLiteral("fuera/sub/tres.txt"))), QByteArray("tercero\n"));
    EXPECT_EQ(readFile(path(QStringLiteral("fuera/dos.db"))), QByteArray(5000, 'x'));

    QFile::remove(archiveName);
    ZipArchive plain;
    // Without a password, level 0 must store every entry and level 9 must deflate every one; the
    // archive is removed between runs so each build starts fresh.
    build(plain, QString(), 0);
    for (int i = 0; i < plain.count(); ++i)
        EXPECT_EQ(plain.entry(i).methodName(), QStringLiteral("Stored"));
    QFile::remove(archiveName);
    build(plain, QString(), 9);
    for (int i = 0; i < plain.count(); ++i)
        EXPECT_EQ(plain.entry(i).methodName(), QStringLiteral("Deflated"));
}

TEST_F(ZipArchiveTest, ActionsOnAnExistingArchive)
{
    // old and recent are a day apart, so only uno.txt, rewritten with the recent time, is newer
    // than its archived copy.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    const QDateTime recent = QDateTime::currentDateTime().addDays(-1);
    struct Caso {
        int fila;
        ZipArchive::Action action;
        int written;        // files written by the second run
        bool newFileIn;     // nuevo.txt (not in the archive) added
        bool changedReplaced; // uno.txt (newer on disk) replaced
    };
    // Update writes the changed uno.txt and the new nuevo.txt (2); Freshen replaces only entries
    // already in the archive (1); Replace rewrites all four files on disk.
    const Caso casos[] = {
        {1, ZipArchive::Action::Update, 2, true, true},
        {2, ZipArchive::Action::Freshen, 1, false, true},
        {3, ZipArchive::Action::Replace, 4, true, true},
    };
    for (const Caso &c : casos) {
        QFile::remove(archiveName);
        QFile::remove(source + QStringLiteral("/nuevo.txt"));
        // Each row restores uno.txt, removes nuevo.txt and gives every file the old time, so the
        // first build always archives the same three files.
        writeFile(source + QStringLiteral("/uno.txt"), "primer archivo\n");
        for (const QString &f : filesUnder(source))
            setTime(source + QLatin1Char('/') + f, old);
        ZipArchive zip;
        ASSERT_EQ(build(zip), 3) << "fila " << c.fila;

        writeFile(source + QStringLiteral("/uno.txt"), "cambiado\n");
        setTime(source + QStringLiteral("/uno.txt"), recent);
        writeFile(source + QStringLiteral("/nuevo.txt"), "nuevo\n");
        zip.action = c.action;
        // The same object is reused, so filesList, rootDir and the other options set by build()
        // still apply; only action changes.
        EXPECT_EQ(zip.zip(), c.written) << "fila " << c.fila;

        QStringList names;
        for (int i = 0; i < zip.count(); ++i)
            names << zip.entry(i).storedName();
        EXPECT_EQ(names.contains(QStringLiteral("nuevo.txt")), c.newFileIn) << "fila " << c.fila;
        zip.destDir = path(QStringLiteral("ver%1").arg(c.fila));
        // uno.txt alone is extracted into a new folder to see which content the archive now holds;
        // with doAll false, filesList acts as the mask.
        zip.filesList = {QStringLiteral("uno.txt")};
        zip.doAll = false;
        zip.unzip();
        EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/uno.txt")) == "cambiado\n", c.changedReplaced)
            << "fila " << c.fila;
    }
}

TEST_F(ZipArchiveTest, ExtractionUnderEachOverwriteMode)
{
    // The archive holds uno.txt and dos.db stored with time T; the target
    // folder holds uno.txt older than T and dos.db newer than T.
    const QDateTime t = QDateTime(QDate(2024, 5, 10), QTime(10, 0, 0));
    // All three files get time t before the build, so every archive entry carries t.
    setTime(source + QStringLiteral("/uno.txt"), t);
    setTime(source + QStringLiteral("/dos.db"), t);
    setTime(source + QStringLiteral("/sub/tres.txt"), t);
    ZipArchive zip;
    build(zip);

    struct Caso {
        int fila;
        ZipArchive::Overwrite mode;
        bool askAnswer;
        int extracted;     // extract-all count (tres.txt is always new)
        bool olderReplaced;
        bool newerReplaced;
    };
    // extracted includes tres.txt, which never exists in the target. IfNewer replaces only uno.txt
    // (t is newer than t minus 3 days), giving 2. IfOlder replaces only dos.db (t is older than t
    // plus 3 days), giving 2. Never gives 1, and Ask follows the callback's answer.
    const Caso casos[] = {
        {1, ZipArchive::Overwrite::Always, false, 3, true, true},
        {2, ZipArchive::Overwrite::Never, false, 1, false, false},
        {3, ZipArchive::Overwrite::IfNewer, false, 2, true, false},
        {4, ZipArchive::Overwrite::IfOlder, false, 2, false, true},
        {5, ZipArchive::Overwrite::Ask, true, 3, true, true},
        {6, ZipArchive::Overwrite::Ask, false, 1, false, false},
    };
    // Each case runs for the three ways of choosing entries, each taking the
    // whole archive: every entry, a mask, and every row selected.
    for (int manera = 0; manera < 3; ++manera)
    for (const Caso &c : casos) {
        // Each pass uses its own folder, so what one way or row leaves behind never affects
        // another.
        const QString dest = path(QStringLiteral("destino%1_%2").arg(manera).arg(c.fila));
        writeFile(dest + QStringLiteral("/uno.txt"), "viejo");
        setTime(dest + QStringLiteral("/uno.txt"), t.addDays(-3));
        writeFile(dest + QStringLiteral("/dos.db"), "reciente");
        setTime(dest + QStringLiteral("/dos.db"), t.addDays(3));
        QStringList asked;
        // The callback records the target file name of each question and gives the row's askAnswer
        // for every file.
        zip.askOverwrite = [&](const QString &target, const ZipEntry &) {
            asked << QFileInfo(target).fileName();
            return c.askAnswer;
        };
        zip.destDir = dest;
        zip.overwriteMode = c.mode;
        int extracted = 0;
        if (manera == 0) {
            zip.doAll = true;
            extracted = zip.unzip();
        } else if (manera == 1) {
            zip.doAll = false;
            // The mask "*.*" has to take every entry, sub/tres.txt included, so this way must give
            // the same result as extracting everything.
            zip.filesList = {QStringLiteral("*.*")};
            extracted = zip.unzip();
        } else {
            // The same zip object keeps the previous pass's selection, so it is cleared first.
            zip.clearSelection();
            for (int i = 0; i < zip.count(); ++i)
                zip.setSelected(i);
            extracted = zip.unzipSelected();
        }
        EXPECT_EQ(extracted, c.extracted) << "manera " << manera << " fila " << c.fila;
        // Contents show whether a file was replaced; tres.txt is read straight from dest because
        // recreateDirs is not set and sub/ is dropped.
        EXPECT_EQ(readFile(dest + QStringLiteral("/uno.txt")) != "viejo", c.olderReplaced) << "fila " << c.fila;
        EXPECT_EQ(readFile(dest + QStringLiteral("/dos.db")) != "reciente", c.newerReplaced) << "fila " << c.fila;
        EXPECT_EQ(readFile(dest + QStringLiteral("/tres.txt")), QByteArray("tercero\n")) << "fila " << c.fila;
        if (c.olderReplaced) {
            // A replaced file must take the time stored in the archive, t, not the time it was
            // extracted.
            EXPECT_EQ(fileTime(dest + QStringLiteral("/uno.txt")), t) << "fila " << c.fila;
        }
        if (c.mode == ZipArchive::Overwrite::Ask) {
            // Only the two files that already exist are asked about, dos.db before uno.txt;
            // tres.txt has nothing to overwrite.
            EXPECT_EQ(asked, (QStringList{QStringLiteral("dos.db"), QStringLiteral("uno.txt")})) << "fila " << c.fila;
        }
        // Exactly three files means no temporary file or extra copy was left beside the targets.
        EXPECT_EQ(filesUnder(dest).size(), 3) << "fila " << c.fila; // no temporary left
    }
}

TEST_F(ZipArchiveTest, ExtractionByMaskSelectionAndRelativeRoot)
{
    ZipArchive zip;
    // relativePaths is off, so the stored names are the source files' absolute paths without the
    // leading slash, computed below as stored.
    zip.rootDir.clear();
    zip.setZipName(archiveName);
    zip.filesList = {source + QStringLiteral("/*.*")};
    zip.recurse = true;
    zip.relativePaths = false;
    ASSERT_EQ(zip.zip(), 3);
    const QString stored = QDir::cleanPath(source).mid(1);

    // Mask: only the .txt entries, flattened.
    zip.destDir = path(QStringLiteral("mascara"));
    zip.doAll = false;
    // The mask matches entry file names whatever their folders, so tres.txt and uno.txt come out
    // flat because recreateDirs is unset.
    zip.filesList = {QStringLiteral("*.txt")};
    EXPECT_EQ(zip.unzip(), 2);
    EXPECT_EQ(filesUnder(zip.destDir), (QStringList{QStringLiteral("tres.txt"), QStringLiteral("uno.txt")}));

    // Selected rows, with folders recreated below the stripped root.
    zip.destDir = path(QStringLiteral("seleccion"));
    zip.recreateDirs = true;
    // This root, with its leading slash, matches the stored prefix and is stripped, so the
    // recreated folders start below it: dos.db and sub/tres.txt.
    zip.rootDir = QLatin1Char('/') + stored;
    zip.clearSelection();
    for (int i = 0; i < zip.count(); ++i)
        if (zip.entry(i).fileName != QStringLiteral("uno.txt"))
            zip.setSelected(i);
    // Only rows marked with setSelected count; uno.txt is left unselected, so 2 are written.
    EXPECT_EQ(zip.unzipSelected(), 2);
    EXPECT_EQ(filesUnder(zip.destDir), (QStringList{QStringLiteral("dos.db"), QStringLiteral("sub/tres.txt")}));

    // Without a root the whole stored path is recreated.
    zip.destDir = path(QStringLiteral("completo"));
    // With doAll back on and no root, the full stored path appears below completo.
    zip.rootDir.clear();
    zip.doAll = true;
    EXPECT_EQ(zip.unzip(), 3);
    EXPECT_TRUE(QFile::exists(zip.destDir + QLatin1Char('/') + stored + QStringLiteral("/sub/tres.txt")));
}

TEST_F(ZipArchiveTest, NothingIsWrittenOutsideTheDestination)
{
    const QString outside = path(QStringLiteral("fuera"));
    QDir().mkpath(outside);
    const QString dest = path(QStringLiteral("destino/interior"));
    QDir().mkpath(dest);
    // A folder of the destination that is a link out of it.
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/enlace")));

    int error = 0;
    // The archive is built through libzip directly, since ZipArchive would never store these
    // names.
    zip_t *za = zip_open(QFile::encodeName(archiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    // Six entries must be refused: a parent step, an absolute path, parent steps that climb past
    // the start, a drive-letter name, a path through the enlace link to outside, and a link whose
    // target climbs out.
    addRaw(za, "../subida.txt", "malo");
    addRaw(za, "/absoluto.txt", "malo");
    addRaw(za, "a/../../../otra.txt", "malo");
    addRaw(za, "C:\\windows.txt", "malo");
    addRaw(za, "enlace/por_enlace.txt", "malo");
    addRaw(za, "escapa", "../../fuera", true);
    // Three entries stay inside: two files and a link to bueno.txt beside it.
    addRaw(za, "bueno.txt", "bien");
    addRaw(za, "a/dentro.txt", "bien");
    addRaw(za, "vinculo", "bueno.txt", true);
    ASSERT_EQ(zip_close(za), 0);

    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.destDir = dest;
    zip.recreateDirs = true;
    QSignalSpy skipped(&zip, &ZipArchive::entrySkipped);
    // Only the three inside entries are written; the other six are reported without stopping the
    // run.
    EXPECT_EQ(zip.unzip(), 3);
    // Nothing may appear in the folder that enlace leads to, nor anywhere under destino besides
    // the three entries.
    EXPECT_EQ(filesUnder(outside), QStringList());
    EXPECT_EQ(filesUnder(path(QStringLiteral("destino"))),
              (QStringList{QStringLiteral("interior/a/dentro.txt"), QStringLiteral("interior/bueno.txt"),
                           QStringLiteral("interior/vinculo")}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("subida.txt"))));
    // The link is recreated with a target that resolves inside the destination.
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/vinculo")).symLinkTarget(), dest + QStringLiteral("/bueno.txt"));
    // Each refused entry gives one problem of kind Outside and one entrySkipped signal.
    EXPECT_EQ(zip.problems().size(), 6u);
    EXPECT_EQ(skipped.count(), 6);
    for (const ZipArchive::Problem &p : zip.problems())
        EXPECT_EQ(p.kind, ZipArchive::Problem::Outside) << p.entry.toStdString();
}

// Links extracted earlier count: a link through a folder that is itself a
// link climbs from where that folder really is.
TEST_F(ZipArchiveTest, ChainedLinksNeverLeadOutOfTheDestination)
{
    // dest and the outside target are siblings under destino, so a link that climbs two steps from
    // a folder inside dest lands outside it.
    const QString dest = path(QStringLiteral("destino/interior"));
    const QString outside = path(QStringLiteral("destino/objetivo_fuera"));
    QDir().mkpath(dest);
    QDir().mkpath(outside);
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    addRaw(za, "z/leer.txt", "bien");
    // a/b/c becomes a link to z: from a/b, "../../z" is z at the top of dest, so any later name
    // through a/b/c really lands in z.
    addRaw(za, "a/b/c", "../../z", true);
    // Read as text, a/b/c/q would point to a/objetivo_fuera inside dest; through the link it is
    // z/q, and "../../objetivo_fuera" climbs from dest/z to destino/objetivo_fuera, which is
    // outside.
    addRaw(za, "a/b/c/q", "../../objetivo_fuera", true);
    addRaw(za, "a/b/c/r", "../../objetivo_fuera/x.txt", true);
    // Through the link, a/b/c/../../../.. is z followed by three parent steps, which leaves dest.
    addRaw(za, "vuelta", "a/b/c/../../../..", true);
    // dentro.txt is written through the a/b/c link, so it ends up in z.
    addRaw(za, "a/b/c/dentro.txt", "bien");
    // From a/b, "../../z/leer.txt" resolves to z/leer.txt inside dest, so this link is kept.
    addRaw(za, "a/b/hermano", "../../z/leer.txt", true);
    ASSERT_EQ(zip_close(za), 0);

    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.destDir = dest;
    zip.recreateDirs = true;
    // Written are z/leer.txt, the a/b/c link, dentro.txt and hermano; q, r and vuelta are refused.
    EXPECT_EQ(zip.unzip(), 4);
    const QString root = QFileInfo(dest).canonicalFilePath();
    QDirIterator it(dest, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString real = info.canonicalFilePath();
        // Every link must resolve to root or below it; an empty canonical path marks a link that
        // leads to nothing that exists.
        EXPECT_TRUE(real.isEmpty() || real == root || real.startsWith(root + QLatin1Char('/')))
            << info.filePath().toStdString() << " -> " << real.toStdString();
    }
    // The refused links must not exist in z, where they would really have been written.
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("/z/q")).isSymLink());
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("/z/r")).isSymLink());
    EXPECT_EQ(readFile(dest + QStringLiteral("/z/dentro.txt")), QByteArray("bien"));
    EXPECT_EQ(readFile(dest + QStringLiteral("/a/b/hermano")), QByteArray("bien"));
    EXPECT_EQ(filesUnder(outside), QStringList());
    ASSERT_EQ(zip.problems().size(), 3u);
    for (const ZipArchive::Problem &p : zip.problems())
        EXPECT_EQ(p.kind, ZipArchive::Problem::Outside) << p.entry.toStdString();
}

// A name near the file system's limit extracts; one past it is reported and
// the entries after it still come out.
TEST_F(ZipArchiveTest, LongNamesNeitherBreakTheTemporaryNameNorStopTheRun)
{
    // The first name is 250 characters and the second 304; the test expects the first to be
    // written and the second to fail.
    const QByteArray nearLimit = QByteArray(246, 'n') + ".txt";
    const QByteArray pastLimit = QByteArray(300, 'p') + ".txt";
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    addRaw(za, nearLimit.constData(), "largo");
    addRaw(za, pastLimit.constData(), "demasiado");
    addRaw(za, "despues.txt", "sigue");
    ASSERT_EQ(zip_close(za), 0);

    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.destDir = path(QStringLiteral("destino"));
    QSignalSpy skipped(&zip, &ZipArchive::entrySkipped);
    // The failing entry is reported and skipped, and despues.txt, which follows it in the archive,
    // still comes out.
    EXPECT_EQ(zip.unzip(), 2);
    EXPECT_EQ(readFile(zip.destDir + QLatin1Char('/') + QString::fromLatin1(nearLimit)), QByteArray("largo"));
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/despues.txt")), QByteArray("sigue"));
    ASSERT_EQ(zip.problems().size(), 1u);
    EXPECT_EQ(zip.problems()[0].kind, ZipArchive::Problem::WriteFailed);
    EXPECT_EQ(zip.problems()[0].entry, QString::fromLatin1(pastLimit));
    EXPECT_EQ(skipped.count(), 1);
    // Only two files remain: no temporary file for either long name is left behind.
    EXPECT_EQ(filesUnder(zip.destDir).size(), 2); // no temporary file left behind
}

// A password character the archive cannot hold is refused, never turned
// into "?"; Latin-1 passwords work as before.
TEST_F(ZipArchiveTest, PasswordOutsideLatin1IsRefusedWithAClearMessage)
{
    // Each password has a character outside Latin-1: the euro sign, Cyrillic letters, and a
    // character beyond the Basic Multilingual Plane.
    for (const QString &password : {QStringLiteral("clave€"), QStringLiteral("Ключ"), QStringLiteral("a\U0001F511")}) {
        ZipArchive zip;
        try {
            // build must throw a ZipError whose message mentions "contraseña", and must leave no
            // archive file.
            build(zip, password);
            ADD_FAILURE() << "aceptada " << password.toStdString();
        } catch (const ZipError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("contraseña"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(archiveName));
    }
    ZipArchive zip;
    // ñ is within Latin-1, so this password is accepted and must round-trip.
    EXPECT_EQ(build(zip, QStringLiteral("contraseña")), 3);
    ZipArchive reader;
    reader.setZipName(archiveName);
    reader.destDir = path(QStringLiteral("destino"));
    // A password that differs by one character must extract nothing.
    reader.password = QStringLiteral("contrase?a");
    EXPECT_EQ(reader.unzip(), 0);
    reader.password = QStringLiteral("contraseña");
    EXPECT_EQ(reader.unzip(), 3);
    // "?" for a character outside Latin-1 would have opened it.
    zip.password = QStringLiteral("contrase?a");
    QFile::remove(archiveName);
    // The archive is rebuilt with a literal "?", so a reader that turned an unsupported character
    // into "?" would open it.
    build(zip, QStringLiteral("contrase?a"));
    reader.setZipName(archiveName);
    reader.destDir = path(QStringLiteral("otro"));
    // ŋ is outside Latin-1, so unzip must throw instead of trying the password, and nothing is
    // written.
    reader.password = QStringLiteral("contraseŋa");
    EXPECT_THROW(reader.unzip(), ZipError);
    EXPECT_EQ(filesUnder(reader.destDir), QStringList());
}

TEST_F(ZipArchiveTest, WrongPasswordOrDamageLeavesNoFile)
{
    ZipArchive zip;
    // The archive uses traditional encryption with "buena"; reading it with "mala" must fail each
    // of the three entries as Damaged and write nothing.
    build(zip, QStringLiteral("buena"));

    ZipArchive reader;
    reader.setZipName(archiveName);
    reader.destDir = path(QStringLiteral("destino"));
    reader.password = QStringLiteral("mala");
    EXPECT_EQ(reader.unzip(), 0);
    EXPECT_EQ(filesUnder(reader.destDir), QStringList());
    ASSERT_EQ(reader.problems().size(), 3u);
    for (const ZipArchive::Problem &p : reader.problems())
        EXPECT_EQ(p.kind, ZipArchive::Problem::Damaged);

    // An existing file is kept whole when its replacement fails.
    writeFile(reader.destDir + QStringLiteral("/uno.txt"), "anterior");
    // A failed replacement must leave the existing uno.txt exactly as it was, not truncated or
    // overwritten.
    reader.unzip();
    EXPECT_EQ(readFile(reader.destDir + QStringLiteral("/uno.txt")), QByteArray("anterior"));

    // Damaged data without a password: one byte of the stored dos.db changed.
    QFile::remove(archiveName);
    ZipArchive plain;
    // Level 0 stores dos.db as is, so its 5000 'x' bytes appear unchanged in the archive and can
    // be found and altered.
    build(plain, QString(), 0);
    QByteArray bytes = readFile(archiveName);
    const int at = bytes.indexOf(QByteArray(100, 'x'));
    ASSERT_GE(at, 0);
    // One byte, 50 into the first run of 100 'x', becomes 'y'; the test expects this to be caught
    // when dos.db is read.
    bytes[at + 50] = 'y';
    writeFile(archiveName, bytes);
    ZipArchive damaged;
    damaged.setZipName(archiveName);
    damaged.destDir = path(QStringLiteral("danado"));
    // uno.txt and tres.txt still come out; dos.db is neither written nor left behind as a partial
    // file.
    EXPECT_EQ(damaged.unzip(), 2);
    EXPECT_FALSE(QFile::exists(damaged.destDir + QStringLiteral("/dos.db")));
    EXPECT_EQ(filesUnder(damaged.destDir).size(), 2);
}

TEST_F(ZipArchiveTest, StoredPermissionsAreKeptOnRequest)
{
    // Owner read, write and execute plus group read and execute is an unusual mode, which the
    // restore must reproduce only when asked.
    QFile::setPermissions(source + QStringLiteral("/uno.txt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    ZipArchive zip;
    build(zip);
    zip.doAll = false;
    zip.filesList = {QStringLiteral("uno.txt")};

    zip.destDir = path(QStringLiteral("conservados"));
    zip.retainAttributes = true;
    ASSERT_EQ(zip.unzip(), 1);
    // Qt reports the current user's rights in the 0x0700 bits, so the mask 0x7077 keeps only the
    // owner, group and other bits for the comparison.
    EXPECT_EQ(QFileInfo(zip.destDir + QStringLiteral("/uno.txt")).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);

    zip.destDir = path(QStringLiteral("normales"));
    zip.retainAttributes = false;
    ASSERT_EQ(zip.unzip(), 1);
    // Without retainAttributes the stored execute bit is dropped and the file stays writable by
    // its owner.
    const QFile::Permissions p = QFileInfo(zip.destDir + QStringLiteral("/uno.txt")).permissions();
    EXPECT_TRUE(p & QFile::WriteOwner);
    EXPECT_FALSE(p & QFile::ExeOwner);
}

TEST_F(ZipArchiveTest, ProgressAndCancel)
{
    ZipArchive zip;
    // The spies are attached before the build, so every signal of the run is recorded.
    QSignalSpy start(&zip, &ZipArchive::startZip);
    QSignalSpy files(&zip, &ZipArchive::startZipInfo);
    QSignalSpy total(&zip, &ZipArchive::totalPercentDone);
    build(zip);
    ASSERT_EQ(start.count(), 1);
    EXPECT_EQ(start.at(0).at(0).toInt(), 3);
    // startZip carries the file count and the total bytes: 5000 for dos.db, 15 for "primer
    // archivo\n" and 8 for "tercero\n"; startZipInfo then fires once per file.
    EXPECT_EQ(start.at(0).at(1).toLongLong(), 5000 + 15 + 8);
    EXPECT_EQ(files.count(), 3);
    ASSERT_GE(total.count(), 1);
    // The total progress must end at exactly 100.
    EXPECT_EQ(total.last().at(0).toInt(), 100);
    const QByteArray before = readFile(archiveName);

    // Cancelled on the first file of a fresh start: the old archive stays as it was.
    writeFile(source + QStringLiteral("/cuatro.txt"), "cuarto");
    // Cancelling at the first startZipInfo stops the run before any file is compressed; the
    // connection is kept so it can be removed later.
    const auto cancelar = QObject::connect(&zip, &ZipArchive::startZipInfo, &zip, [&zip] { zip.cancel(); });
    zip.action = ZipArchive::Action::Replace;
    try {
        // zip(true) is the fresh start; the cancelled run must throw a ZipError that reports
        // cancellation.
        zip.zip(true);
        ADD_FAILURE() << "no exception";
    } catch (const ZipError &e) {
        EXPECT_TRUE(e.cancelled());
    }
    // The existing archive must be byte-for-byte the same after the cancelled run.
    EXPECT_EQ(readFile(archiveName), before);
    // Only one name under the temporary folder contains copia.zip, so no working copy of the
    // archive is left beside it.
    EXPECT_EQ(filesUnder(path(QString())).filter(QStringLiteral("copia.zip")).size(), 1);

    // A fresh start that completes keeps only the files of this run.
    QObject::disconnect(cancelar);
    zip.filesList = {source + QStringLiteral("/cuatro.txt")};
    // The completed fresh start drops uno.txt, dos.db and tres.txt from the old archive and keeps
    // only cuatro.txt.
    EXPECT_EQ(zip.zip(true), 1);
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.entry(0).fileName, QStringLiteral("cuatro.txt"));
}

TEST_F(ZipArchiveTest, ListingOfSpecialSizes)
{
    // An empty file must be listed with size 0.
    writeFile(source + QStringLiteral("/vacio.txt"), QByteArray());
    QByteArray noise;
    // ruido.bin is filled with 200 varied bytes and is expected to be listed with a compressed
    // size above its size.
    for (int i = 0; i < 200; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 251);
    writeFile(source + QStringLiteral("/ruido.bin"), noise);
    ZipArchive zip;
    build(zip);
    QMap<QString, ZipEntry> byName;
    for (int i = 0; i < zip.count(); ++i)
        byName.insert(zip.entry(i).fileName, zip.entry(i));
    EXPECT_EQ(byName.value(QStringLiteral("vacio.txt")).size, 0);
    EXPECT_GT(byName.value(QStringLiteral("ruido.bin")).compressedSize,
              byName.value(QStringLiteral("ruido.bin")).size);
    // The listing splits the stored name into path, with its trailing slash, and fileName; disk is
    // expected to be 1.
    EXPECT_EQ(byName.value(QStringLiteral("tres.txt")).path, QStringLiteral("sub/"));
    EXPECT_EQ(byName.value(QStringLiteral("tres.txt")).disk, 1);
}

// Names that lead to one file by "." steps or doubled slashes, and a file
// with an entry below it or a folder entry of its name: refused before
// anything is written, folders included, with the names and the real reason.
TEST_F(ZipArchiveTest, DotStepsAndFileFolderClashesAreRefusedBeforeWriting)
{
    struct Caso {
        int fila;
        std::vector<const char *> nombres;
        bool recrear;
        QString motivo; // start of the refusal; empty: extracted
        QStringList escritos;
    };
    const QString mismo = QStringLiteral("Varios archivos de la copia se restaurarían sobre el mismo archivo");
    const QString archivoycarpeta = QStringLiteral("La copia tiene un archivo y una carpeta con el mismo nombre");
    // Rows 1 to 3 reach one file through "." steps or a doubled slash. Rows 4 and 7 to 9 pair a
    // file with a folder of the same name. Row 5 keeps both files, since a/z.txt and b/z.txt
    // differ, but row 6, without recreated folders, flattens both to z.txt. Row 10, without
    // folders, drops the folder entry and writes only x.
    const Caso casos[] = {
        {1, {"a/x.txt", "a/./x.txt"}, true, mismo, {}},
        {2, {"./a/y.txt", "a/y.txt"}, true, mismo, {}},
        {3, {"a//b.txt", "a/b.txt"}, true, mismo, {}},
        {4, {"x", "x/dentro.txt"}, true, archivoycarpeta, {}},
        {5, {"./a/./z.txt", "b/z.txt"}, true, QString(), {QStringLiteral("a/z.txt"), QStringLiteral("b/z.txt")}},
        {6, {"./a/./z.txt", "b/z.txt"}, false, mismo, {}},
        {7, {"x/", "x"}, true, archivoycarpeta, {}},
        {8, {"x", "x/"}, true, archivoycarpeta, {}},
        {9, {"x/y/", "x"}, true, archivoycarpeta, {}},
        {10, {"x/", "x"}, false, QString(), {QStringLiteral("x")}},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        const QString archivo = path(QStringLiteral("puntos%1.zip").arg(++n));
        int error = 0;
        zip_t *za = zip_open(QFile::encodeName(archivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr);
        for (const char *nombre : c.nombres)
            addRaw(za, nombre, QByteArray("contenido de ") + nombre);
        ASSERT_EQ(zip_close(za), 0);

        ZipArchive zip;
        zip.setZipName(archivo);
        // The listing must keep every raw entry, since the clash is only refused at extraction.
        ASSERT_EQ(zip.count(), static_cast<int>(c.nombres.size()));
        zip.destDir = path(QStringLiteral("destino%1").arg(n));
        zip.recreateDirs = c.recrear;
        // An empty motivo means the archive must extract with no problems; otherwise unzip must
        // throw.
        if (c.motivo.isEmpty()) {
            EXPECT_EQ(zip.unzip(), static_cast<int>(c.escritos.size()));
            EXPECT_TRUE(zip.problems().empty());
        } else {
            try {
                zip.unzip();
                ADD_FAILURE() << "not refused";
            } catch (const ZipError &e) {
                // The message must start with the reason and name each clashing entry as it is
                // stored.
                EXPECT_TRUE(e.message().startsWith(c.motivo)) << e.message().toStdString();
                for (const char *nombre : c.nombres)
                    EXPECT_TRUE(e.message().contains(QString::fromLatin1(nombre))) << e.message().toStdString();
            }
        }
        // A refused archive leaves the destination without a single file or folder.
        if (c.motivo.isEmpty())
            EXPECT_EQ(filesUnder(zip.destDir), c.escritos);
        else
            EXPECT_EQ(everythingUnder(zip.destDir), QStringList());
    }
}

// A folder entry of the relative root, or of a folder above it, names the
// destination itself: no folder of the root's name is made inside it.
TEST_F(ZipArchiveTest, FolderEntriesOfTheRelativeRootMakeNoFolder)
{
    struct Caso {
        int fila;
        QString raiz;
        std::vector<const char *> nombres;
        QStringList destino; // everything under the destination afterwards
    };
    const QString a = QStringLiteral("a.txt");
    // Row 2 shows the root matches whatever the case. Rows 3 to 6 show that "." steps, doubled or
    // trailing slashes and a leading slash, in either the name or the root, make no difference. In
    // row 8, dbx/ is not under root db. In row 9, casa appears only because casa/otra.txt lies
    // outside the root and keeps its full path. Row 10, without a root, makes db.
    const Caso casos[] = {
        {1, QStringLiteral("db"), {"db/", "db/a.txt"}, {a}},
        {2, QStringLiteral("DB"), {"db/", "db/a.txt"}, {a}},
        {3, QStringLiteral("db/"), {"./db/", "db/a.txt"}, {a}},
        {4, QStringLiteral("db"), {"db//", "db/a.txt"}, {a}},
        {5, QStringLiteral("/casa/db"), {"casa/", "casa/db/", "casa/db/a.txt"}, {a}},
        {6, QStringLiteral("./casa//db"), {"casa/", "casa/db/", "casa/db/a.txt"}, {a}},
        {7, QStringLiteral("db"), {"db/", "db/vacia/", "db/a.txt"}, {a, QStringLiteral("vacia")}},
        {8, QStringLiteral("db"), {"db/", "dbx/", "db/a.txt"}, {a, QStringLiteral("dbx")}},
        {9, QStringLiteral("casa/db"), {"casa/", "casa/otra.txt", "casa/db/", "casa/db/a.txt"},
         {a, QStringLiteral("casa"), QStringLiteral("casa/otra.txt")}},
        {10, QString(), {"db/", "db/a.txt"}, {QStringLiteral("db"), QStringLiteral("db/a.txt")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        const QString archivo = path(QStringLiteral("raiz%1.zip").arg(c.fila));
        int error = 0;
        zip_t *za = zip_open(QFile::encodeName(archivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr);
        for (const char *nombre : c.nombres)
            addRaw(za, nombre, QByteArray("contenido de ") + nombre);
        ASSERT_EQ(zip_close(za), 0);

        ZipArchive zip;
        zip.setZipName(archivo);
        zip.destDir = path(QStringLiteral("destino%1").arg(c.fila));
        zip.recreateDirs = true;
        zip.rootDir = c.raiz;
        zip.unzip();
        EXPECT_TRUE(zip.problems().empty());
        EXPECT_EQ(everythingUnder(zip.destDir), c.destino);
    }

    // An archive of a folder as Info-ZIP makes it, with its folder entry first.
    ASSERT_TRUE(writeFile(path(QStringLiteral("oficina/db/datos.db")), "datos"));
    QDir().mkpath(path(QStringLiteral("oficina/db/vacia")));
    QProcess infozip;
    infozip.setWorkingDirectory(path(QStringLiteral("oficina")));
    // The real zip tool, run from oficina, stores db/ and the folder and files below it.
    infozip.start(QStringLiteral("zip"), {QStringLiteral("-r"), path(QStringLiteral("infozip.zip")), QStringLiteral("db")});
    ASSERT_TRUE(infozip.waitForFinished(30000));
    ASSERT_EQ(infozip.exitCode(), 0) << infozip.readAll().constData();
    ZipArchive zip;
    zip.setZipName(path(QStringLiteral("infozip.zip")));
    // Entry 0 must be the folder entry of the root itself.
    ASSERT_TRUE(zip.entry(0).directory);
    EXPECT_EQ(zip.entry(0).storedName(), QStringLiteral("db/"));
    zip.destDir = path(QStringLiteral("restaurada"));
    zip.recreateDirs = true;
    zip.rootDir = QStringLiteral("db");
    // The folder the open-company check looks at is the destination itself.
    EXPECT_EQ(zip.targetPath(0), zip.destDir);
    // Only datos.db counts as written; the empty folder vacia is still recreated, and no db folder
    // appears.
    EXPECT_EQ(zip.unzip(), 1);
    EXPECT_EQ(everythingUnder(zip.destDir), (QStringList{QStringLiteral("datos.db"), QStringLiteral("vacia")}));
}

// A file already on the disk where an entry needs a folder: that entry is
// left out as not writable (it is not outside the destination), the rest goes.
TEST_F(ZipArchiveTest, FileInTheWayOfAFolderIsToldAsSuch)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    addRaw(za, "x/dentro.txt", "dentro");
    addRaw(za, "otro.txt", "otro");
    ASSERT_EQ(zip_close(za), 0);
    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.destDir = path(QStringLiteral("destino"));
    zip.recreateDirs = true;
    // A plain file x already sits where x/dentro.txt needs a folder.
    ASSERT_TRUE(writeFile(zip.destDir + QStringLiteral("/x"), "un archivo"));
    // Only otro.txt is written; x/dentro.txt is reported as WriteFailed, not Outside, and the
    // existing x keeps its content.
    EXPECT_EQ(zip.unzip(), 1);
    ASSERT_EQ(zip.problems().size(), 1u);
    EXPECT_EQ(zip.problems()[0].entry, QStringLiteral("x/dentro.txt"));
    EXPECT_EQ(zip.problems()[0].kind, ZipArchive::Problem::WriteFailed);
    EXPECT_TRUE(zip.problems()[0].detail.contains(QStringLiteral("ya existe un archivo"))) << zip.problems()[0].detail.toStdString();
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/x")), QByteArray("un archivo"));
    EXPECT_EQ(readFile(zip.destDir + QStringLiteral("/otro.txt")), QByteArray("otro"));
}

// Archives keep the full path of each file: restored into "/" with the
// folders recreated, every file goes back where it was.
TEST_F(ZipArchiveTest, RestoreIntoTheRootPutsFilesBackWhereTheyWere)
{
    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.filesList = {source + QStringLiteral("/*.*")};
    zip.recurse = true;
    // Absolute stored names let the archive be restored to its original place from "/".
    zip.relativePaths = false;
    ASSERT_EQ(zip.zip(), 3);
    const QMap<QString, QByteArray> antes = {
        {QStringLiteral("uno.txt"), readFile(source + QStringLiteral("/uno.txt"))},
        {QStringLiteral("dos.db"), readFile(source + QStringLiteral("/dos.db"))},
        {QStringLiteral("sub/tres.txt"), readFile(source + QStringLiteral("/sub/tres.txt"))},
    };
    // The source is removed, so the restore has to recreate datos and sub.
    ASSERT_TRUE(QDir(source).removeRecursively());

    zip.destDir = QStringLiteral("/");
    zip.recreateDirs = true;
    // The first target path must begin with the original source folder.
    EXPECT_EQ(zip.targetPath(0).left(source.size()), source);
    EXPECT_EQ(zip.unzip(), 3);
    EXPECT_TRUE(zip.problems().empty()) << zip.problems().front().entry.toStdString();
    for (auto it = antes.cbegin(); it != antes.cend(); ++it)
        EXPECT_EQ(readFile(source + QLatin1Char('/') + it.key()), it.value()) << it.key().toStdString();
}

// A small file system mounted for the test, unmounted at the end.
class Montaje {
public:
    // The folder is always created, so a test can use it whether or not the mount works.
    Montaje(const QString &carpeta, const QString &tamano) : carpeta(carpeta)
    {
        QDir().mkpath(carpeta);
        // Only root can mount; for anyone else montado stays false and the caller skips.
        if (::geteuid() != 0)
            return;
        QProcess p;
        p.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=") + tamano, QStringLiteral("tmpfs"), carpeta});
        // montado is true only when mount ran, exited normally and returned 0.
        montado = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Unmounts only what this object mounted.
    ~Montaje()
    {
        if (!montado)
            return;
        QProcess p;
        p.start(QStringLiteral("umount"), {carpeta});
        p.waitForFinished(10000);
    }
    // Copying is forbidden, so one mount is never unmounted twice.
    Montaje(const Montaje &) = delete;
    Montaje &operator=(const Montaje &) = delete;

    bool montado = false;

private:
    QString carpeta;
};

// Entries that the relative root sends to a folder of the destination that
// is another, smaller file system: the room of that volume is checked before
// anything is written, so the restore is refused whole, never left half done.
TEST_F(ZipArchiveTest, EveryTargetVolumeIsCheckedForRoomBeforeWriting)
{
    const QString destino = path(QStringLiteral("destino"));
    const QString pequeno = destino + QStringLiteral("/pequeno");
    // The 1 MB tmpfs is mounted at destino/pequeno, inside the destination.
    Montaje montaje(pequeno, QStringLiteral("1m"));
    if (!montaje.montado)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the check of a second volume is not run";

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    addRaw(za, "copia/a.txt", "primero");
    // 3 MiB of zero bytes cannot fit on the 1 MB volume, while the two small files fit anywhere.
    addRaw(za, "copia/pequeno/grande.bin", QByteArray(3 * 1024 * 1024, '\0'));
    addRaw(za, "copia/b.txt", "tercero");
    ASSERT_EQ(zip_close(za), 0);

    ZipArchive zip;
    zip.setZipName(archiveName);
    zip.destDir = destino;
    zip.recreateDirs = true;
    // With root copia, copia/pequeno/grande.bin goes to destino/pequeno/grande.bin on the small
    // volume, while the other two stay on the temporary folder's volume.
    zip.rootDir = QStringLiteral("copia");
    try {
        zip.unzip();
        ADD_FAILURE() << "not refused";
    } catch (const ZipError &e) {
        // The refusal names the volume that lacks room and says that nothing was restored.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No hay espacio suficiente en ") + pequeno))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("No se ha restaurado nada."))) << e.message().toStdString();
    }
    // Even a.txt, which had room, is absent, because the whole restore was refused before any
    // writing.
    EXPECT_EQ(filesUnder(destino), QStringList());

    // The small volume with room enough: everything goes.
    zip.rootDir.clear();
    // Without a root the stored paths are kept, and the mask leaves out the large entry, so
    // copia/a.txt and copia/b.txt fit on the small volume.
    zip.destDir = pequeno;
    zip.doAll = false;
    zip.filesList = {QStringLiteral("*.txt")};
    EXPECT_EQ(zip.unzip(), 2);
    EXPECT_EQ(filesUnder(pequeno), (QStringList{QStringLiteral("copia/a.txt"), QStringLiteral("copia/b.txt")}));
}

// A whole folder with its sub-folders: the empty folders go in as folder
// entries (Info-ZIP reads them) and come back on restore; a link to a folder
// is not followed and is named as left out. A mask takes files only.
TEST_F(ZipArchiveTest, WholeFolderKeepsEmptyFoldersAndNamesLinksToFolders)
{
    QDir().mkpath(source + QStringLiteral("/vacia"));
    QDir().mkpath(source + QStringLiteral("/sub/honda/vacia2"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("fuera/ajeno.txt")), "ajeno"));
    // enlace links to a folder outside the source that holds ajeno.txt, which must never enter the
    // archive.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fuera")), source + QStringLiteral("/enlace")));

    ZipArchive zip;
    QSignalSpy omitidos(&zip, &ZipArchive::fileSkipped);
    // Three files are written; the two empty folders are added as entries but not counted.
    EXPECT_EQ(build(zip), 3);
    QStringList nombres;
    for (int i = 0; i < zip.count(); ++i)
        nombres << zip.entry(i).storedName();
    nombres.sort();
    // Only the empty folders get folder entries; sub/ holds tres.txt and gets none, and enlace is
    // absent.
    EXPECT_EQ(nombres, (QStringList{QStringLiteral("dos.db"), QStringLiteral("sub/honda/vacia2/"),
                                    QStringLiteral("sub/tres.txt"), QStringLiteral("uno.txt"), QStringLiteral("vacia/")}));
    // The link to a folder is reported once through fileSkipped, with its full path as the first
    // argument.
    ASSERT_EQ(omitidos.count(), 1);
    EXPECT_EQ(omitidos.first().first().toString(), source + QStringLiteral("/enlace"));
    QByteArray salida;
    EXPECT_EQ(runUnzip({QStringLiteral("-t"), archiveName}, &salida), 0) << salida.constData();

    zip.destDir = path(QStringLiteral("destino"));
    zip.recreateDirs = true;
    // Three files come back and the empty folders are recreated; the link is not.
    EXPECT_EQ(zip.unzip(), 3);
    EXPECT_TRUE(QFileInfo(zip.destDir + QStringLiteral("/vacia")).isDir());
    EXPECT_TRUE(QFileInfo(zip.destDir + QStringLiteral("/sub/honda/vacia2")).isDir());
    EXPECT_FALSE(QFileInfo::exists(zip.destDir + QStringLiteral("/enlace")));

    QFile::remove(archiveName);
    ZipArchive mascara;
    mascara.setZipName(archiveName);
    // With a mask only matching files are taken, so no folder entries are added and count equals
    // the number of files written.
    mascara.filesList = {source + QStringLiteral("/*.txt")};
    mascara.recurse = true;
    mascara.relativePaths = true;
    mascara.rootDir = source;
    EXPECT_EQ(mascara.zip(), 2);
    EXPECT_EQ(mascara.count(), 2);
}

// A file that vanishes, cannot be read, shrinks, grows or changes while it is
// compressed fails the run in Spanish, naming it and what happened: the
// archive stays as it was (whole, as unzip finds it) and no work file is left.
TEST_F(ZipArchiveTest, FileChangedWhileCompressedFailsTheRun)
{
    // grande.bin joins the three source files, so build writes 4; at 3 MiB it is still being read
    // when a change strikes during its compression.
    const QString grande = source + QStringLiteral("/grande.bin");
    const QByteArray datos = testsupport::varyingBytes(3 * 1024 * 1024, 5);
    using namespace cambiosfichero;
    // en turns a change function into an action on grande. Each case's antes chooses whether the
    // change runs at startZip, before any file is read, or during grande's compression, and error
    // is the expected start of the message.
    const auto en = [&](void (*cambio)(const QString &)) { return [&grande, cambio] { cambio(grande); }; };
    const Caso casos[] = {
        {1, true, en(desaparece), mientras(grande, QStringLiteral("ha desaparecido"))},
        {2, true, en(carpeta), ilegible(grande)},
        {3, false, en(desaparece), mientras(grande, QStringLiteral("ha desaparecido"))},
        {4, false, en(acorta), mientras(grande, QStringLiteral("se ha acortado"))},
        {5, false, en(alarga), mientras(grande, QStringLiteral("ha crecido"))},
        {6, false, en(reescribe), mientras(grande, QStringLiteral("ha cambiado"))},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        // If an earlier case left a folder at grande's path it is removed here; a file there is
        // simply overwritten by writeFile.
        QDir(grande).removeRecursively();
        ASSERT_TRUE(writeFile(grande, datos));
        QFile::remove(archiveName);
        ZipArchive zip;
        ASSERT_EQ(build(zip), 4);
        const QByteArray anterior = readFile(archiveName);
        // Beside the files copied, nothing comes or goes.
        const auto alLado = [&] {
            // Lists everything in the temporary folder except what lies inside datos/, so a work
            // file left beside the archive shows up as a difference.
            return everythingUnder(path(QString())).filter(QRegularExpression(QStringLiteral("^(?!datos/)")));
        };
        // Snapshot taken after the first, complete build.
        const QStringList antesDeLaCopia = alLado();

        QString leyendo;
        bool hecho = false;
        // hecho makes the change happen only once, even if the signal fires again.
        QObject::connect(&zip, &ZipArchive::startZip, &zip, [&] {
            if (c.antes && !hecho) {
                hecho = true;
                c.cambio();
            }
        });
        QObject::connect(&zip, &ZipArchive::startZipInfo, &zip, [&](const QString &f) { leyendo = f; });
        // The change strikes on a progress report below 100 for grande, so part of the file has
        // already been read.
        QObject::connect(&zip, &ZipArchive::filePercentDone, &zip, [&](int porcentaje) {
            if (!c.antes && !hecho && leyendo == grande && porcentaje < 100) {
                hecho = true;
                c.cambio();
            }
        });
        zip.action = ZipArchive::Action::Replace;
        try {
            zip.zip(true);
            ADD_FAILURE() << "no error";
        } catch (const ZipError &e) {
            EXPECT_TRUE(e.message().startsWith(c.error)) << e.message().toStdString();
            EXPECT_FALSE(e.cancelled());
        }
        EXPECT_TRUE(hecho);
        // The failed run must leave the archive built before it unchanged.
        EXPECT_TRUE(readFile(archiveName) == anterior);
        EXPECT_EQ(alLado(), antesDeLaCopia);
        QByteArray salida;
        // The old archive must still pass unzip -t, which shows it was left whole.
        EXPECT_EQ(runUnzip({QStringLiteral("-t"), archiveName}, &salida), 0) << salida.constData();
    }
}

// A link that leads nowhere is left out and named once, as what it is; the
// rest of the folder goes into the archive.
TEST_F(ZipArchiveTest, BrokenLinkIsNamedOnceAndLeftOut)
{
    const QString roto = source + QStringLiteral("/sub/roto");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("no-existe")), roto));
    ZipArchive zip;
    QSignalSpy omitidos(&zip, &ZipArchive::fileSkipped);
    // Both masks reach the broken link, yet it must be named only once.
    zip.filesList = {source + QStringLiteral("/*.*"), source + QStringLiteral("/sub/*")};
    zip.setZipName(archiveName);
    zip.recurse = true;
    zip.relativePaths = true;
    zip.rootDir = source;
    // The three regular files go in; the link is left out.
    EXPECT_EQ(zip.zip(), 3);
    ASSERT_EQ(omitidos.count(), 1);
    EXPECT_EQ(omitidos.first().at(0).toString(), roto);
    // The second argument of fileSkipped is the reason, which must call the link broken.
    EXPECT_EQ(omitidos.first().at(1).toString(), QStringLiteral("es un enlace roto (no lleva a ningún archivo) y no se copia"));
    QByteArray salida;
    EXPECT_EQ(runUnzip({QStringLiteral("-t"), archiveName}, &salida), 0) << salida.constData();
}

TEST(MatchesMask, WindowsMasks)
{
    struct Caso {
        int fila;
        const char *name;
        const char *mask;
        bool expected;
    };
    // Masks follow Windows rules: matching ignores case, "*.*" also matches a name without a dot,
    // "clientes.*" matches "clientes", "*.txt" must match the whole name so a.txt.bak fails, and
    // "?" stands for exactly one character.
    const Caso casos[] = {
        {1, "datos.db", "*.*", true},   {2, "LEEME", "*.*", true},     {3, "a.TXT", "*.txt", true},
        {4, "a.txt.bak", "*.txt", false}, {5, "clientes", "clientes.*", true}, {6, "x1.db", "x?.db", true},
        {7, "x12.db", "x?.db", false},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.expected) << "fila " << c.fila;
}

} // namespace

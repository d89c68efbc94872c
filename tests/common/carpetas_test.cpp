/*
 * Tests the folder helpers: listing files by folder or wildcard mask, listing subfolders, choosing
 * the documents folder, and preparing a folder a program will write into. Every test shares one
 * fixture, whose SetUp fills the temporary folder with five files and four folders, so each
 * listing has known contents. Tables carry a row number that is reported on failure. Environment
 * variables a test changes are put back before its checks.
 */
#include "common/carpetas.h"
#include "common/errores.h"

#include "testsupport.h"

#include <QDir>

using testsupport::writeFile;

namespace {

class CarpetasTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it creates the temporary folder that path()
        // names.
        TempDirTest::SetUp();
        // B.LCK has an upper-case extension to test masks against case. zip.old is a folder whose
        // name contains a dot, so listacarpetas should leave it out.
        for (const char *name : {"a.lck", "B.LCK", "tmpcli.db", "tmp1", "otro.txt"})
            ASSERT_TRUE(writeFile(path(name), "x"));
        for (const char *name : {"db", "db01", "zip.old", "Fotos"})
            ASSERT_TRUE(QDir().mkpath(path(name)));
    }
};

TEST_F(CarpetasTest, ListaficherosByFolderOrMask)
{
    struct Caso { int fila; const char *ruta; QStringList esperado; };
    // Listings hold files only, never folders, and come back in case-insensitive name order:
    // a.lck, B.LCK, otro.txt. Row 2 matches B.LCK with *.lck, so masks ignore case. Row 4 shows
    // that *.* also matches tmp1, which has no dot. Row 6 shows that a missing folder gives an
    // empty list rather than an error.
    const Caso casos[] = {
        {1, "/", {"a.lck", "B.LCK", "otro.txt", "tmp1", "tmpcli.db"}},
        {2, "/*.lck", {"a.lck", "B.LCK"}},
        {3, "/tmp*.*", {"tmp1", "tmpcli.db"}},
        {4, "/*.*", {"a.lck", "B.LCK", "otro.txt", "tmp1", "tmpcli.db"}},
        {5, "/nada*.xyz", {}},
        {6, "/noexiste/", {}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(listaficheros(tempDir.path() + c.ruta), c.esperado) << "fila " << c.fila;
}

TEST_F(CarpetasTest, ListacarpetasSkipsNamesWithDot)
{
    // The order db, db01, Fotos is case-insensitive. zip.old is left out because of its dot. A
    // trailing slash is optional, and a missing folder gives an empty list.
    EXPECT_EQ(listacarpetas(tempDir.path() + "/"), QStringList({"db", "db01", "Fotos"}));
    EXPECT_EQ(listacarpetas(tempDir.path()), QStringList({"db", "db01", "Fotos"}));
    EXPECT_TRUE(listacarpetas(path("noexiste")).isEmpty());
}

} // namespace

namespace {

// File dialogs open on the documents folder only when it is there.
TEST_F(CarpetasTest, DocumentosSoloSiExiste)
{
    // HOME and XDG_CONFIG_HOME are pointed into the temporary folder, so dirdocumentos looks only
    // there. Both are restored before the EXPECTs run.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", tempDir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    const QString sin = dirdocumentos();
    ASSERT_TRUE(QDir().mkpath(path("Documents")));
    const QString con = dirdocumentos();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    // With no Documents folder, the home folder itself is the answer; once Documents is made, it
    // becomes the answer. Both are compared in cleaned form.
    EXPECT_EQ(sin, QDir::cleanPath(tempDir.path()));
    EXPECT_EQ(con, QDir::cleanPath(path("Documents")));
}

} // namespace

namespace {

// The folder a program writes into: made with the folders above it, left
// alone when there, or named with the reason when it cannot be made.
TEST_F(CarpetasTest, PreparacarpetaMakesTheFolderOrNamesIt)
{
    struct Caso {
        int fila;
        const char *carpeta;
        QString error; // empty: the folder is there afterwards
    };
    // The suffix shared by row 6, where the target itself is an existing file.
    const QString archivo = QStringLiteral(": ya existe un archivo con ese nombre");
    // Rows 1 to 5 succeed: an existing folder, a new one, three levels at once, a trailing slash,
    // and a "./" and "//" that cleaning removes. Rows 6 to 8 fail because a file (otro.txt or
    // tmp1) sits at the target or on its path. In the message, %1 becomes the cleaned folder and
    // %2 the file in the way.
    const Caso casos[] = {
        {1, "db", {}},
        {2, "zip", {}},
        {3, "envios/2026/diciembre", {}},
        {4, "zip/", {}},
        {5, "./temp//trabajo", {}},
        {6, "otro.txt", QStringLiteral("No se puede crear la carpeta %1") + archivo},
        {7, "otro.txt/zip", QStringLiteral("No se puede crear la carpeta %1: %2 no es una carpeta")},
        {8, "tmp1/a/b", QStringLiteral("No se puede crear la carpeta %1: %2 no es una carpeta")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        // The path is joined by hand, so the odd segments reach preparacarpeta uncleaned, while
        // the messages are checked against the cleaned form.
        const QString carpeta = tempDir.path() + QLatin1Char('/') + QLatin1String(c.carpeta);
        const QString limpia = QDir::cleanPath(carpeta);
        const QString error = preparacarpeta(carpeta);
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(QFileInfo(limpia).isDir());
            // asegurarcarpeta on a folder that now exists must not throw.
            EXPECT_NO_THROW(asegurarcarpeta(carpeta));
            continue;
        }
        // In every failing row the file in the way is the first path segment: otro.txt for
        // "otro.txt/zip", and tmp1 for "tmp1/a/b".
        const QString estorbo = path(QString::fromLatin1(c.carpeta).section(QLatin1Char('/'), 0, 0));
        EXPECT_EQ(error, c.error.contains(QStringLiteral("%2")) ? c.error.arg(limpia, estorbo) : c.error.arg(limpia));
        EXPECT_TRUE(QFileInfo(estorbo).isFile());
        // asegurarcarpeta must throw NuvraError carrying exactly the message that preparacarpeta
        // returned.
        try {
            asegurarcarpeta(carpeta);
            ADD_FAILURE() << "no error";
        } catch (const NuvraError &e) {
            EXPECT_EQ(e.message(), error);
        }
    }
}

} // namespace

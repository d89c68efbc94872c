#include "common/carpetas.h"

#include "testsupport.h"

#include <QDir>

using testsupport::writeFile;

namespace {

class CarpetasTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char *name : {"a.lck", "B.LCK", "tmpcli.db", "tmp1", "otro.txt"})
            ASSERT_TRUE(writeFile(path(name), "x"));
        for (const char *name : {"db", "db01", "zip.old", "Fotos"})
            ASSERT_TRUE(QDir().mkpath(path(name)));
    }
};

TEST_F(CarpetasTest, ListaficherosByFolderOrMask)
{
    struct Caso { int fila; const char *ruta; QStringList esperado; };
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
    EXPECT_EQ(listacarpetas(tempDir.path() + "/"), QStringList({"db", "db01", "Fotos"}));
    EXPECT_EQ(listacarpetas(tempDir.path()), QStringList({"db", "db01", "Fotos"}));
    EXPECT_TRUE(listacarpetas(path("noexiste")).isEmpty());
}

} // namespace

namespace {

// File dialogs open on the documents folder only when it is there.
TEST_F(CarpetasTest, DocumentosSoloSiExiste)
{
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", tempDir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    const QString sin = dirdocumentos();
    ASSERT_TRUE(QDir().mkpath(path("Documents")));
    const QString con = dirdocumentos();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(sin, QDir::cleanPath(tempDir.path()));
    EXPECT_EQ(con, QDir::cleanPath(path("Documents")));
}

} // namespace

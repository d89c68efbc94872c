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

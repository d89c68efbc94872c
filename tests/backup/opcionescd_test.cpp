/*
 * Tests how leermcdbini fills an opcionescd from the [Options] section of an ini file, and how
 * escribirmcdbini writes one back. Each test writes its file into the fixture's temporary folder
 * through path() and reads it with a fresh IniFile. The round-trip test saves and closes its
 * IniFile before reading it again.
 */
#include "backup/opcionescd.h"

#include "common/ficheroini.h"
#include "testsupport.h"

namespace {

using OpcionesCdTest = testsupport::TempDirTest;

// SavePath is matched without regard to case. "checked" gives Checked and "grayed" gives
// PartiallyChecked. Anything else, including "1", an empty value or no key, gives Unchecked.
TEST_F(OpcionesCdTest, SavePathHasThreeStates)
{
    struct Caso {
        int fila;
        const char *contenido;
        Qt::CheckState esperado;
    };
    const Caso casos[] = {
        {1, "SavePath=checked\n", Qt::Checked},
        {2, "SavePath=CHECKED\n", Qt::Checked},
        {3, "SavePath=Grayed\n", Qt::PartiallyChecked},
        {4, "SavePath=1\n", Qt::Unchecked},
        {5, "SavePath=\n", Qt::Unchecked},
        {6, "", Qt::Unchecked},
    };
    for (const Caso &c : casos) {
        // Each case gets its own file, named by fila, so no case reads an earlier case's key.
        const QString fichero = path(QStringLiteral("mcdb%1.ini").arg(c.fila));
        testsupport::writeFile(fichero, QByteArray("[Options]\n") + c.contenido);
        opcionescd o;
        leermcdbini(IniFile(fichero), o);
        EXPECT_EQ(o.guardarcamino, c.esperado) << "fila " << c.fila;
    }
}

// sesionimportar starts at 7 and SessionNo is 5, yet ImportSession=0 must leave it 0.
TEST_F(OpcionesCdTest, SessionOnlyWhenImporting)
{
    const QString fichero = path(QStringLiteral("mcdb.ini"));
    testsupport::writeFile(fichero, "[Options]\nImportSession=0\nSessionNo=5\nTestWrite=1\n");
    opcionescd o;
    o.sesionimportar = 7;
    leermcdbini(IniFile(fichero), o);
    EXPECT_EQ(o.sesionimportar, 0);
    EXPECT_TRUE(o.pruebaescritura);
    // The file has no OPC key, so opcionescd's default is what must read as true.
    EXPECT_TRUE(o.opc); // missing keys keep the current value
}

TEST_F(OpcionesCdTest, WrittenValuesReadBack)
{
    opcionescd o;
    o.archivarsolo = true;
    o.importarsesion = true;
    // textosesion is written and comes back as the number sesionimportar, because importarsesion
    // is on.
    o.textosesion = QStringLiteral("2");
    o.guardarcamino = Qt::PartiallyChecked;
    o.etiquetavolumen = QStringLiteral("COPIA LUNES");
    o.cache = 1048576;
    o.arranque = true;
    const QString fichero = path(QStringLiteral("escrito.ini"));
    {
        IniFile ini(fichero);
        escribirmcdbini(ini, o);
        ini.save();
    }
    // PartiallyChecked is written as the upper-case word GRAYED.
    EXPECT_TRUE(testsupport::readFile(fichero).contains("SavePath=GRAYED"));
    EXPECT_TRUE(testsupport::readFile(fichero).contains("VolumeLable=COPIA LUNES"));
    opcionescd leido;
    leermcdbini(IniFile(fichero), leido);
    EXPECT_TRUE(leido.archivarsolo);
    EXPECT_TRUE(leido.importarsesion);
    EXPECT_EQ(leido.sesionimportar, 2);
    EXPECT_EQ(leido.guardarcamino, Qt::PartiallyChecked);
    EXPECT_EQ(leido.etiquetavolumen, QStringLiteral("COPIA LUNES"));
    EXPECT_EQ(leido.cache, 1048576);
}

} // namespace

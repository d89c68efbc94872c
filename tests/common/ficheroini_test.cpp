/*
 * Tests IniFile, the INI reader and writer used for configuration. The file is read when the
 * object is built. Reads by section and key ignore case and fall back to a default. Writes stay
 * pending, and the object reports itself modified, until save() writes them out with foreign keys,
 * order and comments kept. When save() cannot write it throws NuvraError, leaving the old file and
 * the pending changes as they were.
 */
#include "common/errores.h"
#include "common/ficheroini.h"

#include "testsupport.h"

#include <QFile>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class IniFileTest : public testsupport::TempDirTest {};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndGivesDefaults)
{
    // A missing file is no error, and neither building the object nor reading from it creates the
    // file.
    const IniFile ini(path("no/existe.ini"));
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.readString("Impresoras", "Facturas", "x"), "x");
    EXPECT_EQ(ini.readInteger("Listados", "Papel", 7), 7);
    EXPECT_TRUE(ini.readBool("Impresion", "Visualizar", true));
    EXPECT_FALSE(QFile::exists(path("no/existe.ini")));
}

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCase)
{
    // The input mixes CRLF and LF line ends, upper and lower case, spaces around '=' and trailing
    // spaces. Values come back trimmed, and a comma stays inside its value.
    ASSERT_TRUE(writeFile(path("a.ini"),
                          "[IMPRESORAS]\r\nfacturas = HP LaserJet, planta 2 \r\n"
                          "[impresion]\nVISUALIZAR=0\n[Listados]\nPapel=2\nAncho=abc\n"));
    const IniFile ini(path("a.ini"));
    EXPECT_EQ(ini.readString("Impresoras", "Facturas"), "HP LaserJet, planta 2");
    EXPECT_FALSE(ini.readBool("Impresion", "Visualizar", true));
    EXPECT_EQ(ini.readInteger("LISTADOS", "papel"), 2);
    EXPECT_EQ(ini.readInteger("Listados", "Ancho", 210), 210) << "not an integer gives the default";
    // valueExists is true for Ancho even though its value is no integer, so it checks presence,
    // not form.
    EXPECT_TRUE(ini.valueExists("listados", "ANCHO"));
    EXPECT_FALSE(ini.valueExists("Listados", "Alto"));
}

TEST_F(IniFileTest, BooleansReadAsNonZeroIntegers)
{
    ASSERT_TRUE(writeFile(path("b.ini"), "[S]\na=1\nb=0\nc=-1\nd= 5\ne=true\nf=\n"));
    const IniFile ini(path("b.ini"));
    struct Caso { int fila; const char *clave; bool defecto; bool esperado; };
    // Any integer other than 0 counts as true, including -1 and " 5" with its leading space. A
    // value that is no integer ("true", or empty) gives the default, as does the missing key g.
    const Caso casos[] = {
        {1, "a", false, true}, {2, "b", true, false}, {3, "c", false, true},
        {4, "d", false, true}, {5, "e", false, false}, {6, "e", true, true},
        {7, "f", true, true}, {8, "g", true, true}, {9, "g", false, false},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ini.readBool("S", c.clave, c.defecto), c.esperado) << "fila " << c.fila;
}

TEST_F(IniFileTest, WritesPlainKeyValueWithBooleansAsOneAndZero)
{
    // The folder sub does not exist yet, so save() must create it. The expected text shows
    // sections and keys in the order first written, no spaces around '=', and a blank line between
    // sections.
    IniFile ini(path("sub/c.ini"));
    ini.writeString("Impresoras", "Facturas", "Oficina, color");
    ini.writeBool("Impresion", "Visualizar", true);
    ini.writeBool("Impresion", "Borrador", false);
    ini.writeInteger("Listados", "Papel", 2);
    EXPECT_TRUE(ini.isModified());
    ini.save();
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(readFile(path("sub/c.ini")).toStdString(),
              "[Impresoras]\nFacturas=Oficina, color\n\n"
              "[Impresion]\nVisualizar=1\nBorrador=0\n\n"
              "[Listados]\nPapel=2\n");
    const IniFile back(path("sub/c.ini"));
    EXPECT_EQ(back.readString("impresoras", "facturas"), "Oficina, color");
}

TEST_F(IniFileTest, WriterKeepsForeignKeysOrderAndComments)
{
    // After the rewrite the comment line stays, followed by a blank line. Empresa is changed in
    // place and keeps its stored capitalisation, even though it was written as GENERAL/empresa.
    // Nueva is added at the end of its section. sections() and keys() report names in their stored
    // case.
    ASSERT_TRUE(writeFile(path("d.ini"),
                          "; ajustes de la oficina\n[General]\nEmpresa=01\nOtra=valor, con coma\n\n"
                          "[Estilos]\nEstilo=3\n\n[Ajena]\nx=1\n"));
    IniFile ini(path("d.ini"));
    ini.writeString("GENERAL", "empresa", "02");
    ini.writeString("General", "Nueva", "n");
    ini.save();
    EXPECT_EQ(readFile(path("d.ini")).toStdString(),
              "; ajustes de la oficina\n\n[General]\nEmpresa=02\nOtra=valor, con coma\nNueva=n\n\n"
              "[Estilos]\nEstilo=3\n\n[Ajena]\nx=1\n");
    EXPECT_EQ(ini.sections(), QStringList({"General", "Estilos", "Ajena"}));
    EXPECT_EQ(ini.keys("general"), QStringList({"Empresa", "Otra", "Nueva"}));
}

TEST_F(IniFileTest, SaveKeepsKeysChangedMeanwhileByAnotherWriter)
{
    // Two objects read the same file. The second saves Papel=1 first; the first then saves only
    // its own key. The result must hold both, so the first save must not bring back the Papel=0 it
    // read earlier.
    ASSERT_TRUE(writeFile(path("e.ini"), "[Listados]\nPapel=0\n"));
    IniFile first(path("e.ini"));
    IniFile second(path("e.ini"));
    first.writeString("Impresoras", "Listados", "Matricial");
    second.writeInteger("Listados", "Papel", 1);
    second.save();
    first.save();
    const IniFile back(path("e.ini"));
    EXPECT_EQ(back.readInteger("Listados", "Papel"), 1);
    EXPECT_EQ(back.readString("Impresoras", "Listados"), "Matricial");
}

TEST_F(IniFileTest, DeleteKeyAndLineBreaksInValues)
{
    ASSERT_TRUE(writeFile(path("f.ini"), "[S]\na=1\nb=2\n"));
    IniFile ini(path("f.ini"));
    // deleteKey ignores case as well. A line break inside a value is written as a space, keeping
    // one key per line.
    ini.deleteKey("s", "A");
    ini.writeString("S", "c", "uno\ndos");
    ini.save();
    EXPECT_EQ(readFile(path("f.ini")).toStdString(), "[S]\nb=2\nc=uno dos\n");
}

TEST_F(IniFileTest, SaveFailureIsReported)
{
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(path("g.ini")));
    IniFile ini(path("g.ini"));
    ini.writeString("S", "a", "1");
    try {
        ini.save();
        FAIL() << "save into a folder must fail";
    } catch (const NuvraError &e) {
        // Only the start of the message is fixed; the rest may carry the file name and the reason.
        EXPECT_TRUE(e.message().startsWith("No se puede guardar el fichero de configuración"))
            << e.message().toStdString();
    }
}

// A full disk: the write fails at the flush; the old file stays whole and
// the failure is reported, naming the file.
TEST_F(IniFileTest, FullDiskKeepsTheOldFile)
{
    const QByteArray before = "[Datos]\nEmpresa=0001\n";
    ASSERT_TRUE(writeFile(path("nuvrarents.ini"), before));
    IniFile ini(path("nuvrarents.ini"));
    ini.writeString("Datos", "Empresa", "0002");
    ini.writeString("Datos", "Usuario", "ANA");
    try {
        // FullDisk lives only inside the try block, so the disk is full for this one save and has
        // room again once the block ends.
        testsupport::FullDisk full;
        ini.save();
        ADD_FAILURE() << "a save on a full disk reported success";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().contains("nuvrarents.ini")) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(path("nuvrarents.ini")), before);
    // No temporary or partial file is left beside the original after the failed save.
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files), QStringList{"nuvrarents.ini"});
    ini.save();  // room again: the pending changes are still there
    EXPECT_EQ(IniFile(path("nuvrarents.ini")).readString("Datos", "Usuario"), "ANA");
}

} // namespace

/*
 * Tests how print settings are read from an INI file, how the working company is stored in the
 * program's INI file, and where the per-machine settings file lives. Each test runs in a temporary
 * folder from TempDirTest, and path() builds names inside it. The print-settings test is
 * table-driven: each row writes its own file, or none, and compares all nine fields through
 * expectAjustes, which tags every failure with the row number.
 */
#include "common/ajustes.h"
#include "common/carpetas.h"
#include "common/ficheroini.h"

#include "testsupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class AjustesTest : public testsupport::TempDirTest {};

// Compares the fields one by one rather than with a single equality, so a failure names both the
// field and the row. The order matches the aggregate initialisers in the tables: the two printers,
// preview, paper, width, height, the trays flag, then the invoice tray and the receipt tray.
void expectAjustes(const AjustesImpresion &a, const AjustesImpresion &e, int fila)
{
    EXPECT_EQ(a.impresorafacturas, e.impresorafacturas) << "fila " << fila;
    EXPECT_EQ(a.impresoralistados, e.impresoralistados) << "fila " << fila;
    EXPECT_EQ(a.previsualizar, e.previsualizar) << "fila " << fila;
    EXPECT_EQ(a.papellistados, e.papellistados) << "fila " << fila;
    EXPECT_EQ(a.anchopapel, e.anchopapel) << "fila " << fila;
    EXPECT_EQ(a.altopapel, e.altopapel) << "fila " << fila;
    EXPECT_EQ(a.usarbandejas, e.usarbandejas) << "fila " << fila;
    EXPECT_EQ(a.bandejafacturas, e.bandejafacturas) << "fila " << fila;
    EXPECT_EQ(a.bandejarecibos, e.bandejarecibos) << "fila " << fila;
}

TEST_F(AjustesTest, StartUpReadOfPrintSettings)
{
    struct Caso {
        int fila;
        const char *contenido;  // nullptr: no file at all
        AjustesImpresion esperado;
    };
    // Width and height are taken only when Papel is 2. Row 2, with no sizes given, gets 210 by
    // 297; row 3, with Papel=1, ignores Ancho=200 and Alto=300 and keeps 0 by 0. Trays are read
    // only when Usar_bandejas is nonzero (rows 5 to 7). Row 8 keeps the comma inside a printer
    // name.
    const Caso casos[] = {
        {1, nullptr, {"", "", true, 0, 0, 0, false, 0, 0}},
        {2, "[Listados]\nPapel=2\n", {"", "", true, 2, 210, 297, false, 0, 0}},
        {3, "[Listados]\nPapel=1\nAncho=200\nAlto=300\n", {"", "", true, 1, 0, 0, false, 0, 0}},
        {4, "[Listados]\nPapel=2\nAncho=200\nAlto=300\n", {"", "", true, 2, 200, 300, false, 0, 0}},
        {5, "[General]\nUsar_bandejas=0\nBandeja_Facturas=4\nBandeja_Recibos=5\n",
         {"", "", true, 0, 0, 0, false, 0, 0}},
        {6, "[General]\nUsar_bandejas=1\nBandeja_Facturas=4\nBandeja_Recibos=5\n",
         {"", "", true, 0, 0, 0, true, 4, 5}},
        {7, "[General]\nUsar_bandejas=1\n", {"", "", true, 0, 0, 0, true, 0, 0}},
        {8, "[Impresoras]\nFacturas=HP, planta 2\nListados=Epson\n[Impresion]\nVisualizar=0\n",
         {"HP, planta 2", "Epson", false, 0, 0, 0, false, 0, 0}},
    };
    for (const Caso &c : casos) {
        // Each row gets its own folder, w<fila>, so a file written for one row is never seen by a
        // later one. This matters most for row 1, which has no file and expects the defaults, with
        // preview on.
        const QString fichero = path(QString("w%1/nuvrarents.ini").arg(c.fila));
        if (c.contenido) {
            ASSERT_TRUE(writeFile(fichero, c.contenido));
        }
        expectAjustes(leeajustesimpresion(fichero), c.esperado, c.fila);
    }
}

// Until something is stored, leeempresatrabajo gives an empty string. Storing a company adds a
// [General] section after the existing [Estilos], leaves [Estilos] as it was, and puts a blank
// line between the two sections.
TEST_F(AjustesTest, WorkingCompanyIsStoredBesideOtherKeys)
{
    const QString carpeta = path("programa");
    EXPECT_EQ(leeempresatrabajo(carpeta), "") << "no stored company";
    ASSERT_TRUE(writeFile(ficheroiniprograma(carpeta), "[Estilos]\nEstilo=2\n"));
    guardaempresatrabajo(carpeta, "07");
    EXPECT_EQ(leeempresatrabajo(carpeta), "07");
    // The file written through ficheroiniprograma(carpeta) is read back as carpeta +
    // "/nuvrarents.ini", so the two names must match.
    EXPECT_EQ(readFile(carpeta + "/nuvrarents.ini").toStdString(), "[Estilos]\nEstilo=2\n\n[General]\nEmpresa=07\n");
}

TEST_F(AjustesTest, MachineSettingsFileLivesInPerUserConfigFolder)
{
    // The previous XDG_CONFIG_HOME is saved and put back afterwards, and unset if it was unset, so
    // later tests see the same environment. The checks are EXPECTs, so a failure does not skip the
    // restore. dirwindows must create the nuvrarent folder, not just name it.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    EXPECT_EQ(dirwindows(), path("config/nuvrarent"));
    EXPECT_TRUE(QFileInfo(path("config/nuvrarent")).isDir());
    EXPECT_EQ(ficheroiniwindows(), path("config/nuvrarent/nuvrarents.ini"));
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
}

} // namespace

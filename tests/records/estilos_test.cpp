/*
 * Checks how the style value in an Estilos settings section becomes pager looks for the supplier
 * and contact pages, and which typed web addresses visitarweb passes to the shell. Both tests are
 * table-driven, and SCOPED_TRACE with each row's id makes a failure name its row. The style rows
 * each get their own subfolder. The web rows run against scripted UI services that record each
 * shell open rather than performing it.
 */
#include "records/estilos.h"

#include "testsupport.h"

#include "forms/scripteduiservices.h"

#include <gtest/gtest.h>

namespace {

// The fixture's path() gives each case its own folder name, so settings from one row never reach
// another.
class EstilosTest : public testsupport::TempDirTest {};

} // namespace

TEST_F(EstilosTest, SupplierAndContactStyleValues)
{
    struct Caso {
        int id;
        const char *contenido;   // nullptr: no settings file
        PagerStyle proveedores;
        // Empty means estilocontactos yields no style. That happens for values outside 0 to 9,
        // where the supplier page instead falls back to Office2007Silver.
        std::optional<PagerStyle> contactos;
    };
    // Missing files, missing sections and non-numeric values fall back to Office2007Luna. Row 11
    // shows section and key match regardless of case, and row 12 shows spaces around the equals
    // sign are accepted.
    const QList<Caso> casos = {
        {1, nullptr, PagerStyle::Office2007Luna, PagerStyle::Office2007Luna},
        {2, "[Otra]\nX=1\n", PagerStyle::Office2007Luna, PagerStyle::Office2007Luna},
        {3, "[Estilos]\nEstilo=0\n", PagerStyle::Office2007Luna, PagerStyle::Office2007Luna},
        {4, "[Estilos]\nEstilo=1\n", PagerStyle::Office2007Obsidian, PagerStyle::Office2007Obsidian},
        {5, "[Estilos]\nEstilo=2\n", PagerStyle::Office2003Blue, PagerStyle::Office2003Blue},
        {6, "[Estilos]\nEstilo=3\n", PagerStyle::Office2003Olive, PagerStyle::Office2003Olive},
        {7, "[Estilos]\nEstilo=4\n", PagerStyle::Office2003Silver, PagerStyle::Office2003Silver},
        {8, "[Estilos]\nEstilo=5\n", PagerStyle::WindowsXP, PagerStyle::WindowsXP},
        {9, "[Estilos]\nEstilo=6\n", PagerStyle::Office2007Silver, PagerStyle::Office2007Silver},
        {10, "[Estilos]\nEstilo=7\n", PagerStyle::Office2003Classic, PagerStyle::Office2003Classic},
        {11, "[ESTILOS]\nestilo=8\n", PagerStyle::WindowsVista, PagerStyle::WindowsVista},
        {12, "[Estilos]\nEstilo = 9\n", PagerStyle::Windows7, PagerStyle::Windows7},
        {13, "[Estilos]\nEstilo=12\n", PagerStyle::Office2007Silver, std::nullopt},
        {14, "[Estilos]\nEstilo=-1\n", PagerStyle::Office2007Silver, std::nullopt},
        {15, "[Estilos]\nEstilo=azul\n", PagerStyle::Office2007Luna, PagerStyle::Office2007Luna},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.id);
        const QString carpeta = path(QStringLiteral("p%1").arg(c.id));
        QDir().mkpath(carpeta);
        if (c.contenido) {
            // Both files get the same content, so each row holds whichever of the two files each
            // function reads.
            ASSERT_TRUE(testsupport::writeFile(carpeta + QStringLiteral("/nuvrarents.ini"), c.contenido));
            ASSERT_TRUE(testsupport::writeFile(carpeta + QStringLiteral("/pelmo.ini"), c.contenido));
        }
        EXPECT_EQ(estiloproveedores(carpeta), c.proveedores);
        EXPECT_EQ(estilocontactos(carpeta), c.contactos);
    }
    // The ten values give ten distinct looks.
    QSet<int> distintos;
    // estilopaginas returns something dereferenceable for every value from 0 to 9. Ten distinct
    // results show that no two values share a look.
    for (int v = 0; v <= 9; ++v)
        distintos.insert(int(*estilopaginas(v)));
    EXPECT_EQ(distintos.size(), 10);
}

TEST(EstilosWebTest, AddressesTheWebImageOpens)
{
    struct Caso {
        int id;
        QString texto;
        QString abre;   // empty: nothing opens
    };
    const QList<Caso> casos = {
        {1, QStringLiteral("https://www.proveedor.es"), QStringLiteral("https://www.proveedor.es")},
        {2, QStringLiteral("http://fontaneria.com/contacto?id=3"), QStringLiteral("http://fontaneria.com/contacto?id=3")},
        {3, QStringLiteral("  www.proveedor.es  "), QStringLiteral("http://www.proveedor.es")},
        {4, QStringLiteral("proveedor.es/tarifas"), QStringLiteral("http://proveedor.es/tarifas")},
        {5, QStringLiteral("HTTPS://EJEMPLO.ES"), QStringLiteral("https://ejemplo.es")},
        {6, QStringLiteral("mailto:ventas@proveedor.es"), QStringLiteral("mailto:ventas@proveedor.es")},
        {7, QString(), QString()},
        {8, QStringLiteral("   "), QString()},
        {9, QStringLiteral("file:///etc/passwd"), QString()},
        {10, QStringLiteral("/usr/bin/xterm"), QString()},
        {11, QStringLiteral("javascript:alert(1)"), QString()},
        {12, QStringLiteral("ftp://ftp.proveedor.es"), QString()},
        {13, QStringLiteral("C:\\Windows\\notepad.exe"), QString()},
        {14, QStringLiteral("smb://servidor/compartida"), QString()},
        {15, QStringLiteral("no es una web"), QString()},
        {16, QStringLiteral("proveedor"), QString()},
        {17, QStringLiteral("mailto:"), QString()},
        {18, QStringLiteral("../docs/a.pdf"), QString()},
    };
    // install returns the services object that now records what the code under test shows.
    ScriptedUiServices &ui = ScriptedUiServices::install();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.id);
        // Clearing per row means the one-entry check below sees only this row's shell open.
        ui.clearShown();
        // visitarweb must return true exactly when something is opened.
        EXPECT_EQ(visitarweb(c.texto), !c.abre.isEmpty());
        if (c.abre.isEmpty()) {
            EXPECT_TRUE(ui.shown().isEmpty());
        } else {
            ASSERT_EQ(ui.shown().size(), 1);
            EXPECT_EQ(ui.shown().first().kind, ScriptedUiServices::Kind::ShellOpen);
            EXPECT_EQ(ui.shown().first().text, c.abre);
        }
    }
    // Uninstalls the scripted services so later tests do not inherit them.
    setUiServices(nullptr);
}

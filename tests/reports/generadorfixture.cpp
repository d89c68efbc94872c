/*
 * Gives the report generator tests their company and program folder, with an empty report folder,
 * cleared selection globals and the report windows registered; informe writes a one-band report
 * file into that folder.
 */
#include "generadorfixture.h"

#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/globales.h"

#include "printing/reportfile.h"

#include <QDir>

namespace generadortest {

void GeneradorTest::SetUp()
{
    // Set before the base SetUp runs, so it already sees the test's own data folder.
    qputenv("XDG_DATA_HOME", path("datos").toUtf8());
    ProgramaTest::SetUp();
    QDir().mkpath(carpetareport());
    // These globals outlive a test, so each test starts with no report, file or title chosen.
    selinforme.clear();
    selfichero.clear();
    seltitulo.clear();
    registrarventanasinformes();
}

void GeneradorTest::informe(const QString &fichero, const QString &titulo)
{
    Report r;
    r.title = titulo;
    // One detail band holding a label with the title, enough for a file to load and show which
    // report it is.
    r.addBand(Band(BandType::Detail, QStringLiteral("Detalle"), 6))
        .add(ReportItem::label(QStringLiteral("t"), {0, 0, 40, 5}, titulo));
    saveReportFile(r, QDir(carpetareport()).filePath(fichero));
}

} // namespace generadortest

// Speed of the issued-invoices report against a hand-written baseline: the
// report dialog's query, its banded report prepared and written to PDF,
// against a plain SQLite query of the same rows written line by line with
// QPdfWriter.
#include "demo.h"

#include "reports/frascli.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/session.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

double baseline(const QString &databaseFile, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT a.Serie, a.Albaran, a.Fecha, a.Cliente, a.Nombre, v.Descipcion, a.Base0, a.Base1, "
                       "a.Iva1, a.Re1, a.Birpf FROM CABALB a LEFT JOIN inmuebles v ON v.Codigo = a.Inmueble "
                       "ORDER BY a.Serie, a.Albaran",
                       -1, &st, nullptr);
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(300);
    QPainter p(&writer);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    p.setFont(f);
    const int line = writer.resolution() * 5 / 25;   // 5 mm
    const int bottom = writer.height() - line;
    int y = line;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double base1 = sqlite3_column_double(st, 7);
        const double iva = base1 * sqlite3_column_double(st, 8) / 100;
        const double ret = sqlite3_column_double(st, 10) * sqlite3_column_double(st, 9) / 100;
        const QString text = QStringLiteral("%1 %2  %3  %4 %5  %6  %7  %8  %9")
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))))
                                 .arg(sqlite3_column_double(st, 1))
                                 .arg(sqlite3_column_double(st, 3))
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4))))
                                 .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 5))))
                                 .arg(base1, 0, 'f', 2)
                                 .arg(iva, 0, 'f', 2)
                                 .arg(ret, 0, 'f', 2)
                                 .arg(base1 + iva - ret + sqlite3_column_double(st, 6), 0, 'f', 2);
        p.drawText(line, y, text);
        y += line;
        if (y > bottom) {
            writer.newPage();
            y = line;
        }
    }
    p.end();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int facturas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    demo::Cantidades n;
    n.facturas = facturas;
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(dir.filePath(QStringLiteral("engine.json")));
    s.activate();
    // The generator leaves the aliases on the folders it wrote.
    const demo::Resultado r = demo::generar(dir.path(), n);
    creardm1();

    QElapsedTimer t;
    t.start();
    double pages = 0;
    {
        Tclifras d;
        d.show();
        app.processEvents();
        d.setSerie(4);
        d.desdefecha->setText(QStringLiteral("01/01/1990"));
        d.consultar();
        Report rep = d.informe();
        const PreparedReport prepared = prepareReport(rep);
        pages = prepared.pageCount();
        writePdf(prepared, dir.filePath(QStringLiteral("informe.pdf")));
    }
    const double ours = t.elapsed();
    const double base = baseline(QDir(r.carpetaempresa).filePath(engine::Database::databaseFileName()),
                                 dir.filePath(QStringLiteral("base.pdf")));
    std::printf("issued invoices: %d invoices, %.0f pages\n", r.facturas, pages);
    std::printf("report to PDF     %8.0f ms\n", ours);
    std::printf("baseline          %8.0f ms\n", base);
    std::printf("ratio             %8.2f\n", base > 0 ? ours / base : 0.0);
    liberardm1();
    return 0;
}

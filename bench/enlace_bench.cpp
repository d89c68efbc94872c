// Speed of the accounting link over the demo generator's invoices, against
// a plain select-and-write of the same rows: the invoices read with one
// SQLite query, as many journal records written with the same dBASE writer,
// and the posted flags set with one UPDATE, in one transaction.
//   enlace_bench [invoices]   (100,000 by default)
#include "billing/enlacecontable.h"
#include "demo.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/session.h"
#include "engine/table.h"
#include "shell/tablas.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int facturas = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    std::printf("generating %d invoices...\n", facturas);
    std::fflush(stdout);
    demo::Cantidades c;
    c.inquilinos = 2000;
    c.inmuebles = 2000;
    c.lineas = 1;
    c.facturas = facturas;
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(dir.filePath("engine.json"));
    s.activate();
    // The generator leaves the aliases on the folders it wrote.
    demo::generar(dir.path(), c);
    creardm1();
    QDir().mkpath(dir.filePath("contaplus"));
    engine::Database &db = dm1->alb->database();
    db.execute("UPDATE CABALB SET Conta = 'N'");

    // Baseline: one query, the journal records, one update.
    QElapsedTimer t;
    t.start();
    int filas = 0;
    {
        sqlite3 *h = nullptr;
        sqlite3_open(QFile::encodeName(db.filePath()).constData(), &h);
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QString fichero = dir.filePath("contaplus/base.dbf");
        const QList<engine::DbfField> campos = tablas::camposxdiario();
        engine::DbfFile::create(fichero, campos);
        engine::DbfFile f;
        f.open(fichero);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "SELECT Serie, Albaran, Fecha, Cliente, Base1, Iva1 FROM CABALB "
                              "WHERE Conta = 'N' ORDER BY Conta, Fecha", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const double base = sqlite3_column_double(st, 4);
            const double iva = base * sqlite3_column_double(st, 5) / 100;
            // Three lines per invoice: tenant, sales, VAT.
            for (int k = 0; k < 3; ++k) {
                QVariantList fila(campos.size());
                fila[0] = filas;
                fila[2] = QStringLiteral("430000001");
                fila[5] = QStringLiteral("N/FRA.A%1").arg(sqlite3_column_double(st, 1));
                fila[27] = k == 0 ? base + iva : 0.0;
                fila[28] = k == 0 ? 0.0 : (k == 1 ? base : iva);
                f.appendRecord(fila);
            }
            ++filas;
        }
        sqlite3_finalize(st);
        f.close();
        sqlite3_exec(h, "UPDATE CABALB SET Conta = 'S' WHERE Conta = 'N'", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    const qint64 base = t.elapsed();
    db.execute("UPDATE CABALB SET Conta = 'N'");
    db.bumpLocalVersion();

    OpcionesEnlace o;
    o.hasta = QDate(2100, 1, 1);
    o.ruta = dir.filePath("contaplus");
    t.restart();
    const ResultadoEnlace res = enlazarcontaplus(o);
    const qint64 enlace = t.elapsed();
    std::printf("invoices %d (baseline %d)\n", res.clientes, filas);
    // The files' fingerprints (leaving out the day in their headers), to
    // compare runs of different versions.
    for (const char *nombre : {"xdiario.dbf", "xsubcta.dbf"}) {
        QFile f(dir.filePath(QStringLiteral("contaplus/") + QLatin1String(nombre)));
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (bytes.size() > 4)
            bytes[1] = bytes[2] = bytes[3] = 0;
        std::printf("%-12s %10lld bytes  md5 %s\n", nombre, (long long)bytes.size(),
                    QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().constData());
    }
    std::printf("%-28s %10s %10s %8s\n", "operation", "link ms", "plain ms", "ratio");
    std::printf("%-28s %10lld %10lld %8.2f\n", "link of every invoice", (long long)enlace, (long long)base,
                base > 0 ? double(enlace) / double(base) : 0.0);
    liberardm1();
    return 0;
}

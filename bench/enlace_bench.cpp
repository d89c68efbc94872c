// Speed of the accounting link over the demo generator's documents, against
// a plain select-and-write of the same rows: every group the link posts read
// with one SQLite query, its journal and subaccount records written through
// one buffered stream each and copied to their second place, and the posted
// flags set with one UPDATE per group, in one transaction.
//   enlace_bench [invoices] [times]   (100,000 invoices and 3 times by default)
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
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>
#include <sqlite3.h>

namespace {

// Resident memory of the process (kB): "VmHWM" its peak since the last
// reset, "VmRSS" now.
qint64 memoria(const char *campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &linea : f.readAll().split('\n'))
            if (linea.startsWith(campo))
                return linea.mid(int(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Starts the peak over at the memory the process holds now, so that the
// next peak is the work's own and not the demo generator's.
void reiniciarpico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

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
    const char *const tablasDocumentos[] = {"CABALB", "FRAPROV", "cobros", "cobrosp"};
    const auto pendientes = [&db, &tablasDocumentos] {
        for (const char *tabla : tablasDocumentos)
            db.execute(QStringLiteral("UPDATE %1 SET Conta = 'N'").arg(QLatin1String(tabla)));
    };
    pendientes();

    // Baseline: the link's work done plainly. Every group the link posts
    // (client invoices, supplier invoices, collections, payments) read with
    // one query each in one transaction, their journal lines (as many as
    // the link writes) and one subaccount per partner encoded and written
    // through one buffered stream, each file copied to its second place, and
    // one UPDATE of the posted flags per group. Its time in ms; pico, the
    // memory it added at its peak (kB).
    int filas = 0;
    int lineas = 0;
    const auto plana = [&](qint64 &pico) {
        reiniciarpico();
        const qint64 antesbase = memoria("VmRSS:");
        QElapsedTimer t;
        t.start();
        filas = 0;
        lineas = 0;
        {
            sqlite3 *h = nullptr;
            sqlite3_open(QFile::encodeName(db.filePath()).constData(), &h);
            sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            const QString diario = dir.filePath("contaplus/base-diario.dbf");
            const QString subctas = dir.filePath("contaplus/base-subcta.dbf");
            const QList<engine::DbfField> campos = tablas::camposxdiario();
            const QList<engine::DbfField> camposs = tablas::camposxsubcta();
            engine::DbfWriter fd(diario, campos);
            engine::DbfWriter fs(subctas, camposs);
            // The journal lines of a document, as many as the link writes for
            // it: the partner's and the other side's, and one for each VAT
            // quota, surcharge, exempt base and withholding that is not zero.
            const auto d = [](sqlite3_stmt *st, int columna) { return sqlite3_column_double(st, columna); };
            const auto cuota = [](double base, double tipo) { return std::fabs(base * tipo / 100) >= 0.005; };
            struct Grupo {
                const char *sql;
                const char *prefijo;   // of the partner's subaccount
                std::function<int(sqlite3_stmt *)> lineas;
            };
            const Grupo grupos[] = {
                {"SELECT Albaran, Cliente, Base1, Iva1, Fecha, Base2, Iva2, Base3, Iva3, Base0, Birpf FROM CABALB "
                 "WHERE Conta = 'N' ORDER BY Conta, Fecha, rowid",
                 "43",
                 [&](sqlite3_stmt *st) {
                     return 2 + cuota(d(st, 2), d(st, 3)) + cuota(d(st, 5), d(st, 6)) + cuota(d(st, 7), d(st, 8))
                            + (d(st, 9) != 0) + (d(st, 10) != 0);
                 }},
                {"SELECT Orden, PROVEEDOR, Base1, Iva1, Fecha, Base2, Base3, Cuotar1, Cuotar2, Cuotar3, Baseexe, "
                 "Retencion FROM FRAPROV WHERE Conta = 'N' ORDER BY Conta, Fecha, rowid",
                 "40",
                 [&](sqlite3_stmt *st) {
                     const double bases[3] = {d(st, 2), d(st, 5), d(st, 6)};
                     int n = 2 + (d(st, 10) != 0) + cuota(bases[0] + bases[1] + bases[2], d(st, 11));
                     for (int k = 0; k < 3; ++k)
                         if (bases[k] != 0)
                             n += 1 + (d(st, 7 + k) != 0);
                     return n;
                 }},
                {"SELECT Clave, Cliente, Importe, 0, Fecha FROM cobros WHERE Conta = 'N' ORDER BY Conta, Fecha, rowid",
                 "43", [](sqlite3_stmt *) { return 2; }},
                {"SELECT Clave, Proveedor, Importe, 0, Fecha FROM cobrosp WHERE Conta = 'N' ORDER BY Conta, Fecha, "
                 "rowid",
                 "40", [](sqlite3_stmt *) { return 2; }},
            };
            QSet<QString> socios;
            for (const Grupo &g : grupos) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(h, g.sql, -1, &st, nullptr);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const double base = sqlite3_column_double(st, 2);
                    const double iva = base * sqlite3_column_double(st, 3) / 100;
                    const QString cuenta = QLatin1String(g.prefijo)
                                           + QStringLiteral("%1").arg(sqlite3_column_int64(st, 1), 7, 10, QLatin1Char('0'));
                    const QDate fecha = QDate::fromString(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4))), Qt::ISODate);
                    const int n = g.lineas(st);
                    for (int k = 0; k < n; ++k) {
                        QVariantList fila(campos.size());
                        fila[0] = filas;
                        fila[1] = fecha;
                        fila[2] = cuenta;
                        fila[5] = QStringLiteral("N/FRA.A%1").arg(sqlite3_column_double(st, 0));
                        fila[27] = k == 0 ? base + iva : 0.0;
                        fila[28] = k == 0 ? 0.0 : (k == 1 ? base : iva);
                        fd.append(engine::DbfFile::encodeRecord(campos, fila));
                        ++lineas;
                    }
                    if (!socios.contains(cuenta)) {
                        socios.insert(cuenta);
                        QVariantList fila(camposs.size());
                        fila[0] = cuenta;
                        fila[1] = QStringLiteral("INQUILINO %1").arg(cuenta);
                        fs.append(engine::DbfFile::encodeRecord(camposs, fila));
                    }
                    ++filas;
                }
                sqlite3_finalize(st);
            }
            fd.finish();
            fs.finish();
            engine::DbfWriter::copy(diario, dir.filePath("base-diario.dbf"));
            engine::DbfWriter::copy(subctas, dir.filePath("base-subcta.dbf"));
            for (const char *tabla : tablasDocumentos)
                sqlite3_exec(h, QStringLiteral("UPDATE %1 SET Conta = 'S' WHERE Conta = 'N'").arg(QLatin1String(tabla))
                                    .toUtf8().constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(h);
        }
        const qint64 ms = t.elapsed();
        pico = memoria("VmHWM:") - antesbase;
        return ms;
    };

    // The link of every document, the same way.
    OpcionesEnlace o;
    o.hasta = QDate(2100, 1, 1);
    o.ruta = dir.filePath("contaplus");
    ResultadoEnlace res;
    const auto enlazar = [&](qint64 &pico) {
        reiniciarpico();
        const qint64 antes = memoria("VmRSS:");
        QElapsedTimer t;
        t.start();
        res = enlazarcontaplus(o);
        const qint64 ms = t.elapsed();
        pico = memoria("VmHWM:") - antes;
        return ms;
    };

    // Each side runs several times on the same documents, a baseline and a
    // link in turn, every document pending again before each: on a shared
    // machine one pair alone says little.
    const int veces = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<qint64> bases, enlaces;
    std::vector<double> razones;
    qint64 picobase = 0, picoenlace = 0;
    for (int v = 0; v < veces; ++v) {
        qint64 pico = 0;
        bases.push_back(plana(pico));
        picobase = std::max(picobase, pico);
        pendientes();
        db.bumpLocalVersion();
        enlaces.push_back(enlazar(pico));
        picoenlace = std::max(picoenlace, pico);
        razones.push_back(bases.back() > 0 ? double(enlaces.back()) / double(bases.back()) : 0.0);
        if (v + 1 < veces) {
            pendientes();
            db.bumpLocalVersion();
        }
    }
    const auto mediana = [](auto valores) {
        std::sort(valores.begin(), valores.end());
        return valores[valores.size() / 2];
    };
    engine::DbfFile escrito;
    escrito.open(dir.filePath("contaplus/xdiario.dbf"));
    std::printf("documents %d (baseline %d), journal lines %d (baseline %d)\n",
                res.clientes + res.proveedores + res.cobros + res.pagos, filas,
                escrito.recordCount(), lineas);
    // Both sides' files, of the same sizes when they wrote as many records.
    std::printf("files: link %lld + %lld bytes, baseline %lld + %lld bytes\n",
                (long long)QFileInfo(dir.filePath("contaplus/xdiario.dbf")).size(),
                (long long)QFileInfo(dir.filePath("contaplus/xsubcta.dbf")).size(),
                (long long)QFileInfo(dir.filePath("base-diario.dbf")).size(),
                (long long)QFileInfo(dir.filePath("base-subcta.dbf")).size());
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
    for (int v = 0; v < veces; ++v)
        std::printf("%-28s %10lld %10lld %8.2f\n", qPrintable(QStringLiteral("link of every document, %1").arg(v + 1)),
                    (long long)enlaces[size_t(v)], (long long)bases[size_t(v)], razones[size_t(v)]);
    std::printf("%-28s %10lld %10lld %8.2f\n", "median", (long long)mediana(enlaces), (long long)mediana(bases),
                mediana(razones));
    std::printf("%-28s %10.1f %10.1f\n", "peak memory added (MB)", picoenlace / 1024.0, picobase / 1024.0);
    liberardm1();
    return 0;
}

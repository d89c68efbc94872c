// Time per tenant of the monthly rent run's routine in an empty company and
// in one already holding a large billing, and their ratio.
//   alquileres_bench [tenants] [invoices] [folder]
// Two demo companies with the same tenants (10,000 by default) and no
// billing are written; the second one is then filled in bulk, by plain SQL,
// with the invoices of earlier months (1,000,000 by default): series A
// headers with their single line, their pending receipts numbered from 1
// without a gap (every receipt still pending: the receipts table at its
// largest) and a cash line each, spread over the days up to today. In both,
// every tenant with a monthly amount is then billed by the rent run's
// routine, one transaction each, as the run does. With a folder the large
// company is written there and kept (to open it in the program afterwards);
// otherwise both live in temporary folders.
#include "billing/genadlg.h"
#include "demo.h"

#include "shell/datos.h"

#include "common/letras.h"
#include "engine/database.h"
#include "engine/session.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <sqlite3.h>

namespace {

// The earlier months' billing, written straight into the tables: invoice k
// goes to tenant (k - 1) % tenants + 1, a month per round of the tenants,
// ending in the month before this one.
void facturacionanterior(engine::Database &db, int facturas, int inquilinos)
{
    const int meses = (facturas + inquilinos - 1) / inquilinos;
    const QDate hoy = QDate::currentDate();
    const QString primero = QDate(hoy.year(), hoy.month(), 1).addMonths(-meses).toString(Qt::ISODate);
    sqlite3_exec(db.handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    engine::Transaction tr(db);
    const QString numeros = QStringLiteral(
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?), "
        "f AS (SELECT k, (k - 1) % ? + 1 AS cli, date(?, '+' || ((k - 1) / ?) || ' months') AS fecha, "
        "500 + (k % 700) AS base FROM n) ");
    const QVariantList valores{facturas, inquilinos, primero, inquilinos};
    db.execute(QStringLiteral("INSERT INTO CABALB(Serie, Albaran, Fecha, Cliente, Base0, Base1, Base2, Base3, "
                                "Iva1, Iva2, Iva3, Re1, Re2, Re3, Birpf, Conta, Nombre) ")
                     + numeros
                     + QStringLiteral("SELECT 'A', k, fecha, cli, 0, base, 0, 0, 21, 0, 0, 0, 0, 0, 0, 'S', "
                                      "(SELECT Nombre FROM Clientes WHERE Codigo = cli) FROM f"),
             valores);
    db.execute(QStringLiteral("INSERT INTO LINALB(Serie, Albaran, Numlin, Concepto, Cantidad, Precio, Iva, "
                                "Irpf) ")
                     + numeros
                     + QStringLiteral("SELECT 'A', k, 1, 'ALQUILER', 1, base, 21, 0 FROM f"),
             valores);
    db.execute(QStringLiteral("INSERT INTO pendient(Cliente, Fechafra, Descripcion, Total, Pendiente, "
                                "Factura, Serie, Nomcli, Autonum, Vto, Enletra) ")
                     + numeros
                     + QStringLiteral("SELECT cli, fecha, 'N/RECIBO Nº:A' || k, round(base * 1.21, 2), "
                                      "round(base * 1.21, 2), k, 'A', "
                                      "substr((SELECT Nombre FROM Clientes WHERE Codigo = cli), 1, 35), k, "
                                      "fecha, 'importe del recibo' FROM f"),
             valores);
    db.execute(QStringLiteral("INSERT INTO caixa(Fecha, Concept, Debe, Haber, Cuenta, Tipo, Numero, "
                                "Serie, Contabil, Tipocta, Fpago, Autonum) ")
                     + numeros
                     + QStringLiteral("SELECT date(?, '+' || ((k - 1) * ? / ?) || ' days'), 'N/FRA. A' || k, "
                                      "round(base * 1.21, 2), 0, '43' || substr('0000000' || cli, -7), 'F', k, "
                                      "'A', 'N', 'C', 1, k FROM f"),
             valores + QVariantList{primero, QDate::fromString(primero, Qt::ISODate).daysTo(hoy) + 1, facturas});
    db.execute(QStringLiteral("UPDATE _nuvra_autoinc SET next = ? + 1 WHERE name = 'caixa'"), {facturas});
    db.execute(QStringLiteral("UPDATE PARAMS SET FACTURAA = ? + 1"), {facturas});
    tr.commit();
    sqlite3_exec(db.handle(), "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

struct Medida {
    int inquilinos = 0;
    qint64 ms = 0;
    double porinquilino() const { return inquilinos ? double(ms) / inquilinos : 0; }
};

// Writes a company in carpeta and bills its tenants' rent.
Medida empresa(const QString &carpeta, int inquilinos, int facturas)
{
    demo::Cantidades c;
    c.inquilinos = inquilinos;
    c.inmuebles = inquilinos;
    c.lineas = 1;
    c.facturas = 0;
    const demo::Resultado r = demo::generar(carpeta, c);
    auto db = engine::Database::open(r.carpetaempresa);
    if (facturas > 0) {
        std::printf("  filling %d invoices with their lines, receipts and cash lines...\n", facturas);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        facturacionanterior(*db, facturas, inquilinos);
        std::printf("  filled in %.1f s\n", t.elapsed() / 1000.0);
    }
    QList<double> codigos;
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db->handle(), "SELECT Codigo FROM Clientes WHERE Acuenta <> 0 ORDER BY Codigo", -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            codigos << sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
    }
    creardm1();
    TLetras letras;
    const QDate fecha = QDate::currentDate();
    const QString concepto = conceptomes(fecha.month());
    Medida m;
    {
        QElapsedTimer t;
        t.start();
        CorridaAlquileres corrida;
        for (const double codigo : std::as_const(codigos))
            corrida.facturar(codigo, fecha, concepto, letras);
        m.ms = t.elapsed();
    }
    m.inquilinos = int(codigos.size());
    liberardm1();
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int inquilinos = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int facturas = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QTemporaryDir temporal;
    const QString vacia = QDir(temporal.path()).filePath(QStringLiteral("vacia"));
    const QString grande = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                    : QDir(temporal.path()).filePath(QStringLiteral("grande"));
    engine::Session &s = engine::Session::instance();
    s.setConfigFile(QDir(temporal.path()).filePath(QStringLiteral("engine.json")));
    s.activate();

    try {
        std::printf("empty company, %d tenants...\n", inquilinos);
        std::fflush(stdout);
        const Medida a = empresa(vacia, inquilinos, 0);
        std::printf("large company, %d tenants...\n", inquilinos);
        std::fflush(stdout);
        const Medida b = empresa(grande, inquilinos, facturas);
        std::printf("%-36s %10s %10s %10s\n", "company", "tenants", "total ms", "ms/tenant");
        std::printf("%-36s %10d %10lld %10.3f\n", "empty", a.inquilinos, (long long)a.ms, a.porinquilino());
        std::printf("%-36s %10d %10lld %10.3f\n",
                    qPrintable(QStringLiteral("with %1 invoices").arg(facturas)), b.inquilinos, (long long)b.ms,
                    b.porinquilino());
        std::printf("%-36s %43.2f\n", "ratio large / empty",
                    a.porinquilino() > 0 ? b.porinquilino() / a.porinquilino() : 0.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

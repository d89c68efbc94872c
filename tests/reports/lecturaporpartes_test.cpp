// The range reports let go of the company once their first page is out and
// read the rest of their rows in parts, each a short read of the rows after
// the last one read: the rows kept are those of the query read at once, in
// its order, whatever the key's values (nulls, ties on every term but the
// rowid, a part ending inside a tie) and however the rows are cut in parts;
// and the company is free between the parts.
#include "informesfixture.h"

#include "reports/frascli.h"
#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"
#include "reports/informesfijos.h"
#include "reports/repivasr.h"

#include "shell/arranque.h"
#include "shell/datos.h"

#include "engine/database.h"
#include "engine/query.h"
#include "engine/table.h"

#include "printing/reportengine.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

using informestest::InformesTest;
using informestest::otroescribe;

namespace {

// The dialogs' query texts and parameters, for the query read at once.
template <class Dialogo>
class Abierto : public Dialogo {
public:
    using Dialogo::parametros;
    using Dialogo::sql;
};

class Libro : public Tsivarep {
public:
    QVariantMap parametros()
    {
        QDate desde, hasta;
        EXPECT_TRUE(fechas(desde, hasta));
        return {{"fecha1", desde}, {"fecha2", hasta}};
    }
};

// The rows as the report keeps them and as the query gives them at once,
// each named by the fields that tell it apart.
struct Lectura {
    QStringList enpartes;
    QStringList deunavez;
    int partes = 0;
};

QString nombrefila(const QStringList &identifican, const std::function<QVariant(const QString &)> &valor)
{
    QStringList partes;
    for (const QString &c : identifican)
        partes << valor(c).toString();
    return partes.join(u'/');
}

// Runs the dialog's query as a report does: primera rows read from the
// query (the first page), then the rest in parts of parte rows; the
// company must be free after each part. Then every row again from the
// start, as a second run reads them, and the query read at once.
template <class Dialogo>
Lectura lee(Dialogo &d, const QVariantMap &parametros, const QStringList &identifican, int primera, int parte)
{
    Lectura l;
    EXPECT_TRUE(d.consultar());
    FilasConsulta *f = d.datos();
    const auto valor = [&](const QString &c) { return f->value(c); };
    QStringList leidas;
    f->first();
    for (int i = 0; i < primera && !f->eof(); ++i, f->next())
        leidas << nombrefila(identifican, valor);
    while (f->drain(parte)) {
        EXPECT_TRUE(otroescribe()) << "part " << l.partes;
        if (++l.partes > 10000)
            break;
    }
    EXPECT_TRUE(otroescribe());
    // (Bounded: parts that read a row again would never end.)
    for (int n = 0; !f->eof() && n < 10000; ++n, f->next())
        leidas << nombrefila(identifican, valor);
    l.enpartes = leidas;
    QStringList otravez;
    f->first();
    for (int n = 0; !f->eof() && n < 10000; ++n, f->next())
        otravez << nombrefila(identifican, valor);
    EXPECT_EQ(otravez, leidas);

    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(d.sql());
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    for (q.first(); !q.eof(); q.next())
        l.deunavez << nombrefila(identifican, [&](const QString &c) { return q.fieldByName(c).value(); });
    return l;
}

// A receipt: its property (-1: none given), tenant and days overdue.
struct Recibo {
    int inmueble;
    int cliente;
    int dias;
};

class LecturaPorPartesTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        hoy = QDate::currentDate();
        for (int c = 1; c <= 3; ++c)
            fila(dm1->cli, {{"Codigo", c}, {"Nombre", QString("INQUILINO %1").arg(c)}});
        for (int c : {7, 9})
            fila(dm1->vivien, {{"Codigo", c}, {"Descipcion", QString("PISO %1").arg(c)}});
        for (int c : {3, 4})
            fila(dm1->pro, {{"CODIGO", c}, {"NOMBRE", QString("PROVEEDOR %1").arg(c)}});
        for (int c : {1, 2})
            fila(dm1->congi, {{"Codigo", c}, {"Des", QString("GRUPO %1").arg(c)}});
    }

    // The receipts written in the order given, Autonum 1, 2...
    void recibos(const std::vector<Recibo> &lista)
    {
        engine::Transaction tr(dm1->pen->database());
        int k = 0;
        for (const Recibo &r : lista) {
            ++k;
            QVariantMap v{{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", r.cliente},
                          {"Pendiente", 1.0 * k}, {"Total", 1.0 * k}, {"Vto", hoy.addDays(-r.dias)},
                          {"Descripcion", "ALQUILER"}};
            if (r.inmueble >= 0)
                v.insert("Inmueble", r.inmueble);
            fila(dm1->pen, v);
        }
        tr.commit();
    }

    QDate hoy;
};

// n receipts of the shape given, one after another.
std::vector<Recibo> repite(int n, Recibo r)
{
    return std::vector<Recibo>(size_t(n), r);
}

std::vector<Recibo> mas(std::vector<Recibo> a,
                                               const std::vector<Recibo> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Receipts of every shape, written out of their order: no property, 0 and
// two properties; two tenants; due dates that repeat.
std::vector<Recibo> mezclados(int n)
{
    std::vector<Recibo> v;
    const int inmuebles[] = {-1, 7, 0, 9, -1, 7};
    for (int k = 0; k < n; ++k)
        v.push_back({inmuebles[(k * 5) % 6], 1 + (k * 7) % 2, 1 + (k * 3) % 4});
    return v;
}

struct CasoClave {
    const char *nombre;
    std::vector<Recibo> recibos;
    int primera;   // rows read from the query before the first part
    int parte;     // rows of a part
    int partes;    // parts that say rows may be left
};

const CasoClave casosclave[] = {
    // 1: every receipt without a property (a null first term), as many
    // offices have them.
    {"sin inmueble todos", repite(23, {-1, 1, 5}), 4, 5, 3},
    // 2: a null first term, then 0 and a property.
    {"nulos, ceros y un inmueble", mas(mas(repite(7, {-1, 2, 3}), repite(6, {0, 2, 3})), repite(6, {7, 1, 1})), 3,
     4, 3},
    // 3: every term equal but the rowid, parts ending inside the tie.
    {"empate en todo menos la fila", repite(17, {7, 1, 2}), 3, 4, 3},
    // 4: a part that ends exactly where a tie ends, and one that ends
    // inside the next.
    {"parte en el borde de un empate", mas(repite(5, {7, 1, 3}), repite(6, {7, 1, 2})), 1, 3, 3},
    // 5: the first page holds every row: nothing after it.
    {"nada tras la primera pagina", mezclados(6), 10, 4, 0},
    // 6: the rows after the first page fill the parts exactly: the last,
    // empty part says there is no more.
    {"la ultima parte vacia", mezclados(14), 1, 4, 3},
    // 7: one row a part over every shape.
    {"una fila por parte", mezclados(30), 1, 1, 28},
    // 8: every row left in one part.
    {"todo en una parte", mezclados(30), 5, 1000, 0},
};

TEST_F(LecturaPorPartesTest, LasFilasPorPartesSonLasDeLaConsultaEnSuOrden)
{
    const QString carpeta = carpetatemporal = path("tmp");
    ASSERT_TRUE(QDir().mkpath(carpeta));
    int numero = 0;
    for (const CasoClave &c : casosclave) {
        ++numero;
        SCOPED_TRACE(QString("%1: %2").arg(numero).arg(c.nombre).toStdString());
        dm1->pen->database().execute("delete from pendient");
        recibos(c.recibos);
        Abierto<Tdlgpen1> d;
        d.show();
        QApplication::processEvents();
        // The query's first part: the rows the first page reads, and the
        // one the cursor stands on after them.
        FilasConsulta::filasparte = c.primera + 1;
        const Lectura l = lee(d, d.parametros(), {"Autonum"}, c.primera, c.parte);
        EXPECT_EQ(l.enpartes, l.deunavez);
        EXPECT_EQ(l.enpartes.size(), int(c.recibos.size()));
        EXPECT_EQ(l.partes, c.partes);
    }
}

// Every range report over rows of every shape, read in small parts: the
// rows of its query in its order.
class InformesPorPartesTest : public LecturaPorPartesTest {
protected:
    void SetUp() override
    {
        LecturaPorPartesTest::SetUp();
        carpetatemporal = path("tmp");
        ASSERT_TRUE(QDir().mkpath(carpetatemporal));
        recibos(mezclados(40));
        engine::Transaction tr(dm1->pen->database());
        for (int k = 0; k < 40; ++k) {
            // Issued invoices: two series, numbers out of order, dates and
            // tenants that repeat, some without a property.
            QVariantMap a{{"Serie", k % 3 ? "A" : "B"}, {"Albaran", 100 + (k * 7) % 40}, {"Cliente", 1 + k % 3},
                          {"Nombre", "INQUILINO"}, {"Fecha", hoy.addDays(-(k % 5))}, {"Base1", 100.0 + k},
                          {"Iva1", 21}};
            if (k % 4)
                a.insert("Inmueble", k % 4 == 1 ? 0 : (k % 2 ? 7 : 9));
            fila(dm1->alb, a);
            // Supplier invoices: dates, suppliers, groups and properties
            // that repeat, a registration number for only some.
            QVariantMap f{{"FACTURA", QString("F%1").arg(k)}, {"PROVEEDOR", 3 + k % 2}, {"Fecha", hoy.addDays(-(k % 3))},
                          {"Fechafra", hoy.addDays(-(k % 4))}, {"Grupo", 1 + k % 2}, {"Nomgrupo", "GRUPO"},
                          {"Base1", 10.0 * k}, {"Iva1", 21}, {"Cuotai1", 2.1 * k}, {"Des", "OBRA"}, {"Ne", "N"}};
            if (k % 3)
                f.insert("Orden", k);
            if (k % 4)
                f.insert("Inmueble", k % 4 == 1 ? 0 : (k % 2 ? 7 : 9));
            fila(dm1->fpro, f);
            // Pending payments: suppliers and due dates that repeat.
            fila(dm1->penp, {{"Proveedor", 3 + k % 2}, {"Factura", QString("F%1").arg(k)},
                             {"Concepto", "PAGO"}, {"Importe", 1.0 * k}, {"Pendiente", 1.0 * k},
                             {"Vto", hoy.addDays(-(k % 3))}});
        }
        tr.commit();
    }
};

struct CasoInforme {
    const char *nombre;
    // The rows in parts and at once, with the parts' size given.
    std::function<Lectura(int primera, int parte)> lee;
    int filas;
};

template <class Dialogo>
std::function<Lectura(int, int)> dialogo(QStringList identifican,
                                         std::function<void(Dialogo &)> prepara = {})
{
    return [identifican, prepara](int primera, int parte) {
        Abierto<Dialogo> d;
        d.show();
        QApplication::processEvents();
        if (prepara)
            prepara(d);
        return lee(d, d.parametros(), identifican, primera, parte);
    };
}

std::function<Lectura(int, int)> libro(int tipo, QStringList identifican)
{
    return [tipo, identifican](int primera, int parte) {
        Libro d;
        d.show();
        QApplication::processEvents();
        d.setTipo(tipo);
        return lee(d, d.parametros(), identifican, primera, parte);
    };
}

const CasoInforme casosinforme[] = {
    // 1
    {"cobros pendientes", dialogo<Tdlgpen1>({"Autonum"}), 40},
    // 2
    {"pagos pendientes", dialogo<Tdlgpenp1>({"Factura"}), 40},
    // 3
    {"facturas emitidas, todas las series, rango ancho",
     dialogo<Tclifras>({"Serie", "Albaran"},
                       [](Tclifras &d) {
                           TDlgRango::umbralrango = 1;
                           d.setSerie(4);
                       }),
     40},
    // 4
    {"facturas emitidas, serie A, rango estrecho",
     dialogo<Tclifras>({"Serie", "Albaran"},
                       [](Tclifras &d) {
                           TDlgRango::umbralrango = 1000;
                           d.setSerie(0);
                       }),
     26},
    // 5
    {"facturas de proveedores, fecha de registro",
     dialogo<Tprovfras>({"FACTURA"}, [](Tprovfras &d) { d.vne->setChecked(false); }), 40},
    // 6
    {"facturas de proveedores, fecha del documento",
     dialogo<Tprovfras>({"FACTURA"},
                        [](Tprovfras &d) {
                            d.vne->setChecked(false);
                            d.setOrdenfecha(1);
                        }),
     40},
    // 7
    {"gastos por grupo", dialogo<Tgrupfrasdlg>({"FACTURA"}), 40},
    // 8
    {"gastos por inmueble", dialogo<Tgrupfrasdlg>({"FACTURA"}, [](Tgrupfrasdlg &d) { d.setAgrupacion(1); }), 40},
    // 9
    {"gastos consolidados",
     dialogo<Tgrupfrasdlg>({"FACTURA"}, [](Tgrupfrasdlg &d) { d.vcons->setChecked(true); }), 40},
    // 10
    {"iva repercutido", libro(TDlgFechasTipo::Ventas, {"Serie", "Albaran"}), 40},
    // 11
    {"iva soportado", libro(TDlgFechasTipo::Compras, {"FACTURA"}), 40},
};

TEST_F(InformesPorPartesTest, CadaInformeGuardaLasFilasDeSuConsultaEnSuOrden)
{
    const int umbral = TDlgRango::umbralrango;
    int numero = 0;
    for (const CasoInforme &c : casosinforme) {
        ++numero;
        for (const auto &[primera, parte] : {std::pair{3, 1}, std::pair{5, 4}, std::pair{1, 7}}) {
            SCOPED_TRACE(QString("%1: %2, %3 + partes de %4").arg(numero).arg(c.nombre).arg(primera).arg(parte)
                             .toStdString());
            const Lectura l = c.lee(primera, parte);
            EXPECT_EQ(l.enpartes, l.deunavez);
            EXPECT_EQ(l.enpartes.size(), c.filas);
            EXPECT_GT(l.partes, 0);
        }
        TDlgRango::umbralrango = umbral;
    }
}

} // namespace

namespace {

// The company of another workstation's process, as the test that started
// it names it (NUVRA_LECTURA_PROGRAMA); false when no test started it.
bool abreotropuesto()
{
    const QString programa = qEnvironmentVariable("NUVRA_LECTURA_PROGRAMA");
    if (programa.isEmpty())
        return false;
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    return true;
}

// One transaction through the engine that runs the statement
// NUVRA_LECTURA_MUEVE on the company; the rows it changed.
int mueve()
{
    engine::Database &empresa = dm1->pen->database();
    engine::Transaction tr(empresa);
    const int n = empresa.execute(qEnvironmentVariable("NUVRA_LECTURA_MUEVE"));
    tr.commit();
    return n;
}

} // namespace

// Another workstation: moves once, then "movido" and the rows it changed.
TEST(LecturaOtroPuesto, Mueve)
{
    if (!abreotropuesto())
        GTEST_SKIP() << "only run by InformeMovidoTest";
    std::printf("movido %d\n", mueve());
    std::fflush(stdout);
}

// Another workstation that writes all the time: moves again and again,
// until the file NUVRA_LECTURA_PARAR is there (or a minute has gone); then
// "escrito" and how many times it wrote.
TEST(LecturaOtroPuesto, EscribeSinParar)
{
    if (!abreotropuesto())
        GTEST_SKIP() << "only run by the tests of a table that does not stop changing";
    const QString parar = qEnvironmentVariable("NUVRA_LECTURA_PARAR");
    QElapsedTimer reloj;
    reloj.start();
    int veces = 0;
    while (!QFileInfo::exists(parar) && reloj.elapsed() < 60000) {
        mueve();
        ++veces;
        QThread::msleep(1);
    }
    std::printf("escrito %d\n", veces);
    std::fflush(stdout);
}

namespace {

// A report's amount as printed ("1.060,50") as a number.
double importe(QString texto)
{
    return texto.remove(u'.').replace(u',', u'.').toDouble();
}

// A range report whose rows another workstation moves in the report's
// order while the report reads them in parts: 120 rows of each table, the
// amount of row k being k, every row in the dialog's ranges before and
// after the move.
class InformeMovidoTest : public LecturaPorPartesTest {
protected:
    void SetUp() override
    {
        LecturaPorPartesTest::SetUp();
        carpetatemporal = path("tmp");
        ASSERT_TRUE(QDir().mkpath(carpetatemporal));
        fila(dm1->cli, {{"Codigo", 4}, {"Nombre", "INQUILINO 4"}});
        for (int c : {5, 11})
            fila(dm1->vivien, {{"Codigo", c}, {"Descipcion", QString("PISO %1").arg(c)}});
        for (int c : {2, 5})
            fila(dm1->pro, {{"CODIGO", c}, {"NOMBRE", QString("PROVEEDOR %1").arg(c)}});
        for (int c : {3, 4})
            fila(dm1->congi, {{"Codigo", c}, {"Des", QString("GRUPO %1").arg(c)}});
    }

    void datos()
    {
        engine::Database &empresa = dm1->pen->database();
        for (const char *t : {"pendient", "pendientep", "cabalb", "fraprov"})
            empresa.execute(QString("delete from %1").arg(t));
        engine::Transaction tr(empresa);
        for (int k = 1; k <= 120; ++k) {
            const QDate dia = QDate(2025, 3, 1).addDays(k);
            fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", 2 + k % 2},
                            {"Inmueble", k <= 60 ? 7 : 9}, {"Pendiente", 1.0 * k}, {"Total", 1.0 * k},
                            {"Vto", QDate(2025, 3, 1).addDays(k % 20)}, {"Descripcion", "ALQUILER"}});
            fila(dm1->penp, {{"Proveedor", 3 + k % 2}, {"Factura", QString("F%1").arg(k)}, {"Concepto", "PAGO"},
                             {"Importe", 1.0 * k}, {"Pendiente", 1.0 * k}, {"Vto", QDate(2025, 3, 1).addDays(k % 20)}});
            fila(dm1->alb, {{"Serie", k % 2 ? "B" : "C"}, {"Albaran", k}, {"Cliente", 1 + k % 3},
                            {"Nombre", "INQUILINO"}, {"Fecha", dia}, {"Inmueble", k % 2 ? 7 : 9},
                            {"Base1", 1.0 * k}, {"Iva1", 0}});
            fila(dm1->fpro, {{"FACTURA", QString("F%1").arg(k)}, {"PROVEEDOR", 3 + k % 2}, {"Fecha", dia},
                             {"Fechafra", dia}, {"Grupo", 2 + k % 2}, {"Nomgrupo", "GRUPO"}, {"Base1", 1.0 * k},
                             {"Iva1", 0}, {"Des", "OBRA"}, {"Ne", "N"}, {"Orden", k},
                             {"Inmueble", k <= 60 ? 7 : 9}});
        }
        tr.commit();
    }

    // The other workstation runs sql, and changes one row.
    void otropuestomueve(const QString &sql)
    {
        QProcess hijo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUVRA_LECTURA_PROGRAMA", programa);
        env.insert("NUVRA_LECTURA_MUEVE", sql);
        hijo.setProcessEnvironment(env);
        hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LecturaOtroPuesto.Mueve"});
        ASSERT_TRUE(hijo.waitForFinished(60000));
        const QString salida = QString::fromUtf8(hijo.readAllStandardOutput());
        EXPECT_EQ(hijo.exitCode(), 0) << salida.toStdString() << hijo.readAllStandardError().toStdString();
        EXPECT_TRUE(salida.contains("movido 1\n")) << salida.toStdString();
    }

};

// What a case reads: the dialog's report, and its query's text and
// parameters (for the rows at once).
struct Lanzado {
    std::unique_ptr<QDialog> dialogo;
    std::function<Report()> informe;
    QString sql;
    QVariantMap parametros;
};

template <class Dialogo>
std::function<Lanzado()> rango(std::function<void(Dialogo &)> prepara)
{
    return [prepara] {
        auto d = std::make_unique<Abierto<Dialogo>>();
        d->show();
        QApplication::processEvents();
        d->desdefecha->setText("01/01/2025");
        d->hastafecha->setText("31/12/2025");
        if (prepara)
            prepara(*d);
        EXPECT_TRUE(d->consultar());
        Lanzado l;
        l.sql = d->sql();
        l.parametros = d->parametros();
        auto *p = d.get();
        l.informe = [p] { return p->informe(); };
        l.dialogo = std::move(d);
        return l;
    };
}

std::function<Lanzado()> librode(int tipo)
{
    return [tipo] {
        auto d = std::make_unique<Libro>();
        d->show();
        QApplication::processEvents();
        d->setTipo(tipo);
        d->desdeedit->setText("01/01/2025");
        d->hastaedit->setText("31/12/2025");
        EXPECT_TRUE(d->consultar());
        Lanzado l;
        l.sql = d->sql();
        l.parametros = d->parametros();
        auto *p = d.get();
        l.informe = [p] { return p->informe(); };
        l.dialogo = std::move(d);
        return l;
    };
}

struct CasoMovido {
    const char *nombre;
    std::function<Lanzado()> lanza;
    const char *tabla;      // where the row moves
    const char *columna;    // the term of the order it moves on
    const char *adelante;   // the first row's new value: after every row
    const char *atras;      // the last row's new value: before every row
    const char *importes;   // the amounts of the report's rows, by SQL
    const char *detalle;    // the item that prints a row's amount
    const char *total;      // the item that prints their sum on the last page
    int filas;              // the report's rows
};

const CasoMovido casosmovidos[] = {
    // 1
    {"cobros pendientes, inmueble", rango<Tdlgpen1>({}), "pendient", "Inmueble", "11", "5",
     "select Pendiente from pendient", "pendiente", "total", 120},
    // 2: the receipts of one property, by tenant.
    {"cobros pendientes, inquilino",
     rango<Tdlgpen1>([](Tdlgpen1 &d) {
         d.mviv1->setText("9");
         d.mviv2->setText("9");
     }),
     "pendient", "Cliente", "4", "1", "select Pendiente from pendient where Inmueble = 9", "pendiente", "total",
     60},
    // 3
    {"pagos pendientes, proveedor", rango<Tdlgpenp1>({}), "pendientep", "Proveedor", "5", "2",
     "select Pendiente from pendientep", "pendiente", "total", 120},
    // 4
    {"facturas emitidas, serie", rango<Tclifras>([](Tclifras &d) { d.setSerie(4); }), "cabalb", "Serie", "'D'",
     "'A'", "select Base1 from cabalb", "base", "totalesbase", 120},
    // 5
    {"facturas de proveedores, proveedor", rango<Tprovfras>([](Tprovfras &d) { d.vne->setChecked(false); }),
     "fraprov", "PROVEEDOR", "5", "2", "select Base1 from fraprov", "totalfra", "totalestotal", 120},
    // 6
    {"gastos por grupo", rango<Tgrupfrasdlg>({}), "fraprov", "Grupo", "4", "1", "select Base1 from fraprov",
     "totalfra", "totalestotalfra", 120},
    // 7
    {"gastos por inmueble", rango<Tgrupfrasdlg>([](Tgrupfrasdlg &d) { d.setAgrupacion(1); }), "fraprov",
     "Inmueble", "11", "5", "select Base1 from fraprov", "totb", "totalestotb", 120},
    // 8
    {"iva repercutido, fecha", librode(TDlgFechasTipo::Ventas), "cabalb", "Fecha", "'2025-12-31'", "'2025-01-01'",
     "select Base1 from cabalb", "base", "totalbase", 120},
    // 9
    {"iva soportado, fecha", librode(TDlgFechasTipo::Compras), "fraprov", "Fecha", "'2025-12-31'",
     "'2025-01-01'", "select Base1 from fraprov", "importe", "totalimporte", 120},
};

// The report's first page is out and one part of the rest read when the
// other workstation moves a row: the first row (printed on the first page)
// to after every row, or the last (not read yet) to before every row.
// Reading on after the last row read would print the first twice or miss
// the last; the report is that of the company after the move instead,
// every row once, its total the SQL total.
TEST_F(InformeMovidoTest, UnaFilaMovidaEntreDosPartesSaleUnaVez)
{
    int numero = 0;
    for (const CasoMovido &c : casosmovidos) {
        ++numero;
        for (const bool adelante : {true, false}) {
            SCOPED_TRACE(QString("%1: %2, %3").arg(numero).arg(c.nombre, adelante ? "adelante" : "atras")
                             .toStdString());
            datos();
            Lanzado l = c.lanza();
            // The row that moves, by its rowid, from the query read at once.
            engine::Query q;
            q.setDatabaseName(aliasempresa);
            q.setSql(l.sql);
            for (auto it = l.parametros.begin(); it != l.parametros.end(); ++it)
                q.setParam(it.key(), it.value());
            q.open();
            adelante ? q.first() : q.last();
            const qint64 fila = q.fieldByName("clavefila").value().toLongLong();
            q.close();

            Report r = l.informe();
            PrepareOptions partes;
            partes.drainRows = 5;
            ReportPreparer p(r, partes);
            while (p.pages().isEmpty() && p.step()) {
            }
            ASSERT_TRUE(p.step());
            ASSERT_TRUE(p.draining());   // a part read, the rest to come
            otropuestomueve(QString("update %1 set %2 = %3 where rowid = %4")
                                .arg(c.tabla, c.columna, adelante ? c.adelante : c.atras)
                                .arg(fila));
            while (p.step()) {
            }
            EXPECT_EQ(p.restarts(), 1);

            std::vector<double> esperados, impresos;
            double suma = 0;
            engine::Query importes;
            importes.setDatabaseName(aliasempresa);
            importes.setSql(c.importes);
            importes.open();
            for (importes.first(); !importes.eof(); importes.next()) {
                esperados.push_back(importes.fields().at(0)->value().toDouble());
                suma += esperados.back();
            }
            ASSERT_EQ(esperados.size(), size_t(c.filas));
            for (const QString &t : p.pages().textsOf(c.detalle))
                impresos.push_back(importe(t));
            std::sort(esperados.begin(), esperados.end());
            std::sort(impresos.begin(), impresos.end());
            EXPECT_EQ(impresos, esperados);
            const QStringList total = p.pages().textsOf(c.total);
            ASSERT_EQ(total.size(), 1);
            EXPECT_EQ(importe(total.first()), suma);
            // The moved row is where the write put it.
            EXPECT_EQ(dm1->pen->database()
                          .scalar(QString("select count(*) from %1 where rowid = %2 and %3 = %4")
                                      .arg(c.tabla)
                                      .arg(fila)
                                      .arg(c.columna, adelante ? c.adelante : c.atras))
                          .toInt(),
                      1);
        }
    }
}

// The report's table changes while each read of its rows goes on: once
// between two parts, again while they are read again, and a third time.
// The rows are read again twice, and the third time the parts go on after
// the last row read: the report is laid out again from its first page,
// every row once (no row moved), and every page says that the data did not
// stand still, on a line of its own under the page header's other items
// and above every item that follows.
TEST_F(InformeMovidoTest, TresCambiosYCadaPaginaDiceQueLosDatosNoEstuvieronQuietos)
{
    int numero = 0;
    for (const CasoMovido &c : casosmovidos) {
        ++numero;
        SCOPED_TRACE(QString("%1: %2").arg(numero).arg(c.nombre).toStdString());
        datos();
        Lanzado l = c.lanza();
        Report r = l.informe();
        PrepareOptions partes;
        partes.drainRows = 5;
        ReportPreparer p(r, partes);
        int cambios = 0;
        while (p.step()) {
            if (p.draining() && cambios < 3) {
                ++cambios;
                dm1->pen->database().execute(
                    QString("update %1 set rowid = rowid where rowid = (select min(rowid) from %1)").arg(c.tabla));
            }
        }
        EXPECT_EQ(cambios, 3);
        EXPECT_EQ(p.restarts(), 3);
        EXPECT_EQ(p.pages().textsOf(c.detalle).size(), c.filas);
        ASSERT_EQ(p.pages().textsOf("inestable").size(), p.pages().pageCount());
        for (const PreparedPage &pagina : p.pages().pages) {
            QRectF aviso;
            QString cabecera;
            for (const PageItem &i : pagina.items)
                if (i.itemName == u"inestable") {
                    aviso = i.rect;
                    cabecera = i.bandName;
                    EXPECT_EQ(i.text, informes::textoinestable());
                }
            ASSERT_FALSE(aviso.isNull());
            for (const PageItem &i : pagina.items) {
                if (i.itemName == u"inestable" || i.kind != PageItem::Text)
                    continue;
                if (i.bandName == cabecera)
                    EXPECT_LE(i.rect.bottom(), aviso.top() + 1e-6) << i.text.toStdString();
                else
                    EXPECT_GE(i.rect.top(), aviso.bottom() - 1e-6) << i.text.toStdString();
            }
        }
    }
}

// Another workstation moves rows of the report's table in its order all the
// time (a row at random to after every row or before every row), from
// before the report's first page to its end, while the report reads its
// rows in parts of five: the report ends all the same. Its rows are those
// of one state, each once (the moves keep every amount), or every page
// says that the data did not stand still.
TEST_F(InformeMovidoTest, UnaTablaQueNoParaDeCambiarNoImpideAcabar)
{
    int numero = 0;
    for (const CasoMovido &c : casosmovidos) {
        ++numero;
        SCOPED_TRACE(QString("%1: %2").arg(numero).arg(c.nombre).toStdString());
        datos();
        informestest::OtroPuestoSinParar otro;
        otro.empieza(programa,
                     QString("update %1 set %2 = case when random() & 1 = 0 then %3 else %4 end "
                             "where rowid = (select rowid from %1 order by random() limit 1)")
                         .arg(c.tabla, c.columna, c.adelante, c.atras),
                     c.tabla, path("parar"));
        Lanzado l = c.lanza();
        Report r = l.informe();
        PrepareOptions partes;
        partes.drainRows = 5;
        ReportPreparer p(r, partes);
        int pasos = 0;
        while (p.step() && ++pasos < 100000) {
        }
        EXPECT_GT(otro.para(), 0);
        ASSERT_TRUE(p.finished());

        std::vector<double> esperados, impresos;
        engine::Query importes;
        importes.setDatabaseName(aliasempresa);
        importes.setSql(c.importes);
        importes.open();
        for (importes.first(); !importes.eof(); importes.next())
            esperados.push_back(importes.fields().at(0)->value().toDouble());
        ASSERT_EQ(esperados.size(), size_t(c.filas));
        for (const QString &t : p.pages().textsOf(c.detalle))
            impresos.push_back(importe(t));
        std::sort(esperados.begin(), esperados.end());
        std::sort(impresos.begin(), impresos.end());
        const QStringList avisos = p.pages().textsOf("inestable");
        if (avisos.isEmpty()) {
            EXPECT_EQ(impresos, esperados);
            const QStringList total = p.pages().textsOf(c.total);
            ASSERT_EQ(total.size(), 1);
            EXPECT_EQ(importe(total.first()), std::accumulate(esperados.begin(), esperados.end(), 0.0));
        } else {
            EXPECT_EQ(avisos.size(), p.pages().pageCount());
            for (const QString &a : avisos)
                EXPECT_EQ(a, informes::textoinestable());
        }
    }
}

} // namespace

// Form 347: the sums per tenant or supplier of the invoices with VAT, the
// threshold, the work table of each run, and the report's total.
#include "informesfixture.h"

#include "reports/repsup.h"
#include "reports/ventanasinformes.h"
#include "reports/informes2dlg.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <csignal>

using informestest::InformesTest;
using informestest::arrancaotropuesto;
using informestest::cuandoaparezca;

namespace {

class Modelo347Test : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        fecha = QDate(QDate::currentDate().year(), 3, 15);
        const auto cli = [&](int codigo, const QString &nombre) {
            fila(dm1->cli, {{"Codigo", codigo}, {"Nombre", nombre}, {"CIF", QString("%1X").arg(codigo, 8, 10, QChar('0'))},
                            {"DOMICILIO", "C/ MAYOR " + QString::number(codigo)}, {"CPOSTAL", "46001"},
                            {"POBLACION", "VALENCIA"}});
        };
        cli(1, "UMBRAL EXACTO");
        cli(2, "UMBRAL Y UN CENTIMO");
        cli(3, "TRES FACTURAS");
        cli(4, "SOLO TIPO REDUCIDO");
        cli(5, "SIN IVA");
        cli(20, "FUERA DE RANGO");
        fila(dm1->pro, {{"CODIGO", 7}, {"NOMBRE", "REFORMAS LEVANTE"}, {"CIF", "B46000000"}});
        fila(dm1->pro, {{"CODIGO", 8}, {"NOMBRE", "AGUAS DEL TURIA"}});
    }

    void alb(int numero, int cliente, const QString &nombre, QVariantMap importes, int dias = 0)
    {
        QVariantMap v{{"Serie", "A"}, {"Albaran", numero}, {"Cliente", cliente}, {"Nombre", nombre},
                      {"Fecha", fecha.addDays(dias)}};
        v.insert(importes);
        fila(dm1->alb, v);
    }

    // The sales of the fixture: 3005,00 / 3005,01 / 3 x 1200 / 4400 with
    // only a reduced rate / 10000 without VAT / 9000 outside the codes.
    void ventas()
    {
        alb(1, 1, "UMBRAL EXACTO", {{"Base1", 2483.47}, {"Iva1", 21}});
        alb(2, 2, "UMBRAL Y UN CENTIMO", {{"Base1", 2483.48}, {"Iva1", 21}});
        for (int k = 0; k < 3; ++k)
            alb(3 + k, 3, k == 0 ? "TRES FACTURAS" : "OTRO NOMBRE", {{"Base1", 1000}, {"Iva1", 20}}, k);
        alb(6, 4, "SOLO TIPO REDUCIDO", {{"Base2", 4000}, {"Iva2", 10}});
        alb(7, 5, "SIN IVA", {{"Base0", 10000}});
        alb(8, 20, "FUERA DE RANGO", {{"Base1", 9000}, {"Iva1", 21}});
    }

    void abre(Tsuprep &d)
    {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
    }

    PreparedReport prepara(Tsuprep &d)
    {
        EXPECT_TRUE(d.calcular());
        Report r = d.informe();
        return prepareReport(r);
    }

    // The rows of the company's work table 347, a line each
    // ("Codigo|Nombre|Nif|Direccion|Cp|Poblacion|Importee|Importe").
    static QStringList filas347()
    {
        engine::Table &t = *dm1->table347;
        t.open();
        QStringList filas;
        for (t.first(); !t.eof(); t.next())
            filas << QString("%1|%2|%3|%4|%5|%6|%7|%8")
                         .arg(t.fieldByName("Codigo").asString(), t.fieldByName("Nombre").asString(),
                              t.fieldByName("Nif").asString(), t.fieldByName("Direccion").asString(),
                              t.fieldByName("Cp").asString(), t.fieldByName("Poblacion").asString(),
                              t.fieldByName("Importee").asString(), t.fieldByName("Importe").asString());
        t.close();
        return filas;
    }

    QDate fecha;
};

TEST_F(Modelo347Test, VentasSuperioresAlUmbral)
{
    ventas();
    Tsuprep d;
    abre(d);
    EXPECT_EQ(d.tipo(), Tsuprep::Ventas);
    EXPECT_EQ(d.desde->text(), "1");
    EXPECT_EQ(d.hasta->text(), "20");
    EXPECT_EQ(d.cnombre2->text(), "FUERA DE RANGO");
    EXPECT_EQ(d.limite->text(), "0");
    d.hasta->setText("10");
    d.limite->setText("3005");
    QTest::keyClick(d.limite, Qt::Key_0);
    QTest::keyClick(d.limite, Qt::Key_Backspace);
    EXPECT_EQ(d.valorlimite(), 3005);

    const PreparedReport p = prepara(d);
    // The work table holds every counted tenant; the report those above 3005.
    EXPECT_EQ(d.tabla()->rowCount(), 4);
    EXPECT_EQ(p.textsOf("codigo"), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(p.textsOf("importe"), (QStringList{"3.005,01", "3.600,00", "4.400,00"}));
    // The name of the first invoice examined.
    EXPECT_EQ(p.textsOf("nombre").value(1), "TRES FACTURAS");
    EXPECT_EQ(p.textsOf("nif").value(0), "00000002X");
    // The total adds up only the rows printed.
    EXPECT_EQ(p.textsOf("total"), QStringList{"11.005,01"});
    EXPECT_EQ(p.textsOf("titulo"), QStringList{"347. Ventas superiores a 3.005 euros"});

    Report r = d.informe();
    exportarpdf(r, path("347.pdf"));
    const QString t = textopdf(path("347.pdf")).replace(QRegularExpression("\\s+"), " ");
    for (const char *e : {"347. Ventas superiores a 3.005 euros", "Desde cliente", "Hasta cliente", "Nif",
                          "UMBRAL Y UN CENTIMO", "C/ MAYOR 4", "46001 VALENCIA", "11.005,01"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains("UMBRAL EXACTO"));
}

// Another workstation moves the invoices' dates within the year all the
// time while the form reads them in parts of one invoice: the form ends
// every time, and its sums are those of the invoices (the moves keep
// them), or its report says on every page that the data did not stand
// still.
TEST_F(Modelo347Test, UnaTablaQueNoParaDeCambiarNoImpideAcabar)
{
    ventas();
    Tsuprep d;
    abre(d);
    const auto sumas = [&] {
        QStringList s;
        for (d.tabla()->first(); !d.tabla()->eof(); d.tabla()->next())
            s << d.tabla()->value("Codigo").toString() + "=" + d.tabla()->value("Importee").toString();
        return s;
    };
    ASSERT_TRUE(d.calcular());
    const QStringList quietas = sumas();
    ASSERT_EQ(quietas.size(), 5);
    const int parte = Tsuprep::filasparte;
    Tsuprep::filasparte = 1;
    informestest::OtroPuestoSinParar otro;
    otro.empieza(programa,
                 QString("update cabalb set Fecha = case when random() & 1 = 0 then '%1' else '%2' end "
                         "where rowid = (select rowid from cabalb order by random() limit 1)")
                     .arg(fecha.addDays(-10).toString(Qt::ISODate), fecha.addDays(10).toString(Qt::ISODate)),
                 "cabalb", path("parar"));
    for (int vez = 0; vez < 5; ++vez) {
        SCOPED_TRACE(vez);
        bool hay = false;
        ASSERT_TRUE(d.calcular(&hay));
        EXPECT_TRUE(hay);
        Report r = d.informe();
        const PreparedReport p = prepareReport(r);
        const QStringList avisos = p.textsOf("inestable");
        if (avisos.isEmpty())
            EXPECT_EQ(sumas(), quietas);
        else
            EXPECT_EQ(avisos.size(), p.pageCount());
    }
    EXPECT_GT(otro.para(), 0);
    Tsuprep::filasparte = parte;
}

// The threshold reads as the title writes it: dots group thousands, the
// comma marks decimals; text that is no amount is refused, not taken as 0.
TEST_F(Modelo347Test, UmbralConPuntosDeMillar)
{
    ventas();
    struct Caso {
        const char *texto;
        double valor;   // < 0: refused
    };
    const Caso casos[] = {
        {"3.005", 3005},     {"1.000.000", 1000000}, {"3005,06", 3005.06}, {"3.005,06", 3005.06},
        {"", 0},             {"12.5", -1},           {"1..000", -1},        {",,", -1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        ui->clearShown();
        Tsuprep d;
        abre(d);
        d.hasta->setText("10");
        d.limite->setFocus();
        d.limite->clear();
        QTest::keyClicks(d.limite, QString::fromUtf8(c.texto) + "5");
        QTest::keyClick(d.limite, Qt::Key_Backspace);
        d.desde->setFocus();
        QApplication::processEvents();
        if (c.valor >= 0) {
            EXPECT_DOUBLE_EQ(d.valorlimite(), c.valor);
            EXPECT_TRUE(d.calcular());
            EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
        } else {
            EXPECT_EQ(d.limite->text(), QString::fromUtf8(c.texto));
            ui->answerMessage(MessageButton::Ok);
            EXPECT_FALSE(d.calcular());
            EXPECT_EQ(ui->messages().value(0).section(": ", 1),
                      QString("'%1' no es un importe válido").arg(QString::fromUtf8(c.texto)));
            EXPECT_TRUE(d.limite->hasFocus());
        }
    }
    // A grouped threshold selects as its title says.
    Tsuprep d;
    abre(d);
    d.hasta->setText("10");
    d.limite->setFocus();
    d.limite->clear();
    QTest::keyClicks(d.limite, "3.005");
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("codigo"), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(p.textsOf("titulo"), QStringList{"347. Ventas superiores a 3.005 euros"});
}

TEST_F(Modelo347Test, UmbralConDecimalesYNombresLargos)
{
    fila(dm1->cli, {{"Codigo", 30}, {"Nombre", "X"}, {"DOMICILIO", QString(35, 'D')}, {"POBLACION", QString(35, 'P')}});
    alb(1, 30, QString(50, 'N'), {{"Base1", 2483.52}, {"Iva1", 21}});   // 3005,06
    alb(2, 2, "UMBRAL Y UN CENTIMO", {{"Base1", 2483.53}, {"Iva1", 21}});  // 3005,07
    Tsuprep d;
    abre(d);
    d.limite->setFocus();
    d.limite->clear();
    QTest::keyClicks(d.limite, "3005,06");
    d.desde->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.limite->text(), "3005");
    const PreparedReport p = prepara(d);
    // Compared with its decimals, and titled with them.
    EXPECT_EQ(p.textsOf("codigo"), QStringList{"2"});
    EXPECT_EQ(p.textsOf("titulo"), QStringList{"347. Ventas superiores a 3.005,06 euros"});
    // Texts are cut to the work table's fields.
    d.limite->setText("0");
    QTest::keyClick(d.limite, Qt::Key_0);
    d.calcular();
    ASSERT_EQ(d.tabla()->rowCount(), 2);
    d.tabla()->first();
    d.tabla()->next();
    EXPECT_EQ(d.tabla()->value("Nombre").toString(), QString(30, 'N'));
    EXPECT_EQ(d.tabla()->value("Direccion").toString(), QString(30, 'D'));
    EXPECT_EQ(d.tabla()->value("Poblacion").toString(), QString(20, 'P'));
}

// The title names the threshold the rows were compared with, as typed:
// its decimals kept, thousands grouped.
TEST_F(Modelo347Test, ElTituloDiceElUmbralComoSeTecleo)
{
    ventas();
    struct Caso {
        int fila;
        const char *texto;
        const char *titulo;
        QStringList codigos;   // the tenants printed
    };
    const Caso casos[] = {
        {1, "3,5", "3,5", {"1", "2", "3", "4"}},
        {2, "3005", "3.005", {"2", "3", "4"}},
        {3, "3005,01", "3.005,01", {"3", "4"}},
        {4, "3.005,00", "3.005,00", {"2", "3", "4"}},
        {5, "3600,10", "3.600,10", {"4"}},
        {6, "4.399", "4.399", {"4"}},
        {7, "0", "0", {"1", "2", "3", "4"}},
        {8, "", "0", {"1", "2", "3", "4"}},
        {9, "4399,999", "4.399,999", {"4"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        Tsuprep d;
        abre(d);
        d.hasta->setText("10");
        d.limite->setFocus();
        d.limite->selectAll();
        QTest::keyClick(d.limite, Qt::Key_Delete);
        QTest::keyClicks(d.limite, QString::fromUtf8(c.texto));
        // Leaving the box shows it in whole units; the title keeps what was typed.
        d.desde->setFocus();
        QApplication::processEvents();
        const PreparedReport p = prepara(d);
        EXPECT_EQ(p.textsOf("titulo"),
                  QStringList{QString::fromUtf8("347. Ventas superiores a %1 euros").arg(QString::fromUtf8(c.titulo))});
        EXPECT_EQ(p.textsOf("codigo"), c.codigos);
    }
}

// A tenant is named as on its first invoice in the report's order (date,
// series, number), whatever order the invoices were stored in and however
// the parts cut a day's invoices; amounts of 1/3 of a cent add up to the
// cent once rounded per invoice.
TEST_F(Modelo347Test, ElNombreEsElDeLaPrimeraFacturaDelDiaEnSuOrden)
{
    alb(12, 3, "DOCE", {{"Base1", 1000}, {"Iva1", 21}}, 1);
    alb(11, 3, "ONCE", {{"Base1", 1000}, {"Iva1", 21}}, 1);
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 1}, {"Cliente", 3}, {"Nombre", "B UNO"}, {"Fecha", fecha.addDays(1)},
                    {"Base1", 1000}, {"Iva1", 21}});
    alb(13, 3, "TRECE", {{"Base1", 0.333}, {"Iva1", 21}}, 1);
    const int parte = Tsuprep::filasparte;
    for (const int filas : {parte, 2, 1}) {
        SCOPED_TRACE(filas);
        Tsuprep::filasparte = filas;
        Tsuprep d;
        abre(d);
        const PreparedReport p = prepara(d);
        EXPECT_EQ(p.textsOf("nombre"), QStringList{"ONCE"});
        // 3 x 1210 and 0,33 + 0,07 of VAT.
        EXPECT_EQ(p.textsOf("importe"), QStringList{"3.630,40"});
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 100 + filas}, {"Cliente", 3}, {"Nombre", "ANTES"},
                        {"Fecha", fecha.addDays(-1)}, {"Base0", 50}});
        // An invoice without VAT neither counts nor names.
        EXPECT_TRUE(d.calcular());
        EXPECT_EQ(d.tabla()->rowCount(), 1);
        EXPECT_EQ(d.tabla()->value("Nombre").toString(), "ONCE");
    }
    Tsuprep::filasparte = parte;
}

TEST_F(Modelo347Test, ComprasConTipoReducidoYDosSesiones)
{
    ventas();
    const auto fpro = [&](int orden, int proveedor, QVariantMap importes) {
        QVariantMap v{{"Orden", orden}, {"FACTURA", QString("R-%1").arg(orden)}, {"PROVEEDOR", proveedor},
                      {"Fecha", fecha}, {"Fechafra", fecha}, {"Ne", "S"}};
        v.insert(importes);
        fila(dm1->fpro, v);
    };
    fpro(1, 7, {{"Base2", 5000}, {"Cuotai2", 500}});
    fpro(2, 8, {{"Baseexe", 8000}});
    Tsuprep ventas1, compras;
    abre(ventas1);
    abre(compras);
    compras.setTipo(Tsuprep::Compras);
    EXPECT_EQ(compras.desde->text(), "7");
    EXPECT_EQ(compras.cnombre2->text(), "AGUAS DEL TURIA");
    // The picker of "Hasta" fills the code and the name of the supplier.
    bool visto = false;
    cuandoaparezca([&](QWidget *p) {
        visto = true;
        dm1->pro->locate("CODIGO", 7);
        QTest::keyClick(p->findChild<DBGrid *>("DBGrid1"), Qt::Key_Return);
    });
    compras.tb2->click();
    EXPECT_TRUE(visto);
    EXPECT_EQ(compras.hasta->text(), "7");
    EXPECT_EQ(compras.cnombre2->text(), "REFORMAS LEVANTE");
    EXPECT_TRUE(dm1->pro->indexName().isEmpty());
    // Both runs at once: each dialog keeps its own rows.
    EXPECT_TRUE(ventas1.calcular());
    EXPECT_TRUE(compras.calcular());
    EXPECT_EQ(ventas1.tabla()->rowCount(), 5);
    EXPECT_EQ(compras.tabla()->rowCount(), 1);
    const PreparedReport p = prepara(compras);
    EXPECT_EQ(p.textsOf("nombre"), QStringList{"REFORMAS LEVANTE"});
    EXPECT_EQ(p.textsOf("importe"), QStringList{"5.500,00"});
    EXPECT_EQ(p.textsOf("titulo"), QStringList{"347. Compras superiores a 0 euros"});
    EXPECT_EQ(ventas1.tabla()->rowCount(), 5);
    // The company's table keeps the rows of the last run.
    dm1->table347->open();
    EXPECT_EQ(dm1->table347->recordCount(), 1);
    EXPECT_EQ(dm1->table347->fieldByName("Nombre").asString(), "REFORMAS LEVANTE");
}

TEST_F(Modelo347Test, LaTablaDeLaEmpresaGuardaLaUltimaEjecucion)
{
    ventas();
    Tsuprep d;
    abre(d);
    d.hasta->setText("10");
    d.limite->setText("3005");
    QTest::keyClick(d.limite, Qt::Key_0);
    QTest::keyClick(d.limite, Qt::Key_Backspace);
    EXPECT_TRUE(d.calcular());
    // Every counted tenant, also those the threshold hides, as the dialog's rows.
    EXPECT_EQ(filas347(), (QStringList{"1|UMBRAL EXACTO|00000001X|C/ MAYOR 1|46001|VALENCIA|3005|",
                                  "2|UMBRAL Y UN CENTIMO|00000002X|C/ MAYOR 2|46001|VALENCIA|3005,01|",
                                  "3|TRES FACTURAS|00000003X|C/ MAYOR 3|46001|VALENCIA|3600|",
                                  "4|SOLO TIPO REDUCIDO|00000004X|C/ MAYOR 4|46001|VALENCIA|4400|"}));
    // The next run replaces them, also when it finds nothing.
    d.setTipo(Tsuprep::Compras);
    EXPECT_TRUE(d.calcular());
    EXPECT_TRUE(filas347().isEmpty());
}

TEST_F(Modelo347Test, MensajesDeFechasYCodigos)
{
    alb(1, 5, "SIN IVA", {{"Base0", 10000}});
    Tsuprep d;
    abre(d);
    // A code no tenant holds, when the field is left.
    d.desde->setFocus();
    d.desde->setText("99");
    ui->answerMessage(MessageButton::Ok);
    d.hasta->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Cliente inexistente");
    EXPECT_TRUE(d.desde->hasFocus());
    d.desde->setText("1");
    d.hasta->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.cnombre1->text(), "UMBRAL EXACTO");
    // A date that is no date, when left.
    d.desdeedit->setFocus();
    d.desdeedit->setText("32/01/2020");
    ui->answerMessage(MessageButton::Ok);
    d.hastaedit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ui->messages().value(1).section(": ", 1), "'32/01/2020' no es una fecha válida");
    EXPECT_TRUE(d.desdeedit->hasFocus());
    // An empty one is missing.
    d.desdeedit->setText("");
    ui->answerMessage(MessageButton::Ok);
    d.hastaedit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ui->messages().value(2).section(": ", 1), "Falta la fecha");
    EXPECT_TRUE(d.desdeedit->hasFocus());
    d.desdeedit->setText(QString("01/01/%1").arg(fecha.year()));

    // Invoices in the dates but none with VAT: no message, the preview
    // opens with no rows.
    bool vista = false;
    cuandoaparezca([&](QWidget *w) {
        vista = true;
        w->close();
    });
    EXPECT_TRUE(d.imprimirClick());
    EXPECT_TRUE(vista);
    EXPECT_EQ(d.datos()->rowCount(), 0);
    EXPECT_EQ(ui->messages().size(), 3);

    // No invoice in the dates at all.
    d.hastaedit->setText(QString("31/01/%1").arg(fecha.year()));
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(3).section(": ", 1), "No existe información según criterio");
}

TEST_F(Modelo347Test, ElMenuAbreCadaDialogoPorSuPalabra)
{
    registrarventanasinformes();
    const QList<QPair<QString, QString>> casos = {
        {"gastos", "Gastos por grupos"}, {"Clientes", "Clientes"}, {"Conceptos", "Conceptos"},
        {"Proveedores", "Proveedores"}, {"Soprep", "Iva Soportado - Repercutido"},
        {"Ventasup", "347. Compras - Ventas superiores a..."}};
    for (const auto &[palabra, titulo] : casos) {
        QString abierto;
        cuandoaparezca([&](QWidget *w) {
            abierto = w->windowTitle();
            static_cast<QDialog *>(w)->reject();
        });
        EXPECT_TRUE(WindowOpeners::open(clasedeinforme(palabra))) << palabra.toStdString();
        EXPECT_EQ(abierto, titulo);
    }
}

// Another workstation running form 347 of sales on the company of the
// program folder NUVRA_347_PROGRAMA, that dies (kill -9) where
// NUVRA_347_MUERE says: "temporal" as its second statement of rows into
// the temporary table begins, "vaciada" once the company's table is
// emptied and before it is filled, "llena" once it is filled and before
// the commit. NUVRA_347_CACHE, when given, is the pages its connection's
// cache holds: a small cache writes changed pages to the company's file
// before the commit.
TEST(Modelo347OtroPuesto, MuereAMedias)
{
    const QString programa = qEnvironmentVariable("NUVRA_347_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by Modelo347MuereTest";
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    sqlite3 *empresa = engine::Session::instance().database(aliasempresa)->handle();
    if (qEnvironmentVariableIsSet("NUVRA_347_CACHE")) {
        ASSERT_EQ(sqlite3_exec(empresa, ("PRAGMA cache_size=" + qgetenv("NUVRA_347_CACHE")).constData(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    // Each statement of the company's connection, as it begins.
    sqlite3_trace_v2(
        empresa, SQLITE_TRACE_STMT,
        [](unsigned, void *, void *, void *texto) {
            static const QString punto = qEnvironmentVariable("NUVRA_347_MUERE");
            static int temporales = 0;
            static bool llena = false;
            const QString sql = QString::fromUtf8(static_cast<const char *>(texto)).simplified().toLower();
            bool muere = false;
            if (sql.startsWith("insert into temp.nuvra347"))
                muere = punto == "temporal" && ++temporales == 2;
            else if (sql.startsWith("insert into") && sql.endsWith("from temp.nuvra347")) {
                muere = punto == "vaciada";
                llena = true;
            } else if (sql == "commit")
                muere = punto == "llena" && llena;
            if (muere)
                ::raise(SIGKILL);
            return 0;
        },
        nullptr);
    Tsuprep d;
    d.show();
    QApplication::processEvents();
    d.calcular();
}

struct Muerte {
    const char *nombre;
    const char *punto;   // NUVRA_347_MUERE
    int cache;           // pages of the dying program's cache; 0: SQLite's own
    bool diario;         // the company's journal is there once it has died
    bool escrita;        // and the company's file was written before
};

// A company whose work table holds an earlier run's 150 rows, and the
// invoices since then that make a run of 260 other rows. Another
// workstation runs the form and dies half way through the table's write:
// the table holds the earlier rows, whole; the file is sound; nothing of
// the run is left in the company's folder or in the program's temporary
// folder (once SQLite has rolled back the journal of the open
// transaction, as it does for the first program that reads); another
// workstation writes at once; and the next run replaces the rows.
class Modelo347MuereTest : public Modelo347Test, public ::testing::WithParamInterface<Muerte> {
protected:
    void SetUp() override
    {
        Modelo347Test::SetUp();
        engine::Transaction tr(dm1->alb->database());
        for (int c = 101; c <= 360; ++c)
            fila(dm1->cli, {{"Codigo", c}, {"Nombre", QString("INQUILINO %1").arg(c)}});
        facturas(1, 101, 250);
        tr.commit();
    }

    // An invoice of 121,00 for each tenant from desde to hasta, numbered from numero.
    void facturas(int numero, int desde, int hasta)
    {
        for (int c = desde; c <= hasta; ++c)
            alb(numero++, c, QString("INQUILINO %1").arg(c), {{"Base1", 100}, {"Iva1", 21}});
    }

    // The amounts of the rows of the work table, by code ("101=121").
    static QStringList importes()
    {
        QStringList r;
        for (const QString &f : filas347())
            r << f.section(u'|', 0, 0) + "=" + f.section(u'|', 6, 6);
        return r;
    }
    static QStringList esperados(int desde, int hasta, int importe)
    {
        QStringList r;
        for (int c = desde; c <= hasta; ++c)
            r << QString("%1=%2").arg(c).arg(importe);
        return r;
    }

    QString carpetaempresa() const { return programa + "/db01"; }
};

TEST_P(Modelo347MuereTest, LaTablaGuardaLaEjecucionAnteriorEntera)
{
    const Muerte &m = GetParam();
    {
        Tsuprep d;
        abre(d);
        ASSERT_TRUE(d.calcular());
    }
    const QStringList antes = filas347();
    ASSERT_EQ(importes(), esperados(101, 250, 121));
    {
        engine::Transaction tr(dm1->alb->database());
        facturas(1001, 101, 360);
        tr.commit();
    }
    const QStringList ficheros = QDir(carpetaempresa()).entryList(QDir::Files);
    const QString fichero = carpetaempresa() + "/" + engine::Database::databaseFileName();
    const QByteArray contenido = testsupport::readFile(fichero);
    const QString temporal = path("tmphijo");
    ASSERT_TRUE(QDir().mkpath(temporal));

    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_347_PROGRAMA", programa);
    env.insert("NUVRA_347_MUERE", m.punto);
    if (m.cache > 0)
        env.insert("NUVRA_347_CACHE", QString::number(m.cache));
    env.insert("TMPDIR", temporal);
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Modelo347OtroPuesto.MuereAMedias"});
    ASSERT_TRUE(hijo.waitForFinished(60000));
    ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit)
        << hijo.readAllStandardOutput().toStdString() << hijo.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo::exists(fichero + "-journal"), m.diario);
    EXPECT_EQ(testsupport::readFile(fichero) != contenido, m.escrita);
    // Neither the rows the form read nor SQLite's temporary files stay
    // (the folder Qt makes there for its run-time files may).
    const QStringList quedan = QDir(temporal).entryList(QDir::Files);
    EXPECT_TRUE(quedan.isEmpty()) << quedan.join(' ').toStdString();

    // Another workstation writes at once: the dead program's locks went with it.
    {
        QProcess otro;
        arrancaotropuesto(otro, programa, "EscribeSinEsperar");
        ASSERT_TRUE(otro.waitForFinished(60000));
        const QString salida = QString::fromUtf8(otro.readAllStandardOutput());
        EXPECT_EQ(otro.exitCode(), 0) << salida.toStdString() << otro.readAllStandardError().toStdString();
        EXPECT_TRUE(salida.contains("escrito ")) << salida.toStdString();
    }

    engine::Database &empresa = dm1->alb->database();
    EXPECT_EQ(filas347(), antes);
    EXPECT_EQ(empresa.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(QDir(carpetaempresa()).entryList(QDir::Files), ficheros);
    EXPECT_EQ(empresa.scalar("select count(*) from pendient").toInt(), 2);

    // The next run goes through, and its rows replace the earlier ones.
    Tsuprep d;
    abre(d);
    ASSERT_TRUE(d.calcular());
    EXPECT_EQ(importes(), esperados(101, 250, 242) + esperados(251, 360, 121));
    EXPECT_EQ(QDir(carpetaempresa()).entryList(QDir::Files), ficheros);
}

INSTANTIATE_TEST_SUITE_P(, Modelo347MuereTest,
                         ::testing::Values(Muerte{"EscribiendoLaTablaTemporal", "temporal", 0, false, false},
                                           Muerte{"TablaVaciada", "vaciada", 0, true, false},
                                           Muerte{"TablaLlenaAntesDelCommit", "llena", 0, true, false},
                                           Muerte{"ConLaEmpresaYaEscrita", "llena", 1, true, true}),
                         [](const ::testing::TestParamInfo<Muerte> &i) { return std::string(i.param.nombre); });

} // namespace

// The accounting link and its undo: the two import files as the accounting
// package reads them (read back by an independent dBASE reader), the
// balance of every entry, the posted marks, the series choice, a failed
// run that changes nothing, and the undo by dates and groups.
#include "pagosfixture.h"
#include "capturas.h"

#include "billing/anulcontdlg.h"
#include "billing/conta1dlg.h"
#include "billing/enlacecontable.h"

#include "shell/registroventanas.h"
#include "shell/tablas.h"

#include "common/errores.h"
#include "common/redondeo.h"
#include "engine/dbffile.h"
#include "engine/query.h"
#include "engine/session.h"

#include <QPushButton>
#include <QCheckBox>
#include <QTest>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QProcess>

#include <csignal>

#include <cmath>

using pagostest::PagosTest;

namespace {

class EnlaceTest : public PagosTest {
protected:
    void SetUp() override
    {
        PagosTest::SetUp();
        QDir().mkpath(path("contaplus"));
        dm1->params->edit();
        dm1->params->fieldByName("VAL_EURO").setAsFloat(166.386);
        dm1->params->post();
        engine::Table *conta = dm1->conta;
        if (conta->isEmpty())
            conta->append();
        else
            conta->edit();
        const QList<QPair<const char *, const char *>> cuentas = {
            {"CAJA", "570000001"}, {"PROVEEDORES", "400"}, {"VENTAS", "700000000"},
            {"PUENTE", "600000000"}, {"Exento", "477000000"}, {"IVA16", "477000021"},
            {"IVA7", "477000010"}, {"IVA4", "477000004"}, {"Irpfv", "473000000"},
            {"Ivas16", "472000021"}, {"Ivas07", "472000010"}, {"Ivas04", "472000004"},
            {"Ivar1", "472100005"}, {"Ivar2", "472100014"}, {"Ivar3", "472100050"}, {"Irpfc", "475100000"}};
        for (const auto &[campo, valor] : cuentas)
            (*conta)[campo].setAsString(valor);
        conta->post();

        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA DEL CARMEN"}, {"CIF", "12345678Z"},
                        {"DOMICILIO", "C/ MAYOR 12"}, {"POBLACION", "VALENCIA"}, {"PROVINCIA", "VALENCIA"},
                        {"CPOSTAL", "46001"}});
        fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"CONTABLE", "430999002"}});
        // Series A: bases at the general and the reduced rate.
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 125}, {"Fecha", QDate(2026, 3, 10)}, {"Cliente", 1},
                        {"Nombre", "GARCIA LOPEZ, MARIA DEL CARMEN"}, {"Base0", 0}, {"Base1", 1000}, {"Iva1", 21},
                        {"Base2", 100}, {"Iva2", 10}, {"Base3", 0}, {"Iva3", 4}, {"Birpf", 0}, {"Re1", 0},
                        {"Conta", "N"}});
        // Series B: withholding and an exempt base.
        fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 7}, {"Fecha", QDate(2026, 3, 12)}, {"Cliente", 2},
                        {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"Base0", 50}, {"Base1", 500}, {"Iva1", 21},
                        {"Base2", 0}, {"Iva2", 10}, {"Base3", 0}, {"Iva3", 4}, {"Birpf", 500}, {"Re1", 19},
                        {"Conta", "N"}});
        // After the period: stays.
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 126}, {"Fecha", QDate(2026, 4, 2)}, {"Cliente", 1},
                        {"Nombre", "GARCIA"}, {"Base0", 0}, {"Base1", 10}, {"Iva1", 21}, {"Base2", 0},
                        {"Base3", 0}, {"Birpf", 0}, {"Re1", 0}, {"Conta", "N"}});
        // A supplier invoice with surcharge and withholding.
        fila(dm1->fpro, {{"Orden", 1}, {"PROVEEDOR", 1}, {"Nompro", "FONTANERIA LOPEZ SL"}, {"FACTURA", "F-88"},
                         {"Fecha", QDate(2026, 3, 5)}, {"Fechafra", QDate(2026, 3, 1)}, {"Contable", "622000001"},
                         {"Base1", 200}, {"Iva1", 21}, {"Cuotai1", 42}, {"Re1", 5.2}, {"Cuotar1", 10.4},
                         {"Base2", 0}, {"Base3", 0}, {"Cuotai2", 0}, {"Cuotai3", 0}, {"Cuotar2", 0},
                         {"Cuotar3", 0}, {"Baseexe", 0}, {"Retencion", 15}, {"Conta", "N"}});
        fila(dm1->cob, {{"Clave", 1}, {"Cliente", 1}, {"Serie", "A"}, {"Factura", 125},
                        {"Fecha", QDate(2026, 3, 15)}, {"Importe", 500}, {"Conta", "N"}});
        fila(dm1->cobp, {{"Proveedor", 1}, {"Factura", "F-88"}, {"Concepto", "FRA Nº :F-88"},
                         {"Fecha", QDate(2026, 3, 20)}, {"Importe", 100}, {"Contable", "572000001"},
                         {"Conta", "N"}});
    }

    OpcionesEnlace opciones() const
    {
        OpcionesEnlace o;
        o.hasta = QDate(2026, 3, 31);
        o.ruta = path("contaplus");
        return o;
    }

    // The records of a dBASE file as the independent reader sees them.
    static QJsonArray leer(const QString &fichero)
    {
        QProcess p;
        p.start("/usr/bin/python3",
                {"-c",
                 "import dbfread, json, sys\n"
                 "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
                 "print(json.dumps([dict(r) for r in t], default=str))\n",
                 fichero});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }

    static QString conta(const QString &tabla, const QString &donde)
    {
        return db().scalar(QString("SELECT Conta FROM %1 WHERE %2").arg(tabla, donde)).toString();
    }
};

double num(const QJsonObject &o, const char *campo)
{
    return o.value(campo).toDouble();
}

TEST_F(EnlaceTest, FicherosDeTraspasoYMarcas)
{
    const ResultadoEnlace r = enlazarcontaplus(opciones());
    EXPECT_EQ(r.clientes, 2);
    EXPECT_EQ(r.proveedores, 1);
    EXPECT_EQ(r.cobros, 1);
    EXPECT_EQ(r.pagos, 1);
    EXPECT_EQ(r.asientos, 5);

    const QJsonArray diario = leer(path("contaplus/xdiario.dbf"));
    ASSERT_FALSE(diario.isEmpty());
    // Every entry balances in euros; lines carry "2" in MONEDAUSO.
    QMap<int, double> saldo;
    QMap<int, QStringList> cuentas;
    for (const QJsonValue &v : diario) {
        const QJsonObject l = v.toObject();
        EXPECT_EQ(l.value("MONEDAUSO").toString(), "2");
        const int asiento = int(num(l, "ASIEN"));
        saldo[asiento] += num(l, "EURODEBE") - num(l, "EUROHABER");
        cuentas[asiento] << l.value("SUBCTA").toString();
    }
    EXPECT_EQ(saldo.keys(), QList<int>({1, 2, 3, 4, 5}));
    for (auto it = saldo.begin(); it != saldo.end(); ++it)
        EXPECT_NEAR(it.value(), 0, 0.005) << "entry " << it.key();

    // Entry 1: invoice A125, oldest first.
    EXPECT_EQ(cuentas[1], QStringList({"430000001", "700000000", "477000021", "477000010"}));
    const QJsonObject cliente = diario[0].toObject();
    EXPECT_EQ(cliente.value("CONCEPTO").toString(), QString("N/FRA.A125 GARCIA LOPEZ, MARIA DEL CARMEN").left(25).trimmed());
    EXPECT_EQ(cliente.value("DOCUMENTO").toString(), "A125");
    EXPECT_DOUBLE_EQ(num(cliente, "EURODEBE"), 1320);
    EXPECT_DOUBLE_EQ(num(cliente, "PTADEBE"), 219630);
    EXPECT_EQ(cliente.value("FECHA").toString(), "2026-03-10");
    const QJsonObject ventas = diario[1].toObject();
    EXPECT_DOUBLE_EQ(num(ventas, "EUROHABER"), 1100);
    const QJsonObject reducido = diario[3].toObject();
    EXPECT_DOUBLE_EQ(num(reducido, "EUROHABER"), 10);
    EXPECT_DOUBLE_EQ(num(reducido, "IVA"), 10);
    EXPECT_DOUBLE_EQ(num(reducido, "BASEEURO"), 100);
    EXPECT_DOUBLE_EQ(num(reducido, "BASEIMPO"), 16639);
    EXPECT_EQ(reducido.value("CONTRA").toString(), "430000001");

    // Entry 2: the tenant's own account, the exempt base and the withholding.
    EXPECT_EQ(cuentas[2], QStringList({"430999002", "700000000", "477000021", "477000000", "473000000"}));
    // Entry 3: the supplier invoice.
    EXPECT_EQ(cuentas[3], QStringList({"622000001", "472000021", "472100005", "475100000", "400000001"}));
    // Entries 4 and 5: the collection and the payment.
    EXPECT_EQ(cuentas[4], QStringList({"570000001", "430000001"}));
    EXPECT_EQ(cuentas[5], QStringList({"572000001", "400000001"}));
    for (const QJsonValue &v : diario) {
        const QJsonObject l = v.toObject();
        if (int(num(l, "ASIEN")) == 4) {
            EXPECT_EQ(l.value("CONCEPTO").toString(), "COBRO N/FRA.125 A");
        }
        if (int(num(l, "ASIEN")) == 5) {
            EXPECT_EQ(l.value("CONCEPTO").toString(), "PAGO S/FRA.FRA Nº :F-88");
        }
    }

    // Entries 3 to 5 line by line: account, peseta debit and credit, euro
    // debit and credit, euro base, rate, counterpart.
    struct Linea {
        const char *subcta;
        double ptadebe, ptahaber, eurodebe, eurohaber, baseeuro, iva;
        const char *contra;
    };
    const QList<Linea> esperado = {
        {"622000001", 33277, 0, 200, 0, 0, 0, ""},            // expense, pesetas halves to even
        {"472000021", 6988, 0, 42, 0, 200, 21, "400000001"},   // VAT of base 1
        {"472100005", 1730, 0, 10.4, 0, 200, 5.2, "400000001"},// surcharge of base 1
        {"475100000", 0, 4992, 0, 30, 0, 0, "400000001"},      // withholding 15 %
        {"400000001", 0, 37004, 0, 222.4, 0, 0, ""},          // supplier: the invoice total
        {"570000001", 83193, 0, 500, 0, 0, 0, ""},            // collection into CAJA
        {"430000001", 0, 83193, 0, 500, 0, 0, ""},
        {"572000001", 0, 16639, 0, 100, 0, 0, ""},            // payment from the bank
        {"400000001", 16639, 0, 100, 0, 0, 0, ""},
    };
    QList<QJsonObject> lineas;
    for (const QJsonValue &v : diario)
        if (int(num(v.toObject(), "ASIEN")) >= 3)
            lineas << v.toObject();
    ASSERT_EQ(lineas.size(), esperado.size());
    for (int i = 0; i < lineas.size(); ++i) {
        const QJsonObject &l = lineas[i];
        const Linea &e = esperado[i];
        EXPECT_EQ(l.value("SUBCTA").toString(), e.subcta) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "PTADEBE"), e.ptadebe) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "PTAHABER"), e.ptahaber) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "EURODEBE"), e.eurodebe) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "EUROHABER"), e.eurohaber) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "BASEEURO"), e.baseeuro) << "line " << i;
        EXPECT_DOUBLE_EQ(num(l, "IVA"), e.iva) << "line " << i;
        EXPECT_EQ(l.value("CONTRA").toString(), e.contra) << "line " << i;
    }
    EXPECT_EQ(lineas[0].value("CONCEPTO").toString(), "S/FRA.F-88 FONTANERIA LOP");
    EXPECT_EQ(lineas[0].value("DOCUMENTO").toString(), "F-88");
    EXPECT_EQ(lineas[0].value("FECHA").toString(), "2026-03-05");

    // One subaccount row per code, with the partner's data when it exists.
    const QJsonArray subctas = leer(path("contaplus/xsubcta.dbf"));
    QStringList codigos;
    for (const QJsonValue &v : subctas)
        codigos << v.toObject().value("COD").toString();
    codigos.sort();
    EXPECT_EQ(codigos, QStringList({"400000001", "430000001", "430999002"}));
    for (const QJsonValue &v : subctas)
        if (v.toObject().value("COD").toString() == "430000001") {
            EXPECT_EQ(v.toObject().value("NIF").toString(), "12345678Z");
            EXPECT_EQ(v.toObject().value("CODPOSTAL").toString(), "46001");
        }

    // The company folder holds the same files.
    EXPECT_EQ(leer(path("db01/XDIARIO.DBF")).size(), diario.size());

    EXPECT_EQ(conta("CABALB", "Albaran = 125"), "S");
    EXPECT_EQ(conta("CABALB", "Albaran = 7"), "S");
    EXPECT_EQ(conta("CABALB", "Albaran = 126"), "N");
    EXPECT_EQ(conta("FRAPROV", "Orden = 1"), "S");
    EXPECT_EQ(conta("cobros", "Clave = 1"), "S");
    EXPECT_EQ(conta("cobrosp", "Factura = 'F-88'"), "S");

    // A second run finds nothing left: both files empty.
    const ResultadoEnlace otra = enlazarcontaplus(opciones());
    EXPECT_EQ(otra.asientos, 0);
    EXPECT_TRUE(leer(path("contaplus/xdiario.dbf")).isEmpty());
}

TEST_F(EnlaceTest, FicherosDeLaEmpresaConOtraCapitalizacion)
{
    // A company folder whose files are spelt in lower case keeps one file each.
    QFile::remove(path("db01/XDIARIO.DBF"));
    QFile::remove(path("db01/Xsubcta.DBF"));
    engine::DbfFile::create(path("db01/xdiario.dbf"), tablas::camposxdiario());
    engine::DbfFile::create(path("db01/xsubcta.dbf"), tablas::camposxsubcta());
    enlazarcontaplus(opciones());
    const QStringList ficheros = QDir(path("db01")).entryList({"*.dbf", "*.DBF"}, QDir::Files);
    EXPECT_EQ(ficheros, QStringList({"xdiario.dbf", "xsubcta.dbf"}));
    EXPECT_FALSE(leer(path("db01/xdiario.dbf")).isEmpty());
}

TEST_F(EnlaceTest, SerieBSolaYFechaDeDocumento)
{
    OpcionesEnlace o = opciones();
    o.serie = "B";
    o.cobros = o.pagos = false;
    o.fechadocumento = true;
    o.hasta = QDate(2026, 3, 2);
    enlazarcontaplus(o);
    EXPECT_EQ(conta("CABALB", "Albaran = 125"), "N");
    EXPECT_EQ(conta("CABALB", "Albaran = 7"), "N");   // dated after the 2nd
    // By the document's own date the supplier invoice is in the period.
    EXPECT_EQ(conta("FRAPROV", "Orden = 1"), "S");
    EXPECT_EQ(conta("cobros", "Clave = 1"), "N");

    o.hasta = QDate(2026, 3, 31);
    enlazarcontaplus(o);
    EXPECT_EQ(conta("CABALB", "Albaran = 7"), "S");
    EXPECT_EQ(conta("CABALB", "Albaran = 125"), "N");
}

TEST_F(EnlaceTest, UnaCarpetaQueNoSePuedeEscribirNoCambiaNada)
{
    // Old files of a previous run in the import folder and the company folder.
    ASSERT_TRUE(testsupport::writeFile(path("contaplus/xdiario.dbf"), "viejo diario"));
    ASSERT_TRUE(testsupport::writeFile(path("contaplus/xsubcta.dbf"), "viejas subcuentas"));
    const QByteArray diarioempresa = testsupport::readFile(path("db01/XDIARIO.DBF"));
    // The second file cannot be written there.
    QDir().mkpath(path("contaplus/~xsubcta.dbf.nuvra"));
    EXPECT_ANY_THROW(enlazarcontaplus(opciones()));
    EXPECT_EQ(testsupport::readFile(path("contaplus/xdiario.dbf")), "viejo diario");
    EXPECT_EQ(testsupport::readFile(path("contaplus/xsubcta.dbf")), "viejas subcuentas");
    EXPECT_EQ(testsupport::readFile(path("db01/XDIARIO.DBF")), diarioempresa);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV WHERE Conta = 'S'"), 0);
    EXPECT_FALSE(QFile::exists(path("contaplus/~xdiario.dbf.nuvra")));

    // A missing or empty folder is refused before anything is done.
    OpcionesEnlace o = opciones();
    o.ruta = path("no-existe");
    EXPECT_ANY_THROW(enlazarcontaplus(o));
    o.ruta.clear();
    EXPECT_ANY_THROW(enlazarcontaplus(o));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros WHERE Conta = 'S'"), 0);
}

// What the two import folders hold, file by file, and the temporary files
// left there.
QMap<QString, QByteArray> contenido(const QStringList &carpetas)
{
    QMap<QString, QByteArray> ficheros;
    for (const QString &carpeta : carpetas)
        for (const QFileInfo &f : QDir(carpeta).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString nombre = f.fileName().toLower();
            if (nombre.endsWith(".dbf") || nombre.startsWith("~"))
                ficheros.insert(carpeta + "/" + f.fileName(), f.isDir() ? QByteArray("<carpeta>") : testsupport::readFile(f.filePath()));
        }
    return ficheros;
}

TEST_F(EnlaceTest, SegundoFicheroQueNoSePuedeEscribirNoCambiaNada)
{
    // The journal of a previous run, and in the place of the subaccounts a
    // folder: the second file cannot be put in place.
    ASSERT_TRUE(testsupport::writeFile(path("contaplus/xdiario.dbf"), "viejo diario"));
    QDir().mkpath(path("contaplus/xsubcta.dbf/dentro"));
    const QMap<QString, QByteArray> antes = contenido({path("contaplus"), path("db01")});
    EXPECT_ANY_THROW(enlazarcontaplus(opciones()));
    EXPECT_EQ(contenido({path("contaplus"), path("db01")}), antes);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Conta = 'S'"), 0);

    // Once the folder is gone the same run goes through.
    QDir(path("contaplus/xsubcta.dbf")).removeRecursively();
    EXPECT_EQ(enlazarcontaplus(opciones()).asientos, 5);
    EXPECT_EQ(leer(path("contaplus/xsubcta.dbf")).size(), 3);
}

// The link of the fixture run by a second program that dies (kill -9) at
// the step NUVRA_ENLACE_PASO, on the program folder NUVRA_ENLACE_PROGRAMA.
TEST(EnlaceHijo, MuereEnUnPaso)
{
    const QString programa = qEnvironmentVariable("NUVRA_ENLACE_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by UnProgramaQueMuereEnCadaPaso";
    const int muere = qEnvironmentVariableIntValue("NUVRA_ENLACE_PASO");
    ScriptedUiServices::install();
    empresatest::abrirempresahijo(programa);
    pasoenlace = [muere](int paso) {
        if (paso == muere)
            ::raise(SIGKILL);
    };
    OpcionesEnlace o;
    o.hasta = QDate(2026, 3, 31);
    o.ruta = programa + "/contaplus";
    enlazarcontaplus(o);
    pasoenlace = nullptr;
    liberardm1();
    setUiServices(nullptr);
}

class EnlaceRelevoTest : public EnlaceTest {
protected:
    void SetUp() override
    {
        EnlaceTest::SetUp();
        // The files of an earlier run in both folders.
        ASSERT_TRUE(testsupport::writeFile(path("contaplus/xdiario.dbf"), "viejo diario"));
        ASSERT_TRUE(testsupport::writeFile(path("contaplus/xsubcta.dbf"), "viejas subcuentas"));
        antes = contenido(carpetas());
        // The same run undisturbed, counting its steps.
        pasoenlace = [this](int paso) { pasos = paso; };
        enlazarcontaplus(opciones());
        pasoenlace = nullptr;
        nuevo = contenido(carpetas());
        ASSERT_NE(nuevo, antes);
        ASSERT_GT(pasos, 10);
        reponer();
    }
    void TearDown() override
    {
        pasoenlace = nullptr;
        EnlaceTest::TearDown();
    }

    QStringList carpetas() const { return {path("contaplus"), path("db01")}; }
    // The files and the marks as they were before the run.
    void reponer()
    {
        for (const QString &carpeta : carpetas())
            for (const QFileInfo &f : QDir(carpeta).entryInfoList(QDir::Files))
                if (f.fileName().toLower().endsWith(".dbf") || f.fileName().startsWith("~"))
                    QFile::remove(f.filePath());
        for (auto it = antes.begin(); it != antes.end(); ++it)
            ASSERT_TRUE(testsupport::writeFile(it.key(), it.value()));
        for (const char *tabla : {"CABALB", "FRAPROV", "cobros", "cobrosp"})
            db().execute(QString("UPDATE %1 SET Conta = 'N'").arg(tabla));
    }
    int marcadas()
    {
        return cuenta("SELECT (SELECT COUNT(*) FROM CABALB WHERE Conta = 'S') + (SELECT COUNT(*) FROM FRAPROV "
                      "WHERE Conta = 'S') + (SELECT COUNT(*) FROM cobros WHERE Conta = 'S') + (SELECT COUNT(*) "
                      "FROM cobrosp WHERE Conta = 'S')");
    }
    // Either the old files with no document marked, or the new files with
    // the five marked; nothing of the run left behind.
    void juntos(int paso, bool hecho)
    {
        const QMap<QString, QByteArray> ahora = contenido(carpetas());
        if (hecho) {
            EXPECT_EQ(ahora, nuevo) << "step " << paso;
            EXPECT_EQ(marcadas(), 5) << "step " << paso;
        } else {
            EXPECT_EQ(ahora, antes) << "step " << paso;
            EXPECT_EQ(marcadas(), 0) << "step " << paso;
        }
        EXPECT_TRUE(QDir(path("db01")).entryList({"~*"}, QDir::Files).isEmpty()) << "step " << paso;
    }

    QMap<QString, QByteArray> antes, nuevo;
    int pasos = 0;
};

TEST_F(EnlaceRelevoTest, UnFalloEnCadaPasoDejaFicherosYMarcasJuntos)
{
    for (int k = 1; k <= pasos; ++k) {
        pasoenlace = [k](int paso) {
            if (paso == k)
                throw NuvraError("No queda espacio en el disco");
        };
        bool hecho = true;
        try {
            enlazarcontaplus(opciones());
        } catch (const NuvraError &e) {
            hecho = false;
            EXPECT_EQ(e.message(), "No queda espacio en el disco");
        }
        pasoenlace = nullptr;
        juntos(k, hecho);
        reponer();
    }
}

TEST_F(EnlaceRelevoTest, UnProgramaQueMuereEnCadaPaso)
{
    for (int k = 1; k <= pasos; ++k) {
        QProcess hijo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUVRA_ENLACE_PROGRAMA", tempDir.path());
        env.insert("NUVRA_ENLACE_PASO", QString::number(k));
        hijo.setProcessEnvironment(env);
        hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=EnlaceHijo.*"});
        ASSERT_TRUE(hijo.waitForFinished(60000)) << "step " << k;
        ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << "step " << k << hijo.readAll().toStdString();
        // The next undo (of a day without documents) finishes or undoes the run.
        OpcionesRetroceso nada;
        nada.desde = QDate(1990, 1, 1);
        nada.hasta = QDate(1990, 1, 1);
        retrocederconta(nada);
        juntos(k, marcadas() != 0);
        reponer();
    }
    // And a link after a crash goes through as if nothing had happened.
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_ENLACE_PROGRAMA", tempDir.path());
    env.insert("NUVRA_ENLACE_PASO", QString::number(pasos - 3));
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=EnlaceHijo.*"});
    ASSERT_TRUE(hijo.waitForFinished(60000));
    const ResultadoEnlace r = enlazarcontaplus(opciones());
    EXPECT_EQ(r.asientos, 0);   // the crashed run had committed
    EXPECT_TRUE(QDir(path("db01")).entryList({"~*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(path("contaplus")).entryList({"~*"}, QDir::Files).isEmpty());
}

// Another workstation editing the collection of the fixture until its
// standard input closes, on the program folder NUVRA_ENLACE_PROGRAMA.
TEST(EnlaceHijo, TieneUnCobro)
{
    const QString programa = qEnvironmentVariable("NUVRA_ENLACE_COBRO");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by UnDocumentoQueOtroPuestoTieneNoSeMarca";
    ScriptedUiServices::install();
    empresatest::abrirempresahijo(programa);
    dm1->cob->refresh();
    dm1->cob->first();
    dm1->cob->edit();
    std::printf("bloqueado\n");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    dm1->cob->cancel();
}

TEST_F(EnlaceTest, UnDocumentoQueOtroPuestoTieneNoSeMarca)
{
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_ENLACE_COBRO", tempDir.path());
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=EnlaceHijo.TieneUnCobro"});
    QString salida;
    while (!salida.contains("bloqueado") && hijo.waitForReadyRead(30000))
        salida += QString::fromUtf8(hijo.readAllStandardOutput());
    ASSERT_TRUE(salida.contains("bloqueado")) << salida.toStdString();
    const QMap<QString, QByteArray> antes = contenido({path("contaplus"), path("db01")});
    try {
        enlazarcontaplus(opciones());
        ADD_FAILURE() << "a collection another workstation holds was marked";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().contains("COBRO 125 A")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("bloqueado")) << e.message().toStdString();
    }
    hijo.closeWriteChannel();
    ASSERT_TRUE(hijo.waitForFinished(30000));
    EXPECT_EQ(hijo.exitCode(), 0);
    EXPECT_EQ(contenido({path("contaplus"), path("db01")}), antes);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros WHERE Conta = 'S'"), 0);

    // Once it lets go, the same run goes through.
    EXPECT_EQ(enlazarcontaplus(opciones()).asientos, 5);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros WHERE Conta = 'S'"), 1);
}

TEST_F(EnlaceTest, AsientoQueNoCuadraNoSeEscribe)
{
    ASSERT_TRUE(testsupport::writeFile(path("contaplus/xdiario.dbf"), "viejo diario"));
    // A VAT amount without its base: the invoice total counts it, no line
    // carries it.
    fila(dm1->fpro, {{"Orden", 2}, {"PROVEEDOR", 2}, {"Nompro", "ELECTRICIDAD PEREZ"}, {"FACTURA", "F-77"},
                     {"Fecha", QDate(2026, 3, 6)}, {"Fechafra", QDate(2026, 3, 6)}, {"Base1", 100}, {"Iva1", 21},
                     {"Cuotai1", 21}, {"Base2", 0}, {"Cuotai2", 10}, {"Base3", 0}, {"Cuotai3", 0}, {"Cuotar1", 0},
                     {"Cuotar2", 0}, {"Cuotar3", 0}, {"Baseexe", 0}, {"Retencion", 0}, {"Conta", "N"}});
    const QMap<QString, QByteArray> antes = contenido({path("contaplus"), path("db01")});
    try {
        enlazarcontaplus(opciones());
        ADD_FAILURE() << "an entry that does not balance was written";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().contains("F-77")) << e.message().toStdString();
    }
    EXPECT_EQ(contenido({path("contaplus"), path("db01")}), antes);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV WHERE Conta = 'S'"), 0);
}

// An account of the settings that a line of the run would carry left empty,
// or no settings record at all: the run is refused naming every such
// account by its label in the settings window, before anything is written
// or marked. An empty account that no document of the run needs refuses
// nothing, and no line of the files goes without its account.
struct CasoCuentas {
    int n;
    QStringList vacias;      // settings fields emptied; "-": the record deleted
    QStringList cambios;     // SQL run on the documents first
    const char *serie;       // series of the client invoices ("" all of them)
    const char *grupos;      // the groups of the run: c, p, o (collections), g (payments)
    const char *faltan;      // the accounts the refusal names; nullptr: the run goes through
    int asientos;            // the entries of a run that goes through
};

class EnlaceCuentasTest : public EnlaceTest, public ::testing::WithParamInterface<CasoCuentas> {
};

const CasoCuentas casoscuentas[] = {
    // A new company: no settings record.
    {1, {"-"}, {}, "", "cpog",
     "Proveedores, Caja, Ventas, Exento, Iva 21, Iva 10, Irpf (ventas), Iva 21 %, Re  5,2%, Irpf (compras)", 0},
    // Each account empty in turn, with a document that needs it.
    {2, {"CAJA"}, {}, "", "cpog", "Caja", 0},
    {3, {"PROVEEDORES"}, {}, "", "cpog", "Proveedores", 0},
    {4, {"VENTAS"}, {}, "", "cpog", "Ventas", 0},
    {5, {"Exento"}, {}, "", "cpog", "Exento", 0},
    {6, {"IVA16"}, {}, "", "cpog", "Iva 21", 0},
    {7, {"IVA7"}, {}, "", "cpog", "Iva 10", 0},
    {8, {"IVA4"}, {"UPDATE CABALB SET Base3 = 10 WHERE Albaran = 125"}, "", "cpog", "Iva 4", 0},
    {9, {"Irpfv"}, {}, "", "cpog", "Irpf (ventas)", 0},
    {10, {"PUENTE"}, {"UPDATE FRAPROV SET Contable = NULL"}, "", "cpog", "Compras", 0},
    {11, {"Ivas16"}, {}, "", "cpog", "Iva 21 %", 0},
    {12, {"Ivas07"}, {"UPDATE FRAPROV SET Base2 = 50, Cuotai2 = 5"}, "", "cpog", "Iva 10 %", 0},
    {13, {"Ivas04"}, {"UPDATE FRAPROV SET Base3 = 50, Cuotai3 = 2"}, "", "cpog", "Iva 4 %", 0},
    {14, {"Ivar1"}, {}, "", "cpog", "Re  5,2%", 0},
    {15, {"Ivar2"}, {"UPDATE FRAPROV SET Base2 = 50, Cuotai2 = 5, Cuotar2 = 0.7"}, "", "cpog", "Re  1,4%", 0},
    {16, {"Ivar3"}, {"UPDATE FRAPROV SET Base3 = 50, Cuotai3 = 2, Cuotar3 = 0.25"}, "", "cpog", "Re  0,5%", 0},
    {17, {"Irpfc"}, {}, "", "cpog", "Irpf (compras)", 0},
    {18, {"VENTAS", "Irpfc"}, {}, "", "cpog", "Ventas, Irpf (compras)", 0},
    // The cash account: the cash side of a collection or a payment without
    // an account of its own, or the length of a code worked out from a
    // tenant's or a supplier's number (tenant 1 would get "431").
    {19, {"CAJA"}, {"UPDATE cobros SET Cliente = 2"}, "", "o", "Caja", 0},
    {20, {"CAJA"}, {"UPDATE cobrosp SET Contable = NULL", "UPDATE proveedo SET CONTABLE = '400999001'"}, "", "g",
     "Caja", 0},
    {21, {"CAJA"}, {}, "A", "c", "Caja", 0},
    {22, {"CAJA"}, {"UPDATE cobrosp SET Contable = '572000001'"}, "", "g", "Caja", 0},
    {23, {"PROVEEDORES"}, {}, "", "g", "Proveedores", 0},
    // Empty, but no document of the run needs it.
    {24, {"IVA4"}, {}, "", "cpog", nullptr, 5},
    {25, {"PUENTE"}, {}, "", "cpog", nullptr, 5},
    {26, {"Ivas07", "Ivas04", "Ivar2", "Ivar3"}, {}, "", "cpog", nullptr, 5},
    {27, {"CAJA"}, {}, "B", "c", nullptr, 1},
    {28, {"Exento", "Irpfv"}, {}, "A", "cpog", nullptr, 4},
    {29, {"VENTAS", "IVA16", "IVA7"}, {}, "", "pog", nullptr, 3},
    {30, {"PROVEEDORES"}, {"UPDATE proveedo SET CONTABLE = '400999001'"}, "", "cpog", nullptr, 5},
    {31, {"Irpfc"}, {"UPDATE FRAPROV SET Retencion = 0"}, "", "cpog", nullptr, 5},
    // A VAT line goes with a VAT amount: a rate of 0 writes none.
    {32, {"IVA16"}, {"UPDATE CABALB SET Iva1 = 0"}, "", "cpog", nullptr, 5},
    {33, {"Ivar1", "Irpfc", "Ivas16", "PUENTE", "PROVEEDORES"}, {}, "", "co", nullptr, 3},
    // Output VAT accounts go by rate, whatever base carries it.
    {34, {"IVA7"}, {"UPDATE CABALB SET Iva1 = 10, Base2 = 0"}, "", "cpog", "Iva 10", 0},
    {35, {"IVA16"}, {"UPDATE CABALB SET Iva1 = 10"}, "", "cpog", nullptr, 5},
};

TEST_P(EnlaceCuentasTest, CuentaQueFaltaRechazaElEnlaceSinEscribirNiMarcarNada)
{
    const CasoCuentas &c = GetParam();
    engine::Table *ajustes = dm1->conta;
    if (c.vacias == QStringList{"-"}) {
        ajustes->first();
        ajustes->deleteRecord();
        ASSERT_EQ(cuenta("SELECT COUNT(*) FROM contable"), 0);
    } else {
        ajustes->edit();
        for (const QString &campo : c.vacias)
            (*ajustes)[campo].setAsString(QString());
        ajustes->post();
    }
    for (const QString &sql : c.cambios)
        db().execute(sql);
    dm1->pro->refresh();
    dm1->cli->refresh();
    OpcionesEnlace o = opciones();
    o.serie = QString::fromLatin1(c.serie);
    const QString grupos = QString::fromLatin1(c.grupos);
    o.clientes = grupos.contains('c');
    o.proveedores = grupos.contains('p');
    o.cobros = grupos.contains('o');
    o.pagos = grupos.contains('g');
    // The journal of an earlier run in the import folder; no subaccounts.
    ASSERT_TRUE(testsupport::writeFile(path("contaplus/xdiario.dbf"), "viejo diario"));
    const QMap<QString, QByteArray> antes = contenido({path("contaplus"), path("db01")});
    const auto marcadas = [this] {
        return cuenta("SELECT (SELECT COUNT(*) FROM CABALB WHERE Conta = 'S') + (SELECT COUNT(*) FROM FRAPROV "
                      "WHERE Conta = 'S') + (SELECT COUNT(*) FROM cobros WHERE Conta = 'S') + (SELECT COUNT(*) "
                      "FROM cobrosp WHERE Conta = 'S')");
    };

    if (c.faltan) {
        try {
            enlazarcontaplus(o);
            ADD_FAILURE() << "the link ran without " << c.faltan;
        } catch (const NuvraError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Faltan cuentas en Parámetros contables: %1. No se ha "
                                                     "traspasado nada.")
                                       .arg(QString::fromUtf8(c.faltan)));
        }
        // The old journal as it was, no subaccounts file, no note or
        // temporary file left, nothing marked.
        EXPECT_EQ(contenido({path("contaplus"), path("db01")}), antes);
        EXPECT_FALSE(QFile::exists(path("contaplus/xsubcta.dbf")));
        EXPECT_EQ(marcadas(), 0);
        EXPECT_FALSE(db().inTransaction());
        return;
    }
    EXPECT_EQ(enlazarcontaplus(o).asientos, c.asientos);
    EXPECT_EQ(marcadas(), c.asientos);
    const QJsonArray diario = leer(path("contaplus/xdiario.dbf"));
    EXPECT_FALSE(diario.isEmpty());
    for (const QJsonValue &v : diario)
        EXPECT_FALSE(v.toObject().value("SUBCTA").toString().trimmed().isEmpty())
            << "entry " << num(v.toObject(), "ASIEN") << ": "
            << QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    for (const QJsonValue &v : leer(path("contaplus/xsubcta.dbf")))
        EXPECT_EQ(v.toObject().value("COD").toString().size(), 9) << v.toObject().value("COD").toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, EnlaceCuentasTest, ::testing::ValuesIn(casoscuentas),
                         [](const ::testing::TestParamInfo<CasoCuentas> &i) {
                             return "caso" + std::to_string(i.param.n);
                         });

// A new company, as the user meets it: no settings record; the link window
// stores the date, folder and groups typed (its record is created then)
// and refuses the run, naming the accounts to fill in for the series shown
// (A: invoice B 7's exempt base and withholding are not in the run); the
// window stays ready for another run.
TEST_F(EnlaceTest, VentanaDelEnlaceSinParametrosContables)
{
    dm1->conta->first();
    dm1->conta->deleteRecord();
    pagostest::alaparecer([this](QWidget *d) {
        escribir(d->findChild<QLineEdit *>("vhasta"), "31/03/2026");
        for (const char *casilla : {"vfcli", "vfpro", "vfcobros", "vfpagos"}) {
            auto *c = d->findChild<QCheckBox *>(casilla);
            if (!c->isChecked())
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
        }
        escribir(d->findChild<QLineEdit *>("vruta"), path("contaplus"));
        d->findChild<QWidget *>("vhasta")->setFocus();
        ui->answerMessage(MessageButton::Yes);
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
        captura(d, "enlace-sin-parametros");
        EXPECT_TRUE(d->findChild<QPushButton *>("aceptar")->isVisible());
        EXPECT_EQ(d->findChild<QPushButton *>("cancelar")->text(), "Cancelar");
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlgconta1");
    ASSERT_EQ(ui->messages().size(), 2) << ui->messages().join('\n').toStdString();
    EXPECT_TRUE(ui->messages().at(1).endsWith(
        QString::fromUtf8("Faltan cuentas en Parámetros contables: Proveedores, Caja, Ventas, Iva 21, Iva 10, "
                          "Iva 21 %, Re  5,2%, Irpf (compras). No se ha traspasado nada.")))
        << ui->messages().at(1).toStdString();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contable"), 1);
    EXPECT_EQ(db().scalar("SELECT RUTA FROM contable").toString(), path("contaplus"));
    EXPECT_TRUE(QDir(path("contaplus")).isEmpty());
    EXPECT_TRUE(QDir(path("db01")).entryList({"~*"}, QDir::Files).isEmpty());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros WHERE Conta = 'S'"), 0);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

TEST_F(EnlaceTest, ImportesVaciosCuentanComoCero)
{
    // Amounts stored empty by an earlier version of a window.
    db().execute("UPDATE FRAPROV SET Baseexe = NULL, Cuotar2 = NULL WHERE Orden = 1");
    db().execute("UPDATE CABALB SET Base0 = NULL, Base3 = NULL WHERE Albaran = 125");
    enlazarcontaplus(opciones());
    QMap<int, double> saldo;
    for (const QJsonValue &v : leer(path("contaplus/xdiario.dbf"))) {
        const QJsonObject l = v.toObject();
        saldo[int(num(l, "ASIEN"))] += num(l, "EURODEBE") - num(l, "EUROHABER");
        if (l.value("SUBCTA").toString() == "400000001" && int(num(l, "ASIEN")) == 3) {
            EXPECT_DOUBLE_EQ(num(l, "EUROHABER"), 222.4);
        }
        if (l.value("SUBCTA").toString() == "430000001" && int(num(l, "ASIEN")) == 1) {
            EXPECT_DOUBLE_EQ(num(l, "EURODEBE"), 1320);
        }
    }
    for (auto it = saldo.begin(); it != saldo.end(); ++it)
        EXPECT_NEAR(it.value(), 0, 0.005) << "entry " << it.key();
}

TEST_F(EnlaceTest, CadaFacturaLlevaLosImportesDeSusCamposCalculados)
{
    // Invoice B/7 (withholding, an exempt base) with rates left empty: the
    // entry carries what the invoice's calculated fields give, and an
    // invoice whose total cannot be worked out is refused, nothing written.
    const char *const casos[] = {
        "Re1 = NULL",
        "Iva2 = NULL, Iva3 = NULL",
        "Base3 = 100, Iva3 = NULL",
        "Iva1 = NULL",
        "Base2 = 40, Base3 = 20, Re1 = 15",
    };
    for (const char *caso : casos) {
        SCOPED_TRACE(caso);
        db().execute("UPDATE CABALB SET Conta = 'N', Base0 = 50, Base1 = 500, Iva1 = 21, Base2 = 0, Iva2 = 10, "
                     "Base3 = 0, Iva3 = 4, Birpf = 500, Re1 = 19 WHERE Serie = 'B' AND Albaran = 7");
        db().execute(QStringLiteral("UPDATE CABALB SET %1 WHERE Serie = 'B' AND Albaran = 7").arg(QLatin1String(caso)));
        // The invoice as the data module works it out.
        engine::Query q;
        for (const auto &f : dm1->alb->fields())
            if (f->isCalculated())
                q.addField(f->def());
        q.onCalcFields = [](engine::Dataset &d) { dm1->albCalcFields(d); };
        q.setDatabaseName(aliasempresa);
        q.setSql("SELECT * FROM CABALB WHERE Serie = 'B' AND Albaran = 7");
        q.open();
        const QVariant total = q.fieldByName("total").value();
        const double retencion = q.fieldByName("ire1").asFloat();
        const double cuota1 = q.fieldByName("iiva1").asFloat();
        OpcionesEnlace o = opciones();
        o.serie = "B";
        o.proveedores = o.cobros = o.pagos = false;
        if (total.isNull()) {
            EXPECT_THROW(enlazarcontaplus(o), NuvraError);
            continue;
        }
        enlazarcontaplus(o);
        double cliente = -1, irpf = -1, iva = -1;
        for (const QJsonValue &v : leer(path("contaplus/xdiario.dbf"))) {
            const QJsonObject l = v.toObject();
            if (l.value("SUBCTA").toString() == "430999002")
                cliente = num(l, "EURODEBE");
            else if (l.value("SUBCTA").toString() == "473000000")
                irpf = num(l, "EURODEBE");
            else if (l.value("SUBCTA").toString() == "477000021")
                iva = num(l, "EUROHABER");
        }
        EXPECT_DOUBLE_EQ(cliente, total.toDouble());
        EXPECT_DOUBLE_EQ(irpf, retencion);
        EXPECT_DOUBLE_EQ(iva, cuota1);
    }
}

// Invoice B/7's VAT lines take the account of their rate, whatever base
// carries it: 21, 10 and 4 their own, another rate the account of the line
// before it; with no line before it to take one from, the run is refused
// and nothing is written or marked.
TEST_F(EnlaceTest, ElIvaDeCadaBaseVaALaCuentaDeSuTipo)
{
    struct Caso {
        int n;
        const char *cambios;
        // SUBCTA and IVA of each VAT line, in order; empty when refused.
        QList<QPair<QString, int>> lineas;
        const char *rechazo;
    };
    const Caso casos[] = {
        {1, "Iva1 = 10", {{"477000010", 10}}, nullptr},
        {2, "Base2 = 40, Iva2 = 16", {{"477000021", 21}, {"477000021", 16}}, nullptr},
        {3, "Iva1 = 4, Base3 = 20, Iva3 = 21", {{"477000004", 4}, {"477000021", 21}}, nullptr},
        {4, "Iva1 = 10, Base2 = 40, Iva2 = 21", {{"477000010", 10}, {"477000021", 21}}, nullptr},
        {5, "Iva1 = 16", {}, "La factura B7 lleva IVA al 16 %"},
        {6, "Iva1 = 0, Base3 = 20, Iva3 = 7.5", {}, "La factura B7 lleva IVA al 7,5 %"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        db().execute("UPDATE CABALB SET Conta = 'N', Base0 = 50, Base1 = 500, Iva1 = 21, Base2 = 0, Iva2 = 10, "
                     "Base3 = 0, Iva3 = 4, Birpf = 500, Re1 = 19 WHERE Serie = 'B' AND Albaran = 7");
        db().execute(QStringLiteral("UPDATE CABALB SET %1 WHERE Serie = 'B' AND Albaran = 7")
                         .arg(QLatin1String(c.cambios)));
        QFile::remove(path("contaplus/xdiario.dbf"));
        OpcionesEnlace o = opciones();
        o.serie = "B";
        o.proveedores = o.cobros = o.pagos = false;
        if (c.rechazo) {
            try {
                enlazarcontaplus(o);
                ADD_FAILURE() << "the link ran";
            } catch (const NuvraError &e) {
                EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.rechazo))) << qPrintable(e.message());
                EXPECT_TRUE(e.message().endsWith("No se ha traspasado nada.")) << qPrintable(e.message());
            }
            EXPECT_FALSE(QFile::exists(path("contaplus/xdiario.dbf")));
            EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Serie = 'B' AND Conta = 'S'"), 0);
            continue;
        }
        EXPECT_EQ(enlazarcontaplus(o).asientos, 1);
        QList<QPair<QString, int>> lineas;
        for (const QJsonValue &v : leer(path("contaplus/xdiario.dbf"))) {
            const QJsonObject l = v.toObject();
            if (l.value("SUBCTA").toString().startsWith("477") && l.value("SUBCTA").toString() != "477000000")
                lineas << qMakePair(l.value("SUBCTA").toString(), int(num(l, "IVA")));
        }
        EXPECT_EQ(lineas, c.lineas);
    }
}

TEST_F(EnlaceTest, CadaFacturaDeProveedorLlevaLosImportesDeSusCamposCalculados)
{
    // Supplier invoice F-88 with amounts and rates left empty or awkward to
    // round: the supplier's line carries the invoice's total and the
    // withholding line its withholding, as the calculated fields give them.
    const char *const casos[] = {
        "Retencion = NULL",
        "Retencion = 7, Baseexe = 30.33",
        "Cuotai1 = NULL, Cuotar1 = NULL",
        "Base1 = 0.1, Cuotai1 = 0.02, Retencion = 15",
        "Base2 = 33.35, Cuotai2 = 3.34, Base3 = 10.05, Cuotai3 = 0.4, Cuotar3 = 0.05, Retencion = 19",
        "Base1 = NULL, Cuotai1 = NULL, Cuotar1 = 0, Base2 = 100, Cuotai2 = 10, Retencion = 12.5",
    };
    for (const char *caso : casos) {
        SCOPED_TRACE(caso);
        db().execute("UPDATE FRAPROV SET Conta = 'N', Base1 = 200, Iva1 = 21, Cuotai1 = 42, Re1 = 5.2, "
                     "Cuotar1 = 10.4, Base2 = 0, Base3 = 0, Cuotai2 = 0, Cuotai3 = 0, Cuotar2 = 0, Cuotar3 = 0, "
                     "Baseexe = 0, Retencion = 15 WHERE Orden = 1");
        db().execute(QStringLiteral("UPDATE FRAPROV SET %1 WHERE Orden = 1").arg(QLatin1String(caso)));
        // The invoice as the data module works it out.
        engine::Query q;
        for (const auto &f : dm1->fpro->fields())
            if (f->isCalculated())
                q.addField(f->def());
        q.onCalcFields = [](engine::Dataset &d) { dm1->fproCalcFields(d); };
        q.setDatabaseName(aliasempresa);
        q.setSql("SELECT * FROM FRAPROV WHERE Orden = 1");
        q.open();
        const double total = q.fieldByName("totalfra").asFloat();
        const double retencion = q.fieldByName("iretencion").asFloat();
        OpcionesEnlace o = opciones();
        o.clientes = o.cobros = o.pagos = false;
        enlazarcontaplus(o);
        double proveedor = -1, irpf = 0, debe = 0, haber = 0;
        for (const QJsonValue &v : leer(path("contaplus/xdiario.dbf"))) {
            const QJsonObject l = v.toObject();
            if (l.value("SUBCTA").toString() == "400000001")
                proveedor = num(l, "EUROHABER");
            else if (l.value("SUBCTA").toString() == "475100000")
                irpf = num(l, "EUROHABER");
            debe += num(l, "EURODEBE");
            haber += num(l, "EUROHABER");
        }
        EXPECT_DOUBLE_EQ(proveedor, total);
        EXPECT_DOUBLE_EQ(irpf, retencion);
        EXPECT_NEAR(debe, haber, 0.005);
    }
}

TEST_F(EnlaceTest, LaSubcuentaQueAbreUnCobroOUnPagoLlevaElNombreDelSocio)
{
    // Partners whose first document is a collection or a payment: the new
    // subaccount takes the name of their record, blank for a tenant that
    // has none.
    fila(dm1->cob, {{"Clave", 2}, {"Cliente", 9}, {"Serie", "A"}, {"Factura", 130},
                    {"Fecha", QDate(2026, 3, 16)}, {"Importe", 80}, {"Conta", "N"}});
    fila(dm1->cobp, {{"Proveedor", 2}, {"Factura", "E-5"}, {"Concepto", "FRA Nº :E-5"},
                     {"Fecha", QDate(2026, 3, 21)}, {"Importe", 60}, {"Conta", "N"}});
    OpcionesEnlace o = opciones();
    o.clientes = o.proveedores = false;
    enlazarcontaplus(o);
    QMap<QString, QString> titulos;
    for (const QJsonValue &v : leer(path("contaplus/xsubcta.dbf")))
        titulos.insert(v.toObject().value("COD").toString(), v.toObject().value("TITULO").toString());
    EXPECT_EQ(titulos.value("430000001"), "GARCIA LOPEZ, MARIA DEL CARMEN");
    EXPECT_TRUE(titulos.contains("430000009"));
    EXPECT_EQ(titulos.value("430000009"), "");
    EXPECT_EQ(titulos.value("400000001"), "FONTANERIA LOPEZ SL");
    EXPECT_EQ(titulos.value("400000002"), "ELECTRICIDAD PEREZ");
    EXPECT_EQ(titulos.size(), 4) << QStringList(titulos.keys()).join(' ').toStdString();
}

TEST_F(EnlaceTest, AvanceCuentaSoloLaSerieElegida)
{
    QList<QList<int>> avance;
    OpcionesEnlace o = opciones();
    o.serie = "B";
    enlazarcontaplus(o, [&avance](GrupoEnlace g, int total, int hechos) {
        if (g == GrupoEnlace::Clientes)
            avance << QList<int>{total, hechos};
    });
    EXPECT_EQ(avance, (QList<QList<int>>{{1, 0}, {1, 1}}));
}

TEST_F(EnlaceTest, RetrocesoCuentaSeguidoCobrosYPagos)
{
    db().execute("UPDATE CABALB SET Conta = 'S'");
    db().execute("UPDATE FRAPROV SET Conta = 'S'");
    db().execute("UPDATE cobros SET Conta = 'S'");
    db().execute("UPDATE cobrosp SET Conta = 'S'");
    fila(dm1->cob, {{"Clave", 2}, {"Cliente", 1}, {"Serie", "A"}, {"Factura", 125},
                    {"Fecha", QDate(2026, 3, 16)}, {"Importe", 10}, {"Conta", "S"}});
    OpcionesRetroceso o;
    o.desde = QDate(2026, 1, 1);
    o.hasta = QDate(2026, 12, 31);
    QList<QList<int>> avance;
    EXPECT_EQ(retrocederconta(o, [&avance](GrupoEnlace g, int total, int hechos) {
                  avance << QList<int>{int(g), total, hechos};
              }),
              7);
    // The running count starts again for the supplier invoices and runs on
    // through the collections and the payments.
    const int c = int(GrupoEnlace::Clientes), p = int(GrupoEnlace::Proveedores), co = int(GrupoEnlace::Cobros),
              pa = int(GrupoEnlace::Pagos);
    EXPECT_EQ(avance, (QList<QList<int>>{{c, 3, 0}, {c, 3, 1}, {c, 3, 2}, {c, 3, 3},
                                         {p, 1, 0}, {p, 1, 1},
                                         {co, 2, 1}, {co, 2, 2}, {co, 2, 3},
                                         {pa, 1, 3}, {pa, 1, 4}}));
}

TEST_F(EnlaceTest, NumeroQueNoCabeDetieneElEnlace)
{
    // Entry refuses such an amount; a row stored before that rule still
    // must not reach the files cut.
    fila(dm1->cob, {{"Clave", 2}, {"Cliente", 1}, {"Serie", "A"}, {"Factura", 126},
                    {"Fecha", QDate(2026, 3, 16)}, {"Importe", 1}, {"Conta", "N"}});
    dm1->cob->database().execute("UPDATE cobros SET Importe = 1e13 WHERE Clave = 2");
    try {
        enlazarcontaplus(opciones());
        ADD_FAILURE() << "an amount too big for its field was written";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().contains("126")) << e.message().toStdString();
    }
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
}

TEST_F(EnlaceTest, VentanasDelEnlaceYDelRetroceso)
{
    dm1->conta->edit();
    for (const char *c : {"FCLI", "FPRO", "FCOBROS", "FPAGOS"})
        (*dm1->conta)[c].setAsString("S");
    (*dm1->conta)["HASTA"].setValue(QDate(2026, 3, 31));
    (*dm1->conta)["RUTA"].setAsString(path("contaplus"));
    dm1->conta->post();

    // No to the question changes nothing, not even the settings typed.
    pagostest::alaparecer([this](QWidget *d) {
        escribir(d->findChild<QLineEdit *>("vruta"), "/otra/carpeta");
        d->findChild<QWidget *>("vhasta")->setFocus();
        ui->answerMessage(MessageButton::No);
        d->findChild<QPushButton *>("aceptar")->click();
        EXPECT_TRUE(d->isVisible());
        ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlgconta1");
    EXPECT_EQ(dm1->conta->fieldByName("RUTA").asString(), path("contaplus"));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);

    // Yes runs the link once; the window then only closes.
    pagostest::alaparecer([this](QWidget *d) {
        ui->answerMessage(MessageButton::Yes);
        d->findChild<QPushButton *>("aceptar")->click();
        EXPECT_FALSE(d->findChild<QPushButton *>("aceptar")->isVisible());
        EXPECT_EQ(d->findChild<QPushButton *>("cancelar")->text(), "Cerrar");
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlgconta1");
    // The series shown at first is "A".
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 1);
    EXPECT_EQ(conta("CABALB", "Albaran = 125"), "S");
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Conta = 'S'"), 1);

    // The undo of March, all groups ticked.
    pagostest::alaparecer([this](QWidget *d) {
        d->findChild<QDateEdit *>("vdesde")->setDate(QDate(2026, 3, 1));
        d->findChild<QDateEdit *>("vhasta")->setDate(QDate(2026, 3, 31));
        ui->answerMessage(MessageButton::Yes);
        ui->answerMessage(MessageButton::Ok);
        d->findChild<QPushButton *>("aceptar")->click();
        EXPECT_TRUE(ui->messages().last().endsWith("Proceso terminado"));
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlganulconta");
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta = 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Conta = 'S'"), 0);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// The open windows read the marks the link and its undo leave at once: the
// refresher only hears of other programs' changes.
TEST_F(EnlaceTest, LasVentanasAbiertasVenLasMarcasAlTerminar)
{
    dm1->conta->edit();
    for (const char *c : {"FCLI", "FPRO", "FCOBROS", "FPAGOS"})
        (*dm1->conta)[c].setAsString("S");
    (*dm1->conta)["HASTA"].setValue(QDate(2026, 3, 31));
    (*dm1->conta)["RUTA"].setAsString(path("contaplus"));
    dm1->conta->post();
    // The invoices window's cursor stands on invoice A 125.
    ASSERT_TRUE(dm1->alb->locate("Serie;Albaran", QVariantList{"A", 125}));
    EXPECT_EQ(dm1->alb->fieldByName("Conta").asString(), "N");

    pagostest::alaparecer([this](QWidget *d) {
        ui->answerMessage(MessageButton::Yes);
        d->findChild<QPushButton *>("aceptar")->click();
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlgconta1");
    ASSERT_EQ(conta("CABALB", "Albaran = 125"), "S");
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 125);
    EXPECT_EQ(dm1->alb->fieldByName("Conta").asString(), "S");

    pagostest::alaparecer([this](QWidget *d) {
        d->findChild<QDateEdit *>("vdesde")->setDate(QDate(2026, 3, 1));
        d->findChild<QDateEdit *>("vhasta")->setDate(QDate(2026, 3, 31));
        ui->answerMessage(MessageButton::Yes);
        ui->answerMessage(MessageButton::Ok);
        d->findChild<QPushButton *>("aceptar")->click();
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlganulconta");
    ASSERT_EQ(conta("CABALB", "Albaran = 125"), "N");
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 125);
    EXPECT_EQ(dm1->alb->fieldByName("Conta").asString(), "N");
}

// A company of some size with every kind of line the link writes: four
// series, the three VAT bases, exempt bases, withholdings, surcharges,
// partners with their own account, long and accented names, partners that
// no longer exist, documents already posted, without a flag or a date, and
// dates beyond the period. Deterministic, so that the files it gives are
// always the same bytes.
void sembrarempresa(engine::Database &db)
{
    quint32 semilla = 12345;
    auto azar = [&semilla](quint32 n) {
        semilla = semilla * 1103515245u + 12345u;
        return (semilla >> 8) % n;
    };
    auto importe = [&azar](quint32 maximo) { return double(azar(maximo * 100)) / 100; };
    auto fecha = [&azar] { return QDate(2026, 1, 1).addDays(int(azar(400))); };
    auto marca = [](int i) { return QString(i % 13 == 0 ? "S" : (i % 17 == 0 ? "" : "N")); };
    const QString largo = QString::fromUtf8("ÑÚÑEZ DE LA PEÑA Y CASTAÑÁR, JOSÉ MARÍA AGUSTÍN");
    auto nombre = [&largo](int n) {
        return n % 11 == 0 ? largo.left(40 + n % 10) : QString::fromUtf8("INQUILINO Nº %1").arg(n);
    };
    engine::Transaction t(db);
    for (int n = 3; n <= 300; ++n)
        db.execute("INSERT INTO Clientes (Codigo, Nombre, CIF, DOMICILIO, POBLACION, PROVINCIA, CPOSTAL, "
                   "CONTABLE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {n, nombre(n), QString("X%1").arg(n, 7, 10, QChar('0')), QString("C/ LARGA %1").arg(n),
                    QString::fromUtf8("VILLANUEVA DE LA CAÑADA DEL RÍO %1").arg(n), "MADRID", "28691",
                    n % 7 == 0 ? QString("4309%1").arg(n, 5, 10, QChar('0')) : QString()});
    for (int n = 4; n <= 40; ++n)
        db.execute("INSERT INTO proveedo (CODIGO, NOMBRE, CIF, POBLACION, CONTABLE) VALUES (?, ?, ?, ?, ?)",
                   {n, QString("PROVEEDOR %1 SERVICIOS INTEGRALES").arg(n), QString("B%1").arg(n),
                    "ALICANTE", n % 9 == 0 ? QString("41000%1").arg(n, 4, 10, QChar('0')) : QString()});
    for (int i = 1; i <= 800; ++i) {
        const int cliente = 1 + int(azar(310));   // above 300: gone
        const double base1 = importe(2000);
        const double birpf = i % 4 == 0 ? base1 : 0;
        db.execute("INSERT INTO CABALB (Serie, Albaran, Fecha, Cliente, Nombre, Base0, Base1, Base2, Base3, "
                   "Iva1, Iva2, Iva3, Birpf, Re1, Conta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {QString("ABCD"[i % 4]), 1000 + i, i % 97 == 0 ? QVariant() : QVariant(fecha()), cliente,
                    nombre(cliente), i % 3 == 0 ? importe(300) : 0.0, base1, i % 5 == 0 ? importe(500) : 0.0,
                    i % 9 == 0 ? importe(100) : 0.0, i % 23 == 0 ? 0.0 : 21.0, 10.0, 4.0, birpf,
                    birpf != 0 ? (i % 8 == 0 ? 19.0 : 15.0) : 0.0, marca(i)});
    }
    for (int i = 1; i <= 250; ++i) {
        const int proveedor = 1 + int(azar(45));   // above 40: gone
        double bases[3] = {importe(1500), i % 3 == 0 ? importe(400) : 0.0, i % 5 == 0 ? importe(200) : 0.0};
        const double tipos[3] = {21, 10, 4};
        const double recargos[3] = {5.2, 1.4, 0.5};
        QVariantList valores = {2000 + i, proveedor, QString("PROVEEDOR %1 SERVICIOS INTEGRALES").arg(proveedor),
                                i % 6 == 0 ? QString("  F-%1").arg(i) : QString("FRA-2026/%1-ALQ").arg(i, 5, 10, QChar('0')),
                                fecha(), fecha(), i % 2 == 0 ? QString("6220%1").arg(i % 50, 5, 10, QChar('0')) : QString()};
        for (int k = 0; k < 3; ++k) {
            const bool recargo = (k == 0 && i % 4 == 0) || (k == 1 && i % 6 == 0);
            valores << bases[k] << tipos[k] << redondea(2, bases[k] * tipos[k] / 100) << recargos[k]
                    << (recargo ? redondea(2, bases[k] * recargos[k] / 100) : 0.0);
        }
        valores << (i % 3 == 0 ? importe(80) : 0.0) << (i % 5 == 0 ? 15.0 : 0.0) << marca(i);
        db.execute("INSERT INTO FRAPROV (Orden, PROVEEDOR, Nompro, FACTURA, Fecha, Fechafra, Contable, "
                   "Base1, Iva1, Cuotai1, Re1, Cuotar1, Base2, Iva2, Cuotai2, Re2, Cuotar2, "
                   "Base3, Iva3, Cuotai3, Re3, Cuotar3, Baseexe, Retencion, Conta) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   valores);
    }
    for (int i = 1; i <= 300; ++i)
        db.execute("INSERT INTO cobros (Clave, Cliente, Serie, Factura, Fecha, Importe, Contable, Conta) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {1000 + i, 1 + int(azar(310)), QString("ABCD"[i % 4]), 1000 + i, fecha(), importe(900),
                    i % 3 == 0 ? QString("572000001") : QString(), marca(i)});
    for (int i = 1; i <= 150; ++i)
        db.execute("INSERT INTO cobrosp (Clave, Proveedor, Factura, Concepto, Fecha, Importe, Contable, Conta) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {1000 + i, 1 + int(azar(45)), QString("FRA-2026/%1-ALQ").arg(i, 5, 10, QChar('0')),
                    QString::fromUtf8("FRA Nº :%1").arg(i), fecha(), importe(700),
                    i % 2 == 0 ? QString("572000002") : QString(), marca(i)});
    t.commit();
}

// A file's bytes, leaving out the day of the last update its header carries.
QByteArray huella(const QString &fichero)
{
    QByteArray bytes = testsupport::readFile(fichero);
    if (bytes.size() > 4)
        bytes[1] = bytes[2] = bytes[3] = 0;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

TEST_F(EnlaceTest, FicherosDeUnaEmpresaGrandeSiempreLosMismosBytes)
{
    sembrarempresa(db());
    dm1->cli->refresh();
    dm1->pro->refresh();
    // The posted marks of every document, by key.
    auto marcas = [this] {
        QByteArray todas;
        for (const char *sql : {"SELECT Serie || Albaran || Conta FROM CABALB ORDER BY Serie, Albaran",
                                "SELECT Orden || Conta FROM FRAPROV ORDER BY Orden",
                                "SELECT Clave || Conta FROM cobros ORDER BY Clave",
                                "SELECT Clave || Conta FROM cobrosp ORDER BY Clave"}) {
            engine::Query q;
            q.setDatabaseName(aliasempresa);
            q.setSql(QString::fromLatin1(sql));
            q.open();
            for (q.first(); !q.eof(); q.next())
                todas += q.fields().front()->asString().toUtf8() + ';';
        }
        return QCryptographicHash::hash(todas, QCryptographicHash::Md5).toHex();
    };
    struct Paso {
        QString serie;
        bool fechadocumento;
        QDate hasta;
        const char *diario, *subctas, *marcas;
    };
    const Paso pasos[] = {
        {"B", true, QDate(2026, 6, 30), "bafb74e05abdaeffdd2eed5513a85bdd", "4c9be0821e5523dfa265be71f2f7459a",
         "d7fa5786a3cb8f00f32526fa9ebc72d0"},
        {"", false, QDate(2026, 12, 31), "354f08c6a7768ce9a73121da7063f9ba", "5c85d8da652de026c5a82514e50851ea",
         "86790f1e383945c02a3561648c526ec8"},
    };
    int n = 0;
    for (const Paso &p : pasos) {
        ++n;
        OpcionesEnlace o = opciones();
        o.serie = p.serie;
        o.fechadocumento = p.fechadocumento;
        o.hasta = p.hasta;
        enlazarcontaplus(o);
        EXPECT_EQ(huella(path("contaplus/xdiario.dbf")), p.diario) << "run " << n;
        EXPECT_EQ(huella(path("contaplus/xsubcta.dbf")), p.subctas) << "run " << n;
        EXPECT_EQ(marcas(), p.marcas) << "run " << n;
        EXPECT_EQ(huella(path("db01/XDIARIO.DBF")), huella(path("contaplus/xdiario.dbf"))) << "run " << n;
        EXPECT_EQ(huella(path("db01/Xsubcta.DBF")), huella(path("contaplus/xsubcta.dbf"))) << "run " << n;
    }
}

// The undo window refuses a reversed range before it asks anything or
// touches a mark.
TEST_F(EnlaceTest, ElRetrocesoRechazaUnPeriodoInvertido)
{
    db().execute("UPDATE CABALB SET Conta = 'S'");
    db().execute("UPDATE cobros SET Conta = 'S'");
    bool visto = false;
    pagostest::alaparecer([&](QWidget *d) {
        visto = true;
        d->findChild<QDateEdit *>("vdesde")->setDate(QDate(2026, 3, 31));
        d->findChild<QDateEdit *>("vhasta")->setDate(QDate(2026, 3, 1));
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        d->findChild<QPushButton *>("aceptar")->click();
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().first().text, "El periodo no es válido: la fecha desde (31/03/2026) es posterior a "
                                            "la fecha hasta (01/03/2026).");
        EXPECT_TRUE(d->isVisible());
        d->findChild<QPushButton *>("cancelar")->click();
    });
    WindowOpeners::open("Tdlganulconta");
    EXPECT_TRUE(visto);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Conta <> 'S'"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros WHERE Conta <> 'S'"), 0);
}

struct CasoRetroceso {
    int n;
    OpcionesRetroceso opciones;
    QStringList esperado;   // Conta of A125, B7, A126 (posted the 2nd of April), F-88, cobro, pago
};

TEST_F(EnlaceTest, RetrocesoPorFechasYGrupos)
{
    auto marcar = [] {
        db().execute("UPDATE CABALB SET Conta = 'S' WHERE Albaran IN (125, 7)");
        db().execute("UPDATE CABALB SET Conta = '' WHERE Albaran = 126");
        db().execute("UPDATE FRAPROV SET Conta = 'S'");
        db().execute("UPDATE cobros SET Conta = 'S'");
        db().execute("UPDATE cobrosp SET Conta = 'S'");
    };
    auto estado = [this] {
        return QStringList{conta("CABALB", "Albaran = 125"), conta("CABALB", "Albaran = 7"),
                           conta("CABALB", "Albaran = 126"), conta("FRAPROV", "Orden = 1"),
                           conta("cobros", "Clave = 1"), conta("cobrosp", "Factura = 'F-88'")};
    };
    auto op = [](QDate desde, QDate hasta, bool c, bool p, bool co, bool pa) {
        OpcionesRetroceso o;
        o.desde = desde;
        o.hasta = hasta;
        o.clientes = c;
        o.proveedores = p;
        o.cobros = co;
        o.pagos = pa;
        return o;
    };
    const QDate marzo(2026, 3, 1), fin(2026, 3, 31);
    const QList<CasoRetroceso> casos = {
        {1, op(marzo, fin, true, true, true, true), {"N", "N", "", "N", "N", "N"}},
        {2, op(marzo, fin, false, true, true, true), {"S", "S", "", "N", "N", "N"}},
        {3, op(QDate(2026, 3, 10), QDate(2026, 3, 10), true, true, true, true), {"N", "S", "", "S", "S", "S"}},
        {4, op(QDate(2026, 3, 11), QDate(2026, 3, 20), true, false, false, true), {"S", "N", "", "S", "S", "N"}},
        // A range that ends before it starts is refused and takes nothing back.
        {5, op(fin, marzo, true, true, true, true), {"S", "S", "", "S", "S", "S"}},
    };
    for (const CasoRetroceso &c : casos) {
        marcar();
        if (c.opciones.desde > c.opciones.hasta) {
            try {
                retrocederconta(c.opciones);
                ADD_FAILURE() << "case " << c.n << " not refused";
            } catch (const NuvraError &e) {
                EXPECT_EQ(e.message(), "El periodo no es válido: la fecha desde (31/03/2026) es posterior a la "
                                       "fecha hasta (01/03/2026).");
            }
        } else {
            retrocederconta(c.opciones);
        }
        EXPECT_EQ(estado(), c.esperado) << "case " << c.n;
    }
    // What was taken back goes again with new entry numbers.
    marcar();
    retrocederconta(casos[0].opciones);
    EXPECT_EQ(enlazarcontaplus(opciones()).asientos, 5);
}

} // namespace

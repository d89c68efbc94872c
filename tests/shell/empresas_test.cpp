#include "carpetaprograma.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/empbrw.h"
#include "shell/empdlg.h"
#include "shell/empresas.h"
#include "shell/plantillasdefecto.h"
#include "shell/tablas.h"

#include "common/ajustes.h"
#include "common/errores.h"
#include "engine/database.h"
#include "engine/missingindexes.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

using CompaniesTest = ProgramFolderTest;

// Another program's hold on a lock file: the file opened (made when
// missing) and locked (F_RDLCK or F_WRLCK); -1 when that fails.
int sostenerbloqueo(const QString &fichero, short tipo)
{
    const int fd = ::open(QFile::encodeName(fichero).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every table a company works with, and the shared tables, are in the copy.
TEST_F(CompaniesTest, CreatingCopiesACompleteFolder)
{
    ASSERT_TRUE(testsupport::writeFile(carpetacompartida() + "/leeme.txt", "plantilla"));
    creaempresa("0001", "ALQUILERES CENTRO");

    const QString carpeta = carpetaempresa("0001");
    auto db = engine::Database::open(carpeta);
    for (const auto &schema : tablas::tablasempresa())
        EXPECT_TRUE(db->tableExists(schema.name())) << qPrintable(schema.name());
    for (const auto &schema : tablas::tablascompartidas())
        EXPECT_TRUE(db->tableExists(schema.name())) << qPrintable(schema.name());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM opciones").toInt(), tablas::titulosopciones().size());
    EXPECT_TRUE(QFile::exists(carpeta + "/XDIARIO.DBF"));
    EXPECT_TRUE(QFile::exists(carpeta + "/Xsubcta.DBF"));
    EXPECT_EQ(testsupport::readFile(carpeta + "/leeme.txt"), "plantilla");
    EXPECT_TRUE(QDir(carpetaprograma).entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(carpeta + "/.creando"));

    ASSERT_TRUE(vaaempresa("0001"));
    EXPECT_EQ(dm2->empresas->fieldByName("NOMBRE").asString(), "ALQUILERES CENTRO");
    EXPECT_EQ(dm2->empresas->fieldByName("YEAR").asInteger(), 2026);
}

TEST_F(CompaniesTest, InvalidCodesAreRefusedAndTouchNothing)
{
    const QStringList codes = {"", "/..", "..", "ABCDE", "A B", "é1", "a/b", "-1"};
    const QStringList before = QDir(carpetaprograma).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &code : codes) {
        SCOPED_TRACE(qPrintable(code));
        try {
            creaempresa(code, "X");
            ADD_FAILURE() << "created";
        } catch (const NuvraError &e) {
            EXPECT_EQ(e.message(), "Codigo no válido");
        }
    }
    EXPECT_EQ(QDir(carpetaprograma).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(dm2->empresas->isEmpty());
    EXPECT_TRUE(codigoempresavalido("a1B2"));
}

TEST_F(CompaniesTest, DuplicateCodeAndOccupiedFolderAreRefused)
{
    creaempresa("0001", "PRIMERA");
    auto db = engine::Database::open(carpetaempresa("0001"));
    db->execute("INSERT INTO Familias(Codigo, Nombre) VALUES(99, 'PROPIO')");
    db.reset();
    try {
        creaempresa("0001", "OTRA");
        ADD_FAILURE() << "duplicate created";
    } catch (const NuvraError &e) {
        EXPECT_EQ(e.message(), "Error en la tabla EMPRESAS\nCódigo ya existe");
    }
    // The first company's data is still there.
    EXPECT_EQ(engine::Database::open(carpetaempresa("0001"))
                  ->scalar("SELECT Nombre FROM Familias WHERE Codigo = 99").toString(),
              "PROPIO");

    // A folder that already holds files is never written into.
    ASSERT_TRUE(testsupport::writeFile(carpetaempresa("0002") + "/notas.txt", "mías"));
    try {
        creaempresa("0002", "SEGUNDA");
        ADD_FAILURE() << "created over an occupied folder";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().contains("ya contiene")) << qPrintable(e.message());
    }
    EXPECT_EQ(QDir(carpetaempresa("0002")).entryList(QDir::Files), QStringList{"notas.txt"});
    EXPECT_FALSE(vaaempresa("0002"));
}

// Two workstations creating the same code at the same moment: one company
// comes out whole, the other workstation is refused, and no half-built
// folder is left behind.
TEST_F(CompaniesTest, TwoWorkstationsCreatingOneCodeLeaveOneWholeCompany)
{
    creaempresa("0001", "REFERENCIA");
    auto referencia = engine::Database::open(carpetaempresa("0001"));
    const QString programa = QDir(carpetaprograma).absolutePath();
    for (int vuelta = 2; vuelta <= 9; ++vuelta) {
        const QString codigo = QStringLiteral("%1").arg(vuelta, 4, 10, QLatin1Char('0'));
        QList<QProcess *> puestos;
        for (int k = 0; k < 2; ++k) {
            auto *p = new QProcess;
            p->setProgram(QStringLiteral(EMPRESA_PEER_PATH));
            p->setArguments({programa, path("config/engine.json"), codigo, QStringLiteral("PUESTO %1").arg(k)});
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            puestos << p;
        }
        for (QProcess *p : std::as_const(puestos))
            p->start();
        QStringList respuestas;
        for (QProcess *p : std::as_const(puestos)) {
            EXPECT_TRUE(p->waitForFinished(60000));
            respuestas << QString::fromUtf8(p->readAllStandardOutput().trimmed());
            delete p;
        }
        EXPECT_EQ(respuestas.count("ok"), 1) << "round " << vuelta << ": " << qPrintable(respuestas.join(" | "));
        for (const QString &r : std::as_const(respuestas)) {
            if (r == "ok")
                continue;
            EXPECT_TRUE(r == "Error en la tabla EMPRESAS\nCódigo ya existe" || r.contains("ya contiene")
                        || r.startsWith("No se puede crear la carpeta"))
                << "round " << vuelta << ": " << qPrintable(r);
        }

        auto db = engine::Database::open(carpetaempresa(codigo));
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok") << "round " << vuelta;
        for (const auto &list : {tablas::tablascompartidas(), tablas::tablasempresa()})
            for (const engine::TableSchema &t : list) {
                ASSERT_TRUE(db->tableExists(t.name())) << "round " << vuelta << ": " << qPrintable(t.fileName());
                if (t.name().compare("PARAMS", Qt::CaseInsensitive) == 0
                    || t.name().compare("EMPRESAS", Qt::CaseInsensitive) == 0)
                    continue;
                const QString cuenta = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t.name());
                EXPECT_EQ(db->scalar(cuenta).toInt(), referencia->scalar(cuenta).toInt())
                    << "round " << vuelta << ": " << qPrintable(t.fileName());
            }
    }
    QStringList provisionales = QDir(carpetaprograma).entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden);
    EXPECT_TRUE(provisionales.isEmpty()) << qPrintable(provisionales.join(", "));
}

// A workstation killed at any moment of a creation: the next creation of
// that code either finds the company whole and registered, or makes it;
// nothing half-made stands in its way or is left behind.
TEST_F(CompaniesTest, ACreationKilledAtAnyMomentLeavesNothingHalfMade)
{
    const QString programa = QDir(carpetaprograma).absolutePath();
    const int esperas[] = {0, 2, 5, 10, 20, 40, 60, 80, 120, 160, 220, 300};
    int vuelta = 10;
    for (const int espera : esperas) {
        const QString codigo = QString::number(++vuelta);
        QProcess puesto;
        puesto.setProgram(QStringLiteral(EMPRESA_PEER_PATH));
        puesto.setArguments({programa, path("config/engine.json"), codigo, QStringLiteral("MUERE")});
        puesto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        puesto.start();
        ASSERT_TRUE(puesto.waitForStarted());
        QThread::msleep(espera);
        ::kill(pid_t(puesto.processId()), SIGKILL);
        puesto.waitForFinished();

        bool registrada = false;
        try {
            creaempresa(codigo, "SIGUE");
        } catch (const NuvraError &e) {
            EXPECT_EQ(e.message(), "Error en la tabla EMPRESAS\nCódigo ya existe") << "wait " << espera;
            registrada = true;
        }
        ASSERT_TRUE(vaaempresa(codigo)) << "wait " << espera;
        EXPECT_EQ(dm2->empresas->fieldByName("NOMBRE").asString(), registrada ? "MUERE" : "SIGUE");
        auto db = engine::Database::open(carpetaempresa(codigo));
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok") << "wait " << espera;
        for (const engine::TableSchema &t : tablas::tablasempresa())
            EXPECT_TRUE(db->tableExists(t.name())) << "wait " << espera << ": " << qPrintable(t.fileName());
        if (!registrada) {
            EXPECT_FALSE(QFile::exists(carpetaempresa(codigo) + "/.creando")) << "wait " << espera;
        }
        const QStringList provisionales = QDir(carpetaprograma).entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(provisionales.isEmpty()) << "wait " << espera << ": " << qPrintable(provisionales.join(", "));
    }
}

// Staging folders of creations that died before their lock took its name:
// one left empty, one whose lock file nobody holds. The next creation
// removes both; one whose lock a creation still holds stays until it lets go.
TEST_F(CompaniesTest, StagingFoldersOfCreationsThatDiedBeforeTheirLockGo)
{
    const QDir programa(carpetaprograma);
    const QString vacia = programa.filePath("db0021.nueva.vacia");
    const QString suelta = programa.filePath("db0021.nueva.suelta");
    const QString viva = programa.filePath("db0021.nueva.viva");
    for (const QString &c : {vacia, suelta, viva})
        ASSERT_TRUE(QDir().mkpath(c));
    ASSERT_TRUE(testsupport::writeFile(suelta + "/.uso-abc", ""));
    const int sostenido = sostenerbloqueo(viva + "/.uso-def", F_WRLCK);
    ASSERT_GE(sostenido, 0);

    creaempresa("0021", "PRIMERA");
    EXPECT_FALSE(QFileInfo::exists(vacia));
    EXPECT_FALSE(QFileInfo::exists(suelta));
    EXPECT_TRUE(QFileInfo::exists(viva + "/.uso-def"));

    ::close(sostenido);
    creaempresa("0022", "SEGUNDA");
    EXPECT_TRUE(programa.entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(vaaempresa("0021"));
    EXPECT_TRUE(vaaempresa("0022"));
}

// The dialog driven as a user does: the code field, then OK.
TEST_F(CompaniesTest, DialogCreatesOnOkAndKeepsItselfOpenOnABadCode)
{
    creaempresa("0001", "PRIMERA");
    dm2->empresas->append();
    Tdlgemp dialogo;
    dialogo.show();
    // Leaving a field is checked on focus changes, which only an active
    // window gets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialogo));

    // A duplicate: the message, the dialog stays open on the code.
    dialogo.DBEdit1->setFocus();
    QTest::keyClicks(dialogo.DBEdit1, "0001");
    dialogo.DBEdit2->setFocus();
    QTest::keyClicks(dialogo.DBEdit2, "segunda");
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(dialogo.aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_EQ(ui->messages().value(0), "Nuvra Dorozura: Error en la tabla EMPRESAS\nCódigo ya existe");
    EXPECT_EQ(dm2->empresas->state(), engine::DatasetState::Insert);

    // Leaving the code field with an invalid code.
    ui->clearShown();
    dialogo.DBEdit1->setFocus();
    dialogo.DBEdit1->selectAll();
    QTest::keyClicks(dialogo.DBEdit1, "../x");
    ui->answerMessage(MessageButton::Ok);
    dialogo.DBEdit2->setFocus();
    EXPECT_EQ(ui->messages().value(0), "Nuvra Dorozura: Codigo no válido");
    EXPECT_EQ(QApplication::focusWidget(), dialogo.DBEdit1);

    dialogo.DBEdit1->selectAll();
    QTest::keyClicks(dialogo.DBEdit1, "0002");
    QTest::mouseClick(dialogo.aceptar, Qt::LeftButton);
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(dialogo.result(), QDialog::Accepted);
    ASSERT_TRUE(vaaempresa("0002"));
    EXPECT_EQ(dm2->empresas->fieldByName("NOMBRE").asString(), "SEGUNDA");
    // Registered: no longer marked as being made, and nothing of its making left.
    EXPECT_FALSE(QFile::exists(carpetaempresa("0002") + "/.creando"));
    EXPECT_TRUE(QDir(carpetaprograma).entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // The new company's parameters: its name, the counters at 1 (the first
    // tenant is proposed code 1), the usual rates and decimals.
    auto db = engine::Database::open(carpetaempresa("0002"));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM PARAMS").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT NOMBRE FROM PARAMS").toString(), "SEGUNDA");
    for (const char *contador : {"CLIENTE", "FACTURAA", "FACTURAB", "FACTURAC", "FACTURAD"})
        EXPECT_EQ(db->scalar(QString("SELECT %1 FROM PARAMS").arg(contador)).toInt(), 1) << contador;
    EXPECT_EQ(db->scalar("SELECT Ivav FROM PARAMS").toInt(), 21);
    EXPECT_EQ(db->scalar("SELECT Decimalest FROM PARAMS").toInt(), 2);
    EXPECT_EQ(db->scalar("SELECT Ivasa || Ivasc FROM PARAMS").toString(), "SN");
}

// A new company can bill at once: it has the shared folder's reference rows
// and accounting settings, so the settings window opens on a row, and its
// supplier invoices propose no equivalence surcharge.
TEST_F(CompaniesTest, ANewCompanyStartsReadyToBill)
{
    creaempresa("0001", "PRIMERA");
    auto compartida = engine::Database::open(carpetacompartida());
    auto db = engine::Database::open(carpetaempresa("0001"));
    int n = 0;
    for (const char *tabla : {"fpago", "Familias", "conceptosgi", "cuentas", "contable"}) {
        ++n;
        const QString cuenta = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(tabla);
        EXPECT_GT(db->scalar(cuenta).toInt(), 0) << "case " << n << " " << tabla;
        EXPECT_EQ(db->scalar(cuenta).toInt(), compartida->scalar(cuenta).toInt()) << "case " << n << " " << tabla;
    }
    EXPECT_EQ(db->scalar("SELECT CAJA FROM contable").toString(),
              compartida->scalar("SELECT CAJA FROM contable").toString());
    EXPECT_EQ(db->scalar("SELECT Re1 + Re2 + Re3 FROM PARAMS").toDouble(), 0.0);
    EXPECT_EQ(db->scalar("SELECT printf('%g/%g/%g/%g', IVAN, IVAR, IVAS, Irpf) FROM PARAMS").toString(),
              "21/10/4/19");

    ASSERT_TRUE(vaaempresa("0001"));
    ASSERT_TRUE(seleccionaempresa());
    ASSERT_NE(dm1, nullptr);
    dm1->conta->first();
    EXPECT_FALSE(dm1->conta->isEmpty());
    EXPECT_EQ(dm1->params->fieldByName("Re1").asFloat(), 0.0);
}

// A shared folder whose accounting settings row was removed still gives a
// new company one, without accounts; the shared folder stays as it is.
TEST_F(CompaniesTest, ANewCompanyGetsItsAccountingSettingsRowWhateverTheSharedFolderHolds)
{
    auto compartida = engine::Database::open(carpetacompartida());
    compartida->execute("DELETE FROM contable");
    compartida->execute("UPDATE fpago SET Nombre = 'EFECTIVO' WHERE Codigo = 1");
    creaempresa("0001", "PRIMERA");
    auto db = engine::Database::open(carpetaempresa("0001"));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM contable").toInt(), 1);
    EXPECT_TRUE(db->scalar("SELECT CAJA FROM contable").isNull());
    EXPECT_EQ(db->scalar("SELECT Nombre FROM fpago WHERE Codigo = 1").toString(), "EFECTIVO");
    EXPECT_EQ(compartida->scalar("SELECT COUNT(*) FROM contable").toInt(), 0);
}

// A new company prints from its first day: the shipped templates are in the
// report folder, its templates table lists the invoice templates and its
// parameters name them; template rows the shared folder holds are copied
// as they are and only the empty names filled in.
TEST_F(CompaniesTest, ANewCompanyHasTheShippedTemplatesRegistered)
{
    ASSERT_FALSE(QFileInfo::exists(carpetaprograma + "report"));
    creaempresa("0001", "PRIMERA");
    for (const QString &fichero : {QString("facturaa.qr2"), QString("facturab.qr2"), QString("facturac.qr2"),
                                   QString("facturad.qr2"), QString("recibo.qr2")})
        EXPECT_TRUE(QFileInfo::exists(carpetaprograma + "report/" + fichero)) << qPrintable(fichero);
    auto db = engine::Database::open(carpetaempresa("0001"));
    EXPECT_EQ(db->scalar("SELECT group_concat(CAST(Codigo AS INTEGER) || Tipo || ' ' || Fichero, ', ') FROM "
                         "(SELECT * FROM plantillas ORDER BY Codigo)").toString(),
              "1F facturaa.qr2, 2F facturab.qr2, 3F facturac.qr2, 4F facturad.qr2");
    EXPECT_EQ(db->scalar("SELECT PfacturaA || ' ' || PfacturaB || ' ' || PfacturaC || ' ' || PfacturaD || ' ' "
                         "|| Precibo FROM PARAMS").toString(),
              "facturaa.qr2 facturab.qr2 facturac.qr2 facturad.qr2 recibo.qr2");
    // The cash account of its accounting settings, as the demo company has.
    EXPECT_EQ(db->scalar("SELECT CAJA FROM PARAMS").toString(), "570000000");

    auto compartida = engine::Database::open(carpetacompartida());
    compartida->execute("INSERT INTO plantillas(Codigo, Nombre, Tipo, Fichero) VALUES(7, 'PROPIA', 'F', 'propia.qr2')");
    compartida->execute("INSERT INTO PARAMS(NOMBRE, PfacturaA) VALUES('OFICINA', 'propia.qr2')");
    creaempresa("0002", "SEGUNDA");
    auto segunda = engine::Database::open(carpetaempresa("0002"));
    EXPECT_EQ(segunda->scalar("SELECT group_concat(CAST(Codigo AS INTEGER) || ' ' || Fichero) FROM plantillas")
                  .toString(),
              "7 propia.qr2");
    EXPECT_EQ(segunda->scalar("SELECT PfacturaA || ' ' || PfacturaB || ' ' || Precibo FROM PARAMS").toString(),
              "propia.qr2 facturab.qr2 recibo.qr2");
}

// A report folder that cannot be written and lacks the shipped templates:
// the company is not created, and nothing of it is left.
TEST_F(CompaniesTest, AReportFolderThatCannotTakeTheTemplatesRefusesTheCreation)
{
    ASSERT_TRUE(testsupport::writeFile(carpetaprograma + "report", "no es una carpeta"));
    try {
        creaempresa("0001", "PRIMERA");
        ADD_FAILURE() << "created without templates";
    } catch (const NuvraError &e) {
        EXPECT_TRUE(e.message().startsWith("No se puede grabar el informe")) << qPrintable(e.message());
    }
    EXPECT_FALSE(QFileInfo::exists(carpetaempresa("0001")));
    EXPECT_FALSE(vaaempresa("0001"));
    EXPECT_TRUE(QDir(carpetaprograma).entryList({"*.nueva*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // With the folder back, the same code is created.
    ASSERT_TRUE(QFile::remove(carpetaprograma + "report"));
    creaempresa("0001", "PRIMERA");
    EXPECT_EQ(engine::Database::open(carpetaempresa("0001"))->scalar("SELECT COUNT(*) FROM plantillas").toInt(), 4);
}

// A company made by an earlier version, without any template registered,
// gets the shipped ones as it is opened (names already set kept); one that
// has templates of its own keeps its rows and names as they are.
TEST_F(CompaniesTest, OpeningACompanyWithoutTemplatesRegistersTheShippedOnes)
{
    creaempresa("0001", "ANTIGUA");
    creaempresa("0002", "PROPIA");
    {
        auto antigua = engine::Database::open(carpetaempresa("0001"));
        antigua->execute("DELETE FROM plantillas");
        antigua->execute("UPDATE PARAMS SET PfacturaA = NULL, PfacturaB = 'mia.qr2', PfacturaC = '', "
                         "PfacturaD = NULL, Precibo = NULL");
        auto propia = engine::Database::open(carpetaempresa("0002"));
        propia->execute("DELETE FROM plantillas");
        propia->execute("INSERT INTO plantillas(Codigo, Nombre, Tipo, Fichero) VALUES(9, 'MIA', 'F', 'mia.qr2')");
        propia->execute("UPDATE PARAMS SET PfacturaA = 'mia.qr2', PfacturaB = NULL, Precibo = NULL");
    }

    ASSERT_TRUE(vaaempresa("0001"));
    ASSERT_TRUE(seleccionaempresa());
    ASSERT_NE(dm1, nullptr);
    EXPECT_EQ(dm1->plantillas->recordCount(), 4);
    auto antigua = engine::Database::open(carpetaempresa("0001"));
    EXPECT_EQ(antigua->scalar("SELECT PfacturaA || ' ' || PfacturaB || ' ' || PfacturaC || ' ' || PfacturaD "
                              "|| ' ' || Precibo FROM PARAMS").toString(),
              "facturaa.qr2 mia.qr2 facturac.qr2 facturad.qr2 recibo.qr2");

    ASSERT_TRUE(vaaempresa("0002"));
    ASSERT_TRUE(seleccionaempresa());
    auto propia = engine::Database::open(carpetaempresa("0002"));
    EXPECT_EQ(propia->scalar("SELECT group_concat(CAST(Codigo AS INTEGER) || ' ' || Fichero) FROM plantillas")
                  .toString(),
              "9 mia.qr2");
    EXPECT_EQ(propia->scalar("SELECT PfacturaA || ' ' || IFNULL(PfacturaB, '-') || ' ' || IFNULL(Precibo, '-') "
                             "FROM PARAMS").toString(),
              "mia.qr2 - -");

    // Opened again, the first company is only read: its rows stay as they are.
    antigua->execute("UPDATE plantillas SET Nombre = 'CAMBIADA' WHERE Codigo = 1");
    ASSERT_TRUE(vaaempresa("0001"));
    ASSERT_TRUE(seleccionaempresa());
    EXPECT_EQ(antigua->scalar("SELECT COUNT(*) FROM plantillas").toInt(), 4);
    EXPECT_EQ(antigua->scalar("SELECT Nombre FROM plantillas WHERE Codigo = 1").toString(), "CAMBIADA");
}

TEST_F(CompaniesTest, SelectingPointsTheAliasCreatesTdm1AndStoresTheCompany)
{
    creaempresa("0001", "PRIMERA");
    creaempresa("0002", "SEGUNDA");
    ASSERT_TRUE(vaaempresa("0002"));
    seleccionaempresa();
    ASSERT_FALSE(terminado());
    ASSERT_NE(dm1, nullptr);
    EXPECT_EQ(engine::Session::instance().aliasPath(aliasempresa), carpetaempresa("0002"));
    EXPECT_EQ(leeempresatrabajo(carpetaprograma), "0002");
    EXPECT_TRUE(empresaenuso(carpetaempresa("0002")));
    EXPECT_FALSE(empresaenuso(carpetaempresa("0001")));

    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    EXPECT_EQ(engine::Session::instance().aliasPath(aliasempresa), carpetaempresa("0001"));
    EXPECT_FALSE(empresaenuso(carpetaempresa("0002")));
}

// A folder made before an index was declared gets it when the company is
// opened, rows and all: the supplier invoices' "provfac" and the cash book's
// day order.
TEST_F(CompaniesTest, OpeningAnOlderFolderAddsTheIndexesDeclaredSince)
{
    creaempresa("0001", "PRIMERA");
    {
        auto db = engine::Database::open(carpetaempresa("0001"));
        for (const auto &[tabla, indice] : QList<QPair<QString, QString>>{{"FRAPROV", "provfac"}, {"caixa", "fecha"}}) {
            QJsonObject raiz = QJsonDocument::fromJson(tablas::esquema(tabla).toJson()).object();
            QJsonArray indices;
            for (const QJsonValue &i : raiz["indexes"].toArray())
                if (i.toObject()["name"].toString() != indice)
                    indices.append(i);
            raiz["indexes"] = indices;
            db->dropTable(tabla);
            db->createTable(engine::TableSchema::fromJson(QJsonDocument(raiz).toJson()));
            ASSERT_FALSE(db->schema(tabla).findIndex(indice));
        }
        db->execute("INSERT INTO FRAPROV(PROVEEDOR, FACTURA, Orden) VALUES(2, 'B-7', 1), (1, 'Z-1', 2)");
    }
    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    ASSERT_NE(dm1, nullptr);
    auto db = engine::Database::open(carpetaempresa("0001"));
    EXPECT_TRUE(db->schema("FRAPROV").findIndex("provfac"));
    EXPECT_TRUE(db->schema("caixa").findIndex("fecha"));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                         "('FRAPROV$provfac', 'caixa$fecha')").toInt(), 2);
    engine::Table fpro;
    fpro.setDatabaseName(carpetaempresa("0001"));
    fpro.setTableName("FRAPROV.DB");
    fpro.open();
    fpro.setIndexName("provfac");
    fpro.first();
    EXPECT_EQ(fpro.fieldByName("FACTURA").asString(), "Z-1");
    // Opened again: nothing more to add.
    EXPECT_TRUE(tablas::completaindices(*db).isEmpty());
}

// A folder made before row ids were kept from going to another row gets
// the marks when the company is opened: a row added after the last one was
// deleted takes a new id.
TEST_F(CompaniesTest, OpeningAnOlderFolderKeepsFreedRowIdsFromNewRows)
{
    creaempresa("0001", "PRIMERA");
    {
        auto db = engine::Database::open(carpetaempresa("0001"));
        const QStringList disparadores =
            db->scalar("SELECT group_concat(name, '|') FROM sqlite_master WHERE type = 'trigger' "
                       "AND (name LIKE '%$freed' OR name LIKE '%$newid')")
                .toString()
                .split('|', Qt::SkipEmptyParts);
        ASSERT_FALSE(disparadores.isEmpty());
        for (const QString &d : std::as_const(disparadores))
            db->execute(QStringLiteral("DROP TRIGGER \"%1\"").arg(d));
        db->execute("DROP TABLE _nuvra_rowids");
        db->execute("INSERT INTO FRAPROV(PROVEEDOR, FACTURA, Orden) VALUES(1, 'A-1', 1), (1, 'A-2', 2)");
    }
    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    ASSERT_NE(dm1, nullptr);
    auto db = engine::Database::open(carpetaempresa("0001"));
    const qint64 usado = db->scalar("SELECT max(rowid) FROM FRAPROV").toLongLong();
    db->execute("DELETE FROM FRAPROV WHERE FACTURA = 'A-2'");
    db->execute("INSERT INTO FRAPROV(PROVEEDOR, FACTURA, Orden) VALUES(1, 'A-3', 3)");
    EXPECT_GT(db->scalar("SELECT rowid FROM FRAPROV WHERE FACTURA = 'A-3'").toLongLong(), usado);
    // Opened again: nothing more to add.
    EXPECT_TRUE(engine::addRowIdMarks(*db).isEmpty());
}

TEST_F(CompaniesTest, AFolderLackingATableEndsTheProgramWithTheEngineMessage)
{
    creaempresa("0001", "PRIMERA");
    engine::Database::open(carpetaempresa("0001"))->dropTable("Clientes");
    ASSERT_TRUE(vaaempresa("0001"));
    ui->answerMessage(MessageButton::Ok);
    seleccionaempresa();
    EXPECT_TRUE(terminado());
    EXPECT_EQ(dm1, nullptr);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_TRUE(ui->shown().at(0).text.contains("Clientes", Qt::CaseInsensitive))
        << qPrintable(ui->shown().at(0).text);
    EXPECT_NE(ui->shown().at(0).text, "Fallo de excepción general");
}

// A damaged company database (garbage, or cut short) does not end the
// program: the message names the company and the file in Spanish, the file is
// left as it was, and the company browse stays open for another choice.
TEST_F(CompaniesTest, ADamagedCompanyDatabaseSendsTheUserBackToSelection)
{
    creaempresa("0001", "PRIMERA");
    creaempresa("0002", "SEGUNDA");
    const QString fichero = carpetaempresa("0001") + "/" + engine::Database::databaseFileName();
    const QByteArray sana = testsupport::readFile(fichero);
    ASSERT_GT(sana.size(), 4096);
    struct Caso { const char *que; QByteArray contenido; };
    const Caso casos[] = {
        {"basura", QByteArray(8192, 'x')},
        {"cortado", sana.left(sana.size() / 2)},
        {"cabecera rota", QByteArray("SQLite format 3") + QByteArray(sana.size(), '\x7f')},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.que);
        ASSERT_TRUE(testsupport::writeFile(fichero, c.contenido));
        ASSERT_TRUE(vaaempresa("0001"));
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        EXPECT_FALSE(seleccionaempresa());
        EXPECT_FALSE(terminado());
        EXPECT_EQ(dm1, nullptr);
        EXPECT_FALSE(empresaenuso(carpetaempresa("0001")));
        ASSERT_EQ(ui->shown().size(), 1);
        const QString texto = ui->shown().at(0).text;
        EXPECT_TRUE(texto.contains("0001") && texto.contains("PRIMERA") && texto.contains(fichero)
                    && texto.contains("dañada"))
            << qPrintable(texto);
        EXPECT_EQ(testsupport::readFile(fichero), c.contenido);
    }

    // Through the company browse: it stays open, and another company opens.
    Tbrwemp ventana;
    ventana.show();
    ASSERT_TRUE(vaaempresa("0001"));
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(ventana.findChild<QToolButton *>("seleccionar"), Qt::LeftButton);
    EXPECT_TRUE(ventana.isVisible());
    ASSERT_TRUE(vaaempresa("0002"));
    QTest::mouseClick(ventana.findChild<QToolButton *>("seleccionar"), Qt::LeftButton);
    EXPECT_FALSE(ventana.isVisible());
    EXPECT_EQ(ventana.result(), QDialog::Accepted);
    EXPECT_NE(dm1, nullptr);
    EXPECT_EQ(leeempresatrabajo(carpetaprograma), "0002");
}

TEST_F(CompaniesTest, DeletingTheWorkingCompanyFreesTdm1AndItsFolder)
{
    creaempresa("0001", "PRIMERA");
    creaempresa("0002", "SEGUNDA");
    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    ASSERT_NE(dm1, nullptr);

    // Answering No to either question deletes nothing.
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::No);
    EXPECT_FALSE(borrarempresa());
    EXPECT_NE(dm1, nullptr);

    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::Yes);
    ASSERT_TRUE(vaaempresa("0001"));
    EXPECT_TRUE(borrarempresa());
    EXPECT_EQ(dm1, nullptr);
    EXPECT_FALSE(QFileInfo::exists(carpetaempresa("0001")));
    EXPECT_FALSE(vaaempresa("0001"));
    EXPECT_TRUE(QFileInfo::exists(carpetaempresa("0002")));

    // Selecting another company creates the data module again.
    ASSERT_TRUE(vaaempresa("0002"));
    seleccionaempresa();
    EXPECT_NE(dm1, nullptr);
    EXPECT_FALSE(terminado());
}

TEST_F(CompaniesTest, BothDeleteQuestionsDefaultToNo)
{
    creaempresa("0001", "PRIMERA");
    ASSERT_TRUE(vaaempresa("0001"));
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::No);
    EXPECT_FALSE(borrarempresa());
    ASSERT_EQ(ui->shown().size(), 2);
    for (const auto &pregunta : ui->shown()) {
        EXPECT_EQ(pregunta.defaultButton, MessageButton::No) << pregunta.text.toStdString();
        EXPECT_EQ(pregunta.buttons, MessageButton::Yes | MessageButton::No);
    }
    EXPECT_TRUE(QFileInfo::exists(carpetaempresa("0001")));
}

TEST_F(CompaniesTest, DeletingIsRefusedWhileAnotherProgramHasTheCompanyOpen)
{
    creaempresa("0001", "PRIMERA");
    // Another program's hold on the company: its own open lock file.
    const int other = sostenerbloqueo(carpetaempresa("0001") + "/uso.lck", F_RDLCK);
    ASSERT_GE(other, 0);

    ASSERT_TRUE(vaaempresa("0001"));
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(borrarempresa());
    EXPECT_TRUE(ui->messages().last().contains("abierta en otro programa"));
    EXPECT_TRUE(vaaempresa("0001"));
    EXPECT_TRUE(engine::Database::open(carpetaempresa("0001"))->tableExists("PARAMS"));

    ::close(other);
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(borrarempresa());
    EXPECT_FALSE(QFileInfo::exists(carpetaempresa("0001")));
}

} // namespace

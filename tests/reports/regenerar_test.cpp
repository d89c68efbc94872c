// "Reorganizar archivos": the verification and rebuild dialog opened as the
// main window opens it, on a company the test damages itself.
#include "regenerarfixture.h"

#include "capturas.h"
#include "reports/regenerar.h"
#include "reports/uerrorbrw.h"
#include "shell/arranque.h"

#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/empresas.h"
#include "shell/registroventanas.h"

#include "engine/database.h"
#include "engine/storage_p.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <cstring>
#include <iostream>

namespace {

// Chooses a table of the dialog's list as the user does.
void eligetabla(Tdlgregen *dialogo, const QString &tabla)
{
    const int i = dialogo->TableCombo->findText(tabla);
    ASSERT_GE(i, 0) << tabla.toStdString();
    dialogo->TableCombo->setCurrentIndex(i);
    emit dialogo->TableCombo->activated(i);
}

void danaclientes(const QString &carpeta)
{
    auto d = engine::Database::open(carpeta);
    engine::Transaction tr(*d);
    for (int k = 1; k <= 20; ++k)
        d->execute(QStringLiteral("INSERT INTO Clientes(Codigo, Nombre, Ingresos) VALUES(?, ?, ?)"),
                   {k, QStringLiteral("INQUILINO %1").arg(k), k * 100.0});
    d->execute(QStringLiteral("UPDATE Clientes SET Ingresos = 'mil euros' WHERE Codigo = 7"));
    tr.commit();
}

// 1,154 collections, none yet sent to the accounting package; the leaf pages
// of their table in row-id order and the page size of the file.
QList<int> llenacobros(const QString &carpeta, int &pagina)
{
    {
        auto d = engine::Database::open(carpeta);
        engine::Transaction tr(*d);
        for (int k = 1; k <= 1154; ++k)
            d->execute(QStringLiteral("INSERT INTO cobros(Clave, Cliente, Serie, Factura, Concepto, Fecha, Importe, Conta) "
                                      "VALUES(?, ?, 'A', ?, ?, ?, ?, 'N')"),
                       {k, k % 40 + 1, k, QStringLiteral("Cobro del recibo %1").arg(k), QStringLiteral("2026-03-01"), k * 2.5});
        tr.commit();
    }
    const QString fichero = carpeta + "/" + engine::Database::databaseFileName();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'cobros' AND pagetype = 'leaf' ORDER BY path", -1, &s, nullptr);
    QList<int> hojas;
    while (sqlite3_step(s) == SQLITE_ROW)
        hojas << sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
    sqlite3_step(s);
    pagina = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return hojas;
}

// The collections, and 40 bytes of 0xFF over the cell pointers of one of
// their data pages.
void danacobros(const QString &carpeta)
{
    int pagina = 0;
    const QList<int> hojas = llenacobros(carpeta, pagina);
    ASSERT_GT(hojas.size(), 5);
    QFile f(carpeta + "/" + engine::Database::databaseFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(qint64(hojas.at(3) - 1) * pagina + 8);
    f.write(QByteArray(40, '\xff'));
}

// Each row a statement gives on a database file read with SQLite alone, as
// "value|value|..." (empty for NULL).
QStringList filas(const QString &fichero, const QString &sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The order of the indexes on names, for SQLite's own check.
    engine::registerCollations(db);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList valores;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                valores << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
            out << valores.join('|');
        }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

QString ficheroempresa(const QString &carpeta)
{
    return carpeta + "/" + engine::Database::databaseFileName();
}

// The work folder's file, where VERIFY.DB and PROBLEM.DB are.
QString ficherotrabajo()
{
    return carpetaprograma + "temp/" + engine::Database::databaseFileName();
}

// Verifies the chosen table through the dialog, closing the error viewer
// when it opens; the rows of VERIFY.DB afterwards.
// Once the dialog shows: the company's folder chosen and the table picked,
// then what the test does with it.
void conlatabla(const QString &carpeta, ScriptedUiServices *ui, const QString &tabla,
                std::function<void(Tdlgregen *)> accion)
{
    alaparecer("Tdlgregen", [=](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        ui->answerFolder(carpeta);
        QTest::mouseClick(dialogo->seleccionarcarpeta, Qt::LeftButton);
        eligetabla(dialogo, tabla);
        accion(dialogo);
    });
}

QStringList verifica(Tdlgregen *dialogo, ScriptedUiServices *ui)
{
    bool visor = false;
    alaparecer("Terrorbrw", [&](QWidget *v) {
        visor = true;
        QTest::mouseClick(qobject_cast<Terrorbrw *>(v)->cerrar, Qt::LeftButton);
    });
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
    EXPECT_TRUE(visor);
    return filas(ficherotrabajo(), "SELECT ErrorMessage FROM VERIFY");
}

// The message as the user sees it, in its real box, for looking at.
void capturamensaje(const QString &mensaje, const QString &nombre)
{
    if (qEnvironmentVariableIsEmpty("NUVRA_CAPTURAS"))
        return;
    const int dospuntos = mensaje.indexOf(QStringLiteral(": "));
    QTimer::singleShot(300, [nombre] {
        if (auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            captura(caja, nombre);
            caja->accept();
        }
    });
    QtUiServices().message(mensaje.left(dospuntos), mensaje.mid(dospuntos + 2), MessageIcon::Warning, MessageButton::Ok,
                           MessageButton::Ok);
}

// A damaged data page of the collections: the rebuild keeps every row it can
// still read, names the row ids it could not, and the copy of the old file.
TEST_F(RegenerarTest, RebuildOfADamagedTableTellsWhatItSalvaged)
{
    danacobros(carpeta0001());
    conlatabla(carpeta0001(), ui, "cobros.DB", [&](Tdlgregen *dialogo) {
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        const QRegularExpression cuentas("^Atención: Tabla cobros\\.DB: (\\d+) registros leídos, (\\d+) grabados y (\\d+) "
                                         "apartados? en KEYVIOL\\.DB; PROBLEM\\.DB tiene (\\d+) filas? \\(carpeta ");
        const QRegularExpressionMatch m = cuentas.match(mensaje);
        ASSERT_TRUE(m.hasMatch()) << mensaje.toStdString();
        // What was not written is told: rows set aside in PROBLEM.DB.
        const QRegularExpressionMatch apartados = QRegularExpression("\n(\\d+) registros? no se han? grabado").match(mensaje);
        EXPECT_EQ(m.captured(1).toInt(),
                  m.captured(2).toInt() + m.captured(3).toInt() + (apartados.hasMatch() ? apartados.captured(1).toInt() : 0))
            << mensaje.toStdString();
        EXPECT_EQ(m.captured(4).toInt(), filas(ficherotrabajo(), "SELECT count(*) FROM PROBLEM").value(0).toInt());
        EXPECT_GT(m.captured(2).toInt(), 1100) << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains("No se han podido leer las filas ")) << mensaje.toStdString();
        const QString copia = mensaje.section("Copia de la tabla anterior: ", 1).trimmed();
        EXPECT_TRUE(QFile::exists(QDir::fromNativeSeparators(copia))) << copia.toStdString();
        EXPECT_FALSE(mensaje.contains("malformed") || mensaje.contains("constraint")) << mensaje.toStdString();
        capturamensaje(mensaje, "dlgregen_salvamento");
        captura(dialogo, "dlgregen_salvado");

        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        auto d = engine::Database::open(carpeta0001());
        EXPECT_EQ(d->scalar("SELECT count(*) FROM cobros").toInt(), m.captured(2).toInt());
        d.reset();
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// Damage in the collections does not stop the rebuild of the tenants: the
// other tables are copied too, and the one that lost rows is named.
TEST_F(RegenerarTest, DamageInAnotherTableDoesNotStopTheRebuild)
{
    danaclientes(carpeta0001());
    danacobros(carpeta0001());
    conlatabla(carpeta0001(), ui, "Clientes.DB", [&](Tdlgregen *dialogo) {
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        EXPECT_TRUE(mensaje.startsWith("Atención: Tabla Clientes.DB: 20 registros leídos, 20 grabados")) << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains(QRegularExpression("\nTabla cobros\\.DB: \\d+ registros leídos, \\d+ grabados y \\d+ apartados "
                                                        "en PROBLEM\\.DB\\.")))
            << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains("tablas del fichero se han copiado enteras")) << mensaje.toStdString();
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    auto d = engine::Database::open(carpeta0001());
    EXPECT_EQ(d->scalar("SELECT count(*) FROM Clientes").toInt(), 20);
    EXPECT_GT(d->scalar("SELECT count(*) FROM cobros").toInt(), 1100);
}

// A company file cut short, which the engine no longer opens: its tables are
// still listed, and the rebuild keeps what the remaining pages hold.
TEST_F(RegenerarTest, ACutCompanyFileIsListedAndRebuilt)
{
    int pagina = 0;
    const QList<int> hojas = llenacobros(carpeta0001(), pagina);
    ASSERT_GT(hojas.size(), 6);
    const QString fichero = carpeta0001() + "/" + engine::Database::databaseFileName();
    alaparecer("Tdlgregen", [&](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        {
            QFile f(fichero);
            ASSERT_TRUE(f.resize(qint64(hojas.at(hojas.size() * 2 / 3)) * pagina - pagina / 2));
        }
        ui->answerFolder(carpeta0001());
        QTest::mouseClick(dialogo->seleccionarcarpeta, Qt::LeftButton);
        eligetabla(dialogo, "cobros.DB");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        EXPECT_TRUE(mensaje.contains(QRegularExpression("^Atención: Tabla cobros\\.DB: \\d+ registros leídos")))
            << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains("hasta el final de la tabla")) << mensaje.toStdString();
        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    auto d = engine::Database::open(carpeta0001());
    EXPECT_GT(d->scalar("SELECT count(*) FROM cobros").toInt(), 500);
}

TEST_F(RegenerarTest, VerifyShowsTheErrorsAndRebuildKeepsTheRowWithoutTheBadValue)
{
    danaclientes(carpeta0001());
    bool visto = false;
    alaparecer("Tdlgregen", [&](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        visto = true;
        EXPECT_EQ(dm1, nullptr);  // no company table stays open
        EXPECT_EQ(dialogo->windowTitle(), "Verificación y Regeneración de Ficheros");
        EXPECT_EQ(dialogo->dir->text(), QDir::toNativeSeparators(carpetacompartida()));
        EXPECT_GE(dialogo->TableCombo->findText("empresas.DB", Qt::MatchFixedString), 0);
        EXPECT_FALSE(dialogo->Verificar->isEnabled());
        EXPECT_EQ(dialogo->figuras[0]->text(), "0");

        ui->answerFolder(carpeta0001());
        QTest::mouseClick(dialogo->seleccionarcarpeta, Qt::LeftButton);
        EXPECT_EQ(dialogo->dir->text(), QDir::toNativeSeparators(carpeta0001()));
        eligetabla(dialogo, "Clientes.DB");
        EXPECT_TRUE(dialogo->Verificar->isEnabled());
        EXPECT_EQ(dialogo->TableLocEdit->text(), QDir::toNativeSeparators(carpeta0001() + "/Clientes.DB"));
        EXPECT_GT(dialogo->figuras[0]->text().toInt(), 10);  // Campos
        captura(dialogo, "dlgregen_tabla");

        // Verify: level 1, its message, then the error viewer on VERIFY.DB.
        int filas = -1;
        alaparecer("Terrorbrw", [&](QWidget *v) {
            auto *errores = qobject_cast<Terrorbrw *>(v);
            filas = errores->DBGrid1->model()->rowCount();
            captura(errores, "errorbrw");
            QTest::mouseClick(errores->cerrar, Qt::LeftButton);
        });
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(filas, 1);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla tiene Errores.");
        EXPECT_EQ(ui->messages().value(0), "Error: Tabla Clientes.DB tiene errores");
        EXPECT_EQ(dialogo->PBData->value(), 100);

        // Rebuild: completed, and what was set aside is told.
        bool durante = false;
        QObject::connect(dialogo->PBRebuild, &QProgressBar::valueChanged, dialogo, [&](int v) {
            if (!durante && v > 0 && v < 100) {
                durante = true;
                captura(dialogo, "dlgregen_reconstruyendo");
            }
        });
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_TRUE(durante);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        EXPECT_TRUE(ui->messages().value(0).startsWith(
            "Atención: Tabla Clientes.DB: 20 registros leídos, 20 grabados y 0 apartados en KEYVIOL.DB; PROBLEM.DB tiene 1 fila "))
            << ui->messages().value(0).toStdString();
        EXPECT_TRUE(ui->messages().value(0).contains(
            "\n1 registro se ha grabado con algún campo vacío o corregido, o en duda (anotado en PROBLEM.DB).\n"))
            << ui->messages().value(0).toStdString();

        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        captura(dialogo, "dlgregen_final");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(visto);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    EXPECT_EQ(filas(ficheroempresa(carpeta0001()), "SELECT Nombre, quote(Ingresos) FROM Clientes WHERE Codigo = 7"),
              QStringList{"INQUILINO 7|NULL"});
    EXPECT_EQ(filas(ficherotrabajo(), "SELECT Tabla, Fila, Problema FROM PROBLEM"),
              QStringList{"Clientes.DB|7|Fila grabada incompleta: el campo Ingresos guardaba un valor que no es un número válido "
                          "y queda vacío"});
}

// One row lost (its cell given its neighbour's row id) is told in the
// singular, and its twin is in KEYVIOL.DB.
TEST_F(RegenerarTest, OneLostRowIsToldInTheSingular)
{
    int pagina = 0;
    const QList<int> hojas = llenacobros(carpeta0001(), pagina);
    ASSERT_GT(hojas.size(), 2);
    const QString fichero = carpeta0001() + "/" + engine::Database::databaseFileName();
    QByteArray bytes = testsupport::readFile(fichero);
    const qint64 base = qint64(hojas.at(hojas.size() / 2) - 1) * pagina;
    auto *p = reinterpret_cast<unsigned char *>(bytes.data() + base);
    ASSERT_EQ(p[0], 0x0d);
    // The row id of a cell, one byte of size and two of id (rows 128 to 16383).
    auto celda = [&](int k) { return (p[8 + 2 * k] << 8) | p[9 + 2 * k]; };
    ASSERT_LT(p[celda(5)], 0x80);
    ASSERT_EQ(p[celda(5) + 1] & 0x80, 0x80);
    const int fila = ((p[celda(5) + 1] & 0x7f) << 7) | p[celda(5) + 2];
    p[celda(6) + 1] = p[celda(5) + 1];
    p[celda(6) + 2] = p[celda(5) + 2];
    ASSERT_TRUE(testsupport::writeFile(fichero, bytes));
    conlatabla(carpeta0001(), ui, "cobros.DB", [&](Tdlgregen *dialogo) {
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        // PROBLEM.DB holds the row not read and its twin, in doubt: both are counted.
        EXPECT_TRUE(mensaje.contains(QStringLiteral("1154 registros leídos, 1153 grabados y 1 apartado en KEYVIOL.DB; "
                                                    "PROBLEM.DB tiene 2 filas ")))
            << mensaje.toStdString();
        EXPECT_EQ(filas(ficherotrabajo(), "SELECT count(*) FROM PROBLEM"), QStringList{"2"});
        EXPECT_TRUE(mensaje.contains(QStringLiteral("\nNo se ha podido leer la fila %1 (anotada en PROBLEM.DB).\n").arg(fila + 1)))
            << mensaje.toStdString();
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// A link of the company logo's chain of pages led back to the page before
// it: SQLite reads the record to its end without an error, the VAT rates,
// counters and cash account made of the logo's bytes. The verification
// names the loop and the fields that cannot be read; the rebuild keeps the
// company record with what reads whole, leaves the rest empty and names it.
TEST_F(RegenerarTest, ALoopInTheLogoChainOfTheCompanyRecordInventsNoValues)
{
    const QString fichero = ficheroempresa(carpeta0001());
    QString antes;
    {
        auto d = engine::Database::open(carpeta0001());
        QByteArray logo(20000, '\0');
        for (int i = 0; i < logo.size(); ++i)
            logo[i] = char((i * 7 + i / 251) & 0xff);
        d->execute("UPDATE PARAMS SET LOGO = ?, IVAN = 21, FACTURAA = 15, CAJA = '570000'", {logo});
        ASSERT_EQ(d->scalar("SELECT count(*) FROM PARAMS").toInt(), 1);
        antes = d->scalar("SELECT NOMBRE || '|' || ifnull(CIF, '') FROM PARAMS").toString();
    }
    int pagina = 0;
    const QList<int> cadena = cadenadesbordamiento(carpeta0001(), "PARAMS", pagina);
    ASSERT_GE(cadena.size(), 4);
    enlazahaciaatras(carpeta0001(), cadena, pagina);
    // What SQLite alone gives now is not what was stored.
    ASSERT_NE(filas(fichero, "SELECT IVAN, FACTURAA, CAJA FROM PARAMS").value(0), "21|15|570000");

    conlatabla(carpeta0001(), ui, "PARAMS.DB", [&](Tdlgregen *dialogo) {
        const QString errores = verifica(dialogo, ui).join('\n');
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla tiene Errores.");
        EXPECT_TRUE(errores.contains(QStringLiteral("la página %1 se usa dos veces").arg(cadena.at(1)))) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QRegularExpression("Fila \\d+: no se pueden leer los campos LOGO, VAL_EURO, .*IVAN, .*CAJA")))
            << errores.toStdString();

        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        EXPECT_TRUE(mensaje.startsWith("Atención: Tabla PARAMS.DB: 1 registros leídos, 1 grabados y 0 apartados en KEYVIOL.DB; "
                                       "PROBLEM.DB tiene 1 fila "))
            << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains("\n1 registro se ha grabado con algún campo vacío")) << mensaje.toStdString();

        ui->clearShown();
        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();

    // Kept with what reads whole; nothing made up.
    EXPECT_EQ(filas(fichero, "PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(filas(fichero, "SELECT NOMBRE || '|' || ifnull(CIF, '') FROM PARAMS"), QStringList{antes});
    EXPECT_EQ(filas(fichero, "SELECT quote(LOGO), quote(IVAN), quote(FACTURAA), quote(CAJA) FROM PARAMS"),
              QStringList{"NULL|NULL|NULL|NULL"});
    const QStringList problemas = filas(ficherotrabajo(), "SELECT Tabla, Problema FROM PROBLEM");
    ASSERT_EQ(problemas.size(), 1) << problemas.join('\n').toStdString();
    EXPECT_TRUE(problemas.at(0).startsWith("PARAMS.DB|Fila grabada incompleta: no se han podido leer los campos LOGO, VAL_EURO"))
        << problemas.at(0).toStdString();
    EXPECT_TRUE(problemas.at(0).contains("FACTURAA") && problemas.at(0).contains("IVAN") && problemas.at(0).contains("CAJA"))
        << problemas.at(0).toStdString();
}

// A property's notes whose chain of pages loops: SQLite's own check puts
// its first error in the row that names the database; the verification
// reports it, and the fields it cannot read, never "sin errores".
TEST_F(RegenerarTest, ALoopInAPropertyNotesChainIsReported)
{
    const QString fichero = ficheroempresa(carpeta0001());
    {
        auto d = engine::Database::open(carpeta0001());
        QString notas;
        for (int i = 0; notas.size() < 20000; ++i)
            notas += QStringLiteral("Línea %1 de las notas del inmueble. ").arg(i);
        d->execute("INSERT INTO inmuebles(Codigo, Domicilio, Notas, Refcatastral) VALUES(1, 'CALLE MAYOR 1', ?, 'RC-1')",
                   {notas});
    }
    int pagina = 0;
    const QList<int> cadena = cadenadesbordamiento(carpeta0001(), "inmuebles", pagina);
    ASSERT_GE(cadena.size(), 4);
    enlazahaciaatras(carpeta0001(), cadena, pagina);
    const QStringList sqlite = filas(fichero, "PRAGMA integrity_check(inmuebles)");
    ASSERT_EQ(sqlite.size(), 1);
    ASSERT_TRUE(sqlite.at(0).startsWith("*** in database main ***\n")) << sqlite.at(0).toStdString();

    conlatabla(carpeta0001(), ui, "inmuebles.DB", [&](Tdlgregen *dialogo) {
        const QStringList errores = verifica(dialogo, ui);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla tiene Errores.");
        const QString hoja = QRegularExpression("On tree page (\\d+)").match(sqlite.at(0)).captured(1);
        EXPECT_TRUE(errores.contains(QStringLiteral("Índice o datos dañados: página %1 de inmuebles: la página %2 se usa dos veces")
                                         .arg(hoja)
                                         .arg(cadena.at(1))))
            << errores.join('\n').toStdString() << "\n" << sqlite.at(0).toStdString();
        EXPECT_TRUE(errores.join('\n').contains("\nFila 1: no se pueden leer los campos Notas, Refcatastral, "))
            << errores.join('\n').toStdString();

        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    EXPECT_EQ(filas(fichero, "PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(filas(fichero, "SELECT CAST(Codigo AS INTEGER), Domicilio, quote(Notas), quote(Refcatastral) FROM inmuebles"),
              QStringList{"1|CALLE MAYOR 1|NULL|NULL"});
}

// A collection's cell whose record length and row id were damaged (the
// length cut short, the id another row's): no read of the table gives it
// back, but its primary index still names it. The rebuild names it, with
// what the indexes hold of it, and counts it in its warning.
TEST_F(RegenerarTest, ACollectionWhoseCellHeaderIsDamagedIsNamedWithWhatItsIndexesHold)
{
    int pagina = 0;
    const QList<int> hojas = llenacobros(carpeta0001(), pagina);
    ASSERT_GT(hojas.size(), 2);
    const QString fichero = ficheroempresa(carpeta0001());
    QByteArray bytes = testsupport::readFile(fichero);
    const qint64 base = qint64(hojas.at(hojas.size() / 2) - 1) * pagina;
    auto *p = reinterpret_cast<unsigned char *>(bytes.data() + base);
    ASSERT_EQ(p[0], 0x0d);
    auto celda = [&](int k) { return (p[8 + 2 * k] << 8) | p[9 + 2 * k]; };
    // One byte of length, two of row id (rows 128 to 16383).
    ASSERT_LT(p[celda(5)], 0x80);
    ASSERT_GT(p[celda(5)], 12);
    ASSERT_EQ(p[celda(5) + 1] & 0x80, 0x80);
    ASSERT_EQ(p[celda(6) + 1] & 0x80, 0x80);
    const int fila = ((p[celda(5) + 1] & 0x7f) << 7) | p[celda(5) + 2];
    const QString clave = filas(fichero, QStringLiteral("SELECT rowid, Clave, Fecha FROM cobros WHERE rowid = %1").arg(fila)).value(0);
    ASSERT_FALSE(clave.isEmpty());
    p[celda(5)] = 12;
    p[celda(5) + 1] = p[celda(6) + 1];
    p[celda(5) + 2] = p[celda(6) + 2];
    ASSERT_TRUE(testsupport::writeFile(fichero, bytes));

    conlatabla(carpeta0001(), ui, "cobros.DB", [&](Tdlgregen *dialogo) {
        const QStringList errores = verifica(dialogo, ui);
        EXPECT_TRUE(errores.join('\n').contains(QStringLiteral("No se puede leer la fila %1 (los índices guardan de ella Clave=%2 | ")
                                                     .arg(fila)
                                                     .arg(clave.section('|', 1, 1))))
            << errores.join('\n').toStdString();

        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        const QString mensaje = ui->messages().value(0);
        EXPECT_TRUE(mensaje.contains("1153 grabados")) << mensaje.toStdString();
        EXPECT_TRUE(mensaje.contains(QStringLiteral("\nNo se ha podido leer la fila %1 (anotada en PROBLEM.DB).\n").arg(fila)))
            << mensaje.toStdString();
        ui->clearShown();
        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();

    const QStringList problemas = filas(ficherotrabajo(), "SELECT Tabla, Fila, Problema, Datos FROM PROBLEM");
    ASSERT_EQ(problemas.size(), 1) << problemas.join('\n').toStdString();
    EXPECT_TRUE(problemas.at(0).startsWith(QStringLiteral("cobros.DB|%1|No se puede leer la fila %1|Clave=%2 | ")
                                               .arg(fila)
                                               .arg(clave.section('|', 1, 1))))
        << problemas.at(0).toStdString();
    EXPECT_TRUE(problemas.at(0).contains("Fecha=" + clave.section('|', 2, 2))) << problemas.at(0).toStdString();
    EXPECT_EQ(filas(fichero, "PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(filas(fichero, "SELECT count(*) FROM cobros"), QStringList{"1153"});
}

// Damage to a company's tables of every kind a table of cases holds, each
// done to the file's bytes: the rebuild keeps every row SQLite's own
// .recover gives back whole (when a SQLite shell here can run it) and every
// row the damage left whole, invents no value (a value it could not read is
// empty and named in PROBLEM.DB), gives every reason in words, and counts
// PROBLEM.DB as it is.
enum class Dano {
    HijoDerechoEnCadena,  // the root's right-most child pointer led to an overflow page of a row on another leaf
    PrimerHijoEnCadena,   // the root's first child pointer led to an overflow page of a row on another leaf
    FfSobreConta,         // 40 bytes of 0xFF from a collection's Conta on, into the cell beside it
    PrecioEnBytes,        // an invoice line's price kept as 8 bytes: its serial type made one of bytes
    FfSobrePunteros,      // 40 bytes of 0xFF over the cell pointers of a collections' leaf
};

struct CasoDano {
    const char *nombre;
    const char *tabla;
    Dano dano;
    qint64 fila;   // the row the damage is done through
};

// What a SQLite shell's .recover gives back of a table, by row id, each
// value quoted.
struct Recuperado {
    enum { SinInterprete, SinRecover, Hecho } estado = SinInterprete;
    QMap<qint64, QString> filas;
};

// A company whose trees have several levels: 250 tenants and 250 properties,
// those from 150 on with notes that go on in overflow pages; 330 invoice
// lines; 1,154 collections.
void llenaempresa(const QString &carpeta)
{
    {
        auto d = engine::Database::open(carpeta);
        engine::Transaction tr(*d);
        for (int k = 1; k <= 250; ++k) {
            QString notas;
            for (int i = 0; k >= 150 && notas.size() < 4500 + 37 * (k % 50); ++i)
                notas += QStringLiteral("Línea %1 de las notas de la ficha %2. ").arg(i).arg(k);
            const QVariant nota = notas.isEmpty() ? QVariant() : QVariant(notas);
            d->execute("INSERT INTO Clientes(Codigo, Nombre, DOMICILIO, NOTAS, Fecha_alta, Fpago) VALUES(?, ?, ?, ?, ?, 1)",
                       {k, QStringLiteral("INQUILINO %1").arg(k), QStringLiteral("CALLE MAYOR %1").arg(k), nota,
                        QStringLiteral("2024-01-01")});
            d->execute("INSERT INTO inmuebles(Codigo, Domicilio, Inquilino, Notas, Refcatastral) VALUES(?, ?, ?, ?, ?)",
                       {k, QStringLiteral("AVENIDA DEL PUERTO %1").arg(k), k, nota, QStringLiteral("RC-%1").arg(k)});
        }
        for (int k = 1; k <= 330; ++k)
            d->execute("INSERT INTO LINALB(Serie, Albaran, Numlin, Concepto, Cantidad, Precio, Iva) "
                       "VALUES('A', ?, ?, ?, 1, ?, 21)",
                       {(k - 1) / 3 + 1, (k - 1) % 3 + 1, QStringLiteral("Alquiler del mes %1").arg(k), k * 10.25 + 0.13});
        tr.commit();
    }
    int pagina = 0;
    llenacobros(carpeta, pagina);
}

// The stored columns of a table, in their order.
QStringList columnas(const QString &fichero, const QString &tabla)
{
    return filas(fichero, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(tabla));
}

// The rows of a table of a file by row id, each value quoted.
QMap<qint64, QString> filasporid(const QString &fichero, const QString &tabla, const QStringList &cols)
{
    QStringList quoted;
    for (const QString &c : cols)
        quoted << QStringLiteral("quote(\"%1\")").arg(c);
    QMap<qint64, QString> out;
    for (const QString &f : filas(fichero, QStringLiteral("SELECT rowid, %1 FROM \"%2\"").arg(quoted.join(", "), tabla)))
        out.insert(f.section('|', 0, 0).toLongLong(), f.section('|', 1));
    return out;
}

// What .recover of the SQLite shell (NUVRA_SQLITE3, or sqlite3 on the path)
// gives back of a table of a file: its script played into a new file.
Recuperado recupera(const QString &fichero, const QString &tabla, const QStringList &cols, const QString &trabajo)
{
    Recuperado r;
    QProcess shell;
    shell.start(qEnvironmentVariable("NUVRA_SQLITE3", QStringLiteral("sqlite3")), {fichero, QStringLiteral(".recover")});
    if (!shell.waitForStarted(10000))
        return r;
    shell.closeWriteChannel();
    if (!shell.waitForFinished(120000))
        shell.kill();
    const QByteArray script = shell.readAllStandardOutput();
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0 || !script.contains("COMMIT;")) {
        r.estado = Recuperado::SinRecover;
        return r;
    }
    const QString destino = trabajo + "/recover.db";
    QFile::remove(destino);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(destino).constData(), &db);
    engine::registerCollations(db);
    // Statement by statement: what the new file refuses is passed over, as
    // the shell passes it over.
    for (const char *sql = script.constData(); sql && *sql;) {
        sqlite3_stmt *s = nullptr;
        const char *resto = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, &resto) != SQLITE_OK) {
            const char *fin = std::strchr(sql, ';');
            sql = fin ? fin + 1 : nullptr;
            continue;
        }
        if (s)
            sqlite3_step(s);
        sqlite3_finalize(s);
        sql = resto;
    }
    sqlite3_close(db);
    r.estado = Recuperado::Hecho;
    r.filas = filasporid(destino, tabla, cols);
    return r;
}

class RegenerarDanoTest : public RegenerarTest, public ::testing::WithParamInterface<CasoDano> {};

TEST_P(RegenerarDanoTest, KeepsWhatCanBeReadAndInventsNothing)
{
    const CasoDano caso = GetParam();
    const QString tabla = engine::tableSqlName(QString::fromLatin1(caso.tabla));
    llenaempresa(carpeta0001());
    const QString fichero = ficheroempresa(carpeta0001());
    const QStringList cols = columnas(fichero, tabla);
    const QMap<qint64, QString> antes = filasporid(fichero, tabla, cols);
    ASSERT_TRUE(antes.contains(caso.fila));
    const int pagina = tamanopagina(carpeta0001());
    const std::optional<Celda> celda = localizafila(carpeta0001(), tabla, caso.fila);
    ASSERT_TRUE(celda);
    QByteArray bytes = testsupport::readFile(fichero);
    auto en = [&](int numero, int desplazamiento) {
        return reinterpret_cast<unsigned char *>(bytes.data()) + qint64(numero - 1) * pagina + desplazamiento;
    };
    auto numeroen = [](unsigned char *p, quint32 numero) {
        for (int i = 0; i < 4; ++i)
            p[i] = uchar(numero >> (24 - 8 * i));
    };
    // The rows the damage itself destroys: none of them can be kept whole.
    QSet<qint64> destruidas;
    const int raizpagina = raiz(carpeta0001(), tabla);
    unsigned char *r = en(raizpagina, 0);
    ASSERT_EQ(r[0], 0x05) << "the table's tree should have more than one level";
    switch (caso.dano) {
    case Dano::HijoDerechoEnCadena:
        ASSERT_FALSE(celda->cadena.isEmpty());
        ASSERT_NE(int(quint32(r[8]) << 24 | r[9] << 16 | r[10] << 8 | r[11]), celda->hoja) << "the row should be on another leaf";
        numeroen(r + 8, quint32(celda->cadena.last()));
        break;
    case Dano::PrimerHijoEnCadena: {
        ASSERT_FALSE(celda->cadena.isEmpty());
        unsigned char *hijo = r + ((r[12] << 8) | r[13]);
        ASSERT_NE(int(quint32(hijo[0]) << 24 | hijo[1] << 16 | hijo[2] << 8 | hijo[3]), celda->hoja)
            << "the row should be on another leaf";
        numeroen(hijo, quint32(celda->cadena.first()));
        break;
    }
    case Dano::FfSobreConta: {
        const int conta = int(cols.indexOf("Conta"));
        ASSERT_GE(conta, 0);
        ASSERT_EQ(celda->tipos.at(conta), 15) << "Conta should hold one letter";
        const int desde = celda->valores.at(conta);
        ASSERT_EQ(uchar(*en(celda->hoja, desde)), uchar('N'));
        ASSERT_LE(desde + 40, pagina) << "the collection should not be the last cell of its page";
        // The cells the 40 bytes reach besides the collection's own.
        for (const Celda &c : celdasdehoja(carpeta0001(), celda->hoja))
            if (c.fila != caso.fila && c.inicio < desde + 40 && desde < c.fin)
                destruidas << c.fila;
        ASSERT_FALSE(destruidas.isEmpty()) << "the 0xFF should go on into the cell beside it";
        std::memset(en(celda->hoja, desde), 0xff, 40);
        break;
    }
    case Dano::PrecioEnBytes: {
        const int precio = int(cols.indexOf("Precio"));
        ASSERT_GE(precio, 0);
        ASSERT_EQ(celda->tipos.at(precio), 7) << "the price should be kept as a real number";
        *en(celda->hoja, celda->lugartipos.at(precio)) = 12 + 2 * 8;
        break;
    }
    case Dano::FfSobrePunteros:
        // Cells whose pointers are lost: no reader finds them.
        for (const Celda &c : celdasdehoja(carpeta0001(), celda->hoja).mid(0, 20))
            destruidas << c.fila;
        std::memset(en(celda->hoja, 8), 0xff, 40);
        break;
    }
    ASSERT_TRUE(testsupport::writeFile(fichero, bytes));
    const Recuperado recuperado = [&] {
        const QString copia = path("recover-copia.db");
        QFile::remove(copia);
        EXPECT_TRUE(QFile::copy(fichero, copia));
        return recupera(copia, tabla, cols, path("."));
    }();

    QString mensaje;
    conlatabla(carpeta0001(), ui, caso.tabla, [&](Tdlgregen *dialogo) {
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        mensaje = ui->messages().value(0);
        capturamensaje(mensaje, QStringLiteral("regenerar_%1").arg(caso.nombre));
        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();

    // The warning counts PROBLEM.DB as it is.
    const QStringList problemas = filas(ficherotrabajo(), "SELECT Tabla, Fila, Problema FROM PROBLEM");
    const QRegularExpressionMatch cuenta = QRegularExpression("; PROBLEM\\.DB tiene (\\d+) filas? \\(carpeta ").match(mensaje);
    ASSERT_TRUE(cuenta.hasMatch()) << mensaje.toStdString();
    EXPECT_EQ(cuenta.captured(1).toInt(), problemas.size()) << mensaje.toStdString();
    // Every reason in words: no bytes of a page, no character made up for them.
    static const QRegularExpression frase("^[A-ZÁÉÍÓÚÑ][^\\x{0}-\\x{1f}\\x{fffd}]+$");
    for (const QString &p : problemas)
        EXPECT_TRUE(frase.match(p.section('|', 2)).hasMatch() && !p.contains("\\x")) << p.toStdString();

    // Nothing made up: a value of the rebuilt table is the one the row had,
    // or empty and named in PROBLEM.DB.
    const QMap<qint64, QString> despues = filasporid(fichero, tabla, cols);
    QSet<qint64> enteras;
    for (auto it = despues.cbegin(); it != despues.cend(); ++it) {
        ASSERT_TRUE(antes.contains(it.key())) << "row " << it.key() << " never was";
        const QStringList ahora = it.value().split('|');
        const QStringList eran = antes.value(it.key()).split('|');
        if (ahora == eran) {
            enteras << it.key();
            continue;
        }
        const QString nombradas = problemas.filter(QStringLiteral("%1|%2|").arg(caso.tabla).arg(it.key())).join('\n');
        for (int k = 0; k < cols.size() && k < ahora.size(); ++k)
            if (ahora.at(k) != eran.value(k)) {
                EXPECT_EQ(ahora.at(k), "NULL") << "row " << it.key() << " " << cols.at(k).toStdString() << ": "
                                               << eran.value(k).left(80).toStdString() << " became " << ahora.at(k).left(80).toStdString();
                EXPECT_TRUE(nombradas.contains(cols.at(k))) << "row " << it.key() << " " << cols.at(k).toStdString() << "\n"
                                                            << nombradas.toStdString();
            }
    }
    // Every row the damage left whole is kept whole; and so is every row
    // .recover gives back whole.
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) {
        if (!destruidas.contains(it.key()) && (caso.dano != Dano::PrecioEnBytes || it.key() != caso.fila)) {
            EXPECT_TRUE(enteras.contains(it.key())) << "row " << it.key() << " was left whole by the damage";
        }
    }
    if (caso.dano == Dano::PrecioEnBytes) {
        EXPECT_TRUE(despues.contains(caso.fila)) << "the line that can be read is kept";
    }
    int recuperadas = 0;
    for (auto it = recuperado.filas.cbegin(); it != recuperado.filas.cend(); ++it)
        if (antes.value(it.key()) == it.value()) {
            ++recuperadas;
            EXPECT_TRUE(enteras.contains(it.key())) << "row " << it.key() << " .recover gives back whole";
        }
    std::cout << "[ figures  ] " << caso.nombre << ": undamaged " << antes.size() << ", .recover whole "
              << (recuperado.estado == Recuperado::Hecho        ? QString::number(recuperadas).toStdString()
                  : recuperado.estado == Recuperado::SinRecover ? std::string("not known (the shell here cannot run it)")
                                                                : std::string("not known (no shell)"))
              << ", rebuild whole " << enteras.size() << " of " << despues.size() << " kept, PROBLEM.DB " << problemas.size()
              << std::endl;
    if (recuperado.estado == Recuperado::SinInterprete)
        GTEST_SKIP() << "no SQLite shell here: the rows .recover gives back were not compared";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegenerarDanoTest,
    ::testing::Values(CasoDano{"TenantRightMostChildIntoAChain", "Clientes.DB", Dano::HijoDerechoEnCadena, 196},
                      CasoDano{"PropertyRightMostChildIntoAChain", "inmuebles.DB", Dano::HijoDerechoEnCadena, 197},
                      CasoDano{"TenantFirstChildIntoAChain", "Clientes.DB", Dano::PrimerHijoEnCadena, 160},
                      CasoDano{"CollectionFfOverConta", "cobros.DB", Dano::FfSobreConta, 600},
                      CasoDano{"InvoiceLinePriceAsBytes", "LINALB.DB", Dano::PrecioEnBytes, 108},
                      CasoDano{"CollectionFfOverPointers", "cobros.DB", Dano::FfSobrePunteros, 600}),
    [](const auto &info) { return std::string(info.param.nombre); });

// A company in use on another workstation, or a folder this program still
// holds open, is refused with a message naming why; the file is not touched.
TEST_F(RegenerarTest, AFolderInUseIsRefusedAndLeftAsItWas)
{
    danaclientes(carpeta0001());
    const QString fichero = carpeta0001() + "/" + engine::Database::databaseFileName();
    conlatabla(carpeta0001(), ui, "Clientes.DB", [&](Tdlgregen *dialogo) {
        const QByteArray antes = testsupport::readFile(fichero);

        marcaempresaenuso(carpeta0001());  // as another workstation's program does
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        liberaempresaenuso();
        EXPECT_TRUE(ui->messages().value(0).contains("está en uso en otro puesto"))
            << ui->messages().value(0).toStdString();

        {
            auto abierta = engine::Database::open(carpeta0001());
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        }
        EXPECT_TRUE(ui->messages().value(1).contains("abierta en este programa")) << ui->messages().value(1).toStdString();
        EXPECT_TRUE(dialogo->MessageLB->text().isEmpty());
        EXPECT_EQ(testsupport::readFile(fichero), antes);
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// The shared folder's own tables (companies, users) are closed around the
// work and open again afterwards.
TEST_F(RegenerarTest, SharedFolderTablesAreClosedAroundTheWorkAndReopened)
{
    alaparecer("Tdlgregen", [&](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        eligetabla(dialogo, dialogo->TableCombo->itemText(dialogo->TableCombo->findText("empresas.DB", Qt::MatchFixedString)));
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        // Nothing to warn of: no box, but the copy of the old file is named.
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('\n').toStdString();
        const QString copia = QDir::fromNativeSeparators(dialogo->CopiaLB->toolTip());
        EXPECT_TRUE(QFile::exists(copia)) << copia.toStdString();
        EXPECT_EQ(dialogo->CopiaLB->text(), "Copia de la tabla anterior: " + QFileInfo(copia).fileName());
        captura(dialogo, "dlgregen_limpia");
        EXPECT_TRUE(dm2->empresas->isActive());
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    EXPECT_TRUE(dm2->empresas->findKey(QStringLiteral("0001")));
}

} // namespace

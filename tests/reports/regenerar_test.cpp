// "Reorganizar archivos": the verification and rebuild dialog opened as the
// main window opens it, on a company the test damages itself.
#include "regenerarfixture.h"

#include "capturas.h"
#include "reports/regenerar.h"
#include "reports/uerrorbrw.h"

#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/empresas.h"
#include "shell/registroventanas.h"

#include "engine/database.h"
#include "forms/dbgrid.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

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

TEST_F(RegenerarTest, VerifyShowsTheErrorsAndRebuildSetsTheBadRowAside)
{
    danaclientes(carpeta0001());
    bool visto = false;
    alaparecermodal("Tdlgregen", [&](QWidget *w) {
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
        alaparecermodal("Terrorbrw", [&](QWidget *v) {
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
            "Atención: Tabla Clientes.DB: 20 registros leídos, 19 grabados, 0 apartados en KEYVIOL.DB y 1 en PROBLEM.DB"))
            << ui->messages().value(0).toStdString();

        QTest::mouseClick(dialogo->Verificar, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Verificacion Terminada. Tabla sin Errores.");
        captura(dialogo, "dlgregen_final");
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(visto);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    auto d = engine::Database::open(carpeta0001());
    EXPECT_EQ(d->scalar("SELECT count(*) FROM Clientes").toInt(), 19);
}

// A company in use on another workstation, or a folder this program still
// holds open, is refused with a message naming why; the file is not touched.
TEST_F(RegenerarTest, AFolderInUseIsRefusedAndLeftAsItWas)
{
    danaclientes(carpeta0001());
    const QString fichero = carpeta0001() + "/" + engine::Database::databaseFileName();
    alaparecermodal("Tdlgregen", [&](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        ui->answerFolder(carpeta0001());
        QTest::mouseClick(dialogo->seleccionarcarpeta, Qt::LeftButton);
        eligetabla(dialogo, "Clientes.DB");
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
    alaparecermodal("Tdlgregen", [&](QWidget *w) {
        auto *dialogo = qobject_cast<Tdlgregen *>(w);
        ASSERT_NE(dialogo, nullptr);
        eligetabla(dialogo, dialogo->TableCombo->itemText(dialogo->TableCombo->findText("empresas.DB", Qt::MatchFixedString)));
        QTest::mouseClick(dialogo->Reconstruir, Qt::LeftButton);
        EXPECT_EQ(dialogo->MessageLB->text(), "Creacion Completada.");
        EXPECT_TRUE(dm2->empresas->isActive());
        QTest::mouseClick(dialogo->Salir, Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgregen"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    EXPECT_TRUE(dm2->empresas->findKey(QStringLiteral("0001")));
}

} // namespace

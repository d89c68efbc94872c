/*
 * Drives the templates browser and its dialog. A first template gets code 1 and kind F, and the
 * report picker fills in its file and name. A file path that leaves the reports folder is refused.
 * Rebuilding the shared data module registers the Plantillas option only once. Each dialog is
 * handled by a callback queued with cuandoaparezca before the click that opens it, and message
 * answers are set on ui ahead of time.
 */
#include "generadorfixture.h"

#include "reports/brwplantillas.h"
#include "reports/brwreport.h"
#include "reports/plantilladlg.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "engine/dataset.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "forms/dbradiogroup.h"

#include "../support/capturas.h"

#include <QToolButton>
#include <QTest>

namespace generadortest {
namespace {

using BrwplantillasTest = GeneradorTest;

TEST_F(BrwplantillasTest, FirstTemplateGetsCodeOneAndKindFAndThePickedFileFillsTheDialog)
{
    informe(QStringLiteral("facturaa.qr2"), QStringLiteral("Factura A"));
    ASSERT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwplantillas")));
    auto abiertas = ventanasabiertas<Tbrwplantillas>();
    ASSERT_EQ(abiertas.size(), 1);
    Tbrwplantillas *w = abiertas.first();
    EXPECT_EQ(tituloopcion, QStringLiteral("Plantillas"));

    // Queued before nuevoClick opens the dialog; it runs once the dialog appears and ends with
    // accept, so nuevoClick can go on to store the row.
    cuandoaparezca([](QWidget *v) {
        auto *d = qobject_cast<Tdlgplantilla *>(v);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->codigo->text(), QStringLiteral("1"));
        // Nothing changes this choice before accept, so index 1 is what the stored row reads back
        // as F.
        EXPECT_EQ(d->tipo->itemIndex(), 1);
        // The report picker closed without a choice changes nothing.
        cuandoaparezca([](QWidget *p) {
            ASSERT_NE(qobject_cast<Tbrwreport *>(p), nullptr);
            p->close();
        });
        d->buscarClick();
        EXPECT_TRUE(d->fichero->text().isEmpty());
        // This time Return on the picker's grid chooses its current row, the only report, and the
        // name field takes the file name without its extension.
        cuandoaparezca([](QWidget *p) {
            QTest::keyClick(p->findChild<DBGrid *>(QStringLiteral("DBGrid1")), Qt::Key_Return);
        });
        d->buscarClick();
        EXPECT_EQ(d->fichero->text(), QStringLiteral("facturaa.qr2"));
        EXPECT_EQ(d->nombre->text(), QStringLiteral("facturaa"));
        captura(d, QStringLiteral("dlgplantilla"));
        d->accept();
    });
    w->nuevoClick();
    engine::Table *t = dm1->plantillas;
    ASSERT_EQ(t->recordCount(), 1);
    t->first();
    EXPECT_EQ((*t)["Codigo"].asInteger(), 1);
    EXPECT_EQ((*t)["Tipo"].asString(), QStringLiteral("F"));
    EXPECT_EQ((*t)["Fichero"].asString(), QStringLiteral("facturaa.qr2"));
    EXPECT_EQ((*t)["Nombre"].asString(), QStringLiteral("facturaa"));
    captura(w, QStringLiteral("brwplantillas"));
}

TEST_F(BrwplantillasTest, ATemplateFileWithAFolderIsRefused)
{
    fila(dm1->plantillas, {{"Codigo", 4}, {"Nombre", "X"}, {"Tipo", "E"}, {"Fichero", "x.qr2"}});
    abrirbrowse<Tbrwplantillas>(false);
    Tbrwplantillas *w = ventanasabiertas<Tbrwplantillas>().first();
    cuandoaparezca([this](QWidget *v) {
        auto *d = qobject_cast<Tdlgplantilla *>(v);
        ASSERT_NE(d, nullptr);
        // An existing template is being edited, so its code cannot be changed.
        EXPECT_FALSE(d->codigo->isEnabled());
        (*dm1->plantillas)["Fichero"].setAsString(QStringLiteral("../../etc/passwd"));
        ui->answerMessage(MessageButton::Ok);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        // Yes answers the question reject raises, so the edit is dropped and the row keeps x.qr2.
        ui->answerMessage(MessageButton::Yes);
        d->reject();
    });
    w->editarClick();
    dm1->plantillas->first();
    EXPECT_EQ((*dm1->plantillas)["Fichero"].asString(), QStringLiteral("x.qr2"));
}

TEST_F(BrwplantillasTest, TheTemplatesTitleReachesAnExistingSharedFolderAtStart)
{
    engine::Database &db = *engine::Session::instance().database(aliascompartida);
    // Removing the entry forces the new Tdm3 to add it back; antes counts the rows without it.
    db.execute(QStringLiteral("DELETE FROM opciones WHERE Titulo = 'Plantillas'"));
    const int antes = db.scalar(QStringLiteral("SELECT COUNT(*) FROM opciones")).toInt();
    delete dm3;
    dm3 = new Tdm3;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM opciones")).toInt(), antes + 1);
    // The added entry takes the highest Opcion number.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Opcion FROM opciones WHERE Titulo = 'Plantillas'")).toInt(),
              db.scalar(QStringLiteral("SELECT MAX(Opcion) FROM opciones")).toInt());
    // A second start adds nothing.
    delete dm3;
    // The entry is already present, so this construction must leave the count at antes + 1.
    dm3 = new Tdm3;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM opciones")).toInt(), antes + 1);
}

} // namespace
} // namespace generadortest

// The company parameters as the main window opens them: the row of the
// parameters table, the logo, the template buttons and the listing paper
// kept in the machine's settings file.
#include "capturas.h"
#include "metafilesamples.h"
#include "testsupport.h"
#include "ventanastest.h"

#include "reports/paramdlg.h"
#include "reports/ventanasinformes.h"

#include "common/ajustes.h"
#include "common/ficheroini.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/dbcheckbox.h"
#include "forms/dbedit.h"
#include "forms/dbimage.h"
#include "forms/scripteduiservices.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/tablas.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Tests the company-parameters dialog from start to finish. Each test opens it through its menu
// entry with abrir, drives its widgets with simulated keys and clicks, and then checks the one
// parameters row in dm1, the stored logo bytes, or the listing paper written to the settings file.
// SetUp builds fresh shared and company folders in the temp directory, points the engine session's
// aliases at them, creates dm1 with one params row, and installs scripted UI services. Those
// services answer file pickers and message boxes from queues, so each answer must be queued before
// the action that prompts for it. TearDown undoes the window openers, the template picker and any
// pending edit before freeing dm1.
class ParametrosTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Set before any settings are read, so that settings located through this variable are
        // kept inside the temp folder for this test.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        engine::Session &s = engine::Session::instance();
        s.setConfigFile(path("engine.json"));
        s.activate();
        tablas::crearcarpetacompartida(path("db"));
        tablas::crearcarpetaempresa(path("db01"));
        // The session is one instance for the whole process, so an alias left by an earlier test
        // is re-pointed with modifyAlias rather than added a second time.
        for (const auto &[alias, carpeta] : {std::pair{aliascompartida, path("db")},
                                             std::pair{aliasempresa, path("db01")}}) {
            if (s.aliasExists(alias))
                s.modifyAlias(alias, {QStringLiteral("PATH=") + carpeta});
            else
                s.addStandardAlias(alias, carpeta);
        }
        creardm1();
        engine::Table *params = dm1->params;
        // The dialog edits the table's single row, so one is created only when the table is empty.
        if (params->isEmpty()) {
            params->append();
            params->fieldByName("NOMBRE").setAsString("INMOBILIARIA PRUEBA");
            params->post();
        }
        ui = &ScriptedUiServices::install();
        // Any failure the scripted services detect, such as a prompt with no queued answer, is
        // reported as a failure of the current test.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        registrarventanasinformes();
        // Resets the print settings, so a paper chosen in an earlier test does not carry into this
        // one.
        ajustesimpresion() = AjustesImpresion();
    }
    void TearDown() override
    {
        WindowOpeners::clear();
        selectorplantilla() = {};
        // A test that stops with the dialog still editing would leave params in edit state; it is
        // cancelled before dm1 is freed.
        if (dm1 && dm1->params->isEditing())
            dm1->params->cancel();
        liberardm1();
        setUiServices(nullptr);
    }

    // Opens the dialog as its menu item does and runs action on it.
    static void abrir(std::function<void(QDialog *)> action)
    {
        ventanastest::abrirdesdemenu("Tdlgparam", std::move(action));
    }
    // Selects all, deletes, then types key by key, so the box holds exactly texto after whatever
    // input handling the widget applies; an empty texto leaves the box empty.
    static void escribir(QLineEdit *box, const QString &texto)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, texto);
    }
    static void aceptar(QDialog *d)
    {
        QTest::mouseClick(d->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    }
    static QString campo(const char *nombre) { return dm1->params->fieldByName(nombre).asString(); }

    ScriptedUiServices *ui = nullptr;
};

} // namespace

TEST_F(ParametrosTest, TheRowAndTheLogo)
{
    QImage imagen(64, 32, QImage::Format_RGB32);
    imagen.fill(QColor(30, 90, 160));
    ASSERT_TRUE(imagen.save(path("logo.bmp"), "BMP"));
    ASSERT_TRUE(testsupport::writeFile(path("roto.gif"), "no es una imagen"));
    // The lambda runs while the dialog is open; the checks after abrir see what accepting it
    // stored.
    abrir([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Datos empresa");
        auto *nombre = d->findChild<DBEdit *>("NOMBRE");
        EXPECT_TRUE(nombre->hasFocus());
        escribir(nombre, "nueva inmobiliaria");
        escribir(d->findChild<DBEdit *>("Sufb"), "-B");
        QTest::mouseClick(d->findChild<DBCheckBox *>("Ivasc"), Qt::LeftButton);
        escribir(d->findChild<DBEdit *>("Ivav"), "21");
        // The report generator registers its picker: the template buttons are on.
        EXPECT_TRUE(d->findChild<QToolButton *>("tbp3")->isEnabled());
        // A file that is no picture is told and changes nothing.
        auto *logo = d->findChild<DBImage *>("logo");
        // Queues the picker's answer and the Ok for the error box; the two shown prompts are the
        // file dialog and then the error message.
        ui->answerOpenFile(path("roto.gif"));
        ui->answerMessage(MessageButton::Ok);
        logo->findChild<QAction *>("Cargaimagen1")->trigger();
        ASSERT_EQ(ui->shown().size(), 2);
        EXPECT_EQ(ui->shown().at(1).text, "Error al cargar imagen");
        EXPECT_TRUE(dm1->params->fieldByName("LOGO").isNull());
        ui->answerOpenFile(path("logo.bmp"));
        logo->findChild<QAction *>("Cargaimagen1")->trigger();
        EXPECT_FALSE(logo->image().isNull());
        // Gives the new image time to paint before the screenshot is taken.
        QTest::qWait(50);
        captura(d, "tdlgparam");
        aceptar(d);
    });
    EXPECT_EQ(dm1->params->state(), engine::DatasetState::Browse);
    // Typed in lower case but stored in upper case, because the typing goes through the edit's own
    // key handling.
    EXPECT_EQ(campo("NOMBRE"), "NUEVA INMOBILIARIA");
    EXPECT_EQ(campo("Sufb"), "-B");
    // One click on the unchecked box stores "S".
    EXPECT_EQ(campo("Ivasc"), "S");
    EXPECT_EQ(dm1->params->fieldByName("Ivav").asFloat(), 21);
    // The logo is stored as PNG bytes.
    const QByteArray bytes = dm1->params->fieldByName("LOGO").value().toByteArray();
    // Checks for the PNG signature: whatever format was loaded, the field holds PNG bytes.
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(64, 32));

    // Removing the logo.
    abrir([&](QDialog *d) {
        d->findChild<QAction *>("Eliminarimagen1")->trigger();
        aceptar(d);
    });
    EXPECT_TRUE(dm1->params->fieldByName("LOGO").isNull());
}

// Windows metafiles are company logos too: drawn at print resolution and
// stored as a picture; one that breaks off or is damaged is refused like any
// bad file.
TEST_F(ParametrosTest, MetafilesAreAcceptedAsTheLogo)
{
    ASSERT_TRUE(metafilesamples::writeEmf(path("logo.emf")));
    ASSERT_TRUE(metafilesamples::writeWmf(path("logo.wmf")));
    const QByteArray emf = testsupport::readFile(path("logo.emf"));
    // Keeps only the first half of a valid EMF, so the file breaks off partway through.
    ASSERT_TRUE(testsupport::writeFile(path("cortado.emf"), emf.left(emf.size() / 2)));
    // A damaged one, whose record counts run beyond the file, as well.
    ASSERT_TRUE(testsupport::writeFile(path("hostil.emf"), metafilesamples::hostileEmf()));
    for (const char *name : {"logo.emf", "logo.wmf"}) {
        SCOPED_TRACE(name);
        abrir([&](QDialog *d) {
            auto *logo = d->findChild<DBImage *>("logo");
            // Each bad file needs its own queued Ok, and its error must be the last prompt shown.
            for (const char *bad : {"cortado.emf", "hostil.emf"}) {
                ui->answerOpenFile(path(QString::fromLatin1(bad)));
                ui->answerMessage(MessageButton::Ok);
                logo->findChild<QAction *>("Cargaimagen1")->trigger();
                EXPECT_EQ(ui->shown().last().text, "Error al cargar imagen") << bad;
            }
            // No Ok is queued for the good file, because loading it shows no message.
            ui->answerOpenFile(path(QString::fromLatin1(name)));
            logo->findChild<QAction *>("Cargaimagen1")->trigger();
            EXPECT_FALSE(logo->image().isNull());
            // The dialog offers the metafiles among the logo's formats.
            EXPECT_TRUE(ui->shown().last().filter.contains("*.emf")) << ui->shown().last().filter.toStdString();
            EXPECT_TRUE(ui->shown().last().filter.contains("*.wmf"));
            aceptar(d);
        });
        const QImage stored = QImage::fromData(dm1->params->fieldByName("LOGO").value().toByteArray());
        // 150 dpi: the drawing's size in inches times 150.
        const QSize expected = QByteArray(name) == "logo.emf" ? QSize(591, 295) : QSize(300, 150);
        EXPECT_LE(std::abs(stored.width() - expected.width()), 1) << stored.width();
        EXPECT_LE(std::abs(stored.height() - expected.height()), 1) << stored.height();
        // The red rectangle of both drawings is red in the stored logo.
        const QPoint red = QByteArray(name) == "logo.emf" ? QPoint(118, 88) : QPoint(75, 75);
        EXPECT_EQ(stored.pixelColor(red), QColor(255, 0, 0));
    }
}

TEST_F(ParametrosTest, TemplatePickersStoreTheChosenFile)
{
    QString respuesta = "recibo.qr2";
    // The lambda captures respuesta by reference, so clearing it later changes what the next
    // button click receives.
    selectorplantilla() = [&] { return respuesta; };
    abrir([&](QDialog *d) {
        d->findChild<QToolButton *>("tbp3")->click();
        d->findChild<QToolButton *>("tbp5")->click();
        EXPECT_EQ(d->findChild<DBEdit *>("PfacturaB")->text(), "recibo.qr2");
        // An empty answer stands for a picker closed without a choice; the field keeps its earlier
        // text.
        respuesta.clear();   // closed without a choice: unchanged
        d->findChild<QToolButton *>("tbp5")->click();
        EXPECT_EQ(d->findChild<DBEdit *>("PfacturaA")->text(), "recibo.qr2");
        aceptar(d);
    });
    EXPECT_EQ(campo("PfacturaA"), "recibo.qr2");
    EXPECT_EQ(campo("PfacturaB"), "recibo.qr2");
}

TEST_F(ParametrosTest, ListingPaperInTheSettingsFile)
{
    abrir([&](QDialog *d) {
        auto *c = d->findChild<QComboBox *>("papell");
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // dialog's handler as a user's choice would.
        c->setCurrentIndex(1);
        emit c->activated(1);
        // Paper 1 has a fixed size: its width is filled in and locked, and no Ancho key is
        // written.
        EXPECT_EQ(d->findChild<QLineEdit *>("anchol")->text(), "216");
        EXPECT_FALSE(d->findChild<QLineEdit *>("anchol")->isEnabled());
        aceptar(d);
    });
    {
        IniFile f(ficheroiniwindows());
        EXPECT_EQ(f.readInteger("Listados", "Papel"), 1);
        EXPECT_FALSE(f.valueExists("Listados", "Ancho"));
        EXPECT_EQ(ajustesimpresion().papellistados, 1);
    }
    abrir([&](QDialog *d) {
        EXPECT_EQ(d->findChild<QComboBox *>("papell")->currentIndex(), 1);
        auto *c = d->findChild<QComboBox *>("papell");
        c->setCurrentIndex(2);
        emit c->activated(2);
        escribir(d->findChild<QLineEdit *>("anchol"), "200");
        // An empty height fails the whole-number check: the dialog stays open, focus moves to
        // altol, and params remains in Edit, so the new NOMBRE is not yet stored.
        escribir(d->findChild<QLineEdit *>("altol"), "");
        escribir(d->findChild<DBEdit *>("NOMBRE"), "OTRA");
        // A size that is no whole number: nothing is stored, the dialog stays.
        ui->answerMessage(MessageButton::Ok);
        aceptar(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->findChild<QLineEdit *>("altol")->hasFocus());
        EXPECT_EQ(dm1->params->state(), engine::DatasetState::Edit);
        escribir(d->findChild<QLineEdit *>("altol"), "300");
        aceptar(d);
    });
    // The second accept stores paper 2 with its width and height, updates the in-memory print
    // settings and posts NOMBRE together with them.
    IniFile f(ficheroiniwindows());
    EXPECT_EQ(f.readInteger("Listados", "Papel"), 2);
    EXPECT_EQ(f.readInteger("Listados", "Ancho"), 200);
    EXPECT_EQ(f.readInteger("Listados", "Alto"), 300);
    EXPECT_EQ(ajustesimpresion().anchopapel, 200);
    EXPECT_EQ(ajustesimpresion().altopapel, 300);
    EXPECT_EQ(campo("NOMBRE"), "OTRA");
}

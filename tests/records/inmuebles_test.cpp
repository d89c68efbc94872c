// The property windows: the code fields of the property dialog, the billing
// totals, the photos, the browse window's new code and rights, the delete
// of a property with what hangs from it, and the postal-code search.
#include "recordsfixture.h"

#include "records/inmueble.h"
#include "records/paginadocumentos.h"
#include "records/ventanasinmuebles.h"
#include "records/uestafeta.h"
#include "records/vivienbrw.h"
#include "records/viviendlg.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/scripteduiservices.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using recordstest::RecordsTest;
using recordstest::cuandoaparezca;

namespace {

// Fixture for the property tests: each test starts from RecordsTest's data module (dm1) and
// scripted message services (ui), plus a photos folder, a documents folder and the tax parameters
// Ivav 21 and Irpf 19. The static helpers write rows straight into dm1's tables, so a test can
// build its data before any window opens.
class InmueblesTest : public RecordsTest {
protected:
    // The base SetUp has to run first, because dm1 and ui, which every later step uses, come from
    // it.
    void SetUp() override
    {
        RecordsTest::SetUp();
        // Any failure the scripted services report becomes a gtest failure, so the test does not
        // pass without it being seen.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        // Both folder paths end in "/", so a file name can be appended directly, as in
        // carpetafotos + "A_7_1.jpg".
        carpetafotos = path("fotos") + "/";
        carpetadocs = path("docs") + "/";
        QDir().mkpath(carpetafotos);
        QDir().mkpath(carpetadocs);
        // The parameters row is edited and posted, so any read of the parameters table after this
        // point sees these two rates.
        dm1->params->edit();
        dm1->params->fieldByName("Ivav").setAsFloat(21);
        dm1->params->fieldByName("Irpf").setAsFloat(19);
        dm1->params->post();
        // The company's decimals, as the program applies them on opening it.
        dm1->decimales();
    }

    // A stored property with a type and nothing else.
    static void inmueble(double codigo, double tipo = 1, const QString &poblacion = QString())
    {
        // Writes the row through fila. A call with no town stores an empty QString in Poblacion.
        fila(dm1->vivien, {{"Codigo", codigo}, {"Tipo", tipo}, {"Poblacion", poblacion}});
    }

    // A billing line of the current property.
    static void linea(double cantidad, double pvp, double iva, double irpf)
    {
        // The line is appended to cvivien but not posted. The tests call guardarlinea right after
        // each linea to store it and update the totals. It works on the current property.
        engine::Table *c = dm1->cvivien;
        c->append();
        c->fieldByName("Ref").setAsFloat(1);
        c->fieldByName("Cantidad").setAsFloat(cantidad);
        c->fieldByName("Pvp").setAsFloat(pvp);
        c->fieldByName("Iva").setAsFloat(iva);
        c->fieldByName("Irpf").setAsFloat(irpf);
    }

    // Reads a numeric field of the current property row, for example campo("Apagar") after a save.
    static double campo(const char *nombre) { return dm1->vivien->fieldByName(nombre).asFloat(); }

    // Makes the window the active one, because the focus and key tests only get focus events in an
    // active window.
    void mostrar(QWidget *w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

// Code fields -----------------------------------------------------------------------

enum class Salida { Tab, Enter, Cancelar };

// One code box of the property dialog. control is the object name of the box, and campo is the
// field of vivien that it edits. mensaje is the text expected when the code is refused. ceropasa
// tells whether 0 is taken without a message.
struct CampoCodigo {
    const char *control;
    const char *campo;
    QString mensaje;
    double conocido;   // a code that exists in its table
    bool ceropasa;
};

// Every code box is tried with three values (0, 777 and a known code) and three ways of leaving it
// (Tab, Enter, focus to Cancel). 13 boxes times 9 gives 117 cases. A refused code shows exactly
// one message and keeps the focus in the box.
TEST_F(InmueblesTest, CodeFieldsOnLeaving)
{
    // Seeds the lookup tables so that 3, 5 and 9 are found. 777 matches nothing in any of them.
    filas(dm1->tipov, {{3, "PISO"}});
    filas(dm1->cli, {{5, "GARCIA"}});
    fila(dm1->pro, {{"CODIGO", 9}, {"NOMBRE", "IBERDROLA"}});
    const QString sumi = QStringLiteral("Empresa suministradora no válida");
    const QList<CampoCodigo> campos = {
        {"vtipov", "Tipo", "Tipo de vivienda no válida", 3, false},
        {"vinq1", "Inquilino", "Inquilino no válido", 5, true},
        {"vinq2", "Inquilino1", "Inquilino no válido", 5, true},
        {"vinq3", "Inquilino2", "Inquilino no válido", 5, true},
        {"vinq4", "Inquilino3", "Inquilino no válido", 5, true},
        {"vaseg", "Aseguradora", "Entidad aseguradora no válida", 9, true},
        {"vmedia", "Mediador", "Mediador no válido", 9, true},
        {"vsumluz", "Suministrador", sumi, 9, true},
        {"vsagua", "Sumagua", sumi, 9, true},
        {"vsgas", "Sgas", sumi, 9, true},
        {"vstel", "Stel", sumi, 9, true},
        {"vadmin", "Administrador", "Administrador no válido", 9, true},
        {"vcolabo", "Colabo", "Colaborador no válido", 9, true},
    };
    // A new property in insert state, with code 1, so the dialog opens on a row that is being
    // added.
    dm1->vivien->append();
    dm1->vivien->fieldByName("Codigo").setAsFloat(1);
    Tdlgvivien dialogo;
    mostrar(&dialogo);
    // The dialog reports 13 code fields, the same count as the campos list.
    EXPECT_EQ(dialogo.camposcodigo().size(), 13);
    int caso = 0;
    for (const CampoCodigo &c : campos) {
        for (const QString &valor : {QStringLiteral("0"), QStringLiteral("777"), QString::number(c.conocido)}) {
            for (Salida salida : {Salida::Tab, Salida::Enter, Salida::Cancelar}) {
                ++caso;
                SCOPED_TRACE(QStringLiteral("case %1: %2 '%3' exit %4")
                                 .arg(caso).arg(c.control, valor).arg(int(salida)).toStdString());
                auto *caja = dialogo.findChild<DBEdit *>(c.control);
                ASSERT_TRUE(caja);
                // The page holding the box is shown first.
                for (int i = 0; i < dialogo.paginas()->count(); ++i)
                    if (dialogo.paginas()->widget(i)->isAncestorOf(caja))
                        dialogo.paginas()->setCurrentIndex(i);
                caja->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                ASSERT_TRUE(caja->hasFocus());
                caja->selectAll();
                QTest::keyClicks(caja, valor);
                // 777 is always unknown. 0 is unknown only where ceropasa is false, which in this
                // list is the type box alone. So "0" in vtipov is refused, and "0" in vinq1 is
                // taken.
                const bool desconocido = valor == "777" || (valor == "0" && !c.ceropasa);
                // Moving the focus to the Cancel button is expected to skip the check, so no
                // answer is queued for that exit.
                const bool rechazo = desconocido && salida != Salida::Cancelar;
                // The answer is queued before the key is sent, because the message comes up while
                // the key is being handled.
                if (rechazo)
                    ui->answerMessage(MessageButton::Ok);
                // Clears the record of shown messages, so that shown() holds only what this case
                // produced.
                ui->clearShown();
                switch (salida) {
                case Salida::Tab: QTest::keyClick(caja, Qt::Key_Tab); break;
                case Salida::Enter: QTest::keyClick(caja, Qt::Key_Return); break;
                case Salida::Cancelar:
                    // The button only gets the focus and is not clicked, so the dialog stays open
                    // for the next case.
                    dialogo.findChild<QPushButton *>("cancelar")->setFocus(Qt::MouseFocusReason);
                    break;
                }
                QApplication::processEvents();
                if (rechazo) {
                    ASSERT_EQ(ui->shown().size(), 1);
                    EXPECT_EQ(ui->shown().at(0).text, c.mensaje);
                } else {
                    EXPECT_TRUE(ui->shown().isEmpty()) << ui->messages().join("; ").toStdString();
                }
                // The focus stays in the box only when the code was refused. Every accepted exit
                // moves it away.
                EXPECT_EQ(caja->hasFocus(), rechazo);
                // The row keeps the typed code in every case.
                EXPECT_EQ(dm1->vivien->fieldByName(c.campo).asFloat(), valor.toDouble());
                // Clear it again so that the next case starts from a valid row.
                dm1->vivien->fieldByName(c.campo).setAsFloat(c.conocido);
            }
        }
    }
}

// A property being edited opens with the code box disabled and the focus on the type box. A new
// property opens with the code box enabled and focused. The dialog has 8 pages in both cases.
TEST_F(InmueblesTest, OpeningFocusesCodeOrType)
{
    inmueble(4);
    // The inner scope destroys the first dialog before the row is cancelled and a new one is
    // appended.
    dm1->vivien->edit();
    {
        Tdlgvivien dialogo;
        mostrar(&dialogo);
        EXPECT_FALSE(dialogo.findChild<DBEdit *>("vcodigo")->isEnabled());
        EXPECT_TRUE(dialogo.findChild<DBEdit *>("vtipov")->hasFocus());
        EXPECT_EQ(dialogo.paginas()->count(), 8);
    }
    dm1->vivien->cancel();
    dm1->vivien->append();
    Tdlgvivien dialogo;
    mostrar(&dialogo);
    EXPECT_TRUE(dialogo.findChild<DBEdit *>("vcodigo")->isEnabled());
    EXPECT_TRUE(dialogo.findChild<DBEdit *>("vcodigo")->hasFocus());
}

// Message boxes that open as real modal windows over the dialog (and close
// themselves), so that the focus leaves the dialog as it does for the user.
class MensajesEnVentana : public ScriptedUiServices {
public:
    // Takes the scripted answer from the base class first, which records the message. It then runs
    // a real modal QDialog over the active window, which a 100 ms timer accepts. The scripted
    // answer is returned, so the caller behaves as in the other tests, but the focus really leaves
    // the dialog and comes back.
    MessageButton message(const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons, MessageButton defaultButton) override
    {
        const MessageButton respuesta = ScriptedUiServices::message(caption, text, icon, buttons, defaultButton);
        QDialog caja(QApplication::activeWindow());
        caja.setWindowTitle(caption);
        QTimer::singleShot(100, &caja, &QDialog::accept);
        caja.exec();
        return respuesta;
    }
};

// The dialog is given a date that does not exist. The test checks that the message is shown once
// per exit, even though the message window takes the focus away and gives it back. It also checks
// that nothing is stored, and that a valid date is then taken.
TEST_F(InmueblesTest, AWrongDateIsToldOnce)
{
    filas(dm1->tipov, {{1, "PISO"}});
    inmueble(4);
    dm1->vivien->edit();
    // The raw pointer is taken before the unique_ptr is moved into setUiServices. The failure
    // handler is set again because this is a new services object.
    auto propios = std::make_unique<MensajesEnVentana>();
    ui = propios.get();
    ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
    setUiServices(std::move(propios));
    Tdlgvivien dialogo;
    mostrar(&dialogo);
    auto *final = dialogo.findChild<DBDateEdit *>("Ffinalc");
    ASSERT_TRUE(final);
    // The same check runs once with Tab and once with Return.
    for (const auto salida : {Qt::Key_Tab, Qt::Key_Return}) {
        // The message box of the case before has given the window back.
        QApplication::setActiveWindow(&dialogo);
        final->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        final->selectAll();
        QTest::keyClicks(final, "31/02/2026");
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::keyClick(final, salida);
        // 400 ms is longer than the 100 ms timer, so the message window has opened and closed, and
        // any later focus change has been handled, before the count is checked.
        QTest::qWait(400);
        ASSERT_EQ(ui->shown().size(), 1) << ui->messages().join(" | ").toStdString();
        EXPECT_EQ(ui->shown().at(0).text, "'31/02/2026' no es una fecha válida");
        QApplication::setActiveWindow(&dialogo);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), final);
        // The invalid text never reaches the field, which stays null after each attempt.
        EXPECT_TRUE(dm1->vivien->fieldByName("Ffinalc").isNull());
    }
    // A right date is taken.
    ui->clearShown();
    final->selectAll();
    QTest::keyClicks(final, "28/02/2026");
    QTest::keyClick(final, Qt::Key_Tab);
    QTest::qWait(200);
    EXPECT_TRUE(ui->shown().isEmpty()) << ui->messages().join(" | ").toStdString();
    // 28/02/2026 exists, so it is stored with no message.
    EXPECT_EQ(dm1->vivien->fieldByName("Ffinalc").asDate(), QDate(2026, 2, 28));
    dm1->vivien->cancel();
}

// Billing totals --------------------------------------------------------------------

TEST_F(InmueblesTest, TotalsAfterSaveAndAfterDelete)
{
    // Two lines, each 1 x 100 at 21% and 19%, give Base 200, Biva 42 and Birpf 38. Apagar is 200 +
    // 42 - 38 = 204. A third line, 2 x 50, adds 100 + 21 - 19 = 102.
    inmueble(1);
    dm1->vivien->edit();
    linea(1, 100, 21, 19);
    guardarlinea(*dm1->vivien, *dm1->cvivien);
    linea(1, 100, 21, 19);
    guardarlinea(*dm1->vivien, *dm1->cvivien);
    // Saving a line posts the totals and leaves the property in edit state.
    EXPECT_EQ(dm1->vivien->state(), engine::DatasetState::Edit);
    EXPECT_DOUBLE_EQ(campo("Base"), 200);
    EXPECT_DOUBLE_EQ(campo("Biva"), 42);
    EXPECT_DOUBLE_EQ(campo("Birpf"), 38);
    EXPECT_DOUBLE_EQ(campo("Apagar"), 204);

    // A third line, then its delete: back to the same totals.
    linea(2, 50, 21, 19);
    guardarlinea(*dm1->vivien, *dm1->cvivien);
    EXPECT_DOUBLE_EQ(campo("Apagar"), 204 + 102);
    dm1->cvivien->last();
    dm1->cvivien->deleteRecord();
    // After the delete, recalculartotales works the totals out from the remaining lines. That
    // brings them back to the values for the first two lines.
    recalculartotales(*dm1->vivien, *dm1->cvivien);
    EXPECT_DOUBLE_EQ(campo("Base"), 200);
    EXPECT_DOUBLE_EQ(campo("Biva"), 42);
    EXPECT_DOUBLE_EQ(campo("Birpf"), 38);
    EXPECT_DOUBLE_EQ(campo("Apagar"), 204);

    // The totals were posted: cancelling the property keeps them.
    dm1->vivien->cancel();
    // refresh reloads the table, so the value read next comes from what was stored and not from
    // the edit buffer.
    dm1->vivien->refresh();
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 1));
    EXPECT_DOUBLE_EQ(campo("Apagar"), 204);
}

// With lines of 1.1 and 2.2, Base is the plain double sum, 3.3000000000000003. Biva is 21% of 3.3,
// which is 0.693, shown as 0.69. Birpf is 0.627, shown as 0.63. Apagar is about 3.36 after a save,
// but it equals 3.36 exactly only after recalculartotales.
TEST_F(InmueblesTest, AmountToPayRoundedOnlyAfterDelete)
{
    inmueble(1);
    dm1->vivien->edit();
    linea(1, 1.1, 21, 19);
    guardarlinea(*dm1->vivien, *dm1->cvivien);
    linea(1, 2.2, 21, 19);
    guardarlinea(*dm1->vivien, *dm1->cvivien);
    // The plain sum of the lines' amounts, as stored by a save.
    EXPECT_EQ(campo("Base"), 1.1 + 2.2);
    EXPECT_DOUBLE_EQ(campo("Biva"), 0.69);
    EXPECT_DOUBLE_EQ(campo("Birpf"), 0.63);
    // The saved Apagar differs from 3.36 in its last bits, yet lies within EXPECT_DOUBLE_EQ's
    // tolerance.
    EXPECT_NE(campo("Apagar"), 3.36);
    EXPECT_DOUBLE_EQ(campo("Apagar"), 3.36);
    recalculartotales(*dm1->vivien, *dm1->cvivien);
    EXPECT_EQ(campo("Apagar"), 3.36);
}

// A new property with an existing code cannot be posted. guardarlinea throws, the property stays
// in insert state, and no line or total is stored for the existing property 1.
TEST_F(InmueblesTest, FailedPropertyPostLeavesNoLine)
{
    inmueble(1);
    // A new property typed with a code that already exists.
    dm1->vivien->append();
    dm1->vivien->fieldByName("Codigo").setAsFloat(1);
    linea(1, 100, 21, 19);
    EXPECT_ANY_THROW(guardarlinea(*dm1->vivien, *dm1->cvivien));
    EXPECT_EQ(dm1->vivien->state(), engine::DatasetState::Insert);
    dm1->vivien->cancel();
    // Cancelling cvivien discards the line that linea appended and that was never posted.
    dm1->cvivien->cancel();
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 1));
    EXPECT_TRUE(dm1->cvivien->isEmpty());
    EXPECT_DOUBLE_EQ(campo("Apagar"), 0);
}

// Photos --------------------------------------------------------------------------

TEST_F(InmueblesTest, PhotoNamesAndNumbers)
{
    // A photo name is "A_", the property code, "_", the photo number and ".jpg".
    EXPECT_EQ(nombrefoto(7, 1), "A_7_1.jpg");
    EXPECT_EQ(nombrefoto(7, 2), "A_7_2.jpg");
    EXPECT_EQ(nombrefoto(12, 3), "A_12_3.jpg");

    inmueble(7);
    // With no photo rows the next number is 1. After a row numbered 1, it is 2.
    EXPECT_EQ(siguientefoto(*dm1->fvivien), 1);
    fila(dm1->fvivien, {{"Ref", 7}, {"Auto", 1}, {"Foto", "A_7_1.jpg"}});
    EXPECT_EQ(siguientefoto(*dm1->fvivien), 2);
}

TEST_F(InmueblesTest, ZoomFitsThePicture)
{
    // The expected zoom is the smaller of the two view/photo ratios, as a percentage, rounded half
    // to even, minus one. Case 1: 600/1200 and 400/800 are both 0.5, so 50 - 1 = 49. Case 4:
    // min(1.5, 0.5) gives 50, then 49. Case 5: 600/1600 = 0.375 gives 37.5, then 38, then 37.
    const struct { int caso; QSize vista, foto; int zoom; } casos[] = {
        {1, {600, 400}, {1200, 800}, 49},
        {2, {600, 400}, {960, 640}, 61},     // 62.5 goes to the even 62
        {3, {600, 400}, {600, 400}, 99},
        {4, {600, 400}, {400, 800}, 49},     // the smaller of the two
        {5, {600, 400}, {1600, 400}, 37},    // 37.5 goes to 38
    };
    for (const auto &c : casos)
        EXPECT_EQ(zoomfoto(c.vista, c.foto), c.zoom) << "case " << c.caso;
}

// Four files are chosen, and "falta.jpg" is never written. The new property is stored, and three
// photo rows follow, numbered 1 to 3 in the order the files were chosen with the absent one
// skipped. Each row is named A_7_n.jpg, has its name as its description, and has a copy in the
// photos folder.
TEST_F(InmueblesTest, SeveralPhotosStoreThePropertyAndNumberInOrder)
{
    QImage imagen(40, 30, QImage::Format_RGB32);
    imagen.fill(Qt::blue);
    QStringList elegidos;
    for (const char *n : {"c.jpg", "a.jpg", "falta.jpg", "b.jpg"}) {
        if (QString(n) != "falta.jpg") {
            ASSERT_TRUE(imagen.save(path(n), "JPG"));
        }
        elegidos << path(n);
    }
    dm1->vivien->append();
    dm1->vivien->fieldByName("Codigo").setAsFloat(7);
    dm1->vivien->fieldByName("Tipo").setAsFloat(1);
    Tdlgvivien dialogo;
    mostrar(&dialogo);
    // Queues the file list that the file dialog opened by bimgadd1Click returns.
    ui->answerOpenFiles(elegidos);
    dialogo.bimgadd1Click();
    // The property is stored and back in edit state.
    EXPECT_EQ(dm1->vivien->state(), engine::DatasetState::Edit);
    dm1->vivien->cancel();
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 7));
    QStringList fotos;
    for (dm1->fvivien->first(); !dm1->fvivien->eof(); dm1->fvivien->next())
        fotos << dm1->fvivien->fieldByName("Auto").asString() + ":" + dm1->fvivien->fieldByName("Foto").asString()
                + ":" + dm1->fvivien->fieldByName("Descripcion").asString();
    // The numbers stay contiguous even though the third chosen file is absent: b.jpg becomes photo
    // 3, not 4.
    EXPECT_EQ(fotos, QStringList({"1:A_7_1.jpg:A_7_1.jpg", "2:A_7_2.jpg:A_7_2.jpg", "3:A_7_3.jpg:A_7_3.jpg"}));
    for (const char *n : {"A_7_1.jpg", "A_7_2.jpg", "A_7_3.jpg"})
        EXPECT_TRUE(QFile::exists(carpetafotos + n)) << n;
}

// Three rows of property 7 are deleted in turn. The first names its own file in the photos folder.
// The second names "../ajeno.jpg", outside that folder. The third names a file that does not
// exist. Only the first file is removed, and no message comes up beyond the three confirmations.
TEST_F(InmueblesTest, DeletingAPhotoRemovesOnlyItsOwnFile)
{
    inmueble(7);
    QImage imagen(40, 30, QImage::Format_RGB32);
    imagen.fill(Qt::red);
    QFile ajeno(path("ajeno.jpg"));
    ASSERT_TRUE(imagen.save(ajeno.fileName(), "JPG"));
    QFile propio(carpetafotos + "A_7_1.jpg");
    ASSERT_TRUE(imagen.save(propio.fileName(), "JPG"));
    fila(dm1->fvivien, {{"Ref", 7}, {"Auto", 1}, {"Foto", "A_7_1.jpg"}});
    fila(dm1->fvivien, {{"Ref", 7}, {"Auto", 2}, {"Foto", "../ajeno.jpg"}});
    fila(dm1->fvivien, {{"Ref", 7}, {"Auto", 3}, {"Foto", "A_7_3.jpg"}});   // file already gone
    dm1->vivien->edit();
    Tdlgvivien dialogo;
    mostrar(&dialogo);
    for (int i = 0; i < 3; ++i) {
        // Moves to the first remaining row each time, so each pass deletes the next of the three
        // rows.
        dm1->fvivien->first();
        ui->answerMessage(MessageButton::Yes);
        dialogo.bimgdelClick();
    }
    EXPECT_TRUE(dm1->fvivien->isEmpty());
    EXPECT_FALSE(QFile::exists(propio.fileName()));
    EXPECT_TRUE(QFile::exists(ajeno.fileName()));
    // Only the three confirmations were shown.
    EXPECT_EQ(ui->shown().size(), 3);
}

// Browse ---------------------------------------------------------------------------

TEST_F(InmueblesTest, NuevoProposesTheNextCodeAndTheProvince)
{
    // Properties 1 to 40 are of type 2 and property 41 is of type 1. Under a range on type 2 the
    // largest code in view is 40, yet Nuevo proposes 42, one more than the largest code in the
    // whole table. The dialog is rejected, so 42 is never stored.
    filas(dm1->tipov, {{1, "PISO"}, {2, "LOCAL"}});
    for (int i = 1; i <= 41; ++i)
        inmueble(i, i == 41 ? 1 : 2);
    for (bool filtro : {false, true}) {
        SCOPED_TRACE(filtro ? "under a type range" : "whole table");
        // tituloopcion is set before the browse window is built.
        tituloopcion = "Inmuebles";
        auto *ventana = new Tbrwvivien;
        ventana->FormCreate();
        ventana->show();
        if (filtro) {
            // Index 1 is the one with the type box. Leaving mtipov with "2" is what puts the range
            // on vivien.
            ventana->setIndiceactual(1);
            auto *mtipov = ventana->findChild<QLineEdit *>("mtipov");
            mtipov->setText("2");
            ASSERT_TRUE(ventana->mtipovExit());
            ASSERT_TRUE(dm1->vivien->hasRange());
        }
        double codigo = 0;
        QString provincia;
        // Runs when the property dialog comes up modal. It reads the proposed code and province
        // while the new row is open, queues Yes for the cancel question, and rejects the dialog.
        cuandoaparezca([&](QWidget *modal) {
            codigo = dm1->vivien->fieldByName("Codigo").asFloat();
            provincia = dm1->vivien->fieldByName("Provincia").asString();
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            static_cast<QDialog *>(modal)->reject();
        });
        EXPECT_TRUE(ventana->nuevoClick());
        EXPECT_EQ(codigo, 42);
        EXPECT_EQ(provincia, "VALENCIA");
        // selinmueble stays 0, because the dialog was rejected and no property was picked.
        EXPECT_EQ(selinmueble, 0);
        EXPECT_FALSE(dm1->vivien->locate("Codigo", 42));
        ventana->close();
    }
}

// For a user built from this rights string, Nuevo and Borrar are both refused with one Ok message
// each. The table stays in browse state, with the same record count.
TEST_F(InmueblesTest, RecordButtonsAskTheRights)
{
    inmueble(1);
    usuarioactual = usuario("SNNNSS");
    tituloopcion = "Inmuebles";
    auto *ventana = new Tbrwvivien;
    ventana->FormCreate();
    ventana->show();
    const int antes = dm1->vivien->recordCount();
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(ventana->nuevoClick());
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(ventana->borrarClick());
    EXPECT_EQ(dm1->vivien->state(), engine::DatasetState::Browse);
    EXPECT_EQ(dm1->vivien->recordCount(), antes);
    ventana->close();
}

// Deletes property 1. Its line, its photo row with its file, and its document rows go with it. Of
// the two document files, the copy in the documents folder is removed and the file outside it
// stays. Property 2 and its line are left as they were.
TEST_F(InmueblesTest, DeletingAPropertyTakesItsLinesPhotosAndDocuments)
{
    inmueble(1);
    inmueble(2);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 1));
    // Each row is written with its property code given explicitly, so it belongs to that property
    // whichever one is current.
    fila(dm1->cvivien, {{"Codigo", 1}, {"Ref", 1}, {"Cantidad", 1}});
    QFile foto(carpetafotos + "A_1_1.jpg");
    ASSERT_TRUE(foto.open(QIODevice::WriteOnly));
    foto.close();
    fila(dm1->fvivien, {{"Ref", 1}, {"Auto", 1}, {"Foto", "A_1_1.jpg"}});
    QFile copia(carpetadocs + "o1_1.pdf");
    ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
    copia.close();
    QFile fuera(path("fuera.pdf"));
    ASSERT_TRUE(fuera.open(QIODevice::WriteOnly));
    fuera.close();
    fila(dm1->dvivien, {{"Codigo", 1}, {"Id", 1}, {"Fichero", copia.fileName()}});
    fila(dm1->dvivien, {{"Codigo", 1}, {"Id", 2}, {"Fichero", fuera.fileName()}});
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 2));
    fila(dm1->cvivien, {{"Codigo", 2}, {"Ref", 1}, {"Cantidad", 1}});

    ASSERT_TRUE(dm1->vivien->locate("Codigo", 1));
    borrarinmueble(*dm1->vivien, *dm1->cvivien, *dm1->fvivien, *dm1->dvivien);
    EXPECT_FALSE(dm1->vivien->locate("Codigo", 1));
    EXPECT_FALSE(QFile::exists(foto.fileName()));
    EXPECT_FALSE(QFile::exists(copia.fileName()));
    EXPECT_TRUE(QFile::exists(fuera.fileName()));
    // The range on each detail table is dropped first, so locate searches every row. fvivien keys
    // its property by Ref, and the other two by Codigo.
    for (engine::Table *t : {dm1->cvivien, dm1->fvivien, dm1->dvivien}) {
        t->cancelRange();
        EXPECT_FALSE(t->locate(t == dm1->fvivien ? "Ref" : "Codigo", 1)) << t->name().toStdString();
    }
    // The other property keeps its line.
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 2));
    EXPECT_FALSE(dm1->cvivien->isEmpty());
}

// Postal codes ---------------------------------------------------------------------

class EstafetaTest : public InmueblesTest {
protected:
    // Adds a company town and postal data: two provinces, five towns numbered 1 to 5 in the order
    // they are written, and two streets of town 4. One town and one street have an empty postal
    // code, for the cases that need no code.
    void SetUp() override
    {
        InmueblesTest::SetUp();
        dm1->params->edit();
        dm1->params->fieldByName("POBLACION").setAsString("GANDIA");
        dm1->params->post();
        // Province 1 ALICANTE, province 2 VALENCIA.
        fila(dm1->provin, {{"Provincia", "ALICANTE"}});
        fila(dm1->provin, {{"Provincia", "VALENCIA"}});
        fila(dm1->pueblos, {{"RefProvincia", 1}, {"Pueblo", "ALCOY"}, {"Codigo", "03801"}});
        fila(dm1->pueblos, {{"RefProvincia", 1}, {"Pueblo", "DENIA"}, {"Codigo", "03700"}});
        fila(dm1->pueblos, {{"RefProvincia", 2}, {"Pueblo", "ALZIRA"}, {"Codigo", "46600"}});
        fila(dm1->pueblos, {{"RefProvincia", 2}, {"Pueblo", "GANDIA"}, {"Codigo", "46700"}});
        fila(dm1->pueblos, {{"RefProvincia", 2}, {"Pueblo", "XATIVA"}, {"Codigo", ""}});
        // Streets of GANDIA (town 4).
        dm1->pueblos->cancelRange();
        fila(dm1->calles, {{"RefPueblo", 4}, {"Calle", "MAYOR"}, {"Codigo", "46701"}});
        fila(dm1->calles, {{"RefPueblo", 4}, {"Calle", "PLAYA"}, {"Codigo", ""}});
    }
    // The string value of a field on the table's current row.
    static QString actual(engine::Table *t, const char *campo) { return t->fieldByName(campo).asString(); }
};

// Typing in a box moves its table to the first name at or after the text, within the parent chosen
// higher up. The parent is the remembered province or town, which changes only when a box is left.
// Case 2 types "B" in the town box while the province box already shows ALICANTE, yet it still
// searches province 2: "B" passes ALZIRA and lands on GANDIA. Case 4's "Y" is past XATIVA, so its
// position is not checked.
TEST_F(EstafetaTest, CascadeFollowsTheBoxes)
{
    Testafetadlg dialogo;
    // Opening: the company's province and town.
    EXPECT_EQ(actual(dm1->provin, "Provincia"), "VALENCIA");
    EXPECT_EQ(actual(dm1->pueblos, "Pueblo"), "GANDIA");
    EXPECT_EQ(dialogo.provinciarecordada(), 2);
    EXPECT_EQ(dialogo.pueblorecordado(), 4);

    auto *provincia = dialogo.findChild<QLineEdit *>("provincia");
    auto *poblacion = dialogo.findChild<QLineEdit *>("poblacion");
    auto *calle = dialogo.findChild<QLineEdit *>("calle");
    const struct { int caso; QLineEdit *caja; const char *texto; engine::Table *tabla; const char *campo, *esperado; } casos[] = {
        {1, provincia, "ALB", dm1->provin, "Provincia", "ALICANTE"},    // the next by name
        {2, poblacion, "B", dm1->pueblos, "Pueblo", "GANDIA"},          // still province 2: remembered id
        {3, calle, "P", dm1->calles, "Calle", "PLAYA"},                 // streets of GANDIA
        {4, poblacion, "Y", dm1->pueblos, "Pueblo", ""},                // past the last town of 2
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        c.caja->clear();
        c.caja->setFocus();
        QTest::keyClicks(c.caja, c.texto);
        if (c.caso != 4) {
            EXPECT_EQ(actual(c.tabla, c.campo), c.esperado);
        }
    }
    // Leaving the province box remembers the province it stands on.
    provincia->setText("ALB");
    dialogo.provinciaExit();
    EXPECT_EQ(dialogo.provinciarecordada(), 1);
    poblacion->setText("D");
    dialogo.poblacionChange();
    EXPECT_EQ(actual(dm1->pueblos, "Pueblo"), "DENIA");
}

// Copy takes the street's postal code when a street with a code is chosen, and the town's code
// otherwise. It leaves the code empty when neither has one. The province and town are always
// copied, and the street only when one was chosen.
TEST_F(EstafetaTest, CopyTakesTheStreetCodeOnlyWhenBothExist)
{
    struct Caso { int caso; const char *pueblo; const char *calle; const char *cp; const char *selcalle; };
    const Caso casos[] = {
        {1, "GANDIA", "MAYOR", "46701", "MAYOR"},
        {2, "GANDIA", "PLAYA", "46700", "PLAYA"},   // the street has no code
        {3, "ALZIRA", "", "46600", ""},              // a town without streets
        {4, "XATIVA", "", "", ""},                   // neither has one
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        Testafetadlg dialogo;
        // Leaving the town box places the towns table on the typed town, and the street cascade
        // then follows it.
        dialogo.findChild<QLineEdit *>("poblacion")->setText(c.pueblo);
        dialogo.poblacionExit();
        if (*c.calle) {
            dialogo.findChild<QLineEdit *>("calle")->setText(c.calle);
            dialogo.calleChange();
        }
        dialogo.copiarClick();
        EXPECT_EQ(dialogo.result(), QDialog::Accepted);
        EXPECT_EQ(selcp, c.cp);
        EXPECT_EQ(selprovincia, "VALENCIA");
        EXPECT_EQ(selpoblacion, c.pueblo);
        EXPECT_EQ(selcalle, c.selcalle);
    }
}

// The province of a new town comes from the row the province grid stands on (id 1), not from the
// text in the province box. In the new-town dialog the RefProvincia control is hidden.
TEST_F(EstafetaTest, NewTownTakesTheGridsProvince)
{
    Testafetadlg dialogo;
    // The index is cleared before locate by IdProvincia, and again on pueblos before the lookup by
    // name.
    dm1->provin->setIndexName(QString());
    ASSERT_TRUE(dm1->provin->locate("IdProvincia", 1));
    dialogo.findChild<QLineEdit *>("provincia")->setText("VALENCIA");
    cuandoaparezca([](QWidget *modal) {
        EXPECT_EQ(dm1->pueblos->fieldByName("RefProvincia").asFloat(), 1);
        EXPECT_EQ(modal->findChild<QWidget *>("RefProvincia")->isVisible(), false);
        dm1->pueblos->fieldByName("Pueblo").setAsString("ELDA");
        static_cast<QDialog *>(modal)->accept();
    });
    dialogo.nuevapoblacionClick();
    dm1->pueblos->setIndexName(QString());
    ASSERT_TRUE(dm1->pueblos->locate("Pueblo", "ELDA"));
    EXPECT_EQ(dm1->pueblos->fieldByName("RefProvincia").asFloat(), 1);
}

// With no province a new town would belong to none, and with no town a new
// street: both are refused, nothing is stored.
TEST_F(EstafetaTest, NoProvinceNoNewTown)
{
    Testafetadlg dialogo;
    dm1->pueblos->setIndexName("xprov");
    // A range from -1 to -1 holds no row, as the next assertion checks, so the table looks empty
    // to the dialog.
    dm1->pueblos->setRange(QVariantList{-1}, QVariantList{-1});
    ASSERT_TRUE(dm1->pueblos->isEmpty());
    ui->answerMessage(MessageButton::Ok);
    dialogo.nuevacalleClick();
    // messages() entries read "caption: text". section(": ", 1) keeps only the text.
    EXPECT_EQ(ui->messages().value(0).section(": ", 1),
              "No hay ninguna población: cree antes la población de la calle");
    // The refusal leaves the streets table out of edit state, so no row was started.
    EXPECT_FALSE(dm1->calles->isEditing());
    dm1->pueblos->cancelRange();

    ui->clearShown();
    dm1->provin->setIndexName(QString());
    dm1->provin->setRange(QVariantList{-1}, QVariantList{-1});
    ASSERT_TRUE(dm1->provin->isEmpty());
    ui->answerMessage(MessageButton::Ok);
    dialogo.nuevapoblacionClick();
    EXPECT_EQ(ui->messages().value(0).section(": ", 1),
              "No hay ninguna provincia: cree antes la provincia de la población");
    EXPECT_FALSE(dm1->pueblos->isEditing());
    dm1->provin->cancelRange();
}

} // namespace

namespace {

TEST_F(InmueblesTest, MainWindowItemsHaveOpeners)
{
    // Registering the property windows has to make both names known to WindowOpeners.
    registrarventanasinmuebles();
    EXPECT_TRUE(WindowOpeners::contains("Tbrwvivien"));
    EXPECT_TRUE(WindowOpeners::contains("Testafetadlg"));
    WindowOpeners::add("Tbrwvivien", {});
    WindowOpeners::add("Testafetadlg", {});
}

} // namespace

namespace {

// Pictures of every page of the property dialog and of the browse window,
// for a person to look at: run with --gtest_also_run_disabled_tests and
// NUVRA_CAPTURAS naming a folder.
TEST_F(InmueblesTest, DISABLED_Capturas)
{
    // The folder comes from NUVRA_CAPTURAS, or from the test's own "capturas" path when that
    // variable is not set.
    const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS", path("capturas"));
    QDir().mkpath(carpeta);
    filas(dm1->tipov, {{1, "PISO"}, {2, "LOCAL COMERCIAL"}});
    filas(dm1->cli, {{5, "GARCIA LOPEZ, ANA"}});
    fila(dm1->pro, {{"CODIGO", 9}, {"NOMBRE", "IBERDROLA"}, {"TELEFONO", "900100200"}});
    // Twelve properties. 1 + i % 2 gives type 2 for odd codes and type 1 for even ones, so both
    // type names show in the browse.
    for (int i = 1; i <= 12; ++i)
        fila(dm1->vivien, {{"Codigo", i}, {"Tipo", 1 + i % 2}, {"Descipcion", QString("PISO %1").arg(i)},
                           {"Domicilio", QString("CALLE MAYOR %1").arg(i)}, {"Poblacion", "GANDIA"},
                           {"Inquilino", 5}, {"Apagar", 550.5 * i}});
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 3));
    fila(dm1->cvivien, {{"Codigo", 3}, {"Ref", 1}, {"Nombre", "ALQUILER"}, {"Cantidad", 1}, {"Pvp", 500},
                        {"Iva", 21}, {"Irpf", 19}});
    QImage imagen(1200, 800, QImage::Format_RGB32);
    imagen.fill(QColor(120, 160, 210));
    ASSERT_TRUE(imagen.save(carpetafotos + "A_3_1.jpg", "JPG"));
    fila(dm1->fvivien, {{"Ref", 3}, {"Auto", 1}, {"Foto", "A_3_1.jpg"}, {"Descripcion", "FACHADA"}});
    // Property 3, which has a billing line and a photo, is opened in edit state, and each page of
    // the dialog is grabbed as vivien_<page>.png.
    dm1->vivien->edit();
    {
        Tdlgvivien dialogo;
        mostrar(&dialogo);
        for (int i = 0; i < dialogo.paginas()->count(); ++i) {
            dialogo.paginas()->setCurrentIndex(i);
            QApplication::processEvents();
            dialogo.grab().save(QString("%1/vivien_%2.png").arg(carpeta).arg(i));
        }
    }
    dm1->vivien->cancel();
    tituloopcion = "Inmuebles";
    auto *ventana = new Tbrwvivien;
    ventana->FormCreate();
    ventana->show();
    QApplication::processEvents();
    ventana->grab().save(carpeta + "/brwvivien.png");
    // Index 1 is grabbed too, because it shows the type panel.
    ventana->setIndiceactual(1);
    QApplication::processEvents();
    ventana->grab().save(carpeta + "/brwvivien_tipo.png");
    ventana->close();
}

} // namespace

// Deleting and look-ups, as the main window's openers bring the windows up ----------

namespace {

// Opens the windows the way the main window does, through the registered openers. SetUp seeds type
// 1 and the document types CO and DN. TearDown clears the openers before the base tears down the
// data.
class InmueblesMenuTest : public InmueblesTest {
protected:
    void SetUp() override
    {
        InmueblesTest::SetUp();
        registrarventanasinmuebles();
        filas(dm1->tipov, {{1, "PISO"}});
        filas(dm1->tiposd, {{"CO", "CONTRATO"}, {"DN", "DNI"}});
    }
    void TearDown() override
    {
        WindowOpeners::clear();
        InmueblesTest::TearDown();
    }
    // Opens the browse through its registered opener and returns the first open Tbrwvivien, or
    // nullptr when none opened.
    static Tbrwvivien *browse()
    {
        EXPECT_TRUE(WindowOpeners::open("Tbrwvivien"));
        const auto abiertas = ventanasabiertas<Tbrwvivien>();
        return abiertas.isEmpty() ? nullptr : abiertas.first();
    }
    // Opens the property the browse stands on and runs action on its dialog.
    static void editar(Tbrwvivien *w, std::function<void(Tdlgvivien *)> action)
    {
        bool visto = false;
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            action(qobject_cast<Tdlgvivien *>(d));
        });
        w->findChild<QToolButton *>("editar")->click();
        EXPECT_TRUE(visto);
    }
    // Types a document type into the documents page's type box and leaves it.
    static void tipodocumento(Tdlgvivien *d, const QString &tipo)
    {
        // The page holding the documents panel is made current first, so that its boxes can take
        // the focus.
        for (int i = 0; i < d->paginas()->count(); ++i)
            if (d->paginas()->widget(i)->findChild<TPaginaDocumentos *>())
                d->paginas()->setCurrentIndex(i);
        auto *vtipo1 = d->findChild<QLineEdit *>("vtipo1");
        vtipo1->setFocus(Qt::OtherFocusReason);
        vtipo1->selectAll();
        QTest::keyClicks(vtipo1, tipo);
        // Moving the focus to the search box with TabFocusReason counts as leaving vtipo1, and
        // that runs its check.
        d->findChild<QLineEdit *>("buscar")->setFocus(Qt::TabFocusReason);
    }
    // Counts with plain SQL on vivien's database, so dataset ranges and filters do not hide rows.
    static int cuenta(const QString &sql) { return dm1->vivien->database().scalar(sql).toInt(); }
};

} // namespace

// On opening, the focus is in the search box. F5 moves to index 1, shows the type panel and puts
// the focus in mtipov. Typing 2 and Tab filters to the two type-2 properties (202 and 203), shows
// the type's name, and sends the focus back to the search box. A second F5 moves to index 2, hides
// the panel and keeps the focus in the search box.
TEST_F(InmueblesMenuTest, F5OntoTipoPutsTheFocusInTheTypeBox)
{
    filas(dm1->tipov, {{2, "LOCAL"}});
    inmueble(201, 1);
    inmueble(202, 2);
    inmueble(203, 2);
    Tbrwvivien *w = browse();
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QApplication::processEvents();
    auto *clave = w->findChild<QLineEdit *>("clave");
    auto *mtipov = w->findChild<QLineEdit *>("mtipov");
    ASSERT_TRUE(clave->hasFocus());   // "Codigo": the search box

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_EQ(w->indiceactual(), 1);
    EXPECT_TRUE(w->findChild<QWidget *>("pvivienda")->isVisible());
    ASSERT_TRUE(mtipov->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    // What is typed next goes into the box and filters by it.
    mtipov->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(mtipov->text(), "2");
    EXPECT_EQ(w->findChild<QLineEdit *>("mntipov")->text(), "LOCAL");
    EXPECT_EQ(dm1->vivien->recordCount(), 2);
    EXPECT_TRUE(clave->hasFocus());

    // On to "Población": the search box again, the panel hidden.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_EQ(w->indiceactual(), 2);
    EXPECT_FALSE(w->findChild<QWidget *>("pvivienda")->isVisible());
    EXPECT_TRUE(clave->hasFocus());
    w->close();
}

// The documents page is filtered to DN, so it shows one of the two documents. Deleting the
// property still removes both document rows and both copies.
TEST_F(InmueblesMenuTest, DeletingAPropertyWhoseDocumentsPageWasFilteredTakesEveryDocument)
{
    inmueble(201);
    QStringList copias;
    for (const auto &[id, tipo] : QList<QPair<int, QString>>{{1, "CO"}, {2, "DN"}}) {
        const QString copia = carpetadocs + QStringLiteral("ov201_%1.pdf").arg(id);
        ASSERT_TRUE(testsupport::writeFile(copia, "doc"));
        copias << copia;
        fila(dm1->dvivien, {{"Codigo", 201}, {"Id", id}, {"Tipo", tipo}, {"Fichero", copia}});
    }
    Tbrwvivien *w = browse();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 201));
    editar(w, [&](Tdlgvivien *d) {
        tipodocumento(d, "DN");
        EXPECT_EQ(dm1->dvivien->recordCount(), 1);   // the page shows DN only
        QTest::mouseClick(d->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    ui->answerMessage(MessageButton::Yes);   // "¿Seguro que quiere borrar el registro?"
    w->findChild<QToolButton *>("borrar")->click();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM inmuebles WHERE Codigo = 201"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM dinmuebles WHERE Codigo = 201"), 0);
    for (const QString &copia : copias)
        EXPECT_FALSE(QFile::exists(copia)) << copia.toStdString();
}

TEST_F(InmueblesMenuTest, DeletingAPropertyTakesTheCopiesItsRowsNameFromTheProgramFolder)
{
    // Points NUVRARENT_HOME at the test folder. The relative "docs/ov201_1.pdf" then names the
    // same file as carpetadocs + "ov201_1.pdf".
    qputenv("NUVRARENT_HOME", QDir::cleanPath(path("")).toUtf8());
    inmueble(201);
    const QString copia = carpetadocs + "ov201_1.pdf";
    const QString antigua = carpetadocs + "ov201_2.pdf";
    ASSERT_TRUE(testsupport::writeFile(copia, "doc"));
    ASSERT_TRUE(testsupport::writeFile(antigua, "doc"));
    // One row keeps a relative path and the other an absolute one. Deleting the property removes
    // the files behind both.
    fila(dm1->dvivien, {{"Codigo", 201}, {"Id", 1}, {"Fichero", "docs/ov201_1.pdf"}});
    fila(dm1->dvivien, {{"Codigo", 201}, {"Id", 2}, {"Fichero", antigua}});
    Tbrwvivien *w = browse();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 201));
    ui->answerMessage(MessageButton::Yes);
    w->findChild<QToolButton *>("borrar")->click();
    qunsetenv("NUVRARENT_HOME");
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM dinmuebles WHERE Codigo = 201"), 0);
    EXPECT_FALSE(QFile::exists(copia));
    EXPECT_FALSE(QFile::exists(antigua));
}

// A photo file goes only when the row being deleted names its own file (A_<property>_<number>.jpg)
// and no other row names that file. Property 201's row 1 names A_201_2.jpg, which is not its own,
// so the file stays. When property 202 is deleted, its row 1 names A_201_1.jpg, which is not its
// own either, so that file stays too. Its row 2 names A_202_2.jpg, its own file, and that file
// goes.
TEST_F(InmueblesMenuTest, APhotoFileGoesOnlyWithItsOwnRowAndOnlyWhenNoRowNamesIt)
{
    inmueble(201);
    inmueble(202);
    QImage imagen(8, 8, QImage::Format_RGB32);
    imagen.fill(Qt::red);
    for (const char *nombre : {"A_201_1.jpg", "A_201_2.jpg", "A_202_2.jpg"})
        ASSERT_TRUE(imagen.save(carpetafotos + nombre, "JPG"));
    // Row 1 was typed with the name of row 2; property 202 names row 1's file.
    fila(dm1->fvivien, {{"Ref", 201}, {"Auto", 1}, {"Foto", "A_201_2.jpg"}});
    fila(dm1->fvivien, {{"Ref", 201}, {"Auto", 2}, {"Foto", "A_201_2.jpg"}});
    fila(dm1->fvivien, {{"Ref", 202}, {"Auto", 1}, {"Foto", "A_201_1.jpg"}});
    fila(dm1->fvivien, {{"Ref", 202}, {"Auto", 2}, {"Foto", "A_202_2.jpg"}});
    Tbrwvivien *w = browse();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 201));
    editar(w, [&](Tdlgvivien *d) {
        // Row 1 must be the current one when bimgdel is clicked, and the assertion checks that
        // first() landed there.
        dm1->fvivien->first();
        ASSERT_EQ(dm1->fvivien->fieldByName("Auto").asInteger(), 1);
        ui->answerMessage(MessageButton::Yes);
        d->findChild<QToolButton *>("bimgdel")->click();
        // Row 1's name was not its own: row 2 keeps its file.
        EXPECT_TRUE(QFile::exists(carpetafotos + "A_201_2.jpg"));
        QTest::mouseClick(d->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    // Accepting the dialog stored the delete, and row 2 of property 201 is left.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM finmuebles WHERE Ref = 201"), 1);

    // Deleting property 202: its row 1 names another property's file, which stays;
    // its own file goes.
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 202));
    ui->answerMessage(MessageButton::Yes);
    w->findChild<QToolButton *>("borrar")->click();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM finmuebles WHERE Ref = 202"), 0);
    EXPECT_TRUE(QFile::exists(carpetafotos + "A_201_1.jpg"));
    EXPECT_FALSE(QFile::exists(carpetafotos + "A_202_2.jpg"));
    EXPECT_TRUE(QFile::exists(carpetafotos + "A_201_2.jpg"));
}

// An unknown document type (ZZ) is refused with one message, and the type description is cleared.
// Nuevo with that code is refused as well and stores no document. On the property itself, the
// ntipo lookup gives the type's name for 1 and an empty string for 777.
TEST_F(InmueblesMenuTest, ATypeCodeThatNamesNoTypeShowsNoName)
{
    inmueble(201);
    Tbrwvivien *w = browse();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 201));
    editar(w, [&](Tdlgvivien *d) {
        auto *destipo = d->findChild<QLineEdit *>("destipo");
        tipodocumento(d, "DN");
        EXPECT_EQ(destipo->text(), "DNI");
        ui->answerMessage(MessageButton::Ok);   // "Tipo de documento no válido"
        tipodocumento(d, "ZZ");
        // Each message is recorded as the application's display name, ": ", and the text.
        EXPECT_EQ(ui->messages().last(), QApplication::applicationDisplayName() + ": Tipo de documento no válido");
        EXPECT_EQ(destipo->text(), "");
        // "Nuevo" with that code refuses too, and stores no document of another type.
        ui->answerMessage(MessageButton::Ok);
        d->findChild<TPaginaDocumentos *>()->findChild<QToolButton *>("nuevo")->click();
        EXPECT_EQ(destipo->text(), "");
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM dinmuebles"), 0);
        QTest::mouseClick(d->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });

    // The lookup fields of the property itself: an unknown type names nothing.
    dm1->vivien->edit();
    dm1->vivien->fieldByName("Tipo").setAsFloat(1);
    EXPECT_EQ(dm1->vivien->fieldByName("ntipo").asString(), "PISO");
    dm1->vivien->fieldByName("Tipo").setAsFloat(777);
    EXPECT_EQ(dm1->vivien->fieldByName("ntipo").asString(), "");
    dm1->vivien->cancel();
}

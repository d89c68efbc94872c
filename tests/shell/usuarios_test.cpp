#include "basesfixture.h"

#include "shell/accesodlg.h"
#include "shell/claves.h"
#include "shell/datos2.h"
#include "shell/derechosdlg.h"
#include "shell/globales.h"
#include "shell/tienederecho.h"
#include "shell/usuariosbrw.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/anchotitulo.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using basestest::BasesTest;
using basestest::cuandoaparezca;

namespace {

QString claveguardada(const QString &usuario)
{
    return dm3->usuarios->lookup("Usuario", usuario, "Clave").toString();
}

int codigode(const QString &usuario)
{
    return dm3->usuarios->lookup("Usuario", usuario, "Codigo").toInt();
}

// Types name and password into the log-in dialog and presses a button.
void entrar(QWidget *modal, const QString &nombre, const QString &clave, const char *boton)
{
    auto *usuario = modal->findChild<QLineEdit *>("usuario");
    auto *edit = modal->findChild<QLineEdit *>("clave");
    usuario->clear();
    QTest::keyClicks(usuario, nombre);
    edit->clear();
    QTest::keyClicks(edit, clave);
    QTest::mouseClick(modal->findChild<QPushButton *>(boton), Qt::LeftButton);
}

} // namespace

class UsuariosTest : public BasesTest {
protected:
    void SetUp() override
    {
        BasesTest::SetUp();
        ASSERT_TRUE(crearadministrador("SECRETO"));
        admin = codigode("ADMIN");
    }
    int admin = 0;
};

TEST_F(UsuariosTest, TheAdministratorIsCreatedOnceWithAHashAndEveryRight)
{
    EXPECT_FALSE(crearadministrador("OTRA"));
    const QString stored = claveguardada("ADMIN");
    EXPECT_NE(stored, "SECRETO");
    EXPECT_FALSE(stored.contains("SECRETO"));
    EXPECT_TRUE(compruebaclave("SECRETO", stored));
    EXPECT_FALSE(compruebaclave("secreto", stored));
    EXPECT_EQ(filasderechos(admin), opciones());
    EXPECT_TRUE(consultaderecho(admin, "Clientes", "V"));
    EXPECT_TRUE(consultaderecho(admin, "Cierre de caja", "B"));
}

TEST_F(UsuariosTest, TwoHashesOfOnePasswordDiffer)
{
    const QString a = cifrarclave("CLAVE");
    const QString b = cifrarclave("CLAVE");
    EXPECT_NE(a, b);
    EXPECT_TRUE(compruebaclave("CLAVE", a));
    EXPECT_TRUE(compruebaclave("CLAVE", b));
    EXPECT_FALSE(compruebaclave("CLAVE", "CLAVE"));   // a password kept in the clear matches nothing
    EXPECT_FALSE(compruebaclave("", ""));
    EXPECT_LE(a.size(), anchoclave);
}

TEST_F(UsuariosTest, LogInWithTheRightPassword)
{
    usuarioactual = 0;
    bool focusOnPassword = false;
    QString shownName;
    bool titleFits = false;
    cuandoaparezca([&](QWidget *modal) {
        focusOnPassword = modal->focusWidget() == modal->findChild<QLineEdit *>("clave");
        shownName = modal->findChild<QLineEdit *>("usuario")->text();
        // The title bar shows the whole caption.
        titleFits = modal->width() >= anchotitulo(*modal, modal->windowTitle());
        entrar(modal, "admin", "secreto", "entrar");   // the edits type capitals
    });
    Tdlgacceso dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(focusOnPassword);
    EXPECT_TRUE(titleFits);
    EXPECT_EQ(shownName, "ADMIN");
    EXPECT_EQ(usuarioactual, admin);
    EXPECT_EQ(dialog.windowTitle(), "Nuvra Varezuvazo. Control de acceso a la aplicación.");
}

TEST_F(UsuariosTest, AnUnknownUserKeepsTheDialogOpen)
{
    ui->answerMessage(MessageButton::Ok);
    bool open = false;
    cuandoaparezca([&](QWidget *modal) {
        entrar(modal, "NADIE", "SECRETO", "entrar");
        open = modal->isVisible();
        QTest::mouseClick(modal->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });
    Tdlgacceso dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(open);
    ASSERT_GE(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, " Este usuario no existe ");
    EXPECT_EQ(usuarioactual, 0);
}

TEST_F(UsuariosTest, AWrongPasswordEndsTheLogIn)
{
    ui->answerMessage(MessageButton::Ok);
    cuandoaparezca([&](QWidget *modal) { entrar(modal, "ADMIN", "OTRA", "entrar"); });
    Tdlgacceso dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, " La clave introducida no es correcta ");
    EXPECT_EQ(usuarioactual, 0);
}

TEST_F(UsuariosTest, CancelEndsTheLogIn)
{
    cuandoaparezca([&](QWidget *modal) {
        QTest::keyClick(modal->findChild<QLineEdit *>("clave"), Qt::Key_Escape);
    });
    Tdlgacceso dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(ui->shown().isEmpty());
}

// The password typed twice is the log-in: no third box, no log-in dialog.
TEST_F(UsuariosTest, AFolderWithoutUsersAsksForTheAdministratorsPasswordAndLogsIn)
{
    // Remove every user and right: a fresh shared folder.
    for (engine::Table *t : {dm3->derechos, dm3->usuarios})
        while (!t->isEmpty()) {
            t->first();
            t->deleteRecord();
        }
    ui->answerInput(QString("uno"));
    ui->answerInput(QString("dos"));
    ui->answerMessage(MessageButton::Ok);   // "Las claves no coinciden"
    ui->answerInput(QString("nueva"));
    ui->answerInput(QString("NUEVA"));
    // A log-in dialog, should one show, is noted and closed.
    bool dialogo = false;
    QTimer vigia;
    vigia.setInterval(5);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            dialogo = true;
            entrar(modal, "ADMIN", "NUEVA", "entrar");
        }
    });
    vigia.start();
    EXPECT_TRUE(controlacceso());
    EXPECT_FALSE(dialogo);
    const auto &shown = ui->shown();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown.at(0).password);
    EXPECT_TRUE(shown.at(1).password);
    EXPECT_EQ(shown.at(2).text, "Las claves no coinciden");
    EXPECT_EQ(dm3->usuarios->recordCount(), 1);
    EXPECT_TRUE(compruebaclave("NUEVA", claveguardada("ADMIN")));
    EXPECT_EQ(usuarioactual, codigode("ADMIN"));
    EXPECT_EQ(filasderechos(usuarioactual), opciones());
}

// Scripted answers that, while the repetition is being typed, let another
// workstation make ADMIN with its own password.
class OtroPuestoCreaAdmin : public ScriptedUiServices {
public:
    std::optional<QString> inputBox(const QString &caption, const QString &prompt, const QString &value,
                                    bool password) override
    {
        const auto answer = ScriptedUiServices::inputBox(caption, prompt, value, password);
        if (prompt.startsWith("Repita")) {
            engine::Table usuarios;
            usuarios.setDatabaseName(dm3->usuarios->databaseName());
            usuarios.setTableName("usuarios.db");
            usuarios.open();
            usuarios.append();
            usuarios["Usuario"].setAsString("ADMIN");
            usuarios["Clave"].setAsString(cifrarclave("DELOTRO"));
            usuarios.post();
        }
        return answer;
    }
};

TEST_F(UsuariosTest, WhenAnotherWorkstationMadeTheAdministratorFirstItsPasswordHolds)
{
    for (engine::Table *t : {dm3->derechos, dm3->usuarios})
        while (!t->isEmpty()) {
            t->first();
            t->deleteRecord();
        }
    auto otro = std::make_unique<OtroPuestoCreaAdmin>();
    OtroPuestoCreaAdmin &servicios = *otro;
    setUiServices(std::move(otro));
    servicios.answerInput(QString("MIA"));
    servicios.answerInput(QString("MIA"));
    servicios.answerMessage(MessageButton::Ok);
    bool dialogo = false;
    cuandoaparezca([&](QWidget *modal) {
        dialogo = true;
        entrar(modal, "ADMIN", "DELOTRO", "entrar");
    });
    EXPECT_TRUE(controlacceso());
    EXPECT_TRUE(dialogo);
    ASSERT_EQ(servicios.messages().size(), 1);
    EXPECT_EQ(servicios.messages().at(0).section(": ", 1, -1),
              "Otro puesto acaba de crear el usuario ADMIN: entre con su clave.");
    dm3->usuarios->refresh();
    EXPECT_EQ(dm3->usuarios->recordCount(), 1);
    EXPECT_TRUE(compruebaclave("DELOTRO", claveguardada("ADMIN")));
    EXPECT_EQ(usuarioactual, codigode("ADMIN"));
}

TEST_F(UsuariosTest, CancellingTheFirstPasswordEndsTheProgram)
{
    for (engine::Table *t : {dm3->derechos, dm3->usuarios})
        while (!t->isEmpty()) {
            t->first();
            t->deleteRecord();
        }
    ui->answerInput(std::nullopt);
    EXPECT_FALSE(controlacceso());
    EXPECT_TRUE(dm3->usuarios->isEmpty());
}

TEST_F(UsuariosTest, TheUsersButtonNeedsTheAdministratorsNameAndPassword)
{
    // Name and password are taken in capitals, as the log-in takes them; a
    // wrong password is told.
    struct Case { std::optional<QString> name; std::optional<QString> password; bool opens; QString message; };
    const QString wrong = " La clave introducida no es correcta ";
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, ""},          // 1 cancelled
        {QString("PEPE"), std::nullopt, false, ""},       // 2 another name
        {QString("ADMIN"), QString("OTRA"), false, wrong}, // 3 wrong password
        {QString("ADMIN"), std::nullopt, false, ""},      // 4 second box cancelled
        {QString("ADMIN"), QString("SECRETO"), true, ""},
        {QString("admin"), QString("secreto"), true, ""}, // 6 typed in small letters
    };
    int n = 1;
    for (const Case &c : cases) {
        for (Tbrwusuarios *w : ventanasabiertas<Tbrwusuarios>())
            delete w;
        ui->clearShown();
        ui->answerInput(c.name);
        const bool admin = c.name && c.name->toUpper() == "ADMIN";
        if (admin)
            ui->answerInput(c.password);
        if (!c.message.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        gestionusuarios();
        const auto abiertas = ventanasabiertas<Tbrwusuarios>();
        EXPECT_EQ(abiertas.size(), c.opens ? 1 : 0) << "case " << n;
        if (admin) {
            EXPECT_TRUE(ui->shown().at(1).password) << "case " << n;
        }
        EXPECT_EQ(ui->shown().size(), 1 + (admin ? 1 : 0) + (c.message.isEmpty() ? 0 : 1))
            << "case " << n;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ui->shown().last().text, c.message) << "case " << n;
        }
        if (c.opens) {
            EXPECT_EQ(tituloopcion, "Usuarios");
            EXPECT_EQ(abiertas.first()->windowTitle(), "Gestión de usuarios");
        }
        ++n;
    }
}

// The users window opens in front of the window the user worked in, also
// when the main window gets its activation back only after the boxes that
// asked for the password have gone, as it does under a window manager.
TEST_F(UsuariosTest, TheUsersWindowOpensInFrontOfTheActiveWindow)
{
    QMainWindow principal;
    auto *area = new QMdiArea;
    principal.setCentralWidget(area);
    principal.resize(760, 520);
    setareamdi(area);
    principal.show();
    QApplication::setActiveWindow(&principal);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&principal));
    auto *clientes = new QWidget;
    clientes->setWindowTitle("Clientes");
    QMdiSubWindow *marcoclientes = area->addSubWindow(clientes);
    marcoclientes->setAttribute(Qt::WA_DeleteOnClose);
    marcoclientes->show();
    area->setActiveSubWindow(marcoclientes);

    // The boxes take the activation and give it back late.
    QDialog caja;
    caja.show();
    QApplication::setActiveWindow(&caja);
    QApplication::processEvents();
    caja.hide();
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    ui->answerInput(QString("ADMIN"));
    ui->answerInput(QString("SECRETO"));
    gestionusuarios();
    QApplication::setActiveWindow(&principal);
    QApplication::processEvents();

    const auto abiertas = ventanasabiertas<Tbrwusuarios>();
    ASSERT_EQ(abiertas.size(), 1);
    QMdiSubWindow *activa = area->activeSubWindow();
    ASSERT_NE(activa, nullptr);
    EXPECT_EQ(activa->widget(), abiertas.first());
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), activa);
    setareamdi(nullptr);
}

TEST_F(UsuariosTest, TheUsersGridNeverShowsThePassword)
{
    Tbrwusuarios w;
    w.FormCreate();
    auto *grid = w.findChild<DBGrid *>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->datasetModel()->columnOfField("Clave"), -1);
    EXPECT_GE(grid->datasetModel()->columnOfField("Usuario"), 0);
}

TEST_F(UsuariosTest, ANewUserGetsOneAllNRowPerOptionAndAHashedPassword)
{
    Tbrwusuarios w;
    w.FormCreate();
    cuandoaparezca([&](QWidget *modal) {
        auto *nombre = modal->findChild<QLineEdit *>("vnombre");
        EXPECT_TRUE(nombre->isEnabled());
        QTest::keyClicks(nombre, "juan");
        QTest::keyClicks(modal->findChild<QLineEdit *>("vclave"), "j1");
        QTest::mouseClick(modal->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    w.nuevoClick();
    const int juan = codigode("JUAN");
    ASSERT_GT(juan, 0);
    EXPECT_NE(claveguardada("JUAN"), "J1");
    EXPECT_TRUE(compruebaclave("J1", claveguardada("JUAN")));
    EXPECT_EQ(filasderechos(juan), opciones());
    for (const char *letra : {"V", "M", "B", "F", "E", "I"})
        EXPECT_FALSE(consultaderecho(juan, "Clientes", letra)) << letra;
    engine::Table d;
    d.setDatabaseName(path("db"));
    d.setTableName("derechos.DB");
    d.open();
    d.setRange(juan, juan);
    for (d.first(); !d.eof(); d.next())
        EXPECT_EQ(d["V"].asString() + d["M"].asString() + d["B"].asString() + d["F"].asString()
                      + d["E"].asString() + d["I"].asString(),
                  "NNNNNN");

    // Editing the user again without typing a password keeps it; a user
    // who has rights rows gets none added.
    dm3->usuarios->locate("Usuario", "JUAN");
    cuandoaparezca([&](QWidget *modal) {
        EXPECT_FALSE(modal->findChild<QLineEdit *>("vnombre")->isEnabled());
        EXPECT_EQ(modal->focusWidget(), modal->findChild<QLineEdit *>("vclave"));
        QTest::mouseClick(modal->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    w.editarClick();
    EXPECT_TRUE(compruebaclave("J1", claveguardada("JUAN")));
    EXPECT_EQ(filasderechos(juan), opciones());
}

TEST_F(UsuariosTest, CopyingAUserCopiesItsPasswordAndRights)
{
    const int pepe = nuevousuario("PEPE", "P1", "SNSN S");
    Tbrwusuarios w;
    w.FormCreate();
    dm3->usuarios->locate("Usuario", "PEPE");
    ui->answerInput(QString("maria"));
    w.copiarClick();
    const int maria = codigode("MARIA");
    ASSERT_GT(maria, 0);
    EXPECT_EQ(claveguardada("MARIA"), claveguardada("PEPE"));
    EXPECT_EQ(filasderechos(maria), filasderechos(pepe));
    EXPECT_TRUE(consultaderecho(maria, "Inmuebles", "V"));
    EXPECT_FALSE(consultaderecho(maria, "Inmuebles", "M"));
    EXPECT_TRUE(consultaderecho(maria, "Inmuebles", "I"));
    EXPECT_TRUE(consultaderecho(pepe, "Inmuebles", "V"));
    EXPECT_TRUE(consultaderecho(admin, "Inmuebles", "M"));

    // A name that exists already is refused.
    ui->answerInput(QString("Maria"));
    ui->answerMessage(MessageButton::Ok);
    const int before = dm3->usuarios->recordCount();
    w.copiarClick();
    EXPECT_EQ(dm3->usuarios->recordCount(), before);
    EXPECT_EQ(ui->shown().last().text, "Ya existe un usuario con ese nombre");
}

TEST_F(UsuariosTest, ANewUserCannotTakeANameThatExists)
{
    nuevousuario("PEPE", "P1", "SSSSSS");
    Tbrwusuarios w;
    w.FormCreate();
    const int antes = dm3->usuarios->recordCount();
    for (const char *nombre : {"admin", "Pepe"}) {
        SCOPED_TRACE(nombre);
        ui->clearShown();
        cuandoaparezca([&](QWidget *modal) {
            QTest::keyClicks(modal->findChild<QLineEdit *>("vnombre"), nombre);
            QTest::keyClicks(modal->findChild<QLineEdit *>("vclave"), "x");
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(modal->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            // Refused: the dialog stays with the focus on the name (the
            // dialog's own focus: the window may not be active yet).
            EXPECT_TRUE(modal->isVisible());
            EXPECT_EQ(modal->focusWidget(), modal->findChild<QLineEdit *>("vnombre"));
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            QTest::mouseClick(modal->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
        });
        w.nuevoClick();
        EXPECT_EQ(ui->shown().at(0).text, "Ya existe un usuario con ese nombre");
        EXPECT_EQ(dm3->usuarios->recordCount(), antes);
        EXPECT_EQ(dm3->usuarios->state(), engine::DatasetState::Browse);
    }
}

TEST_F(UsuariosTest, AFailedCopyStoresNothingAndLeavesTheTablesBrowsing)
{
    const int pepe = nuevousuario("PEPE", "P1", "SNSN S");
    Tbrwusuarios w;
    w.FormCreate();
    dm3->usuarios->locate("Usuario", "PEPE");
    const int usuarios = dm3->usuarios->recordCount();
    const int derechos = filasderechos(pepe);
    // A name longer than the field: the engine refuses it.
    ui->answerInput(QString(40, QLatin1Char('N')));
    ui->answerMessage(MessageButton::Ok);
    try {
        w.copiarClick();
        ADD_FAILURE() << "the copy did not fail";
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The user is told in Spanish.
    ASSERT_EQ(ui->shown().size(), 2);
    EXPECT_TRUE(ui->shown().at(1).text.startsWith("El texto es demasiado largo para el campo."))
        << ui->shown().at(1).text.toStdString();
    EXPECT_EQ(dm3->usuarios->state(), engine::DatasetState::Browse);
    EXPECT_EQ(dm3->derechos->state(), engine::DatasetState::Browse);
    EXPECT_EQ(dm3->usuarios->recordCount(), usuarios);
    EXPECT_EQ(dm3->usuarios->fieldByName("Usuario").asString(), "PEPE");

    // The next copy is whole: password and every rights row.
    ui->answerInput(QString("maria"));
    w.copiarClick();
    const int maria = codigode("MARIA");
    ASSERT_GT(maria, 0);
    EXPECT_EQ(claveguardada("MARIA"), claveguardada("PEPE"));
    EXPECT_EQ(filasderechos(maria), derechos);
    EXPECT_EQ(dm3->usuarios->recordCount(), usuarios + 1);
}

TEST_F(UsuariosTest, UpdatingOptionsAddsOnlyTheMissingPairs)
{
    const int luis = nuevousuario("LUIS", "L", "");
    // PEPE keeps one row of its own; the rest are missing.
    const int pepe = nuevousuario("PEPE", "P", "");
    dm3->opciones->first();
    dm3->derechos->append();
    (*dm3->derechos)["Usuario"].setAsInteger(pepe);
    (*dm3->derechos)["Opcion"].setValue((*dm3->opciones)["Opcion"].value());
    (*dm3->derechos)["V"].setAsString("S");
    dm3->derechos->post();
    const QString firstTitle = (*dm3->opciones)["Titulo"].asString();

    Tbrwusuarios w;
    w.FormCreate();
    w.bactualizarClick();
    EXPECT_EQ(filasderechos(luis), opciones());
    EXPECT_EQ(filasderechos(pepe), opciones());
    EXPECT_EQ(filasderechos(admin), opciones());
    EXPECT_TRUE(consultaderecho(pepe, firstTitle, "V"));    // kept as it was
    EXPECT_TRUE(consultaderecho(admin, "Clientes", "V"));
    EXPECT_FALSE(consultaderecho(luis, "Clientes", "V"));   // new rows refuse
    EXPECT_EQ(dm3->usuarios->recNo(), 1);
}

TEST_F(UsuariosTest, DeletingAUserRemovesItsRights)
{
    const int pepe = nuevousuario("PEPE", "P", "SSSSSS");
    Tbrwusuarios w;
    w.FormCreate();
    dm3->usuarios->locate("Usuario", "PEPE");
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(w.borrarClick());
    EXPECT_EQ(codigode("PEPE"), 0);
    EXPECT_EQ(filasderechos(pepe), 0);
    EXPECT_EQ(filasderechos(admin), opciones());

    dm3->usuarios->locate("Usuario", "ADMIN");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w.borrarClick());
    EXPECT_EQ(ui->shown().last().text, "ADMIN no se puede borrar");
    EXPECT_EQ(filasderechos(admin), opciones());
}

TEST_F(UsuariosTest, RightsDialogGrantsAndRevokesEveryRightOfTheUser)
{
    const int pepe = nuevousuario("PEPE", "P", "NNNNNN");
    dm3->derechos->setRange(pepe, pepe);
    Tdlgderechos dialog;
    dialog.activarClick();
    EXPECT_TRUE(consultaderecho(pepe, "Clientes", "V"));
    EXPECT_TRUE(consultaderecho(pepe, "Cierre de caja", "I"));
    EXPECT_FALSE(consultaderecho(admin, "Clientes", "V") == false);
    dialog.desactivarClick();
    EXPECT_FALSE(consultaderecho(pepe, "Clientes", "V"));
    EXPECT_TRUE(consultaderecho(admin, "Clientes", "V"));   // other users untouched
    dm3->derechos->cancelRange();
}

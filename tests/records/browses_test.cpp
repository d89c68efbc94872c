// The browse-window rules on every browse class of the letting records:
// orders and F5, the search box, the grid's keys, "Nuevo" with each code
// proposal, the delete, the picker and the refusal to delete a row in use.
#include "recordsfixture.h"

#include "records/clibrw.h"
#include "records/fambrw.h"
#include "records/fpagbrw.h"
#include "records/referencias.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using recordstest::RecordsTest;
using recordstest::cuandoaparezca;

namespace {

// One browse class as the conventions test sees it. It holds how to open the class normally and as
// a modal picker, the table it shows, and the global the picker writes. It also holds what the
// test expects of that class for search, for "Nuevo", and for the order the window shows after
// "Nuevo".
struct MiembroBrw {
    const char *nombre;
    std::function<TBrwRegistro *()> abrir;     // normal window
    std::function<void()> picker;              // modal picker
    std::function<engine::Table *()> tabla;
    std::function<QVariant()> resultado;       // the picker's sel global
    QString camponombre;
    // When true the codes are stored as "01", "02" and "09" rather than numbers, and uno formats
    // the expected codes the same way.
    bool codigotexto;                          // document types
    // The search kind the code order uses. Texto together with numeric codes is the one case where
    // typing "9X" brings up a refusal.
    BusquedaCodigo busqueda;
    // Compared with the Codigo field's value while the insert dialog is open. 10 means one past
    // the highest stored code, 9. The 5 for cli equals the CLIENTE parameter that SetUp stores.
    QVariant propuesta;                        // code "Nuevo" proposes over codes 1, 2, 9
    // The value indiceactual must report once the "Nuevo" dialog closes. 1 means the window stays
    // in name order and 0 means it returns to code order.
    int entradatrasnuevo;                      // selector entry after "Nuevo" from the name order
    // When not empty, this is assigned to tituloopcion before the window opens. The loop clears it
    // again at the end of each member.
    QString titulo;                            // option title current when it opens
};

// Builds one entry for browse class T. Both openers call abrirbrowse<T>, with false for the window
// and true for the modal picker. The result is cast to TBrwRegistro so every class fits one
// function type. The defaults are a name field "Nombre", numeric codes and no option title.
template <class T>
MiembroBrw miembro(const char *nombre, std::function<engine::Table *()> tabla,
                   std::function<QVariant()> resultado, BusquedaCodigo busqueda, QVariant propuesta,
                   int entrada, const QString &camponombre = QStringLiteral("Nombre"),
                   bool texto = false, const QString &titulo = QString())
{
    // Aggregate initialization follows the field order of MiembroBrw, so these values must stay in
    // the same order as the fields are declared.
    return {nombre, [] { return static_cast<TBrwRegistro *>(abrirbrowse<T>(false)); },
            [] { abrirbrowse<T>(true); }, std::move(tabla), std::move(resultado), camponombre,
            texto, busqueda, std::move(propuesta), entrada, titulo};
}

using BC = BusquedaCodigo;

// Builds a new list on each call. The lambdas read the dm1 tables and the sel globals only when
// the test calls them, after the fixture has set them up.
QList<MiembroBrw> miembros()
{
    // Reading one entry: nacio searches its codes as typed, proposes 10 over the codes 1, 2 and 9,
    // and stays in name order after "Nuevo". tinciden, tipocon, congi and cli return to code order
    // instead, and congi's name field is "Des".
    return {
        miembro<Tbrwnacio>("nacio", [] { return dm1->nacio; }, [] { return QVariant(selnacio); }, BC::Texto, 10, 1),
        miembro<Tbrwprofes>("profes", [] { return dm1->profes; }, [] { return QVariant(selprofes); }, BC::Texto, 10, 1),
        miembro<Tbrwtinciden>("tinciden", [] { return dm1->tinciden; }, [] { return QVariant(seltinciden); }, BC::Texto, 10, 0),
        miembro<Tbrwtipod>("tipod", [] { return dm1->tiposd; }, [] { return QVariant(seltipod); }, BC::Texto, QVariant(), 1,
                           "Nombre", true),
        miembro<Tbrwtipov>("tipov", [] { return dm1->tipov; }, [] { return QVariant(seltipov); }, BC::Texto, 10, 1),
        miembro<Tbrwtipop>("tipop", [] { return dm1->tipop; }, [] { return QVariant(seltipop); }, BC::Texto, 10, 1),
        miembro<Tbrwtipocon>("tipocon", [] { return dm1->tipoc; }, [] { return QVariant(seltipocon); }, BC::Digitos, 10, 0,
                             "Nombre", false, "Contactos"),
        miembro<Tbrwcongi>("congi", [] { return dm1->congi; }, [] { return QVariant(selgrupo); }, BC::Texto, 10, 0, "Des"),
        miembro<Tbrwfpag>("fpago", [] { return dm1->fpago; }, [] { return QVariant(selfpago); }, BC::Digitos, QVariant(), 1),
        miembro<Tbrwfam>("fam", [] { return dm1->fam; }, [] { return QVariant(selconcepto); }, BC::Texto, QVariant(), 1),
        miembro<Tbrwcli>("cli", [] { return dm1->cli; }, [] { return QVariant(selcliente); }, BC::Digitos, 5, 0),
    };
}

class BrowsesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // The base setup comes first, because it provides ui and the dm1 tables used below.
        RecordsTest::SetUp();
        // Each failure the fake ui reports becomes a non-fatal gtest failure, so the test goes on
        // after it.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        // CLIENTE is edited and posted, so every test starts with 5 stored in the parameters row.
        dm1->params->edit();
        dm1->params->fieldByName("CLIENTE").setAsFloat(5);
        dm1->params->post();
    }

    // Codes 1, 2 and 9 (01, 02, 09 for text codes), with 2 last in name order.
    void llenar(const MiembroBrw &m)
    {
        // Names and codes pair by index: BETA is 1, ZETA is 2 and ALFA is 9. Name order is
        // therefore 9, 1, 2, which puts code 2 last and makes "Z" land on it.
        const QStringList nombres = {"BETA", "ZETA", "ALFA"};
        const QList<int> codigos = {1, 2, 9};
        for (int i = 0; i < 3; ++i) {
            QVariant codigo = codigos[i];
            // Text codes get a leading zero, giving "01", "02" and "09", the same texts uno
            // builds.
            if (m.codigotexto)
                codigo = QStringLiteral("0%1").arg(codigos[i]);
            fila(m.tabla(), {{"Codigo", codigo}, {m.camponombre, nombres[i]}});
        }
    }

    // The window active again after a modal dialog.
    static void activar(QWidget *w)
    {
        // A modal dialog takes the activation away. The window is made active again and its grid
        // is given focus before the next keys are sent to the grid.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->findChild<DBGrid *>("DBGrid1")->setFocus();
    }

    static QString codigo(engine::Table *t) { return t->fieldByName("Codigo").asString(); }

    // Focuses the search box and lets pending events run before typing. keyClicks adds to the text
    // already in the box, so two calls with "Z" and then "B" search for "ZB".
    static void teclear(TBrwRegistro *w, const QString &texto)
    {
        auto *clave = w->findChild<QLineEdit *>("clave");
        clave->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(clave, texto);
    }

    // Gives the expected text of code n, such as "09" for text codes and "9" otherwise. It is
    // compared with the codigo() text.
    static QString uno(const MiembroBrw &m, int n) { return m.codigotexto ? QStringLiteral("0%1").arg(n) : QString::number(n); }
};

// Runs the same script on each member. SCOPED_TRACE puts the member's name on every failure. Each
// step leaves the table and the open windows as the next step expects them.
TEST_F(BrowsesTest, ConventionsOnEveryBrowse)
{
    for (const MiembroBrw &m : miembros()) {
        SCOPED_TRACE(m.nombre);
        llenar(m);
        engine::Table *t = m.tabla();
        if (!m.titulo.isEmpty())
            tituloopcion = m.titulo;

        // Opening: the code order, its title yellow.
        TBrwRegistro *w = m.abrir();
        // Fatal check, because every later step drives this window.
        ASSERT_TRUE(w);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        auto *grid = w->findChild<DBGrid *>("DBGrid1");
        auto *clave = w->findChild<QLineEdit *>("clave");
        // A new window is no picker and opens in code order: index 0, no index name, and the
        // Codigo title yellow. The name title takes the other color.
        EXPECT_FALSE(w->espicker());
        EXPECT_EQ(w->indiceactual(), 0);
        EXPECT_EQ(t->indexName(), "");
        EXPECT_EQ(grid->titleColor("Codigo"), QColor(Qt::yellow));
        EXPECT_EQ(grid->titleColor(m.camponombre), QColor(240, 202, 166));

        // The three kinds of search in the code order.
        // Leading digits: "9X" reads 9. As typed: "9" finds 9, and "9X" is
        // no number: refused, the position stays. Text codes: "09".
        const bool rechaza = m.busqueda == BC::Texto && !m.codigotexto;
        if (rechaza)
            ui->answerMessage(MessageButton::Ok);
        teclear(w, m.codigotexto ? "09" : "9X");
        EXPECT_EQ(ui->messages().size(), rechaza ? 1 : 0);
        // Clearing the shown messages here lets the delete step check only its own prompt.
        ui->clearShown();
        EXPECT_EQ(codigo(t), uno(m, 9));

        // F5: the name order, the search box emptied; F5 again: the code order.
        clave->setText("ABC");
        // F5 switches to the name order: index 1, an index name set, and the two title colors
        // swapped.
        QTest::keyClick(grid, Qt::Key_F5);
        EXPECT_EQ(w->indiceactual(), 1);
        EXPECT_EQ(clave->text(), "");
        EXPECT_NE(t->indexName(), "");
        EXPECT_EQ(grid->titleColor(m.camponombre), QColor(Qt::yellow));
        EXPECT_EQ(grid->titleColor("Codigo"), QColor(240, 202, 166));
        // Among BETA, ZETA and ALFA, "Z" lands on ZETA, which is code 2.
        teclear(w, "Z");
        EXPECT_EQ(codigo(t), uno(m, 2));
        teclear(w, "B");  // "ZB": beyond every name
        // A second F5 returns to code order.
        QTest::keyClick(grid, Qt::Key_F5);
        EXPECT_EQ(w->indiceactual(), 0);
        EXPECT_EQ(t->indexName(), "");

        // "+" from the name order: the member's proposal.
        QTest::keyClick(grid, Qt::Key_F5);
        ASSERT_EQ(w->indiceactual(), 1);
        bool visto = false;
        // Registers a handler for the next dialog that appears. It checks that the table is
        // inserting and holds the proposed code, then cancels and closes. visto proves the handler
        // ran.
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            EXPECT_EQ(t->state(), engine::DatasetState::Insert);
            EXPECT_EQ(t->fieldByName("Codigo").value(), m.propuesta) << t->fieldByName("Codigo").asString().toStdString();
            t->cancel();
            d->close();
        });
        // The grid needs focus for the key to reach its handling.
        grid->setFocus();
        QTest::keyClick(grid, '+');
        EXPECT_TRUE(visto);
        // Once the dialog closes, the order must be the member's entradatrasnuevo.
        EXPECT_EQ(w->indiceactual(), m.entradatrasnuevo);

        // Enter: "Editar" on the current row.
        activar(w);
        // Code order is restored, so first() lands on code 1.
        if (w->indiceactual() != 0)
            QTest::keyClick(grid, Qt::Key_F5);
        t->first();
        visto = false;
        // Enter opens the dialog in Edit state on the current row, code 1.
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            EXPECT_EQ(t->state(), engine::DatasetState::Edit);
            EXPECT_EQ(codigo(t), uno(m, 1));
            t->cancel();
            d->close();
        });
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_TRUE(visto);

        activar(w);
        // "-": No keeps the row; Yes on the last row leaves the cursor on the new last one.
        t->last();
        ui->answerMessage(MessageButton::No);
        QTest::keyClick(grid, '-');
        EXPECT_EQ(t->recordCount(), 3);
        ui->answerMessage(MessageButton::Yes);
        QTest::keyClick(grid, '-');
        EXPECT_EQ(t->recordCount(), 2);
        EXPECT_FALSE(t->eof());
        EXPECT_EQ(codigo(t), uno(m, 2));
        // The prompt's default button is No.
        EXPECT_EQ(ui->shown().last().text, "¿Seguro que quiere borrar el registro?");
        EXPECT_EQ(ui->shown().last().defaultButton, MessageButton::No);
        ui->clearShown();

        // The picker: the name order first; Enter picks the row.
        visto = false;
        cuandoaparezca([&](QWidget *p) {
            visto = true;
            auto *picker = qobject_cast<TBrwRegistro *>(p);
            ASSERT_TRUE(picker);
            EXPECT_TRUE(picker->espicker());
            // The picker opens in name order, unlike the normal window.
            EXPECT_EQ(picker->indiceactual(), 1);
            // Moves the table the picker's grid shows, so Enter picks code 2. The global and the
            // table both hold 2 afterwards.
            t->locate("Codigo", uno(m, 2));
            QTest::keyClick(p->findChild<DBGrid *>("DBGrid1"), Qt::Key_Return);
        });
        m.picker();
        EXPECT_TRUE(visto);
        EXPECT_EQ(m.resultado().toString(), uno(m, 2));
        EXPECT_EQ(codigo(t), uno(m, 2));
        // The picker closed the normal window first; both are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ventanasabiertas<TBrwRegistro>().isEmpty());
        // Cleared, so the next member opens with no title from this one.
        tituloopcion.clear();
    }
}

// nacio searches its codes as typed. "2" finds 2, then "A" makes the search text "2A". That text
// is refused with one message quoting it, and the cursor stays on 2.
TEST_F(BrowsesTest, SearchAsTypedRefusesLetters)
{
    filas(dm1->nacio, {{1, "B"}, {2, "Z"}});
    TBrwRegistro *w = abrirbrowse<Tbrwnacio>(false);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    teclear(w, "2");
    EXPECT_EQ(codigo(dm1->nacio), "2");
    ui->answerMessage(MessageButton::Ok);
    teclear(w, "A");
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().at(0).contains("'2A' no es un valor numérico válido"));
    EXPECT_EQ(codigo(dm1->nacio), "2");
}

// Each case stores code 1 in a browse's table and a row in another table that refers to it. "-"
// must then show exactly one message, the refusal naming the referring table. Because only one
// message shows, no delete prompt came before it, and the row stays.
TEST_F(BrowsesTest, RowsInUseAreNotDeleted)
{
    struct Caso {
        int n;
        std::function<TBrwRegistro *()> abrir;
        std::function<engine::Table *()> tabla;
        std::function<void()> usar;
        QString quien;
    } casos[] = {
        {1, [] { return static_cast<TBrwRegistro *>(abrirbrowse<Tbrwnacio>(false)); }, [] { return dm1->nacio; },
         [] { fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "X"}, {"Nacionalidad", 1}}); }, "inquilinos"},
        {2, [] { return static_cast<TBrwRegistro *>(abrirbrowse<Tbrwfpag>(false)); }, [] { return dm1->fpago; },
         [] { fila(dm1->pro, {{"CODIGO", 1}, {"NOMBRE", "X"}, {"Fpago", 1}}); }, "proveedores"},
        {3, [] { return static_cast<TBrwRegistro *>(abrirbrowse<Tbrwfam>(false)); }, [] { return dm1->fam; },
         [] { fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 1}, {"Numlin", 1}, {"Ref", 1}}); }, "líneas de facturas"},
        {4, [] { return static_cast<TBrwRegistro *>(abrirbrowse<Tbrwcongi>(false)); }, [] { return dm1->congi; },
         [] { fila(dm1->fpro, {{"Orden", 1}, {"Grupo", 1}}); }, "facturas de proveedores"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        // Only the code is set, which is all the reference needs.
        fila(c.tabla(), {{"Codigo", 1}});
        c.usar();
        TBrwRegistro *w = c.abrir();
        c.tabla()->first();
        ui->clearShown();
        // The refusal needs an answer, queued before the key.
        ui->answerMessage(MessageButton::Ok);
        QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), '-');
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().at(0).text, QString("No se puede borrar el registro: hay %1 que lo usan.").arg(c.quien));
        EXPECT_EQ(c.tabla()->recordCount(), 1);
        // Closed so the next case opens its own window.
        w->close();
    }
}

// Esc in the grid must close these two browses. The window counts as closed if the QPointer went
// null because it was deleted, or if it is only hidden.
TEST_F(BrowsesTest, EscInTheGridClosesIncidentTypesAndExpenseGroups)
{
    for (auto abrir : {std::function<QWidget *()>([] { return abrirbrowse<Tbrwtinciden>(false); }),
                       std::function<QWidget *()>([] { return abrirbrowse<Tbrwcongi>(false); })}) {
        QPointer<QWidget> w = abrir();
        ASSERT_TRUE(w);
        QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), Qt::Key_Escape);
        // Lets a close queued by the key run before the check.
        QApplication::processEvents();
        EXPECT_TRUE(!w || !w->isVisible());
    }
}

// Tenant "Nuevo" fills both PROVINCIA and PRB with "VALENCIA" and leaves the code box enabled.
// "copiar" puts one field per line on the clipboard, each line ending in CRLF, with the unset
// fields as empty lines between name, address and phone.
TEST_F(BrowsesTest, TenantNewCarriesTheProvinceAndCopyTheAddress)
{
    fila(dm1->cli, {{"Codigo", 3}, {"Nombre", "GARCIA"}, {"DOMICILIO", "C/ MAYOR 1"}, {"TELEFONO", "96"}});
    Tbrwcli *w = abrirbrowse<Tbrwcli>(false);
    ASSERT_TRUE(w);
    bool visto = false;
    cuandoaparezca([&](QWidget *d) {
        visto = true;
        EXPECT_EQ(dm1->cli->fieldByName("PROVINCIA").asString(), "VALENCIA");
        EXPECT_EQ(dm1->cli->fieldByName("PRB").asString(), "VALENCIA");
        EXPECT_TRUE(d->findChild<DBEdit *>("codigo")->isEnabled());
        dm1->cli->cancel();
        d->close();
    });
    w->findChild<QToolButton *>("nuevo")->click();
    EXPECT_TRUE(visto);
    // Moves back to GARCIA's row after the cancelled insert, so the copy reads it.
    dm1->cli->first();
    w->findChild<QToolButton *>("copiar")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "GARCIA\r\n\r\n\r\nC/ MAYOR 1\r\n\r\n\r\n96\r\n\r\n");
}

TEST_F(BrowsesTest, RightsAreCheckedOnTheWindowsTitle)
{
    usuarioactual = usuario("SNSSSS");   // no "M"
    filas(dm1->nacio, {{1, "B"}});
    TBrwRegistro *w = abrirbrowse<Tbrwnacio>(false);
    ASSERT_TRUE(w);
    ui->answerMessage(MessageButton::Ok);
    // Without the right, "+" shows " Acceso denegado ". The table stays in Browse state, so no
    // insert was begun.
    QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), '+');
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, " Acceso denegado ");
    EXPECT_EQ(dm1->nacio->state(), engine::DatasetState::Browse);
}

} // namespace

namespace {

// registrarventanasregistros hands the callback one class name and one opener per browse. A QMap
// returns its keys sorted, so the expected list is alphabetical.
TEST_F(BrowsesTest, MainWindowOpeners)
{
    QMap<QString, std::function<void()>> abridores;
    registrarventanasregistros([&](const QString &clase, std::function<void()> abrir) {
        abridores.insert(clase, std::move(abrir));
    });
    EXPECT_EQ(QStringList(abridores.keys()),
              QStringList({"Tbrwcli", "Tbrwcongi", "Tbrwcontacto", "Tbrwfam", "Tbrwfpag", "Tbrwnacio",
                           "Tbrwprofes", "Tbrwprov", "Tbrwtinciden", "Tbrwtipod", "Tbrwtipop",
                           "Tbrwtipov"}));
    // Opening nacio creates one window and sets tituloopcion to that option's title,
    // "Nacionalidades".
    abridores.value("Tbrwnacio")();
    EXPECT_EQ(ventanasabiertas<Tbrwnacio>().size(), 1);
    EXPECT_EQ(tituloopcion, "Nacionalidades");
    // A second call brings the same window to the front.
    abridores.value("Tbrwnacio")();
    EXPECT_EQ(ventanasabiertas<Tbrwnacio>().size(), 1);
}

} // namespace

namespace {

// Sets the six rights of one option of a user.
void derechos(int usuario, const QString &titulo, const QString &letras)
{
    // Finds the option's number by its title, then the user's rights row for that option through a
    // two-field locate.
    ASSERT_TRUE(dm3->opciones->locate("Titulo", titulo));
    const QVariant opcion = dm3->opciones->fieldByName("Opcion").value();
    ASSERT_TRUE(dm3->derechos->locate("Usuario;Opcion", QVariantList{usuario, opcion}));
    dm3->derechos->edit();
    // The letter at position i goes to field i. "SSNSSS" therefore sets B to N and every other
    // right to S.
    const QStringList campos = {"V", "M", "B", "F", "E", "I"};
    for (int i = 0; i < campos.size(); ++i)
        dm3->derechos->fieldByName(campos.at(i)).setAsString(letras.at(i));
    dm3->derechos->post();
}

// The user may open Clientes but not delete there. The user may not open Inmuebles but has its
// other rights. The refused open shows one message. A delete in the Clientes window that is
// already open must still be denied, as the second message shown, and the row stays.
TEST_F(BrowsesTest, ARefusedOpenElsewhereGrantsNoRightInAnOpenWindow)
{
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "ANA"}});
    derechos(usuarioactual, "Clientes", "SSNSSS");    // no "B"
    derechos(usuarioactual, "Inmuebles", "NSSSSS");   // may not open, may do the rest
    // Fills the shared WindowOpeners registry, which open() uses by class name. clear() empties it
    // at the end, so later tests start without these openers.
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    ASSERT_TRUE(WindowOpeners::open("Tbrwcli"));
    Tbrwcli *clientes = ventanasabiertas<Tbrwcli>().value(0);
    ASSERT_NE(clientes, nullptr);
    ui->answerMessage(MessageButton::Ok);
    WindowOpeners::open("Tbrwvivien");   // refused
    ASSERT_EQ(ui->messages().size(), 1);
    ui->answerMessage(MessageButton::Ok);
    clientes->findChild<QToolButton *>("borrar")->click();
    ASSERT_EQ(ui->shown().size(), 2);
    EXPECT_EQ(ui->shown().at(1).text, " Acceso denegado ");
    EXPECT_EQ(dm1->cli->recordCount(), 1);
    WindowOpeners::clear();
}

} // namespace

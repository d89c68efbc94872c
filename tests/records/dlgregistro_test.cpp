// The rules the record dialogs share, on the tenant and property dialogs as
// the main window's openers bring them up: the code is fixed once a page has
// stored rows under it, the dialogs open at the size they were designed for,
// and Enter on a focused button presses it.
#include "recordsfixture.h"

#include "records/clibrw.h"
#include "records/clidlg1.h"
#include "records/paginadocumentos.h"
#include "records/paginaincidencias.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"
#include "records/vivienbrw.h"
#include "records/viviendlg.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "shell/datos.h"
#include "shell/arranque.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using recordstest::RecordsTest;
using recordstest::cuandoaparezca;

namespace {

// Fixture for the record dialogs: each test opens a browse window through the registered openers,
// presses a toolbar button and drives the dialog that appears from a handler registered
// beforehand.
class DlgRegistroTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // A failure the scripted UI reports is turned into a gtest failure, so a dialog step that
        // goes wrong fails the test instead of passing unnoticed.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        // The program folder points into the test's own temporary tree, so document and photo
        // copies are made there and never in a real installation.
        qputenv("NUVRARENT_HOME", path("programa").toUtf8());
        QDir().mkpath(path("programa/docs"));
        // Both folder globals end in "/" because file names are appended to them directly, as in
        // carpetafotos + "2_1.jpg" further down.
        carpetadocs = path("programa/docs") + "/";
        carpetafotos = path("programa/fotos") + "/";
        QDir().mkpath(carpetafotos);
        // Registering the openers is what lets WindowOpeners::open find "Tbrwcli" and "Tbrwvivien"
        // by class name.
        registrarventanasregistros(WindowOpeners::add);
        registrarventanasinmuebles();
        // Lookup rows for code 1: typing "1" in an incident's "ref" box or a property's "vtipov"
        // box only passes validation because these rows exist.
        filas(dm1->tinciden, {{1, QStringLiteral("RUIDOS")}});
        filas(dm1->tipov, {{1, QStringLiteral("PISO")}});
    }
    void TearDown() override
    {
        // The openers are cleared and the variable unset so that nothing registered here reaches
        // the next test.
        WindowOpeners::clear();
        qunsetenv("NUVRARENT_HOME");
        RecordsTest::TearDown();
    }

    // Opens a browse window as its menu item does and presses one of its
    // toolbar buttons; action runs on the dialog the button opens.
    template <class T>
    void desdebrowse(const char *clase, const char *boton, std::function<void(QWidget *)> action)
    {
        // An ASSERT inside this void template only returns from desdebrowse; the test body then
        // carries on, but the failure has already been recorded.
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
        const auto abiertas = ventanasabiertas<T>();
        ASSERT_EQ(abiertas.size(), 1);
        auto *b = abiertas.first()->template findChild<QToolButton *>(QString::fromLatin1(boton));
        ASSERT_NE(b, nullptr);
        bool visto = false;
        // The handler has to be registered before the click, because the click does not return
        // until the dialog it opens has been dealt with; visto shows afterwards whether a dialog
        // appeared at all.
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            action(d);
        });
        b->click();
        EXPECT_TRUE(visto);
    }

    // The parameter row's CLIENTE value is the code a new tenant is offered. Each tenant test sets
    // it and then checks how far it moved.
    static double contador() { return dm1->params->fieldByName("CLIENTE").asFloat(); }
    // Counts are read with SQL through the database, so they show what was actually stored,
    // whatever row or filter the datasets stand on.
    static int cuenta(const QString &sql)
    {
        return dm1->cli->database().scalar(sql).toInt();
    }
};

// Accepts the document dialog with a file chosen.
void documentoaceptado(ScriptedUiServices *ui, const QString &fichero)
{
    // The file answer is queued before the handler presses "bfichero", so the file picker that
    // button opens receives it.
    ui->answerOpenFile(fichero);
    cuandoaparezca([](QWidget *doc) {
        doc->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        qobject_cast<QDialog *>(doc)->accept();
    });
}

} // namespace

// The counter is set to 201, so the new tenant is offered code 201. The tenant is stored when its
// first document is added, and the dialog's "Aceptar" must then update that row rather than insert
// a second one.
TEST_F(DlgRegistroTest, TheTenantCodeIsFixedOnceItsDocumentsPageStoredIt)
{
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(201);
    dm1->params->post();
    ASSERT_TRUE(testsupport::writeFile(path("dni.pdf"), "dni"));
    desdebrowse<Tbrwcli>("Tbrwcli", "nuevo", [&](QWidget *d) {
        auto *codigo = d->findChild<DBEdit *>(QStringLiteral("codigo"));
        ASSERT_NE(codigo, nullptr);
        EXPECT_TRUE(codigo->isEnabled());
        // The code box shows the counter as it stands, 201, before anything has been stored.
        EXPECT_EQ(codigo->text(), "201");
        QTest::keyClicks(d->findChild<DBEdit *>(QStringLiteral("nombre")), "NUEVO");
        auto *pagina = d->findChild<TPaginaDocumentos *>();
        // Both the answer and the handler are queued afresh on each pass, since each nuevoClick
        // opens its own document dialog.
        for (int i = 0; i < 2; ++i) {
            documentoaceptado(ui, path("dni.pdf"));
            pagina->nuevoClick();
        }
        // The tenant is stored under 201 with both documents: its code can
        // no longer change.
        EXPECT_FALSE(codigo->isEnabled());
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
    });
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Clientes WHERE Codigo = 201"), 1);
    // A single tenant row in the whole table: storing early for the documents and accepting
    // afterwards did not create a duplicate.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Clientes"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM dclientes WHERE Codigo = 201"), 2);
    // The counter went from 201 to 202, one step only, although the tenant was written once for
    // the documents and again on "Aceptar".
    EXPECT_EQ(contador(), 202);
}

TEST_F(DlgRegistroTest, TheTenantCodeIsFixedOnceAnIncidentCarriesIt)
{
    // The counter starts at 202 here, so the incident, the tenant and the expected counter of 203
    // all follow from that value.
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(202);
    dm1->params->post();
    desdebrowse<Tbrwcli>("Tbrwcli", "nuevo", [&](QWidget *d) {
        auto *codigo = d->findChild<DBEdit *>(QStringLiteral("codigo"));
        EXPECT_TRUE(codigo->isEnabled());
        QTest::keyClicks(d->findChild<DBEdit *>(QStringLiteral("nombre")), "NUEVO");
        // Nested handler: it runs on the incident dialog that nuevaClick opens from inside the
        // tenant dialog. Ref "1" is the RUIDOS type seeded in SetUp.
        cuandoaparezca([](QWidget *inc) {
            auto *ref = inc->findChild<DBEdit *>(QStringLiteral("ref"));
            ref->setFocus();
            QTest::keyClicks(ref, "1");
            QTest::mouseClick(inc->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
        });
        d->findChild<TPaginaIncidencias *>()->nuevaClick();
        // This is checked while the tenant dialog is still open: the incident row under 202 is
        // already stored before the tenant has been accepted.
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cincidencias WHERE Codigo = 202"), 1);
        EXPECT_FALSE(codigo->isEnabled());
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
    });
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Clientes WHERE Codigo = 202"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cincidencias WHERE Codigo = 202"), 1);
    EXPECT_EQ(contador(), 203);
}

TEST_F(DlgRegistroTest, ThePropertyCodeIsFixedOnceAPhotoStoredIt)
{
    // An 8×8 image written as a real JPEG file, so that adding the photo has an actual file to
    // copy.
    QImage foto(8, 8, QImage::Format_RGB32);
    foto.fill(Qt::blue);
    ASSERT_TRUE(foto.save(path("casa.jpg")));
    desdebrowse<Tbrwvivien>("Tbrwvivien", "nuevo", [&](QWidget *d) {
        auto *codigo = d->findChild<DBEdit *>(QStringLiteral("vcodigo"));
        ASSERT_NE(codigo, nullptr);
        EXPECT_TRUE(codigo->isEnabled());
        // The code the new property was given is read from the dataset while the dialog is open,
        // since the test never sets it.
        const double numero = dm1->vivien->fieldByName("Codigo").asFloat();
        auto *tipo = d->findChild<DBEdit *>(QStringLiteral("vtipov"));
        tipo->setFocus();
        QTest::keyClicks(tipo, "1");
        // Plural answer: the "bimgadd1" button asks for a list of files, and this queues one.
        ui->answerOpenFiles({path("casa.jpg")});
        d->findChild<QToolButton *>(QStringLiteral("bimgadd1"))->click();
        // The photo row exists under that code before the property is accepted, which is why the
        // code box is expected to be locked.
        EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM finmuebles WHERE Ref = %1").arg(numero)), 1);
        EXPECT_FALSE(codigo->isEnabled());
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
    });
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM inmuebles"), 1);
    // The join checks that the photo's Ref matches the property that was finally stored, not only
    // that one photo row exists.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM finmuebles f JOIN inmuebles i ON f.Ref = i.Codigo"), 1);
}

TEST_F(DlgRegistroTest, DialogsAndBrowsesOpenAtTheirDesignedSize)
{
    // The area is large enough that the browse frames are not shrunk by it. setareamdi makes the
    // openers place browse windows in this area as subwindows.
    QMdiArea area;
    area.resize(1600, 1000);
    area.show();
    setareamdi(&area);
    struct Caso {
        const char *clase;
        const char *dialogo;
        QSize tamano;
    } casos[] = {
        {"Tbrwcli", "Tdlgcli1", QSize(900, 720)},
        {"Tbrwvivien", "Tdlgvivien", QSize(1260, 690)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.clase);
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(c.clase)));
        QMdiSubWindow *marco = area.activeSubWindow();
        ASSERT_NE(marco, nullptr);
        // The frame's widget has to be a Twndbrowers; the size check on the next line applies to
        // that inner widget and not to the frame.
        auto *browse = qobject_cast<Twndbrowers *>(marco->widget());
        ASSERT_NE(browse, nullptr);
        // The browse window inside its frame keeps the size it asked for.
        EXPECT_EQ(browse->size(), QString(c.clase) == "Tbrwcli" ? QSize(800, 450) : QSize(1160, 480));
        QSize visto;
        QSize minimo;
        QString clase;
        cuandoaparezca([&](QWidget *d) {
            visto = d->size();
            minimo = d->minimumSizeHint();
            clase = QString::fromLatin1(d->metaObject()->className());
            // The handler only records the sizes and the class name, then cancels; the "Yes"
            // queued below answers the cancel question that follows.
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
        });
        ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
        browse->findChild<QToolButton *>(QStringLiteral("nuevo"))->click();
        EXPECT_EQ(clase, QString::fromLatin1(c.dialogo));
        // The designed size, within the screen below a title bar, but never
        // less than what the controls need.
        const QRect libre = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize cabe(libre.width(), libre.height() - browse->style()->pixelMetric(QStyle::PM_TitleBarHeight));
        // Worked example: on a free area of 1024×768 with a title bar of 30, cabe is 1024×738; the
        // property dialog's 1260×690 is bounded to 1024×690 and then grown to minimumSizeHint in
        // any dimension where that is larger.
        EXPECT_EQ(visto, c.tamano.boundedTo(cabe).expandedTo(minimo));
        // The height can only go beyond the free height when the controls need more than that.
        EXPECT_LE(visto.height(), std::max(cabe.height(), minimo.height()));
        // The record of shown messages is emptied so that the next case starts clean.
        ui->clearShown();
    }
    // The area is unhooked before it is destroyed at the end of the test.
    setareamdi(nullptr);
}

TEST_F(DlgRegistroTest, EnterOnAFocusedButtonPressesIt)
{
    // A single tenant, code 1, ANA. The cases run in order: the "cancelar" case expects BEATRIZ,
    // the name the "aceptar" case stored.
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "ANA"}});
    struct Caso {
        const char *boton;
        const char *nombre;   // typed before the Enter
        QString esperado;
    } casos[] = {
        {"aceptar", "BEATRIZ", "BEATRIZ"},
        {"cancelar", "CARMEN", "BEATRIZ"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.boton);
        // The tenant table is positioned on code 1 before each edit, so "editar" opens that
        // tenant.
        dm1->cli->first();
        bool cerrado = false;
        ASSERT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwcli")));
        auto *browse = ventanasabiertas<Tbrwcli>().first();
        cuandoaparezca([&](QWidget *d) {
            auto *nombre = d->findChild<DBEdit *>(QStringLiteral("nombre"));
            // Selecting all first makes the typed name replace the stored one instead of being
            // appended to it.
            nombre->selectAll();
            QTest::keyClicks(nombre, c.nombre);
            auto *boton = d->findChild<QPushButton *>(QString::fromLatin1(c.boton));
            // Focus is given as Tab would give it, which is how a user reaches the button before
            // pressing Enter.
            boton->setFocus(Qt::TabFocusReason);
            if (QString::fromLatin1(c.boton) == "cancelar")
                ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            QTest::keyClick(boton, Qt::Key_Return);
            // If Enter left the dialog open, it is rejected here, so that the click below returns
            // and the EXPECT on cerrado fails instead of the test hanging.
            cerrado = !d->isVisible();
            if (!cerrado)
                qobject_cast<QDialog *>(d)->reject();
        });
        browse->findChild<QToolButton *>(QStringLiteral("editar"))->click();
        EXPECT_TRUE(cerrado);
        // Read by code from the table: "aceptar" stored BEATRIZ, while "cancelar" left BEATRIZ in
        // place of CARMEN.
        EXPECT_EQ(dm1->cli->lookup("Codigo", 1, "Nombre").toString(), c.esperado);
        ui->clearShown();
    }
}

// A new record typed with the code of a stored one: its pages show none of
// that record's rows, and no detail action touches them.
TEST_F(DlgRegistroTest, DetailActionsOfANewRecordWithAStoredCodeTouchNothingOfIt)
{
    // Property 2, with one line, one photo and one document, and tenant 201, with one incident and
    // one document: the stored records that a new record typed with the same code must not reach.
    fila(dm1->vivien, {{"Codigo", 2}, {"Tipo", 1}, {"Base", 560.06}, {"Apagar", 585.62}});
    fila(dm1->cvivien, {{"Codigo", 2}, {"Ref", 1}, {"Nombre", "ALQUILER"}, {"Cantidad", 1}, {"Pvp", 560.06}});
    fila(dm1->fvivien, {{"Ref", 2}, {"Auto", 1}, {"Descripcion", "FACHADA"}, {"Foto", "2_1.jpg"}});
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 1}, {"Tipo", "01"}, {"Descripcion", "ESCRITURA"}});
    fila(dm1->cli, {{"Codigo", 201}, {"Nombre", "ANA"}});
    fila(dm1->inciden, {{"Codigo", 201}, {"Fecha", QDate(2026, 3, 2)}, {"Incidencia", 1}});
    fila(dm1->dclientes, {{"Codigo", 201}, {"Id", 1}, {"Tipo", "01"}, {"Descripcion", "DNI"}});
    QImage foto(8, 8, QImage::Format_RGB32);
    foto.fill(Qt::red);
    // The photo file on disk, whose survival is checked after each case.
    ASSERT_TRUE(foto.save(carpetafotos + "2_1.jpg"));
    const QStringList tablas = {"inmuebles", "cinmuebles", "finmuebles", "dinmuebles",
                                "Clientes", "cincidencias", "dclientes"};
    // Every stored value of those tables, read through a cursor of its own.
    auto estado = [&] {
        QStringList todo;
        for (const QString &nombre : tablas) {
            // A fresh Table on the company alias, not the dialog's datasets, so that their filters
            // and positions cannot hide or add rows.
            engine::Table t;
            t.setDatabaseName(aliasempresa);
            t.setTableName(nombre + ".DB");
            t.open();
            for (t.first(); !t.eof(); t.next())
                for (const auto &f : t.fields())
                    if (f->kind() == engine::FieldKind::Data)
                        todo << nombre + "." + f->name() + "=" + f->value().toString();
        }
        return todo;
    };
    // Snapshot of every stored data value, compared again after each case.
    const QStringList antes = estado();

    enum class Se { Ve, Avisa };   // nothing shown / "Código ya existe"
    struct Caso {
        const char *browse;
        const char *codigo;       // the code box and what is typed in it
        const char *tipo;         // type box to fill first, or null
        const char *accion;
        Se resultado;
    } casos[] = {
        {"Tbrwvivien", "2", "1", "linea -", Se::Avisa},
        {"Tbrwvivien", "2", "1", "linea tecla -", Se::Avisa},
        {"Tbrwvivien", "2", "1", "linea +", Se::Avisa},
        {"Tbrwvivien", "2", "1", "documento Suprimir", Se::Ve},
        {"Tbrwvivien", "2", "1", "documento Nuevo", Se::Avisa},
        {"Tbrwvivien", "2", "1", "foto -", Se::Ve},
        {"Tbrwvivien", "2", "1", "foto +", Se::Avisa},
        {"Tbrwvivien", "2", "1", "foto ++", Se::Avisa},
        {"Tbrwvivien", "2", "1", "Preparar extracto", Se::Avisa},
        {"Tbrwcli", "201", nullptr, "incidencia Borrar", Se::Ve},
        {"Tbrwcli", "201", nullptr, "incidencia Nueva", Se::Avisa},
        {"Tbrwcli", "201", nullptr, "incidencia Editar", Se::Avisa},
        {"Tbrwcli", "201", nullptr, "documento Suprimir", Se::Ve},
        {"Tbrwcli", "201", nullptr, "documento Nuevo", Se::Avisa},
    };
    // Case number, shown in the trace together with the browse and the action.
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("case %1: %2 %3").arg(++n).arg(c.browse, c.accion).toStdString());
        const bool inmueble = QString::fromLatin1(c.browse) == "Tbrwvivien";
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(c.browse)));
        // Each case opens a new browse window, and the previous one is closed at the end of the
        // case, so the first open window is this case's.
        QWidget *browse = inmueble ? static_cast<QWidget *>(ventanasabiertas<Tbrwvivien>().first())
                                   : static_cast<QWidget *>(ventanasabiertas<Tbrwcli>().first());
        bool visto = false;
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            auto *codigo = d->findChild<DBEdit *>(inmueble ? QStringLiteral("vcodigo") : QStringLiteral("codigo"));
            // On opening, a new record puts the focus in its code box; the case relies on that
            // before typing.
            ASSERT_TRUE(codigo && codigo->hasFocus());
            codigo->selectAll();
            QTest::keyClicks(codigo, QString::fromLatin1(c.codigo));
            // Tab leaves the code box, so any check made on leaving it runs before the rest of the
            // case.
            QTest::keyClick(codigo, Qt::Key_Tab);
            // Only property cases fill the type box, with "1", the PISO type seeded in SetUp.
            if (c.tipo) {
                auto *tipo = d->findChild<DBEdit *>(QStringLiteral("vtipov"));
                tipo->setFocus();
                tipo->selectAll();
                QTest::keyClicks(tipo, QString::fromLatin1(c.tipo));
            }
            // "Aceptar" is refused: the code is taken (the tenants table
            // says so, the property table refuses silently).
            if (!inmueble)
                ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
            // The refused "Aceptar" leaves the dialog open; every step below needs it to be still
            // showing.
            ASSERT_TRUE(d->isVisible());
            ui->clearShown();
            // Nothing of the stored record shows on the pages.
            for (engine::Dataset *detalle : inmueble
                     ? QList<engine::Dataset *>{dm1->cvivien, dm1->fvivien, dm1->dvivien, dm1->calb, dm1->frvivien}
                     : QList<engine::Dataset *>{dm1->inciden, dm1->dclientes, dm1->calb1})
                EXPECT_TRUE(detalle->isEmpty()) << detalle->name().toStdString();
            // For "Avisa" cases the Ok is queued before the action, because the action's message
            // box asks for an answer while it is showing.
            if (c.resultado == Se::Avisa)
                ui->answerMessage(MessageButton::Ok);
            const QString accion = QString::fromLatin1(c.accion);
            auto *documentos = d->findChild<TPaginaDocumentos *>();
            auto *incidencias = d->findChild<TPaginaIncidencias *>();
            // An ASSERT inside this lambda returns only from the lambda, so a missing button is
            // reported and the case goes on to its checks.
            auto pulsar = [&](QWidget *pagina, const char *boton) {
                auto *b = pagina->findChild<QAbstractButton *>(QString::fromLatin1(boton));
                ASSERT_NE(b, nullptr) << boton;
                b->click();
            };
            if (accion == "linea -")
                pulsar(d, "menos");
            else if (accion == "linea tecla -")
                QTest::keyClick(d->findChild<QWidget *>(QStringLiteral("gridlineas")), '-');
            else if (accion == "linea +")
                pulsar(d, "mas");
            else if (accion == "documento Suprimir")
                pulsar(documentos, "suprimir");
            else if (accion == "documento Nuevo")
                pulsar(documentos, "nuevo");
            else if (accion == "foto -")
                pulsar(d, "bimgdel");
            else if (accion == "foto +")
                pulsar(d, "bimgadd");
            else if (accion == "foto ++")
                pulsar(d, "bimgadd1");
            else if (accion == "Preparar extracto")
                pulsar(d, "vpextracto");
            else if (accion == "incidencia Borrar")
                pulsar(incidencias, "borrar");
            else if (accion == "incidencia Nueva")
                pulsar(incidencias, "nueva");
            else if (accion == "incidencia Editar")
                pulsar(incidencias, "editar");
            // A refused action shows exactly one message, "Código ya existe", and sends the focus
            // back to the code box; every other action shows nothing at all.
            if (c.resultado == Se::Avisa) {
                ASSERT_EQ(ui->shown().size(), 1) << ui->messages().join("; ").toStdString();
                EXPECT_EQ(ui->shown().at(0).text, QStringLiteral("Código ya existe"));
                EXPECT_TRUE(codigo->hasFocus());
            } else {
                EXPECT_TRUE(ui->shown().isEmpty()) << ui->messages().join("; ").toStdString();
            }
            // The record is cancelled so that the case stores nothing, and the cancel question is
            // answered Yes.
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
        });
        browse->findChild<QToolButton *>(QStringLiteral("nuevo"))->click();
        EXPECT_TRUE(visto);
        // The browse is closed and its events processed, so that the next case finds only its own
        // window.
        browse->close();
        QApplication::processEvents();
        ui->clearShown();
        // The stored records, their rows and the photo file are as they were.
        EXPECT_EQ(estado(), antes);
        EXPECT_TRUE(QFileInfo::exists(carpetafotos + "2_1.jpg"));
    }
}

// Number code boxes take digits only, and leaving any box towards
// "Cancelar" (or with Esc) asks the cancel question alone, whatever the box
// holds.
TEST_F(DlgRegistroTest, CancelarAlwaysCancelsAndCodeBoxesTakeDigits)
{
    // Payment method 1 exists, so "12" typed in the Fpago box is a code that can be looked up
    // rather than one that is refused.
    fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}});
    struct Caso {
        const char *caja;
        const char *tecleado;
        const char *visto;      // what the box shows after typing
        bool esc;               // Esc instead of a click on "Cancelar"
    } casos[] = {
        {"codigo", "12a", "12", false},
        {"codigo", "12a", "12", true},
        {"Fpago", "1x2", "12", false},
        {"Acuenta", "12a", "12a", false},
        {"Acuenta", "12a", "12a", true},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("case %1: %2").arg(++n).arg(c.caja).toStdString());
        ASSERT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwcli")));
        auto *browse = ventanasabiertas<Tbrwcli>().first();
        bool cerrado = false;
        cuandoaparezca([&](QWidget *d) {
            auto *caja = d->findChild<DBEdit *>(QString::fromLatin1(c.caja));
            ASSERT_NE(caja, nullptr);
            caja->setFocus();
            caja->selectAll();
            QTest::keyClicks(caja, QString::fromLatin1(c.tecleado));
            EXPECT_EQ(caja->text(), QString::fromLatin1(c.visto));
            // Anything shown while typing is discarded, so the count below covers only what
            // leaving the box brings up.
            ui->clearShown();
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            if (c.esc)
                QTest::keyClick(caja, Qt::Key_Escape);
            else
                QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
            // Pending events are processed so that the focus change and the close happen before
            // visibility and messages are read.
            QApplication::processEvents();
            cerrado = !d->isVisible();
            // Exactly one message, the cancel question: leaving the box towards "Cancelar" raises
            // no complaint about what it holds.
            ASSERT_EQ(ui->shown().size(), 1) << ui->messages().join("; ").toStdString();
            EXPECT_EQ(ui->shown().at(0).text, QStringLiteral("¿ Cancelar edición ?"));
            if (!cerrado)
                qobject_cast<QDialog *>(d)->reject();
        });
        browse->findChild<QToolButton *>(QStringLiteral("nuevo"))->click();
        EXPECT_TRUE(cerrado);
        browse->close();
        QApplication::processEvents();
        ui->clearShown();
        // Every case cancels the new tenant, so the table stays empty.
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Clientes"), 0);
    }
}

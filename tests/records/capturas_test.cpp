// Pictures of the windows for a look by eye: written only when
// NUVRA_CAPTURAS names a folder (run under a real X server).
#include "recordsfixture.h"
#include "capturas.h"

#include "records/clibrw.h"
#include "records/clidlg1.h"
#include "records/contactobrw.h"
#include "records/contactodlg.h"
#include "records/fambrw.h"
#include "records/famdlg.h"
#include "records/fpagbrw.h"
#include "records/fpagodlg.h"
#include "records/referencias.h"
#include "records/uestafeta.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"
#include "records/vivienbrw.h"
#include "records/viviendlg.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "shell/datos.h"
#include "shell/claves.h"
#include "shell/datos2.h"
#include "shell/registroventanas.h"
#include "shell/usuariosbrw.h"
#include "shell/ventanas.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>

using recordstest::RecordsTest;

namespace {

// Each test uses ConCapturas<RecordsTest> for the folder in carpeta and for guardar.
class CapturasTest : public ConCapturas<RecordsTest> {};

TEST_F(CapturasTest, Ventanas)
{
    // Rows so each dialog and browse shows data. congi names its description field "Des", which is
    // passed to filas.
    filas(dm1->fpago, {{1, "CONTADO"}, {2, "RECIBO MENSUAL"}, {3, "TRANSFERENCIA 30 DIAS"}});
    filas(dm1->profes, {{1, "ADMINISTRATIVO"}, {2, "PROFESOR"}, {3, "ENFERMERA"}});
    filas(dm1->nacio, {{1, "ESPAÑOLA"}, {2, "FRANCESA"}, {3, "ITALIANA"}, {4, "RUMANA"}});
    filas(dm1->tipoc, {{1, "CLIENTE POTENCIAL"}, {2, "PROPIETARIO"}});
    filas(dm1->congi, {{1, "REPARACIONES"}, {2, "COMUNIDAD"}, {3, "SEGUROS"}}, "Des");
    fila(dm1->fam, {{"Codigo", 1}, {"Nombre", "ALQUILER"}, {"Pvp", 650}, {"Iva", "N"}, {"Irpf", "S"}, {"Editar", "S"}});
    fila(dm1->fam, {{"Codigo", 2}, {"Nombre", "GASTOS DE COMUNIDAD"}, {"Pvp", 45.5}, {"Iva", "S"}, {"Irpf", "N"}});
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Razonsocial", ""},
                    {"CIF", "12345678Z"}, {"DOMICILIO", "C/ MAYOR 12, 3º B"}, {"POBLACION", "VALENCIA"},
                    {"CPOSTAL", "46001"}, {"PROVINCIA", "VALENCIA"}, {"TELEFONO", "963 123 456"},
                    {"EMAIL", "maria@example.com"}, {"Fpago", 2}, {"Diapago", 5}, {"Profesion", 2},
                    {"Nacionalidad", 1}, {"Ingresos", 1850}, {"ENTIDAD", "2100"}, {"OFICINA", "0001"},
                    {"DC", "12"}, {"CCC", "1234567890"}, {"NB", "CAIXABANK"}, {"Moroso", "N"},
                    {"NOTAS", "Entrega de llaves el día 1."}});
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"TELEFONO", "961 000 111"}});
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 15}, {"Fecha", QDate(2026, 11, 1)}, {"Cliente", 1},
                    {"Base1", 650}, {"Iva1", 0}, {"Re1", 19}, {"Birpf", 650}, {"Base0", 0}});
    // The full tenant row becomes current for its dialog.
    dm1->cli->first();

    // Each dialog is built while its table is in Edit state and saved as a picture. The block
    // destroys the dialog before cancel(), so nothing is stored.
    dm1->cli->edit();
    {
        Tdlgcli1 d;
        // One picture per page of the tenant dialog, named by page index: tdlgcli1_0, tdlgcli1_1
        // and so on.
        for (int i = 0; i < d.paginas()->count(); ++i) {
            d.paginas()->setCurrentIndex(i);
            guardar(&d, QString("tdlgcli1_%1").arg(i));
        }
    }
    dm1->cli->cancel();
    dm1->fpago->edit();
    // Tipo is set to "P" during the edit, so the dialog shows that value.
    dm1->fpago->fieldByName("Tipo").setAsString("P");
    {
        Tdlgfpago d;
        guardar(&d, "tdlgfpago");
    }
    dm1->fpago->cancel();
    dm1->fam->edit();
    {
        Tdlgfam d;
        guardar(&d, "tdlgfam");
    }
    dm1->fam->cancel();
    dm1->nacio->edit();
    {
        Tdlgnacio d;
        guardar(&d, "tdlgnacio");
    }
    dm1->nacio->cancel();
    dm1->congi->edit();
    {
        Tdlgcongi d;
        guardar(&d, "tdlgcongi");
    }
    dm1->congi->cancel();

    guardar(abrirbrowse<Tbrwcli>(false), "tbrwcli");
    guardar(abrirbrowse<Tbrwnacio>(false), "tbrwnacio");
    guardar(abrirbrowse<Tbrwfpag>(false), "tbrwfpag");
    guardar(abrirbrowse<Tbrwfam>(false), "tbrwfam");
    guardar(abrirbrowse<Tbrwcongi>(false), "tbrwcongi");
    // The title is set before tipocon's browse opens, as the conventions test does for that class.
    tituloopcion = "Contactos";
    guardar(abrirbrowse<Tbrwtipocon>(false), "tbrwtipocon");

    // The contact row is stored before its browse opens. It is then edited so the dialog shows it.
    fila(dm1->contactos, {{"Codigo", 1}, {"Nombre", "FERRER SOLER, ANA"}, {"Tipoc", 2}, {"Telefono", "600 111 222"}});
    guardar(abrirbrowse<Tbrwcontacto>(false), "tbrwcontacto");
    dm1->contactos->first();
    dm1->contactos->edit();
    {
        Tdlgcontacto d;
        guardar(&d, "tdlgcontacto");
    }
    dm1->contactos->cancel();
    // A province and a town with its postal code, for the postal dialog to show.
    fila(dm1->provin, {{"Provincia", "VALENCIA"}});
    fila(dm1->pueblos, {{"RefProvincia", 1}, {"Pueblo", "VALENCIA"}, {"Codigo", "46001"}});
    {
        Testafetadlg d;
        guardar(&d, "testafetadlg");
    }
}

} // namespace

namespace {

// The windows as the main window's openers bring them up, at the size they
// open with: the tenants browse in the MDI area, the tenant and property
// dialogs from their browses, the rights dialog from the users window.
TEST_F(CapturasTest, VentanasDesdeLosMenus)
{
    // The area fills the available screen. setareamdi makes the openers put their windows into it.
    QMdiArea area;
    area.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    area.show();
    setareamdi(&area);
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    filas(dm1->fpago, {{1, "CONTADO"}, {2, "RECIBO MENSUAL"}});
    filas(dm1->tipov, {{1, "PISO"}, {2, "LOCAL COMERCIAL"}});
    filas(dm1->tiposd, {{"CO", "CONTRATO"}, {"DN", "DNI"}});
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                    {"DOMICILIO", "C/ MAYOR 12, 3º B"}, {"POBLACION", "VALENCIA"}, {"CPOSTAL", "46001"},
                    {"PROVINCIA", "VALENCIA"}, {"TELEFONO", "963 123 456"}, {"Fpago", 2},
                    {"Contable", "430000000001"}, {"NOTAS", "Entrega de llaves el día 1."}});
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"TELEFONO", "961 000 111"}});
    fila(dm1->vivien, {{"Codigo", 1}, {"Tipo", 1}, {"Descipcion", "PISO CALLE MAYOR 12"},
                       {"Poblacion", "VALENCIA"}, {"Inquilino", 1}});

    // Opens a browse by class name and saves the MDI area. It then registers a handler before
    // clicking "editar". The handler saves each tab page of the dialog that appears and rejects
    // it, so nothing is saved.
    const auto desdebrowse = [&](const char *clase, const QString &nombre) {
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
        QMdiSubWindow *marco = area.activeSubWindow();
        ASSERT_NE(marco, nullptr);
        // Short waits let each window paint before it is grabbed.
        QTest::qWait(150);
        EXPECT_TRUE(area.grab().save(carpeta + "/menu_" + QString::fromLatin1(clase).toLower() + ".png"));
        recordstest::cuandoaparezca([&](QWidget *d) {
            QTest::qWait(150);
            auto *pc = d->findChild<QTabWidget *>();
            ASSERT_NE(pc, nullptr);
            for (int i = 0; i < pc->count(); ++i) {
                pc->setCurrentIndex(i);
                QTest::qWait(50);
                EXPECT_TRUE(d->grab().save(carpeta + QStringLiteral("/menu_%1_%2.png").arg(nombre).arg(i)));
            }
            qobject_cast<QDialog *>(d)->reject();
        });
        marco->widget()->findChild<QToolButton *>("editar")->click();
    };
    // The current row is the one "editar" opens.
    dm1->cli->first();
    desdebrowse("Tbrwcli", "tdlgcli1");
    dm1->vivien->first();
    desdebrowse("Tbrwvivien", "tdlgvivien");

    // The rights dialog: the users button, then "Definir derechos".
    fila(dm3->usuarios, {{"Usuario", "ADMIN"}, {"Clave", cifrarclave("DEMO")}});
    const QVariant admin = dm3->usuarios->fieldByName("Codigo").value();
    for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next())
        fila(dm3->derechos, {{"Usuario", admin}, {"Opcion", dm3->opciones->fieldByName("Opcion").value()},
                             {"V", "S"}, {"M", "S"}, {"B", "S"}, {"F", "S"}, {"E", "N"}, {"I", "S"}});
    // The two queued inputs match the stored user name and its key.
    ui->answerInput(QString("ADMIN"));
    ui->answerInput(QString("DEMO"));
    gestionusuarios();
    const auto usuarios = ventanasabiertas<Tbrwusuarios>();
    ASSERT_EQ(usuarios.size(), 1);
    // ADMIN becomes current, so "definir" opens the rights dialog for that user.
    dm3->usuarios->locate("Usuario", "ADMIN");
    recordstest::cuandoaparezca([&](QWidget *d) {
        QTest::qWait(150);
        EXPECT_TRUE(d->grab().save(carpeta + "/menu_tdlgderechos.png"));
        qobject_cast<QDialog *>(d)->reject();
    });
    QTest::qWait(150);
    EXPECT_TRUE(usuarios.first()->grab().save(carpeta + "/menu_tbrwusuarios.png"));
    usuarios.first()->findChild<QToolButton *>("definir")->click();
    // The area and the registry are reset, so later tests open windows outside this area.
    setareamdi(nullptr);
    WindowOpeners::clear();
}

} // namespace

namespace {

class CapturasNuevoTest : public ConCapturas<RecordsTest> {
protected:
    void SetUp() override
    {
        ConCapturas<RecordsTest>::SetUp();
        // If the base setup skipped the test, no openers are registered.
        if (IsSkipped())
            return;
        registrarventanasregistros(WindowOpeners::add);
        registrarventanasinmuebles();
    }
    void TearDown() override
    {
        // The registry is emptied before the base fixture tears down.
        WindowOpeners::clear();
        ConCapturas<RecordsTest>::TearDown();
    }
};

// A new property and a new tenant typed with the codes of stored ones: their
// pages show nothing of those, and the code boxes hold digits only.
TEST_F(CapturasNuevoTest, NuevoConElCodigoDeOtro)
{
    // A property with code 2 and a tenant with code 201 are stored, each with related rows. Their
    // codes are typed into new records below.
    filas(dm1->tipov, {{1, "PISO"}});
    filas(dm1->tinciden, {{1, "RUIDOS"}});
    fila(dm1->vivien, {{"Codigo", 2}, {"Tipo", 1}, {"Descipcion", "PISO CENTRO"}, {"Apagar", 585.62}});
    fila(dm1->cvivien, {{"Codigo", 2}, {"Ref", 1}, {"Nombre", "ALQUILER"}, {"Cantidad", 1}, {"Pvp", 560.06}});
    fila(dm1->cli, {{"Codigo", 201}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
    fila(dm1->inciden, {{"Codigo", 201}, {"Fecha", QDate(2026, 3, 2)}, {"Incidencia", 1}});
    for (const char *clase : {"Tbrwvivien", "Tbrwcli"}) {
        const bool inmueble = QString::fromLatin1(clase) == "Tbrwvivien";
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
        QWidget *browse = inmueble ? static_cast<QWidget *>(ventanasabiertas<Tbrwvivien>().first())
                                   : static_cast<QWidget *>(ventanasabiertas<Tbrwcli>().first());
        recordstest::cuandoaparezca([&](QWidget *d) {
            // Types the stored code plus a letter into the new record's code box and leaves it
            // with Tab. For the tenant, page 2 is shown before the whole screen is grabbed.
            auto *codigo = d->findChild<DBEdit *>(inmueble ? QStringLiteral("vcodigo") : QStringLiteral("codigo"));
            codigo->selectAll();
            QTest::keyClicks(codigo, inmueble ? QStringLiteral("2x") : QStringLiteral("201a"));
            QTest::keyClick(codigo, Qt::Key_Tab);
            auto *pc = d->findChild<QTabWidget *>();
            if (!inmueble)
                pc->setCurrentIndex(2);
            QTest::qWait(200);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                carpeta + (inmueble ? "/nuevo_inmueble_codigo_ocupado.png" : "/nuevo_inquilino_codigo_ocupado.png"));
            // Yes is queued before reject(), so a question raised while closing gets answered.
            ui->answerMessage(MessageButton::Yes);
            qobject_cast<QDialog *>(d)->reject();
        });
        browse->findChild<QToolButton *>(QStringLiteral("nuevo"))->click();
        // Each browse is closed and its events handled before the next class opens.
        browse->close();
        QApplication::processEvents();
    }
}

} // namespace

namespace {

// Stands in for the main window: a menu bar over the area the browse
// windows open in.
struct VentanaPrincipal {
    // The main window is constructed before area. The area is created with new, and
    // setCentralWidget gives the window ownership of it.
    QMainWindow ventana;
    QMdiArea *area = new QMdiArea;
    VentanaPrincipal()
    {
        // Menus only to give the window its usual menu bar.
        for (const char *menu : {"&Ficheros", "&Movimientos", "&Informes", "&Utilidades", "&Ventanas", "&Ayuda"})
            ventana.menuBar()->addMenu(QString::fromUtf8(menu));
        ventana.setCentralWidget(area);
        ventana.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        setareamdi(area);
    }
    // The MDI area is reset before the window and its area are destroyed.
    ~VentanaPrincipal() { setareamdi(nullptr); }
};

// The tenant picker, opened from a property's record after the tenants
// window was arranged by "Cascada" and closed: it opens over the record,
// with its whole title bar on the screen.
TEST_F(CapturasNuevoTest, SelectorDeInquilinosTrasCascada)
{
    // Two tenants for the picker to list, and the property whose record opens it.
    fila(dm1->cli, {{"Codigo", 201}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
    fila(dm1->cli, {{"Codigo", 202}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
    fila(dm1->vivien, {{"Codigo", 2}, {"Descipcion", "PISO CENTRO"}});
    VentanaPrincipal principal;
    for (const char *clase : {"Tbrwvivien", "Tbrwcli"})
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
    // Both browses are cascaded in the area and the screen is saved.
    principal.area->cascadeSubWindows();
    QTest::qWait(200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/selector_cascada_area.png");
    // parentWidget() is the tenants window's frame in the area. Closing it leaves the tenants
    // window closed before the picker opens.
    ventanasabiertas<Tbrwcli>().first()->parentWidget()->close();
    QApplication::processEvents();

    // The property is put in Edit state for its record dialog, which is shown and made active.
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 2));
    dm1->vivien->edit();
    Tdlgvivien ficha;
    ficha.show();
    QApplication::setActiveWindow(&ficha);
    QTest::qWait(200);
    QRect sitio;
    // Records the picker's frame geometry and saves the screen, then closes the picker.
    recordstest::cuandoaparezca([&](QWidget *picker) {
        QTest::qWait(300);
        sitio = picker->frameGeometry();
        QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/selector_inquilinos_tras_cascada.png");
        picker->close();
    });
    ficha.findChild<QToolButton *>(QStringLiteral("binq1"))->click();
    // The picker counts as over the record when its center lies between the record's top and
    // bottom. On failure its position is printed.
    EXPECT_TRUE(sitio.center().y() > ficha.frameGeometry().top() && sitio.center().y() < ficha.frameGeometry().bottom())
        << sitio.x() << "," << sitio.y();
    dm1->vivien->cancel();
}

} // namespace

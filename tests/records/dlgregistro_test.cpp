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

#include <QApplication>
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

class DlgRegistroTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        qputenv("NUVRARENT_HOME", path("programa").toUtf8());
        QDir().mkpath(path("programa/docs"));
        carpetadocs = path("programa/docs") + "/";
        carpetafotos = path("programa/fotos") + "/";
        QDir().mkpath(carpetafotos);
        registrarventanasregistros(WindowOpeners::add);
        registrarventanasinmuebles();
        filas(dm1->tinciden, {{1, QStringLiteral("RUIDOS")}});
        filas(dm1->tipov, {{1, QStringLiteral("PISO")}});
    }
    void TearDown() override
    {
        WindowOpeners::clear();
        qunsetenv("NUVRARENT_HOME");
        RecordsTest::TearDown();
    }

    // Opens a browse window as its menu item does and presses one of its
    // toolbar buttons; action runs on the dialog the button opens.
    template <class T>
    void desdebrowse(const char *clase, const char *boton, std::function<void(QWidget *)> action)
    {
        ASSERT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
        const auto abiertas = ventanasabiertas<T>();
        ASSERT_EQ(abiertas.size(), 1);
        auto *b = abiertas.first()->template findChild<QToolButton *>(QString::fromLatin1(boton));
        ASSERT_NE(b, nullptr);
        bool visto = false;
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            action(d);
        });
        b->click();
        EXPECT_TRUE(visto);
    }

    static double contador() { return dm1->params->fieldByName("CLIENTE").asFloat(); }
    static int cuenta(const QString &sql)
    {
        return dm1->cli->database().scalar(sql).toInt();
    }
};

// Accepts the document dialog with a file chosen.
void documentoaceptado(ScriptedUiServices *ui, const QString &fichero)
{
    ui->answerOpenFile(fichero);
    cuandoaparezca([](QWidget *doc) {
        doc->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        qobject_cast<QDialog *>(doc)->accept();
    });
}

} // namespace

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
        EXPECT_EQ(codigo->text(), "201");
        QTest::keyClicks(d->findChild<DBEdit *>(QStringLiteral("nombre")), "NUEVO");
        auto *pagina = d->findChild<TPaginaDocumentos *>();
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
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Clientes"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM dclientes WHERE Codigo = 201"), 2);
    EXPECT_EQ(contador(), 202);
}

TEST_F(DlgRegistroTest, TheTenantCodeIsFixedOnceAnIncidentCarriesIt)
{
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(202);
    dm1->params->post();
    desdebrowse<Tbrwcli>("Tbrwcli", "nuevo", [&](QWidget *d) {
        auto *codigo = d->findChild<DBEdit *>(QStringLiteral("codigo"));
        EXPECT_TRUE(codigo->isEnabled());
        QTest::keyClicks(d->findChild<DBEdit *>(QStringLiteral("nombre")), "NUEVO");
        cuandoaparezca([](QWidget *inc) {
            auto *ref = inc->findChild<DBEdit *>(QStringLiteral("ref"));
            ref->setFocus();
            QTest::keyClicks(ref, "1");
            QTest::mouseClick(inc->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
        });
        d->findChild<TPaginaIncidencias *>()->nuevaClick();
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
    QImage foto(8, 8, QImage::Format_RGB32);
    foto.fill(Qt::blue);
    ASSERT_TRUE(foto.save(path("casa.jpg")));
    desdebrowse<Tbrwvivien>("Tbrwvivien", "nuevo", [&](QWidget *d) {
        auto *codigo = d->findChild<DBEdit *>(QStringLiteral("vcodigo"));
        ASSERT_NE(codigo, nullptr);
        EXPECT_TRUE(codigo->isEnabled());
        const double numero = dm1->vivien->fieldByName("Codigo").asFloat();
        auto *tipo = d->findChild<DBEdit *>(QStringLiteral("vtipov"));
        tipo->setFocus();
        QTest::keyClicks(tipo, "1");
        ui->answerOpenFiles({path("casa.jpg")});
        d->findChild<QToolButton *>(QStringLiteral("bimgadd1"))->click();
        EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM finmuebles WHERE Ref = %1").arg(numero)), 1);
        EXPECT_FALSE(codigo->isEnabled());
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
    });
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM inmuebles"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM finmuebles f JOIN inmuebles i ON f.Ref = i.Codigo"), 1);
}

TEST_F(DlgRegistroTest, DialogsAndBrowsesOpenAtTheirDesignedSize)
{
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
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
        });
        ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
        browse->findChild<QToolButton *>(QStringLiteral("nuevo"))->click();
        EXPECT_EQ(clase, QString::fromLatin1(c.dialogo));
        // The designed size, within the screen below a title bar, but never
        // less than what the controls need.
        const QRect libre = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize cabe(libre.width(), libre.height() - browse->style()->pixelMetric(QStyle::PM_TitleBarHeight));
        EXPECT_EQ(visto, c.tamano.boundedTo(cabe).expandedTo(minimo));
        EXPECT_LE(visto.height(), std::max(cabe.height(), minimo.height()));
        ui->clearShown();
    }
    setareamdi(nullptr);
}

TEST_F(DlgRegistroTest, EnterOnAFocusedButtonPressesIt)
{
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
        dm1->cli->first();
        bool cerrado = false;
        ASSERT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwcli")));
        auto *browse = ventanasabiertas<Tbrwcli>().first();
        cuandoaparezca([&](QWidget *d) {
            auto *nombre = d->findChild<DBEdit *>(QStringLiteral("nombre"));
            nombre->selectAll();
            QTest::keyClicks(nombre, c.nombre);
            auto *boton = d->findChild<QPushButton *>(QString::fromLatin1(c.boton));
            boton->setFocus(Qt::TabFocusReason);
            if (QString::fromLatin1(c.boton) == "cancelar")
                ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            QTest::keyClick(boton, Qt::Key_Return);
            cerrado = !d->isVisible();
            if (!cerrado)
                qobject_cast<QDialog *>(d)->reject();
        });
        browse->findChild<QToolButton *>(QStringLiteral("editar"))->click();
        EXPECT_TRUE(cerrado);
        EXPECT_EQ(dm1->cli->lookup("Codigo", 1, "Nombre").toString(), c.esperado);
        ui->clearShown();
    }
}

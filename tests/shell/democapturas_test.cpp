// Pictures of the main billing windows on a fresh demo folder, for a look by
// eye: written only when NUVRA_CAPTURAS names a folder (run under Xvfb).
#include "testsupport.h"

#include "demo.h"

#include "billing/ventanasfacturacion.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"
#include "shell/wndprincipal.h"

#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/keyboardrules.h"
#include "forms/scripteduiservices.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

class DemoCapturasTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        QDir().mkpath(carpeta);
        TempDirTest::SetUp();
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("NUVRARENT_HOME", tempDir.path().toUtf8());
        fijacarpetaprograma();
        engine::Session &s = engine::Session::instance();
        s.setConfigFile(path("engine.json"));
        s.activate();
        demo::Cantidades c;  // an office: 200 tenants, 1,000 invoices
        demo::generar(tempDir.path(), c);
        creardm1();
        dm3 = new Tdm3;
        // A user with every right on every option.
        engine::Table *usuarios = dm3->usuarios;
        usuarios->append();
        (*usuarios)["Usuario"].setAsString(QStringLiteral("DEMO"));
        usuarios->post();
        usuarioactual = (*usuarios)["Codigo"].asInteger();
        for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next()) {
            dm3->derechos->append();
            (*dm3->derechos)["Usuario"].setAsInteger(usuarioactual);
            (*dm3->derechos)["Opcion"].setValue((*dm3->opciones)["Opcion"].value());
            for (const char *campo : {"V", "M", "B", "F", "E", "I"})
                (*dm3->derechos)[QLatin1String(campo)].setAsString(QStringLiteral("S"));
            dm3->derechos->post();
        }
        static KeyboardRules *reglas = [] {
            auto *r = new KeyboardRules(&pulsadoenter, &pulsadoescape, qApp);
            r->install();
            return r;
        }();
        Q_UNUSED(reglas);
        WindowOpeners::clear();
        registrarventanasregistros(WindowOpeners::add);
        registrarventanasinmuebles();
        registrarventanasfacturacion();
        ScriptedUiServices::install();
        principal = new Twndprincipal;
        principal->resize(1280, 860);
        principal->show();
    }

    void TearDown() override
    {
        if (carpeta.isEmpty())
            return;
        delete principal;
        setareamdi(nullptr);
        QList<QPointer<QWidget>> restos;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QDialog"))
                restos.append(w);
        for (const QPointer<QWidget> &w : restos)
            delete w.data();
        liberardm1();
        delete dm3;
        dm3 = nullptr;
        setUiServices(nullptr);
    }

    // Runs the main window's menu item of that caption, as a user does, and
    // keeps a picture of the main window with the window it opened maximised.
    // prepare: what the user does in the window before the picture.
    void ventana(const QString &texto, const QString &nombre, const std::function<void()> &preparar = {})
    {
        for (QAction *a : principal->findChildren<QAction *>())
            if (a->text().remove('&') == texto && a->isEnabled()) {
                a->trigger();
                QTest::qWait(100);
                if (preparar)
                    preparar();
                for (QMdiSubWindow *marco : principal->findChildren<QMdiSubWindow *>())
                    if (marco->isVisible())
                        marco->showMaximized();
                QTest::qWait(300);
                EXPECT_TRUE(principal->grab().save(carpeta + "/" + nombre + ".png"));
                for (QMdiSubWindow *marco : principal->findChildren<QMdiSubWindow *>())
                    marco->close();
                return;
            }
        ADD_FAILURE() << "no menu item " << texto.toStdString();
    }

    QString carpeta;
    Twndprincipal *principal = nullptr;
};

TEST_F(DemoCapturasTest, VentanasDeFacturacion)
{
    ventana("Mantenimiento recibos", "demo_tbrwalb");
    ventana("Cobros pendientes", "demo_tbrwpen");
    // The cash book of the first of the month: its rent collected in cash.
    ventana("Movimientos de caja", "demo_tbrwcaixa", [this] {
        const QDate hoy = QDate::currentDate();
        principal->findChild<QDateEdit *>("mfecha")->setDate(QDate(hoy.year(), hoy.month(), 1));
    });
    ventana("Facturas recibidas", "demo_tbrwfrasprov");
    ventana("Pagos pendientes", "demo_tbrwpenp");
    ventana("Cuentas contables", "demo_tbrwcuent");
}

// The main window at the sizes of the office's screens with two browse
// windows opened one after the other from the menu: its icons, and the
// frames cascading inside the area.
TEST_F(DemoCapturasTest, PrincipalConDosVentanas)
{
    for (const QSize tamano : {QSize(1366, 768), QSize(1600, 1000)}) {
        principal->resize(tamano);
        QTest::qWait(100);
        for (const char *texto : {"Inquilinos", "Viviendas"})
            for (QAction *a : principal->findChildren<QAction *>())
                if (a->text().remove('&') == QLatin1String(texto) && a->isEnabled()) {
                    a->trigger();
                    QTest::qWait(100);
                    break;
                }
        QTest::qWait(300);
        EXPECT_TRUE(principal->grab().save(
            carpeta + QStringLiteral("/principal_%1x%2.png").arg(tamano.width()).arg(tamano.height())));
        for (QMdiSubWindow *marco : principal->findChildren<QMdiSubWindow *>())
            marco->close();
        QTest::qWait(100);
    }
}

} // namespace

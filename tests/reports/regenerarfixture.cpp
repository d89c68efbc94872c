#include "regenerarfixture.h"

#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empresas.h"
#include "shell/registroventanas.h"
#include "shell/tablas.h"
#include "shell/wndprincipal.h"

#include "engine/session.h"
#include "engine/table.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

void RegenerarTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    engine::Session::instance().setConfigFile(path("config/engine.json"));
    engine::Session::instance().setBusyLimit(500);
    reiniciaterminado();
    carpetaprograma = path("programa") + QLatin1Char('/');
    carpetafotos = carpetaprograma + "fotos/";
    carpetadocs = carpetaprograma + "docs/";
    prepararcarpetas();
    tablas::crearcarpetacompartida(carpetacompartida());
    Twndprincipal::compruebaalias();
    ASSERT_FALSE(terminado());
    dm2 = new Tdm2;
    dm3 = new Tdm3;
    ui = &ScriptedUiServices::install();
    registrarventanasinformes();
    crearempresa("0001", "PRIMERA", 2026);
    ASSERT_TRUE(dm2->empresas->findKey(QStringLiteral("0001")));
    ASSERT_TRUE(seleccionaempresa());
}

void RegenerarTest::TearDown()
{
    setUiServices(nullptr);
    WindowOpeners::clear();
    liberardm1();
    liberaempresaenuso();
    delete dm3;
    dm3 = nullptr;
    delete dm2;
    dm2 = nullptr;
    if (terminado()) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    reiniciaterminado();
    engine::Session::instance().setBusyLimit(engine::Session::DefaultBusyLimit);
}

QString RegenerarTest::carpeta0001() const
{
    return carpetaempresa("0001");
}

void alaparecermodal(const char *className, std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, className, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->inherits(className))
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

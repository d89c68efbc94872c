#include "regenerarfixture.h"

#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empresas.h"

#include "engine/session.h"
#include "engine/table.h"

void RegenerarTest::SetUp()
{
    engine::Session::instance().setBusyLimit(500);
    ProgramFolderTest::SetUp();
    if (HasFatalFailure())
        return;
    registrarventanasinformes();
    crearempresa("0001", "PRIMERA", 2026);
    ASSERT_TRUE(dm2->empresas->findKey(QStringLiteral("0001")));
    ASSERT_TRUE(seleccionaempresa());
}

void RegenerarTest::TearDown()
{
    ProgramFolderTest::TearDown();
    engine::Session::instance().setBusyLimit(engine::Session::DefaultBusyLimit);
}

QString RegenerarTest::carpeta0001() const
{
    return carpetaempresa("0001");
}

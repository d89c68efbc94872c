#include "informesfixture.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/database.h"
#include "engine/table.h"

#include <sqlite3.h>

namespace informestest {

void InformesTest::parametros()
{
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}});
    dm1->decimales();
}

bool otroescribe()
{
    sqlite3 *otra = nullptr;
    sqlite3_open_v2(dm1->alb->database().filePath().toUtf8().constData(), &otra, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(otra, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(otra);
    return rc == SQLITE_OK;
}

} // namespace informestest

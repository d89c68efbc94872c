/*
 * Rethrows a deferred error to route it by type: a refused record lock goes to the edit error
 * event of the dm1 table with the same name, and anything else goes to the application's exception
 * display.
 */
#include "errordiferido.h"

#include "datos.h"

#include "engine/engineerror.h"
#include "engine/table.h"
#include "forms/application.h"

void mostrarerrordiferido(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const engine::EngineError &e) {
        if (dm1 && e.code() == engine::RecordLocked && !e.tableName().isEmpty()) {
            // Only the part after the last "/" counts, and both names pass through
            // nombretablamensaje before they are compared.
            const QString tabla = nombretablamensaje(e.tableName().section(QLatin1Char('/'), -1));
            for (engine::Dataset *d : dm1->datasets()) {
                auto *t = qobject_cast<engine::Table *>(d);
                if (!t || !t->onEditError || nombretablamensaje(t->tableName()) != tabla)
                    continue;
                try {
                    t->onEditError(*t, e);   // shows the message, answers Abort
                } catch (...) {
                    Application::showException(std::current_exception());
                }
                return;
            }
        }
        Application::showException(error);
    } catch (...) {
        Application::showException(error);
    }
}

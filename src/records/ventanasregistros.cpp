/*
 * Registers each browse window of the records with an adder the caller supplies. Each is keyed by
 * its Qt class name, and its opener shows any exception instead of letting it escape.
 */
#include "ventanasregistros.h"

#include "clibrw.h"
#include "fambrw.h"
#include "fpagbrw.h"
#include "provbrw.h"
#include "contactobrw.h"
#include "referencias.h"

#include "forms/application.h"
#include "shell/ventanas.h"

namespace {

// The key is T's meta-object class name, so T must be a Q_OBJECT class, and the registered name is
// exactly its declared class name.
template <class T>
void registrar(const std::function<void(const QString &, std::function<void()>)> &anadir)
{
    anadir(QString::fromLatin1(T::staticMetaObject.className()), [] {
        try {
            abrirbrowse<T>(false);
        } catch (...) {
            Application::showException(std::current_exception());
        }
    });
}

} // namespace

void registrarventanasregistros(
    const std::function<void(const QString &clase, std::function<void()> abrir)> &anadir)
{
    // Each call adds one opener, twelve in all; a new browse window needs its own line here to be
    // reachable by name.
    registrar<Tbrwcli>(anadir);
    registrar<Tbrwtipov>(anadir);
    registrar<Tbrwtipod>(anadir);
    registrar<Tbrwfam>(anadir);
    registrar<Tbrwcongi>(anadir);
    registrar<Tbrwfpag>(anadir);
    registrar<Tbrwprofes>(anadir);
    registrar<Tbrwnacio>(anadir);
    registrar<Tbrwtinciden>(anadir);
    registrar<Tbrwtipop>(anadir);
    registrar<Tbrwprov>(anadir);
    registrar<Tbrwcontacto>(anadir);
}

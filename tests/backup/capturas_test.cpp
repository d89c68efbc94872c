// Pictures of every page of the backup window, for looking at them (saved
// only when NUVRA_CAPTURAS names a folder).
#include "backup/dlgbackup.h"

#include "backupfixture.h"
#include "capturas.h"

#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

namespace {

using CapturasCopias = ConCapturas<BackupWindowTest>;

// Opens the backup window and walks every media page through its menus: the five backup media
// under "Copias de seguridad", the three restore media under "Restaurar", then the e-mail/FTP
// settings under "Ayuda". A picture is saved after each choice.
TEST_F(CapturasCopias, EveryPage)
{
    // Written before Tdlgbackup is built, so the settings file already exists when the window's
    // constructor runs.
    testsupport::writeFile(home + QStringLiteral("/db/nuvrarents.ini"), "[General]");
    Tdlgbackup w;
    w.show();
    const struct {
        const char *item;
        const char *nombre;
    } copias[] = {{"Disquete", "copias_disquete"}, {"e mail", "copias_correo"}, {"Ftp", "copias_ftp"},
                  {"Otro medio", "copias_otro_medio"}, {"Cdrw", "copias_cd"}};
    // Each picture is taken right after its menu item is chosen, so it shows the window as that
    // item leaves it.
    for (const auto &c : copias) {
        elegirMenu(w, QStringLiteral("Copias de seguridad"), QString::fromUtf8(c.item));
        guardar(&w, QString::fromUtf8(c.nombre));
    }
    const struct {
        const char *item;
        const char *nombre;
    } restauraciones[] = {{"Disquete", "restaurar_disquete"}, {"Ftp", "restaurar_ftp"}, {"Otro medio", "restaurar_otro_medio"}};
    for (const auto &r : restauraciones) {
        elegirMenu(w, QStringLiteral("Restaurar"), QString::fromUtf8(r.item));
        guardar(&w, QString::fromUtf8(r.nombre));
    }
    elegirMenu(w, QStringLiteral("Ayuda"), QStringLiteral("Configurar e mail/ftp"));
    guardar(&w, QStringLiteral("configuracion"));
}

} // namespace

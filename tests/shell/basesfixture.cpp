/*
 * Builds the fixture for the window-bases, rights and users tests. A shared folder is made in a
 * temporary folder and the alias nuvrarent_ini points at it. Tdm3 is opened on it and scripted UI
 * services are installed. TearDown deletes the main windows and dialogs still open before Tdm3
 * itself. Helpers add a user with rights rows for every option, count a user's stored rights rows,
 * and run an action on the next modal window.
 */
#include "basesfixture.h"

#include "carpetaprograma.h"

#include "shell/claves.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/tablas.h"

#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QPointer>

#include <utility>

namespace basestest {

void BasesTest::SetUp()
{
    TempDirTest::SetUp();
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    auto &session = engine::Session::instance();
    session.setConfigFile(path("engine.json"));
    // Activated before the alias calls below.
    session.activate();
    tablas::crearcarpetacompartida(path("db"));
    // The session is shared by all tests, so the alias may already exist. It is repointed rather
    // than added a second time.
    if (session.aliasExists("nuvrarent_ini"))
        session.modifyAlias("nuvrarent_ini", {"PATH=" + path("db")});
    else
        session.addStandardAlias("nuvrarent_ini", path("db"));
    // Created once the alias points at this test's folder.
    dm3 = new Tdm3;
    ui = &ScriptedUiServices::install();
    // These globals may have been changed by an earlier test.
    usuarioactual = 0;
    tituloopcion.clear();
    modoseleccion = false;
}

void BasesTest::TearDown()
{
    olvidaesperas();
    // A window takes its own pop-ups (a combo box's list) with it: each is
    // deleted only while it is still there.
    QList<QPointer<QWidget>> ventanas;
    for (QWidget *w : QApplication::topLevelWidgets())
        ventanas << w;
    for (const QPointer<QWidget> &w : ventanas)
        if (w && (w->inherits("QMainWindow") || w->inherits("QDialog")))
            delete w.data();
    // Deleted after the windows, which may still use it.
    delete dm3;
    dm3 = nullptr;
    setUiServices(nullptr);
}

int BasesTest::nuevousuario(const QString &nombre, const QString &clave, const QString &letras)
{
    engine::Table *usuarios = dm3->usuarios;
    usuarios->append();
    (*usuarios)["Usuario"].setAsString(nombre);
    (*usuarios)["Clave"].setAsString(cifrarclave(clave));
    usuarios->post();
    // Read after post, where the table gives the new row its Codigo.
    const int codigo = (*usuarios)["Codigo"].asInteger();
    if (letras.isEmpty())
        return codigo;
    engine::Table *derechos = dm3->derechos;
    // Walks every option row, one rights row each.
    for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next()) {
        derechos->append();
        (*derechos)["Usuario"].setAsInteger(codigo);
        (*derechos)["Opcion"].setValue((*dm3->opciones)["Opcion"].value());
        const QStringList campos = {"V", "M", "B", "F", "E", "I"};
        for (int i = 0; i < campos.size(); ++i)
            if (letras.at(i) != QLatin1Char(' '))
                (*derechos)[campos.at(i)].setAsString(letras.at(i));
        derechos->post();
    }
    return codigo;
}

// Uses a cursor of its own on the folder, so the count reads what is stored rather than Tdm3's
// cursor.
int BasesTest::filasderechos(int usuario)
{
    engine::Table t;
    t.setDatabaseName(path("db"));
    t.setTableName("derechos.DB");
    t.open();
    // Limits the rows to the key value usuario.
    t.setRange(usuario, usuario);
    return t.recordCount();
}

int BasesTest::opciones()
{
    return dm3->opciones->recordCount();
}

void cuandoaparezca(std::function<void(QWidget *)> action)
{
    // "QWidget" matches any modal, whatever its class.
    alaparecer("QWidget", std::move(action));
}

} // namespace basestest

/*
 * Runs the users window over dm3->usuarios and the rights rows that dm3->derechos holds for each
 * user. The record buttons open Tdlgusuarios on a row already put in insert or edit state. Delete
 * removes a user and all its rights rows in one transaction. Copy creates a new user with the same
 * stored hash and a copy of each rights row, written through Table1 so the dm3->derechos cursor
 * walking the old user's range stays put. Definir narrows dm3->derechos to one user for
 * Tdlgderechos, and the update button adds any missing user-option row. gestionusuarios guards the
 * window with ADMIN's password.
 */
#include "usuariosbrw.h"

#include "claves.h"
#include "datos2.h"
#include "derechosdlg.h"
#include "usuariosdlg.h"
#include "ventanas.h"
#include "wndbrowers.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/icons.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// The six right fields copied from each rights row when a user is copied; each is set by name, so
// their order does not matter.
const char *const Letras[] = {"B", "M", "V", "E", "I", "F"};

} // namespace

Tbrwusuarios::Tbrwusuarios(QWidget *parent)
    : Twndbrowers(parent)
    , Label1(new QLabel)
    , Table1(std::make_unique<engine::Table>())
{
    setObjectName(QStringLiteral("brwusuarios"));
    setWindowTitle(QStringLiteral("Gestión de usuarios"));
    copiar = anadirboton(QStringLiteral("copiar"), QStringLiteral("Copiar usuario"),
                         themeIcon(QStringLiteral("edit-copy")));
    definir = anadirboton(QStringLiteral("definir"), QStringLiteral("Definir derechos"),
                          themeIcon(QStringLiteral("preferences-system")));
    bactualizar = anadirboton(QStringLiteral("bactualizar"), QStringLiteral("Actualizar opciones"),
                              themeIcon(QStringLiteral("view-refresh")));
    connect(copiar, &QToolButton::clicked, this, &Tbrwusuarios::copiarClick);
    connect(definir, &QToolButton::clicked, this, &Tbrwusuarios::definirClick);
    connect(bactualizar, &QToolButton::clicked, this, &Tbrwusuarios::bactualizarClick);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Label1 sits on the options toolbar; copiarClick clears it before asking for a name.
    tbopciones->addWidget(Label1);

    // The search box and the index selector are not used here.
    ocultarbusqueda();

    Table1->setObjectName(QStringLiteral("Table1"));
    // Table1 opens derechos.DB in the same database as dm3->derechos but keeps a cursor of its
    // own, so copiarClick can append to it while dm3->derechos walks the copied user's rows.
    Table1->setDatabaseName(dm3->derechos->databaseName());
    Table1->setTableName(QStringLiteral("derechos.DB"));
    Table1->open();

    setTabla(dm3->usuarios);
    // The stored password (a hash) is never shown.
    DBGrid1->setColumns({GridColumn(QStringLiteral("Codigo"), QStringLiteral("Codigo"), 70),
                         GridColumn(QStringLiteral("Usuario"), QStringLiteral("Usuario"), 160)});
    // An explicit size sets Qt::WA_Resized, which mostrarbrowse reads to give the MDI frame this
    // size plus its borders.
    resize(520, 360);
}

Tbrwusuarios::~Tbrwusuarios() = default;

void Tbrwusuarios::FormCreate()
{
    Twndbrowers::FormCreate();
    engine::Table *usuarios = dm3->usuarios;
    // Any range left on the shared table is dropped. A picker then lists users by the "nom" index
    // and the normal window by primary order, both from the first row.
    usuarios->cancelRange();
    usuarios->setIndexName(espicker() ? QStringLiteral("nom") : QString());
    usuarios->first();
}

void Tbrwusuarios::filaelegida()
{
    // As a picker, the chosen row goes back to the caller; otherwise choosing a row opens that
    // user for editing.
    if (espicker()) {
        Twndbrowers::filaelegida();
        return;
    }
    editarClick();
}

void Tbrwusuarios::abrirficha()
{
    abrirdialogo<Tdlgusuarios>();
}

bool Tbrwusuarios::nuevoClick()
{
    engine::Table *usuarios = dm3->usuarios;
    // The append happens on the whole table in primary order, so no range or index left by a
    // picker holds the new row.
    usuarios->cancelRange();
    usuarios->setIndexName(QString());
    usuarios->append();
    abrirficha();
    return true;
}

bool Tbrwusuarios::editarClick()
{
    engine::Table *usuarios = dm3->usuarios;
    // With no user there is no row to edit; false tells the caller that nothing opened.
    if (usuarios->isEmpty())
        return false;
    usuarios->edit();
    abrirficha();
    return true;
}

bool Tbrwusuarios::borrarClick()
{
    engine::Table *usuarios = dm3->usuarios;
    // The user the row shows: refused when another administrator deleted it.
    if (!registroelegido(usuarios))
        return false;
    // ADMIN must remain: gestionusuarios locates that row by name to check the password, and
    // without it the users window could not be opened again.
    if ((*usuarios)[QStringLiteral("Usuario")].asString() == QLatin1String("ADMIN")) {
        showMessage(QStringLiteral("ADMIN no se puede borrar"));
        return false;
    }
    if (!confirmaborrar())
        return false;
    engine::Table *derechos = dm3->derechos;
    const QVariant codigo = (*usuarios)[QStringLiteral("Codigo")].value();
    // The user and its rights go together or not at all.
    engine::Transaction transaccion(usuarios->database());
    // The user's rights are deleted from the first row of its range until the range is empty,
    // since each delete moves the cursor. On an error, the full range is restored for the other
    // windows and the error passes on with the transaction uncommitted.
    derechos->setRange(codigo, codigo);
    try {
        while (!derechos->isEmpty()) {
            derechos->first();
            derechos->deleteRecord();
        }
    } catch (...) {
        derechos->cancelRange();
        throw;
    }
    derechos->cancelRange();
    usuarios->deleteRecord();
    transaccion.commit();
    // Moves the cursor off the end that deleting the last row leaves.
    ajustaposicion(usuarios);
    return true;
}

void Tbrwusuarios::buscar(const QString &texto)
{
    engine::Table *usuarios = dm3->usuarios;
    // Index 1 searches by name text; any other index searches by code, where text that is not a
    // number becomes 0 through toInt.
    if (indiceactual() == 1)
        usuarios->findNearest(texto);
    else
        usuarios->findNearest(texto.toInt());
}

void Tbrwusuarios::definirClick()
{
    engine::Table *usuarios = dm3->usuarios;
    if (usuarios->isEmpty())
        return;
    engine::Table *derechos = dm3->derechos;
    const QVariant codigo = (*usuarios)[QStringLiteral("Codigo")].value();
    // Tdlgderechos opens with dm3->derechos narrowed to this user's code and on its first row; the
    // range is dropped however the dialog ends, an exception included.
    derechos->setRange(codigo, codigo);
    derechos->first();
    try {
        abrirmodal<Tdlgderechos>();
    } catch (...) {
        derechos->cancelRange();
        throw;
    }
    derechos->cancelRange();
}

void Tbrwusuarios::copiarClick()
{
    Label1->clear();
    const auto respuesta = uiServices().inputBox(QStringLiteral("Copia de usuario"),
                                                 QStringLiteral("Nuevo nombre de usuario"));
    if (!respuesta || respuesta->isEmpty())
        return;
    // Names are typed and compared in capitals.
    const QString nombre = respuesta->trimmed().toUpper();
    // Blanks alone stop here after trimming; for example " ana " becomes "ANA".
    if (nombre.isEmpty())
        return;
    engine::Table *usuarios = dm3->usuarios;
    if (usuarios->isEmpty())
        return;
    if (existeusuario(nombre)) {
        showMessage(QStringLiteral("Ya existe un usuario con ese nombre"));
        return;
    }
    // The new user gets the copied user's stored hash, so it logs in with the same password.
    const QString claveguardada = (*usuarios)[QStringLiteral("Clave")].asString();
    const QVariant viejo = (*usuarios)[QStringLiteral("Codigo")].value();

    // The user and its rights are stored together or not at all; on any
    // failure every table is back in browse state before the error is told.
    engine::Table *derechos = dm3->derechos;
    // The controls of dm3->derechos stay frozen while its cursor walks the range, so bound grids
    // do not follow every step.
    derechos->disableControls();
    try {
        engine::Transaction transaccion(usuarios->database());
        usuarios->append();
        (*usuarios)[QStringLiteral("Usuario")].setAsString(nombre);
        (*usuarios)[QStringLiteral("Clave")].setAsString(claveguardada);
        usuarios->post();
        // The new code is read only after post, from the stored row.
        const QVariant nuevo = (*usuarios)[QStringLiteral("Codigo")].value();
        derechos->setRange(viejo, viejo);
        for (derechos->first(); !derechos->eof(); derechos->next()) {
            // Appending on dm3->derechos itself would move the cursor this loop walks.
            Table1->append();
            (*Table1)[QStringLiteral("Usuario")].setValue(nuevo);
            (*Table1)[QStringLiteral("Opcion")].setValue((*derechos)[QStringLiteral("Opcion")].value());
            for (const char *letra : Letras)
                (*Table1)[QString::fromLatin1(letra)].setValue(
                    (*derechos)[QString::fromLatin1(letra)].value());
            Table1->post();
        }
        transaccion.commit();
    } catch (...) {
        // The transaction is rolled back by now.
        for (engine::Table *t : {usuarios, Table1.get()})
            if (t->isEditing())
                t->cancel();
        derechos->cancelRange();
        derechos->enableControls();
        // After the rollback, the cursors may still hold rows that no longer exist. All three
        // tables are read again and usuarios returns to the copied user.
        usuarios->refresh();
        Table1->refresh();
        derechos->refresh();
        usuarios->locate(QStringLiteral("Codigo"), viejo);
        throw;
    }
    derechos->cancelRange();
    derechos->enableControls();
    // dm3->derechos is read again so that it shows the rows Table1 wrote.
    derechos->refresh();
}

void Tbrwusuarios::bactualizarClick()
{
    engine::Table *usuarios = dm3->usuarios;
    engine::Dataset *opciones = dm3->opciones;
    engine::Table *derechos = dm3->derechos;
    // With no range, findKey searches every user's rows, not only those of the user last shown.
    derechos->cancelRange();
    derechos->disableControls();
    usuarios->disableControls();
    try {
        for (usuarios->first(); !usuarios->eof(); usuarios->next()) {
            const QVariant codigo = (*usuarios)[QStringLiteral("Codigo")].value();
            // For each user and each option, a pair already present is skipped and a missing one
            // gets a row with only Usuario and Opcion set. Example: 3 users and 10 options, where
            // one user lacks 4 options, add 4 rows.
            for (opciones->first(); !opciones->eof(); opciones->next()) {
                const QVariant opcion = (*opciones)[QStringLiteral("Opcion")].value();
                if (derechos->findKey(QVariantList{codigo, opcion}))
                    continue;
                derechos->append();
                (*derechos)[QStringLiteral("Usuario")].setValue(codigo);
                (*derechos)[QStringLiteral("Opcion")].setValue(opcion);
                derechos->post();
            }
        }
    } catch (...) {
        if (derechos->isEditing())
            derechos->cancel();
        derechos->enableControls();
        usuarios->enableControls();
        throw;
    }
    derechos->enableControls();
    usuarios->enableControls();
    // The loop leaves usuarios at its end, so the window goes back to the first user.
    usuarios->first();
}

void gestionusuarios()
{
    // Name and password are typed as at the log-in, which takes them in
    // capitals.
    const QString titulo = QStringLiteral("Acceso a gestión de usuarios.");
    const auto nombre = uiServices().inputBox(titulo, QStringLiteral("Nombre de usuario"));
    // Any other name returns without a message; the name is trimmed and put in capitals, so "
    // admin " passes.
    if (!nombre || nombre->trimmed().toUpper() != QLatin1String("ADMIN"))
        return;
    // The last argument masks the typed text. The password is compared in capitals, as
    // Tdlgusuarios stores its hash.
    const auto clave = uiServices().inputBox(titulo, QStringLiteral("Clave de acceso"), QString(), true);
    if (!clave)
        return;
    engine::Table *usuarios = dm3->usuarios;
    // With no ADMIN row, nothing opens and nothing is said.
    if (!usuarios->locate(QStringLiteral("Usuario"), QStringLiteral("ADMIN")))
        return;
    if (!compruebaclave(clave->toUpper(), (*usuarios)[QStringLiteral("Clave")].asString())) {
        showMessage(QStringLiteral(" La clave introducida no es correcta "));
        return;
    }
    // tienederecho always grants the title "Usuarios", and tituloclase has no entry for this
    // class, so abrirbrowse keeps this title and its "V" check passes for any user.
    tituloopcion = QStringLiteral("Usuarios");
    abrirbrowse<Tbrwusuarios>(false);
}

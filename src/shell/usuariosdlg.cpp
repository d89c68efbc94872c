/*
 * Edits one user of dm3->usuarios, which the users window has already put in insert or edit state.
 * The name is bound to the record and typed in capitals. The password box is not bound; on an
 * accepted close its text is hashed into Clave, but only for a new user or when a password was
 * typed. After a successful post, a new user gets one rights row per option with every right
 * refused. existeusuario reads all stored names so that duplicates are refused.
 */
#include "usuariosdlg.h"

#include "claves.h"
#include "datos2.h"
#include "ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QFormLayout>
#include <QLineEdit>

Tdlgusuarios::Tdlgusuarios(QWidget *parent)
    : TWndDatos(parent)
    , vnombre(new DBEdit(dm3->usuarios, QStringLiteral("Usuario")))
    , vclave(new QLineEdit)
{
    setObjectName(QStringLiteral("dlgusuarios"));
    setWindowTitle(QStringLiteral("Usuarios"));
    setTablaficha(dm3->usuarios);

    vnombre->setObjectName(QStringLiteral("vnombre"));
    vnombre->setUpperCase(true);
    vclave->setObjectName(QStringLiteral("vclave"));
    vclave->setEchoMode(QLineEdit::Password);
    vclave->setMaxLength(8);
    // textEdited fires only for typing, not for setText, so m_claveescrita marks a password really
    // entered. The text is put in capitals in place, keeping the cursor, to match the capitals
    // gestionusuarios passes to compruebaclave.
    connect(vclave, &QLineEdit::textEdited, this, [this](const QString &texto) {
        m_claveescrita = true;
        const QString upper = texto.toUpper();
        if (upper != texto) {
            const int pos = vclave->cursorPosition();
            vclave->setText(upper);
            vclave->setCursorPosition(pos);
        }
    });

    auto *layout = new QFormLayout(cuerpo());
    layout->addRow(QStringLiteral("Nombre"), vnombre);
    layout->addRow(QStringLiteral("Clave de acceso"), vclave);
    setMinimumWidth(320);
}

void Tdlgusuarios::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    FormActivate();
}

void Tdlgusuarios::FormActivate()
{
    // Runs at each show: only a new user can have its name set, and an existing user opens on the
    // password.
    const bool nuevo = dm3->usuarios->state() == engine::DatasetState::Insert;
    vnombre->setEnabled(nuevo);
    if (nuevo)
        vnombre->setFocus();
    else
        vclave->setFocus();
}

bool Tdlgusuarios::FormCloseQuery()
{
    engine::Dataset *usuarios = dm3->usuarios;
    const bool nuevo = usuarios->state() == engine::DatasetState::Insert;
    if (resultadomodal() == Accepted && nuevo) {
        // The name still in the control is written to the record before the check; the unposted
        // row is not among those existeusuario reads.
        vnombre->updateRecord();
        if (existeusuario((*usuarios)[QStringLiteral("Usuario")].asString())) {
            showMessage(QStringLiteral("Ya existe un usuario con ese nombre"));
            vnombre->setFocus();
            return false;
        }
    }
    // An existing user whose password was not typed keeps its stored hash.
    if (resultadomodal() == Accepted && usuarios->isEditing() && (nuevo || m_claveescrita)) {
        // A new user, or a password typed again: only its hash is stored.
        vnombre->updateRecord();
        (*usuarios)[QStringLiteral("Clave")].setAsString(cifrarclave(vclave->text()));
    }
    if (!cierraficha(this, usuarios)) {
        if (resultadomodal() == Accepted)
            (nuevo ? static_cast<QWidget *>(vnombre) : vclave)->setFocus();
        return false;
    }
    // Runs only after an accepted post, with the user's code already stored.
    if (resultadomodal() == Accepted)
        crearderechos();
    return true;
}

void Tdlgusuarios::crearderechos()
{
    engine::Dataset *opciones = dm3->opciones;
    auto *derechos = dm3->derechos;
    const QVariant codigo = (*dm3->usuarios)[QStringLiteral("Codigo")].value();
    opciones->first();
    // Any rights row of this code means the user already has its rights, so an existing user is
    // left as it is.
    if (derechos->locate(QStringLiteral("Usuario"), codigo))
        return;
    derechos->disableControls();
    try {
        for (opciones->first(); !opciones->eof(); opciones->next()) {
            derechos->append();
            (*derechos)[QStringLiteral("Usuario")].setValue(codigo);
            (*derechos)[QStringLiteral("Opcion")].setValue((*opciones)[QStringLiteral("Opcion")].value());
            // Every right starts as "N"; tienederecho grants only "S", so a new user can do
            // nothing until its rights are set.
            for (const char *letra : {"V", "M", "B", "F", "E", "I"})
                (*derechos)[QString::fromLatin1(letra)].setAsString(QStringLiteral("N"));
            derechos->post();
        }
    } catch (...) {
        derechos->enableControls();
        throw;
    }
    derechos->enableControls();
}

bool existeusuario(const QString &nombre)
{
    // Few rows: every name is read and compared in capitals as Qt writes
    // them, accented letters included.
    engine::Table *usuarios = dm3->usuarios;
    engine::Query q;
    q.setDatabaseName(usuarios->database().folder());
    // The separate query reads every stored name in the users table; a range on dm3->usuarios does
    // not limit it.
    q.setSql(QStringLiteral("SELECT Usuario FROM \"%1\"").arg(usuarios->sqlName()));
    q.open();
    const QString buscado = nombre.trimmed().toUpper();
    for (; !q.eof(); q.next())
        if (q.fieldByName(QStringLiteral("Usuario")).asString().trimmed().toUpper() == buscado)
            return true;
    return false;
}

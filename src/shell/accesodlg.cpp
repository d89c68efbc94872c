/*
 * Runs the log-in at start-up. controlacceso opens usuarios.db. When the table has no user, it
 * asks twice for ADMIN's password and creates ADMIN through crearadministrador, together with one
 * rights row per option. Otherwise it shows Tdlgacceso. The dialog keeps its own cursor on
 * usuarios.db and looks the typed user up again at every check, so users added from another
 * workstation are found. A close with Accepted passes through done() and FormCloseQuery, which
 * verify the user and the hashed password before usuarioactual is set.
 */
#include "accesodlg.h"

#include "claves.h"
#include "datos.h"
#include "datos2.h"
#include "globales.h"
#include "ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/anchotitulo.h"
#include "forms/uiservices.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used as the caption of the dialog and of both password input boxes, and measured for the
// dialog's minimum width.
const QString Titulo = QStringLiteral("Nuvra Varezuvazo. Control de acceso a la aplicación.");

// The picture on the left: a padlock.
QPixmap candado()
{
    // The drawing is done on a transparent 72×96 pixmap. Arc angles are in sixteenths of a degree,
    // so 0 to 180*16 draws the upper half of the ellipse as the shackle above the body.
    QPixmap pixmap(72, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 120), 7));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(16, 10, 40, 44), 0, 180 * 16);
    p.drawLine(QPointF(16, 32), QPointF(16, 44));
    p.drawLine(QPointF(56, 32), QPointF(56, 44));
    p.setPen(QPen(QColor(120, 80, 10), 1.5));
    p.setBrush(QColor(225, 170, 40));
    p.drawRoundedRect(QRectF(8, 42, 56, 44), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 10));
    p.drawEllipse(QPointF(36, 58), 5, 5);
    p.drawRect(QRectF(34, 60, 4, 14));
    return pixmap;
}

void mayusculas(QLineEdit *edit)
{
    // textEdited fires only for typing, not for setText, so replacing the text here cannot call
    // this lambda again. The cursor is put back because setText moves it to the end. For example,
    // typing "a" in the middle of "ADMN" leaves the cursor right after the new "A".
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &texto) {
        const QString upper = texto.toUpper();
        if (upper != texto) {
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
}

} // namespace

// The fields, buttons and labels are reparented to the dialog by the layouts built below. Only the
// table cursor is held by unique_ptr.
Tdlgacceso::Tdlgacceso(QWidget *parent)
    : QDialog(parent)
    , usuario(new QLineEdit(QStringLiteral("ADMIN")))
    , clave(new QLineEdit)
    , entrar(new QPushButton(QStringLiteral("&Aceptar")))
    , cancelar(new QPushButton(QStringLiteral("&Cancelar")))
    , m_usuarios(std::make_unique<engine::Table>())
{
    setObjectName(QStringLiteral("dlgacceso"));
    setWindowTitle(Titulo);
    // No border icons: the dialog ends by its buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_usuarios->setObjectName(QStringLiteral("Table1"));
    // The data module's database is used when it exists; before it is created, the shared alias is
    // used.
    m_usuarios->setDatabaseName(dm3 ? dm3->usuarios->databaseName() : aliascompartida);
    m_usuarios->setTableName(QStringLiteral("usuarios.db"));
    m_usuarios->open();

    usuario->setObjectName(QStringLiteral("usuario"));
    // 15 and 8 are the longest user name and password accepted. The 8 matches the limit
    // controlacceso enforces when ADMIN's password is chosen.
    usuario->setMaxLength(15);
    mayusculas(usuario);
    usuario->installEventFilter(this);
    clave->setObjectName(QStringLiteral("clave"));
    clave->setMaxLength(8);
    clave->setEchoMode(QLineEdit::Password);
    mayusculas(clave);
    entrar->setObjectName(QStringLiteral("entrar"));
    // Enter anywhere in the dialog presses "Aceptar". "Cancelar" is kept from becoming the default
    // when it takes focus.
    entrar->setDefault(true);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    // "Aceptar" goes through done(), so the close query runs before the dialog can close.
    connect(entrar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &Tdlgacceso::cancelarClick);

    auto *imagen = new QLabel;
    imagen->setPixmap(candado());
    imagen->setAlignment(Qt::AlignCenter);
    imagen->setFrameShape(QFrame::StyledPanel);
    imagen->setMinimumWidth(100);
    auto *proteccion = new QLabel(QStringLiteral("PROTECCIÓN DE DATOS"));
    QFont negrita = proteccion->font();
    negrita.setBold(true);
    proteccion->setFont(negrita);
    proteccion->setAlignment(Qt::AlignCenter);

    auto *campos = new QGridLayout;
    campos->addWidget(proteccion, 0, 0, 1, 2);
    campos->addWidget(new QLabel(QStringLiteral("Usuario")), 1, 0);
    campos->addWidget(usuario, 1, 1);
    campos->addWidget(new QLabel(QStringLiteral("Clave de acceso")), 2, 0);
    campos->addWidget(clave, 2, 1);
    campos->setRowStretch(3, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(entrar);
    botones->addWidget(cancelar);
    auto *derecha = new QVBoxLayout;
    derecha->addLayout(campos);
    derecha->addLayout(botones);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(imagen);
    layout->addLayout(derecha, 1);
    // Wide enough for its caption, which the title bar would cut otherwise.
    setMinimumWidth(std::max(420, anchotitulo(*this, Titulo)));
}

Tdlgacceso::~Tdlgacceso() = default;

void Tdlgacceso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tdlgacceso::FormShow()
{
    // The user field starts filled with ADMIN, so focus goes to the password.
    clave->setFocus();
}

bool Tdlgacceso::eventFilter(QObject *watched, QEvent *event)
{
    // The check is queued rather than run here. That way the focus change has finished and
    // focusWidget() already names the widget that received focus. The filter also skips focus loss
    // while done() is running.
    if (watched == usuario && event->type() == QEvent::FocusOut && !m_cerrando) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        // Going to "Cancelar" (or away from the window) checks nothing.
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason
            && focusWidget() != cancelar && isVisible())
            QMetaObject::invokeMethod(this, &Tdlgacceso::usuarioExit, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void Tdlgacceso::usuarioExit()
{
    // The queued call runs later, so the dialog may have closed, started closing or moved focus to
    // "Cancelar" in the meantime. Each case is checked again.
    if (!isVisible() || m_cerrando || focusWidget() == cancelar)
        return;
    // An empty user name pulls the focus back without a message.
    if (usuario->text().isEmpty()) {
        usuario->setFocus();
        return;
    }
    if (!localizausuario()) {
        showMessage(QStringLiteral(" Este usuario no existe "));
        usuario->setFocus();
    }
}

// The table is refreshed before the lookup so users created elsewhere since the dialog opened are
// found. A name longer than the Usuario field makes the engine throw ValueTooLong; such a name
// cannot be stored, so it counts as not found. Any other engine error propagates.
bool Tdlgacceso::localizausuario()
{
    try {
        m_usuarios->refresh();
        return m_usuarios->locate(QStringLiteral("Usuario"), usuario->text());
    } catch (const engine::EngineError &e) {
        if (e.code() == engine::ValueTooLong)
            return false;
        throw;
    }
}

// m_cerrando blocks re-entry while the close query shows its messages, and it keeps eventFilter
// from queuing a user check meanwhile.
void Tdlgacceso::done(int r)
{
    if (m_cerrando)
        return;
    m_cerrando = true;
    const bool puede = FormCloseQuery(r);
    m_cerrando = false;
    if (puede)
        QDialog::done(r);
}

bool Tdlgacceso::FormCloseQuery(int resultado)
{
    // Rejects close at once without any check.
    if (resultado != Accepted)
        return true;
    if (!localizausuario()) {
        showMessage(QStringLiteral(" Este usuario no existe "));
        usuario->setFocus();
        return false;
    }
    // A wrong password does not return to the form. QDialog::done is called directly, past this
    // class's guard, and the dialog ends Rejected, so controlacceso returns false.
    if (!compruebaclave(clave->text(), (*m_usuarios)[QStringLiteral("Clave")].asString())) {
        showMessage(QStringLiteral(" La clave introducida no es correcta "));
        // The program ends: the dialog closes without a user.
        QDialog::done(Rejected);
        return false;
    }
    // The user's code becomes the logged-in user only after both checks pass, with the cursor
    // still on the located row.
    usuarioactual = (*m_usuarios)[QStringLiteral("Codigo")].asInteger();
    return true;
}

void Tdlgacceso::cancelarClick()
{
    reject();
}

// The tables are opened before the transaction starts. The emptiness test is repeated inside it,
// so two workstations cannot both create ADMIN.
int crearadministrador(const QString &clave)
{
    engine::Table usuarios;
    usuarios.setDatabaseName(dm3 ? dm3->usuarios->databaseName() : aliascompartida);
    usuarios.setTableName(QStringLiteral("usuarios.db"));
    usuarios.open();
    engine::Table opciones;
    opciones.setDatabaseName(usuarios.databaseName());
    opciones.setTableName(QStringLiteral("opciones.db"));
    opciones.open();
    engine::Table derechos;
    derechos.setDatabaseName(usuarios.databaseName());
    derechos.setTableName(QStringLiteral("derechos.DB"));
    derechos.open();

    // Another workstation may have chosen ADMIN's password meanwhile: the
    // table is looked at again under the folder's write lock.
    engine::Transaction transaccion(usuarios.database());
    usuarios.refresh();
    // Returning 0 here leaves the transaction uncommitted.
    if (!usuarios.isEmpty())
        return 0;
    usuarios.append();
    usuarios[QStringLiteral("Usuario")].setAsString(QStringLiteral("ADMIN"));
    usuarios[QStringLiteral("Clave")].setAsString(cifrarclave(clave));
    usuarios.post();
    const int codigo = usuarios[QStringLiteral("Codigo")].asInteger();
    opciones.refresh();
    // ADMIN gets one rights row per row of opciones.db, with each of the six flag fields set to
    // "S".
    for (opciones.first(); !opciones.eof(); opciones.next()) {
        derechos.append();
        derechos[QStringLiteral("Usuario")].setValue(codigo);
        derechos[QStringLiteral("Opcion")].setValue(opciones[QStringLiteral("Opcion")].value());
        for (const char *letra : {"V", "M", "B", "F", "E", "I"})
            derechos[QString::fromLatin1(letra)].setAsString(QStringLiteral("S"));
        derechos.post();
    }
    transaccion.commit();
    // The data module's own cursors are refreshed after the commit so they see the new user and
    // rights.
    if (dm3)
        for (engine::Dataset *t : {static_cast<engine::Dataset *>(dm3->usuarios),
                                   static_cast<engine::Dataset *>(dm3->derechos)})
            t->refresh();
    return codigo;
}

bool controlacceso()
{
    engine::Table usuarios;
    usuarios.setDatabaseName(dm3 ? dm3->usuarios->databaseName() : aliascompartida);
    usuarios.setTableName(QStringLiteral("usuarios.db"));
    usuarios.open();
    if (usuarios.isEmpty()) {
        // A shared folder without users: ADMIN's password is chosen now.
        for (;;) {
            const auto primera = uiServices().inputBox(
                Titulo, QStringLiteral("Clave de acceso del usuario ADMIN (hasta 8 caracteres)"),
                QString(), true);
            // Cancelling either input box ends the log-in with false.
            if (!primera)
                return false;
            const QString nueva = primera->toUpper();
            // The text is upper-cased before it is checked and hashed, as the dialog does with
            // typed passwords. An empty entry or one longer than 8 characters asks again.
            if (nueva.isEmpty() || nueva.size() > 8) {
                showMessage(QStringLiteral("La clave debe tener entre 1 y 8 caracteres"));
                continue;
            }
            const auto segunda = uiServices().inputBox(
                Titulo, QStringLiteral("Repita la clave de acceso"), QString(), true);
            if (!segunda)
                return false;
            if (segunda->toUpper() != nueva) {
                showMessage(QStringLiteral("Las claves no coinciden"));
                continue;
            }
            // The user has just typed the password twice: that is the log-in.
            // When another workstation made ADMIN first, its password holds
            // and the log-in asks for it.
            if (const int codigo = crearadministrador(nueva)) {
                usuarioactual = codigo;
                return true;
            }
            showMessage(QStringLiteral("Otro puesto acaba de crear el usuario ADMIN: entre con su clave."));
            break;
        }
    }
    // The probe cursor is closed before the dialog opens its own cursor on the same table.
    usuarios.close();
    Tdlgacceso dialogo;
    centrarenpantalla(&dialogo);
    return dialogo.exec() == QDialog::Accepted;
}

/*
 * Checks a DBEdit through an event filter installed on the box. On FocusIn the box is marked as
 * entered. On FocusOut the typed text is written to the field, esvalido runs, and if it refuses,
 * the focus is put back and the FocusOut is swallowed. KeyPress goes to tecla, where F2 opens the
 * picker. comprobar runs the same check on demand, for instance before a dialog closes.
 * TCampoBusqueda checks the code by locating it in another dataset and copies the found Codigo
 * back. TCampoSelector only adds F2 and the flag reset.
 */
#include "campovalidado.h"

#include "engine/dataset.h"
#include "engine/field.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// Drops the mouse press and release that follow a refused check on the
// button that took the focus, so that the button does not act.
class TragaClic : public QObject {
public:
    // The filter is a child of the button, so it is destroyed with the button if the click never
    // arrives.
    explicit TragaClic(QAbstractButton *button) : QObject(button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            // The release ends the swallowed click, and the filter removes itself after it.
            deleteLater();
            return true;
        case QEvent::FocusIn:
        case QEvent::KeyPress:
            // Another way in: this click is over.
            deleteLater();
            return false;
        default:
            return false;
        }
    }
};

bool haciacancelar(const QWidget *destino)
{
    // The name is compared case-insensitively, so "Cancelar" or "CANCELAR" also skip the check.
    return destino && destino->objectName().compare(QLatin1String("cancelar"), Qt::CaseInsensitive) == 0;
}

} // namespace

// TCampoValidado ---------------------------------------------------------------

TCampoValidado::TCampoValidado(DBEdit *edit, std::function<bool()> valido, const QString &mensaje,
                               AvisoCampo aviso)
    : QObject(edit)
    , m_edit(edit)
    , m_valido(std::move(valido))
    , m_mensaje(mensaje)
    , m_aviso(aviso)
{
    edit->installEventFilter(this);
    m_dentro = edit->hasFocus();
}

TCampoValidado::~TCampoValidado() = default;

DBEdit *TCampoValidado::edit() const
{
    return m_edit;
}

bool TCampoValidado::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        m_dentro = true;
        // When the focus comes back because of a refusal, entrada is skipped, so the "left with
        // Enter" flag is not cleared by the box's own return.
        if (!m_volviendo)
            entrada();
        return false;
    case QEvent::FocusOut:
        return salida(static_cast<QFocusEvent *>(event)->reason());
    case QEvent::KeyPress:
        return tecla(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool TCampoValidado::salida(Qt::FocusReason reason)
{
    // A FocusOut that has no matching FocusIn, such as a second one while refusing, is ignored.
    // This also stops one leave from being checked twice.
    if (!m_dentro)
        return false;
    m_dentro = false;
    // The focus leaving for another window, a popup or the menu bar is not a leave of the field,
    // so no check runs.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason)
        return false;
    QWidget *destino = QApplication::focusWidget();
    // The check is skipped when there is no focus target, or it is the box itself. It is also
    // skipped when the target is in another window, is the cancel button, or the box is hidden.
    if (!destino || destino == m_edit || destino->window() != m_edit->window()
        || haciacancelar(destino) || !m_edit->isVisible())
        return false;
    // The text typed goes into the field first; a text the field refuses is
    // the box's own business (it tells the user and keeps the focus).
    try {
        m_edit->updateRecord();
    } catch (...) {
        return false;
    }
    bool ok = false;
    try {
        ok = esvalido();
        if (ok)
            aceptado();
    } catch (...) {
        Application::showException(std::current_exception());
        ok = false;
    }
    if (ok)
        return false;
    rechazar(destino);
    // The box has the focus again: the leave it was told of is void.
    return true;
}

void TCampoValidado::rechazar(QWidget *destino)
{
    if (auto *button = qobject_cast<QAbstractButton *>(destino))
        new TragaClic(button);
    m_volviendo = true;
    // m_volviendo is set only while setFocus runs, because the FocusIn it sends arrives
    // synchronously inside the call.
    m_edit->setFocus(Qt::OtherFocusReason);
    m_volviendo = false;
    m_edit->selectAll();
    switch (m_aviso) {
    case AvisoCampo::Ninguno:
        break;
    case AvisoCampo::Mensaje:
        showMessage(m_mensaje);
        break;
    case AvisoCampo::Error:
        uiServices().message(Application::title(), m_mensaje, MessageIcon::Error,
                             MessageButton::Ok, MessageButton::Ok);
        break;
    }
}

bool TCampoValidado::comprobar()
{
    // A box that has been destroyed (the QPointer is null) counts as passed.
    if (!m_edit)
        return true;
    try {
        // Unlike a leave, a text the field refuses here is shown and counts as a failed check.
        m_edit->updateRecord();
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    bool ok = false;
    try {
        ok = esvalido();
        if (ok)
            aceptado();
    } catch (...) {
        Application::showException(std::current_exception());
        ok = false;
    }
    // There is no target to guard, so only the focus return and the message happen.
    if (!ok)
        rechazar(nullptr);
    return ok;
}

// TCampoBusqueda -------------------------------------------------------------------

TCampoBusqueda::TCampoBusqueda(DBEdit *edit, engine::Dataset *tabla, const QString &mensaje,
                               std::function<bool()> selector, QAbstractButton *boton, bool *pulsado)
    : TCampoValidado(edit, {}, mensaje, AvisoCampo::Mensaje)
    , m_tabla(tabla)
    , m_selector(std::move(selector))
    , m_pulsado(pulsado)
{
    // The constructor passes an empty valido because TCampoBusqueda replaces esvalido with its own
    // lookup.
    codigonumerico(edit);
    if (boton) {
        // The button does not take the focus, so the box is not left for it.
        boton->setFocusPolicy(Qt::NoFocus);
        connect(boton, &QAbstractButton::clicked, this, [this] { buscar(); });
    }
}

TCampoSelector::TCampoSelector(DBEdit *edit, std::function<bool()> valido, const QString &mensaje,
                               AvisoCampo aviso, std::function<void()> selector, bool *pulsado)
    : TCampoValidado(edit, std::move(valido), mensaje, aviso)
    , m_selector(std::move(selector))
    , m_pulsado(pulsado)
{
    codigonumerico(edit);
}

void TCampoSelector::entrada()
{
    if (m_pulsado)
        *m_pulsado = false;
}

bool TCampoSelector::tecla(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    // Only a bare F2 opens the picker. Shift+F2 or Ctrl+F2 reach the box normally.
    m_selector();
    return true;
}

QToolButton *botonlupa(const QString &nombre, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(pista);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 120), 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
    p.end();
    b->setIcon(QIcon(pixmap));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

engine::Dataset *TCampoBusqueda::tabla() const
{
    return m_tabla;
}

void TCampoBusqueda::entrada()
{
    if (m_pulsado)
        *m_pulsado = false;
}

bool TCampoBusqueda::tecla(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    buscar();
    return true;
}

void TCampoBusqueda::buscar()
{
    DBEdit *box = edit();
    if (!box || !m_selector)
        return;
    // A pick that is cancelled, or that has no table, leaves the field alone. In either case the
    // focus returns to the box.
    if (m_selector() && m_tabla) {
        engine::Field *campo = box->field();
        if (campo) {
            try {
                // Writing the code puts the field's dataset into edit state if it is not already,
                // so a browsing record can take the pick.
                if (!campo->dataset()->isEditing())
                    campo->dataset()->edit();
                // The value copied is the Codigo of the row the picker left current in m_tabla.
                campo->setValue(m_tabla->fieldByName(QStringLiteral("Codigo")).value());
            } catch (...) {
                Application::showException(std::current_exception());
            }
        }
    }
    box->setFocus(Qt::OtherFocusReason);
}

bool TCampoBusqueda::esvalido()
{
    engine::Field *campo = edit() ? edit()->field() : nullptr;
    if (!campo || !m_tabla)
        return false;
    const QVariant codigo = campo->value();
    if (codigo.isNull())
        return false;
    // The value is rejected when it is null, when a non-text code is 0, or when a text code is
    // blank once trimmed. Only then is it located in the table.
    if (campo->type() != engine::FieldType::Text && campo->asFloat() == 0)
        return false;
    if (campo->type() == engine::FieldType::Text && campo->asString().trimmed().isEmpty())
        return false;
    return m_tabla->locate(QStringLiteral("Codigo"), codigo);
}

void TCampoBusqueda::aceptado()
{
    engine::Field *campo = edit() ? edit()->field() : nullptr;
    // The found code is written only while the field's dataset is editing, and only when it
    // differs from the field's value.
    if (!campo || !m_tabla || !campo->dataset()->isEditing())
        return;
    const QVariant encontrado = m_tabla->fieldByName(QStringLiteral("Codigo")).value();
    if (campo->value() != encontrado)
        campo->setValue(encontrado);
}

// Code checks ---------------------------------------------------------------------------

bool codigonocero(DBEdit *edit)
{
    engine::Field *campo = edit ? edit->field() : nullptr;
    return campo && !campo->isNull() && campo->asFloat() != 0;
}

bool codigonovacio(DBEdit *edit)
{
    engine::Field *campo = edit ? edit->field() : nullptr;
    return campo && !campo->isNull() && !campo->asString().trimmed().isEmpty();
}

void codigonumerico(DBEdit *edit)
{
    engine::Field *campo = edit ? edit->field() : nullptr;
    if (!campo)
        return;
    switch (campo->type()) {
    case engine::FieldType::Number:
    case engine::FieldType::SmallInt:
    case engine::FieldType::Integer:
        // Only Number, SmallInt and Integer fields make the box take digits only. Any other field
        // type leaves it unchanged.
        edit->setDigitsOnly(true);
        break;
    default:
        break;
    }
}

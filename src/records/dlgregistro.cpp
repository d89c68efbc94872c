/*
 * Holds what the record dialogs over one dataset share. The subclass names its code and name boxes
 * with setCajas, and the base then works on those boxes. On the first show it decides whether the
 * code may be edited, and it locks the code once the record is stored while the dialog is open. It
 * also checks a new code against the stored rows and returns the focus after a refused close. The
 * lookup and validated-field helpers only pass the dialog's boxes and its Enter handler on to
 * TCampoBusqueda and TCampoValidado.
 */
#include "dlgregistro.h"

#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QToolButton>

TDlgRegistro::TDlgRegistro(engine::Dataset *tabla, QWidget *parent)
    : TWndDatos(parent)
{
    setTablaficha(tabla);
}

TDlgRegistro::~TDlgRegistro() = default;

void TDlgRegistro::setCajas(DBEdit *codigo, QWidget *nombre)
{
    m_codigo = codigo;
    m_nombre = nombre;
    // setCajas must run before the first show, since showEvent, enfocar, fijarcodigo and
    // codigolibre all read these two boxes.
    codigonumerico(codigo);
}

TCampoValidado *TDlgRegistro::validarcodigo(std::function<bool()> valido, const QString &mensaje,
                                            AvisoCampo aviso)
{
    // Validates m_codigo, so setCajas must already have run; before it, the check is handed a null
    // box.
    return new TCampoValidado(m_codigo, std::move(valido), mensaje, aviso);
}

TCampoBusqueda *TDlgRegistro::campobusqueda(DBEdit *caja, engine::Dataset *tabla,
                                            const QString &mensaje, std::function<bool()> selector,
                                            QAbstractButton *boton)
{
    // Each lookup field is also given the dialog's pulsadoenter.
    return new TCampoBusqueda(caja, tabla, mensaje, std::move(selector), boton, &pulsadoenter);
}

DBEdit *TDlgRegistro::caja(const QString &campo, bool mayusculas, int maxcaracteres)
{
    auto *edit = new DBEdit(tabla(), campo);
    edit->setObjectName(campo);
    edit->setUpperCase(mayusculas);
    if (maxcaracteres > 0)
        edit->setMaxChars(maxcaracteres);
    return edit;
}

QToolButton *TDlgRegistro::botonbuscar(const QString &nombre, const QString &pista)
{
    return botonlupa(nombre, pista);
}

void TDlgRegistro::enfocar()
{
    engine::Dataset *t = tabla();
    const bool nuevo = t && t->state() == engine::DatasetState::Insert;
    // A new record starts on the code box and a stored one on the name box; a disabled code box
    // falls back to the name box, and a missing or disabled target gets no focus.
    QWidget *destino = nuevo ? static_cast<QWidget *>(m_codigo) : m_nombre;
    if (destino && !destino->isEnabled())
        destino = m_nombre;
    if (destino && destino->isEnabled())
        destino->setFocus(Qt::OtherFocusReason);
}

void TDlgRegistro::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Setup runs on the first show only; later shows just pass through.
    if (m_mostrado)
        return;
    m_mostrado = true;
    engine::Dataset *t = tabla();
    const bool editando = t && t->state() == engine::DatasetState::Edit;
    // The code box stays editable unless the dialog opened on a record in edit state.
    if (m_codigo)
        m_codigo->setEnabled(!editando);
    // A new record stored while the dialog is open (a page stores it and
    // puts it back into edit before its first document, photo or billing
    // line) keeps the code it was stored with. A cancelled one never gets
    // back into edit here.
    if (t && !editando)
        connect(t, &engine::Dataset::stateChanged, this, [this] {
            // Runs on every state change while the dialog is shown; each change into Edit calls
            // fijarcodigo, which returns at once after the first lock.
            engine::Dataset *tabla = this->tabla();
            if (isVisible() && tabla && tabla->state() == engine::DatasetState::Edit)
                fijarcodigo();
        });
    enfocar();
}

void TDlgRegistro::fijarcodigo()
{
    // Nothing to do without a code box, or when it is already locked.
    if (!m_codigo || !m_codigo->isEnabled())
        return;
    // The focus leaves the code box for the name box before the code box is disabled.
    if (m_codigo->hasFocus() && m_nombre && m_nombre->isEnabled())
        m_nombre->setFocus(Qt::OtherFocusReason);
    m_codigo->setEnabled(false);
}

bool TDlgRegistro::codigolibre()
{
    auto *t = qobject_cast<engine::Table *>(tabla());
    // Stored records, datasets that are not Tables, and dialogs without a bound code box pass at
    // once.
    if (!t || t->state() != engine::DatasetState::Insert || !m_codigo || m_codigo->fieldName().isEmpty())
        return true;
    try {
        // A code still being typed counts: the buttons of the pages take no focus.
        m_codigo->updateRecord();
        const QString campo = m_codigo->fieldName();
        // Free when no stored row carries the typed value in the code field; typing 12 when row 12
        // is stored gives the message and false.
        if (!t->storedRowExists(campo, t->fieldByName(campo).value()))
            return true;
        showMessage(QStringLiteral("Código ya existe"));
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The focus returns to the code box of the new record, or to the name box if the code box is
    // disabled.
    enfocar();
    return false;
}

bool TDlgRegistro::FormCloseQuery()
{
    // With no table there is nothing to post or cancel, so the dialog closes.
    if (!tabla())
        return true;
    const bool puede = cierraficha(this, tabla());
    if (!puede && resultadomodal() == QDialog::Accepted)
        enfocar();
    return puede;
}

bool codigolibre(QWidget *pagina)
{
    // The page's top-level window is used; a null page, or a page whose window is not a record
    // dialog, counts as free.
    auto *dialogo = pagina ? qobject_cast<TDlgRegistro *>(pagina->window()) : nullptr;
    return !dialogo || dialogo->codigolibre();
}

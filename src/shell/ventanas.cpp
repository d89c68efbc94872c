#include "ventanas.h"

#include "about.h"
#include "wnddatos.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/dataset.h"
#include "forms/uiservices.h"
#include "forms/windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QStyle>
#include <QTimer>

namespace {

QPointer<QMdiArea> &area()
{
    static QPointer<QMdiArea> instancia;
    return instancia;
}

// Fronts an MDI frame again when the main window next becomes active. A
// frame activated while the main window is not (a modal box has just
// closed and the window manager has not handed the activation back yet)
// would otherwise lose it to the frame that had the focus before.
class AlfrenteAlActivarse : public QObject {
public:
    static inline const QString nombre = QStringLiteral("alfrentealactivarse");

    explicit AlfrenteAlActivarse(QMdiSubWindow *marco) : QObject(marco), m_marco(marco)
    {
        setObjectName(nombre);
        m_principal = marco->mdiArea()->window();
        m_principal->installEventFilter(this);
    }
    ~AlfrenteAlActivarse() override
    {
        if (m_principal)
            m_principal->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (objeto == m_principal && evento->type() == QEvent::WindowActivate) {
            // After the area has handled the activation itself.
            QTimer::singleShot(0, m_marco, [marco = m_marco] {
                if (QMdiArea *mdi = marco->mdiArea()) {
                    mdi->setActiveSubWindow(marco);
                    marco->raise();
                }
            });
            deleteLater();
        }
        return false;
    }

private:
    QMdiSubWindow *m_marco;
    QPointer<QWidget> m_principal;
};

} // namespace

void setareamdi(QMdiArea *nueva)
{
    area() = nueva;
}

QMdiArea *areamdi()
{
    return area();
}

QString tituloclase(const QString &nombreclase)
{
    static const QHash<QString, QString> titulos = {
        {"Tbrwcli", "Clientes"},
        {"Tbrwvivien", "Inmuebles"},
        {"Tbrwprov", "Proveedores"},
        {"Tbrwcontacto", "Contactos"},
        {"Tbrwfam", "Conceptos"},
        {"Tbrwfpag", "Formas de pago"},
        {"Tbrwcongi", "Conceptos de gastos"},
        {"Tbrwtipov", "Tipos de viviendas"},
        {"Tbrwtipod", "Tipos de documentos"},
        {"Tbrwprofes", "Profesiones"},
        {"Tbrwnacio", "Nacionalidades"},
        {"Tbrwtinciden", "Tipos de incidencias"},
        {"Tbrwtipop", "Tipos de proveedores"},
        {"Tbrwcuent", "Cuentas contables"},
        {"Tbrwplantillas", "Plantillas"},
    };
    return titulos.value(nombreclase);
}

void alfrente(QWidget *ventana)
{
    QWidget *marco = ventana;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(ventana->parentWidget()))
        marco = sub;
    if (marco->isMinimized())
        marco->showNormal();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(marco); sub && sub->mdiArea()) {
        sub->mdiArea()->setActiveSubWindow(sub);
        const bool esperando = sub->findChild<QObject *>(AlfrenteAlActivarse::nombre, Qt::FindDirectChildrenOnly);
        if (!sub->mdiArea()->window()->isActiveWindow() && !esperando)
            new AlfrenteAlActivarse(sub);
    }
    marco->raise();
    marco->activateWindow();
}

void cerrarventana(QWidget *ventana)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(ventana->parentWidget()))
        sub->close();
    else
        ventana->close();
}

bool mostrarbrowse(Twndbrowers *ventana)
{
    if (!ventana)
        return false;
    if (ventana->espicker())
        return ventana->ejecutarmodal();
    if (QMdiArea *mdi = areamdi()) {
        // The frame takes the size the window asked for; a stored placement
        // replaces it when the window shows.
        const bool propio = ventana->testAttribute(Qt::WA_Resized);
        const QSize tamano = ventana->size();
        QMdiSubWindow *marco = mdi->addSubWindow(ventana);
        marco->setAttribute(Qt::WA_DeleteOnClose);
        marco->setWindowIcon(TAboutForm::iconoaplicacion());
        if (propio)
            marco->resize(tamano + (marco->sizeHint() - ventana->sizeHint()));
        marco->show();
    }
    ventana->show();
    alfrente(ventana);
    return false;
}

void centrarenpantalla(QWidget *ventana)
{
    centrarsobre(ventana, nullptr);
}

QWidget *ventanaactiva()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void centrarsobre(QWidget *ventana, QWidget *sobre)
{
    // A window keeps the size it asked for; only one that never set a size
    // takes its layout's.
    if (!ventana->testAttribute(Qt::WA_Resized))
        ventana->adjustSize();
    sobre = sobre ? sobre->window() : nullptr;
    if (sobre && (sobre == ventana || !sobre->isVisible()))
        sobre = nullptr;
    QScreen *pantalla = sobre && sobre->screen() ? sobre->screen() : ventana->screen();
    if (!pantalla)
        pantalla = QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    // The whole frame goes on the screen, the window manager's title bar and
    // borders with it: before the window is shown they are not known yet, and
    // are taken from the windows already shown.
    const QRect libre = pantalla->availableGeometry();
    const QMargins bordes = windowFrameMargins(ventana);
    // On a smaller screen it shrinks to the room left inside its frame
    // (never below what its controls need), so that its buttons stay in reach.
    const QSize maximo = libre.size().shrunkBy(bordes);
    if (ventana->width() > maximo.width() || ventana->height() > maximo.height())
        ventana->resize(ventana->size().boundedTo(maximo).expandedTo(ventana->minimumSizeHint()));
    QRect marco(QPoint(0, 0), ventana->size().grownBy(bordes));
    marco.moveCenter(sobre ? sobre->frameGeometry().center() : libre.center());
    // A window's position is that of its frame.
    ventana->move(movedInside(marco, libre).topLeft());
}

bool cierraficha(TWndDatos *dialogo, engine::Dataset *tabla)
{
    if (dialogo->resultadomodal() == QDialog::Accepted) {
        try {
            tabla->post();
        } catch (const AbortException &) {
            // The table's error event has told the user, or the refusal is
            // silent; the record stays in edit for another try.
            return false;
        } catch (...) {
            // A message held back inside a write transaction goes on to the
            // transaction's owner, who rolls back first and then shows it.
            if (engine::Database::writeTransactionOpen())
                throw;
            return false;
        }
        return true;
    }
    if (!tabla->isEditing())
        return true;
    // What is still in a control counts as a change.
    bool cambiado = false;
    try {
        emit tabla->updateRecordRequested();
        cambiado = tabla->isModified();
    } catch (...) {
        cambiado = true;
    }
    if (cambiado
        && uiServices().message(QStringLiteral("Atención"), QStringLiteral("¿ Cancelar edición ?"),
                                MessageIcon::Question, MessageButton::Yes | MessageButton::No,
                                MessageButton::Yes)
               != MessageButton::Yes)
        return false;
    tabla->cancel();
    return true;
}

bool confirmaborrar()
{
    return confirm(QStringLiteral("¿Seguro que quiere borrar el registro?"), MessageButton::No);
}

bool registroelegido(engine::Dataset *tabla)
{
    tabla->checkCurrentRecord();
    ajustaposicion(tabla);
    return !tabla->isEmpty();
}

void trasrechazo(engine::Dataset *tabla)
{
    if (!tabla || !tabla->isActive())
        return;
    if (tabla->isEditing())
        tabla->cancel();
    tabla->refreshAfterRefusal();
}

void ajustaposicion(engine::Dataset *tabla)
{
    if (!tabla->eof())
        return;
    tabla->prior();
    tabla->next();
    if (tabla->eof())
        tabla->prior();
}

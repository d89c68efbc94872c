#include "ventanas.h"

#include "wnddatos.h"

#include "engine/dataset.h"
#include "forms/uiservices.h"

#include <QGuiApplication>
#include <QHash>

namespace {

QPointer<QMdiArea> &area()
{
    static QPointer<QMdiArea> instancia;
    return instancia;
}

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
    if (auto *sub = qobject_cast<QMdiSubWindow *>(marco); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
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
        QMdiSubWindow *marco = mdi->addSubWindow(ventana);
        marco->setAttribute(Qt::WA_DeleteOnClose);
        marco->setWindowIcon(ventana->windowIcon());
        marco->show();
    }
    ventana->show();
    alfrente(ventana);
    return false;
}

void centrarenpantalla(QWidget *ventana)
{
    ventana->adjustSize();
    QScreen *pantalla = ventana->screen() ? ventana->screen() : QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    QRect marco = ventana->frameGeometry();
    marco.moveCenter(pantalla->availableGeometry().center());
    ventana->move(marco.topLeft());
}

bool cierraficha(TWndDatos *dialogo, engine::Dataset *tabla)
{
    if (dialogo->resultadomodal() == QDialog::Accepted) {
        try {
            tabla->post();
        } catch (...) {
            // The table's error event has told the user, or the refusal is
            // silent; the record stays in edit for another try.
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

void ajustaposicion(engine::Dataset *tabla)
{
    if (!tabla->eof())
        return;
    tabla->prior();
    tabla->next();
    if (tabla->eof())
        tabla->prior();
}

// Routines that open windows (browse windows, pickers, edit dialogs, modal
// forms) and the small rules every edit dialog and browse window shares.
#pragma once

#include "globales.h"
#include "tienederecho.h"
#include "wndbrowers.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <type_traits>

class TWndDatos;
namespace engine { class Dataset; }

// The MDI area browse windows open in (the main window registers it); with
// none, they open as windows of their own.
void setareamdi(QMdiArea *area);
QMdiArea *areamdi();

// The option title the browse opener sets for a class name ("Tbrwcli" ->
// "Clientes"); empty for a class it keeps the current title for.
QString tituloclase(const QString &nombreclase);

// Every open window of class T (or a class deriving from it): MDI children
// and windows of their own, visible or not.
template <class T> QList<T *> ventanasabiertas()
{
    QList<T *> abiertas;
    if (QMdiArea *area = areamdi())
        for (QMdiSubWindow *marco : area->subWindowList())
            if (T *w = qobject_cast<T *>(marco->widget()))
                abiertas << w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (T *t = qobject_cast<T *>(w); t && !abiertas.contains(t))
            abiertas << t;
    return abiertas;
}

// Restores a minimised window (or its MDI frame) and brings it to the front.
void alfrente(QWidget *ventana);
// Closes a window (its MDI frame when it has one); it frees itself.
void cerrarventana(QWidget *ventana);
// Shows a new browse window: a picker modally (returns once it has closed,
// true when a row was chosen), a normal one in the MDI area.
bool mostrarbrowse(Twndbrowers *ventana);

// Opens browse window T: the option title of its class into tituloopcion,
// the right "V" (refused: " Acceso denegado " and nothing opens), then an
// open window of the class is restored and fronted (lookup off) or closed
// (lookup on); lookup on creates the window as a modal picker and returns
// once it has closed. Returns the window opened or fronted (nullptr for a
// picker, which is gone by then, and after a refusal).
template <class T> T *abrirbrowse(bool lookup)
{
    const QString titulo = tituloclase(QString::fromLatin1(T::staticMetaObject.className()));
    if (!titulo.isEmpty())
        tituloopcion = titulo;
    if (!tienederecho(usuarioactual, tituloopcion, QStringLiteral("V")))
        return nullptr;
    for (T *abierta : ventanasabiertas<T>()) {
        if (!lookup) {
            alfrente(abierta);
            return abierta;
        }
        cerrarventana(abierta);
    }
    modoseleccion = lookup;
    QPointer<T> ventana = new T();
    ventana->setTitulo(tituloopcion);
    ventana->FormCreate();
    modoseleccion = false;
    mostrarbrowse(ventana);
    return lookup ? nullptr : ventana.data();
}

// The open-or-front routine of the browse windows opened without a rights
// check: an open window of class T is restored and fronted; otherwise one
// is created. With lookup on, open ones are closed and a new one runs as a
// modal picker.
template <class T> T *abrirventana(bool lookup = false)
{
    for (T *abierta : ventanasabiertas<T>()) {
        if (!lookup) {
            alfrente(abierta);
            return abierta;
        }
        cerrarventana(abierta);
    }
    modoseleccion = lookup;
    QPointer<T> ventana = new T();
    ventana->FormCreate();
    modoseleccion = false;
    mostrarbrowse(ventana);
    return lookup ? nullptr : ventana.data();
}

// The open-or-front routine of the supplier-invoice and pending-payment
// windows: lookup on turns the first open window into a normal window,
// hides it and shows it modally as a picker, then gives it back to the main
// window's area and shows it again; with none open a picker is created,
// shown modally and freed.
template <class T> T *abrirventanamodal(bool lookup = false)
{
    const QList<T *> abiertas = ventanasabiertas<T>();
    if (!lookup)
        return abrirventana<T>(false);
    if (!abiertas.isEmpty()) {
        T *abierta = abiertas.first();
        abierta->setAttribute(Qt::WA_DeleteOnClose, false);
        if (auto *marco = qobject_cast<QMdiSubWindow *>(abierta->parentWidget())) {
            marco->setWidget(nullptr);
            marco->close();
        }
        abierta->setParent(nullptr);
        abierta->setWindowFlags(Qt::Window);
        abierta->ejecutarcomopicker();
        abierta->setAttribute(Qt::WA_DeleteOnClose, true);
        mostrarbrowse(abierta);
        return abierta;
    }
    abrirventana<T>(true);
    return nullptr;
}

// Centres a window on the screen it is on, keeping the size it asked for
// (a window that never set one takes its layout's size); on a screen too
// small for it, it shrinks to fit as far as its controls allow.
void centrarenpantalla(QWidget *ventana);
// The same, centred on the window sobre (the one that opens it) and kept on
// the screen; on the screen when sobre is null.
void centrarsobre(QWidget *ventana, QWidget *sobre);
// The window the user works in: the modal one, or else the active one.
QWidget *ventanaactiva();

// Creates dialog T centred on the screen, shows it modally, frees it in
// every case and returns its result (QDialog::Accepted for "Aceptar").
template <class T, class... Args> int abrirdialogo(Args &&...args)
{
    QWidget *sobre = ventanaactiva();
    T dialogo(std::forward<Args>(args)...);
    centrarsobre(&dialogo, sobre);
    return dialogo.exec();
}

// Creates form T, shows it modally and frees it; true when it closed with
// OK (a dialog accepted, a browse window with a row chosen).
template <class T, class... Args> bool abrirmodal(Args &&...args)
{
    if constexpr (std::is_base_of_v<QDialog, T>) {
        QWidget *sobre = ventanaactiva();
        T forma(std::forward<Args>(args)...);
        centrarsobre(&forma, sobre);
        return forma.exec() == QDialog::Accepted;
    } else {
        QPointer<T> forma = new T(std::forward<Args>(args)...);
        modoseleccion = true;
        forma->FormCreate();
        modoseleccion = false;
        return forma->ejecutarmodal();
    }
}

// The close query of the edit dialogs: after "Aceptar" the table is posted
// (a refused post leaves the dialog open, the record still in edit, and
// shows nothing here); otherwise, when the record was changed, "¿ Cancelar
// edición ?" and on No the dialog stays; the edit is cancelled.
bool cierraficha(TWndDatos *dialogo, engine::Dataset *tabla);

// "¿Seguro que quiere borrar el registro?" with No as the default; true on Yes.
bool confirmaborrar();

// After a delete: when the dataset stands at its end, back one, forward
// one, and back again when still at the end, so that the cursor stands on
// the last record with the end flag cleared (an empty dataset stays).
void ajustaposicion(engine::Dataset *tabla);

// Before an action on the row the user stands on (delete, collect, pay):
// raises RecordNotFound ("Otro usuario ha borrado el registro…") when another
// user deleted that row, so that the action never falls on the row a re-read
// put in its place; then ajustaposicion. False when the table is empty.
bool registroelegido(engine::Dataset *tabla);

// After an action refused because another user changed or removed the row
// the user chose, once its transaction is over: an edit left open on tabla
// is dropped and the table read again. The cursor stands on the chosen row
// while it exists, else on the one that followed it (the new last one after
// the last); the window shows the rows as they now are, on that row, and the
// user's next action acts on it.
void trasrechazo(engine::Dataset *tabla);

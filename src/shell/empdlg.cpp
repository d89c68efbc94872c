/*
 * Edits CODIGO, NOMBRE and YEAR of the empresas row its caller appended. Every close goes through
 * done() and FormCloseQuery. An accepted close writes the edits into the row, checks the code,
 * then builds the company folder with crearcarpetanueva while pbar1 shows progress, and only then
 * posts the row. After a failed post the folder is removed with descartacarpetanueva; after a
 * successful one terminacarpetanueva ends the creation. Leaving the code field checks the code
 * right away.
 */
#include "empdlg.h"

#include "arranque.h"
#include "datos1.h"
#include "empresas.h"

#include "common/errores.h"
#include "engine/engineerror.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every error is shown as a modal message titled with the application name.
void errorbox(const QString &text)
{
    uiServices().message(nombreaplicacion(), text, MessageIcon::Error, MessageButton::Ok,
                         MessageButton::Ok);
}

} // namespace

Tdlgemp::Tdlgemp(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgemp"));
    setWindowTitle(QStringLiteral("Crear nueva empresa"));

    engine::Table *empresas = dm2 ? dm2->empresas : nullptr;
    DBEdit1 = new DBEdit(empresas, QStringLiteral("CODIGO"), this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    // The filter catches the code field's focus loss so DBEdit1Exit can run.
    DBEdit1->installEventFilter(this);
    DBEdit2 = new DBEdit(empresas, QStringLiteral("NOMBRE"), this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setUpperCase(true);
    DBEdit3 = new DBEdit(empresas, QStringLiteral("YEAR"), this);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    DBEdit1->setMaximumWidth(80);
    DBEdit3->setMaximumWidth(80);

    pbar1 = new QProgressBar(this);
    pbar1->setObjectName(QStringLiteral("pbar1"));
    pbar1->hide();

    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    aceptar->setObjectName(QStringLiteral("aceptar"));
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // No default button: Enter in a field moves on; Enter on a focused
    // button presses it (the keyboard rules).
    aceptar->setAutoDefault(false);
    cancelar->setAutoDefault(false);
    // Both buttons end in done(), where FormCloseQuery decides whether the dialog closes.
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Codigo"), DBEdit1);
    fields->addRow(QStringLiteral("Descripción"), DBEdit2);
    fields->addRow(QStringLiteral("Año"), DBEdit3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(pbar1);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

void Tdlgemp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    DBEdit1->setFocus();
}

bool Tdlgemp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBEdit1 && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window taking the focus is not the user leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            DBEdit1Exit();
    }
    return QDialog::eventFilter(watched, event);
}

void Tdlgemp::DBEdit1Exit()
{
    QWidget *next = QApplication::focusWidget();
    // Towards Cancel the code does not matter; Aceptar checks it itself.
    if (next == cancelar || next == aceptar)
        return;
    // The code must be 1 to 4 letters or digits: "A1" passes, while "12345" and an empty field
    // fail. On failure the focus goes back to the code field.
    if (!codigoempresavalido(DBEdit1->text().trimmed())) {
        errorbox(QStringLiteral("Codigo no válido"));
        DBEdit1->setFocus();
    }
}

void Tdlgemp::done(int result)
{
    // When FormCloseQuery refuses, the dialog stays open with the row still in edit.
    if (FormCloseQuery(result))
        QDialog::done(result);
}

bool Tdlgemp::FormCloseQuery(int result)
{
    if (!dm2)
        return true;
    engine::Table &empresas = *dm2->empresas;
    // Any result other than Accepted drops the appended row.
    if (result != QDialog::Accepted) {
        if (empresas.isEditing())
            empresas.cancel();
        return true;
    }

    QString codigo;
    try {
        // updateRecord moves each field's text into the row. A value the field rejects keeps the
        // dialog open.
        for (DBEdit *edit : {DBEdit1, DBEdit2, DBEdit3})
            edit->updateRecord();
        codigo = empresas.fieldByName(QStringLiteral("CODIGO")).asString().trimmed();
    } catch (const engine::EngineError &e) {
        errorbox(e.message());
        return false;
    }
    // Accepting with no code is treated as a cancel: the row is dropped and the dialog closes.
    if (codigo.isEmpty()) {
        if (empresas.isEditing())
            empresas.cancel();
        return true;
    }
    if (!codigoempresavalido(codigo)) {
        errorbox(QStringLiteral("Codigo no válido"));
        DBEdit1->setFocus();
        return false;
    }

    // The folder is made before the row is posted. crearcarpetanueva also refuses a code already
    // in empresas, or a target folder that already holds files.
    try {
        pbar1->show();
        crearcarpetanueva(codigo, [this](int value, int maximum) {
            pbar1->setMaximum(maximum);
            pbar1->setValue(value);
        }, empresas.fieldByName(QStringLiteral("NOMBRE")).asString().trimmed());
        pbar1->hide();
    } catch (const NuvraError &e) {
        // The row stays in edit, so the user can change the code and accept again.
        pbar1->hide();
        errorbox(e.message());
        DBEdit1->setFocus();
        return false;
    }

    try {
        empresas.post();
    } catch (const engine::EngineError &e) {
        // The folder just made is removed because its row was not stored. A key violation is
        // reported as a code that already exists.
        descartacarpetanueva(codigo);
        errorbox(e.code() == engine::KeyViolation
                     ? QStringLiteral("Error en la tabla EMPRESAS\nCódigo ya existe")
                     : e.message());
        DBEdit1->setFocus();
        return false;
    }
    // Removes the folder's being-made mark and releases the creation lock, so the company can be
    // opened from now on.
    terminacarpetanueva(codigo);
    return true;
}

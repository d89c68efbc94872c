/*
 * Runs the document dialog. The owner's code and name are shown read-only from the owner's table,
 * while the file, type, date and description are bound to the documents table. Choosing a file
 * only records its full path and proposes its name and a description. The copy into the documents
 * folder happens on accept, before the row is stored, and a copy that attempt created is removed
 * again if storing is refused. The original file is deleted only after both steps succeed and only
 * when its box is checked; any other close goes straight to cierraficha.
 */
#include "documentodlg.h"

#include "campovalidado.h"
#include "selectores.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The type box: checked on leaving it; F2 opens the picker.
class CampoTipo : public TCampoValidado {
public:
    CampoTipo(DBEdit *edit, std::function<bool()> valido, std::function<void()> picker)
        : TCampoValidado(edit, std::move(valido), QStringLiteral("Tipo de documento no existe"),
                         AvisoCampo::Error)
        , m_picker(std::move(picker))
    {}

protected:
    // Only an unmodified F2 opens the picker; any other key, Shift+F2 included, returns false and
    // is left unhandled here.
    bool tecla(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
            return false;
        m_picker();
        return true;
    }

private:
    std::function<void()> m_picker;
};

QToolButton *botonpuntos(const QString &nombre, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(pista);
    b->setText(QStringLiteral("..."));
    // The button does not take the focus, so the box beside it is not left for it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *rotulo(const QString &texto, QWidget *compañero)
{
    auto *l = new QLabel(texto);
    l->setBuddy(compañero);
    return l;
}

// The file name less its last four characters (the dot and a
// three-letter extension), as the description proposed for a chosen file.
QString descripcionpropuesta(const QString &nombre)
{
    // Four characters go whatever the extension: "Contrato.pdf" gives "Contrato", "informe.docx"
    // gives "informe.", and a name of four characters or fewer gives an empty string.
    return nombre.left(std::max<qsizetype>(0, nombre.size() - 4));
}

} // namespace

TDlgDocumento::TDlgDocumento(Propietario tipo, engine::Table *documentos, engine::Dataset *propietario,
                             const QString &camponombre, const QString &caption, QWidget *parent)
    : TWndDatos(parent)
    , m_tipo(tipo)
    , m_documentos(documentos)
    , m_carpeta(carpetadocumentos())
{
    setTablaficha(documentos);
    setWindowTitle(caption);

    // The owner's boxes show its data without editing it and take the focus only on a click, so
    // Tab skips them.
    codigo = new DBEdit(propietario, QStringLiteral("Codigo"));
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setDataReadOnly(true);
    codigo->setFocusPolicy(Qt::ClickFocus);
    codigo->setMaximumWidth(90);
    nombre = new DBEdit(propietario, camponombre);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setDataReadOnly(true);
    nombre->setFocusPolicy(Qt::ClickFocus);

    // Fichero is filled by choosing a file, never by typing.
    mfic = new DBEdit(documentos, QStringLiteral("Fichero"));
    mfic->setObjectName(QStringLiteral("mfic"));
    mfic->setDataReadOnly(true);
    bfichero = botonpuntos(QStringLiteral("bfichero"), QStringLiteral("Buscar fichero"));
    eliminar = new QCheckBox(QStringLiteral("Eliminar de la carpeta original"));
    eliminar->setObjectName(QStringLiteral("eliminar"));

    vtipo = new DBEdit(documentos, QStringLiteral("Tipo"));
    vtipo->setObjectName(QStringLiteral("vtipo"));
    vtipo->setUpperCase(true);
    vtipo->setMaximumWidth(50);
    btipo = botonpuntos(QStringLiteral("btipo"), QStringLiteral("Consultar tipos de documentos"));
    ntipo = new DBEdit(documentos, QStringLiteral("ntipo"));
    ntipo->setObjectName(QStringLiteral("ntipo"));
    ntipo->setDataReadOnly(true);
    ntipo->setFocusPolicy(Qt::ClickFocus);

    fecha = new DBDateEdit(documentos, QStringLiteral("Fecha"));
    fecha->setObjectName(QStringLiteral("fecha"));
    fecha->setMaximumWidth(120);
    descripcion = new DBEdit(documentos, QStringLiteral("Descripcion"));
    descripcion->setObjectName(QStringLiteral("descripcion"));
    descripcion->setUpperCase(true);

    auto *grid = new QGridLayout;
    grid->addWidget(rotulo(QStringLiteral("Vivienda"), codigo), 0, 0);
    grid->addWidget(codigo, 0, 1);
    grid->addWidget(rotulo(QStringLiteral("Nombre"), nombre), 0, 2);
    grid->addWidget(nombre, 0, 3, 1, 2);
    grid->addWidget(rotulo(QStringLiteral("Fichero"), mfic), 1, 0);
    grid->addWidget(mfic, 1, 1, 1, 3);
    grid->addWidget(bfichero, 1, 4);
    grid->addWidget(eliminar, 2, 1, 1, 3);
    auto *tipofila = new QHBoxLayout;
    tipofila->addWidget(vtipo);
    tipofila->addWidget(btipo);
    tipofila->addWidget(ntipo, 1);
    grid->addWidget(rotulo(QStringLiteral("Tipo"), vtipo), 3, 0);
    grid->addLayout(tipofila, 3, 1, 1, 4);
    grid->addWidget(rotulo(QStringLiteral("Fecha"), fecha), 4, 0);
    grid->addWidget(fecha, 4, 1);
    grid->addWidget(rotulo(QStringLiteral("Descripción del documento"), descripcion), 5, 0, 1, 2);
    grid->addWidget(descripcion, 6, 0, 1, 5);
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 6);
    layout->addLayout(grid);
    layout->addStretch(1);

    // Tab goes through the file box, the delete box, type, date and description, then the accept
    // and cancel buttons, skipping the read-only boxes and the focusless buttons.
    setTabOrder(mfic, eliminar);
    setTabOrder(eliminar, vtipo);
    setTabOrder(vtipo, fecha);
    setTabOrder(fecha, descripcion);
    setTabOrder(descripcion, aceptar);
    setTabOrder(aceptar, cancelar);

    // The file check fails when there is no Fichero field or when it holds only blanks.
    m_checkfichero = new TCampoValidado(
        mfic, [this] { return mfic->field() && !mfic->field()->asString().trimmed().isEmpty(); },
        QStringLiteral(" Fichero no valido "), AvisoCampo::Mensaje);
    m_checktipo = new CampoTipo(
        vtipo,
        [this] {
            // Type codes are stored in any case: the stored one is kept.
            const QString tipo = vtipo->field() ? vtipo->field()->asString() : QString();
            // An empty type, or one not found even ignoring case, fails the check; a found one
            // leaves tiposd on the matching row.
            if (tipo.isEmpty()
                || !dm1->tiposd->locate(QStringLiteral("Codigo"), tipo, engine::LocateCaseInsensitive))
                return false;
            const QVariant codigo = dm1->tiposd->fieldByName(QStringLiteral("Codigo")).value();
            // If "FAC" is typed and "Fac" is stored, the field is rewritten to "Fac".
            if (codigo.toString() != tipo)
                vtipo->field()->setValue(codigo);
            return true;
        },
        [this] { tipoClick(); });

    connect(bfichero, &QToolButton::clicked, this, &TDlgDocumento::buscarficheroClick);
    connect(btipo, &QToolButton::clicked, this, &TDlgDocumento::tipoClick);
    setMinimumWidth(560);
    resize(560, 260);
}

TDlgDocumento::~TDlgDocumento() = default;

void TDlgDocumento::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Each opening starts with no file chosen, so a file chosen in an earlier opening is never
    // copied.
    m_elegido.clear();
    mfic->setFocus(Qt::OtherFocusReason);
}

void TDlgDocumento::elegirfichero(const QString &fichero)
{
    // The full path is kept, cut to 255 characters, for the copy made on accept.
    m_elegido = fichero.left(255);
    const QString nombrefichero = QFileInfo(fichero).fileName();
    try {
        // The row is put into edit only when it is not already, so the fields can be written.
        if (!m_documentos->isEditing())
            m_documentos->edit();
        engine::Field &f = m_documentos->fieldByName(QStringLiteral("Fichero"));
        // For now Fichero holds only the file name, cut to the field's size; on accept it is
        // replaced by the copy's stored path.
        f.setAsString(nombrefichero.left(f.size()));
        engine::Field &d = m_documentos->fieldByName(QStringLiteral("Descripcion"));
        // The description is overwritten with the proposal, also cut to fit its field.
        d.setAsString(descripcionpropuesta(nombrefichero).left(d.size()));
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void TDlgDocumento::buscarficheroClick()
{
    const QString fichero = uiServices().openFileName(QStringLiteral("Buscar fichero"), QString(),
                                                      qtFileFilter(QStringLiteral("Ficheros *.*|*.*")));
    if (!fichero.isEmpty())
        elegirfichero(fichero);
}

void TDlgDocumento::tipoClick()
{
    // The type is written only when the picker reports a picked row, and it takes the code of
    // tiposd's current row; either way the focus returns to the file box.
    if (elegirtipodocumento()) {
        try {
            if (!m_documentos->isEditing())
                m_documentos->edit();
            m_documentos->fieldByName(QStringLiteral("Tipo"))
                .setValue(dm1->tiposd->fieldByName(QStringLiteral("Codigo")).value());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    mfic->setFocus(Qt::OtherFocusReason);
}

// Copies the chosen file to its name in the documents folder and stores
// that path in Fichero. A copy that fails, or a path the field cannot hold,
// is reported and the dialog stays open; the chosen file is untouched.
bool TDlgDocumento::copiarelegido()
{
    const double propietario = m_documentos->fieldByName(QStringLiteral("Codigo")).asFloat();
    const int id = m_documentos->fieldByName(QStringLiteral("Id")).asInteger();
    // The copy's name comes from the owner kind, the owner code, the document Id and the chosen
    // file, so FormCloseQuery can rebuild the same destination from the same values.
    const QString destino = m_carpeta + nombrecopia(m_tipo, propietario, id, m_elegido);
    // A copy inside the program folder is kept by its path from there, so a
    // long path to the program folder does not matter.
    const QString guardada = rutaguardadadocumento(destino);
    engine::Field &fichero = m_documentos->fieldByName(QStringLiteral("Fichero"));
    // The length is checked before copying, so a path too long for the field leaves no copy
    // behind.
    if (guardada.size() > fichero.size()) {
        showMessage(QStringLiteral("La ruta de la copia no cabe en el documento: ") + guardada);
        return false;
    }
    const QString error = copiardocumento(m_elegido, destino);
    if (!error.isEmpty()) {
        showMessage(error);
        return false;
    }
    // Fichero changes only after a successful copy.
    fichero.setAsString(guardada);
    return true;
}

bool TDlgDocumento::FormCloseQuery()
{
    // Any close other than an accept goes straight to cierraficha; the chosen path is forgotten
    // only if the close goes ahead.
    if (resultadomodal() != QDialog::Accepted) {
        const bool cerrado = cierraficha(this, m_documentos);
        if (cerrado)
            m_elegido.clear();
        return cerrado;
    }
    QString destino;
    bool existia = false;
    // With no file chosen in this opening, the row is stored as it stands and Fichero keeps
    // whatever it held.
    if (!m_elegido.isEmpty()) {
        try {
            if (!m_documentos->isEditing())
                m_documentos->edit();
            const double propietario = m_documentos->fieldByName(QStringLiteral("Codigo")).asFloat();
            const int id = m_documentos->fieldByName(QStringLiteral("Id")).asInteger();
            destino = m_carpeta + nombrecopia(m_tipo, propietario, id, m_elegido);
            // The code notes before copying whether the destination already existed, so a refused
            // store removes only a file this attempt created.
            existia = QFileInfo::exists(destino);
            // A refused or failed copy keeps the dialog open with the focus on the file box.
            if (!copiarelegido()) {
                mfic->setFocus(Qt::OtherFocusReason);
                return false;
            }
        } catch (...) {
            Application::showException(std::current_exception());
            mfic->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // The row is stored only after the copy, so Fichero already holds the copy's path when it is
    // posted.
    if (!cierraficha(this, m_documentos)) {
        // A copy this attempt created is not left without its row.
        if (!destino.isEmpty() && !existia)
            QFile::remove(destino);
        mfic->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The original goes only once its copy is verified and the row stored.
    if (!destino.isEmpty() && eliminar->isChecked()) {
        const QFileInfo original(m_elegido);
        // Comparing canonical paths keeps a file chosen from the documents folder itself, whose
        // copy is that same file, from being deleted. A failed delete is reported, but the close
        // still succeeds.
        if (original.canonicalFilePath() != QFileInfo(destino).canonicalFilePath()
            && !QFile::remove(m_elegido))
            showMessage(QStringLiteral("No se puede borrar el fichero original ") + m_elegido);
    }
    // The chosen path is cleared, so a later close does not copy it again.
    m_elegido.clear();
    return true;
}

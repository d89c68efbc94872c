/*
 * The property edit dialog: a header with code, type and description, a location box, eight tab
 * pages, a photo panel and a notes box, all bound to dm1->vivien and its line and photo tables.
 * Each code box is built by campocodigo, which records the edit and its search button so codigo()
 * and botonde() can find them later by object name. The constructor attaches the TCampoInmueble
 * validators only after every page is built, because those lookups return nullptr for boxes not
 * yet created. Billing lines live in dm1->cvivien and are edited through Tdlgalb1. Photo rows live
 * in dm1->fvivien, with their image files in the photo folder, and mostrarfoto redraws the preview
 * whenever that table moves or changes.
 */
#include "viviendlg.h"

#include "paginasinmueble.h"

#include "paginadocumentos.h"
#include "forms/dbrichedit.h"

#include "alb1dlg.h"
#include "clibrw.h"
#include "falquiler1.h"
#include "falquilerdlg.h"
#include "inmueble.h"
#include "referencias.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "common/carpetas.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbcheckbox.h"
#include "forms/dbcombobox.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "forms/dbmemo.h"
#include "forms/dbnavigator.h"
#include "forms/dbtext.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A code field of the property: found codes pass; 0 passes too, unless the
// field must name a row (the type).
class TCampoInmueble : public TCampoBusqueda {
public:
    // The last argument chooses whether an empty or zero code passes: true for tenants and
    // providers, false for the property type.
    TCampoInmueble(DBEdit *edit, engine::Dataset *tabla, const QString &mensaje,
                   std::function<bool()> selector, QAbstractButton *boton, bool cero)
        : TCampoBusqueda(edit, tabla, mensaje, std::move(selector), boton, &pulsadoenter)
        , m_cero(cero)
    {
    }

protected:
    // When zero is allowed and the bound field is null or 0, the code is accepted without looking
    // it up. For example, an empty tenant passes here, while a type of 0 still goes to the base
    // lookup in dm1->tipov.
    bool esvalido() override
    {
        engine::Field *campo = edit() ? edit()->field() : nullptr;
        if (m_cero && campo && (campo->isNull() || campo->asFloat() == 0))
            return true;
        return TCampoBusqueda::esvalido();
    }
    // The same zero test skips the base acceptance step, so nothing is done for an empty optional
    // code.
    void aceptado() override
    {
        engine::Field *campo = edit() ? edit()->field() : nullptr;
        if (m_cero && campo && (campo->isNull() || campo->asFloat() == 0))
            return;
        TCampoBusqueda::aceptado();
    }

private:
    bool m_cero;   // 0 (empty) is accepted
};

// Builds a read-only text bound to the property field named campo, shown beside a code box for its
// looked-up name. It is a sunken panel with a button-coloured background, at least 20 average
// characters wide, and its object name is the field name.
DBText *nombrebusqueda(const QString &campo)
{
    auto *t = new DBText(dm1->vivien, campo);
    t->setObjectName(campo);
    t->setFrameShape(QFrame::StyledPanel);
    t->setFrameShadow(QFrame::Sunken);
    t->setMinimumWidth(t->fontMetrics().averageCharWidth() * 20);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    t->setAutoFillBackground(true);
    t->setBackgroundRole(QPalette::Button);
    return t;
}

// A long page scrolls within the dialog instead of making it taller than
// the screens it is used on.
QScrollArea *desplazable(QWidget *pagina)
{
    auto *area = new QScrollArea;
    area->setObjectName(pagina->objectName() + QStringLiteral("scroll"));
    area->setWidget(pagina);
    // A resizable widget stretches the page to the width of the area; without it the page would
    // keep its size hint and leave a gap.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// Returns the width of caracteres average characters plus 14 pixels for the frame and margins. For
// example, 7 characters at 7 pixels each give 49 + 14 = 63.
int ancho(QWidget *w, int caracteres)
{
    return w->fontMetrics().averageCharWidth() * caracteres + 14;
}

// Each call fills two grid columns: a label at col and the field at col + 1, spanning span
// columns. That is why callers place pairs at columns 0 and 2. The label's buddy lets its mnemonic
// move focus to the field.
void fila(QGridLayout *grid, int row, int col, const QString &texto, QWidget *campo, int span = 1)
{
    auto *l = new QLabel(texto);
    l->setBuddy(campo);
    grid->addWidget(l, row, col);
    grid->addWidget(campo, row, col + 1, 1, span);
}

// Check box bound to a property field that stores "S" when checked and "N" when unchecked.
DBCheckBox *marca(const QString &texto, const QString &campo)
{
    auto *c = new DBCheckBox(texto);
    c->setDataset(dm1->vivien);
    c->setFieldName(campo);
    c->setValues(QStringLiteral("S"), QStringLiteral("N"));
    c->setObjectName(campo);
    return c;
}

// Date edit bound to the property field campo, named after it.
DBDateEdit *fecha(const QString &campo)
{
    auto *d = new DBDateEdit(dm1->vivien, campo);
    d->setObjectName(campo);
    return d;
}

// The field of a supply document: 1 electricity, 2 water, 3 gas, 4 telephone.
QString campodocumento(int suministro)
{
    // Every number other than 1, 2 or 3 falls to the telephone field, so an out-of-range number
    // still names a real field.
    switch (suministro) {
    case 1: return QStringLiteral("Daluz");
    case 2: return QStringLiteral("Daagua");
    case 3: return QStringLiteral("Dagas");
    default: return QStringLiteral("Datel");
    }
}

// Clears selproveedor first, so a cancelled picker cannot return an earlier choice. When no
// selector is registered, nothing opens and the result is false. Otherwise the result is true only
// if the picker reports success and has set a nonzero code.
bool elegirproveedor()
{
    selproveedor = 0;
    std::function<bool()> &selector = selectorproveedor();
    if (!selector)
        return false;
    return selector() && selproveedor != 0;
}

} // namespace

// The pages are built before any validator is attached, because the validators find their boxes
// and buttons through lists filled during page building.
Tdlgvivien::Tdlgvivien(QWidget *parent)
    : TDlgRegistro(dm1->vivien, parent)
    , pc(new QTabWidget)
{
    setWindowTitle(QStringLiteral("Viviendas"));

    // Header.
    vcodigo = caja(QStringLiteral("Codigo"), false, 5);
    // The code box is limited to 7 average characters and takes its object name from the control
    // name.
    vcodigo->setObjectName(QStringLiteral("vcodigo"));
    vcodigo->setMaximumWidth(ancho(vcodigo, 7));
    // campocodigo hands back the type's search button through this pointer, for the type validator
    // below.
    QToolButton *btipov = nullptr;
    QWidget *tipo = campocodigo(QStringLiteral("Tipo"), QStringLiteral("vtipov"), QStringLiteral("btipov"),
                                QStringLiteral("Buscar tipo de vivienda"), QStringLiteral("ntipo"), &btipov);
    // Found by object name in m_codigos, which campocodigo filled on the line above.
    vtipov = codigo(QStringLiteral("vtipov"));
    // The field name is used as it stands in the table.
    DBEdit *vdes = caja(QStringLiteral("Descipcion"));
    vdes->setObjectName(QStringLiteral("vdes"));
    auto *cabecera = new QGridLayout;
    fila(cabecera, 0, 0, QStringLiteral("Código"), vcodigo);
    fila(cabecera, 0, 2, QStringLiteral("Tipo"), tipo);
    fila(cabecera, 1, 0, QStringLiteral("Descripción"), vdes, 3);
    // Column 3 holds the type field and the end of the description span, so it takes any extra
    // width.
    cabecera->setColumnStretch(3, 1);

    auto *localizacion = new QGroupBox(QStringLiteral(" Localización vivienda "));
    auto *gl = new QGridLayout(localizacion);
    DBEdit *vdomicilio = caja(QStringLiteral("Domicilio"));
    vdomicilio->setObjectName(QStringLiteral("vdomicilio"));
    DBEdit *vcp = caja(QStringLiteral("Cp"));
    vcp->setObjectName(QStringLiteral("vcp"));
    vcp->setMaximumWidth(ancho(vcp, 6));
    DBEdit *vpoblacion = caja(QStringLiteral("Poblacion"));
    vpoblacion->setObjectName(QStringLiteral("vpoblacion"));
    DBEdit *vprovincia = caja(QStringLiteral("Provincia"));
    vprovincia->setObjectName(QStringLiteral("vprovincia"));
    fila(gl, 0, 0, QStringLiteral("Domicilio"), vdomicilio, 3);
    fila(gl, 1, 0, QStringLiteral("Código postal"), vcp);
    fila(gl, 1, 2, QStringLiteral("Población"), vpoblacion);
    fila(gl, 2, 2, QStringLiteral("Provincia"), vprovincia);
    gl->setColumnStretch(3, 1);

    auto *arriba = new QHBoxLayout;
    arriba->addLayout(cabecera, 1);
    arriba->addWidget(localizacion, 1);

    // Tab order matters: index 0 is the general page, shown first by setCurrentIndex below.
    pc->setObjectName(QStringLiteral("pc"));
    pc->addTab(createGenerales(), QStringLiteral(" Generales "));
    // The long pages go inside scroll areas; the general page and the record pages are added
    // directly.
    pc->addTab(desplazable(createLegales()), QStringLiteral(" Legales "));
    pc->addTab(desplazable(createSuministros()), QStringLiteral(" Suministros "));
    pc->addTab(desplazable(createFianza()), QStringLiteral(" Fianza / Características "));
    pc->addTab(new TPaginaResumen, QStringLiteral(" Resumen "));
    auto *documentos = paginavacia(QStringLiteral("documentos"));
    // The documents page starts empty and is filled for owners of kind Propietario::Vivienda.
    colocarpaginadocumentos(documentos, Propietario::Vivienda);
    pc->addTab(documentos, QStringLiteral(" Documentos asociados "));
    pc->addTab(new TPaginaGastos, QStringLiteral(" Gastos "));
    pc->addTab(new TPaginaFacturas, QStringLiteral(" Facturas emitidas "));
    pc->setCurrentIndex(0);

    // The notes editor is bound to the Notas field and held between 60 and 150 pixels high, so it
    // cannot squeeze the tabs.
    vmemo = new DBRichEdit(dm1->vivien, QStringLiteral("Notas"));
    vmemo->setObjectName(QStringLiteral("vmemo"));
    vmemo->setMinimumHeight(60);
    vmemo->setMaximumHeight(150);

    auto *medio = new QHBoxLayout;
    medio->addWidget(pc, 1);
    medio->addWidget(createFotos());

    // Layout of the base dialog's body: the header row, then tabs and photos taking the extra
    // height, then the notes.
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addLayout(arriba);
    layout->addLayout(medio, 1);
    layout->addWidget(vmemo);

    setCajas(vcodigo, vtipov);

    // The code fields: the type must name a type; the others may stay 0.
    new TCampoInmueble(vtipov, dm1->tipov, QStringLiteral("Tipo de vivienda no válida"),
                       [] {
                           // Reset before the picker opens, so success means the picker stored a
                           // new nonzero type.
                           seltipov = 0;
                           // The type picker stores the chosen code in seltipov when a row is
                           // picked.
                           abrirbrowse<Tbrwtipov>(true);
                           return seltipov != 0;
                       },
                       btipov, false);
    // The four tenant boxes were registered by createGenerales, so codigo and botonde find them.
    // Any of them may stay 0.
    for (const char *inq : {"vinq1", "vinq2", "vinq3", "vinq4"}) {
        const QString nombre = QString::fromLatin1(inq);
        new TCampoInmueble(codigo(nombre), dm1->cli, QStringLiteral("Inquilino no válido"),
                           [] {
                               // Same pattern as the type: clear, open the client picker, succeed
                               // only on a nonzero selcliente.
                               selcliente = 0;
                               abrirbrowse<Tbrwcli>(true);
                               return selcliente != 0;
                           },
                           botonde(nombre), true);
    }
    // Providers are checked against dm1->pro through elegirproveedor and may stay 0.
    validarproveedor(QStringLiteral("vaseg"), QStringLiteral("Entidad aseguradora no válida"));
    validarproveedor(QStringLiteral("vmedia"), QStringLiteral("Mediador no válido"));
    // All four supply companies share one message, with the control names built on the supplies
    // page.
    for (const char *sum : {"vsumluz", "vsagua", "vsgas", "vstel"})
        validarproveedor(QString::fromLatin1(sum), QStringLiteral("Empresa suministradora no válida"));
    validarproveedor(QStringLiteral("vadmin"), QStringLiteral("Administrador no válido"));
    validarproveedor(QStringLiteral("vcolabo"), QStringLiteral("Colaborador no válido"));

    // Room on a 768-pixel screen for the title bar and a panel.
    resize(1260, 690);
    // Draws the preview of the current photo row once the image label exists.
    mostrarfoto();
}

Tdlgvivien::~Tdlgvivien() = default;

// Filters installed on the line grid and on the image label. A typed "+" or "-" in the grid adds
// or removes a line and is consumed so the grid never sees it. A double click on the image opens
// the large view.
bool Tdlgvivien::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == gridlineas && event->type() == QEvent::KeyPress) {
        const QString texto = static_cast<QKeyEvent *>(event)->text();
        if (texto == QLatin1String("+")) {
            masClick();
            return true;
        }
        if (texto == QLatin1String("-")) {
            menosClick();
            return true;
        }
    }
    if (watched == imagen && event->type() == QEvent::MouseButtonDblClick) {
        DBGrid2DblClick();
        return true;
    }
    // Every other event goes to the base dialog's filter.
    return TDlgRegistro::eventFilter(watched, event);
}

// Billing lines ---------------------------------------------------------------------

void Tdlgvivien::masClick()
{
    // The same guard as in menosClick: no lines are added while codigolibre() refuses.
    if (!codigolibre())
        return;
    try {
        if (!gridlineas->hasFocus())
            gridlineas->setFocus();
        // A new line starts with quantity 0 and with VAT and IRPF rates taken from the parameter
        // fields Ivav and Irpf. Tdlgalb1 then edits the appended row.
        engine::Table *cvivien = dm1->cvivien;
        cvivien->append();
        cvivien->fieldByName(QStringLiteral("Cantidad")).setAsFloat(0);
        cvivien->fieldByName(QStringLiteral("Iva")).setAsFloat(dm1->params->fieldByName(QStringLiteral("Ivav")).asFloat());
        cvivien->fieldByName(QStringLiteral("Irpf")).setAsFloat(dm1->params->fieldByName(QStringLiteral("Irpf")).asFloat());
        abrirdialogo<Tdlgalb1>();
    } catch (...) {
        // Any failure is shown in a message rather than leaving the slot.
        Application::showException(std::current_exception());
    }
}

// Reached from the Editar button and from activating a grid row. With no lines it does nothing;
// otherwise it puts the current line in edit state before the same line dialog opens.
void Tdlgvivien::editarClick()
{
    try {
        engine::Table *cvivien = dm1->cvivien;
        if (cvivien->isEmpty())
            return;
        cvivien->edit();
        abrirdialogo<Tdlgalb1>();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tdlgvivien::menosClick()
{
    // A new property typed with a stored one's code has no lines, and its
    // totals cannot be stored under that code.
    if (!codigolibre())
        return;
    try {
        engine::Table *cvivien = dm1->cvivien;
        // A line is deleted only when one exists and the user confirms. ajustaposicion then sets
        // the line table's position after the removal.
        if (!cvivien->isEmpty() && confirmaborrar()) {
            cvivien->deleteRecord();
            ajustaposicion(cvivien);
        }
        // Totals are recalculated from the property and its lines even when nothing was deleted.
        recalculartotales(*dm1->vivien, *cvivien);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

// Photos ----------------------------------------------------------------------------

void Tdlgvivien::bimgaddClick()
{
    if (!codigolibre())
        return;
    try {
        // The photo belongs to a stored property, never to one that may
        // still be cancelled.
        engine::Table *vivien = dm1->vivien;
        // Posting and then editing again stores the property row while the dialog stays in edit
        // state, so the photo's Ref points at a stored code.
        if (vivien->isEditing()) {
            vivien->post();
            vivien->edit();
        }
        engine::Table *fvivien = dm1->fvivien;
        // The next photo number is kept in siguientenumero and also written to Auto. Ref takes the
        // property code, and Tdlgfalquiler fills in the rest of the new row.
        siguientenumero = siguientefoto(*fvivien);
        fvivien->append();
        fvivien->fieldByName(QStringLiteral("Ref")).setValue(vivien->fieldByName(QStringLiteral("Codigo")).value());
        fvivien->fieldByName(QStringLiteral("Auto")).setAsFloat(siguientenumero);
        abrirdialogo<Tdlgfalquiler>();
    } catch (...) {
        Application::showException(std::current_exception());
        // After an error, focus goes back through enfocar before the preview is redrawn.
        enfocar();
    }
    mostrarfoto();
}

// Adds several photos at once. Each chosen file is copied into the photo folder under a name built
// from the property code and its number, and one posted row is added per file.
void Tdlgvivien::bimgadd1Click()
{
    if (!codigolibre())
        return;
    try {
        engine::Table *vivien = dm1->vivien;
        if (vivien->isEditing()) {
            // Stored first for the same reason as in bimgaddClick.
            vivien->post();
            vivien->edit();
        }
        const QStringList elegidos = uiServices().openFileNames(
            QStringLiteral("Añadir varias fotos"), dirdocumentos(), qtFileFilter(QStringLiteral("Imagenes Jpeg|*.jpg")));
        // A cancelled file dialog returns here, which also skips the preview redraw at the end.
        if (elegidos.isEmpty())
            return;
        const QString carpeta = carpetafotosexistente();
        const double codigo = vivien->fieldByName(QStringLiteral("Codigo")).asFloat();
        engine::Table *fvivien = dm1->fvivien;
        for (const QString &fichero : elegidos) {
            // Entries that are not plain files are skipped without a row.
            if (!QFileInfo(fichero).isFile())
                continue;
            // The number is asked for again for each file, after the previous file's row has been
            // posted.
            const double numero = siguientefoto(*fvivien);
            const QString nombre = nombrefoto(codigo, numero);
            const QString destino = QDir(carpeta).filePath(nombre);
            // When the chosen file already is the destination, it is neither removed nor copied;
            // removing it would delete the only copy.
            if (QFileInfo(fichero).absoluteFilePath() != QFileInfo(destino).absoluteFilePath()) {
                QFile::remove(destino);
                // A failed copy skips the file, so no row ever names a missing file.
                if (!QFile::copy(fichero, destino))
                    continue;
            }
            // The row takes the generated file name as both its photo and its description.
            fvivien->append();
            fvivien->fieldByName(QStringLiteral("Ref")).setAsFloat(codigo);
            fvivien->fieldByName(QStringLiteral("Auto")).setAsFloat(numero);
            fvivien->fieldByName(QStringLiteral("Foto")).setAsString(nombre);
            fvivien->fieldByName(QStringLiteral("Descripcion")).setAsString(nombre);
            fvivien->post();
        }
    } catch (...) {
        Application::showException(std::current_exception());
        // An insert still pending when the error struck is cancelled, so no half-filled photo row
        // stays in the table.
        if (dm1->fvivien->isEditing())
            dm1->fvivien->cancel();
    }
    mostrarfoto();
}

void Tdlgvivien::bimgdelClick()
{
    try {
        engine::Table *fvivien = dm1->fvivien;
        if (!fvivien->isEmpty()) {
            // The name, Ref and Auto are read before deleting, because the current row changes
            // afterwards.
            const QString foto = fvivien->fieldByName(QStringLiteral("Foto")).asString().trimmed();
            // fotopropia decides from the name, Ref and Auto whether the file belongs to this row.
            const bool propia = fotopropia(foto, fvivien->fieldByName(QStringLiteral("Ref")).asFloat(),
                                           fvivien->fieldByName(QStringLiteral("Auto")).asFloat());
            if (confirmaborrar()) {
                fvivien->deleteRecord();
                ajustaposicion(fvivien);
                // Only the row's own photo file, and only when no other row
                // names it.
                if (propia && !fotoenuso(*fvivien, foto)) {
                    const QString ruta = QDir(carpetafotos).filePath(foto);
                    // A file that is already gone is not an error; only a failed removal of an
                    // existing file shows a message.
                    if (QFileInfo::exists(ruta) && !QFile::remove(ruta))
                        showMessage(QStringLiteral(" Error borrando imagen "));
                }
            }
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    mostrarfoto();
}

// Reached from double-clicking the image and from activating a photo row. With no photos it does
// nothing; otherwise it opens the large view of the current photo and then redraws the preview.
void Tdlgvivien::DBGrid2DblClick()
{
    if (dm1->fvivien->isEmpty())
        return;
    abrirdialogo<Tdlgfalquiler1>();
    mostrarfoto();
}

void Tdlgvivien::mostrarfoto()
{
    // Cleared first, so each early return leaves the label empty rather than showing the previous
    // photo.
    imagen->clear();
    engine::Table *fvivien = dm1->fvivien;
    // An inactive or empty photo table, an empty name or a missing file all leave the label blank
    // without a message.
    if (!fvivien->isActive() || fvivien->isEmpty())
        return;
    const QString foto = fvivien->fieldByName(QStringLiteral("Foto")).asString().trimmed();
    if (foto.isEmpty())
        return;
    const QString ruta = QDir(carpetafotos).filePath(foto);
    if (!QFileInfo::exists(ruta))
        return;
    QImageReader lector(ruta);
    // Applies the orientation stored in the image, so rotated camera photos show upright.
    lector.setAutoTransform(true);
    const QImage leida = lector.read();
    if (leida.isNull()) {
        showMessage(QStringLiteral(" Error cargando imagen "));
        return;
    }
    // zoomfoto gives a percentage from the label and image sizes, raised to at least 1. For
    // example, 50 on a 528×400 image gives 264×200, which fills the label exactly. The aspect
    // ratio is kept.
    const int zoom = zoomfoto(imagen->size(), leida.size());
    imagen->setPixmap(QPixmap::fromImage(
        leida.scaled(leida.size() * qMax(1, zoom) / 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Supply documents ---------------------------------------------------------------------

void Tdlgvivien::elegirdocumento(int suministro)
{
    // A cancelled dialog returns before the property is put in edit state.
    const QString fichero = uiServices().openFileName(QStringLiteral("Abrir"), dirdocumentos(), QString());
    if (fichero.isEmpty())
        return;
    try {
        engine::Table *vivien = dm1->vivien;
        // The path is written even when the dialog was only browsing, by putting the row in edit
        // state first.
        if (!vivien->isEditing())
            vivien->edit();
        // Stored as chosen: Linux paths tell upper from lower case.
        vivien->fieldByName(campodocumento(suministro)).setAsString(QFileInfo(fichero).absoluteFilePath());
    } catch (...) {
        // Any failure is reported with one fixed message.
        showMessage(QStringLiteral("Error al cargar documento"));
    }
}

// Opens the stored document with the system's handler. An empty path or one that is not a file
// does nothing, and errors pass silently.
void Tdlgvivien::verdocumento(int suministro)
{
    try {
        const QString ruta = dm1->vivien->fieldByName(campodocumento(suministro)).asString().trimmed();
        if (!ruta.isEmpty() && QFileInfo(ruta).isFile())
            uiServices().shellOpen(ruta);
    } catch (...) {
    }
}

// Builders ----------------------------------------------------------------------------

QWidget *Tdlgvivien::campocodigo(const QString &campo, const QString &control, const QString &boton,
                                 const QString &pista, const QString &nombre, QToolButton **salida)
{
    // Builds a code box with a search button and a name text in one row. It registers the box in
    // m_codigos and the box–button pair in m_botones, and it passes the button back through salida
    // when one is given.
    DBEdit *edit = caja(campo, false, 5);
    edit->setObjectName(control);
    edit->setMaximumWidth(ancho(edit, 7));
    QToolButton *b = botonbuscar(boton, pista);
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(3);
    h->addWidget(edit);
    h->addWidget(b);
    DBText *n = nombrebusqueda(nombre);
    h->addWidget(n, 1);
    // These lists are what codigo and botonde search, so every code box must come through here.
    m_codigos << edit;
    m_botones << qMakePair(edit, b);
    if (salida)
        *salida = b;
    return w;
}

// Attaches a provider validator to a box already built by campocodigo. Called before that box
// exists, codigo and botonde return nullptr.
void Tdlgvivien::validarproveedor(const QString &control, const QString &mensaje)
{
    new TCampoInmueble(codigo(control), dm1->pro, mensaje, [] { return elegirproveedor(); },
                       botonde(control), true);
}

// Linear search by object name, returning nullptr when no box was registered under control.
DBEdit *Tdlgvivien::codigo(const QString &control) const
{
    for (DBEdit *e : m_codigos)
        if (e->objectName() == control)
            return e;
    return nullptr;
}

// Same search over the box–button pairs, returning the button of the box named control, or
// nullptr.
QToolButton *Tdlgvivien::botonde(const QString &control) const
{
    for (const auto &[e, b] : m_botones)
        if (e->objectName() == control)
            return b;
    return nullptr;
}

QWidget *Tdlgvivien::paginavacia(const QString &nombre)
{
    auto *w = new QWidget;
    w->setObjectName(nombre);
    return w;
}

QWidget *Tdlgvivien::createGenerales()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("generales"));

    auto *inquilinos = new QGroupBox(QStringLiteral(" Inquilinos "));
    auto *gi = new QGridLayout(inquilinos);
    // One row per tenant slot: label, field, control name, name-text field and button name.
    const struct { const char *texto, *campo, *control, *nombre, *boton; } filas[] = {
        {"Inquilino", "Inquilino", "vinq1", "ninq1", "binq1"},
        {"1º subrogado", "Inquilino1", "vinq2", "ninq2", "binq2"},
        {"2º subrogado", "Inquilino2", "vinq3", "ninq3", "binq3"},
        {"Pagador", "Inquilino3", "vinq4", "ninq4", "binq4"},
    };
    int r = 0;
    // Each slot takes the next grid row, 0 to 3.
    for (const auto &f : filas)
        fila(gi, r++, 0, QString::fromUtf8(f.texto),
             campocodigo(QString::fromLatin1(f.campo), QString::fromLatin1(f.control),
                         QString::fromLatin1(f.boton), QStringLiteral("Buscar inquilino"),
                         QString::fromLatin1(f.nombre), nullptr));

    auto *contrato = new QGroupBox(QStringLiteral(" Datos del contrato "));
    auto *gc = new QGridLayout(contrato);
    DBEdit *vcontratoalq = caja(QStringLiteral("Contratoalq"));
    vcontratoalq->setObjectName(QStringLiteral("vcontratoalq"));
    auto *vserief = new DBComboBox;
    vserief->setObjectName(QStringLiteral("vserief"));
    // The invoice series is chosen from A to D and bound to Serief.
    vserief->setItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    vserief->setDataset(dm1->vivien);
    vserief->setFieldName(QStringLiteral("Serief"));
    DBEdit *vultfac = caja(QStringLiteral("Ultfac"));
    vultfac->setObjectName(QStringLiteral("vultfac"));
    // The last invoice number and its date are shown only: they cannot be edited or focused.
    vultfac->setDataReadOnly(true);
    vultfac->setFocusPolicy(Qt::NoFocus);
    DBDateEdit *vfecultfac = fecha(QStringLiteral("Fultfac"));
    vfecultfac->setDataReadOnly(true);
    vfecultfac->setFocusPolicy(Qt::NoFocus);
    fila(gc, 0, 0, QStringLiteral("NºContrato"), vcontratoalq, 3);
    fila(gc, 1, 0, QStringLiteral("Fecha incio"), fecha(QStringLiteral("Finicioc")));
    fila(gc, 1, 2, QStringLiteral("Fecha final"), fecha(QStringLiteral("Ffinalc")));
    fila(gc, 2, 0, QStringLiteral("Serie"), vserief);
    fila(gc, 2, 2, QStringLiteral("NºUlt.Fra"), vultfac);
    fila(gc, 3, 0, QStringLiteral("Fecha revisión contrato"), fecha(QStringLiteral("Frcp")));
    fila(gc, 3, 2, QStringLiteral("Fecha"), vfecultfac);
    // The empty row 4 takes the extra height, so the contract rows stay together at the top.
    gc->setRowStretch(4, 1);

    auto *conceptos = new QGroupBox(QStringLiteral(" Conceptos a facturar "));
    auto *gf = new QVBoxLayout(conceptos);
    gridlineas = new DBGrid;
    gridlineas->setObjectName(QStringLiteral("gridlineas"));
    gridlineas->setDataset(dm1->cvivien);
    // The grid is read-only: lines change only through Tdlgalb1, opened by the buttons, by the
    // keys caught in eventFilter or by activating a row.
    gridlineas->setDataReadOnly(true);
    gridlineas->setRowSelect(true);
    gridlineas->setColumns({GridColumn(QStringLiteral("Nombre"), QStringLiteral("Concepto"), 300),
                            GridColumn(QStringLiteral("Cantidad"), QString(), 70),
                            GridColumn(QStringLiteral("Pvp"), QString(), 90),
                            GridColumn(QStringLiteral("Iva"), QString(), 50),
                            GridColumn(QStringLiteral("Irpf"), QString(), 50),
                            GridColumn(QStringLiteral("importe"), QStringLiteral("Importe"), 100)});
    gridlineas->installEventFilter(this);
    connect(gridlineas, &DBGrid::rowActivated, this, &Tdlgvivien::editarClick);
    auto *botones = new QHBoxLayout;
    // Each button is created without focus, so a click leaves focus where it was, and is added to
    // the row below the grid.
    auto boton = [&](const QString &nombre, const QString &texto, const QString &pista) {
        auto *b = new QPushButton(texto);
        b->setObjectName(nombre);
        b->setToolTip(pista);
        b->setFocusPolicy(Qt::NoFocus);
        botones->addWidget(b);
        return b;
    };
    connect(boton(QStringLiteral("mas"), QStringLiteral("+"), QStringLiteral("Añadir concepto")),
            &QPushButton::clicked, this, &Tdlgvivien::masClick);
    connect(boton(QStringLiteral("menos"), QStringLiteral("-"), QStringLiteral("Eliminar concepto")),
            &QPushButton::clicked, this, &Tdlgvivien::menosClick);
    connect(boton(QStringLiteral("editar"), QStringLiteral("Editar"), QStringLiteral("Modificar concepto")),
            &QPushButton::clicked, this, &Tdlgvivien::editarClick);
    auto *navegador = new DBNavigator;
    navegador->setObjectName(QStringLiteral("navegadorlineas"));
    navegador->setDataset(dm1->cvivien);
    // The line navigator only moves and bookmarks; adding and deleting go through the buttons
    // above.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last | DBNavigator::SetBookmark | DBNavigator::GotoBookmark);
    botones->addWidget(navegador);
    botones->addStretch();
    // The amount to pay is shown right-aligned, read-only and without focus, 14 average characters
    // wide.
    DBEdit *vapagar = caja(QStringLiteral("Apagar"));
    vapagar->setObjectName(QStringLiteral("vapagar"));
    vapagar->setDataReadOnly(true);
    vapagar->setFocusPolicy(Qt::NoFocus);
    vapagar->setMaximumWidth(ancho(vapagar, 14));
    vapagar->setAlignment(Qt::AlignRight);
    botones->addWidget(new QLabel(QStringLiteral("Importe a pagar")));
    botones->addWidget(vapagar);
    gf->addWidget(gridlineas, 1);
    gf->addLayout(botones);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(inquilinos, 1);
    arriba->addWidget(contrato, 1);
    auto *layout = new QVBoxLayout(pagina);
    layout->addLayout(arriba);
    layout->addWidget(conceptos, 1);
    return pagina;
}

QWidget *Tdlgvivien::createLegales()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("legales"));

    auto *legales = new QGroupBox(QStringLiteral(" Legales "));
    auto *gl = new QGridLayout(legales);
    // Twelve legal fields in two blocks of six.
    const QList<QPair<const char *, const char *>> textos = {
        {"Referencia catastral", "Refcatastral"}, {"Registro de", "Registroins"}, {"Sección", "Seccion"},
        {"Folio", "Folio"}, {"Libro", "Libro"}, {"Tomo", "Tomo"}, {"Nº Inscripción", "Nins"},
        {"Nº Finca", "Nfinca"}, {"Anot.", "Anotacion"}, {"Superficie construida", "Supconst"},
        {"Superficie util", "Suputil"}, {"Superficie catastral", "Supcatastral"}};
    int i = 0;
    for (const auto &[texto, campo] : textos) {
        // i % 6 gives the row and (i / 6) * 2 the column pair. For example, i = 7 ("Nº Finca")
        // lands at row 1, columns 2 and 3.
        fila(gl, i % 6, (i / 6) * 2, QString::fromUtf8(texto), caja(QString::fromLatin1(campo)));
        ++i;
    }

    auto *valor = new QGroupBox(QStringLiteral(" Valor "));
    auto *gv = new QGridLayout(valor);
    i = 0;
    // Five value fields, one per row.
    for (const auto &[texto, campo] : QList<QPair<const char *, const char *>>{
             {"Pvp", "Pvp"}, {"Valor Tasación", "Valortasa"}, {"Valor Tas.C.A.", "Valorca"},
             {"Valor Catastral", "Valorcata"}, {"Valor Contable", "Valorconta"}})
        fila(gv, i++, 0, QString::fromUtf8(texto), caja(QString::fromLatin1(campo)));

    auto *hipoteca = new QGroupBox(QStringLiteral(" Datos hipotecarios "));
    auto *gh = new QGridLayout(hipoteca);
    // The mortgage check spans the first two columns of row 0, beside the amortization field.
    gh->addWidget(marca(QStringLiteral("Carga hipotecaria"), QStringLiteral("Hipoteca")), 0, 0, 1, 2);
    fila(gh, 0, 2, QStringLiteral("% Amortización"), caja(QStringLiteral("Pamortizado")));
    fila(gh, 1, 0, QStringLiteral("Valor hipoteca inicial"), caja(QStringLiteral("Vhi")));
    fila(gh, 1, 2, QStringLiteral("Valor hipoteca actual"), caja(QStringLiteral("Vha")));
    fila(gh, 2, 0, QStringLiteral("Banco acreedor"), caja(QStringLiteral("Bacreedor")));
    fila(gh, 2, 2, QStringLiteral("Plazo Hipoteca (años)"), caja(QStringLiteral("Plazoh")));
    fila(gh, 3, 0, QStringLiteral("Tipo Hipoteca"), caja(QStringLiteral("Tipoh")));
    fila(gh, 3, 2, QStringLiteral("CCC"), caja(QStringLiteral("Ccc")));
    fila(gh, 4, 0, QStringLiteral("Valor subasta"), caja(QStringLiteral("Valorsub")));
    fila(gh, 4, 2, QStringLiteral("Fecha constitución hipoteca"), fecha(QStringLiteral("Hconstituida")));
    fila(gh, 5, 0, QStringLiteral("Notaria"), caja(QStringLiteral("Notaria")), 3);

    auto *colaborador = new QGroupBox(QStringLiteral(" Colaborador / Agencia inmobiliaria "));
    auto *gco = new QGridLayout(colaborador);
    fila(gco, 0, 0, QStringLiteral("Código"),
         campocodigo(QStringLiteral("Colabo"), QStringLiteral("vcolabo"), QStringLiteral("bcolabo"),
                     QStringLiteral("Buscar colaborador"), QStringLiteral("ncolabo"), nullptr));

    auto *comunidad = new QGroupBox(QStringLiteral(" Comunidad "));
    auto *gcm = new QGridLayout(comunidad);
    fila(gcm, 0, 0, QStringLiteral("Administrador"),
         campocodigo(QStringLiteral("Administrador"), QStringLiteral("vadmin"), QStringLiteral("badmin"),
                     QStringLiteral("Buscar administrador de fincas"), QStringLiteral("vnadm"), nullptr), 3);
    fila(gcm, 1, 0, QStringLiteral("NºContrato"), caja(QStringLiteral("Ncom")));
    fila(gcm, 1, 2, QStringLiteral("CCC"), caja(QStringLiteral("Cccc")));
    fila(gcm, 2, 0, QStringLiteral("Gasto medio"), caja(QStringLiteral("Cmc")));
    // The administrator's telephone is a display text, not an editable box.
    fila(gcm, 2, 2, QStringLiteral("Tlf"), nombrebusqueda(QStringLiteral("tlfadm")));

    auto *ibi = new QGroupBox(QStringLiteral(" IBI "));
    auto *gi = new QGridLayout(ibi);
    fila(gi, 0, 0, QStringLiteral("Ayuntamiento"), caja(QStringLiteral("Ayuntamiento"), true), 3);
    fila(gi, 1, 0, QStringLiteral("Referencia"), caja(QStringLiteral("Nibi")));
    fila(gi, 1, 2, QStringLiteral("CCC"), caja(QStringLiteral("Ccci")));
    fila(gi, 2, 0, QStringLiteral("Importe"), caja(QStringLiteral("Iibi")));
    fila(gi, 2, 2, QStringLiteral("Fecha vencimiento"), fecha(QStringLiteral("Vtoibi")));

    auto *layout = new QGridLayout(pagina);
    layout->addWidget(legales, 0, 0, 1, 2);
    layout->addWidget(valor, 1, 0);
    layout->addWidget(hipoteca, 1, 1);
    layout->addWidget(colaborador, 2, 0, 1, 2);
    layout->addWidget(comunidad, 3, 0);
    layout->addWidget(ibi, 3, 1);
    layout->setRowStretch(4, 1);
    return pagina;
}

QWidget *Tdlgvivien::createSuministros()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("suministros"));

    auto *seguro = new QGroupBox(QStringLiteral(" Entidad aseguradora "));
    auto *gs = new QGridLayout(seguro);
    gs->addWidget(marca(QStringLiteral("Seguro"), QStringLiteral("Seguro")), 0, 0, 1, 2);
    fila(gs, 1, 0, QStringLiteral("Aseguradora"),
         campocodigo(QStringLiteral("Aseguradora"), QStringLiteral("vaseg"), QStringLiteral("baseg"),
                     QStringLiteral("Buscar entidad aseguradora"), QStringLiteral("naseguradora"), nullptr), 3);
    fila(gs, 2, 0, QStringLiteral("Nº Poliza"), caja(QStringLiteral("Ncontrato")));
    fila(gs, 2, 2, QStringLiteral("Importe poliza"), caja(QStringLiteral("Vpoliza")));
    fila(gs, 3, 0, QStringLiteral("Valor continente"), caja(QStringLiteral("Vcontinente")));
    fila(gs, 3, 2, QStringLiteral("Valor contenido"), caja(QStringLiteral("Vcontenido")));
    fila(gs, 4, 0, QStringLiteral("Mediador"),
         campocodigo(QStringLiteral("Mediador"), QStringLiteral("vmedia"), QStringLiteral("bmedia"),
                     QStringLiteral("Buscar mediador"), QStringLiteral("nmediador"), nullptr), 3);
    fila(gs, 5, 0, QStringLiteral("Vto poliza"), fecha(QStringLiteral("Vtopoliza")));

    // One row per supply. The order must match campodocumento's numbering: electricity, water,
    // gas, telephone.
    const struct {
        const char *titulo, *codigo, *control, *boton, *nombre, *contrato, *ccc, *consumo, *doc, *elegir, *ver;
    } grupos[] = {
        {" Electricidad ", "Suministrador", "vsumluz", "bluz", "nsuministro", "Nluz", "Cccl", "Cml", "Daluz", "bdocl", "vdae"},
        {" Agua ", "Sumagua", "vsagua", "bsagua", "nsumagua", "Nagua", "Ccca", "Cma", "Daagua", "bdoca", "vdaa"},
        {" Gas ", "Sgas", "vsgas", "bsgas", "nsgas", "Ngas", "Cccg", "Cmg", "Dagas", "bdocg", "vdag"},
        {" Telefono ", "Stel", "vstel", "btel", "nstel", "Ntel", "Ccct", "Cmt", "Datel", "bdoctel", "vdat"},
    };
    auto *layout = new QGridLayout(pagina);
    layout->addWidget(seguro, 0, 0);
    int n = 0;
    for (const auto &g : grupos) {
        // Runs from 1 to 4 and is passed to the document buttons, so each button reads or writes
        // its own supply's field.
        const int suministro = ++n;
        auto *grupo = new QGroupBox(QString::fromLatin1(g.titulo));
        auto *gg = new QGridLayout(grupo);
        fila(gg, 0, 0, QStringLiteral("Suministrador"),
             campocodigo(QString::fromLatin1(g.codigo), QString::fromLatin1(g.control), QString::fromLatin1(g.boton),
                         QStringLiteral("Buscar empresa suministradora"), QString::fromLatin1(g.nombre), nullptr), 3);
        fila(gg, 1, 0, QStringLiteral("NºContrato"), caja(QString::fromLatin1(g.contrato)));
        fila(gg, 1, 2, QStringLiteral("CCC"), caja(QString::fromLatin1(g.ccc)));
        fila(gg, 2, 0, QStringLiteral("Consumo medio"), caja(QString::fromLatin1(g.consumo)));
        DBEdit *doc = caja(QString::fromLatin1(g.doc));
        // The document path box uses the button background, like the name texts.
        doc->setAutoFillBackground(true);
        doc->setBackgroundRole(QPalette::Button);
        auto *elegir = new QToolButton;
        elegir->setObjectName(QString::fromLatin1(g.elegir));
        elegir->setToolTip(QStringLiteral("Buscar documento asociado"));
        elegir->setText(QStringLiteral("..."));
        elegir->setFocusPolicy(Qt::NoFocus);
        auto *ver = new QToolButton;
        ver->setObjectName(QString::fromLatin1(g.ver));
        ver->setToolTip(QStringLiteral("Ver archivo"));
        ver->setText(QStringLiteral("Ver"));
        ver->setFocusPolicy(Qt::NoFocus);
        // The lambdas capture the supply number by value, so each pair of buttons keeps its own
        // number after the loop.
        connect(elegir, &QToolButton::clicked, this, [this, suministro] { elegirdocumento(suministro); });
        connect(ver, &QToolButton::clicked, this, [this, suministro] { verdocumento(suministro); });
        auto *h = new QHBoxLayout;
        h->addWidget(doc, 1);
        h->addWidget(elegir);
        h->addWidget(ver);
        gg->addWidget(new QLabel(QStringLiteral("Doc.Asociado")), 3, 0);
        gg->addLayout(h, 3, 1, 1, 3);
        // The insurance box sits at (0, 0), and supplies fill the grid from there. Electricity (1)
        // goes to (0, 1), water (2) to (1, 0), gas (3) to (1, 1) and telephone (4) to (2, 0).
        layout->addWidget(grupo, suministro / 2, suministro % 2);
    }
    // The empty row 3 takes the extra height.
    layout->setRowStretch(3, 1);
    return pagina;
}

QWidget *Tdlgvivien::createFianza()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("fianza"));

    auto *pc1 = new QTabWidget;
    pc1->setObjectName(QStringLiteral("pc1"));
    auto *avalistas = new QWidget;
    auto *ha = new QHBoxLayout(avalistas);
    // Two guarantor groups whose field names end in the group number, such as Avalista1 or Dnia2.
    for (int a = 1; a <= 2; ++a) {
        auto *grupo = new QGroupBox(a == 1 ? QStringLiteral(" Avalista 1º ") : QStringLiteral(" Avalista 2º "));
        auto *g = new QGridLayout(grupo);
        const QString n = QString::number(a);
        fila(g, 0, 0, QStringLiteral("Nombre"), caja(QStringLiteral("Avalista") + n), 3);
        fila(g, 1, 0, QStringLiteral("DNI"), caja(QStringLiteral("Dnia") + n));
        fila(g, 1, 2, QStringLiteral("Tlf"), caja(QStringLiteral("Tela") + n));
        fila(g, 2, 0, QStringLiteral("Domicilio"), caja(QStringLiteral("Dira") + n), 3);
        fila(g, 3, 0, QStringLiteral("Cp"), caja(QStringLiteral("Cpa") + n));
        fila(g, 3, 2, QStringLiteral("Poblacion"), caja(QStringLiteral("Poba") + n));
        fila(g, 4, 0, QStringLiteral("Importe aval"), caja(QStringLiteral("Impa") + n));
        fila(g, 4, 2, QStringLiteral("Vencimiento"), fecha(QStringLiteral("Vtoa") + n));
        ha->addWidget(grupo);
    }
    pc1->addTab(avalistas, QStringLiteral(" Avalistas "));
    auto *fianza = new QWidget;
    auto *gf = new QGridLayout(fianza);
    fila(gf, 0, 0, QStringLiteral("Importe fianza"), caja(QStringLiteral("Impfianza")));
    fila(gf, 0, 2, QStringLiteral("NºFianza"), caja(QStringLiteral("Nfianza")));
    fila(gf, 1, 0, QStringLiteral("Estado/Comentario"), caja(QStringLiteral("Estadofianza")));
    fila(gf, 1, 2, QStringLiteral("NºRegistro"), caja(QStringLiteral("Nrfianza")));
    gf->setRowStretch(2, 1);
    pc1->addTab(fianza, QStringLiteral(" Fianza "));

    auto *detalle = new QGroupBox(QStringLiteral(" Detalle características vivienda "));
    auto *gd = new QGridLayout(detalle);
    int i = 0;
    // Seven numeric details in columns 0 and 1, each box 6 average characters wide.
    for (const auto &[texto, campo] : QList<QPair<const char *, const char *>>{
             {"Planta", "Planta"}, {"Dormitorios", "Dormitorios"}, {"Baños", "Banyos"}, {"Aseos", "Aseos"},
             {"Ascensores", "Nascensores"}, {"Parking Nº", "Nparking"}, {"Trastero Nº", "Ntrastero"}}) {
        DBEdit *e = caja(QString::fromLatin1(campo));
        e->setMaximumWidth(ancho(e, 6));
        fila(gd, i++, 0, QString::fromUtf8(texto), e);
    }
    i = 0;
    // Eighteen check boxes, with i % 7 as the row and 2 + i / 7 as the column, so they fill
    // columns 2 to 4. For example, i = 14 ("Solana") goes to row 0, column 4.
    for (const auto &[texto, campo] : QList<QPair<const char *, const char *>>{
             {"Ascensor", "Ascensor"}, {"Aire Acondicionado", "Aa"}, {"Piscina", "Piscina"},
             {"Calefacción", "Cc"}, {"Terraza", "Terraza"}, {"Jardin", "Jardin"}, {"Amueblado", "Amueblado"},
             {"Balcon", "Balcon"}, {"Cocina amueblada", "Camueblada"}, {"Cocina Office", "Coffice"},
             {"VPO", "Vpo"}, {"Trastero", "Trastero"}, {"Reformado", "Reformado"}, {"Parking", "Parking"},
             {"Solana", "Solana"}, {"Portero", "Portero"}, {"Playa", "Playa"}, {"Comercios", "Comercios"}}) {
        gd->addWidget(marca(QString::fromUtf8(texto), QString::fromLatin1(campo)), i % 7, 2 + i / 7);
        ++i;
    }

    // The second notes field always shows its scroll bar and takes the page's spare height.
    auto *notas1 = new DBMemo(dm1->vivien, QStringLiteral("Notas1"));
    notas1->setObjectName(QStringLiteral("Notas1"));
    notas1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *layout = new QVBoxLayout(pagina);
    layout->addWidget(pc1);
    layout->addWidget(detalle);
    layout->addWidget(notas1, 1);
    return pagina;
}

QWidget *Tdlgvivien::createFotos()
{
    auto *gbfotos = new QGroupBox;
    gbfotos->setObjectName(QStringLiteral("gbfotos"));
    // The photo panel has a fixed width, so the tabs take all the width the dialog gains.
    gbfotos->setFixedWidth(300);
    auto *layout = new QVBoxLayout(gbfotos);
    auto *titulo = new QLabel(QStringLiteral("INTERNET - FOTOS"));
    titulo->setAlignment(Qt::AlignCenter);
    QFont f = titulo->font();
    f.setBold(true);
    titulo->setFont(f);
    layout->addWidget(titulo);

    DBGrid2 = new DBGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setDataset(dm1->fvivien);
    DBGrid2->setDataReadOnly(true);
    DBGrid2->setRowSelect(true);
    // The photo grid is read-only and shows only the description. Rows change through the buttons
    // below and the large-view dialog.
    DBGrid2->setColumns({GridColumn(QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 260)});
    connect(DBGrid2, &DBGrid::rowActivated, this, &Tdlgvivien::DBGrid2DblClick);
    layout->addWidget(DBGrid2, 1);

    auto *botones = new QHBoxLayout;
    // Each entry gives a button's name, tooltip, text and the slot it runs.
    const struct { const char *nombre, *pista, *texto; void (Tdlgvivien::*accion)(); } lista[] = {
        {"bimgadd", "Añadir imagen", "+", &Tdlgvivien::bimgaddClick},
        {"bimgdel", "Eliminar imagen", "-", &Tdlgvivien::bimgdelClick},
        {"bimgadd1", "Añadir varias fotos", "++", &Tdlgvivien::bimgadd1Click},
    };
    for (const auto &b : lista) {
        auto *boton = new QToolButton;
        boton->setObjectName(QString::fromLatin1(b.nombre));
        boton->setToolTip(QString::fromUtf8(b.pista));
        boton->setText(QString::fromLatin1(b.texto));
        boton->setFocusPolicy(Qt::NoFocus);
        connect(boton, &QToolButton::clicked, this, b.accion);
        botones->addWidget(boton);
    }
    auto *navegador = new DBNavigator;
    navegador->setObjectName(QStringLiteral("navegadorfotos"));
    navegador->setDataset(dm1->fvivien);
    // The photo navigator only moves between photos.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last);
    botones->addWidget(navegador);
    botones->addStretch();
    layout->addLayout(botones);

    auto *marco = new QGroupBox;
    marco->setToolTip(QStringLiteral("Doble clic para ver la imagen grande"));
    auto *ml = new QVBoxLayout(marco);
    imagen = new QLabel;
    imagen->setObjectName(QStringLiteral("imagen"));
    imagen->setAlignment(Qt::AlignCenter);
    // The preview has a fixed 264×200 size, which mostrarfoto passes to zoomfoto.
    imagen->setFixedSize(264, 200);
    // Lets eventFilter catch a double click on the preview.
    imagen->installEventFilter(this);
    ml->addWidget(imagen, 0, Qt::AlignCenter);
    layout->addWidget(marco);

    engine::Table *fvivien = dm1->fvivien;
    // The preview is redrawn when the photo table scrolls, when its data or record changes, or
    // when the Foto field changes. That last field name is matched without regard to case.
    connect(fvivien, &engine::Dataset::scrolled, this, &Tdlgvivien::mostrarfoto);
    connect(fvivien, &engine::Dataset::dataChanged, this, &Tdlgvivien::mostrarfoto);
    connect(fvivien, &engine::Dataset::recordChanged, this, &Tdlgvivien::mostrarfoto);
    connect(fvivien, &engine::Dataset::fieldChanged, this, [this](engine::Field *campo) {
        if (campo && campo->name().compare(QLatin1String("Foto"), Qt::CaseInsensitive) == 0)
            mostrarfoto();
    });
    return gbfotos;
}

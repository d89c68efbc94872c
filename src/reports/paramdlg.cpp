/*
 * Tdlgparam edits the single row of dm1->params through controls bound to its fields, built by the
 * create* helpers, plus a TPapelListados whose values live in the settings file rather than the
 * table. On first show, FormShow opens that file, loads the paper choice and puts params into
 * append or edit mode. On close, FormCloseQuery checks the paper and passes the record through
 * cierraficha, and only then writes and saves the file. The template buttons go through the global
 * selectorplantilla hook, and the logo's context menu either stores a chosen image as PNG in LOGO
 * or clears that field.
 */
#include "paramdlg.h"

#include "papellistados.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "common/carpetas.h"
#include "common/errores.h"
#include "common/ficheroini.h"
#include "common/metafile.h"
#include "engine/table.h"
#include "forms/dbcheckbox.h"
#include "forms/dbedit.h"
#include "forms/dbimage.h"
#include "forms/uiservices.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *etiqueta(const QString &texto)
{
    return new QLabel(texto);
}

int ancho(QWidget *w, int caracteres)
{
    // Uses the average character width times the count, plus 14 px for frame and padding. For
    // example, 7 px characters and 6 characters give 56 px.
    return w->fontMetrics().averageCharWidth() * caracteres + 14;
}

// The picture of a logo file, drawn at print resolution when it is a
// metafile; a null image when it cannot be read whole.
QImage leerlogo(const QString &fichero)
{
    QFile archivo(fichero);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    const QByteArray datos = archivo.readAll();
    // An ordinary image is read from memory with no format given, so QImageReader recognises it by
    // its content and not by the file extension.
    if (metafile::kindOf(datos) == metafile::Kind::None) {
        QBuffer buffer;
        buffer.setData(datos);
        QImageReader lector(&buffer);
        return lector.read();
    }
    try {
        // A metafile is rendered with 150 as its resolution. A picture that is incomplete or
        // damaged, or a NuvraError thrown while rendering, gives a null image.
        const metafile::Picture dibujo = metafile::render(datos, fichero, 150);
        return dibujo.complete && !dibujo.damaged ? dibujo.image : QImage();
    } catch (const NuvraError &) {
        return {};
    }
}

} // namespace

std::function<QString()> &selectorplantilla()
{
    // A function-local static holds one picker for the whole program; it stays empty until
    // something assigns it, so callers test it before calling.
    static std::function<QString()> selector;
    return selector;
}

Tdlgparam::Tdlgparam(QWidget *parent)
    : TWndDatos(parent)
{
    setObjectName(QStringLiteral("dlgparam"));
    setWindowTitle(QStringLiteral("Datos empresa"));
    // dm1 must already exist, because the dialog binds to its params table from the start.
    setTablaficha(dm1->params);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(createEmpresa(), 1);
    auto *derecha = new QVBoxLayout;
    derecha->addWidget(createPlantillas());
    derecha->addWidget(createIvas());
    arriba->addLayout(derecha);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->addLayout(arriba);
    layout->addWidget(createContadores());
    layout->addStretch();
    resize(900, 620);
}

Tdlgparam::~Tdlgparam() = default;

void Tdlgparam::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // m_mostrado makes FormShow run only on the first show, not every time the dialog is shown
    // again.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void Tdlgparam::FormShow()
{
    // The settings file is opened here and kept until FormCloseQuery writes it back.
    ficheroini = std::make_unique<IniFile>(ficheroiniwindows());
    papel->leer(*ficheroini);
    engine::Table *params = dm1->params;
    // A row that is already being edited is left as it is; an empty table gets a new row, and
    // otherwise the current row goes into edit mode.
    if (!params->isEditing()) {
        if (params->isEmpty())
            params->append();
        else
            params->edit();
    }
    nombre->setFocus();
}

bool Tdlgparam::FormCloseQuery()
{
    // Any result other than Accepted goes straight to cierraficha, without checking the paper or
    // touching the settings file.
    if (resultadomodal() != Accepted)
        return cierraficha(this, dm1->params);
    // A custom paper size that is not a whole number keeps the dialog open
    // before anything is stored.
    if (!papel->comprobar())
        return false;
    // If cierraficha refuses, the focus returns to the name box and the dialog stays open.
    if (!cierraficha(this, dm1->params)) {
        nombre->setFocus();
        return false;
    }
    // The file is written only after the record has passed, so a refused record leaves the
    // settings file unchanged.
    papel->escribir(*ficheroini);
    ficheroini->save();
    return true;
}

void Tdlgparam::tbp3Click()
{
    plantilla(QStringLiteral("PfacturaB"));
}

void Tdlgparam::tbp5Click()
{
    plantilla(QStringLiteral("PfacturaA"));
}

void Tdlgparam::plantilla(const QString &campo)
{
    // With no picker registered, nothing happens; the buttons are built disabled in that case too.
    if (!selectorplantilla())
        return;
    const QString elegida = selectorplantilla()();
    if (elegida.isEmpty())
        return;
    engine::Table *params = dm1->params;
    // The row goes into edit mode before the field is written, so the change is handled by the
    // dialog's usual close.
    if (!params->isEditing())
        params->edit();
    params->fieldByName(campo).setAsString(elegida);
}

void Tdlgparam::Cargaimagen1Click()
{
    const QString filtro = QStringLiteral(
        "Todas (*.gif;*.bmp;*.ico;*.png;*.jpg;*.jpeg;*.emf;*.wmf)|*.gif;*.bmp;*.ico;*.png;*.jpg;*.jpeg;*.emf;*.wmf"
        "|CompuServe GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico"
        "|PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg"
        "|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    const QString fichero = uiServices().openFileName(QStringLiteral("Cargar imagen"), dirdocumentos(),
                                                      qtFileFilter(filtro));
    if (fichero.isEmpty())
        return;
    const QImage imagen = leerlogo(fichero);
    QByteArray png;
    QBuffer buffer(&png);
    // Any failure reports the same error: an unreadable image, a buffer that cannot open, or a
    // failed PNG encode. Whatever the source format, LOGO receives PNG bytes.
    if (imagen.isNull() || !buffer.open(QIODevice::WriteOnly) || !imagen.save(&buffer, "PNG")) {
        uiServices().message(nombreaplicacion(), QStringLiteral("Error al cargar imagen"), MessageIcon::Error,
                             MessageButton::Ok, MessageButton::Ok);
        return;
    }
    // The PNG bytes go to the logo control, which is bound to the LOGO field of params.
    logo->setImageData(png);
}

void Tdlgparam::Eliminarimagen1Click()
{
    engine::Table *params = dm1->params;
    // Edit mode comes first so that clearing LOGO counts as a change to the row.
    if (!params->isEditing())
        params->edit();
    params->fieldByName(QStringLiteral("LOGO")).clear();
}

// Builders -----------------------------------------------------------------------------

DBEdit *Tdlgparam::caja(const QString &campo, bool mayusculas, int maxcaracteres)
{
    // Each box is bound by field name to dm1->params, and its object name is that same field name.
    auto *e = new DBEdit(dm1->params, campo);
    e->setObjectName(campo);
    e->setUpperCase(mayusculas);
    // A limit of 0 or below leaves the box's length unset.
    if (maxcaracteres > 0)
        e->setMaxChars(maxcaracteres);
    return e;
}

QWidget *Tdlgparam::createEmpresa()
{
    auto *grupo = new QGroupBox;
    auto *g = new QGridLayout(grupo);
    nombre = caja(QStringLiteral("NOMBRE"), true);
    int fila = 0;
    // linea puts the label in column 0 and the widget from column 1 across span columns, then
    // moves to the next row. A span of 1 leaves columns 2–3 empty, as for CIF and Fax.
    const auto linea = [&](const QString &texto, QWidget *w, int span = 3) {
        g->addWidget(etiqueta(texto), fila, 0);
        g->addWidget(w, fila++, 1, 1, span);
    };
    linea(QStringLiteral("Nombre"), nombre);
    linea(QStringLiteral("Razón social"), caja(QStringLiteral("RAZONSOCIAL"), true));
    linea(QStringLiteral("Dirección"), caja(QStringLiteral("DIRECCION"), true));
    linea(QStringLiteral("Población"), caja(QStringLiteral("POBLACION"), true));
    auto *provincia = caja(QStringLiteral("PROVINCIA"), true);
    auto *cp = caja(QStringLiteral("CP"), true);
    // Provincia and D.Postal share one row: label and box in columns 0–1, then 2–3.
    cp->setMaximumWidth(ancho(cp, 6));
    g->addWidget(etiqueta(QStringLiteral("Provincia")), fila, 0);
    g->addWidget(provincia, fila, 1);
    g->addWidget(etiqueta(QStringLiteral("D.Postal")), fila, 2);
    g->addWidget(cp, fila++, 3);
    auto *cif = caja(QStringLiteral("CIF"), true);
    cif->setMaximumWidth(ancho(cif, 12));
    linea(QStringLiteral("CIF"), cif, 1);
    auto *tel = caja(QStringLiteral("TELEFONO"), true);
    auto *tel1 = caja(QStringLiteral("TELEFONO1"), true);
    g->addWidget(etiqueta(QStringLiteral("Telefono")), fila, 0);
    g->addWidget(tel, fila, 1);
    g->addWidget(etiqueta(QStringLiteral("Telefono 1")), fila, 2);
    g->addWidget(tel1, fila++, 3);
    auto *fax = caja(QStringLiteral("FAX"), true);
    linea(QStringLiteral("Fax"), fax, 1);
    linea(QStringLiteral("E mail"), caja(QStringLiteral("EMAIL"), false));

    logo = new DBImage;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setDataset(dm1->params);
    logo->setFieldName(QStringLiteral("LOGO"));
    logo->setFocusPolicy(Qt::NoFocus);
    logo->setFrameShape(QFrame::StyledPanel);
    logo->setFrameShadow(QFrame::Sunken);
    logo->setMinimumSize(180, 120);
    // With ActionsContextMenu, a right click on the logo lists the two actions added below.
    logo->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *cargar = new QAction(QStringLiteral("Cargar imagen"), logo);
    cargar->setObjectName(QStringLiteral("Cargaimagen1"));
    auto *eliminar = new QAction(QStringLiteral("Eliminar imagen"), logo);
    eliminar->setObjectName(QStringLiteral("Eliminarimagen1"));
    logo->addAction(cargar);
    logo->addAction(eliminar);
    connect(cargar, &QAction::triggered, this, &Tdlgparam::Cargaimagen1Click);
    connect(eliminar, &QAction::triggered, this, &Tdlgparam::Eliminarimagen1Click);
    g->addWidget(logo, fila++, 0, 1, 4);
    // The stretch on the logo's row gives it the group's spare height.
    g->setRowStretch(fila - 1, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return grupo;
}

QWidget *Tdlgparam::createPlantillas()
{
    auto *grupo = new QGroupBox(QStringLiteral(" Plantillas documentos "));
    auto *g = new QGridLayout(grupo);
    const auto boton = [this](const QString &nombreboton) {
        auto *b = new QToolButton;
        b->setObjectName(nombreboton);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Selección de plantillas"));
        // Whether a picker exists is checked once, when the button is built.
        b->setEnabled(bool(selectorplantilla()));
        return b;
    };
    auto *pb = caja(QStringLiteral("PfacturaB"), false);
    // The template names cannot be typed in; they change only through the picker buttons.
    pb->setDataReadOnly(true);
    tbp3 = boton(QStringLiteral("tbp3"));
    auto *pa = caja(QStringLiteral("PfacturaA"), false);
    pa->setDataReadOnly(true);
    tbp5 = boton(QStringLiteral("tbp5"));
    g->addWidget(etiqueta(QStringLiteral("Plantilla recibo varios")), 0, 0);
    g->addWidget(pb, 0, 1);
    g->addWidget(tbp3, 0, 2);
    g->addWidget(etiqueta(QStringLiteral("Plantilla recibo alquiler")), 1, 0);
    g->addWidget(pa, 1, 1);
    g->addWidget(tbp5, 1, 2);
    g->addWidget(etiqueta(QStringLiteral("Papel listados")), 2, 0);
    papel = new TPapelListados;
    g->addWidget(papel, 3, 0, 1, 3);
    g->setColumnStretch(1, 1);
    g->setRowStretch(4, 1);
    connect(tbp3, &QToolButton::clicked, this, &Tdlgparam::tbp3Click);
    connect(tbp5, &QToolButton::clicked, this, &Tdlgparam::tbp5Click);
    return grupo;
}

QWidget *Tdlgparam::createContadores()
{
    auto *grupo = new QGroupBox(QStringLiteral(" Contadores "));
    auto *g = new QGridLayout(grupo);
    // The field names are built from the series letter: "A" gives FACTURAA, Sufa, Ivasa and Irpfa.
    const char *series[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const QString s = QString::fromLatin1(series[i]);
        const QString m = s.toLower();
        auto *contador = caja(QStringLiteral("FACTURA") + s, false);
        contador->setMaximumWidth(ancho(contador, 10));
        auto *sufijo = caja(QStringLiteral("Suf") + m, false);
        sufijo->setMaximumWidth(ancho(sufijo, 6));
        auto *iva = new DBCheckBox(QStringLiteral("Aplicar IVA"), dm1->params, QStringLiteral("Ivas") + m);
        iva->setObjectName(QStringLiteral("Ivas") + m);
        auto *irpf = new DBCheckBox(QStringLiteral("Aplicar IRPF"), dm1->params, QStringLiteral("Irpf") + m);
        irpf->setObjectName(QStringLiteral("Irpf") + m);
        g->addWidget(etiqueta(QStringLiteral("Facturas serie ") + s), i, 0);
        g->addWidget(contador, i, 1);
        g->addWidget(etiqueta(QStringLiteral("Sufijo")), i, 2);
        g->addWidget(sufijo, i, 3);
        g->addWidget(iva, i, 4);
        g->addWidget(irpf, i, 5);
    }
    g->setColumnStretch(6, 1);
    return grupo;
}

QWidget *Tdlgparam::createIvas()
{
    auto *marco = new QWidget;
    auto *v = new QVBoxLayout(marco);
    v->setContentsMargins(0, 0, 0, 0);
    const auto tasa = [this](QGridLayout *g, int fila, int columna, const QString &texto, const QString &campo) {
        // Each rate box takes at most two characters and is sized for four.
        auto *e = caja(campo, false, 2);
        e->setMaximumWidth(ancho(e, 4));
        g->addWidget(etiqueta(texto), fila, columna);
        g->addWidget(e, fila, columna + 1);
        g->addWidget(etiqueta(QStringLiteral("%")), fila, columna + 2);
    };
    auto *compras = new QGroupBox(QStringLiteral(" Iva Compras  "));
    auto *gc = new QGridLayout(compras);
    tasa(gc, 0, 0, QStringLiteral("Normal"), QStringLiteral("Ivan"));
    tasa(gc, 1, 0, QStringLiteral("Reducido"), QStringLiteral("Ivar"));
    tasa(gc, 2, 0, QStringLiteral("S.Reducido"), QStringLiteral("Ivas"));
    // The three RE rates sit in columns 3–5, each beside the rate on the same row.
    tasa(gc, 0, 3, QStringLiteral("RE"), QStringLiteral("Re1"));
    tasa(gc, 1, 3, QStringLiteral("RE"), QStringLiteral("Re2"));
    tasa(gc, 2, 3, QStringLiteral("RE"), QStringLiteral("Re3"));
    gc->setColumnStretch(6, 1);
    auto *ventas = new QGroupBox(QStringLiteral(" Iva / Irpf Ventas"));
    auto *gv = new QGridLayout(ventas);
    tasa(gv, 0, 0, QStringLiteral("Iva"), QStringLiteral("Ivav"));
    tasa(gv, 0, 3, QStringLiteral("Irpf"), QStringLiteral("Irpf"));
    gv->setColumnStretch(6, 1);
    v->addWidget(compras);
    v->addWidget(ventas);
    return marco;
}

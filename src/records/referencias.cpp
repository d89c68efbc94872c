/*
 * Holds one Referencia description per Miembro, built once on first use, and two generic classes
 * that turn a description into a record dialog and a browse window. comun fills the defaults
 * shared by all members and crearmiembros overrides only what each member changes. The list's
 * order must follow enum Miembro, since referencia indexes it by the enum's value. TBrwReferencia
 * keeps its member to choose the code proposal and the named dialog subclass it opens.
 */
#include "referencias.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QToolBar>

namespace {

using Propuesta = Referencia::Propuesta;

// Plain functions wrapping codigonocero and codigonovacio, stored in Referencia::codigovalido:
// nocero for members keeping comun's default, novacio where a member overrides it.
bool nocero(DBEdit *e) { return codigonocero(e); }
bool novacio(DBEdit *e) { return codigonovacio(e); }

// The common members: code check "Código no válido" on 0, highest code plus
// one, name order "nom".
Referencia comun(std::function<engine::Table *()> tabla, const QString &caption,
                 const QString &captionbrowse)
{
    Referencia r;
    r.tabla = std::move(tabla);
    r.captiondialogo = caption;
    r.captionbrowse = captionbrowse;
    r.etiquetacodigo = QStringLiteral("Codigo");
    r.etiquetanombre = QStringLiteral("Nombre");
    r.codigovalido = nocero;
    r.mensajecodigo = QStringLiteral("Código no válido");
    r.indicenombre = QStringLiteral("nom");
    return r;
}

QList<Referencia> crearmiembros()
{
    // Members are appended in the order of enum Miembro because referencia indexes this list by
    // the enum's value; swapping two appends would give a member another's table and dialogs.
    QList<Referencia> m;

    Referencia nacio = comun([] { return dm1->nacio; }, QStringLiteral("Nacionalidades"),
                             QStringLiteral("Nacionalidades"));
    nacio.usos = {{QStringLiteral("Clientes.DB"), QStringLiteral("Nacionalidad"), QStringLiteral("inquilinos")}};
    nacio.seleccion = [](const engine::Field &f) { selnacio = f.asFloat(); };
    m << nacio;

    Referencia profes = comun([] { return dm1->profes; }, QStringLiteral("Profesiones"),
                              QStringLiteral("Profesiones"));
    profes.usos = {{QStringLiteral("Clientes.DB"), QStringLiteral("Profesion"), QStringLiteral("inquilinos")}};
    profes.seleccion = [](const engine::Field &f) { selprofes = f.asFloat(); };
    m << profes;

    Referencia tinciden = comun([] { return dm1->tinciden; }, QStringLiteral("Tipos de incidencias"),
                                QStringLiteral("Tipos de incidencias"));
    tinciden.etiquetacodigo = QStringLiteral("Código");
    tinciden.etiquetanombre = QStringLiteral("Descripción");
    tinciden.codigovalido = novacio;
    // Incident types: empty-code check with no message and no warning, the code proposed after
    // switching to code order, cancelarango off and esccierra on.
    tinciden.mensajecodigo.clear();
    tinciden.avisocodigo = AvisoCampo::Ninguno;
    tinciden.propuesta = Propuesta::MaximoEnCodigo;
    tinciden.cancelarango = false;
    tinciden.esccierra = true;
    tinciden.usos = {{QStringLiteral("cincidencias.DB"), QStringLiteral("Incidencia"),
                      QStringLiteral("incidencias de inquilinos")}};
    tinciden.seleccion = [](const engine::Field &f) { seltinciden = f.asFloat(); };
    m << tinciden;

    Referencia tipod = comun([] { return dm1->tiposd; }, QStringLiteral("Tipos de documentos"),
                             QStringLiteral("Tipos de documentos"));
    tipod.codigovalido = novacio;
    // Document types alone get no proposed code and alone store the picked code as text, so
    // elegirtipodocumento tests seltipod for emptiness rather than zero.
    tipod.propuesta = Propuesta::Ninguna;
    tipod.usos = {{QStringLiteral("dclientes.DB"), QStringLiteral("Tipo"), QStringLiteral("documentos de inquilinos")},
                  {QStringLiteral("dinmuebles.DB"), QStringLiteral("Tipo"), QStringLiteral("documentos de inmuebles")}};
    tipod.seleccion = [](const engine::Field &f) { seltipod = f.asString(); };
    m << tipod;

    Referencia tipov = comun([] { return dm1->tipov; }, QStringLiteral("Tipos de vivienda"),
                             QStringLiteral("Tipos de viviendas"));
    // Property types search their names through the INOMBRE index instead of comun's nom.
    tipov.indicenombre = QStringLiteral("INOMBRE");
    tipov.usos = {{QStringLiteral("inmuebles.DB"), QStringLiteral("Tipo"), QStringLiteral("inmuebles")}};
    tipov.seleccion = [](const engine::Field &f) { seltipov = f.asFloat(); };
    m << tipov;

    Referencia tipop = comun([] { return dm1->tipop; }, QStringLiteral("Tipos de proveedores"),
                             QStringLiteral("Tipos de proveedores"));
    tipop.usos = {{QStringLiteral("proveedo.DB"), QStringLiteral("Tipop"), QStringLiteral("proveedores")}};
    tipop.seleccion = [](const engine::Field &f) { seltipop = f.asFloat(); };
    m << tipop;

    Referencia tipoc = comun([] { return dm1->tipoc; }, QStringLiteral("Tipos de contacto"),
                             QStringLiteral("Tipos de contacto"));
    tipoc.etiquetacodigo = QStringLiteral("Código");
    tipoc.rotulo = QStringLiteral("Tipos de contactos");
    // Contact types: a code box of 5 characters, the name written in upper case, the only member
    // with a toolbar caption, a refusal shown as AvisoCampo::Error, and digit search on the code.
    tipoc.maxcodigo = 5;
    tipoc.nombremayusculas = true;
    tipoc.mensajecodigo = QStringLiteral("Codigo no válido");
    tipoc.avisocodigo = AvisoCampo::Error;
    tipoc.propuesta = Propuesta::MaximoEnCodigo;
    tipoc.busqueda = BusquedaCodigo::Digitos;
    tipoc.usos = {{QStringLiteral("contactos.DB"), QStringLiteral("Tipoc"), QStringLiteral("contactos")}};
    tipoc.seleccion = [](const engine::Field &f) { seltipocon = f.asFloat(); };
    m << tipoc;

    Referencia congi = comun([] { return dm1->congi; }, QStringLiteral("Conceptos Grupos de gastos"),
                             QStringLiteral("Conceptos Grupos de gastos "));
    congi.etiquetacodigo = QStringLiteral("Código");
    congi.etiquetanombre = QStringLiteral("Descripción");
    // Expense groups keep their text in field Des, not Nombre, so the dialog's name box, the
    // browse's name column and its name search all use Des, labelled Descripción.
    congi.camponombre = QStringLiteral("Des");
    congi.entradanombre = QStringLiteral("Descripción");
    congi.etiquetagrid = QStringLiteral("Descripción");
    // One extra dialog box, bound to field Contable and labelled C.Contable, placed after the name
    // box by TDlgReferencia.
    congi.extras = {{QStringLiteral("Contable"), QStringLiteral("C.Contable")}};
    congi.codigovalido = novacio;
    congi.mensajecodigo.clear();
    congi.avisocodigo = AvisoCampo::Ninguno;
    congi.propuesta = Propuesta::MaximoEnCodigo;
    congi.cancelarango = false;
    congi.navegador = true;
    congi.esccierra = true;
    congi.usos = {{QStringLiteral("FRAPROV.DB"), QStringLiteral("Grupo"), QStringLiteral("facturas de proveedores")}};
    congi.seleccion = [](const engine::Field &f) { selgrupo = f.asFloat(); };
    m << congi;

    return m;
}

} // namespace

const Referencia &referencia(Miembro miembro)
{
    // Built on the first call only, as a function-local static, and kept for the program's life,
    // so the references handed out, such as the one TDlgReferencia keeps, stay valid.
    static const QList<Referencia> miembros = crearmiembros();
    return miembros.at(int(miembro));
}

// TDlgReferencia -----------------------------------------------------------------

TDlgReferencia::TDlgReferencia(Miembro miembro, QWidget *parent)
    : TDlgRegistro(referencia(miembro).tabla(), parent)
    , m_ref(referencia(miembro))
{
    setWindowTitle(m_ref.captiondialogo);
    // maxcodigo is 0 for every member except contact types, which leaves the length to the field.
    DBEdit *codigo = caja(QStringLiteral("Codigo"), false, m_ref.maxcodigo);
    codigo->setObjectName(QStringLiteral("codigo"));
    DBEdit *nombre = caja(m_ref.camponombre, m_ref.nombremayusculas);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setMinimumWidth(nombre->fontMetrics().averageCharWidth() * 42);

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    int fila = 0;
    // Adds a label and its box on the next row and advances fila; the buddy lets the label's
    // shortcut focus the box.
    auto etiqueta = [&](const QString &texto, QWidget *campo) {
        auto *l = new QLabel(texto);
        l->setBuddy(campo);
        grid->addWidget(l, fila, 0);
        grid->addWidget(campo, fila, 1);
        ++fila;
    };
    codigo->setMaximumWidth(codigo->fontMetrics().averageCharWidth() * 10);
    etiqueta(m_ref.etiquetacodigo, codigo);
    etiqueta(m_ref.etiquetanombre, nombre);
    QWidget *anterior = nombre;
    // Extra boxes continue the tab chain from the name box, one after another in declared order.
    for (const auto &[campo, texto] : m_ref.extras) {
        DBEdit *extra = caja(campo);
        etiqueta(texto, extra);
        setTabOrder(anterior, extra);
        anterior = extra;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(fila, 1);
    setTabOrder(codigo, nombre);

    setCajas(codigo, nombre);
    const auto valido = m_ref.codigovalido;
    // The check gets the code box on each run; the function is copied into the lambda together
    // with the box pointer.
    validarcodigo([valido, codigo] { return valido(codigo); }, m_ref.mensajecodigo, m_ref.avisocodigo);
}

TDlgReferencia::~TDlgReferencia() = default;

// TBrwReferencia ------------------------------------------------------------------

namespace {

// Maps a description onto the browse configuration: a code column without title and a name column
// titled etiquetagrid, which only expense groups fill.
TBrwRegistro::Config configuracion(const Referencia &r)
{
    TBrwRegistro::Config c;
    c.tabla = r.tabla();
    c.titulo = r.captionbrowse;
    c.entradas = {QStringLiteral("Código"), r.entradanombre};
    c.indicenombre = r.indicenombre;
    c.camponombre = r.camponombre;
    c.columnas = {GridColumn(QStringLiteral("Codigo"), QString(), 80),
                  GridColumn(r.camponombre, r.etiquetagrid, 320)};
    c.busqueda = r.busqueda;
    c.cancelarango = r.cancelarango;
    c.navegador = r.navegador;
    c.esccierra = r.esccierra;
    c.usos = r.usos;
    c.seleccion = r.seleccion;
    return c;
}

} // namespace

TBrwReferencia::TBrwReferencia(Miembro miembro, QWidget *parent)
    : TBrwRegistro(configuracion(referencia(miembro)), parent)
    , m_miembro(miembro)
{
    const Referencia &r = referencia(miembro);
    // Only contact types set rotulo, so only their browse shows the enlarged bold caption on the
    // option toolbar.
    if (!r.rotulo.isEmpty()) {
        auto *rotulo = new QLabel(QStringLiteral("  ") + r.rotulo);
        rotulo->setObjectName(QStringLiteral("rotulo"));
        QFont f = rotulo->font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        rotulo->setFont(f);
        tbopciones->addWidget(rotulo);
    }
}

TBrwReferencia::~TBrwReferencia() = default;

// MaximoEnCodigo switches to the code order first, Maximo counts in the current order, and Ninguna
// appends a row with the code left for the user to type.
void TBrwReferencia::proponer()
{
    const Referencia &r = referencia(m_miembro);
    if (r.propuesta == Propuesta::MaximoEnCodigo)
        ordencodigo();
    // The next code is read before append, while the table still stands on its existing rows.
    double codigo = 0;
    if (r.propuesta != Propuesta::Ninguna)
        codigo = siguientecodigo(*tablaregistro());
    tablaregistro()->append();
    if (r.propuesta != Propuesta::Ninguna)
        tablaregistro()->fieldByName(QStringLiteral("Codigo")).setAsFloat(codigo);
}

void TBrwReferencia::abrirficha()
{
    // Opens the named dialog subclass of the member; the switch covers all eight members.
    switch (m_miembro) {
    case Miembro::Nacionalidades: abrirdialogo<Tdlgnacio>(); break;
    case Miembro::Profesiones: abrirdialogo<Tdlgprofes>(); break;
    case Miembro::TiposIncidencia: abrirdialogo<Tdlgtinciden>(); break;
    case Miembro::TiposDocumento: abrirdialogo<Tdlgtipod>(); break;
    case Miembro::TiposVivienda: abrirdialogo<Tdlgtipov>(); break;
    case Miembro::TiposProveedor: abrirdialogo<Tdlgtipop>(); break;
    case Miembro::TiposContacto: abrirdialogo<Tdlgtipocon>(); break;
    case Miembro::GruposGastos: abrirdialogo<Tdlgcongi>(); break;
    }
}

/*
 * Builds the tenant record dialog on dm1->cli: a header with code, name and company above a tab
 * widget with general data, documents, incidents and a read-only invoices grid. createGenerales
 * makes the first page, stores the boxes that the constructor and FormCloseQuery use later, and
 * fills m_orden; the constructor then puts code and name in front of that list before chaining the
 * tab order. The documents and incidents pages are created empty and handed to a
 * TDetallesInquilino. On close, FormCloseQuery checks the payment day and sends a record still in
 * insert state through guardarinquilinonuevo. On cancel, once the base close agrees, it has
 * detalles discard what its pages stored.
 */
#include "clidlg1.h"

#include "fpagbrw.h"
#include "detallesinquilino.h"
#include "disposicion.h"
#include "inquilino.h"
#include "referencias.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbcheckbox.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "forms/dbrichedit.h"
#include "forms/dbtext.h"
#include "forms/uiservices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The read-only name beside a lookup field, 24 characters at least.
DBText *nombreancho(engine::Dataset *tabla, const QString &campo)
{
    // Takes the name label from nombrebusqueda and widens it: with an average character width of 7
    // pixels the minimum is 7 × 24 = 168 pixels.
    DBText *t = nombrebusqueda(tabla, campo);
    t->setMinimumWidth(t->fontMetrics().averageCharWidth() * 24);
    return t;
}

} // namespace

Tdlgcli1::Tdlgcli1(QWidget *parent)
    : TDlgRegistro(dm1->cli, parent)
    , pc1(new QTabWidget)
{
    setWindowTitle(QStringLiteral("Inquilinos"));
    codigo = caja(QStringLiteral("Codigo"), false, 5);
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setMaximumWidth(ancho(codigo, 7));
    nombre = caja(QStringLiteral("Nombre"), true);
    nombre->setObjectName(QStringLiteral("nombre"));
    // razonsocial must exist before createGenerales runs, since that page puts it first in
    // m_orden.
    razonsocial = caja(QStringLiteral("Razonsocial"), true);

    auto *cabecera = new QGridLayout;
    fila(cabecera, 0, 0, QStringLiteral("Código"), codigo);
    fila(cabecera, 0, 2, QStringLiteral("Nombre"), nombre);
    fila(cabecera, 1, 2, QStringLiteral("Empresa"), razonsocial);
    cabecera->setColumnStretch(3, 1);

    pc1->setObjectName(QStringLiteral("pc1"));
    // The general page is built first. It creates fpago, diapago, profesion, nacionalidad and
    // their buttons, which the lookups below wire up, and it assigns m_orden, which the
    // constructor then extends.
    pc1->addTab(createGenerales(), QStringLiteral("Datos generales"));
    auto *documentos = new QWidget;
    documentos->setObjectName(QStringLiteral("documentos"));
    pc1->addTab(documentos, QStringLiteral(" Documentos asociados "));
    auto *incidencias = new QWidget;
    incidencias->setObjectName(QStringLiteral("incidencias"));
    pc1->addTab(incidencias, QStringLiteral(" Incidencias "));
    pc1->addTab(createFacturas(), QStringLiteral(" Facturas "));
    // detalles receives the two empty pages; FormCloseQuery later calls its descartar when a
    // cancelled dialog closes.
    detalles = new TDetallesInquilino(documentos, incidencias, this);
    pc1->setCurrentIndex(0);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addLayout(cabecera);
    layout->addWidget(pc1, 1);

    // Prepending nombre and then codigo puts them ahead of the page's list, giving codigo, nombre,
    // razonsocial, cif and so on. Doing this before createGenerales would be lost, because that
    // method replaces m_orden.
    m_orden.prepend(nombre);
    m_orden.prepend(codigo);
    // Chains each widget to the next, so a list of n widgets takes n − 1 setTabOrder calls.
    for (int i = 1; i < m_orden.size(); ++i)
        setTabOrder(m_orden.at(i - 1), m_orden.at(i));
    setCajas(codigo, nombre);
    validarcodigo([this] { return codigonocero(codigo); }, QStringLiteral("Código no válido"),
                  AvisoCampo::Mensaje);
    // Each lookup's selector clears its selection global, opens the matching browse, and reports a
    // choice only if the global is nonzero afterwards. Clearing it first keeps a code left by an
    // earlier browse from counting as a new pick.
    campobusqueda(fpago, dm1->fpago, QStringLiteral("Forma de pago no válida"),
                  [] {
                      selfpago = 0;
                      abrirbrowse<Tbrwfpag>(true);
                      return selfpago != 0;
                  },
                  bfpag);
    // Same pattern for the profession, with selprofes and Tbrwprofes, and below for the
    // nationality with selnacio and Tbrwnacio.
    campobusqueda(profesion, dm1->profes, QStringLiteral("Profesión no válida"),
                  [] {
                      selprofes = 0;
                      abrirbrowse<Tbrwprofes>(true);
                      return selprofes != 0;
                  },
                  bprof);
    campobusqueda(nacionalidad, dm1->nacio, QStringLiteral("Nacionalidad no válida"),
                  [] {
                      selnacio = 0;
                      abrirbrowse<Tbrwnacio>(true);
                      return selnacio != 0;
                  },
                  bnacio);
    resize(900, 720);
}

Tdlgcli1::~Tdlgcli1() = default;

QWidget *Tdlgcli1::createGenerales()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("generales"));

    // Own data.
    DBEdit *cif = caja(QStringLiteral("CIF"), true);
    // Equal minimum and maximum fix the NIF box at the width ancho gives for 12.
    cif->setMaximumWidth(ancho(cif, 12));
    cif->setMinimumWidth(ancho(cif, 12));
    DBEdit *contable = caja(QStringLiteral("CONTABLE"));
    // Twelve digits of an account, whole: digits are wider than the average letter.
    contable->setFixedWidth(contable->fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0'))) + 16);
    // The checkbox is bound straight to the Moroso field instead of being made through caja.
    auto *moroso = new DBCheckBox(QStringLiteral("Moroso"), tabla(), QStringLiteral("Moroso"));
    moroso->setObjectName(QStringLiteral("Moroso"));
    DBEdit *domicilio = caja(QStringLiteral("DOMICILIO"), true);
    DBEdit *poblacion = caja(QStringLiteral("POBLACION"), true);
    DBEdit *cpostal = caja(QStringLiteral("CPOSTAL"), true);
    cpostal->setMaximumWidth(ancho(cpostal, 6));
    DBEdit *provincia = caja(QStringLiteral("PROVINCIA"), true);
    DBEdit *email = caja(QStringLiteral("EMAIL"));
    fpago = caja(QStringLiteral("Fpago"));
    fpago->setMaximumWidth(ancho(fpago, 5));
    bfpag = botonbuscar(QStringLiteral("bfpag"), QStringLiteral("Buscar forma de pago"));
    diapago = caja(QStringLiteral("Diapago"));
    diapago->setMaximumWidth(ancho(diapago, 4));
    // The monthly amount the rent run bills, in the company's total format.
    if (engine::Field *campo = tabla()->findField(QStringLiteral("Acuenta"))) {
        campo->setDisplayFormat(dm1->formatototal);
        campo->setEditFormat(dm1->formatototaledicion);
    }
    DBEdit *acuenta = caja(QStringLiteral("Acuenta"));
    acuenta->setMaximumWidth(ancho(acuenta, 12));

    auto *generales = new QGridLayout;
    fila(generales, 0, 0, QStringLiteral("Nif/Nie/Passporte"), cif);
    fila(generales, 0, 2, QStringLiteral("Cta.Contable"), contable);
    generales->addWidget(moroso, 0, 4);
    fila(generales, 1, 0, QStringLiteral("Dirección"), domicilio, 4);
    fila(generales, 2, 0, QStringLiteral("Población"), poblacion, 4);
    fila(generales, 3, 0, QStringLiteral("C. Postal"), cpostal);
    fila(generales, 3, 2, QStringLiteral("Provincia"), provincia, 2);
    fila(generales, 4, 0, QStringLiteral("E mail"), email, 4);
    // Payment form row: the code box, the search button and the stretching name label, spanning
    // grid columns 1 to 4 beside the label in column 0.
    auto *fp = new QHBoxLayout;
    fp->addWidget(fpago);
    fp->addWidget(bfpag);
    fp->addWidget(nombreancho(tabla(), QStringLiteral("nomfp")), 1);
    generales->addWidget(new QLabel(QStringLiteral("F.Pago")), 5, 0);
    generales->addLayout(fp, 5, 1, 1, 4);
    fila(generales, 6, 0, QStringLiteral("Dia de pago"), diapago);
    fila(generales, 7, 0, QStringLiteral("A cuenta mensual"), acuenta);
    // Column 3 takes the extra width, so the boxes that span it grow with the dialog.
    generales->setColumnStretch(3, 1);

    // Telephones.
    auto *telefonos = new QGroupBox(QStringLiteral(" Teléfonos "));
    auto *gt = new QGridLayout(telefonos);
    DBEdit *tel = caja(QStringLiteral("TELEFONO"), true);
    DBEdit *tel1 = caja(QStringLiteral("TELEFONO1"), true);
    DBEdit *fax = caja(QStringLiteral("FAX"), true);
    fila(gt, 0, 0, QStringLiteral("Tel #1"), tel);
    fila(gt, 1, 0, QStringLiteral("Tel #2"), tel1);
    fila(gt, 2, 0, QStringLiteral("Fax"), fax);
    gt->setRowStretch(3, 1);

    // Bank.
    const DatosBancarios banco = datosbancarios([this](const QString &campo) { return caja(campo); }, 10);

    // Work.
    auto *laboral = new QGroupBox(QStringLiteral(" Laboral "));
    auto *gl = new QGridLayout(laboral);
    DBEdit *empresa = caja(QStringLiteral("Empresa"));
    DBEdit *dire = caja(QStringLiteral("Dire"));
    DBEdit *tele = caja(QStringLiteral("Tele"));
    profesion = caja(QStringLiteral("Profesion"));
    profesion->setMaximumWidth(ancho(profesion, 5));
    bprof = botonbuscar(QStringLiteral("bprof"), QStringLiteral("Buscar profesión inquilino"));
    nacionalidad = caja(QStringLiteral("Nacionalidad"));
    nacionalidad->setMaximumWidth(ancho(nacionalidad, 5));
    bnacio = botonbuscar(QStringLiteral("bnacio"), QStringLiteral("Buscar nacionalidad inquilino"));
    DBEdit *ingresos = caja(QStringLiteral("Ingresos"));
    ingresos->setMaximumWidth(ancho(ingresos, 14));
    DBEdit *referencia = caja(QStringLiteral("Referencia"));
    fila(gl, 0, 0, QStringLiteral("Empresa"), empresa);
    fila(gl, 1, 0, QStringLiteral("Dirección"), dire);
    fila(gl, 2, 0, QStringLiteral("Teléfono"), tele);
    // The profession and nationality rows repeat the payment-form layout inside the work group.
    auto *pr = new QHBoxLayout;
    pr->addWidget(profesion);
    pr->addWidget(bprof);
    pr->addWidget(nombreancho(tabla(), QStringLiteral("nprof")), 1);
    gl->addWidget(new QLabel(QStringLiteral("Profesión")), 3, 0);
    gl->addLayout(pr, 3, 1);
    auto *na = new QHBoxLayout;
    na->addWidget(nacionalidad);
    na->addWidget(bnacio);
    na->addWidget(nombreancho(tabla(), QStringLiteral("nnacio")), 1);
    gl->addWidget(new QLabel(QStringLiteral("Nacionalidad")), 4, 0);
    gl->addLayout(na, 4, 1);
    fila(gl, 5, 0, QStringLiteral("Ingresos"), ingresos);
    fila(gl, 6, 0, QStringLiteral("Referencias"), referencia);

    // Notes (plain text for now; kept in the formatted memo field).
    notas = new DBRichEdit(tabla(), QStringLiteral("NOTAS"));
    notas->setObjectName(QStringLiteral("NOTAS"));
    notas->setMinimumHeight(80);

    // The two upper columns share the width equally, with general data and telephones on the left
    // and bank and work on the right; the notes below take the remaining height.
    auto *arriba = new QHBoxLayout;
    auto *izquierda = new QVBoxLayout;
    izquierda->addLayout(generales);
    izquierda->addWidget(telefonos);
    arriba->addLayout(izquierda, 1);
    auto *derecha = new QVBoxLayout;
    derecha->addWidget(banco.grupo);
    derecha->addWidget(laboral);
    arriba->addLayout(derecha, 1);

    auto *layout = new QVBoxLayout(pagina);
    layout->addLayout(arriba);
    layout->addWidget(notas, 1);

    // Replaces m_orden entirely; the constructor prepends codigo and nombre afterwards. The list
    // ends with notas, so Tab from the last box reaches the notes.
    m_orden = {razonsocial, cif, contable, moroso, domicilio, poblacion, cpostal, provincia,
                        email, fpago, diapago, acuenta, tel, tel1, fax, banco.entidad, banco.oficina,
                        banco.dc, banco.ccc, banco.nb, banco.db, banco.pb, banco.prb, empresa, dire, tele, profesion, nacionalidad, ingresos, referencia,
                        notas};
    return pagina;
}

QWidget *Tdlgcli1::createFacturas()
{
    // Read-only grid over dm1->calb1. Each column names a field, an optional caption when it
    // differs, and a width.
    facturas = new DBGrid;
    facturas->setObjectName(QStringLiteral("facturas"));
    facturas->setDataset(dm1->calb1);
    facturas->setDataReadOnly(true);
    facturas->setColumns({GridColumn(QStringLiteral("Serie"), QString(), 40),
                          GridColumn(QStringLiteral("Albaran"), QStringLiteral("Factura"), 70),
                          GridColumn(QStringLiteral("Fecha"), QString(), 85),
                          GridColumn(QStringLiteral("Base0"), QStringLiteral("Base exenta"), 85),
                          GridColumn(QStringLiteral("Base1"), QStringLiteral("Base"), 85),
                          GridColumn(QStringLiteral("Iva1"), QStringLiteral("Iva"), 45),
                          GridColumn(QStringLiteral("Re1"), QStringLiteral("Irpf"), 45),
                          GridColumn(QStringLiteral("iiva1"), QStringLiteral("Cuota Iva"), 85),
                          GridColumn(QStringLiteral("ire1"), QStringLiteral("Cuota Irpf"), 85),
                          GridColumn(QStringLiteral("total"), QStringLiteral("Total Factura"), 95)});
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginafacturas"));
    auto *layout = new QVBoxLayout(pagina);
    layout->addWidget(facturas);
    return pagina;
}

bool Tdlgcli1::FormCloseQuery()
{
    engine::Table *cli = dm1->cli;
    // Any result other than Accepted is a cancel. The base close decides, and only if it closes
    // does detalles discard what its pages stored.
    if (resultadomodal() != QDialog::Accepted) {
        // A cancelled new tenant takes with it what its pages stored.
        const bool cerrado = TDlgRegistro::FormCloseQuery();
        if (cerrado)
            detalles->descartar();
        return cerrado;
    }
    // The payment day names a day of the month (0: none); the due dates of
    // the receipts move to it.
    try {
        // The box's text is written to the record first, so the check below reads what the user
        // sees.
        diapago->updateRecord();
        const double dia = cli->fieldByName(QStringLiteral("Diapago")).asFloat();
        // Whole days from 0 to 31 pass: 15 and 0 are accepted, 32 and −1 are refused, and 10.5 is
        // refused because trunc gives 10. On refusal the first page is shown, since it holds
        // diapago.
        if (dia < 0 || dia > 31 || dia != std::trunc(dia)) {
            showMessage(QStringLiteral("Día de pago no válido"));
            pc1->setCurrentIndex(0);
            diapago->setFocus(Qt::OtherFocusReason);
            return false;
        }
    } catch (...) {
        Application::showException(std::current_exception());
        diapago->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Existing tenants close through the base class; only a record still in insert state takes the
    // path below.
    if (cli->state() != engine::DatasetState::Insert)
        return TDlgRegistro::FormCloseQuery();
    // guardarinquilinonuevo gets cli, the parameters and a callback that runs cierraficha for this
    // dialog. On failure enfocar runs and the dialog stays open.
    const bool ok = guardarinquilinonuevo(*cli, *dm1->params, [this, cli] { return cierraficha(this, cli); });
    if (!ok)
        enfocar();
    return ok;
}

/*
 * The invoice print window's actions. A read-only grid lists the templates of dm1->plantillas, and
 * each button runs its work through accion, which turns a NuvraError into a message box. Before
 * loading the selected template into an InformeFichero, every action puts cli and vivien on the
 * tenant and property of the current invoice in dm1->alb, and only then sends the report to the
 * printer, the preview or a PDF file. The e-mail action writes the PDF to a newly created file and
 * fills a Tdlgmail with the company's address, the tenant's address and a text naming the invoice
 * number. The templates are released once, by whichever of closing or destruction comes first.
 */
#include "fcliprndlg.h"

#include "maildlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/eleccionplantilla.h"
#include "shell/impresion.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"
#include "printing/previewwindow.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A field of the current row of d as text; the field name is taken as Latin-1.
QString texto(engine::Dataset *d, const char *campo)
{
    return d->fieldByName(QLatin1String(campo)).asString();
}

// A number as plain text (125, not 1.250 or 125,00).
QString numerollano(double numero)
{
    // Whole numbers get no decimals and others get two, in the C locale of QString::number: 125
    // gives "125" and 125.5 gives "125.50".
    return QString::number(numero, 'f', numero == qint64(numero) ? 0 : 2);
}

} // namespace

Tdlgfcliprn::Tdlgfcliprn(QWidget *parent) : TWndDatos(parent)
{
    setObjectName(QStringLiteral("Tdlgfcliprn"));
    setWindowTitle(QStringLiteral("Imprimir Factura"));
    // The window acts only through its own buttons, so there is nothing to accept and the cancel
    // button becomes Cerrar.
    aceptar->hide();
    cancelar->setText(QStringLiteral("Cerrar"));

    grupo = new QGroupBox(QStringLiteral("Seleccione Plantilla"));
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(dm1->plantillas);
    // One column, 320 wide, shows each template's Nombre; whole rows are selected and the grid
    // never edits the templates.
    DBGrid1->setColumns({GridColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 320)});
    DBGrid1->setRowSelect(true);
    DBGrid1->setDataReadOnly(true);
    auto *g = new QVBoxLayout(grupo);
    g->addWidget(DBGrid1);

    // With autoDefault off, a button that has focus does not become the dialog's default button
    // for Enter.
    const auto boton = [](const QString &nombre, const QString &rotulo) {
        auto *b = new QPushButton(rotulo);
        b->setObjectName(nombre);
        b->setAutoDefault(false);
        return b;
    };
    bimprimir = boton(QStringLiteral("bimprimir"), QStringLiteral("Imprimir"));
    mcopias = new QSpinBox;
    mcopias->setObjectName(QStringLiteral("mcopias"));
    // From 1 to 999 copies; only the printing action reads this value.
    mcopias->setRange(1, 999);
    mcopias->setValue(1);
    bprevia = boton(QStringLiteral("bprevia"), QStringLiteral("Vista Previa"));
    bpdf = boton(QStringLiteral("bpdf"), QStringLiteral("Crear Pdf"));
    bemail = boton(QStringLiteral("bemail"), QStringLiteral("Enviar por email"));

    auto *copias = new QHBoxLayout;
    copias->addWidget(new QLabel(QStringLiteral("Copias")));
    copias->addWidget(mcopias);
    auto *botones = new QVBoxLayout;
    botones->addWidget(bimprimir);
    botones->addLayout(copias);
    botones->addSpacing(8);
    botones->addWidget(bprevia);
    botones->addWidget(bpdf);
    botones->addWidget(bemail);
    botones->addStretch();

    auto *fila = new QHBoxLayout(cuerpo());
    fila->addWidget(grupo, 1);
    fila->addLayout(botones);
    resize(560, 320);

    connect(bimprimir, &QPushButton::clicked, this, &Tdlgfcliprn::bimprimirClick);
    connect(bprevia, &QPushButton::clicked, this, &Tdlgfcliprn::bpreviaClick);
    connect(bpdf, &QPushButton::clicked, this, &Tdlgfcliprn::bpdfClick);
    connect(bemail, &QPushButton::clicked, this, &Tdlgfcliprn::bemailClick);
}

Tdlgfcliprn::~Tdlgfcliprn()
{
    // Destruction releases the templates as well; m_restaurado makes this call do nothing when
    // FormCloseQuery already released them.
    restauraplantillas();
}

QString Tdlgfcliprn::ficheropdf(const QString &serie, double numero)
{
    // The series is trimmed and the number written without decimals: series " A " and number 12
    // give carpetaexportar() + "fraA12.pdf".
    return carpetaexportar() + QStringLiteral("fra") + serie.trimmed() + numerollano(numero)
        + QStringLiteral(".pdf");
}

QString Tdlgfcliprn::ficheropdfnuevo(const QString &serie, double numero)
{
    // A mail program reads its attachment after the hand-off, maybe much
    // later: a PDF handed to a mail is never written over. The name is
    // taken by creating the file, so two workstations never share one.
    const QString primero = ficheropdf(serie, numero);
    // chopped(4) drops ".pdf", so that the later names are built as base + "-n.pdf".
    const QString base = primero.chopped(4);
    // Name 1 is the plain name, then "-2", "-3" and so on: when fraA12.pdf exists, fraA12-2.pdf is
    // tried. NewOnly fails on a file that is already there. A failure on a file that does not
    // exist means the folder cannot take the file at all, so it throws instead of trying the next
    // name.
    for (int n = 1; n < 10000; ++n) {
        const QString nombre = n == 1 ? primero : base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf");
        // The QFile closes when it goes out of scope, leaving an empty file that holds the name
        // until the report writes over it.
        QFile f(nombre);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return nombre;
        if (!f.exists())
            throw NuvraError(QStringLiteral("No se puede crear el fichero ") + nombre);
    }
    // Reached only after names 1 to 9999 were all taken.
    throw NuvraError(QStringLiteral("Hay demasiados ficheros de la factura en ") + carpetaexportar());
}

void Tdlgfcliprn::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // A spontaneous show event, such as the window being restored by the system, does not move the
    // tenant or the template list again; only the show that the program causes does.
    if (event->spontaneous())
        return;
    situainquilino();
    situaplantillafactura(*dm1->plantillas, *dm1->params);
    DBGrid1->setFocus();
}

bool Tdlgfcliprn::FormCloseQuery()
{
    // Closing is never refused; the templates are released first.
    restauraplantillas();
    return true;
}

void Tdlgfcliprn::restauraplantillas()
{
    // Runs only once. With no data module left, there is nothing to release.
    if (m_restaurado || !dm1)
        return;
    m_restaurado = true;
    liberaplantillas(*dm1->plantillas);
}

bool Tdlgfcliprn::situainquilino()
{
    // Locates by the invoice's Cliente. The result tells bemailClick whether cli now stands on
    // that tenant.
    return dm1->cli->locate(QStringLiteral("Codigo"), dm1->alb->fieldByName(QStringLiteral("Cliente")).value());
}

void Tdlgfcliprn::situainmueble()
{
    dm1->vivien->locate(QStringLiteral("Codigo"), dm1->alb->fieldByName(QStringLiteral("Inmueble")).value());
}

void Tdlgfcliprn::cargar(InformeFichero &informe)
{
    // With no templates at all, an empty file name is loaded.
    const QString fichero = dm1->plantillas->isEmpty() ? QString() : texto(dm1->plantillas, "Fichero");
    informe.cargar(fichero);
}

void Tdlgfcliprn::accion(const std::function<void()> &hacer)
{
    try {
        hacer();
    } catch (const NuvraError &e) {
        // Only NuvraError is caught here; any other exception leaves the slot.
        uiServices().message(nombreaplicacion(), e.message(), MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
    }
}

void Tdlgfcliprn::bimprimirClick()
{
    accion([this] {
        // The cursors are placed before the template is loaded, so that the report reads this
        // invoice's tenant and property.
        situainquilino();
        situainmueble();
        // The copy count from mcopias goes only to printing; the preview and PDF actions build the
        // report without it.
        InformeFichero informe(DestinoImpresion::Facturas, mcopias->value());
        cargar(informe);
        informe.sacar(SalidaInforme::Impresora, QString(), this);
    });
}

void Tdlgfcliprn::bpreviaClick()
{
    accion([this] {
        situainquilino();
        situainmueble();
        InformeFichero informe(DestinoImpresion::Facturas);
        cargar(informe);
        informe.sacar(SalidaInforme::VistaPrevia, QString(), this);
    });
}

void Tdlgfcliprn::bpdfClick()
{
    accion([this] {
        // The number and series are read before the file dialog, which proposes ficheropdf's name
        // as the default.
        const double numero = dm1->alb->fieldByName(QStringLiteral("Albaran")).asFloat();
        const QString serie = texto(dm1->alb, "Serie");
        const QString pdf = uiServices().saveFileName(QStringLiteral("Crear Pdf"), ficheropdf(serie, numero),
                                                      QStringLiteral("Ficheros PDF (*.pdf)"));
        // An empty answer means the user cancelled the dialog, and nothing is written.
        if (pdf.isEmpty())
            return;
        situainquilino();
        situainmueble();
        InformeFichero informe(DestinoImpresion::Facturas);
        cargar(informe);
        // A name without the extension gets ".pdf" added, in any letter case: "factura" becomes
        // "factura.pdf" and "X.PDF" stays as it is.
        informe.sacar(SalidaInforme::Pdf, pdf.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                                              ? pdf : pdf + QStringLiteral(".pdf"));
    });
}

void Tdlgfcliprn::bemailClick()
{
    accion([this] {
        const double numero = dm1->alb->fieldByName(QStringLiteral("Albaran")).asFloat();
        const QString numerotexto = numerollano(numero);
        // This result is kept so that the recipient stays empty when the tenant is not found,
        // instead of taking the address of whatever client cli stands on.
        const bool inquilino = situainquilino();
        situainmueble();
        InformeFichero informe(DestinoImpresion::Facturas);
        cargar(informe);
        // The file already exists, empty, at this point. If the report fails, the file is removed
        // so that no empty PDF stays behind, and the error is rethrown for accion to show.
        const QString pdf = ficheropdfnuevo(texto(dm1->alb, "Serie"), numero);
        try {
            informe.sacar(SalidaInforme::Pdf, pdf);
        } catch (...) {
            QFile::remove(pdf);
            throw;
        }
        Tdlgmail mail(this);
        // The sender is the company's EMAIL from params, and the body is signed with the company's
        // NOMBRE.
        mail.mde->setText(texto(dm1->params, "EMAIL"));
        mail.mpara->setText(inquilino ? texto(dm1->cli, "EMAIL") : QString());
        mail.masunto->setText(QStringLiteral("N/FACTURA Nº:") + numerotexto);
        mail.mtexto->setPlainText(QStringLiteral("Apreciado Sres:\nEn el fichero adjunto les remitimos nuestra Factura nº ")
                                  + numerotexto + QStringLiteral("\n\nReciban un cordial saludo\n")
                                  + texto(dm1->params, "NOMBRE"));
        // The PDF stays on disk after the mail window closes, which is why each e-mail gets its
        // own new file name.
        mail.mfichero->setText(pdf);
        mail.exec();
    });
}

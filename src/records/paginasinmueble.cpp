/*
 * Builds three pages of the property record. TPaginaGastos lists dm1->frvivien's expense invoices
 * and opens the current one's attached file. TPaginaFacturas lists dm1->calb and previews the
 * current invoice through the invoice template. TPaginaResumen owns a statement table in a
 * temporary folder, starts it empty, fills it for the current property on request and prints
 * whatever it then holds. The resumen page unbinds its grid and navigator in its destructor,
 * before its own table is destroyed.
 */
#include "paginasinmueble.h"

#include "dlgregistro.h"
#include "extracto.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/eleccionplantilla.h"
#include "shell/impresion.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/uiservices.h"
#include "printing/datasetsource.h"

#include <QDir>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A sheet with a magnifier: see the file.
QIcon iconoverarchivo()
{
    // The 20×20 pixmap starts transparent so only the drawing shows; the half-pixel rectangle
    // origin puts the 1-pixel outline on whole pixels.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 15));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 80, 160), 2));
    // The lens sits at the lower right of the sheet, its handle running from 14,14 to 18,18.
    p.drawEllipse(QRectF(8, 8, 7, 7));
    p.drawLine(QPointF(14, 14), QPointF(18, 18));
    return QIcon(pixmap);
}

} // namespace

TPaginaGastos::TPaginaGastos(QWidget *parent)
    : QWidget(parent)
    , bdag(new QToolButton)
    , DBGrid1(new DBGrid)
{
    setObjectName(QStringLiteral("gastos"));
    bdag->setObjectName(QStringLiteral("bdag"));
    bdag->setToolTip(QStringLiteral("Ver archivo"));
    bdag->setIcon(iconoverarchivo());
    bdag->setAutoRaise(true);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid shows the table's current rows, read-only and selected whole.
    DBGrid1->setDataset(dm1->frvivien);
    DBGrid1->setDataReadOnly(true);
    DBGrid1->setRowSelect(true);
    DBGrid1->setColumns({GridColumn(QStringLiteral("Fechafra"), QStringLiteral("Fecha Fra"), 80),
                         GridColumn(QStringLiteral("FACTURA"), QStringLiteral("NºFra"), 90),
                         GridColumn(QStringLiteral("PROVEEDOR"), QStringLiteral("Proveedor"), 65),
                         GridColumn(QStringLiteral("Nompro"), QStringLiteral("Nombre"), 200),
                         GridColumn(QStringLiteral("totalfra"), QStringLiteral("Importe Factura"), 100),
                         GridColumn(QStringLiteral("Referencia"), QStringLiteral("Referencia"), 100),
                         GridColumn(QStringLiteral("Nomgrupo"), QStringLiteral("Grupo gastos"), 140),
                         GridColumn(QStringLiteral("Vto"), QStringLiteral("Vto"), 80),
                         GridColumn(QStringLiteral("Pagada"), QStringLiteral("Pagada"), 50),
                         GridColumn(QStringLiteral("Conta"), QStringLiteral("Conta"), 45)});
    connect(bdag, &QToolButton::clicked, this, &TPaginaGastos::bdagClick);
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(bdag);
    arriba->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addLayout(arriba);
    v->addWidget(DBGrid1, 1);
}

void TPaginaGastos::bdagClick()
{
    // Nothing to show is no error: nothing happens.
    try {
        engine::Table *frvivien = dm1->frvivien;
        if (frvivien->isEmpty())
            return;
        // The attached path is trimmed; an empty one does nothing.
        const QString ruta = frvivien->fieldByName(QStringLiteral("Dasociado")).asString().trimmed();
        if (ruta.isEmpty())
            return;
        // QFileInfo resolves a relative path against the current working directory before the
        // desktop opens it.
        uiServices().shellOpen(QFileInfo(ruta).absoluteFilePath());
    } catch (...) {
    }
}

TPaginaFacturas::TPaginaFacturas(QWidget *parent)
    : QWidget(parent)
    , DBGrid3(new DBGrid)
    , navegador(new DBNavigator)
    , vprevia(new QPushButton(QStringLiteral("Vista previa factura")))
{
    setObjectName(QStringLiteral("facturas"));
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->setDataset(dm1->calb);
    DBGrid3->setDataReadOnly(true);
    DBGrid3->setRowSelect(true);
    DBGrid3->setColumns({GridColumn(QStringLiteral("Serie"), QStringLiteral("Serie"), 36),
                         GridColumn(QStringLiteral("Albaran"), QStringLiteral("Factura"), 55),
                         GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 82),
                         GridColumn(QStringLiteral("Cliente"), QStringLiteral("Cliente"), 55),
                         GridColumn(QStringLiteral("Base0"), QStringLiteral("Base exenta"), 80),
                         GridColumn(QStringLiteral("Base1"), QStringLiteral("Base"), 80),
                         GridColumn(QStringLiteral("Iva1"), QStringLiteral("Iva"), 34),
                         GridColumn(QStringLiteral("Re1"), QStringLiteral("Irpf"), 45),
                         GridColumn(QStringLiteral("iiva1"), QStringLiteral("Cuota Iva"), 75),
                         GridColumn(QStringLiteral("ire1"), QStringLiteral("Cuota Irpf"), 75),
                         GridColumn(QStringLiteral("total"), QStringLiteral("Total Factura"), 95)});
    navegador->setObjectName(QStringLiteral("navegador"));
    navegador->setDataset(dm1->calb);
    vprevia->setObjectName(QStringLiteral("vprevia"));
    // Without autoDefault, Enter in the record's dialog does not press this button.
    vprevia->setAutoDefault(false);
    connect(vprevia, &QPushButton::clicked, this, &TPaginaFacturas::vpreviaClick);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(navegador);
    abajo->addStretch();
    abajo->addWidget(vprevia);
    auto *v = new QVBoxLayout(this);
    v->addWidget(DBGrid3, 1);
    v->addLayout(abajo);
}

void TPaginaFacturas::vpreviaClick()
{
    engine::Table *calb = dm1->calb;
    engine::Table *alb = dm1->alb;
    engine::Table *plantillas = dm1->plantillas;
    try {
        if (calb->isEmpty())
            return;
        // The template is chosen by params; an empty template table gives an empty file name,
        // which is passed to cargar as it is.
        situaplantillafactura(*plantillas, *dm1->params);
        const QString fichero =
            plantillas->isEmpty() ? QString() : plantillas->fieldByName(QStringLiteral("Fichero")).asString();
        // The template table is released as soon as the file name is read.
        liberaplantillas(*plantillas);
        // The invoices window may hold the headers and tenants on another
        // series or range: both are found by key and given back afterwards.
        const QVariantList clave{calb->fieldByName(QStringLiteral("Serie")).value(),
                                 calb->fieldByName(QStringLiteral("Albaran")).value()};
        FilaParaInforme factura(*alb, clave);
        // An invoice whose header is not found is silently not shown.
        if (!factura.encontrado())
            return;
        // The tenant row is found by the header's Cliente and held, like the header, until the
        // preview ends.
        FilaParaInforme inquilino(*dm1->cli, {alb->fieldByName(QStringLiteral("Cliente")).value()});
        InformeFichero informe(DestinoImpresion::Facturas);
        informe.cargar(fichero);
        // The preview is parented to this page.
        informe.sacar(SalidaInforme::VistaPrevia, QString(), this);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

TPaginaResumen::TPaginaResumen(QWidget *parent)
    : QWidget(parent)
    , DBGrid4(new DBGrid)
    , navegador(new DBNavigator)
    , vpextracto(new QPushButton(QStringLiteral(" Preparar extracto")))
    , vimprimir(new QPushButton(QStringLiteral("Imprimir")))
{
    setObjectName(QStringLiteral("resumen"));
    // The user's own temporary folder: no other user or company shares it.
    const QString carpeta =
        carpetatemporal.isEmpty() ? QDir::temp().filePath(QStringLiteral("tmp_nuvrarents")) : carpetatemporal;
    m_tabla = abrirtablaextracto(carpeta);
    // An empty statement is written, so the grid starts with no rows until "Preparar extracto".
    escribirextracto(*m_tabla, {});
    // The print source reads the same table the grid shows.
    m_fuente = std::make_unique<DatasetSource>(m_tabla.get());

    DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
    DBGrid4->setDataset(m_tabla.get());
    DBGrid4->setDataReadOnly(true);
    DBGrid4->setRowSelect(true);
    DBGrid4->setColumns({GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85),
                         GridColumn(QStringLiteral("Concepto"), QStringLiteral("Concepto"), 200),
                         GridColumn(QStringLiteral("Concepto1"), QStringLiteral("Concepto1"), 55),
                         GridColumn(QStringLiteral("Debe"), QStringLiteral("Debe"), 90),
                         GridColumn(QStringLiteral("Haber"), QStringLiteral("Haber"), 90),
                         GridColumn(QStringLiteral("Saldo"), QStringLiteral("Saldo"), 90)});
    navegador->setObjectName(QStringLiteral("navegadorresumen"));
    navegador->setDataset(m_tabla.get());
    // Bookmark buttons let the user mark a row and return to it.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last | DBNavigator::SetBookmark | DBNavigator::GotoBookmark);
    vpextracto->setObjectName(QStringLiteral("vpextracto"));
    vimprimir->setObjectName(QStringLiteral("vimprimir"));
    for (QPushButton *b : {vpextracto, vimprimir})
        b->setAutoDefault(false);
    connect(vpextracto, &QPushButton::clicked, this, &TPaginaResumen::vpextractoClick);
    connect(vimprimir, &QPushButton::clicked, this, &TPaginaResumen::vimprimirClick);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(navegador);
    abajo->addStretch();
    abajo->addWidget(vpextracto);
    abajo->addWidget(vimprimir);
    auto *v = new QVBoxLayout(this);
    v->addWidget(DBGrid4, 1);
    v->addLayout(abajo);
}

TPaginaResumen::~TPaginaResumen()
{
    // m_tabla and m_fuente are destroyed before the child widgets, so the grid and navigator are
    // unbound first to avoid using a destroyed table.
    DBGrid4->setDataset(nullptr);
    navegador->setDataset(nullptr);
}

void TPaginaResumen::vpextractoClick()
{
    // Returns without computing when codigolibre refuses.
    if (!codigolibre(this))
        return;
    try {
        engine::Table *vivien = dm1->vivien;
        const double codigo = vivien->fieldByName(QStringLiteral("Codigo")).asFloat();
        // The table's rows are replaced by the statement computed for the current property's code.
        escribirextracto(*m_tabla, calcularextracto(codigo));
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void TPaginaResumen::vimprimirClick()
{
    // As the statement always printed: a failure shows nothing.
    try {
        // The report definition is written to the report folder before being loaded; it prints the
        // table as it is now, empty if no statement was prepared.
        escribeinformeextracto(carpetareport());
        InformeFichero informe(DestinoImpresion::Listados);
        // The report's data source named "extracto" is the page's DatasetSource over m_tabla.
        informe.setDataSource(QStringLiteral("extracto"), m_fuente.get());
        informe.cargar(ficheroinformeextracto);
        informe.sacar(SalidaInforme::VistaPrevia, QString(), this);
    } catch (...) {
    }
}

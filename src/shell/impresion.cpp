/*
 * Turns the machine's print settings into printer settings for each destination and routes report
 * output. CatalogoInformes wraps each named dataset of dm1 as a report source. InformeFichero
 * loads report files over such a catalogue and sets printer and paper in its after-load hook, and
 * sacarinforme does the same for reports built in code. FilaParaInforme saves a shared table's
 * index, range and row, and puts them back when it is destroyed.
 */
#include "impresion.h"

#include "arranque.h"
#include "datos.h"

#include "common/ajustes.h"
#include "engine/table.h"
#include "printing/datasetsource.h"
#include "printing/previewwindow.h"

PrintSettings ajustesimpresora(DestinoImpresion destino, int copias)
{
    const AjustesImpresion &a = ajustesimpresion();
    PrintSettings s;
    // Copies below 1, such as 0 or -3, become 1.
    s.copies = qMax(1, copias);
    switch (destino) {
    case DestinoImpresion::Facturas:
    case DestinoImpresion::Recibos:
        s.printerName = a.impresorafacturas;
        s.useTray = a.usarbandejas;
        // Without trays the tray keeps PrintSettings' default; receipts share the invoice printer
        // but take their own tray.
        if (a.usarbandejas)
            s.tray = destino == DestinoImpresion::Facturas ? a.bandejafacturas : a.bandejarecibos;
        break;
    case DestinoImpresion::Listados:
        s.printerName = a.impresoralistados;
        break;
    }
    return s;
}

void aplicapapellistados(PageSetup &page)
{
    const AjustesImpresion &a = ajustesimpresion();
    applyListingPaper(page, a.papellistados, a.anchopapel, a.altopapel);
}

void ajustaimpresion(Report &report, PrintSettings &settings, DestinoImpresion destino, int copias)
{
    settings = ajustesimpresora(destino, copias);
    // Invoices and receipts keep the page their file or code set; only listings get the listing
    // paper.
    if (destino == DestinoImpresion::Listados) {
        aplicapapellistados(report.page);
        // A listing laid out for a wider paper keeps every column.
        fitItemsToPageWidth(report);
    }
}

// ---------------------------------------------------------------------------
// One row of a shared table for a report run

FilaParaInforme::FilaParaInforme(engine::Table &tabla, const QVariantList &clave)
    : m_tabla(tabla)
    , m_indice(tabla.indexName())
    , m_camposindice(tabla.indexFieldNames())
    , m_rango(tabla.hasRange())
    , m_desde(tabla.rangeStart())
    , m_hasta(tabla.rangeEnd())
    , m_fila(tabla.bookmark().id)
{
    // An empty index name together with empty index fields means the table is on its primary
    // index.
    const bool primario = m_indice.isEmpty() && m_camposindice.isEmpty();
    // On the primary index with no range, findKey works as is and m_cambiado stays false, so
    // nothing is restored later.
    if (primario && !m_rango) {
        m_encontrado = tabla.findKey(clave);
        return;
    }
    // Set before any change, so restaura also undoes a partly made change when cancelRange or
    // setIndexName throws.
    m_cambiado = true;
    try {
        if (m_rango)
            tabla.cancelRange();
        if (!primario)
            tabla.setIndexName(QString());
        m_encontrado = tabla.findKey(clave);
    } catch (...) {
        restaura();
        throw;
    }
    // A missing key puts the table back at once; a found one keeps the row until the destructor
    // runs.
    if (!m_encontrado)
        restaura();
}

FilaParaInforme::~FilaParaInforme()
{
    try {
        restaura();
    } catch (...) {
        // The table keeps the row of the report; nothing is lost.
    }
}

void FilaParaInforme::restaura()
{
    if (!m_cambiado)
        return;
    // Cleared first, so a second call (from the destructor after a failed search) does nothing.
    m_cambiado = false;
    if (!m_camposindice.isEmpty())
        m_tabla.setIndexFieldNames(m_camposindice);
    else if (!m_indice.isEmpty())
        m_tabla.setIndexName(m_indice);
    if (m_rango)
        m_tabla.setRange(m_desde, m_hasta);
    const engine::Bookmark fila{m_fila};
    // Bookmark 0 means no row was current; an invalid bookmark leaves the table where the restored
    // index and range put it.
    if (m_fila != 0 && m_tabla.bookmarkValid(fila))
        m_tabla.gotoBookmark(fila);
}

// ---------------------------------------------------------------------------
// Catalogue

CatalogoInformes::CatalogoInformes()
{
    // Without dm1 the catalogue has no sources and no query runner.
    if (!dm1)
        return;
    for (engine::Dataset *d : dm1->datasets()) {
        // Unnamed datasets are left out, which keeps m_nombres and m_fuentes aligned index by
        // index.
        if (d->name().isEmpty())
            continue;
        m_nombres << d->name();
        m_fuentes.push_back(std::make_unique<DatasetSource>(d));
    }
    m_consultas = std::make_unique<EngineReportQueries>(aliasempresa);
}

CatalogoInformes::~CatalogoInformes() = default;

ReportDataSource *CatalogoInformes::fuente(const QString &nombre) const
{
    for (int i = 0; i < m_nombres.size(); ++i)
        if (m_nombres.at(i).compare(nombre, Qt::CaseInsensitive) == 0)
            return m_fuentes[size_t(i)].get();
    return nullptr;
}

void CatalogoInformes::conectar(ReportFileRunner &runner) const
{
    for (int i = 0; i < m_nombres.size(); ++i)
        runner.setDataSource(m_nombres.at(i), m_fuentes[size_t(i)].get());
    if (m_consultas)
        runner.setQueryRunner(m_consultas.get());
}

void CatalogoInformes::conectar(Report &report) const
{
    for (int i = 0; i < m_nombres.size(); ++i)
        report.setDataSource(m_nombres.at(i), m_fuentes[size_t(i)].get());
}

// ---------------------------------------------------------------------------
// Report files

bool esnombreinforme(const QString &fichero)
{
    const QString f = fichero.trimmed();
    // For example, "factura.rep" passes, while "sub/a.rep" and ".." fail; surrounding spaces are
    // trimmed first.
    return !f.isEmpty() && !f.contains(QLatin1Char('/')) && !f.contains(QLatin1Char('\\'))
        && f != QLatin1String(".") && f != QLatin1String("..");
}

InformeFichero::InformeFichero(DestinoImpresion destino, int copias)
    : ReportFileRunner(carpetareport()), m_destino(destino), m_copias(copias)
{
    // m_catalogo is a member, so it is built before this body runs and lives as long as the runner
    // that uses its sources.
    m_catalogo.conectar(*this);
    // The hook reads m_destino and m_copias when a file loads, so a setCopias call before cargar
    // changes the copies.
    afterLoad = [this](Report &report, PrintSettings &settings) {
        ajustaimpresion(report, settings, m_destino, m_copias);
    };
}

void InformeFichero::cargar(const QString &fichero)
{
    if (!esnombreinforme(fichero))
        throw ReportError(QStringLiteral("No existe el informe \"%1\"").arg(fichero));
    load(fichero.trimmed());
}

PreviewWindow *InformeFichero::sacar(SalidaInforme salida, const QString &pdf, QWidget *parent)
{
    // SegunAjustes becomes preview or printer according to the print settings at the moment of the
    // call.
    if (salida == SalidaInforme::SegunAjustes)
        salida = ajustesimpresion().previsualizar ? SalidaInforme::VistaPrevia : SalidaInforme::Impresora;
    switch (salida) {
    case SalidaInforme::VistaPrevia:
        return preview(parent);
    case SalidaInforme::Impresora:
        print(parent);
        return nullptr;
    case SalidaInforme::Pdf:
        exportPdf(pdf);
        return nullptr;
    case SalidaInforme::SegunAjustes:
        break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reports built in code

void sacarinforme(Report &report, DestinoImpresion destino, SalidaInforme salida, const QString &pdf,
                  QWidget *parent, int copias)
{
    PrintSettings settings;
    // Settings are taken first, so a listing already has the listing paper before it is previewed,
    // printed or written to PDF.
    ajustaimpresion(report, settings, destino, copias);
    if (salida == SalidaInforme::SegunAjustes)
        salida = ajustesimpresion().previsualizar ? SalidaInforme::VistaPrevia : SalidaInforme::Impresora;
    switch (salida) {
    case SalidaInforme::VistaPrevia:
        PreviewWindow::previewModal(report, settings, parent);
        break;
    case SalidaInforme::Impresora:
        printReport(report, settings, parent);
        break;
    case SalidaInforme::Pdf:
        exportarpdf(report, pdf);
        break;
    case SalidaInforme::SegunAjustes:
        break;
    }
}

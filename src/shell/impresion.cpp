#include "impresion.h"

#include "arranque.h"
#include "datos.h"

#include "common/ajustes.h"
#include "printing/datasetsource.h"
#include "printing/previewwindow.h"

PrintSettings ajustesimpresora(DestinoImpresion destino, int copias)
{
    const AjustesImpresion &a = ajustesimpresion();
    PrintSettings s;
    s.copies = qMax(1, copias);
    switch (destino) {
    case DestinoImpresion::Facturas:
    case DestinoImpresion::Recibos:
        s.printerName = a.impresorafacturas;
        s.useTray = a.usarbandejas;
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
    if (destino == DestinoImpresion::Listados)
        aplicapapellistados(report.page);
}

// ---------------------------------------------------------------------------
// Catalogue

CatalogoInformes::CatalogoInformes()
{
    if (!dm1)
        return;
    for (engine::Dataset *d : dm1->datasets()) {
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
    return !f.isEmpty() && !f.contains(QLatin1Char('/')) && !f.contains(QLatin1Char('\\'))
        && f != QLatin1String(".") && f != QLatin1String("..");
}

InformeFichero::InformeFichero(DestinoImpresion destino, int copias)
    : ReportFileRunner(carpetareport()), m_destino(destino), m_copias(copias)
{
    m_catalogo.conectar(*this);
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

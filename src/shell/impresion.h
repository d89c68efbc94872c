// Printing of the letting program: the datasets of the company data module
// handed to report files by the names the files use, the machine's print
// settings turned into the report engine's printer settings, and the one
// routine through which every report is previewed, printed or written to a
// PDF file.
#pragma once

#include "printing/report.h"
#include "printing/reportfilerunner.h"
#include "printing/reportoutput.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DatasetSource;
class EngineReportQueries;
class QWidget;

namespace engine {
class Table;
}

// What a report prints: invoices and receipts go to the invoice printer
// (with its tray when trays are used); listings to the listing printer on
// the listing paper.
enum class DestinoImpresion { Facturas, Recibos, Listados };

// How a report goes out. SegunAjustes previews when the print settings ask
// for a preview (`previsualizar`) and prints otherwise.
enum class SalidaInforme { SegunAjustes, VistaPrevia, Impresora, Pdf };

// The printer settings of a destination from the program's print settings
// (ajustesimpresion()): printer name, copies and, for invoices and receipts
// with trays in use, the tray.
PrintSettings ajustesimpresora(DestinoImpresion destino, int copias = 1);

// The listing paper of the print settings on a page (A4, Letter or the
// custom width and height).
void aplicapapellistados(PageSetup &page);

// Sets a loaded report up for its destination, as the after-load hook of a
// report file does: printer, tray and copies; listings also take the
// listing paper.
void ajustaimpresion(Report &report, PrintSettings &settings, DestinoImpresion destino,
                     int copias = 1);

// The datasets of the company data module (dm1) as report sources, each by
// its dataset name ("alb", "lalb", "cli", "vivien", "params", ...), and the
// company folder for the queries of report files. A report moves the
// datasets' own cursors, as any other user of them does. Built over the dm1
// of the moment; build a new one after a change of company.
class CatalogoInformes {
public:
    CatalogoInformes();
    ~CatalogoInformes();
    CatalogoInformes(const CatalogoInformes &) = delete;
    CatalogoInformes &operator=(const CatalogoInformes &) = delete;

    // Names of the sources, in the data module's order.
    QStringList nombres() const { return m_nombres; }
    // The source of a name (case-insensitive); nullptr when unknown.
    ReportDataSource *fuente(const QString &nombre) const;

    // Hands every source and the company's query runner to a runner of
    // report files, or every source to a report built in code.
    void conectar(ReportFileRunner &runner) const;
    void conectar(Report &report) const;

private:
    QStringList m_nombres;
    std::vector<std::unique_ptr<DatasetSource>> m_fuentes;
    std::unique_ptr<EngineReportQueries> m_consultas;
};

// Puts a shared table of the data module on one row, found on its primary
// index by key whatever index or range another window has set on it, for as
// long as the object lives (a report run over that row), and then gives the
// table back its index, range and record. Without a row of that key the
// table is left as it was and encontrado() is false. Raises EngineError when
// the table is being edited.
class FilaParaInforme {
public:
    FilaParaInforme(engine::Table &tabla, const QVariantList &clave);
    ~FilaParaInforme();
    FilaParaInforme(const FilaParaInforme &) = delete;
    FilaParaInforme &operator=(const FilaParaInforme &) = delete;

    bool encontrado() const { return m_encontrado; }

private:
    void restaura();

    engine::Table &m_tabla;
    QString m_indice;
    QString m_camposindice;
    bool m_rango = false;
    QVariantList m_desde;
    QVariantList m_hasta;
    qint64 m_fila = 0;
    bool m_cambiado = false;
    bool m_encontrado = false;
};

// A runner of the report files of the report folder over the catalogue,
// whose after-load hook sets printer, tray, copies (and the listing paper)
// for its destination. Only bare file names of the report folder are
// loaded: a name with a folder part is refused as a missing report.
class InformeFichero : public ReportFileRunner {
public:
    explicit InformeFichero(DestinoImpresion destino, int copias = 1);

    void setCopias(int copias) { m_copias = copias; }
    int copias() const { return m_copias; }
    DestinoImpresion destino() const { return m_destino; }

    // Loads a report file of the report folder by bare name (see above).
    // Raises ReportError.
    void cargar(const QString &fichero);

    // Sends the loaded report out: a preview is a non-modal, maximised
    // window (returned), the printer gets the hook's settings, Pdf writes
    // pdf. Raises ReportError.
    PreviewWindow *sacar(SalidaInforme salida, const QString &pdf = QString(),
                         QWidget *parent = nullptr);

private:
    CatalogoInformes m_catalogo;
    DestinoImpresion m_destino;
    int m_copias = 1;
};

// Sends a report built in code out for a destination: the preview is modal
// (it returns when the user closes it; the user prints from it with the
// destination's settings), the printer gets those settings, Pdf writes pdf.
// Listings take the listing paper first. Raises ReportError.
void sacarinforme(Report &report, DestinoImpresion destino,
                  SalidaInforme salida = SalidaInforme::SegunAjustes, const QString &pdf = QString(),
                  QWidget *parent = nullptr, int copias = 1);

// A file name that names a report of the report folder: a bare file name
// with no folder part, no "..", and not empty. Template and report names
// read from tables pass this before they are opened.
bool esnombreinforme(const QString &fichero);

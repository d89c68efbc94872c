// The frame of the range-report dialogs: code ranges of tenants, suppliers,
// properties or expense groups with their pickers and checks, a date range,
// the toolbar with "Salir" and "Imprimir informe", and the print run (wait
// window, the dialog's own query with bound parameters, "No hay
// información" or the report's modal preview).
#pragma once

#include "printing/datasource.h"
#include "printing/report.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine { class Field; class Query; class QueryCursor; }

class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// The caption down the left side of the report dialogs ("Informe").
QWidget *rotulovertical(const QString &texto);
// The toolbar of the report dialogs: "Salir", which closes dialogo, and
// "Imprimir informe", which the caller connects.
QToolBar *barrainforme(QDialog *dialogo, QToolButton *&bsalir, QToolButton *&bimprimir);
// Lays a report dialog out: the caption "Informe" down the left side and, on
// the right, the toolbar above the panel.
void colocarinforme(QDialog *dialogo, QToolBar *barra, QLayout *panel);
// Checks a date typed in a report dialog: an empty field passes when
// vaciovale; otherwise an empty field gets "Falta la fecha" and a text that
// names no date "'<text>' no es una fecha válida", with the focus back on the
// field, and false.
bool compruebafecha(QLineEdit *campo, bool vaciovale);

// One term of the order of a report's rows: the expression that sorts
// them, as the conditions on the rows after a row name it, and the result
// column that holds its value.
struct TerminoOrden {
    QString expresion;
    QString columna;
};

// The condition on the rows that come after a row in the order orden, on
// its term termino (0-based): the terms before it equal to the row's
// (bound as :last1, :last2...) and that term greater (not null when the
// row's is null). IS compares the equal terms, so that a null one is equal
// to a null one, as the order has them together (first).
QString condicionsiguientes(const QList<TerminoOrden> &orden, int termino, bool nulo);

// A condition added to a query's own: " and (ademas) ", or " " for none.
QString yademas(const QString &ademas);
// What goes before the columns of a query's own range conditions when
// ademas is added to it (a part's query): a unary '+', so that they only
// filter and the key's terms alone choose the index, the one whose order
// the rows follow (with no statistics, SQLite would rather seek a column's
// range of two bounds than the key's equal terms, and sort); nothing in the
// report's own query.
QString filtroparte(const QString &ademas);

// Has cursor read its rows after the report's first page in parts of their
// own (see engine::QueryCursor::readOnInParts): orden is the order of its
// rows, a key unique over them; consulta(ademas) the cursor's query with
// the condition ademas added to its own, its text ending in its ORDER BY.
void leerporpartes(engine::QueryCursor &cursor, const QList<TerminoOrden> &orden,
                   const std::function<QString(const QString &ademas)> &consulta);

// The folder where a report keeps the rows it has read: the program's
// temporary folder, or the system's when it has none.
QString carpetafilas();

// The rows of a range dialog's query as its report reads them: read forward
// from the query straight into the report, one row at a time, so a report
// of any number of invoices takes the memory of one. Only the fields the
// dialog names are read, and the ones it works out from a row are worked
// out as the report reaches it. The rows read are kept in a temporary
// file as well, so that once the report's first page is out the rest can
// be read there.
//
// The query holds the company's file only for its first rows: as the
// source is made, before any window or report is laid out, they are read
// into that file for a part's time and the file let go of, noting the key
// of the last row read (the rows are in the order of a key unique over
// them, the driving table's rowid last). The rest are read a part at a
// time between the user's events in a preview, each part a short read of
// its own over the rows whose key comes after the last one read (see
// leerporpartes), so that other workstations' writes go in between the
// parts. The rows are
// those of one moment of the company all the same: a part that finds that
// a table the query reads has changed since the first row was read (a row
// may have moved in the order, come or gone) reads the rows again from the
// first instead, in parts as at first, and the source says so
// (startedOver()), so that the report is laid out again over them. Should
// the tables change again while the rows are read again, twice, the parts
// go on as they find the rows, and the report, laid out again from its
// first page, says that its data did not stand still (inestable()).
class FilasConsulta : public ReportDataSource {
public:
    using Calculo = std::function<void(QVariantMap &fila)>;
    // calculados: the fields calcula fills in from a row's query fields.
    FilasConsulta(std::unique_ptr<engine::QueryCursor> consulta, const QStringList &campos,
                  const QStringList &calculados, Calculo calcula);
    ~FilasConsulta() override;
    // The most rows the query's first part reads ahead, as the source is
    // made; the time a part may hold the company cuts it shorter first.
    static inline int filasparte = 5000;

    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    QStringList fieldNames() const override { return m_campos; }
    QVariant value(const QString &field) const override;
    void beginRun() override;
    bool endRun() override;
    // Up to rows more of the rest of the rows into a temporary file; the
    // query lets go of the company once the last is there.
    bool drain(int rows) override;
    bool startedOver() override;
    // A figure the query reads with its rows (engine::QueryCursor::addFigure).
    QVariant cifra(const QString &nombre) const;
    // The rows are not those of one state: the data did not stand still
    // while they were read (engine::QueryCursor::unsettled).
    bool inestable() const;
    // The number of rows: reads them all once (and stands on the first row
    // again), so only for small results.
    int rowCount();

private:
    // Runs the query again up to the row the source stands on, when a run
    // ended away from it.
    void alcanzar() const;
    void calcular() const;
    // The query read its rows again and stands on the first.
    void empezada();

    std::unique_ptr<engine::QueryCursor> m_consulta;
    QStringList m_campos;
    // Name (as the dialog spells it and in lower case) -> the query's
    // column; -> its place among the calculated.
    QHash<QString, int> m_columnas;
    QHash<QString, int> m_calculados;
    QStringList m_nombrescalculados;   // lower case, in their places
    QStringList m_columnasconsulta;    // the query's column names, lower case
    Calculo m_calcula;
    bool m_vacio = true;
    int m_fila = 0;                    // the current row (0-based)
    int m_guardada = 0;                // where beginRun() found the source
    mutable bool m_empezo = false;     // read again from the first, not yet told
    mutable bool m_rebobinar = false;  // the cursor is not on m_fila
    mutable int m_filacalculada = -1;  // the row m_valores belong to
    mutable std::vector<QVariant> m_valores;   // the calculated fields of that row
    // The query's values of the current row read so far: a report reads a
    // field several times a row (item, group, sum).
    mutable std::vector<QVariant> m_leidos;
    mutable std::vector<int> m_leidosen;       // the row each was read on (-1: none)
};

class TDlgRango : public QDialog {
    Q_OBJECT
public:
    enum class Entidad { Inquilino, Proveedor, Inmueble, Grupo };

    // One code range: two code fields with their pickers and name labels.
    struct Rango {
        Entidad entidad = Entidad::Inquilino;
        bool validado = true;       // checked when left
        QLineEdit *desde = nullptr;
        QLineEdit *hasta = nullptr;
        QToolButton *bdesde = nullptr;
        QToolButton *bhasta = nullptr;
        QLabel *ndesde = nullptr;
        QLabel *nhasta = nullptr;
    };

    explicit TDlgRango(const QString &caption, QWidget *parent = nullptr);
    ~TDlgRango() override;

    QLineEdit *desdefecha = nullptr;
    QLineEdit *hastafecha = nullptr;
    QToolButton *bsalir = nullptr;
    QToolButton *bimprimir = nullptr;

    // The entity's message for a code no row holds ("Cliente inexistente").
    static QString mensajeentidad(Entidad entidad);

    // "Imprimir informe": checks the dates (a text that names no date is
    // refused, an empty one is not) and the code fields (a text that is not
    // a number gets the entity's message); nothing runs after a refusal.
    // Then, behind the
    // wait window, runs the query; no rows: "No hay información"; rows: the
    // report's modal preview. False when nothing was shown.
    bool imprimirClick();

    // The query run and its rows as the report reads them (tests and the
    // preview). False (after the message) when a date or a code is refused.
    bool consultar();
    FilasConsulta *datos() const { return m_datos.get(); }
    // How many rows make a range wide (see columnarango): their sort would
    // delay the first page noticeably. 0 counts no range and leaves every
    // column as it stands (SQLite alone chooses the plan).
    static inline int umbralrango = 20000;
    // Rows without a property that the last consultar() left out because
    // the property range does not cover every property.
    int sininmueblefuera() const;
    // The report over the rows of the last consultar(); its page header
    // says when rows without a property were left out, and when the data
    // did not stand still while the rows were read.
    Report informe();

protected:
    // Adds a code range; the code fields are named nombredesde/nombrehasta
    // ("mcli1"/"mcli2") and labelled rotulodesde / rotulohasta.
    Rango &anadirrango(Entidad entidad, bool validado, const QString &nombredesde,
                       const QString &nombrehasta, const QString &rotulodesde,
                       const QString &rotulohasta);
    // Adds a widget below the ranges (series, flags).
    void anadircontrol(QWidget *w);
    // The dialog's query: SQL text and its parameters (bound, never spliced).
    // ademas: a condition its rows must meet as well (the rows after a
    // row, when the report reads on in parts), added to its own; none when
    // empty. The text ends in its ORDER BY, whose terms are those of orden().
    virtual QString sql(const QString &ademas = QString()) const = 0;
    virtual QVariantMap parametros() const = 0;
    // The order of the query's rows, a key unique over them: the terms of
    // its ORDER BY, the driving table's rowid last, each as the conditions
    // on the rows after a row should name it (with the unary '+' where the
    // query keeps an index out of its plan, see columnarango) and the
    // result column that holds it.
    virtual QList<TerminoOrden> orden() const = 0;
    // The report itself.
    virtual Report construyeinforme() = 0;
    // The note for rows without a property left out ("%1": how many).
    virtual QString avisosininmueble() const
    {
        return QStringLiteral("Facturas sin inmueble no incluidas: %1");
    }
    // The condition of the property range on a column, its bounds the
    // parameters desde and hasta: the codes of the range and, when the range
    // covers every property, the rows without one (no code or 0) as well.
    QString condicioninmueble(const QString &columna, const QString &desde, const QString &hasta) const;
    // A range condition's column as the query should name it: as it stands
    // when the rows of tabla between desde and hasta are few, so that its
    // index finds them and their sort is short; with a unary '+' when they
    // are many (a wide range), so that the index giving the report's order
    // reads them and the first row comes at once instead of after sorting
    // them all. The rows are counted through the column's index, up to
    // umbralrango.
    QString columnarango(const QString &tabla, const QString &columna, const QString &prefijo,
                         const QVariant &desde, const QVariant &hasta) const;
    // True when the property range reaches from the lowest property code to
    // the highest, or the dialog has no property range.
    bool inmueblescompletos() const;
    // The flag Ne of a supplier invoice as the reports read it: empty is "N".
    static QString columnane(const QString &columna);
    // Fills each row's calculated fields (the row holds the query's fields).
    virtual void calcula(QVariantMap &fila) const { Q_UNUSED(fila); }
    // The fields of the rows the report reads, in order.
    virtual QStringList campos() const = 0;
    // The code of a range field as a number (NaN when not a number).
    static double codigo(const QLineEdit *campo);
    // The dates of the date range: an empty "Desde" is 30/12/1899, an empty
    // (or unreadable) "Hasta" is today.
    QDate fechadesde() const;
    QDate fechahasta() const;
    // Before a run: false (after telling the user) when the dialog's options
    // cannot give a report.
    virtual bool compruebaopciones() { return true; }

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QList<Rango> m_rangos;

private:
    // The page header's note of the rows without a property left out.
    void notasininmueble(Report &r);
    void valores(Rango &r);
    void codigoExit(Rango &r, bool desde);
    void picker(Rango &r, bool desde);
    bool compruebacodigos();
    bool compruebafechas();

    QVBoxLayout *m_panel = nullptr;
    QGridLayout *m_rejilla = nullptr;
    std::unique_ptr<FilasConsulta> m_datos;
    // The last consultar() counts the rows without a property its range
    // leaves out (read with its rows, see engine::QueryCursor::addFigure).
    bool m_contarsininmueble = false;
    // While counting what the property range leaves out, the property
    // condition takes only the rows without a property.
    mutable bool m_contandosininmueble = false;
    // While consultar() writes a report's queries (its own and those of its
    // parts): the answers of columnarango() and inmueblescompletos(), so
    // that every query of the report is planned alike, each counted once.
    mutable bool m_fijando = false;
    mutable QHash<QString, QString> m_columnasfijadas;
    mutable std::optional<bool> m_completosfijado;
};

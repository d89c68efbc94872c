/*
 * Produces the range lists of concepts, clients and suppliers from one dialog, Tdesdehasta, whose
 * Lista value datoslista maps to a table, its name in queries, its code and name fields and a
 * report title. On creation and on each change of order, extremos fills the Desde and Hasta ends
 * with the first and last rows in that order. elegir replaces one end with a row picked in the
 * table's browser. On print, consultar copies the rows inside the range into a MemoryDataSource,
 * which informe hands to the layout lista builds for that list. In alphabetical order names are
 * compared by peso and comparanombres, and rows are grouped by the letter inicial gives.
 */
#include "reportdlg.h"

#include "dlgrango.h"
#include "informesfijos.h"

#include "records/clibrw.h"
#include "records/fambrw.h"
#include "records/provbrw.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace informes;

namespace {

// Everything the dialog needs to know about one list; tabla is the dm1 table read after a pick in
// the browser.
struct DatosLista {
    engine::Table *tabla;
    QString fuente;          // the table as queries name it
    QString codigo;
    QString nombre;
    QString titulo;          // of the report, followed by the order
    // Title suffix for numeric order, which differs between lists ("numericos" or "numerico").
    QString numerico;
};

DatosLista datoslista(Tdesdehasta::Lista l)
{
    switch (l) {
    case Tdesdehasta::Lista::Conceptos:
        return {dm1->fam, QStringLiteral("familias"), QStringLiteral("Codigo"), QStringLiteral("Nombre"),
                QStringLiteral("Informe conceptos "), QStringLiteral("numericos")};
    case Tdesdehasta::Lista::Clientes:
        return {dm1->cli, QStringLiteral("clientes"), QStringLiteral("Codigo"), QStringLiteral("Nombre"),
                QStringLiteral("Informe clientes "), QStringLiteral("numericos")};
    case Tdesdehasta::Lista::Proveedores:
        return {dm1->pro, QStringLiteral("proveedo"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"),
                QStringLiteral("Informe proveedores "), QStringLiteral("numerico")};
    }
    // For a value outside the enum, the result is empty and tabla is null.
    return {};
}

// Clears the list's selection global, opens its browser with true, and reports a pick only when
// the browser left a nonzero value there, so 0 stands for nothing chosen.
bool elige(Tdesdehasta::Lista l)
{
    switch (l) {
    case Tdesdehasta::Lista::Conceptos:
        selconcepto = 0;
        abrirbrowse<Tbrwfam>(true);
        return selconcepto != 0;
    case Tdesdehasta::Lista::Clientes:
        selcliente = 0;
        abrirbrowse<Tbrwcli>(true);
        return selcliente != 0;
    case Tdesdehasta::Lista::Proveedores:
        selproveedor = 0;
        abrirbrowse<Tbrwprov>(true);
        return selproveedor != 0;
    }
    return false;
}

// Names compare as the name indexes sort them: without case or accents,
// Ñ after N.
double peso(QChar c)
{
    // Ñ and ñ weigh 'N' + 0.5 = 78.5, between N (78) and O (79), so "NUNEZ" sorts before "NUÑEZ"
    // and "NUÑEZ" before "NUO".
    if (c == QChar(0xD1) || c == QChar(0xF1))
        return 'N' + 0.5;
    // Decomposition splits an accented letter into its base letter and the accent, so "á" weighs
    // as "A" (65), the same as "a".
    const QString d = QString(c).normalized(QString::NormalizationForm_D);
    return d.isEmpty() ? c.unicode() : d.at(0).toUpper().unicode();
}

// The letter a name is listed under in alphabetical order: its initial in
// upper case without its accent, as the order compares it (Ñ stays a letter
// of its own).
QString inicial(const QString &nombre)
{
    if (nombre.isEmpty())
        return {};
    // A lower-case ñ becomes Ñ here and is returned as it is; any other initial loses its accent,
    // so "ángel" gives "A".
    const QChar c = nombre.at(0).toUpper();
    if (c == QChar(0xD1))
        return c;
    return QString(c).normalized(QString::NormalizationForm_D).left(1);
}

// Compares character by character by weight; when one name is a prefix of the other the shorter
// sorts first, e.g. "ANA" before "ANABEL". Returns -1, 0 or 1.
int comparanombres(const QString &a, const QString &b)
{
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const double x = peso(a.at(i)), y = peso(b.at(i));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString textocodigo(const QVariant &v)
{
    // A null code shows an empty field; otherwise up to 15 significant digits with no trailing
    // zeros, so 42.0 shows as "42".
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

} // namespace

Tdesdehasta::Tdesdehasta(Lista lista, const QString &caption, QWidget *parent) : QDialog(parent), m_lista(lista)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // barrainforme sets bimprimir, which is connected here only after that call.
    QToolBar *barra = barrainforme(this, bsalir, bimprimir);
    connect(bimprimir, &QToolButton::clicked, this, &Tdesdehasta::imprimirClick);

    indice = new QComboBox;
    indice->setObjectName(QStringLiteral("indice"));
    indice->setToolTip(QStringLiteral("Selector"));
    // Index 0 is alphabetical and 1 numeric; alfabetico() counts every index other than 1 as
    // alphabetical.
    indice->addItems({QStringLiteral("Alfabetico"), QStringLiteral("Numerico")});
    auto *orden = new QHBoxLayout;
    auto *lorden = new QLabel(QStringLiteral("Orden informe"));
    lorden->setBuddy(indice);
    orden->addWidget(lorden);
    orden->addWidget(indice);
    orden->addStretch();

    auto *rango = new QGroupBox(QStringLiteral(" Introduzca rango informe "));
    auto *rejilla = new QGridLayout(rango);
    rejilla->setHorizontalSpacing(6);
    // Builds one range row of button, code and name; both fields are read-only, so only pon writes
    // to them. The code field is as wide as seven zeros plus 12, and the name field at least 26
    // "M" wide.
    const auto linea = [&](int fila, const QString &rotulo, const QString &boton, const QString &codigo,
                           const QString &pista, const QString &nombre, QToolButton *&b, QLineEdit *&c,
                           QLineEdit *&n) {
        b = new QToolButton;
        b->setObjectName(boton);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Selección"));
        b->setFocusPolicy(Qt::NoFocus);
        c = new QLineEdit;
        c->setObjectName(codigo);
        c->setToolTip(pista);
        c->setReadOnly(true);
        c->setMaxLength(5);
        c->setFixedWidth(c->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
        n = new QLineEdit;
        n->setObjectName(nombre);
        n->setReadOnly(true);
        n->setMaxLength(35);
        n->setMinimumWidth(n->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 26);
        rejilla->addWidget(new QLabel(rotulo), fila, 0);
        rejilla->addWidget(b, fila, 1);
        rejilla->addWidget(c, fila, 2);
        rejilla->addWidget(n, fila, 3);
        // Row 0's button picks the Desde end and row 1's the Hasta end.
        connect(b, &QToolButton::clicked, this, [this, fila] { elegir(fila == 0); });
    };
    linea(0, QStringLiteral("Desde"), QStringLiteral("primero"), QStringLiteral("cprimero"),
          QStringLiteral("Primero"), QStringLiteral("nprimero"), primero, cprimero, nprimero);
    linea(1, QStringLiteral("Hasta"), QStringLiteral("ultimo"), QStringLiteral("cultimo"),
          QStringLiteral("Ultimo"), QStringLiteral("nultimo"), ultimo, cultimo, nultimo);

    auto *panel = new QVBoxLayout;
    panel->setContentsMargins(10, 8, 10, 10);
    panel->addLayout(orden);
    panel->addWidget(rango);
    colocarinforme(this, barra, panel);

    extremos();
    // A change of order reloads both ends and discards any row picked before it.
    connect(indice, &QComboBox::currentIndexChanged, this, [this] { extremos(); });
}

Tdesdehasta::~Tdesdehasta() = default;

bool Tdesdehasta::alfabetico() const
{
    return indice->currentIndex() != 1;
}

void Tdesdehasta::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show generated by the system, such as restoring the window, keeps the order. Otherwise it
    // goes back to alphabetical; if it was already there, currentIndexChanged is not emitted and
    // the current ends stay.
    if (event->spontaneous())
        return;
    indice->setCurrentIndex(0);
}

// cual 0 is Desde and 1 Hasta; the stored name keeps its case for consultar, while the field shows
// it in upper case.
void Tdesdehasta::pon(int cual, const QVariant &codigo, const QString &nombre)
{
    m_codigo[cual] = codigo;
    m_nombre[cual] = nombre;
    (cual == 0 ? cprimero : cultimo)->setText(textocodigo(codigo));
    (cual == 0 ? nprimero : nultimo)->setText(nombre.toUpper());
}

// The first and the last row in the chosen order: the range that covers
// every row.
void Tdesdehasta::extremos()
{
    const DatosLista l = datoslista(m_lista);
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    // Alphabetical order is by name with the NUVRAES collation and then by code for equal names;
    // numeric order is by code.
    q.setSql(alfabetico()
                 ? QStringLiteral("select %1 as codigo, %2 as nombre from %3 order by %2 collate NUVRAES, %1")
                       .arg(l.codigo, l.nombre, l.fuente)
                 : QStringLiteral("select %1 as codigo, %2 as nombre from %3 order by %1").arg(l.codigo, l.nombre, l.fuente));
    q.open();
    // Both ends are cleared first, so an empty table leaves them blank.
    pon(0, {}, {});
    pon(1, {}, {});
    if (q.isEmpty())
        return;
    q.first();
    pon(0, q.fieldByName(QStringLiteral("codigo")).value(), q.fieldByName(QStringLiteral("nombre")).asString());
    q.last();
    pon(1, q.fieldByName(QStringLiteral("codigo")).value(), q.fieldByName(QStringLiteral("nombre")).asString());
}

void Tdesdehasta::elegir(bool desde)
{
    // When a row is chosen, its code and name are read from the list's table as it stands once the
    // browser closes.
    const bool elegido = elige(m_lista);
    const DatosLista l = datoslista(m_lista);
    if (elegido)
        pon(desde ? 0 : 1, l.tabla->fieldByName(l.codigo).value(), l.tabla->fieldByName(l.nombre).asString());
    // The picker leaves its own order on the table: back to the primary one.
    l.tabla->setIndexName(QString());
}

// Replaces m_datos with the rows between the two ends, both ends included, in the chosen order.
void Tdesdehasta::consultar()
{
    const DatosLista l = datoslista(m_lista);
    QVariant desde, hasta;
    QString sql;
    if (alfabetico()) {
        // Names as the name index sorts them.
        desde = m_nombre[0];
        hasta = m_nombre[1];
        // A reversed range is turned around, so Desde "ZAPATA" and Hasta "ALONSO" select the same
        // rows as the other way round.
        if (comparanombres(m_nombre[0], m_nombre[1]) > 0)
            std::swap(desde, hasta);
        sql = QStringLiteral("select * from %1 where %2 collate NUVRAES >= :desde and %2 collate NUVRAES <= :hasta "
                             "order by %2 collate NUVRAES, %3")
                  .arg(l.fuente, l.nombre, l.codigo);
    } else {
        // Codes compare as numbers.
        const double a = m_codigo[0].toDouble(), b = m_codigo[1].toDouble();
        desde = qMin(a, b);
        hasta = qMax(a, b);
        sql = QStringLiteral("select * from %1 where %2 >= :desde and %2 <= :hasta order by %2")
                  .arg(l.fuente, l.codigo);
    }
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(sql);
    q.setParam(QStringLiteral("desde"), desde);
    q.setParam(QStringLiteral("hasta"), hasta);
    q.open();
    // What the reports print: the code, the name, the concept's price, and
    // the tenant's or supplier's address, telephone and tax identifier.
    const QStringList campos = {"Codigo", "Nombre", "Pvp", "DOMICILIO", "CPOSTAL", "TELEFONO", "CIF"};
    // Inicial is added as the last column for the alphabetical group headings.
    m_datos = std::make_unique<MemoryDataSource>(campos + QStringList{QStringLiteral("Inicial")});
    for (q.first(); !q.eof(); q.next()) {
        QVariantList fila;
        for (const QString &c : campos)
            fila << (q.findField(c) ? q.fieldByName(c).value() : QVariant());
        // Inicial comes from the list's own name field, which is "Nombre" or "NOMBRE".
        fila << inicial(q.fieldByName(l.nombre).asString());
        m_datos->appendRow(fila);
    }
}

Report Tdesdehasta::informe()
{
    switch (m_lista) {
    case Lista::Conceptos: return tdlgrepconceptos(datos(), alfabetico());
    case Lista::Clientes: return tdlgrepclientes(datos(), alfabetico());
    case Lista::Proveedores: return tdlgrepprovee(datos(), alfabetico());
    }
    return {};
}

void Tdesdehasta::imprimirClick()
{
    consultar();
    // The dialog is closed by accept() whether the list was empty or the preview was shown.
    if (m_datos->rowCount() == 0) {
        showMessage(QStringLiteral("No existe información según criterio"));
    } else {
        Report r = informe();
        sacarinforme(r, DestinoImpresion::Listados, SalidaInforme::VistaPrevia, QString(), this);
    }
    accept();
}

Tdlgrepcon::Tdlgrepcon(QWidget *parent) : Tdesdehasta(Lista::Conceptos, QStringLiteral("Conceptos"), parent)
{
    setObjectName(QStringLiteral("Tdlgrepcon"));
}

Tdlgrepclie::Tdlgrepclie(QWidget *parent) : Tdesdehasta(Lista::Clientes, QStringLiteral("Clientes"), parent)
{
    setObjectName(QStringLiteral("Tdlgrepclie"));
}

Tdlgrepprov::Tdlgrepprov(QWidget *parent) : Tdesdehasta(Lista::Proveedores, QStringLiteral("Proveedores"), parent)
{
    setObjectName(QStringLiteral("Tdlgrepprov"));
}

namespace {

// The frame of the three lists: page, title, the columns and, in
// alphabetical order, a heading for every initial.
Report lista(ReportDataSource *datos, Tdesdehasta::Lista l, bool alfabetico, const QString &rotulofecha,
             const QString &rotulopagina, const QList<std::tuple<double, double, QString, QString, QString>> &columnas_)
{
    const DatosLista d = datoslista(l);
    Report r;
    // The title is the list's title plus its order word, e.g. "Informe clientes alfabeticos".
    const QString titulo = d.titulo + (alfabetico ? QStringLiteral("alfabeticos") : d.numerico);
    r.title = titulo;
    pagina(r, false);
    r.masterDataSet = QStringLiteral("lista");
    r.setDataSource(QStringLiteral("lista"), datos);
    const QString ds = QStringLiteral("lista");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    Band &cab = cabecera(r, titulo, rotulopagina);
    // The header item at index 1 takes rotulofecha; the concepts list passes "Fecha:" and the
    // other two "Fecha :".
    cab.items[1].text = rotulofecha;

    Band &c = columnas(r);
    // Each column tuple is x, width, heading, field and mask; a column with a mask is taken as
    // numeric and right-aligned.
    for (const auto &[x, w, rotulo, campo_, mascara] : columnas_) {
        ReportItem i = texto(x, w, rotulo, true);
        if (!mascara.isEmpty())
            i.align(der);
        c.add(i);
    }
    // In alphabetical order only, a heading with lista.Inicial is printed for each group of rows
    // sharing the same initial.
    if (alfabetico) {
        Band g(BandType::GroupHeader, QStringLiteral("cabletra"), 8);
        g.groupExpression = QStringLiteral("lista.Inicial");
        g.add(ReportItem::expr(QStringLiteral("letra"), {0, 2, 20, 5.5}, QStringLiteral("lista.Inicial"))
                  .withFont(letra(11, true)));
        r.addBand(g);
    }
    Band det(BandType::Detail, QStringLiteral("detalle"), 5);
    for (const auto &[x, w, rotulo, campo_, mascara] : columnas_)
        det.add(campo(x, w, ds, campo_, mascara, !mascara.isEmpty(), campo_.toLower()));
    r.addBand(det);
    Band pie(BandType::PageFooter, QStringLiteral("pie"), 5);
    r.addBand(pie);
    return r;
}

} // namespace

Report tdlgrepconceptos(ReportDataSource *datos, bool alfabetico)
{
    return lista(datos, Tdesdehasta::Lista::Conceptos, alfabetico, QStringLiteral("Fecha:"), QStringLiteral("Página:"),
                 {{0, 22, QStringLiteral("Referencia"), QStringLiteral("Codigo"), QStringLiteral("0")},
                  {28, 110, QStringLiteral("Descripción"), QStringLiteral("Nombre"), QString()},
                  {150, 40, QStringLiteral("Precio"), QStringLiteral("Pvp"), QStringLiteral("#,0.00")}});
}

namespace {

// Clients and suppliers share these columns; the field names are those consultar gives the
// MemoryDataSource, not the table's own spelling.
QList<std::tuple<double, double, QString, QString, QString>> columnaspersonas()
{
    return {{0, 14, QStringLiteral("Código"), QStringLiteral("Codigo"), QStringLiteral("0")},
            {17, 62, QStringLiteral("Nombre"), QStringLiteral("Nombre"), QString()},
            {81, 50, QStringLiteral("Dirección"), QStringLiteral("DOMICILIO"), QString()},
            {133, 14, QStringLiteral("C.Postal"), QStringLiteral("CPOSTAL"), QString()},
            {149, 22, QStringLiteral("Teléfono"), QStringLiteral("TELEFONO"), QString()},
            {172, 18, QStringLiteral("Nif"), QStringLiteral("CIF"), QString()}};
}

} // namespace

Report tdlgrepclientes(ReportDataSource *datos, bool alfabetico)
{
    return lista(datos, Tdesdehasta::Lista::Clientes, alfabetico, QStringLiteral("Fecha :"),
                 QStringLiteral("Página nº"), columnaspersonas());
}

Report tdlgrepprovee(ReportDataSource *datos, bool alfabetico)
{
    return lista(datos, Tdesdehasta::Lista::Proveedores, alfabetico, QStringLiteral("Fecha :"),
                 QStringLiteral("Página nº"), columnaspersonas());
}

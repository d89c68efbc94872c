/*
 * Provides the report dialogs' common frame and the path from their fields to a previewed report.
 * TDlgRango lays out code ranges over date fields and seeds each range from its table on show. It
 * checks codes and dates as fields are left. imprimirClick checks everything, then consultar opens
 * sql() as a cursor read in parts along orden(), with the sub-queries' choices fixed for that
 * call. consultar wraps the cursor in a FilasConsulta, which the report built by informe() reads.
 * FilasConsulta maps field names to query columns or to values calcula works out, and keeps its
 * position in step when the cursor rewinds or reads everything again.
 */
#include "dlgrango.h"

#include "informesfijos.h"

#include "records/clibrw.h"
#include "records/provbrw.h"
#include "records/referencias.h"
#include "records/vivienbrw.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "common/errores.h"
#include "common/fechas.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/uiservices.h"
#include "printing/msgaviso.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QStyle>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>

namespace {

// The caption down the left side of the dialog.
class RotuloVertical : public QWidget {
public:
    // Bold, at 1.6 times the default size. The width is one text line's height plus padding,
    // because the text runs upwards.
    explicit RotuloVertical(const QString &texto) : m_texto(texto)
    {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        f.setBold(true);
        setFont(f);
        setFixedWidth(QFontMetrics(f).height() + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x37, 0x47, 0x4f));
        p.setPen(Qt::white);
        // Moves the origin to the bottom and centres it on the text line. After the -90 degree
        // turn, the text reads upwards from 12 pixels above the bottom edge.
        p.translate(width() / 2.0 + QFontMetrics(font()).ascent() / 2.0 - 2, height() - 12);
        p.rotate(-90);
        p.drawText(0, 0, m_texto);
    }

private:
    QString m_texto;
};

// For each kind of range: the dm1 table its picker moves, and the column names of its code and its
// name.
struct DatosEntidad {
    engine::Table *tabla;
    QString codigo;
    QString nombre;
};

DatosEntidad datosentidad(TDlgRango::Entidad e)
{
    switch (e) {
    case TDlgRango::Entidad::Inquilino: return {dm1->cli, QStringLiteral("Codigo"), QStringLiteral("Nombre")};
    case TDlgRango::Entidad::Proveedor: return {dm1->pro, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")};
    case TDlgRango::Entidad::Inmueble: return {dm1->vivien, QStringLiteral("Codigo"), QStringLiteral("Descipcion")};
    case TDlgRango::Entidad::Grupo: return {dm1->congi, QStringLiteral("Codigo"), QStringLiteral("Des")};
    }
    // A value outside the enum falls back to the tenants.
    return {dm1->cli, QStringLiteral("Codigo"), QStringLiteral("Nombre")};
}

// Opens the entity's picker; true when a row was chosen (the table stands on it).
bool elige(TDlgRango::Entidad e)
{
    switch (e) {
    case TDlgRango::Entidad::Inquilino:
        // Zeroed before the picker opens, so only a value set during the picker counts as a
        // choice. A code of 0 therefore reads as no choice.
        selcliente = 0;
        abrirbrowse<Tbrwcli>(true);
        return selcliente != 0;
    case TDlgRango::Entidad::Proveedor:
        selproveedor = 0;
        abrirbrowse<Tbrwprov>(true);
        return selproveedor != 0;
    case TDlgRango::Entidad::Inmueble:
        selinmueble = 0;
        abrirbrowse<Tbrwvivien>(true);
        return selinmueble != 0;
    case TDlgRango::Entidad::Grupo:
        selgrupo = 0;
        abrirbrowse<Tbrwcongi>(true);
        return selgrupo != 0;
    }
    return false;
}

QString textocodigo(const QVariant &v)
{
    // Codes are read as doubles with up to 15 significant digits: 12 gives "12" and 12.5 gives
    // "12.5". Null gives an empty text.
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

} // namespace

QWidget *rotulovertical(const QString &texto)
{
    return new RotuloVertical(texto);
}

// Hands its two buttons back through the references. Only Salir is connected (to reject), so each
// dialog connects Imprimir itself.
QToolBar *barrainforme(QDialog *dialogo, QToolButton *&bsalir, QToolButton *&bimprimir)
{
    auto *barra = new QToolBar;
    barra->setIconSize(QSize(24, 24));
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto boton = [&](const QString &nombre, const QString &texto, QStyle::StandardPixmap icono) {
        auto *b = new QToolButton;
        b->setObjectName(nombre);
        b->setText(texto);
        b->setToolTip(texto);
        // With NoFocus, a toolbar click does not take the focus from a field, so it sets off no
        // field check.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(dialogo->style()->standardIcon(icono));
        barra->addWidget(b);
        return b;
    };
    bsalir = boton(QStringLiteral("bsalir"), QStringLiteral("Salir"), QStyle::SP_DialogCloseButton);
    bimprimir = boton(QStringLiteral("bimprimir"), QStringLiteral("Imprimir informe"),
                      QStyle::SP_FileDialogDetailedView);
    QObject::connect(bsalir, &QToolButton::clicked, dialogo, &QDialog::reject);
    return barra;
}

bool compruebafecha(QLineEdit *campo, bool vaciovale)
{
    const QString t = campo->text().trimmed();
    // With vaciovale, an empty text passes. Otherwise an empty text shows "Falta la fecha" and an
    // unreadable one its own message.
    if ((vaciovale && t.isEmpty()) || textoafecha(t).isValid())
        return true;
    showMessage(t.isEmpty() ? QStringLiteral("Falta la fecha") : QStringLiteral("'%1' no es una fecha válida").arg(t));
    campo->setFocus();
    return false;
}

// The "Informe" caption runs down the left edge. The toolbar, the panel and a stretch stack on the
// right, which takes all the extra width.
void colocarinforme(QDialog *dialogo, QToolBar *barra, QLayout *panel)
{
    auto *derecha = new QVBoxLayout;
    derecha->setContentsMargins(0, 0, 0, 0);
    derecha->addWidget(barra);
    derecha->addLayout(panel);
    derecha->addStretch();
    auto *todo = new QHBoxLayout(dialogo);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);
    todo->addWidget(new RotuloVertical(QStringLiteral("Informe")));
    todo->addLayout(derecha, 1);
}

TDlgRango::TDlgRango(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QToolBar *barra = barrainforme(this, bsalir, bimprimir);
    connect(bimprimir, &QToolButton::clicked, this, [this] { imprimirClick(); });

    m_rejilla = new QGridLayout;
    m_rejilla->setHorizontalSpacing(6);
    // Column 0 is at least 110 wide, the same as in the date grid below, so range labels and date
    // labels line up.
    m_rejilla->setColumnMinimumWidth(0, 110);
    desdefecha = new QLineEdit;
    desdefecha->setObjectName(QStringLiteral("desdefecha"));
    hastafecha = new QLineEdit;
    hastafecha->setObjectName(QStringLiteral("hastafecha"));
    for (QLineEdit *f : {desdefecha, hastafecha}) {
        f->installEventFilter(this);
        f->setMaxLength(10);
        f->setFixedWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
    }
    // Hasta starts as today; Desde starts empty.
    hastafecha->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    m_panel = new QVBoxLayout;
    m_panel->setContentsMargins(10, 8, 10, 10);
    m_panel->addLayout(m_rejilla);
    auto *fechas = new QGridLayout;
    auto *l1 = new QLabel(QStringLiteral("Desde fecha"));
    l1->setBuddy(desdefecha);
    auto *l2 = new QLabel(QStringLiteral("Hasta fecha"));
    l2->setBuddy(hastafecha);
    fechas->addWidget(l1, 0, 0);
    fechas->addWidget(desdefecha, 0, 1);
    fechas->addWidget(l2, 1, 0);
    fechas->addWidget(hastafecha, 1, 1);
    fechas->setColumnStretch(2, 1);
    fechas->setColumnMinimumWidth(0, 110);
    fechas->setHorizontalSpacing(6);
    m_panel->addSpacing(6);
    m_panel->addLayout(fechas);

    colocarinforme(this, barra, m_panel);
}

TDlgRango::~TDlgRango() = default;

QString TDlgRango::mensajeentidad(Entidad entidad)
{
    switch (entidad) {
    case Entidad::Inquilino: return QStringLiteral("Cliente inexistente");
    case Entidad::Proveedor: return QStringLiteral("Proveedor inexistente");
    case Entidad::Inmueble: return QStringLiteral("Vivienda inexistente");
    case Entidad::Grupo: return QStringLiteral("Grupo inexistente");
    }
    return {};
}

// Adds two grid rows (label, code field, "..." button and name label) below any rows already
// there, plus a 6-pixel gap row, and stores the range.
TDlgRango::Rango &TDlgRango::anadirrango(Entidad entidad, bool validado, const QString &nombredesde,
                                         const QString &nombrehasta, const QString &rotulodesde,
                                         const QString &rotulohasta)
{
    Rango r;
    r.entidad = entidad;
    r.validado = validado;
    const int fila0 = m_rejilla->rowCount();
    const auto linea = [&](int fila, const QString &nombre, const QString &rotulo, QLineEdit *&campo,
                           QToolButton *&boton, QLabel *&etiqueta) {
        auto *l = new QLabel(rotulo);
        campo = new QLineEdit;
        campo->setObjectName(nombre);
        // Codes are limited to 7 characters.
        campo->setMaxLength(7);
        campo->setFixedWidth(campo->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
        l->setBuddy(campo);
        boton = new QToolButton;
        boton->setObjectName(QStringLiteral("b") + nombre);
        boton->setToolTip(QStringLiteral("Selección"));
        boton->setText(QStringLiteral("..."));
        boton->setFocusPolicy(Qt::NoFocus);
        etiqueta = new QLabel;
        etiqueta->setObjectName(QStringLiteral("n") + nombre);
        etiqueta->setMinimumWidth(240);
        etiqueta->setFrameShape(QFrame::StyledPanel);
        m_rejilla->addWidget(l, fila, 0);
        m_rejilla->addWidget(campo, fila, 1);
        m_rejilla->addWidget(boton, fila, 2);
        m_rejilla->addWidget(etiqueta, fila, 3);
    };
    linea(fila0, nombredesde, rotulodesde, r.desde, r.bdesde, r.ndesde);
    linea(fila0 + 1, nombrehasta, rotulohasta, r.hasta, r.bhasta, r.nhasta);
    m_rejilla->setRowMinimumHeight(fila0 + 2, 6);
    m_rangos.append(r);
    // The lambdas keep the index, not the Rango. Appending later ranges may move the list's items,
    // which would leave a pointer or reference stale.
    const int i = int(m_rangos.size()) - 1;
    r.desde->installEventFilter(this);
    r.hasta->installEventFilter(this);
    connect(r.bdesde, &QToolButton::clicked, this, [this, i] { picker(m_rangos[i], true); });
    connect(r.bhasta, &QToolButton::clicked, this, [this, i] { picker(m_rangos[i], false); });
    // A reference into m_rangos; it may go stale after the next anadirrango.
    return m_rangos.last();
}

void TDlgRango::anadircontrol(QWidget *w)
{
    // Controls added here go below the date fields.
    m_panel->addWidget(w);
}

void TDlgRango::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Each show made by the program resets Hasta to today and reseeds every range. Desde keeps its
    // text.
    hastafecha->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    for (Rango &r : m_rangos)
        valores(r);
    if (!m_rangos.isEmpty())
        m_rangos.first().desde->setFocus();
}

void TDlgRango::valores(Rango &r)
{
    // desde takes the first row's code and hasta the last row's, each with its name. An empty
    // table leaves both fields as they were.
    const DatosEntidad e = datosentidad(r.entidad);
    // A cursor of its own: an open browse of the same table keeps its
    // order, range and row.
    const auto tabla = tablapropia(e.tabla->tableName());
    if (tabla->isEmpty())
        return;
    r.desde->setText(textocodigo(tabla->fieldByName(e.codigo).value()));
    r.ndesde->setText(tabla->fieldByName(e.nombre).asString());
    tabla->last();
    r.hasta->setText(textocodigo(tabla->fieldByName(e.codigo).value()));
    r.nhasta->setText(tabla->fieldByName(e.nombre).asString());
}

void TDlgRango::codigoExit(Rango &r, bool desde)
{
    QLineEdit *campo = desde ? r.desde : r.hasta;
    QLabel *etiqueta = desde ? r.ndesde : r.nhasta;
    const DatosEntidad e = datosentidad(r.entidad);
    // NaN for a text that is not a number, so an empty or mistyped code is refused without a
    // lookup.
    const double n = codigo(campo);
    // Found on a cursor of its own, whatever range an open browse has set.
    const auto tabla = tablapropia(e.tabla->tableName());
    if (!std::isnan(n) && tabla->locate(e.codigo, n)) {
        etiqueta->setText(tabla->fieldByName(e.nombre).asString());
        return;
    }
    // The message depends on the kind of range. The name label keeps its previous text.
    showMessage(mensajeentidad(r.entidad));
    campo->setFocus();
}

void TDlgRango::picker(Rango &r, bool desde)
{
    QLineEdit *campo = desde ? r.desde : r.hasta;
    // On a choice, the field takes the code and the label the name, both read from the shared dm1
    // table that the picker left on the chosen row. Either way, the focus returns to the field.
    if (elige(r.entidad)) {
        const DatosEntidad e = datosentidad(r.entidad);
        campo->setText(textocodigo(e.tabla->fieldByName(e.codigo).value()));
        (desde ? r.ndesde : r.nhasta)->setText(e.tabla->fieldByName(e.nombre).asString());
    }
    campo->setFocus();
}

double TDlgRango::codigo(const QLineEdit *campo)
{
    bool ok = false;
    const double n = campo->text().trimmed().toDouble(&ok);
    // For example " 25 " gives 25, while "" and "2a" give NaN.
    return ok ? n : std::numeric_limits<double>::quiet_NaN();
}

QDate TDlgRango::fechadesde() const
{
    const QDate d = textoafecha(desdefecha->text());
    // An empty or unreadable Desde falls back to this fixed early date, which works as no lower
    // bound.
    return d.isValid() ? d : QDate(1899, 12, 30);
}

QDate TDlgRango::fechahasta() const
{
    const QDate d = textoafecha(hastafecha->text());
    // An empty or unreadable Hasta gives today.
    return d.isValid() ? d : QDate::currentDate();
}

bool TDlgRango::compruebacodigos()
{
    // Every range is checked, whether or not it is validated, desde before hasta, in the order the
    // ranges were added. The first non-numeric code stops the check with its message.
    for (Rango &r : m_rangos) {
        for (QLineEdit *campo : {r.desde, r.hasta}) {
            if (std::isnan(codigo(campo))) {
                showMessage(mensajeentidad(r.entidad));
                campo->setFocus();
                return false;
            }
        }
    }
    return true;
}

// An empty "Desde fecha" sets no lower bound and an empty "Hasta fecha" is
// today; a text that names no date is refused, never widened.
bool TDlgRango::compruebafechas()
{
    return compruebafecha(desdefecha, true) && compruebafecha(hastafecha, true);
}

// True when the property range reaches from the lowest property code to
// the highest (as its default does), or the dialog has no property range.
bool TDlgRango::inmueblescompletos() const
{
    // While a report's queries are being planned, the answer is worked out once and reused, so
    // every sub-query treats the property range alike.
    if (m_fijando && m_completosfijado)
        return *m_completosfijado;
    bool completos = true;
    for (const Rango &r : m_rangos) {
        if (r.entidad != Entidad::Inmueble)
            continue;
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql(QStringLiteral("select min(Codigo) as minimo, max(Codigo) as maximo from inmuebles"));
        q.open();
        const QVariant minimo = q.fieldByName(QStringLiteral("minimo")).value();
        // An empty inmuebles table (null minimum) counts as complete. With codes 1 to 300, a range
        // of 1..300 or 0..999 is complete and 5..300 is not. Only the first property range is
        // looked at.
        completos = minimo.isNull()
                    || (codigo(r.desde) <= minimo.toDouble()
                        && codigo(r.hasta) >= q.fieldByName(QStringLiteral("maximo")).value().toDouble());
        break;
    }
    if (m_fijando)
        m_completosfijado = completos;
    return completos;
}

QString TDlgRango::condicioninmueble(const QString &columna, const QString &desde, const QString &hasta) const
{
    const QString sin = QStringLiteral("coalesce(%1, 0) = 0").arg(columna);
    // While the rows without a property are being counted, only that test is given.
    if (m_contandosininmueble)
        return sin;
    const QString rango = QStringLiteral("%1 >= :%2 and %1 <= :%3").arg(columna, desde, hasta);
    // For column "c.inmueble" with parameters i1 and i2 and a complete range, this gives
    // "((c.inmueble >= :i1 and c.inmueble <= :i2) or coalesce(c.inmueble, 0) = 0)". A range that
    // is not complete leaves out the rows with no property.
    return inmueblescompletos() ? QStringLiteral("((%1) or %2)").arg(rango, sin) : QStringLiteral("(%1)").arg(rango);
}

QString TDlgRango::columnarango(const QString &tabla, const QString &columna, const QString &prefijo,
                                const QVariant &desde, const QVariant &hasta) const
{
    const QString nombre = prefijo + QLatin1Char('.') + columna;
    // With no positive threshold, the column is used as written.
    if (umbralrango <= 0)
        return nombre;
    // The cache key holds every input, so the same column with other bounds is counted again.
    const QString fijada = QStringLiteral("%1|%2|%3|%4|%5")
                               .arg(tabla, nombre, desde.toString(), hasta.toString())
                               .arg(umbralrango);
    if (m_fijando) {
        const auto it = m_columnasfijadas.constFind(fijada);
        if (it != m_columnasfijadas.constEnd())
            return *it;
    }
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    // Counts no more than umbralrango matching rows, so the count stays bounded on a large table.
    q.setSql(QStringLiteral("select count(*) as n from (select 1 from %1 where %2 >= :desde and %2 <= :hasta "
                            "limit %3)")
                 .arg(tabla, columna)
                 .arg(umbralrango));
    q.setParam(QStringLiteral("desde"), desde);
    q.setParam(QStringLiteral("hasta"), hasta);
    q.open();
    // At or above the threshold the name gets a leading '+', as in "+a.fecha"; below it, it stays
    // "a.fecha".
    const QString elegida =
        q.fieldByName(QStringLiteral("n")).asInteger() >= umbralrango ? QLatin1Char('+') + nombre : nombre;
    if (m_fijando)
        m_columnasfijadas.insert(fijada, elegida);
    return elegida;
}

QString yademas(const QString &ademas)
{
    // Empty ademas gives a single space, so the text around it stays apart; otherwise it gives "
    // and (ademas) ".
    return ademas.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" and (%1) ").arg(ademas);
}

QString filtroparte(const QString &ademas)
{
    // A '+' placed before the date column when ademas is given; nothing otherwise.
    return ademas.isEmpty() ? QString() : QStringLiteral("+");
}

// The condition for rows after the last one read, decided at order term termino. With terms a, b,
// c and termino 2: "a is :last1 and b is :last2 and c > :last3". With nulo, the last part is "c is
// not null".
QString condicionsiguientes(const QList<TerminoOrden> &orden, int termino, bool nulo)
{
    QStringList partes;
    // 'is' rather than '=', so earlier terms whose last value was null still match.
    for (int i = 0; i < termino; ++i)
        partes << QStringLiteral("%1 is :last%2").arg(orden.at(i).expresion).arg(i + 1);
    partes << (nulo ? QStringLiteral("%1 is not null").arg(orden.at(termino).expresion)
                    : QStringLiteral("%1 > :last%2").arg(orden.at(termino).expresion).arg(termino + 1));
    return partes.join(QStringLiteral(" and "));
}

void leerporpartes(engine::QueryCursor &cursor, const QList<TerminoOrden> &orden,
                   const std::function<QString(const QString &ademas)> &consulta)
{
    QList<int> columnas;
    QStringList despues, despuesnulo;
    // For each order term, two continuation queries are built, one with that term past its last
    // value and one with it not null. Each is limited by :rows, and both are handed to the cursor
    // together with the term's column index.
    for (int t = 0; t < orden.size(); ++t) {
        const int c = cursor.fieldIndex(orden.at(t).columna);
        // Every order term must be a column the query gives, or the report is refused with the
        // column's name.
        if (c < 0)
            throw NuvraError(QStringLiteral("La consulta del informe no da la columna %1 de su orden.")
                                 .arg(orden.at(t).columna));
        columnas << c;
        despues << consulta(condicionsiguientes(orden, t, false)) + QStringLiteral(" limit :rows");
        despuesnulo << consulta(condicionsiguientes(orden, t, true)) + QStringLiteral(" limit :rows");
    }
    cursor.readOnInParts(columnas, despues, despuesnulo);
}

QString TDlgRango::columnane(const QString &columna)
{
    return QStringLiteral("coalesce(nullif(trim(%1), ''), 'N')").arg(columna);
}

QString carpetafilas()
{
    // The configured temporary folder when it exists as a folder, otherwise the system's.
    const bool temporal = !carpetatemporal.isEmpty() && QFileInfo(carpetatemporal).isDir();
    return temporal ? carpetatemporal : QDir::tempPath();
}

FilasConsulta::FilasConsulta(std::unique_ptr<engine::QueryCursor> consulta, const QStringList &campos,
                             const QStringList &calculados, Calculo calcula)
    : m_consulta(std::move(consulta)), m_campos(campos), m_calcula(std::move(calcula))
{
    for (const QString &c : m_consulta->fieldNames())
        m_columnasconsulta << c.toLower();
    for (const QString &c : calculados) {
        // Each calculated field's index into m_valores, keyed by its lower-case name.
        m_calculados.insert(c.toLower(), int(m_nombrescalculados.size()));
        m_nombrescalculados << c.toLower();
    }
    // Only the fields the report may read; the calculated ones win. The
    // names as the dialog spells them too: the report asks for them so,
    // hundreds of thousands of times, and need not lower-case each.
    for (const QString &campo : std::as_const(m_campos)) {
        const QString nombre = campo.toLower();
        // A calculated field gets its spelled name added to m_calculados and no column entry.
        if (m_calculados.contains(nombre)) {
            m_calculados.insert(campo, m_calculados.value(nombre));
            continue;
        }
        // A name the query gives twice (a table's column and a joined
        // one named after it) is the later column.
        const int columna = int(m_columnasconsulta.lastIndexOf(nombre));
        // A field the query does not give is in neither map, and value() answers null for it.
        if (columna >= 0) {
            m_columnas.insert(nombre, columna);
            m_columnas.insert(campo, columna);
        }
    }
    // Read before keepRows and readAhead, from the cursor as it was opened.
    m_vacio = m_consulta->eof();
    m_consulta->keepRows(carpetafilas());
    // Nothing is held from here on: not while the preview's window opens,
    // nor while the first page is laid out.
    m_consulta->readAhead(filasparte);
    // A cache of the current row's values per column. m_leidosen holds the row each value was read
    // at, -1 for none.
    m_leidos.resize(size_t(m_columnasconsulta.size()));
    m_leidosen.assign(size_t(m_columnasconsulta.size()), -1);
}

FilasConsulta::~FilasConsulta() = default;

void FilasConsulta::alcanzar() const
{
    // Carries out a pending rewind: rewinds the cursor, steps it forward m_fila rows and drops
    // every cached value.
    if (!m_rebobinar)
        return;
    m_rebobinar = false;
    const int veces = m_consulta->rereads();
    m_consulta->rewind();
    // Stops early at the end, so a shorter result leaves the cursor at eof.
    for (int i = 0; i < m_fila && !m_consulta->eof(); ++i)
        m_consulta->next();
    std::fill(m_leidosen.begin(), m_leidosen.end(), -1);
    m_filacalculada = -1;
    // Read again meanwhile (the rest of the rows read in parts to go back
    // to the first): the run that reads them lays the report out again.
    if (m_consulta->rereads() != veces)
        m_empezo = true;
}

void FilasConsulta::first()
{
    // A rewind is flagged only when the position is not already the first row with nothing
    // pending, so first() right after opening leaves the cursor alone.
    if (m_fila != 0 || m_rebobinar) {
        m_fila = 0;
        m_rebobinar = true;
    }
    alcanzar();
}

void FilasConsulta::next()
{
    alcanzar();
    if (m_consulta->eof())
        return;
    // When this next makes the cursor read every row again, the cursor stands on the first row and
    // empezada sets the position to match.
    const int veces = m_consulta->rereads();
    ++m_fila;
    m_consulta->next();
    if (m_consulta->rereads() != veces)
        empezada();
}

bool FilasConsulta::eof() const
{
    alcanzar();
    return m_consulta->eof();
}

bool FilasConsulta::isEmpty() const { return m_vacio; }

int FilasConsulta::rowCount()
{
    int n = 0;
    // Walks every row to count them, then returns to the first.
    for (first(); !eof(); next())
        ++n;
    first();
    return n;
}

// The row the run starts at; endRun goes back to it.
void FilasConsulta::beginRun() { m_guardada = m_fila; }

// The run is over: the query lets go of its rows (and of the folder's
// lock) at once; it runs again only if the rows are read again.
bool FilasConsulta::endRun()
{
    // A run that ended where it began, with no rewind pending and rows left, keeps the query open.
    if (m_fila == m_guardada && !m_rebobinar && !m_consulta->eof())
        return false;
    m_consulta->close();
    m_fila = m_guardada;
    // The next access rewinds the cursor and steps back to the saved row.
    m_rebobinar = true;
    return false;
}

bool FilasConsulta::drain(int rows)
{
    const int veces = m_consulta->rereads();
    // quedan tells whether rows are left. A reread during the drain resets the position.
    const bool quedan = m_consulta->drain(rows);
    if (m_consulta->rereads() != veces)
        empezada();
    return quedan;
}

QVariant FilasConsulta::cifra(const QString &nombre) const
{
    // A figure added to the cursor with addFigure, looked up by its name.
    return m_consulta->figure(nombre);
}

bool FilasConsulta::inestable() const
{
    return m_consulta->unsettled();
}

bool FilasConsulta::startedOver()
{
    // A restart is reported once: the flag is cleared as it is read.
    const bool empezo = m_empezo;
    m_empezo = false;
    return empezo;
}

void FilasConsulta::empezada()
{
    // The query read every row again from the first and stands on it.
    m_fila = 0;
    m_rebobinar = false;
    m_filacalculada = -1;
    std::fill(m_leidosen.begin(), m_leidosen.end(), -1);
    m_vacio = m_consulta->eof();
    m_empezo = true;
}

void FilasConsulta::calcular() const
{
    // The calculation runs at most once per row, however many calculated fields the report asks
    // for.
    if (m_filacalculada == m_fila)
        return;
    QVariantMap fila;
    // The calculation sees the whole row by lower-case column names and writes its results into
    // the same map.
    for (int c = 0; c < m_columnasconsulta.size(); ++c)
        fila.insert(m_columnasconsulta.at(c), m_consulta->value(c));
    m_calcula(fila);
    m_valores.assign(size_t(m_nombrescalculados.size()), QVariant());
    for (int k = 0; k < m_nombrescalculados.size(); ++k)
        m_valores[size_t(k)] = fila.value(m_nombrescalculados.at(k));
    m_filacalculada = m_fila;
}

QVariant FilasConsulta::value(const QString &field) const
{
    alcanzar();
    if (m_consulta->eof())
        return QVariant();
    // The name as given first, then in lower case (made only when needed:
    // a report asks for every cell of every row).
    QString minusculas;
    // Two passes: the exact spelling first, which matches the names the constructor stored as
    // spelled, then lower case. The second pass is skipped when lowering changes nothing.
    for (int vez = 0; vez < 2; ++vez) {
        if (vez == 1) {
            minusculas = field.toLower();
            if (minusculas == field)
                break;
        }
        const QString &nombre = vez == 0 ? field : minusculas;
        const auto calculado = m_calculados.constFind(nombre);
        if (calculado != m_calculados.constEnd()) {
            calcular();
            return m_valores[size_t(*calculado)];
        }
        const auto columna = m_columnas.constFind(nombre);
        if (columna != m_columnas.constEnd()) {
            const size_t c = size_t(*columna);
            // Each column is read from the cursor at most once per row.
            if (m_leidosen[c] != m_fila) {
                m_leidos[c] = m_consulta->value(*columna);
                m_leidosen[c] = m_fila;
            }
            return m_leidos[c];
        }
    }
    // Unknown fields give null.
    return QVariant();
}

bool TDlgRango::consultar()
{
    // False only when a check fails; otherwise m_datos is replaced by a FilasConsulta over a fresh
    // cursor of sql().
    if (!compruebafechas() || !compruebaopciones() || !compruebacodigos())
        return false;
    const QVariantMap p = parametros();
    // Every query of the report planned alike, from here to its parts'.
    m_fijando = true;
    m_columnasfijadas.clear();
    m_completosfijado.reset();
    struct Fijado {
        const TDlgRango *d;
        ~Fijado()
        {
            d->m_fijando = false;
            d->m_columnasfijadas.clear();
            d->m_completosfijado.reset();
        }
    } fijado{this};
    m_datos.reset();   // the last report's rows let go of first
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(sql());
    for (auto it = p.begin(); it != p.end(); ++it)
        q.setParam(it.key(), it.value());
    std::unique_ptr<engine::QueryCursor> cursor = q.openCursor();
    // What the property range leaves out is counted in the rows' own read,
    // and again whenever they are read again: the note on the report's
    // header is of the state its rows are of.
    m_contarsininmueble = !inmueblescompletos();
    if (m_contarsininmueble) {
        // While this flag is set, condicioninmueble gives only the no-property test, so this sql()
        // counts the rows without a property.
        m_contandosininmueble = true;
        const QString fuera = QStringLiteral("select count(*) as n from (") + sql() + QLatin1Char(')');
        m_contandosininmueble = false;
        cursor->addFigure(QStringLiteral("sininmueble"), fuera);
    }
    // The continuation queries are sql() with the after-last condition added.
    leerporpartes(*cursor, orden(), [this](const QString &ademas) { return sql(ademas); });
    const QStringList nombres = campos();
    QStringList columnas;
    for (const QString &c : cursor->fieldNames())
        columnas << c.toLower();
    // The fields the dialog works out (or writes over): a row of markers,
    // one per column, shows which the calculation sets.
    QStringList calculados;
    {
        QVariantMap prueba;
        // Each column is seeded with a marker byte and its own name. A field whose value differs
        // after calcula, or that calcula added, is a calculated one.
        for (const QString &c : std::as_const(columnas))
            prueba.insert(c, QStringLiteral("\x01") + c);
        // calcula runs here on the marker strings, not on real values.
        calcula(prueba);
        for (const QString &n : nombres) {
            const QString clave = n.toLower();
            const auto it = prueba.constFind(clave);
            if (it != prueba.constEnd() && it->toString() != QStringLiteral("\x01") + clave)
                calculados << clave;
        }
    }
    m_datos = std::make_unique<FilasConsulta>(std::move(cursor), nombres, calculados,
                                              [this](QVariantMap &fila) { calcula(fila); });
    return true;
}

int TDlgRango::sininmueblefuera() const
{
    // Zero when no count was asked for or no rows are held.
    return m_contarsininmueble && m_datos ? m_datos->cifra(QStringLiteral("sininmueble")).toInt() : 0;
}

Report TDlgRango::informe()
{
    Report r = construyeinforme();
    if (m_contarsininmueble)
        notasininmueble(r);
    informes::avisoinestable(r, [this] { return m_datos && m_datos->inestable(); });
    return r;
}

void TDlgRango::notasininmueble(Report &r)
{
    // The note and the room it takes are set as each run of the report
    // begins, from the count read with the rows that run lays out.
    QHash<QString, double> alturas;
    for (Band &b : r.bands) {
        if (b.type != BandType::PageHeader)
            continue;
        const double w = r.page.contentRect().width();
        ItemFont f;
        f.pointSize = 8;
        f.italic = true;
        // A label 105 wide at the page header's top right, empty until a run sets it.
        b.add(ReportItem::label(QStringLiteral("sininmueble"), {w - 105, 7.5, 105, 4.2}, QString())
                  .withFont(f)
                  .align(Qt::AlignRight | Qt::AlignTop));
        alturas.insert(b.name, b.height);
    }
    // Any earlier onStart still runs first.
    const auto antes = r.onStart;
    const QString aviso = avisosininmueble();
    r.onStart = [this, antes, alturas, aviso](Report &informe) {
        if (antes)
            antes(informe);
        const int fuera = sininmueblefuera();
        for (Band &b : informe.bands) {
            if (!alturas.contains(b.name))
                continue;
            // While the note shows, a header shorter than 12 grows to 12 (8 becomes 12) and a
            // taller one keeps its height. With nothing left out, the stored height returns.
            b.height = fuera > 0 ? std::max(alturas.value(b.name), 12.0) : alturas.value(b.name);
            for (ReportItem &i : b.items)
                if (i.name == u"sininmueble") {
                    i.visible = fuera > 0;
                    // aviso's %1 takes the count of rows left out.
                    i.text = fuera > 0 ? aviso.arg(fuera) : QString();
                }
        }
    };
}

bool TDlgRango::imprimirClick()
{
    // The checks run before the wait notice appears; consultar repeats them.
    if (!compruebafechas() || !compruebaopciones() || !compruebacodigos())
        return false;
    // The notice lives until this function returns, covering the query and the preview's start.
    std::optional<AvisoEspera> aviso;
    aviso.emplace(QStringLiteral("Preparando informe, espere por favor..."), this);
    // Its result is not looked at: the same checks have just passed, so m_datos is set.
    consultar();
    if (m_datos->isEmpty()) {
        showMessage(QStringLiteral("No hay información"));
        return false;
    }
    Report r = informe();
    // Previewed on the listing printer's settings.
    sacarinforme(r, DestinoImpresion::Listados, SalidaInforme::VistaPrevia, QString(), this);
    return true;
}

bool TDlgRango::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window or to a popup checks nothing.
        if (razon == Qt::ActiveWindowFocusReason || razon == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        if (watched == desdefecha || watched == hastafecha) {
            auto *campo = static_cast<QLineEdit *>(watched);
            // Queued, so the check runs once the focus has moved; an empty date is accepted here.
            QMetaObject::invokeMethod(this, [this, campo] {
                if (isVisible())
                    compruebafecha(campo, true);
            }, Qt::QueuedConnection);
        }
        for (int i = 0; i < m_rangos.size(); ++i) {
            Rango &r = m_rangos[i];
            // Only validated ranges look up their codes when a field is left.
            if (!r.validado || (watched != r.desde && watched != r.hasta))
                continue;
            const bool desde = watched == r.desde;
            // Keeps the index, not the Rango, for the same reason as anadirrango.
            QMetaObject::invokeMethod(this, [this, i, desde] {
                if (isVisible())
                    codigoExit(m_rangos[i], desde);
            }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

/*
 * Searches postal codes over three linked tables: provinces, towns and streets. Typing in a box
 * moves the matching table to the nearest name through its alphabetical index; leaving the
 * province or town box stores that row's id in m_provincia or m_pueblo, which then lead the town
 * and street searches, so each level searches inside the one above. Read-only grids show the three
 * tables, and activating a row copies its name back into the box. Buttons edit or add rows through
 * the record dialogs, a new town or street taking the id of the current parent row. Copiar writes
 * the chosen postal code, province, town and street into sel globals and accepts.
 */
#include "uestafeta.h"

#include "callesdlg.h"
#include "poblaciondlg.h"
#include "provindlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbtext.h"
#include "forms/uiservices.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Title colour of a grid without focus; eventFilter turns it red while the grid has focus and back
// to this on leaving.
QColor colorsalida()
{
    return QColor(240, 202, 166);
}

// Runs one action of the window, showing what it raises.
template <typename F>
void accion(F &&f)
{
    // Any exception from a table call is caught and shown through Application::showException, so
    // none escapes a Qt slot or the constructor.
    try {
        f();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

QString mayusculas(QLineEdit *e)
{
    // Search keys are upper case whatever the box holds, so the result does not depend on which of
    // the two textEdited connections runs first.
    return e->text().toUpper();
}

} // namespace

Testafetadlg::Testafetadlg(QWidget *parent)
    : QDialog(parent)
    , provincia(new QLineEdit)
    , poblacion(new QLineEdit)
    , calle(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Busqueda de código postal"));
    for (auto [e, n] : {std::pair{provincia, "provincia"}, std::pair{poblacion, "poblacion"}, std::pair{calle, "calle"}}) {
        e->setObjectName(QString::fromLatin1(n));
        e->installEventFilter(this);
        // Everything written in upper case.
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            // Rewrites only when something changed and puts the cursor back where it was; setText
            // emits no textEdited, so this does not run again.
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });
    }
    // Typing searches; leaving the province or town box, caught in eventFilter, also stores its
    // id.
    connect(provincia, &QLineEdit::textEdited, this, &Testafetadlg::provinciaChange);
    connect(poblacion, &QLineEdit::textEdited, this, &Testafetadlg::poblacionChange);
    connect(calle, &QLineEdit::textEdited, this, &Testafetadlg::calleChange);

    auto *cps = new QGroupBox;
    auto *gcp = new QGridLayout(cps);
    // Both labels show the Codigo field of the row the town and street tables stand on, so they
    // follow each search.
    auto *cppueblo = new DBText(dm1->pueblos, QStringLiteral("Codigo"));
    cppueblo->setObjectName(QStringLiteral("cppoblacion"));
    auto *cpcalle = new DBText(dm1->calles, QStringLiteral("Codigo"));
    cpcalle->setObjectName(QStringLiteral("cpcalle"));
    for (DBText *t : {cppueblo, cpcalle}) {
        t->setFrameShape(QFrame::StyledPanel);
        t->setFrameShadow(QFrame::Sunken);
        QFont f = t->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        t->setFont(f);
        // Five bold digits whole, whatever the font draws them with.
        t->setMinimumWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
        t->setMinimumHeight(t->fontMetrics().height() + 8);
        t->setAlignment(Qt::AlignCenter);
    }
    gcp->addWidget(new QLabel(QStringLiteral("Código Postal Población")), 0, 0);
    gcp->addWidget(cppueblo, 0, 1);
    gcp->addWidget(new QLabel(QStringLiteral("Código Postal Calle")), 1, 0);
    gcp->addWidget(cpcalle, 1, 1);

    copiar = boton(QStringLiteral("copiar"), QStringLiteral("Copiar"));
    copiar->setToolTip(QStringLiteral("Copiar "));
    connect(copiar, &QPushButton::clicked, this, &Testafetadlg::copiarClick);

    auto *izquierda = new QGridLayout;
    izquierda->addWidget(new QLabel(QStringLiteral("Provincia")), 0, 0);
    izquierda->addWidget(provincia, 0, 1);
    izquierda->addWidget(new QLabel(QStringLiteral("Población")), 1, 0);
    izquierda->addWidget(poblacion, 1, 1);
    izquierda->addWidget(new QLabel(QStringLiteral("Calle")), 2, 0);
    izquierda->addWidget(calle, 2, 1);
    izquierda->addWidget(cps, 3, 0, 1, 2);
    izquierda->addWidget(copiar, 4, 1, Qt::AlignRight);
    izquierda->setRowStretch(5, 1);

    // The grids are read only and select whole rows; activating a row copies its name into the
    // matching box.
    gridprovincias = rejilla(QStringLiteral("gridprovincias"), QStringLiteral("Provincia"), QStringLiteral("Provincias"));
    gridprovincias->setDataset(dm1->provin);
    gridpoblaciones = rejilla(QStringLiteral("gridpoblaciones"), QStringLiteral("Pueblo"), QStringLiteral("Poblaciones"));
    gridpoblaciones->setDataset(dm1->pueblos);
    gridcalles = rejilla(QStringLiteral("gridcalles"), QStringLiteral("Calle"), QStringLiteral("Callejero"));
    gridcalles->setDataset(dm1->calles);
    gridprovincias->setColumns({GridColumn(QStringLiteral("Provincia"), QStringLiteral("Provincias"), 170)});
    gridpoblaciones->setColumns({GridColumn(QStringLiteral("Pueblo"), QStringLiteral("Poblaciones"), 230)});
    gridcalles->setColumns({GridColumn(QStringLiteral("Calle"), QStringLiteral("Callejero"), 420)});
    for (auto [g, f] : {std::pair{gridprovincias, "Provincia"}, std::pair{gridpoblaciones, "Pueblo"},
                        std::pair{gridcalles, "Calle"}})
        g->setTitleColor(QString::fromLatin1(f), colorsalida());

    auto *bprov = new QHBoxLayout;
    // boton parents the button to the dialog, which is what lets findChild below find it by its
    // object name.
    connect(boton(QStringLiteral("editarprovincia"), QStringLiteral("Editar provincia")), &QPushButton::clicked,
            this, &Testafetadlg::editarprovinciaClick);
    connect(boton(QStringLiteral("nuevaprovincia"), QStringLiteral("Nuevo")), &QPushButton::clicked, this,
            &Testafetadlg::nuevaprovinciaClick);
    bprov->addWidget(findChild<QPushButton *>(QStringLiteral("editarprovincia")));
    bprov->addWidget(findChild<QPushButton *>(QStringLiteral("nuevaprovincia")));
    bprov->addStretch();
    auto *bpob = new QHBoxLayout;
    connect(boton(QStringLiteral("editarpoblacion"), QStringLiteral("Editar población")), &QPushButton::clicked,
            this, &Testafetadlg::editarpoblacionClick);
    connect(boton(QStringLiteral("nuevapoblacion"), QStringLiteral("Nuevo")), &QPushButton::clicked, this,
            &Testafetadlg::nuevapoblacionClick);
    bpob->addWidget(findChild<QPushButton *>(QStringLiteral("editarpoblacion")));
    bpob->addWidget(findChild<QPushButton *>(QStringLiteral("nuevapoblacion")));
    bpob->addStretch();
    auto *bcal = new QHBoxLayout;
    connect(boton(QStringLiteral("editarcalle"), QStringLiteral("Editar calle")), &QPushButton::clicked, this,
            &Testafetadlg::editarcalleClick);
    connect(boton(QStringLiteral("nuevacalle"), QStringLiteral("Nuevo")), &QPushButton::clicked, this,
            &Testafetadlg::nuevacalleClick);
    bcal->addWidget(findChild<QPushButton *>(QStringLiteral("editarcalle")));
    bcal->addWidget(findChild<QPushButton *>(QStringLiteral("nuevacalle")));
    bcal->addStretch();

    auto *derecha = new QGridLayout;
    derecha->addLayout(bprov, 0, 0);
    derecha->addLayout(bpob, 0, 1);
    derecha->addWidget(gridprovincias, 1, 0);
    derecha->addWidget(gridpoblaciones, 1, 1);
    // Streets span both columns under the province and town grids.
    derecha->addLayout(bcal, 2, 0, 1, 2);
    derecha->addWidget(gridcalles, 3, 0, 1, 2);
    derecha->setColumnStretch(1, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(izquierda);
    layout->addLayout(derecha, 1);
    resize(980, 560);

    // Start on the company's province and town.
    accion([this] {
        // A failure reading params leaves the boxes as they were; the searches below still run.
        provincia->setText(dm1->params->fieldByName(QStringLiteral("PROVINCIA")).asString().toUpper());
        poblacion->setText(dm1->params->fieldByName(QStringLiteral("POBLACION")).asString().toUpper());
    });
    provincia->selectAll();
    provincia->setFocus();
    // Province before town: provinciaExit sets m_provincia, which poblacionExit's search needs as
    // its first key. Example: the company's province name is upper-cased into the box, provin
    // moves to the nearest name, m_provincia takes that row's IdProvincia, and the company's town
    // is then sought only among that province's towns.
    provinciaExit();
    poblacionExit();
}

Testafetadlg::~Testafetadlg() = default;

bool Testafetadlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or a popup, such as a context menu, does not count as
        // leaving the box, so no id is stored then.
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            if (watched == provincia)
                provinciaExit();
            else if (watched == poblacion)
                poblacionExit();
        }
    }
    if (auto *g = qobject_cast<DBGrid *>(watched)) {
        // The filter is installed on the three grids only, so a grid that is neither the province
        // nor the town grid is the street grid.
        const QString campo = g == gridprovincias ? QStringLiteral("Provincia")
            : g == gridpoblaciones                ? QStringLiteral("Pueblo")
                                                  : QStringLiteral("Calle");
        if (event->type() == QEvent::FocusIn)
            g->setTitleColor(campo, Qt::red);
        else if (event->type() == QEvent::FocusOut)
            g->setTitleColor(campo, colorsalida());
    }
    // Events are always passed on; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

// Typing ---------------------------------------------------------------------------

void Testafetadlg::provinciaChange()
{
    accion([this] {
        // The alphabetical index is set before every search, so findNearest always runs in that
        // order whatever order the shared table was left in.
        dm1->provin->setIndexName(QStringLiteral("alfaprovincia"));
        dm1->provin->findNearest(mayusculas(provincia));
    });
}

void Testafetadlg::poblacionChange()
{
    accion([this] {
        dm1->pueblos->setIndexName(QStringLiteral("alfapueblo"));
        // Compound key of province id, then name, so a town is sought inside the province stored
        // by the last provinciaExit; with no province that id is 0.
        dm1->pueblos->findNearest(QVariantList{m_provincia, mayusculas(poblacion)});
    });
}

void Testafetadlg::calleChange()
{
    accion([this] {
        dm1->calles->setIndexName(QStringLiteral("alfacalle"));
        // The same for streets, keyed by the town id from the last poblacionExit.
        dm1->calles->findNearest(QVariantList{m_pueblo, mayusculas(calle)});
    });
}

void Testafetadlg::provinciaExit()
{
    // Searches once more with the final text, then records the id of the row reached; an empty
    // table records 0.
    provinciaChange();
    accion([this] {
        m_provincia = dm1->provin->isEmpty() ? 0 : dm1->provin->fieldByName(QStringLiteral("IdProvincia")).asFloat();
    });
}

void Testafetadlg::poblacionExit()
{
    poblacionChange();
    accion([this] {
        m_pueblo = dm1->pueblos->isEmpty() ? 0 : dm1->pueblos->fieldByName(QStringLiteral("IdPueblo")).asFloat();
    });
}

// Buttons --------------------------------------------------------------------------

void Testafetadlg::editarprovinciaClick()
{
    accion([] {
        // Nothing to edit on an empty table; otherwise the current row is put in edit before its
        // dialog opens.
        if (dm1->provin->isEmpty())
            return;
        dm1->provin->edit();
        abrirdialogo<Tdlgprovin>();
    });
}

void Testafetadlg::nuevaprovinciaClick()
{
    accion([] {
        // Moves to the last row and appends a blank province for the dialog to fill.
        dm1->provin->last();
        dm1->provin->append();
        abrirdialogo<Tdlgprovin>();
    });
}

void Testafetadlg::editarpoblacionClick()
{
    accion([] {
        if (dm1->pueblos->isEmpty())
            return;
        dm1->pueblos->edit();
        abrirdialogo<Tdlgpoblacion>();
    });
}

void Testafetadlg::nuevapoblacionClick()
{
    accion([] {
        // A town belongs to a province: none to give it, no town.
        if (dm1->provin->isEmpty()) {
            showMessage(QStringLiteral("No hay ninguna provincia: cree antes la provincia de la población"));
            return;
        }
        // The province the grid stands on, whatever the box says.
        const QVariant idprovincia = dm1->provin->fieldByName(QStringLiteral("IdProvincia")).value();
        dm1->pueblos->append();
        dm1->pueblos->fieldByName(QStringLiteral("RefProvincia")).setValue(idprovincia);
        abrirdialogo<Tdlgpoblacion>();
    });
}

void Testafetadlg::editarcalleClick()
{
    accion([] {
        if (dm1->calles->isEmpty())
            return;
        dm1->calles->edit();
        abrirdialogo<Tdlgcalles>();
    });
}

void Testafetadlg::nuevacalleClick()
{
    accion([] {
        // The same rule one level down: a street needs a town, and takes the id of the town the
        // grid stands on.
        if (dm1->pueblos->isEmpty()) {
            showMessage(QStringLiteral("No hay ninguna población: cree antes la población de la calle"));
            return;
        }
        const QVariant idpueblo = dm1->pueblos->fieldByName(QStringLiteral("IdPueblo")).value();
        dm1->calles->append();
        dm1->calles->fieldByName(QStringLiteral("RefPueblo")).setValue(idpueblo);
        abrirdialogo<Tdlgcalles>();
    });
}

void Testafetadlg::copiarClick()
{
    accion([this] {
        engine::Table *pueblos = dm1->pueblos;
        engine::Table *calles = dm1->calles;
        const QString cppueblo = pueblos->isEmpty() ? QString() : pueblos->fieldByName(QStringLiteral("Codigo")).asString();
        const QString cpcalle = calles->isEmpty() ? QString() : calles->fieldByName(QStringLiteral("Codigo")).asString();
        // The street's code is taken only when both codes are non-blank, otherwise the town's.
        // Example: town 28080 with a blank street gives 28080; town 28080 with street 28013 gives
        // 28013; a blank town with street 28013 gives the blank town code.
        selcp = !cppueblo.trimmed().isEmpty() && !cpcalle.trimmed().isEmpty() ? cpcalle : cppueblo;
        selprovincia = dm1->provin->isEmpty() ? QString() : dm1->provin->fieldByName(QStringLiteral("Provincia")).asString();
        selpoblacion = pueblos->isEmpty() ? QString() : pueblos->fieldByName(QStringLiteral("Pueblo")).asString();
        selcalle = calles->isEmpty() ? QString() : calles->fieldByName(QStringLiteral("Calle")).asString();
        // accept ends the dialog as Accepted only after every global is written.
        accept();
    });
}

// Builders -------------------------------------------------------------------------

DBGrid *Testafetadlg::rejilla(const QString &nombre, const QString &campo, const QString &)
{
    auto *g = new DBGrid;
    g->setObjectName(nombre);
    g->setDataReadOnly(true);
    g->setRowSelect(true);
    g->installEventFilter(this);
    // setText emits no textEdited, so no new search runs; the table already stands on the
    // activated row.
    connect(g, &DBGrid::rowActivated, this, [this, g, campo] {
        accion([this, g, campo] {
            engine::Dataset *d = g->dataset();
            // With no dataset or no rows nothing is copied.
            if (!d || d->isEmpty())
                return;
            const QString texto = d->fieldByName(campo).asString();
            QLineEdit *caja = g == gridprovincias ? provincia : g == gridpoblaciones ? poblacion : calle;
            caja->setText(texto);
        });
    });
    return g;
}

QPushButton *Testafetadlg::boton(const QString &nombre, const QString &texto)
{
    auto *b = new QPushButton(texto, this);
    b->setObjectName(nombre);
    // Not auto-default, so Enter in a search box does not press one of the dialog's buttons.
    b->setAutoDefault(false);
    return b;
}

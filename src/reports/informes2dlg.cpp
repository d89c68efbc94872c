/*
 * Shows the report catalogue: a grid of categories from dm1->infor beside a grid of its reports
 * from dm1->infor1, with Run, Modify, Delete and Exit buttons. Running a report row opens the
 * built-in dialog class its keyword names, or else loads the template file the row names and
 * previews it. While shown, infor1 is ordered by the ititulo index; closing, finishing or
 * destroying the dialog clears the index once, guarded by m_restaurado. Tdlginformes1 edits the
 * current infor1 row's template and title, and is reached from Modify.
 */
#include "informes2dlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/impresion.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"
#include "printing/reportfile.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One built-in report: the keyword stored in the row and the dialog class opened for it.
struct Palabra {
    const char *procedimiento;
    const char *clase;
};

// The built-in reports by keyword.
const Palabra palabras[] = {
    {"Clientes", "Tdlgrepclie"}, {"Conceptos", "Tdlgrepcon"}, {"Proveedores", "Tdlgrepprov"},
    {"Facturas", "Tclifras"},    {"factuprov", "Tprovfras"},  {"gastos", "Tgrupfrasdlg"},
    {"Cobpen", "Tdlgpen1"},      {"Pagpen", "Tdlgpenp1"},     {"Ventasup", "Tsuprep"},
    {"Soprep", "Tsivarep"},
};

// Reads the named field of the dataset's current record as text.
QString campo(engine::Dataset *d, const char *nombre)
{
    return d->fieldByName(QLatin1String(nombre)).asString();
}

} // namespace

QString clasedeinforme(const QString &procedimiento)
{
    // The match is exact and case-sensitive; a keyword not in the table gives an empty class name.
    for (const Palabra &p : palabras)
        if (procedimiento == QLatin1String(p.procedimiento))
            return QLatin1String(p.clase);
    return {};
}

void ejecutarinforme(QWidget *parent)
{
    engine::Table *infor1 = dm1->infor1;
    const QString procedimiento = campo(infor1, "PROCEDIMIENTO");
    // A row with a keyword never falls back to a template: an unknown keyword opens nothing and
    // shows no message.
    if (!procedimiento.isEmpty()) {
        const QString clase = clasedeinforme(procedimiento);
        if (!clase.isEmpty())
            WindowOpeners::open(clase);
        return;
    }
    const QString plantilla = campo(infor1, "Plantilla").trimmed();
    // The template name must pass esnombreinforme and be found in the reports folder, otherwise
    // the user gets a message.
    if (!esnombreinforme(plantilla) || findReportFile(carpetareport(), plantilla).isEmpty()) {
        showMessage(QStringLiteral("No existe informe"));
        return;
    }
    InformeFichero informe(DestinoImpresion::Listados);
    informe.cargar(plantilla);
    // Always previewed, whatever the print settings: the user prints from the preview.
    informe.sacar(SalidaInforme::VistaPrevia, QString(), parent);
}

Tdlginformes2::Tdlginformes2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tdlginformes2"));
    setWindowTitle(QStringLiteral("Informes y estadísticas"));
    // Only a title bar, system menu and close button: no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *izquierda = new QWidget;
    izquierda->setObjectName(QStringLiteral("izquierda"));
    // Without auto-fill the white Window colour of the palette would not be painted.
    izquierda->setAutoFillBackground(true);
    QPalette blanco = izquierda->palette();
    blanco.setColor(QPalette::Window, Qt::white);
    izquierda->setPalette(blanco);
    izquierda->setFixedWidth(240);
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(dm1->infor);
    DBGrid1->setColumns({GridColumn(QStringLiteral("TITULO"), QStringLiteral("Categoría"), 200)});
    DBGrid1->setRowSelect(true);
    DBGrid1->setDataReadOnly(true);
    auto *opciones = new QGroupBox(QStringLiteral("Opciones"));
    opciones->setObjectName(QStringLiteral("JvXPBar1"));
    auto *ol = new QVBoxLayout(opciones);
    const auto boton = [&](const QString &nombre, const QString &texto) {
        auto *b = new QPushButton(texto);
        b->setObjectName(nombre);
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 8px;"));
        ol->addWidget(b);
        return b;
    };
    bejecutar = boton(QStringLiteral("bejecutar"), QStringLiteral("Ejecutar"));
    bmodificar = boton(QStringLiteral("bmodificar"), QStringLiteral("Modificar"));
    beliminar = boton(QStringLiteral("beliminar"), QStringLiteral("Eliminar"));
    bsalir = boton(QStringLiteral("bsalir"), QStringLiteral("Salir"));
    auto *il = new QVBoxLayout(izquierda);
    il->addWidget(DBGrid1, 1);
    il->addWidget(opciones);

    dbgrid2 = new DBGrid;
    dbgrid2->setObjectName(QStringLiteral("dbgrid2"));
    dbgrid2->setDataset(dm1->infor1);
    dbgrid2->setColumns({GridColumn(QStringLiteral("TITULO"), QStringLiteral("Informe"), 380)});
    dbgrid2->setRowSelect(true);
    dbgrid2->setDataReadOnly(true);

    auto *todo = new QHBoxLayout(this);
    todo->addWidget(izquierda);
    todo->addWidget(dbgrid2, 1);
    resize(700, 420);

    // Wraps a member action so that an exception thrown from a click is shown through
    // Application::showException instead of leaving the slot.
    const auto protegido = [this](void (Tdlginformes2::*accion)()) {
        return [this, accion] {
            try {
                (this->*accion)();
            } catch (...) {
                Application::showException(std::current_exception());
            }
        };
    };
    connect(bejecutar, &QPushButton::clicked, this, protegido(&Tdlginformes2::ejecutarClick));
    connect(bmodificar, &QPushButton::clicked, this, protegido(&Tdlginformes2::modificarClick));
    connect(beliminar, &QPushButton::clicked, this, protegido(&Tdlginformes2::eliminarClick));
    connect(bsalir, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a report row runs it just as Ejecutar does.
    connect(dbgrid2, &DBGrid::rowActivated, this, protegido(&Tdlginformes2::ejecutarClick));
}

Tdlginformes2::~Tdlginformes2()
{
    // Also restored on destruction; m_restaurado keeps the index from being cleared twice.
    restauraindice();
}

void Tdlginformes2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows sent by the window system, such as on restoring the window, neither re-arm the flag
    // nor reset the index.
    if (event->spontaneous())
        return;
    m_restaurado = false;
    dm1->infor1->setIndexName(QStringLiteral("ititulo"));
    dbgrid2->setFocus();
}

void Tdlginformes2::restauraindice()
{
    // dm1 is checked because the data module may already be gone when the dialog is destroyed.
    if (m_restaurado || !dm1)
        return;
    m_restaurado = true;
    dm1->infor1->setIndexName(QString());
}

void Tdlginformes2::done(int r)
{
    restauraindice();
    QDialog::done(r);
}

void Tdlginformes2::closeEvent(QCloseEvent *event)
{
    restauraindice();
    QDialog::closeEvent(event);
}

void Tdlginformes2::ejecutarClick()
{
    ajustaposicion(dm1->infor1);
    if (dm1->infor1->isEmpty())
        return;
    ejecutarinforme(this);
}

void Tdlginformes2::modificarClick()
{
    ajustaposicion(dm1->infor1);
    if (dm1->infor1->isEmpty())
        return;
    abrirdialogo<Tdlginformes1>();
}

void Tdlginformes2::eliminarClick()
{
    engine::Table *infor1 = dm1->infor1;
    ajustaposicion(infor1);
    if (infor1->isEmpty())
        return;
    // A built-in report stays: no file of its own, or a keyword it runs by.
    if (campo(infor1, "Plantilla").isEmpty() || !campo(infor1, "PROCEDIMIENTO").isEmpty()) {
        showMessage(QStringLiteral("Este elemento no se puede borrar"));
        return;
    }
    if (!confirmaborrar())
        return;
    infor1->deleteRecord();
    // After the delete the table is repositioned again before the grid shows it.
    ajustaposicion(infor1);
}

// ---------------------------------------------------------------------------

Tdlginformes1::Tdlginformes1(QWidget *parent) : TWndDatos(parent)
{
    setObjectName(QStringLiteral("Tdlginformes1"));
    setWindowTitle(QStringLiteral("Informes definidos"));
    setTablaficha(dm1->infor1);
    minforme = new DBEdit(dm1->infor1, QStringLiteral("Plantilla"));
    minforme->setObjectName(QStringLiteral("minforme"));
    // Click-only focus keeps Tab from stopping on the template field.
    minforme->setFocusPolicy(Qt::ClickFocus);
    mtitulo = new DBEdit(dm1->infor1, QStringLiteral("TITULO"));
    mtitulo->setObjectName(QStringLiteral("mtitulo"));
    auto *f = new QFormLayout(cuerpo());
    f->addRow(QStringLiteral("Informe"), minforme);
    f->addRow(QStringLiteral("Titulo"), mtitulo);
    resize(440, 150);
}

void Tdlginformes1::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (event->spontaneous())
        return;
    // The current row goes into edit mode on each program-made show; a row without a template gets
    // a read-only title.
    dm1->infor1->edit();
    if (!campo(dm1->infor1, "Plantilla").isEmpty())
        mtitulo->setFocus();
    else
        mtitulo->setDataReadOnly(true);
}

bool Tdlginformes1::FormCloseQuery()
{
    // When the base class refuses to close, focus returns to the title so the user can correct it.
    const bool cerrar = TWndDatos::FormCloseQuery();
    if (!cerrar)
        mtitulo->setFocus();
    return cerrar;
}

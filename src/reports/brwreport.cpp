/*
 * Browses a scratch table, created in a temporary folder, with one row per .qr2 file of the report
 * folder: its title, file name and date. lista() empties and refills the table each time the
 * window is shown. New and edit run the designer and then add or update a single row from the file
 * it saved (ficheroguardado) instead of relisting. Delete removes the file and its row, and
 * preview shows the current row's file. "Pasar" hands the file and title to the defined-reports
 * dialog through selfichero and titulodef, and guardarseleccion copies them into selfichero and
 * seltitulo.
 */
#include "brwreport.h"

#include "designerinformes.h"
#include "dinfdlg.h"

#include "engine/dataset.h"
#include "shell/arranque.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"
#include "shell/wndbrowers.h"

#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/icons.h"
#include "forms/uiservices.h"
#include "printing/reportfile.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QToolButton>

namespace {

// These are the field sizes of the scratch table. Titles are cut to largotitulo, and files whose
// names are longer than largofichero are left out.
constexpr int largotitulo = 50;
constexpr int largofichero = 50;

QString carpetalista()
{
    // Falls back to the system temp path when carpetatemporal is empty, and mkpath creates the
    // folder if needed.
    const QString base = carpetatemporal.isEmpty() ? QDir::tempPath() : carpetatemporal;
    QDir().mkpath(base);
    // m_carpeta is built from this name, and its path() becomes the scratch table's folder, so
    // each browser has its own table.
    return QDir(base).filePath(QStringLiteral("informesXXXXXX"));
}

// The title of a report file of the report folder, as the list shows it.
QString tituloinforme(const QString &ruta)
{
    QString titulo = readReportTitle(ruta);
    if (titulo.isEmpty())
        titulo = QStringLiteral("Informe sin Titulo");
    // The list's field is shorter than some titles: cut explicitly.
    return titulo.left(largotitulo);
}

} // namespace

Tbrwreport::Tbrwreport(QWidget *parent)
    : Tbrwstd(parent)
    , m_carpeta(carpetalista())
    , m_tabla(std::make_unique<engine::Table>())
{
    setObjectName(QStringLiteral("brwreport"));
    setWindowTitle(QStringLiteral("Generador de Informes"));
    engine::TableSchema esquema(QStringLiteral("TABLA.DBF"));
    auto campo = [&](const QString &nombre, engine::FieldType tipo, int largo) -> engine::FieldDef & {
        engine::FieldDef f;
        f.name = nombre;
        f.type = tipo;
        f.size = largo;
        return esquema.add(f);
    };
    campo(QStringLiteral("Titulo"), engine::FieldType::Text, largotitulo);
    campo(QStringLiteral("Fichero"), engine::FieldType::Text, largofichero);
    // The date field has size 0 and is shown as dd/MM/yyyy.
    campo(QStringLiteral("Fecha"), engine::FieldType::Date, 0).displayFormat = QStringLiteral("dd/MM/yyyy");
    m_tabla->setObjectName(QStringLiteral("Tabla"));
    m_tabla->setDatabaseName(m_carpeta.path());
    m_tabla->setTableName(QStringLiteral("TABLA.DBF"));
    // The table is created before it is opened, and it is opened before setTabla hands it to the
    // grid.
    m_tabla->createTable(esquema);
    m_tabla->open();
    setTabla(m_tabla.get());
    DBGrid1->setColumns({GridColumn(QStringLiteral("Titulo"), QStringLiteral("Titulo"), 340),
                         GridColumn(QStringLiteral("Fichero"), QStringLiteral("Fichero"), 200),
                         GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 90)});
    // Index 1 is "Título". showEvent and the header click select it by that number.
    setIndices({QStringLiteral("Informe"), QStringLiteral("Título")});

    QToolButton *vista = anadirboton(QStringLiteral("vistaprevia"), QStringLiteral("Vista previa informe"),
                                     themeIcon(QStringLiteral("document-print-preview")));
    QToolButton *pasar = anadirboton(QStringLiteral("pasar"), QStringLiteral("Pasar a informes definidos"),
                                     themeIcon(QStringLiteral("go-jump")));
    connect(vista, &QToolButton::clicked, this, &Tbrwreport::vistapreviaClick);
    connect(pasar, &QToolButton::clicked, this, &Tbrwreport::pasarClick);
    // Clicking the title of "Titulo" selects the title order; neither order
    // sorts nor filters the list.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int columna) {
        // Only the title column reacts. Other columns leave the current index as it is.
        if (columna == 0)
            setIndiceactual(1);
    });
    resize(720, 440);
}

Tbrwreport::~Tbrwreport()
{
    // Errors while closing are swallowed so that the destructor never throws.
    try {
        m_tabla->close();
    } catch (const engine::EngineError &) {
    }
}

void Tbrwreport::FormCreate()
{
    Tbrwstd::FormCreate();
}

void Tbrwreport::showEvent(QShowEvent *event)
{
    Tbrwstd::showEvent(event);
    lista();
    // Refills the table, then selects the title order, on every show.
    setIndiceactual(1);
}

void Tbrwreport::lista()
{
    engine::Table &t = *m_tabla;
    // The list's file field holds 50 letters: longer names are left out,
    // and the user is told which.
    QStringList largos;
    try {
        // Emptying first means rows from the previous show never stay behind.
        t.emptyTable();
        t.first();
        const QFileInfoList ficheros = QDir(carpetareport()).entryInfoList({QStringLiteral("*.qr2")}, QDir::Files,
                                                                          QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &f : ficheros) {
            // For example, a 51-letter name is skipped here and listed in the message shown after
            // the loop.
            if (f.fileName().size() > largofichero) {
                largos << f.fileName();
                continue;
            }
            const QString titulo = tituloinforme(f.absoluteFilePath());
            t.append();
            t[QStringLiteral("Titulo")].setAsString(titulo);
            t[QStringLiteral("Fichero")].setAsString(f.fileName());
            t[QStringLiteral("Fecha")].setValue(f.lastModified().date());
            t.post();
        }
    } catch (const NuvraError &) {
        // The list stays as far as it was filled.
        if (t.isEditing())
            t.cancel();
    }
    t.first();
    if (!largos.isEmpty())
        showMessage(QStringLiteral("No se listan los informes cuyo nombre pasa de %1 letras:\n%2")
                        .arg(largofichero)
                        .arg(largos.join(QLatin1Char('\n'))));
}

// --- actions ----------------------------------------------------------------------

bool Tbrwreport::guardarresultado(bool sobrefila)
{
    engine::Table &t = *m_tabla;
    // Only the file name is kept, because the Fichero field stores bare names.
    const QString nombre = QFileInfo(ficheroguardado).fileName();
    try {
        const QString ruta = findReportFile(carpetareport(), nombre);
        // The saved file must be in the report folder and its name must fit the field. Otherwise a
        // ReportError is thrown and no row is written.
        if (ruta.isEmpty() || nombre.size() > largofichero)
            throw ReportError(QStringLiteral("fuera de la carpeta de informes"));
        const QString titulo = tituloinforme(ruta);
        // With sobrefila the current row is overwritten; otherwise a new row is appended.
        if (sobrefila)
            t.edit();
        else
            t.append();
        t[QStringLiteral("Titulo")].setAsString(titulo);
        t[QStringLiteral("Fichero")].setAsString(nombre);
        // The date is today's date, whereas lista() uses the file's modification date.
        t[QStringLiteral("Fecha")].setValue(QDate::currentDate());
        t.post();
        return true;
    } catch (const NuvraError &) {
        if (t.isEditing())
            t.cancel();
        showMessage(QStringLiteral("Error al grabar listado"));
        return false;
    }
}

bool Tbrwreport::nuevoClick()
{
    // Cleared so that a value left by an earlier run is not taken for a new save.
    ficheroguardado.clear();
    const DesignerResult r = disenarnuevo();
    if (r.saved && !ficheroguardado.isEmpty())
        guardarresultado(false);
    return true;
}

bool Tbrwreport::editarClick()
{
    engine::Table &t = *m_tabla;
    if (t.isEmpty())
        return false;
    const QString anterior = t[QStringLiteral("Fichero")].asString();
    ficheroguardado.clear();
    const DesignerResult r = disenarinforme(anterior);
    if (r.saved && !ficheroguardado.isEmpty()) {
        // The comparison ignores case, so "ventas.QR2" matches "VENTAS.qr2" and the row is
        // updated. Saving under another name appends a new row and keeps the old one.
        const bool mismo = QFileInfo(ficheroguardado).fileName().compare(anterior, Qt::CaseInsensitive) == 0;
        guardarresultado(mismo);
    }
    return true;
}

bool Tbrwreport::borrarClick()
{
    engine::Table &t = *m_tabla;
    if (t.isEmpty())
        return false;
    const QString fichero = t[QStringLiteral("Fichero")].asString();
    const QStringList usos = usosinforme(fichero);
    bool borrar = false;
    if (usos.isEmpty()) {
        // A file with no uses gets the standard confirmation. A file with uses gets a question
        // whose default answer is No.
        borrar = confirmaborrar();
    } else {
        borrar = uiServices().message(QStringLiteral("Atención"),
                                      QStringLiteral("El informe \"%1\" lo usan %2.\n\n¿ Desea eliminarlo ?")
                                          .arg(fichero, usos.join(QStringLiteral("; "))),
                                      MessageIcon::Question, MessageButton::Yes | MessageButton::No,
                                      MessageButton::No)
            == MessageButton::Yes;
    }
    if (!borrar)
        return false;
    const QString ruta = findReportFile(carpetareport(), fichero);
    // If the file cannot be found, the row is still deleted. Only a failed removal keeps the row.
    if (!ruta.isEmpty() && !QFile::remove(ruta)) {
        showMessage(QStringLiteral(" No fue posible eliminar el informe. "));
        return false;
    }
    t.deleteRecord();
    ajustaposicion(&t);
    return true;
}

void Tbrwreport::vistapreviaClick()
{
    engine::Table &t = *m_tabla;
    if (t.isEmpty()) {
        showMessage(QStringLiteral("No existe informe"));
        return;
    }
    vistapreviainforme(t[QStringLiteral("Fichero")].asString());
}

void Tbrwreport::pasarClick()
{
    engine::Table &t = *m_tabla;
    if (t.isEmpty())
        return;
    // Both globals are set before the dialog opens.
    selfichero = t[QStringLiteral("Fichero")].asString();
    titulodef = t[QStringLiteral("Titulo")].asString();
    abrirdialogo<Tdlgdinf>();
}

void Tbrwreport::guardarseleccion()
{
    engine::Table &t = *m_tabla;
    if (t.isEmpty())
        return;
    selfichero = t[QStringLiteral("Fichero")].asString();
    // Fills seltitulo here, where pasarClick fills titulodef.
    seltitulo = t[QStringLiteral("Titulo")].asString();
}

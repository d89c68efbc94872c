/*
 * Verifies and rebuilds the tables of one data folder. The dialog points the session alias dbregen
 * at the chosen folder, lists the tables it finds, shows a picked table's header figures, and runs
 * the table utility's verify or rebuild on it with four progress bars. While a single table is
 * worked on, the hourglass is shown and, when the folder is the shared one, this program's shared
 * tables are closed and opened again afterwards. A rebuild ends with a warning listing any rows
 * set aside or mended. The two "all" buttons walk the combo and call the single-table handlers for
 * each entry.
 */
#include "regenerar.h"

#include "uerrorbrw.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empresas.h"
#include "shell/tablas.h"
#include "shell/ventanas.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every session lookup goes through this alias; compruebaalias repoints it at m_folder, so table
// names and paths always come from the chosen folder.
const QString aliasregen = QStringLiteral("dbregen");

// In the same order as the values array in seleccionatabla: label i describes figuras[i] and
// values[i].
const char *const etiquetas[10] = {"Campos:", "Long. Registro:", "Indices:", "Validaciones:", "Referencias:",
                                   "Versión Estructura:", "Aux Passwords:", "Código Página:", "Long. Bloque:",
                                   "Nivel Tabla:"};

// Percent bars, 0 to 100, starting empty; progresotabla sets them from the utility's callbacks.
QProgressBar *barra(const QString &name, QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(name);
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

// Hourglass cursor for the scope.
struct Reloj {
    // Restored in the destructor, so a verify or rebuild that throws still gives the normal cursor
    // back.
    Reloj() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Reloj() { QApplication::restoreOverrideCursor(); }
};

// The shared folder's tables this program holds (Tdm2, Tdm3), closed for
// the scope when the folder worked on is the shared one, and opened again.
class TablasCompartidasCerradas {
public:
    explicit TablasCompartidasCerradas(const QString &folder)
    {
        // Both paths go through cleanPath so that a trailing slash or doubled separator does not
        // hide that it is the shared folder; any other folder leaves everything open.
        if (QDir::cleanPath(folder) != QDir::cleanPath(carpetacompartida()))
            return;
        if (dm2)
            m_tables << dm2->empresas;
        if (dm3)
            m_tables << dm3->usuarios << dm3->opciones << dm3->derechos;
        // Only tables that were active are closed and recorded, so the destructor reopens exactly
        // those and leaves closed ones closed.
        for (engine::Table *t : std::as_const(m_tables))
            if (t && t->isActive()) {
                t->close();
                m_closed << t;
            }
    }
    ~TablasCompartidasCerradas()
    {
        // Each reopen failure is shown rather than thrown, since an exception leaving a destructor
        // would end the program, and the remaining tables are still tried.
        for (engine::Table *t : std::as_const(m_closed))
            try {
                t->open();
            } catch (...) {
                Application::showException(std::current_exception());
            }
    }

private:
    QList<engine::Table *> m_tables;   // the shared tables of this program
    QList<engine::Table *> m_closed;   // those closed here
};

} // namespace

Tdlgregen::Tdlgregen(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgregen"));
    setWindowTitle(QStringLiteral("Verificación y Regeneración de Ficheros"));

    // No table of this program stays open on the company while it is worked on.
    liberardm1();
    liberaempresaenuso();
    // The dialog starts on the shared folder; the utility's work files go to a temp folder under
    // the program, created if missing.
    m_folder = carpetacompartida();
    m_work = carpetaprograma + QStringLiteral("temp/");
    QDir().mkpath(m_work);

    auto *seleccion = new QGroupBox(QStringLiteral(" Selección de tablas "), this);
    dir = new QLineEdit(seleccion);
    dir->setObjectName(QStringLiteral("dir"));
    dir->setReadOnly(true);
    seleccionarcarpeta = new QToolButton(seleccion);
    seleccionarcarpeta->setObjectName(QStringLiteral("seleccionarcarpeta"));
    seleccionarcarpeta->setText(QStringLiteral("..."));
    seleccionarcarpeta->setToolTip(QStringLiteral("Seleccionar carpeta"));
    TableCombo = new QComboBox(seleccion);
    TableCombo->setObjectName(QStringLiteral("TableCombo"));
    TableCombo->setMinimumWidth(220);
    PGtablas = barra(QStringLiteral("PGtablas"), seleccion);
    PGtablas->setTextVisible(false);
    PGtablas->setMaximumHeight(12);
    TableLocEdit = new QLineEdit(seleccion);
    TableLocEdit->setObjectName(QStringLiteral("TableLocEdit"));
    TableLocEdit->setReadOnly(true);
    auto *carpetaFila = new QHBoxLayout;
    carpetaFila->addWidget(dir, 1);
    carpetaFila->addWidget(seleccionarcarpeta);
    auto *seleccionLayout = new QFormLayout(seleccion);
    seleccionLayout->addRow(QStringLiteral("Carpeta"), carpetaFila);
    seleccionLayout->addRow(QStringLiteral("Nombre de Tabla"), TableCombo);
    seleccionLayout->addRow(QString(), PGtablas);
    seleccionLayout->addRow(QStringLiteral("Ubicación"), TableLocEdit);

    auto *informacion = new QGroupBox(QStringLiteral(" Información de la tabla "), this);
    auto *infoLayout = new QGridLayout(informacion);
    // Ten figures in two columns of five: row i%5, label column (i/5)*2; the eighth (i=7) goes to
    // row 2, label in column 2, figure in column 3.
    for (int i = 0; i < 10; ++i) {
        figuras[i] = new QLabel(QStringLiteral("0"), informacion);
        figuras[i]->setObjectName(QStringLiteral("figura%1").arg(i + 1));
        figuras[i]->setMinimumWidth(60);
        infoLayout->addWidget(new QLabel(QString::fromUtf8(etiquetas[i]), informacion), i % 5, (i / 5) * 2);
        infoLayout->addWidget(figuras[i], i % 5, (i / 5) * 2 + 1);
    }
    Verificar = new QPushButton(QStringLiteral("Verificar"), informacion);
    Verificar->setObjectName(QStringLiteral("Verificar"));
    Reconstruir = new QPushButton(QStringLiteral("Reconstruir"), informacion);
    Reconstruir->setObjectName(QStringLiteral("Reconstruir"));
    infoLayout->addWidget(Verificar, 0, 4);
    infoLayout->addWidget(Reconstruir, 1, 4);
    infoLayout->setColumnStretch(1, 1);
    infoLayout->setColumnStretch(3, 1);

    auto *situacion = new QGroupBox(QStringLiteral(" Situación "), this);
    PBHeader = barra(QStringLiteral("PBHeader"), situacion);
    PBIndexes = barra(QStringLiteral("PBIndexes"), situacion);
    PBData = barra(QStringLiteral("PBData"), situacion);
    PBRebuild = barra(QStringLiteral("PBRebuild"), situacion);
    MessageLB = new QLabel(situacion);
    MessageLB->setObjectName(QStringLiteral("MessageLB"));
    CopiaLB = new QLabel(situacion);
    CopiaLB->setObjectName(QStringLiteral("CopiaLB"));
    CopiaLB->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *situacionLayout = new QFormLayout(situacion);
    situacionLayout->addRow(QStringLiteral("Cabecera :"), PBHeader);
    situacionLayout->addRow(QStringLiteral("Indices:"), PBIndexes);
    situacionLayout->addRow(QStringLiteral("Datos:"), PBData);
    situacionLayout->addRow(QStringLiteral("Creación:"), PBRebuild);
    situacionLayout->addRow(QStringLiteral("Mensages:"), MessageLB);
    situacionLayout->addRow(QString(), CopiaLB);

    Salir = new QPushButton(QStringLiteral("&Salir"), this);
    Salir->setObjectName(QStringLiteral("Salir"));
    VerificarTodo = new QPushButton(QStringLiteral("&Verificar todo"), this);
    VerificarTodo->setObjectName(QStringLiteral("VerificarTodo"));
    ReconstruirTodo = new QPushButton(QStringLiteral("&Reconstruir Todo"), this);
    ReconstruirTodo->setObjectName(QStringLiteral("ReconstruirTodo"));
    // Without auto-default, pressing Enter does not fire whichever button last took the focus,
    // such as Reconstruir.
    for (QPushButton *b : {Verificar, Reconstruir, Salir, VerificarTodo, ReconstruirTodo})
        b->setAutoDefault(false);
    auto *botones = new QHBoxLayout;
    botones->addWidget(VerificarTodo);
    botones->addWidget(ReconstruirTodo);
    botones->addStretch();
    botones->addWidget(Salir);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(seleccion);
    layout->addWidget(informacion);
    layout->addWidget(situacion);
    layout->addLayout(botones);
    setMinimumWidth(560);

    // Every action shows its own failure: nothing leaves a click handler.
    auto guarded = [this](void (Tdlgregen::*action)()) {
        // The member function pointer is captured so one wrapper serves every handler; Salir only
        // calls accept and is not wrapped.
        return [this, action] {
            try {
                (this->*action)();
            } catch (...) {
                Application::showException(std::current_exception());
            }
        };
    };
    connect(seleccionarcarpeta, &QToolButton::clicked, this, guarded(&Tdlgregen::seleccionarcarpetaClick));
    connect(TableCombo, &QComboBox::activated, this, guarded(&Tdlgregen::seleccionatabla));
    connect(Verificar, &QPushButton::clicked, this, guarded(&Tdlgregen::verificarClick));
    connect(Reconstruir, &QPushButton::clicked, this, guarded(&Tdlgregen::reconstruirClick));
    connect(VerificarTodo, &QPushButton::clicked, this, guarded(&Tdlgregen::verificartodoClick));
    connect(ReconstruirTodo, &QPushButton::clicked, this, guarded(&Tdlgregen::reconstruirtodoClick));
    connect(Salir, &QPushButton::clicked, this, &QDialog::accept);

    // Runs last, after every widget it fills or disables exists.
    inicializar();
}

Tdlgregen::~Tdlgregen() = default;

void abrirregenerar()
{
    abrirmodal<Tdlgregen>();
}

void Tdlgregen::seleccionarcarpetaClick()
{
    const QString chosen = uiServices().folderName(QStringLiteral("Seleccionar carpeta"), m_folder);
    // An empty name means the folder picker was cancelled, and the current folder stays.
    if (!chosen.isEmpty())
        cambiacarpeta(chosen);
}

void Tdlgregen::cambiacarpeta(const QString &folder)
{
    // Cleaned so that later comparisons with the shared folder match.
    m_folder = QDir::cleanPath(folder);
    inicializar();
}

// Makes dbregen point at m_folder and saves the session configuration; the table list depends on
// it, so an engine error here reports and calls terminaprograma(1).
void Tdlgregen::compruebaalias()
{
    try {
        engine::Session &session = engine::Session::instance();
        if (session.aliasExists(aliasregen)) {
            QStringList params = session.aliasParams(aliasregen);
            const QString path = QStringLiteral("PATH=") + m_folder;
            // An existing alias keeps its other parameters; only the first is replaced by the
            // path, or added when there are none.
            if (params.isEmpty())
                params << path;
            else
                params[0] = path;
            session.modifyAlias(aliasregen, params);
        } else {
            session.addStandardAlias(aliasregen, m_folder, QStringLiteral("PARADOX"));
        }
        session.saveConfig();
    } catch (const engine::EngineError &) {
        uiServices().message(nombreaplicacion(), QStringLiteral("Error en creación de Alias"), MessageIcon::Information,
                             MessageButton::Ok, MessageButton::Ok);
        terminaprograma(1);
    }
}

engine::TableUtility Tdlgregen::utilidad(const QString &folder) const
{
    // The utility reads from folder and writes its work and copy tables into m_work.
    engine::TableUtility utility(folder, m_work);
    const bool compartida = QDir::cleanPath(folder) == QDir::cleanPath(carpetacompartida());
    // The shared folder also holds the company tables a new company is copied from.
    utility.setLayouts(compartida ? tablas::tablascompartidas() + tablas::tablasempresa() : tablas::tablasempresa());
    return utility;
}

void Tdlgregen::limpiasituacion()
{
    MessageLB->clear();
    CopiaLB->clear();
    CopiaLB->setToolTip(QString());
    for (QProgressBar *b : {PBHeader, PBIndexes, PBData, PBRebuild})
        b->setValue(0);
}

// The alias is repointed before the table list is read, since the names come through it. With no
// current index, nothing is selected and both single-table buttons stay disabled until the user
// picks one.
void Tdlgregen::inicializar()
{
    dir->setText(QDir::toNativeSeparators(m_folder));
    compruebaalias();
    TableCombo->clear();
    QStringList names;
    try {
        names = engine::Session::instance().tableNames(aliasregen, QStringLiteral("*.*"));
    } catch (const engine::EngineError &) {
        // A damaged or cut file the engine will not open: the tables it still
        // lists, so that they can be rebuilt; a folder without a database
        // lists its dBASE files only.
        names = utilidad(m_folder).tableNames();
    }
    names.sort(Qt::CaseInsensitive);
    TableCombo->addItems(names);
    // Index -1 leaves the combo blank, so currentText is empty until a table is chosen.
    TableCombo->setCurrentIndex(-1);
    limpiasituacion();
    for (QLabel *f : figuras)
        f->setText(QStringLiteral("0"));
    TableLocEdit->clear();
    Verificar->setEnabled(false);
    Reconstruir->setEnabled(false);
}

// Called on a pick in the combo and by the "all" loops; an empty selection changes nothing.
void Tdlgregen::seleccionatabla()
{
    const QString table = TableCombo->currentText();
    if (table.isEmpty())
        return;
    // The alias path is used, which compruebaalias has set to m_folder.
    const QString folder = engine::Session::instance().aliasPath(aliasregen);
    TableLocEdit->setText(QDir::toNativeSeparators(folder + QLatin1Char('/') + table));
    Verificar->setEnabled(true);
    Reconstruir->setEnabled(true);
    limpiasituacion();
    const engine::TableUtility utility = utilidad(folder);
    // The figures are written only when the utility returns properties for the table.
    if (const auto p = utility.properties(table)) {
        const int values[10] = {p->fields, p->recordSize, p->indexes, p->validityChecks, p->referentialChecks,
                                p->structureVersion, p->passwords, p->codePage, p->blockSize, p->tableLevel};
        for (int i = 0; i < 10; ++i)
            figuras[i]->setText(QString::number(values[i]));
    }
}

// Maps each phase to its bar. Events are processed without user input so the bars repaint during a
// long run, while clicks cannot start another action halfway.
void Tdlgregen::progresotabla(engine::UtilityPhase phase, int percent)
{
    switch (phase) {
    case engine::UtilityPhase::Header: PBHeader->setValue(percent); break;
    case engine::UtilityPhase::Indexes: PBIndexes->setValue(percent); break;
    case engine::UtilityPhase::Data: PBData->setValue(percent); break;
    case engine::UtilityPhase::Rebuild: PBRebuild->setValue(percent); break;
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Tdlgregen::carpetalibre()
{
    // Another workstation working on the company: its in-use mark. (Every
    // program that has any folder's database open also holds the engine's
    // own mark, which the table utility checks itself.)
    if (empresaenuso(m_folder)) {
        uiServices().message(QStringLiteral("Error"),
                             QStringLiteral("La carpeta %1 está en uso en otro puesto.\n"
                                            "Cierre la empresa en todos los puestos antes de verificar o "
                                            "reconstruir sus tablas.")
                                 .arg(QDir::toNativeSeparators(m_folder)),
                             MessageIcon::Error, MessageButton::Ok, MessageButton::Ok);
        // The message is shown here, so callers only stop.
        return false;
    }
    return true;
}

void Tdlgregen::verificarClick()
{
    const QString table = TableCombo->currentText();
    if (table.isEmpty() || !carpetalibre())
        return;
    // Stays -1 only if verify throws, and then the error goes to the click wrapper instead of
    // reaching the switch.
    int level = -1;
    {
        Reloj reloj;
        limpiasituacion();
        TablasCompartidasCerradas cerradas(m_folder);
        engine::TableUtility utility = utilidad(m_folder);
        level = utility.verify(table, [this](engine::UtilityPhase p, int v) { progresotabla(p, v); }).level;
    }
    switch (level) {
    // Level 0 is a clean table, 1 a table with errors, 2 to 4 a verification that could not
    // finish; anything else is a general failure.
    case 0:
        MessageLB->setText(QStringLiteral("Verificacion Terminada. Tabla sin Errores."));
        break;
    case 1: {
        MessageLB->setText(QStringLiteral("Verificacion Terminada. Tabla tiene Errores."));
        uiServices().message(QStringLiteral("Error"), QStringLiteral("Tabla ") + table + QStringLiteral(" tiene errores"),
                             MessageIcon::Error, MessageButton::Ok, MessageButton::Ok);
        Terrorbrw errores(this);
        // The verification writes its findings into a table in the work folder, opened here by its
        // lower-case name for the error browser.
        errores.Table1->setDatabaseName(m_work);
        errores.Table1->setTableName(engine::TableUtility::verifyTable().toLower());
        errores.Table1->open();
        errores.mostrar();
        errores.exec();
        break;
    }
    case 2: case 3: case 4:
        MessageLB->setText(QStringLiteral("Error, no se puede terminar la verificación."));
        break;
    default:
        MessageLB->setText(QStringLiteral("Error de verificación"));
    }
}

void Tdlgregen::reconstruirClick()
{
    const QString table = TableCombo->currentText();
    if (table.isEmpty() || !carpetalibre())
        return;
    engine::RebuildResult result;
    bool ok = false;
    QString why;
    {
        Reloj reloj;
        limpiasituacion();
        TablasCompartidasCerradas cerradas(m_folder);
        engine::TableUtility utility = utilidad(m_folder);
        auto progress = [this](engine::UtilityPhase p, int v) { progresotabla(p, v); };
        utility.verify(table, progress);  // its level is not looked at; its failure ends the rebuild
        try {
            result = utility.rebuild(table, progress);
            ok = true;
        } catch (const engine::EngineError &e) {
            // An in-use folder is not a rebuild failure: it goes up to the click wrapper, and the
            // cursor and shared tables are restored as the block unwinds.
            if (e.code() == engine::FolderInUse)
                throw;
            // SQLite's own text is not for the user: the engine's words only.
            why = e.code() == engine::DatabaseError ? engine::errorText(e.code()) : e.message();
        }
    }
    if (!ok) {
        MessageLB->setText(QStringLiteral("Creacion no Completada."));
        uiServices().message(QStringLiteral("Error"),
                             QStringLiteral("Tabla ") + table + QStringLiteral(" tiene errores") + QLatin1Char('\n') + why,
                             MessageIcon::Error, MessageButton::Ok, MessageButton::Ok);
        return;
    }
    MessageLB->setText(QStringLiteral("Creacion Completada."));
    // The work folder is the program's own: its name is enough here, the
    // whole path is in the hint and in the warning.
    CopiaLB->setText(QStringLiteral("Copia de la tabla anterior: %1").arg(QFileInfo(result.backupFile).fileName()));
    CopiaLB->setToolTip(QDir::toNativeSeparators(result.backupFile));
    // Nothing set aside, unreadable or corrected goes unmentioned.
    if (result.salvaged())
        uiServices().message(QStringLiteral("Atención"), informesalvamento(table, result), MessageIcon::Warning,
                             MessageButton::Ok, MessageButton::Ok);
}

// Builds the rebuild warning as lines joined by newlines: a totals line, one line for each kind of
// loss or repair that occurred, one line for each other table not copied whole, and the copy's
// full path.
QString Tdlgregen::informesalvamento(const QString &table, const engine::RebuildResult &result) const
{
    // One row alone is told in the singular.
    auto unaFila = [](const QList<engine::UnreadableStretch> &unreadable) {
        // A single stretch whose first and last row are equal is one row: {12,12} gives "No se ha
        // podido leer la fila 12"; {12,15} and {40,40} are listed through stretchText.
        return unreadable.size() == 1 && unreadable.first().first == unreadable.first().last;
    };
    auto noleidas = [&](const QList<engine::UnreadableStretch> &unreadable) {
        if (unaFila(unreadable))
            return QStringLiteral("No se ha podido leer la fila %1").arg(unreadable.first().first);
        QStringList out;
        for (const engine::UnreadableStretch &u : unreadable)
            out << engine::stretchText(u);
        return QStringLiteral("No se han podido leer las filas %1").arg(out.join(QLatin1String(", ")));
    };
    QStringList lines;
    // PROBLEM.DB is counted by its rows, whichever table they name; the
    // lines after tell what they are.
    lines << QStringLiteral("Tabla %1: %2 registros leídos, %3 grabados y %4 en KEYVIOL.DB; PROBLEM.DB tiene %5 (carpeta %6).")
                 .arg(table)
                 .arg(result.read)
                 .arg(result.written)
                 .arg(result.keyViolations == 1 ? QStringLiteral("1 apartado")
                                                : QStringLiteral("%1 apartados").arg(result.keyViolations),
                      result.problemRows == 1 ? QStringLiteral("1 fila") : QStringLiteral("%1 filas").arg(result.problemRows),
                      QDir::toNativeSeparators(m_work));
    if (result.problems == 1)
        lines << QStringLiteral("1 registro no se ha grabado (anotado en PROBLEM.DB con el motivo).");
    else if (result.problems > 1)
        lines << QStringLiteral("%1 registros no se han grabado (anotados en PROBLEM.DB con el motivo).").arg(result.problems);
    if (!result.unreadable.isEmpty())
        lines << QStringLiteral("%1 (%2 en PROBLEM.DB).")
                     .arg(noleidas(result.unreadable), unaFila(result.unreadable) ? QStringLiteral("anotada")
                                                                                  : QStringLiteral("anotadas"));
    if (result.repaired == 1)
        lines << QStringLiteral("1 registro se ha grabado con algún campo vacío o corregido, o en duda (anotado en PROBLEM.DB).");
    else if (result.repaired > 1)
        lines << QStringLiteral("%1 registros se han grabado con algún campo vacío o corregido, o en duda (anotados en PROBLEM.DB).")
                     .arg(result.repaired);
    if (result.fromPages == 1)
        lines << QStringLiteral("1 registro solo se ha podido leer directamente de las páginas del fichero.");
    else if (result.fromPages > 1)
        lines << QStringLiteral("%1 registros solo se han podido leer directamente de las páginas del fichero.")
                     .arg(result.fromPages);
    if (result.headerMended)
        lines << QStringLiteral("La cabecera del fichero de base de datos estaba dañada; se ha leído reparada.");
    if (result.schemaRestored)
        lines << QStringLiteral("La página de esquema del fichero estaba dañada; las tablas se han buscado por sus páginas.");
    if (result.unplaced > 0)
        lines << QStringLiteral("%1 registros de una tabla que no se puede saber se han guardado en %2, con su página y su "
                                "número de fila%3.")
                     .arg(result.unplaced)
                     .arg(engine::TableUtility::unplacedTable(),
                          result.unplacedTables.isEmpty()
                              ? QString()
                              : QStringLiteral("; pueden ser de %1").arg(result.unplacedTables.join(QLatin1String(", "))));
    // A negative count means the header was not corrected; zero or more is reported together with
    // the number of rows written.
    if (result.correctedCount >= 0)
        lines << QStringLiteral("La cabecera del fichero contaba %1 registros; se ha corregido a %2.")
                     .arg(result.correctedCount)
                     .arg(result.written);
    // Tables copied whole are only counted. With 5 other tables, 3 of them whole, two detail lines
    // are added and then "Las otras 3 tablas"; if all 5 are whole, no line mentions them.
    int enteras = 0;
    for (const engine::TableCopy &t : result.otherTables) {
        if (t.whole()) {
            ++enteras;
            continue;
        }
        QString line = QStringLiteral("Tabla %1: %2 registros leídos, %3 grabados y %4 apartados en PROBLEM.DB.")
                           .arg(t.table)
                           .arg(t.read)
                           .arg(t.written)
                           .arg(t.setAside);
        if (t.repaired > 0)
            line += QStringLiteral(" %1 de ellos con algún campo vacío, corregido o en duda.").arg(t.repaired);
        if (t.fromPages > 0)
            line += QStringLiteral(" %1 de ellos leídos directamente de sus páginas.").arg(t.fromPages);
        if (!t.unreadable.isEmpty())
            line += QStringLiteral(" %1.").arg(noleidas(t.unreadable));
        lines << line;
    }
    if (enteras > 0 && enteras < result.otherTables.size())
        lines << QStringLiteral("Las otras %1 tablas del fichero se han copiado enteras.").arg(enteras);
    lines << QStringLiteral("Copia de la tabla anterior: %1").arg(QDir::toNativeSeparators(result.backupFile));
    return lines.join(QLatin1Char('\n'));
}

void Tdlgregen::verificartodoClick()
{
    // At least 1 for the maximum, because a bar with a 0 to 0 range shows as busy instead of
    // empty.
    PGtablas->setRange(0, qMax(1, TableCombo->count()));
    PGtablas->setValue(0);
    for (int i = 0; i < TableCombo->count(); ++i) {
        // setCurrentIndex does not emit activated, so the selection handler is called directly.
        // These calls bypass the per-handler wrapper, so an exception on one table ends the loop
        // and is shown by this button's wrapper.
        TableCombo->setCurrentIndex(i);
        seleccionatabla();
        // Lets the newly selected table's name and figures show before the long verification
        // starts.
        QApplication::processEvents();
        // Each table passes the in-use check on its own, and any table with errors opens the error
        // browser before the loop goes on.
        verificarClick();
        PGtablas->setValue(i + 1);
    }
    // The overall bar goes back to empty once every entry has been handled.
    PGtablas->setValue(0);
}

void Tdlgregen::reconstruirtodoClick()
{
    // Same walk as verify-all, with each table going through the full verify-then-rebuild handler
    // and its own warning or failure message.
    PGtablas->setRange(0, qMax(1, TableCombo->count()));
    PGtablas->setValue(0);
    for (int i = 0; i < TableCombo->count(); ++i) {
        TableCombo->setCurrentIndex(i);
        seleccionatabla();
        QApplication::processEvents();
        reconstruirClick();
        PGtablas->setValue(i + 1);
    }
    PGtablas->setValue(0);
}

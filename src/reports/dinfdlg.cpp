/*
 * Builds the dialog that turns the selected report file into a reports-menu entry: a choice among
 * three chapters, a title seeded from titulodef, and the file from selfichero shown read-only.
 * Closing with accept calls grabar. grabar checks the title and the file's length, then works on
 * the shared database in one transaction. It refuses a file that infor1 already names, creates the
 * chapter in infor when missing, and appends the entry with its chapter's next Auto number. Any
 * refusal is told and keeps the dialog open.
 */
#include "dinfdlg.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "forms/anchotitulo.h"
#include "forms/uiservices.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One radio choice; padre is the infor CODIGO of its chapter, used as infor1's PADRE.
struct Eleccion {
    int padre;
    const char *texto;        // the choice in " Informes "
    const char *capitulo;     // the menu chapter's title when it is missing
};

// The generator's three kinds of report, each a chapter of the menu of its
// own beside the shipped ones (1 to 4).
const Eleccion elecciones[] = {
    {10, "Ficheros Maestros", "Ficheros maestros"},
    {20, "Facturas, albaranes, presupuestos, etc...", "Facturas, albaranes, presupuestos"},
    {30, "Otros tipos de documentos", "Otros documentos"},
};

// A title longer than this is cut when stored, while a file name longer than largoplantilla is
// refused outright.
constexpr int largotitulo = 40;     // infor1.TITULO
constexpr int largoplantilla = 30;  // infor1.Plantilla

} // namespace

Tdlgdinf::Tdlgdinf(QWidget *parent)
    : TWndDatos(parent)
    , RadioGroup1(new QGroupBox(QStringLiteral(" Informes ")))
    , informes(new QButtonGroup(this))
    , titulo(new QLineEdit)
    , fichero(new QLineEdit)
{
    setObjectName(QStringLiteral("dlgdinf"));
    setWindowTitle(QStringLiteral("Asginar plantillas a informes definidos"));
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radios = new QVBoxLayout(RadioGroup1);
    // Button ids 0 to 2 are the indexes into elecciones that capitulo and grabar use.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(elecciones[i].texto));
        b->setObjectName(QStringLiteral("informe%1").arg(i));
        informes->addButton(b, i);
        radios->addWidget(b);
    }
    // The first chapter starts checked; grabar still reads a -1 id as the first.
    informes->button(0)->setChecked(true);
    auto *plantilla = new QLabel(QStringLiteral("PLANTILLA"));
    plantilla->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setText(titulodef);
    // Room for about 44 average characters, a little over the 40 a stored title keeps.
    titulo->setMinimumWidth(titulo->fontMetrics().averageCharWidth() * 44);
    fichero->setObjectName(QStringLiteral("fichero"));
    fichero->setText(selfichero);
    // The file comes from selfichero and cannot be edited here.
    fichero->setReadOnly(true);

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(RadioGroup1, 0, 0, 1, 2);
    grid->addWidget(plantilla, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Titulo")), 2, 0);
    grid->addWidget(titulo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fichero")), 3, 0);
    grid->addWidget(fichero, 3, 1);
    grid->setColumnStretch(1, 1);
    // Wide enough for its caption, which the title bar would cut otherwise.
    setMinimumWidth(anchotitulo(*this, windowTitle()));
}

Tdlgdinf::~Tdlgdinf() = default;

int Tdlgdinf::capitulo(int eleccion)
{
    // Out-of-range choices fall to the nearest end: -1 gives 10 and 5 gives 30.
    return elecciones[std::clamp(eleccion, 0, 2)].padre;
}

bool Tdlgdinf::FormCloseQuery()
{
    // Cancelling closes without writing; only an accepted dialog is written.
    if (resultadomodal() != Accepted)
        return true;
    if (grabar())
        return true;
    // On a refusal the dialog stays open, with the focus on the checked chapter.
    if (QAbstractButton *b = informes->checkedButton())
        b->setFocus();
    return false;
}

bool Tdlgdinf::grabar()
{
    const QString t = titulo->text().trimmed();
    if (t.isEmpty()) {
        showMessage(QStringLiteral("Título no válido"));
        titulo->setFocus();
        return false;
    }
    const QString f = fichero->text().trimmed();
    // Refused when empty or longer than 30 letters. A 31-letter name shows the message with the
    // limit 30.
    if (f.isEmpty() || f.size() > largoplantilla) {
        showMessage(QStringLiteral("El nombre del fichero \"%1\" no cabe en el menú de informes (hasta %2 letras)")
                        .arg(f).arg(largoplantilla));
        return false;
    }
    // An id of -1 (nothing checked) becomes the first chapter.
    const int eleccion = std::max(0, informes->checkedId());
    const int padre = capitulo(eleccion);
    QString aviso;
    try {
        engine::Database &db = *engine::Session::instance().database(aliascompartida);
        // Commit is reached only after both inserts. Neither the duplicate case nor an exception
        // commits.
        engine::Transaction tr(db);
        // The duplicate check looks only at the file name, in any case, across every chapter.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM infor1 WHERE UPPER(Plantilla) = UPPER(?)"), {f}).toInt() > 0) {
            aviso = QStringLiteral("Este informe ya existe");
        } else {
            // The chapter row is created with its caption only when infor has no row with that
            // CODIGO.
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM infor WHERE CODIGO = ?"), {padre}).toInt() == 0)
                db.execute(QStringLiteral("INSERT INTO infor(CODIGO, TITULO) VALUES(?, ?)"),
                           {padre, QString::fromUtf8(elecciones[eleccion].capitulo)});
            // Next number within the chapter: with entries 1, 2 and 5 under PADRE 20, the new one
            // gets 6. An empty chapter starts at 1.
            const int codigo = db.scalar(QStringLiteral("SELECT IFNULL(MAX(Auto), 0) FROM infor1 WHERE PADRE = ?"),
                                         {padre}).toInt() + 1;
            // The menu's title field is shorter than a report's: cut explicitly.
            db.execute(QStringLiteral("INSERT INTO infor1(PADRE, Auto, TITULO, Plantilla) VALUES(?, ?, ?, ?)"),
                       {padre, codigo, t.left(largotitulo), f});
            tr.commit();
            return true;
        }
    } catch (const engine::EngineError &e) {
        aviso = e.message();
    }
    // Told once the transaction is gone.
    showMessage(aviso);
    return false;
}

/*
 * Edits the machine's print settings. On its first show the dialog fills both printer boxes from
 * impresorasinstaladas and loads the stored names, the paper, the preview switch and the draft
 * switch from the machine's settings file, which it keeps open in ficheroini. Each tool button
 * passes its box's printer name to configurarimpresora. Closing goes through done, which calls
 * guardar: that checks the paper, writes every value back to the file, copies the printers and the
 * preview switch into ajustesimpresion, then releases the file. Both hooks are function-local
 * statics returned by reference, so assigning to one replaces it for every later call.
 */
#include "impdlg.h"

#include "papellistados.h"

#include "common/ajustes.h"
#include "common/ficheroini.h"
#include "forms/printdialog.h"
#include "forms/uiservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Section names in the settings file: printer names under the first, the preview and draft
// switches under the second.
const QString impresoras = QStringLiteral("Impresoras");
const QString impresion = QStringLiteral("Impresion");

QIcon iconoimpresora()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    return QIcon(pixmap);
}

QComboBox *listaimpresoras(const QString &nombre)
{
    auto *c = new QComboBox;
    c->setObjectName(nombre);
    // Editable so a stored name of a printer no longer installed can still show; NoInsert keeps
    // typed text from being added to the list.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(260);
    return c;
}

QToolButton *botonconfigurar(const QString &nombre)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(QStringLiteral("Configurar impresora"));
    b->setIcon(iconoimpresora());
    return b;
}

// The name in the box: a stored name of a printer that is not installed now
// stays as it is.
void ponerimpresora(QComboBox *box, const QString &nombre)
{
    const int i = box->findText(nombre);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setEditText(nombre);
}

void configurar(const QString &nombre)
{
    QPrinter printer;
    const QStringList instaladas = QPrinterInfo::availablePrinterNames();
    // A name that is not installed falls back to the default printer's name.
    printer.setPrinterName(instaladas.contains(nombre) ? nombre : QPrinterInfo::defaultPrinterName());
    // The system's print dialog on that printer (on its PDF output when no
    // printer is installed): its properties are the driver's own and nothing
    // of them is stored here.
    runPrinterSetup(printer, nullptr, QStringLiteral("Configurar impresora"));
}

} // namespace

std::function<QStringList()> &impresorasinstaladas()
{
    // Built once on first call; since the reference is returned, assigning to it changes what
    // every later call yields.
    static std::function<QStringList()> lista = [] { return QPrinterInfo::availablePrinterNames(); };
    return lista;
}

std::function<void(const QString &)> &configurarimpresora()
{
    static std::function<void(const QString &)> dialogo = configurar;
    return dialogo;
}

Tdlgimp::Tdlgimp(QWidget *parent)
    : QDialog(parent)
    , vimp1(listaimpresoras(QStringLiteral("vimp1")))
    , bimp1(botonconfigurar(QStringLiteral("bimp1")))
    , vimp2(listaimpresoras(QStringLiteral("vimp2")))
    , bimp2(botonconfigurar(QStringLiteral("bimp2")))
    , vista(new QCheckBox(QStringLiteral("Previsualizar impresiones")))
    , mborrador(new QCheckBox(QStringLiteral("Borrador")))
    , papel(new TPapelListados)
    , cerrar(new QPushButton(QStringLiteral("Cerrar")))
{
    setObjectName(QStringLiteral("dlgimp"));
    setWindowTitle(QStringLiteral("Configurar Impresoras"));
    vista->setObjectName(QStringLiteral("vista"));
    mborrador->setObjectName(QStringLiteral("mborrador"));
    cerrar->setObjectName(QStringLiteral("cerrar"));
    // Without auto-default, pressing Enter in a printer box does not press Cerrar.
    cerrar->setAutoDefault(false);

    auto *imp = new QGridLayout;
    imp->addWidget(new QLabel(QStringLiteral("Impresora para Recibos")), 0, 0);
    imp->addWidget(vimp1, 0, 1);
    imp->addWidget(bimp1, 0, 2);
    imp->addWidget(new QLabel(QStringLiteral("Impresora para Listados")), 1, 0);
    imp->addWidget(vimp2, 1, 1);
    imp->addWidget(bimp2, 1, 2);
    imp->setColumnStretch(1, 1);

    auto *switches = new QHBoxLayout;
    switches->addWidget(vista);
    switches->addWidget(mborrador);
    switches->addStretch();

    auto *grupopapel = new QGroupBox(QStringLiteral("Papel"));
    auto *gp = new QVBoxLayout(grupopapel);
    gp->addWidget(papel);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cerrar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(imp);
    layout->addLayout(switches);
    layout->addWidget(grupopapel);
    layout->addStretch();
    layout->addLayout(botones);

    connect(bimp1, &QToolButton::clicked, this, &Tdlgimp::bimp1Click);
    connect(bimp2, &QToolButton::clicked, this, &Tdlgimp::bimp2Click);
    // reject ends in done, so Cerrar also saves and may also be refused.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 260);
}

Tdlgimp::~Tdlgimp() = default;

void Tdlgimp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filling happens only once: a second show would otherwise append the printer names to the
    // boxes again.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void Tdlgimp::FormShow()
{
    const QStringList nombres = impresorasinstaladas()();
    vimp1->addItems(nombres);
    vimp2->addItems(nombres);
    ficheroini = std::make_unique<IniFile>(ficheroiniwindows());
    // The receipt printer is stored under the key "Facturas" and the listing printer under
    // "Listados".
    ponerimpresora(vimp1, ficheroini->readString(impresoras, QStringLiteral("Facturas")));
    ponerimpresora(vimp2, ficheroini->readString(impresoras, QStringLiteral("Listados")));
    papel->leer(*ficheroini);
    vista->setChecked(leeprevisualizar(*ficheroini));
    mborrador->setChecked(ficheroini->readBool(impresion, QStringLiteral("Borrador"), false));
}

void Tdlgimp::bimp1Click()
{
    abrirconfiguracion(vimp1);
}

void Tdlgimp::bimp2Click()
{
    abrirconfiguracion(vimp2);
}

void Tdlgimp::abrirconfiguracion(QComboBox *impresora)
{
    // An empty box names no printer; with none installed at all the set-up
    // dialog still opens, on the PDF output.
    if (!impresora->currentText().isEmpty() || impresorasinstaladas()().isEmpty())
        configurarimpresora()(impresora->currentText());
}

bool Tdlgimp::guardar()
{
    // With no file open there is nothing to write, and closing goes ahead.
    if (!ficheroini)
        return true;
    // The sizes are checked before anything is written.
    if (!papel->comprobar())
        return false;
    // The printers and the preview switch also go into the program-wide settings; the draft switch
    // is written only to the file.
    AjustesImpresion &ajustes = ajustesimpresion();
    ficheroini->writeString(impresoras, QStringLiteral("Facturas"), vimp1->currentText());
    ficheroini->writeString(impresoras, QStringLiteral("Listados"), vimp2->currentText());
    ajustes.impresorafacturas = vimp1->currentText();
    ajustes.impresoralistados = vimp2->currentText();
    papel->escribir(*ficheroini);
    ficheroini->writeBool(impresion, QStringLiteral("Visualizar"), vista->isChecked());
    ajustes.previsualizar = vista->isChecked();
    ficheroini->writeBool(impresion, QStringLiteral("Borrador"), mborrador->isChecked());
    ficheroini->save();
    // Releasing the file after saving means a later call writes nothing.
    ficheroini.reset();
    return true;
}

void Tdlgimp::done(int r)
{
    try {
        // A paper check that fails returns before QDialog::done, so the dialog stays open.
        if (!guardar())
            return;
    } catch (...) {
        // The settings could not be saved: the user is told and may try again.
        ficheroini = std::make_unique<IniFile>(ficheroiniwindows());
        throw;
    }
    QDialog::done(r);
}

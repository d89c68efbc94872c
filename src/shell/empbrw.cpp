/*
 * Shows dm2->empresas in a grid. The buttons, row activation and the + and - keys lead to
 * selecting a company (seleccionaempresa), creating one (an appended row edited in Tdlgemp),
 * deleting one (borrarempresa, with a progress bar) or storing the working company (fijarempresa).
 * m_trabajo keeps the code of the company current when the window opened, so that closing by the
 * frame can return to it. When the table is empty, the window offers to create the first company
 * as soon as it shows. The dialog ends Accepted only when a company was chosen and the program is
 * not ending.
 */
#include "empbrw.h"

#include "about.h"
#include "arranque.h"
#include "datos1.h"
#include "datos2.h"
#include "datos.h"
#include "empdlg.h"
#include "empresas.h"

#include "forms/dbgrid.h"
#include "forms/uiservices.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

Tbrwemp::Tbrwemp(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("brwemp"));
    setWindowTitle(QStringLiteral("Nuvra Varezuvazo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The code is taken only while a company is open (dm1). An empty m_trabajo makes a frame close
    // end the program.
    if (dm1 && dm2 && dm2->empresas->isActive() && !dm2->empresas->isEmpty())
        m_trabajo = dm2->empresas->fieldByName(QStringLiteral("CODIGO")).asString();

    auto *picture = new QLabel(this);
    picture->setPixmap(TAboutForm::iconoaplicacion().pixmap(64, 64));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setMargin(12);
    picture->setAutoFillBackground(true);
    QPalette pictureColours = picture->palette();
    pictureColours.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x5f));
    picture->setPalette(pictureColours);
    picture->setFixedWidth(96);

    auto *header = new QLabel(QStringLiteral(" Selección empresa"), this);
    QFont headerFont = header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    header->setFont(headerFont);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(dm2 ? dm2->empresas : nullptr);
    GridColumn year(QStringLiteral("YEAR"), QStringLiteral("Año"));
    year.alignment = Qt::AlignCenter;
    DBGrid1->setColumns({GridColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), 70),
                         GridColumn(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"), 260), year});
    DBGrid1->setFixedColor(QColor(0xF0, 0xC8, 0xA6));  // 10930928
    // Lets + and - typed in the grid create or delete a company.
    DBGrid1->installEventFilter(this);
    // Activating a row works like the Seleccionar button.
    connect(DBGrid1, &DBGrid::rowActivated, this, &Tbrwemp::seleccionarClick);

    seleccionar = boton(QStringLiteral("seleccionar"), QStringLiteral("Seleccionar empresa"),
                        style()->standardIcon(QStyle::SP_DialogApplyButton));
    nuevo = boton(QStringLiteral("nuevo"), QStringLiteral("Crear nueva empresa"),
                  style()->standardIcon(QStyle::SP_FileIcon));
    borrar = boton(QStringLiteral("borrar"), QStringLiteral("Eliminar empresa"),
                   style()->standardIcon(QStyle::SP_TrashIcon));
    fijar = boton(QStringLiteral("fijar"), QStringLiteral("Fijar como empresa de trabajo"),
                  style()->standardIcon(QStyle::SP_DialogSaveButton));
    salir = boton(QStringLiteral("salir"), QStringLiteral("Salir"),
                  style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(seleccionar, &QToolButton::clicked, this, &Tbrwemp::seleccionarClick);
    connect(nuevo, &QToolButton::clicked, this, &Tbrwemp::nuevoClick);
    connect(borrar, &QToolButton::clicked, this, &Tbrwemp::borrarClick);
    connect(fijar, &QToolButton::clicked, this, &Tbrwemp::fijarClick);
    connect(salir, &QToolButton::clicked, this, &Tbrwemp::salirClick);

    pbar1 = new QProgressBar(this);
    pbar1->setObjectName(QStringLiteral("pbar1"));
    pbar1->hide();

    auto *buttons = new QHBoxLayout;
    for (QToolButton *button : {seleccionar, nuevo, borrar, fijar})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(salir);

    auto *right = new QVBoxLayout;
    right->addWidget(header);
    right->addWidget(DBGrid1, 1);
    right->addWidget(pbar1);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(picture);
    layout->addLayout(right, 1);
    resize(640, 360);
}

Tbrwemp::~Tbrwemp() = default;

void Tbrwemp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    DBGrid1->setFocus();
    // With no company yet there is nothing to choose: the window offers to
    // create the first one at once, and opens it when it is made.
    if (dm2 && dm2->empresas->isActive() && dm2->empresas->isEmpty())
        QMetaObject::invokeMethod(this, &Tbrwemp::primeraempresa, Qt::QueuedConnection);
}

void Tbrwemp::closeEvent(QCloseEvent *event)
{
    // The event is always refused: the window leaves only through done(), and a close that arrives
    // while it is hidden does nothing.
    event->ignore();
    if (!isVisible())
        return;
    // findKey puts the grid back on the working company. If that row is gone, the program ends as
    // with Salir.
    if (dm1 && !m_trabajo.isEmpty() && dm2->empresas->findKey(m_trabajo)) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    salirClick();
}

bool Tbrwemp::eventFilter(QObject *watched, QEvent *event)
{
    // Only the texts "+" and "-" are taken; every other key reaches the grid.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text == QLatin1String("+")) {
            nuevoClick();
            return true;
        }
        if (text == QLatin1String("-")) {
            borrarClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tbrwemp::seleccionarClick()
{
    if (!dm2 || dm2->empresas->isEmpty())
        return;
    const bool elegida = seleccionaempresa();
    // seleccionaempresa returns false in two cases. For a damaged database it shows a message and
    // the program goes on, so the user chooses again. For other failures it calls
    // terminaprograma(1) first, so terminado() is then true and the window ends Rejected.
    if (!elegida && !terminado())
        return;  // a damaged company: the user chooses again
    QDialog::done(terminado() ? QDialog::Rejected : QDialog::Accepted);
}

void Tbrwemp::nuevoClick()
{
    if (!dm2)
        return;
    // Tdlgemp edits the row appended here. If the dialog returns with that row still in edit, it
    // is cancelled so no half-made row stays in the table.
    dm2->empresas->append();
    Tdlgemp dialogo(this);
    dialogo.exec();
    if (dm2->empresas->isEditing())
        dm2->empresas->cancel();
}

void Tbrwemp::primeraempresa()
{
    // The call is queued, so it checks again: the window may have been hidden, or a company
    // created, in the meantime.
    if (!isVisible() || !dm2 || !dm2->empresas->isEmpty())
        return;
    nuevoClick();
    // A single row can only be the company just created, so it is opened at once.
    if (!dm2->empresas->isEmpty() && dm2->empresas->recordCount() == 1) {
        dm2->empresas->first();
        seleccionarClick();
    }
}

void Tbrwemp::borrarClick()
{
    // The bar shows only while the deletion is under way. For example, 3 of 10 files shows it; 10
    // of 10 hides it.
    borrarempresa([this](int value, int maximum) {
        pbar1->setMaximum(maximum);
        pbar1->setValue(value);
        pbar1->setVisible(value < maximum);
    });
    // Hidden again when borrarempresa returns early (a refused confirmation) or fails partway
    // through.
    pbar1->hide();
}

void Tbrwemp::salirClick()
{
    // done() is called directly because reject() is overridden to do nothing.
    terminaprograma(0);
    QDialog::done(QDialog::Rejected);
}

void Tbrwemp::fijarClick()
{
    fijarempresa();
}

// Makes a flat tool button, owned by the window, whose tooltip is its only text.
QToolButton *Tbrwemp::boton(const QString &objectName, const QString &hint, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}

// The wait window.
#include "printing/msgaviso.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

// With CustomizeWindowHint only the listed hints apply: a title bar and minimise/maximise buttons,
// but no close button.
Tmsgaviso::Tmsgaviso(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowMinMaxButtonsHint)
{
    setWindowTitle(QStringLiteral("Espere un momento ..."));
    setModal(false);

    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setPixelSize(13);
    Label1->setFont(f);
    Label1->setMinimumWidth(320);

    dibujo = new QProgressBar(this);
    dibujo->setTextVisible(false);
    dibujo->setRange(0, 1);           // still until the animation starts
    dibujo->setValue(0);
    dibujo->setFixedHeight(14);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(dibujo);
    adjustSize();

    // Centred on the primary screen's free area; with no primary screen it stays where it was
    // placed by default.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void Tmsgaviso::iniciarAnimacion()
{
    dibujo->setRange(0, 0);           // busy: the bar moves by itself
}

void Tmsgaviso::closeEvent(QCloseEvent *event)
{
    // Only a close started by AvisoEspera::cerrar, which sets m_closing first, is accepted; any
    // other close request is ignored.
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void Tmsgaviso::keyPressEvent(QKeyEvent *event)
{
    // Esc would close a dialog; this one is closed by its caller only.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        QDialog::keyPressEvent(event);
}

AvisoEspera::AvisoEspera(const QString &text, QWidget *parent) : m_window(new Tmsgaviso(parent))
{
    // With delete-on-close off, close() only hides the window, and cerrar frees it itself.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    m_window->Label1->setText(text);
    // Lets the window paint its text before the work that follows keeps the event loop busy.
    QApplication::processEvents();
    m_window->iniciarAnimacion();
}

AvisoEspera::~AvisoEspera()
{
    cerrar();
}

void AvisoEspera::cerrar()
{
    if (!m_window)
        return;
    m_window->m_closing = true;
    m_window->close();
    // After the delete the QPointer is null, so a second call, as from the destructor, returns at
    // once; it is null too if the parent deleted the window first.
    delete m_window.data();
}

/*
 * Builds two sunken status-bar panels for Caps Lock and Num Lock and keeps their text in step with
 * the keyboard lights. One process-wide reader supplies the state: the X11 reader unless a
 * replacement was set. actualiza reads that state once and applies it to both panels. It runs at
 * construction and whenever the application-wide event filter sees a lock key or an application
 * state change.
 */
#include "indicadoresteclado.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace {

IndicadoresTeclado::Lector &lectorfijado()
{
    // Function-local static, so every indicator shares one reader; it starts empty.
    static IndicadoresTeclado::Lector lector;
    return lector;
}

std::optional<EstadoBloqueo> leer()
{
    const IndicadoresTeclado::Lector &lector = lectorfijado();
    // An empty reader falls back to the display's lights.
    return lector ? lector() : estadobloqueox11();
}

QLabel *panel(const QString &nombre, const QString &caption)
{
    auto *l = new QLabel;
    l->setObjectName(nombre);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // The width fits the caption plus 16 pixels, so the panel keeps its size while its text is
    // empty.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(caption) + 16);
    // The caption is kept as a property so actualiza can put it back when the lock turns on.
    l->setProperty("caption", caption);
    return l;
}

} // namespace

IndicadoresTeclado::IndicadoresTeclado(QStatusBar *barra)
    : QObject(barra)
{
    m_mayusculas = panel(QStringLiteral("mayusculas"), QStringLiteral("Bloq Mayús"));
    m_numerico = panel(QStringLiteral("numerico"), QStringLiteral("Bloq Num"));
    barra->addPermanentWidget(m_mayusculas);
    barra->addPermanentWidget(m_numerico);
    actualiza();
    // The filter is installed on the whole application, so lock keys are seen whichever widget has
    // focus.
    qApp->installEventFilter(this);
}

IndicadoresTeclado::~IndicadoresTeclado()
{
    qApp->removeEventFilter(this);
}

void IndicadoresTeclado::setLector(Lector lector)
{
    lectorfijado() = std::move(lector);
}

void IndicadoresTeclado::actualiza()
{
    const std::optional<EstadoBloqueo> estado = leer();
    const auto pon = [&](QLabel *l, bool encendido) {
        // Both panels hide only when the reader returns nullopt; otherwise both stay visible,
        // empty while their lock is off.
        l->setVisible(estado.has_value());
        l->setText(estado && encendido ? l->property("caption").toString() : QString());
    };
    pon(m_mayusculas, estado && estado->mayusculas);
    pon(m_numerico, estado && estado->numerico);
}

bool IndicadoresTeclado::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The server turns the light before the key reaches the program.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock)
            actualiza();
        break;
    }
    case QEvent::ApplicationStateChange:
        // The locks may have changed in another program meanwhile.
        actualiza();
        break;
    default:
        break;
    }
    // The event is never consumed here; it still goes on to its target.
    return QObject::eventFilter(watched, event);
}

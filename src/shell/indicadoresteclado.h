// The Caps Lock and Num Lock indicators of the main window's status bar. On
// X11 they read the keyboard lights of the display the program draws on and
// follow the lock keys; where the platform tells nothing of them (Wayland, the
// offscreen platform) they stay hidden.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QStatusBar;

struct EstadoBloqueo {
    bool mayusculas = false;   // Caps Lock
    bool numerico = false;     // Num Lock
};

// The lock lights of the X display Qt uses; nullopt on another platform or
// when the display offers no keyboard extension.
std::optional<EstadoBloqueo> estadobloqueox11();

class IndicadoresTeclado : public QObject {
    Q_OBJECT
public:
    using Lector = std::function<std::optional<EstadoBloqueo>()>;

    // Adds the two panels at the right of barra and shows the present state.
    explicit IndicadoresTeclado(QStatusBar *barra);
    ~IndicadoresTeclado() override;
    Q_DISABLE_COPY(IndicadoresTeclado)

    // Tests put another reader of the lights in place of the display's; an
    // empty one restores it. Takes effect for indicators made afterwards and
    // at their next reading.
    static void setLector(Lector lector);

    // Reads the lights again: a panel shows its caption while its lock is
    // on and is empty while it is off; both hide when nothing can be read.
    void actualiza();

    QLabel *mayusculas() const { return m_mayusculas; }
    QLabel *numerico() const { return m_numerico; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_mayusculas = nullptr;
    QLabel *m_numerico = nullptr;
};

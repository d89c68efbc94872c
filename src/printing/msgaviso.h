// The wait window shown while a report's query runs and its preview is
// prepared, and the guard that closes it on every path.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

class Tmsgaviso : public QDialog {
    Q_OBJECT
public:
    explicit Tmsgaviso(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QProgressBar *dibujo = nullptr;   // the moving "searching" indicator

    // Starts the indicator.
    void iniciarAnimacion();

protected:
    // The window offers no way to close it: only its caller does.
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class AvisoEspera;
    bool m_closing = false;
};

// Shows the wait window with its text and moving indicator for the lifetime
// of the guard, and closes and frees it when the guard goes, also when the
// work in between raises.
class AvisoEspera {
public:
    explicit AvisoEspera(const QString &text = QStringLiteral("Preparando informe, espere por favor..."),
                         QWidget *parent = nullptr);
    ~AvisoEspera();
    AvisoEspera(const AvisoEspera &) = delete;
    AvisoEspera &operator=(const AvisoEspera &) = delete;

    Tmsgaviso *ventana() const { return m_window; }
    // Closes the window early (the destructor then does nothing).
    void cerrar();

private:
    QPointer<Tmsgaviso> m_window;
};

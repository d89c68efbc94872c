// The application object of the three programs: Spanish standard texts and
// no exception let through the event loop.
#pragma once

#include <QApplication>

#include <exception>

class QTranslator;

// Installs the Spanish Qt translations and the program's own few texts that
// they lack; the translators belong to dueno. Returns them (for removal).
QList<QTranslator *> instalatraducciones(QObject *dueno);

class Application : public QApplication {
    Q_OBJECT
public:
    // Loads the Spanish Qt translations (standard buttons and dialogs) and,
    // when the system's language is not Spanish, makes Spanish (Spain) the
    // default locale, so that dates and numbers read as the office expects.
    Application(int &argc, char **argv);
    ~Application() override;

    // Delivers the event; an exception raised while handling it is shown
    // through the services as an error message with the application's name
    // as caption (AbortException shows nothing) and the event counts as not
    // handled.
    bool notify(QObject *receiver, QEvent *event) override;

    // The program's title, the caption of its messages (the application's
    // name until one is set). It is not Qt's display name, which desktops
    // would add to the caption of every window.
    static QString title();
    static void setTitle(const QString &title);

    // Shows the message of the exception being handled (call inside a catch
    // block); the same handling notify() gives.
    static void showException(std::exception_ptr error);

    // Runs f, which answers whether it did its work; what it raises is shown
    // as showException() shows it and the answer is then false: for the
    // actions of a window, so that nothing leaves the event loop.
    template <typename F>
    static bool attempt(F &&f)
    {
        try {
            return f();
        } catch (...) {
            showException(std::current_exception());
            return false;
        }
    }
};

#include "application.h"

#include "uiservices.h"

#include "common/errores.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    if (QLocale::system().language() != QLocale::Spanish)
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder))
        installTranslator(translator);
    else
        delete translator;
}

Application::~Application() = default;

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
    }
    return false;
}

namespace {

QString &programTitle()
{
    static QString title;
    return title;
}

} // namespace

QString Application::title()
{
    return programTitle().isEmpty() ? applicationName() : programTitle();
}

void Application::setTitle(const QString &title)
{
    programTitle() = title;
}

void Application::showException(std::exception_ptr error)
{
    QString text;
    QString caption = title();
    try {
        std::rethrow_exception(error);
    } catch (const AbortException &) {  // also the engine's silent abort
        return;
    } catch (const NuvraError &e) {
        text = e.message();
        if (!e.caption().isEmpty())
            caption = e.caption();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Fallo de excepción general");
    }
    try {
        uiServices().message(caption, text, MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
    } catch (...) {
        // The message itself failed (a test script without an answer): there
        // is nobody left to tell, and nothing may leave the event loop.
        qWarning("%s", qUtf8Printable(text));
    }
}

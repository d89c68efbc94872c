/*
 * Sets up the application in Spanish and keeps its error reporting inside the event loop. It
 * installs Qt's Spanish catalogue when one is found, plus a small translator for texts that
 * catalogue lacks. On a system whose language is not Spanish, it makes Spanish of Spain the
 * default locale. Any exception that escapes event delivery goes to showException, which turns it
 * into an error message through uiServices. The caption is the program title, or the error's own
 * caption when it has one.
 */
#include "application.h"

#include "uiservices.h"

#include "common/errores.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace {

// The few texts of Qt's windows that its Spanish catalogue lacks (the file
// dialogs' kinds of entry: "Folder", "File"...).
class TextosPropios : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reporting itself as never empty keeps Qt consulting this translator, even though it loads no
    // file.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const char *const textos[][3] = {
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "File Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "File", "Fichero"},
            {"QAbstractFileIconProvider", "%1 File", "Fichero %1"},
            {"QAbstractFileIconProvider", "Drive", "Unidad"},
            {"QAbstractFileIconProvider", "Alias", "Alias"},
            {"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
            {"QFileDialog", "Computer", "Equipo"},
        };
        // Without a context or a source text there is nothing to match, so the source stays
        // untranslated.
        if (!context || !sourceText)
            return {};
        // Both context and source must match exactly: ("QFileDialog", "Computer") gives "Equipo",
        // while "Computer" under any other context stays as it is.
        for (const auto &t : textos)
            if (qstrcmp(context, t[0]) == 0 && qstrcmp(sourceText, t[1]) == 0)
                return QString::fromUtf8(t[2]);
        return {};
    }
};

} // namespace

QList<QTranslator *> instalatraducciones(QObject *dueno)
{
    QList<QTranslator *> instalados;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translator is owned by dueno; it is deleted at once when the catalogue fails to load, so
    // only a loaded catalogue is installed and returned.
    auto *translator = new QTranslator(dueno);
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        instalados << translator;
    } else {
        delete translator;
    }
    // This one is installed whether or not Qt's catalogue was found.
    auto *propios = new TextosPropios(dueno);
    QCoreApplication::installTranslator(propios);
    instalados << propios;
    return instalados;
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // A Spanish system keeps its own locale, country included.
    if (QLocale::system().language() != QLocale::Spanish)
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    instalatraducciones(this);
}

Application::~Application() = default;

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Without this, a throwing handler would leave the event loop; instead the exception is shown
    // and the event is reported as unhandled.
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
    // Stays empty until setTitle is called, so title() falls back to applicationName().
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

/*
 * Real Qt implementations of the user services, together with the holder that hands out the
 * services in use. uiServices() builds a QtUiServices on first use or after
 * setUiServices(nullptr), and tests install their own through setUiServices. Message and input
 * boxes are built by hand to set Spanish button texts and to widen them for the caption. File
 * dialogs, shell-open and the mail hand-off go to Qt's static dialogs, QDesktopServices and an
 * xdg-email QProcess. qtFileFilter converts pipe-style filters, and showMessage and confirm wrap
 * message.
 */
#include "uiservices.h"

#include "anchotitulo.h"
#include "application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QFileDialog>
#include <QSpacerItem>
#include <QGridLayout>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {

std::unique_ptr<UiServices> &current()
{
    // A function-local static that owns whichever services were installed last.
    static std::unique_ptr<UiServices> services;
    return services;
}

QWidget *dialogParent()
{
    // Null when no window of the application is active; the dialogs then open without a parent.
    return QApplication::activeWindow();
}

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonText {
    MessageButton button;
    QMessageBox::StandardButton standard;
    const char *text;
};

// In the order the buttons stand in the box.
const ButtonText buttonTexts[] = {
    {MessageButton::Yes, QMessageBox::Yes, "Sí"},
    {MessageButton::No, QMessageBox::No, "No"},
    {MessageButton::Ok, QMessageBox::Ok, "Aceptar"},
    {MessageButton::Cancel, QMessageBox::Cancel, "Cancelar"},
};

} // namespace

UiServices::~UiServices() = default;

UiServices &uiServices()
{
    // An empty holder, at start or after setUiServices(nullptr), is filled here, so callers always
    // get an object.
    if (!current())
        current() = std::make_unique<QtUiServices>();
    return *current();
}

void setUiServices(std::unique_ptr<UiServices> services)
{
    current() = std::move(services);
}

MessageButton QtUiServices::message(const QString &caption, const QString &text, MessageIcon icon,
                                    MessageButtons buttons, MessageButton defaultButton)
{
    if (!buttons)
        buttons = MessageButton::Ok;
    // The box starts with no buttons, and the loop adds only those in buttons. A defaultButton
    // that is not among them sets no default.
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, dialogParent());
    for (const ButtonText &b : buttonTexts) {
        if (!buttons.testFlag(b.button))
            continue;
        box.addButton(b.standard)->setText(QString::fromUtf8(b.text));
        if (b.button == defaultButton)
            box.setDefaultButton(b.standard);
    }
    // Wide enough for the caption in its title bar ("Nuvra Dorozura" was
    // cut to "Nu… ra" over a one-word message).
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(anchotitulo(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (buttons.testFlag(MessageButton::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(MessageButton::No))
        box.setEscapeButton(QMessageBox::No);
    else if (buttons.testFlag(MessageButton::Ok))
        box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The clicked button is mapped back through the table. No click, or a button that is not in
    // the table, comes out as Cancel.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonText &b : buttonTexts) {
        if (b.standard == clicked)
            return b.button;
    }
    return MessageButton::Cancel;
}

std::optional<QString> QtUiServices::inputBox(const QString &caption, const QString &prompt,
                                              const QString &defaultValue, bool password)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultValue);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(QStringLiteral("Aceptar"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    // The dialog's layout sets its size from its controls: the box is
    // widened so that the caption fits its title bar.
    if (auto *caja = dialog.findChild<QLineEdit *>())
        caja->setMinimumWidth(qMax(300, anchotitulo(dialog, caption) - 20));
    // Cancelar, Escape or closing the dialog gives nullopt; Aceptar with an empty field gives an
    // empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtUiServices::openFileName(const QString &caption, const QString &folder,
                                   const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), caption, folder, filter);
}

QStringList QtUiServices::openFileNames(const QString &caption, const QString &folder,
                                        const QString &filter)
{
    return QFileDialog::getOpenFileNames(dialogParent(), caption, folder, filter);
}

QString QtUiServices::saveFileName(const QString &caption, const QString &fileName,
                                   const QString &filter)
{
    return QFileDialog::getSaveFileName(dialogParent(), caption, fileName, filter);
}

QString QtUiServices::folderName(const QString &caption, const QString &folder)
{
    return QFileDialog::getExistingDirectory(dialogParent(), caption, folder);
}

bool QtUiServices::shellOpen(const QString &fileOrUrl)
{
    // Blank input, or input of only white space, returns false before any URL is built.
    if (fileOrUrl.trimmed().isEmpty())
        return false;
    // A path that exists is a file, whatever it looks like; anything else is
    // read as an address.
    const QUrl url = QFileInfo::exists(fileOrUrl)
        ? QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath())
        : QUrl::fromUserInput(fileOrUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
    // An invalid URL returns false without asking the desktop; otherwise the result is
    // QDesktopServices' answer.
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtUiServices::sendMail(const MailMessage &message)
{
    return handMailToDesktop(message);
}

QStringList xdgEmailArguments(const MailMessage &message)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!message.subject.isEmpty())
        args << QStringLiteral("--subject") << message.subject;
    QString body = message.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    if (!message.attachment.isEmpty())
        args << QStringLiteral("--attach") << QFileInfo(message.attachment).absoluteFilePath();
    // The address is encoded whole, so that what the user typed can add no
    // header, recipient or field of its own to the mailto: address.
    args << QStringLiteral("mailto:")
            + QString::fromLatin1(QUrl::toPercentEncoding(message.to.trimmed(), "@"));
    return args;
}

bool handMailToDesktop(const MailMessage &message)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (tool.isEmpty())
        return false;
    // Allocated on the heap so the object can outlive this call when the tool is still running at
    // the end of the wait.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here; other errors are left to finished or to the time
    // limit.
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    process->start(tool, xdgEmailArguments(message));
    // The start is given 10 s; a tool that does not start is deleted, and the hand-off counts as
    // failed.
    if (!process->waitForStarted(10000)) {
        delete process;
        return false;
    }
    limit.start(120000);
    // A tool that already ended skips the loop. ExcludeUserInputEvents lets windows repaint while
    // clicks and keys are held back.
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning) {
        // Still open with the message: it is the user's now. The process
        // object goes when the tool ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // Only a normal exit with code 0 counts as handed over.
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok;
}

QString qtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &mask : masks) {
            mask = mask.trimmed();
            if (mask == QLatin1String("*.*"))
                mask = QStringLiteral("*");
        }
        // Qt reads the masks from the last brackets of the text, so a text
        // that names them already ("Bitmaps (*.bmp)") must name them in Qt form.
        static const QRegularExpression named(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        QString label = text;
        label.remove(named);
        filters << QStringLiteral("%1 (%2)").arg(label, masks.join(QLatin1Char(' ')));
    }
    // Text with no '|' is taken as already in Qt form and passed on trimmed; an empty or blank
    // filter yields an empty string.
    if (parts.size() == 1 && !pipeFilter.trimmed().isEmpty())
        filters << pipeFilter.trimmed();
    return filters.join(QStringLiteral(";;"));
}

void showMessage(const QString &text)
{
    // Ok is both the only button and the default, and the caption is the application's title.
    uiServices().message(Application::title(), text, MessageIcon::None,
                         MessageButton::Ok, MessageButton::Ok);
}

bool confirm(const QString &question, MessageButton defaultButton)
{
    // Escape answers No here, since No is offered and Cancel is not, so only a real Yes returns
    // true.
    return uiServices().message(QStringLiteral("Atención"), question, MessageIcon::Question,
                                MessageButton::Yes | MessageButton::No, defaultButton)
        == MessageButton::Yes;
}

// Services through which the programs talk to the user outside their own
// windows: message boxes, input boxes, file and folder dialogs and opening a
// file or address with the desktop's program. Tests install scripted ones.
#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A message handed to the user's mail program, which shows it for the user
// to send or drop.
struct MailMessage {
    QString to;          // recipient address; empty: the mail program asks
    QString subject;
    QString body;        // lines separated by "\n" or "\r\n"
    QString attachment;  // the file to attach; empty: none
};

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButton { None = 0x0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

class UiServices {
public:
    virtual ~UiServices();

    // Shows a modal message box over the active window and returns the button
    // pressed. Buttons read "Sí", "No", "Aceptar", "Cancelar". Escape answers
    // Cancel when present, else No, else Ok. defaultButton None leaves the
    // first button as default.
    virtual MessageButton message(const QString &caption, const QString &text, MessageIcon icon,
                                  MessageButtons buttons,
                                  MessageButton defaultButton = MessageButton::None) = 0;

    // Asks for one line of text; nullopt when the user cancels. With password
    // set, the typed text is not shown.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &defaultValue = QString(),
                                            bool password = false) = 0;

    // File dialogs; filter is in Qt form ("Imágenes (*.png *.bmp);;Todos (*)").
    // They return an empty name (or list) when the user cancels.
    virtual QString openFileName(const QString &caption, const QString &folder,
                                 const QString &filter = QString()) = 0;
    virtual QStringList openFileNames(const QString &caption, const QString &folder,
                                      const QString &filter = QString()) = 0;
    // fileName may name the proposed file, or only the folder.
    virtual QString saveFileName(const QString &caption, const QString &fileName,
                                 const QString &filter = QString()) = 0;
    virtual QString folderName(const QString &caption, const QString &folder) = 0;

    // Opens a file or an address (http:, mailto:, ...) with the desktop's
    // program for it; false when none could be started.
    virtual bool shellOpen(const QString &fileOrUrl) = 0;

    // Hands a message to the user's mail program; true when the hand-off
    // succeeded (the mail program then shows the message).
    virtual bool sendMail(const MailMessage &message) = 0;
};

// The services in use; the real dialogs unless a test installed others.
UiServices &uiServices();
// Replaces the services in use (nullptr goes back to the real dialogs).
void setUiServices(std::unique_ptr<UiServices> services);

// The real dialogs of the programs.
class QtUiServices : public UiServices {
public:
    MessageButton message(const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons, MessageButton defaultButton) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &defaultValue, bool password) override;
    QString openFileName(const QString &caption, const QString &folder,
                         const QString &filter) override;
    QStringList openFileNames(const QString &caption, const QString &folder,
                              const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &fileName,
                         const QString &filter) override;
    QString folderName(const QString &caption, const QString &folder) override;
    bool shellOpen(const QString &fileOrUrl) override;
    bool sendMail(const MailMessage &message) override;
};

// The mail hand-off of the desktop: runs xdg-email (found in PATH) with an
// argument list, never through a shell: --utf8, --subject and --body only
// when not empty, --attach with the attachment's absolute path when there
// is one, and the recipient as a mailto: address. Success is the tool's
// exit code 0. The tool may stay until the mail program's window closes:
// the wait keeps the windows painted and ends after two minutes, the
// message then counting as handed over.
bool handMailToDesktop(const MailMessage &message);
// The arguments handMailToDesktop gives xdg-email.
QStringList xdgEmailArguments(const MailMessage &message);

// Turns a filter written as "text|mask;mask|text|mask" into Qt form
// ("text (mask mask);;text (mask)"); masks a text names in brackets are
// written again in Qt form, "*.*" becomes "*".
QString qtFileFilter(const QString &pipeFilter);

// Shorthands over uiServices().
// A plain message with the application's name as caption and an OK button.
void showMessage(const QString &text);
// "Atención", question icon, Yes and No; true on Yes.
bool confirm(const QString &question, MessageButton defaultButton = MessageButton::Yes);

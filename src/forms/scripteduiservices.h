// Services for tests: every message, input box and dialog is recorded and
// answered from a queue the test fills beforehand.
#pragma once

#include "uiservices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class ScriptedUiServices : public UiServices {
public:
    enum class Kind { Message, Input, OpenFile, OpenFiles, SaveFile, Folder, ShellOpen, Mail };

    // One thing shown to the user, as the program asked for it.
    struct Shown {
        Kind kind;
        QString caption;
        QString text;            // message text, input prompt, or the file/address opened
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons;
        MessageButton defaultButton = MessageButton::None;
        QString value;           // input default, dialog folder or proposed file name
        QString filter;          // file dialogs
        bool password = false;   // input boxes
        MailMessage mail;        // mail hand-offs
    };

    // Installs a new scripted instance as the services in use and returns it
    // (owned by the services accessor until replaced).
    static ScriptedUiServices &install();

    // Answers, taken in order by the next call of the same kind. An answer of
    // another kind at the head of the queue is a failure, as is a call with
    // no answer queued.
    void answerMessage(MessageButton button);
    void answerInput(std::optional<QString> text);   // nullopt: the user cancels
    void answerOpenFile(const QString &fileName);    // empty: the user cancels
    void answerOpenFiles(const QStringList &fileNames);
    void answerSaveFile(const QString &fileName);
    void answerFolder(const QString &folder);
    // Shell-open needs no answer; it succeeds unless told otherwise.
    void setShellOpenResult(bool ok);
    // Mail hand-offs are recorded and succeed unless told otherwise; a
    // handler answers them instead (handMailToDesktop for the real one).
    void setMailResult(bool ok);
    void setMailHandler(std::function<bool(const MailMessage &)> handler);
    // The messages handed to the mail program, oldest first.
    QList<MailMessage> mails() const;

    // Everything shown so far, oldest first.
    const QList<Shown> &shown() const;
    // Captions + texts of the messages shown, "caption: text", for short asserts.
    QStringList messages() const;
    void clearShown();
    // Answers queued and not used yet.
    int pendingAnswers() const;
    // Failures met (no answer scripted, an answer of the wrong kind, or
    // anything shown while a write transaction of the engine was open).
    const QStringList &failures() const;

    // Called on each failure after it is recorded; by default throws
    // std::logic_error with the failure's text. Tests may report through
    // their framework instead; the call then gets a neutral answer (Cancel,
    // No, Ok or nothing).
    void setFailureHandler(std::function<void(const QString &)> handler);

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

private:
    struct Answer {
        Kind kind;
        MessageButton button = MessageButton::None;
        QString text;
        bool cancelled = false;  // input boxes: the user cancels
        QStringList names;
    };

    // Records shown and takes the next answer into answer; false (after the
    // failure is reported) when there is none of that kind.
    bool take(Kind kind, const Shown &shown, Answer &answer);
    void fail(const QString &failure);

    std::deque<Answer> answers;
    QList<Shown> shownList;
    QStringList failureList;
    std::function<void(const QString &)> failureHandler;
    bool shellOpenResult = true;
    bool mailResult = true;
    std::function<bool(const MailMessage &)> mailHandler;
};

/*
 * A test double for the user services: the answer* calls queue answers, and each dialog override
 * records what it was asked to show through take, which hands back the front answer. A call that
 * meets an empty queue or an answer of another kind goes to fail, which records the text and then
 * either calls the test's handler or throws, and the dialog returns a neutral result. Shell-open
 * and mail calls only record and return the results set for them, so they never use an answer.
 */
#include "scripteduiservices.h"

#include "engine/database.h"

#include <stdexcept>

namespace {

// Names a kind inside failure texts, such as "No scripted answer for the input box ..."; a value
// outside the enum gives an empty string.
QString kindName(ScriptedUiServices::Kind kind)
{
    switch (kind) {
    case ScriptedUiServices::Kind::Message: return QStringLiteral("message box");
    case ScriptedUiServices::Kind::Input: return QStringLiteral("input box");
    case ScriptedUiServices::Kind::OpenFile: return QStringLiteral("open-file dialog");
    case ScriptedUiServices::Kind::OpenFiles: return QStringLiteral("open-files dialog");
    case ScriptedUiServices::Kind::SaveFile: return QStringLiteral("save-file dialog");
    case ScriptedUiServices::Kind::Folder: return QStringLiteral("folder dialog");
    case ScriptedUiServices::Kind::ShellOpen: return QStringLiteral("shell-open");
    case ScriptedUiServices::Kind::Mail: return QStringLiteral("mail");
    }
    return {};
}

// The answer a neutral user would give when the test scripted none.
MessageButton neutralButton(MessageButtons buttons)
{
    // The first of Cancel, No and Ok that buttons holds wins, so Yes|No|Cancel gives Cancel and
    // Yes|No gives No; Yes comes back only when none of the three is present.
    for (MessageButton b : {MessageButton::Cancel, MessageButton::No, MessageButton::Ok})
        if (buttons.testFlag(b))
            return b;
    return MessageButton::Yes;
}

} // namespace

ScriptedUiServices &ScriptedUiServices::install()
{
    // Ownership moves into the services holder; the returned reference stays usable only until
    // setUiServices installs something else.
    auto services = std::make_unique<ScriptedUiServices>();
    ScriptedUiServices &result = *services;
    setUiServices(std::move(services));
    return result;
}

void ScriptedUiServices::answerMessage(MessageButton button)
{
    answers.push_back({Kind::Message, button, {}, false, {}});
}

void ScriptedUiServices::answerInput(std::optional<QString> text)
{
    // A nullopt answer is queued with cancelled set and an empty text, while an empty string is a
    // real answer of no characters.
    answers.push_back({Kind::Input, MessageButton::None, text.value_or(QString()), !text, {}});
}

void ScriptedUiServices::answerOpenFile(const QString &fileName)
{
    answers.push_back({Kind::OpenFile, MessageButton::None, fileName, false, {}});
}

void ScriptedUiServices::answerOpenFiles(const QStringList &fileNames)
{
    answers.push_back({Kind::OpenFiles, MessageButton::None, {}, false, fileNames});
}

void ScriptedUiServices::answerSaveFile(const QString &fileName)
{
    answers.push_back({Kind::SaveFile, MessageButton::None, fileName, false, {}});
}

void ScriptedUiServices::answerFolder(const QString &folder)
{
    answers.push_back({Kind::Folder, MessageButton::None, folder, false, {}});
}

void ScriptedUiServices::setMailResult(bool ok)
{
    mailResult = ok;
}

void ScriptedUiServices::setMailHandler(std::function<bool(const MailMessage &)> handler)
{
    mailHandler = std::move(handler);
}

QList<MailMessage> ScriptedUiServices::mails() const
{
    QList<MailMessage> list;
    for (const Shown &s : shownList)
        if (s.kind == Kind::Mail)
            list << s.mail;
    return list;
}

bool ScriptedUiServices::sendMail(const MailMessage &message)
{
    // The subject goes into caption, the body into text and the recipient into value. Mail skips
    // take, so it needs no queued answer and is not checked against an open write transaction.
    Shown shown{Kind::Mail, message.subject, message.body, MessageIcon::None, {}, MessageButton::None,
                message.to, {}, false, message};
    shownList << shown;
    // When a handler is set, it alone decides the result and the setMailResult value is ignored.
    return mailHandler ? mailHandler(message) : mailResult;
}

void ScriptedUiServices::setShellOpenResult(bool ok)
{
    shellOpenResult = ok;
}

const QList<ScriptedUiServices::Shown> &ScriptedUiServices::shown() const
{
    return shownList;
}

QStringList ScriptedUiServices::messages() const
{
    QStringList result;
    for (const Shown &s : shownList) {
        if (s.kind == Kind::Message)
            result << s.caption + QStringLiteral(": ") + s.text;
    }
    return result;
}

void ScriptedUiServices::clearShown()
{
    shownList.clear();
}

int ScriptedUiServices::pendingAnswers() const
{
    return static_cast<int>(answers.size());
}

const QStringList &ScriptedUiServices::failures() const
{
    return failureList;
}

void ScriptedUiServices::setFailureHandler(std::function<void(const QString &)> handler)
{
    failureHandler = std::move(handler);
}

bool ScriptedUiServices::take(Kind kind, const Shown &shown, Answer &answer)
{
    // Recording comes first, so the call shows up in shown() even when it then fails for lack of
    // an answer.
    shownList << shown;
    const QString what = QStringLiteral("%1 \"%2\" / \"%3\"").arg(kindName(kind), shown.caption, shown.text);
    // A dialog waits for the user: with a write transaction open it would
    // hold every other program's writes for as long as it stays open.
    if (engine::Database::writeTransactionOpen())
        fail(QStringLiteral("The %1 was shown while a write transaction was open").arg(what));
    if (answers.empty()) {
        fail(QStringLiteral("No scripted answer for the %1").arg(what));
        return false;
    }
    // The queue is strictly first in, first out across kinds. A mismatch leaves the head in place,
    // so calls of other kinds keep failing until a call of the head's kind takes it.
    if (answers.front().kind != kind) {
        fail(QStringLiteral("The %1 met an answer scripted for a %2")
                 .arg(what, kindName(answers.front().kind)));
        return false;
    }
    answer = answers.front();
    answers.pop_front();
    return true;
}

void ScriptedUiServices::fail(const QString &failure)
{
    failureList << failure;
    // The failure is recorded before the throw, so failures() holds the text even when
    // std::logic_error unwinds the test.
    if (failureHandler)
        failureHandler(failure);
    else
        throw std::logic_error(failure.toStdString());
}

MessageButton ScriptedUiServices::message(const QString &caption, const QString &text,
                                          MessageIcon icon, MessageButtons buttons,
                                          MessageButton defaultButton)
{
    // An empty set is read as Ok alone, as QtUiServices does, so neutralButton always finds a
    // button offered.
    if (!buttons)
        buttons = MessageButton::Ok;
    Shown s{Kind::Message, caption, text, icon, buttons, defaultButton, {}, {}, false, {}};
    Answer answer;
    if (!take(Kind::Message, s, answer))
        return neutralButton(buttons);
    // A scripted button the box does not offer, such as Yes for a box with only Ok, is a failure,
    // and that answer has already been used.
    if (!buttons.testFlag(answer.button)) {
        fail(QStringLiteral("The message box \"%1\" / \"%2\" has no button for the scripted answer")
                 .arg(caption, text));
        return neutralButton(buttons);
    }
    return answer.button;
}

std::optional<QString> ScriptedUiServices::inputBox(const QString &caption, const QString &prompt,
                                                    const QString &defaultValue, bool password)
{
    Shown s{Kind::Input, caption, prompt, MessageIcon::None, {}, MessageButton::None,
            defaultValue, {}, password, {}};
    Answer answer;
    // A missing or mismatched answer also reads as a cancel.
    if (!take(Kind::Input, s, answer) || answer.cancelled)
        return std::nullopt;
    return answer.text;
}

QString ScriptedUiServices::openFileName(const QString &caption, const QString &folder,
                                         const QString &filter)
{
    Shown s{Kind::OpenFile, caption, {}, MessageIcon::None, {}, MessageButton::None, folder, filter, false, {}};
    Answer answer;
    // A failed take returns an empty name, just as an empty scripted answer does.
    return take(Kind::OpenFile, s, answer) ? answer.text : QString();
}

QStringList ScriptedUiServices::openFileNames(const QString &caption, const QString &folder,
                                              const QString &filter)
{
    Shown s{Kind::OpenFiles, caption, {}, MessageIcon::None, {}, MessageButton::None, folder, filter, false, {}};
    Answer answer;
    return take(Kind::OpenFiles, s, answer) ? answer.names : QStringList();
}

QString ScriptedUiServices::saveFileName(const QString &caption, const QString &fileName,
                                         const QString &filter)
{
    Shown s{Kind::SaveFile, caption, {}, MessageIcon::None, {}, MessageButton::None, fileName, filter, false, {}};
    Answer answer;
    return take(Kind::SaveFile, s, answer) ? answer.text : QString();
}

QString ScriptedUiServices::folderName(const QString &caption, const QString &folder)
{
    Shown s{Kind::Folder, caption, {}, MessageIcon::None, {}, MessageButton::None, folder, {}, false, {}};
    Answer answer;
    return take(Kind::Folder, s, answer) ? answer.text : QString();
}

bool ScriptedUiServices::shellOpen(const QString &fileOrUrl)
{
    // Recorded with the file or address as its text; the result is the last value given to
    // setShellOpenResult, true until one is given.
    shownList << Shown{Kind::ShellOpen, {}, fileOrUrl, MessageIcon::None, {}, MessageButton::None, {}, {}, false, {}};
    return shellOpenResult;
}

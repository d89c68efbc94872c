// Mail and FTP transfers of the backup utility over libcurl. A transfer runs
// on the user-interface thread and processes window events while it waits,
// so the window repaints and shows progress; it never waits without a limit
// (60 seconds to connect, and a transfer that moves nothing for 60 seconds
// fails). TLS is used whenever the server offers it (STARTTLS, AUTH TLS).
// The protocol dialogue is reported line by line with every secret removed.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

struct ServerAddress {
    QString host;
    QString port;       // a number or a service name ("smtp", "ftp"); anything else: the protocol's port
    QString user;
    QString password;
};

// One server connection for a series of transfers (the connection is kept
// between them until close()).
class NetTransfer : public QObject {
    Q_OBJECT
public:
    explicit NetTransfer(QObject *parent = nullptr);
    ~NetTransfer() override;

    // Seconds allowed to connect, and without progress during a transfer.
    int timeoutSeconds = 60;

    // libcurl's text for the last failure, with the server's last reply.
    QString errorText() const;
    // Last complete reply line of the server.
    QString lastReply() const;
    // Stops the running transfer (it then fails).
    void cancel();
    // Ends the connection (QUIT).
    void close();

    // Port number for a port text: the number, the service's number, or fallback.
    static int portNumber(const QString &port, int fallback);

signals:
    // A line of the dialogue: "> " + a command sent, "< " + a reply.
    // Passwords and authentication data never appear.
    void display(const QString &line);
    // A reply completed the command named (first word of the command, upper
    // case; empty for the server's greeting); code is the reply code.
    void replied(const QString &command, int code, const QString &reply);
    // Bytes moved of the total (total 0 when unknown).
    void progress(qint64 done, qint64 total);

protected:
    struct Private;
    std::unique_ptr<Private> d;
    friend struct NetTransferAccess;
};

// Sends one message with one attached file over SMTP.
class SmtpSender : public NetTransfer {
    Q_OBJECT
public:
    using NetTransfer::NetTransfer;

    enum class Auth { None, Plain, Login, CramMd5 };

    // Sends the file attachment (named attachmentName in the message) from
    // sender to the recipients (empty ones are skipped) with the headers
    // From, To and Subject. False on failure (see errorText()).
    bool send(const ServerAddress &server, Auth auth, const QString &sender, const QStringList &recipients,
              const QString &subject, const QString &attachment, const QString &attachmentName);
};

// FTP in binary mode, listings in ASCII mode.
class FtpClient : public NetTransfer {
    Q_OBJECT
public:
    using NetTransfer::NetTransfer;

    // The step a failed transfer stopped at.
    enum class Step { None, Connect, Folder, Type, Transfer };
    Step failedStep() const;

    // Stores localFile as remoteName in remoteFolder (relative to the login
    // folder unless it starts with "/"; empty: the login folder).
    bool put(const ServerAddress &server, const QString &remoteFolder, const QString &remoteName,
             const QString &localFile);
    // Writes the listing of remoteFolder into listingFile and returns the
    // folder the server reports as current in currentFolder.
    bool list(const ServerAddress &server, const QString &remoteFolder, const QString &listingFile,
              QString *currentFolder);
    // Fetches remoteName of remoteFolder into localFile (written under a
    // temporary name and renamed only once complete).
    bool get(const ServerAddress &server, const QString &remoteFolder, const QString &remoteName,
             const QString &localFile);
};

// True when name can only be a file name inside a folder: not empty, no
// folder separator, not "." or "..".
bool isBareFileName(const QString &name);

/*
 * Sends a backup by mail, or moves files over FTP, with libcurl. Each transfer runs on a multi
 * handle inside the caller's thread while Qt events keep being processed. A NetTransfer owns a
 * Private: handle() resets and configures it for each transfer, and run() drives the transfer and
 * turns failures into Spanish text. Its debug callback echoes the server dialogue through
 * display() and replied(), with credentials masked. SmtpSender::send and FtpClient's put, list and
 * get build on it; after a failure, errorText() gives the reason and failedStep() the FTP stage.
 * cancel() sets a flag that the progress callback turns into an abort.
 */
#include "nettransfer.h"

#include "common/errorsistema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <netdb.h>

namespace {

// libcurl is set up once for the program, before the first transfer.
void initialiseCurl()
{
    // A function-local static is initialised once, even across threads, so curl_global_init runs
    // only on the first call; Q_UNUSED only silences the unused-variable warning.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}

// Header text without line breaks or other control characters, so a field
// can never add a header of its own.
QString headerText(const QString &text)
{
    // Characters below 0x20 and DEL are dropped rather than replaced, then the text is trimmed: a
    // subject "Copia\r\nBcc: x" becomes "CopiaBcc: x", still one header line.
    QString result;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            result += c;
    return result.trimmed();
}

// A header value, as an encoded word when it is not plain ASCII.
QByteArray headerValue(const QString &text)
{
    // Chooses the narrowest form. Plain ASCII goes as is, text that fits Latin-1 becomes an
    // ISO-8859-1 B-encoded word, and anything beyond that, such as €, becomes a UTF-8 one. The
    // test runs on the cleaned text, so characters that were removed cannot force an encoding.
    const QString clean = headerText(text);
    bool ascii = true;
    bool latin1 = true;
    for (const QChar c : clean) {
        ascii = ascii && c.unicode() < 0x80;
        latin1 = latin1 && c.unicode() < 0x100;
    }
    if (ascii)
        return clean.toLatin1();
    if (latin1)
        return "=?ISO-8859-1?B?" + clean.toLatin1().toBase64() + "?=";
    return "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
}

// The address of "Name <address>" or of a bare address.
QString mailAddress(const QString &text)
{
    const QString t = headerText(text);
    // The '>' is searched for only after the '<'. Text without that pair is taken whole as the
    // address, and "<>" gives an empty address, which send() skips for recipients.
    const int open = t.indexOf(QLatin1Char('<'));
    const int close = t.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open)
        return t.mid(open + 1, close - open - 1).trimmed();
    return t;
}

// The URL path of a file in a folder, relative to the login folder unless
// the folder starts with "/".
QByteArray ftpPath(const QString &folder, const QString &name)
{
    // The leading "/" separates the path from the host: folder "copias" with name "a.zip" gives
    // "/copias/a.zip", folder "/srv" gives "//srv/a.zip". An empty name leaves a trailing "/", the
    // form list() passes to ask for a folder listing.
    QString path = QStringLiteral("/") + folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    // Everything except "/" is percent-encoded, so a space or a "#" in a name stays part of the
    // path.
    return QUrl::toPercentEncoding(path, "/");
}

// The reason of a failed transfer, by libcurl's code.
QString textoCurl(CURLcode code, const QString &host, int port)
{
    // Messages are in Spanish and chosen by code alone; host and port come from the last handle()
    // call, so the text names the server that failed. Codes without a case get the numbered text.
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return QStringLiteral("Protocolo no admitido");
    case CURLE_URL_MALFORMAT: return QStringLiteral("La dirección del servidor no es válida");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("No se encuentra el servidor %1").arg(host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("No se puede conectar con el servidor %1 en el puerto %2").arg(host).arg(port);
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("El servidor %1 no responde").arg(host);
    case CURLE_LOGIN_DENIED: return QStringLiteral("Usuario o contraseña incorrectos");
    case CURLE_AUTH_ERROR: return QStringLiteral("El servidor no acepta la autentificación");
    case CURLE_REMOTE_ACCESS_DENIED: return QStringLiteral("El servidor deniega el acceso");
    case CURLE_REMOTE_FILE_NOT_FOUND: return QStringLiteral("El archivo o la carpeta no existe en el servidor");
    case CURLE_FTP_COULDNT_RETR_FILE: return QStringLiteral("El servidor no puede enviar el archivo");
    case CURLE_UPLOAD_FAILED: return QStringLiteral("El servidor no acepta el archivo");
    case CURLE_FTP_COULDNT_SET_TYPE: return QStringLiteral("El servidor no acepta el modo binario");
    case CURLE_QUOTE_ERROR: return QStringLiteral("El servidor rechaza una orden");
    // Every failure to set up FTP's separate data connection, active or passive, gets the same
    // message.
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return QStringLiteral("No se puede abrir la conexión de datos con el servidor");
    case CURLE_WEIRD_SERVER_REPLY: return QStringLiteral("El servidor da una respuesta no válida");
    case CURLE_PARTIAL_FILE: return QStringLiteral("La transferencia quedó incompleta");
    case CURLE_GOT_NOTHING: return QStringLiteral("El servidor cerró la conexión sin responder");
    case CURLE_SEND_ERROR: return QStringLiteral("Error al enviar datos al servidor");
    case CURLE_RECV_ERROR: return QStringLiteral("Error al recibir datos del servidor");
    case CURLE_WRITE_ERROR: return QStringLiteral("No se puede escribir el archivo recibido");
    case CURLE_READ_ERROR: return QStringLiteral("No se puede leer el archivo que se envía");
    case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("Proceso cancelado por el usuario");
    case CURLE_FILESIZE_EXCEEDED: return QStringLiteral("El archivo supera el tamaño que admite el servidor");
    case CURLE_USE_SSL_FAILED: return QStringLiteral("El servidor no admite una conexión segura");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("No se puede establecer una conexión segura con el servidor");
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("No hay memoria suficiente");
    case CURLE_FAILED_INIT: return QStringLiteral("No se puede iniciar la transferencia");
    default: return QStringLiteral("Error de transferencia número %1").arg(static_cast<int>(code));
    }
}

// What a reply of the FTP or mail server that reports a failure means, by
// its code and, failing that, by its class (4xx for now, 5xx for good).
QString textoRespuesta(int code, bool smtp)
{
    // Exact codes are matched first, with 450, 550, 530 and 553 worded by protocol. Otherwise the
    // class decides: for example, 503 gives "el servidor rechaza la orden" and 432 gives "error
    // temporal del servidor".
    switch (code) {
    case 421: return QStringLiteral("el servidor no está disponible");
    case 425:
    case 426: return QStringLiteral("se cortó la conexión de datos");
    case 450:
    case 550: return smtp ? QStringLiteral("el buzón del destinatario no está disponible")
                          : QStringLiteral("el archivo o la carpeta no está disponible");
    case 451: return QStringLiteral("error del servidor al procesar la orden");
    case 452:
    case 552: return QStringLiteral("no queda espacio en el servidor");
    case 530: return smtp ? QStringLiteral("el servidor exige autentificación")
                          : QStringLiteral("usuario o contraseña incorrectos");
    case 535: return QStringLiteral("usuario o contraseña incorrectos");
    case 553: return smtp ? QStringLiteral("dirección no permitida") : QStringLiteral("nombre de archivo no permitido");
    case 554: return QStringLiteral("el servidor rechaza el envío");
    default: break;
    }
    return code < 500 ? QStringLiteral("error temporal del servidor") : QStringLiteral("el servidor rechaza la orden");
}

// libcurl codes that only say that a command failed: the server's reply
// tells what went wrong.
bool fallogenerico(CURLcode code)
{
    // Only for these codes does run() put the meaning of the server's reply after libcurl's text.
    // For others, such as CURLE_LOGIN_DENIED, the code's own text stands and the reply is only
    // appended in brackets.
    switch (code) {
    case CURLE_QUOTE_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Accepts a single path component only: empty text, "." and "..", and any name containing either
// slash or a NUL are refused, so the name stays one entry of the folder it is joined to.
bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Holds the state of the transfer in progress; handle() clears the per-transfer fields at the
// start of each transfer, so the error, reply and step read afterwards belong to the latest one.
struct NetTransfer::Private {
    NetTransfer *q = nullptr;
    CURLM *multi = nullptr;
    QString error;
    QString reply;
    QString refusal;           // last reply that reported a failure (4xx, 5xx)
    QString command;           // last command sent
    bool hiding = false;       // authentication data is being sent
    bool cancelRequested = false;
    QString currentFolder;     // from the last "257" reply to PWD
    FtpClient::Step step = FtpClient::Step::None;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString host;              // server of the last transfer, for the messages
    int port = 0;
    bool smtp = false;         // the last transfer was a mail

    // The first word, upper-cased, becomes command, which received() and failedAt() use to read
    // replies and failures. While hiding is set, the line is shown as four stars and command keeps
    // its earlier value.
    void sent(const QString &line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0).toUpper();
        if (hiding) {
            q->display(QStringLiteral("> ") + QString(4, QLatin1Char('*')));
            return;
        }
        command = word;
        // Only the word PASS is shown, never the password itself.
        if (word == QLatin1String("PASS")) {
            q->display(QStringLiteral("> PASS "));
        } else if (word == QLatin1String("AUTH")) {
            const QString mechanism = line.section(QLatin1Char(' '), 1, 1).toUpper();
            // AUTH TLS and AUTH SSL only start encryption. Any other mechanism (PLAIN, LOGIN,
            // CRAM-MD5) is followed by encoded credentials, so hiding masks the lines that follow
            // until a reply other than a 334 challenge ends the exchange.
            hiding = mechanism != QLatin1String("TLS") && mechanism != QLatin1String("SSL");
            q->display(QStringLiteral("> AUTH ") + mechanism);
        } else {
            q->display(QStringLiteral("> ") + line);
        }
    }

    void received(const QString &line)
    {
        q->display(QStringLiteral("< ") + line);
        // Lines shorter than three characters are shown but carry no reply code.
        if (line.size() < 3)
            return;
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        // In a reply of several lines, every line but the last has '-' after the code, as in
        // "250-SIZE" followed by "250 HELP". Only the last line, with a space or nothing after the
        // code, becomes the reply.
        if (!ok || (line.size() > 3 && line.at(3) != QLatin1Char(' ')))
            return; // a line of a longer reply
        reply = line;
        // A command that went through after a refused one (EPSV refused,
        // PASV taken) leaves nothing refused; the QUIT after a failure does.
        if (code >= 400)
            refusal = line;
        else if (command != QLatin1String("QUIT"))
            refusal.clear();
        if (code == 334)
            return; // an authentication challenge
        // Any other final reply ends an authentication exchange, so the lines after it are shown
        // again.
        hiding = false;
        if (code < 200 || code == 354)
            return; // the command goes on
        if (command == QLatin1String("PWD") && code == 257) {
            // 257 "<folder>" ...: the folder between the first quotes, "" for a quote.
            const int open = line.indexOf(QLatin1Char('"'));
            QString folder;
            // Example: 257 "/a""b" is current gives the folder /a"b; with no quote, open is -1,
            // the loop does not run and the folder stays empty.
            for (int i = open + 1; open >= 0 && i < line.size(); ++i) {
                if (line.at(i) == QLatin1Char('"')) {
                    if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                        folder += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                folder += line.at(i);
            }
            currentFolder = folder;
        }
        // Only final replies reach replied(); intermediate ones (1xx, 354) and 334 challenges have
        // already returned above.
        emit q->replied(command, code, line);
    }

    // libcurl calls this because VERBOSE is on. Only header traffic, which for FTP and SMTP is the
    // command dialogue, is passed on; data and informational text are ignored. One chunk may hold
    // several CRLF-ended lines, so they are split here; returning 0 lets the transfer continue.
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *d = static_cast<Private *>(user);
        if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
            return 0;
        const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
        for (QByteArray l : lines) {
            if (l.endsWith('\r'))
                l.chop(1);
            if (l.isEmpty())
                continue;
            const QString text = QString::fromUtf8(l);
            if (type == CURLINFO_HEADER_OUT)
                d->sent(text);
            else
                d->received(text);
        }
        return 0;
    }

    // Reports the larger of the download and upload counts, so one signal serves both directions.
    // Returning nonzero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is how cancel()
    // takes effect.
    static int xferInfo(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
    {
        auto *d = static_cast<Private *>(user);
        emit d->q->progress(qMax(dlnow, ulnow), qMax(dltotal, ultotal));
        return d->cancelRequested ? 1 : 0;
    }

    // A handle for one transfer to server, with the limits, TLS and the
    // dialogue report set. Null (with error set) when the address is not valid.
    CURL *handle(const ServerAddress &server, const char *scheme, int defaultPort, const QByteArray &path)
    {
        initialiseCurl();
        // Every per-transfer field is reset first, so an error, refusal or command left from an
        // earlier transfer cannot be reported for this one.
        error.clear();
        reply.clear();
        refusal.clear();
        command.clear();
        hiding = false;
        cancelRequested = false;
        errorBuffer[0] = '\0';
        step = FtpClient::Step::None;
        // The URL is built part by part with libcurl's URL API, which checks each part on its own.
        // An empty host, or a part the API refuses, gives the "Servidor no válido" error and no
        // handle.
        CURLU *url = curl_url();
        const QByteArray host = server.host.trimmed().toUtf8();
        this->host = server.host.trimmed();
        smtp = qstrcmp(scheme, "smtp") == 0;
        // portNumber falls back to the protocol's own port (25 for mail, 21 for FTP) when the
        // field is empty or unusable.
        this->port = portNumber(server.port, defaultPort);
        const QByteArray port = QByteArray::number(this->port);
        if (!url || host.isEmpty() || curl_url_set(url, CURLUPART_SCHEME, scheme, 0) != CURLUE_OK
            || curl_url_set(url, CURLUPART_HOST, host.constData(), 0) != CURLUE_OK
            || curl_url_set(url, CURLUPART_PORT, port.constData(), 0) != CURLUE_OK
            || curl_url_set(url, CURLUPART_PATH, path.isEmpty() ? "/" : path.constData(), 0) != CURLUE_OK) {
            curl_url_cleanup(url);
            error = QStringLiteral("Servidor no válido: %1").arg(server.host);
            return nullptr;
        }
        char *full = nullptr;
        curl_url_get(url, CURLUPART_URL, &full, 0);
        curl_url_cleanup(url);
        CURL *e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, full);
        curl_free(full);
        // Credentials are set only when a user is given; with no user none are set, and libcurl's
        // default login applies.
        if (!server.user.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_USERNAME, server.user.toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PASSWORD, server.password.toUtf8().constData());
        }
        // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters in a program
        // with several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(q->timeoutSeconds));
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(q->timeoutSeconds));
        // With a limit of 1 byte per second over timeoutSeconds, a transfer that moves less than
        // that for that long ends with CURLE_OPERATION_TIMEDOUT, so a stalled server does not hang
        // the window.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(q->timeoutSeconds));
        // CURLUSESSL_TRY uses TLS when the server offers it and goes on unencrypted when it does
        // not.
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
        // VERBOSE must be on for the debug callback to receive the dialogue, and NOPROGRESS must
        // be off for xferInfo to be called.
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Private::debug);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Private::xferInfo);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        return e;
    }

    // Runs the transfer, processing events while it waits.
    CURLcode run(CURL *e)
    {
        // The multi handle is created on the first transfer and kept until close(); each transfer
        // adds its easy handle and removes it at the end.
        if (!multi)
            multi = curl_multi_init();
        curl_multi_add_handle(multi, e);
        CURLcode result = CURLE_OK;
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // Waits at most 50 ms for socket activity, then gives Qt up to 20 ms for events, so
            // the window repaints and a Cancel click can set cancelRequested during the transfer.
            if (running)
                curl_multi_poll(multi, nullptr, 0, 50, nullptr);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        int left = 0;
        // The transfer's own result comes from its DONE message; when perform failed, the loop
        // broke with CURLE_FAILED_INIT, and that value stays unless a DONE message replaces it.
        while (CURLMsg *m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == e)
                result = m->data.result;
        curl_multi_remove_handle(multi, e);
        if (result != CURLE_OK) {
            // libcurl's own text is English: the reason is told from its code,
            // and the server's refusal, which names the file or the user,
            // follows (not the reply to the QUIT that came after it).
            error = textoCurl(result, host, port);
            // Example: a failed STOR gives CURLE_UPLOAD_FAILED and refusal "553 Bad name", so the
            // error reads "El servidor no acepta el archivo: nombre de archivo no permitido
            // (respuesta del servidor: 553 Bad name)". An empty refusal gives code 0 and adds
            // nothing.
            const int code = refusal.left(3).toInt();
            if (code >= 400) {
                if (fallogenerico(result)) {
                    if (smtp)
                        error = QStringLiteral("El servidor de correo rechaza el mensaje");
                    error += QStringLiteral(": ") + textoRespuesta(code, smtp);
                }
                error += QStringLiteral(" (respuesta del servidor: ") + refusal + QLatin1Char(')');
            }
        }
        return result;
    }

    // Names the failed stage from the last command sent. Failure to resolve, connect or log in, a
    // failure during the login and TLS commands, or one before any command gives Connect. CWD or
    // PWD gives Folder, TYPE gives Type, and any other command gives Transfer.
    void failedAt(CURLcode code)
    {
        const QString c = command;
        if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_LOGIN_DENIED
            || c.isEmpty() || c == QLatin1String("USER") || c == QLatin1String("PASS") || c == QLatin1String("AUTH")
            || c == QLatin1String("PBSZ") || c == QLatin1String("PROT"))
            step = FtpClient::Step::Connect;
        else if (c == QLatin1String("CWD") || c == QLatin1String("PWD"))
            step = FtpClient::Step::Folder;
        else if (c == QLatin1String("TYPE"))
            step = FtpClient::Step::Type;
        else
            step = FtpClient::Step::Transfer;
    }
};

NetTransfer::NetTransfer(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // d->q lets the static libcurl callbacks, which receive only the Private pointer, emit this
    // object's signals.
    d->q = this;
}

NetTransfer::~NetTransfer()
{
    // Destroying the object releases the multi handle if one is still open.
    close();
}

QString NetTransfer::errorText() const
{
    return d->error;
}

QString NetTransfer::lastReply() const
{
    return d->reply;
}

void NetTransfer::cancel()
{
    // Only sets a flag: the transfer stops at libcurl's next progress callback, which xferInfo
    // answers with an abort.
    d->cancelRequested = true;
}

void NetTransfer::close()
{
    // Calling it again does nothing; the next run() creates a new multi handle.
    if (d->multi) {
        curl_multi_cleanup(d->multi);
        d->multi = nullptr;
    }
}

// A number is used only when it is from 1 to 65535, so "0" or "70000" give fallback. A name such
// as "ftp" is looked up among the system's TCP services. Empty text or an unknown name gives
// fallback.
int NetTransfer::portNumber(const QString &port, int fallback)
{
    bool ok = false;
    const int n = port.trimmed().toInt(&ok);
    if (ok)
        return n > 0 && n < 65536 ? n : fallback;
    const QByteArray name = port.trimmed().toLatin1();
    if (!name.isEmpty())
        if (const servent *s = ::getservbyname(name.constData(), "tcp"))
            return ntohs(static_cast<uint16_t>(s->s_port));
    return fallback;
}

// --- SMTP

bool SmtpSender::send(const ServerAddress &server, Auth auth, const QString &sender, const QStringList &recipients,
                      const QString &subject, const QString &attachment, const QString &attachmentName)
{
    // Port 25 applies unless the server gives another; the empty path makes handle() use "/".
    CURL *e = d->handle(server, "smtp", 25, QByteArray());
    if (!e)
        return false;
    // With no authentication, any user and password handle() set are cleared again, so libcurl
    // does not try to log in; otherwise the login option forces the chosen mechanism.
    if (auth == Auth::None) {
        curl_easy_setopt(e, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(e, CURLOPT_PASSWORD, nullptr);
    } else {
        const char *options = auth == Auth::Plain ? "AUTH=PLAIN" : auth == Auth::Login ? "AUTH=LOGIN" : "AUTH=CRAM-MD5";
        curl_easy_setopt(e, CURLOPT_LOGIN_OPTIONS, options);
    }
    const QByteArray from = mailAddress(sender).toUtf8();
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.constData());
    curl_slist *rcpt = nullptr;
    QStringList to;
    // Recipients whose address comes out empty are left out of both the envelope and the To
    // header; the header keeps each recipient's full text, name included.
    for (const QString &r : recipients) {
        const QString address = mailAddress(r);
        if (address.isEmpty())
            continue;
        rcpt = curl_slist_append(rcpt, address.toUtf8().constData());
        to << headerText(r);
    }
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt);
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, ("From: " + headerValue(sender)).constData());
    headers = curl_slist_append(headers, ("To: " + headerValue(to.join(QStringLiteral(", ")))).constData());
    headers = curl_slist_append(headers, ("Subject: " + headerValue(subject)).constData());
    // The C locale keeps the day and month names in English whatever the user's locale is; the "t"
    // format adds the time zone.
    const QByteArray date = QLocale::c()
                                .toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
                                .toLatin1()
                            + QDateTime::currentDateTime().toString(QStringLiteral("t")).toLatin1();
    headers = curl_slist_append(headers, ("Date: " + date).constData());
    // With a MIME post, libcurl sends this list as the message's headers.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    // The message has a single part: the zip file read from disk, named attachmentName and encoded
    // in base64.
    curl_mime *mime = curl_mime_init(e);
    curl_mimepart *part = curl_mime_addpart(mime);
    curl_mime_filedata(part, QFile::encodeName(attachment).constData());
    curl_mime_filename(part, headerText(attachmentName).toUtf8().constData());
    curl_mime_type(part, "application/zip");
    curl_mime_encoder(part, "base64");
    curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
    // FORBID_REUSE closes the connection after the mail instead of keeping it open in the multi
    // handle.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    const CURLcode result = d->run(e);
    // The easy handle is cleaned up first, because it still refers to the MIME tree and the lists
    // freed after it; close() then drops the multi handle, so each mail starts on a new one.
    curl_easy_cleanup(e);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    close();
    return result == CURLE_OK;
}

// --- FTP

namespace {

size_t readFile(char *buffer, size_t size, size_t count, void *user)
{
    // size * count is the most libcurl accepts in one call; returning 0 at end of file ends the
    // upload, and a read error aborts it.
    const qint64 n = static_cast<QFile *>(user)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

size_t writeFile(char *buffer, size_t size, size_t count, void *user)
{
    // A failed write returns 0, and a short one returns fewer bytes than given; either makes
    // libcurl stop with CURLE_WRITE_ERROR.
    const qint64 n = static_cast<QFile *>(user)->write(buffer, static_cast<qint64>(size * count));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

} // namespace

FtpClient::Step FtpClient::failedStep() const
{
    // Meaningful after a failed put, list or get; handle() resets it to None at the start of each
    // transfer.
    return d->step;
}

bool FtpClient::put(const ServerAddress &server, const QString &remoteFolder, const QString &remoteName,
                     const QString &localFile)
{
    QFile in(localFile);
    // The local file is opened before connecting, so an unreadable file fails without contacting
    // the server and counts as a Transfer failure.
    if (!in.open(QIODevice::ReadOnly)) {
        d->error = QStringLiteral("No se puede leer %1: %2").arg(localFile, textoerrorsistema(errno));
        d->step = Step::Transfer;
        return false;
    }
    CURL *e = d->handle(server, "ftp", 21, ftpPath(remoteFolder, remoteName));
    if (!e) {
        d->step = Step::Connect;
        return false;
    }
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &readFile);
    curl_easy_setopt(e, CURLOPT_READDATA, &in);
    // Giving the size lets libcurl report the upload's total through progress().
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(in.size()));
    // SINGLECWD changes to the whole folder with one CWD and then works with the bare name.
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    const CURLcode result = d->run(e);
    if (result != CURLE_OK)
        d->failedAt(result);
    curl_easy_cleanup(e);
    return result == CURLE_OK;
}

bool FtpClient::list(const ServerAddress &server, const QString &remoteFolder, const QString &listingFile,
                     QString *currentFolder)
{
    QFile out(listingFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        d->error = QStringLiteral("No se puede escribir %1: %2").arg(listingFile, textoerrorsistema(errno));
        return false;
    }
    CURL *e = d->handle(server, "ftp", 21, ftpPath(remoteFolder, QString()));
    if (!e) {
        d->step = Step::Connect;
        return false;
    }
    d->currentFolder.clear();
    // PWD runs after the listing, and received() keeps the folder from its 257 reply, so
    // currentFolder tells which folder the server was in.
    curl_slist *after = curl_slist_append(nullptr, "PWD");
    curl_easy_setopt(e, CURLOPT_POSTQUOTE, after);
    // Text mode asks the server for an ASCII transfer of the listing.
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeFile);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    const CURLcode result = d->run(e);
    if (result != CURLE_OK)
        d->failedAt(result);
    curl_easy_cleanup(e);
    curl_slist_free_all(after);
    out.close();
    // Set even after a failure; it stays empty when no PWD reply arrived.
    if (currentFolder)
        *currentFolder = d->currentFolder;
    return result == CURLE_OK;
}

bool FtpClient::get(const ServerAddress &server, const QString &remoteFolder, const QString &remoteName,
                     const QString &localFile)
{
    const QFileInfo target(localFile);
    // Example: /tmp/copia.zip downloads into /tmp/.copia.zip.parcial. Only a complete, flushed
    // download is renamed over localFile, so a failed or cancelled one leaves any earlier
    // localFile untouched.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".parcial");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        d->error = QStringLiteral("No se puede escribir %1: %2").arg(localFile, textoerrorsistema(errno));
        d->step = Step::Transfer;
        return false;
    }
    CURL *e = d->handle(server, "ftp", 21, ftpPath(remoteFolder, remoteName));
    if (!e) {
        // The empty partial file is removed when no connection could be set up.
        out.remove();
        d->step = Step::Connect;
        return false;
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeFile);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    const CURLcode result = d->run(e);
    curl_easy_cleanup(e);
    // Flushing and closing before the check catch buffered bytes that could not be written; errno
    // is saved at once so that later calls cannot change it.
    const bool flushed = out.flush();
    out.close();
    const int writeErrno = errno;
    if (result != CURLE_OK || !flushed) {
        if (result != CURLE_OK)
            d->failedAt(result);
        else
            d->error = QStringLiteral("No se puede escribir %1: %2").arg(localFile, textoerrorsistema(writeErrno));
        QFile::remove(partial);
        return false;
    }
    // Renaming within one folder puts the finished download in place of localFile in a single
    // step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(localFile).constData()) != 0) {
        d->error = QStringLiteral("No se puede escribir %1: %2").arg(localFile, textoerrorsistema(errno));
        QFile::remove(partial);
        return false;
    }
    return true;
}

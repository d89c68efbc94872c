// Local mail and FTP servers for the transfer tests: /usr/bin/python3 with
// aiosmtpd and pyftpdlib, listening on 127.0.0.1 only, each ending by itself
// after a while and killed at the end of the test.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A mail server that keeps every message in folder: mensajeN.eml, the
// recipients in mensajeN.rcpt, each attachment as mensajeN-<name>, and
// mensajeN.listo once all is written. With user set it asks for AUTH (plain
// or login) with that user and password. A fifth argument "550" refuses every
// recipient, "552" every message once sent.
inline const char *servidorSmtp = R"py(
import sys, os, time, socket, email, email.policy
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
carpeta, segundos, usuario, clave = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
rechazo = sys.argv[5] if len(sys.argv) > 5 else ""
s = socket.socket(); s.bind(("127.0.0.1", 0)); puerto = s.getsockname()[1]; s.close()
class Manejador:
    n = 0
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if rechazo == "550":
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"
    async def handle_DATA(self, server, session, envelope):
        if rechazo == "552":
            return "552 5.3.4 Message size exceeds fixed limit"
        Manejador.n += 1
        base = os.path.join(carpeta, "mensaje%d" % Manejador.n)
        datos = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f: f.write(datos)
        with open(base + ".rcpt", "w") as f: f.write("\n".join(envelope.rcpt_tos))
        m = email.message_from_bytes(datos, policy=email.policy.default)
        for p in m.iter_attachments():
            with open(base + "-" + os.path.basename(p.get_filename()), "wb") as f: f.write(p.get_content())
        open(base + ".listo", "w").close()
        return "250 OK"
def autenticar(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login.decode() == usuario and auth_data.password.decode() == clave
    return AuthResult(success=ok)
opciones = {}
if usuario:
    opciones = dict(authenticator=autenticar, auth_require_tls=False, auth_required=True)
c = Controller(Manejador(), hostname="127.0.0.1", port=puerto, **opciones)
c.start()
print(puerto, flush=True)
time.sleep(segundos)
c.stop()
)py";

// An FTP server for user "copias" on folder. Mode "corta" drops the
// connection in the middle of an upload; mode "trampa" adds a name with
// "../" to every listing.
inline const char *servidorFtp = R"py(
import sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.servers import FTPServer
raiz, segundos, clave, modo = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
a = DummyAuthorizer()
a.add_user("copias", clave, raiz, perm="elradfmwMT")
class Corta(DTPHandler):
    trozos = 0
    def handle_read(self):
        DTPHandler.handle_read(self)
        Corta.trozos += 1
        if Corta.trozos == 4:
            self.cmd_channel.close()
    handle_read_event = handle_read
class Trampa(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        yield from AbstractedFS.format_list(self, basedir, listing, ignore_err)
        yield b"-rw-r--r--   1 owner    group        1234 Jan 01 10:00 ../fuera.zip\r\n"
class Manejador(FTPHandler):
    pass
Manejador.authorizer = a
if modo == "corta":
    Manejador.dtp_handler = Corta
if modo == "trampa":
    Manejador.abstracted_fs = Trampa
srv = FTPServer(("127.0.0.1", 0), Manejador)
print(srv.address[1], flush=True)
fin = time.time() + segundos
while time.time() < fin:
    srv.serve_forever(timeout=0.2, blocking=False)
srv.close_all()
)py";

// A server process; killed when the object goes.
class ServidorLocal {
public:
    // Starts script with arguments and reads the port it prints (0 on failure).
    ServidorLocal(const char *script, const QStringList &argumentos)
    {
        proceso = std::make_unique<QProcess>();
        proceso->setProcessChannelMode(QProcess::SeparateChannels);
        proceso->start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + argumentos);
        const QDeadlineTimer limite(20000);
        while (!proceso->canReadLine() && !limite.hasExpired() && proceso->state() != QProcess::NotRunning)
            proceso->waitForReadyRead(100);
        puerto = QString::fromLatin1(proceso->readLine()).trimmed().toInt();
        if (puerto == 0)
            ADD_FAILURE() << "server did not start: " << proceso->readAllStandardError().toStdString();
    }
    ~ServidorLocal()
    {
        proceso->kill();
        proceso->waitForFinished(5000);
    }
    QString errores() { return QString::fromUtf8(proceso->readAllStandardError()); }

    int puerto = 0;

private:
    std::unique_ptr<QProcess> proceso;
};

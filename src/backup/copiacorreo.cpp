/*
 * Runs the e-mail backup page. The constructor adds SMTP server fields to a zip page built by
 * Tdlgbackup. copiaemail gets an archive, either one prepared by the window or one compressed from
 * the selection, and passes it to enviarcorreo. enviarcorreo keeps a copy under "envios", attaches
 * a private temporary copy and sends it through an SmtpSender. The sender's display and replied
 * signals are written into the window's SMTP log, and the enviando flag refuses a new send while
 * one is running.
 */
#include "copiacorreo.h"

#include "copiadisco.h"

#include "dlgbackup_p.h"
#include "listadozip.h"
#include "nettransfer.h"
#include "ziparchive.h"

#include "common/carpetas.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace copias;

CopiaCorreo::CopiaCorreo(Tdlgbackup &w)
    : QObject(&w), w(w)
{
    pb2 = w.crearpaginazip(QStringLiteral("e mail "),
                           {QStringLiteral("origenemail"), QStringLiteral("archivoemail"), QStringLiteral("comentarioemail"),
                            QStringLiteral("claveemail"), QStringLiteral("seleccionemail"), QStringLiteral("pb2")},
                           QStringLiteral("directorio1"), QStringLiteral("fileslist4"), QStringLiteral("Header4"));
    auto *servidor = new QGroupBox(QStringLiteral(" configuración servidor  "), pb2.extra);
    hostedit = campo(QStringLiteral("hostedit"), servidor);
    portedit = campo(QStringLiteral("portedit"), servidor);
    fromedit = campo(QStringLiteral("fromedit"), servidor);
    toedit = campo(QStringLiteral("toedit"), servidor);
    SubjectEdit = campo(QStringLiteral("SubjectEdit"), servidor);
    usernameedit = campo(QStringLiteral("usernameedit"), servidor);
    passwordedit = campo(QStringLiteral("passwordedit"), servidor, true);
    AuthComboBox = listaAutenticacion(QStringLiteral("AuthComboBox"), servidor);
    auto *f = new QGridLayout(servidor);
    f->addWidget(new QLabel(QStringLiteral("Servidor correo saliente (smtp)"), servidor), 0, 0);
    f->addWidget(hostedit, 0, 1);
    f->addWidget(new QLabel(QStringLiteral("Puerto"), servidor), 0, 2);
    f->addWidget(portedit, 0, 3);
    f->addWidget(new QLabel(QStringLiteral("De"), servidor), 1, 0);
    f->addWidget(fromedit, 1, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("para"), servidor), 2, 0);
    f->addWidget(toedit, 2, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Asunto"), servidor), 3, 0);
    f->addWidget(SubjectEdit, 3, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Usuario"), servidor), 4, 0);
    f->addWidget(usernameedit, 4, 1);
    f->addWidget(new QLabel(QStringLiteral("Contraseña"), servidor), 4, 2);
    f->addWidget(passwordedit, 4, 3);
    f->addWidget(new QLabel(QStringLiteral("Autentificación"), servidor), 5, 0);
    f->addWidget(AuthComboBox, 5, 1);
    f->setColumnStretch(1, 3);
    f->setColumnStretch(3, 2);
    pb2.extra->layout()->addWidget(servidor);

    // Owned by this object, so it is deleted together with the page.
    SmtpClient = new SmtpSender(this);
    connect(SmtpClient, &NetTransfer::display, this, &CopiaCorreo::SmtpClientDisplay);
    connect(SmtpClient, &NetTransfer::replied, this,
            [this](const QString &orden, int codigo) { SmtpClientRequestDone(orden, codigo); });
}

// Only one leading ";" is dropped. For example, " ;a@x; b@y ;" gives "a@x", "b@y" and "", and
// ";;a" gives "" and "a". Empty text gives one empty string.
QStringList CopiaCorreo::destinatarios(const QString &para)
{
    QStringList lista;
    QString resto = para.trimmed();
    if (resto.startsWith(QLatin1Char(';')))
        resto = resto.mid(1).trimmed();
    int punto = resto.indexOf(QLatin1Char(';'));
    while (punto >= 0) {
        lista << resto.left(punto).trimmed();
        resto = resto.mid(punto + 1);
        punto = resto.indexOf(QLatin1Char(';'));
    }
    lista << resto.trimmed();
    return lista;
}


void CopiaCorreo::SmtpClientDisplay(const QString &linea)
{
    // Only lines starting with "< " are logged, without that prefix; all other lines are dropped.
    if (linea.startsWith(QStringLiteral("< ")))
        w.anotarsmtp(linea.mid(2));
}

void CopiaCorreo::SmtpClientRequestDone(const QString &orden, int codigo)
{
    // Maps each command to the number logged for it; an empty command maps to 0. Commands not in
    // the table are not logged. Codes below 400 are logged as 0, so RCPT answered with 550 gives
    // "Rq=4 Error=550" and MAIL answered with 250 gives "Rq=2 Error=0".
    static const QHash<QString, int> peticiones = {{QString(), 0},          {QStringLiteral("EHLO"), 1},
                                                   {QStringLiteral("HELO"), 1}, {QStringLiteral("MAIL"), 2},
                                                   {QStringLiteral("RCPT"), 4}, {QStringLiteral("DATA"), 5},
                                                   {QStringLiteral("QUIT"), 6}};
    const auto it = peticiones.constFind(orden);
    if (it == peticiones.constEnd())
        return;
    w.anotarsmtp(QStringLiteral("RequestDone Rq=") + QString::number(*it) + QStringLiteral(" Error=")
               + QString::number(codigo >= 400 ? codigo : 0));
}

void CopiaCorreo::copiaemail()
{
    // Without a selection, the send happens only when w.preparar(1) succeeds, and it sends the
    // archive named by hzip.
    if (!pb2.seleccion->isChecked()) {
        if (!w.preparar(1))
            return;
        w.archivozip = w.hzip->zipName();
        enviarcorreo();
        return;
    }
    // The source folder is read from the floppy page's origin field, not from this page's.
    w.carpetaorigen = w.disco->pb1.origen->text();
    w.archivozip = w.carpetaexe + QStringLiteral("zip/") + w.nombreconjunto;
    w.comprimirseleccion();
    if (w.cancelado) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    w.leerzip();
    // Sends the archive hzip produced when it has a name, otherwise the default path. hzip's name
    // is then cleared.
    if (!w.hzip->zipName().isEmpty())
        w.archivozip = w.hzip->zipName();
    w.hzip->setZipName(QString());
    enviarcorreo();
}

void CopiaCorreo::enviarcorreo()
{
    // A second send while one is running only beeps and adds a log line.
    if (enviando) {
        QApplication::beep();
        w.anotarsmtp(QStringLiteral("Error al conectar"));
        return;
    }
    ServerAddress servidor{hostedit->text(), portedit->text(), usernameedit->text(), passwordedit->text()};
    const int autenticacion = AuthComboBox->currentIndex();
    // Any authentication choice other than the first asks for credentials; a false answer ends the
    // run as cancelled.
    if (autenticacion > 0 && !Tdlgbackup::pedirclave(servidor)) {
        showMessage(QStringLiteral(" Proceso cancelado por el usuario "));
        return;
    }
    const QString nombre = QFileInfo(w.archivozip).fileName();
    const QStringList para = destinatarios(toedit->text());

    // The copy kept of every archive sent; losing it does not stop the send,
    // but a folder that cannot be made is told (after the run too: the log
    // is reset before the send).
    const QString envios = w.carpetaexe + QStringLiteral("envios");
    if (const QString error = preparacarpeta(envios); error.isEmpty()) {
        const QString envio = envios + QLatin1Char('/') + nombre;
        // QFile::copy does not overwrite, so the old copy of the same name is removed first.
        QFile::remove(envio);
        QFile::copy(w.archivozip, envio);
    } else {
        w.avisar(error);
    }

    // The message carries a private copy, which nothing else can change while it goes.
    QTemporaryDir privado;
    const QString adjunto = privado.filePath(nombre);
    if (!privado.isValid() || !QFile::copy(w.archivozip, adjunto)) {
        w.anotarsmtp(QStringLiteral("No se puede leer ") + w.archivozip);
        w.anotarsmtp(QStringLiteral("Error, finalizando proceso"));
        return;
    }
    w.limpiar();
    enviando = true;
    // qMax turns the -1 of a combo with no current item into 0. The cast relies on the combo order
    // matching SmtpSender::Auth.
    const bool enviado = SmtpClient->send(servidor, static_cast<SmtpSender::Auth>(qMax(0, autenticacion)),
                                          fromedit->text(), para, SubjectEdit->text(), adjunto, nombre);
    enviando = false;
    if (!enviado) {
        w.anotarsmtp(SmtpClient->errorText());
        w.anotarsmtp(QStringLiteral("Error, finalizando proceso"));
        return;
    }
    w.anotarsmtp(QStringLiteral("*** MENSAJE ENVIADO ***"));
    // Only after a successful send is the default selection archive removed; the copy under
    // "envios" stays.
    QFile::remove(w.carpetaexe + QStringLiteral("zip/") + w.nombreconjunto);
}


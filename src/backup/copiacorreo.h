// The e-mail medium of the backup window: the "e mail " page, which sends
// the archive of the folder as an attachment to a mail server.
#pragma once

#include "dlgbackup.h"

#include <QObject>

class QComboBox;
class QLineEdit;
class SmtpSender;

class CopiaCorreo : public QObject {
    Q_OBJECT
public:
    explicit CopiaCorreo(Tdlgbackup &w);

    // "Empezar" of the backup page with "E-mail" chosen.
    void copiaemail();
    // The recipients of a "para" text: the parts between ";", trimmed (an
    // empty last part included; the send skips empty ones).
    static QStringList destinatarios(const QString &para);

    Tdlgbackup::PaginaZip pb2;
    QLineEdit *hostedit, *portedit, *fromedit, *toedit, *SubjectEdit, *usernameedit, *passwordedit;
    QComboBox *AuthComboBox;

private:
    void enviarcorreo();
    void SmtpClientDisplay(const QString &linea);
    void SmtpClientRequestDone(const QString &orden, int codigo);

    Tdlgbackup &w;
    SmtpSender *SmtpClient;
    bool enviando = false; // an e-mail send is running
};

// The FTP medium of the backup window: the " ftp " backup page, which sends
// the archive of the folder to a server, and the restore page, which lists a
// remote folder and fetches archives into the zip folder.
#pragma once

#include "dlgbackup.h"

#include <QObject>

class QFile;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;
class FtpClient;
class ListadoZip;
struct ServerAddress;

class CopiaFtp : public QObject {
    Q_OBJECT
public:
    explicit CopiaFtp(Tdlgbackup &w);

    // "Empezar" of the backup page with "Ftp" chosen.
    void copiaftp();
    // "Empezar" of the restore page with "Ftp" chosen: the archive last fetched.
    void restaurarftp();
    // "&Connectar" lists the remote folder, "<== &Descargar" fetches the rows
    // selected into the zip folder, last row first.
    void ConnectButClick();
    void DownloadButClick();

    // One line of a Unix long listing: folder, size, date and name.
    struct EntradaFtp {
        bool carpeta = false;
        QString tamano;
        QString fecha;
        QString nombre;
    };
    static EntradaFtp ParseDirEntry(const QString &linea);
    // Name of an FTP request number, for the restore log.
    static QString LookupRequest(int request);

    // Backup page
    Tdlgbackup::PaginaZip pb3;
    QLineEdit *host, *fdirectorio, *ftpport, *usuario, *fpassword;
    QListWidget *Ficheros;

    // Restore page
    QWidget *pr3;
    ListadoZip *fileslist1;
    QLineEdit *hostnameedit, *usernameeditftp, *passwordeditftp, *initialdiredit, *RemoteDirEdit, *destinorftp;
    QPushButton *ConnectBut, *DownloadBut;
    QTableWidget *StringGrid1;

private:
    void enviarftp(bool reiniciar);
    bool downloadnext(QFile &descargas, const ServerAddress &servidor, QStringList &fallidos);
    void ParseDir(const QString &fichero);
    void FtpClient1Display(const QString &linea);
    void FtpClient1Replied(const QString &orden, int codigo);
    // Both logs (the FTP dialogue is shown in both).
    void anotarftp(const QString &linea);

    Tdlgbackup &w;
    FtpClient *FtpClient1;
    qint64 tamanozip = 0;        // size of the archive sent
    QString mascaraclave;        // shown in the logs in place of a password
    QStringList listadescarga;   // remote files picked for download
    int descargaspendientes = 0; // downloads still to do
};

// Main window of the backup utility: the backup, restore and configuration
// pages, the settings files, the logs and the archive listings.
#pragma once

#include "opcionescd.h"

#include <QDateTime>
#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeView;
class ListadoZip;
class PaginaCd;
class TCompressDlg;
class ZipArchive;
class CopiaCorreo;
class CopiaDisco;
class CopiaFtp;
class CopiaOtroMedio;
class DatabaseSnapshots;
struct ServerAddress;
class QTemporaryDir;

class Tdlgbackup : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(Tdlgbackup)
public:
    explicit Tdlgbackup(QWidget *parent = nullptr);
    ~Tdlgbackup() override;

    // Adds a line to the backup log, keeping at most 200 earlier lines.
    void anotarsmtp(const QString &linea);
    // Reset after a run: logs, gauges and listings cleared, no archive open.
    void limpiar();
    // Lists the archive named in the zip component into the listing of the
    // medium shown.
    void leerzip();
    // The program's icon, on its windows: the desktop theme's hard disk.
    static QIcon iconoprograma();
    // The application's title (the caption of its messages) and icon. Qt's
    // display name stays unset: desktops would add it to every caption.
    static void prepararaplicacion();
    // Names (without folder) of the ordinary, not hidden files matching path
    // (a folder ending in "/" lists all its files).
    static QStringList leercarpeta(const QString &path);
    // Size of a file as decimal text ("0" when it does not exist).
    static QString tamanoarchivo(const QString &fileName);

    // The "Seleccionar archivos" compression of the backup medium chosen:
    // asks the archive name, then the files and options, and compresses.
    void comprimirseleccion();
    // The extraction step of a restore: asks destination and options, then
    // extracts; returns the number of files written (0 when cancelled).
    int extraer(bool *confirmado = nullptr);

    // "Empezar" of the backup page and of the restore page: the run of the
    // medium chosen. "Empezar" stays disabled while a run goes on.
    void copiarClick();
    void brestaurarClick();
    // Builds the archive of the e-mail, FTP or other medium (1, 2, 3) in the
    // zip folder; false when there was nothing to compress.
    bool preparar(int medio);
    // Asks for disk n of the set nombre; false when the user cancels.
    bool hzipGetNextDisk(int n, const QString &nombre);

    ZipArchive &zip() { return *hzip; }

    // Window state shared by the media.
    QString carpetaexe;          // program folder, with trailing "/"
    QString nombreconjunto;      // set name: the archive's file name
    QString carpetaorigen;       // folder backed up in the current run
    QString archivozip;          // archive built for e-mail, FTP or another medium
    QString carpetatemp;         // system temporary folder, trailing "/"
    bool cancelado = false;      // the archive-name dialog of a selection run was cancelled
    bool ajustesleidos = false;  // backup.ini already loaded
    opcionescd cd;               // options of MCDB.ini
    QString ficheroajustes;      // carpetaexe + "backup.ini"

    // A zip backup page and its fields; each medium builds its own.
    struct PaginaZip {
        QWidget *pagina = nullptr;
        QLineEdit *origen = nullptr;    // "Carpeta a copiar"
        QLineEdit *archivo = nullptr;   // "Nombre conjunto"
        QLineEdit *comentario = nullptr;
        QLineEdit *clave = nullptr;
        QCheckBox *seleccion = nullptr; // "Seleccionar archivos"
        QTreeView *directorio = nullptr;
        ListadoZip *listado = nullptr;
        QWidget *extra = nullptr;       // column beside the general group
    };

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Each medium keeps its pages and its runs in its own file; they work on
    // the archive, logs and gauges the window shares.
    friend class CopiaDisco;
    friend class CopiaCorreo;
    friend class CopiaFtp;
    friend class CopiaOtroMedio;

    // One run of "Empezar": the buttons disabled, the snapshots of the live
    // databases and the archive marks of the files taken.
    class Ejecucion {
    public:
        explicit Ejecucion(Tdlgbackup &w);
        ~Ejecucion();
        Q_DISABLE_COPY(Ejecucion)

    private:
        Tdlgbackup &w;
    };
    // The buttons that start a run; none works while one goes on.
    QList<QPushButton *> botonesejecucion() const;
    struct Marca {
        QString fichero;
        qint64 size;
        QDateTime modified;
    };
    QString fuentecompresion(const QString &fichero);
    // The options of a backup of the whole folder carpeta.
    void carpetaentera(const QString &carpeta);
    void guardarmarcas();
    void avisar(const QString &texto);
    // Tells, in one box, what the run has left out or taken as it was so
    // far; the box that ends a run comes after it.
    void contaravisos();
    void restaurararchivo();
    // Opens the archive to restore: an ordinary archive, or a set of disks
    // joined back (desdeunidad: chosen on the removable disk). False when the
    // user cancelled.
    bool abrirarchivo(const QString &fichero, bool desdeunidad);
    // The folders an extraction would write into that a program holds open.
    QStringList empresasabiertas() const;
    // A password left empty (no keyring) is asked for; false when cancelled.
    static bool pedirclave(ServerAddress &servidor);

    std::unique_ptr<DatabaseSnapshots> instantaneas;
    std::vector<Marca> marcas;
    QStringList avisos;                           // what the run left out or took as it was, told at its end
    std::unique_ptr<QTemporaryDir> conjuntounido; // a set of disks joined back for a restore
    QString nombreunido;                          // the archive inside it
    QVector<int> discosentradas;                  // disk of each of its entries
    int ejecuciones = 0;                          // runs going on

private slots:
    void FormShow();
    void medioClick(int item);
    void mediorClick(int item);
    void cerrarClick();
    void bgcClick();
    void hzipStartZip(int count, qint64 bytes);
    void hzipStartZipInfo(const QString &fileName);
    void hzipFilePercentDone(int percent);
    void hzipTotalPercentDone(int percent);
    void hzipStartUnZip(int count, qint64 bytes, const QString &destination);
    void hzipStartUnZipInfo(const QString &fileName, const QString &method);

private:
    void FormCreate();
    void cargarajustes();
    void crearmenu();
    QWidget *crearcopia();
    QWidget *crearrestaurar();
    QWidget *crearconfiguracion();
    PaginaZip crearpaginazip(const QString &titulo, const QStringList &nombres, const QString &directorio,
                             const QString &listado, const QString &cabecera);
    QWidget *crearpaginarestaurar(const QString &nombre, const QString &destino, QLineEdit **destinoEdit,
                                  ListadoZip *listado, QWidget *extra);
    QTreeView *crearcarpetas(const QString &nombre);
    QComboBox *crearunidades(const QString &nombre, QTreeView *carpetas);
    void mostrarcopia(int item);
    void mostrarrestaurar(int item);
    void fijarpagina(QTabWidget *paginas, int indice);
    // The zip backup pages in the order of "Medio a utilizar".
    QList<PaginaZip *> paginaszip() const;
    ListadoZip *listadorestaurar() const;
    QString restaurarEn() const;
    void informarproblemas();

    ZipArchive *hzip;
    QFileSystemModel *carpetas;

    // The media
    CopiaDisco *disco;
    CopiaCorreo *correo;
    CopiaFtp *ftp;
    CopiaOtroMedio *otro;
    PaginaCd *paginacd;

    // Pages
    QTabWidget *pc;
    QWidget *p1, *p2, *p3;
    QTabWidget *pcb, *pcr;
    QButtonGroup *medio, *medior;

    // Backup page
    QPlainTextEdit *Memo1;
    QLabel *Label4;
    QProgressBar *ProgressBar1, *barra, *Gauge3, *Gauge4;
    QLabel *Label48;
    QPushButton *copiar, *cerrar;

    // Restore page
    QPlainTextEdit *Memo2;
    QProgressBar *Gauge1, *Gauge2;
    QLabel *CurrentFileLabel;
    QPushButton *brestaurar, *Button2;

    // Configuration page
    QLineEdit *confhost, *confpuerto, *confde, *confpara, *confasunto, *confusuario, *confclave;
    QComboBox *confauto;
    QLineEdit *confhftp, *confusuaftp, *confdftp, *confpftp, *confpuertoftp;
    QPushButton *bgc;
};

#include "backup/cdwriter.h"
#include "backup/cdwriter_p.h"
#include "backup/databasesnapshots.h"
#include "cambiosfichero.h"

#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <sys/file.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Name -> size of every file of the disc image's last session, read with
// libisofs from the Joliet tree.
QMap<QString, qint64> leerJoliet(const QString &imagen)
{
    QMap<QString, qint64> ficheros;
    IsoDataSource *fuente = nullptr;
    if (iso_data_source_new_from_file(QFile::encodeName(imagen).constData(), &fuente) < 0)
        return ficheros;
    IsoReadOpts *opciones = nullptr;
    iso_read_opts_new(&opciones, 0);
    iso_read_opts_set_no_rockridge(opciones, 1);
    iso_read_opts_set_preferjoliet(opciones, 1);
    IsoImage *image = nullptr;
    iso_image_new("x", &image);
    if (iso_image_import(image, fuente, opciones, nullptr) >= 0) {
        std::function<void(IsoDir *, const QString &)> recorrer = [&](IsoDir *dir, const QString &ruta) {
            IsoDirIter *it = nullptr;
            iso_dir_get_children(dir, &it);
            IsoNode *n = nullptr;
            while (iso_dir_iter_next(it, &n) == 1) {
                const QString nombre = ruta + QString::fromUtf8(iso_node_get_name(n));
                if (iso_node_get_type(n) == LIBISO_DIR)
                    recorrer(reinterpret_cast<IsoDir *>(n), nombre + QLatin1Char('/'));
                else if (iso_node_get_type(n) == LIBISO_FILE)
                    ficheros.insert(nombre, static_cast<qint64>(iso_file_get_size(reinterpret_cast<IsoFile *>(n))));
            }
            iso_dir_iter_free(it);
        };
        recorrer(iso_image_get_root(image), QStringLiteral("/"));
    }
    iso_image_unref(image);
    iso_read_opts_free(opciones);
    iso_data_source_unref(fuente);
    return ficheros;
}

QStringList xorrisoFicheros(const QString &imagen)
{
    QProcess p;
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), QStringLiteral("stdio:") + imagen,
                                         QStringLiteral("-find"), QStringLiteral("/"), QStringLiteral("-type"),
                                         QStringLiteral("f")});
    p.waitForFinished(60000);
    QStringList lineas;
    for (const QByteArray &l : p.readAllStandardOutput().split('\n'))
        if (!l.trimmed().isEmpty())
            lineas << QString::fromUtf8(l.trimmed()).remove(QLatin1Char('\''));
    lineas.sort();
    return lineas;
}

// Extracts the whole of a disc or image with xorriso into destino; its
// messages when that fails.
QString xorrisoExtraer(const QString &imagen, const QString &destino)
{
    QProcess x;
    x.setProcessChannelMode(QProcess::MergedChannels);
    x.start(QStringLiteral("xorriso"), {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                                         QStringLiteral("stdio:") + imagen, QStringLiteral("-extract"),
                                         QStringLiteral("/"), destino});
    if (!x.waitForFinished(120000) || x.exitStatus() != QProcess::NormalExit || x.exitCode() != 0)
        return QString::fromUtf8(x.readAll()) + QStringLiteral(" (xorriso no termina bien)");
    return QString();
}

class CdWriterTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        disco = path(QStringLiteral("disco.iso"));
        writeFile(disco, QByteArray());
        CdWriter::setExtraDrives({QStringLiteral("stdio:") + disco});
        qputenv("NUVRA_SIN_GRABADORAS", "1");
    }
    void TearDown() override { CdWriter::setExtraDrives({}); }

    bool quemar(CdWriter &w)
    {
        QSignalSpy fin(&w, &CdWriter::writeDone);
        if (w.prepare(false) <= 0) {
            ADD_FAILURE() << w.errorText().toStdString();
            return false;
        }
        w.burn();
        if (!fin.wait(60000))
            return false;
        EXPECT_EQ(fin.first().first().toString().toStdString(), std::string());
        return fin.first().first().toString().isEmpty();
    }

    QString disco;
};

TEST_F(CdWriterTest, BurnReadBackAppendImportAndErase)
{
    const QString nombreLargo = QStringLiteral("Contrato de arrendamiento número 2025 del piso de la calle Mayor.txt");
    writeFile(path(QStringLiteral("datos/") + nombreLargo), "contrato");
    writeFile(path(QStringLiteral("datos/sub/recibos.dbf")), QByteArray(5000, 'r'));
    CdWriter w;
    ASSERT_EQ(w.drives(), QStringList{QStringLiteral("stdio:") + disco});
    ASSERT_TRUE(w.selectDrive(w.drives().first()));
    w.keepLastFolderOnly = true;
    w.insertFolder(QStringLiteral("/"), path(QStringLiteral("datos")), false, true, true, QStringLiteral("*.*"));
    EXPECT_EQ(w.fileCount(), 2);
    EXPECT_EQ(w.folderCount(), 2);
    ASSERT_TRUE(quemar(w));

    QMap<QString, qint64> leidos = leerJoliet(disco);
    EXPECT_EQ(leidos.value(QStringLiteral("/datos/") + nombreLargo), 8);
    EXPECT_EQ(leidos.value(QStringLiteral("/datos/sub/recibos.dbf")), 5000);

    // A second session that imports the first keeps its files.
    writeFile(path(QStringLiteral("nuevo.txt")), "nuevo");
    w.clearLayout();
    ASSERT_TRUE(w.importSession(1)) << w.errorText().toStdString();
    EXPECT_EQ(w.fileCount(), 2);
    w.insertFile(QStringLiteral("/"), path(QStringLiteral("nuevo.txt")), false);
    ASSERT_TRUE(quemar(w));
    leidos = leerJoliet(disco);
    EXPECT_EQ(leidos.size(), 3);
    EXPECT_EQ(leidos.value(QStringLiteral("/nuevo.txt")), 5);
    EXPECT_EQ(xorrisoFicheros(disco),
              (QStringList{QStringLiteral("/datos/") + nombreLargo, QStringLiteral("/datos/sub/recibos.dbf"),
                           QStringLiteral("/nuevo.txt")}));
    const CdDiscInfo info = w.discInfo();
    ASSERT_EQ(info.sessions.size(), 2u);
    EXPECT_GT(info.sessions[1].startLba, info.sessions[0].startLba);

    // A session without import holds only its own files.
    w.clearLayout();
    writeFile(path(QStringLiteral("solo.txt")), "solo");
    w.insertFile(QStringLiteral("/"), path(QStringLiteral("solo.txt")), false);
    ASSERT_TRUE(quemar(w));
    EXPECT_EQ(xorrisoFicheros(disco), QStringList{QStringLiteral("/solo.txt")});

    // A file of the first session comes back out of the disc.
    w.clearLayout();
    ASSERT_TRUE(w.importSession(1));
    const CdNode *contrato = w.root().child(QStringLiteral("datos"))->child(nombreLargo);
    ASSERT_NE(contrato, nullptr);
    ASSERT_TRUE(w.extract(*contrato, path(QStringLiteral("extraido.txt")))) << w.errorText().toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("extraido.txt"))), QByteArray("contrato"));

    EXPECT_TRUE(w.erasable());
    QSignalSpy borrado(&w, &CdWriter::eraseDone);
    w.erase(true);
    ASSERT_TRUE(borrado.wait(60000));
    EXPECT_FALSE(borrado.first().first().toBool());
    EXPECT_TRUE(xorrisoFicheros(disco).isEmpty());
}

TEST_F(CdWriterTest, ImageFileIsBuilt)
{
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    CdWriter w;
    w.selectDrive(w.drives().first());
    w.insertFile(QStringLiteral("/"), path(QStringLiteral("datos/a.txt")), false);
    const qint64 sectores = w.prepare(true);
    ASSERT_GT(sectores, 0);
    QSignalSpy fin(&w, &CdWriter::writeDone);
    w.buildImage(path(QStringLiteral("copia.iso")), false);
    ASSERT_TRUE(fin.wait(30000));
    EXPECT_EQ(fin.first().first().toString(), QString());
    const qint64 tamano = QFileInfo(path(QStringLiteral("copia.iso"))).size();
    EXPECT_GT(tamano, 0);
    EXPECT_LE(tamano, sectores * 2048);
    EXPECT_EQ(tamano % 2048, 0);
    EXPECT_EQ(leerJoliet(path(QStringLiteral("copia.iso"))).value(QStringLiteral("/a.txt")), 1);

    // The image burned onto the drive reads back as the disc.
    QSignalSpy quemado(&w, &CdWriter::writeDone);
    w.burnImage(path(QStringLiteral("copia.iso")));
    ASSERT_TRUE(quemado.wait(30000));
    EXPECT_EQ(quemado.first().first().toString().toStdString(), std::string());
    EXPECT_EQ(xorrisoFicheros(disco), QStringList{QStringLiteral("/a.txt")});
}

// Every sector of the session reaches the drive: a disc of one file of each
// size, extracted with xorriso, gives the file back byte for byte.
TEST_F(CdWriterTest, DiscHoldsEveryFileWhole)
{
    const int tamanos[] = {1, 100000, 942080};
    for (const int bytes : tamanos) {
        SCOPED_TRACE(bytes);
        const QString carpeta = path(QStringLiteral("datos%1").arg(bytes));
        const QByteArray datos = testsupport::varyingBytes(bytes, quint32(bytes));
        writeFile(carpeta + QStringLiteral("/fichero.bin"), datos);
        const QString unidad = path(QStringLiteral("disco%1.iso").arg(bytes));
        writeFile(unidad, QByteArray());
        CdWriter::setExtraDrives({QStringLiteral("stdio:") + unidad});
        CdWriter w;
        ASSERT_TRUE(w.selectDrive(w.drives().first()));
        w.keepLastFolderOnly = true;
        w.insertFolder(QStringLiteral("/"), carpeta, false, true, true, QStringLiteral("*.*"));
        ASSERT_TRUE(quemar(w));
        const QString fuera = path(QStringLiteral("extraido%1").arg(bytes));
        ASSERT_EQ(xorrisoExtraer(unidad, fuera).toStdString(), std::string());
        const QByteArray leido = readFile(fuera + QStringLiteral("/datos%1/fichero.bin").arg(bytes));
        EXPECT_EQ(leido.size(), datos.size());
        EXPECT_TRUE(leido == datos);
    }
}

// An image source as the image file's writer meets it: it announces a size,
// gives its bytes in the parts asked for (the last part only when asked for
// exactly what is left, as libisofs does), and may end early or fail.
struct FuenteImagen {
    QByteArray datos;        // what it gives
    qint64 anunciado = 0;    // what get_size() says
    qint64 fallaEn = -1;     // read() fails once this many bytes are given
    burn::burn_source fuente{};

    FuenteImagen(QByteArray bytes, qint64 tamano, qint64 fallo = -1)
        : datos(std::move(bytes)), anunciado(tamano), fallaEn(fallo)
    {
        fuente.refcount = 1;
        fuente.read = &leer;
        fuente.get_size = [](burn::burn_source *s) { return off_t(static_cast<FuenteImagen *>(s->data)->anunciado); };
        fuente.data = this;
    }
    static int leer(burn::burn_source *s, unsigned char *buffer, int size)
    {
        auto *f = static_cast<FuenteImagen *>(s->data);
        if (f->fallaEn >= 0 && f->dado >= f->fallaEn)
            return -1;
        if (f->dado + size > f->datos.size())
            return 0;
        std::memcpy(buffer, f->datos.constData() + f->dado, size_t(size));
        f->dado += size;
        return size;
    }
    qint64 dado = 0;
};

TEST_F(CdWriterTest, ImageFileIsWholeOrNotWrittenAtAll)
{
    const QByteArray entera = testsupport::varyingBytes(2048 * 45, 7); // 45 sectors: not a multiple of the 32 read at a time
    struct Caso {
        QString nombre;
        qint64 da;          // bytes the source has
        qint64 fallaEn;     // -1: never fails
        bool cancelar;
        long discoLleno;    // 0: room enough
        QString error;      // start of the error; empty: the image is written
    };
    const Caso casos[] = {
        {QStringLiteral("entera"), entera.size(), -1, false, 0, QString()},
        // 40 sectors there: the part from 32 on is asked for whole and not given.
        {QStringLiteral("corta"), 2048 * 40, -1, false, 0,
         QStringLiteral("No se puede crear la imagen: sus datos se acaban en el sector 32 de 45")},
        {QStringLiteral("fallo"), entera.size(), 2048 * 32, false, 0,
         QStringLiteral("No se puede crear la imagen: error al leer sus datos")},
        {QStringLiteral("cancelada"), entera.size(), -1, true, 0, QStringLiteral("Escritura cancelada por el usuario")},
        {QStringLiteral("llena"), entera.size(), -1, false, 2048 * 20, QStringLiteral("No se puede escribir ")},
    };
    int fila = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(++fila);
        SCOPED_TRACE(c.nombre.toStdString());
        const QString imagen = path(c.nombre + QStringLiteral(".iso"));
        writeFile(imagen, "anterior");
        FuenteImagen fuente(entera.left(int(c.da)), entera.size(), c.fallaEn);
        std::atomic<qint64> escritos{0};
        QString error;
        {
            std::unique_ptr<testsupport::FullDisk> lleno;
            if (c.discoLleno > 0)
                lleno = std::make_unique<testsupport::FullDisk>(c.discoLleno);
            error = writeImageFile(&fuente.fuente, imagen, escritos, [&] {
                return c.cancelar && escritos > 0 ? QStringLiteral("Escritura cancelada por el usuario") : QString();
            });
        }
        EXPECT_FALSE(QFileInfo::exists(imagen + QStringLiteral(".parcial")));
        if (c.error.isEmpty()) {
            EXPECT_EQ(error.toStdString(), std::string());
            EXPECT_EQ(escritos.load(), entera.size());
            EXPECT_TRUE(readFile(imagen) == entera);
        } else {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            EXPECT_EQ(readFile(imagen), QByteArray("anterior"));
        }
    }
}

// A file of the layout that vanishes, cannot be read, shrinks, grows or
// changes between the moment the image's tree is made and the moment its
// bytes are written (just before it is opened, or once a part of it was read)
// fails the image and the burn in Spanish, naming it and what happened: no
// work file stays, an earlier image of that name is as it was, and the disc
// still reads as its earlier session.
TEST_F(CdWriterTest, FileChangedWhileWrittenFailsImageAndBurn)
{
    const QString grande = path(QStringLiteral("datos/grande.bin"));
    const QByteArray datos = testsupport::varyingBytes(3 * 1024 * 1024, 3);
    using namespace cambiosfichero;
    const auto en = [&](void (*cambio)(const QString &)) { return [&grande, cambio] { cambio(grande); }; };
    const Caso casos[] = {
        {1, true, en(desaparece), mientras(grande, QStringLiteral("ha desaparecido"))},
        {2, true, en(carpeta), ilegible(grande)},
        {3, true, en(acorta), mientras(grande, QStringLiteral("se ha acortado"))},
        {4, true, en(alarga), mientras(grande, QStringLiteral("ha crecido"))},
        {5, false, en(desaparece), mientras(grande, QStringLiteral("ha desaparecido"))},
        {6, false, en(acorta), mientras(grande, QStringLiteral("se ha acortado"))},
        {7, false, en(alarga), mientras(grande, QStringLiteral("ha crecido"))},
        {8, false, en(reescribe), mientras(grande, QStringLiteral("ha cambiado"))},
    };

    // The disc's earlier session.
    writeFile(path(QStringLiteral("anterior.txt")), "anterior");
    {
        CdWriter w;
        ASSERT_TRUE(w.selectDrive(w.drives().first()));
        w.insertFile(QStringLiteral("/"), path(QStringLiteral("anterior.txt")), false);
        ASSERT_TRUE(quemar(w));
    }
    const QStringList enDisco{QStringLiteral("/anterior.txt")};
    ASSERT_EQ(xorrisoFicheros(disco), enDisco);
    const QString imagen = path(QStringLiteral("imagenes/copia.iso"));
    writeFile(imagen, "anterior");

    for (const bool enImagen : {true, false}) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(enImagen ? "imagen" : "disco");
            SCOPED_TRACE(c.fila);
            QDir(grande).removeRecursively();
            writeFile(grande, datos);
            writeFile(path(QStringLiteral("datos/pequeno.txt")), "pequeño");
            std::atomic<bool> hecho{false};
            // The image's writer starts reading as soon as the image is
            // prepared: the change comes just before the file is opened, or
            // once its first part was read.
            setLayoutReadHook([&](const QString &file, qint64 leidos) {
                if (file == grande && (c.antes ? leidos < 0 : leidos > 0 && leidos < datos.size())
                    && !hecho.exchange(true))
                    c.cambio();
            });
            CdWriter w;
            ASSERT_TRUE(w.selectDrive(w.drives().first()));
            w.insertFolder(QStringLiteral("/"), path(QStringLiteral("datos")), false, false, true, QStringLiteral("*.*"));
            ASSERT_EQ(w.fileCount(), 2);
            QSignalSpy fin(&w, &CdWriter::writeDone);
            ASSERT_GT(w.prepare(enImagen), 0) << w.errorText().toStdString();
            if (enImagen)
                w.buildImage(imagen, false);
            else
                w.burn();
            ASSERT_TRUE(fin.wait(60000));
            setLayoutReadHook({});
            EXPECT_TRUE(hecho);
            const QString error = fin.first().first().toString();
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            if (enImagen) {
                EXPECT_EQ(readFile(imagen), QByteArray("anterior"));
                EXPECT_EQ(QDir(path(QStringLiteral("imagenes"))).entryList(QDir::Files | QDir::Hidden),
                          QStringList{QStringLiteral("copia.iso")});
            } else {
                EXPECT_EQ(xorrisoFicheros(disco), enDisco);
            }
        }
    }

    // Left as it is, the same layout goes in whole.
    QDir(grande).removeRecursively();
    writeFile(grande, datos);
    CdWriter w;
    ASSERT_TRUE(w.selectDrive(w.drives().first()));
    w.insertFolder(QStringLiteral("/"), path(QStringLiteral("datos")), false, false, true, QStringLiteral("*.*"));
    QSignalSpy fin(&w, &CdWriter::writeDone);
    ASSERT_GT(w.prepare(true), 0);
    w.buildImage(imagen, false);
    ASSERT_TRUE(fin.wait(60000));
    EXPECT_EQ(fin.first().first().toString().toStdString(), std::string());
    const QString fuera = path(QStringLiteral("extraido"));
    ASSERT_EQ(xorrisoExtraer(imagen, fuera).toStdString(), std::string());
    EXPECT_TRUE(readFile(fuera + QStringLiteral("/grande.bin")) == datos);
    EXPECT_EQ(readFile(fuera + QStringLiteral("/pequeno.txt")), QByteArray("pequeño"));
}

// A burn that fails or is cancelled ends only once its drive is free again:
// the next burn, started at once on the same drive, goes in whole.
TEST_F(CdWriterTest, BurnRightAfterAFailedOrCancelledBurnGoesInWhole)
{
    const QString grande = path(QStringLiteral("datos/grande.bin"));
    const QByteArray datos = testsupport::varyingBytes(3 * 1024 * 1024, 5);
    writeFile(path(QStringLiteral("otro.txt")), "otro");
    for (const bool cancelada : {false, true, false, true}) {
        SCOPED_TRACE(cancelada ? "cancelada" : "fichero acortado");
        writeFile(grande, datos);
        {
            CdWriter w;
            ASSERT_TRUE(w.selectDrive(w.drives().first()));
            w.insertFile(QStringLiteral("/"), grande, false);
            std::atomic<bool> hecho{false};
            setLayoutReadHook([&](const QString &file, qint64 leidos) {
                if (file == grande && leidos > 0 && !hecho.exchange(true)) {
                    if (cancelada) {
                        // The image is read from the moment it is prepared:
                        // the cancel is asked once the burn runs.
                        for (int i = 0; i < 10000 && !w.busy(); ++i)
                            QThread::msleep(1);
                        w.abort();
                    }
                    else
                        cambiosfichero::acorta(grande);
                }
            });
            QSignalSpy fin(&w, &CdWriter::writeDone);
            ASSERT_GT(w.prepare(false), 0) << w.errorText().toStdString();
            w.burn();
            ASSERT_TRUE(fin.wait(60000));
            setLayoutReadHook({});
            EXPECT_EQ(fin.first().first().toString(),
                      cancelada ? QStringLiteral("Escritura cancelada por el usuario")
                                : cambiosfichero::mientras(grande, QStringLiteral("se ha acortado")));
        }
        CdWriter w;
        ASSERT_TRUE(w.selectDrive(w.drives().first()));
        w.insertFile(QStringLiteral("/"), path(QStringLiteral("otro.txt")), false);
        ASSERT_TRUE(quemar(w));
    }
    EXPECT_EQ(xorrisoFicheros(disco), QStringList{QStringLiteral("/otro.txt")});
}

// The work files of image writers ended by force go when the next image is
// written into their folder; a work file another writer holds, or a file of
// that name that is no image, stays.
TEST_F(CdWriterTest, LeftoverWorkFilesOfImagesGoWithTheNextImage)
{
    const QString carpeta = path(QStringLiteral("imagenes"));
    QByteArray empezada(40 * 2048, '\0');
    empezada.replace(32769, 5, "CD001");
    writeFile(carpeta + QStringLiteral("/vieja.iso.parcial"), empezada);
    writeFile(carpeta + QStringLiteral("/corta.iso.parcial"), QByteArray(4096, '\0'));
    writeFile(carpeta + QStringLiteral("/notas.parcial"), "notas de la oficina");
    writeFile(carpeta + QStringLiteral("/otra.iso.parcial"), empezada);
    QFile otra(carpeta + QStringLiteral("/otra.iso.parcial"));
    ASSERT_TRUE(otra.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(otra.handle(), LOCK_EX | LOCK_NB), 0); // another writer at work

    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    CdWriter w;
    w.insertFile(QStringLiteral("/"), path(QStringLiteral("datos/a.txt")), false);
    ASSERT_GT(w.prepare(true), 0);
    QSignalSpy fin(&w, &CdWriter::writeDone);
    w.buildImage(carpeta + QStringLiteral("/nueva.iso"), false);
    ASSERT_TRUE(fin.wait(30000));
    EXPECT_EQ(fin.first().first().toString().toStdString(), std::string());
    QStringList quedan = QDir(carpeta).entryList(QDir::Files | QDir::Hidden);
    quedan.sort();
    EXPECT_EQ(quedan, (QStringList{QStringLiteral("notas.parcial"), QStringLiteral("nueva.iso"),
                                   QStringLiteral("otra.iso.parcial")}));

    // The work file of the same name another writer holds refuses the image.
    ASSERT_GT(w.prepare(true), 0);
    QSignalSpy otraVez(&w, &CdWriter::writeDone);
    w.buildImage(carpeta + QStringLiteral("/otra.iso"), false);
    ASSERT_TRUE(otraVez.wait(30000));
    EXPECT_EQ(otraVez.first().first().toString(),
              QStringLiteral("No se puede escribir %1: otro programa está escribiendo esa imagen")
                  .arg(carpeta + QStringLiteral("/otra.iso")));
    EXPECT_TRUE(readFile(carpeta + QStringLiteral("/otra.iso.parcial")) == empezada);
    EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("/otra.iso")));
}

TEST_F(CdWriterTest, LockFilesStayOffAndDatabasesGoAsSnapshots)
{
    writeFile(path(QStringLiteral("datos/nuvrarent.locks")), "");
    writeFile(path(QStringLiteral("datos/notas.txt")), "notas");
    CdWriter w;
    w.selectDrive(w.drives().first());
    DatabaseSnapshots instantaneas;
    w.sourceFor = [&](const QString &f) { return instantaneas.sourceFor(f); };
    w.insertFolder(QStringLiteral("/"), path(QStringLiteral("datos")), false, false, true, QStringLiteral("*.*"));
    EXPECT_EQ(w.fileCount(), 1);
    EXPECT_NE(w.root().child(QStringLiteral("notas.txt")), nullptr);
}

// "Arranque": the disc read back by xorriso has an El Torito boot record for
// the image, a floppy's size booting as that floppy and any other without
// emulation, loading its first 2048 bytes (all of it when smaller).
TEST_F(CdWriterTest, BootableDiscCarriesAnElToritoRecord)
{
    struct Caso {
        int bytes;
        QString emulacion;
        int sectores; // 512-byte blocks the BIOS loads ("Ldsiz"); -1: not asked of a floppy
    };
    const Caso casos[] = {
        {1474560, QStringLiteral("fd1\\.4"), -1},
        {6000, QStringLiteral("none"), 4},
        {2048, QStringLiteral("none"), 4},
        {700, QStringLiteral("none"), 2},
    };
    writeFile(path(QStringLiteral("datos/a.txt")), "a");
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.bytes);
        QByteArray imagenArranque(c.bytes, '\x90');
        if (c.bytes >= 512) {
            imagenArranque[510] = static_cast<char>(0x55);
            imagenArranque[511] = static_cast<char>(0xAA);
        }
        const QString fichero = path(QStringLiteral("arranque%1.img").arg(++n));
        writeFile(fichero, imagenArranque);
        const QString unidad = path(QStringLiteral("disco%1.iso").arg(n));
        writeFile(unidad, QByteArray());
        CdWriter::setExtraDrives({QStringLiteral("stdio:") + unidad});
        CdWriter w;
        ASSERT_TRUE(w.selectDrive(w.drives().first()));
        w.bootable = true;
        w.bootImage = fichero;
        w.insertFile(QStringLiteral("/"), path(QStringLiteral("datos/a.txt")), false);
        ASSERT_TRUE(quemar(w));

        QProcess x;
        x.setProcessChannelMode(QProcess::MergedChannels);
        x.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), QStringLiteral("stdio:") + unidad,
                                             QStringLiteral("-report_el_torito"), QStringLiteral("plain")});
        ASSERT_TRUE(x.waitForFinished(60000));
        const QString informe = QString::fromUtf8(x.readAll());
        EXPECT_TRUE(informe.contains(QStringLiteral("El Torito catalog"))) << informe.toStdString();
        // N, platform, bootable, emulation, load segment, partition type, load size, LBA.
        const QRegularExpression imagen(QStringLiteral("El Torito boot img :\\s+1\\s+BIOS\\s+y\\s+%1\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\d+")
                                            .arg(c.emulacion));
        const QRegularExpressionMatch m = imagen.match(informe);
        ASSERT_TRUE(m.hasMatch()) << informe.toStdString();
        if (c.sectores >= 0) {
            EXPECT_EQ(m.captured(1).toInt(), c.sectores) << informe.toStdString();
        }
        EXPECT_TRUE(informe.contains(QStringLiteral("/arranque/arranque%1.img").arg(n))) << informe.toStdString();
    }
}

} // namespace

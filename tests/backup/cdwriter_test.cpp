#include "backup/cdwriter.h"
#include "backup/databasesnapshots.h"

#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <libisofs/libisofs.h>
#include <QRegularExpression>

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

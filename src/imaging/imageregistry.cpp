// The registry of image file types and the safe save and append.
#include "imageregistry.h"

#include "dcxcodec.h"
#include "imageerror.h"
#include "metafilecodec.h"
#include "pcxcodec.h"
#include "pngcodec.h"
#include "qtcodec.h"
#include "tiffcodec.h"

#include "common/errorsistema.h"
#include "common/formatofloat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <new>
#include <cerrno>
#include <cstdio>

namespace {

// Turns {"tif", "tiff"} into "*.tif *.tiff", the pattern list a dialog filter entry takes.
QString patterns(const QStringList &extensions)
{
    QStringList out;
    for (const QString &e : extensions)
        out << QStringLiteral("*.") + e;
    return out.join(QLatin1Char(' '));
}

// Runs a codec call, turning an allocation that failed into the user's message.
template <typename Call>
auto withMemoryMessage(const QString &message, Call call)
{
    // Returns whatever call returns; only std::bad_alloc is turned into an ImageError with
    // message, other exceptions pass through unchanged.
    try {
        return call();
    } catch (const std::bad_alloc &) {
        throw ImageError(message);
    }
}

// A temporary file beside target, removed unless commit() renames it over
// the target: the guard that keeps the old file whole until the new one is.
class ReplacementFile {
public:
    // The target is made absolute so the rename and the messages do not depend on the working
    // folder; the work file lives in the same folder, so the rename stays within one file system.
    explicit ReplacementFile(const QString &target)
        : target(QFileInfo(target).absoluteFilePath()),
          // A short fixed pattern: the name never outgrows the folder's limits.
          temp(QFileInfo(this->target).absolutePath() + QStringLiteral("/.nuvralens-XXXXXX"))
    {
        // Cleared so a failure that sets no errno reports 0 rather than a stale value.
        errno = 0;
        // Opening creates the file and reserves its unique name; it is closed at once so the codec
        // can open it by name, and auto-removal deletes it when the guard is destroyed.
        if (!temp.open())
            throw ImageError(cannotWriteBeside(target, errno));
        temp.close();
    }

    // Starts the temporary file as a copy of the target.
    void copyTarget()
    {
        // Used only by append, which needs the existing pages in the work file before the codec
        // adds one.
        QFile source(target);
        QFile copy(temp.fileName());
        errno = 0;
        if (!source.open(QIODevice::ReadOnly))
            throw ImageError(
                QStringLiteral("No se puede abrir el archivo %1: %2").arg(target, textoerrorsistema(errno)));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ImageError(cannotWriteBeside(target, errno));
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            // An empty chunk with no error is the end of the file, which atEnd() then ends the
            // loop on; an empty chunk with an error is a failed read.
            if (chunk.isEmpty() && source.error() != QFile::NoError)
                throw ImageError(
                    QStringLiteral("No se puede leer el archivo %1: %2").arg(target, textoerrorsistema(errno)));
            // A short write, such as on a full disk, counts as a failure.
            if (copy.write(chunk) != chunk.size())
                throw ImageError(cannotWriteBeside(target, errno));
        }
        // Flushed here so a write error surfaces as an exception before commit; the copy is closed
        // when it goes out of scope.
        if (!copy.flush())
            throw ImageError(cannotWriteBeside(target, errno));
    }

    void commit()
    {
        // A new file gets read-write for owner and group and read for others; an existing target's
        // permissions are carried over, so the replacement does not end up with the owner-only
        // permissions QTemporaryFile creates.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ReadOther;
        if (QFileInfo::exists(target))
            permissions = QFile::permissions(target);
        QFile::setPermissions(temp.fileName(), permissions);
        // If the rename fails, the old file is left as it was and the destructor removes the work
        // file.
        if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw ImageError(QStringLiteral("No se puede reemplazar el archivo %1: %2")
                                 .arg(target, textoerrorsistema(errno)));
        // Turned off only after the rename succeeds: any earlier throw leaves auto-removal on, so
        // no half-written work file stays behind.
        temp.setAutoRemove(false);
    }

    // Runs a codec's write on the work file. The codec names the file it
    // was given; the user knows only the target, so its messages name that.
    template <typename Call>
    void write(Call call)
    {
        // The memory message names the target; the catch below leaves it unchanged because it
        // holds no work-file name.
        try {
            withMemoryMessage(QStringLiteral("No hay memoria suficiente para guardar %1").arg(target),
                              [&] { call(temp.fileName()); });
        } catch (const ImageError &e) {
            // Every occurrence of the work file's path in the codec's message becomes the target's
            // path. The error is rethrown as a plain ImageError.
            throw ImageError(e.message().replace(temp.fileName(), target));
        }
    }

private:
    // Names the folder of target, since the failing file is the work file beside it, not the
    // target itself.
    static QString cannotWriteBeside(const QString &target, int systemError)
    {
        return QStringLiteral("No se puede escribir en la carpeta de %1: %2")
            .arg(target, textoerrorsistema(systemError));
    }

    // Absolute path of the file being replaced.
    QString target;
    // The work file the codec writes; its name comes from the fixed pattern given in the
    // constructor.
    QTemporaryFile temp;
};

// Refuses, before anything is written, an image larger than the files of
// type hold: what did not fit would be cut off without a word.
void checkFits(const ImageFileType &type, const Graphic &image, const QString &fileName)
{
    // Checked before any file is created, so a refused image leaves nothing behind.
    const SizeLimit limit = type.codec->largestImage(image);
    if (image.width() <= limit.width && image.height() <= limit.height)
        return;
    const auto number = [](int n) { return formatFloat(QStringLiteral("#,##0"), n); };
    // A side without a limit of its own is not named.
    constexpr int unlimited = std::numeric_limits<int>::max();
    // Names only the bounded side or sides: a limit of 65500 wide with an unlimited height is
    // reported as a width alone.
    const QString largest = limit.height == unlimited
        ? QStringLiteral("%1 puntos de ancho").arg(number(limit.width))
        : limit.width == unlimited ? QStringLiteral("%1 puntos de alto").arg(number(limit.height))
                                   : QStringLiteral("%1 x %2 puntos").arg(number(limit.width), number(limit.height));
    // An empty limit.format falls back to the type's short name.
    throw ImageError(QStringLiteral("No se puede guardar la imagen en %1: mide %2 x %3 puntos y el formato %4 "
                                    "admite como máximo %5")
                         .arg(fileName, number(image.width()), number(image.height()),
                              limit.format.isEmpty() ? type.name : limit.format, largest));
}

} // namespace

const ImageRegistry &ImageRegistry::instance()
{
    // A function-local static: built once, on the first call, with C++11's thread-safe
    // initialisation.
    static const ImageRegistry registry;
    return registry;
}

ImageRegistry::ImageRegistry()
{
    // Qt-backed types are registered only when Qt's image plugins offer that format, so the list
    // of types depends on the installation.
    const QList<QByteArray> qtFormats = QImageReader::supportedImageFormats();
    auto addQt = [&](const QString &name, const QString &description, const QStringList &extensions,
                     const QByteArray &qtFormat, bool writable) {
        if (qtFormats.contains(qtFormat))
            fileTypes.append({name, description, extensions, std::make_shared<QtCodec>(qtFormat, writable)});
    };
    addQt(QStringLiteral("BMP"), QStringLiteral("Bitmap file"), {QStringLiteral("bmp")}, "bmp", true);
    fileTypes.append({QStringLiteral("DCX"), QStringLiteral("Multi-page PCX"), {QStringLiteral("dcx")},
                      std::make_shared<DcxCodec>()});
    // One codec instance serves both EMF and WMF.
    const auto metafiles = std::make_shared<MetafileCodec>();
    fileTypes.append({QStringLiteral("EMF"), QStringLiteral("Enhanced meta file"), {QStringLiteral("emf")}, metafiles});
    addQt(QStringLiteral("GIF"), QStringLiteral("CompuServe GIF"), {QStringLiteral("gif")}, "gif", false);
    addQt(QStringLiteral("ICO"), QStringLiteral("Windows icon"), {QStringLiteral("ico")}, "ico", false);
    addQt(QStringLiteral("JPEG"), QStringLiteral("JPEG"),
          {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")}, "jpeg", true);
    fileTypes.append({QStringLiteral("PCX"), QStringLiteral("Paintbrush"), {QStringLiteral("pcx")},
                      std::make_shared<PcxCodec>()});
    fileTypes.append({QStringLiteral("PNG"), QStringLiteral("Portable network graphics"), {QStringLiteral("png")},
                      std::make_shared<PngCodec>()});
    fileTypes.append({QStringLiteral("TIFF"), QStringLiteral("Tagged image file"),
                      {QStringLiteral("tif"), QStringLiteral("tiff")}, std::make_shared<TiffCodec>()});
    fileTypes.append({QStringLiteral("WMF"), QStringLiteral("Windows meta file"), {QStringLiteral("wmf")}, metafiles});
}

const ImageFileType *ImageRegistry::typeFor(const QString &fileName) const
{
    // The suffix after the last dot, lower-cased: "scan.TIF" gives "tif", "a.tar.gz" gives "gz",
    // and a name with no dot gives nothing.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension.isEmpty())
        return nullptr;
    // Types are searched in registration order and the first match wins.
    for (const ImageFileType &type : fileTypes)
        if (type.extensions.contains(extension))
            return &type;
    return nullptr;
}

bool ImageRegistry::canRead(const QString &fileName) const
{
    const ImageFileType *type = typeFor(fileName);
    return type && type->codec->canRead();
}

QString ImageRegistry::openFilter() const
{
    QStringList all, entries;
    for (const ImageFileType &type : fileTypes) {
        if (!type.codec->canRead())
            continue;
        all << patterns(type.extensions);
        entries << QStringLiteral("%1 (%2)").arg(type.description, patterns(type.extensions));
    }
    // The combined entry goes first, e.g. "Todas las imágenes (*.bmp *.dcx ...)"; entries are
    // separated by ";;" as Qt file dialogs expect.
    entries.prepend(QStringLiteral("Todas las imágenes (%1)").arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

QString ImageRegistry::saveFilter() const
{
    QStringList entries;
    for (const ImageFileType &type : fileTypes)
        if (type.codec->canWrite())
            entries << QStringLiteral("%1 (%2)").arg(type.description, patterns(type.extensions));
    return entries.join(QStringLiteral(";;"));
}

QString ImageRegistry::filterFor(const QString &extension) const
{
    const ImageFileType *type = typeFor(QStringLiteral("x.") + extension);
    return type ? QStringLiteral("%1 (%2)").arg(type->description, patterns(type->extensions)) : QString();
}

const ImageFileType &ImageRegistry::requireType(const QString &fileName) const
{
    const ImageFileType *type = typeFor(fileName);
    if (!type)
        throw ImageError(QStringLiteral("Formato de archivo desconocido: %1").arg(fileName));
    return *type;
}

const ImageCodec &ImageRegistry::readerFor(const QString &fileName) const
{
    // The type is checked first, so an unknown extension is reported even when the file is also
    // missing.
    const ImageFileType &type = requireType(fileName);
    const QFileInfo info(fileName);
    if (!info.exists())
        throw ImageError(QStringLiteral("El archivo %1 no existe").arg(fileName));
    // Only regular files get the empty check, so a directory or device file passes on to the
    // codec.
    if (info.isFile() && info.size() == 0)
        throw ImageError(QStringLiteral("El archivo %1 está vacío").arg(fileName));
    return *type.codec;
}

int ImageRegistry::pageCount(const QString &fileName) const
{
    return readerFor(fileName).pageCount(fileName);
}

Graphic ImageRegistry::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    const ImageCodec &codec = readerFor(fileName);
    return withMemoryMessage(notEnoughMemoryFor(fileName), [&] { return codec.read(fileName, page, progress); });
}

QList<Graphic> ImageRegistry::readAll(const QString &fileName, const ProgressFn &progress) const
{
    const ImageCodec &codec = readerFor(fileName);
    // The page count is taken outside withMemoryMessage, so an allocation failure there is not
    // turned into the memory message.
    const int count = codec.pageCount(fileName);
    return withMemoryMessage(notEnoughMemoryFor(fileName), [&] {
        QList<Graphic> pages;
        bool incomplete = false;
        for (int i = 0; i < count; ++i) {
            try {
                // Each page is read without its own progress; progress is reported once per page
                // instead: 4 pages report 25, 50, 75, 100.
                pages.append(codec.read(fileName, i, {}));
            } catch (const IncompleteImageError &e) {
                // The pages after a cut one may still be whole.
                pages.append(e.pages());
                // Reading continues after a cut page; the error is thrown only once all pages have
                // been tried.
                incomplete = true;
            }
            reportProgress(progress, (i + 1) * 100 / count);
        }
        // Thrown inside the lambda, but it is not std::bad_alloc, so it passes through
        // withMemoryMessage unchanged.
        if (incomplete)
            throw IncompleteImageError(fileName, pages);
        return pages;
    });
}

void ImageRegistry::save(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    const ImageFileType &type = requireType(fileName);
    if (!type.codec->canWrite())
        throw ImageError(QStringLiteral("El formato %1 no se puede escribir").arg(type.name));
    if (image.isEmpty())
        throw ImageError(QStringLiteral("No hay ninguna imagen que guardar"));
    // All checks come before the ReplacementFile exists, so a refused save creates no file.
    checkFits(type, image, fileName);
    ReplacementFile replacement(fileName);
    // The codec writes the work file's name, never fileName, so the target stays whole until
    // commit.
    replacement.write([&](const QString &work) { type.codec->write(work, image, progress); });
    replacement.commit();
}

void ImageRegistry::append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    const ImageFileType &type = requireType(fileName);
    if (!type.codec->canAppend())
        throw ImageError(QStringLiteral("El formato %1 no admite varias páginas").arg(type.name));
    // Checked here because copyTarget needs the file to exist; the copy keeps the original intact
    // if the append fails.
    if (!QFileInfo::exists(fileName))
        throw ImageError(QStringLiteral("El archivo %1 no existe").arg(fileName));
    if (image.isEmpty())
        throw ImageError(QStringLiteral("No hay ninguna imagen que guardar"));
    checkFits(type, image, fileName);
    ReplacementFile replacement(fileName);
    // The existing pages are copied first; the codec then appends to the copy, and commit replaces
    // the target with it.
    replacement.copyTarget();
    replacement.write([&](const QString &work) { type.codec->append(work, image, progress); });
    replacement.commit();
}

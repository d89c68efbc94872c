// The zip component over libzip: directory reading, compression through a
// file source that reports progress, and checked extraction.
#include "ziparchive.h"

#include "lecturavigilada.h"

#include "common/carpetas.h"
#include "common/errorsistema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <QHash>
#include <QSet>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Size of each zip_fread into the extraction buffer.
constexpr int readChunk = 64 * 1024;

// CRC-32 of the zip format (polynomial 0xEDB88320).
quint32 crc32Update(quint32 crc, const char *data, qint64 length)
{
    // The table is built once, on the first call, and shared by every later call.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The value is passed in and out un-inverted, so feeding chunks one after another from 0, as
    // extractOne does, gives the CRC of the whole stream.
    crc = ~crc;
    for (qint64 i = 0; i < length; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The reason of a libzip failure in Spanish: the system's reason when the
// system failed, else what libzip's code means (libzip's own text is English).
QString textoLibzip(zip_error_t *error)
{
    const int zipCode = zip_error_code_zip(error);
    const int systemCode = zip_error_code_system(error);
    // Only a system-type error with a nonzero errno takes this branch. A known libzip code adds a
    // Spanish lead-in before the system's text.
    if (zip_error_system_type(error) == ZIP_ET_SYS && systemCode != 0) {
        QString head;
        switch (zipCode) {
        case ZIP_ER_TMPOPEN: head = QStringLiteral("no se puede crear el archivo temporal"); break;
        case ZIP_ER_RENAME: head = QStringLiteral("no se puede poner el archivo nuevo en su sitio"); break;
        case ZIP_ER_WRITE: head = QStringLiteral("error de escritura"); break;
        case ZIP_ER_READ: head = QStringLiteral("error de lectura"); break;
        case ZIP_ER_CLOSE: head = QStringLiteral("error al cerrar el archivo"); break;
        case ZIP_ER_OPEN: head = QStringLiteral("no se puede abrir"); break;
        case ZIP_ER_REMOVE: head = QStringLiteral("no se puede borrar"); break;
        default: break;
        }
        return head.isEmpty() ? textoerrorsistema(systemCode) : head + QStringLiteral(": ") + textoerrorsistema(systemCode);
    }
    switch (zipCode) {
    case ZIP_ER_MEMORY: return QStringLiteral("no hay memoria suficiente");
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS: return QStringLiteral("el archivo zip está dañado");
    case ZIP_ER_CRC: return QStringLiteral("la suma de comprobación no coincide");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("los datos comprimidos están dañados");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("contraseña incorrecta");
    case ZIP_ER_NOPASSWD: return QStringLiteral("hace falta una contraseña");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("método de cifrado no admitido");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("método de compresión no admitido");
    case ZIP_ER_CANCELLED: return QStringLiteral("proceso cancelado por el usuario");
    case ZIP_ER_EXISTS: return QStringLiteral("el archivo ya existe");
    case ZIP_ER_RDONLY: return QStringLiteral("el archivo zip es de solo lectura");
    case ZIP_ER_EOF: return QStringLiteral("el archivo termina antes de tiempo");
    default: return QStringLiteral("error de la biblioteca zip número %1").arg(zipCode);
    }
}

// Wraps a bare libzip code, as zip_open returns it, in a zip_error_t so that textoLibzip can read
// it, and releases it afterwards.
QString libzipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = textoLibzip(&error);
    zip_error_fini(&error);
    return text;
}

// zip_open codes that have a message of their own. Any other code falls back to the general
// message with libzip's reason in brackets.
QString openErrorText(int code, const QString &fileName)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("%1 no es un archivo zip").arg(fileName);
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("%1 es parte de un archivo zip de varios discos").arg(fileName);
    case ZIP_ER_INCONS:
        return QStringLiteral("El archivo zip %1 está dañado").arg(fileName);
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        return QStringLiteral("No se puede abrir el archivo zip %1").arg(fileName);
    default:
        return QStringLiteral("No se puede abrir el archivo zip %1 (%2)").arg(fileName, libzipText(code));
    }
}

// Folder separators of the zip format are "/"; archives made on Windows may hold "\".
QString normalisedName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

// The components of a stored name without the empty and "." ones: "a/./x"
// and "a//x" name the file "a/x" names.
QStringList nameParts(const QString &name)
{
    QStringList parts = normalisedName(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only "." parts are dropped; ".." stays so that targetRelativePath can refuse it.
    parts.removeAll(QStringLiteral("."));
    return parts;
}

// relative under root, "/" included as a root.
QString underRoot(const QString &root, const QString &relative)
{
    if (relative.isEmpty())
        return root;
    // Example: root "/" and "a" give "/a", and root "/d" gives "/d/a".
    return root.endsWith(QLatin1Char('/')) ? root + relative : root + QLatin1Char('/') + relative;
}

// Whether the canonical path lies in (or is) the canonical root.
bool insideRoot(const QString &canonicalRoot, const QString &canonical)
{
    // An empty canonical path, which is what a path that does not exist gives, counts as outside.
    if (canonicalRoot.isEmpty() || canonical.isEmpty())
        return false;
    // The added "/" keeps "/data2" from counting as inside "/data".
    return canonical == canonicalRoot
           || canonical.startsWith(canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot
                                                                             : canonicalRoot + QLatin1Char('/'));
}

// DOS times have a resolution of two seconds.
bool laterThan(const QDateTime &a, const QDateTime &b)
{
    // One second of slack: 10:00:04 is later than 10:00:02, but 10:00:03 is not.
    return a.toSecsSinceEpoch() > b.toSecsSinceEpoch() + 1;
}

// Builds an 8.3-style component. Spaces and inner dots go, the base keeps 8 characters and the
// extension 3, upper case. Example: "my report.final.docx" gives "MYREPORT.DOC". A name whose only
// dot is at the start, like ".bashrc", is all base and gives "BASHRC".
QString shortName(const QString &component)
{
    QString base = component;
    QString ext;
    const int dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        base = component.left(dot);
        ext = component.mid(dot + 1);
    }
    base.remove(QLatin1Char(' '));
    base.remove(QLatin1Char('.'));
    ext.remove(QLatin1Char(' '));
    QString result = base.left(8).toUpper();
    if (!ext.isEmpty())
        result += QLatin1Char('.') + ext.left(3).toUpper();
    return result;
}

// Zip passwords are bytes, one per character in ISO 8859-1 (as other zip
// programs read them); a character outside it cannot be stored, and turning
// it into "?" would weaken the password without a word.
QByteArray passwordBytes(const QString &password)
{
    for (qsizetype i = 0; i < password.size(); ++i) {
        if (password.at(i).unicode() <= 0xff)
            continue;
        // A character outside the Basic Multilingual Plane is two UTF-16 units, and both go into
        // the message so it shows whole.
        const qsizetype length = password.at(i).isHighSurrogate() && i + 1 < password.size() ? 2 : 1;
        throw ZipError(QStringLiteral("La contraseña tiene el carácter \"%1\", que un archivo zip no admite: "
                                      "use solo letras, cifras y signos de Europa occidental")
                           .arg(password.mid(i, length)));
    }
    return password.toLatin1();
}

mode_t currentUmask()
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back. extract
    // reads it once per run.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A file to compress and the name it takes in the archive.
struct SourceFile {
    QString fullPath;
    QString storedName;
    QString readPath; // the file read: fullPath, or what sourceFor gave in its place
    // Bytes counted for progress; when sourceFor gave a substitute, this is the substitute's size.
    qint64 size = 0;
    QDateTime modified;
    QFile::Permissions permissions;
    bool folder = false; // an empty folder, stored as a folder entry (storedName ends with "/")
};

// Progress and cancel state of one run, shared with the libzip callbacks.
struct RunState {
    // Receiver of the progress signals, set by the ZipArchive constructor.
    ZipArchive *archive = nullptr;
    // Set by cancel() and read by the libzip callbacks and checkCancelled; atomic, so a write
    // during a run is well-defined.
    std::atomic<bool> cancelRequested{false};
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    int lastTotalPercent = -1;
    QString sourceError; // the first file that could not be read

    void start(qint64 total)
    {
        totalBytes = total;
        doneBytes = 0;
        lastTotalPercent = -1;
        sourceError.clear();
    }
    // Emits only when the whole percentage changes, so a run sends at most 101 signals. Example:
    // 250 of 1000 bytes gives 25. A total of 0 reports 100 at once.
    void reportTotal(qint64 bytes)
    {
        doneBytes = bytes;
        const int percent = totalBytes > 0 ? static_cast<int>(qMin<qint64>(100, doneBytes * 100 / totalBytes)) : 100;
        if (percent != lastTotalPercent) {
            lastTotalPercent = percent;
            emit archive->totalPercentDone(percent);
        }
    }
};

} // namespace

// Display name of the stored method code; any code not listed shows as "Unknown".
QString ZipEntry::methodName() const
{
    switch (method) {
    case ZIP_CM_STORE: return QStringLiteral("Stored");
    case ZIP_CM_SHRINK: return QStringLiteral("Shrunk");
    case ZIP_CM_REDUCE_1: return QStringLiteral("Reduce1");
    case ZIP_CM_REDUCE_2: return QStringLiteral("Reduce2");
    case ZIP_CM_REDUCE_3: return QStringLiteral("Reduce3");
    case ZIP_CM_REDUCE_4: return QStringLiteral("Reduce4");
    case ZIP_CM_IMPLODE: return QStringLiteral("Imploded");
    case ZIP_CM_DEFLATE: return QStringLiteral("Deflated");
    case ZIP_CM_DEFLATE64: return QStringLiteral("Deflate64");
    case ZIP_CM_BZIP2: return QStringLiteral("BZip2");
    case ZIP_CM_LZMA: return QStringLiteral("LZMA");
    case ZIP_CM_XZ: return QStringLiteral("XZ");
    case 99: return QStringLiteral("AES");
    default: return QStringLiteral("Unknown");
    }
}

ZipError::ZipError(const QString &message, bool cancelled)
    : NuvraError(message), cancelledRun(cancelled)
{
}

// Whole-name, case-insensitive wildcard match, in which "*" and "*.*" match every name. Example:
// "report.*" matches "report", "report.txt" and "REPORT.TXT".
bool matchesMask(const QString &name, const QString &mask)
{
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    QString pattern = QRegularExpression::wildcardToRegularExpression(
        mask, QRegularExpression::UnanchoredWildcardConversion);
    // Windows masks: "name.*" also matches the name without extension.
    if (mask.endsWith(QLatin1String(".*")))
        pattern = QRegularExpression::wildcardToRegularExpression(
                      mask.left(mask.size() - 2), QRegularExpression::UnanchoredWildcardConversion)
                  + QStringLiteral("(\\..*)?");
    // The unanchored conversion above is anchored here, so the mask has to cover the whole name.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

struct ZipArchive::Private {
    ZipArchive *q;
    QString zipName;
    std::vector<ZipEntry> entries;
    // Selection flags kept in step with entries, one per entry; each directory read resets them to
    // false.
    std::vector<bool> selected;
    QString archiveComment;
    // Entries skipped by the last extraction, cleared at the start of each one.
    std::vector<Problem> problems;
    RunState run;

    void readDirectory();
    std::vector<SourceFile> expandFilesList() const;
    QString storedNameFor(const QString &fullPath) const;
    int extract(const std::vector<int> &indexes);
    bool extractOne(zip_t *za, int index, mode_t umask);
    QString targetRelativePath(const ZipEntry &entry, QString *refusal) const;
    bool namesRelativeRoot(const ZipEntry &entry) const;
    QString destinationRoot() const { return QDir::cleanPath(QDir(q->destDir).absolutePath()); }
    bool prepareFolder(const QString &destRoot, const QString &relativeFolder, QString *inTheWay = nullptr) const;
    void refuseSameTargets(const std::vector<int> &files, const std::vector<int> &folders) const;
    void refuseShortVolumes(const std::vector<int> &files) const;
    void skip(const ZipEntry &entry, Problem::Kind kind, const QString &detail);
    void checkCancelled() const
    {
        if (run.cancelRequested)
            throw ZipError(QStringLiteral("Proceso cancelado por el usuario"), true);
    }
};

// --- directory

void ZipArchive::Private::readDirectory()
{
    // Cleared first, so a missing or unreadable archive leaves an empty listing.
    entries.clear();
    selected.clear();
    archiveComment.clear();
    // A name that does not exist yet is a new archive: an empty listing and no error.
    if (zipName.isEmpty() || !QFileInfo::exists(zipName))
        return;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    if (!za)
        throw ZipError(openErrorText(error, zipName));
    const zip_int64_t n = zip_get_num_entries(za, 0);
    entries.reserve(static_cast<size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // An entry that libzip cannot describe is left out of the listing.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0)
            continue;
        ZipEntry e;
        const QString stored = normalisedName(QString::fromUtf8(st.name));
        e.directory = stored.endsWith(QLatin1Char('/'));
        const QString trimmed = e.directory ? stored.chopped(1) : stored;
        const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
        // Example: "a/b/c/" gives path "a/b/" and fileName "c/", and "x.txt" gives an empty path.
        e.path = slash >= 0 ? trimmed.left(slash + 1) : QString();
        e.fileName = trimmed.mid(slash + 1) + (e.directory ? QStringLiteral("/") : QString());
        e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        e.size = static_cast<qint64>(st.size);
        e.compressedSize = static_cast<qint64>(st.comp_size);
        e.method = st.comp_method;
        e.encrypted = st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Only Unix external attributes are trusted for links; their upper 16 bits hold the file
        // mode.
        if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX)
            e.symlink = S_ISLNK(attributes >> 16);
        entries.push_back(e);
    }
    selected.assign(entries.size(), false);
    int length = 0;
    if (const char *c = zip_get_archive_comment(za, &length, ZIP_FL_ENC_GUESS))
        archiveComment = QString::fromUtf8(c, length);
    // The archive was opened read-only, so discarding it writes nothing.
    zip_discard(za);
}

ZipArchive::ZipArchive(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // Both pointers are needed before any run: Private reaches the settings through q, and
    // RunState emits its signals on archive.
    d->q = this;
    d->run.archive = this;
}

ZipArchive::~ZipArchive() = default;

QString ZipArchive::zipName() const
{
    return d->zipName;
}

// If reading fails, the listing is emptied and the error passed on, so the new name never shows
// the previous archive's entries.
void ZipArchive::setZipName(const QString &fileName)
{
    d->zipName = fileName;
    try {
        d->readDirectory();
    } catch (...) {
        d->entries.clear();
        d->selected.clear();
        throw;
    }
}

void ZipArchive::reread()
{
    d->readDirectory();
}

int ZipArchive::count() const
{
    return static_cast<int>(d->entries.size());
}

const ZipEntry &ZipArchive::entry(int index) const
{
    // An index outside the listing throws std::out_of_range from at().
    return d->entries.at(static_cast<size_t>(index));
}

QString ZipArchive::archiveComment() const
{
    return d->archiveComment;
}

void ZipArchive::setSelected(int index, bool selected)
{
    // An index outside the listing is ignored.
    if (index >= 0 && index < count())
        d->selected[static_cast<size_t>(index)] = selected;
}

void ZipArchive::clearSelection()
{
    d->selected.assign(d->entries.size(), false);
}

int ZipArchive::selectedCount() const
{
    return static_cast<int>(std::count(d->selected.begin(), d->selected.end(), true));
}

const std::vector<ZipArchive::Problem> &ZipArchive::problems() const
{
    return d->problems;
}

void ZipArchive::cancel()
{
    // Only raises the flag; a running zip or extraction notices it at its next read, chunk or
    // file.
    d->run.cancelRequested = true;
}

// --- compression

QString ZipArchive::Private::storedNameFor(const QString &fullPath) const
{
    // Without storePaths only the file name is kept. With storePaths, a file under rootDir is
    // stored relative to it when relativePaths is on; otherwise the absolute path is stored
    // without its leading "/". Example: rootDir "/home/u" and "/home/u/docs/a.txt" give
    // "docs/a.txt", or "home/u/docs/a.txt" without relativePaths.
    const QFileInfo info(fullPath);
    QString name;
    if (!q->storePaths) {
        name = info.fileName();
    } else {
        const QString root = QDir::cleanPath(QDir(q->rootDir).absolutePath());
        const QString file = QDir::cleanPath(info.absoluteFilePath());
        if (q->relativePaths && !q->rootDir.isEmpty()
            && file.startsWith(root + QLatin1Char('/')))
            name = file.mid(root.size() + 1);
        else
            name = file.mid(file.startsWith(QLatin1Char('/')) ? 1 : 0);
    }
    // The 8.3 form is applied to each folder and file component separately.
    if (q->store83) {
        QStringList parts = name.split(QLatin1Char('/'));
        for (QString &p : parts)
            p = shortName(p);
        name = parts.join(QLatin1Char('/'));
    }
    return name;
}

std::vector<SourceFile> ZipArchive::Private::expandFilesList() const
{
    // Turns each pattern of filesList into files. A relative pattern is taken under rootDir, or
    // the current folder when rootDir is empty. A folder, or a pattern ending in "/", means every
    // file in it; otherwise the last component is a mask. A pattern whose folder does not exist is
    // skipped without a word. seen keeps a file matched twice from being taken twice, and the
    // archive itself is never taken.
    std::vector<SourceFile> files;
    QSet<QString> seen;
    QHash<QString, QString> storedNames; // stored name -> file
    const QString archive = QFileInfo(zipName).absoluteFilePath();
    const QString base = q->rootDir.isEmpty() ? QDir::currentPath() : q->rootDir;
    for (const QString &pattern : q->filesList) {
        QString s = normalisedName(pattern.trimmed());
        if (s.isEmpty())
            continue;
        if (QDir::isRelativePath(s))
            s = base + QLatin1Char('/') + s;
        QString folder;
        QString mask;
        // A pattern with wildcards is never tested as a folder, even if a folder of that literal
        // name exists.
        const bool wildcard = s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
        if (s.endsWith(QLatin1Char('/')) || (!wildcard && QFileInfo(s).isDir())) {
            folder = s;
            mask = QStringLiteral("*");
        } else {
            const int slash = s.lastIndexOf(QLatin1Char('/'));
            folder = s.left(slash + 1);
            mask = s.mid(slash + 1);
        }
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        q->recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        QStringList found;
        while (it.hasNext()) {
            const QString path = it.next();
            if (matchesMask(it.fileName(), mask))
                found << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
        // A whole folder with its sub-folders keeps the empty ones too. A
        // link to a folder is not followed (it may lead anywhere, or in a
        // circle): it is left out and named.
        QStringList emptyFolders;
        // Empty folders are looked for only when a whole folder is taken with its sub-folders.
        if (q->recurse && (mask == QLatin1String("*") || mask == QLatin1String("*.*"))) {
            QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                 QDirIterator::Subdirectories);
            while (folders.hasNext()) {
                const QString path = QDir::cleanPath(QFileInfo(folders.next()).absoluteFilePath());
                const QFileInfo info(path);
                if (info.isSymLink()) {
                    // A broken link is named with the files, as what it is.
                    if (info.isDir() && !seen.contains(path)) {
                        seen.insert(path);
                        emit q->fileSkipped(path, QStringLiteral("es un enlace a una carpeta y no se copia"));
                    }
                } else if (q->storePaths
                           && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                    emptyFolders << path;
                }
            }
        }
        found += emptyFolders;
        // Sorting fixes the order of the files whatever order the folders were read in, so a name
        // clash always names the same two paths.
        found.sort();
        for (const QString &path : found) {
            if (path == archive || seen.contains(path))
                continue;
            seen.insert(path);
            const QFileInfo info(path);
            // A link that leads nowhere has nothing to copy: it is named once,
            // as what it is, and left out.
            if (info.isSymLink() && !info.exists()) {
                emit q->fileSkipped(path, QStringLiteral("es un enlace roto (no lleva a ningún archivo) y no se copia"));
                continue;
            }
            if (info.isDir()) {
                const QString stored = storedNameFor(path) + QLatin1Char('/');
                // A second folder under one stored name is dropped quietly, while a second file
                // under one name below stops the run.
                if (storedNames.contains(stored))
                    continue;
                storedNames.insert(stored, path);
                files.push_back({path, stored, path, 0, info.lastModified(), info.permissions(), true});
                continue;
            }
            const QString stored = storedNameFor(path);
            // Two files under one name would leave only the last in the archive.
            if (storedNames.contains(stored))
                throw ZipError(QStringLiteral("Dos archivos tendrían el mismo nombre %1 en el archivo zip: %2 y %3")
                                   .arg(stored, storedNames.value(stored), path));
            storedNames.insert(stored, path);
            files.push_back({path, stored, path, info.size(), info.lastModified(), info.permissions()});
        }
    }
    return files;
}

namespace {

// A libzip source that reads one file on demand and reports its progress.
struct FileSource {
    RunState *owner;
    ZipArchive *archive;
    SourceFile file;
    QFile device;
    // Bytes of this file read so far, reset on each open.
    qint64 read = 0;
    // Run total at the time this file was opened, so the run's progress is this value plus read.
    qint64 startBytes = 0;
    int lastPercent = -1;
    zip_error_t error;
    struct stat opened {}; // the file as it was opened
};

// The first failure of a file read fails the run with its text.
zip_int64_t sourceFailure(FileSource *s, const QString &text, int zipError, int systemError)
{
    // Only the first text is kept, so zip() reports the file that failed first. The libzip error
    // is set every time, and -1 is returned for the callback to pass on.
    if (s->owner->sourceError.isEmpty())
        s->owner->sourceError = text;
    zip_error_set(&s->error, zipError, systemError);
    return -1;
}

zip_int64_t fileSourceCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    // libzip calls this for each command while zip_close writes the archive. From
    // zip_source_function on, the state belongs to libzip, and it is deleted here on
    // ZIP_SOURCE_FREE.
    auto *s = static_cast<FileSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        // The entry is the file of one moment, read whole: the file as it is
        // opened is compared with the file once its last byte is read.
        const QString &file = s->file.fullPath;
        s->device.setFileName(s->file.readPath);
        if (!s->device.open(QIODevice::ReadOnly)) {
            // errno is saved before stat can overwrite it.
            const int error = errno;
            struct stat st {};
            // A file that has vanished since the list was made gets its own message.
            if (::stat(QFile::encodeName(s->file.readPath).constData(), &st) != 0 && errno == ENOENT)
                return sourceFailure(s, lecturavigilada::desaparecido(file), ZIP_ER_OPEN, ENOENT);
            const int reason = S_ISDIR(st.st_mode) ? EISDIR : error;
            return sourceFailure(s, lecturavigilada::ilegible(file, reason), ZIP_ER_OPEN, reason);
        }
        // fstat on the open handle records the file that was really opened. Only a regular file is
        // accepted: a folder fails with EISDIR and anything else with EINVAL.
        const bool known = ::fstat(s->device.handle(), &s->opened) == 0;
        if (!known || !S_ISREG(s->opened.st_mode)) {
            const int reason = !known ? errno : S_ISDIR(s->opened.st_mode) ? EISDIR : EINVAL;
            s->device.close();
            return sourceFailure(s, lecturavigilada::ilegible(file, reason), ZIP_ER_OPEN, reason);
        }
        s->read = 0;
        s->lastPercent = -1;
        s->startBytes = s->owner->doneBytes;
        emit s->archive->startZipInfo(s->file.fullPath);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // Cancellation is checked before every read, so it stops the run within one buffer.
        if (s->owner->cancelRequested) {
            zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        const qint64 n = s->device.read(static_cast<char *>(data), static_cast<qint64>(length));
        if (n < 0) {
            const int error = errno;
            return sourceFailure(s, lecturavigilada::ilegible(s->file.fullPath, error), ZIP_ER_READ, error);
        }
        // A zero read for a nonzero request is the end of the file. The file is then compared with
        // its state at opening, and any difference lecturavigilada::comparar reports fails the run
        // with ZIP_ER_CHANGED.
        if (n == 0 && length > 0) {
            struct stat now {};
            if (::fstat(s->device.handle(), &now) != 0)
                return sourceFailure(s, lecturavigilada::ilegible(s->file.fullPath, errno), ZIP_ER_READ, errno);
            const QString changed = lecturavigilada::comparar(s->file.fullPath, s->opened, now, s->read);
            if (!changed.isEmpty())
                return sourceFailure(s, changed, ZIP_ER_CHANGED, 0);
            return 0;
        }
        s->read += n;
        // Percent of this file, with a size of 0 taken as done. Example: 30 of 120 bytes gives 25.
        const int percent = s->file.size > 0 ? static_cast<int>(qMin<qint64>(100, s->read * 100 / s->file.size))
                                             : 100;
        if (percent != s->lastPercent) {
            s->lastPercent = percent;
            emit s->archive->filePercentDone(percent);
        }
        s->owner->reportTotal(s->startBytes + s->read);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->device.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        // The size is taken from the file actually read, and the time from the file as it was
        // listed.
        st->size = static_cast<zip_uint64_t>(QFileInfo(s->file.readPath).size());
        st->mtime = static_cast<time_t>(s->file.modified.toSecsSinceEpoch());
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        // The last command libzip sends; s is gone after it.
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Announces the commands handled here; any other command reaches the default branch and
        // fails.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

int cancelCallback(zip_t *, void *state)
{
    // A nonzero return asks libzip to stop writing.
    return static_cast<RunState *>(state)->cancelRequested ? 1 : 0;
}

// Puts the mode in the upper 16 bits, regular-file type included. Example: owner read-write and
// group and others read give 0100644 shifted left 16. A file the owner cannot write also gets the
// DOS read-only bit.
zip_uint32_t unixAttributes(const QFile::Permissions &p)
{
    mode_t mode = S_IFREG;
    if (p & QFile::ReadOwner) mode |= S_IRUSR;
    if (p & QFile::WriteOwner) mode |= S_IWUSR;
    if (p & QFile::ExeOwner) mode |= S_IXUSR;
    if (p & QFile::ReadGroup) mode |= S_IRGRP;
    if (p & QFile::WriteGroup) mode |= S_IWGRP;
    if (p & QFile::ExeGroup) mode |= S_IXGRP;
    if (p & QFile::ReadOther) mode |= S_IROTH;
    if (p & QFile::WriteOther) mode |= S_IWOTH;
    if (p & QFile::ExeOther) mode |= S_IXOTH;
    zip_uint32_t attributes = static_cast<zip_uint32_t>(mode) << 16;
    if (!(p & QFile::WriteOwner))
        attributes |= 0x01; // DOS read-only
    return attributes;
}

} // namespace

int ZipArchive::zip(bool startAnew)
{
    // The settings and the file list are checked before the archive is opened, so a bad password
    // or a name clash leaves the archive untouched. Nothing is written until zip_close reads every
    // source. With nothing to add, 0 is returned and the open archive is discarded.
    d->run.cancelRequested = false;
    if (d->zipName.isEmpty())
        throw ZipError(QStringLiteral("No se ha indicado el nombre del archivo zip"));
    // Any multiMode other than None is refused here.
    if (multiMode != MultiMode::None)
        throw ZipError(QStringLiteral("Este medio no admite archivos zip de varios discos"));
    // Checked first, so a password zip cannot store fails before any file is read.
    const QByteArray passwordData = passwordBytes(password);
    const std::vector<SourceFile> files = d->expandFilesList();

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(d->zipName).constData(), ZIP_CREATE | (startAnew ? ZIP_TRUNCATE : 0),
                         &error);
    if (!za)
        throw ZipError(openErrorText(error, d->zipName));

    // Discards the archive on every early exit; it is cleared only after zip_close succeeds, since
    // a successful zip_close frees za itself.
    struct Guard {
        zip_t *za;
        ~Guard() { if (za) zip_discard(za); }
    } guard{za};

    // What to take is decided on the files as they are; only the files taken
    // are then asked for what to read in their place (a database snapshot is
    // made only for a database that goes into the archive).
    std::vector<SourceFile> taken;
    std::vector<const SourceFile *> folders;
    for (const SourceFile &f : files) {
        const zip_int64_t existing = zip_name_locate(za, f.storedName.toUtf8().constData(), 0);
        if (f.folder) {
            // A folder entry is added only when absent, and never when freshening.
            if (existing < 0 && action != Action::Freshen)
                folders.push_back(&f);
            continue;
        }
        // For any action but Replace, an existing entry is kept unless the file is later than it
        // by more than laterThan's one-second slack.
        if (existing >= 0 && action != Action::Replace) {
            zip_stat_t st;
            if (zip_stat_index(za, static_cast<zip_uint64_t>(existing), 0, &st) == 0
                && !laterThan(f.modified, QDateTime::fromSecsSinceEpoch(st.mtime)))
                continue;
        }
        // Freshen only updates entries already in the archive and never adds new ones.
        if (existing < 0 && action == Action::Freshen)
            continue;
        SourceFile t = f;
        // An empty substitute leaves the file out. The size is re-read because the substitute may
        // differ from the original.
        if (sourceFor) {
            t.readPath = sourceFor(f.fullPath);
            if (t.readPath.isEmpty())
                continue;
            t.size = QFileInfo(t.readPath).size();
        }
        taken.push_back(t);
    }
    // The pointers are taken only once taken is complete, since a later push_back could move its
    // elements and invalidate them.
    std::vector<const SourceFile *> chosen;
    for (const SourceFile &f : taken)
        chosen.push_back(&f);
    if (chosen.empty() && folders.empty())
        return 0;

    qint64 totalBytes = 0;
    for (const SourceFile *f : chosen)
        totalBytes += f->size;
    d->run.start(totalBytes);
    emit startZip(static_cast<int>(chosen.size()), totalBytes);

    const zip_uint16_t encryptionMethod =
        encryption == Encryption::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    for (const SourceFile *f : chosen) {
        // Owned here until zip_source_function succeeds, and by libzip after that.
        auto *state = new FileSource{&d->run, this, *f, {}, 0, 0, -1, {}};
        zip_error_init(&state->error);
        zip_source_t *source = zip_source_function(za, fileSourceCallback, state);
        if (!source) {
            zip_error_fini(&state->error);
            delete state;
            throw ZipError(QStringLiteral("No se puede añadir %1 al archivo zip").arg(f->fullPath));
        }
        const zip_int64_t index = zip_file_add(za, f->storedName.toUtf8().constData(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add failed, so the source still belongs to this code and is freed here.
            zip_source_free(source);
            throw ZipError(QStringLiteral("No se puede añadir %1 al archivo zip: %2")
                               .arg(f->fullPath, textoLibzip(zip_get_error(za))));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // packLevel is clamped to 0..9. Level 0 stores the file, and 1 to 9 deflate it at that
        // level; 12 becomes 9.
        const int level = qBound(0, packLevel, 9);
        zip_set_file_compression(za, i, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level));
        zip_file_set_mtime(za, i, static_cast<time_t>(f->modified.toSecsSinceEpoch()), 0);
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, unixAttributes(f->permissions));
        if (!password.isEmpty()
            && zip_file_set_encryption(za, i, encryptionMethod, passwordData.constData()) != 0)
            throw ZipError(QStringLiteral("No se puede cifrar el archivo zip: %1")
                               .arg(textoLibzip(zip_get_error(za))));
    }
    for (const SourceFile *f : folders) {
        const zip_int64_t index = zip_dir_add(za, f->storedName.chopped(1).toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw ZipError(QStringLiteral("No se puede añadir %1 al archivo zip: %2")
                               .arg(f->fullPath, textoLibzip(zip_get_error(za))));
        const auto i = static_cast<zip_uint64_t>(index);
        zip_file_set_mtime(za, i, static_cast<time_t>(f->modified.toSecsSinceEpoch()), 0);
        // The file-type bits are replaced by the folder type, and 0x10 is the DOS folder
        // attribute.
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX,
                                         (unixAttributes(f->permissions) & ~(zip_uint32_t(S_IFMT) << 16))
                                             | (zip_uint32_t(S_IFDIR) << 16) | 0x10);
    }
    if (!comment.isEmpty()) {
        const QByteArray c = comment.toUtf8();
        // The zip comment length field holds 16 bits, so the comment is cut to 65535 bytes.
        zip_set_archive_comment(za, c.constData(), static_cast<zip_uint16_t>(qMin(c.size(), 65535)));
    }
    // Registered last; libzip calls it while zip_close writes.
    zip_register_cancel_callback_with_state(za, cancelCallback, nullptr, &d->run);

    if (zip_close(za) != 0) {
        const zip_error_t *e = zip_get_error(za);
        // Cancellation is reported first, then a source's own text, and only then libzip's reason.
        const bool cancelled = d->run.cancelRequested || zip_error_code_zip(e) == ZIP_ER_CANCELLED;
        const QString detail = textoLibzip(const_cast<zip_error_t *>(e));
        if (cancelled)
            throw ZipError(QStringLiteral("Proceso cancelado por el usuario"), true);
        if (!d->run.sourceError.isEmpty())
            throw ZipError(d->run.sourceError);
        throw ZipError(QStringLiteral("Error al escribir el archivo zip %1: %2").arg(d->zipName, detail));
    }
    guard.za = nullptr;
    d->run.reportTotal(totalBytes);

    // Only after a successful close, and always the listed file (fullPath), never a substitute
    // given by sourceFor.
    if (disposeFiles)
        for (const SourceFile *f : chosen)
            QFile::remove(f->fullPath);
    // Re-read so the listing shows the archive as written.
    d->readDirectory();
    return static_cast<int>(chosen.size());
}

// --- extraction

void ZipArchive::Private::skip(const ZipEntry &entry, Problem::Kind kind, const QString &detail)
{
    // Records the problem with its detail. The emitted reason is fixed text for Outside and
    // Damaged, and the detail itself for WriteFailed.
    problems.push_back({entry.storedName(), kind, detail});
    QString reason;
    switch (kind) {
    case Problem::Outside:
        reason = QStringLiteral("no se extrae fuera de la carpeta de destino");
        break;
    case Problem::Damaged:
        reason = QStringLiteral("contraseña incorrecta o archivo dañado");
        break;
    case Problem::WriteFailed:
        reason = detail;
        break;
    }
    emit q->entrySkipped(entry.storedName(), reason);
}

// The path an entry takes under the destination, or empty with a refusal.
// Empty and "." components are dropped first, so that two names of one file
// give one path.
QString ZipArchive::Private::targetRelativePath(const ZipEntry &entry, QString *refusal) const
{
    const QString stored = entry.storedName();
    QStringList parts = nameParts(stored);
    // A leading "/" or a drive letter such as "C:" makes the name absolute.
    const bool absolute = stored.startsWith(QLatin1Char('/'))
                          || (stored.size() >= 2 && stored.at(1) == QLatin1Char(':'));
    if (absolute || parts.contains(QStringLiteral("..")) || parts.isEmpty()) {
        *refusal = QStringLiteral("ruta no permitida");
        return {};
    }
    // Without recreateDirs only the last component is used: "docs/a.txt" gives "a.txt".
    if (!q->recreateDirs)
        return parts.last();
    const QStringList root = nameParts(q->rootDir);
    // rootDir is taken off, case-insensitively, only from names lying strictly below it. Example:
    // rootDir "/home/u" and "home/u/docs/a.txt" give "docs/a.txt"; "home/u" itself keeps all its
    // parts.
    if (!root.isEmpty() && parts.size() > root.size()) {
        bool under = true;
        for (qsizetype i = 0; i < root.size() && under; ++i)
            under = parts.at(i).compare(root.at(i), Qt::CaseInsensitive) == 0;
        if (under)
            parts.remove(0, root.size());
    }
    return parts.join(QLatin1Char('/'));
}

// Whether a folder entry, with the folders recreated, is the relative root
// itself or a folder on the way to it: taken off the stored paths, it names
// the destination, and no folder of its own is made for it.
bool ZipArchive::Private::namesRelativeRoot(const ZipEntry &entry) const
{
    if (!entry.directory || !q->recreateDirs)
        return false;
    const QStringList root = nameParts(q->rootDir);
    const QStringList parts = nameParts(entry.storedName());
    // Example: with rootDir "/home/u", the folder entries "home/" and "home/u/" name the root, but
    // "home/u/docs/" does not.
    if (root.isEmpty() || parts.isEmpty() || parts.size() > root.size())
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts.at(i).compare(root.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// Creates the folders of relativeFolder under destRoot one by one, refusing
// any that is (or leads through) a link out of destRoot. A file where a
// folder has to go is named in inTheWay.
bool ZipArchive::Private::prepareFolder(const QString &destRoot, const QString &relativeFolder, QString *inTheWay) const
{
    QString current = destRoot;
    // Each existing step is compared by its canonical path, so a link on the way is judged by
    // where it really leads.
    const QString canonicalRoot = QFileInfo(destRoot).canonicalFilePath();
    for (const QString &folderName : relativeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current = underRoot(current, folderName);
        const QFileInfo info(current);
        // A broken link has no canonical path, so it counts as outside and is refused.
        if (info.isSymLink() || info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!insideRoot(canonicalRoot, canonical))
                return false;
            if (!info.isDir()) {
                if (inTheWay)
                    *inTheWay = current;
                return false;
            }
        } else if (!QDir().mkdir(current)) {
            return false;
        }
    }
    return true;
}

namespace {

// Whether a link with the text target, made in the folder linkFolder, leads
// to a place inside root, following on disk the links already there (those
// extracted earlier included). Only leading ".." steps are accepted: they
// climb from the folder's real place, which no later entry can change.
bool linkStaysInside(const QString &root, const QString &linkFolder, const QString &target)
{
    // Empty and absolute targets, and targets with "\", are refused outright.
    if (target.isEmpty() || QDir::isAbsolutePath(target) || target.contains(QLatin1Char('\\')))
        return false;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString position = QFileInfo(linkFolder).canonicalFilePath();
    auto inside = [&](const QString &p) { return insideRoot(canonicalRoot, p); };
    if (canonicalRoot.isEmpty() || position.isEmpty() || !inside(position))
        return false;
    bool descending = false;
    for (const QString &step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            // A ".." after a normal step, or one that would climb above the root, is refused.
            if (descending || position == canonicalRoot)
                return false;
            // Drops the last component: "/d/a/b" becomes "/d/a". qMax keeps "/" when the top is
            // reached.
            position = position.left(qMax(1, position.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        descending = true;
        position = underRoot(position, step);
        const QFileInfo info(position);
        if (info.isSymLink()) {
            // A link met on the way counts where it really leads.
            position = info.canonicalFilePath();
            if (position.isEmpty() || !inside(position))
                return false;
        }
    }
    // A final position that does not exist yet is judged as written, under the canonical folders
    // it was built from.
    return inside(position);
}

} // namespace

bool ZipArchive::Private::extractOne(zip_t *za, int index, mode_t umask)
{
    // Returns true only when the entry is on disk. A declined overwrite returns false without a
    // problem being recorded; every other refusal goes through skip. Cancellation and an invalid
    // password throw. A regular file is written to a temporary in the target's folder and renamed
    // over the target only after all checks pass, so a failure leaves any existing file as it was.
    const ZipEntry &e = entries.at(static_cast<size_t>(index));
    QString refusal;
    const QString relative = targetRelativePath(e, &refusal);
    if (relative.isEmpty()) {
        skip(e, Problem::Outside, refusal);
        return false;
    }
    const QString destRoot = destinationRoot();
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? relative.left(slash) : QString();
    const QString name = relative.mid(slash + 1);
    QString inTheWay;
    if (!prepareFolder(destRoot, folder, &inTheWay)) {
        if (!inTheWay.isEmpty())
            skip(e, Problem::WriteFailed, QStringLiteral("ya existe un archivo %1 donde va una carpeta").arg(inTheWay));
        else
            skip(e, Problem::Outside, QStringLiteral("carpeta fuera del destino"));
        return false;
    }
    const QString parent = underRoot(destRoot, folder);
    const QString target = underRoot(parent, name);

    const QFileInfo existing(target);
    // A broken link at the target counts as existing, so it is subject to the overwrite rule too.
    if (existing.exists() || existing.isSymLink()) {
        // A real folder is never replaced; a link to a folder falls through to the overwrite rule.
        if (existing.isDir() && !existing.isSymLink()) {
            skip(e, Problem::WriteFailed, QStringLiteral("ya existe una carpeta con ese nombre"));
            return false;
        }
        bool replace = true;
        switch (q->overwriteMode) {
        case Overwrite::Always: replace = true; break;
        case Overwrite::Never: replace = false; break;
        case Overwrite::IfNewer: replace = laterThan(e.modified, existing.lastModified()); break;
        case Overwrite::IfOlder: replace = laterThan(existing.lastModified(), e.modified); break;
        // Ask without a callback does not replace.
        case Overwrite::Ask: replace = q->askOverwrite && q->askOverwrite(target, e); break;
        }
        if (!replace)
            return false;
    }

    emit q->startUnzipInfo(target, e.methodName());
    const QByteArray pw = e.encrypted ? passwordBytes(q->password) : QByteArray();
    zip_file_t *zf = zip_fopen_index_encrypted(za, static_cast<zip_uint64_t>(index), 0,
                                                e.encrypted ? pw.constData() : nullptr);
    if (!zf) {
        skip(e, Problem::Damaged, textoLibzip(zip_get_error(za)));
        return false;
    }
    struct FileGuard {
        zip_file_t *zf;
        ~FileGuard() { zip_fclose(zf); }
    } fileGuard{zf};

    zip_stat_t st;
    // st gives the declared size and CRC that the data is checked against.
    zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st);

    QByteArray buffer(readChunk, Qt::Uninitialized);
    quint32 crc = 0;
    qint64 total = 0;
    int lastPercent = -1;

    // A link entry's data is the link's target text, read whole before anything is made.
    if (e.symlink) {
        QByteArray linkTarget;
        zip_int64_t n;
        while ((n = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(buffer.size()))) > 0) {
            linkTarget += buffer.left(static_cast<int>(n));
            crc = crc32Update(crc, buffer.constData(), n);
        }
        // An encrypted entry that declares a CRC of 0 is accepted without a CRC match.
        if (n < 0 || (crc != st.crc && !(e.encrypted && st.crc == 0))) {
            skip(e, Problem::Damaged, QString());
            return false;
        }
        const QString to = QFile::decodeName(linkTarget);
        if (!linkStaysInside(destRoot, parent, to)) {
            skip(e, Problem::Outside, QStringLiteral("enlace fuera del destino"));
            return false;
        }
        // The old target is removed first, since QFile::link does not replace an existing file.
        QFile::remove(target);
        if (!QFile::link(to, target)) {
            skip(e, Problem::WriteFailed, QStringLiteral("no se puede crear el enlace"));
            return false;
        }
        return true;
    }

    // A short fixed pattern: the temporary name never outgrows the folder's limits.
    QTemporaryFile temp(parent + QStringLiteral("/.copias-XXXXXX"));
    if (!temp.open()) {
        skip(e, Problem::WriteFailed,
             QStringLiteral("No se puede escribir en %1: %2").arg(parent, textoerrorsistema(errno)));
        return false;
    }
    for (;;) {
        checkCancelled();
        const zip_int64_t n = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0) {
            skip(e, Problem::Damaged, textoLibzip(zip_file_get_error(zf)));
            return false;
        }
        if (n == 0)
            break;
        // An entry never writes more than its directory declares: a forged
        // size cannot fill the disk behind the free-space check.
        if (total + n > static_cast<qint64>(st.size)) {
            skip(e, Problem::Damaged, QStringLiteral("ocupa más de lo que declara el archivo zip"));
            return false;
        }
        crc = crc32Update(crc, buffer.constData(), n);
        if (temp.write(buffer.constData(), n) != n) {
            skip(e, Problem::WriteFailed, QStringLiteral("No se puede escribir %1: %2").arg(target, textoerrorsistema(errno)));
            return false;
        }
        total += n;
        const int percent = e.size > 0 ? static_cast<int>(qMin<qint64>(100, total * 100 / e.size)) : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            emit q->filePercentDone(percent);
        }
        // The run total grows by each chunk, giving a running figure within the file; extract then
        // sets it to the exact figure.
        run.reportTotal(run.doneBytes + n);
    }
    // WinZip AES entries may store no checksum: their own authentication code,
    // checked by libzip at the end of the data, stands for it.
    const bool aes = st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
                     || st.encryption_method == ZIP_EM_AES_256;
    // The data must also reach the declared size; a shorter stream counts as damage.
    if ((crc != st.crc && !(aes && st.crc == 0)) || total != static_cast<qint64>(st.size)) {
        skip(e, Problem::Damaged, QString());
        return false;
    }
    if (!temp.flush()) {
        skip(e, Problem::WriteFailed, QStringLiteral("No se puede escribir %1: %2").arg(target, textoerrorsistema(errno)));
        return false;
    }

    // Without retainAttributes the file gets the usual new-file mode: 0666 less the umask, so
    // umask 022 gives 0644.
    mode_t mode = 0666 & ~umask;
    if (q->retainAttributes) {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(index), 0, &opsys, &attributes);
        // A stored Unix mode is used as it is, without the umask. Otherwise the DOS read-only bit
        // clears the write bits, turning 0644 into 0444.
        if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
            mode = (attributes >> 16) & 0777;
        else if (attributes & 0x01)
            mode &= ~static_cast<mode_t>(0222);
    }
    QFile::Permissions permissions;
    // Owner and User are both set, since the file being written here belongs to this process's
    // user.
    if (mode & S_IRUSR) permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR) permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IXUSR) permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & S_IRGRP) permissions |= QFile::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFile::WriteGroup;
    if (mode & S_IXGRP) permissions |= QFile::ExeGroup;
    if (mode & S_IROTH) permissions |= QFile::ReadOther;
    if (mode & S_IWOTH) permissions |= QFile::WriteOther;
    if (mode & S_IXOTH) permissions |= QFile::ExeOther;
    // Time and permissions are set while the temporary is still open, before it takes the target's
    // name.
    temp.setFileTime(e.modified, QFileDevice::FileModificationTime);
    temp.setPermissions(permissions);
    temp.close();
    // rename replaces the target in one step. Auto-removal is turned off only after it succeeds,
    // so a failed rename leaves no temporary behind.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        skip(e, Problem::WriteFailed, QStringLiteral("No se puede escribir %1: %2")
                                          .arg(target, textoerrorsistema(errno)));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

namespace {

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal, in Spanish number format: 1572864 bytes gives "1,5 MB".
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(static_cast<double>(bytes) / 1048576.0, 'f', 1)
           + QStringLiteral(" MB");
}

} // namespace

// Entries that would land on one file, or a file and a folder of one name
// (a folder above a file, or a folder entry of its own): the later would
// silently replace the earlier, or could not be written, so the extraction is
// refused before anything is written.
void ZipArchive::Private::refuseSameTargets(const std::vector<int> &files, const std::vector<int> &folders) const
{
    QMap<QString, QStringList> targets;
    QSet<QString> links; // a link may stand for a folder: entries may go through it
    for (int i : files) {
        const ZipEntry &e = entries.at(static_cast<size_t>(i));
        QString refusal;
        const QString relative = targetRelativePath(e, &refusal);
        if (relative.isEmpty())
            continue;
        targets[relative] << e.storedName();
        if (e.symlink)
            links.insert(relative);
    }
    QStringList clashes;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        if (it.value().size() > 1)
            clashes << QStringLiteral("  %1: %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    // Every folder the entries need, each with the entry that needs it: the
    // folders above a file or a folder entry, and a folder entry's own.
    std::vector<std::pair<QString, QString>> needed;
    // For "a/b/c.txt" this adds "a" and "a/b", each paired with the entry that needs it.
    const auto foldersAbove = [&needed](const QString &relative, const QString &stored) {
        for (qsizetype slash = relative.indexOf(QLatin1Char('/')); slash > 0;
             slash = relative.indexOf(QLatin1Char('/'), slash + 1))
            needed.emplace_back(relative.left(slash), stored);
    };
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        foldersAbove(it.key(), it.value().first());
    for (int i : folders) {
        const ZipEntry &e = entries.at(static_cast<size_t>(i));
        QString refusal;
        const QString relative = targetRelativePath(e, &refusal);
        if (relative.isEmpty())
            continue;
        foldersAbove(relative, e.storedName());
        needed.emplace_back(relative, e.storedName());
    }
    QStringList fileAndFolder;
    for (const auto &[folder, stored] : needed) {
        const auto file = targets.constFind(folder);
        // A file that is a link is allowed where a folder is needed, since the link may lead to a
        // folder.
        if (file != targets.cend() && !links.contains(file.key()))
            fileAndFolder << QStringLiteral("  %1: %2, %3").arg(file.key(), file.value().first(), stored);
    }
    // One pair can be met through several entries below it, and is listed once.
    fileAndFolder.removeDuplicates();
    if (clashes.isEmpty() && fileAndFolder.isEmpty())
        return;
    QStringList text;
    if (!clashes.isEmpty())
        text << QStringLiteral("Varios archivos de la copia se restaurarían sobre el mismo archivo y se perdería "
                               "alguno. No se ha restaurado nada.\n")
                    + clashes.join(QLatin1Char('\n'));
    if (!fileAndFolder.isEmpty())
        text << QStringLiteral("La copia tiene un archivo y una carpeta con el mismo nombre y no caben los dos. "
                               "No se ha restaurado nada.\n")
                    + fileAndFolder.join(QLatin1Char('\n'));
    QString message = text.join(QStringLiteral("\n\n"));
    if (!q->recreateDirs)
        message += QStringLiteral("\nRestaure con \"Recrear directorio original\" marcado.");
    throw ZipError(message);
}

namespace {

// The folder itself or, when it does not exist yet, the nearest one above it
// that does: the volume a new folder is made on.
QString existingFolder(QString folder)
{
    // Climbs until a folder exists or the path stops changing. Example: "/mnt/x/new/deep" gives
    // "/mnt/x" when only that exists.
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}

} // namespace

// The declared sizes against the room of every volume the entries land on
// (a folder of the destination may be another file system), before anything
// is written.
void ZipArchive::Private::refuseShortVolumes(const std::vector<int> &files) const
{
    struct Volume {
        QString folder;  // first folder of the volume met, the destination for its own
        qint64 bytes = 0;
    };
    std::vector<Volume> volumes;
    QHash<dev_t, size_t> byDevice;
    QHash<QString, dev_t> deviceOf;
    // Groups folders by the device of their nearest existing folder and caches the device per
    // folder. A folder whose stat fails gets device 0, sharing one volume with any other such
    // folder.
    const auto volumeOf = [&](const QString &folder) -> Volume & {
        auto known = deviceOf.constFind(folder);
        dev_t device = 0;
        if (known != deviceOf.cend()) {
            device = known.value();
        } else {
            struct stat st {};
            const QString existing = existingFolder(folder);
            if (::stat(QFile::encodeName(existing).constData(), &st) == 0)
                device = st.st_dev;
            deviceOf.insert(folder, device);
        }
        auto it = byDevice.constFind(device);
        if (it == byDevice.cend()) {
            it = byDevice.insert(device, volumes.size());
            volumes.push_back({existingFolder(folder), 0});
        }
        return volumes.at(it.value());
    };
    const QString destRoot = destinationRoot();
    // The destination's volume is named by destDir as it was given, so the message shows the
    // folder the user chose.
    volumeOf(destRoot).folder = q->destDir;
    for (int i : files) {
        const ZipEntry &e = entries.at(static_cast<size_t>(i));
        QString refusal;
        const QString relative = targetRelativePath(e, &refusal);
        if (relative.isEmpty())
            continue;
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        // Each file's size is charged to the volume of the folder it lands in.
        volumeOf(slash > 0 ? underRoot(destRoot, relative.left(slash)) : destRoot).bytes += e.size;
    }
    QStringList faltan;
    for (const Volume &v : volumes) {
        if (v.bytes == 0)
            continue;
        // The freeSpace callback, when set, takes the place of QStorageInfo. A negative room means
        // unknown and is not checked.
        const qint64 room = q->freeSpace ? q->freeSpace(v.folder) : QStorageInfo(v.folder).bytesAvailable();
        if (room >= 0 && v.bytes > room)
            faltan << QStringLiteral("No hay espacio suficiente en %1: la restauración necesita %2 y quedan libres %3.")
                          .arg(v.folder, megabytes(v.bytes), megabytes(room));
    }
    if (!faltan.isEmpty())
        throw ZipError(faltan.join(QLatin1Char('\n')) + QStringLiteral(" No se ha restaurado nada."));
}

int ZipArchive::Private::extract(const std::vector<int> &indexes)
{
    // Everything that can refuse the whole run comes before the first write: settings, opening,
    // name clashes, free space, and the password when any file is encrypted. Folder entries are
    // made next, then the files one at a time.
    run.cancelRequested = false;
    problems.clear();
    if (zipName.isEmpty())
        throw ZipError(QStringLiteral("No se ha indicado el nombre del archivo zip"));
    if (q->destDir.isEmpty())
        throw ZipError(QStringLiteral("No se ha indicado la carpeta de destino"));
    // preparacarpeta gives an empty text on success, and its text is the error otherwise.
    if (const QString error = preparacarpeta(q->destDir); !error.isEmpty())
        throw ZipError(error);

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    if (!za)
        throw ZipError(openErrorText(error, zipName));
    struct Guard {
        zip_t *za;
        ~Guard() { zip_discard(za); }
    } guard{za};

    std::vector<int> files;
    std::vector<int> folders; // folder entries that make a folder of their own
    qint64 totalBytes = 0;
    for (int i : indexes) {
        const ZipEntry &e = entries.at(static_cast<size_t>(i));
        if (e.directory) {
            // Folder entries are made only when the folders are recreated.
            if (q->recreateDirs && !namesRelativeRoot(e))
                folders.push_back(i);
            continue;
        }
        files.push_back(i);
        totalBytes += e.size;
    }
    refuseSameTargets(files, folders);
    refuseShortVolumes(files);
    for (int i : folders) {
        QString refusal;
        const QString relative = targetRelativePath(entries.at(static_cast<size_t>(i)), &refusal);
        if (!relative.isEmpty())
            prepareFolder(destinationRoot(), relative);
    }
    for (int i : files)
        if (entries.at(static_cast<size_t>(i)).encrypted) {
            passwordBytes(q->password);
            break;
        }
    run.start(totalBytes);
    emit q->startUnzip(static_cast<int>(files.size()), totalBytes, q->destDir);
    const mode_t umask = currentUmask();
    int extracted = 0;
    for (int i : files) {
        checkCancelled();
        const qint64 before = run.doneBytes;
        if (extractOne(za, i, umask))
            ++extracted;
        // The run total is set to the file's full declared size whether it was written, skipped or
        // declined, so progress ends at the total.
        run.reportTotal(before + entries.at(static_cast<size_t>(i)).size);
    }
    return extracted;
}

QString ZipArchive::targetPath(int index) const
{
    // A folder entry that names the relative root maps to the destination itself.
    if (d->namesRelativeRoot(entry(index)))
        return d->destinationRoot();
    QString refusal;
    const QString relative = d->targetRelativePath(entry(index), &refusal);
    return relative.isEmpty() ? QString() : underRoot(d->destinationRoot(), relative);
}

int ZipArchive::unzip()
{
    std::vector<int> indexes;
    for (int i = 0; i < count(); ++i) {
        if (doAll) {
            indexes.push_back(i);
            continue;
        }
        const ZipEntry &e = entry(i);
        // A mask with "/" is matched against the whole stored name, any other only against the
        // file name. Each entry is taken once, however many masks match it.
        for (const QString &mask : filesList) {
            const QString m = normalisedName(mask);
            const QString subject = m.contains(QLatin1Char('/')) ? e.storedName() : e.fileName;
            if (matchesMask(subject, m)) {
                indexes.push_back(i);
                break;
            }
        }
    }
    return d->extract(indexes);
}

int ZipArchive::unzipSelected()
{
    std::vector<int> indexes;
    // Only entries selected since the last directory read are extracted.
    for (int i = 0; i < count(); ++i)
        if (d->selected[static_cast<size_t>(i)])
            indexes.push_back(i);
    return d->extract(indexes);
}

// SANE device list, option setting and page reading.
#include "scanner.h"

#include "imageerror.h"

#include <QThread>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cmath>
#include <poll.h>

namespace {

// SANE started for the life of one object; sane_exit() releases the backends.
class SaneLibrary {
public:
    SaneLibrary()
    {
        SANE_Int version = 0;
        ok = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    ~SaneLibrary()
    {
        if (ok)
            sane_exit();
    }
    SaneLibrary(const SaneLibrary &) = delete;
    SaneLibrary &operator=(const SaneLibrary &) = delete;
    bool ok = false;
};

QString fromSane(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

QString scanStatusText(int status)
{
    switch (status) {
    case SANE_STATUS_GOOD: return {};
    case SANE_STATUS_JAMMED: return QStringLiteral("El papel se ha atascado en el escáner");
    case SANE_STATUS_NO_DOCS: return QStringLiteral("No hay documentos en el alimentador del escáner");
    case SANE_STATUS_COVER_OPEN: return QStringLiteral("La tapa del escáner está abierta");
    case SANE_STATUS_DEVICE_BUSY: return QStringLiteral("El escáner está ocupado");
    case SANE_STATUS_IO_ERROR: return QStringLiteral("Error de comunicación con el escáner");
    case SANE_STATUS_NO_MEM: return QStringLiteral("Memoria insuficiente para escanear");
    case SANE_STATUS_ACCESS_DENIED: return QStringLiteral("Acceso denegado al escáner");
    case SANE_STATUS_CANCELLED: return QStringLiteral("Escaneo cancelado");
    default:
        return QStringLiteral("Error del escáner: %1").arg(fromSane(sane_strstatus(SANE_Status(status))));
    }
}

QString ScannerDevice::label() const
{
    return QStringLiteral("%1 %2 (%3)").arg(vendor, model, name).simplified();
}

QList<ScannerDevice> ScanDevice::devices()
{
    SaneLibrary sane;
    QList<ScannerDevice> out;
    const SANE_Device **list = nullptr;
    if (!sane.ok || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    for (int i = 0; list[i]; ++i)
        out.append({fromSane(list[i]->name), fromSane(list[i]->vendor), fromSane(list[i]->model),
                    fromSane(list[i]->type)});
    return out;
}

struct ScanDevice::Private {
    SaneLibrary sane;
    SANE_Handle handle = nullptr;
    QString name;
    bool blackAndWhite = false; // pages are brought to 1 bit when the device gives more
    double resolution = 0;      // dots per inch in force, read back after configure()

    // Index and descriptor of the active option name, read afresh each time:
    // setting one option may change or reload the others.
    int find(const char *option, const SANE_Option_Descriptor **descriptor) const
    {
        for (int i = 1;; ++i) {
            const SANE_Option_Descriptor *o = sane_get_option_descriptor(handle, i);
            if (!o)
                return -1;
            if (o->name && qstrcmp(o->name, option) == 0 && SANE_OPTION_IS_ACTIVE(o->cap)) {
                *descriptor = o;
                return i;
            }
        }
    }

    // Ends the scan in progress with sane_cancel(), on the thread that reads.
    // Backends that read through a helper thread stop it with an
    // asynchronous cancel, which wedges the whole process when the helper is
    // caught inside the allocator. The helper allocates while it sets the
    // frame up, so a frame that has delivered nothing yet (an error on the
    // first read) is not stopped before its first data is ready: the
    // backend's select fd turning readable says so; a backend without one
    // gets a short pause. This only narrows the backend's own race (it also
    // cancels at the end of every frame); a scan wedged all the same is for
    // the caller to give up on (see ScanDialog).
    void endScan(bool frameArrived)
    {
        if (!frameArrived) {
            SANE_Int fd = -1;
            if (sane_get_select_fd(handle, &fd) == SANE_STATUS_GOOD && fd >= 0) {
                pollfd ready{fd, POLLIN, 0};
                ::poll(&ready, 1, firstDataLimitMs);
            } else {
                QThread::msleep(startGraceMs);
            }
        }
        sane_cancel(handle);
    }
    static constexpr int firstDataLimitMs = 5000;
    static constexpr int startGraceMs = 100;

    void fail(const QString &what, SANE_Status status) const
    {
        throw ImageError(QStringLiteral("%1: %2").arg(what, scanStatusText(status)));
    }

    bool setString(const char *option, const QString &value)
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || !SANE_OPTION_IS_SETTABLE(o->cap) || o->type != SANE_TYPE_STRING)
            return false;
        QByteArray buffer = value.toUtf8();
        buffer.resize(std::max<qsizetype>(buffer.size() + 1, o->size), '\0');
        const SANE_Status status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
        if (status != SANE_STATUS_GOOD)
            fail(QStringLiteral("El escáner no acepta %1 = %2").arg(QString::fromUtf8(option), value), status);
        return true;
    }

    QString getString(const char *option) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || o->type != SANE_TYPE_STRING || o->size <= 0)
            return {};
        QByteArray buffer(o->size, '\0');
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        return QString::fromUtf8(buffer.constData());
    }

    QStringList stringChoices(const char *option) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        QStringList out;
        if (find(option, &o) < 0 || o->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return out;
        for (const SANE_String_Const *s = o->constraint.string_list; *s; ++s)
            out << fromSane(*s);
        return out;
    }

    // Sets a numeric option to the allowed value nearest wanted; returns the
    // value in force afterwards, or nothing when the option does not exist.
    std::optional<double> setNearest(const char *option, double wanted)
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED) || o->size != sizeof(SANE_Word))
            return std::nullopt;
        const bool fixed = o->type == SANE_TYPE_FIXED;
        auto toWord = [fixed](double v) { return fixed ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::lround(v)); };
        auto fromWord = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
        SANE_Word value = toWord(wanted);
        if (o->constraint_type == SANE_CONSTRAINT_RANGE) {
            const SANE_Range *r = o->constraint.range;
            value = std::clamp(value, r->min, r->max);
            if (r->quant > 0)
                value = r->min + SANE_Word(std::lround(double(value - r->min) / r->quant)) * r->quant;
            if (value > r->max)
                value -= r->quant;
        } else if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word *list = o->constraint.word_list;
            SANE_Word best = list[0] > 0 ? list[1] : value;
            for (int i = 1; i <= list[0]; ++i)
                if (std::abs(fromWord(list[i]) - wanted) < std::abs(fromWord(best) - wanted))
                    best = list[i];
            value = best;
        }
        if (SANE_OPTION_IS_SETTABLE(o->cap)) {
            const SANE_Status status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &value, nullptr);
            if (status != SANE_STATUS_GOOD)
                fail(QStringLiteral("El escáner no acepta %1 = %2").arg(QString::fromUtf8(option)).arg(wanted), status);
        }
        SANE_Word actual = 0;
        const int again = find(option, &o);
        if (again < 0 || sane_control_option(handle, again, SANE_ACTION_GET_VALUE, &actual, nullptr) != SANE_STATUS_GOOD)
            return fromWord(value);
        return fromWord(actual);
    }

    bool hasWordChoice(const char *option, int wanted) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        if (find(option, &o) < 0)
            return false;
        if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            for (int i = 1; i <= o->constraint.word_list[0]; ++i)
                if (o->constraint.word_list[i] == wanted)
                    return true;
            return false;
        }
        if (o->constraint_type == SANE_CONSTRAINT_RANGE)
            return o->constraint.range->min <= wanted && wanted <= o->constraint.range->max;
        return true;
    }
};

ScanDevice::ScanDevice(const QString &deviceName)
    : d(std::make_unique<Private>())
{
    d->name = deviceName;
    if (!d->sane.ok)
        throw ImageError(QStringLiteral("No se puede iniciar el acceso a escáneres (SANE)"));
    const SANE_Status status = sane_open(deviceName.toUtf8().constData(), &d->handle);
    if (status != SANE_STATUS_GOOD) {
        d->handle = nullptr;
        throw ImageError(QStringLiteral("No se puede abrir el escáner %1: %2").arg(deviceName, scanStatusText(status)));
    }
    // Read every descriptor once before the first use, as SANE asks.
    for (int i = 0; sane_get_option_descriptor(d->handle, i); ++i) {
    }
}

ScanDevice::~ScanDevice()
{
    if (d->handle) {
        sane_cancel(d->handle);
        sane_close(d->handle);
        d->handle = nullptr;
    }
}

QStringList ScanDevice::sources() const
{
    return d->stringChoices(SANE_NAME_SCAN_SOURCE);
}

QString ScanDevice::currentSource() const
{
    return d->getString(SANE_NAME_SCAN_SOURCE);
}

bool ScanDevice::isFeeder(const QString &source)
{
    const QString s = source.toLower();
    return s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("adf"))
        || s.contains(QLatin1String("duplex")) || s.contains(QLatin1String("alimentador"));
}

double ScanDevice::configure(const ScanSettings &settings)
{
    d->blackAndWhite = settings.blackAndWhite;
    if (!settings.source.isEmpty())
        d->setString(SANE_NAME_SCAN_SOURCE, settings.source);
    if (settings.blackAndWhite) {
        const QStringList modes = d->stringChoices(SANE_NAME_SCAN_MODE);
        QString chosen;
        for (const QString &m : modes)
            if (m.compare(QLatin1String(SANE_VALUE_SCAN_MODE_LINEART), Qt::CaseInsensitive) == 0
                || m.compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0
                || m.compare(QLatin1String("Black & White"), Qt::CaseInsensitive) == 0)
                chosen = m;
        if (chosen.isEmpty())
            for (const QString &m : modes)
                if (m.compare(QLatin1String(SANE_VALUE_SCAN_MODE_GRAY), Qt::CaseInsensitive) == 0)
                    chosen = m;
        if (!chosen.isEmpty())
            d->setString(SANE_NAME_SCAN_MODE, chosen);
        // Devices without a line-art mode give 1-bit grey through their depth.
        if (d->hasWordChoice(SANE_NAME_BIT_DEPTH, 1))
            d->setNearest(SANE_NAME_BIT_DEPTH, 1);
    }
    const std::optional<double> resolution = d->setNearest(SANE_NAME_SCAN_RESOLUTION, settings.resolution);
    d->resolution = resolution.value_or(0);
    return d->resolution;
}

std::optional<Graphic> ScanDevice::acquirePage(const std::function<void(int)> &progress)
{
    const double dpi = d->resolution;
    // A stop asked for before the page starts leaves the device idle.
    if (cancelled)
        return std::nullopt;
    SANE_Status status = sane_start(d->handle);
    if (status == SANE_STATUS_NO_DOCS)
        return std::nullopt;
    if (status == SANE_STATUS_CANCELLED) {
        cancelled = true;
        return std::nullopt;
    }
    if (status != SANE_STATUS_GOOD)
        d->fail(QStringLiteral("No se puede escanear"), status);

    // Frames of one page: one grey or RGB frame, or red, green and blue.
    QImage image;
    bool grey = true;
    int depth = 8;
    std::vector<QByteArray> planes(3);
    int width = 0, bytesPerLine = 0;
    for (bool first = true;; first = false) {
        if (!first) {
            status = sane_start(d->handle);
            if (status != SANE_STATUS_GOOD)
                d->fail(QStringLiteral("No se puede escanear"), status);
        }
        SANE_Parameters p;
        status = sane_get_parameters(d->handle, &p);
        if (status != SANE_STATUS_GOOD)
            d->fail(QStringLiteral("No se puede escanear"), status);
        width = p.pixels_per_line;
        bytesPerLine = p.bytes_per_line;
        depth = p.depth;
        grey = p.format == SANE_FRAME_GRAY;
        const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
        QByteArray data;
        if (expected > 0)
            data.reserve(expected);
        std::vector<SANE_Byte> buffer(65536);
        for (;;) {
            SANE_Int length = 0;
            status = sane_read(d->handle, buffer.data(), SANE_Int(buffer.size()), &length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status == SANE_STATUS_CANCELLED) {
                cancelled = true;
                d->endScan(!data.isEmpty());
                return std::nullopt;
            }
            if (status != SANE_STATUS_GOOD) {
                d->endScan(!data.isEmpty());
                d->fail(QStringLiteral("Error al escanear"), status);
            }
            data.append(reinterpret_cast<const char *>(buffer.data()), length);
            if (progress && expected > 0)
                progress(int(std::min<qint64>(99, data.size() * 100 / expected)));
            // A stop is honoured once the frame has started to arrive: until
            // then the backend may still be setting the frame up.
            if (cancelled && !data.isEmpty()) {
                d->endScan(true);
                return std::nullopt;
            }
        }
        if (cancelled) { // some backends end a cancelled frame as if complete
            d->endScan(true);
            return std::nullopt;
        }
        switch (p.format) {
        case SANE_FRAME_RED: planes[0] = data; break;
        case SANE_FRAME_GREEN: planes[1] = data; break;
        case SANE_FRAME_BLUE: planes[2] = data; break;
        default: planes[0] = data; break;
        }
        if (p.last_frame)
            break;
        grey = false;
    }
    if (width <= 0 || bytesPerLine <= 0)
        d->fail(QStringLiteral("Error al escanear"), SANE_STATUS_INVAL);
    const int height = int(planes[0].size() / bytesPerLine);
    if (height <= 0)
        d->fail(QStringLiteral("Error al escanear"), SANE_STATUS_INVAL);
    const bool separate = !planes[1].isEmpty();
    auto sample = [&](const QByteArray &plane, int y, int index) -> int {
        const uchar *line = reinterpret_cast<const uchar *>(plane.constData()) + qsizetype(y) * bytesPerLine;
        if (depth == 16)
            return line[index * 2 + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 0)];
        return line[index];
    };
    if (grey && depth == 1) {
        // SANE line art: a set bit is black; ours is white.
        image = QImage(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < height; ++y) {
            const uchar *in = reinterpret_cast<const uchar *>(planes[0].constData()) + qsizetype(y) * bytesPerLine;
            uchar *out = image.scanLine(y);
            for (int i = 0; i < (width + 7) / 8; ++i)
                out[i] = uchar(~in[i]);
        }
    } else if (grey) {
        image = QImage(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar *out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = uchar(sample(planes[0], y, x));
        }
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (separate)
                    out[x] = qRgb(sample(planes[0], y, x), sample(planes[1], y, x), sample(planes[2], y, x));
                else if (depth == 1)
                    out[x] = qRgb(0, 0, 0);
                else
                    out[x] = qRgb(sample(planes[0], y, x * 3), sample(planes[0], y, x * 3 + 1),
                                  sample(planes[0], y, x * 3 + 2));
            }
        }
    }
    Graphic page(image);
    if (d->blackAndWhite && page.format() != ImageFormat::BlackWhite)
        page = page.converted(ImageFormat::BlackWhite);
    page.setResolution(dpi, dpi);
    if (progress)
        progress(100);
    return page;
}

void ScanDevice::finishBatch()
{
    if (d->handle)
        sane_cancel(d->handle);
}

void ScanDevice::resetCancel()
{
    cancelled = false;
}

void ScanDevice::cancel()
{
    // Only a request: the reading thread ends the scan itself (see
    // acquirePage()), so no other thread ever waits inside the backend.
    cancelled = true;
}

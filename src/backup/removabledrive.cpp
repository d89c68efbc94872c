/*
 * Implements the removable drive over UDisks2 on the D-Bus system bus, plus the process-wide slot
 * that holds the drive in use. Every UDisksDrive query except flush starts with Private::refresh.
 * That refresh fetches all UDisks2 objects in one GetManagedObjects call and keeps the first
 * drive, in sorted path order, that has a block device with a file system; failing that, it falls
 * back to the first bare whole-disk block found. The chosen block path, UUID, label and mount
 * point stay cached in Private until the next refresh overwrites them. Space figures come from
 * QStorageInfo on the mount point, and the disk is mounted through UDisks2 when it has none yet.
 */
#include "removabledrive.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStorageInfo>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Calls on the system bus wait at most this long; a format may take longer.
constexpr int callTimeoutMs = 25000;
constexpr int formatTimeoutMs = 180000;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Reads a D-Bus array of byte arrays, which is the shape of the MountPoints property. A value that
// is not a QDBusArgument gives an empty list.
QList<QByteArray> byteListOf(const QVariant &v)
{
    QList<QByteArray> result;
    if (!v.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QByteArray b;
        arg >> b;
        result << b;
    }
    arg.endArray();
    return result;
}

// Cuts the bytes at the first NUL, if any, before decoding with the local 8-bit codec. For
// example, the bytes "/media/a" followed by a zero give "/media/a".
QString textOf(const QByteArray &zeroTerminated)
{
    QByteArray b = zeroTerminated;
    const int zero = b.indexOf('\0');
    if (zero >= 0)
        b.truncate(zero);
    return QString::fromLocal8Bit(b);
}

} // namespace

struct UDisksDrive::Private {
    QDBusConnection bus = QDBusConnection::systemBus();
    QString block;       // object path of the block device that holds the file system (or the bare disk)
    QString uuid;
    QString idLabel;
    bool filesystem = false;
    QString mountPoint;

    // One GetManagedObjects call returns every UDisks2 object path with its interfaces and their
    // properties. A disconnected bus, an error reply or an empty reply gives an empty map, and
    // refresh then reports no disk.
    ManagedObjects objects()
    {
        ManagedObjects result;
        if (!bus.isConnected())
            return result;
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/UDisks2"),
                                                           QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                           QStringLiteral("GetManagedObjects"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        arg >> result;
        return result;
    }

    // Finds the disk in the first removable drive that has one.
    bool refresh()
    {
        // The cached fields are cleared first, so a failed refresh leaves them all empty instead
        // of describing a disk that was taken out.
        block.clear();
        uuid.clear();
        idLabel.clear();
        filesystem = false;
        mountPoint.clear();
        const ManagedObjects all = objects();
        QStringList drives;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            const QVariantMap drive = it.value().value(driveInterface);
            if (drive.isEmpty())
                continue;
            // A drive counts only when one of the two removable flags is set, media is present and
            // its size is above zero.
            const bool removable = drive.value(QStringLiteral("Removable")).toBool()
                                   || drive.value(QStringLiteral("MediaRemovable")).toBool();
            if (removable && drive.value(QStringLiteral("MediaAvailable")).toBool()
                && drive.value(QStringLiteral("Size")).toULongLong() > 0)
                drives << it.key().path();
        }
        // Sorting the object paths makes the choice between several drives the same on every call.
        drives.sort();
        for (const QString &drive : drives) {
            QString bare;
            // For each drive, every block device that points at it and is not marked HintIgnore is
            // scanned. The first one in map order that has a file system wins at once.
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                const QVariantMap b = it.value().value(blockInterface);
                if (b.isEmpty() || b.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path() != drive
                    || b.value(QStringLiteral("HintIgnore")).toBool())
                    continue;
                if (it.value().contains(filesystemInterface)) {
                    block = it.key().path();
                    filesystem = true;
                    uuid = b.value(QStringLiteral("IdUUID")).toString();
                    idLabel = b.value(QStringLiteral("IdLabel")).toString();
                    const QList<QByteArray> points =
                        byteListOf(it.value().value(filesystemInterface).value(QStringLiteral("MountPoints")));
                    if (!points.isEmpty())
                        mountPoint = textOf(points.first());
                    return true;
                }
                // A block with no file system and no partition interface is the whole disk. It is
                // kept as the fallback, so an unformatted disk still counts as present while
                // filesystem stays false.
                if (!it.value().contains(QStringLiteral("org.freedesktop.UDisks2.Partition")))
                    bare = it.key().path();
            }
            if (!bare.isEmpty()) {
                block = bare;
                return true;
            }
        }
        return false;
    }

    // An existing mount point is reused, and without a file system there is nothing to mount.
    // Otherwise UDisks2 mounts the block and returns the path, which stays cached until the next
    // refresh.
    bool mount()
    {
        if (!mountPoint.isEmpty())
            return true;
        if (!filesystem)
            return false;
        QDBusInterface fs(service, block, filesystemInterface, bus);
        fs.setTimeout(callTimeoutMs);
        const QDBusReply<QString> reply = fs.call(QStringLiteral("Mount"), QVariantMap());
        if (!reply.isValid())
            return false;
        mountPoint = reply.value();
        return !mountPoint.isEmpty();
    }
};

RemovableDrive::~RemovableDrive() = default;

UDisksDrive::UDisksDrive()
    : d(std::make_unique<Private>())
{
    // Registers the nested map types with Qt D-Bus before any reply is read into them.
    qDBusRegisterMetaType<QVariantMap>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
}

UDisksDrive::~UDisksDrive() = default;

bool UDisksDrive::hasDisk()
{
    return d->refresh();
}

bool UDisksDrive::hasVolume()
{
    // Refreshes and then mounts, so asking for a volume can mount the disk as a side effect.
    return d->refresh() && d->mount();
}

QString UDisksDrive::root()
{
    if (!hasVolume())
        return QString();
    // For example, the mount point "/media/x" gives "/media/x/", while "/" is returned unchanged.
    return d->mountPoint.endsWith(QLatin1Char('/')) ? d->mountPoint : d->mountPoint + QLatin1Char('/');
}

QString UDisksDrive::identity()
{
    d->refresh();
    // Joins the block path and the file-system UUID. With no disk both are empty and the result is
    // only "|".
    return d->block + QLatin1Char('|') + d->uuid;
}

qint64 UDisksDrive::capacity()
{
    const QString r = root();
    // Goes through root, so it mounts the disk when needed; without a volume the answer is 0.
    return r.isEmpty() ? 0 : QStorageInfo(r).bytesTotal();
}

qint64 UDisksDrive::freeSpace()
{
    const QString r = root();
    return r.isEmpty() ? 0 : QStorageInfo(r).bytesFree();
}

bool UDisksDrive::setLabel(const QString &label)
{
    // Only a block with a file system can take a label, so an unformatted disk returns false.
    if (!d->refresh() || !d->filesystem)
        return false;
    QDBusInterface fs(service, d->block, filesystemInterface, d->bus);
    fs.setTimeout(callTimeoutMs);
    const QDBusMessage reply = fs.call(QStringLiteral("SetLabel"), label, QVariantMap());
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString UDisksDrive::label()
{
    d->refresh();
    return d->idLabel;
}

bool UDisksDrive::format(QString *error)
{
    if (!d->refresh()) {
        if (error)
            *error = QStringLiteral("No hay disco en la unidad");
        return false;
    }
    // A mounted file system is unmounted first, using the mount point cached by the refresh just
    // done.
    if (!d->mountPoint.isEmpty()) {
        QDBusInterface fs(service, d->block, filesystemInterface, d->bus);
        fs.setTimeout(callTimeoutMs);
        fs.call(QStringLiteral("Unmount"), QVariantMap());
    }
    QDBusInterface block(service, d->block, blockInterface, d->bus);
    // Format gets the longer timeout because writing the new file system can outlast an ordinary
    // call.
    block.setTimeout(formatTimeoutMs);
    const QDBusMessage reply = block.call(QStringLiteral("Format"), QStringLiteral("vfat"), QVariantMap());
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    // Success also requires the new vfat file system to be found and mounted by a fresh refresh;
    // error is not set on this path.
    return hasVolume();
}

// Calls sync(), which flushes every file system on the machine, not only this disk; nothing is
// unmounted.
void UDisksDrive::flush()
{
    ::sync();
}

namespace {
// Holder of the drive in use; it owns the drive until it is replaced.
std::unique_ptr<RemovableDrive> &installed()
{
    static std::unique_ptr<RemovableDrive> drive;
    return drive;
}
} // namespace

RemovableDrive &removableDrive()
{
    // Creates the desktop drive lazily, including after setRemovableDrive(nullptr). A reference
    // returned here stays valid only until the next setRemovableDrive call.
    if (!installed())
        installed() = std::make_unique<UDisksDrive>();
    return *installed();
}

void setRemovableDrive(std::unique_ptr<RemovableDrive> drive)
{
    installed() = std::move(drive);
}

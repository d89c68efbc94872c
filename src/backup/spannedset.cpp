/*
 * Spreads a finished zip archive over removable disks as a spanned set, and joins such a set back
 * into one ordinary archive. write reads the archive's end record and central directory, then
 * walks the local headers in file order and copies the bytes through DiskWriter. DiskWriter opens
 * the same file name on each disk and asks for the next disk when room runs out. Meanwhile each
 * central record is rewritten with the disk and offset where its header landed. join copies the
 * disks end to end into one file, remembers where each disk began in it, and rebuilds the
 * directory with offsets into that single file.
 */
#include "spannedset.h"

#include "removabledrive.h"
#include "ziparchive.h"
#include "common/errorsistema.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr quint32 localSignature = 0x04034b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
// Fixed size of the end record without its comment. The comment can add up to 0xffff bytes, which
// is why findEnd reads at most endSize + 0xffff bytes from the end.
constexpr qint64 endSize = 22;
// Largest single read or write in copy and join, so memory use stays bounded whatever the archive
// size.
constexpr qint64 chunk = 64 * 1024;
// Room left on every disk for the file system's own bookkeeping.
constexpr qint64 fileSystemMargin = 16 * 1024;
// A disk with less room than this is taken as full.
constexpr qint64 smallestStretch = 4096;

// Little-endian read. An offset outside b gives 0 instead of reading past the end, so a truncated
// buffer yields zero fields and failed signature checks.
quint16 u16(const QByteArray &b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

// Built from two u16 reads, low half first. If either half lies outside b, that half reads as 0,
// so a signature looked for in a short buffer never matches.
quint32 u32(const QByteArray &b, qint64 at)
{
    return static_cast<quint32>(u16(b, at)) | static_cast<quint32>(u16(b, at + 2)) << 16;
}

// Writes little-endian with no bounds check. Callers pass buffers they sized themselves, or
// central records that directoryRecords already required to be at least 46 bytes long, so offsets
// 34 and 42 fall inside.
void put16(QByteArray &b, qint64 at, quint16 v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(QByteArray &b, qint64 at, quint32 v)
{
    put16(b, at, static_cast<quint16>(v & 0xffff));
    put16(b, at + 2, static_cast<quint16>(v >> 16));
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}

// A failed seek gives an empty array and a short read gives fewer bytes than asked. Callers catch
// both by checking the size, or by a signature that then reads as 0.
QByteArray readAt(QFile &f, qint64 at, qint64 length)
{
    if (!f.seek(at))
        return QByteArray();
    return f.read(length);
}

// The end-of-central-directory record of an archive file.
struct End {
    // Offset of the record's signature in the file, or -1 when no record was found; every caller
    // checks this first.
    qint64 position = -1;
    quint16 thisDisk = 0;
    quint16 directoryDisk = 0;
    quint16 entriesHere = 0;
    quint16 entries = 0;
    quint32 directorySize = 0;
    quint32 directoryOffset = 0;
    QByteArray comment;
    // True when a zip64 locator precedes the record; write refuses such archives, since their 16-
    // and 32-bit fields may not hold the real values.
    bool zip64 = false;

    // Serialises the record back into the zip layout with the comment appended. The length field
    // holds 16 bits, and findEnd never reads a comment longer than 0xffff bytes.
    QByteArray bytes() const
    {
        QByteArray b(endSize, '\0');
        put32(b, 0, endSignature);
        put16(b, 4, thisDisk);
        put16(b, 6, directoryDisk);
        put16(b, 8, entriesHere);
        put16(b, 10, entries);
        put32(b, 12, directorySize);
        put32(b, 16, directoryOffset);
        put16(b, 20, static_cast<quint16>(comment.size()));
        return b + comment;
    }
};

// Scans backwards from the last possible position, so the record nearest the end wins. A candidate
// counts only if its comment length reaches exactly to the end of the file, which rejects the
// signature bytes turning up inside data or a comment. Example: a 100-byte file with no comment
// starts the loop at i = 78 and accepts it there.
End findEnd(QFile &f)
{
    End e;
    const qint64 size = f.size();
    if (size < endSize)
        return e;
    // The record plus the longest possible comment take endSize + 0xffff bytes, so nothing before
    // tailStart can hold the record.
    const qint64 tailStart = qMax<qint64>(0, size - (endSize + 0xffff));
    const QByteArray tail = readAt(f, tailStart, size - tailStart);
    for (qint64 i = tail.size() - endSize; i >= 0; --i) {
        if (u32(tail, i) != endSignature)
            continue;
        const quint16 commentLength = u16(tail, i + 20);
        if (i + endSize + commentLength != tail.size())
            continue;
        e.position = tailStart + i;
        e.thisDisk = u16(tail, i + 4);
        e.directoryDisk = u16(tail, i + 6);
        e.entriesHere = u16(tail, i + 8);
        e.entries = u16(tail, i + 10);
        e.directorySize = u32(tail, i + 12);
        e.directoryOffset = u32(tail, i + 16);
        e.comment = tail.mid(i + endSize, commentLength);
        // A zip64 end locator is 20 bytes long and sits directly before the record, so its
        // signature is looked for exactly 20 bytes back.
        e.zip64 = e.position >= 20 && u32(readAt(f, e.position - 20, 4), 0) == zip64LocatorSignature;
        break;
    }
    return e;
}

// Splits central directory bytes into its records; empty on damage.
std::vector<QByteArray> directoryRecords(const QByteArray &directory, int expected)
{
    std::vector<QByteArray> records;
    qint64 at = 0;
    while (at < directory.size()) {
        // 46 is the fixed part of a central directory record. The name, extra-field and comment
        // lengths at offsets 28, 30 and 32 give the variable part.
        if (at + 46 > directory.size() || u32(directory, at) != centralSignature)
            return {};
        const qint64 length = 46 + u16(directory, at + 28) + u16(directory, at + 30) + u16(directory, at + 32);
        if (at + length > directory.size())
            return {};
        records.push_back(directory.mid(at, length));
        at += length;
    }
    // A record count that differs from the end record's entry count means the two disagree; this
    // is treated as damage like a broken record.
    if (static_cast<int>(records.size()) != expected)
        return {};
    return records;
}

ZipError damaged(const QString &file)
{
    return ZipError(QStringLiteral("El archivo zip %1 está dañado").arg(file));
}

// The true flag marks the error as a cancellation, so callers can tell it from a failure.
ZipError cancelledRun()
{
    return ZipError(QStringLiteral("Proceso cancelado por el usuario"), true);
}

// Writes the stretches of one archive on the disks in turn.
class DiskWriter {
public:
    DiskWriter(RemovableDrive &drive, const QString &fileName, bool labels, const SpannedSet::AskDisk &askDisk)
        : drive(drive), fileName(fileName), labels(labels), askDisk(askDisk)
    {
    }

    int disk = 0;           // number of the disk being written, from 1
    qint64 position = 0;    // bytes written on it
    qint64 room = 0;        // bytes that still fit on it

    // Takes the disk already in the drive as disk 1 and records its identity, so next() never
    // accepts that disk again in this run.
    void start(qint64 available)
    {
        disk = 1;
        used.insert(drive.identity());
        open(available);
    }

    // Closes the disk being written and asks for the next one.
    void next()
    {
        finish();
        ++disk;
        for (;;) {
            // Only a false from askDisk ends the write, and it ends it as a cancellation. Every
            // other refusal below asks again for the same disk number.
            if (!askDisk(disk))
                throw cancelledRun();
            // A drive with no volume, or a disk already written in this run, is refused so that no
            // earlier stretch is overwritten.
            if (!drive.hasVolume() || used.contains(drive.identity()))
                continue;
            // An older file of the same name on the disk gives its room.
            const QFileInfo older(drive.root() + fileName);
            const qint64 available =
                drive.freeSpace() + (older.isFile() ? older.size() : 0) - fileSystemMargin;
            // After the margin is taken off, a disk with less than smallestStretch of room is
            // asked for again instead of being used.
            if (available < smallestStretch)
                continue;
            used.insert(drive.identity());
            open(available);
            return;
        }
    }

    // Any short write throws. position and room move together, so position is always the offset
    // the next byte gets on the current disk; SpannedSet::write stores that offset in the central
    // records.
    void write(const QByteArray &bytes)
    {
        if (out.write(bytes) != bytes.size())
            throw ZipError(QStringLiteral("No se puede escribir en el disco %1: %2").arg(disk).arg(textoerrorsistema(errno)));
        position += bytes.size();
        room -= bytes.size();
    }

    // Returns at once when no file is open, so a second call does nothing. Flushing before close
    // reports write errors that only show when buffers go out. The label is set only after the
    // file is complete on that disk.
    void finish()
    {
        if (!out.isOpen())
            return;
        const bool flushed = out.flush();
        out.close();
        if (!flushed || out.error() != QFileDevice::NoError)
            throw ZipError(QStringLiteral("No se puede escribir en el disco %1: %2").arg(disk).arg(textoerrorsistema(errno)));
        drive.flush();
        if (labels)
            drive.setLabel(SpannedSet::diskLabel(disk));
    }

private:
    // Truncate replaces an older file of the same name, whose size next() and SpannedSet::write
    // have already counted as room.
    void open(qint64 available)
    {
        out.setFileName(drive.root() + fileName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ZipError(QStringLiteral("No se puede escribir en el disco %1: %2").arg(disk).arg(textoerrorsistema(errno)));
        position = 0;
        room = available;
    }

    RemovableDrive &drive;
    QString fileName;
    bool labels;
    const SpannedSet::AskDisk &askDisk;
    // Identities of the disks written so far in this run.
    QSet<QString> used;
    QFile out;
};

} // namespace

// The number is padded to three digits, so disk 7 gives "PKBACK# 007". join recognises the labels
// by their "PKBACK# " prefix.
QString SpannedSet::diskLabel(int disk)
{
    return QStringLiteral("PKBACK# %1").arg(disk, 3, 10, QLatin1Char('0'));
}

// Validates the whole archive before touching any disk. A missing end record, an end record on a
// later disk, zip64 structures, or a directory that overlaps the end record all stop the run
// first.
int SpannedSet::write(const QString &archive, const QString &fileName, RemovableDrive &drive,
                      qint64 keepFreeOnFirstDisk, bool labels, const AskDisk &askDisk, const Progress &progress)
{
    QFile source(archive);
    if (!source.open(QIODevice::ReadOnly))
        throw ZipError(QStringLiteral("No se puede leer %1: %2").arg(archive, textoerrorsistema(errno)));
    const qint64 size = source.size();
    End end = findEnd(source);
    if (end.position < 0 || end.thisDisk != 0)
        throw damaged(archive);
    // An entry count of 0xffff or an all-ones offset means the real value lives in zip64 fields,
    // so the archive is refused as too large.
    if (end.zip64 || end.entries == 0xffff || end.directoryOffset == 0xffffffffu)
        throw ZipError(QStringLiteral("El archivo zip %1 es demasiado grande para repartirlo en discos").arg(archive));
    std::vector<QByteArray> records =
        directoryRecords(readAt(source, end.directoryOffset, end.directorySize), end.entries);
    if (records.size() != end.entries || end.directoryOffset + qint64(end.directorySize) > end.position)
        throw damaged(archive);

    // The archive as a sequence of stretches: each local header whole, the
    // data after it splittable.
    struct Header {
        qint64 offset;
        qint64 length;
        size_t record;
    };
    std::vector<Header> headers;
    for (size_t i = 0; i < records.size(); ++i) {
        // Offset 42 of a central record holds the local header's offset in the source. The same
        // field later receives the header's offset on its disk.
        const qint64 offset = u32(records[i], 42);
        const QByteArray local = readAt(source, offset, 30);
        if (local.size() != 30 || u32(local, 0) != localSignature)
            throw damaged(archive);
        // All-ones compressed or uncompressed sizes mean the sizes are held in a zip64 extra
        // field, so the archive is refused as too large.
        if (u32(records[i], 20) == 0xffffffffu || u32(records[i], 24) == 0xffffffffu)
            throw ZipError(QStringLiteral("El archivo zip %1 es demasiado grande para repartirlo en discos").arg(archive));
        // A local header is 30 fixed bytes plus the name and extra-field lengths at offsets 26 and
        // 28. This whole length is what must not be split across disks.
        headers.push_back({offset, 30 + u16(local, 26) + u16(local, 28), i});
    }
    // Directory order need not match file order. Sorting by offset lets the loop copy the source
    // strictly front to back.
    std::sort(headers.begin(), headers.end(), [](const Header &a, const Header &b) { return a.offset < b.offset; });

    const QFileInfo older(drive.root() + fileName);
    // Room on the first disk is the smaller of its free space, counting a same-named file that
    // will be replaced, and its capacity minus what must stay free, less the margin. Example: 700
    // MB free, 1000 MB capacity and 400 MB kept free give 600 MB, minus 16 KiB.
    const qint64 firstRoom = qMin(drive.freeSpace() + (older.isFile() ? older.size() : 0),
                                  drive.capacity() - keepFreeOnFirstDisk)
                             - fileSystemMargin;
    qint64 done = 0;
    const auto report = [&](qint64 n) {
        done += n;
        if (progress)
            progress(done, size);
    };

    DiskWriter writer(drive, fileName, labels, askDisk);
    // Copies length bytes starting at from, moving to the next disk whenever the current one is
    // full. With whole set, a stretch larger than the room left starts on a fresh disk, so it is
    // not split there; data stretches are split wherever the room ends.
    const auto copy = [&](qint64 from, qint64 length, bool whole) {
        if (whole && length > writer.room)
            writer.next();
        while (length > 0) {
            if (writer.room <= 0)
                writer.next();
            // Each piece is the smallest of what is left, one chunk, and the room left. Example:
            // with 10 KiB of room and 100 KiB to go, 10 KiB is written and the next pass changes
            // disk.
            const qint64 n = qMin(qMin(length, chunk), writer.room);
            const QByteArray bytes = readAt(source, from, n);
            if (bytes.size() != n)
                throw ZipError(QStringLiteral("No se puede leer %1: %2").arg(archive, textoerrorsistema(errno)));
            writer.write(bytes);
            from += n;
            length -= n;
            report(n);
        }
    };

    // An archive that fits on the first disk is copied byte for byte, without the spanning
    // signature, as an ordinary one-disk archive.
    if (size <= firstRoom) {
        writer.start(firstRoom);
        copy(0, size, false);
        writer.finish();
        return 1;
    }
    if (firstRoom < smallestStretch)
        throw ZipError(QStringLiteral("No hay espacio en el disco"));

    writer.start(firstRoom);
    // The 4-byte spanning signature makes every offset on disk 1 four more than in the source;
    // join subtracts the 4 again.
    writer.write(le32(SpannedSet::spanSignature));
    qint64 at = 0;
    for (size_t h = 0; h < headers.size(); ++h) {
        const Header &header = headers[h];
        if (header.offset > at)
            copy(at, header.offset - at, false);
        // The entry's data runs up to the next header, or for the last entry up to the central
        // directory.
        const qint64 dataEnd = h + 1 < headers.size() ? headers[h + 1].offset : qint64(end.directoryOffset);
        // The disk changes before the record is stamped, so offsets 34 and 42 name the disk and
        // the position where the header really begins.
        if (header.length > writer.room)
            writer.next();
        QByteArray &record = records[header.record];
        // Disk numbers in the zip format count from 0, while writer.disk counts from 1.
        put16(record, 34, static_cast<quint16>(writer.disk - 1));
        put32(record, 42, static_cast<quint32>(writer.position));
        copy(header.offset, header.length, true);
        copy(header.offset + header.length, dataEnd - header.offset - header.length, false);
        at = dataEnd;
    }
    if (at < end.directoryOffset)
        copy(at, end.directoryOffset - at, false);

    // The directory, each record whole on one disk.
    End spanned = end;
    spanned.entriesHere = 0;
    bool first = true;
    for (const QByteArray &record : records) {
        if (record.size() > writer.room) {
            writer.next();
            spanned.entriesHere = 0;
        }
        // The directory's disk and offset are those of its first record, taken after any disk
        // change that record caused.
        if (first) {
            spanned.directoryDisk = static_cast<quint16>(writer.disk - 1);
            spanned.directoryOffset = static_cast<quint32>(writer.position);
            first = false;
        }
        writer.write(record);
        ++spanned.entriesHere;
        report(record.size());
    }
    const qint64 endLength = endSize + end.comment.size();
    // The end record and its comment are kept whole on one disk, which then becomes the last disk.
    if (endLength > writer.room) {
        writer.next();
        spanned.entriesHere = 0;
    }
    // When there are no records, the directory is placed where the end record begins.
    if (first) {
        spanned.directoryDisk = static_cast<quint16>(writer.disk - 1);
        spanned.directoryOffset = static_cast<quint32>(writer.position);
    }
    spanned.thisDisk = static_cast<quint16>(writer.disk - 1);
    writer.write(spanned.bytes());
    writer.finish();
    if (progress)
        progress(size, size);
    // Disks used, counting from 1; this is also the count that inspect reads back as thisDisk + 1.
    return writer.disk;
}

// A file that cannot be opened, or one under 4 bytes, stays NotAnArchive. A file without an end
// record is taken as an earlier disk of a set. With an end record, a nonzero disk number or the
// spanning signature at the start marks the last disk, and its number plus one is the disk count.
SpannedSet::Info SpannedSet::inspect(const QString &file)
{
    Info info;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4)
        return info;
    const quint32 head = u32(f.read(4), 0);
    const End end = findEnd(f);
    if (end.position < 0) {
        info.kind = Kind::OtherDisk;
        return info;
    }
    if (end.thisDisk > 0 || head == spanSignature) {
        info.kind = Kind::LastDisk;
        info.disks = end.thisDisk + 1;
        return info;
    }
    info.kind = Kind::Plain;
    return info;
}

QVector<int> SpannedSet::join(const QString &fileName, int disks, RemovableDrive &drive, const AskDisk &askDisk,
                              const QString &target, const Progress &progress)
{
    // Opened read-write because, once copying is done, the directory is read back from the target
    // and rewritten in place.
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw ZipError(QStringLiteral("No se puede escribir %1: %2").arg(target, textoerrorsistema(errno)));
    // base[n] is the position in the target that offset 0 of disk n maps to. Example: a 1000-byte
    // disk 1 gives base[1] = -4, since its signature is not copied, and base[2] = 996.
    std::vector<qint64> base(static_cast<size_t>(disks) + 1, 0);
    qint64 joined = 0;
    for (int disk = 1; disk <= disks; ++disk) {
        QFile in;
        // A missing volume, a wrong disk or an unreadable file asks again for the same number;
        // only a false from askDisk ends the run.
        for (;;) {
            if (!askDisk(disk))
                throw cancelledRun();
            if (!drive.hasVolume())
                continue;
            const QString label = drive.label();
            // A disk carrying another number's label is refused, while a disk with no such label
            // is accepted.
            if (label.startsWith(QStringLiteral("PKBACK# ")) && label != diskLabel(disk))
                continue;
            const QString path = drive.root() + fileName;
            // The last disk must be the last disk of a set with exactly this many disks.
            if (disk == disks) {
                const Info info = inspect(path);
                if (info.kind != Kind::LastDisk || info.disks != disks)
                    continue;
            }
            in.setFileName(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            // Reading the signature leaves the file at position 4, so the copy below skips it.
            if (disk == 1 && u32(in.read(4), 0) != spanSignature) {
                in.close();
                continue;
            }
            break;
        }
        base[static_cast<size_t>(disk)] = joined - (disk == 1 ? 4 : 0);
        const qint64 length = in.size() - (disk == 1 ? 4 : 0);
        qint64 left = length;
        while (left > 0) {
            const QByteArray bytes = in.read(qMin(left, chunk));
            if (bytes.isEmpty())
                throw ZipError(QStringLiteral("No se puede leer el disco %1: %2").arg(disk).arg(textoerrorsistema(errno)));
            if (out.write(bytes) != bytes.size())
                throw ZipError(QStringLiteral("No se puede escribir %1: %2").arg(target, textoerrorsistema(errno)));
            left -= bytes.size();
            joined += bytes.size();
            if (progress)
                progress(joined, -1);
        }
    }
    out.flush();

    // This end record is the last disk's, and its disk numbers and offsets still refer to
    // positions inside single disks.
    const End end = findEnd(out);
    if (end.position < 0 || end.directoryDisk >= disks)
        throw damaged(fileName);
    // end.directoryDisk counts from 0 and base from 1, hence the +1.
    const qint64 directoryAt = base[end.directoryDisk + 1u] + end.directoryOffset;
    std::vector<QByteArray> records = directoryRecords(readAt(out, directoryAt, end.directorySize), end.entries);
    if (records.size() != end.entries)
        throw damaged(fileName);
    QVector<int> diskOf;
    QByteArray directory;
    for (QByteArray &record : records) {
        const quint16 disk = u16(record, 34);
        if (disk >= disks)
            throw damaged(fileName);
        const qint64 local = base[disk + 1u] + u32(record, 42);
        // A header signature at the computed offset confirms that the disks belong together; a
        // disk from another set, or one given in the wrong order, misplaces it.
        if (u32(readAt(out, local, 4), 0) != localSignature)
            throw ZipError(QStringLiteral("Los discos no son de una misma copia de seguridad o están dañados"));
        // Each record is rewritten for a one-file archive: its header is on disk 0, at its offset
        // in the target.
        put16(record, 34, 0);
        put32(record, 42, static_cast<quint32>(local));
        diskOf << disk + 1;
        directory += record;
    }
    End plain = end;
    plain.thisDisk = 0;
    plain.directoryDisk = 0;
    plain.entriesHere = end.entries;
    plain.directoryOffset = static_cast<quint32>(directoryAt);
    // The old directory and end record are cut off and the rebuilt ones written at the same place.
    // Records keep their lengths, so the directory size is unchanged.
    if (!out.resize(directoryAt) || !out.seek(directoryAt) || out.write(directory) != directory.size()
        || out.write(plain.bytes()) != endSize + plain.comment.size() || !out.flush())
        throw ZipError(QStringLiteral("No se puede escribir %1: %2").arg(target, textoerrorsistema(errno)));
    return diskOf;
}

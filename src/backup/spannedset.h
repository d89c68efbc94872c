// Archives spanned over a set of removable disks, in the layout of the zip
// format's spanned sets: the first disk starts with the spanning signature,
// each disk holds the next stretch of the archive under the same file name,
// and the central directory records which disk holds each entry's header and
// where on it. No header is split between two disks: only file data is.
//
// The archive itself is made whole (by ZipArchive) in a private file first;
// writing spreads it over the disks, and joining puts the disks of a set back
// together into one ordinary archive for listing and extraction.
#pragma once

#include <QString>
#include <QVector>

#include <functional>

class RemovableDrive;

class SpannedSet {
public:
    // Asks for disk number n (from 1) to be put in the drive; false when the
    // user cancels (the run then ends with a cancelled ZipError).
    using AskDisk = std::function<bool(int disk)>;
    // Bytes written or read so far of the total.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Spanning signature at the start of the first disk.
    static constexpr quint32 spanSignature = 0x08074b50;
    // Label written on disk n when labels are asked for.
    static QString diskLabel(int disk);

    // Writes archive (a complete ordinary zip file) as fileName on the root of
    // the disks of drive: the first disk is the one in the drive, with
    // keepFreeOnFirstDisk bytes left free on it; askDisk is called for each
    // further disk. An archive that fits on the first disk is written as an
    // ordinary zip file. Returns the number of disks used. Throws ZipError.
    static int write(const QString &archive, const QString &fileName, RemovableDrive &drive,
                     qint64 keepFreeOnFirstDisk, bool labels, const AskDisk &askDisk,
                     const Progress &progress = {});

    enum class Kind {
        Plain,       // an ordinary one-file archive
        LastDisk,    // the last disk of a spanned set (it holds the end of the directory)
        OtherDisk,   // another disk of a spanned set
        NotAnArchive
    };
    struct Info {
        Kind kind = Kind::NotAnArchive;
        int disks = 1; // number of disks of the set (known from the last disk)
    };
    // What file is.
    static Info inspect(const QString &file);

    // Joins a spanned set of disks disks into target, an ordinary zip file:
    // asks for each disk in turn, from the first, and reads fileName from the
    // root of the disk in drive. Returns, for each entry in directory order,
    // the number of the disk that holds it (from 1). Throws ZipError.
    static QVector<int> join(const QString &fileName, int disks, RemovableDrive &drive, const AskDisk &askDisk,
                             const QString &target, const Progress &progress = {});
};

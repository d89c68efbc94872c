// The removable-disk drive of the backup utility (the set of disks a backup
// spans): presence, space, label and format of the disk in the drive. The
// desktop's drive is reached through UDisks2; tests install a drive of their own.
#pragma once

#include <QString>

#include <memory>

class RemovableDrive {
public:
    virtual ~RemovableDrive();

    // True when a disk is in the drive, with or without a file system.
    virtual bool hasDisk() = 0;
    // True when the disk in the drive holds a file system that can be read
    // (the drive mounts it when needed).
    virtual bool hasVolume() = 0;
    // Root folder of the disk's file system, with a trailing "/"; empty
    // without one.
    virtual QString root() = 0;
    // Something that tells the disks apart: it changes when the disk in the
    // drive is swapped for another.
    virtual QString identity() = 0;
    // Size of the file system and the bytes free on it (0 without one).
    virtual qint64 capacity() = 0;
    virtual qint64 freeSpace() = 0;
    // Writes the file system's label; false when it cannot.
    virtual bool setLabel(const QString &label) = 0;
    virtual QString label() = 0;
    // Puts a new, empty FAT file system on the disk (everything on it is
    // lost); false with the reason in error when it fails.
    virtual bool format(QString *error) = 0;
    // Writes what is cached to the disk, so it can be taken out.
    virtual void flush() = 0;
};

// The drive of the desktop, over UDisks2 on the system bus: the first
// removable drive with a disk in it.
class UDisksDrive : public RemovableDrive {
public:
    UDisksDrive();
    ~UDisksDrive() override;
    bool hasDisk() override;
    bool hasVolume() override;
    QString root() override;
    QString identity() override;
    qint64 capacity() override;
    qint64 freeSpace() override;
    bool setLabel(const QString &label) override;
    QString label() override;
    bool format(QString *error) override;
    void flush() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The drive in use: the desktop's unless a test installed another.
RemovableDrive &removableDrive();
// Replaces the drive in use (nullptr goes back to the desktop's).
void setRemovableDrive(std::unique_ptr<RemovableDrive> drive);

// Removable disks for the tests: a drive whose disks are folders with a
// capacity, swapped when the program asks for another disk, and scripted
// dialogs that let the test act when a message is answered.
#pragma once

#include "backup/removabledrive.h"
#include "backupfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

class SimulatedDrive : public RemovableDrive {
public:
    struct Disk {
        QString folder;
        qint64 capacity = 0;
        bool formatted = true;
        QString label;
    };

    std::vector<Disk> disks;
    int current = -1;      // index of the disk in the drive, -1 for none
    int formats = 0;       // formats asked for

    // Adds a disk (an empty folder under base) and returns its index.
    int addDisk(const QString &folder, qint64 capacity, bool formatted = true)
    {
        QDir().mkpath(folder);
        disks.push_back({QDir::cleanPath(folder), capacity, formatted, QString()});
        return static_cast<int>(disks.size()) - 1;
    }
    void insert(int index) { current = index; }
    QString fileOn(int index, const QString &name) const { return disks.at(size_t(index)).folder + QLatin1Char('/') + name; }

    bool hasDisk() override { return current >= 0; }
    bool hasVolume() override { return current >= 0 && disk().formatted; }
    QString root() override { return hasVolume() ? disk().folder + QLatin1Char('/') : QString(); }
    QString identity() override { return current >= 0 ? disk().folder : QString(); }
    qint64 capacity() override { return hasVolume() ? disk().capacity : 0; }
    qint64 freeSpace() override
    {
        if (!hasVolume())
            return 0;
        qint64 used = 0;
        QDirIterator it(disk().folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            used += it.fileInfo().size();
        }
        return qMax<qint64>(0, disk().capacity - used);
    }
    bool setLabel(const QString &label) override
    {
        if (!hasVolume())
            return false;
        disk().label = label;
        return true;
    }
    QString label() override { return hasVolume() ? disk().label : QString(); }
    bool format(QString *) override
    {
        ++formats;
        if (current < 0)
            return false;
        QDir(disk().folder).removeRecursively();
        QDir().mkpath(disk().folder);
        disk().formatted = true;
        disk().label.clear();
        return true;
    }
    void flush() override {}

private:
    Disk &disk() { return disks.at(size_t(current)); }
};

// Scripted dialogs that call back after each message is answered.
class DiscosUiServices : public ScriptedUiServices {
public:
    std::function<void(const QString &text, MessageButton answer)> afterMessage;

    MessageButton message(const QString &caption, const QString &text, MessageIcon icon, MessageButtons buttons,
                          MessageButton defaultButton) override
    {
        const MessageButton answer = ScriptedUiServices::message(caption, text, icon, buttons, defaultButton);
        if (afterMessage)
            afterMessage(text, answer);
        return answer;
    }
};

class DiscosWindowTest : public BackupWindowTest {
protected:
    void SetUp() override
    {
        BackupWindowTest::SetUp();
        auto services = std::make_unique<DiscosUiServices>();
        discosUi = services.get();
        ui = services.get();
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        setUiServices(std::move(services));
        auto unidad = std::make_unique<SimulatedDrive>();
        drive = unidad.get();
        setRemovableDrive(std::move(unidad));
        // A disk prompt answered with OK puts that disk (its number, from 1) in the drive.
        discosUi->afterMessage = [this](const QString &text, MessageButton answer) {
            static const QRegularExpression prompt(QStringLiteral("^Introduzca el diskette (\\d+) "));
            const auto m = prompt.match(text);
            if (m.hasMatch() && answer == MessageButton::Ok) {
                const int n = m.captured(1).toInt();
                if (n - 1 < static_cast<int>(drive->disks.size()))
                    drive->insert(n - 1);
            }
            if (text.startsWith(QStringLiteral("Introduzca ultimo disco")) && answer == MessageButton::Yes)
                drive->insert(static_cast<int>(drive->disks.size()) - 1);
        };
    }
    void TearDown() override
    {
        setRemovableDrive(nullptr);
        BackupWindowTest::TearDown();
    }

    DiscosUiServices *discosUi = nullptr;
    SimulatedDrive *drive = nullptr;
};

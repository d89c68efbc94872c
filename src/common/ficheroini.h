// Sectioned settings files (Windows-style "ini"): [section] headers and plain
// key=value lines, read and written through SimpleIni.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// One settings file, opened on a path, read and written in one go.
//
// Section and key names are matched without regard to case; the order of the
// sections and keys, comments and every key this program does not know are
// kept when the file is written back. Values are kept whole (a comma is an
// ordinary character) and trimmed of surrounding blanks, as the Windows
// settings interface does. Booleans are written as 1 and 0 and read as "any
// integer but 0"; a value that is not an integer reads as the default.
//
// Writes change the values at once for the readers of this object; save()
// writes them to disk. save() reads the file again first and applies only the
// keys written through this object, so keys that another program or machine
// changed in the meantime are not overwritten.
class IniFile {
public:
    // Opens the file at path. A missing or unreadable file reads as empty.
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString fileName() const;

    // The value of section/key, or defaultValue when the key is missing.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // The value as a decimal integer (surrounding blanks ignored), or
    // defaultValue when the key is missing or does not hold an integer.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    // True when the value is a non-zero integer; defaultValue when the key is
    // missing or does not hold an integer.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    // Section names in file order.
    QStringList sections() const;
    // Key names of a section in file order.
    QStringList keys(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // Written as 1 or 0.
    void writeBool(const QString &section, const QString &key, bool value);
    // Removes one key; the section stays even when it becomes empty.
    void deleteKey(const QString &section, const QString &key);

    // True when there are writes not yet saved.
    bool isModified() const;
    // Writes the pending changes to disk (folder created when missing; the
    // file is replaced in one step, so a failure leaves the old one whole).
    // Throws NuvraError with a Spanish message when the file cannot be read
    // back or written.
    void save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

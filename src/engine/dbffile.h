// dBASE III table files (.DBF): field descriptors, reading, appending,
// rewriting and emptying records, with locale-free numbers.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdio>

namespace engine {

// One field descriptor of a dBASE III file.
struct DbfField {
    QString name;        // at most 10 characters, upper case
    char type = 'C';     // 'C' character, 'N' numeric, 'F' float, 'D' date, 'L' logical, 'M' memo
    int length = 0;      // bytes in the record
    int decimals = 0;    // numeric decimals
};

// A dBASE III file kept open for reading and writing. Text is stored in one
// fixed encoding (Windows-1252, the accounting package's, marked in the
// header's code-page byte), space-padded on
// the right; numbers right-justified with a decimal point whatever the user's
// locale; dates YYYYMMDD; logical T/F. A value that does not fit its field
// raises EngineError(FieldOverflow) or ValueTooLong: nothing is cut.
class DbfFile {
public:
    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    // Writes a new empty file with these fields (replacing any file).
    static void create(const QString &fileName, const QList<DbfField> &fields);
    // Writes a new file with these fields and count records at once
    // (replacing any file), the same bytes as create() and as many
    // appendRecord() calls give, and has the system put it on the disk
    // before returning. records holds them one after another, each as
    // encodeRecord() gives it. Throws EngineError(FileError).
    static void write(const QString &fileName, const QList<DbfField> &fields, const QByteArray &records, int count);
    // One record as the file holds it: the deletion flag (blank) and every
    // field, encoded as encode() does. Raises as encode().
    static QByteArray encodeRecord(const QList<DbfField> &fields, const QVariantList &values,
                                   const QString &fileName = QString());
    // Opens an existing file. Throws EngineError(FileError / InvalidFile).
    void open(const QString &fileName);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;   // case-insensitive, -1 when absent
    int recordCount() const { return m_count; }  // including records marked deleted

    // Record i (0-based): its values (QString, double, QDate, bool or null)
    // and whether it is marked deleted.
    QVariantList readRecord(int index, bool *deleted = nullptr) const;
    // Appends a record after the last one in the file (another program may
    // have appended since this one opened it); returns its index. The
    // file's header is locked meanwhile, waiting for another appender at
    // most the session's busy limit (then EngineError(DatabaseBusy)).
    int appendRecord(const QVariantList &values);
    // Record locks shared with every program using the file: an exclusive
    // lock on the record's bytes, held by the system (released when the file
    // is closed or the program dies). False when another holder has it.
    bool tryLockRecord(int index);
    void unlockRecord(int index);
    void writeRecord(int index, const QVariantList &values);
    void markDeleted(int index);
    // Drops every record, keeping the field descriptors.
    void empty();

    // Encodes one value for a field (exposed for tests); the file's name
    // only names the table in the errors.
    static QByteArray encode(const DbfField &field, const QVariant &value, const QString &fileName = QString());

private:
    friend class DbfWriter;
    // Creates the file with no records and opens it to write them.
    void openNew(const QString &fileName, const QList<DbfField> &fields);
    void writeHeader();
    void lockHeader();
    void unlockHeader();
    int fileRecordCount() const;   // the count as the file holds it now
    std::FILE *m_file = nullptr;   // open file
    QString m_fileName;            // path
    QList<DbfField> m_fields;      // descriptors
    int m_headerLength = 0;        // bytes before the first record
    int m_recordLength = 0;        // bytes per record, deletion flag included
    int m_count = 0;               // records in the file
};

// One record filled field by field, each value encoded into the record as
// it goes in: the bytes DbfFile::encodeRecord() gives for the same values,
// without a list of values or a buffer per field. A value that does not fit
// its field raises as DbfFile::encode() and leaves the field as it was.
class DbfRecord {
public:
    explicit DbfRecord(const QList<DbfField> &fields, const QString &fileName = QString());

    // Every field blank, as a record of empty values.
    void clear();
    // Field i (0-based) of the descriptors.
    void setText(int i, QStringView text);
    void setNumber(int i, double value);
    void setDate(int i, const QDate &date);   // an invalid date leaves it blank
    // The record, deletion flag first, as a file holds it.
    const QByteArray &bytes() const { return m_bytes; }

private:
    QList<DbfField> m_fields;
    QList<int> m_offsets;   // where each field starts
    QString m_fileName;     // names the table in the errors
    QByteArray m_bytes;
};

// A new dBASE III file written front to back, one record after another,
// through one buffered stream: the same bytes as DbfFile::write() of the
// same records, without holding them all. The file is complete only after
// finish(); one left unfinished (an error, a crash) is not a valid file and
// is the caller's to remove.
class DbfWriter {
public:
    // Creates the file (replacing any), with these fields and no record.
    // Throws EngineError(InvalidRequest / FileError).
    DbfWriter(const QString &fileName, const QList<DbfField> &fields);
    ~DbfWriter();
    DbfWriter(const DbfWriter &) = delete;
    DbfWriter &operator=(const DbfWriter &) = delete;

    // Appends one record, as DbfFile::encodeRecord() gives it. Throws
    // EngineError(InvalidRequest) for a record of another length,
    // FileError when it cannot be written.
    void append(const QByteArray &record);
    int count() const { return m_dbf.m_count; }
    // Writes the end mark and the record count and has the system put the
    // file on the disk. Throws EngineError(FileError).
    void finish();

    // Copies a finished file byte for byte to another name (replacing any)
    // and has the system put the copy on the disk. Throws
    // EngineError(FileError).
    static void copy(const QString &from, const QString &to);

private:
    DbfFile m_dbf;
};

} // namespace engine

// dBASE III files: header and field descriptors, fixed-width records with a
// deletion flag, Windows-1252 text and locale-free numbers.
#include "dbffile.h"

#include "engineerror.h"

#include "common/bloqueorango.h"
#include "recordlock.h"
#include "session.h"

#include <QDate>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

// Bytes of the header of a file with these fields (with its terminator),
// and of one record (with its deletion flag).
int headerLengthOf(const QList<DbfField> &fields) { return 32 + 32 * int(fields.size()) + 1; }

// Example: fields of 10, 8 and 5 bytes give 1 + 23 = 24 bytes, the leading 1 being the deletion
// flag; headerLengthOf for the same three fields gives 32 + 96 + 1 = 129.
int recordLengthOf(const QList<DbfField> &fields)
{
    int length = 1;
    for (const DbfField &f : fields)
        length += f.length;
    return length;
}

// Windows-1252 code points of bytes 0x80 to 0x9F (0 where undefined).
const char16_t cp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Maps each byte to exactly one character: a byte from 0x80 to 0x9F with a nonzero cp1252High
// entry takes that entry, and every other byte becomes the character of the same value, so the
// result has as many characters as the input has bytes.
QString decode(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0 && cp1252High[b - 0x80])
            out += QChar(cp1252High[b - 0x80]);
        else
            out += QChar(b);
    }
    return out;
}

// Encodes text; false when a character has no Windows-1252 byte.
bool encodeText(const QString &text, QByteArray *out)
{
    // Characters below 0x80 and from 0xA0 to 0xFF are their own byte; any other is looked up in
    // cp1252High and written as 0x80 plus its position. out is cleared first, and on false it
    // holds only the bytes before the failing character.
    out->clear();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out->append(char(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (cp1252High[i] == u)
                found = i;
        if (found < 0)
            return false;
        out->append(char(0x80 + found));
    }
    return true;
}

// File-level failures are raised here as EngineError(FileError), with the file name before the
// message; [[noreturn]] lets non-void functions such as tryLockRecord end on this call.
[[noreturn]] void fileError(const QString &fileName, const char *what)
{
    throw EngineError(FileError, QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(what)));
}

// Little-endian, the order open() and fileRecordCount() use when they read the header back.
void putLe32(unsigned char *p, quint32 v)
{
    p[0] = v & 0xff; p[1] = (v >> 8) & 0xff; p[2] = (v >> 16) & 0xff; p[3] = (v >> 24) & 0xff;
}

void putLe16(unsigned char *p, quint16 v)
{
    p[0] = v & 0xff; p[1] = (v >> 8) & 0xff;
}

// Language-driver byte of the header (offset 29) for Windows-1252 text.
constexpr unsigned char CodePageWindows1252 = 0x03;

// Header bytes locked while a record is appended.
constexpr int HeaderLockLength = 32;

// Passes the descriptor, F_OFD_SETLK, the lock type and the byte range to bloqueorango and returns
// its result; callers read errno when it is nonzero.
int lockRange(std::FILE *file, short type, qint64 start, qint64 length)
{
    return bloqueorango(fileno(file), F_OFD_SETLK, type, start, length);
}


// The fast forms of DbfFile::encode() for the values records mostly hold,
// writing straight into the record; each gives the bytes encode() gives, or
// false where only encode() can say (it then raises or does the rare case).

// A number with the field's decimals, right-justified. Taken here only when
// the number times 10^decimals lies within a quarter of an integer n below
// 2^40: then the exact value rounds to n whatever the rule for halves, so
// the text is the one QByteArray::number() gives (a negative zero without
// its sign, as encode() writes it).
bool numberInto(const DbfField &field, double value, char *out)
{
    static constexpr double scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // Decimals outside 0 to 9 have no scale entry, and infinities or NaN cannot be written here;
    // encode() handles all of them.
    if (field.decimals < 0 || field.decimals > 9 || !std::isfinite(value))
        return false;
    const double scaled = value * scale[field.decimals];
    // Products at or beyond 2^40 are left to encode(); below it, n fits a qint64 and its digits
    // fit text.
    if (!(std::fabs(scaled) < 0x1p40))
        return false;
    const double nearest = std::nearbyint(scaled);
    // Example: 0.125 with 2 decimals scales to 12.5, exactly between two integers, so encode()
    // takes it; 12.5 with 2 decimals scales to exactly 1250 and is written here.
    if (std::fabs(scaled - nearest) >= 0.25)
        return false;
    const qint64 n = qint64(nearest);
    quint64 u = quint64(n < 0 ? -n : n);
    char text[32];
    int pos = int(sizeof text);
    // Digits are written from the right: the decimals first, then the point, then at least one
    // integer digit. 1250 with 2 decimals gives "12.50", which becomes "   12.50" in an 8-byte
    // field.
    for (int d = 0; d < field.decimals; ++d) {
        text[--pos] = char('0' + u % 10);
        u /= 10;
    }
    if (field.decimals > 0)
        text[--pos] = '.';
    do {
        text[--pos] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // A value that rounds to zero leaves n at 0 even when negative, so -0.001 with 2 decimals
    // gives "0.00" with no sign.
    if (n < 0)
        text[--pos] = '-';
    const int size = int(sizeof text) - pos;
    // Too long for the field: encode() builds the same text and raises FieldOverflow.
    if (size > field.length)
        return false;
    std::memset(out, ' ', size_t(field.length - size));
    std::memcpy(out + field.length - size, text + pos, size_t(size));
    return true;
}

// Windows-1252 text, space-padded.
bool textInto(const DbfField &field, QStringView text, char *out)
{
    // Each character becomes one byte, so text with more characters than the field length never
    // fits; encode() then raises ValueTooLong.
    if (text.size() > field.length)
        return false;
    int k = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out[k++] = char(u);
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (cp1252High[i] == u)
                found = i;
        // A character with no Windows-1252 byte goes to encode(), which raises InvalidValue for
        // it.
        if (found < 0)
            return false;
        out[k++] = char(0x80 + found);
    }
    // Pads the rest of the field with blanks, as encode() does.
    std::memset(out + k, ' ', size_t(field.length - k));
    return true;
}

// A date of the years 1 to 9999 as YYYYMMDD.
bool dateInto(const DbfField &field, const QDate &date, char *out)
{
    // Only 8-byte fields and valid dates are written here; everything else is left to encode().
    if (field.length != 8 || !date.isValid())
        return false;
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Years outside 1 to 9999 go to encode(), which writes them through QDate::toString.
    if (y < 1 || y > 9999)
        return false;
    // Each digit is taken by division, so year 987 is written as the four digits 0987.
    const int digits[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
    for (int i = 0; i < 8; ++i)
        out[i] = char('0' + digits[i]);
    return true;
}

// One value of a record straight into its bytes, by the fast forms where
// they apply and encode() otherwise. The value is not empty.
void encodeInto(const DbfField &field, const QVariant &value, char *out, const QString &fileName)
{
    // Fast forms apply only to Double, Int or LongLong values for numeric fields, QDate values for
    // date fields, and QString values for text fields. Strings for numeric fields, and every value
    // for logical and memo fields, go straight to encode().
    const int type = value.typeId();
    bool done = false;
    switch (field.type) {
    case 'N': case 'F':
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
            done = numberInto(field, value.toDouble(), out);
        break;
    case 'D':
        if (type == QMetaType::QDate)
            done = dateInto(field, value.toDate(), out);
        break;
    case 'L': case 'M':
        break;
    default:
        if (type == QMetaType::QString)
            done = textInto(field, value.toString(), out);
        break;
    }
    // encode() either raises before anything is copied or returns the field's bytes, which are
    // then copied over out.
    if (!done) {
        const QByteArray bytes = DbfFile::encode(field, value, fileName);
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    }
}

} // namespace

DbfFile::~DbfFile() { close(); }

// On a closed file this only clears the pointer again.
void DbfFile::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void DbfFile::create(const QString &fileName, const QList<DbfField> &fields)
{
    // Validation comes before fopen, so a bad field list leaves any existing file untouched.
    if (fields.isEmpty())
        throw EngineError(InvalidRequest, QStringLiteral("%1: un fichero dBASE necesita campos.").arg(fileName));
    for (const DbfField &f : fields) {
        // The descriptor keeps the name in its first ten bytes and the length in one byte, which
        // is why longer names and lengths outside 1 to 254 are refused.
        if (f.name.isEmpty() || f.name.size() > 10 || f.length <= 0 || f.length > 254)
            throw EngineError(InvalidRequest, QStringLiteral("%1: el campo %2 no es válido.").arg(fileName, f.name));
    }
    // "wb+" truncates an existing file to zero length.
    std::FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "wb+");
    if (!file)
        fileError(fileName, "no se puede crear");
    // dbf owns the stream, so its destructor closes the file both on return and when anything
    // below throws.
    DbfFile dbf;
    dbf.m_file = file;
    dbf.m_fileName = fileName;
    dbf.m_fields = fields;
    dbf.m_headerLength = headerLengthOf(fields);
    dbf.m_recordLength = recordLengthOf(fields);
    dbf.m_count = 0;
    // The header comes first, then the 0x1A end mark at headerLength, where the first record would
    // begin.
    dbf.writeHeader();
    const char eof = 0x1A;
    std::fseek(file, dbf.m_headerLength, SEEK_SET);
    std::fwrite(&eof, 1, 1, file);
    if (std::fflush(file) != 0)
        fileError(fileName, "no se puede escribir");
}

void DbfFile::openNew(const QString &fileName, const QList<DbfField> &fields)
{
    // create() writes and closes the empty file, and it is then reopened with "rb+", which does
    // not truncate. The lengths are worked out again because create()'s object is gone.
    create(fileName, fields);
    m_file = std::fopen(QFile::encodeName(fileName).constData(), "rb+");
    if (!m_file)
        fileError(fileName, "no se puede escribir");
    m_fileName = fileName;
    m_fields = fields;
    m_headerLength = headerLengthOf(fields);
    m_recordLength = recordLengthOf(fields);
    m_count = 0;
}

void DbfFile::write(const QString &fileName, const QList<DbfField> &fields, const QByteArray &records, int count)
{
    DbfFile dbf;
    dbf.openNew(fileName, fields);
    // records must be exactly count records long: 3 records of 24 bytes must be 72 bytes. If this
    // raises, the empty file from openNew stays on disk.
    if (records.size() != qint64(count) * dbf.m_recordLength)
        throw EngineError(InvalidRequest, QStringLiteral("%1: los registros no tienen la longitud del fichero.").arg(fileName));
    // The header is rewritten with the final count before the records go in, so the count on disk
    // matches them.
    dbf.m_count = count;
    dbf.writeHeader();
    const char eof = 0x1A;
    // Any failing step, including fsync, raises FileError, and dbf's destructor then closes the
    // stream.
    if (std::fseek(dbf.m_file, dbf.m_headerLength, SEEK_SET) != 0
        || std::fwrite(records.constData(), 1, size_t(records.size()), dbf.m_file) != size_t(records.size())
        || std::fwrite(&eof, 1, 1, dbf.m_file) != 1 || std::fflush(dbf.m_file) != 0
        || ::fsync(fileno(dbf.m_file)) != 0)
        fileError(fileName, "no se puede escribir");
}

DbfWriter::DbfWriter(const QString &fileName, const QList<DbfField> &fields)
{
    m_dbf.openNew(fileName, fields);
    // A 1 MiB full buffer makes the many small record writes reach the file in large blocks; no
    // I/O has happened on this stream yet, as setvbuf requires.
    std::setvbuf(m_dbf.m_file, nullptr, _IOFBF, 1 << 20);
    // The reopened stream stands at offset 0; without this seek the first record would overwrite
    // the header.
    if (std::fseek(m_dbf.m_file, m_dbf.m_headerLength, SEEK_SET) != 0)
        fileError(fileName, "no se puede escribir");
}

DbfWriter::~DbfWriter() = default;

void DbfWriter::append(const QByteArray &record)
{
    if (!m_dbf.m_file)
        throw EngineError(NotOpen, m_dbf.m_fileName);
    // Each record must be exactly recordLength bytes, deletion flag included.
    if (record.size() != m_dbf.m_recordLength)
        throw EngineError(InvalidRequest,
                          QStringLiteral("%1: los registros no tienen la longitud del fichero.").arg(m_dbf.m_fileName));
    if (std::fwrite(record.constData(), 1, size_t(record.size()), m_dbf.m_file) != size_t(record.size()))
        fileError(m_dbf.m_fileName, "no se puede escribir");
    // The count moves only after a complete write, so finish() records the number actually
    // written.
    ++m_dbf.m_count;
}

void DbfWriter::finish()
{
    if (!m_dbf.m_file)
        throw EngineError(NotOpen, m_dbf.m_fileName);
    const char eof = 0x1A;
    // The end mark goes right after the last record, where the stream already stands.
    if (std::fwrite(&eof, 1, 1, m_dbf.m_file) != 1)
        fileError(m_dbf.m_fileName, "no se puede escribir");
    // writeHeader seeks to 0 and rewrites the header with the final count. Its writes return no
    // status, so the ferror check below catches any that failed.
    m_dbf.writeHeader();
    if (std::ferror(m_dbf.m_file) || std::fflush(m_dbf.m_file) != 0 || ::fsync(fileno(m_dbf.m_file)) != 0)
        fileError(m_dbf.m_fileName, "no se puede escribir");
    // After this, append() and finish() raise NotOpen.
    m_dbf.close();
}

void DbfWriter::copy(const QString &from, const QString &to)
{
    // Closer closes whichever streams are open when fileError throws.
    struct Closer {
        std::FILE *f;
        ~Closer()
        {
            if (f)
                std::fclose(f);
        }
    };
    Closer in{std::fopen(QFile::encodeName(from).constData(), "rb")};
    if (!in.f)
        fileError(from, "no se puede leer");
    Closer out{std::fopen(QFile::encodeName(to).constData(), "wb")};
    if (!out.f)
        fileError(to, "no se puede crear");
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.f);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out.f) != n)
            fileError(to, "no se puede escribir");
        // A short read means either end of file or an error; ferror tells the two apart.
        if (n < buffer.size()) {
            if (std::ferror(in.f))
                fileError(from, "no se puede leer");
            break;
        }
    }
    if (std::fflush(out.f) != 0 || ::fsync(fileno(out.f)) != 0)
        fileError(to, "no se puede escribir");
    // out's fclose is checked here and its pointer cleared, so the destructor does not close it a
    // second time; in is closed by its Closer.
    const int rc = std::fclose(out.f);
    out.f = nullptr;
    if (rc != 0)
        fileError(to, "no se puede escribir");
}

// m_bytes starts as spaces: a blank deletion flag and every field empty.
DbfRecord::DbfRecord(const QList<DbfField> &fields, const QString &fileName)
    : m_fields(fields), m_fileName(fileName), m_bytes(recordLengthOf(fields), ' ')
{
    // Offsets begin at 1, after the flag: fields of 10 and 8 bytes start at 1 and 11.
    int offset = 1;
    for (const DbfField &f : fields) {
        m_offsets << offset;
        offset += f.length;
    }
}

void DbfRecord::clear()
{
    m_bytes.fill(' ');
}

void DbfRecord::setText(int i, QStringView text)
{
    const DbfField &f = m_fields.at(i);
    char *out = m_bytes.data() + m_offsets.at(i);
    // Any type other than N, F, D and L counts as text here, memo included.
    const bool isText = f.type != 'N' && f.type != 'F' && f.type != 'D' && f.type != 'L';
    // Empty text blanks the field whatever its type, as encode() does for an empty value.
    if (text.isEmpty())
        std::memset(out, ' ', size_t(f.length));
    else if (!isText || !textInto(f, text, out))
        encodeInto(f, text.toString(), out, m_fileName);
}

void DbfRecord::setNumber(int i, double value)
{
    const DbfField &f = m_fields.at(i);
    char *out = m_bytes.data() + m_offsets.at(i);
    // For a field that is not numeric, encode() decides how the double is written or refused.
    if ((f.type != 'N' && f.type != 'F') || !numberInto(f, value, out))
        encodeInto(f, value, out, m_fileName);
}

void DbfRecord::setDate(int i, const QDate &date)
{
    const DbfField &f = m_fields.at(i);
    char *out = m_bytes.data() + m_offsets.at(i);
    // An invalid date blanks the field whatever its type.
    if (!date.isValid())
        std::memset(out, ' ', size_t(f.length));
    else if (f.type != 'D' || !dateInto(f, date, out))
        encodeInto(f, date, out, m_fileName);
}

QByteArray DbfFile::encodeRecord(const QList<DbfField> &fields, const QVariantList &values, const QString &fileName)
{
    int length = 1;
    for (const DbfField &f : fields)
        length += f.length;
    // An empty value of any type is blanks.
    QByteArray rec(length, ' ');
    int offset = 1;
    for (int i = 0; i < fields.size(); ++i) {
        const DbfField &f = fields.at(i);
        // Fields with no matching value stay blank, and values beyond the field list are ignored.
        if (i < values.size()) {
            const QVariant &v = values.at(i);
            // Null or invalid values skip encodeInto, which expects a non-empty value, and stay
            // blank.
            if (v.isValid() && !v.isNull())
                encodeInto(f, v, rec.data() + offset, fileName);
        }
        offset += f.length;
    }
    return rec;
}

void DbfFile::writeHeader()
{
    unsigned char head[32];
    std::memset(head, 0, sizeof head);
    // 0x03 is the dBASE III version byte.
    head[0] = 0x03;
    const QDate today = QDate::currentDate();
    // The last-change date: years since 1900 in one byte, then month and day.
    head[1] = static_cast<unsigned char>(today.year() - 1900);
    head[2] = static_cast<unsigned char>(today.month());
    head[3] = static_cast<unsigned char>(today.day());
    // Count at offset 4, header length at 8 and record length at 10, all little-endian, the
    // offsets open() reads them from.
    putLe32(head + 4, quint32(m_count));
    putLe16(head + 8, quint16(m_headerLength));
    putLe16(head + 10, quint16(m_recordLength));
    head[29] = CodePageWindows1252;
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(head, 1, 32, m_file);
    for (const DbfField &f : m_fields) {
        unsigned char desc[32];
        std::memset(desc, 0, sizeof desc);
        // Names are upper-cased and cut to 10 bytes. The zeroed descriptor ends the name, which
        // open() reads with strnlen up to 11 bytes.
        const QByteArray name = f.name.toUpper().toLatin1().left(10);
        std::memcpy(desc, name.constData(), size_t(name.size()));
        desc[11] = static_cast<unsigned char>(f.type);
        desc[16] = static_cast<unsigned char>(f.length);
        desc[17] = static_cast<unsigned char>(f.decimals);
        std::fwrite(desc, 1, 32, m_file);
    }
    // 0x0D ends the descriptors; open() stops at it.
    const char terminator = 0x0D;
    std::fwrite(&terminator, 1, 1, m_file);
}

void DbfFile::open(const QString &fileName)
{
    close();
    m_fileName = fileName;
    // Tries read-write first, then read-only. On a read-only stream, write locks fail with EBADF,
    // which the lock functions raise as "es de solo lectura".
    m_file = std::fopen(QFile::encodeName(fileName).constData(), "rb+");
    if (!m_file)
        m_file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!m_file)
        fileError(fileName, "no se puede abrir");
    // Other programs append and rewrite records: read the file, not a buffer.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    unsigned char head[32];
    if (std::fread(head, 1, 32, m_file) != 32) {
        close();
        throw EngineError(InvalidFile, fileName);
    }
    m_count = int(head[4] | (head[5] << 8) | (head[6] << 16) | (quint32(head[7]) << 24));
    m_headerLength = head[8] | (head[9] << 8);
    m_recordLength = head[10] | (head[11] << 8);
    m_fields.clear();
    int total = 1;
    for (;;) {
        unsigned char desc[32];
        // Only one byte is read first, so the one-byte 0x0D terminator is recognised without
        // reading past it.
        if (std::fread(desc, 1, 1, m_file) != 1) {
            close();
            throw EngineError(InvalidFile, fileName);
        }
        if (desc[0] == 0x0D)
            break;
        if (std::fread(desc + 1, 1, 31, m_file) != 31) {
            close();
            throw EngineError(InvalidFile, fileName);
        }
        DbfField f;
        f.name = QString::fromLatin1(reinterpret_cast<const char *>(desc), int(strnlen(reinterpret_cast<const char *>(desc), 11)));
        f.type = char(desc[11]);
        f.length = desc[16];
        f.decimals = desc[17];
        // total starts at 1 for the deletion flag, so it can be compared with the header's record
        // length.
        total += f.length;
        m_fields << f;
    }
    // Refuses files with no fields, descriptors that do not add up to the record length, or a
    // header shorter than its descriptors. A longer header is accepted, and records start where it
    // says.
    if (m_fields.isEmpty() || total != m_recordLength || m_headerLength < 32 + 32 * int(m_fields.size()) + 1) {
        close();
        throw EngineError(InvalidFile, fileName);
    }
    // Trust the file's size over a header count left stale by a crash.
    std::fseek(m_file, 0, SEEK_END);
    // Example: header 129, record 24 and size 250 (five records and the end mark) give fit = 121 /
    // 24 = 5. A header count of 7 is lowered to 5 and one of 4 is kept; the count is never raised.
    const long size = std::ftell(m_file);
    const int fit = int((size - m_headerLength) / m_recordLength);
    if (fit < m_count)
        m_count = qMax(0, fit);
}

int DbfFile::fieldIndex(const QString &name) const
{
    // Linear search; the first field whose name matches wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariantList DbfFile::readRecord(int index, bool *deleted) const
{
    QByteArray rec(m_recordLength, ' ');
    // Record i lies at headerLength + i × recordLength. A short read, as past the last record,
    // raises InvalidFile.
    std::fseek(m_file, long(m_headerLength) + long(index) * m_recordLength, SEEK_SET);
    if (std::fread(rec.data(), 1, size_t(m_recordLength), m_file) != size_t(m_recordLength))
        throw EngineError(InvalidFile, m_fileName);
    // Only '*' marks a record deleted.
    if (deleted)
        *deleted = rec.at(0) == '*';
    QVariantList values;
    int offset = 1;
    for (const DbfField &f : m_fields) {
        const QByteArray raw = rec.mid(offset, f.length);
        offset += f.length;
        switch (f.type) {
        case 'N': case 'F': {
            // A blank or unparsable numeric field reads as null, not 0.
            const QByteArray t = raw.trimmed();
            bool ok = false;
            const double d = t.toDouble(&ok);  // always a decimal point, whatever the locale
            values << (t.isEmpty() || !ok ? QVariant() : QVariant(d));
            break;
        }
        case 'D': {
            // A blank or malformed date reads as null.
            const QDate d = QDate::fromString(QString::fromLatin1(raw.trimmed()), QStringLiteral("yyyyMMdd"));
            values << (d.isValid() ? QVariant(d) : QVariant());
            break;
        }
        case 'L': {
            // T, t, Y and y read as true; F, f, N and n as false; any other byte, blank included,
            // reads as null.
            const char c = raw.isEmpty() ? ' ' : raw.at(0);
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                values << true;
            else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                values << false;
            else
                values << QVariant();
            break;
        }
        default: {
            QByteArray t = raw;
            // Only trailing blanks and NULs are dropped, and leading spaces stay; an all-blank
            // field reads as null.
            while (!t.isEmpty() && (t.endsWith(' ') || t.endsWith('\0')))
                t.chop(1);
            values << (t.isEmpty() ? QVariant() : QVariant(decode(t)));
        }
        }
    }
    return values;
}

QByteArray DbfFile::encode(const DbfField &field, const QVariant &value, const QString &fileName)
{
    // Null and invalid values become blanks for every field type.
    const bool empty = !value.isValid() || value.isNull();
    switch (field.type) {
    case 'N': case 'F': {
        if (empty)
            return QByteArray(field.length, ' ');
        bool ok = true;
        double d = value.toDouble(&ok);
        if (value.typeId() == QMetaType::QString) {
            QString t = value.toString().trimmed();
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            d = t.toDouble(&ok);
        }
        if (!ok)
            throw EngineError(InvalidValue, QStringLiteral("%1 no admite el valor '%2'.")
                                                .arg(fieldPhrase(field.name, fileName), value.toString()),
                              tableLabel(fileName));
        // QByteArray::number never uses the user's locale.
        QByteArray text = QByteArray::number(d, 'f', field.decimals);
        // Drops the sign of a negative zero: "-0.00" has three zeros, one point and the sign,
        // which together make up its whole length.
        if (text.startsWith('-') && text.count('0') + text.count('.') + 1 == text.size())
            text.remove(0, 1);
        // Example: a 5-byte field with 2 decimals given 123.456 builds "123.46", six bytes, and
        // raises FieldOverflow; the message shows the number with a comma.
        if (text.size() > field.length)
            throw EngineError(FieldOverflow, QStringLiteral("%1 admite como máximo %2 caracteres: %3 no cabe.")
                                                 .arg(fieldPhrase(field.name, fileName)).arg(field.length)
                                                 .arg(QString::fromLatin1(text).replace(QLatin1Char('.'),
                                                                                         QLatin1Char(','))),
                              tableLabel(fileName));
        return QByteArray(field.length - text.size(), ' ') + text;
    }
    case 'D': {
        if (empty)
            return QByteArray(8, ' ');
        // A QDateTime is stored by its date alone.
        QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!date.isValid())
            throw EngineError(InvalidValue, QStringLiteral("%1 no admite el valor '%2'.")
                                                .arg(fieldPhrase(field.name, fileName), value.toString()),
                              tableLabel(fileName));
        int y = 0, m = 0, d = 0;
        date.getDate(&y, &m, &d);
        // Years 1 to 9999 give exactly 8 digits; other years go through QDate::toString.
        if (y >= 1 && y <= 9999) {
            char text[9];
            std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
            return QByteArray(text, 8);
        }
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    case 'L':
        if (empty)
            return QByteArray(1, ' ');
        // Any non-empty value is written by its toBool().
        return value.toBool() ? QByteArray("T") : QByteArray("F");
    default: {
        if (empty)
            return QByteArray(field.length, ' ');
        QByteArray bytes;
        const QString text = value.toString();
        // An unencodable character raises InvalidValue before the length is checked, and the
        // length is measured in encoded bytes.
        if (!encodeText(text, &bytes))
            throw EngineError(InvalidValue, QStringLiteral("%1 no admite algunos caracteres de '%2'.")
                                                .arg(fieldPhrase(field.name, fileName), text),
                              tableLabel(fileName));
        if (bytes.size() > field.length)
            throw EngineError(ValueTooLong, QStringLiteral("%1 admite como máximo %2 caracteres: '%3'.")
                                                .arg(fieldPhrase(field.name, fileName)).arg(field.length).arg(text),
                              tableLabel(fileName));
        return bytes + QByteArray(field.length - bytes.size(), ' ');
    }
    }
}

int DbfFile::fileRecordCount() const
{
    unsigned char head[8];
    // pread at offset 0 reads the header without moving the stream's position. It reads the file
    // rather than m_count, so records appended by other programs count.
    if (::pread(fileno(m_file), head, sizeof head, 0) != qint64(sizeof head))
        throw EngineError(InvalidFile, m_fileName);
    int count = int(head[4] | (head[5] << 8) | (head[6] << 16) | (quint32(head[7]) << 24));
    struct stat st;
    if (::fstat(fileno(m_file), &st) == 0) {
        // Clamps the header's count to what the file's size can hold; if fstat fails, the header
        // count is returned as it is.
        const int fit = int((st.st_size - m_headerLength) / m_recordLength);
        count = qBound(0, count, qMax(0, fit));
    }
    return count;
}

void DbfFile::lockHeader()
{
    // retryFor is given the session's busyLimit. The lambda returns true once the lock is taken,
    // false while another holder keeps it, and raises at once for any other error.
    const bool locked = retryFor(Session::instance().busyLimit(), [&] {
        if (lockRange(m_file, F_WRLCK, 0, HeaderLockLength) == 0)
            return true;
        // EBADF: open() fell back to a read-only stream.
        if (errno == EBADF)
            fileError(m_fileName, "es de solo lectura");
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            fileError(m_fileName, "no se puede bloquear");
        return false;
    });
    // Still not locked after the busy limit: DatabaseBusy.
    if (!locked)
        throw EngineError(DatabaseBusy, m_fileName);
}

void DbfFile::unlockHeader()
{
    lockRange(m_file, F_UNLCK, 0, HeaderLockLength);
}

bool DbfFile::tryLockRecord(int index)
{
    if (!m_file)
        throw EngineError(NotOpen, m_fileName);
    // Locks only this record's bytes. Records start after a header of at least 65 bytes, so record
    // locks never overlap each other or the 32-byte header lock.
    if (lockRange(m_file, F_WRLCK, qint64(m_headerLength) + qint64(index) * m_recordLength, m_recordLength) == 0)
        return true;
    // Contention returns false and leaves the reaction to the caller; other failures raise.
    if (errno == EAGAIN || errno == EACCES)
        return false;
    if (errno == EBADF)
        fileError(m_fileName, "es de solo lectura");
    fileError(m_fileName, "no se puede bloquear");
}

void DbfFile::unlockRecord(int index)
{
    // Does nothing once the file is closed.
    if (m_file)
        lockRange(m_file, F_UNLCK, qint64(m_headerLength) + qint64(index) * m_recordLength, m_recordLength);
}

int DbfFile::appendRecord(const QVariantList &values)
{
    if (!m_file)
        throw EngineError(NotOpen, m_fileName);
    // Every value is encoded before the header lock is taken, so a value that does not fit raises
    // without locking.
    QByteArray rec(" ");
    for (int i = 0; i < m_fields.size(); ++i)
        rec += encode(m_fields.at(i), values.value(i), m_fileName);
    // The end mark is written together with the record, so the file stays terminated after the
    // append.
    rec += char(0x1A);
    lockHeader();
    try {
        // Another program may have appended since this one last looked.
        const int index = fileRecordCount();
        // The record and its end mark go where the file's own count ends, overwriting the old end
        // mark.
        if (std::fseek(m_file, long(m_headerLength) + long(index) * m_recordLength, SEEK_SET) != 0
            || std::fwrite(rec.constData(), 1, size_t(rec.size()), m_file) != size_t(rec.size()))
            fileError(m_fileName, "no se puede escribir");
        m_count = index + 1;
        // Only header bytes 1 to 7, the date and the count, are rewritten; the rest of the header
        // stays as it is.
        unsigned char head[7];
        const QDate today = QDate::currentDate();
        head[0] = static_cast<unsigned char>(today.year() - 1900);
        head[1] = static_cast<unsigned char>(today.month());
        head[2] = static_cast<unsigned char>(today.day());
        putLe32(head + 3, quint32(m_count));
        if (std::fseek(m_file, 1, SEEK_SET) != 0 || std::fwrite(head, 1, sizeof head, m_file) != sizeof head
            || std::fflush(m_file) != 0)
            fileError(m_fileName, "no se puede escribir");
        unlockHeader();
        return index;
    } catch (...) {
        unlockHeader();
        throw;
    }
}

void DbfFile::writeRecord(int index, const QVariantList &values)
{
    if (!m_file)
        throw EngineError(NotOpen, m_fileName);
    // The flag starts blank, so rewriting a record marked deleted also clears its mark.
    QByteArray rec(" ");
    for (int i = 0; i < m_fields.size(); ++i)
        rec += encode(m_fields.at(i), values.value(i), m_fileName);
    // The whole record is replaced in place at its offset, and fields missing from values are
    // written blank.
    std::fseek(m_file, long(m_headerLength) + long(index) * m_recordLength, SEEK_SET);
    if (std::fwrite(rec.constData(), 1, size_t(rec.size()), m_file) != size_t(rec.size()) || std::fflush(m_file) != 0)
        fileError(m_fileName, "no se puede escribir");
}

void DbfFile::markDeleted(int index)
{
    if (!m_file)
        throw EngineError(NotOpen, m_fileName);
    // Only the flag byte is written. The field bytes stay, and readRecord still returns them with
    // deleted set.
    std::fseek(m_file, long(m_headerLength) + long(index) * m_recordLength, SEEK_SET);
    const char flag = '*';
    if (std::fwrite(&flag, 1, 1, m_file) != 1 || std::fflush(m_file) != 0)
        fileError(m_fileName, "no se puede escribir");
}

void DbfFile::empty()
{
    if (!m_file)
        throw EngineError(NotOpen, m_fileName);
    // The header lock is held throughout, so no appender using it writes while the file is
    // emptied.
    lockHeader();
    m_count = 0;
    writeHeader();
    const char eof = 0x1A;
    std::fseek(m_file, m_headerLength, SEEK_SET);
    std::fwrite(&eof, 1, 1, m_file);
    // The file is cut to the header plus the end mark, dropping every record byte. The lock is
    // released before any error is raised.
    const bool ok = std::fflush(m_file) == 0 && ::ftruncate(fileno(m_file), m_headerLength + 1) == 0;
    unlockHeader();
    if (!ok)
        fileError(m_fileName, "no se puede vaciar");
}

} // namespace engine

// dBASE III files: written under a comma-decimal locale and read back by an
// independent reader; overflow errors; the dataset API over a file.
#include "enginefixture.h"

#include "engine/dbffile.h"
#include "engine/engineerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cstdio>

using namespace engine;

namespace {

QList<DbfField> diarioFields()
{
    // The fields of the journal file used by several tests. Each encoded record is 1 + 6 + 8 + 12
    // + 25 + 16 + 1 = 69 bytes, counting the leading byte that the later offsets skip.
    return {{QStringLiteral("ASIEN"), 'N', 6, 0},     {QStringLiteral("FECHA"), 'D', 8, 0},
            {QStringLiteral("SUBCTA"), 'C', 12, 0},   {QStringLiteral("CONCEPTO"), 'C', 25, 0},
            {QStringLiteral("EURODEBE"), 'N', 16, 2}, {QStringLiteral("NOCONV"), 'L', 1, 0}};
}

// Switches the C and Qt locales to Spanish for the scope.
struct SpanishLocale {
    // The name returned by setlocale is copied into a std::string at once, because the next
    // setlocale call may overwrite the buffer it points to.
    SpanishLocale() : previous(std::setlocale(LC_ALL, nullptr))
    {
        // ok is false when the system lacks the Spanish locale; the test that uses this asserts on
        // it instead of running under the wrong locale.
        ok = std::setlocale(LC_ALL, "es_ES.UTF-8") != nullptr;
        // The Qt default is switched as well, so both C formatting and QLocale-based formatting
        // would produce comma decimals.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    }
    ~SpanishLocale()
    {
        std::setlocale(LC_ALL, previous.c_str());
        // The Qt default goes back to the C locale, not to whatever default was set before the
        // scope.
        QLocale::setDefault(QLocale::c());
    }
    std::string previous;
    bool ok = false;
};

} // namespace

// Fixture over EngineTest, which supplies path(), table() and addRow(); it adds a cross-check
// against the Python dbfread reader.
class DbfTest : public EngineTest {
protected:
    // Runs dbfread on the file with the given extra arguments to DBF(); the
    // records as JSON arrays of the fields asked for.
    QJsonArray readIndependently(const QString &file, const QString &dbfArgs, const QStringList &fields)
    {
        // %1 is pasted straight after sys.argv[1], so dbfArgs must be empty or begin with a comma.
        // The field names come after the file in argv, and default=str turns dates and decimals
        // into strings.
        const QString script = QStringLiteral(
            "import json, sys\n"
            "from dbfread import DBF\n"
            "rows = []\n"
            "for r in DBF(sys.argv[1]%1):\n"
            "    rows.append([r[f] for f in sys.argv[2:]])\n"
            "print(json.dumps(rows, default=str))\n").arg(dbfArgs);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, file} + fields);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. If Python fails, the output does not parse and array() gives an empty array,
        // which the callers' size checks catch.
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    }
};

TEST_F(DbfTest, WrittenUnderCommaLocaleReadsBackIdentically)
{
    SpanishLocale spanish;
    ASSERT_TRUE(spanish.ok) << "es_ES.UTF-8 is not installed";
    // The probe proves that printf-style formatting now writes a comma, so the writer's output can
    // only be read back if it formats numbers without the locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50");  // the trap being avoided

    const QString file = path(QStringLiteral("XDIARIO.DBF"));
    DbfFile::create(file, diarioFields());
    DbfFile dbf;
    dbf.open(file);
    // Values are given in field order. "Núñez" and "€" must be representable in Windows-1252,
    // because the reader decodes strictly.
    dbf.appendRecord({1, QDate(2024, 3, 9), QStringLiteral("430000000007"), QStringLiteral("Fra. Núñez 1/€"), 1234.5,
                      false});
    dbf.appendRecord({2, QDate(1999, 12, 31), QStringLiteral("572"), QString(), -0.75, true});
    // Null QVariants for date, text and number fields must read back as null, as r3 checks below.
    dbf.appendRecord({3, QVariant(), QVariant(), QStringLiteral("vacío"), QVariant(), QVariant()});
    dbf.close();

    // The script decodes CONCEPTO as cp1252 and fails on any bad byte. FECHA is printed as an ISO
    // date, or None when empty.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "from dbfread import DBF\n"
        "rows = []\n"
        "for r in DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict'):\n"
        "    rows.append([r['ASIEN'], str(r['FECHA']) if r['FECHA'] else None, r['SUBCTA'], r['CONCEPTO'],\n"
        "                 r['EURODEBE'], r['NOCONV']])\n"
        "print(json.dumps(rows))\n");
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The reader also runs under the Spanish locale, so a locale-dependent parse on its side would
    // show up here.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("es_ES.UTF-8"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 3);
    const QJsonArray r1 = rows.at(0).toArray();
    EXPECT_EQ(r1.at(0).toInt(), 1);
    EXPECT_EQ(r1.at(1).toString(), QStringLiteral("2024-03-09"));
    EXPECT_EQ(r1.at(2).toString(), QStringLiteral("430000000007"));
    EXPECT_EQ(r1.at(3).toString(), QStringLiteral("Fra. Núñez 1/€"));
    EXPECT_DOUBLE_EQ(r1.at(4).toDouble(), 1234.5);
    EXPECT_FALSE(r1.at(5).toBool());
    const QJsonArray r2 = rows.at(1).toArray();
    EXPECT_EQ(r2.at(1).toString(), QStringLiteral("1999-12-31"));
    EXPECT_DOUBLE_EQ(r2.at(4).toDouble(), -0.75);
    EXPECT_TRUE(r2.at(5).toBool());
    const QJsonArray r3 = rows.at(2).toArray();
    EXPECT_TRUE(r3.at(1).isNull());
    EXPECT_TRUE(r3.at(4).isNull());
    EXPECT_EQ(r3.at(3).toString(), QStringLiteral("vacío"));

    // The bytes themselves: right-justified numbers with a point.
    const QByteArray raw = testsupport::readFile(file);
    // In N16,2, 1234.5 becomes "1234.50" (7 characters), padded on the left with 9 spaces to the
    // field width of 16.
    EXPECT_TRUE(raw.contains("         1234.50"));
    // Dates are stored as YYYYMMDD.
    EXPECT_TRUE(raw.contains("20240309"));
}

TEST_F(DbfTest, ValuesThatDoNotFitAreErrors)
{
    // code 0 means encode() must succeed and return bytes; any other code is the EngineError code
    // expected.
    struct Case { int no; DbfField field; QVariant value; int code; QByteArray bytes; };
    // Case 2: 1234.50 is 7 characters, one too many for width 6. Case 4: -1000 needs 5 characters
    // for width 4. Case 7 fits by length but has no Windows-1252 bytes. Case 8 accepts a comma in
    // text. Case 9 rounds to zero with no minus sign.
    const Case cases[] = {
        {1, {QStringLiteral("N"), 'N', 6, 2}, 123.456, 0, QByteArray("123.46")},
        {2, {QStringLiteral("N"), 'N', 6, 2}, 1234.5, FieldOverflow, {}},
        {3, {QStringLiteral("N"), 'N', 4, 0}, -999, 0, QByteArray("-999")},
        {4, {QStringLiteral("N"), 'N', 4, 0}, -1000, FieldOverflow, {}},
        {5, {QStringLiteral("C"), 'C', 5, 0}, QStringLiteral("abcde"), 0, QByteArray("abcde")},
        {6, {QStringLiteral("C"), 'C', 5, 0}, QStringLiteral("abcdef"), ValueTooLong, {}},
        {7, {QStringLiteral("C"), 'C', 5, 0}, QStringLiteral("日本"), InvalidValue, {}},
        {8, {QStringLiteral("N"), 'N', 5, 1}, QStringLiteral("2,5"), 0, QByteArray("  2.5")},
        {9, {QStringLiteral("N"), 'N', 5, 1}, -0.01, 0, QByteArray("  0.0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.no);
        // On success the bytes are compared and the case must not have expected an error; on throw
        // only the code is compared.
        try {
            EXPECT_EQ(DbfFile::encode(c.field, c.value), c.bytes);
            EXPECT_EQ(c.code, 0);
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

TEST_F(DbfTest, DatasetOverAFileAppendEditIndexAndEmpty)
{
    const QList<DbfField> fields = {{QStringLiteral("COD"), 'C', 12, 0}, {QStringLiteral("TITULO"), 'C', 40, 0},
                                    {QStringLiteral("SALDO"), 'N', 12, 2}};
    DbfFile::create(path(QStringLiteral("Xsubcta.DBF")), fields);
    auto x = table(QStringLiteral("XSUBCTA.dbf"), QStringLiteral("xsubcta"));  // found without case
    // With the index on COD, first() and findKey() follow key order rather than insertion order.
    x->setIndexName(QStringLiteral("COD"));
    x->open();
    // The codes are added out of key order; titles become t3, t1 and t2.
    for (const QString &code : {QStringLiteral("4300000003"), QStringLiteral("4300000001"), QStringLiteral("4000000002")})
        addRow(*x, {QStringLiteral("COD"), code, QStringLiteral("TITULO"), QStringLiteral("t") + code.right(1)});
    EXPECT_TRUE(x->findKey(QStringLiteral("4300000001")));
    EXPECT_EQ(x->fieldByName(QStringLiteral("TITULO")).asString(), QStringLiteral("t1"));
    x->first();
    // 4000000002 was added last but comes first in COD order.
    EXPECT_EQ(x->fieldByName(QStringLiteral("COD")).asString(), QStringLiteral("4000000002"));
    x->findKey(QStringLiteral("4300000003"));
    x->edit();
    x->fieldByName(QStringLiteral("SALDO")).setAsFloat(10.5);
    x->post();
    x->append();
    x->fieldByName(QStringLiteral("COD")).setAsString(QStringLiteral("1"));
    // In N12,2, 1e12 needs "1000000000000.00" (16 characters) against width 12, so post() must
    // raise FieldOverflow.
    x->fieldByName(QStringLiteral("SALDO")).setAsFloat(1e12);
    try {
        x->post();
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), FieldOverflow);
    }
    // cancel() drops the failed append, so the file keeps exactly the three posted records.
    x->cancel();
    x->close();

    DbfFile check;
    check.open(path(QStringLiteral("Xsubcta.DBF")));
    ASSERT_EQ(check.recordCount(), 3);
    // readRecord(0) is the first record appended (4300000003), the one edited to 10.5, so this
    // read goes by physical position, not index order.
    EXPECT_EQ(check.readRecord(0).value(2).toDouble(), 10.5);
    check.close();

    x->open();
    // emptyTable() removes the records; the checks below show the field descriptors, with their
    // lengths and decimals, survive.
    x->emptyTable();
    EXPECT_TRUE(x->isEmpty());
    x->close();
    check.open(path(QStringLiteral("Xsubcta.DBF")));
    EXPECT_EQ(check.recordCount(), 0);
    ASSERT_EQ(check.fields().size(), 3);  // descriptors kept
    EXPECT_EQ(check.fields().at(2).length, 12);
    EXPECT_EQ(check.fields().at(2).decimals, 2);
}

// The header names the code page the text is written in: a reader that
// trusts it (no encoding given) decodes "ñ" and "€".
TEST_F(DbfTest, HeaderNamesTheCodePage)
{
    const QString file = path(QStringLiteral("XDIARIO.DBF"));
    DbfFile::create(file, diarioFields());
    DbfFile dbf;
    dbf.open(file);
    dbf.appendRecord({1, QDate(2024, 3, 9), QStringLiteral("4300"), QStringLiteral("Muñoz 5 €"), 1.5, false});
    dbf.close();
    EXPECT_EQ(quint8(testsupport::readFile(file).at(29)), 0x03);  // Windows ANSI (1252)
    // No encoding is passed, so dbfread takes the code page from header byte 29; strict decoding
    // turns a wrong guess into a Python error.
    const QJsonArray rows = readIndependently(file, QStringLiteral(", char_decode_errors='strict'"),
                                              {QStringLiteral("CONCEPTO")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toArray().at(0).toString(), QStringLiteral("Muñoz 5 €"));
}

// A file written record by record through the writer is the file appends
// and a whole write give, byte for byte; its copy too; dbfread reads it.
TEST_F(DbfTest, WriterGivesTheBytesOfAppendsAndOfAWholeWrite)
{
    const QList<QVariantList> records = {
        {1, QDate(2024, 3, 9), QStringLiteral("430000000007"), QStringLiteral("Fra. Núñez 1/€"), 1234.5, false},
        {2, QDate(1999, 12, 31), QStringLiteral("572"), QString(), -0.75, true},
        {3, QVariant(), QVariant(), QStringLiteral("vacío"), QVariant(), QVariant()},
    };
    const QString appended = path(QStringLiteral("appended.dbf"));
    DbfFile::create(appended, diarioFields());
    {
        DbfFile dbf;
        dbf.open(appended);
        for (const QVariantList &r : records)
            dbf.appendRecord(r);
    }
    QByteArray all;
    for (const QVariantList &r : records)
        all += DbfFile::encodeRecord(diarioFields(), r);
    const QString whole = path(QStringLiteral("whole.dbf"));
    // write() takes the concatenated encoded records and their count, and must produce the same
    // header and body as three appends.
    DbfFile::write(whole, diarioFields(), all, int(records.size()));
    const QString streamed = path(QStringLiteral("streamed.dbf"));
    {
        // The writer streams already-encoded records; count() counts those taken, and finish()
        // completes the file.
        DbfWriter w(streamed, diarioFields());
        for (const QVariantList &r : records)
            w.append(DbfFile::encodeRecord(diarioFields(), r));
        EXPECT_EQ(w.count(), 3);
        w.finish();
    }
    const QString copied = path(QStringLiteral("copied.dbf"));
    // The target first holds unrelated bytes, so the byte-for-byte match below also shows copy()
    // leaves nothing of them behind.
    testsupport::writeFile(copied, "an older, longer file in the copy's place");
    DbfWriter::copy(streamed, copied);

    const QByteArray expected = testsupport::readFile(appended);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(testsupport::readFile(whole), expected);
    EXPECT_EQ(testsupport::readFile(streamed), expected);
    EXPECT_EQ(testsupport::readFile(copied), expected);
    const QJsonArray rows = readIndependently(copied, QStringLiteral(", encoding='cp1252'"),
                                              {QStringLiteral("ASIEN"), QStringLiteral("CONCEPTO")});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).toArray().at(1).toString(), QStringLiteral("Fra. Núñez 1/€"));
    EXPECT_EQ(rows.at(2).toArray().at(0).toInt(), 3);

    // An empty file is the one create() writes.
    const QString empty = path(QStringLiteral("empty.dbf"));
    DbfWriter(empty, diarioFields()).finish();
    const QString created = path(QStringLiteral("created.dbf"));
    DbfFile::create(created, diarioFields());
    EXPECT_EQ(testsupport::readFile(empty), testsupport::readFile(created));

    // A record of another length is refused, nothing written for it.
    DbfWriter w(path(QStringLiteral("short.dbf")), diarioFields());
    try {
        // " 1" is 2 bytes against a 69-byte record, so append() throws InvalidRequest and the
        // count stays at 0.
        w.append(QByteArray(" 1"));
        FAIL() << "a short record was taken";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), InvalidRequest);
    }
    EXPECT_EQ(w.count(), 0);
}

// A record filled field by field holds the bytes the general encoder gives
// for each value, halves, negative zeros and values past the fast forms
// included, and refuses what encode() refuses.
TEST_F(DbfTest, RecordFilledFieldByFieldGivesTheEncodersBytes)
{
    // The record is 1 + 16 + 16 + 5 + 8 + 12 = 58 bytes.
    const QList<DbfField> fields = {{QStringLiteral("IMPORTE"), 'N', 16, 2}, {QStringLiteral("PESETAS"), 'N', 16, 0},
                                    {QStringLiteral("TIPO"), 'N', 5, 2},     {QStringLiteral("FECHA"), 'D', 8, 0},
                                    {QStringLiteral("CONCEPTO"), 'C', 12, 0}};
    // The list covers exact halves, negative zero, near-halves, and magnitudes some fields refuse.
    // For example, 1e15 fits PESETAS (16 digits) but needs 19 characters as IMPORTE, and 1234.56
    // needs 7 characters for TIPO's width of 5.
    const double numbers[] = {0,       -0.0,        0.125,         0.375,        -0.125,          2.675,
                              1.005,   -0.004,      -0.005,        9.995,        0.5,             1.5,
                              2.5,     -2.5,        1234.56,       -1234.56,     0.1 + 0.2,       1e-9,
                              123456789012.34,      1099511627776.5,             -987654321098765.0,
                              99.994999999999,      4.35,          1e13,         1e15,            -1e14};
    // Each number is tried in each of the three numeric fields only.
    for (const double n : numbers)
        for (int i = 0; i < 3; ++i) {
            DbfRecord r(fields);
            QByteArray expected;
            bool refused = false;
            try {
                // encode() is the oracle: whatever it refuses, setNumber() and encodeRecord() must
                // refuse too.
                expected = DbfFile::encode(fields[i], n);
            } catch (const EngineError &) {
                refused = true;
            }
            // Only field i is set; the other fields stay null, so encodeRecord must give them the
            // same bytes as a fresh DbfRecord.
            QVariantList values(fields.size());
            values[i] = n;
            if (refused) {
                EXPECT_THROW(r.setNumber(i, n), EngineError) << n << " in " << fields[i].name.toStdString();
                EXPECT_THROW(DbfFile::encodeRecord(fields, values), EngineError) << n;
                continue;
            }
            r.setNumber(i, n);
            // The field starts after the leading byte and the preceding fields; for TIPO (i = 2)
            // that is 1 + 16 + 16 = 33.
            int offset = 1;
            for (int k = 0; k < i; ++k)
                offset += fields[k].length;
            EXPECT_EQ(r.bytes().mid(offset, fields[i].length), expected) << n << " in " << fields[i].name.toStdString();
            EXPECT_EQ(DbfFile::encodeRecord(fields, values), r.bytes()) << n;
        }
    const QVariant dates[] = {QDate(2026, 1, 5), QDate(1, 1, 1), QDate(9999, 12, 31), QDate(1900, 2, 28)};
    const QString texts[] = {QString(), QStringLiteral("Núñez €"), QStringLiteral("ABCDEFGHIJKL")};
    // k = 3 leaves the text unset, so a date is also checked alongside a null text.
    for (int k = 0; k < 4; ++k) {
        DbfRecord r(fields);
        r.setDate(3, dates[k].toDate());
        if (k < 3)
            r.setText(4, texts[k]);
        QVariantList values(fields.size());
        values[3] = dates[k];
        if (k < 3)
            values[4] = texts[k];
        EXPECT_EQ(r.bytes(), DbfFile::encodeRecord(fields, values)) << k;
        // FECHA starts at byte 1 + 16 + 16 + 5 = 38.
        EXPECT_EQ(r.bytes().mid(1 + 16 + 16 + 5, 8), DbfFile::encode(fields[3], dates[k])) << k;
    }
    DbfRecord r(fields);
    EXPECT_THROW(r.setText(4, QStringLiteral("ABCDEFGHIJKLM")), EngineError);   // one too many
    EXPECT_THROW(r.setText(4, QStringLiteral("√")), EngineError);               // no Windows-1252 byte
    // Text given to a numeric field goes through the same conversion encode() applies to a string,
    // comma decimal included.
    r.setText(0, QStringLiteral("12,5"));                                       // a number as text
    EXPECT_EQ(r.bytes().mid(1, 16), DbfFile::encode(fields[0], QStringLiteral("12,5")));
    r.clear();
    // clear() returns every byte, the leading one included, to a space.
    EXPECT_EQ(r.bytes(), QByteArray(1 + 16 + 16 + 5 + 8 + 12, ' '));
}

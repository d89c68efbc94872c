// A data folder's SQLite database: opening, table creation from schemas,
// transactions, local SQL, copies and the change watch.
#include "database.h"
#include "missingindexes.h"
#include "sqliteerror.h"

#include "recordlock.h"
#include "session.h"
#include "storage_p.h"

#include <QDateTime>
#include <QDir>
#include <unistd.h>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

namespace engine {

namespace {

// Process-wide registry: one Database per folder.
QHash<QString, std::weak_ptr<Database>> &registry()
{
    // The map is keyed by the cleaned absolute folder path and holds only weak pointers, so it
    // never keeps a Database alive: releasing the last shared_ptr closes the connection, and the
    // destructor drops the entry.
    static QHash<QString, std::weak_ptr<Database>> r;
    return r;
}

// Spanish order without case or accents: the collation of case-insensitive
// indexes. Ñ sorts after N. Keys are compared as UTF-16 units, each folded
// (upper case, accents dropped) and weighed; the comparison runs inside every
// index search, so it reads the UTF-8 bytes in place and allocates nothing.

// The weight of a folded UTF-16 unit: twice its value, so that Ñ can sit
// between N and O.
inline int unitWeight(char16_t u)
{
    // Only a–z are raised among ASCII units, so 'n' (110) and 'N' both weigh 'N' * 2 = 156, while
    // 'O' weighs 158.
    if (u < 128)
        return ((u >= 'a' && u <= 'z') ? u - 32 : u) * 2;
    // Each group of cases below gets the weight of the plain letter it returns, so those units
    // compare equal to that letter.
    switch (u) {
    case 0xE1: case 0xC1: case 0xE0: case 0xC0: case 0xE4: case 0xC4: case 0xE2: case 0xC2: return 'A' * 2;
    case 0xE9: case 0xC9: case 0xE8: case 0xC8: case 0xEB: case 0xCB: case 0xEA: case 0xCA: return 'E' * 2;
    case 0xED: case 0xCD: case 0xEC: case 0xCC: case 0xEF: case 0xCF: case 0xEE: case 0xCE: return 'I' * 2;
    case 0xF3: case 0xD3: case 0xF2: case 0xD2: case 0xF6: case 0xD6: case 0xF4: case 0xD4: return 'O' * 2;
    case 0xFA: case 0xDA: case 0xF9: case 0xD9: case 0xFC: case 0xDC: case 0xFB: case 0xDB: return 'U' * 2;
    case 0xE7: case 0xC7: return 'C' * 2;
    // Ñ and ñ weigh 'N' * 2 + 1 = 157. That is after every N (156) and before O (158), which is
    // why every weight is doubled.
    case 0xF1: case 0xD1: return 'N' * 2 + 1;
    }
    // Any other unit is weighed by its Qt upper case, still doubled, so the rest keep the order of
    // their upper-case code values.
    return QChar::toUpper(u) * 2;
}

// Reads UTF-16 units out of a UTF-8 key, one at a time. A byte sequence
// that is not UTF-8 sets bad (the caller then compares the slow way, as
// Qt decodes such bytes).
struct Utf8Units {
    // The next byte to read; p and end bound the key's bytes, which are not zero-terminated.
    const unsigned char *p;
    const unsigned char *end;
    char16_t low = 0;                  // second unit of a pair still to give
    // Set once a sequence fails; spanishCompare then stops reading and falls back to the decoded
    // comparison.
    bool bad = false;

    // The key counts as used up only when no low surrogate is still pending, so a four-byte
    // character at the very end still yields both of its units.
    bool atEnd() const { return !low && p == end; }
    char16_t next()
    {
        if (low) {
            const char16_t u = low;
            low = 0;
            return u;
        }
        // Callers check atEnd() before each call, so p is inside the key here.
        const unsigned char b = *p;
        int extra;
        char32_t c;
        if (b < 0x80) {
            ++p;
            return b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            bad = true;
            return 0;
        }
        // The lead byte and its extra continuation bytes must all lie before end. With 0xE2 and
        // only two bytes left, end - p is 2, which is not more than extra (2), so the sequence is
        // cut short and marked bad.
        if (end - p <= extra) {
            bad = true;
            return 0;
        }
        // Each continuation byte adds six bits: for 0xC3 0xA9, c becomes (0x03 << 6) | 0x29 =
        // 0xE9.
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                bad = true;
                return 0;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // UTF-8 forbids overlong forms (0xC0 0x80 gives 0, below 0x80), values past U+10FFFF and
        // encoded surrogates, so all three are refused.
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            bad = true;
            return 0;
        }
        // p advances only over a whole, valid sequence.
        p += extra + 1;
        if (c < 0x10000)
            return char16_t(c);
        // Above the basic plane the character becomes a pair, high unit first. For U+1F600 the
        // subtraction leaves 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D; the low unit,
        // 0xDC00 + 0x200 = 0xDE00, is kept for the next call.
        low = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        return char16_t(0xD800 + ((c - 0x10000) >> 10));
    }
};

// The same order over text decoded by Qt: only for keys that are not UTF-8.
int spanishCompareDecoded(const QString &a, const QString &b)
{
    // Compares unit by unit with the same weights. "NUÑEZ" and "NUNEZ" differ at the third unit,
    // 157 against 156, so the first sorts after.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int wa = unitWeight(a[i].unicode());
        const int wb = unitWeight(b[i].unicode());
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // When the keys are equal up to the shorter one, the shorter sorts first, as in
    // spanishCompare.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// SQLite collation callback. It returns negative, zero or positive as the p1 key sorts before,
// with or after the p2 key. Lengths are in bytes, and the user-data argument, registered as null,
// is not used.
int spanishCompare(void *, int len1, const void *p1, int len2, const void *p2)
{
    const auto *a = static_cast<const unsigned char *>(p1);
    const auto *b = static_cast<const unsigned char *>(p2);
    // A byte-order mark opening a key is no character of it (Qt drops it too).
    const auto skipBom = [](const unsigned char *&p, int &len) {
        if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            len -= 3;
        }
    };
    skipBom(a, len1);
    skipBom(b, len2);
    // Plain ASCII needs no decoding.
    int i = 0;
    // The fast path compares bytes while both are ASCII, raising only a–z. "abc" against "ABD"
    // folds to C (67) against D (68) and gives -1. These weights are unitWeight's halved, so this
    // order agrees with the slow path.
    const int n = qMin(len1, len2);
    for (; i < n; ++i) {
        const unsigned char ca = a[i];
        const unsigned char cb = b[i];
        // At the first byte above 0x7F on either side, decoding starts from there. Every earlier
        // byte was a whole ASCII character, so i is a character boundary in both keys.
        if ((ca | cb) >= 0x80)
            break;
        if (ca != cb) {
            const int wa = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
            const int wb = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
            if (wa != wb)
                return wa < wb ? -1 : 1;
        }
    }
    // Every shared byte was ASCII and equal after folding, so the shorter key sorts first: "ab"
    // before "abc".
    if (i == n)
        return len1 == len2 ? 0 : (len1 < len2 ? -1 : 1);
    // Decoding resumes at i over the rest of each key; a and b already skip any byte-order mark.
    Utf8Units ua{a + i, a + len1};
    Utf8Units ub{b + i, b + len2};
    while (!ua.atEnd() && !ub.atEnd()) {
        const char16_t xa = ua.next();
        const char16_t xb = ub.next();
        // A broken sequence on either side sends both whole keys, without their byte-order marks,
        // through Qt's decoding. Qt puts replacement characters where the bytes fail, and the
        // decoded text is compared instead.
        if (ua.bad || ub.bad)
            return spanishCompareDecoded(QString::fromUtf8(reinterpret_cast<const char *>(a), len1),
                                         QString::fromUtf8(reinterpret_cast<const char *>(b), len2));
        const int wa = unitWeight(xa);
        const int wb = unitWeight(xb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // Both keys ended together with equal weights, as "José" and "JOSE" do, so they are equal.
    if (ua.atEnd() && ub.atEnd())
        return 0;
    // A prefix sorts first, unless the longer key turns out not to be UTF-8.
    const bool firstShorter = ua.atEnd();
    Utf8Units &rest = firstShorter ? ub : ua;
    // The rest of the longer key is still read to its end. Bad bytes past the common part then
    // send the pair the decoded way, instead of ranking the shorter key as a plain prefix.
    while (!rest.atEnd()) {
        rest.next();
        if (rest.bad)
            return spanishCompareDecoded(QString::fromUtf8(reinterpret_cast<const char *>(a), len1),
                                         QString::fromUtf8(reinterpret_cast<const char *>(b), len2));
    }
    return firstShorter ? -1 : 1;
}

namespace {

// Busy handler: SQLite found the file locked by another program (a reader
// while this one commits, or a commit in progress while this one reads).
// Such locks last as long as one commit: poll in short steps, for at most
// the session's busy limit, never longer.
int busyHandler(void *data, int count)
{
    // data is the Private handed to sqlite3_busy_handler in the constructor. count is 0 on the
    // first call of each wait, which starts the clock.
    auto *d = static_cast<Database::Private *>(data);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (count == 0)
        d->busySince = now;
    // Returning 0 makes SQLite give up and fail the statement with a busy code; returning nonzero
    // makes it try again.
    if (now - d->busySince > Session::instance().busyLimit())
        return 0;
    ::usleep(count < 20 ? 200 : 2000);
    return 1;
}

// Names each index after its table: index "porNombre" of table "Clientes" becomes
// Clientes$porNombre, and the primary key (empty name) becomes Clientes$primary.
QString indexSqlName(const QString &table, const QString &index)
{
    return QStringLiteral("%1$%2").arg(table, index.isEmpty() ? QStringLiteral("primary") : index);
}

// The column list of an index over fields of schema (text fields compared
// without case use the program's collation).
QString indexColumnList(const TableSchema &schema, const QStringList &fields, bool caseInsensitive)
{
    QStringList cols;
    for (const QString &f : fields) {
        const FieldDef *fd = schema.field(f);
        // A name that is no field is taken to be a derived column; createTable and
        // addMissingIndexes check beforehand that it is one.
        if (!fd) {   // a derived column
            cols << quoteId(schema.findDerivedColumn(f)->name);
            continue;
        }
        QString c = quoteId(fd->name);
        // Only Text and Memo fields get the collation, and only in case-insensitive indexes; other
        // fields and derived columns keep SQLite's binary order.
        if (caseInsensitive && (fd->type == FieldType::Text || fd->type == FieldType::Memo))
            c += QLatin1String(" COLLATE NUVRAES");
        cols << c;
    }
    return cols.join(QLatin1String(", "));
}

// The definition of a derived column in CREATE TABLE and ALTER TABLE.
QString derivedColumnSql(const DerivedColumn &c)
{
    // A virtual generated column is worked out by SQLite on each read and never stored. A column x
    // with expression upper(a) becomes x AS (upper(a)) VIRTUAL, with the name quoted by quoteId.
    return QStringLiteral("%1 AS (%2) VIRTUAL").arg(quoteId(c.name), c.expression);
}

// A row id once used is never given to another row of the table: another
// workstation may still show, lock or be about to delete the row that had
// it. _nuvra_rowids keeps each table's highest row id ever freed (raised by
// every delete, and when the table is dropped); a row that lands at or below
// it, whoever inserts it, is moved at once above every id the table used.
// A row written on purpose at an id no row gets (0 or below) is left where
// it is: it is no row of the table, and a verification finds it.
QString sqlText(const QString &text)
{
    // Makes an SQL string literal by doubling single quotes, so a'b becomes 'a''b'. Trigger bodies
    // take no bound parameters, so the table name goes into them as such a literal.
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool hasRowIdMarks(Database &db)
{
    // _nuvra_rowids can be absent, because the constructor creates its tables only when fewer than
    // three of the other tables exist. dropTable and emptyTable call raiseRowIdMark only when this
    // query finds it.
    Statement s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_nuvra_rowids'"));
    return s.step();
}

// Raises table t's mark to at least the highest row id it holds.
void raiseRowIdMark(Database &db, const QString &t)
{
    // max keeps the mark from ever going down, and coalesce counts an empty table as 0. A mark of
    // 10 with highest row 7 stays 10; with highest row 15 it becomes 15. A table with no row in
    // _nuvra_rowids is left unchanged.
    Statement s(db, QStringLiteral("UPDATE _nuvra_rowids SET freed = max(freed, coalesce((SELECT max(rowid) FROM %1), 0)) "
                                   "WHERE name = ?")
                        .arg(quoteId(t)));
    s.bindAny(1, t);
    s.run();
}

// Gives table t its mark (at least the highest row id it holds) and the
// triggers that keep it, inside the caller's write.
void installRowIdMark(Database &db, const QString &t)
{
    {
        // Every step here can be repeated (IF NOT EXISTS, INSERT OR IGNORE, a mark that only
        // rises), so running it again on a table with only part of the set completes it and keeps
        // any existing mark.
        Statement s(db, QStringLiteral("CREATE TABLE IF NOT EXISTS _nuvra_rowids("
                                       "name TEXT PRIMARY KEY COLLATE NOCASE, freed INTEGER NOT NULL)"));
        s.run();
    }
    {
        Statement s(db, QStringLiteral("INSERT OR IGNORE INTO _nuvra_rowids(name, freed) VALUES(?, 0)"));
        s.bindAny(1, t);
        s.run();
    }
    // The mark is raised to the rows already present before any trigger exists, so those row ids
    // count as used.
    raiseRowIdMark(db, t);
    const QString table = quoteId(t);
    // Each trigger run reads the current mark through this subquery, with the table name written
    // in as a literal.
    const QString mark = QStringLiteral("(SELECT freed FROM _nuvra_rowids WHERE name = %1)").arg(sqlText(t));
    {
        // After a delete above the mark, the mark becomes the deleted row id; deleting a row at or
        // below the mark leaves it unchanged.
        Statement s(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 WHEN old.rowid > %3 BEGIN "
                                       "UPDATE _nuvra_rowids SET freed = old.rowid WHERE name = %4; END")
                            .arg(quoteId(t + QStringLiteral("$freed")), table, mark, sqlText(t)));
        s.run();
    }
    {
        // An insert landing at row id 1 up to the mark is moved past both the mark and the table's
        // highest row id. With a mark of 10 and rows up to 7, a row given id 8 becomes max(10, 8)
        // + 1 = 11.
        Statement s(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN new.rowid BETWEEN 1 AND %3 BEGIN "
                                       "UPDATE %2 SET rowid = max(%3, coalesce((SELECT max(rowid) FROM %2), 0)) + 1 "
                                       "WHERE rowid = new.rowid; END")
                            .arg(quoteId(t + QStringLiteral("$newid")), table, mark));
        s.run();
    }
}

// A unique index over rows that already repeat a key fails to build; addMissingIndexes expects
// that failure as a KeyViolation.
void createIndex(Database &db, const TableSchema &schema, const IndexDef &index)
{
    Statement s(db, QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                           .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                                quoteId(indexSqlName(schema.name(), index.name)), quoteId(schema.name()),
                                indexColumnList(schema, index.fields, index.caseInsensitive)));
    s.run();
}

} // namespace

// Statements are cached by their SQL text and prepared once with the persistent hint; the
// Statement objects used throughout this file take them from here.
sqlite3_stmt *Database::Private::prepare(const QString &sql)
{
    auto it = statements.constFind(sql);
    if (it != statements.constEnd())
        return it.value();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = sqliteErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db)));
        // Extended result codes are switched on in the constructor, so the low byte gives the
        // primary code to classify.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw EngineError(DatabaseBusy, msg);
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
            throw EngineError(DatabaseDamaged, file);
        throw EngineError(msg.contains(QLatin1String("no such table")) ? TableNotFound : SqlError, msg);
    }
    // Past 400 cached statements, the whole cache is finalized and emptied before the new one goes
    // in. This bounds a cache whose SQL texts embed table names.
    if (statements.size() > 400) {
        for (sqlite3_stmt *s : std::as_const(statements))
            sqlite3_finalize(s);
        statements.clear();
    }
    statements.insert(sql, stmt);
    return stmt;
}

// Runs SQL text without caching it. On failure, SQLite's message buffer is freed and throwSqlite
// raises the error for rc.
void Database::Private::exec(const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        sqlite3_free(err);
        throwSqlite(db, rc);
    }
}

// Must run on each connection before SQLite reads an index declared COLLATE NUVRAES, the name
// indexColumnList writes. SQLite hands the keys over as UTF-8.
void registerCollations(sqlite3 *db)
{
    sqlite3_create_collation(db, "NUVRAES", SQLITE_UTF8, nullptr, spanishCompare);
}

// The open databases are first gathered into a list of strong pointers. None is destroyed while
// the registry is walked, and the callbacks run by checkForChanges never run in the middle of that
// walk.
void checkAllDatabasesForChanges()
{
    QList<std::shared_ptr<Database>> open;
    for (const auto &weak : std::as_const(registry()))
        if (auto db = weak.lock())
            open << db;
    for (const auto &db : open)
        db->checkForChanges();
}

QString Database::databaseFileName()
{
    return QStringLiteral("nuvrarent.sqlite");
}

std::shared_ptr<Database> Database::open(const QString &folder)
{
    // The cleaned absolute path is the registry key, so "datos", "./datos/" and its full path all
    // share one Database.
    const QString canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto &reg = registry();
    // A live Database for the folder is shared; an expired entry is overwritten by the new one.
    if (auto existing = reg.value(canonical).lock())
        return existing;
    std::shared_ptr<Database> db(new Database(canonical));
    reg.insert(canonical, db);
    return db;
}

Database::Database(const QString &folder) : d(std::make_unique<Private>())
{
    d->folder = folder;
    // The folder must exist; the database file inside it is created when missing, provided the
    // folder can be written.
    if (!QFileInfo(folder).isDir())
        throw EngineError(DatabaseError, QStringLiteral("No existe la carpeta %1.").arg(folder));
    d->file = folder + QLatin1Char('/') + databaseFileName();
    const QByteArray fileName = QFile::encodeName(d->file);
    const bool exists = QFileInfo::exists(d->file);
    // A folder (or file) the user may only read opens for reading: browsing
    // and reports work, every write is refused with ReadOnlyFolder.
    const bool folderWritable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    // A missing file in a folder the user cannot write to cannot be created, so opening fails.
    if (!exists && !folderWritable)
        throw EngineError(ReadOnlyFolder, folder);
    // An existing file opens read-only when either the folder or the file cannot be written, since
    // SQLite's rollback journal is a separate file created in the folder for each write.
    d->readOnly = exists && (!folderWritable || ::access(fileName.constData(), W_OK) != 0);
    // NOMUTEX drops SQLite's own locking of the connection, so each Database must be used by one
    // thread at a time.
    const int flags = (d->readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                      | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(fileName.constData(), &d->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = sqliteErrorText(rc, d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString());
        sqlite3_close(d->db);
        d->db = nullptr;
        throw EngineError(DatabaseError, QStringLiteral("%1: %2").arg(d->file, msg));
    }
    // Extended codes are what prepare masks with 0xff to tell busy, locked and damaged files apart
    // from other failures.
    sqlite3_extended_result_codes(d->db, 1);
    // The handler gets the Private, which lives as long as the connection does.
    sqlite3_busy_handler(d->db, busyHandler, d.get());
    registerCollations(d->db);
    // Everything from here on can throw; the catch below releases the connection before
    // rethrowing.
    try {
        if (!d->readOnly && lockFile().isReadOnly())
            d->readOnly = true;
        lockFile().markOpen(Session::instance().busyLimit());
        // FULL makes each commit sync the file before it returns.
        d->exec("PRAGMA synchronous=FULL");
        // The page cache stays at SQLite's default size. SQLite 3.40 walks
        // the whole page cache at the commit of a transaction that split a
        // b-tree page, so a cache large enough to hold a growing company
        // makes every save slower as the company grows (demo_bench shows it
        // with "cache_size=-262144").
        // Opening only reads, unless the folder is new: it never waits for
        // another program's transaction.
        int present = 0;
        {
            // Counts which of the three bookkeeping tables exist; all three present means the
            // folder is already set up.
            Statement s(*this, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                              "('_nuvra_tables', '_nuvra_versions', '_nuvra_autoinc')"));
            if (s.step())
                present = int(s.int64(0));
        }
        QString mode;
        {
            Statement s(*this, QStringLiteral("PRAGMA journal_mode"));
            if (s.step())
                mode = s.value(0, FieldType::Memo).toString().toLower();
        }
        // The journal mode is changed only when it differs, because changing it writes; a
        // read-only connection keeps whatever mode it finds.
        if (!d->readOnly && mode != QLatin1String("delete"))
            d->exec("PRAGMA journal_mode=DELETE");
        // Fewer than three means a new folder, or one with only part of its setup. The four tables
        // are created with IF NOT EXISTS in a single write, so a partial setup is completed.
        if (present < 3) {
            if (d->readOnly)
                throw EngineError(ReadOnlyFolder, folder);
            WriteScope scope(*this);
            d->exec("CREATE TABLE IF NOT EXISTS _nuvra_tables(name TEXT PRIMARY KEY COLLATE NOCASE, "
                    "file_name TEXT NOT NULL, schema TEXT NOT NULL)");
            d->exec("CREATE TABLE IF NOT EXISTS _nuvra_versions(id INTEGER PRIMARY KEY, "
                    "name TEXT NOT NULL UNIQUE COLLATE NOCASE, version INTEGER NOT NULL DEFAULT 0)");
            d->exec("CREATE TABLE IF NOT EXISTS _nuvra_autoinc(name TEXT NOT NULL COLLATE NOCASE, "
                    "field TEXT NOT NULL COLLATE NOCASE, next INTEGER NOT NULL, PRIMARY KEY(name, field))");
            d->exec("CREATE TABLE IF NOT EXISTS _nuvra_rowids(name TEXT PRIMARY KEY COLLATE NOCASE, "
                    "freed INTEGER NOT NULL)");
            scope.commit();
        }
    } catch (...) {
        // Cached statements must be finalized before sqlite3_close, which refuses to close a
        // connection that still has unfinalized statements.
        for (sqlite3_stmt *s : std::as_const(d->statements))
            sqlite3_finalize(s);
        d->statements.clear();
        sqlite3_close(d->db);
        d->db = nullptr;
        throw;
    }
}

Database::~Database()
{
    // Statements are finalized first, for the same reason as in the constructor's catch.
    for (sqlite3_stmt *s : std::as_const(d->statements))
        sqlite3_finalize(s);
    if (d->db) {
        // A Transaction still open at this point is rolled back before the connection closes.
        if (d->inTransaction)
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(d->db);
    }
    auto &reg = registry();
    auto it = reg.find(d->folder);
    // By now this Database's weak pointer has expired. An entry that is still alive belongs to a
    // newer Database opened for the same folder, and it is kept.
    if (it != reg.end() && it.value().expired())
        reg.erase(it);
}

QString Database::folder() const { return d->folder; }
bool Database::isReadOnly() const { return d->readOnly; }

bool Database::isOpenInProcess(const QString &folder)
{
    const QString canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // A folder never opened, or whose Database is gone, yields an expired default pointer and so
    // false.
    return !registry().value(canonical).expired();
}

bool Database::writeTransactionOpen()
{
    // Only Transaction sets inTransaction; a WriteScope's own BEGIN IMMEDIATE does not. So this
    // reports whether any open database in the process is inside a Transaction.
    for (const auto &weak : std::as_const(registry()))
        if (auto db = weak.lock())
            if (db->inTransaction())
                return true;
    return false;
}

void Database::checkWritable() const
{
    if (d->readOnly)
        throw EngineError(ReadOnlyFolder, d->folder);
}
QString Database::filePath() const { return d->file; }
sqlite3 *Database::handle() const { return d->db; }

RecordLockFile &Database::lockFile()
{
    // The lock file object is made on first use and kept for the Database's life.
    if (!d->locks)
        d->locks = std::make_unique<RecordLockFile>(d->folder);
    return *d->locks;
}

void Database::createTable(const TableSchema &schema)
{
    // A table already registered is left as it is, whatever schema is passed now.
    if (tableExists(schema.name()))
        return;
    const QString t = schema.name();
    QStringList columns;
    // Only stored fields become columns, with their SQL types; the derived columns follow them.
    for (const FieldDef &f : schema.fields())
        if (f.isStored())
            columns << quoteId(f.name) + QLatin1Char(' ') + sqlTypeOf(f);
    if (columns.isEmpty())
        throw EngineError(InvalidRequest,
                          QStringLiteral("La tabla %1 no tiene ningún campo guardado.").arg(tableLabel(t)), t);
    for (const DerivedColumn &c : schema.derivedColumns())
        columns << derivedColumnSql(c);
    // A key field must be a stored field or a derived column. Any other name fails the creation,
    // and the WriteScope then rolls back the CREATE TABLE already run.
    auto checkFields = [&](const QStringList &fields) {
        for (const QString &f : fields)
            if ((!schema.field(f) || !schema.field(f)->isStored()) && !schema.findDerivedColumn(f))
                throw EngineError(FieldNotFound,
                                  QStringLiteral("%1 no existe o no se guarda.").arg(fieldPhrase(f, t)), t);
    };
    auto indexColumns = [&](const QStringList &fields, bool ci) { return indexColumnList(schema, fields, ci); };
    WriteScope scope(*this);
    {
        Statement s(*this, QStringLiteral("CREATE TABLE %1(%2)").arg(quoteId(t), columns.join(QLatin1String(", "))));
        s.run();
    }
    // The primary key becomes a unique index named table$primary, always compared with case.
    if (!schema.primaryKeyFields().isEmpty()) {
        checkFields(schema.primaryKeyFields());
        Statement s(*this, QStringLiteral("CREATE UNIQUE INDEX %1 ON %2(%3)")
                               .arg(quoteId(indexSqlName(t, QString())), quoteId(t),
                                    indexColumns(schema.primaryKeyFields(), false)));
        s.run();
    }
    for (const IndexDef &i : schema.indexes()) {
        checkFields(i.fields);
        createIndex(*this, schema, i);
    }
    {
        // dropTable deletes only the _nuvra_tables and _nuvra_autoinc rows, so this version row
        // survives a drop. A table made again under the same name keeps its id, and its count goes
        // on rising instead of restarting.
        Statement s(*this, QStringLiteral("INSERT OR IGNORE INTO _nuvra_versions(name, version) VALUES(?, 0)"));
        s.bindAny(1, t);
        s.run();
    }
    qint64 versionId = 0;
    {
        Statement s(*this, QStringLiteral("SELECT id FROM _nuvra_versions WHERE name = ?"));
        s.bindAny(1, t);
        if (s.step())
            versionId = s.int64(0);
    }
    // Any row write raises the table's version through three triggers, named table$INSERT,
    // table$UPDATE and table$DELETE. The version id is written into the trigger text, because
    // triggers take no parameters.
    for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
        Statement s(*this, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN "
                                          "UPDATE _nuvra_versions SET version = version + 1 WHERE id = %4; END")
                               .arg(quoteId(t + QLatin1Char('$') + QLatin1String(event)), QLatin1String(event),
                                    quoteId(t))
                               .arg(versionId));
        s.run();
    }
    // The row id mark and its two triggers join the same write.
    installRowIdMark(*this, t);
    // Each stored AutoInc field starts its counter at 1; REPLACE overwrites any row already there
    // for the field.
    for (const FieldDef &f : schema.fields())
        if (f.type == FieldType::AutoInc && f.isStored()) {
            Statement s(*this, QStringLiteral("INSERT OR REPLACE INTO _nuvra_autoinc(name, field, next) VALUES(?, ?, 1)"));
            s.bindAny(1, t);
            s.bindAny(2, f.name);
            s.run();
        }
    {
        Statement s(*this, QStringLiteral("INSERT INTO _nuvra_tables(name, file_name, schema) VALUES(?, ?, ?)"));
        s.bindAny(1, t);
        // file_name falls back to the table name; tableNames lists this column.
        s.bindAny(2, schema.fileName().isEmpty() ? t : schema.fileName());
        s.bindAny(3, QString::fromUtf8(schema.toJson()));
        s.run();
    }
    // The schema is cached only after the commit, so a failed creation leaves no cached schema for
    // a table that does not exist.
    scope.commit();
    d->schemas.insert(t.toLower(), schema);
}

// Adds to the stored table each index the declared schema names and the stored one lacks, and
// returns their names. An index whose plain fields are not all stored fields is skipped; the
// derived columns an index needs are added along with it.
QStringList addMissingIndexes(Database &db, const TableSchema &declared)
{
    const QString t = declared.name();
    TableSchema stored = db.schema(t);
    QStringList added;
    for (const IndexDef &i : declared.indexes()) {
        if (stored.findIndex(i.name))
            continue;
        bool fields = true;
        QList<DerivedColumn> derived;   // the derived columns the table still lacks
        for (const QString &f : i.fields) {
            if (const DerivedColumn *c = declared.findDerivedColumn(f)) {
                if (!stored.findDerivedColumn(f))
                    derived << *c;
                continue;
            }
            // Plain fields are checked against the stored schema, because only the stored schema's
            // fields are columns of the table.
            fields = fields && stored.field(f) && stored.field(f)->isStored();
        }
        if (!fields)
            continue;
        // Each index gets its own write, so refusing one index rolls back only its own derived
        // columns, and indexes added earlier stay.
        WriteScope scope(db);
        // The derived columns first: each is worked out from the fields, so
        // adding it writes no row.
        for (const DerivedColumn &c : std::as_const(derived)) {
            Statement a(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteId(t), derivedColumnSql(c)));
            a.run();
        }
        TableSchema with = stored;
        for (const DerivedColumn &c : std::as_const(derived))
            with.derivedColumn(c.name, c.expression);
        try {
            createIndex(db, with, i);
        } catch (const EngineError &e) {
            // continue leaves scope uncommitted, so its destructor rolls back the derived columns
            // just added; stored and the cache stay as they were.
            if (e.code() == KeyViolation)
                continue;   // rows the index would refuse: the table keeps working without it
            throw;
        }
        // The JSON in _nuvra_tables and the cache now list the index and its derived columns, so a
        // later call does not add them again.
        stored = with;
        stored.index(i.name, i.fields, i.unique, i.caseInsensitive);
        Statement s(db, QStringLiteral("UPDATE _nuvra_tables SET schema = ? WHERE name = ?"));
        s.bindAny(1, QString::fromUtf8(stored.toJson()));
        s.bindAny(2, t);
        s.run();
        scope.commit();
        db.priv().schemas.insert(t.toLower(), stored);
        added << i.name;
    }
    return added;
}

QStringList addRowIdMarks(Database &db)
{
    // Only reads when every table has its mark.
    QStringList lacking;
    {
        // Lists registered tables that exist in SQLite but have fewer than two row-id triggers.
        // Names are compared through lower(), since table names match without case.
        Statement s(db, QStringLiteral(
                            "SELECT t.name FROM _nuvra_tables t WHERE EXISTS (SELECT 1 FROM sqlite_master m "
                            "WHERE m.type = 'table' AND lower(m.name) = lower(t.name)) AND (SELECT count(*) FROM "
                            "sqlite_master m WHERE m.type = 'trigger' AND lower(m.name) IN (lower(t.name || '$freed'), "
                            "lower(t.name || '$newid'))) < 2 ORDER BY t.name"));
        while (s.step())
            lacking << s.value(0, FieldType::Memo).toString();
    }
    if (lacking.isEmpty())
        return lacking;
    WriteScope scope(db);
    // A single write installs every missing mark; installRowIdMark also creates _nuvra_rowids if
    // the folder lacks it.
    for (const QString &t : std::as_const(lacking))
        installRowIdMark(db, t);
    scope.commit();
    return lacking;
}

void Database::dropTable(const QString &name)
{
    const QString t = tableSqlName(name);
    // Dropping an unknown table does nothing.
    if (!tableExists(t))
        return;
    WriteScope scope(*this);
    // The table's row ids stay used: a table made again under its name
    // starts above them.
    if (hasRowIdMarks(*this))
        raiseRowIdMark(*this, t);
    {
        // The mark is raised before the drop, while max(rowid) can still be read. DROP TABLE also
        // removes the table's triggers, but its _nuvra_rowids and _nuvra_versions rows remain.
        Statement s(*this, QStringLiteral("DROP TABLE %1").arg(quoteId(t)));
        s.run();
    }
    for (const char *sql : {"DELETE FROM _nuvra_tables WHERE name = ?", "DELETE FROM _nuvra_autoinc WHERE name = ?"}) {
        Statement s(*this, QLatin1String(sql));
        s.bindAny(1, t);
        s.run();
    }
    scope.commit();
    d->schemas.remove(t.toLower());
    // localVersion rises after drops, empties, SQL run through execute, rollbacks and changes seen
    // from other connections.
    bumpLocalVersion();
}

bool Database::tableExists(const QString &name) const
{
    const QString t = tableSqlName(name);
    // Cache keys are lower-case names. A cache hit needs no query, and _nuvra_tables also matches
    // names without case.
    if (d->schemas.contains(t.toLower()))
        return true;
    Statement s(*const_cast<Database *>(this), QStringLiteral("SELECT 1 FROM _nuvra_tables WHERE name = ?"));
    s.bindAny(1, t);
    return s.step();
}

TableSchema Database::schema(const QString &name) const
{
    const QString t = tableSqlName(name);
    auto it = d->schemas.constFind(t.toLower());
    if (it != d->schemas.constEnd())
        return it.value();
    Statement s(*const_cast<Database *>(this), QStringLiteral("SELECT schema FROM _nuvra_tables WHERE name = ?"));
    s.bindAny(1, t);
    if (!s.step())
        throw EngineError(TableNotFound,
                          QStringLiteral("No existe la tabla %1 en la carpeta %2.")
                              .arg(tableLabel(name), d->folder),
                          t);
    // The schema JSON is parsed once and cached until the table is dropped or an index is added.
    const TableSchema schema = TableSchema::fromJson(s.value(0, FieldType::Memo).toString().toUtf8());
    d->schemas.insert(t.toLower(), schema);
    return schema;
}

QStringList Database::tableNames() const
{
    QStringList names;
    {
        Statement s(*const_cast<Database *>(this), QStringLiteral("SELECT file_name FROM _nuvra_tables"));
        while (s.step())
            names << s.value(0, FieldType::Memo).toString();
    }
    // Registered tables come first, sorted by their file names without case; the folder's dBASE
    // files follow in their own order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList dbf = QDir(d->folder).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF"),
                                                  QStringLiteral("*.Dbf")},
                                                 QDir::Files, QDir::Name | QDir::IgnoreCase);
    // On a file system that ignores case, the three patterns can match the same file more than
    // once; the duplicates are dropped.
    dbf.removeDuplicates();
    return names + dbf;
}

void Database::emptyTable(const QString &name)
{
    const QString t = tableSqlName(name);
    // Throws TableNotFound when the table does not exist, before any write begins.
    schema(t);
    WriteScope scope(*this);
    // The mark first, in one step: the delete then has none to raise.
    if (hasRowIdMarks(*this))
        raiseRowIdMark(*this, t);
    // Since the mark already equals the highest row id, no deleted row lies above it and the
    // $freed trigger fires for none. The $DELETE trigger still raises the version once per row.
    Statement s(*this, QStringLiteral("DELETE FROM %1").arg(quoteId(t)));
    s.setTable(t);
    s.run();
    scope.commit();
    bumpLocalVersion();
}

void Database::startTransaction()
{
    if (d->inTransaction)
        throw EngineError(TransactionError, QStringLiteral("A transaction is already active."));
    // The order is fixed: refuse read-only folders, take the folder's write lock in the lock file,
    // then start SQLite's write. A failed BEGIN gives the lock back.
    checkWritable();
    lockFile().lockWrites(Session::instance().busyLimit());
    try {
        // IMMEDIATE takes SQLite's write lock at once, so any wait for another writer happens
        // here, through busyHandler, rather than at the first write.
        d->exec("BEGIN IMMEDIATE");
    } catch (...) {
        lockFile().unlockWrites();
        throw;
    }
    d->inTransaction = true;
}

void Database::commit()
{
    if (!d->inTransaction)
        throw EngineError(TransactionError, QStringLiteral("No transaction is active."));
    // The flag is cleared and the write lock released only once COMMIT has succeeded.
    d->exec("COMMIT");
    d->inTransaction = false;
    lockFile().unlockWrites();
}

void Database::rollback()
{
    if (!d->inTransaction)
        throw EngineError(TransactionError, QStringLiteral("No transaction is active."));
    // The flag is cleared first, so the Database leaves the transaction even if the steps below
    // fail.
    d->inTransaction = false;
    // SQLite may already have rolled back on its own after some errors, so ROLLBACK is sent only
    // while a transaction is still open.
    if (!sqlite3_get_autocommit(d->db))
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    lockFile().unlockWrites();
    // Rows read inside the undone transaction may no longer exist, so the local version rises.
    bumpLocalVersion();
}

bool Database::inTransaction() const { return d->inTransaction; }

int Database::execute(const QString &sql, const QVariantList &params)
{
    // Runs sql in its own write, or in a savepoint of an open Transaction, and returns the number
    // of rows it changed. Parameters bind in order from 1.
    WriteScope scope(*this);
    int changes = 0;
    {
        Statement s(*this, sql);
        for (int i = 0; i < params.size(); ++i)
            s.bindAny(i + 1, params.at(i));
        s.run();
        // The change count is read while it still belongs to this statement, before the scope
        // commits.
        changes = sqlite3_changes(d->db);
    }
    scope.commit();
    bumpLocalVersion();
    return changes;
}

int Database::execute(const QString &sql, const QVariantMap &params)
{
    WriteScope scope(*this);
    int changes = 0;
    {
        Statement s(*this, sql);
        const int count = sqlite3_bind_parameter_count(s.handle());
        for (int i = 1; i <= count; ++i) {
            const char *pname = sqlite3_bind_parameter_name(s.handle(), i);
            if (!pname)
                continue;
            // Named parameters match map keys without case and without their leading sign, so
            // :Cliente, @cliente and $CLIENTE all take the value under "cliente". When keys differ
            // only by case, the later one in map order wins. A plain ? has no name, stays unbound
            // and reads as NULL.
            const QString key = QString::fromUtf8(pname + 1).toLower();
            for (auto it = params.constBegin(); it != params.constEnd(); ++it)
                if (it.key().toLower() == key)
                    s.bindAny(i, it.value());
        }
        s.run();
        changes = sqlite3_changes(d->db);
    }
    scope.commit();
    bumpLocalVersion();
    return changes;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Statement s(*this, sql);
    for (int i = 0; i < params.size(); ++i)
        s.bindAny(i + 1, params.at(i));
    // No row gives a null QVariant, and so does a NULL in the first column, which no case below
    // handles.
    if (!s.step())
        return QVariant();
    // The value's own storage type picks the conversion, not any declared field type: an integer
    // comes back as qint64, text as a string.
    const int type = sqlite3_column_type(s.handle(), 0);
    switch (type) {
    case SQLITE_INTEGER: return s.int64(0);
    case SQLITE_FLOAT: return s.value(0, FieldType::Number);
    case SQLITE_TEXT: return s.value(0, FieldType::Memo);
    case SQLITE_BLOB: return s.value(0, FieldType::Blob);
    }
    return QVariant();
}

void Database::copyTo(const QString &fileName)
{
    // This check gives a Spanish message for an existing file. VACUUM INTO then writes a compacted
    // copy of the whole database as one consistent snapshot.
    if (QFileInfo::exists(fileName))
        throw EngineError(FileError, QStringLiteral("Ya existe el fichero %1.").arg(fileName));
    Statement s(*this, QStringLiteral("VACUUM INTO ?"));
    s.bindAny(1, fileName);
    s.run();
}

int Database::watchTable(const QString &tableName, ChangeCallback callback)
{
    const QString t = tableSqlName(tableName);
    // Ids come from a counter that only rises, so no id is reused while the Database lives.
    const int id = d->nextWatchId++;
    d->watches.append({id, t, std::move(callback)});
    // The first watch of a table records its current version; later watches of the same table keep
    // that baseline.
    if (!d->seenVersions.contains(t.toLower()))
        d->seenVersions.insert(t.toLower(), tableVersion(t));
    // data_version is read once, as a baseline. SQLite changes it when another connection commits,
    // but not for this connection's own commits.
    if (d->dataVersion < 0) {
        Statement s(*this, QStringLiteral("PRAGMA data_version"));
        if (s.step())
            d->dataVersion = s.int64(0);
    }
    return id;
}

void Database::unwatch(int id)
{
    // An unknown id is ignored.
    for (int i = 0; i < d->watches.size(); ++i)
        if (d->watches.at(i).id == id) {
            d->watches.removeAt(i);
            return;
        }
}

void Database::checkForChanges()
{
    // Without watches nothing is read at all.
    if (d->watches.isEmpty())
        return;
    qint64 version = 0;
    {
        Statement s(*this, QStringLiteral("PRAGMA data_version"));
        if (s.step())
            version = s.int64(0);
    }
    // An unchanged data_version means no other connection has committed since the last check, so
    // the per-table versions are not read.
    if (version == d->dataVersion)
        return;
    d->dataVersion = version;
    QHash<QString, qint64> current;
    {
        Statement s(*this, QStringLiteral("SELECT name, version FROM _nuvra_versions"));
        while (s.step())
            current.insert(s.value(0, FieldType::Memo).toString().toLower(), s.int64(1));
    }
    QStringList changed;
    for (auto it = d->seenVersions.begin(); it != d->seenVersions.end(); ++it) {
        // A table whose version row is gone keeps its last value and is not reported. One last
        // seen at 5 and now at 7 is reported once and stored as 7.
        const qint64 now = current.value(it.key(), it.value());
        if (now != it.value()) {
            it.value() = now;
            changed << it.key();
        }
    }
    if (changed.isEmpty())
        return;
    bumpLocalVersion();
    const auto watches = d->watches;  // callbacks may unwatch
    for (const auto &w : watches)
        if (changed.contains(w.table.toLower()))
            w.callback(w.table);
}

qint64 Database::tableVersion(const QString &tableName) const
{
    Statement s(*const_cast<Database *>(this), QStringLiteral("SELECT version FROM _nuvra_versions WHERE name = ?"));
    s.bindAny(1, tableSqlName(tableName));
    // A table with no version row reads as version 0.
    return s.step() ? s.int64(0) : 0;
}

quint64 Database::localVersion() const { return d->localVersion; }
void Database::bumpLocalVersion() { ++d->localVersion; }
void Database::failAfterSteps(int steps) { d->failAfter = steps; }

Transaction::Transaction(Database &database) : m_database(database)
{
    // The transaction starts in the constructor and startTransaction's errors propagate, so a
    // constructed Transaction holds an open transaction until it commits.
    m_database.startTransaction();
}

Transaction::~Transaction()
{
    // Leaving the scope without a commit rolls back. Errors are swallowed because a destructor
    // must not throw, and rollback clears the flag before anything that can fail.
    if (!m_done) {
        try {
            m_database.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    m_database.commit();
    // m_done is set only after the commit succeeds, so after a failed commit the destructor still
    // rolls back.
    m_done = true;
}

WriteScope::WriteScope(Database &db) : m_db(db), m_nested(db.inTransaction())
{
    // Inside a Transaction the scope is a savepoint: the outer transaction already holds the lock
    // file and SQLite's write lock, and rolling it back also undoes this.
    if (m_nested) {
        m_db.priv().exec("SAVEPOINT nuvra_write");
        return;
    }
    m_db.checkWritable();
    // Same order as startTransaction: writable check, lock file, then BEGIN IMMEDIATE, giving the
    // lock back if BEGIN fails.
    m_db.lockFile().lockWrites(Session::instance().busyLimit());
    try {
        m_db.priv().exec("BEGIN IMMEDIATE");
    } catch (...) {
        m_db.lockFile().unlockWrites();
        throw;
    }
}

WriteScope::~WriteScope()
{
    if (m_done)
        return;
    sqlite3 *h = m_db.handle();
    if (m_nested) {
        // ROLLBACK TO undoes the savepoint's writes but leaves it open, and RELEASE then removes
        // it, returning the outer transaction to its state before the scope. Nested scopes reuse
        // the name, and both statements act on the innermost savepoint of that name.
        sqlite3_exec(h, "ROLLBACK TO nuvra_write", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "RELEASE nuvra_write", nullptr, nullptr, nullptr);
    } else {
        // Without a commit, the write is rolled back if SQLite still has it open, and the folder's
        // write lock is always given back.
        if (!sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        m_db.lockFile().unlockWrites();
    }
}

void WriteScope::commit()
{
    // A nested commit only folds the savepoint into the outer transaction; its changes last only
    // once that transaction commits.
    m_db.priv().exec(m_nested ? "RELEASE nuvra_write" : "COMMIT");
    m_done = true;
    if (!m_nested)
        m_db.lockFile().unlockWrites();
}

} // namespace engine

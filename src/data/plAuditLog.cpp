// The change record: the facts a connection gives its triggers, reading and
// decoding records, and the hash chain that seals them.

#include "plAuditLog.h"

#include "plDates.h"
#include "plVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <limits>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

namespace {

// Takes the effective user's name from the password database, falling back to the USER environment
// variable, which may be empty.
QString osUserName()
{
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

// Stores the program, OS user, executable path and process id as USER_SESSION context variables,
// which last as long as this connection.
void setAuditSessionFacts(TIBODatabase &db)
{
    // Without a QCoreApplication the program name falls back to this text and the process path
    // stays empty.
    QString program = QStringLiteral("purselog");
    QString process;
    if (QCoreApplication::instance()) {
        program = QCoreApplication::applicationName();
        process = QCoreApplication::applicationFilePath();
    }
    program += QLatin1Char(' ') + GetBuildInfoAsString();
    TIBOQuery q(&db);
    // Selecting from the one-row rdb$database runs the four rdb$set_context calls exactly once.
    // The casts give each parameter a known type and length.
    q.setSQL(QStringLiteral(
            "select rdb$set_context('USER_SESSION', 'PL_PROGRAM', cast(:PROGRAM as "
            "varchar(255))) as a, rdb$set_context('USER_SESSION', 'PL_OSUSER', cast(:OSUSER as "
            "varchar(255))) as b, rdb$set_context('USER_SESSION', 'PL_PROCESS', cast(:PROCESS as "
            "varchar(255))) as c, rdb$set_context('USER_SESSION', 'PL_PROCESSID', "
            "cast(:PROCESSID as varchar(20))) as d from rdb$database"));
    q.ParamByName(QStringLiteral("PROGRAM")).setAsString(program.left(255));
    q.ParamByName(QStringLiteral("OSUSER")).setAsString(osUserName().left(255));
    // right() keeps the last 255 characters of a long path, so the executable's file name survives
    // the cut.
    q.ParamByName(QStringLiteral("PROCESS")).setAsString(process.right(255));
    q.ParamByName(QStringLiteral("PROCESSID")).setAsString(QString::number(getpid()));
    // Open then Close is enough: the select runs only for its side effects, and its values are
    // never read.
    q.Open();
    q.Close();
}

QString describeSession(const AuditSession &s)
{
    QStringList where;
    if (!s.osUser.isEmpty())
        where << QStringLiteral("OS user %1").arg(s.osUser);
    QString proc = s.process;
    if (s.processId != 0)
        proc += (proc.isEmpty() ? QStringLiteral("process ") : QStringLiteral(" "))
                + QString::number(s.processId);
    if (!s.host.isEmpty())
        proc += QStringLiteral(" on %1").arg(s.host);
    if (!proc.isEmpty())
        where << proc;
    QString text = s.dbUser.isEmpty() ? QStringLiteral("(no user)") : s.dbUser;
    if (s.program.isEmpty())
        where << QStringLiteral("no program named itself");
    else
        where << s.program;
    return text + QStringLiteral(" (") + where.join(QStringLiteral("; ")) + QLatin1Char(')');
}

// A blank user matches every session. Otherwise the trimmed text must equal the database user or
// the OS user, ignoring case.
bool sessionMatchesUser(const AuditSession &s, const QString &user)
{
    const QString u = user.trimmed();
    return u.isEmpty() || s.dbUser.compare(u, Qt::CaseInsensitive) == 0
            || s.osUser.compare(u, Qt::CaseInsensitive) == 0;
}

// --- the CHANGES text ---------------------------------------------------------

namespace {

// Reads one value at `i`; false when the text is not well formed.
bool readValue(const QList<uint> &t, qsizetype &i, std::optional<QString> &value, bool &hidden)
{
    // A value has three forms. ~ is NULL. * is a hidden value, also NULL here, with hidden set.
    // Otherwise it is either a bare token up to the next : , or ;, or a length-prefixed text
    // n:chars. Example: at 4:Anna, the colon gives n = 4, the value is Anna, and i stops on the
    // comma.
    if (i >= t.size())
        return false;
    if (t[i] == '~') {
        ++i;
        value.reset();
        return true;
    }
    if (t[i] == '*') {
        ++i;
        value.reset();
        hidden = true;
        return true;
    }
    // j stops at the first separator; running off the end means the entry was never closed.
    qsizetype j = i;
    while (j < t.size() && t[j] != ':' && t[j] != ',' && t[j] != ';')
        ++j;
    if (j >= t.size())
        return false;
    auto text = [&t](qsizetype from, qsizetype to) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(t.constData() + from),
                                 to - from);
    };
    // The separator is , or ;, not :, so the token is a bare value. i is left on that separator
    // for the caller to check.
    if (t[j] != ':') { // a number or a date, as it is
        value = text(i, j);
        i = j;
        return true;
    }
    bool ok = false;
    const qsizetype n = text(i, j).toLongLong(&ok);
    // The length must be a non-negative number and the characters it counts must fit. They are
    // taken whole, so they may themselves hold : , ; or =.
    if (!ok || n < 0 || j + 1 + n > t.size())
        return false;
    value = text(j + 1, j + 1 + n);
    i = j + 1 + n;
    return true;
}

} // namespace

// Parses entries of the form COLUMN=before,after; one after another. Any malformed entry makes the
// whole text fail with nullopt, while an empty text gives an empty list. Example: NAME=3:Ann,~;
// gives column NAME, before Ann, after NULL.
std::optional<QList<AuditChange>> decodeAuditChanges(const QString &text)
{
    // Lengths count characters as the engine does: code points.
    const QList<uint> t = text.toUcs4();
    QList<AuditChange> out;
    qsizetype i = 0;
    while (i < t.size()) {
        qsizetype eq = i;
        while (eq < t.size() && t[eq] != '=')
            ++eq;
        // If no = is left, or the column name is empty, the text is not well formed.
        if (eq >= t.size() || eq == i)
            return std::nullopt;
        AuditChange c;
        c.column = QString::fromUcs4(reinterpret_cast<const char32_t *>(t.constData() + i), eq - i);
        i = eq + 1;
        // Whether each side is hidden is noted before readValue moves i past the star. The shared
        // hidden flag turns true if either side is hidden.
        c.hiddenBefore = i < t.size() && t[i] == '*';
        if (!readValue(t, i, c.before, c.hidden) || i >= t.size() || t[i] != ',')
            return std::nullopt;
        ++i;
        c.hiddenAfter = i < t.size() && t[i] == '*';
        if (!readValue(t, i, c.after, c.hidden) || i >= t.size() || t[i] != ';')
            return std::nullopt;
        ++i;
        out << c;
    }
    return out;
}

// A hidden change shows only its column name, so its values never reach the text; NULL prints as
// (none). Example: before NULL and after 5 give AMOUNT "5". Before 5 and after NULL give AMOUNT
// was "5". Both present give AMOUNT "5" -> "6".
QString describeAuditChanges(const QList<AuditChange> &changes)
{
    QStringList parts;
    for (const AuditChange &c : changes) {
        if (c.hidden) {
            parts << QStringLiteral("%1 changed").arg(c.column);
            continue;
        }
        auto v = [](const std::optional<QString> &x) {
            return x ? QStringLiteral("\"%1\"").arg(*x) : QStringLiteral("(none)");
        };
        if (!c.before)
            parts << QStringLiteral("%1 %2").arg(c.column, v(c.after));
        else if (!c.after)
            parts << QStringLiteral("%1 was %2").arg(c.column, v(c.before));
        else
            parts << QStringLiteral("%1 %2 -> %3").arg(c.column, v(c.before), v(c.after));
    }
    return parts.join(QStringLiteral("; "));
}

// Maps the I, U and D codes to words; any other character is returned as it stands.
QString operationName(QChar op)
{
    switch (op.unicode()) {
    case 'I':
        return QStringLiteral("added");
    case 'U':
        return QStringLiteral("changed");
    case 'D':
        return QStringLiteral("deleted");
    }
    return QString(op);
}

// --- reading ------------------------------------------------------------------

namespace {

// recordAt and RecordPages::bytes read columns by their place in this list, and the chain hashes
// them in this order. Reordering it makes existing links disagree with the records.
const char *const kRecordColumns =
        "a.aid, a.sid, a.transid, a.changedat, a.tablename, a.rowpid, a.operation, a.changes";

// Builds a record from one row read with kRecordColumns; an empty operation becomes a null QChar.
AuditRecord recordAt(const RowStore &r, int row)
{
    AuditRecord a;
    a.aid = r.int64Value(row, 0);
    a.sid = int(r.int64Value(row, 1));
    a.transaction = r.int64Value(row, 2);
    a.at = r.dateTimeValue(row, 3);
    a.table = r.textValue(row, 4).trimmed();
    a.rowPid = qint32(r.int64Value(row, 5));
    const QString op = r.textValue(row, 6);
    a.operation = op.isEmpty() ? QChar() : op.at(0);
    a.changes = r.textValue(row, 7);
    return a;
}

// Reads every session row into a map by sid, so records can find their session without one query
// each; a repeated sid keeps the last row.
QHash<int, AuditSession> readSessions(TIBODatabase &db, Transaction *tr = nullptr)
{
    TIBOQuery q(&db);
    q.setTransaction(tr);
    q.setSQL(QStringLiteral("select sid, connid, attachedat, dbuser, osuser, process, processid, "
                            "host, program from auditsessions"));
    q.Open();
    QHash<int, AuditSession> out;
    const auto r = q.store();
    for (int i = 0; i < r->rowCount(); ++i) {
        AuditSession s;
        s.sid = int(r->int64Value(i, 0));
        s.connection = r->int64Value(i, 1);
        s.attachedAt = r->dateTimeValue(i, 2);
        s.dbUser = r->textValue(i, 3).trimmed();
        s.osUser = r->textValue(i, 4);
        s.process = r->textValue(i, 5);
        s.processId = r->int64Value(i, 6);
        s.host = r->textValue(i, 7);
        s.program = r->textValue(i, 8);
        out.insert(s.sid, s);
    }
    return out;
}

// Highest AID any seal covers; readAuditRecords marks each record at or below it as sealed.
qint64 lastSealedAid(TIBODatabase &db, Transaction *tr = nullptr)
{
    TIBOQuery q(&db);
    q.setTransaction(tr);
    q.setSQL(QStringLiteral("select max(lastaid) from auditseals"));
    q.Open();
    return q.IsEmpty() ? 0 : q.store()->int64Value(0, 0);
}

} // namespace

// Builds the WHERE clause only from the filter fields that are set, binds them as parameters, and
// lists newest first. Sessions are always read, so the caller can describe each record's session.
AuditListing readAuditRecords(TIBODatabase &db, const AuditFilter &f)
{
    AuditListing out;
    out.sessions = readSessions(db);
    QStringList where;
    if (f.from.isValid())
        where << QStringLiteral("a.changedat >= :FROMTIME");
    if (f.to.isValid())
        where << QStringLiteral("a.changedat < :TOTIME");
    if (!f.table.isEmpty())
        where << QStringLiteral("a.tablename = :TABLENAME");
    if (f.rowPid != 0)
        where << QStringLiteral("a.rowpid = :ROWPID");
    QList<int> sids;
    // Matching users against sessions happens here, and the matches become a list of sids for the
    // query.
    if (!f.user.trimmed().isEmpty()) {
        for (const AuditSession &s : std::as_const(out.sessions))
            if (sessionMatchesUser(s, f.user))
                sids << s.sid;
        // When no session matches, the listing comes back with its sessions but no records, and
        // the record query never runs.
        if (sids.isEmpty())
            return out;
        QStringList in;
        for (int sid : sids)
            in << QString::number(sid); // numbers of our own, not the user's text
        where << QStringLiteral("a.sid in (%1)").arg(in.join(QLatin1Char(',')));
    }
    QString sql = QStringLiteral("select %1 from auditlog a").arg(QLatin1String(kRecordColumns));
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by a.changedat desc, a.aid desc");
    // One row more than the limit is asked for. With a limit of 100, getting 101 rows means more
    // exist, so 100 are kept and cutShort is set.
    if (f.limit > 0)
        sql += QStringLiteral(" rows %1").arg(f.limit + 1);
    TIBOQuery q(&db);
    q.setSQL(sql);
    if (f.from.isValid())
        q.ParamByName(QStringLiteral("FROMTIME")).setAsDateTime(f.from.startOfDay());
    // The to date counts as a whole day: the bound is the start of the next day, taken as
    // exclusive, so every change during that day is included.
    if (f.to.isValid())
        q.ParamByName(QStringLiteral("TOTIME")).setAsDateTime(f.to.addDays(1).startOfDay());
    if (!f.table.isEmpty())
        q.ParamByName(QStringLiteral("TABLENAME")).setAsString(f.table.toUpper());
    if (f.rowPid != 0)
        q.ParamByName(QStringLiteral("ROWPID")).setAsInteger(f.rowPid);
    q.Open();
    const qint64 sealedUpTo = lastSealedAid(db);
    const auto r = q.store();
    int n = r->rowCount();
    if (f.limit > 0 && n > f.limit) {
        n = f.limit;
        out.cutShort = true;
    }
    out.records.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        AuditRecord a = recordAt(*r, i);
        a.sealed = a.aid <= sealedUpTo;
        out.records.push_back(a);
    }
    return out;
}

// Finds the most recent change to one row, the one with the highest AID; the table name is bound
// as given. A given session is filled only if the record's session row exists, and otherwise keeps
// its old contents.
std::optional<AuditRecord> lastChangeOf(TIBODatabase &db, const QString &table, qint32 rowPid,
                                        AuditSession *session)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select first 1 %1 from auditlog a where a.tablename = :TABLENAME "
                            "and a.rowpid = :ROWPID order by a.aid desc")
                     .arg(QLatin1String(kRecordColumns)));
    q.ParamByName(QStringLiteral("TABLENAME")).setAsString(table);
    q.ParamByName(QStringLiteral("ROWPID")).setAsInteger(rowPid);
    q.Open();
    if (q.IsEmpty())
        return std::nullopt;
    AuditRecord a = recordAt(*q.store(), 0);
    if (session) {
        TIBOQuery s(&db);
        s.setSQL(QStringLiteral("select sid, connid, attachedat, dbuser, osuser, process, "
                                "processid, host, program from auditsessions where sid = :SID"));
        s.ParamByName(QStringLiteral("SID")).setAsInteger(a.sid);
        s.Open();
        if (!s.IsEmpty()) {
            const auto r = s.store();
            session->sid = a.sid;
            session->connection = r->int64Value(0, 1);
            session->attachedAt = r->dateTimeValue(0, 2);
            session->dbUser = r->textValue(0, 3).trimmed();
            session->osUser = r->textValue(0, 4);
            session->process = r->textValue(0, 5);
            session->processId = r->int64Value(0, 6);
            session->host = r->textValue(0, 7);
            session->program = r->textValue(0, 8);
        }
    }
    return a;
}

// --- the hash chain -----------------------------------------------------------

namespace {

using Hash = std::array<unsigned char, crypto_hash_sha256_BYTES>;

// Writes eight big-endian bytes, so the hashed bytes are the same on every host.
void putInt(QByteArray &b, qint64 v)
{
    char x[8];
    qToBigEndian(v, x);
    b.append(x, 8);
}

// A field of a row, as the chain reads it: a tag for NULL, else its value
// in a form that cannot run into the next field.
void putField(QByteArray &b, const RowStore &r, int row, int col)
{
    // A leading 0 or 1 byte keeps NULL apart from any value, an empty text included.
    if (r.isNull(row, col)) {
        b.append('\0');
        return;
    }
    b.append('\1');
    switch (r.fields()[size_t(col)].type) {
    // Text carries its byte length first, so neighbouring fields cannot blur: ab then c hashes
    // differently from a then bc.
    case FieldType::Text: {
        const QByteArrayView t = r.textBytes(row, col);
        putInt(b, t.size());
        b.append(t.data(), t.size());
        break;
    }
    // Dates and times become a Julian day and milliseconds since midnight, so no date format
    // enters the bytes.
    case FieldType::Timestamp:
    case FieldType::Date:
    case FieldType::Time: {
        const QDateTime t = r.dateTimeValue(row, col);
        putInt(b, t.date().toJulianDay());
        putInt(b, t.time().msecsSinceStartOfDay());
        break;
    }
    // Every other type is taken as a 64-bit integer.
    default:
        putInt(b, r.int64Value(row, col));
        break;
    }
}

// The sessions as the chain reads them: each record carries its session's facts.
QHash<int, QByteArray> sessionBytes(TIBODatabase &db, Transaction *tr)
{
    // Every column of each session, its sid included, is hashed along with each of its records. A
    // record whose sid has no row gets empty session bytes from value().
    TIBOQuery q(&db);
    q.setTransaction(tr);
    q.setSQL(QStringLiteral("select sid, connid, attachedat, dbuser, osuser, process, processid, "
                            "host, program from auditsessions"));
    q.Open();
    QHash<int, QByteArray> out;
    const auto r = q.store();
    for (int i = 0; i < r->rowCount(); ++i) {
        QByteArray b;
        for (int c = 0; c < r->fieldCount(); ++c)
            putField(b, *r, i, c);
        out.insert(int(r->int64Value(i, 0)), b);
    }
    return out;
}

// The records from `after` on (up to `upTo` when it is not 0), a page at a time, in
// their order; the columns as kRecordColumns.
class RecordPages
{
public:
    // after is exclusive and upTo inclusive; upTo 0 means no upper bound.
    RecordPages(TIBODatabase &db, Transaction &tr, qint64 after, qint64 upTo)
        : m_db(db), m_tr(tr), m_after(after), m_upTo(upTo)
    { }
    // The next record, or false at the end.
    bool next()
    {
        // Rows of the current page are served first; a new query runs only when the page is used
        // up.
        if (++m_row < m_rows) {
            return true;
        }
        // A short page was the last one. A full page may be followed by an empty one, which ends
        // the walk.
        if (m_done)
            return false;
        TIBOQuery q(&m_db);
        q.setTransaction(&m_tr);
        // Keyset paging: each page starts after the last AID seen, so with unique AIDs no row is
        // skipped or repeated.
        q.setSQL(QStringLiteral("select %1 from auditlog a where a.aid > :AFTER%2 order by a.aid "
                                "rows %3")
                         .arg(QLatin1String(kRecordColumns),
                              m_upTo > 0 ? QStringLiteral(" and a.aid <= :UPTO") : QString())
                         .arg(kPage));
        q.ParamByName(QStringLiteral("AFTER")).setAsInt64(m_after);
        if (m_upTo > 0)
            q.ParamByName(QStringLiteral("UPTO")).setAsInt64(m_upTo);
        q.Open();
        m_store = q.store();
        m_rows = m_store->rowCount();
        m_row = 0;
        // Example: 120000 records give pages of 50000, 50000 and 20000, and the short third page
        // stops any further query.
        m_done = m_rows < kPage;
        if (m_rows == 0)
            return false;
        // The next page starts after the last AID of this one.
        m_after = m_store->int64Value(m_rows - 1, 0);
        return true;
    }
    // aid, sid and record read the current row and are valid only after next() has returned true.
    qint64 aid() const { return m_store->int64Value(m_row, 0); }
    int sid() const { return int(m_store->int64Value(m_row, 1)); }
    AuditRecord record() const { return recordAt(*m_store, m_row); }
    // The record's own bytes, as the chain hashes them.
    void bytes(QByteArray &b) const
    {
        // All columns of kRecordColumns go into the bytes, so changing any of them changes the
        // link.
        b.clear();
        for (int c = 0; c < m_store->fieldCount(); ++c)
            putField(b, *m_store, m_row, c);
    }

private:
    // Rows held in memory at once by one page.
    static constexpr int kPage = 50000;
    TIBODatabase &m_db;
    Transaction &m_tr;
    qint64 m_after, m_upTo;
    std::shared_ptr<RowStore> m_store;
    int m_rows = 0, m_row = 0;
    bool m_done = false;
};

// Each link hashes the previous hash, the record's bytes and its session's bytes. Changing one
// record therefore changes every hash after it.
Hash chainStep(const Hash &prev, const QByteArray &record, const QByteArray &session)
{
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, prev.data(), prev.size());
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char *>(record.constData()),
                              quint64(record.size()));
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char *>(session.constData()),
                              quint64(session.size()));
    Hash h;
    crypto_hash_sha256_final(&st, h.data());
    return h;
}

// The 64 bits of the chain kept at each record, as 16 hex digits.
QByteArray linkOf(const Hash &h)
{
    // Only the first 8 of the 32 bytes go into each link; the full hash appears only as a seal's
    // head.
    return QByteArray(reinterpret_cast<const char *>(h.data()), 8).toHex();
}

QString hexOf(const Hash &h)
{
    // All 32 bytes as 64 lower-case hex digits, the form in which seal heads are stored and
    // compared.
    return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(h.data()), int(h.size())).toHex());
}

Hash startHash()
{
    // Every chain begins from the fixed value of auditChainStart, so the first record's link
    // depends on nothing stored.
    Hash h;
    const QByteArray s = auditChainStart();
    std::copy(s.begin(), s.end(), h.begin());
    return h;
}

std::optional<Hash> hashFromHex(const QString &hex)
{
    // fromHex skips characters that are not hex digits. Turning the result back into hex and
    // comparing it, case-insensitively, accepts exactly 64 hex digits and nothing else.
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != int(sizeof(Hash)) || b.toHex() != hex.toLatin1().toLower())
        return std::nullopt;
    Hash h;
    std::copy(b.begin(), b.end(), h.begin());
    return h;
}

// One block of the chain as AUDITCHAIN keeps it: the record before its
// first, and for each record its distance from the one before and its link.
struct ChainBlock
{
    // first and last are the AIDs of the block's first and last links. prev is the AID before
    // first: the previous block's last, or 0 for the first block.
    qint64 first = 0, last = 0, prev = 0;
    std::vector<std::pair<qint64, QByteArray>> links; // aid, 16 hex digits
};

// "d:link," for each record; d is the distance from the AID before.
std::optional<ChainBlock> parseBlock(qint64 first, qint64 last, qint64 prev, const QString &text)
{
    // Example: prev 100 with text 1:<16 digits>,3:<16 digits>, gives links for AIDs 101 and 104,
    // and the row must say first 101 and last 104. Each distance must be positive, so AIDs
    // strictly rise, and each link must be exactly 16 characters.
    ChainBlock b;
    b.first = first;
    b.last = last;
    b.prev = prev;
    qint64 aid = prev;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        bool ok = false;
        const qint64 d = item.left(colon).toLongLong(&ok);
        if (colon < 0 || !ok || d <= 0 || item.size() - colon - 1 != 16)
            return std::nullopt;
        aid += d;
        b.links.emplace_back(aid, item.mid(colon + 1).toLatin1());
    }
    // A block with no links, or whose links do not end at the first and last stored in its row, is
    // rejected.
    if (b.links.empty() || b.links.front().first != first || b.links.back().first != last)
        return std::nullopt;
    return b;
}

// The writer checks this length before adding a link, so a block may hold one link beyond it.
constexpr int kBlockText = 7900; // characters of links in one AUDITCHAIN row

// Names a record in fault messages by AID, time, table, operation and row.
QString recordName(const AuditRecord &r)
{
    return QStringLiteral("record %1 (%2, %3 %4 row %5)")
            .arg(r.aid)
            .arg(r.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.table,
                 operationName(r.operation))
            .arg(r.rowPid);
}

} // namespace

// SHA-256 of a fixed seed text, computed on first use and kept as 32 raw bytes; a static local is
// initialised only once, even across threads.
QByteArray auditChainStart()
{
    static const QByteArray start = [] {
        Hash h;
        const QByteArray seed("Purselog change record");
        crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char *>(seed.constData()),
                           quint64(seed.size()));
        return QByteArray(reinterpret_cast<const char *>(h.data()), int(h.size()));
    }();
    return start;
}

// The newest seal by its last AID; with no seal, the SealResult defaults are returned.
SealResult lastAuditSeal(TIBODatabase &db)
{
    SealResult r;
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select first 1 lastaid, head from auditseals order by lastaid desc"));
    q.Open();
    if (!q.IsEmpty()) {
        r.lastAid = q.store()->int64Value(0, 0);
        r.head = q.store()->textValue(0, 1);
    }
    return r;
}

// A table the caller already lists keeps the hold it was given. Only missing tables are added as
// write holds, so none appears twice.
void addAuditSealHolds(TransactionOptions &o)
{
    // Nobody adds a record while the seal runs, and the seal starts only once
    // the records others are writing are committed.
    using H = TransactionOptions::Hold;
    for (const char *t : { "AUDITLOG", "AUDITSESSIONS", "AUDITCHAIN", "AUDITSEALS" }) {
        bool held = false;
        for (const auto &[table, hold] : o.hold)
            held = held || table == QLatin1String(t);
        if (!held)
            o.hold.emplace_back(QLatin1String(t), H::Write);
    }
}

// The seal runs on a connection of its own, closed at the end of the inner block before the file
// is written. books is the database name written into the file.
SealResult sealForBackup(const QString &folder)
{
    SealResult r;
    QString books;
    {
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        books = db.params().databaseName;
        r = sealAuditLog(db);
    }
    const QString file = QDir(folder).filePath(kSealFileName);
    // An empty head means no seal exists and nothing new was sealed, so a seal file left in the
    // folder from before is removed.
    if (r.head.isEmpty()) { // nothing ever recorded: no seal to keep
        QFile::remove(file);
        return r;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier file as it was.
    QSaveFile f(file);
    const QByteArray text = QStringLiteral("Purselog change record seal\n"
                                           "books: %1\n"
                                           "sealed: %2\n"
                                           "last record: %3\n"
                                           "chain head: %4\n")
                                    .arg(books, programNow().toString(Qt::ISODate))
                                    .arg(r.lastAid)
                                    .arg(r.head)
                                    .toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw DatabaseError(QStringLiteral("The seal of the change record cannot be written to "
                                           "%1: %2")
                                    .arg(QDir::toNativeSeparators(file), f.errorString()));
    return r;
}

SealResult sealAuditLog(TIBODatabase &db, const std::function<void(qint64)> &progress)
{
    // A snapshot transaction that holds the four audit tables for writing. While another
    // connection's change is uncommitted, the start waits up to lockTimeout and then fails with a
    // lock conflict, turned below into a request to retry.
    TransactionOptions o;
    o.snapshot = true;
    o.lockTimeout = 10;
    addAuditSealHolds(o);
    std::unique_ptr<Transaction> tr;
    try {
        tr = std::make_unique<Transaction>(db, o);
    } catch (const DatabaseError &e) {
        if (!e.lockConflict())
            throw;
        throw DatabaseError(QStringLiteral("The change record cannot be sealed now: another "
                                           "user's change to the books is not finished. Try "
                                           "again in a moment."),
                            false, true);
    }
    // Commit comes only after the chain blocks and the seal row are both written, so they land
    // together.
    const SealResult r = sealAuditLogIn(db, *tr, progress);
    tr->Commit();
    return r;
}

// Continues the chain from the newest seal's head over every record after its last AID. It writes
// the links as AUDITCHAIN blocks, then one AUDITSEALS row, and leaves committing to the caller.
SealResult sealAuditLogIn(TIBODatabase &db, Transaction &tr,
                          const std::function<void(qint64)> &progress)
{
    if (sodium_init() < 0)
        throw DatabaseError(QStringLiteral("The hashing library could not be started."));
    SealResult result;
    Hash h = startHash();
    {
        TIBOQuery q(&db);
        q.setTransaction(&tr);
        q.setSQL(QStringLiteral("select first 1 lastaid, head from auditseals order by lastaid "
                                "desc"));
        q.Open();
        // A stored head that is not 64 hex digits stops the seal, since new links could not
        // continue it.
        if (!q.IsEmpty()) {
            result.lastAid = q.store()->int64Value(0, 0);
            result.head = q.store()->textValue(0, 1);
            const auto last = hashFromHex(result.head);
            if (!last)
                throw DatabaseError(QStringLiteral("The last seal of the change record is "
                                                   "damaged; run purselog-admin audit verify."));
            h = *last;
        }
    }
    const QHash<int, QByteArray> sessions = sessionBytes(db, &tr);
    // Only records after the last seal are walked, with no upper bound.
    RecordPages pages(db, tr, result.lastAid, 0);
    TIB_DSQL block(&db);
    block.setTransaction(&tr);
    block.setSQL(QStringLiteral("INSERT INTO AUDITCHAIN (FIRSTAID, LASTAID, PREVAID, LINKS) "
                                "VALUES (:FIRSTAID, :LASTAID, :PREVAID, :LINKS)"));
    QByteArray bytes, links;
    // prev is the AID of the last record chained, blockPrev the AID before the current block, and
    // blockFirst the block's first AID.
    qint64 prev = result.lastAid, blockPrev = prev, blockFirst = 0;
    const qint64 firstSealed = prev;
    // Writes the links gathered so far as one AUDITCHAIN row and makes the next block start after
    // this one's last AID.
    auto flush = [&] {
        if (links.isEmpty())
            return;
        block.ParamByName(QStringLiteral("FIRSTAID")).setAsInt64(blockFirst);
        block.ParamByName(QStringLiteral("LASTAID")).setAsInt64(prev);
        block.ParamByName(QStringLiteral("PREVAID")).setAsInt64(blockPrev);
        block.ParamByName(QStringLiteral("LINKS")).setAsString(QString::fromLatin1(links));
        block.Execute();
        links.clear();
        blockPrev = prev;
    };
    while (pages.next()) {
        const qint64 aid = pages.aid();
        pages.bytes(bytes);
        // A record whose session has no row is hashed with empty session bytes.
        h = chainStep(h, bytes, sessions.value(pages.sid()));
        // The size check comes before the new link is added, so every block holds whole links.
        if (links.size() > kBlockText)
            flush();
        if (links.isEmpty())
            blockFirst = aid;
        // Example: after a seal ending at 500, records 501 and 503 add 1:<link>, and then
        // 2:<link>, to the text.
        links += QByteArray::number(aid - prev) + ':' + linkOf(h) + ',';
        prev = aid;
        ++result.records;
        // Progress is reported every 65536 records, when the low 16 bits of the count are zero.
        if (progress && (result.records & 0xffff) == 0)
            progress(result.records);
    }
    flush();
    block.setTransaction(nullptr);
    // With nothing new, the previous seal's lastAid and head come back unchanged and no seal row
    // is written.
    if (result.records == 0)
        return result; // nothing new: no seal of nothing
    TIB_DSQL seal(&db);
    seal.setTransaction(&tr);
    // SID is read from the PL_AUDIT_SID variable in this connection's USER_SESSION context.
    seal.setSQL(QStringLiteral(
            "INSERT INTO AUDITSEALS (SEALEDAT, FIRSTAID, LASTAID, RECORDS, HEAD, SID) VALUES "
            "(CURRENT_TIMESTAMP, :FIRSTAID, :LASTAID, :RECORDS, :HEAD, "
            "RDB$GET_CONTEXT('USER_SESSION', 'PL_AUDIT_SID'))"));
    // The seal runs from the AID after the previous seal to the last one chained: with 501 and 503
    // that is 501 to 503, with 2 records.
    seal.ParamByName(QStringLiteral("FIRSTAID")).setAsInt64(firstSealed + 1);
    seal.ParamByName(QStringLiteral("LASTAID")).setAsInt64(prev);
    seal.ParamByName(QStringLiteral("RECORDS")).setAsInteger(qint32(result.records));
    seal.ParamByName(QStringLiteral("HEAD")).setAsString(hexOf(h));
    seal.Execute();
    seal.setTransaction(nullptr);
    result.lastAid = prev;
    result.head = hexOf(h);
    return result;
}

// Re-runs the chain from its start over every sealed record within one snapshot, checking each
// stored link and each seal head. It stops at the first fault, which is then the only entry in
// faults. Otherwise it counts the records added since the last seal.
AuditVerifyReport verifyAuditLog(TIBODatabase &db, const std::function<void(qint64)> &progress)
{
    if (sodium_init() < 0)
        throw DatabaseError(QStringLiteral("The hashing library could not be started."));
    AuditVerifyReport report;
    TransactionOptions o;
    o.snapshot = true; // one consistent view of records, chain and seals
    Transaction tr(db, o);

    struct Seal
    {
        qint64 first, last, records;
        QString head;
        QDateTime at;
    };
    std::vector<Seal> seals;
    {
        TIBOQuery q(&db);
        q.setTransaction(&tr);
        q.setSQL(QStringLiteral("select firstaid, lastaid, records, head, sealedat from "
                                "auditseals order by lastaid"));
        q.Open();
        const auto r = q.store();
        for (int i = 0; i < r->rowCount(); ++i)
            seals.push_back({ r->int64Value(i, 0), r->int64Value(i, 1), r->int64Value(i, 2),
                              r->textValue(i, 3), r->dateTimeValue(i, 4) });
    }
    std::vector<ChainBlock> blocks;
    {
        TIBOQuery q(&db);
        q.setTransaction(&tr);
        q.setSQL(QStringLiteral("select firstaid, lastaid, prevaid, links from auditchain order "
                                "by firstaid"));
        q.Open();
        const auto r = q.store();
        for (int i = 0; i < r->rowCount(); ++i) {
            auto b = parseBlock(r->int64Value(i, 0), r->int64Value(i, 1), r->int64Value(i, 2),
                                r->textValue(i, 3));
            // A damaged block leaves the rest of the chain unreadable, so the check stops here.
            if (!b) {
                report.faults << QStringLiteral("The seal of records %1 to %2 is damaged.")
                                         .arg(r->int64Value(i, 0))
                                         .arg(r->int64Value(i, 1));
                return report;
            }
            blocks.push_back(std::move(*b));
        }
    }
    report.seals = int(seals.size());
    const qint64 sealedUpTo = seals.empty() ? 0 : seals.back().last;
    // Links beyond the last seal mean the seal row that covered them was deleted.
    if (!blocks.empty() && blocks.back().last > sealedUpTo) {
        report.faults << QStringLiteral("Records up to %1 were sealed, but the seal that covered "
                                        "those after %2 has been removed.")
                                 .arg(blocks.back().last)
                                 .arg(sealedUpTo);
        return report;
    }

    const QHash<int, QByteArray> sessions = sessionBytes(db, &tr);
    // From the lowest number a record could have: one slipped in before the
    // first is found too.
    RecordPages pages(db, tr, std::numeric_limits<qint64>::min(), sealedUpTo);
    // Nothing sealed yet: no record is among the sealed ones (an upper bound
    // of 0 would read them all).
    bool haveRecord = sealedUpTo > 0 && pages.next();
    Hash h = startHash();
    QByteArray bytes;
    qint64 prevAid = 0;
    // sealIndex is the next seal whose end is awaited; inSeal counts the records chained since the
    // previous seal ended.
    size_t sealIndex = 0;
    qint64 inSeal = 0;
    for (const ChainBlock &b : blocks) {
        // Blocks must join end to end: the first block starts after 0, and each later one after
        // the last AID of the block before.
        if (b.prev != prevAid) {
            report.faults << QStringLiteral(
                                     "Part of the seal is missing: after record %1 it goes on "
                                     "at record %2. The records between were deleted together "
                                     "with their seal.")
                                     .arg(prevAid)
                                     .arg(b.first);
            return report;
        }
        // Links and records are walked in step, both in rising AID order, so each link must meet
        // the record with its own AID.
        for (const auto &[aid, link] : b.links) {
            // The record walk has passed this AID or has ended, so the sealed record is gone.
            if (!haveRecord || pages.aid() > aid) {
                report.faults
                        << QStringLiteral("Record %1 was sealed but has been deleted.").arg(aid);
                return report;
            }
            // The record walk is behind, so a record exists whose AID has no link.
            if (pages.aid() < aid) {
                report.faults << QStringLiteral("%1 is among the sealed records but was never "
                                                "sealed: it was added, or its number changed, "
                                                "behind the program's back.")
                                         .arg(recordName(pages.record()));
                return report;
            }
            pages.bytes(bytes);
            h = chainStep(h, bytes, sessions.value(pages.sid()));
            // Only 16 hex digits are compared here; the full 32 bytes are checked when a seal ends
            // at this record.
            if (linkOf(h) != link) {
                report.faults << QStringLiteral("%1 no longer agrees with its seal: it was "
                                                "changed after it was sealed (or the record "
                                                "of its session was).")
                                         .arg(recordName(pages.record()));
                return report;
            }
            ++report.sealedRecords;
            ++inSeal;
            prevAid = aid;
            haveRecord = pages.next();
            if (progress && (report.sealedRecords & 0xffff) == 0)
                progress(report.sealedRecords);
            // At a seal's last AID, both the full hash and the count of records since the previous
            // seal must match what the seal stored.
            while (sealIndex < seals.size() && seals[sealIndex].last == aid) {
                const Seal &s = seals[sealIndex];
                if (hexOf(h) != s.head || s.records != inSeal) {
                    report.faults << QStringLiteral("The seal of %1 (records %2 to %3) does not "
                                                    "agree with the records it covers: the "
                                                    "seal itself was changed.")
                                             .arg(s.at.toString(
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                             .arg(s.first)
                                             .arg(s.last);
                    return report;
                }
                inSeal = 0;
                ++sealIndex;
            }
        }
    }
    // A record left in the sealed range after the last link has no link of its own.
    if (haveRecord) {
        report.faults << QStringLiteral("%1 is among the sealed records but was never sealed: "
                                        "it was added, or its number changed, behind the "
                                        "program's back.")
                                 .arg(recordName(pages.record()));
        return report;
    }
    // Any seal still waiting here ends at an AID that no link reached.
    if (sealIndex != seals.size()) {
        report.faults << QStringLiteral("The seal of records %1 to %2 covers records that are "
                                        "not in the chain.")
                                 .arg(seals[sealIndex].first)
                                 .arg(seals[sealIndex].last);
        return report;
    }
    // head is the newest seal's head, or empty when no seal exists.
    report.head = seals.empty() ? QString() : seals.back().head;
    TIBOQuery q(&db);
    q.setTransaction(&tr);
    // Records after the last seal are counted without being hashed; they are left for the next
    // seal.
    q.setSQL(
            QStringLiteral("select count(*), min(aid), max(aid) from auditlog where aid > :AFTER"));
    q.ParamByName(QStringLiteral("AFTER")).setAsInt64(sealedUpTo);
    q.Open();
    report.unsealedRecords = q.store()->int64Value(0, 0);
    report.firstUnsealed = q.store()->int64Value(0, 1);
    report.lastUnsealed = q.store()->int64Value(0, 2);
    return report;
}

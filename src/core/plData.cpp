/*
 * Reaches the Firebird books through the engine's object interface and lays a small dataset layer
 * over it. TIBODatabase owns one attachment and knows its registered statements. StatementBase
 * turns :NAME parameters into '?', prepares the text once per connection epoch, packs inputs and
 * unpacks outputs in a few fixed kinds, and runs each call in its own short transaction unless a
 * Transaction is set. TIBOQuery keeps the fetched rows in a RowStore and moves a cursor over them,
 * optionally through a view order. Engine errors become DatabaseError, and a lost connection drops
 * every prepared handle. The rest creates, fills, drops and tunes the books.
 */
#include "plData.h"

#include "plCrypt.h"
#include "plGlobals.h"
#include "plSignals.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <ibase.h>
#include <firebird/Interface.h>

#include <cstring>

using namespace Firebird;

namespace {

// The master, dispatcher and utility interfaces are each fetched once, on first use, by
// function-local statics, and are then kept for the life of the process.
IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IProvider *dispatcher()
{
    static IProvider *p = master()->getDispatcher();
    return p;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

// One status object per call: statements may run on a worker thread.
struct Status
{
    IStatus *raw = master()->getStatus();
    ThrowStatusWrapper w{raw};
    ~Status() { raw->dispose(); }
    // Overloaded so that calls read as f(&st) and hand the engine the throwing wrapper; an engine
    // error then arrives as FbException, and the status object is disposed when the Status leaves
    // scope.
    ThrowStatusWrapper *operator&() { return &w; }
};

QString formatStatus(const IStatus *s)
{
    // The engine's text is cut to fit 4096 bytes and then trimmed.
    char buf[4096];
    util()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(s));
    return QString::fromUtf8(buf).trimmed();
}

// Walks the status vector as tagged entries. An isc_arg_gds entry holds an error code that is
// compared with codes, an isc_arg_cstring entry takes three slots (tag, length, pointer), and
// every other tag takes two. The walk stops at isc_arg_end or after 40 slots.
bool hasCode(const IStatus *s, std::initializer_list<ISC_STATUS> codes)
{
    const intptr_t *e = const_cast<IStatus *>(s)->getErrors();
    for (int i = 0; e && e[i] != isc_arg_end && i < 40;) {
        if (e[i] == isc_arg_gds) {
            for (ISC_STATUS c : codes)
                if (e[i + 1] == c)
                    return true;
            i += 2;
        } else if (e[i] == isc_arg_cstring) {
            i += 3;
        } else {
            i += 2;
        }
    }
    return false;
}

// Any of these codes marks the attachment as dead. run() answers that by dropping the attachment
// and every prepared handle instead of trying to detach.
bool isConnectionLoss(const IStatus *s)
{
    return hasCode(s, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                       isc_att_shutdown, isc_shutdown, isc_conn_lost});
}

// Builds the message in layers. It starts with the engine's own text, puts an explanation in front
// when the file is held by another engine instance, puts the money range message in front of an
// integer overflow, and finally puts the caller's context on top. Example: context "Saving" with
// an overflow gives "Saving", then the range message, a blank line and the engine text.
DatabaseError toError(const FbException &e, const QString &context = QString())
{
    QString msg = formatStatus(e.getStatus());
    if (msg.contains(QLatin1String("already opened with engine instance")))
        msg = QStringLiteral("The books are open in another program, which keeps them for itself. "
                             "Close that program and try again.\n\n")
            + msg;
    // A sum the database works out (a report's totals) beyond the 64-bit count.
    if (hasCode(e.getStatus(), {isc_exception_integer_overflow}))
        msg = QString::fromUtf8(MoneyRangeError().what()) + QStringLiteral("\n\n") + msg;
    if (!context.isEmpty())
        msg = context + QLatin1Char('\n') + msg;
    return DatabaseError(msg, isConnectionLoss(e.getStatus()));
}

// Owns one transaction, which the destructor rolls back unless commit() succeeded. With a null
// attachment it starts nothing, so Transaction can use it only as a rollback helper, and run() can
// use it as a no-op when an outer transaction is set.
struct TransactionGuard
{
    ITransaction *tra = nullptr;
    explicit TransactionGuard(IAttachment *att, bool readOnly = false)
    {
        if (!att)
            return;
        // Read committed, newest version, and a short lock wait so that a
        // conflict ends in an error instead of a hang. A read-only one costs
        // nothing to commit (no write, no flush of forced writes), which is
        // what every select and every prepare needs.
        static const unsigned char tpbWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                                 isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout, 1, 5};
        // In each block the lock timeout is followed by a length byte (1) and its one-byte value
        // (5).
        static const unsigned char tpbRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout, 1, 5};
        Status st;
        tra = readOnly ? att->startTransaction(&st, sizeof tpbRead, tpbRead)
                       : att->startTransaction(&st, sizeof tpbWrite, tpbWrite);
    }
    // When commit throws, tra is not cleared, so the destructor still rolls the transaction back;
    // only success reaches the line that forgets it.
    void commit()
    {
        Status st;
        tra->commit(&st); // releases the object on success only
        tra = nullptr;
    }
    ~TransactionGuard()
    {
        if (!tra)
            return;
        // A rollback that fails still releases the handle, and no exception leaves the destructor.
        try {
            Status st;
            tra->rollback(&st);
        } catch (const FbException &) {
            tra->release();
        }
    }
};

// The same pattern as the guard: when free() throws, release() is still called, so the handle is
// let go either way.
void freeStatement(IStatement *s)
{
    if (!s)
        return;
    try {
        Status st;
        s->free(&st);
    } catch (const FbException &) {
        s->release();
    }
}

// The character set id given to every text column and text parameter this file coerces.
enum : unsigned { CS_UTF8 = 4 };

// Firebird's longest string, in bytes.
constexpr qsizetype MaxStringBytes = 32765;

// Bytes a character may take in a character set: a text column's length in
// the metadata is its length in characters times this.
unsigned bytesPerChar(unsigned charSet)
{
    // Only the low byte names the character set, so the rest is masked off before the lookup.
    switch (charSet & 0xff) {
    case 3: // UNICODE_FSS
        return 3;
    case CS_UTF8:
    case 69: // GB18030
        return 4;
    case 5: case 6: case 44: case 56: case 57: case 67: case 68: // the double-byte Asian sets
        return 2;
    default:
        return 1;
    }
}

// Counts every byte except UTF-8 continuation bytes (those starting with the bits 10): "aé" is 3
// bytes but 2 characters.
qsizetype utf8Characters(const QByteArray &b)
{
    qsizetype n = 0;
    for (char c : b)
        if ((uchar(c) & 0xc0) != 0x80)
            ++n;
    return n;
}

// Always throws. The message names the parameter, its length and the limit, and says that nothing
// was read or written.
[[noreturn]] void textTooLong(const QString &param, qsizetype length, qsizetype most)
{
    throw DatabaseError(QStringLiteral("The text given for %1 is %2 characters long, but the books keep at most %3 "
                                        "characters there, so it was refused. Nothing was read or written.")
                             .arg(param)
                             .arg(length)
                             .arg(most));
}

// After a signal the program only winds down: nothing new reaches the books.
void refuseWhenEnding()
{
    if (PendingTerminationSignal())
        throw DatabaseError(TerminationMessage());
}

} // namespace

// ---------------------------------------------------------------------------

ConnectionParams BuildConnectionParams()
{
    // Reads the global connection settings. The protocol is compared without regard to case to
    // decide between local and server, and the stored password is unscrambled with KRVDecrypt.
    ConnectionParams p;
    p.local = sFBProtocol.toUpper() == QLatin1String("LOCAL");
    p.user = sFBName;
    p.password = KRVDecrypt(sFBPassw);
    const QString file = sFBPath + sFBData;
    if (p.local) {
        // A drive letter in the server setting means nothing here; a path is
        // absolute or taken from the program folder.
        QString path = file;
        // A relative path is joined to sStartDir as plain text and then cleaned: start folder
        // "/opt/p/" with "data/../books.fdb" becomes "/opt/p/books.fdb".
        if (QDir::isRelativePath(path))
            path = sStartDir + path;
        path = QDir::cleanPath(path);
        p.databaseName = path;
        p.path = path;
    } else {
        QString server = sFBServer;
        const QString port = sFBPort.trimmed();
        // A non-default port is added as server/port unless the server already names one. Server
        // "host", port "3051" and file "/d/b.fdb" give "host/3051:/d/b.fdb"; port 3050 or an empty
        // port gives "host:/d/b.fdb".
        if (!server.contains(QLatin1Char('/')) && !port.isEmpty() && port != QLatin1String("3050"))
            server += QLatin1Char('/') + port;
        p.databaseName = server + QLatin1Char(':') + file;
        p.path = file;
    }
    return p;
}

// ---------------------------------------------------------------------------

namespace {
// Every live TIBODatabase: the constructor adds it and the destructor removes it, so DisconnectAll
// and ReconnectAll can reach all of them.
std::set<TIBODatabase *> &allDatabases()
{
    static std::set<TIBODatabase *> s;
    return s;
}
} // namespace

TIBODatabase::TIBODatabase()
{
    allDatabases().insert(this);
}

TIBODatabase::~TIBODatabase()
{
    Disconnect();
    allDatabases().erase(this);
}

// Returns only the databases that were connected, so ReconnectAll restores exactly that set.
std::vector<TIBODatabase *> TIBODatabase::DisconnectAll()
{
    std::vector<TIBODatabase *> was;
    for (TIBODatabase *db : allDatabases())
        if (db->Connected()) {
            was.push_back(db);
            db->Disconnect();
        }
    return was;
}

void TIBODatabase::ReconnectAll(const std::vector<TIBODatabase *> &dbs)
{
    // A database destroyed since the disconnect is no longer in the set and is skipped, so a stale
    // pointer in dbs is never used.
    for (TIBODatabase *db : dbs)
        if (allDatabases().count(db))
            db->Connect();
}

void TIBODatabase::Connect()
{
    // When already attached nothing happens and the epoch stays the same, so prepared statements
    // stay valid.
    if (m_att)
        return;
    // A local connection with a known embedded-engine problem fails with that text before the
    // engine is asked.
    if (m_params.local && !EmbeddedEngineProblem().isEmpty())
        throw DatabaseError(EmbeddedEngineProblem());
    refuseWhenEnding();
    try {
        Status st;
        IXpbBuilder *dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        // The builder is disposed when the block ends, whether the attach succeeds or throws.
        struct Dispose { IXpbBuilder *b; ~Dispose() { b->dispose(); } } guard{dpb};
        dpb->insertString(&st, isc_dpb_user_name, m_params.user.toUtf8().constData());
        if (!m_params.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, m_params.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        // The embedded engine's page cache lives in our process: the rows we
        // keep are the real cache, so a modest number of pages is enough.
        if (m_params.local)
            dpb->insertInt(&st, isc_dpb_num_buffers, 256);
        // Ask for the one provider we mean: a local file must never be tried
        // through a server on this machine, nor a network name embedded.
        dpb->insertString(&st, isc_dpb_config, m_params.local ? "Providers=Engine12" : "Providers=Remote");
        m_att = dispatcher()->attachDatabase(&st, m_params.databaseName.toUtf8().constData(),
                                             dpb->getBufferLength(&st), dpb->getBuffer(&st));
        // The epoch is bumped only after a successful attach. prepare() compares it with each
        // statement's own epoch and prepares again after any reconnect.
        ++m_epoch;
    } catch (const FbException &e) {
        // A failed attach leaves no attachment, so the next attachment() call tries again.
        m_att = nullptr;
        throw toError(e);
    }
}

void TIBODatabase::Disconnect()
{
    // Statement handles belong to the attachment, so they are dropped first, even when no
    // attachment is left.
    for (StatementBase *s : m_statements)
        s->releaseHandle();
    if (!m_att)
        return;
    // A detach that fails still releases the reference, and the attachment is forgotten in either
    // case.
    try {
        Status st;
        m_att->detach(&st);
    } catch (const FbException &) {
        m_att->release();
    }
    m_att = nullptr;
}

void TIBODatabase::connectionLost()
{
    // Unlike Disconnect, nothing is sent to the server because the connection is already gone; the
    // handles and the attachment are only released locally.
    for (StatementBase *s : m_statements)
        s->releaseHandle();
    if (m_att) {
        m_att->release();
        m_att = nullptr;
    }
}

IAttachment *TIBODatabase::attachment()
{
    // Connects on demand. Connect throws when it cannot attach, so the result is not null.
    if (!m_att)
        Connect();
    return m_att;
}

void TIBODatabase::cancelOperation()
{
    if (!m_att)
        return;
    try {
        Status st;
        // fb_cancel_raise makes the running call end with an error; a failure to cancel is
        // ignored.
        m_att->cancelOperation(&st, fb_cancel_raise);
    } catch (const FbException &) {
    }
}

// ---------------------------------------------------------------------------

struct StatementBase::Prepared
{
    IStatement *stmt = nullptr;
    // The database epoch at prepare time. A different current epoch means the handle belongs to an
    // older attachment.
    quint64 epoch = 0;
    unsigned type = 0;
    IMessageMetadata *inOrig = nullptr;
    IMessageMetadata *in = nullptr; // coerced to the kinds last used
    // The parameter kinds and text lengths that in was built for; the coerced input metadata is
    // rebuilt only when these change.
    QByteArray inSignature;
    IMessageMetadata *out = nullptr; // coerced
    unsigned outLength = 0;
    // Where a column's value and its null flag lie in the output buffer, the engine type after
    // coercion, and the kind RowStore keeps.
    struct Col
    {
        unsigned offset, nullOffset, fbType;
        FieldType type;
    };
    std::vector<Col> cols;
    std::vector<FieldDef> fields;

    // The input and output metadata and the statement are let go together, whenever the statement
    // is reset or prepared again.
    ~Prepared()
    {
        if (in)
            in->release();
        if (inOrig)
            inOrig->release();
        if (out)
            out->release();
        freeStatement(stmt);
    }
};

StatementBase::StatementBase(TIBODatabase *db)
{
    setDatabase(db);
}

StatementBase::~StatementBase()
{
    // The handle is dropped before the statement leaves the database's list.
    m_prepared.reset();
    if (m_db)
        m_db->unregisterStatement(this);
}

// Switching databases drops the handle prepared on the old one and moves the registration, so that
// Disconnect on the new database reaches this statement.
void StatementBase::setDatabase(TIBODatabase *db)
{
    if (db == m_db)
        return;
    m_prepared.reset();
    if (m_db)
        m_db->unregisterStatement(this);
    m_db = db;
    if (m_db)
        m_db->registerStatement(this);
}

void StatementBase::setSQL(const QString &sql)
{
    // The same text keeps both the prepared handle and the values already set.
    if (sql == m_sql)
        return;
    // New text drops the handle, and every parameter starts again from a default ParamValue.
    m_prepared.reset();
    m_sql = sql;
    QStringList names;
    m_translated = translateParams(sql, &names);
    m_paramOrder = names;
    QHash<QString, ParamValue> params;
    // A name used twice appears twice in m_paramOrder but only once in m_params, so both '?'
    // places receive the same value.
    for (const QString &n : names)
        params.insert(n, ParamValue());
    m_params = params;
}

ParamRef StatementBase::ParamByName(const QString &name)
{
    // Names were upper-cased when the text was translated, so the lookup ignores case: "pid" finds
    // :PID. An unknown name throws.
    auto it = m_params.find(name.toUpper());
    if (it == m_params.end())
        throw DatabaseError(QStringLiteral("Parameter %1 not found").arg(name));
    return ParamRef(*it);
}

QStringList StatementBase::paramNames() const
{
    // Each name appears once, in first-use order: ":A, :B, :A" gives A, B.
    QStringList l;
    for (const QString &n : m_paramOrder)
        if (!l.contains(n))
            l << n;
    return l;
}

void StatementBase::releaseHandle()
{
    m_prepared.reset();
}

QString StatementBase::translateParams(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    for (int i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) { // literal or quoted name
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote is an escaped quote inside the same literal, so the scan
                    // goes on: 'it''s' is one literal.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A quote that is never closed runs to the end of the text, and the loop ends.
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n
                   && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            // A parameter needs a letter or '_' right after the colon, then runs over letters,
            // digits, '_' and '$'. "::" or ": x" are copied as they stand.
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('$')))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    // A trailing ';' is harmless to Firebird, but a statement must not carry two.
    return out;
}

// Always throws, and callers rely on it not returning.
void StatementBase::fail(const QString &msg)
{
    throw DatabaseError(msg);
}

// Returns the cached handle when it was prepared on the current attachment. attachment() is called
// before the epoch check because it may connect, and a connection made here raises the epoch and
// forces a new prepare.
StatementBase::Prepared &StatementBase::prepare()
{
    if (!m_db)
        fail(QStringLiteral("The statement has no database connection."));
    if (m_sql.trimmed().isEmpty())
        fail(QStringLiteral("The statement has no SQL text."));
    IAttachment *att = m_db->attachment();
    if (m_prepared && m_prepared->epoch == m_db->epoch())
        return *m_prepared;
    m_prepared.reset();
    auto p = std::make_unique<Prepared>();
    p->epoch = m_db->epoch();
    Status st;
    {
        // Preparing needs a transaction, so a read-only one is started and committed straight
        // away.
        TransactionGuard tg(att, true);
        p->stmt = att->prepare(&st, tg.tra, 0, m_translated.toUtf8().constData(), SQL_DIALECT_V6,
                               IStatement::PREPARE_PREFETCH_METADATA);
        tg.commit();
    }
    p->type = p->stmt->getType(&st);
    p->inOrig = p->stmt->getInputMetadata(&st);
    // The engine's '?' count must equal the number of names found by translateParams, or the
    // values could not be placed by name, so the statement is refused.
    if (p->inOrig->getCount(&st) != unsigned(m_paramOrder.size()))
        fail(QStringLiteral("The statement's parameters could not be matched to their names."));

    IMessageMetadata *outOrig = p->stmt->getOutputMetadata(&st);
    // The original output metadata is released when prepare() leaves, on success or on a throw;
    // only the coerced copy is kept.
    struct Rel { IMessageMetadata *m; ~Rel() { m->release(); } } rel{outOrig};
    const unsigned count = outOrig->getCount(&st);
    if (count > 0) {
        IMetadataBuilder *b = outOrig->getBuilder(&st);
        struct RelB { IMetadataBuilder *b; ~RelB() { b->release(); } } relb{b};
        std::vector<FieldType> types(count);
        // Each column is coerced to a kind RowStore knows. Text becomes UTF8 VARCHAR of the same
        // byte length. Whole numbers become 32- or 64-bit integers. Any scaled number becomes a
        // 64-bit integer at scale -4, so NUMERIC(15,2) 12.34 arrives as 123400. Floating types
        // become double, and booleans become 32-bit integers. Dates, times and timestamps keep
        // their own form, and anything else becomes a 256-byte UTF8 text.
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = outOrig->getType(&st, i);
            const int scale = outOrig->getScale(&st, i);
            FieldType ft;
            switch (t) {
            case SQL_TEXT:
            case SQL_VARYING: {
                const unsigned len = outOrig->getLength(&st, i);
                b->setType(&st, i, SQL_VARYING);
                b->setLength(&st, i, len);
                b->setCharSet(&st, i, CS_UTF8);
                ft = FieldType::Text;
                break;
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                if (scale == 0) {
                    const bool big = t == SQL_INT64;
                    b->setType(&st, i, big ? SQL_INT64 : SQL_LONG);
                    b->setLength(&st, i, big ? 8 : 4);
                    b->setScale(&st, i, 0);
                    ft = big ? FieldType::BigInt : FieldType::Integer;
                } else {
                    b->setType(&st, i, SQL_INT64);
                    b->setLength(&st, i, 8);
                    b->setScale(&st, i, -4);
                    ft = FieldType::Money;
                }
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                b->setType(&st, i, SQL_DOUBLE);
                b->setLength(&st, i, 8);
                b->setScale(&st, i, 0);
                ft = FieldType::Double;
                break;
            case SQL_TYPE_DATE:
                ft = FieldType::Date;
                break;
            case SQL_TYPE_TIME:
                ft = FieldType::Time;
                break;
            case SQL_TIMESTAMP:
                ft = FieldType::Timestamp;
                break;
            case SQL_BOOLEAN:
                b->setType(&st, i, SQL_LONG);
                b->setLength(&st, i, 4);
                b->setScale(&st, i, 0);
                ft = FieldType::Integer;
                break;
            default:
                b->setType(&st, i, SQL_VARYING);
                b->setLength(&st, i, 256);
                b->setCharSet(&st, i, CS_UTF8);
                ft = FieldType::Text;
                break;
            }
            types[i] = ft;
        }
        // Offsets are read from the coerced metadata because coercion changes the layout. Field
        // names are the column aliases in upper case.
        p->out = b->getMetadata(&st);
        p->outLength = p->out->getMessageLength(&st);
        for (unsigned i = 0; i < count; ++i) {
            Prepared::Col c{p->out->getOffset(&st, i), p->out->getNullOffset(&st, i), p->out->getType(&st, i), types[i]};
            p->cols.push_back(c);
            p->fields.push_back(FieldDef{QString::fromUtf8(outOrig->getAlias(&st, i)).toUpper(), types[i]});
        }
    }
    m_prepared = std::move(p);
    return *m_prepared;
}

// Runs the statement once. It prepares it if needed, checks and packs the parameters, runs it in
// its own transaction unless one is set, and stores the rows when rows is given. Engine errors
// become DatabaseError, and a lost connection drops the attachment first.
void StatementBase::run(std::shared_ptr<RowStore> *rows, const std::function<bool(int)> &progress)
{
    // Cleared first, so a statement that fails reports no rows affected.
    m_rowsAffected = 0;
    refuseWhenEnding();
    try {
        Prepared &p = prepare();
        Status st;
        IAttachment *att = m_db->attachment();

        // Input message in the kinds the parameters were set with.
        const unsigned nIn = unsigned(m_paramOrder.size());
        // The signature holds one letter per parameter kind and, for text, its byte length (at
        // least 1) followed by a comma. Any change of kind or of text length therefore rebuilds
        // the input metadata.
        QByteArray sig;
        std::vector<const ParamValue *> vals(nIn);
        for (unsigned i = 0; i < nIn; ++i) {
            vals[i] = &m_params[m_paramOrder[int(i)]];
            const ParamValue &v = *vals[i];
            sig += char('A' + v.kind);
            if (v.kind == ParamValue::Text)
                sig += QByteArray::number(qMax<qsizetype>(v.text.size(), 1)) + ',';
        }
        // A text longer than its column is refused here, in words, before it
        // is cut or its length wraps round in the message buffer.
        for (unsigned i = 0; i < nIn; ++i) {
            const ParamValue &v = *vals[i];
            if (v.kind != ParamValue::Text)
                continue;
            // The low bit of a type is its nullable flag, so it is masked off before the
            // comparison.
            const unsigned t = p.inOrig->getType(&st, i) & ~1u;
            if (t == SQL_TEXT || t == SQL_VARYING) {
                // The column's byte length divided by its bytes per character gives its length in
                // characters: a UTF8 VARCHAR(40) reports 160 bytes, so 40 characters.
                const qsizetype most = qsizetype(p.inOrig->getLength(&st, i) / bytesPerChar(p.inOrig->getCharSet(&st, i)));
                const qsizetype chars = utf8Characters(v.text);
                if (chars > most)
                    textTooLong(m_paramOrder[int(i)], chars, most);
            }
            // Beyond Firebird's longest string nothing fits, whatever the column. The limit quoted
            // is 32765 / 4 = 8191 characters, the length at four bytes each.
            if (v.text.size() > MaxStringBytes)
                textTooLong(m_paramOrder[int(i)], utf8Characters(v.text), MaxStringBytes / 4);
        }
        IMessageMetadata *inMeta = p.inOrig;
        if (nIn > 0) {
            // The coerced input metadata is reused while the signature is unchanged, which spares
            // a rebuild when the statement runs again with values of the same kinds and lengths.
            if (!p.in || p.inSignature != sig) {
                IMetadataBuilder *b = p.inOrig->getBuilder(&st);
                struct RelB { IMetadataBuilder *b; ~RelB() { b->release(); } } relb{b};
                for (unsigned i = 0; i < nIn; ++i) {
                    const ParamValue &v = *vals[i];
                    switch (v.kind) {
                    case ParamValue::Text: {
                        // An empty text still gets a declared length of 1.
                        unsigned len = unsigned(qMax<qsizetype>(v.text.size(), 1));
                        b->setType(&st, i, SQL_VARYING);
                        b->setLength(&st, i, len);
                        b->setCharSet(&st, i, CS_UTF8);
                        break;
                    }
                    case ParamValue::Integer:
                        b->setType(&st, i, SQL_LONG);
                        b->setLength(&st, i, 4);
                        b->setScale(&st, i, 0);
                        break;
                    case ParamValue::BigInt:
                        b->setType(&st, i, SQL_INT64);
                        b->setLength(&st, i, 8);
                        b->setScale(&st, i, 0);
                        break;
                    case ParamValue::Currency:
                        b->setType(&st, i, SQL_INT64);
                        b->setLength(&st, i, 8);
                        b->setScale(&st, i, -4);
                        break;
                    case ParamValue::Date:
                        b->setType(&st, i, SQL_TYPE_DATE);
                        b->setLength(&st, i, 4);
                        break;
                    case ParamValue::DateTime:
                        b->setType(&st, i, SQL_TIMESTAMP);
                        b->setLength(&st, i, 8);
                        break;
                    case ParamValue::Double:
                        b->setType(&st, i, SQL_DOUBLE);
                        b->setLength(&st, i, 8);
                        b->setScale(&st, i, 0);
                        break;
                    case ParamValue::Unset:
                    case ParamValue::Null:
                        break; // the statement's own type, sent as NULL
                    }
                }
                if (p.in)
                    p.in->release();
                p.in = b->getMetadata(&st);
                p.inSignature = sig;
            }
            inMeta = p.in;
        }
        // The buffer starts zeroed. Each value and its null flag are written at the offsets the
        // metadata gives.
        std::vector<unsigned char> inBuf(inMeta->getMessageLength(&st));
        for (unsigned i = 0; i < nIn; ++i) {
            const ParamValue &v = *vals[i];
            unsigned char *f = inBuf.data() + inMeta->getOffset(&st, i);
            short nullFlag = 0;
            switch (v.kind) {
            case ParamValue::Text: {
                // The texts checked above are at most 32765 bytes, so the length fits the two-byte
                // prefix of a VARYING.
                const quint16 len = quint16(v.text.size());
                std::memcpy(f, &len, 2);
                std::memcpy(f + 2, v.text.constData(), size_t(len));
                break;
            }
            case ParamValue::Integer: {
                const qint32 x = qint32(v.i);
                std::memcpy(f, &x, 4);
                break;
            }
            case ParamValue::BigInt:
            case ParamValue::Currency:
                std::memcpy(f, &v.i, 8);
                break;
            case ParamValue::Date: {
                const ISC_DATE d = RowStore::iscFromDate(v.date);
                std::memcpy(f, &d, 4);
                break;
            }
            case ParamValue::DateTime: {
                ISC_TIMESTAMP ts;
                ts.timestamp_date = RowStore::iscFromDate(v.dateTime.date());
                // Firebird times count ten-thousandths of a second, hence milliseconds times 10:
                // 12:00:00 is 43,200,000 ms, which gives 432,000,000 units.
                ts.timestamp_time = ISC_TIME(v.dateTime.time().msecsSinceStartOfDay()) * 10;
                std::memcpy(f, &ts, sizeof ts);
                break;
            }
            case ParamValue::Double:
                std::memcpy(f, &v.d, 8);
                break;
            case ParamValue::Unset:
            case ParamValue::Null:
                // Unset and Null both go as NULL in the statement's own type.
                nullFlag = -1;
                break;
            }
            std::memcpy(inBuf.data() + inMeta->getNullOffset(&st, i), &nullFlag, sizeof nullFlag);
        }

        const bool isSelect = p.type == isc_info_sql_stmt_select;
        // With an outer Transaction the guard gets no attachment and starts nothing, and the
        // statement runs in that transaction. A plain select alone gets a read-only transaction.
        TransactionGuard own(m_transaction ? nullptr : att, isSelect);
        ITransaction *tra = m_transaction ? static_cast<ITransaction *>(m_transaction->handle()) : own.tra;
        std::vector<unsigned char> outBuf(p.outLength);
        // Copies one fetched message into the store column by column, reading each value by the
        // kind chosen at prepare time. A set null flag stores a null and skips the value.
        auto storeRow = [&p, &outBuf](RowStore &rs) {
            RowStore::Writer w(rs);
            for (const Prepared::Col &c : p.cols) {
                short nf;
                std::memcpy(&nf, outBuf.data() + c.nullOffset, sizeof nf);
                if (nf) {
                    w.putNull();
                    continue;
                }
                const unsigned char *f = outBuf.data() + c.offset;
                switch (c.type) {
                case FieldType::Text: {
                    quint16 len;
                    std::memcpy(&len, f, 2);
                    w.putText(reinterpret_cast<const char *>(f + 2), len);
                    break;
                }
                case FieldType::Integer: {
                    qint32 x;
                    std::memcpy(&x, f, 4);
                    w.putInt32(x);
                    break;
                }
                case FieldType::BigInt:
                case FieldType::Money: {
                    qint64 x;
                    std::memcpy(&x, f, 8);
                    w.putInt64(x);
                    break;
                }
                case FieldType::Double: {
                    double x;
                    std::memcpy(&x, f, 8);
                    w.putDouble(x);
                    break;
                }
                case FieldType::Date: {
                    qint32 x;
                    std::memcpy(&x, f, 4);
                    w.putDateDays(x);
                    break;
                }
                case FieldType::Time: {
                    quint32 x;
                    std::memcpy(&x, f, 4);
                    w.putTimeTicks(x);
                    break;
                }
                case FieldType::Timestamp: {
                    qint32 d;
                    quint32 t;
                    std::memcpy(&d, f, 4);
                    std::memcpy(&t, f + 4, 4);
                    w.putTimestamp(d, t);
                    break;
                }
                }
            }
            w.finish();
        };

        // Plain selects and select-for-update both go through a cursor. Only isSelect chooses
        // read-only, so select-for-update runs in a write transaction.
        if (isSelect || p.type == isc_info_sql_stmt_select_for_upd) {
            auto store = std::make_shared<RowStore>(p.fields);
            IResultSet *rs = p.stmt->openCursor(&st, tra, inMeta, inBuf.data(), p.out, 0);
            // On an exception this guard closes the cursor, or releases it when close fails.
            struct CloseRs { IResultSet *r; ~CloseRs() { if (r) { try { Status s; r->close(&s); } catch (const FbException &) { r->release(); } } } } closer{rs};
            int n = 0;
            while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
                storeRow(*store);
                // Every 16384 rows (whenever the low 14 bits of the count are zero) the fetch
                // checks for a pending signal and calls progress. A false answer stops fetching,
                // and the rows fetched so far are kept.
                if ((++n & 0x3fff) != 0)
                    continue;
                refuseWhenEnding(); // a big fetch stops within a moment of a signal
                if (progress && !progress(n))
                    break;
            }
            {
                // The normal close uses its own status, so a failure throws here. The guard is
                // then disarmed so it does not close the cursor a second time.
                Status s2;
                rs->close(&s2);
                closer.r = nullptr;
            }
            if (rows)
                *rows = store;
        } else {
            // Other statements run once. When they return values (p.out is set), the single output
            // row is stored; otherwise the store stays empty.
            p.stmt->execute(&st, tra, inMeta, inBuf.data(), p.out, p.out ? outBuf.data() : nullptr);
            m_rowsAffected = p.stmt->getAffectedRecords(&st);
            if (rows) {
                auto store = std::make_shared<RowStore>(p.fields);
                if (p.out)
                    storeRow(*store);
                *rows = store;
            }
        }
        // Only the statement's own transaction is committed; an outer one is left to its owner.
        if (!m_transaction)
            own.commit();
    } catch (const FbException &e) {
        DatabaseError err = toError(e);
        // A lost connection drops the attachment and all prepared handles, so the next call
        // reconnects instead of reusing dead handles.
        if (err.connectionLost() && m_db)
            m_db->connectionLost();
        throw err;
    }
}

// ---------------------------------------------------------------------------

Transaction::Transaction(TIBODatabase &db)
{
    // The guard starts a write transaction. Taking its handle and clearing the guard's copy keeps
    // the guard from rolling it back on return.
    try {
        TransactionGuard g(db.attachment());
        m_tra = g.tra;
        g.tra = nullptr;
    } catch (const FbException &e) {
        throw toError(e);
    }
}

Transaction::~Transaction()
{
    if (!m_tra)
        return;
    // An empty guard is handed the open transaction only to reuse its rollback, which does not
    // throw.
    TransactionGuard g(nullptr);
    g.tra = static_cast<ITransaction *>(m_tra); // rolled back by the guard
}

void Transaction::Commit()
{
    if (!m_tra)
        return;
    try {
        Status st;
        static_cast<ITransaction *>(m_tra)->commit(&st);
        // The handle is forgotten only after a successful commit; when commit throws, the
        // destructor still rolls back.
        m_tra = nullptr;
    } catch (const FbException &e) {
        throw toError(e);
    }
}

void TIB_DSQL::Execute()
{
    run(nullptr);
}

void TIB_DSQL::ExecuteExpectingRow(const QString &whenNone)
{
    Execute();
    // Zero rows affected, as when the row was already gone, throws NoRowChanged with the caller's
    // text.
    if (m_rowsAffected == 0)
        throw NoRowChanged(whenNone);
}

// ---------------------------------------------------------------------------

QString FieldRef::AsString() const
{
    // With no current row (an empty or closed query), each As function returns an empty or zero
    // value and IsNull reports true.
    const int r = m_q.currentRecord();
    return r < 0 ? QString() : m_q.m_rows->textValue(r, m_col);
}

qint32 FieldRef::AsInteger() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? 0 : qint32(m_q.m_rows->int64Value(r, m_col));
}

qint64 FieldRef::AsInt64() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? 0 : m_q.m_rows->int64Value(r, m_col);
}

Money FieldRef::AsCurrency() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? Money() : m_q.m_rows->moneyValue(r, m_col);
}

QDate FieldRef::AsDate() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? QDate() : m_q.m_rows->dateValue(r, m_col);
}

QDateTime FieldRef::AsDateTime() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? QDateTime() : m_q.m_rows->dateTimeValue(r, m_col);
}

double FieldRef::AsFloat() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? 0 : m_q.m_rows->doubleValue(r, m_col);
}

bool FieldRef::IsNull() const
{
    const int r = m_q.currentRecord();
    return r < 0 || m_q.m_rows->isNull(r, m_col);
}

// ---------------------------------------------------------------------------

TIBOQuery::TIBOQuery(TIBODatabase *db, QObject *parent) : QObject(parent), StatementBase(db)
{
}

TIBOQuery::~TIBOQuery() = default;

void TIBOQuery::Open(const std::function<bool(int)> &progress)
{
    // The old rows stay visible while the new ones are fetched; a failure
    // leaves the query closed.
    std::shared_ptr<RowStore> rows;
    try {
        // Rows are fetched into a local store, and the query's own rows are replaced only after
        // run() succeeds.
        run(&rows, progress);
    } catch (...) {
        Close();
        throw;
    }
    m_rows = rows;
    // A new result has no view order, and the cursor goes back to its first row.
    m_order.reset();
    m_active = true;
    setFlagsAfterOpen();
    emit opened();
    emit currentChanged();
}

void TIBOQuery::Close()
{
    // Closing a closed query emits nothing.
    if (!m_active)
        return;
    m_active = false;
    m_rows.reset();
    m_order.reset();
    m_pos = -1;
    m_bof = m_eof = true;
    emit closed();
}

void TIBOQuery::ExecSQL()
{
    run(nullptr);
}

void TIBOQuery::Refresh()
{
    Open();
}

int TIBOQuery::RecordCount() const
{
    if (!m_active || !m_rows)
        return 0;
    // With a view order, the count is that order's length, which may be fewer than the rows
    // stored.
    return m_order ? int(m_order->size()) : m_rows->rowCount();
}

int TIBOQuery::currentRecord() const
{
    // Maps the cursor position through the view order to a row of the store; -1 when there is no
    // current row.
    if (m_pos < 0 || m_pos >= RecordCount())
        return -1;
    return m_order ? (*m_order)[size_t(m_pos)] : m_pos;
}

void TIBOQuery::setFlagsAfterOpen()
{
    // Opening puts the cursor on the first row with bof set; eof is set only for an empty result.
    m_pos = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
}

void TIBOQuery::First()
{
    m_pos = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    emit currentChanged();
}

void TIBOQuery::Last()
{
    // On an empty result, Last leaves the position at -1 with both bof and eof set.
    m_pos = RecordCount() - 1;
    m_eof = true;
    m_bof = RecordCount() == 0;
    emit currentChanged();
}

void TIBOQuery::MoveBy(int distance)
{
    const int n = RecordCount();
    // Moves by distance, clamped to the rows. With 5 rows at position 3, MoveBy(4) aims at 7 and
    // stops at 4 with eof set; MoveBy(-9) from there stops at 0 with bof set. A move forward at
    // eof or backward at bof changes nothing and emits nothing.
    if (n == 0 || distance == 0)
        return;
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return;
    m_bof = m_eof = false;
    const int target = m_pos + distance;
    if (target >= n) {
        m_pos = n - 1;
        m_eof = true;
    } else if (target < 0) {
        m_pos = 0;
        m_bof = true;
    } else {
        m_pos = target;
    }
    emit currentChanged();
}

void TIBOQuery::Next()
{
    MoveBy(1);
}

void TIBOQuery::Prior()
{
    MoveBy(-1);
}

void TIBOQuery::MoveTo(int position)
{
    const int n = RecordCount();
    // Out-of-range positions and the current position are ignored without a signal.
    if (n == 0 || position < 0 || position >= n || position == m_pos)
        return;
    m_bof = m_eof = false;
    m_pos = position;
    emit currentChanged();
}

void TIBOQuery::setViewOrder(std::shared_ptr<const std::vector<int>> order, int position)
{
    m_order = std::move(order);
    const int n = RecordCount();
    // The position is clamped into the new order: asking for 10 in an order of 4 rows gives 3.
    m_pos = n == 0 ? -1 : qBound(0, position, n - 1);
    // A new order is a new list: at its beginning only on its first row.
    m_bof = m_pos <= 0;
    m_eof = n == 0;
    emit currentChanged();
}

int TIBOQuery::fieldIndex(const QString &name) const
{
    return m_rows ? m_rows->fieldIndex(name) : -1;
}

FieldRef TIBOQuery::FieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    // Names are resolved by the store's fieldIndex, and an unknown name throws.
    if (i < 0)
        throw DatabaseError(QStringLiteral("Field %1 not found").arg(name));
    return FieldRef(*this, i);
}

void TIBOQuery::Delete(const QString &whenGone)
{
    const int rec = currentRecord();
    if (rec < 0)
        return; // an empty data set has nothing to delete
    // The first identifier after a "from" in the query text is taken as the table: "select * from
    // ACCOUNTS a join ..." deletes from ACCOUNTS by the row's PID.
    static const QRegularExpression fromRe(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_$]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = fromRe.match(SQL());
    if (!m.hasMatch())
        throw DatabaseError(QStringLiteral("This query cannot delete rows."));
    const int pidCol = fieldIndex(QStringLiteral("PID"));
    if (pidCol < 0)
        throw DatabaseError(QStringLiteral("This query has no PID to delete by."));
    TIB_DSQL del(database());
    del.setSQL(QStringLiteral("DELETE FROM %1 WHERE PID = :PID").arg(m.captured(1)));
    // The PID is read as a 64-bit value and sent as a 32-bit integer parameter.
    del.ParamByName(QStringLiteral("PID")).setAsInteger(qint32(m_rows->int64Value(rec, pidCol)));
    del.ExecuteExpectingRow(whenGone.isEmpty()
                                ? QStringLiteral("This row was already deleted by another user; nothing was deleted.")
                                : whenGone);

    // Drop the row from memory; the view order, if any, loses it too.
    m_rows->removeRow(rec);
    if (m_order) {
        auto order = std::make_shared<std::vector<int>>();
        order->reserve(m_order->size());
        // Row numbers above the deleted one move down by one: the order 3, 0, 2, 1 losing row 2
        // becomes 2, 0, 1.
        for (int r : *m_order) {
            if (r == rec)
                continue;
            order->push_back(r > rec ? r - 1 : r);
        }
        m_order = order;
    }
    const int n = RecordCount();
    // The cursor keeps its position, or moves onto the new last row when it was past the end.
    if (m_pos >= n)
        m_pos = n - 1;
    if (n == 0)
        m_bof = m_eof = true;
    // rowRemoved carries the row's number in the store, not its view position.
    emit rowRemoved(rec);
    emit currentChanged();
}

bool TIBOQuery::Locate(const QString &field, const QString &value, bool caseInsensitive)
{
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const int n = RecordCount();
    // Searches in view order, comparing each row's text value of the column, and moves to the
    // first match.
    for (int p = 0; p < n; ++p) {
        const int rec = m_order ? (*m_order)[size_t(p)] : p;
        if (m_rows->textValue(rec, col).compare(value, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0) {
            MoveTo(p);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

TData::TData(QObject *owner, bool connectNow) : QObject(owner)
{
    // The three queries share the one database, with which they register as statements.
    qryPurselog.setDatabase(&IBODatabase);
    qryAccounts.setDatabase(&IBODatabase);
    qrySettings.setDatabase(&IBODatabase);
    if (connectNow)
        DataModuleCreate();
}

TData::~TData()
{
    // The queries are closed before the connection goes.
    qryPurselog.Close();
    qryAccounts.Close();
    qrySettings.Close();
    IBODatabase.Disconnect();
}

void TData::DataModuleCreate()
{
    // Connecting starts from the current settings: an existing connection is dropped and the
    // parameters are built anew.
    if (IBODatabase.Connected())
        IBODatabase.Disconnect();
    IBODatabase.setParams(BuildConnectionParams());
    IBODatabase.Connect();
}

// ---------------------------------------------------------------------------

void ExecuteImmediate(TIBODatabase &db, const QString &sql)
{
    refuseWhenEnding();
    try {
        IAttachment *att = db.attachment();
        // Each call commits on its own, so every schema statement is in the books before the next
        // one runs.
        TransactionGuard tg(att);
        Status st;
        att->execute(&st, tg.tra, 0, sql.toUtf8().constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
        tg.commit();
    } catch (const FbException &e) {
        throw toError(e);
    }
}

bool RefreshIndexStatistics(TIBODatabase &db)
{
    try {
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select trim(rdb$index_name) as name from rdb$indices "
                                "where rdb$relation_name in ('PURSELOG', 'ACCOUNTS') and coalesce(rdb$system_flag, 0) = 0"));
        q.Open();
        // All names are read and the query closed before any statement runs, so the select is
        // finished when the statistics are set.
        QStringList names;
        for (int r = 0; r < q.RecordCount(); ++r)
            names << q.store()->textValue(r, 0);
        q.Close();
        for (const QString &n : names)
            ExecuteImmediate(db, QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        return true;
    } catch (const DatabaseError &) {
        return false; // an optimisation only: a user without the right keeps the old figures
    }
}

static void initCoreResources()
{
    Q_INIT_RESOURCE(core); // resources of a static library are not registered on their own
}

QStringList SchemaStatements()
{
    initCoreResources();
    QFile f(QStringLiteral(":/db/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("The database schema is missing from the program."));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList out;
    QString current;
    // Splits the schema at lines ending with ';'. Blank lines and lines starting with -- are
    // skipped, the other lines are joined with their line breaks, and the final ';' is cut from
    // each statement. Text left at the end without a ';' becomes a last statement, and a ';'
    // inside a line does not split.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("--")) || t.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            out << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

namespace {

// The longest text a column keeps, in characters, as the books themselves
// define it; 0 when the column is not found.
int columnCharacters(TIBODatabase &db, const QString &table, const QString &column)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select f.rdb$character_length as n from rdb$relation_fields rf "
                            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                            "where rf.rdb$relation_name = :TABLENAME and rf.rdb$field_name = :COLUMNNAME"));
    q.ParamByName(QStringLiteral("TABLENAME")).setAsString(table);
    q.ParamByName(QStringLiteral("COLUMNNAME")).setAsString(column);
    q.Open();
    // A column that is not found gives no row and so 0, which the caller takes as no limit.
    return q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("N")).AsInteger();
}

// The tables and the settings row in freshly created books.
void fillNewBooks(const ConnectionParams &p, const QString &company, const QString &dataVersion)
{
    // A connection of its own, closed when the function returns.
    TIBODatabase db;
    db.setParams(p);
    db.Connect();
    for (const QString &s : SchemaStatements())
        ExecuteImmediate(db, s); // DDL is committed before the settings row goes in
    const struct
    {
        const QString &value;
        const char *column;
        const char *what;
    } texts[] = {{company, "COMPANY", "business name"}, {dataVersion, "DATAVERSION", "data version"}};
    for (const auto &t : texts) {
        const int most = columnCharacters(db, QStringLiteral("SETTINGS"), QLatin1String(t.column));
        // Characters are counted as code points, so a character outside the BMP counts once,
        // although QString::size() gives 2 for it.
        const qsizetype has = t.value.toUcs4().size();
        if (most > 0 && has > most)
            throw DatabaseError(QStringLiteral("The %1 has %2 characters; the books keep at most %3.")
                                     .arg(QLatin1String(t.what))
                                     .arg(has)
                                     .arg(most));
    }
    TIB_DSQL ins(&db);
    ins.setSQL(QStringLiteral("INSERT INTO SETTINGS (PID, COMPANY, DATAVERSION, GST, GSTDIV, LOGO, PASSWORD) "
                              "VALUES (:PID, :COMPANY, :DATAVERSION, :GST, :GSTDIV, :LOGO, :PASSWORD)"));
    ins.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    ins.ParamByName(QStringLiteral("COMPANY")).setAsString(company);
    ins.ParamByName(QStringLiteral("DATAVERSION")).setAsString(dataVersion);
    ins.ParamByName(QStringLiteral("GST")).setAsCurrency(Money::fromRaw(1000));
    ins.ParamByName(QStringLiteral("GSTDIV")).setAsInteger(11);
    ins.ParamByName(QStringLiteral("LOGO")).setAsInteger(0);
    ins.ParamByName(QStringLiteral("PASSWORD")).setAsString(QString());
    ins.Execute();
}

// A connection's parameter block with the user and password; the caller disposes of it.
IXpbBuilder *newDpb(Status &st, const ConnectionParams &p)
{
    // The caller disposes of the result. When adding the user or password throws, the builder is
    // disposed here before the error passes on.
    IXpbBuilder *dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    try {
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
    } catch (const FbException &) {
        dpb->dispose();
        throw;
    }
    return dpb;
}

} // namespace

void CreatePurselogDatabase(const ConnectionParams &p, const QString &company, const QString &dataVersion)
{
    refuseWhenEnding();
    // An existing local file is never touched.
    if (p.local && QFile::exists(p.path))
        throw DatabaseError(QStringLiteral("The database %1 already exists; it is never overwritten.").arg(p.path));
    if (p.local && !EmbeddedEngineProblem().isEmpty())
        throw DatabaseError(EmbeddedEngineProblem());
    IAttachment *att = nullptr;
    try {
        Status st;
        IXpbBuilder *dpb = newDpb(st, p);
        struct Dispose { IXpbBuilder *b; ~Dispose() { b->dispose(); } } guard{dpb};
        // New books get 16384-byte pages, dialect 3, UTF8 as the default character set, and forced
        // writes.
        dpb->insertInt(&st, isc_dpb_page_size, 16384);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&st, isc_dpb_force_write, 1);
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        dpb->insertString(&st, isc_dpb_config, p.local ? "Providers=Engine12" : "Providers=Remote");
        att = dispatcher()->createDatabase(&st, p.databaseName.toUtf8().constData(), dpb->getBufferLength(&st),
                                           dpb->getBuffer(&st));
        // The creating attachment is detached at once, and the tables are made through a fresh
        // connection in fillNewBooks.
        Status st2;
        att->detach(&st2);
        att = nullptr;
    } catch (const FbException &e) {
        // On a failure after create returned, the attachment is released without detaching.
        if (att)
            att->release();
        throw toError(e);
    }

    // From here on the books exist: a failure removes them again, so that
    // nothing half-made is left and the same command can simply be retried.
    try {
        fillNewBooks(p, company, dataVersion);
    } catch (const std::exception &e) {
        const QString why = ErrorMessage(e);
        DropPurselogDatabase(p);
        throw DatabaseError(why + QStringLiteral("\nNothing was created."));
    }
}

void DropPurselogDatabase(const ConnectionParams &p)
{
    // Drops the books through a fresh attachment. Engine errors do not leave this function: when
    // the engine cannot attach or drop, a local file is deleted, and for a server nothing more is
    // done.
    try {
        Status st;
        IXpbBuilder *dpb = newDpb(st, p);
        struct Dispose { IXpbBuilder *b; ~Dispose() { b->dispose(); } } guard{dpb};
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        dpb->insertString(&st, isc_dpb_config, p.local ? "Providers=Engine12" : "Providers=Remote");
        IAttachment *att = dispatcher()->attachDatabase(&st, p.databaseName.toUtf8().constData(),
                                                        dpb->getBufferLength(&st), dpb->getBuffer(&st));
        try {
            att->dropDatabase(&st); // releases the attachment on success
        } catch (const FbException &) {
            // A failed drop detaches, or releases when detaching fails too, and then passes the
            // error to the outer handler.
            try {
                Status st2;
                att->detach(&st2);
            } catch (const FbException &) {
                att->release();
            }
            throw;
        }
    } catch (const FbException &) {
        // Books the engine cannot even open are no use to anyone.
        if (p.local)
            QFile::remove(p.path);
    }
}

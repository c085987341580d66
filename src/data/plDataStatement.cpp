// Statements: named parameters, preparing, and running one statement in its
// own transaction; each type switch (output columns, input kinds, input
// values, row storage) stands in one function.

#include "plFbClient.h"

#include <cstring>

using namespace Firebird;
using namespace FbClient;

namespace {

// This is the character-set id Firebird gives UTF8; it is used both to read metadata and to
// request UTF8 text.
enum : unsigned { CS_UTF8 = 4 };

// Firebird's longest string, in bytes.
constexpr qsizetype MaxStringBytes = 32765;

// Bytes a character may take in a character set: a text column's length in
// the metadata is its length in characters times this.
unsigned bytesPerChar(unsigned charSet)
{
    // Only the low byte is used: Firebird keeps the character set there and may put a collation in
    // the byte above.
    switch (charSet & 0xff) {
    case 3: // UNICODE_FSS
        return 3;
    case CS_UTF8:
    case 69: // GB18030
        return 4;
    case 5:
    case 6:
    case 44:
    case 56:
    case 57:
    case 67:
    case 68: // the double-byte Asian sets
        return 2;
    default:
        return 1;
    }
}

// Characters are counted by skipping UTF-8 continuation bytes (10xxxxxx). For example, "é" is the
// two bytes C3 A9 and counts 1.
qsizetype utf8Characters(const QByteArray &b)
{
    qsizetype n = 0;
    for (char c : b)
        if ((uchar(c) & 0xc0) != 0x80)
            ++n;
    return n;
}

[[noreturn]] void textTooLong(const QString &param, qsizetype length, qsizetype most)
{
    // Thrown before any message is sent, so the statement does not run at all.
    throw DatabaseError(
            QStringLiteral(
                    "The text given for %1 is %2 characters long, but the books keep at most %3 "
                    "characters there, so it was refused. Nothing was read or written.")
                    .arg(param)
                    .arg(length)
                    .arg(most));
}

// Output: every column is fetched as one of the few kinds the rows keep.
FieldType coerceOutputColumn(IMetadataBuilder *b, ThrowStatusWrapper *st, unsigned i, unsigned t,
                             int scale, int subType, unsigned length)
{
    // Binary BLOBs stay BLOB ids, 8 bytes, kept as BigInt. Every scaled integer becomes INT64 with
    // scale -4, so NUMERIC(15,2) 12.34 arrives as 123400 and is kept as Money. Dates and times
    // keep their native layout and only get a FieldType. Booleans arrive as 0/1 integers, and any
    // other type as UTF8 text of 256 bytes.
    FieldType ft;
    switch (t) {
    case SQL_BLOB:
        if (subType != 1) { // binary: its id, for streaming (plBlob.h)
            b->setType(st, i, SQL_BLOB);
            b->setLength(st, i, 8);
            ft = FieldType::BigInt;
            break;
        }
        // a text BLOB reads as text, like the rest
        b->setType(st, i, SQL_VARYING);
        b->setLength(st, i, 256);
        b->setCharSet(st, i, CS_UTF8);
        ft = FieldType::Text;
        break;
    case SQL_TEXT:
    case SQL_VARYING: {
        b->setType(st, i, SQL_VARYING);
        // The column's byte length from the original metadata is kept; only the type and character
        // set change.
        b->setLength(st, i, length);
        b->setCharSet(st, i, CS_UTF8);
        ft = FieldType::Text;
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (scale == 0) {
            const bool big = t == SQL_INT64;
            b->setType(st, i, big ? SQL_INT64 : SQL_LONG);
            b->setLength(st, i, big ? 8 : 4);
            b->setScale(st, i, 0);
            ft = big ? FieldType::BigInt : FieldType::Integer;
        } else {
            b->setType(st, i, SQL_INT64);
            b->setLength(st, i, 8);
            b->setScale(st, i, -4);
            ft = FieldType::Money;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        b->setType(st, i, SQL_DOUBLE);
        b->setLength(st, i, 8);
        b->setScale(st, i, 0);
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
        b->setType(st, i, SQL_LONG);
        b->setLength(st, i, 4);
        b->setScale(st, i, 0);
        ft = FieldType::Integer;
        break;
    default:
        b->setType(st, i, SQL_VARYING);
        b->setLength(st, i, 256);
        b->setCharSet(st, i, CS_UTF8);
        ft = FieldType::Text;
        break;
    }
    return ft;
}

// Input: a parameter is sent in the kind its setter gave it.
void coerceParam(IMetadataBuilder *b, ThrowStatusWrapper *st, unsigned i, const ParamValue &v)
{
    switch (v.kind) {
    case ParamValue::Text: {
        // An empty text still gets a length of 1. The signature in run uses the same qMax, so a
        // cached metadata always matches the length sent.
        unsigned len = unsigned(qMax<qsizetype>(v.text.size(), 1));
        b->setType(st, i, SQL_VARYING);
        b->setLength(st, i, len);
        b->setCharSet(st, i, CS_UTF8);
        break;
    }
    case ParamValue::Integer:
        b->setType(st, i, SQL_LONG);
        b->setLength(st, i, 4);
        b->setScale(st, i, 0);
        break;
    case ParamValue::BigInt:
        b->setType(st, i, SQL_INT64);
        b->setLength(st, i, 8);
        b->setScale(st, i, 0);
        break;
    case ParamValue::Currency:
        b->setType(st, i, SQL_INT64);
        b->setLength(st, i, 8);
        b->setScale(st, i, -4);
        break;
    case ParamValue::Date:
        b->setType(st, i, SQL_TYPE_DATE);
        b->setLength(st, i, 4);
        break;
    case ParamValue::DateTime:
        b->setType(st, i, SQL_TIMESTAMP);
        b->setLength(st, i, 8);
        break;
    case ParamValue::Double:
        b->setType(st, i, SQL_DOUBLE);
        b->setLength(st, i, 8);
        b->setScale(st, i, 0);
        break;
    case ParamValue::Blob:
        b->setType(st, i, SQL_BLOB);
        b->setLength(st, i, 8);
        break;
    case ParamValue::Unset:
    case ParamValue::Null:
        break; // the statement's own type, sent as NULL
    }
}

// Input: a parameter's value into the message buffer; returns its NULL flag.
short writeParam(unsigned char *f, const ParamValue &v)
{
    // The layout written here must match what coerceParam asked for. Text is a 2-byte length
    // followed by its bytes; run has already limited it to MaxStringBytes, so the length fits in
    // quint16.
    switch (v.kind) {
    case ParamValue::Text: {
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
    case ParamValue::Blob: {
        const BlobId id = BlobId::fromInt64(v.i);
        ISC_QUAD q;
        q.gds_quad_high = ISC_LONG(id.high);
        q.gds_quad_low = ISC_ULONG(id.low);
        std::memcpy(f, &q, sizeof q);
        break;
    }
    case ParamValue::Date: {
        const ISC_DATE d = RowStore::iscFromDate(v.date);
        std::memcpy(f, &d, 4);
        break;
    }
    case ParamValue::DateTime: {
        ISC_TIMESTAMP ts;
        ts.timestamp_date = RowStore::iscFromDate(v.dateTime.date());
        // Firebird time counts units of 1/10000 s, so milliseconds are multiplied by 10. For
        // example, 12:00:00 is 43,200,000 ms and becomes 432,000,000.
        ts.timestamp_time = ISC_TIME(v.dateTime.time().msecsSinceStartOfDay()) * 10;
        std::memcpy(f, &ts, sizeof ts);
        break;
    }
    case ParamValue::Double:
        std::memcpy(f, &v.d, 8);
        break;
    case ParamValue::Unset:
    case ParamValue::Null:
        // For NULL nothing is written, and the field keeps the zero bytes of the fresh buffer; -1
        // becomes its NULL flag.
        return -1;
    }
    return 0;
}

// Row storage: a fetched value into the compact rows.
void storeValue(RowStore::Writer &w, FieldType type, const unsigned char *f)
{
    // The layout read here is the one coerceOutputColumn asked for; binary BLOB columns are
    // handled by the caller before this is reached.
    switch (type) {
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

} // namespace

// This holds one prepared statement together with its input and output metadata, both original and
// coerced. epoch records which attachment it was prepared on, and cols gives each output column's
// offsets in the coerced output message.
struct StatementBase::Prepared
{
    IStatement *stmt = nullptr;
    quint64 epoch = 0;
    unsigned type = 0;
    IMessageMetadata *inOrig = nullptr;
    // Rebuilt whenever inSignature differs from the parameters of the current run.
    IMessageMetadata *in = nullptr; // coerced to the kinds last used
    QByteArray inSignature;
    IMessageMetadata *out = nullptr; // coerced
    unsigned outLength = 0;
    struct Col
    {
        unsigned offset, nullOffset, fbType;
        FieldType type;
    };
    std::vector<Col> cols;
    std::vector<FieldDef> fields;

    // Each metadata object that was obtained is released, and then the statement is freed.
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
    // The handle is freed while m_db still refers to its database, and only then is the statement
    // unregistered.
    m_prepared.reset();
    if (m_db)
        m_db->unregisterStatement(this);
}

// Registration moves with the database, so its Disconnect and connectionLost reach this statement
// and drop its handle. A handle from the old database is never reused.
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
    // Setting the same text keeps the prepared statement and the parameter values; new text resets
    // every value to unset.
    if (sql == m_sql)
        return;
    m_prepared.reset();
    m_sql = sql;
    QStringList names;
    m_translated = translateParams(sql, &names);
    // Names may repeat: ":A … :A" gives two entries here but one key in m_params, so both markers
    // send the same value.
    m_paramOrder = names;
    QHash<QString, ParamValue> params;
    for (const QString &n : names)
        params.insert(n, ParamValue());
    m_params = params;
}

ParamRef StatementBase::ParamByName(const QString &name)
{
    // Names are stored in uppercase, so the lookup does not depend on case.
    auto it = m_params.find(name.toUpper());
    if (it == m_params.end())
        throw DatabaseError(QStringLiteral("Parameter %1 not found").arg(name));
    return ParamRef(*it);
}

QStringList StatementBase::paramNames() const
{
    QStringList l;
    // Names come in the order of first appearance, without repeats.
    for (const QString &n : m_paramOrder)
        if (!l.contains(n))
            l << n;
    return l;
}

void StatementBase::releaseHandle()
{
    m_prepared.reset();
}

// Named parameters are replaced by '?' and their names collected in uppercase. For example, "where
// a = :Id and b = ':x'" becomes "where a = ? and b = ':x'" with names ["ID"]. Quoted text, quoted
// names and both comment kinds are copied unchanged, so a colon inside them is not taken as a
// parameter.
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
                    // A doubled quote is an escaped quote inside the literal, not its end.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // qMin keeps an unterminated quote from reading past the end; the rest of the text is
            // copied as it is.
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
            int j = i + 1;
            while (j < n
                   && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')
                       || sql.at(j) == QLatin1Char('$')))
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

void StatementBase::fail(const QString &msg)
{
    throw DatabaseError(msg);
}

StatementBase::Prepared &StatementBase::prepare()
{
    if (!m_db)
        fail(QStringLiteral("The statement has no database connection."));
    if (m_sql.trimmed().isEmpty())
        fail(QStringLiteral("The statement has no SQL text."));
    // attachment() runs first because it may Connect and increase the epoch. A statement prepared
    // on an earlier attachment therefore fails the epoch test and is prepared again.
    IAttachment *att = m_db->attachment();
    if (m_prepared && m_prepared->epoch == m_db->epoch())
        return *m_prepared;
    m_prepared.reset();
    auto p = std::make_unique<Prepared>();
    p->epoch = m_db->epoch();
    Status st;
    {
        // Preparing uses a short transaction of its own, committed right away.
        TransactionGuard tg(att, true);
        p->stmt = att->prepare(&st, tg.tra, 0, m_translated.toUtf8().constData(), SQL_DIALECT_V6,
                               IStatement::PREPARE_PREFETCH_METADATA);
        tg.commit();
    }
    p->type = p->stmt->getType(&st);
    p->inOrig = p->stmt->getInputMetadata(&st);
    // The '?' markers the engine sees must match the names collected one for one, or values would
    // go to the wrong places.
    if (p->inOrig->getCount(&st) != unsigned(m_paramOrder.size()))
        fail(QStringLiteral("The statement's parameters could not be matched to their names."));

    IMessageMetadata *outOrig = p->stmt->getOutputMetadata(&st);
    struct Rel
    {
        IMessageMetadata *m;
        ~Rel() { m->release(); }
    } rel{ outOrig };
    const unsigned count = outOrig->getCount(&st);
    if (count > 0) {
        IMetadataBuilder *b = outOrig->getBuilder(&st);
        struct RelB
        {
            IMetadataBuilder *b;
            ~RelB() { b->release(); }
        } relb{ b };
        std::vector<FieldType> types(count);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = outOrig->getType(&st, i);
            const int scale = outOrig->getScale(&st, i);
            types[i] = coerceOutputColumn(b, &st, i, t, scale, outOrig->getSubType(&st, i),
                                          outOrig->getLength(&st, i));
        }
        p->out = b->getMetadata(&st);
        p->outLength = p->out->getMessageLength(&st);
        // Offsets are read from the coerced metadata, because the builder changes the layout.
        // Names are the original aliases in uppercase, which is how FieldByName finds them.
        for (unsigned i = 0; i < count; ++i) {
            Prepared::Col c{ p->out->getOffset(&st, i), p->out->getNullOffset(&st, i),
                             p->out->getType(&st, i), types[i] };
            p->cols.push_back(c);
            p->fields.push_back(
                    FieldDef{ QString::fromUtf8(outOrig->getAlias(&st, i)).toUpper(), types[i] });
        }
    }
    m_prepared = std::move(p);
    return *m_prepared;
}

void StatementBase::run(std::shared_ptr<RowStore> *rows, const std::function<bool(int)> &progress)
{
    m_rowsAffected = 0;
    refuseWhenEnding();
    try {
        Prepared &p = prepare();
        Status st;
        IAttachment *att = m_db->attachment();

        // Input message in the kinds the parameters were set with.
        const unsigned nIn = unsigned(m_paramOrder.size());
        // The signature has one letter per parameter kind, plus each text's byte length.
        // coerceParam sets a text's VARYING length from its size, so a new length also needs new
        // input metadata.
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
            // Clearing bit 0 drops Firebird's nullable flag from the type.
            const unsigned t = p.inOrig->getType(&st, i) & ~1u;
            if (t == SQL_TEXT || t == SQL_VARYING) {
                // The limit in characters is the byte length divided by bytes per character. For
                // example, a UTF8 VARCHAR(40) reports 160 bytes, which gives 40.
                const qsizetype most = qsizetype(p.inOrig->getLength(&st, i)
                                                 / bytesPerChar(p.inOrig->getCharSet(&st, i)));
                const qsizetype chars = utf8Characters(v.text);
                if (chars > most)
                    textTooLong(m_paramOrder[int(i)], chars, most);
            }
            // This also holds where the type is not text. Anything over 32765 bytes is refused,
            // and the limit reported is 32765 / 4 = 8191 characters.
            if (v.text.size() > MaxStringBytes)
                textTooLong(m_paramOrder[int(i)], utf8Characters(v.text), MaxStringBytes / 4);
        }
        IMessageMetadata *inMeta = p.inOrig;
        if (nIn > 0) {
            if (!p.in || p.inSignature != sig) {
                IMetadataBuilder *b = p.inOrig->getBuilder(&st);
                struct RelB
                {
                    IMetadataBuilder *b;
                    ~RelB() { b->release(); }
                } relb{ b };
                for (unsigned i = 0; i < nIn; ++i) {
                    coerceParam(b, &st, i, *vals[i]);
                }
                if (p.in)
                    p.in->release();
                p.in = b->getMetadata(&st);
                p.inSignature = sig;
            }
            inMeta = p.in;
        }
        // std::vector zero-fills the buffer, so a NULL field's bytes are zero.
        std::vector<unsigned char> inBuf(inMeta->getMessageLength(&st));
        for (unsigned i = 0; i < nIn; ++i) {
            const ParamValue &v = *vals[i];
            unsigned char *f = inBuf.data() + inMeta->getOffset(&st, i);
            const short nullFlag = writeParam(f, v);
            std::memcpy(inBuf.data() + inMeta->getNullOffset(&st, i), &nullFlag, sizeof nullFlag);
        }

        const bool isSelect = p.type == isc_info_sql_stmt_select;
        // Inside a Transaction object no transaction of its own is started, and committing is left
        // to that Transaction.
        TransactionGuard own(m_transaction ? nullptr : att, isSelect);
        ITransaction *tra =
                m_transaction ? static_cast<ITransaction *>(m_transaction->handle()) : own.tra;
        std::vector<unsigned char> outBuf(p.outLength);
        // A nonzero NULL flag stores NULL. Binary BLOB columns are recognised by their kept
        // SQL_BLOB type and stored as 64-bit ids.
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
                if ((c.fbType & ~1u) == SQL_BLOB) {
                    ISC_QUAD q;
                    std::memcpy(&q, f, sizeof q);
                    w.putInt64(
                            BlobId{ quint32(q.gds_quad_high), quint32(q.gds_quad_low) }.toInt64());
                    continue;
                }
                storeValue(w, c.type, f);
            }
            w.finish();
        };

        // SELECT … FOR UPDATE is also read through a cursor, like a plain select.
        if (isSelect || p.type == isc_info_sql_stmt_select_for_upd) {
            auto store = std::make_shared<RowStore>(p.fields);
            IResultSet *rs = p.stmt->openCursor(&st, tra, inMeta, inBuf.data(), p.out, 0);
            struct CloseRs
            {
                IResultSet *r;
                ~CloseRs()
                {
                    if (r) {
                        try {
                            Status s;
                            r->close(&s);
                        } catch (const FbException &) {
                            r->release();
                        }
                    }
                }
            } closer{ rs };
            int n = 0;
            while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
                storeRow(*store);
                // Every 16384 rows (mask 0x3fff) the end signal is checked and progress is asked.
                // When it answers false, the fetch stops, and the rows already read are kept and
                // committed.
                if ((++n & 0x3fff) != 0)
                    continue;
                refuseWhenEnding(); // a big fetch stops within a moment of a signal
                if (progress && !progress(n))
                    break;
            }
            {
                // The cursor is closed explicitly so that a close error is thrown; the guard is
                // cleared so it does not close it a second time.
                Status s2;
                rs->close(&s2);
                closer.r = nullptr;
            }
            if (rows)
                *rows = store;
        } else {
            // When the statement returns columns without a cursor, its single row is stored.
            // Otherwise the caller gets an empty store.
            p.stmt->execute(&st, tra, inMeta, inBuf.data(), p.out, p.out ? outBuf.data() : nullptr);
            m_rowsAffected = p.stmt->getAffectedRecords(&st);
            if (rows) {
                auto store = std::make_shared<RowStore>(p.fields);
                if (p.out)
                    storeRow(*store);
                *rows = store;
            }
        }
        // Only a transaction of its own is committed here. On an exception it is not committed.
        if (!m_transaction)
            own.commit();
    } catch (const FbException &e) {
        DatabaseError err = toError(e);
        // On a lost connection the database drops its attachment and every registered handle, so
        // the next use reconnects.
        if (err.connectionLost() && m_db)
            m_db->connectionLost();
        throw err;
    }
}

// ---------------------------------------------------------------------------

void TIB_DSQL::Execute()
{
    run(nullptr);
}

void TIB_DSQL::ExecuteExpectingRow(const QString &whenNone)
{
    Execute();
    // For example, an UPDATE whose WHERE matched nothing throws NoRowChanged with the given text.
    if (m_rowsAffected == 0)
        throw NoRowChanged(whenNone);
}

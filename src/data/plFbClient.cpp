// The fbclient entry points, its status and error translation.

#include "plFbClient.h"

#include "plDates.h"
#include "plEngineShutdown.h"
#include "plSignals.h"

namespace FbClient {

IMaster *master()
{
    // Fetched once on first use; a function-local static is initialised once even when several
    // threads reach it together.
    static IMaster *m = fb_get_master_interface();
    return m;
}

IProvider *dispatcher()
{
    static IProvider *p = [] {
        // The lambda runs only on the first call, so the shutdown refusal is registered before the
        // dispatcher, and so before any attachment made through it, exists.
        refuseEngineShutdownOnSignal(); // before any attachment exists
        return master()->getDispatcher();
    }();
    return p;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

QString formatStatus(const IStatus *s)
{
    char buf[4096];
    // The text is cut to the 4096-byte buffer; trimmed drops surrounding whitespace.
    util()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(s));
    return QString::fromUtf8(buf).trimmed();
}

bool hasCode(const IStatus *s, std::initializer_list<ISC_STATUS> codes)
{
    const intptr_t *e = const_cast<IStatus *>(s)->getErrors();
    // The status vector is a run of tag-value items ended by isc_arg_end, and isc_arg_cstring
    // carries a length and a pointer, so it takes three slots. Only isc_arg_gds items hold error
    // codes, and i < 40 bounds the walk.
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

bool isConnectionLoss(const IStatus *s)
{
    return hasCode(s,
                   { isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                     isc_att_shutdown, isc_shutdown, isc_conn_lost });
}

namespace {

// The texts a status carries, in order.
QStringList statusStrings(const IStatus *s)
{
    QStringList out;
    const intptr_t *e = const_cast<IStatus *>(s)->getErrors();
    // The same walk as hasCode, collecting texts. Plain, interpreted and SQL-state strings point
    // at a NUL-ended text, a cstring gives its length before its pointer, and the walk stops after
    // 60 slots.
    for (int i = 0; e && e[i] != isc_arg_end && i < 60;) {
        switch (e[i]) {
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state:
            out << QString::fromUtf8(reinterpret_cast<const char *>(e[i + 1]));
            i += 2;
            break;
        case isc_arg_cstring:
            out << QString::fromUtf8(reinterpret_cast<const char *>(e[i + 2]), int(e[i + 1]));
            i += 3;
            break;
        default:
            i += 2;
        }
    }
    return out;
}

// The engine's ISO date as the program shows dates.
QString shownDate(const QString &iso)
{
    // left(10) keeps the date part of a timestamp's text; anything that still is not a date is
    // shown as the engine wrote it.
    const QDate d = QDate::fromString(iso.trimmed().left(10), Qt::ISODate);
    return d.isValid() ? formatShortDate(d) : iso;
}

// A refusal raised by one of our triggers, in words; empty for any other failure.
QString refusalText(const IStatus *s)
{
    if (!hasCode(s, { isc_except, isc_except2 }))
        return QString();
    const QStringList texts = statusStrings(s);
    // A trigger's exception carries a marker text followed by its message. A locked period's
    // message must have exactly five space-separated fields; its dates are reworded the program's
    // way for the user, while the unlock command keeps the ISO dates.
    const qsizetype at = texts.indexOf(QStringLiteral("PL_PERIOD_LOCKED"));
    if (at >= 0 && at + 1 < texts.size()) {
        // "PERIOD <from> <to> <lodged on> <date of the entry>", ISO dates.
        const QStringList f = texts.at(at + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() == 5 && f.at(0) == QLatin1String("PERIOD")) {
            return QStringLiteral(
                           "The period %1 to %2 was lodged with the BAS on %3 and is locked: no "
                           "entry dated in it can be added, changed, deleted, copied or "
                           "imported, nor its documents attached or removed (this one is dated "
                           "%4). Nothing was saved.\n\n"
                           "To change the period, unlock it first: Reports > BAS Worksheet for "
                           "that period, then Unlock... in the preview, or\n"
                           "purselog-admin unlock --from %5 --to %6 --reason TEXT")
                    .arg(shownDate(f.at(1)), shownDate(f.at(2)), shownDate(f.at(3)),
                         shownDate(f.at(4)), f.at(1), f.at(2));
        }
    }
    const qsizetype ro = texts.indexOf(QStringLiteral("PL_READONLY"));
    if (ro >= 0 && ro + 1 < texts.size())
        return texts.at(ro + 1) + QStringLiteral(" Nothing was changed.");
    // For any other PL_ marker, the text after it is returned as it stands; a marker that is the
    // last text yields nothing.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i)
        if (texts.at(i).startsWith(QLatin1String("PL_")))
            return texts.at(i + 1);
    return QString();
}

} // namespace

DatabaseError toError(const FbException &e, const QString &context)
{
    const QString refused = refusalText(e.getStatus());
    // A refusal is thrown here rather than returned, so a caller that throws the returned
    // DatabaseError still ends in ChangeRefused.
    if (!refused.isEmpty())
        throw ChangeRefused(context.isEmpty() ? refused : context + QLatin1Char('\n') + refused);

    QString msg = formatStatus(e.getStatus());
    // A file held by another program gets a plain explanation ahead of the engine's own text.
    if (msg.contains(QLatin1String("already opened with engine instance")))
        msg = QStringLiteral("The books are open in another program, which keeps them for itself. "
                             "Close that program and try again.\n\n")
                + msg;
    // A sum the database works out (a report's totals) beyond the 64-bit count.
    if (hasCode(e.getStatus(), { isc_exception_integer_overflow }))
        msg = QString::fromUtf8(MoneyRangeError().what()) + QStringLiteral("\n\n") + msg;
    if (!context.isEmpty())
        msg = context + QLatin1Char('\n') + msg;
    // The two flags let callers tell a lost connection, and a lock conflict that may succeed on
    // retry, from other failures.
    return DatabaseError(msg, isConnectionLoss(e.getStatus()), isLockConflict(e.getStatus()));
}

ITransaction *startTransaction(IAttachment *att, const TransactionOptions &options)
{
    Status st;
    IXpbBuilder *tpb = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    // Each insert throws through the wrapper on failure; the guard disposes of the builder then,
    // as well as after the transaction has started.
    struct Dispose
    {
        IXpbBuilder *b;
        ~Dispose() { b->dispose(); }
    } dispose{ tpb };
    tpb->insertTag(&st, isc_tpb_write);
    if (options.snapshot) {
        tpb->insertTag(&st, isc_tpb_concurrency);
    } else {
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
    }
    tpb->insertTag(&st, isc_tpb_wait);
    // Values of lockTimeout below one become one.
    tpb->insertInt(&st, isc_tpb_lock_timeout, qMax(1, options.lockTimeout));
    // Each listed table is reserved in protected mode, for writing or for reading as its Hold
    // says.
    for (const auto &[table, hold] : options.hold) {
        tpb->insertString(&st,
                          hold == TransactionOptions::Hold::Write ? isc_tpb_lock_write
                                                                  : isc_tpb_lock_read,
                          table.toUtf8().constData());
        tpb->insertTag(&st, isc_tpb_protected);
    }
    return att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
}

bool isLockConflict(const IStatus *s)
{
    return hasCode(s, { isc_lock_timeout, isc_deadlock, isc_update_conflict, isc_lock_conflict });
}

void freeStatement(IStatement *s)
{
    if (!s)
        return;
    try {
        Status st;
        // free releases the statement object on success; when it throws, release drops the object
        // so it is not left held.
        s->free(&st);
    } catch (const FbException &) {
        s->release();
    }
}

void refuseWhenEnding()
{
    // Once a termination signal is pending, new work is stopped here with the termination message.
    if (pendingTerminationSignal())
        throw DatabaseError(terminationMessage());
}

ConnectionDpb::ConnectionDpb(Status &st, const ConnectionParams &p)
    : m_dpb(util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0))
{
    // The inserts throw through the wrapper on failure, and a destructor never runs for a
    // constructor that throws, so the builder is disposed of here before the exception goes on.
    try {
        m_dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty())
            m_dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
        m_dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        m_dpb->insertTag(&st, isc_dpb_utf8_filename);
        // isc_dpb_config names a single provider: the in-process engine for a local file, the
        // network client otherwise.
        m_dpb->insertString(&st, isc_dpb_config,
                            p.local ? "Providers=Engine12" : "Providers=Remote");
    } catch (const FbException &) {
        m_dpb->dispose();
        throw;
    }
}

} // namespace FbClient

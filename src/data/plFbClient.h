#pragma once
// The fbclient guards and helpers the data layer's own files share. Callers
// include plData.h, never this.

#include "plData.h"

#include <ibase.h>
#include <firebird/Interface.h>

namespace FbClient {

using namespace Firebird;

IMaster *master();
IProvider *dispatcher();
IUtil *util();

// One status object per call: statements may run on a worker thread.
struct Status
{
    IStatus *raw = master()->getStatus();
    ThrowStatusWrapper w{ raw };
    ~Status() { raw->dispose(); }
    ThrowStatusWrapper *operator&() { return &w; }
};

QString formatStatus(const IStatus *s);
bool hasCode(const IStatus *s, std::initializer_list<ISC_STATUS> codes);
bool isConnectionLoss(const IStatus *s);
// Firebird's failure as the error the user sees, with what was being done.
// A refusal by one of the books' own triggers (a locked period, the change
// record) is thrown straight away as ChangeRefused, in words and without the
// engine's text.
DatabaseError toError(const FbException &e, const QString &context = QString());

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
        static const unsigned char tpbWrite[] = { isc_tpb_version3,
                                                  isc_tpb_write,
                                                  isc_tpb_read_committed,
                                                  isc_tpb_rec_version,
                                                  isc_tpb_wait,
                                                  isc_tpb_lock_timeout,
                                                  1,
                                                  5 };
        static const unsigned char tpbRead[] = { isc_tpb_version3,
                                                 isc_tpb_read,
                                                 isc_tpb_read_committed,
                                                 isc_tpb_rec_version,
                                                 isc_tpb_wait,
                                                 isc_tpb_lock_timeout,
                                                 1,
                                                 5 };
        Status st;
        tra = readOnly ? att->startTransaction(&st, sizeof tpbRead, tpbRead)
                       : att->startTransaction(&st, sizeof tpbWrite, tpbWrite);
    }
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
        try {
            Status st;
            tra->rollback(&st);
        } catch (const FbException &) {
            tra->release();
        }
    }
};

// The parameter block of every attach and create: the user and password,
// UTF-8 names and texts, and the one provider the connection means (a local
// file is never tried through a server on this machine, nor a network name
// embedded). Callers add their own items before using it.
class ConnectionDpb
{
public:
    ConnectionDpb(Status &st, const ConnectionParams &p);
    ~ConnectionDpb() { m_dpb->dispose(); }
    ConnectionDpb(const ConnectionDpb &) = delete;
    ConnectionDpb &operator=(const ConnectionDpb &) = delete;
    IXpbBuilder *operator->() const { return m_dpb; }
    unsigned length(Status &st) const { return m_dpb->getBufferLength(&st); }
    const unsigned char *buffer(Status &st) const { return m_dpb->getBuffer(&st); }

private:
    IXpbBuilder *m_dpb;
};

// A write transaction as the options describe it (read committed unless a
// snapshot is asked for).
ITransaction *startTransaction(IAttachment *att, const TransactionOptions &options);

// True when the failure was a wait for another user's change that ran out,
// or a change that lost to another user's (lock timeout, deadlock, update
// conflict): trying again later may succeed.
bool isLockConflict(const IStatus *s);

// Frees a prepared statement; a failure only releases it.
void freeStatement(IStatement *s);

// After a signal the program only winds down: nothing new reaches the books.
void refuseWhenEnding();

} // namespace FbClient

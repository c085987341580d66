// Streaming BLOBs through fbclient's IBlob: stream BLOBs (their length is
// known and a piece may end anywhere), written and read in pieces.

#include "plBlob.h"

#include "plFbClient.h"

#include <cstring>

using namespace Firebird;
using namespace FbClient;

namespace {

// Asks the engine for a stream BLOB, so a write or read may end a piece at any byte rather than at
// the boundaries pieces were written with.
const unsigned char kStreamBpb[] = { isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream };

// A transaction that has already committed or rolled back has no handle left; using it is refused
// with a DatabaseError instead of passing null to the engine.
ITransaction *handleOf(Transaction &tr)
{
    if (!tr.handle())
        throw DatabaseError(QStringLiteral("The transaction has already ended."));
    return static_cast<ITransaction *>(tr.handle());
}

// Turns the client's exception into a DatabaseError and always throws it; when the error means the
// link is gone, the database drops its attachment first so the next statement reconnects.
[[noreturn]] void fail(Transaction &tr, const FbException &e)
{
    DatabaseError err = toError(e);
    if (err.connectionLost())
        tr.database().connectionLost();
    throw err;
}

// Cancel discards an unfinished BLOB and frees the object only when it succeeds, so a failed
// cancel still needs release. The pointer is cleared either way, so a second call does nothing.
void dropBlob(IBlob *&blob)
{
    if (!blob)
        return;
    try {
        Status st;
        blob->cancel(&st); // releases the object on success only
    } catch (const FbException &) {
        blob->release();
    }
    blob = nullptr;
}

// Gives -1 when the reply does not start with the item asked for or its length is outside 1..8.
// Example: bytes 02 00 10 27 give len 2, and the loop builds 0x27 then 0x2710, which is 10000.
qint64 totalLength(IBlob *blob)
{
    const unsigned char items[] = { isc_info_blob_total_length, isc_info_end };
    unsigned char buf[32] = {};
    Status st;
    blob->getInfo(&st, sizeof items, items, sizeof buf, buf);
    if (buf[0] != isc_info_blob_total_length)
        return -1;
    // Info items are little-endian: a 2-byte length, then the number.
    const int len = buf[1] | (buf[2] << 8);
    if (len <= 0 || len > 8)
        return -1;
    quint64 v = 0;
    for (int i = len - 1; i >= 0; --i)
        v = (v << 8) | buf[3 + i];
    return qint64(v);
}

} // namespace

// When createBlob throws, fail rethrows and m_blob stays null, so the destructor has nothing to
// drop.
BlobWriter::BlobWriter(Transaction &tr) : m_tr(tr)
{
    refuseWhenEnding();
    ISC_QUAD id{};
    try {
        Status st;
        m_blob = tr.database().attachment()->createBlob(&st, handleOf(tr), &id, sizeof kStreamBpb,
                                                        kStreamBpb);
    } catch (const FbException &e) {
        fail(tr, e);
    }
    m_id = BlobId{ quint32(id.gds_quad_high), quint32(id.gds_quad_low) };
}

BlobWriter::~BlobWriter()
{
    dropBlob(m_blob);
}

void BlobWriter::write(const char *data, qsizetype length)
{
    if (!m_blob)
        throw DatabaseError(QStringLiteral("The document's contents were already ended."));
    // A signal stops a long document at the next piece; the transaction
    // then takes the whole of it back.
    refuseWhenEnding();
    try {
        Status st;
        // Example: 150000 bytes go as 65535, 65535 and 18930. m_written grows only after each
        // piece is accepted, so after a failure written() shows how far it got.
        while (length > 0) {
            const qsizetype n = qMin(length, kBlobPieceBytes);
            m_blob->putSegment(&st, unsigned(n), data);
            data += n;
            length -= n;
            m_written += n;
        }
    } catch (const FbException &e) {
        fail(m_tr, e);
    }
}

BlobId BlobWriter::close()
{
    if (!m_blob)
        throw DatabaseError(QStringLiteral("The document's contents were already ended."));
    try {
        Status st;
        m_blob->close(&st);
        // Cleared only once close succeeds; if close throws, the destructor still cancels the
        // BLOB.
        m_blob = nullptr;
    } catch (const FbException &e) {
        fail(m_tr, e);
    }
    return m_id;
}

BlobReader::BlobReader(Transaction &tr, BlobId id) : m_tr(tr)
{
    refuseWhenEnding();
    ISC_QUAD q;
    q.gds_quad_high = ISC_LONG(id.high);
    q.gds_quad_low = ISC_ULONG(id.low);
    try {
        Status st;
        m_blob = tr.database().attachment()->openBlob(&st, handleOf(tr), &q, sizeof kStreamBpb,
                                                      kStreamBpb);
        // May be -1 when the engine's reply gives no usable length.
        m_size = totalLength(m_blob);
    } catch (const FbException &e) {
        // A constructor that throws runs no destructor, so a BLOB that opened before getInfo
        // failed is dropped here.
        dropBlob(m_blob);
        fail(tr, e);
    }
}

BlobReader::~BlobReader()
{
    if (!m_blob)
        return;
    try {
        Status st;
        m_blob->close(&st);
    } catch (const FbException &) {
        m_blob->release();
    }
}

qsizetype BlobReader::read(char *buffer, qsizetype max)
{
    // Once the end was seen, later reads return 0 without asking the engine again.
    if (m_end || max <= 0)
        return 0;
    refuseWhenEnding();
    qsizetype got = 0;
    try {
        Status st;
        while (got < max) {
            unsigned n = 0;
            const int r = m_blob->getSegment(&st, unsigned(qMin(max - got, kBlobPieceBytes)),
                                             buffer + got, &n);
            // Bytes are counted before the result is checked, because a final call can deliver
            // data and report the end.
            got += qsizetype(n);
            if (r == IStatus::RESULT_NO_DATA) {
                m_end = true;
                break;
            }
            // RESULT_SEGMENT means only part of a piece fitted and the loop goes on; any other
            // result ends this read with what was got so far.
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                break;
        }
    } catch (const FbException &e) {
        fail(m_tr, e);
    }
    return got;
}

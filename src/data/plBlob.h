#pragma once
// Large binary values of the books (documents) stream in and out in pieces
// of at most 64 KB: a writer fills a new BLOB piece by piece and gives its id
// for the row that keeps it, a reader hands one back piece by piece. Neither
// ever holds the whole value. Both work inside a Transaction: a BLOB written
// and the row that keeps it are committed together or not at all.

#include "plData.h"

#include <QtGlobal>

namespace Firebird {
class IBlob;
} // namespace Firebird

// The most one call to the engine carries.
constexpr qsizetype kBlobPieceBytes = 65535;

class BlobWriter
{
public:
    // A new, empty BLOB in the transaction.
    explicit BlobWriter(Transaction &tr);
    // An unfinished BLOB is thrown away.
    ~BlobWriter();
    BlobWriter(const BlobWriter &) = delete;
    BlobWriter &operator=(const BlobWriter &) = delete;

    // Appends the bytes, in pieces the engine takes.
    void write(const char *data, qsizetype length);
    qint64 written() const { return m_written; }
    // Ends the BLOB; its id goes into a row of the same transaction.
    BlobId close();

private:
    Transaction &m_tr;
    Firebird::IBlob *m_blob = nullptr;
    BlobId m_id;
    qint64 m_written = 0;
};

class BlobReader
{
public:
    BlobReader(Transaction &tr, BlobId id);
    ~BlobReader();
    BlobReader(const BlobReader &) = delete;
    BlobReader &operator=(const BlobReader &) = delete;

    // The whole length, in bytes.
    qint64 size() const { return m_size; }
    // Up to `max` bytes into `buffer`; 0 at the end.
    qsizetype read(char *buffer, qsizetype max);

private:
    Transaction &m_tr;
    Firebird::IBlob *m_blob = nullptr;
    qint64 m_size = 0;
    bool m_end = false;
};

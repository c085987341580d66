#pragma once
// Compact in-memory rows of a query result. A million journal rows have to fit
// in little more than their raw field bytes, so each row is packed into one
// byte run (null bitmap, then the non-null values; texts as UTF-8 after a
// length of one byte, or two from 128 on) inside large chunks, and addressed
// by one 32-bit chunk-and-offset.

#include "plMoney.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstring>
#include <memory>
#include <vector>

enum class FieldType : quint8 { Integer, BigInt, Money, Date, Time, Timestamp, Double, Text };

struct FieldDef
{
    QString name; // upper case, as the database names it
    FieldType type;
};

class RowStore
{
public:
    explicit RowStore(std::vector<FieldDef> fields);

    const std::vector<FieldDef> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    int fieldIndex(QStringView name) const; // -1 when there is no such field
    int rowCount() const { return int(m_rows.size()); }

    bool isNull(int row, int col) const;
    // Typed reads; a NULL reads as zero, an empty text or an invalid date.
    qint64 int64Value(int row, int col) const;
    Money moneyValue(int row, int col) const;
    QDate dateValue(int row, int col) const;
    QDateTime dateTimeValue(int row, int col) const;
    double doubleValue(int row, int col) const;
    QByteArrayView textBytes(int row, int col) const; // Text fields only
    QString textValue(int row, int col) const; // any type, as plain text

    // Whole numbers and money are stored zigzag varint (most take 1 to 4
    // bytes instead of 8). Reads the value at p; *next is set past it.
    static qint64 readInteger(const char *p, const char **next = nullptr)
    {
        quint64 v = 0;
        int shift = 0;
        const unsigned char *q = reinterpret_cast<const unsigned char *>(p);
        while (true) {
            const unsigned char b = *q++;
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
        }
        if (next)
            *next = reinterpret_cast<const char *>(q);
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    // Money: whole cents (nearly every amount) drop their two zero digits.
    // The low bit of the first byte says which form follows, the rest is the
    // zigzag varint of the number, so all 64 bits of any amount are kept.
    static qint64 readMoney(const char *p, const char **next = nullptr)
    {
        const unsigned char *q = reinterpret_cast<const unsigned char *>(p);
        unsigned char b = *q++;
        const bool cents = b & 1;
        quint64 z = (b >> 1) & 0x3f;
        int shift = 6;
        while (b & 0x80) {
            b = *q++;
            z |= quint64(b & 0x7f) << shift;
            shift += 7;
        }
        if (next)
            *next = reinterpret_cast<const char *>(q);
        const qint64 v = qint64(z >> 1) ^ -qint64(z & 1);
        return cents ? v * 100 : v;
    }
    static const char *skipField(FieldType t, const char *q)
    {
        switch (t) {
        case FieldType::Text: {
            const char *d;
            const size_t len = readText(q, &d);
            return d + len;
        }
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Money:
        case FieldType::Date:
            while (*reinterpret_cast<const unsigned char *>(q) & 0x80)
                ++q;
            return q + 1;
        case FieldType::Time:
            return q + 4;
        case FieldType::Timestamp:
        case FieldType::Double:
            return q + 8;
        }
        return q;
    }

    // A text value at p: its bytes and their number.
    static size_t readText(const char *p, const char **data)
    {
        const unsigned char b0 = (unsigned char)p[0];
        if (b0 < 0x80) {
            *data = p + 1;
            return b0;
        }
        *data = p + 2;
        return (size_t(b0 & 0x7f) << 8) | (unsigned char)p[1];
    }

    // Calls f(col, type, ptr) for every field of a row in order; ptr is null
    // for NULL and otherwise points at the value (a text: see readText).
    template<typename F>
    void visitRow(int row, F &&f) const
    {
        const char *p = rowPtr(row);
        const unsigned char *mask = reinterpret_cast<const unsigned char *>(p);
        const char *q = p + m_maskBytes;
        const int n = int(m_fields.size());
        for (int c = 0; c < n; ++c) {
            const FieldType t = m_fields[size_t(c)].type;
            if (mask[c >> 3] & (1u << (c & 7))) {
                f(c, t, static_cast<const char *>(nullptr));
                continue;
            }
            f(c, t, q);
            q = skipField(t, q);
        }
    }

    void removeRow(int row);
    size_t memoryBytes() const;

    // Row building: begin, put every field in order (or putNull), end.
    class Writer
    {
    public:
        explicit Writer(RowStore &s);
        void putNull();
        void putInt32(qint32 v) { putInt64(v); } // Integer
        void putInt64(qint64 v); // Integer, BigInt, Money (ten-thousandths)
        void putVarint(qint64 v);
        void putMoney(qint64 v); // ten-thousandths, the form readMoney reads
        void putDouble(double v);
        void putDateDays(qint32 iscDays); // Date (stored as a varint)
        void putTimeTicks(quint32 ticks); // Time, 1/10000 s
        void putTimestamp(qint32 days, quint32 ticks);
        void putText(const char *data, size_t len);
        void finish();

    private:
        void ensure(size_t more);
        RowStore &m_s;
        std::vector<char> m_buf;
        int m_col = 0;
    };

    // Firebird's day numbers: days since 17 November 1858.
    static QDate dateFromIsc(qint32 days) { return QDate::fromJulianDay(qint64(days) + 2400001); }
    static qint32 iscFromDate(QDate d) { return qint32(d.toJulianDay() - 2400001); }

private:
    friend class Writer;
    const char *rowPtr(int row) const;
    const char *fieldPtr(int row, int col) const; // nullptr when NULL
    void appendRow(const char *data, size_t len);

    std::vector<FieldDef> m_fields;
    int m_maskBytes;
    static constexpr size_t ChunkSize = 4u << 20; // 22 bits of offset
    static constexpr size_t MaxChunks = 1024; // 10 bits of chunk: 4 GiB of rows
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<size_t> m_chunkSizes;
    size_t m_used = ChunkSize; // bytes used in the last chunk
    std::vector<quint32> m_rows; // chunk << 22 | offset
};

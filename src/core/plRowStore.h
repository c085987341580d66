#pragma once
// Compact in-memory rows of a query result. A million journal rows have to fit
// in little more than their raw field bytes, so each row is packed into one
// byte run (null bitmap, then the non-null values; texts as UTF-8 with a
// 16-bit length) inside large chunks, and addressed by one 64-bit offset.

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
    QString textValue(int row, int col) const;        // any type, as plain text

    // Calls f(col, type, ptr) for every field of a row in order; ptr is null
    // for NULL and otherwise points at the value (a text: 16-bit length, bytes).
    template<typename F> void visitRow(int row, F &&f) const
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
            if (t == FieldType::Text) {
                quint16 len;
                std::memcpy(&len, q, 2);
                q += 2 + len;
            } else {
                q += (t == FieldType::Integer || t == FieldType::Date || t == FieldType::Time) ? 4 : 8;
            }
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
        void putInt32(qint32 v);  // Integer
        void putInt64(qint64 v);  // BigInt, Money (ten-thousandths)
        void putDouble(double v);
        void putDateDays(qint32 iscDays);            // Date
        void putTimeTicks(quint32 ticks);             // Time, 1/10000 s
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
    static constexpr size_t ChunkSize = 4u << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<size_t> m_chunkSizes;
    size_t m_used = ChunkSize; // bytes used in the last chunk
    std::vector<quint64> m_rows; // chunk << 32 | offset
};

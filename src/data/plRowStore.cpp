/*
 * Implements the packed row store. A Writer builds one row in a byte buffer: a null bitmap of
 * m_maskBytes bytes, then each non-null value in field order. finish() hands the buffer to
 * appendRow, which copies it into the current chunk and records a 32-bit handle, with the chunk
 * index in the top 10 bits and the offset in the low 22. Reads go through rowPtr and fieldPtr, and
 * the typed readers convert between field types. A NULL reads as zero, empty text or an invalid
 * date.
 */
#include "plRowStore.h"

#include <stdexcept>

RowStore::RowStore(std::vector<FieldDef> fields)
    : m_fields(std::move(fields)), m_maskBytes(int((m_fields.size() + 7) / 8))
{ }

int RowStore::fieldIndex(QStringView name) const
{
    // Linear and case-insensitive; with two fields of the same name, the first one wins.
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const char *RowStore::rowPtr(int row) const
{
    const quint32 r = m_rows[size_t(row)];
    // The handle (2 << 22) | 100 means chunk 2, byte 100.
    return m_chunks[size_t(r >> 22)].get() + (r & 0x3fffffu);
}

const char *RowStore::fieldPtr(int row, int col) const
{
    const char *p = rowPtr(row);
    const unsigned char *mask = reinterpret_cast<const unsigned char *>(p);
    if (mask[col >> 3] & (1u << (col & 7)))
        return nullptr;
    const char *q = p + m_maskBytes;
    // Values are variable length and sit back to back, so column c is found by skipping every
    // earlier non-null field; a read costs c skips.
    for (int c = 0; c < col; ++c) {
        if (mask[c >> 3] & (1u << (c & 7)))
            continue;
        q = skipField(m_fields[size_t(c)].type, q);
    }
    return q;
}

bool RowStore::isNull(int row, int col) const
{
    const unsigned char *mask = reinterpret_cast<const unsigned char *>(rowPtr(row));
    return mask[col >> 3] & (1u << (col & 7));
}

qint64 RowStore::int64Value(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p)
        return 0;
    switch (m_fields[size_t(col)].type) {
    case FieldType::Integer:
    case FieldType::BigInt:
        return readInteger(p);
    case FieldType::Money:
        // Integer division truncates toward zero, so the fraction of the amount is dropped.
        return readMoney(p) / Money::Scale;
    case FieldType::Double: {
        double d;
        std::memcpy(&d, p, 8);
        return qint64(d);
    }
    case FieldType::Text: {
        const char *d;
        const size_t len = readText(p, &d);
        // The text is trimmed and parsed; text that isn't a number gives 0.
        return QByteArray(d, qsizetype(len)).trimmed().toLongLong();
    }
    default:
        return 0;
    }
}

Money RowStore::moneyValue(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p)
        return Money();
    switch (m_fields[size_t(col)].type) {
    case FieldType::Money:
        return Money::fromRaw(readMoney(p));
    case FieldType::Integer:
    case FieldType::BigInt:
        // A whole number is taken as whole units and scaled up to the raw form.
        return Money::fromRaw(int64Value(row, col) * Money::Scale);
    case FieldType::Double: {
        double d;
        std::memcpy(&d, p, 8);
        // A double that Money can't take gives a zero amount instead of failing.
        return Money::fromDouble(d).value_or(Money());
    }
    case FieldType::Text: {
        const char *d;
        const size_t len = readText(p, &d);
        return Money::parse(QString::fromUtf8(d, qsizetype(len))).value.value_or(Money());
    }
    default:
        return Money();
    }
}

QDate RowStore::dateValue(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p)
        return QDate();
    qint32 days;
    switch (m_fields[size_t(col)].type) {
    case FieldType::Date:
        // Dates are the zigzag varint that putDateDays wrote.
        return dateFromIsc(qint32(readInteger(p)));
    case FieldType::Timestamp:
        // A timestamp is 4 raw bytes of days, then 4 of ticks, in the byte order putTimestamp
        // copied them.
        std::memcpy(&days, p, 4);
        return dateFromIsc(days);
    default:
        return QDate();
    }
}

QDateTime RowStore::dateTimeValue(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p)
        return QDateTime();
    qint32 days;
    quint32 ticks = 0;
    switch (m_fields[size_t(col)].type) {
    case FieldType::Date:
        return dateFromIsc(qint32(readInteger(p))).startOfDay();
    case FieldType::Timestamp:
        std::memcpy(&days, p, 4);
        std::memcpy(&ticks, p + 4, 4);
        // Ticks are 1/10000 s, so dividing by 10 gives milliseconds: one hour is 36,000,000 ticks,
        // which is 3,600,000 ms.
        return QDateTime(dateFromIsc(days), QTime::fromMSecsSinceStartOfDay(int(ticks / 10)));
    case FieldType::Time:
        std::memcpy(&ticks, p, 4);
        return QDateTime(QDate(1899, 12, 30), QTime::fromMSecsSinceStartOfDay(int(ticks / 10)));
    default:
        return QDateTime();
    }
}

double RowStore::doubleValue(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p)
        return 0;
    switch (m_fields[size_t(col)].type) {
    case FieldType::Double: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    case FieldType::Money:
        return moneyValue(row, col).toDouble();
    case FieldType::Integer:
    case FieldType::BigInt:
        return double(int64Value(row, col));
    default:
        return 0;
    }
}

QByteArrayView RowStore::textBytes(int row, int col) const
{
    const char *p = fieldPtr(row, col);
    if (!p || m_fields[size_t(col)].type != FieldType::Text)
        return QByteArrayView();
    const char *d;
    const size_t len = readText(p, &d);
    return QByteArrayView(d, qsizetype(len));
}

QString RowStore::textValue(int row, int col) const
{
    // NULL is checked first, so a NULL number gives empty text rather than "0".
    if (isNull(row, col))
        return QString();
    switch (m_fields[size_t(col)].type) {
    case FieldType::Text: {
        const QByteArrayView b = textBytes(row, col);
        return QString::fromUtf8(b.data(), b.size());
    }
    case FieldType::Integer:
    case FieldType::BigInt:
        return QString::number(int64Value(row, col));
    case FieldType::Money:
        return moneyValue(row, col).toString(4);
    case FieldType::Double:
        return QString::number(doubleValue(row, col));
    case FieldType::Date:
        return dateValue(row, col).toString(Qt::ISODate);
    case FieldType::Timestamp:
        return dateTimeValue(row, col).toString(Qt::ISODate);
    case FieldType::Time:
        return dateTimeValue(row, col).time().toString(Qt::ISODate);
    }
    return QString();
}

void RowStore::appendRow(const char *data, size_t len)
{
    // A new chunk is started when there is none, when the row doesn't fit the last chunk's real
    // size, or when its offset would pass the 22 bits a handle holds.
    if (m_chunks.empty() || m_used + len > m_chunkSizes.back() || m_used + len > ChunkSize) {
        // There are only 10 bits for the chunk index, hence 1024 chunks at most.
        if (m_chunks.size() >= MaxChunks)
            throw std::length_error("The result is too large to keep in memory.");
        // A row bigger than a chunk gets a chunk of its own (offset 0).
        const size_t size = std::max(ChunkSize, len);
        m_chunks.emplace_back(new char[size]);
        m_chunkSizes.push_back(size);
        m_used = 0;
    }
    std::memcpy(m_chunks.back().get() + m_used, data, len);
    m_rows.push_back((quint32(m_chunks.size() - 1) << 22) | quint32(m_used));
    m_used += len;
}

void RowStore::removeRow(int row)
{
    // Handles after the removed row move down one place, and the rows they point at don't move.
    m_rows.erase(m_rows.begin() + row); // the bytes stay until the store is dropped
}

size_t RowStore::memoryBytes() const
{
    // Counts whole chunk sizes and handle capacity, not just the bytes in use.
    size_t n = m_rows.capacity() * sizeof(quint32);
    for (size_t s : m_chunkSizes)
        n += s;
    return n;
}

RowStore::Writer::Writer(RowStore &s) : m_s(s)
{
    m_buf.reserve(256);
    // Every row starts with a zeroed null mask; putNull sets its bits.
    m_buf.assign(size_t(s.m_maskBytes), 0);
}

void RowStore::Writer::ensure(size_t more)
{
    m_buf.reserve(m_buf.size() + more);
}

void RowStore::Writer::putNull()
{
    // A NULL sets its mask bit and writes no value bytes.
    m_buf[size_t(m_col >> 3)] = char(m_buf[size_t(m_col >> 3)] | char(1u << (m_col & 7)));
    ++m_col;
}

void RowStore::Writer::putVarint(qint64 v)
{
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, then seven bits go in each byte, low first, with the
    // high bit meaning more follow: 300 gives z = 600, written as 0xD8 0x04.
    quint64 z = (quint64(v) << 1) ^ quint64(v >> 63);
    while (z >= 0x80) {
        m_buf.push_back(char((z & 0x7f) | 0x80));
        z >>= 7;
    }
    m_buf.push_back(char(z));
}

void RowStore::Writer::putInt64(qint64 v)
{
    // putMoney and putVarint don't move to the next column; putInt64 does, once.
    if (m_s.m_fields[size_t(m_col)].type == FieldType::Money)
        putMoney(v);
    else
        putVarint(v);
    ++m_col;
}

void RowStore::Writer::putMoney(qint64 v)
{
    // See readMoney: a flag bit and six bits of the zigzag number in the
    // first byte, then seven bits a byte. Shifting the number itself to make
    // room for the flag would lose its top bit.
    const bool cents = v % 100 == 0;
    // A value of 500 (whole cents) becomes x = 5 and z = 10, then the one byte 0x15. A value of 5
    // keeps x = 5 with the flag clear and gives 0x14.
    const qint64 x = cents ? v / 100 : v;
    quint64 z = (quint64(x) << 1) ^ quint64(x >> 63);
    unsigned char b = (unsigned char)(((z & 0x3f) << 1) | (cents ? 1u : 0u));
    z >>= 6;
    if (z)
        b |= 0x80;
    m_buf.push_back(char(b));
    while (z) {
        b = (unsigned char)(z & 0x7f);
        z >>= 7;
        if (z)
            b |= 0x80;
        m_buf.push_back(char(b));
    }
}

void RowStore::Writer::putDouble(double v)
{
    const char *p = reinterpret_cast<const char *>(&v);
    // Eight raw bytes in host order, which skipField steps over as a fixed 8.
    m_buf.insert(m_buf.end(), p, p + 8);
    ++m_col;
}

void RowStore::Writer::putDateDays(qint32 iscDays)
{
    // Zigzag, so day numbers before 1858 (negative ones) are kept too.
    putVarint(iscDays);
    ++m_col;
}

void RowStore::Writer::putTimeTicks(quint32 ticks)
{
    const char *p = reinterpret_cast<const char *>(&ticks);
    m_buf.insert(m_buf.end(), p, p + 4);
    ++m_col;
}

void RowStore::Writer::putTimestamp(qint32 days, quint32 ticks)
{
    const char *p = reinterpret_cast<const char *>(&days);
    m_buf.insert(m_buf.end(), p, p + 4);
    p = reinterpret_cast<const char *>(&ticks);
    m_buf.insert(m_buf.end(), p, p + 4);
    ++m_col;
}

void RowStore::Writer::putText(const char *data, size_t len)
{
    // The clamp keeps the length within the 15 bits of the two-byte form.
    if (len > 0x7fff)
        len = 0x7fff; // Firebird's longest VARCHAR is shorter
    ensure(2 + len);
    // Lengths under 128 take one byte. Longer ones set the high bit of the first byte and split
    // the length: 300 is written 0x81 0x2C.
    if (len < 0x80) {
        m_buf.push_back(char(len));
    } else {
        m_buf.push_back(char(0x80 | (len >> 8)));
        m_buf.push_back(char(len & 0xff));
    }
    m_buf.insert(m_buf.end(), data, data + len);
    ++m_col;
}

void RowStore::Writer::finish()
{
    m_s.appendRow(m_buf.data(), m_buf.size());
    // Resets the mask and the column for the next row; the buffer's capacity is kept.
    m_buf.assign(size_t(m_s.m_maskBytes), 0);
    m_col = 0;
}

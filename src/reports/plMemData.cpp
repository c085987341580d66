/*
 * Keeps report rows in a packed RowStore and reads them through a dataset-style cursor. A row is
 * built by Append, the SetAs setters and Post: the setters only fill a pending row, and Post
 * writes it to the store and appends its index to m_order. Reads go through storeRow, which sorts
 * m_order by the sort field's bytes only if a posted row broke the order, so a table filled in key
 * order is never sorted. Open discards all rows, Close frees them, and RecordCount is zero while
 * closed.
 */
#include "plMemData.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

TdxMemData::TdxMemData(std::vector<Field> fields, const QString &sortField)
    : m_fields(std::move(fields))
{
    // Without a field of that name, m_sortCol stays -1 and rows stay in posting order; if two
    // fields share the name, the last one is used.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == sortField)
            m_sortCol = int(i);
}

void TdxMemData::Open()
{
    std::vector<FieldDef> defs;
    for (const Field &f : m_fields)
        defs.push_back(FieldDef{ f.name, f.type });
    // The store's columns follow m_fields one to one, so a field's index in m_fields is also its
    // column in the store.
    m_rows = std::make_unique<RowStore>(std::move(defs));
    m_order.clear();
    m_sorted = true;
    m_active = true;
    m_pos = 0;
    m_appending = false;
}

void TdxMemData::Close()
{
    m_rows.reset();
    m_order.clear();
    m_active = false;
    m_pos = 0;
    m_appending = false;
}

int TdxMemData::col(const QString &field) const
{
    // The lookup is a linear scan by exact name, so field names are case-sensitive.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == field)
            return int(i);
    throw std::logic_error("memory table has no field " + field.toStdString());
}

int TdxMemData::fieldSize(const QString &field) const
{
    return m_fields[size_t(col(field))].size;
}

void TdxMemData::Append()
{
    if (!m_active)
        Open();
    // Each Append starts a fresh pending row with every field Unset, dropping any row that was
    // appended but not posted.
    m_pending.assign(m_fields.size(), Value());
    m_appending = true;
}

void TdxMemData::SetAsString(const QString &field, const QString &value)
{
    const int c = col(field);
    QString v = value;
    const int size = m_fields[size_t(c)].size;
    // The size counts UTF-16 units: with size 20 and a text whose 20th unit is the first half of a
    // pair, 19 units are kept. A size of 0 or less keeps the text whole.
    if (size > 0 && v.size() > size) {
        int n = size;
        if (v.at(n - 1).isHighSurrogate()) // never half a character
            --n;
        v.truncate(n);
    }
    Value &p = m_pending[size_t(c)];
    p.kind = Value::Text;
    p.text = v;
}

void TdxMemData::SetAsInteger(const QString &field, qint32 value)
{
    Value &p = m_pending[size_t(col(field))];
    p.kind = Value::Number;
    p.number = value;
}

void TdxMemData::SetAsCurrency(const QString &field, Money value)
{
    Value &p = m_pending[size_t(col(field))];
    p.kind = Value::Number;
    // Currency is kept as Money's raw value, the number that Money columns of the store hold.
    p.number = value.raw();
}

void TdxMemData::SetAsDate(const QString &field, const QDate &value)
{
    Value &p = m_pending[size_t(col(field))];
    // An invalid date is kept as Unset, so Post writes a null for it.
    p.kind = value.isValid() ? Value::Date : Value::Unset;
    p.date = value;
}

void TdxMemData::Post()
{
    // Post without a pending Append does nothing, so posting twice does not add the row twice.
    if (!m_appending)
        return;
    RowStore::Writer w(*m_rows);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Value &v = m_pending[i];
        const FieldType t = m_fields[i].type;
        if (v.kind == Value::Unset) {
            // Unset fields read as empty text and zero, as in the grid.
            if (t == FieldType::Text)
                w.putText("", 0);
            else if (t == FieldType::Date)
                w.putNull();
            else if (t == FieldType::Integer)
                w.putInt32(0);
            else
                w.putInt64(0);
        } else if (v.kind == Value::Text) {
            // Text is stored as UTF-8 bytes, which is why the sort order is byte order: "Z" sorts
            // before "a", and "é" after both.
            const QByteArray u = v.text.toUtf8();
            w.putText(u.constData(), size_t(u.size()));
        } else if (v.kind == Value::Number) {
            if (t == FieldType::Integer)
                w.putInt32(qint32(v.number));
            else
                w.putInt64(v.number);
        } else {
            w.putDateDays(RowStore::iscFromDate(v.date));
        }
    }
    w.finish();
    // The new row is always the store's last.
    const int row = m_rows->rowCount() - 1;
    // Only the previous last key is compared: with keys A, C, then B, C > B marks the table
    // unsorted, and the whole order is stable-sorted on the next read.
    if (m_sorted && !m_order.empty() && m_sortCol >= 0) {
        // Rows usually come in key order already; only a step back needs a sort.
        const QByteArrayView a = m_rows->textBytes(m_order.back(), m_sortCol);
        const QByteArrayView b = m_rows->textBytes(row, m_sortCol);
        const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
        // A key that is a prefix of a longer key sorts first, so "AB" followed by "ABC" keeps the
        // table sorted.
        if (c > 0 || (c == 0 && a.size() > b.size()))
            m_sorted = false;
    }
    m_order.push_back(row);
    m_appending = false;
}

void TdxMemData::sort() const
{
    // The method is const because reads trigger it, which is why m_order and m_sorted are mutable;
    // the stable sort keeps equal keys in posting order.
    if (m_sorted)
        return;
    const RowStore &rows = *m_rows;
    const int c = m_sortCol;
    std::stable_sort(m_order.begin(), m_order.end(), [&rows, c](int x, int y) {
        const QByteArrayView a = rows.textBytes(x, c);
        const QByteArrayView b = rows.textBytes(y, c);
        const int r = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
        return r < 0 || (r == 0 && a.size() < b.size());
    });
    m_sorted = true;
}

int TdxMemData::RecordCount() const
{
    return m_active ? int(m_order.size()) : 0;
}

void TdxMemData::MoveTo(int position)
{
    // Clamping allows the position one past the last row, which is what Eof tests; a negative
    // position goes to the first row.
    m_pos = std::clamp(position, 0, RecordCount());
}

int TdxMemData::storeRow() const
{
    // Past the end, or while the table is closed, there is no row, and the getters return an empty
    // string, zero, a default Money or an invalid date.
    if (!m_active || m_pos >= int(m_order.size()))
        return -1;
    sort();
    return m_order[size_t(m_pos)];
}

QString TdxMemData::AsString(const QString &field) const
{
    const int r = storeRow();
    if (r < 0)
        return QString();
    const int c = col(field);
    // A date is returned as ISO text, and a null date as an empty string.
    if (m_fields[size_t(c)].type == FieldType::Date)
        return m_rows->isNull(r, c) ? QString() : m_rows->dateValue(r, c).toString(Qt::ISODate);
    return m_rows->textValue(r, c);
}

qint32 TdxMemData::AsInteger(const QString &field) const
{
    const int r = storeRow();
    // The stored value is read as 64 bits and narrowed to 32.
    return r < 0 ? 0 : qint32(m_rows->int64Value(r, col(field)));
}

Money TdxMemData::AsCurrency(const QString &field) const
{
    const int r = storeRow();
    return r < 0 ? Money() : m_rows->moneyValue(r, col(field));
}

QDate TdxMemData::AsDate(const QString &field) const
{
    const int r = storeRow();
    return r < 0 ? QDate() : m_rows->dateValue(r, col(field));
}

std::vector<TdxMemData::Field> journalRowFields(std::vector<TdxMemData::Field> leading)
{
    std::vector<TdxMemData::Field> fields = std::move(leading);
    // The journal fields follow the leading fields, so their columns come after the report's own;
    // PAYEE and DESCRIPTION keep 50 characters, the other texts 20.
    fields.insert(fields.end(),
                  {
                          { QStringLiteral("PID"), FieldType::Integer, 0 },
                          { QStringLiteral("JRNLDATE"), FieldType::Date, 0 },
                          { QStringLiteral("JRNLTYPE"), FieldType::Text, 20 },
                          { QStringLiteral("PAYMETHOD"), FieldType::Text, 20 },
                          { QStringLiteral("PAYEE"), FieldType::Text, 50 },
                          { QStringLiteral("REFERENCE"), FieldType::Text, 20 },
                          { QStringLiteral("DESCRIPTION"), FieldType::Text, 50 },
                          { QStringLiteral("AMOUNT"), FieldType::Money, 0 },
                          { QStringLiteral("GST"), FieldType::Money, 0 },
                  });
    return fields;
}

void setJournalRow(TdxMemData &table, qint32 pid, const JournalEntry &e)
{
    table.SetAsInteger(QStringLiteral("PID"), pid);
    table.SetAsDate(QStringLiteral("JRNLDATE"), e.date);
    table.SetAsString(QStringLiteral("JRNLTYPE"), e.jrnlType);
    table.SetAsString(QStringLiteral("PAYMETHOD"), e.payMethod);
    table.SetAsString(QStringLiteral("PAYEE"), e.payee);
    table.SetAsString(QStringLiteral("REFERENCE"), e.reference);
    table.SetAsString(QStringLiteral("DESCRIPTION"), e.description);
    // ACCOUNTCODE is not among the fields journalRowFields adds, so the leading fields must
    // declare it, or col throws here.
    table.SetAsString(QStringLiteral("ACCOUNTCODE"), e.accountCode);
    table.SetAsCurrency(QStringLiteral("AMOUNT"), e.amount);
    table.SetAsCurrency(QStringLiteral("GST"), e.gst);
}

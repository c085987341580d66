// Queries whose rows live in memory: the current row, BOF/EOF navigation,
// typed field reads and the delete of the current row.

#include "plFbClient.h"
#include "plRowGuard.h"
#include "plSql.h"

#include <QRegularExpression>

using namespace Firebird;
using namespace FbClient;

// Every typed read goes through currentRecord, which turns the view position into a stored row
// index. When there is no current row (-1), the read returns the type's empty value instead of
// touching the store. For example, AsString on an empty or closed query gives a null QString, and
// AsInteger gives 0.
QString FieldRef::AsString() const
{
    const int r = m_q.currentRecord();
    return r < 0 ? QString() : m_q.m_rows->textValue(r, m_col);
}

qint32 FieldRef::AsInteger() const
{
    const int r = m_q.currentRecord();
    // The stored value is 64-bit and is cast down to qint32 here; AsInt64 returns it as it is.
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

BlobId FieldRef::AsBlobId() const
{
    const int r = m_q.currentRecord();
    // A NULL column is tested explicitly, so a NULL blob gives an empty BlobId instead of one
    // built from whatever int64Value returns for it.
    return r < 0 || m_q.m_rows->isNull(r, m_col)
            ? BlobId()
            : BlobId::fromInt64(m_q.m_rows->int64Value(r, m_col));
}

bool FieldRef::IsNull() const
{
    const int r = m_q.currentRecord();
    // No current row counts as NULL, which matches the empty values the other readers return.
    return r < 0 || m_q.m_rows->isNull(r, m_col);
}

// ---------------------------------------------------------------------------

TIBOQuery::TIBOQuery(TIBODatabase *db, QObject *parent) : QObject(parent), StatementBase(db) { }

TIBOQuery::~TIBOQuery() = default;

// run fills a local pointer, so m_rows is replaced only after the whole fetch succeeds. The old
// view order is dropped because its indices refer to the old rows. progress is handed to run,
// which calls it while fetching.
void TIBOQuery::Open(const std::function<bool(int)> &progress)
{
    // The old rows stay visible while the new ones are fetched; a failure
    // leaves the query closed.
    std::shared_ptr<RowStore> rows;
    try {
        run(&rows, progress);
    } catch (...) {
        Close();
        throw;
    }
    m_rows = rows;
    m_order.reset();
    m_active = true;
    setFlagsAfterOpen();
    emit opened();
    emit currentChanged();
}

void TIBOQuery::Close()
{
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
    // Nothing is stored: run gets no row pointer, so m_rows, the position and the flags stay as
    // they were.
    run(nullptr);
}

void TIBOQuery::Refresh()
{
    // Refresh re-runs the statement with no progress callback, so the position goes back to the
    // first row.
    Open();
}

int TIBOQuery::RecordCount() const
{
    if (!m_active || !m_rows)
        return 0;
    // With a view order the count is the number of entries in that order, not the number of stored
    // rows.
    return m_order ? int(m_order->size()) : m_rows->rowCount();
}

int TIBOQuery::currentRecord() const
{
    if (m_pos < 0 || m_pos >= RecordCount())
        return -1;
    // m_pos is a position in the view. For example, with order {4,1,2} and m_pos 1, stored row 1
    // is read; without an order the two are the same.
    return m_order ? (*m_order)[size_t(m_pos)] : m_pos;
}

void TIBOQuery::setFlagsAfterOpen()
{
    // BOF is set even when rows exist, because a freshly opened list stands on its first row; EOF
    // is set only when it is empty.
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
    // On an empty set m_pos becomes -1 and both flags end up true.
    m_pos = RecordCount() - 1;
    m_eof = true;
    m_bof = RecordCount() == 0;
    emit currentChanged();
}

// The move is clamped to the list. For example, with 5 rows, m_pos 3 and distance 4, the target is
// 7, so m_pos becomes 4 and EOF is set. A forward move at EOF, or a backward move at BOF, is
// ignored without a currentChanged signal. Both flags are cleared first, so stepping back from EOF
// clears it.
void TIBOQuery::MoveBy(int distance)
{
    const int n = RecordCount();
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
    // An out-of-range position, or the position already current, is ignored silently. A valid move
    // clears both flags, even on the first or last row.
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
    // The position is clamped into the new list. For example, with 3 rows a requested position of
    // 7 becomes 2.
    m_pos = n == 0 ? -1 : qBound(0, position, n - 1);
    // A new order is a new list: at its beginning only on its first row.
    m_bof = m_pos <= 0;
    // EOF is set only for an empty order, so a later Next from the last row still moves once and
    // then sets EOF.
    m_eof = n == 0;
    emit currentChanged();
}

int TIBOQuery::fieldIndex(const QString &name) const
{
    return m_rows ? m_rows->fieldIndex(name) : -1;
}

FieldRef TIBOQuery::FieldByName(const QString &name) const
{
    // Unlike fieldIndex, which returns -1, an unknown name throws.
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Field %1 not found").arg(name));
    return FieldRef(*this, i);
}

// The row is deleted by its PID with the journal or account statement. writeSeenRow is given the
// row as this query shows it, along with the message for a row already gone. Memory is changed
// only after it returns, so a thrown error leaves the rows and the position untouched.
void TIBOQuery::Delete(Table table, const QString &whenGone)
{
    const int rec = currentRecord();
    if (rec < 0)
        return; // an empty data set has nothing to delete
    const int pidCol = fieldIndex(QStringLiteral("PID"));
    if (pidCol < 0)
        throw DatabaseError(QStringLiteral("This query has no PID to delete by."));
    TIB_DSQL del(database());
    del.setSQL(table == Table::Journal ? Sql::JournalDelete : Sql::AccountDelete);
    del.ParamByName(QStringLiteral("PID")).setAsInteger(qint32(m_rows->int64Value(rec, pidCol)));
    // Only the row as it is shown: one another user changed meanwhile is
    // named, not deleted unseen.
    writeSeenRow(*database(),
                 seenRowOf(*this,
                           table == Table::Journal ? QStringLiteral("PURSELOG")
                                                   : QStringLiteral("ACCOUNTS")),
                 del,
                 table == Table::Journal ? QStringLiteral("This purselog entry")
                                         : QStringLiteral("This account"),
                 whenGone.isEmpty() ? QStringLiteral("This row was already deleted by another "
                                                     "user; nothing was deleted.")
                                    : whenGone);

    // Drop the row from memory; the view order, if any, loses it too.
    m_rows->removeRow(rec);
    // removeRow shifts every later stored row down by one, so the order drops the deleted index
    // and lowers the larger ones. For example, order {5,2,7} with rec 2 becomes {4,6}.
    if (m_order) {
        auto order = std::make_shared<std::vector<int>>();
        order->reserve(m_order->size());
        for (int r : *m_order) {
            if (r == rec)
                continue;
            order->push_back(r > rec ? r - 1 : r);
        }
        m_order = order;
    }
    // m_pos stays where it was, so the following row takes the deleted row's place. When the last
    // row is deleted, the position falls back one.
    const int n = RecordCount();
    if (m_pos >= n)
        m_pos = n - 1;
    if (n == 0)
        m_bof = m_eof = true;
    emit rowRemoved(rec);
    emit currentChanged();
}

bool TIBOQuery::Locate(const QString &field, const QString &value, bool caseInsensitive)
{
    // An unknown field gives false instead of throwing.
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const int n = RecordCount();
    for (int p = 0; p < n; ++p) {
        // The scan walks the view order, so the first match in the shown order wins, and p is a
        // view position for MoveTo. Values are compared as text, so numbers and dates match only
        // by their text form.
        const int rec = m_order ? (*m_order)[size_t(p)] : p;
        if (m_rows->textValue(rec, col).compare(
                    value, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)
            == 0) {
            MoveTo(p);
            return true;
        }
    }
    return false;
}

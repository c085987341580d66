/*
 * Works out, from a row store alone, the row orders a grid sorts by and the money sums it shows
 * under its columns. Each sort fills an index vector 0..n-1 and builds one key per row up front,
 * so the comparator only reads vectors. It then stable-sorts the indexes and returns them in a
 * shared pointer. The sums walk rows through visitRow, either in one pass or in blocks mapped over
 * the thread pool. Each block adds into its own 128-bit accumulators, and these are combined
 * afterwards.
 */
#include "plGridRows.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>
#include <numeric>

std::shared_ptr<std::vector<int>> sortedRowOrder(const RowStore &rows, int c, bool desc)
{
    const int n = rows.rowCount();
    auto order = std::make_shared<std::vector<int>>(size_t(n));
    for (int i = 0; i < n; ++i)
        (*order)[size_t(i)] = i;
    // Text sorts on the stored bytes; every other type is reduced to one qint64 key per row.
    const FieldType t = rows.fields()[size_t(c)].type;
    if (t == FieldType::Text) {
        std::vector<QByteArrayView> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] = rows.textBytes(i, c);
        auto less = [&keys](int a, int b) {
            const QByteArrayView x = keys[size_t(a)], y = keys[size_t(b)];
            const qsizetype m = std::min(x.size(), y.size());
            for (qsizetype k = 0; k < m; ++k) {
                const unsigned char p = (unsigned char)x[k], q = (unsigned char)y[k];
                // Only a-z is raised to capitals, so ASCII characters between 'Z' and 'a' sort
                // after all letters: "_x" (95) comes after "Zed" ('Z' is 90). Bytes of non-ASCII
                // letters compare unfolded.
                const unsigned char fp = (p >= 'a' && p <= 'z') ? p - 32 : p;
                const unsigned char fq = (q >= 'a' && q <= 'z') ? q - 32 : q;
                if (fp != fq)
                    return fp < fq;
            }
            // When one text is a prefix of the other, the shorter comes first, e.g. "ab" before
            // "abc".
            return x.size() < y.size();
        };
        // Descending swaps the comparator's arguments rather than reversing the result, so
        // stable_sort still keeps equal rows in store order.
        if (desc)
            std::stable_sort(order->begin(), order->end(),
                             [&less](int a, int b) { return less(b, a); });
        else
            std::stable_sort(order->begin(), order->end(), less);
    } else {
        std::vector<qint64> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // NULL takes the smallest qint64, so it sorts before every value ascending and after
            // every value descending.
            if (rows.isNull(i, c))
                keys[size_t(i)] = std::numeric_limits<qint64>::min();
            else if (t == FieldType::Money)
                keys[size_t(i)] = rows.moneyValue(i, c).raw();
            else if (t == FieldType::Date || t == FieldType::Timestamp)
                keys[size_t(i)] = rows.dateTimeValue(i, c).toMSecsSinceEpoch();
            else if (t == FieldType::Double)
                keys[size_t(i)] = qint64(rows.doubleValue(i, c) * 10000.0);
            else
                keys[size_t(i)] = rows.int64Value(i, c);
        }
        if (desc)
            std::stable_sort(order->begin(), order->end(),
                             [&keys](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
        else
            std::stable_sort(order->begin(), order->end(),
                             [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    return order;
}

std::shared_ptr<std::vector<int>> sortedRowOrderByLookup(const RowStore &rows, int keyColumn,
                                                         const QHash<qint64, qint64> &values,
                                                         bool desc)
{
    const int n = rows.rowCount();
    auto order = std::make_shared<std::vector<int>>(size_t(n));
    std::vector<qint64> lookedUp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        (*order)[size_t(i)] = i;
        // A key missing from values looks up as 0. For example, with values {7: 3}, a row whose
        // key is 9 sorts as 0, ahead of the key-7 row's 3 ascending.
        lookedUp[size_t(i)] = values.value(rows.int64Value(i, keyColumn), 0);
    }
    if (desc)
        std::stable_sort(order->begin(), order->end(), [&lookedUp](int a, int b) {
            return lookedUp[size_t(a)] > lookedUp[size_t(b)];
        });
    else
        std::stable_sort(order->begin(), order->end(), [&lookedUp](int a, int b) {
            return lookedUp[size_t(a)] < lookedUp[size_t(b)];
        });
    return order;
}

std::vector<ColumnSum> sumMoneyColumns(const RowStore &store, const std::vector<int> *rows,
                                       const std::vector<int> &sumCols)
{
    std::vector<ColumnSum> sums(sumCols.size());
    if (sumCols.empty())
        return sums;
    const int n = rows ? int(rows->size()) : store.rowCount();
    // Sets under 50000 rows are summed on the calling thread. Larger ones get two blocks per
    // thread the pool reports (at least one thread), e.g. 8 threads give 16 blocks.
    const int blocks = n < 50000 ? 1 : std::max(1, QThread::idealThreadCount()) * 2;
    std::vector<std::vector<__int128>> part(static_cast<size_t>(blocks),
                                            std::vector<__int128>(sumCols.size(), 0));
    std::vector<int> ids(static_cast<size_t>(blocks));
    std::iota(ids.begin(), ids.end(), 0);
    // slot maps a field index to its position in sumCols, with -1 for fields not summed, so the
    // visitor decides each cell with one lookup.
    std::vector<int> slot(static_cast<size_t>(store.fieldCount()), -1);
    for (size_t i = 0; i < sumCols.size(); ++i)
        slot[size_t(sumCols[i])] = int(i);
    // Each block writes only to its own part vector, so the blocks share nothing they change while
    // running in parallel.
    auto work = [&](int b) {
        std::vector<__int128> &acc = part[size_t(b)];
        // Block bounds are n*b/blocks computed in 64 bits, so the product cannot overflow int. For
        // n = 100000 and 16 blocks, block 0 covers rows 0..6249 and block 15 ends at exactly n.
        const int from = int(qint64(n) * b / blocks), to = int(qint64(n) * (b + 1) / blocks);
        for (int i = from; i < to; ++i)
            store.visitRow(rows ? (*rows)[size_t(i)] : i, [&](int col, FieldType t, const char *p) {
                const int k = slot[size_t(col)];
                // Cells outside the summed columns, cells with no data (null p) and cells not of
                // money type add nothing.
                if (k < 0 || !p || t != FieldType::Money)
                    return;
                acc[size_t(k)] += RowStore::readMoney(p);
            });
    };
    if (blocks == 1)
        work(0);
    else
        QtConcurrent::blockingMap(ids, work);
    // Partial sums are added up only after every block has finished, and the range test runs once
    // on the final total, so intermediate values beyond qint64 do no harm.
    for (size_t k = 0; k < sumCols.size(); ++k) {
        __int128 total = 0;
        for (const auto &acc : part)
            total += acc[k];
        if (total > std::numeric_limits<qint64>::max()
            || total < std::numeric_limits<qint64>::min())
            sums[k].tooLarge = true;
        else
            sums[k].sum = Money::fromRaw(qint64(total));
    }
    return sums;
}

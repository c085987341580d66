#pragma once
// What a grid shows of a query's rows, worked out without any widget: the
// order of one sorted column and the sums of its money columns. The data
// grid asks for these; they are tested on rows made in memory.

#include "plMoney.h"
#include "plRowStore.h"

#include <QHash>

#include <memory>
#include <vector>

// Row indexes in the order of one column. Text compares byte by byte with
// a-z taken as capitals; numbers, money and dates compare by value, NULL
// before everything; rows that compare equal keep the store's order.
std::shared_ptr<std::vector<int>> sortedRowOrder(const RowStore &rows, int column, bool descending);

// Row indexes in the order of a value looked up by another column's value
// (the documents of each entry, by PID); a key with no value counts as 0.
// Rows with equal values keep the store's order.
std::shared_ptr<std::vector<int>> sortedRowOrderByLookup(const RowStore &rows, int keyColumn,
                                                         const QHash<qint64, qint64> &values,
                                                         bool descending);

// The sum of each given money column over the rows in `order` (every row
// when it is null), worked out in 128 bits so that the order of the rows
// never decides whether a sum fits. A sum beyond what Money holds is flagged
// as too large, never wrapped round. Large sets are split across the cores.
struct ColumnSum
{
    Money sum;
    bool tooLarge = false;
};
std::vector<ColumnSum> sumMoneyColumns(const RowStore &rows, const std::vector<int> *order,
                                       const std::vector<int> &columns);

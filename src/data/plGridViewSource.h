#pragma once
// What a report needs of a grid view: the rows that pass its filter, in the
// order it shows them, and each row's values by column. The journal grid
// provides one; so does a plain row store with an order (command line).

#include "plMoney.h"
#include "plRowStore.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class GridViewSource
{
public:
    virtual ~GridViewSource() = default;
    virtual int FindColumnByFieldName(const QString &field) const = 0; // -1 when none
    virtual int FilteredRecordCount() const = 0;
    virtual int FilteredRecordIndex(int position) const = 0; // record shown at that position
    virtual bool IsNull(int record, int column) const = 0;
    virtual QString TextValue(int record, int column) const = 0;
    virtual qint64 IntValue(int record, int column) const = 0;
    virtual Money MoneyValue(int record, int column) const = 0;
    virtual QDate DateValue(int record, int column) const = 0;
};

// A row store seen through an order (null: the store's own order).
class RowStoreView : public GridViewSource
{
public:
    RowStoreView(std::shared_ptr<const RowStore> rows,
                 std::shared_ptr<const std::vector<int>> order)
        : m_rows(std::move(rows)), m_order(std::move(order))
    { }
    int FindColumnByFieldName(const QString &field) const override
    {
        return m_rows->fieldIndex(field);
    }
    int FilteredRecordCount() const override
    {
        return m_order ? int(m_order->size()) : m_rows->rowCount();
    }
    int FilteredRecordIndex(int p) const override { return m_order ? (*m_order)[size_t(p)] : p; }
    bool IsNull(int r, int c) const override { return m_rows->isNull(r, c); }
    QString TextValue(int r, int c) const override { return m_rows->textValue(r, c); }
    qint64 IntValue(int r, int c) const override { return m_rows->int64Value(r, c); }
    Money MoneyValue(int r, int c) const override { return m_rows->moneyValue(r, c); }
    QDate DateValue(int r, int c) const override { return m_rows->dateValue(r, c); }

private:
    std::shared_ptr<const RowStore> m_rows;
    std::shared_ptr<const std::vector<int>> m_order;
};

#pragma once
// The data grid's columns and its table model: a view of a query's rows in
// memory through an order of row numbers, never a copy of them.

#include "plRowStore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One column of the grid view; a child object named like the control so tests
// and people can find it (findChild<GridColumn *>("cxGridDBTVPAYEE")).
class GridColumn : public QObject
{
    Q_OBJECT
public:
    enum Summary { NoSummary, Count, Sum };
    GridColumn(const QString &name, const QString &field, const QString &caption, int width,
               Qt::Alignment headerAlign = Qt::AlignLeft | Qt::AlignVCenter,
               Summary footer = NoSummary, QObject *parent = nullptr);
    QString fieldName;
    QString caption; // empty: the field name is shown
    int width;
    Qt::Alignment headerAlignment;
    Summary footer;
    int storeColumn = -1; // the query field it shows, -1 while unbound
    QString headerText() const { return caption.isEmpty() ? fieldName : caption; }

    // A column whose numbers are not among the query's fields but looked up
    // by the value of one of them (fieldName), such as the documents of each
    // entry by its PID: shown as the number, blank for none. The find panel
    // does not search it; the grid sorts and filters by it.
    bool isLookup() const { return lookup != nullptr; }
    std::shared_ptr<const QHash<qint64, qint64>> lookup;
    int keyColumn = -1; // the query field whose value is looked up
    qint64 lookupValue(const RowStore &rows, int record) const
    {
        return keyColumn < 0 ? 0 : lookup->value(rows.int64Value(record, keyColumn), 0);
    }
};

class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) { }
    void reset(std::shared_ptr<const RowStore> rows, std::shared_ptr<const std::vector<int>> order,
               const QList<GridColumn *> &columns);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QString displayText(int row, int column) const;
    int recordAt(int row) const { return m_order ? (*m_order)[size_t(row)] : row; }
    void setSortIndicator(int column, Qt::SortOrder order)
    {
        m_sortColumn = column;
        m_sortOrder = order;
    }

private:
    std::shared_ptr<const RowStore> m_rows;
    std::shared_ptr<const std::vector<int>> m_order;
    QList<GridColumn *> m_columns;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

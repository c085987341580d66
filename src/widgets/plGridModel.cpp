/*
 * Shows a query's stored rows as a flat table without copying them: a grid row becomes a store
 * record through the optional shared order vector, and each cell becomes text by its field type.
 * Money goes through gridMoneyText, dates and timestamps through formatShortDate, and lookup
 * columns through their hash. reset() replaces rows, order and columns together so that views read
 * everything again. Display and tooltip share one text, and data() adds alignment by type and
 * alternating row colours.
 */
#include "plGridModel.h"

#include "plFindFilter.h"
#include "plDates.h"

#include <QColor>
#include <QFont>

// --- columns and model -------------------------------------------------------

GridColumn::GridColumn(const QString &name, const QString &field, const QString &caption_,
                       int width_, Qt::Alignment headerAlign, Summary footer_, QObject *parent)
    : QObject(parent),
      fieldName(field),
      caption(caption_),
      width(width_),
      headerAlignment(headerAlign),
      footer(footer_)
{
    // The object name is the control's name, which tests look up with findChild.
    setObjectName(name);
}

void GridModel::reset(std::shared_ptr<const RowStore> rows,
                      std::shared_ptr<const std::vector<int>> order,
                      const QList<GridColumn *> &columns)
{
    // Swapping all three pointers between begin and end of the reset keeps views from reading the
    // old row count against the new data.
    beginResetModel();
    m_rows = std::move(rows);
    m_order = std::move(order);
    m_columns = columns;
    endResetModel();
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rows)
        return 0;
    // Any valid parent gives zero rows because the table is flat. Without an order, grid row n is
    // record n.
    return m_order ? int(m_order->size()) : m_rows->rowCount(); // no order: every row as stored
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString GridModel::displayText(int row, int column) const
{
    // A missing store or an out-of-range row or column gives empty text rather than a cell.
    if (!m_rows || row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return QString();
    // With an order of {5, 2}, grid row 0 shows record 5 and grid row 1 shows record 2.
    const int r = m_order ? (*m_order)[size_t(row)] : row;
    if (const GridColumn *g = m_columns.at(column); g->isLookup()) {
        const qint64 v = g->lookupValue(*m_rows, r);
        // A zero lookup, from a key that is absent or an unbound keyColumn, is shown blank rather
        // than as "0".
        return v == 0 ? QString() : QString::number(v);
    }
    const int c = m_columns.at(column)->storeColumn;
    // An unbound column (-1) or an SQL null is shown blank.
    if (c < 0 || m_rows->isNull(r, c))
        return QString();
    switch (m_rows->fields()[size_t(c)].type) {
    case FieldType::Money:
        return gridMoneyText(m_rows->moneyValue(r, c));
    case FieldType::Date:
    case FieldType::Timestamp:
        return formatShortDate(m_rows->dateValue(r, c));
    default:
        return m_rows->textValue(r, c);
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        // Looked-up counts are centred. Money and floating-point fields are right-aligned so their
        // digits line up, and everything else is left-aligned.
        if (m_columns.at(index.column())->isLookup())
            return int(Qt::AlignCenter);
        const int c = m_columns.at(index.column())->storeColumn;
        if (c >= 0 && m_rows) {
            const FieldType t = m_rows->fields()[size_t(c)].type;
            if (t == FieldType::Money || t == FieldType::Double)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        // Even rows silver, odd rows money green.
        return index.row() % 2 == 0 ? QColor(192, 192, 192) : QColor(192, 220, 192);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(section)->headerText();
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.at(section)->headerAlignment);
    // Ascending order is what a first click on any header sorts by.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return QVariant();
}

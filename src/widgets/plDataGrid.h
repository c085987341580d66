#pragma once
// The data grid of the journal and the accounts window: a read-only table of
// a query's rows with a row indicator, an always-visible find panel, sorting
// by header click, incremental search, a footer with count and sums of the
// rows that pass the find panel, and a navigator bar. The rows stay in the
// query's memory; the grid only keeps an order of row numbers, so filtering a
// million rows never asks the database again.

#include "plData.h"
#include "plFindFilter.h"
#include "plGridModel.h"
#include "plGridView.h"
#include "plGridViewSource.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

class DataGrid : public QWidget, public GridViewSource
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The view (cxGridDBTV): name it as the window's control.
    GridTableView *view() const { return m_view; }
    void setViewName(const QString &name);
    GridColumn *addColumn(const QString &name, const QString &field, const QString &caption,
                          int width, Qt::Alignment headerAlign = Qt::AlignLeft | Qt::AlignVCenter,
                          GridColumn::Summary footer = GridColumn::NoSummary);
    // A column of numbers looked up by the value of `keyField` (see
    // GridColumn::isLookup); none until setLookupValues gives them.
    GridColumn *addLookupColumn(const QString &name, const QString &keyField,
                                const QString &caption, int width);
    // New numbers for a lookup column; the focus stays on its row.
    void setLookupValues(GridColumn *column, std::shared_ptr<const QHash<qint64, qint64>> values);
    // Shows only the rows whose looked-up number is above zero, or zero (or all).
    enum class LookupFilter { All, WithValue, WithoutValue };
    void setLookupFilter(GridColumn *column, LookupFilter filter);
    LookupFilter lookupFilter() const { return m_lookupFilter; }
    QList<GridColumn *> columns() const { return m_columns; }
    GridColumn *columnByName(const QString &name) const;
    void setColumnsSizable(bool b);
    void setFooterVisible(bool b);

    // Binds the view to a query's rows (null unbinds). The grid keeps the
    // query's current row on its focused row and hands the query its order.
    void setDataSource(TIBOQuery *q);
    TIBOQuery *dataSource() const { return m_query; }
    // Takes the query's rows again after it was re-run (or a row was deleted).
    void refreshData();

    int rowCount() const;
    int FocusedRowIndex() const;
    void setFocusedRowIndex(int row);
    int TopRowIndex() const;
    void setTopRowIndex(int row);

    // Data-set moves through the bound query (BOF/EOF rules), then the focus follows.
    void First();
    void Prior();
    void Next();
    void Last();

    // The find panel, and a control of the window's own beside its buttons.
    QLineEdit *findEdit() const { return m_find; }
    void addToFindPanel(QWidget *w);
    void setFindText(const QString &text); // applies at once
    QString findText() const;
    void setCaseInsensitive(bool) { } // the search never regards case

    // Sorting as by header clicks; -1 restores the query's order.
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }

    // Footer values of the rows that pass the find panel.
    int footerCount() const { return rowCount(); }
    Money footerSum(const QString &field) const; // 0 when the sum is beyond the money range
    static QString sumTooLargeText(); // what a footer cell says then
    QString footerText(const QString &columnName) const;

    // Navigator.
    void setBookmark();
    void gotoBookmark();
    QLabel *recordInfo() const { return m_info; }

    // GridViewSource: what the custom report reads.
    int FindColumnByFieldName(const QString &field) const override;
    int FilteredRecordCount() const override { return rowCount(); }
    int FilteredRecordIndex(int position) const override;
    bool IsNull(int record, int column) const override;
    QString TextValue(int record, int column) const override;
    qint64 IntValue(int record, int column) const override;
    Money MoneyValue(int record, int column) const override;
    QDate DateValue(int record, int column) const override;

    // Files dropped from the desktop onto a row are offered through
    // filesDropped (off by default).
    void setAcceptFileDrops(bool on);

signals:
    void doubleClicked();
    // Local files dropped onto the row at `row` (a position in the view).
    void filesDropped(int row, const QStringList &paths);
    void focusedRowChanged(int row);
    void refreshRequested(); // the navigator's refresh
    // Enter and Delete on the rows; unconnected, the keys do what a table does.
    void returnPressed();
    void deletePressed();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void rebuild(bool keepFocus);
    void applyFilter(bool keepFocus);
    void buildSorted();
    void updateFooter();
    void updateInfo();
    void syncFromQuery();
    void onCurrentRowChanged(const QModelIndex &cur);
    void onIncrementalSearch(const QString &text, int column);
    QToolButton *navButton(const char *name, const QString &hint, QStyle::StandardPixmap icon,
                           const QString &text);
    bool fileDropEvent(QEvent *e);
    bool passesLookupFilter(int record) const;
    void movePage(int direction);

    GridTableView *m_view;
    GridModel *m_model;
    RowIndicator *m_indicator;
    GridFooter *m_footer;
    QLineEdit *m_find;
    QHBoxLayout *m_findLayout;
    QTimer *m_findTimer;
    QLabel *m_info;
    QList<GridColumn *> m_columns;
    QPointer<TIBOQuery> m_query;
    std::shared_ptr<const RowStore> m_rows;
    std::shared_ptr<const std::vector<int>> m_sorted; // all rows in the shown sort order
    std::shared_ptr<const std::vector<int>>
            m_filtered; // what the view shows; null: every row as stored
    FindFilter m_filter;
    std::vector<Money> m_sums; // footer sums, in column order
    std::vector<char> m_sumTooLarge; // per sum: beyond the money range, no figure
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_bookmarkRecord = -1;
    GridColumn *m_lookupFilterColumn = nullptr;
    LookupFilter m_lookupFilter = LookupFilter::All;
    bool m_acceptFileDrops = false;
    bool m_syncing = false;
    std::vector<QMetaObject::Connection> m_queryConnections;
};

// First, Prior, Next and Last of a list window: a step toward the end the
// query is already at (or with no query at all) beeps instead of moving.
enum class GridStep { First, Prior, Next, Last };
void stepOrBeep(DataGrid &grid, const TIBOQuery *query, GridStep step);

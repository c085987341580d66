/*
 * Shows the rows of a TIBOQuery in a read-only table, with a find panel above it, a footer of
 * counts and sums below it and a navigator bar at the bottom. Data flows from the query's row
 * store (m_rows) into an optional sorted order of record numbers (m_sorted). The find text and the
 * lookup filter narrow that order into m_filtered, which then goes to both the model and the
 * query's view order. A null order means the store's own order. The current row is kept in step
 * both ways between the query and the view, and the m_syncing flag stops each side from echoing
 * the other's change back. Reports read the shown rows through FilteredRecordIndex and the typed
 * value getters.
 */
#include "plDataGrid.h"

#include "plMessages.h"
#include "plGridRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>
#include <cstring>

// --- the grid ------------------------------------------------------------------

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cxGrid"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Find panel, always shown.
    auto *findBar = new QWidget(this);
    findBar->setObjectName(QStringLiteral("findPanel"));
    auto *fl = new QHBoxLayout(findBar);
    m_findLayout = fl;
    fl->setContentsMargins(4, 3, 4, 3);
    auto *close = new QLabel(QStringLiteral("Find:"), findBar);
    m_find = new QLineEdit(findBar);
    m_find->setObjectName(QStringLiteral("findEdit"));
    m_find->setPlaceholderText(QStringLiteral("Enter text to search..."));
    m_find->setToolTip(QStringLiteral(
            "Words are alternatives; \"a phrase\" as a whole; +word must occur; -word must not"));
    m_find->setClearButtonEnabled(true);
    auto *findBtn = new QPushButton(QStringLiteral("Find"), findBar);
    findBtn->setObjectName(QStringLiteral("findButton"));
    auto *clearBtn = new QPushButton(QStringLiteral("Clear"), findBar);
    clearBtn->setObjectName(QStringLiteral("findClearButton"));
    // When the grid sits in a dialog this keeps Return in the find edit from pressing these
    // buttons as the dialog's default.
    findBtn->setAutoDefault(false);
    clearBtn->setAutoDefault(false);
    fl->addWidget(close);
    fl->addWidget(m_find, 1);
    fl->addWidget(findBtn);
    fl->addWidget(clearBtn);
    lay->addWidget(findBar);

    m_view = new GridTableView(this);
    m_view->setObjectName(QStringLiteral("cxGridDBTV"));
    m_model = new GridModel(this);
    m_view->setModel(m_model);
    // The indicator's focusedRow is set by syncFromQuery and onCurrentRowChanged.
    m_indicator = new RowIndicator(m_view);
    m_view->setVerticalHeader(m_indicator);
    // Single row selection with no editing: the current row only mirrors the query's current
    // record.
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(false);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    // Per-item scrolling makes the vertical scroll bar's value a row index, which is what
    // TopRowIndex and setTopRowIndex rely on.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->horizontalHeader()->setSectionsMovable(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    // No sort arrow is shown until a header is clicked.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(false);
    // The viewport filter catches file drops and double clicks; the view filter catches Return and
    // Delete (see eventFilter).
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    m_view->setStyleSheet(QStringLiteral(
            "QTableView { selection-background-color: #1c5fa8; selection-color: white; }"));
    lay->addWidget(m_view, 1);

    m_footer = new GridFooter(m_view, this);
    lay->addWidget(m_footer);

    // Navigator bar.
    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("navigator"));
    auto *nl = new QHBoxLayout(nav);
    nl->setContentsMargins(2, 1, 2, 1);
    nl->setSpacing(1);
    auto *first = navButton("navFirst", QStringLiteral("First record"),
                            QStyle::SP_MediaSkipBackward, QStringLiteral("|<"));
    auto *prevPage = navButton("navPrevPage", QStringLiteral("Previous page"),
                               QStyle::SP_MediaSeekBackward, QStringLiteral("<<"));
    auto *prev = navButton("navPrev", QStringLiteral("Prior record"), QStyle::SP_ArrowLeft,
                           QStringLiteral("<"));
    auto *next = navButton("navNext", QStringLiteral("Next record"), QStyle::SP_ArrowRight,
                           QStringLiteral(">"));
    auto *nextPage = navButton("navNextPage", QStringLiteral("Next page"),
                               QStyle::SP_MediaSeekForward, QStringLiteral(">>"));
    auto *last = navButton("navLast", QStringLiteral("Last record"), QStyle::SP_MediaSkipForward,
                           QStringLiteral(">|"));
    auto *refresh = navButton("navRefresh", QStringLiteral("Refresh"), QStyle::SP_BrowserReload,
                              QStringLiteral("R"));
    auto *setBm = navButton("navSetBookmark", QStringLiteral("Save bookmark"),
                            QStyle::SP_DialogSaveButton, QStringLiteral("B"));
    auto *gotoBm = navButton("navGotoBookmark", QStringLiteral("Goto bookmark"),
                             QStyle::SP_DialogOpenButton, QStringLiteral("G"));
    auto *filter = navButton("navFilter", QStringLiteral("Find rows (the find panel)"),
                             QStyle::SP_FileDialogContentsView, QStringLiteral("F"));
    for (QToolButton *b :
         { first, prevPage, prev, next, nextPage, last, refresh, setBm, gotoBm, filter })
        nl->addWidget(b);
    m_info = new QLabel(nav);
    m_info->setObjectName(QStringLiteral("navInfo"));
    m_info->setContentsMargins(6, 0, 6, 0);
    nl->addWidget(m_info);
    nl->addStretch(1);
    lay->addWidget(nav);

    // These buttons move only the query; the grid follows through the query's currentChanged
    // signal, which calls syncFromQuery.
    connect(first, &QToolButton::clicked, this, &DataGrid::First);
    connect(prev, &QToolButton::clicked, this, &DataGrid::Prior);
    connect(next, &QToolButton::clicked, this, &DataGrid::Next);
    connect(last, &QToolButton::clicked, this, &DataGrid::Last);
    connect(prevPage, &QToolButton::clicked, this, [this] { movePage(-1); });
    connect(nextPage, &QToolButton::clicked, this, [this] { movePage(1); });
    // A listener to refreshRequested takes over reloading. Otherwise the query is reopened and the
    // focused and top rows are restored by position, so focus on row 12 with row 5 at the top
    // comes back the same, clamped to the new row count. If runCommand reports failure, nothing is
    // restored.
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::refreshRequested))) {
            emit refreshRequested();
        } else if (m_query) {
            const int f = FocusedRowIndex(), t = TopRowIndex();
            if (!runCommand([&] { m_query->Open(); }))
                return;
            setFocusedRowIndex(f);
            setTopRowIndex(t);
        }
    });
    connect(setBm, &QToolButton::clicked, this, &DataGrid::setBookmark);
    connect(gotoBm, &QToolButton::clicked, this, &DataGrid::gotoBookmark);
    connect(filter, &QToolButton::clicked, this, [this] {
        m_find->setFocus();
        m_find->selectAll();
    });

    // Each keystroke restarts this single-shot timer, so the filter runs once, after typing pauses
    // for 250 ms.
    m_findTimer = new QTimer(this);
    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(250);
    connect(m_findTimer, &QTimer::timeout, this, [this] { applyFilter(true); });
    connect(m_find, &QLineEdit::textChanged, this, [this] { m_findTimer->start(); });
    // Return and the Find button cancel the pending timer and filter at once.
    connect(m_find, &QLineEdit::returnPressed, this, [this] {
        m_findTimer->stop();
        applyFilter(true);
    });
    connect(findBtn, &QPushButton::clicked, this, [this] {
        m_findTimer->stop();
        applyFilter(true);
    });
    // setFindText blocks textChanged, so clearing does not also start the timer.
    connect(clearBtn, &QPushButton::clicked, this, [this] { setFindText(QString()); });
    m_find->installEventFilter(this);

    // A row the user picks in the view is passed on to the query by onCurrentRowChanged.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { onCurrentRowChanged(cur); });
    connect(m_view, &GridTableView::incrementalSearch, this, &DataGrid::onIncrementalSearch);
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending. Three clicks on one column give ascending, descending, ascending.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const Qt::SortOrder o = (section == m_sortColumn && m_sortOrder == Qt::AscendingOrder)
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        sortByColumn(section, o);
    });
    // With no rows yet this shows "Record 0 of 0".
    updateInfo();
}

// Drops the connections to the query made in setDataSource.
DataGrid::~DataGrid()
{
    for (auto &c : m_queryConnections)
        disconnect(c);
}

// NoFocus keeps keyboard focus in the table or the find edit when a navigator button is clicked.
QToolButton *DataGrid::navButton(const char *name, const QString &hint, QStyle::StandardPixmap icon,
                                 const QString &text)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void DataGrid::setViewName(const QString &name)
{
    m_view->setObjectName(name);
}

// The column is appended, so its model column is its index in m_columns. Each call rebuilds the
// whole grid and keeps the current record focused.
GridColumn *DataGrid::addColumn(const QString &name, const QString &field, const QString &caption,
                                int width, Qt::Alignment headerAlign, GridColumn::Summary footer)
{
    auto *c = new GridColumn(name, field, caption, width, headerAlign, footer, this);
    m_columns << c;
    rebuild(true);
    return c;
}

// The key field's value is looked up in the column's map. The map starts empty, and rebuild gives
// this column a keyColumn but no storeColumn, so find and sums skip it.
GridColumn *DataGrid::addLookupColumn(const QString &name, const QString &keyField,
                                      const QString &caption, int width)
{
    auto *c = new GridColumn(name, keyField, caption, width, Qt::AlignCenter, GridColumn::NoSummary,
                             this);
    c->lookup = std::make_shared<const QHash<qint64, qint64>>();
    m_columns << c;
    rebuild(true);
    return c;
}

// Non-lookup or null columns are ignored, and null values become an empty map. The sort is rebuilt
// only if this column is the sort column, because only then does the row order depend on the new
// values. The scroll position is restored afterwards.
void DataGrid::setLookupValues(GridColumn *column,
                               std::shared_ptr<const QHash<qint64, qint64>> values)
{
    if (!column || !column->isLookup())
        return;
    column->lookup = values ? std::move(values) : std::make_shared<const QHash<qint64, qint64>>();
    const int top = TopRowIndex();
    if (m_sortColumn >= 0 && m_columns.value(m_sortColumn) == column)
        buildSorted();
    m_filtered.reset(); // its numbers changed: search everything again
    applyFilter(true);
    m_view->viewport()->update();
    setTopRowIndex(top);
}

// A null or non-lookup column turns the filter off by setting it to All. The old result is dropped
// so the new filter sees every row.
void DataGrid::setLookupFilter(GridColumn *column, LookupFilter filter)
{
    m_lookupFilterColumn = column && column->isLookup() ? column : nullptr;
    m_lookupFilter = m_lookupFilterColumn ? filter : LookupFilter::All;
    m_filtered.reset();
    applyFilter(true);
}

// Called only when a lookup filter is active on a column with a key field. WithValue keeps rows
// whose looked-up value is above zero, so 3 passes and 0 or -1 do not; any other filter keeps
// exactly the rows WithValue would drop.
bool DataGrid::passesLookupFilter(int record) const
{
    const qint64 v = m_lookupFilterColumn->lookupValue(*m_rows, record);
    return m_lookupFilter == LookupFilter::WithValue ? v > 0 : v <= 0;
}

void DataGrid::addToFindPanel(QWidget *w)
{
    // Added widgets go after the Clear button.
    m_findLayout->addWidget(w);
}

void DataGrid::setAcceptFileDrops(bool on)
{
    // Both the view and its viewport must accept drops for drag events to reach the viewport
    // filter.
    m_acceptFileDrops = on;
    m_view->setAcceptDrops(on);
    m_view->viewport()->setAcceptDrops(on);
}

// DragEnter, DragMove and Drop are judged alike: the event is accepted only if it carries at least
// one local file and the pointer is over a row. Only a Drop emits filesDropped, with the shown row
// under the pointer. It always returns true, so the view's own drag handling never runs.
bool DataGrid::fileDropEvent(QEvent *e)
{
    auto *d = static_cast<QDropEvent *>(e);
    const QMimeData *mime = d->mimeData();
    QStringList paths;
    if (mime && mime->hasUrls())
        for (const QUrl &u : mime->urls())
            if (u.isLocalFile())
                paths << u.toLocalFile();
    // rowAt gives -1 below the last row, which rejects the drop.
    const int row = m_view->rowAt(d->position().toPoint().y());
    if (paths.isEmpty() || row < 0) {
        d->ignore();
        return true;
    }
    d->setDropAction(Qt::CopyAction);
    d->accept();
    if (e->type() == QEvent::Drop)
        emit filesDropped(row, paths);
    return true;
}

GridColumn *DataGrid::columnByName(const QString &name) const
{
    // Returns the first column with that object name, or null.
    for (GridColumn *c : m_columns)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

void DataGrid::setColumnsSizable(bool b)
{
    m_view->horizontalHeader()->setSectionResizeMode(b ? QHeaderView::Interactive
                                                       : QHeaderView::Fixed);
}

void DataGrid::setFooterVisible(bool b)
{
    m_footer->setVisible(b);
}

// The old query's connections are cut first, so only one query ever feeds the grid. A null query
// leaves the grid empty. The destroyed connection resets the source, so m_query is never left
// pointing at a deleted query.
void DataGrid::setDataSource(TIBOQuery *q)
{
    for (auto &c : m_queryConnections)
        disconnect(c);
    m_queryConnections.clear();
    m_query = q;
    if (q) {
        m_queryConnections.push_back(
                connect(q, &TIBOQuery::opened, this, [this] { rebuild(false); }));
        m_queryConnections.push_back(
                connect(q, &TIBOQuery::closed, this, [this] { rebuild(false); }));
        // rec is a record number in the store, and later records shift down by one. The order
        // [4,2,7,5] with record 5 removed becomes [4,2,6].
        m_queryConnections.push_back(connect(q, &TIBOQuery::rowRemoved, this, [this](int rec) {
            // The query dropped the row from memory; drop it from our orders too.
            auto fix = [rec](const std::shared_ptr<const std::vector<int>> &v)
                    -> std::shared_ptr<const std::vector<int>> {
                if (!v)
                    return v;
                auto out = std::make_shared<std::vector<int>>();
                out->reserve(v->size());
                for (int r : *v)
                    if (r != rec)
                        out->push_back(r > rec ? r - 1 : r);
                return out;
            };
            // The position and scroll are read before the orders change. Because setViewOrder runs
            // under m_syncing, any sync it triggers returns at once, and syncFromQuery then runs a
            // single time.
            const int pos = m_query->RecNo();
            const int top = TopRowIndex();
            m_sorted = fix(m_sorted);
            m_filtered = fix(m_filtered);
            m_model->reset(m_rows, m_filtered, m_columns);
            m_syncing = true;
            m_query->setViewOrder(m_filtered, pos);
            m_syncing = false;
            syncFromQuery();
            setTopRowIndex(top);
            updateFooter();
        }));
        m_queryConnections.push_back(
                connect(q, &TIBOQuery::currentChanged, this, [this] { syncFromQuery(); }));
        m_queryConnections.push_back(
                connect(q, &QObject::destroyed, this, [this] { setDataSource(nullptr); }));
    }
    rebuild(false);
}

void DataGrid::refreshData()
{
    rebuild(true);
}

// A caption wider than its column in this font widens the column: the header
// always shows its whole text.
static int shownWidth(const QHeaderView *h, const GridColumn *c)
{
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    return std::max(c->width, h->fontMetrics().horizontalAdvance(c->headerText()) + 2 * margin);
}

// The store is taken only from an active query. Fields missing from the store get -1. Lookup
// columns keep their field as keyColumn and have no storeColumn. With keepFocus false, which the
// opened and closed signals use, the query ends up on the first shown row.
void DataGrid::rebuild(bool keepFocus)
{
    m_rows = (m_query && m_query->Active()) ? std::shared_ptr<const RowStore>(m_query->store())
                                            : nullptr;
    for (GridColumn *c : m_columns) {
        const int field = m_rows ? m_rows->fieldIndex(c->fieldName) : -1;
        c->storeColumn = c->isLookup() ? -1 : field;
        c->keyColumn = c->isLookup() ? field : -1;
    }
    m_filtered.reset();
    buildSorted();
    applyFilter(keepFocus);
    for (int i = 0; i < m_columns.size(); ++i)
        m_view->setColumnWidth(i, shownWidth(m_view->horizontalHeader(), m_columns.at(i)));
}

// A null m_sorted means the store's order. That happens with no store, with a sort column out of
// range, or with a column lacking a field. Lookup columns sort by their looked-up values.
void DataGrid::buildSorted()
{
    m_sorted.reset();
    if (!m_rows || m_sortColumn < 0 || m_sortColumn >= m_columns.size())
        return;
    if (const GridColumn *g = m_columns.at(m_sortColumn); g->isLookup()) {
        if (g->keyColumn >= 0)
            m_sorted = sortedRowOrderByLookup(*m_rows, g->keyColumn, *g->lookup,
                                              m_sortOrder == Qt::DescendingOrder);
        return;
    }
    const int c = m_columns.at(m_sortColumn)->storeColumn;
    if (c < 0)
        return;
    m_sorted = sortedRowOrder(*m_rows, c, m_sortOrder == Qt::DescendingOrder);
}

// Searches only columns with a store field. If the new find text narrows the previous one, as when
// one more letter is typed, only the previous result is searched. With no sort, no find text and
// no lookup filter the result stays null, so no order is built.
void DataGrid::applyFilter(bool keepFocus)
{
    const FindFilter next(m_find->text());
    // The focus is remembered as a record number, because positions change with the new order.
    const int focusedRecord = (keepFocus && m_query) ? m_query->currentRecord() : -1;
    std::shared_ptr<const std::vector<int>> result;
    if (m_rows) {
        std::vector<int> cols;
        for (GridColumn *c : m_columns)
            if (c->storeColumn >= 0)
                cols.push_back(c->storeColumn);
        const std::vector<int> *candidates = m_sorted.get();
        if (m_filtered && next.narrows(m_filter))
            candidates = m_filtered.get();
        const bool byLookup = m_lookupFilter != LookupFilter::All && m_lookupFilterColumn
                && m_lookupFilterColumn->keyColumn >= 0;
        // Every row in the query's order needs no order of its own (a million
        // rows would cost 4 MB for nothing).
        if (candidates || !next.isEmpty() || byLookup) {
            std::vector<int> rows = next.apply(*m_rows, cols, candidates);
            if (byLookup)
                rows.erase(std::remove_if(rows.begin(), rows.end(),
                                          [this](int r) { return !passesLookupFilter(r); }),
                           rows.end());
            result = std::make_shared<const std::vector<int>>(std::move(rows));
        }
    }
    // Kept so the next call can test whether its text narrows this one.
    m_filter = next;
    m_filtered = result;
    int pos = 0;
    // If the focused record is in the new order its position is used: with order [9,3,12], record
    // 3 gives position 1. A record that was filtered out, or no focus at all, gives position 0.
    // Without an order the position equals the record number when that record is in range.
    if (focusedRecord >= 0 && m_filtered) {
        auto it = std::find(m_filtered->begin(), m_filtered->end(), focusedRecord);
        pos = it == m_filtered->end() ? 0 : int(it - m_filtered->begin());
    } else if (focusedRecord >= 0 && m_rows && focusedRecord < m_rows->rowCount()) {
        pos = focusedRecord;
    }
    m_model->setSortIndicator(m_sortColumn, m_sortOrder);
    m_model->reset(m_rows, m_filtered, m_columns);
    // m_syncing stops the query's reaction to the new order from reaching the view before
    // syncFromQuery runs.
    if (m_query && m_query->Active()) {
        m_syncing = true;
        m_query->setViewOrder(m_filtered, pos);
        m_syncing = false;
    }
    syncFromQuery();
    updateFooter();
}

// Sums are kept only for Sum columns that have a store field, in column order. That order lets k
// pair each such column with its sum here and in footerSum. A null m_filtered sums every row.
void DataGrid::updateFooter()
{
    // Every find-panel keystroke sums the shown rows again.
    std::vector<int> sumCols;
    for (GridColumn *c : m_columns)
        if (c->footer == GridColumn::Sum && c->storeColumn >= 0)
            sumCols.push_back(c->storeColumn);
    m_sums.assign(sumCols.size(), Money());
    m_sumTooLarge.assign(sumCols.size(), 0);
    if (m_rows && !sumCols.empty()) {
        const std::vector<ColumnSum> sums = sumMoneyColumns(*m_rows, m_filtered.get(), sumCols);
        for (size_t k = 0; k < sums.size(); ++k) {
            m_sums[k] = sums[k].sum;
            m_sumTooLarge[k] = sums[k].tooLarge ? 1 : 0;
        }
    }
    QStringList texts;
    QList<Qt::Alignment> align;
    size_t k = 0;
    for (GridColumn *c : m_columns) {
        switch (c->footer) {
        case GridColumn::Count:
            // Count shows the shown rows, not the store's total.
            texts << QString::number(rowCount());
            align << (Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case GridColumn::Sum:
            if (c->storeColumn >= 0 && k < m_sums.size()) {
                texts << (m_sumTooLarge[k] ? sumTooLargeText() : gridMoneyText(m_sums[k]));
                ++k;
            } else {
                texts << gridMoneyText(Money());
            }
            align << (Qt::AlignRight | Qt::AlignVCenter);
            break;
        default:
            texts << QString();
            align << Qt::AlignLeft;
        }
    }
    m_footer->setTexts(texts, align);
}

QString DataGrid::sumTooLargeText()
{
    // Never a wrapped figure: the sum of these rows is more than an amount can hold.
    return QStringLiteral("Sum too large");
}

// Walks the columns in the same order as updateFooter to find the field's sum, matching the field
// name in any case. If no such column exists it returns a zero amount.
Money DataGrid::footerSum(const QString &field) const
{
    size_t k = 0;
    for (GridColumn *c : m_columns) {
        if (c->footer != GridColumn::Sum || c->storeColumn < 0)
            continue;
        if (c->fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return k < m_sums.size() ? m_sums[k] : Money();
        ++k;
    }
    return Money();
}

QString DataGrid::footerText(const QString &columnName) const
{
    // Returns the footer's current text for the first column with that object name, or an empty
    // string.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i)->objectName() == columnName)
            return m_footer->text(i);
    return QString();
}

// This is the number of shown rows: the filtered count when an order exists, otherwise the store's
// count.
int DataGrid::rowCount() const
{
    if (!m_rows)
        return 0;
    return m_filtered ? int(m_filtered->size()) : m_rows->rowCount();
}

// A position in the shown order, not a record number; -1 when no row is current.
int DataGrid::FocusedRowIndex() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Clamped to the shown rows, so with 10 rows 15 becomes 9 and -3 becomes 0. With an active query
// only the query is moved, and the view follows in syncFromQuery.
void DataGrid::setFocusedRowIndex(int row)
{
    if (rowCount() == 0)
        return;
    row = qBound(0, row, rowCount() - 1);
    if (m_query && m_query->Active())
        m_query->MoveTo(row);
    else
        m_view->selectRow(row);
    syncFromQuery();
}

int DataGrid::TopRowIndex() const
{
    // rowAt gives -1 on an empty view, which is reported as 0.
    const int r = m_view->rowAt(0);
    return r < 0 ? 0 : r;
}

void DataGrid::setTopRowIndex(int row)
{
    // With per-item scrolling the value is the top row. QScrollBar clamps values above its
    // maximum.
    m_view->verticalScrollBar()->setValue(qMax(0, row));
}

void DataGrid::First()
{
    if (m_query)
        m_query->First();
}

void DataGrid::Prior()
{
    if (m_query)
        m_query->Prior();
}

void DataGrid::Next()
{
    if (m_query)
        m_query->Next();
}

void DataGrid::Last()
{
    if (m_query)
        m_query->Last();
}

// The rows per page are the viewport height divided by the default row height, at least 1. For
// example, 400 px over 22 px gives a step of 18 rows.
void DataGrid::movePage(int direction)
{
    if (!m_query)
        return;
    const int visible = qMax(1,
                             m_view->viewport()->height()
                                     / qMax(1, m_view->verticalHeader()->defaultSectionSize()));
    m_query->MoveBy(direction * visible);
}

// The timer is stopped and textChanged is blocked, so the new text is filtered exactly once, right
// now.
void DataGrid::setFindText(const QString &text)
{
    m_findTimer->stop();
    m_find->blockSignals(true);
    m_find->setText(text);
    m_find->blockSignals(false);
    applyFilter(true);
}

QString DataGrid::findText() const
{
    return m_find->text();
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    m_view->horizontalHeader()->setSortIndicator(column, order);
    // The new order would make narrowing the old result wrong.
    m_filtered.reset(); // a new order: search everything again
    buildSorted();
    applyFilter(true);
}

// A record number, not a position, so the bookmark still finds its row after sorting or filtering.
// It is -1 without a query.
void DataGrid::setBookmark()
{
    m_bookmarkRecord = m_query ? m_query->currentRecord() : -1;
}

// Without an order the record number is the position. With an order the record is looked up, and
// nothing happens if it is filtered out.
void DataGrid::gotoBookmark()
{
    if (m_bookmarkRecord < 0 || !m_rows)
        return;
    if (!m_filtered) {
        if (m_bookmarkRecord < m_rows->rowCount())
            setFocusedRowIndex(m_bookmarkRecord);
        return;
    }
    auto it = std::find(m_filtered->begin(), m_filtered->end(), m_bookmarkRecord);
    if (it != m_filtered->end())
        setFocusedRowIndex(int(it - m_filtered->begin()));
}

// The query's RecNo is taken as a position in the shown order. m_syncing makes the
// currentRowChanged raised by setCurrentIndex return early in onCurrentRowChanged. An inactive
// query or an out-of-range position clears the selection. focusedRowChanged is emitted even with
// -1.
void DataGrid::syncFromQuery()
{
    if (m_syncing)
        return;
    const int pos = (m_query && m_query->Active()) ? m_query->RecNo() : -1;
    m_syncing = true;
    if (pos >= 0 && pos < rowCount()) {
        // The current column is kept, so moving rows does not jump back to column 0.
        const int col = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
        const QModelIndex idx = m_model->index(pos, col);
        m_view->selectionModel()->setCurrentIndex(
                idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(idx);
    } else {
        m_view->selectionModel()->clear();
    }
    m_syncing = false;
    m_indicator->focusedRow = pos;
    m_indicator->viewport()->update();
    updateInfo();
    emit focusedRowChanged(pos);
}

// Handles a row change that started in the view. The guard makes the query's currentChanged, which
// would call syncFromQuery, return at once.
void DataGrid::onCurrentRowChanged(const QModelIndex &cur)
{
    if (m_syncing || !cur.isValid())
        return;
    if (m_query && m_query->Active()) {
        m_syncing = true;
        m_query->MoveTo(cur.row());
        m_syncing = false;
    }
    m_indicator->focusedRow = cur.row();
    m_indicator->viewport()->update();
    updateInfo();
    emit focusedRowChanged(cur.row());
}

// Searches from the focused row onward and wraps around, so with 5 rows and row 3 focused it
// checks 3, 4, 0, 1, 2. The focused row stays if it already matches. The match ignores case and
// tests the start of the shown text.
void DataGrid::onIncrementalSearch(const QString &text, int column)
{
    const int n = rowCount();
    if (n == 0 || text.isEmpty())
        return;
    const int start = qMax(0, FocusedRowIndex());
    for (int k = 0; k < n; ++k) {
        const int row = (start + k) % n;
        if (m_model->displayText(row, column).startsWith(text, Qt::CaseInsensitive)) {
            setFocusedRowIndex(row);
            return;
        }
    }
}

void DataGrid::updateInfo()
{
    const int n = rowCount();
    const int pos = FocusedRowIndex();
    // Positions are shown counting from 1. With rows but no focus, pos is -1, so the label reads
    // "Record 0 of n".
    m_info->setText(QStringLiteral("Record %1 of %2").arg(n == 0 ? 0 : pos + 1).arg(n));
}

bool DataGrid::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_view->viewport() && m_acceptFileDrops
        && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove
            || e->type() == QEvent::Drop))
        return fileDropEvent(e);
    // Every double click on the viewport is consumed, so the view's own double click handling
    // never runs.
    if (o == m_view->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        emit doubleClicked();
        return true;
    }
    if (o == m_view && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad modifier is ignored, so keypad Enter counts, but Shift+Return does not.
        const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Return and Delete are consumed only when something listens; otherwise the view handles
        // them as usual.
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            && isSignalConnected(QMetaMethod::fromSignal(&DataGrid::returnPressed))) {
            emit returnPressed();
            return true;
        }
        if (plain && k->key() == Qt::Key_Delete
            && isSignalConnected(QMetaMethod::fromSignal(&DataGrid::deletePressed))) {
            emit deletePressed();
            return true;
        }
    }
    if (o == m_find && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Escape clears only a non-empty find text; on an empty one it passes on, for instance to
        // a dialog.
        if (k->key() == Qt::Key_Escape && !m_find->text().isEmpty()) {
            setFindText(QString());
            return true;
        }
        // Down moves the keyboard focus from the find edit into the table.
        if (k->key() == Qt::Key_Down) {
            m_view->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// --- what reports read ----------------------------------------------------------

int DataGrid::FindColumnByFieldName(const QString &field) const
{
    // The index of the field in the store, for the value getters below; -1 without a store.
    return m_rows ? m_rows->fieldIndex(field) : -1;
}

int DataGrid::FilteredRecordIndex(int position) const
{
    // Maps a shown position to a record number: with order [9,3,12], position 1 gives 3. Without
    // an order the position is the record. The position must lie within 0..rowCount()-1.
    return m_filtered ? (*m_filtered)[size_t(position)] : position;
}

bool DataGrid::IsNull(int record, int column) const
{
    // Like the getters below it, this reads the store directly and needs one, which exists only
    // while the query is active.
    return m_rows->isNull(record, column);
}

QString DataGrid::TextValue(int record, int column) const
{
    return m_rows->textValue(record, column);
}

qint64 DataGrid::IntValue(int record, int column) const
{
    return m_rows->int64Value(record, column);
}

Money DataGrid::MoneyValue(int record, int column) const
{
    return m_rows->moneyValue(record, column);
}

QDate DataGrid::DateValue(int record, int column) const
{
    return m_rows->dateValue(record, column);
}

// Beeps instead of moving when there is no query, when First or Prior is asked at Bof, or when
// Next or Last is asked at Eof.
void stepOrBeep(DataGrid &grid, const TIBOQuery *query, GridStep step)
{
    const bool towardStart = step == GridStep::First || step == GridStep::Prior;
    if (!query || (towardStart ? query->Bof() : query->Eof())) {
        MessageBeep(0);
        return;
    }
    switch (step) {
    case GridStep::First:
        grid.First();
        break;
    case GridStep::Prior:
        grid.Prior();
        break;
    case GridStep::Next:
        grid.Next();
        break;
    case GridStep::Last:
        grid.Last();
        break;
    }
}

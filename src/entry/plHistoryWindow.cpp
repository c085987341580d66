/*
 * Shows the change record as a grid, with the full detail of the chosen record in a text box under
 * it. HistoryWindow turns the filter boxes into an AuditFilter, reads the records with
 * readAuditRecords and hands them to HistoryModel. HistoryModel decodes each record's changes
 * once, when a listing is set, and keeps one text per record. Selecting a row in the grid runs
 * showDetail, which decodes that record's changes again and lists each column's old and new value.
 * showRow clears the dates, sets the table and PID boxes, and then runs the same showRecords path
 * as the Show button.
 */
#include "plHistoryWindow.h"

#include "plDateEdit.h"
#include "plDates.h"
#include "plDialogs.h"
#include "plMessages.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

// A read-only table over one AuditListing: one row per record, in the order readAuditRecords
// returned them, and the columns of the Column enum.
class HistoryModel : public QAbstractTableModel
{
public:
    // ColumnCount is not a column: it counts the ones before it (8) and bounds headerData's name
    // table.
    enum Column { When, Record, Table, Pid, Operation, Who, Changes, Sealed, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Decoding the changes of every record here, inside the reset, means data() never decodes
    // while the grid paints. m_changes stays parallel to m_listing.records, index for index.
    void setListing(AuditListing l)
    {
        beginResetModel();
        m_listing = std::move(l);
        m_changes.clear();
        m_changes.reserve(m_listing.records.size());
        for (const AuditRecord &r : m_listing.records) {
            const auto c = decodeAuditChanges(r.changes);
            // A record whose changes do not decode still gets a row: its raw text follows the
            // "(not readable) " prefix.
            m_changes.push_back(c ? describeAuditChanges(*c)
                                  : QStringLiteral("(not readable) ") + r.changes);
        }
        endResetModel();
    }
    const AuditListing &listing() const { return m_listing; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_listing.records.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // The row is in range: the view asks only for rows below rowCount().
        const AuditRecord &r = m_listing.records[size_t(index.row())];
        switch (index.column()) {
        case When:
            return formatShortDate(r.at.date()) + QLatin1Char(' ')
                    + r.at.time().toString(QStringLiteral("HH:mm:ss"));
        case Record:
            return QString::number(r.aid);
        case Table:
            return r.table;
        case Pid:
            return QString::number(r.rowPid);
        case Operation:
            return operationName(r.operation);
        case Who: {
            // The session is looked up by the record's sid. With no OS user, only the database
            // user is shown; otherwise both are shown as "ADMIN/admin".
            const AuditSession s = m_listing.sessions.value(r.sid);
            return s.osUser.isEmpty() ? s.dbUser : s.dbUser + QLatin1Char('/') + s.osUser;
        }
        case Changes:
            // The text decoded in setListing, at the same index as the record.
            return m_changes[size_t(index.row())];
        case Sealed:
            return r.sealed ? QStringLiteral("sealed") : QStringLiteral("not sealed yet");
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The names follow the order of the Column enum, so section 4 (Operation) is headed
        // "WHAT".
        static const char *const names[] = { "WHEN", "RECORD", "TABLE",   "PID",
                                             "WHAT", "USER",   "CHANGES", "SEAL" };
        return section >= 0 && section < ColumnCount ? QLatin1String(names[section]) : QString();
    }

private:
    AuditListing m_listing;
    std::vector<QString> m_changes;
};

HistoryWindow::HistoryWindow(TIBODatabase *db, QWidget *parent)
    : QDialog(parent), m_db(db), m_model(new HistoryModel(this))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History of changes"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    lay->addLayout(filters);

    // Each filter box gets its bold caption in row 0 of the grid layout, above it in row 1.
    auto caption = [this, filters](const QString &text, int col) {
        filters->addWidget(BoldLabel(this, text, 0, 0), 0, col);
    };
    caption(QStringLiteral("From"), 0);
    cxDateEditFROM = new DateEdit(this);
    cxDateEditFROM->setObjectName(QStringLiteral("cxDateEditFROM"));
    filters->addWidget(cxDateEditFROM, 1, 0);
    caption(QStringLiteral("To"), 1);
    cxDateEditTO = new DateEdit(this);
    cxDateEditTO->setObjectName(QStringLiteral("cxDateEditTO"));
    filters->addWidget(cxDateEditTO, 1, 1);
    caption(QStringLiteral("Table"), 2);
    cxComboBoxTABLE = new QComboBox(this);
    cxComboBoxTABLE->setObjectName(QStringLiteral("cxComboBoxTABLE"));
    // The first item carries an empty string as its data, which showRecords passes on as "every
    // table".
    cxComboBoxTABLE->addItem(QStringLiteral("(all tables)"), QString());
    for (const char *t : { "PURSELOG", "ACCOUNTS", "SETTINGS", "PERIODS", "DOCUMENTS" })
        cxComboBoxTABLE->addItem(QLatin1String(t), QLatin1String(t));
    filters->addWidget(cxComboBoxTABLE, 1, 2);
    caption(QStringLiteral("PID"), 3);
    cxTextEditPID = new QLineEdit(this);
    cxTextEditPID->setObjectName(QStringLiteral("cxTextEditPID"));
    // Only positive numbers can be typed. An empty box reads as 0 in showRecords, which the
    // placeholder calls every row.
    cxTextEditPID->setValidator(new QIntValidator(1, 2147483647, cxTextEditPID));
    cxTextEditPID->setPlaceholderText(QStringLiteral("(every row)"));
    filters->addWidget(cxTextEditPID, 1, 3);
    caption(QStringLiteral("User"), 4);
    cxComboBoxUSER = new QComboBox(this);
    cxComboBoxUSER->setObjectName(QStringLiteral("cxComboBoxUSER"));
    cxComboBoxUSER->setEditable(true);
    cxComboBoxUSER->setMinimumWidth(140);
    // Typed names are not added to the list; what is typed is used as the filter text as it
    // stands.
    cxComboBoxUSER->setInsertPolicy(QComboBox::NoInsert);
    filters->addWidget(cxComboBoxUSER, 1, 4);
    cxButtonSHOW = new QPushButton(QStringLiteral("&Show"), this);
    cxButtonSHOW->setObjectName(QStringLiteral("cxButtonSHOW"));
    cxButtonSHOW->setDefault(true);
    filters->addWidget(cxButtonSHOW, 1, 5);
    // Column 6 takes the spare width, so the boxes stay packed at the left.
    filters->setColumnStretch(6, 1);

    cxGridHISTORY = new QTableView(this);
    cxGridHISTORY->setObjectName(QStringLiteral("cxGridHISTORY"));
    cxGridHISTORY->setModel(m_model);
    cxGridHISTORY->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridHISTORY->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridHISTORY->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridHISTORY->verticalHeader()->setVisible(false);
    cxGridHISTORY->verticalHeader()->setDefaultSectionSize(20);
    cxGridHISTORY->horizontalHeader()->setStretchLastSection(false);
    // Only the Changes column stretches. The others keep the fixed widths set below, which the
    // loop leaves Changes out of.
    cxGridHISTORY->horizontalHeader()->setSectionResizeMode(HistoryModel::Changes,
                                                            QHeaderView::Stretch);
    for (auto [col, width] : { std::pair{ HistoryModel::When, 130 },
                               { HistoryModel::Record, 60 },
                               { HistoryModel::Table, 80 },
                               { HistoryModel::Pid, 55 },
                               { HistoryModel::Operation, 65 },
                               { HistoryModel::Who, 120 },
                               { HistoryModel::Sealed, 90 } })
        cxGridHISTORY->setColumnWidth(col, width);
    // The grid gets three parts of the height and the detail box one.
    lay->addWidget(cxGridHISTORY, 3);

    historyDetail = new QPlainTextEdit(this);
    historyDetail->setObjectName(QStringLiteral("historyDetail"));
    historyDetail->setReadOnly(true);
    lay->addWidget(historyDetail, 1);

    auto *bottom = new QHBoxLayout;
    historyCount = new QLabel(this);
    historyCount->setObjectName(QStringLiteral("historyCount"));
    bottom->addWidget(historyCount, 1);
    cxButtonCLOSE = new QPushButton(QStringLiteral("&Close"), this);
    cxButtonCLOSE->setObjectName(QStringLiteral("cxButtonCLOSE"));
    cxButtonCLOSE->setAutoDefault(false);
    bottom->addWidget(cxButtonCLOSE);
    lay->addLayout(bottom);

    // The last three months unless the caller asks for something else.
    cxDateEditTO->setDate(programToday());
    // Only the dates are set here, so nothing is read until Show is pressed or showRow is called.
    cxDateEditFROM->setDate(programToday().addMonths(-3));

    connect(cxButtonSHOW, &QPushButton::clicked, this, &HistoryWindow::showRecords);
    connect(cxButtonCLOSE, &QPushButton::clicked, this, &QDialog::accept);
    // The selection model belongs to the grid after setModel, so it is connected only from here
    // on.
    connect(cxGridHISTORY->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryWindow::showDetail);
    resize(1100, 620);
    // The user list is read while the window is built, once for its lifetime.
    fillUsers();
}

HistoryWindow::~HistoryWindow() = default;

const AuditListing &HistoryWindow::listing() const
{
    return m_model->listing();
}

void HistoryWindow::fillUsers()
{
    // The empty first item selects no user.
    cxComboBoxUSER->addItem(QString());
    if (!m_db)
        return;
    runCommand([&] {
        TIBOQuery q(m_db);
        // The union gathers both the database users, with their spaces trimmed, and the OS users,
        // leaving out any null OS user.
        q.setSQL(QStringLiteral("select distinct trim(dbuser) from auditsessions union select "
                                "distinct osuser from auditsessions where osuser is not null"));
        q.Open();
        QStringList users;
        for (int i = 0; i < q.RecordCount(); ++i)
            users << q.store()->textValue(i, 0);
        // The list is sorted ignoring case, so mixed-case names sit together.
        users.removeDuplicates();
        users.sort(Qt::CaseInsensitive);
        cxComboBoxUSER->addItems(users);
    });
}

void HistoryWindow::showRow(const QString &table, int pid)
{
    // Empty dates take away both date limits, so the row's whole history is read, however old.
    cxDateEditFROM->setDate(QDate());
    cxDateEditTO->setDate(QDate());
    // findData returns -1 for a table that is not in the list, and qMax turns that into index 0,
    // "(all tables)".
    cxComboBoxTABLE->setCurrentIndex(qMax(0, cxComboBoxTABLE->findData(table)));
    cxTextEditPID->setText(QString::number(pid));
    setWindowTitle(QStringLiteral("History of %1 %2").arg(table).arg(pid));
    showRecords();
}

void HistoryWindow::showRecords()
{
    if (!m_db)
        return;
    AuditFilter f;
    f.from = cxDateEditFROM->date();
    f.to = cxDateEditTO->date();
    // The order is checked only when both dates are set; an empty box leaves that end of the range
    // open.
    if (f.from.isValid() && f.to.isValid() && f.to < f.from) {
        showError(QStringLiteral("HISTORY"),
                  QStringLiteral("The last day comes before the first day."));
        return;
    }
    f.table = cxComboBoxTABLE->currentData().toString();
    // toInt gives 0 for an empty box, so the PID filter is left out.
    f.rowPid = cxTextEditPID->text().toInt();
    f.user = cxComboBoxUSER->currentText().trimmed();
    // readAuditRecords reads no more than kMostShown records; cutShort says that there were more.
    f.limit = kMostShown;
    runCommand([&] {
        AuditListing l = readAuditRecords(*m_db, f);
        int unsealed = 0;
        for (const AuditRecord &r : l.records)
            unsealed += r.sealed ? 0 : 1;
        // For example, 10000 records cut short give "The newest 10,000 records, ...". 12 records
        // of which 3 are not sealed give "12 records, newest first. 3 not sealed yet ...".
        QString count = l.cutShort
                ? QStringLiteral("The newest %L1 records, newest first; narrow the dates to see "
                                 "older ones.")
                          .arg(l.records.size())
                : QStringLiteral("%L1 records, newest first.").arg(l.records.size());
        if (unsealed > 0)
            count += QStringLiteral(" %L1 not sealed yet (they are sealed at the next lodgement "
                                    "or backup).")
                             .arg(unsealed);
        // The listing is moved, so l must not be used after this line.
        m_model->setListing(std::move(l));
        historyCount->setText(count);
        // The reset has left the grid with no current row, so the old detail is cleared first.
        historyDetail->clear();
        // Making row 0 current fires currentRowChanged, and showDetail fills the detail box with
        // the newest record.
        if (m_model->rowCount() > 0)
            cxGridHISTORY->setCurrentIndex(m_model->index(0, 0));
    });
}

void HistoryWindow::showDetail()
{
    const int row = cxGridHISTORY->currentIndex().row();
    const AuditListing &l = m_model->listing();
    // After a reset or on an empty grid the current row is -1, which clears the box.
    if (row < 0 || row >= int(l.records.size())) {
        historyDetail->clear();
        return;
    }
    const AuditRecord &r = l.records[size_t(row)];
    QStringList lines;
    // The time here has milliseconds, unlike the grid's seconds, so records made within the same
    // second can still be told apart.
    lines << QStringLiteral("Record %1: %2 %3 %4 on %5 at %6, transaction %7 (%8)")
                     .arg(r.aid)
                     .arg(r.table)
                     .arg(r.rowPid)
                     .arg(operationName(r.operation), formatShortDate(r.at.date()),
                          r.at.time().toString(QStringLiteral("HH:mm:ss.zzz")))
                     .arg(r.transaction)
                     .arg(r.sealed ? QStringLiteral("sealed") : QStringLiteral("not sealed yet"));
    lines << QStringLiteral("By %1").arg(describeSession(l.sessions.value(r.sid)));
    const auto changes = decodeAuditChanges(r.changes);
    if (!changes) {
        lines << QStringLiteral("The changes cannot be read: %1").arg(r.changes);
    } else {
        for (const AuditChange &c : *changes) {
            // A hidden column only says that it changed; it has no values to show.
            if (c.hidden) {
                lines << QStringLiteral("  %1: changed (its values are never recorded)")
                                 .arg(c.column);
                continue;
            }
            // A value is quoted, so an empty string shows as "" while a missing value shows
            // "(none)".
            auto v = [](const std::optional<QString> &x) {
                return x ? QStringLiteral("\"%1\"").arg(*x) : QStringLiteral("(none)");
            };
            lines << QStringLiteral("  %1: %2 -> %3").arg(c.column, v(c.before), v(c.after));
        }
    }
    historyDetail->setPlainText(lines.join(QLatin1Char('\n')));
}

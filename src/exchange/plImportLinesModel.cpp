/*
 * Shows an ImportSession's lines in a table view and passes edits back to the session.
 * ImportLinesModel reads each cell from a line and its entry, and turns tick and edit changes into
 * setTicked or setField calls. After each change, refresh announces every cell as changed, because
 * one edit can move duplicate marks on other lines. ImportLinesFilter sits between the model and
 * the view: when asked, it hides all but the ready lines that need checking. It sorts confidence
 * by the numeric ConfidenceRole and the line column by number.
 */
#include "plImportLinesModel.h"

#include "plExport.h"
#include "plDates.h"

#include <QBrush>
#include <QColor>

namespace {

// Refused is the fall-through: a status not matched by the two cases above also reads as refused,
// with its reason.
QString statusText(const ImportLine &l)
{
    switch (l.status) {
    case ImportLine::Status::Ready:
        return QStringLiteral("READY");
    case ImportLine::Status::Duplicate:
        return QStringLiteral("DUPLICATE: ") + l.reason;
    case ImportLine::Status::Refused:
        break;
    }
    return QStringLiteral("REFUSED: ") + l.reason;
}

// Maps an editable column to the session field it changes. The default case serves ColGst, because
// setData turns away every other column that is not a field before calling this.
ImportSession::Field fieldOf(int column)
{
    switch (column) {
    case ImportLinesModel::ColType:
        return ImportSession::Field::Type;
    case ImportLinesModel::ColDate:
        return ImportSession::Field::Date;
    case ImportLinesModel::ColMethod:
        return ImportSession::Field::Method;
    case ImportLinesModel::ColReference:
        return ImportSession::Field::Reference;
    case ImportLinesModel::ColPayee:
        return ImportSession::Field::Payee;
    case ImportLinesModel::ColDescription:
        return ImportSession::Field::Description;
    case ImportLinesModel::ColAccount:
        return ImportSession::Field::Account;
    case ImportLinesModel::ColAmount:
        return ImportSession::Field::Amount;
    case ImportLinesModel::ColIncludesGst:
        return ImportSession::Field::IncludesGst;
    default:
        return ImportSession::Field::Gst;
    }
}

} // namespace

void ImportLinesModel::setSession(ImportSession *s)
{
    // A reset rather than dataChanged, because the row count changes with the session;
    // linesChanged follows so the window's sums and buttons are updated too.
    beginResetModel();
    m_session = s;
    endResetModel();
    emit linesChanged();
}

void ImportLinesModel::refresh()
{
    // With no session or no lines there is no valid range to announce, but linesChanged is still
    // sent.
    if (m_session && m_session->size() > 0)
        emit dataChanged(index(0, 0), index(m_session->size() - 1, ColumnCount - 1));
    emit linesChanged();
}

int ImportLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_session ? 0 : m_session->size();
}

int ImportLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportLinesModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    static const char *names[] = {
        "",      "LINE",        "STATUS",       "TYPE",   "DATE",     "PAY METHOD", "REFERENCE",
        "PAYEE", "DESCRIPTION", "ACCOUNT CODE", "AMOUNT", "INCL GST", "GST",        "CONFIDENCE"
    };
    // Sections out of range give an empty QVariant instead of reading past the array; the first
    // name is blank because ColTick shows only a check box.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

QVariant ImportLinesModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the session, so an index left over from before a reset yields
    // nothing.
    if (!m_session || !index.isValid() || index.row() >= m_session->size())
        return QVariant();
    const ImportLine &l = m_session->lines()[size_t(index.row())];
    const ImportEntry &e = l.entry;
    const int c = index.column();
    if (role == Qt::CheckStateRole) {
        if (c == ColTick)
            return l.ticked ? Qt::Checked : Qt::Unchecked;
        // includesGst is held as a number, and only the value 1 shows as checked.
        if (c == ColIncludesGst)
            return e.includesGst == 1 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::BackgroundRole) {
        if (l.status == ImportLine::Status::Refused)
            return QBrush(QColor(248, 215, 218));
        if (l.status == ImportLine::Status::Duplicate)
            return QBrush(QColor(255, 243, 205));
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole && (c == ColAmount || c == ColGst || c == ColLine))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && c == ColStatus)
        return statusText(l);
    // Entries taken whole from the file report -1, so in an ascending sort they come before every
    // suggestion, whose confidence runs from 0 to 1.
    if (role == ConfidenceRole)
        return l.wholeEntry ? -1.0 : l.confidence;
    if (role == Qt::ToolTipRole && c == ColConfidence)
        return QStringLiteral("Account from: %1").arg(importSourceName(l));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (c) {
    case ColLine:
        return l.lineNo;
    case ColStatus:
        return statusText(l);
    case ColType:
        return e.jrnlType;
    case ColDate:
        // A date or amount that could not be read shows the file's own text, so the user can see
        // what needs mending.
        return e.date.isValid() ? formatShortDate(e.date) : l.dateText;
    case ColMethod:
        return e.payMethod;
    case ColReference:
        return e.reference;
    case ColPayee:
        return e.payee;
    case ColDescription:
        return e.description;
    case ColAccount:
        return e.accountCode;
    case ColAmount:
        return l.amountOk ? csvMoney(e.amount) : l.amountText;
    case ColGst:
        return csvMoney(e.gst);
    case ColConfidence: {
        if (l.wholeEntry)
            return QStringLiteral("FILE");
        // A confidence of 0.874 shows as 87%, or as CHECK 87% when the line needs checking.
        const QString percent = QStringLiteral("%1%").arg(qRound(l.confidence * 100));
        return l.needsCheck ? QStringLiteral("CHECK ") + percent : percent;
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags ImportLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_session || !index.isValid())
        return f;
    const ImportLine &l = m_session->lines()[size_t(index.row())];
    switch (index.column()) {
    case ColTick:
        // The tick box is offered only on lines that are not refused.
        if (l.status != ImportLine::Status::Refused)
            f |= Qt::ItemIsUserCheckable;
        return f;
    case ColLine:
    case ColStatus:
    case ColConfidence:
        return f;
    case ColIncludesGst:
        return f | Qt::ItemIsUserCheckable;
    default:
        return f | Qt::ItemIsEditable;
    }
}

bool ImportLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_session || !index.isValid())
        return false;
    const int c = index.column();
    if (role == Qt::CheckStateRole) {
        // The check state arrives as an int, and anything other than Qt::Checked counts as off.
        const bool on = value.toInt() == Qt::Checked;
        if (c == ColTick) {
            // The session may refuse the tick; the edit then fails and nothing is refreshed.
            if (!m_session->setTicked(index.row(), on))
                return false;
        } else if (c == ColIncludesGst) {
            m_session->setField(index.row(), ImportSession::Field::IncludesGst,
                                on ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            return false;
        }
        refresh();
        return true;
    }
    // Only EditRole on field columns is written. The tick, line and status columns sit before
    // ColType, and the GST check box and confidence columns are excluded by name.
    if (role != Qt::EditRole || c < ColType || c == ColIncludesGst || c == ColConfidence)
        return false;
    m_session->setField(index.row(), fieldOf(c), value.toString());
    refresh();
    return true;
}

void ImportLinesFilter::setOnlyToCheck(bool on)
{
    // An unchanged value returns early, which avoids filtering the whole table again.
    if (on == m_onlyToCheck)
        return;
    m_onlyToCheck = on;
    invalidateFilter();
}

bool ImportLinesFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_onlyToCheck)
        return true;
    const auto *lines = qobject_cast<const ImportLinesModel *>(sourceModel());
    // Rows that cannot be looked up are let through rather than hidden.
    if (!lines || !lines->session() || sourceParent.isValid() || sourceRow >= lines->rowCount())
        return true;
    const ImportLine &l = lines->session()->lines()[size_t(sourceRow)];
    return l.status == ImportLine::Status::Ready && l.needsCheck;
}

bool ImportLinesFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The line number is read through the display data of the line column, whichever column is
    // being sorted.
    const auto lineNo = [](const QModelIndex &i) {
        return i.siblingAtColumn(ImportLinesModel::ColLine).data().toInt();
    };
    if (left.column() == ImportLinesModel::ColConfidence) {
        const double a = left.data(ImportLinesModel::ConfidenceRole).toDouble();
        const double b = right.data(ImportLinesModel::ConfidenceRole).toDouble();
        if (a != b)
            return a < b;
        return lineNo(left) < lineNo(right); // equal confidences: the file's order
    }
    if (left.column() == ImportLinesModel::ColLine)
        return lineNo(left) < lineNo(right);
    // Every other column uses the proxy's default comparison of the two cells' data.
    return QSortFilterProxyModel::lessThan(left, right);
}

#pragma once
// Bank reconciliation without ticking: pairs a statement's lines with the
// books' entries of one bank account, works out the difference between the
// two balances at the statement's end date and, when they disagree, finds the
// first day on which the running balances part and the likely cause on that
// day. Pure logic over plain values: the caller reads the books and the
// statement file, and decides what to mark reconciled.

#include "plMoney.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One journal entry of the bank account, as the matcher needs it.
struct BookEntry
{
    qint64 pid = 0;
    QDate date;
    Money signedAmount; // PAYMENTS (money in) positive, PURCHASES negative
    QString payee;
    QString reference;
    QString fitId; // the bank's transaction id where the entry was imported
    bool reconciled = false;
};

// One statement line, signed like the bank's own view: money in positive.
struct ReconcileLine
{
    int lineNo = 0; // where it was in the file; names the line to the user
    QDate date;
    Money signedAmount;
    QString payee;
    QString reference; // cheque or document number, where the file has one
    QString fitId;
    std::optional<Money> balanceAfter; // the file's running balance after this line
};

struct ReconcileStatement
{
    std::vector<ReconcileLine> lines; // any order
    QDate endDate;
    std::optional<Money> closingBalance; // OFX LEDGERBAL or typed; none: from the lines
};

// Where the bank account stood before the statement. After a reconciliation:
// its closing balance and the day after its end date. Otherwise the account's
// opening balance and date, which is also openingDate.
struct ReconcileStart
{
    QDate firstDay; // the first day the statement covers
    Money balance; // the balance before any money moved on firstDay
    // Unreconciled entries dated before firstDay but on or after openingDate
    // are still open (entered after the last reconciliation, or not yet seen
    // by the bank) and count. Entries before openingDate are in the opening
    // balance. Invalid: firstDay.
    QDate openingDate;
};

struct ReconcileOptions
{
    // How far a line and an entry of the same amount may lie apart and still
    // be one transaction whose date moved (posting delays, a mistyped day).
    int nearDays = 7;
    QString dateFormat = QStringLiteral("dd/MM/yyyy"); // for the sentences
};

enum class ReconcileMatch {
    TransactionId, // the same bank transaction id (FITID)
    ExactDateAmount, // same day, same amount
    NearDate, // same amount, a few days apart
    Chosen, // paired by the user
};

enum class ReconcileFault {
    MissingFromBooks, // a statement line never entered
    NoStatementLine, // an entry the bank does not have
    AmountDiffers, // one transaction, another amount in the books
    TransposedDigits, // the same, two adjacent digits swapped
    Duplicate, // an entry entered twice
    DateMoved, // the same transaction on another day in the books
    BalanceBreak, // the statement's balances do not follow from its lines
    AlreadyReconciled, // a line the books reconciled before: statements overlap
};

struct ReconcilePair
{
    int lineNo = 0;
    qint64 pid = 0;
    ReconcileMatch how = ReconcileMatch::ExactDateAmount;
};

struct ReconcileFinding
{
    ReconcileFault kind = ReconcileFault::MissingFromBooks;
    QDate day; // the first day the running balances part because of it
    int lineNo = 0; // 0: no line
    qint64 pid = 0; // 0: no entry
    qint64 otherPid = 0; // the entry a duplicate copies
    QDate otherDate; // its day; for a balance break, the file's balance before
    QDate lineDate;
    QDate entryDate;
    // A balance break: lineAmount is the file's balance, entryAmount what the
    // balance before and the lines add up to.
    Money lineAmount;
    Money entryAmount;
    // What it does to the books' balance minus the statement's on `day`.
    Money effect;
    QString message; // a plain sentence for the user
};

struct ReconcileResult
{
    std::vector<ReconcilePair> pairs; // in line order
    std::vector<int> unmatchedLines; // lineNo, in date order
    std::vector<qint64> unmatchedEntries; // pids of open entries up to the end date
    // The open entries up to the end date: what a finished reconciliation marks.
    std::vector<qint64> openEntries;

    Money booksBalance; // at the end date
    Money statementBalance; // at the end date
    Money difference; // books minus statement

    std::optional<QDate> partingDay; // first day the running balances differ
    std::vector<ReconcileFinding> findings; // everything that explains a parting, by day
    int causeIndex = -1; // the finding on partingDay that explains it, -1: none

    // Input the matcher set aside (lines outside the statement's days, an
    // end date before its first day); the caller should not finish with any.
    QStringList problems;

    // Nothing left to explain: zero difference, every line and open entry
    // paired with the same amount, no problems. Moved dates do not count.
    bool agrees() const;
    const ReconcileFinding *cause() const
    {
        return causeIndex >= 0 ? &findings[size_t(causeIndex)] : nullptr;
    }
};

class ReconcileMatcher
{
public:
    explicit ReconcileMatcher(ReconcileOptions options = {});

    // `entries` may be every entry of the bank account: reconciled ones and
    // those outside the statement's days are left out of the matching.
    // `chosen` are pairs the user made (lineNo, pid), kept as they are.
    // Line numbers are unique within the statement. Sums beyond what Money
    // holds throw MoneyRangeError.
    ReconcileResult match(const ReconcileStatement &statement, const ReconcileStart &start,
                          const std::vector<BookEntry> &entries,
                          const std::vector<std::pair<int, qint64>> &chosen = {}) const;

    // Two amounts that differ only by two adjacent digits swapped
    // (45.60 and 46.50, 1,204.00 and 1,024.00).
    static bool isTransposition(Money a, Money b);
    // How alike two payee texts are, 0 (nothing shared) to 1 (same words),
    // ignoring case, digits, punctuation and the banks' filler words.
    static double payeeLikeness(const QString &a, const QString &b);

private:
    ReconcileOptions m_options;
};

QString ReconcileFaultName(ReconcileFault kind); // "missing from books", ...
QString ReconcileMatchName(ReconcileMatch how); // "transaction id", ...

#pragma once
// A bank statement as read from a file, before anything is decided about
// it: one line per transaction, with what the file says and, for a line
// that cannot be read, why. The readers never throw for a bad line; a file
// that is not a statement at all (empty, binary, truncated, another kind)
// throws ImportError with a message for the user.

#include "plError.h"
#include "plMoney.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class ImportError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

// The reading was stopped: the user cancelled it, or the program was asked
// to end (the message then says which signal).
class ImportCancelled : public ImportError
{
public:
    using ImportError::ImportError;
};

enum class DateOrder { Auto, DMY, MDY, YMD };
QString dateOrderName(DateOrder o); // "dmy", "mdy", "ymd", "auto"
std::optional<DateOrder> dateOrderFromName(const QString &name);
// "day-month-year", "month-day-year", "year-month-day"
QString dateOrderWords(DateOrder o);
// The order of day and month in the user's locale (QLocale's short date
// format): DMY or MDY. A year-first locale counts as day-month.
DateOrder localeDateOrder();

struct StatementLine
{
    int lineNo = 0; // where the line starts in the file, from 1
    QString dateText; // as written, for messages and mending
    QDate date; // invalid when the text is not a date
    QString amountText;
    std::optional<Money> amount; // signed: money in is positive
    QString payee;
    QString memo;
    QString reference; // cheque or document number
    QString method; // a payment method the line's kind names, or empty
    QString problem; // why the line cannot be read; empty when it can

    // What the bank says about the line, for matching it later: the OFX
    // transaction type (TRNTYPE: DEBIT, INT, XFER ...) and the bank's own id
    // of it (FITID); the account it belongs to; the running balance a CSV
    // file gives beside it; the statement's closing balance and its date.
    QString trnType;
    QString fitId;
    QString accountId;
    std::optional<Money> balance;
    std::optional<Money> closingBalance;
    QDate closingBalanceDate;

    // Our own journal export carries whole entries; then these are set too.
    bool wholeEntry = false;
    qint64 pid = 0; // the entry's number in the books it came from
    QString jrnlType;
    QString accountCode;
    QString gstText;
    std::optional<Money> gst;
    int includesGst = 0;
    int overrideGst = 0;
};

// One account of a statement file. A file may hold several (an OFX with a
// cheque account and a card, a QIF with several bank sections); they are
// imported one at a time, as the user chooses.
struct StatementAccount
{
    QString id; // ACCTID, a QIF account's name, or "1", "2" ... for unnamed sections
    QString bankId; // BANKID (OFX bank accounts)
    QString kind; // "bank", "card"
    int lines = 0;
    std::optional<Money> closingBalance; // LEDGERBAL
    QDate closingBalanceDate;
};

// A line of the file that is not a transaction and was left out, with why.
struct SkippedLine
{
    int lineNo = 0;
    QString why; // "\"Pending\" is not a date", "the amount is zero"
};

struct Statement
{
    QString formatName; // "OFX", "QIF", "CSV", "journal CSV"
    std::vector<StatementLine> lines;
    std::vector<StatementAccount> accounts; // empty when the file names none
    std::vector<SkippedLine> skipped;
    // What else the user should know about the reading: a date order
    // guessed, every amount positive, sections of the file left out. Whole
    // sentences.
    QStringList notes;
    DateOrder dateOrder = DateOrder::Auto; // the order the dates were read in, when it mattered
    bool dateOrderGuessed = false;
};

// The notes and the skipped lines as sentences for a summary: the first
// `maxSkipped` skipped lines each on its own, the rest counted.
QStringList statementNotes(const Statement &st, int maxSkipped = 10);

// The accounts of a statement and the user's choice among them: the
// statement of one account (id: ACCTID or the QIF account's name), or all
// of them. A file of several accounts with no choice throws
// StatementAccountChoice, which lists them.
class StatementAccountChoice : public ImportError
{
public:
    StatementAccountChoice(const QString &message, std::vector<StatementAccount> accounts)
        : ImportError(message), m_accounts(std::move(accounts))
    { }
    const std::vector<StatementAccount> &accounts() const { return m_accounts; }

private:
    std::vector<StatementAccount> m_accounts;
};
Statement statementForAccount(const Statement &all, const QString &accountId, bool allAccounts);

// A reading that did more work than its step limit allowed.
class StatementWorkExceeded : public ImportError
{
public:
    using ImportError::ImportError;
};

// Reading can be followed and stopped: the readers count their work in
// steps (about one per character looked at), report how far they are, and
// stop with ImportCancelled when cancel() was called (from any thread) or
// the program was asked to end.
class StatementReadControl
{
public:
    // Called on the reading thread now and then: bytes done of total.
    std::function<void(qint64 done, qint64 total)> progress;

    void cancel() { m_cancelled.store(true); }
    // Tests: the reading stops with StatementWorkExceeded past this many steps.
    void setStepLimit(qint64 steps) { m_limit = steps; }
    bool cancelled() const { return m_cancelled.load(); }
    qint64 steps() const { return m_steps; }

    void step(qint64 n = 1)
    {
        m_steps += n;
        if (m_steps >= m_nextCheck)
            check();
    }
    void reportProgress(qint64 done, qint64 total);
    // Throws ImportCancelled when the reading must stop.
    void check();

private:
    std::atomic<bool> m_cancelled{ false };
    qint64 m_steps = 0;
    qint64 m_limit = 0;
    qint64 m_nextCheck = 0;
};

// Reading a date written in a known order: "15/08/2024", "15-08-24",
// "2024-08-15", "15.8.2024", followed by anything after a blank. Month names
// are read whatever the order: "19 Oct 15", "12-Dec-2019", "27 February
// 2018", "Oct 19, 2015". Two-digit years below 50 are this century's,
// others the last one's. An invalid result means the text is not such a date.
QDate parseStatementDate(const QString &text, DateOrder order);

// What the dates of a whole file say about their order: a first number
// above 12 means day first, a second above 12 month first. Dates that fit
// both ways are read in the user's locale order (guessed is then true).
struct DateOrderGuess
{
    DateOrder order = DateOrder::DMY;
    bool guessed = false; // nothing in the file decided it
    bool conflicting = false; // some dates day-first, others month-first
};
DateOrderGuess guessDateOrder(const QStringList &dateTexts);
// The note a guessed order leaves in the summary, saying how to change it.
QString guessedDateOrderNote(DateOrder used);

// How a file writes its amounts.
struct AmountStyle
{
    bool decimalComma = false; // "1.234,56"
};

// An amount as banks write it: blanks and thousands separators allowed, a
// currency sign before or after it ("$", "£", "€", "A$", "AUD"), a leading
// "-" or "+", "(12.50)" for a negative amount, or a "CR" (money in) or "DR"
// (money out) after it.
std::optional<Money> parseStatementAmount(const QString &text, AmountStyle style = {});

// Statement text is one line in a box: control and format characters (a
// right-to-left override among them) become blanks, and the padding banks
// put around fields goes.
QString cleanStatementText(const QString &s, bool trim = true);

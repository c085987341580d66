#pragma once
// Turning a statement into journal entries. Every line becomes one entry as
// the entry editor would store it: money in is a PAYMENTS entry and money
// out a PURCHASES entry, both with a positive amount; texts in capitals and
// cut to the editor's input limits. The account code, the GST treatment and
// the payee are suggested from the books (LineSuggester: the owner's rules
// first, then what the books' entries teach, else the default account), each
// with a confidence; a line below the threshold is still filled in with the
// best guess but marked for checking. The payee is the owner's own name for
// the supplier; the bank's full text goes into the description when the line
// has no memo. GST is one eleventh, rounded to whole cents, or none.
//
// A correction (account, GST or payee) is learned at once: the other lines
// of the file that the user has not set are suggested again.
//
// A line that already stands in the journal is a duplicate and starts
// unticked: an entry of the same date, type and amount that holds the text
// the bank file gave the line, whichever way it was written (earlier
// imports kept the bank's text as the payee; this one keeps it in the
// description, or the memo there and a cleaned payee). Counted, so two equal
// lines need two equal entries; entries that hold a line's text both ways
// are given out before those that only have it as the payee. A line that cannot be read or broken
// rules is refused with its reason and cannot be ticked until it is mended. Writing puts every
// ticked line into the books in one transaction: all of them or none. Only
// one import writes to the same books at a time, and inside its transaction
// it looks at the journal again: what another import wrote meanwhile is
// left out, and counted (lastWriteSkipped).
//
// Transfers, interest, dividends and bank fees (OFX XFER, INT, DIV, FEE,
// SRVCHG) carry no GST unless the books teach otherwise.

#include "plMoney.h"
#include "plJournalEntry.h"
#include "plLineSuggester.h"
#include "plStatement.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class TIBODatabase;

using ImportEntry = JournalEntry;

struct ImportDefaults
{
    QString accountCode; // empty: none
    QString payMethod = QStringLiteral("EFT"); // for lines whose kind names none
    double threshold = LineSuggester::DefaultThreshold; // below it a line is marked "check"
};

class ImportLine
{
public:
    enum class Status { Ready, Duplicate, Refused };
    enum class Source { File, Rule, Learned, Default, User };

    int lineNo = 0;
    ImportEntry entry;
    QString dateText; // shown in the date cell while the date is not valid
    QString amountText; // shown in the amount cell while the amount is not valid
    bool amountOk = false;
    Status status = Status::Refused;
    QString reason; // refused: why; duplicate: what it matches
    bool ticked = false;

    bool wholeEntry = false; // from our own journal export
    qint64 sourcePid = 0;
    // What the bank said of the line (StatementLine has the same).
    QString trnType;
    QString fitId;
    QString accountId;
    std::optional<Money> balance;
    QString readProblem; // what the reader found, until the line is mended
    Source accountSource = Source::File;
    Source methodSource = Source::File;
    Source gstSource = Source::File;

    // What the suggester made of the line (not for whole entries).
    QString payeeRead; // the payee as the file has it
    BankLine bank; // the line as the bank wrote it, to suggest again
    double confidence = 1; // 0 to 1
    bool needsCheck = false; // filled with the best guess, below the threshold
    bool payeeByUser = false;
};

// "ready", "check", "duplicate" or "refused".
QString importStatusName(const ImportLine &l);
// Where the account came from: "file", "rule", "learned", "default" or "user".
QString importSourceName(const ImportLine &l);

class ImportSession
{
public:
    // Reads the account codes, learns the journal's entries, takes the
    // owner's rules kept in the books (plImportRules.h) and reads the
    // journal entries of the statement's dates. Throws DatabaseError.
    // learned: a suggester taught the journal's entries already (a window
    // builds it off its own thread: suggesterFor below); the session learns
    // them itself when there is none.
    ImportSession(TIBODatabase &db, const Statement &statement, const ImportDefaults &defaults,
                  std::unique_ptr<LineSuggester> learned = nullptr);
    // The journal's entries as the suggester learns them.
    static std::vector<LearnedEntry> learnedEntries(TIBODatabase &db);
    ~ImportSession();

    QString formatName() const { return m_format; }
    const std::vector<ImportLine> &lines() const { return m_lines; }
    int size() const { return int(m_lines.size()); }

    enum class Field {
        Type,
        Date,
        Method,
        Reference,
        Payee,
        Description,
        Account,
        Amount,
        IncludesGst,
        Gst
    };
    // The user's change to one field of one line, as typed; the line and the
    // duplicate marks are worked out again. A change of account, GST or
    // payee is learned, and the lines the user has not set follow it.
    void setField(int row, Field field, const QString &text);
    // Refused lines cannot be ticked.
    bool setTicked(int row, bool ticked);
    void setDefaults(const ImportDefaults &d);
    const ImportDefaults &defaults() const { return m_defaults; }
    bool accountExists(const QString &code) const;
    QSet<QString> accounts() const { return m_accountCodes; }

    // Rules to try before learning (for instance one just made from a
    // correction); every line the user has not set is suggested again.
    // Returns one message per rule left out.
    QStringList setRules(const std::vector<SuggestRule> &rules);
    // The rule the window offers after a correction of this line.
    SuggestRule ruleFromLine(int row) const;
    const LineSuggester &suggester() const { return *m_suggester; }
    // The kept rules the suggestions pass over, and why ("Rule 2: ...").
    QStringList ruleNotes() const { return m_ruleNotes; }

    int count(ImportLine::Status s) const;
    int tickedCount() const;
    struct Totals
    {
        int purchases = 0, payments = 0;
        Money purchasesAmount, paymentsAmount;
    };
    Totals tickedTotals() const;

    // Writes every ticked line in one transaction with one prepared INSERT,
    // as one step the user can undo ("import of 312 lines from march.ofx";
    // `source` names the file). progress(done, total) is called as lines go
    // in; returning false stops the import and rolls it back. Returns the
    // number of entries written; throws (and writes nothing) on any database
    // failure.
    // While another import holds the books, it waits (progress(0, total)
    // is called now and then, and may stop it).
    int write(const std::function<bool(int, int)> &progress = {},
              const QString &source = QString());
    // Lines the last write left out because another import had written
    // them since the session read the journal.
    int lastWriteSkipped() const { return m_lastWriteSkipped; }

    // The text the editor's boxes would hold: capitals (where the box forces
    // them) and no more than its input limit, never half a character.
    static QString FitText(const QString &text, int maxLength, bool upper);
    static Money CalcGst(Money amount); // one eleventh, to whole cents

private:
    void buildLine(ImportLine &l, const StatementLine &s);
    void learnBooks();
    // Suggests the given lines (all when empty) again, leaving what the user set.
    void suggestLines(std::vector<int> rows = {});
    void applySuggestion(ImportLine &l, const Suggestion &s);
    void applyGst(ImportLine &l);
    void learnCorrection(const ImportLine &l);
    static LearnedEntry learnedOf(const ImportLine &l, bool withBankText);
    // The payee and description of a journal entry, by its date, type and
    // amount (dupKey).
    struct JournalText
    {
        QString payee, description;
        bool operator==(const JournalText &o) const
        {
            return payee == o.payee && description == o.description;
        }
    };
    using JournalTexts = QHash<QString, std::vector<JournalText>>;
    // Reads the journal's entries from one day to another.
    void loadJournalKeys(QDate from, QDate to);
    JournalTexts journalKeys(QDate from, QDate to, class Transaction *tr);
    // How surely the entry holds what the bank file said of the line: 2 its
    // description and payee as an import writes them, 1 only its payee is
    // the bank's text (entries typed or changed since), 0 not at all.
    int sameBankText(const ImportLine &l, const JournalText &j) const;
    // Takes the first entry of `texts` that holds the line at least as
    // surely as `least`, if any.
    bool takeMatch(const ImportLine &l, JournalTexts &texts, int least) const;
    // Marks the lines `texts` already holds (the surest first); the rest
    // are false.
    std::vector<bool> matchLines(const std::vector<int> &rows, JournalTexts &texts) const;
    void loadJournalDates(QDate from, QDate to);
    void ensureDates();
    QString validate(const ImportLine &l) const;
    void reevaluate();
    static QString dupKey(const ImportEntry &e);

    TIBODatabase &m_db;
    QString m_format;
    ImportDefaults m_defaults;
    std::vector<ImportLine> m_lines;
    QSet<QString> m_accounts; // case-folded
    QSet<QString> m_accountCodes; // as the books write them
    std::unique_ptr<LineSuggester> m_suggester;
    QStringList m_ruleNotes;
    JournalTexts m_journalKeys;
    QDate m_loadedFrom, m_loadedTo;
    QSet<qint64> m_loadedDays;
    int m_lastWriteSkipped = 0;
};

// The payment methods the entry editor offers.
QStringList paymentMethods();

// A suggester taught the given entries, with the given account codes: safe
// to run on any thread, since it touches no database.
std::unique_ptr<LineSuggester> suggesterFor(const std::vector<LearnedEntry> &entries,
                                            const QStringList &accounts);

// The account codes of the books, in code order (the import's default account).
QStringList accountCodes(TIBODatabase &db);

// The text of one refused line for a message: "line 12: bad date "31/02/2024"".
QString refusedLineText(const ImportLine &l);

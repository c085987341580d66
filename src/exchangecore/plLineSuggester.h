#pragma once
// Suggestions for imported statement lines: an account code, the GST
// treatment and a clean payee name, each with a confidence, learned from the
// books themselves. Nothing to set up: build it from the journal's entries,
// teach it each entry saved afterwards (learn), ask it about lines.
//
// How it decides. Entries are grouped by the payee the owner wrote; each
// group keeps the words and word pieces (three-letter runs, which survive
// spelling drift and text cut at the bank's column width) of its payees,
// descriptions and references. Words with digits in them (store and
// terminal numbers, dates, card digits, receipt numbers) count for little,
// and words common to many groups ("EFTPOS", "PURCHASE") count for little by
// the same measure that makes a rare word count for much. A line is matched
// to the nearest groups; within a group the accounts it used are weighed by
// how recent their entries are, how consistently the group used them, and
// how well the line's direction, amount and day of the month fit each
// account's entries there. The confidence is the weight of the winning
// account and GST treatment against everything else, including "this line
// is like nothing in the books".
//
// GST follows the nearest groups' habits too. A line like nothing in the
// books borrows it from the suppliers whose payee names share its words,
// each word weighed by how much its suppliers agree ("CHEMIST", "INSURANCE":
// much; "HARBOUR", a name of several kinds of business: nothing), and the
// words of fees, interest, transfers, government and insurance count as
// GST-free unless the books' suppliers with them mostly charge it. A word
// misspelt or cut by the bank is also read as the name word it stands for
// (text cut at the column width: "CHEMI", "CH"; a letter off: "HARDWRE").
// Where the books say little the GST is in doubt and so is the confidence.
//
// The owner's rules (plSuggestRules.h) beat all of that. An account that no
// longer exists is never suggested. Books with no entries suggest the
// default account with confidence 0.
//
// Depends on Qt Core and Money only: the importer maps its lines and the
// journal's rows onto the plain structs below.

#include "plMoney.h"
#include "plSuggestRules.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One journal entry as the suggester learns from it.
struct LearnedEntry
{
    qint64 pid = 0; // ties on the same date go by pid
    QDate date;
    bool moneyIn = false; // PAYMENTS; PURCHASES are money out
    QString payee;
    QString description;
    QString reference;
    QString accountCode;
    Money amount; // positive, as the journal keeps it
    bool includesGst = true;
};

// One statement line as the bank wrote it.
struct BankLine
{
    QDate date;
    Money amount; // signed: money in is positive
    QString payee;
    QString memo;
    QString reference;
    QString transactionType; // OFX TRNTYPE (DEBIT, XFER, INT, FEE, ...) when the file has one
};

struct Suggestion
{
    // File: the line carried its whole entry (our own journal export); the
    // importer sets that source itself, the suggester never does.
    enum class Source { Default, Rule, Learned, File };

    QString accountCode; // empty only with Default and no default account
    bool includesGst = true;
    QString payee; // the owner's name for the supplier, or the bank's text cleaned
    QString description; // the memo, or the bank's full text when there is no memo
    double confidence = 0; // 0 to 1
    Source source = Source::Default;
    bool needsCheck = true; // confidence below the threshold
    int rule = -1; // Rule: its position in the list given to setRules
};

QString SuggestionSourceName(Suggestion::Source s); // "default", "rule", "learned", "file"

class LineSuggester
{
public:
    LineSuggester();
    ~LineSuggester();
    LineSuggester(const LineSuggester &) = delete;
    LineSuggester &operator=(const LineSuggester &) = delete;

    // Learns every entry (in date order, whatever the order given) and takes
    // the account codes that exist now; anything learned before is dropped.
    void build(const std::vector<LearnedEntry> &entries, const QSet<QString> &accounts);
    // One more entry: saved, imported, or a line corrected in the import
    // window. A correction outweighs the supplier's history, so the rest of
    // the same file follows it at once (suggest those lines again).
    void learn(const LearnedEntry &entry, bool correction = false);
    // Accounts added or deleted since build. Only accounts given here (or to
    // build) are ever suggested, by learning or by a rule.
    void setAccounts(const QSet<QString> &accounts);
    int entryCount() const;
    // A suggester that knows all this one does, to learn on by itself.
    std::unique_ptr<LineSuggester> copy() const;

    // Rules are checked as SuggestRules::setRules does, against the accounts
    // given to build or setAccounts; the messages name the rules left out
    // and why.
    QStringList setRules(const std::vector<SuggestRule> &rules);
    const SuggestRules &rules() const;

    // Lines with no evidence get this account (empty: none). Its GST follows
    // the books' habit for it, else the line's kind.
    void setDefaultAccount(const QString &code);
    QString defaultAccount() const;
    // Lines at or above it are filled in; below it they are marked for
    // checking (still filled with the best guess).
    void setThreshold(double threshold);
    double threshold() const;
    static constexpr double DefaultThreshold = 0.8;

    // Safe to call from several threads at once while nothing is learned.
    Suggestion suggest(const BankLine &line) const;
    // The same for many lines, quicker: lines whose text differs only in
    // numbers share one match. Lines of one statement also tell of each
    // other: a purchase that drew the card's fee for buying abroad on the
    // same day (a round share of it) is taken for a supplier abroad, who
    // charges no GST unless the books show such suppliers do.
    std::vector<Suggestion> suggestAll(const std::vector<BankLine> &lines) const;

    // The rule the import window offers after the owner corrected a line:
    // the supplier's words from the line's text, the corrected account, GST
    // and payee. Check it (SuggestRules::check) before keeping it.
    SuggestRule ruleFromCorrection(const BankLine &line, const QString &accountCode,
                                   bool includesGst, const QString &payee) const;

    // The bank's text without numbers, dates, card digits and the bank's own
    // words ("EFTPOS", "VISA PURCHASE"), as a payee for a supplier the books
    // do not know yet.
    QString cleanPayee(const QString &bankText) const;

private:
    class Model;
    std::unique_ptr<Model> d;
};

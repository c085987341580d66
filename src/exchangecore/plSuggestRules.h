#pragma once
// The owner's own rules for imported lines: "the text contains ... or
// matches ...", optionally within an amount range and one direction, give an
// account, a GST treatment and a payee. They are tried in order and the first
// that fits wins; a rule beats anything learned from the books.
//
// A rule is checked before it is kept (SuggestRules::check): a pattern that
// is not a valid regular expression, an empty text, an account code the
// books do not have or an upside-down amount range is refused with the
// reason. A kept rule whose account has since been deleted is passed over,
// never suggested.

#include "plMoney.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SuggestRule
{
    enum class Match { Contains, Regex };
    enum class Direction { Any, MoneyOut, MoneyIn };

    Match match = Match::Contains;
    QString pattern; // looked for in the line's payee, memo and reference, case ignored
    std::optional<Money> minAmount; // on the amount without its sign, both ends included
    std::optional<Money> maxAmount;
    Direction direction = Direction::Any;
    QString accountCode;
    bool includesGst = true;
    QString payee; // empty: the payee is suggested as if there were no rule
};

class SuggestRules
{
public:
    // Why the rule cannot be kept, or an empty text when it can. accounts
    // are the codes the books have now (compared without case).
    static QString check(const SuggestRule &rule, const QSet<QString> &accounts);

    // Keeps the rules that pass check() in their order; returns one message
    // per rule left out ("Rule 3: ...").
    QStringList setRules(const std::vector<SuggestRule> &rules, const QSet<QString> &accounts);
    // An account deleted after the rules were set: its rules stop applying.
    void setAccounts(const QSet<QString> &accounts);

    // The text a rule is matched against: payee, memo and reference in
    // capitals with runs of blanks made one.
    static QString matchText(const QString &payee, const QString &memo, const QString &reference);

    // The first rule that fits, or null; *index gets its position in the
    // list given to setRules. amount is signed: money in is positive.
    const SuggestRule *find(const QString &matchText, Money amount, int *index = nullptr) const;
    int size() const { return int(m_rules.size()); } // rules kept

private:
    struct Kept
    {
        SuggestRule rule;
        int index = 0; // position in the list given
        QString upperText; // Contains: the pattern as matchText would write it
        QRegularExpression re; // Regex: compiled once
        bool live = true; // its account still exists
    };
    std::vector<Kept> m_rules;
};

/*
 * Checks, stores and matches the owner's suggestion rules. setRules runs each rule through check
 * and keeps the ones that pass in their given order, with the account code folded to trimmed
 * capitals and the text to look for prepared once; it reports the others. setAccounts later
 * switches each kept rule on or off by whether its account exists. find walks the kept rules and
 * returns the first live one whose direction, amount range and text fit a line prepared by
 * matchText.
 */
#include "plSuggestRules.h"

namespace {

QString folded(const QString &key)
{
    return key.trimmed().toUpper();
}

} // namespace

QString SuggestRules::check(const SuggestRule &rule, const QSet<QString> &accounts)
{
    if (rule.pattern.trimmed().isEmpty())
        return QStringLiteral("The rule has no text to look for.");
    if (rule.match == SuggestRule::Match::Regex) {
        // The pattern is case-insensitive here as in setRules, so check judges the same expression
        // that is later used.
        const QRegularExpression re(rule.pattern, QRegularExpression::CaseInsensitiveOption);
        // The error offset counts from 0, but the message counts from 1.
        if (!re.isValid())
            return QStringLiteral("\"%1\" is not a valid pattern: %2 (at character %3).")
                    .arg(rule.pattern, re.errorString())
                    .arg(re.patternErrorOffset() + 1);
        // A pattern that fits an empty text fits every line: almost always a slip.
        if (re.match(QString()).hasMatch())
            return QStringLiteral("\"%1\" fits every line, even one with no text.")
                    .arg(rule.pattern);
    }
    // Money() is zero, so a negative bound is refused before the range test.
    if ((rule.minAmount && *rule.minAmount < Money())
        || (rule.maxAmount && *rule.maxAmount < Money()))
        return QStringLiteral("Amounts are compared without their sign: enter them as positive "
                              "figures.");
    if (rule.minAmount && rule.maxAmount && *rule.minAmount > *rule.maxAmount)
        return QStringLiteral("The lowest amount (%1) is above the highest (%2).")
                .arg(rule.minAmount->toString(), rule.maxAmount->toString());
    const QString code = folded(rule.accountCode);
    if (code.isEmpty())
        return QStringLiteral("The rule names no account code.");
    // Codes compare trimmed and in capitals on both sides, so "abc " finds ABC.
    bool found = false;
    for (const QString &a : accounts)
        if (folded(a) == code) {
            found = true;
            break;
        }
    if (!found)
        return QStringLiteral("Account code %1 does not exist.").arg(rule.accountCode.trimmed());
    return QString();
}

QStringList SuggestRules::setRules(const std::vector<SuggestRule> &rules,
                                   const QSet<QString> &accounts)
{
    QStringList refused;
    // Rules set before are dropped first, so each call replaces the whole list.
    m_rules.clear();
    for (int i = 0; i < int(rules.size()); ++i) {
        const SuggestRule &r = rules[size_t(i)];
        const QString why = check(r, accounts);
        if (!why.isEmpty()) {
            // i + 1 numbers the messages from 1 over the list as given, refused rules included;
            // index keeps the 0-based position in that same list.
            refused << QStringLiteral("Rule %1: %2").arg(i + 1).arg(why);
            continue;
        }
        Kept k;
        k.rule = r;
        // The code is folded once here so that setAccounts can compare it with folded codes
        // directly.
        k.rule.accountCode = folded(r.accountCode);
        k.index = i;
        if (r.match == SuggestRule::Match::Contains)
            k.upperText = r.pattern.simplified().toUpper();
        else {
            k.re = QRegularExpression(r.pattern, QRegularExpression::CaseInsensitiveOption);
            k.re.optimize();
        }
        m_rules.push_back(std::move(k));
    }
    return refused;
}

void SuggestRules::setAccounts(const QSet<QString> &accounts)
{
    QSet<QString> codes;
    for (const QString &a : accounts)
        codes.insert(folded(a));
    for (Kept &k : m_rules)
        k.live = codes.contains(k.rule.accountCode);
}

QString SuggestRules::matchText(const QString &payee, const QString &memo, const QString &reference)
{
    QString t = payee;
    if (!memo.isEmpty())
        t += QLatin1Char(' ') + memo;
    if (!reference.isEmpty())
        t += QLatin1Char(' ') + reference;
    // Example: payee "Cafe", no memo and reference "12" give "CAFE 12", so a Contains pattern can
    // also fit across the space between two parts.
    return t.simplified().toUpper();
}

const SuggestRule *SuggestRules::find(const QString &matchText, Money amount, int *index) const
{
    // A zero amount counts as money out: MoneyIn rules skip it, and MoneyOut rules can fit it.
    const bool moneyIn = amount > Money();
    const Money size = amount < Money() ? -amount : amount;
    for (const Kept &k : m_rules) {
        const SuggestRule &r = k.rule;
        if (!k.live)
            continue;
        if ((r.direction == SuggestRule::Direction::MoneyIn && !moneyIn)
            || (r.direction == SuggestRule::Direction::MoneyOut && moneyIn))
            continue;
        // Both bounds are included, so a range of 10 to 20 fits both -20.00 and 10.00.
        if ((r.minAmount && size < *r.minAmount) || (r.maxAmount && size > *r.maxAmount))
            continue;
        // Contains compares capitals with capitals because both sides were prepared the same way;
        // a regex relies on its case-insensitive option.
        const bool fits = r.match == SuggestRule::Match::Contains
                ? matchText.contains(k.upperText)
                : k.re.match(matchText).hasMatch();
        if (!fits)
            continue;
        if (index)
            *index = k.index;
        // The pointer is into m_rules and stays valid only until the next setRules clears them.
        return &r;
    }
    if (index)
        *index = -1;
    return nullptr;
}

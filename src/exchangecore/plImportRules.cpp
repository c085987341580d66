/*
 * Stores the owner's import rules in the IMPORTRULES table and reads them back in the order they
 * are tried. Loading orders rows by ruleorder, then pid, and turns the text columns into the
 * SuggestRule enums. Checking runs SuggestRules::check against the books' account codes, then the
 * column length limits, and gives one reason per failing rule. Saving checks first and writes
 * nothing on any problem; otherwise it deletes every row and inserts the rules again, numbered
 * from 1, inside one transaction that also carries an undo step.
 */
#include "plImportRules.h"

#include "plData.h"
#include "plUndoStep.h"

namespace {

// The columns' sizes (see the upgrade step that made the table).
constexpr int LenPattern = 200;
constexpr int LenPayee = 80;

// Any stored text other than "OUT" or "IN", an empty column included, reads as Any.
SuggestRule::Direction directionOf(const QString &t)
{
    if (t == QLatin1String("OUT"))
        return SuggestRule::Direction::MoneyOut;
    if (t == QLatin1String("IN"))
        return SuggestRule::Direction::MoneyIn;
    return SuggestRule::Direction::Any;
}

QSet<QString> accountsOf(TIBODatabase &db)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select accountcode from accounts"));
    q.Open();
    QSet<QString> out;
    const auto rows = q.store();
    // The rows pointer is tested before use, so a missing result yields an empty set rather than a
    // crash.
    for (int r = 0; rows && r < rows->rowCount(); ++r)
        out.insert(rows->textValue(r, 0));
    return out;
}

} // namespace

QString directionText(SuggestRule::Direction d)
{
    switch (d) {
    case SuggestRule::Direction::MoneyOut:
        return QStringLiteral("OUT");
    case SuggestRule::Direction::MoneyIn:
        return QStringLiteral("IN");
    case SuggestRule::Direction::Any:
        break;
    }
    return QStringLiteral("ANY");
}

std::vector<SuggestRule> loadImportRules(TIBODatabase &db)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select matchkind, pattern, minamount, maxamount, direction, "
                            "accountcode, includesgst, payee from importrules "
                            "order by ruleorder, pid"));
    q.Open();
    std::vector<SuggestRule> out;
    const auto rows = q.store();
    for (int r = 0; rows && r < rows->rowCount(); ++r) {
        SuggestRule rule;
        // Every matchkind other than "REGEX" reads as Contains.
        rule.match = rows->textValue(r, 0) == QLatin1String("REGEX") ? SuggestRule::Match::Regex
                                                                     : SuggestRule::Match::Contains;
        rule.pattern = rows->textValue(r, 1);
        // A NULL amount column leaves that bound unset, so only stored bounds limit the rule.
        if (!rows->isNull(r, 2))
            rule.minAmount = rows->moneyValue(r, 2);
        if (!rows->isNull(r, 3))
            rule.maxAmount = rows->moneyValue(r, 3);
        rule.direction = directionOf(rows->textValue(r, 4));
        rule.accountCode = rows->textValue(r, 5);
        // Only a stored 1 means GST is included; 0 or any other value reads as false.
        rule.includesGst = rows->int64Value(r, 6) == 1;
        rule.payee = rows->textValue(r, 7);
        out.push_back(std::move(rule));
    }
    return out;
}

QStringList checkImportRules(TIBODatabase &db, const std::vector<SuggestRule> &rules)
{
    const QSet<QString> accounts = accountsOf(db);
    QStringList problems;
    for (size_t i = 0; i < rules.size(); ++i) {
        const SuggestRule &rule = rules[i];
        // Reasons are tried in order and only the first is kept, so a rule with a bad account and
        // an overlong pattern reports just the account.
        QString why = SuggestRules::check(rule, accounts);
        // Length is counted in code points through toUcs4, so a character written as a surrogate
        // pair counts once rather than twice.
        if (why.isEmpty() && rule.pattern.toUcs4().size() > LenPattern)
            why = QStringLiteral("the text is longer than %1 characters").arg(LenPattern);
        // The payee is measured after trimming because it is saved trimmed.
        if (why.isEmpty() && rule.payee.trimmed().toUcs4().size() > LenPayee)
            why = QStringLiteral("the payee is longer than %1 characters").arg(LenPayee);
        if (!why.isEmpty())
            problems << QStringLiteral("Rule %1: %2").arg(i + 1).arg(why);
    }
    return problems;
}

QStringList saveImportRules(TIBODatabase &db, const std::vector<SuggestRule> &rules)
{
    const QStringList problems = checkImportRules(db, rules);
    if (!problems.isEmpty())
        return problems;
    Transaction tr(db);
    // One step the user can undo, committed or rolled back with the rules.
    UndoStep step(tr, QStringLiteral("import rules change"));
    // All rows are replaced, so ruleorder restarts at 1 on every save and the next load returns
    // the rules in this vector's order.
    tr.execute(QStringLiteral("delete from importrules"));
    TIB_DSQL ins(&db);
    ins.setTransaction(&tr);
    ins.setSQL(QStringLiteral(
            "insert into importrules (ruleorder, matchkind, pattern, minamount, maxamount, "
            "direction, accountcode, includesgst, payee) values (:POS, :KIND, :PATTERN, :MINA, "
            ":MAXA, :DIR, :ACCOUNT, :GST, :PAYEE)"));
    for (size_t i = 0; i < rules.size(); ++i) {
        const SuggestRule &rule = rules[i];
        ins.ParamByName(QStringLiteral("POS")).setAsInteger(qint32(i + 1));
        ins.ParamByName(QStringLiteral("KIND"))
                .setAsString(rule.match == SuggestRule::Match::Regex ? QStringLiteral("REGEX")
                                                                     : QStringLiteral("CONTAINS"));
        ins.ParamByName(QStringLiteral("PATTERN")).setAsString(rule.pattern);
        // An unset bound is written as NULL through clear(), which loadImportRules reads back as
        // unset.
        if (rule.minAmount)
            ins.ParamByName(QStringLiteral("MINA")).setAsCurrency(*rule.minAmount);
        else
            ins.ParamByName(QStringLiteral("MINA")).clear();
        if (rule.maxAmount)
            ins.ParamByName(QStringLiteral("MAXA")).setAsCurrency(*rule.maxAmount);
        else
            ins.ParamByName(QStringLiteral("MAXA")).clear();
        ins.ParamByName(QStringLiteral("DIR")).setAsString(directionText(rule.direction));
        // The account code is stored trimmed.
        ins.ParamByName(QStringLiteral("ACCOUNT")).setAsString(rule.accountCode.trimmed());
        ins.ParamByName(QStringLiteral("GST")).setAsInteger(rule.includesGst ? 1 : 0);
        // The payee is stored trimmed and upper-cased, while the pattern is stored exactly as
        // given.
        ins.ParamByName(QStringLiteral("PAYEE")).setAsString(rule.payee.trimmed().toUpper());
        ins.Execute();
    }
    ins.setTransaction(nullptr);
    // The delete, the inserts and the undo step all belong to tr, so they become visible together
    // here.
    tr.Commit();
    // An empty list tells the caller the rules were saved.
    return {};
}

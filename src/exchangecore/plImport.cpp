/*
 * ImportSession turns a parsed statement into journal entries the user can check, mend, tick and
 * write. The constructor reads the account codes, sets up a LineSuggester, builds one ImportLine
 * per statement line, asks the suggester for accounts and GST, loads the journal's entries for the
 * statement's dates, then calls reevaluate. reevaluate sorts every line into Refused, Duplicate or
 * Ready by comparing it with m_journalKeys. Each edit through setField, setRules or setDefaults
 * re-suggests or re-validates in that same order. write takes a lock on the settings row, leaves
 * out lines another import has since written, inserts the rest in one transaction, then reloads
 * the journal so the next evaluation sees them.
 */
#include "plImport.h"
#include "plParallel.h"

#include "plImportRules.h"
#include "plData.h"
#include "plDates.h"
#include "plMoney.h"
#include "plSignals.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <algorithm>

namespace {

// The entry editor's input limits (and the column sizes behind them).
constexpr int LenChoice = 20; // journal type, payment method: as typed
// FitText cuts bank lines to these sizes. validate counts whole entries against the same sizes in
// code points.
constexpr int LenReference = 50;
constexpr int LenPayee = 80;
constexpr int LenDescription = 80;
constexpr int LenAccount = 20;

// These are the only journal types a bank line is given. tickedTotals counts only lines of these
// two types.
const QString kPurchases = QStringLiteral("PURCHASES");
const QString kPayments = QStringLiteral("PAYMENTS");

// Bank text uses cleanStatementText's one-argument form. Whole entries call it with false instead.
QString cleanText(const QString &s)
{
    return cleanStatementText(s);
}

// Another import holds the books: its lock, or the conflict it leaves behind.
bool isLockConflict(const DatabaseError &e)
{
    // The error is matched on its message text, without regard to case. write rethrows any
    // DatabaseError this does not recognise.
    const QString m = e.message();
    return m.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive)
            || m.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive)
            || m.contains(QLatin1String("update conflicts with concurrent update"),
                          Qt::CaseInsensitive)
            || m.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
}

// Empty text gives an invalid date, so validate reports it as "no date" or as a bad date,
// depending on dateText.
QDate typedDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // A ten-character text with a dash as its fifth character is tried as ISO first. Anything
    // else, or an ISO-shaped text that does not parse, goes to SmartDate.
    if (t.size() == 10 && t.at(4) == QLatin1Char('-')) {
        const QDate iso = QDate::fromString(t, Qt::ISODate);
        if (iso.isValid())
            return iso;
    }
    try {
        QDateTime dt;
        SmartDate(t, dt);
        return dt.date();
    } catch (const ConvertError &) {
        return QDate();
    }
}

} // namespace

// Length is counted in UTF-16 units. Upper-casing one QChar at a time keeps the length unchanged
// before the cut.
QString ImportSession::FitText(const QString &text, int maxLength, bool upper)
{
    QString t = text;
    if (upper)
        for (QChar &c : t)
            c = c.toUpper(); // one character for one, as the editor's boxes do
    if (t.size() > maxLength) {
        t.truncate(maxLength);
        // A cut that would end between the two halves of a surrogate pair drops the lone high
        // half. For example, with maxLength 3, "AB" followed by a four-unit pair is cut to "AB".
        if (!t.isEmpty() && t.back().isHighSurrogate())
            t.chop(1);
    }
    return t;
}

// GST included in an amount is one eleventh of it, rounded to the currency: 110.00 gives 10.00.
Money ImportSession::CalcGst(Money amount)
{
    return RoundCurrency(amount.dividedBy(11));
}

QStringList paymentMethods()
{
    return { QStringLiteral("CASH"),  QStringLiteral("CHEQUE"),     QStringLiteral("EFPOS"),
             QStringLiteral("EFT"),   QStringLiteral("MASTERCARD"), QStringLiteral("DIRECT DEBIT"),
             QStringLiteral("SQUARE") };
}

// The codes come sorted. An empty result comes back when the query stores no rows.
QStringList accountCodes(TIBODatabase &db)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select accountcode from accounts order by accountcode"));
    q.Open();
    QStringList out;
    const auto rows = q.store();
    for (int r = 0; rows && r < rows->rowCount(); ++r)
        out << rows->textValue(r, 0);
    return out;
}

QString refusedLineText(const ImportLine &l)
{
    return QStringLiteral("line %1: %2").arg(l.lineNo).arg(l.reason);
}

// A Ready line shows "check" when the suggester flagged it. Refused, and any status not listed,
// shows "refused".
QString importStatusName(const ImportLine &l)
{
    switch (l.status) {
    case ImportLine::Status::Ready:
        return l.needsCheck ? QStringLiteral("check") : QStringLiteral("ready");
    case ImportLine::Status::Duplicate:
        return QStringLiteral("duplicate");
    case ImportLine::Status::Refused:
        break;
    }
    return QStringLiteral("refused");
}

// User, and any source not listed, reads "user".
QString importSourceName(const ImportLine &l)
{
    switch (l.accountSource) {
    case ImportLine::Source::File:
        return QStringLiteral("file");
    case ImportLine::Source::Rule:
        return QStringLiteral("rule");
    case ImportLine::Source::Learned:
        return QStringLiteral("learned");
    case ImportLine::Source::Default:
        return QStringLiteral("default");
    case ImportLine::Source::User:
        break;
    }
    return QStringLiteral("user");
}

ImportSession::ImportSession(TIBODatabase &db, const Statement &statement,
                             const ImportDefaults &defaults, std::unique_ptr<LineSuggester> learned)
    : m_db(db),
      m_format(statement.formatName),
      m_defaults(defaults),
      m_suggester(std::make_unique<LineSuggester>())
{
    {
        // Two sets are kept. accountExists uses the case-folded one; the suggester is given the
        // codes exactly as stored.
        TIBOQuery q(&m_db);
        q.setSQL(QStringLiteral("select accountcode from accounts"));
        q.Open();
        const auto rows = q.store();
        for (int r = 0; rows && r < rows->rowCount(); ++r) {
            m_accounts.insert(rows->textValue(r, 0).toCaseFolded());
            m_accountCodes.insert(rows->textValue(r, 0));
        }
    }
    // A suggester built earlier is reused, but it is told the current accounts. Without one, it is
    // built from every entry in the books.
    if (learned) {
        m_suggester = std::move(learned);
        m_suggester->setAccounts(m_accountCodes); // accounts may have changed since
    } else
        learnBooks();
    // Rules that the suggester cannot use come back as notes and are kept in m_ruleNotes.
    m_ruleNotes = m_suggester->setRules(loadImportRules(m_db));
    // The default account is fitted and upper-cased the same way a typed account code is.
    m_suggester->setDefaultAccount(FitText(m_defaults.accountCode.trimmed(), LenAccount, true));
    m_suggester->setThreshold(m_defaults.threshold);

    m_lines.reserve(statement.lines.size());
    // from and to span only the valid dates, so a line with no date never widens the range that is
    // loaded.
    QDate from, to;
    for (const StatementLine &s : statement.lines) {
        ImportLine l;
        buildLine(l, s);
        if (l.entry.date.isValid()) {
            if (!from.isValid() || l.entry.date < from)
                from = l.entry.date;
            if (!to.isValid() || l.entry.date > to)
                to = l.entry.date;
        }
        m_lines.push_back(std::move(l));
    }
    // Suggestions come before reevaluate because validate needs the account code and GST that they
    // fill in.
    suggestLines();
    // With no valid date at all, nothing is loaded here. ensureDates, inside reevaluate, loads
    // nothing either.
    if (from.isValid())
        loadJournalDates(from, to);
    reevaluate();
}

ImportSession::~ImportSession() = default;

void ImportSession::learnBooks()
{
    m_suggester->build(learnedEntries(m_db), m_accountCodes);
}

// Every entry in the books is turned into a LearnedEntry. The select's column order matches the
// indexes read below.
std::vector<LearnedEntry> ImportSession::learnedEntries(TIBODatabase &db)
{
    // The books are the suggester's teacher: every entry, one plain scan.
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select pid, jrnldate, jrnltype, payee, description, reference, "
                            "accountcode, amount, includesgst from purselog"));
    q.Open();
    const auto rows = q.store();
    const int n = rows ? rows->rowCount() : 0;
    std::vector<LearnedEntry> entries(static_cast<size_t>(n));
    // The vector is sized before this call. Each index the lambda is given fills only its own
    // element, and nothing is appended.
    inParallel(size_t(n), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const int r = int(i);
            LearnedEntry &e = entries[i];
            e.pid = rows->int64Value(r, 0);
            e.date = rows->dateValue(r, 1);
            // Only PAYMENTS counts as money coming in. Any other journal type counts as money
            // going out.
            e.moneyIn = rows->textValue(r, 2) == kPayments;
            e.payee = rows->textValue(r, 3);
            e.description = rows->textValue(r, 4);
            e.reference = rows->textValue(r, 5);
            e.accountCode = rows->textValue(r, 6);
            e.amount = rows->moneyValue(r, 7);
            e.includesGst = rows->int64Value(r, 8) == 1;
        }
    });
    return entries;
}

// The suggester built here can be handed to the constructor as `learned`, so it need not be built
// again from the books.
std::unique_ptr<LineSuggester> suggesterFor(const std::vector<LearnedEntry> &entries,
                                            const QStringList &accounts)
{
    auto s = std::make_unique<LineSuggester>();
    s->build(entries, QSet<QString>(accounts.begin(), accounts.end()));
    return s;
}

// Statement fields are copied first. Entry fields are then filled either exactly, for whole
// entries, or fitted to the editor's limits, for bank lines.
void ImportSession::buildLine(ImportLine &l, const StatementLine &s)
{
    ImportEntry &e = l.entry;
    l.lineNo = s.lineNo;
    l.readProblem = s.problem;
    l.wholeEntry = s.wholeEntry;
    l.sourcePid = s.pid;
    l.dateText = s.dateText;
    l.amountText = s.amountText;
    l.trnType = s.trnType;
    l.fitId = s.fitId;
    l.accountId = s.accountId;
    l.balance = s.balance;
    e.date = s.date;
    if (s.wholeEntry) {
        // Entries from the books go back exactly as they were, but for
        // control and format characters, which no entry holds.
        e.jrnlType = cleanStatementText(s.jrnlType, false);
        e.payMethod = cleanStatementText(s.method, false);
        e.reference = cleanStatementText(s.reference, false);
        e.payee = cleanStatementText(s.payee, false);
        e.description = cleanStatementText(s.memo, false);
        e.accountCode = cleanStatementText(s.accountCode, false);
        l.payeeRead = e.payee;
        // A missing amount leaves the amount as zero with amountOk false, and validate then
        // refuses the line as "no amount" or a bad amount.
        l.amountOk = s.amount.has_value();
        e.amount = s.amount.value_or(Money());
        e.gst = s.gst.value_or(Money());
        e.includesGst = s.includesGst;
        e.overrideGst = s.overrideGst;
        // Whole entries take no suggestion. suggestLines skips them, so these sources and a
        // confidence of 1 stay in place.
        l.accountSource = l.methodSource = l.gstSource = ImportLine::Source::File;
        l.confidence = 1;
        l.needsCheck = false;
        return;
    }
    const QString payee = cleanText(s.payee);
    const QString memo = cleanText(s.memo);
    // payeeRead falls back to the memo, while description falls back to the payee. Each field
    // therefore holds whichever text the bank supplied.
    l.payeeRead = payee.isEmpty() ? memo : payee;
    // The editor needs both; a bank line often has only one of them. With
    // no memo the bank's full text describes the line, whatever payee is
    // suggested.
    e.payee = FitText(l.payeeRead, LenPayee, true);
    e.description = FitText(memo.isEmpty() ? payee : memo, LenDescription, true);
    e.reference = FitText(cleanText(s.reference), LenReference, true);
    // An empty method from the file takes the default method. setDefaults later replaces only the
    // methods marked Default.
    if (!s.method.isEmpty()) {
        e.payMethod = FitText(s.method, LenChoice, false);
        l.methodSource = ImportLine::Source::File;
    } else {
        e.payMethod = FitText(m_defaults.payMethod, LenChoice, false);
        l.methodSource = ImportLine::Source::Default;
    }
    l.amountOk = s.amount.has_value();
    // A zero amount is treated as a purchase here, and validate then refuses it as zero.
    const Money signedAmount = s.amount.value_or(Money());
    // Money coming in is a payment received; money going out a purchase.
    e.jrnlType = signedAmount > Money() ? kPayments : kPurchases;
    // The entry holds the size of the amount. Its sign survives only in jrnlType and in
    // bank.amount.
    e.amount = signedAmount < Money() ? -signedAmount : signedAmount;
    // Account and GST stay at Default until applySuggestion sets them.
    l.accountSource = ImportLine::Source::Default;
    l.gstSource = ImportLine::Source::Default;
    // bank keeps the cleaned text without fitting it. The suggester and sameBankText both work
    // from this text.
    l.bank.date = s.date;
    l.bank.amount = signedAmount;
    l.bank.payee = payee;
    l.bank.memo = memo;
    l.bank.reference = cleanText(s.reference);
    l.bank.transactionType = s.trnType;
}

// An empty list means every line.
void ImportSession::suggestLines(std::vector<int> rows)
{
    if (rows.empty())
        for (int i = 0; i < size(); ++i)
            rows.push_back(i);
    std::vector<int> asked;
    std::vector<BankLine> bank;
    // Whole entries are skipped, so `asked` maps each suggestion back to its row.
    for (int r : rows) {
        const ImportLine &l = m_lines[size_t(r)];
        if (l.wholeEntry)
            continue;
        asked.push_back(r);
        bank.push_back(l.bank);
        // The suggester is asked about the supplier the user chose, rather than the name the bank
        // gave.
        if (l.payeeByUser) // the supplier the user named
            bank.back().payee = l.entry.payee;
    }
    if (bank.empty())
        return;
    const std::vector<Suggestion> got = m_suggester->suggestAll(bank);
    // Suggestions are paired with rows by position. Any extra on either side is ignored.
    for (size_t i = 0; i < asked.size() && i < got.size(); ++i)
        applySuggestion(m_lines[size_t(asked[i])], got[i]);
}

void ImportSession::applySuggestion(ImportLine &l, const Suggestion &s)
{
    // File and Default suggestions both mark the fields as Default.
    ImportLine::Source source = ImportLine::Source::Default;
    switch (s.source) {
    case Suggestion::Source::Rule:
        source = ImportLine::Source::Rule;
        break;
    case Suggestion::Source::Learned:
        source = ImportLine::Source::Learned;
        break;
    case Suggestion::Source::File:
    case Suggestion::Source::Default:
        break;
    }
    ImportEntry &e = l.entry;
    // A payee the user typed is kept. An empty suggested payee leaves the current one in place.
    if (!l.payeeByUser) {
        const QString p = FitText(cleanText(s.payee), LenPayee, true);
        if (!p.isEmpty())
            e.payee = p;
    }
    // Fields the user set are never overwritten by a suggestion.
    if (l.accountSource != ImportLine::Source::User) {
        e.accountCode = FitText(s.accountCode, LenAccount, true);
        l.accountSource = source;
    }
    if (l.gstSource != ImportLine::Source::User) {
        e.includesGst = s.includesGst ? 1 : 0;
        l.gstSource = source;
    }
    // What the user set is checked; the rest stands on the suggestion.
    const bool userSetAll =
            l.accountSource == ImportLine::Source::User && l.gstSource == ImportLine::Source::User;
    // A line whose account and GST were both set by the user counts as fully checked, whatever the
    // suggester says.
    l.confidence = userSetAll ? 1.0 : s.confidence;
    l.needsCheck = userSetAll ? false : s.needsCheck;
    // GST is worked out again after includesGst may have changed.
    applyGst(l);
}

void ImportSession::applyGst(ImportLine &l)
{
    ImportEntry &e = l.entry;
    // With the override off, GST follows includesGst and the amount. For example, an amount of
    // 55.00 that includes GST gives 5.00.
    if (e.overrideGst == 1)
        return; // typed by the user: kept, as the editor keeps it
    e.gst = e.includesGst == 1 ? CalcGst(e.amount) : Money();
}

// The pid is left at its default.
LearnedEntry ImportSession::learnedOf(const ImportLine &l, bool withBankText)
{
    LearnedEntry e;
    e.date = l.entry.date;
    e.moneyIn = l.entry.jrnlType == kPayments;
    e.payee = l.entry.payee;
    // A correction teaches the bank's own words too, so the lines that
    // carry them follow it.
    e.description = withBankText && !l.wholeEntry
            ? QStringList({ l.bank.payee, l.bank.memo }).join(QLatin1Char(' ')).trimmed()
            : l.entry.description;
    // Apart from the description, every field is the entry as it now stands.
    e.reference = l.entry.reference;
    e.accountCode = l.entry.accountCode;
    e.amount = l.entry.amount;
    e.includesGst = l.entry.includesGst == 1;
    return e;
}

// A line with no date, or without a known account code, teaches nothing. Whole entries teach
// nothing either.
void ImportSession::learnCorrection(const ImportLine &l)
{
    if (l.wholeEntry || !l.entry.date.isValid() || l.entry.accountCode.isEmpty()
        || !accountExists(l.entry.accountCode))
        return;
    // Every line is suggested again, so the lines that share this bank text follow the correction.
    // Fields the user set stay as they are.
    m_suggester->learn(learnedOf(l, true), true);
    suggestLines();
}

// The returned notes are the rules the suggester could not use. Lines are suggested again and
// re-validated under the new rules.
QStringList ImportSession::setRules(const std::vector<SuggestRule> &rules)
{
    const QStringList left = m_suggester->setRules(rules);
    suggestLines();
    reevaluate();
    return left;
}

// A row out of range gives a default-constructed rule.
SuggestRule ImportSession::ruleFromLine(int row) const
{
    if (row < 0 || row >= size())
        return SuggestRule();
    const ImportLine &l = m_lines[size_t(row)];
    return m_suggester->ruleFromCorrection(l.bank, l.entry.accountCode, l.entry.includesGst == 1,
                                           l.entry.payee);
}

// Journal entries dated from `from` to `to`, inclusive, are grouped under dupKey, keeping their
// payee and description.
ImportSession::JournalTexts ImportSession::journalKeys(QDate from, QDate to, Transaction *tr)
{
    TIBOQuery q(&m_db);
    // With a null transaction the query runs outside any transaction. write passes its own
    // transaction, so it sees what is locked and current.
    q.setTransaction(tr);
    q.setSQL(QStringLiteral("select jrnldate, jrnltype, amount, payee, description from purselog "
                            "where jrnldate >= :DFROM and jrnldate <= :DTO"));
    q.ParamByName(QStringLiteral("DFROM")).setAsDate(from);
    q.ParamByName(QStringLiteral("DTO")).setAsDate(to);
    q.Open();
    // The transaction is detached after Open, before the rows are read.
    q.setTransaction(nullptr);
    JournalTexts keys;
    const auto rows = q.store();
    for (int r = 0; rows && r < rows->rowCount(); ++r) {
        ImportEntry e;
        e.date = rows->dateValue(r, 0);
        e.jrnlType = rows->textValue(r, 1);
        e.amount = rows->moneyValue(r, 2);
        keys[dupKey(e)].push_back({ rows->textValue(r, 3), rows->textValue(r, 4) });
    }
    return keys;
}

// Keys are appended, so loading a day twice would count its entries twice. ensureDates skips days
// already covered, and write clears everything before it reloads.
void ImportSession::loadJournalKeys(QDate from, QDate to)
{
    JournalTexts keys = journalKeys(from, to, nullptr);
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        std::vector<JournalText> &known = m_journalKeys[it.key()];
        known.insert(known.end(), it.value().begin(), it.value().end());
    }
}

// The score is 2 when the journal entry's texts match what an import makes of this line, 1 when
// only the payee matches, and 0 otherwise.
int ImportSession::sameBankText(const ImportLine &l, const JournalText &j) const
{
    // Whole entries are compared on payee alone, so they score only 2 or 0.
    if (l.wholeEntry)
        return j.payee == l.entry.payee ? 2 : 0;
    // Every version of the import has written the bank's text this way into
    // the description: the memo, or the payee when there is no memo.
    const QString &payee = l.bank.payee;
    const QString &memo = l.bank.memo;
    const QString bankPayee = FitText(payee.isEmpty() ? memo : payee, LenPayee, true);
    // The description must match the fitted memo, or the fitted payee when there is no memo, just
    // as buildLine writes it.
    if (j.description == FitText(memo.isEmpty() ? payee : memo, LenDescription, true)) {
        // With no memo, or no payee, that is all the bank said; else the
        // payee tells the lines apart: the bank's own (earlier imports), or
        // the one this import makes of it.
        if (payee.isEmpty() || memo.isEmpty() || j.payee == bankPayee || j.payee == l.entry.payee
            || j.payee == FitText(m_suggester->cleanPayee(payee), LenPayee, true))
            return 2;
    }
    return j.payee == bankPayee ? 1 : 0;
}

bool ImportSession::takeMatch(const ImportLine &l, JournalTexts &texts, int least) const
{
    // Only entries with the same day, journal type and amount are considered.
    auto it = texts.find(dupKey(l.entry));
    if (it == texts.end())
        return false;
    std::vector<JournalText> &v = *it;
    for (auto j = v.begin(); j != v.end(); ++j)
        if (sameBankText(l, *j) >= least) {
            // The matched journal entry is removed, so one entry in the journal accounts for at
            // most one line.
            v.erase(j);
            return true;
        }
    return false;
}

std::vector<bool> ImportSession::matchLines(const std::vector<int> &rows, JournalTexts &texts) const
{
    std::vector<bool> found(rows.size(), false);
    // Strong matches are taken first. Suppose two lines share a key and the journal has one entry
    // that matches B's text fully and A's only by payee. B gets it in the first pass and A stays
    // new, whatever their order.
    for (int least : { 2, 1 })
        for (size_t i = 0; i < rows.size(); ++i)
            if (!found[i])
                found[i] = takeMatch(m_lines[size_t(rows[i])], texts, least);
    return found;
}

// The range is recorded so that ensureDates and write know what is already loaded.
void ImportSession::loadJournalDates(QDate from, QDate to)
{
    loadJournalKeys(from, to);
    m_loadedFrom = from;
    m_loadedTo = to;
}

void ImportSession::ensureDates()
{
    for (const ImportLine &l : m_lines) {
        const QDate d = l.entry.date;
        if (!d.isValid())
            continue;
        // Dates inside the statement's range are already loaded.
        if (m_loadedFrom.isValid() && d >= m_loadedFrom && d <= m_loadedTo)
            continue;
        // A date typed outside the statement's range: that day alone.
        if (m_loadedDays.contains(d.toJulianDay()))
            continue;
        // Each outside day is loaded once. write clears the set before it reloads.
        m_loadedDays.insert(d.toJulianDay());
        loadJournalKeys(d, d);
    }
}

// The key is the day number, journal type and raw amount, joined by the 0x1f separator character.
// Payee and description are not part of the key; they decide among the entries that share it.
QString ImportSession::dupKey(const ImportEntry &e)
{
    return QString::number(e.date.toJulianDay()) + QChar(0x1f) + e.jrnlType + QChar(0x1f)
            + QString::number(e.amount.raw());
}

// Comparison ignores case, so a typed code matches whatever case it is stored in.
bool ImportSession::accountExists(const QString &code) const
{
    return m_accounts.contains(code.toCaseFolded());
}

// The first problem found is returned, and empty means the line can be written. A problem from
// reading the file comes first, then the date, then the amount.
QString ImportSession::validate(const ImportLine &l) const
{
    const ImportEntry &e = l.entry;
    if (!l.readProblem.isEmpty())
        return l.readProblem;
    if (!e.date.isValid())
        return l.dateText.isEmpty() ? QStringLiteral("no date")
                                    : QStringLiteral("bad date \"%1\"").arg(l.dateText);
    if (!l.amountOk)
        return l.amountText.isEmpty() ? QStringLiteral("no amount")
                                      : QStringLiteral("bad amount \"%1\"").arg(l.amountText);
    // A whole entry is checked only against what the journal can hold. Its journal type and
    // account may be anything, as long as the account, when given, exists.
    if (l.wholeEntry) {
        const struct
        {
            const char *column;
            const QString &text;
            int size;
        } texts[] = { { "JRNLTYPE", e.jrnlType, LenChoice },
                      { "PAYMETHOD", e.payMethod, LenChoice },
                      { "REFERENCE", e.reference, LenReference },
                      { "PAYEE", e.payee, LenPayee },
                      { "DESCRIPTION", e.description, LenDescription },
                      { "ACCOUNTCODE", e.accountCode, LenAccount } };
        // Length is counted in code points, so a surrogate pair counts as one character. FitText,
        // which counts UTF-16 units, never applies to these entries.
        for (const auto &t : texts)
            if (t.text.toUcs4().size() > t.size)
                return QStringLiteral("%1 is longer than the %2 characters the journal holds")
                        .arg(QLatin1String(t.column))
                        .arg(t.size);
        if (!e.accountCode.isEmpty() && !accountExists(e.accountCode))
            return QStringLiteral("unknown account code \"%1\"").arg(e.accountCode);
        return QString();
    }
    // The checks from here on apply only to bank lines, whose amount buildLine has already made
    // non-negative.
    if (e.amount.isZero())
        return QStringLiteral("the amount is zero");
    if (e.amount < Money())
        return QStringLiteral("the amount must be greater than 0");
    if (e.payee.isEmpty())
        return QStringLiteral("no payee");
    if (e.description.isEmpty())
        return QStringLiteral("no description");
    if (e.jrnlType != kPurchases && e.jrnlType != kPayments)
        return QStringLiteral("unknown journal type \"%1\" (PURCHASES or PAYMENTS)")
                .arg(e.jrnlType);
    // This is reached when neither a rule, the books nor the default account supplied a code.
    if (e.accountCode.isEmpty())
        return QStringLiteral(
                "no account code: no earlier entry for this payee and no default account");
    if (!accountExists(e.accountCode))
        return QStringLiteral("unknown account code \"%1\"").arg(e.accountCode);
    // An override of zero or below is refused.
    if (e.overrideGst == 1 && e.gst <= Money())
        return QStringLiteral("the GST is over-ridden but no GST is entered");
    return QString();
}

void ImportSession::reevaluate()
{
    // Days typed outside the loaded range are loaded before matching, so duplicates of them are
    // found.
    ensureDates();
    std::vector<int> valid;
    std::vector<ImportLine::Status> was;
    for (int i = 0; i < size(); ++i) {
        ImportLine &l = m_lines[size_t(i)];
        // Statuses from before are kept, so the ticks change only for lines whose status changes.
        was.push_back(l.status); // Refused before the first evaluation
        QString why = validate(l);
        if (!why.isEmpty()) {
            l.status = ImportLine::Status::Refused;
            l.reason = why;
            // A refused line is always unticked, and setTicked will not tick it again.
            l.ticked = false;
            continue;
        }
        valid.push_back(i);
    }
    // A copy is used because matching removes the journal entries it pairs off, and each
    // evaluation starts from the full set.
    JournalTexts left = m_journalKeys;
    const std::vector<bool> found = matchLines(valid, left);
    for (size_t k = 0; k < valid.size(); ++k) {
        ImportLine &l = m_lines[size_t(valid[k])];
        if (found[k]) {
            l.status = ImportLine::Status::Duplicate;
            l.reason = QStringLiteral("already in the journal");
        } else {
            l.status = ImportLine::Status::Ready;
            l.reason.clear();
        }
        // When the status is unchanged, the user's tick stays. When it changes, Ready lines become
        // ticked and Duplicate lines unticked.
        if (l.status != was[size_t(valid[k])])
            l.ticked = l.status == ImportLine::Status::Ready;
    }
}

// A row out of range is ignored. Every change ends in reevaluate.
void ImportSession::setField(int row, Field field, const QString &text)
{
    if (row < 0 || row >= size())
        return;
    ImportLine &l = m_lines[size_t(row)];
    ImportEntry &e = l.entry;
    bool learned = false; // a correction the rest of the file learns
    switch (field) {
    // The journal type is upper-cased. The method, below, keeps the case it was typed in.
    case Field::Type:
        e.jrnlType = FitText(cleanText(text), LenChoice, true);
        break;
    case Field::Date:
        l.dateText = text.trimmed();
        // The raw text is kept for the message. An unreadable date refuses the line as a bad date.
        e.date = typedDate(text);
        break;
    case Field::Method:
        e.payMethod = FitText(cleanText(text), LenChoice, false);
        l.methodSource = ImportLine::Source::User;
        break;
    case Field::Reference:
        e.reference = FitText(cleanText(text), LenReference, true);
        break;
    // A payee typed on an empty description also fills the description.
    case Field::Payee:
        e.payee = FitText(cleanText(text), LenPayee, true);
        if (e.description.isEmpty() && !l.wholeEntry)
            e.description = FitText(e.payee, LenDescription, true);
        // Naming a supplier on a bank line asks the suggester what the books know of that name.
        // The answer fills only the fields the user has not set.
        if (!l.wholeEntry) {
            l.payeeByUser = true;
            // The supplier named: what the books know of that name decides
            // the fields the user has not set, then the rest of the file learns it.
            BankLine named = l.bank;
            named.payee = e.payee;
            applySuggestion(l, m_suggester->suggest(named));
            learned = true;
        }
        break;
    case Field::Description:
        e.description = FitText(cleanText(text), LenDescription, true);
        break;
    case Field::Account:
        e.accountCode = FitText(cleanText(text), LenAccount, true);
        l.accountSource = ImportLine::Source::User;
        learned = true;
        break;
    case Field::Amount: {
        l.amountText = text.trimmed();
        // Text that does not parse leaves an amount of zero and amountOk false, so validate
        // reports it as a bad amount.
        const auto v = Money::parse(l.amountText).value;
        l.amountOk = v.has_value();
        e.amount = v.value_or(Money());
        if (e.overrideGst == 0) // the editor recomputes on leaving the amount box
            e.gst = e.includesGst == 1 ? CalcGst(e.amount) : Money();
        break;
    }
    // After trimming and lower-casing, only "1", "true" and "yes" mean yes. Any other text means
    // no.
    case Field::IncludesGst: {
        const QString t = text.trimmed().toLower();
        e.includesGst =
                (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
                ? 1
                : 0;
        l.gstSource = ImportLine::Source::User;
        learned = true;
        if (e.overrideGst == 0)
            e.gst = e.includesGst == 1 ? CalcGst(e.amount) : Money();
        break;
    }
    case Field::Gst: {
        const QString t = text.trimmed();
        l.gstSource = ImportLine::Source::User;
        // Clearing the GST box turns the override off and works the GST out again.
        if (t.isEmpty()) {
            e.overrideGst = 0; // back to the calculated GST
            e.gst = e.includesGst == 1 ? CalcGst(e.amount) : Money();
        } else if (const auto v = Money::parse(t).value) {
            e.overrideGst = 1;
            e.gst = *v;
        } else {
            // The early return skips clearing readProblem below, so the line stays refused for
            // this reason until another edit clears it.
            l.readProblem = QStringLiteral("bad GST \"%1\"").arg(t);
            reevaluate();
            return;
        }
        break;
    }
    }
    // This also clears a bad-GST problem left by an earlier edit.
    l.readProblem.clear(); // mended by hand: the line now stands on its fields
    if (learned) {
        // Only a user-set account or GST marks the line as checked. A payee alone keeps the
        // suggester's confidence and check flag.
        if (l.accountSource == ImportLine::Source::User
            || l.gstSource == ImportLine::Source::User) {
            l.needsCheck = false; // the user looked at it
            l.confidence = 1;
        }
        learnCorrection(l);
    }
    reevaluate();
}

// Returns false for a row out of range, or when asked to tick a refused line. Unticking is always
// allowed.
bool ImportSession::setTicked(int row, bool ticked)
{
    if (row < 0 || row >= size())
        return false;
    ImportLine &l = m_lines[size_t(row)];
    if (ticked && l.status == ImportLine::Status::Refused)
        return false;
    l.ticked = ticked;
    return true;
}

void ImportSession::setDefaults(const ImportDefaults &d)
{
    m_defaults = d;
    m_suggester->setDefaultAccount(FitText(d.accountCode.trimmed(), LenAccount, true));
    m_suggester->setThreshold(d.threshold);
    // Only bank-line methods that came from the default follow the new default. Methods from the
    // file or typed by the user stay.
    for (ImportLine &l : m_lines) {
        if (l.wholeEntry)
            continue;
        if (l.methodSource == ImportLine::Source::Default)
            l.entry.payMethod = FitText(d.payMethod, LenChoice, false);
    }
    // The new default account and threshold reach the lines through fresh suggestions.
    suggestLines();
    reevaluate();
}

int ImportSession::count(ImportLine::Status s) const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [s](const ImportLine &l) { return l.status == s; }));
}

int ImportSession::tickedCount() const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [](const ImportLine &l) { return l.ticked; }));
}

// Only ticked lines are counted. A whole entry of any other journal type adds to neither total.
ImportSession::Totals ImportSession::tickedTotals() const
{
    Totals t;
    for (const ImportLine &l : m_lines) {
        if (!l.ticked)
            continue;
        if (l.entry.jrnlType == kPurchases) {
            ++t.purchases;
            t.purchasesAmount += l.entry.amount;
        } else if (l.entry.jrnlType == kPayments) {
            ++t.payments;
            t.paymentsAmount += l.entry.amount;
        }
    }
    return t;
}

// Returns the number of entries written. It returns 0 when nothing is ticked, or when progress
// returns false, in which case nothing is committed.
int ImportSession::write(const std::function<bool(int, int)> &progress, const QString &source)
{
    m_lastWriteSkipped = 0;
    std::vector<int> rows;
    // Ticked duplicates are included: a line the user ticked as a duplicate is written anyway.
    for (int i = 0; i < size(); ++i)
        if (m_lines[size_t(i)].ticked && m_lines[size_t(i)].status != ImportLine::Status::Refused)
            rows.push_back(i);
    // Entries of our own export go back in the order they were made; bank
    // lines in the statement's order.
    const bool whole = std::all_of(rows.begin(), rows.end(),
                                   [this](int r) { return m_lines[size_t(r)].wholeEntry; });
    // This runs only when every row is a whole entry. A stable sort keeps statement order among
    // equal pids.
    if (whole)
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
            return m_lines[size_t(a)].sourcePid < m_lines[size_t(b)].sourcePid;
        });
    const int total = int(rows.size());
    if (total == 0)
        return 0;
    QDate from, to;
    for (int r : rows) {
        const QDate d = m_lines[size_t(r)].entry.date;
        if (!from.isValid() || d < from)
            from = d;
        if (!to.isValid() || d > to)
            to = d;
    }
    int written = 0;
    // Each pass of the loop opens a new transaction. A lock conflict ends the pass, and the loop
    // tries again.
    for (;;) {
        Transaction tr(m_db);
        // One import at a time: the settings row is the books' own, and its
        // lock is held until this transaction ends. Another import waits
        // here (each try waits a few seconds) until the first has finished.
        try {
            TIBOQuery lock(&m_db);
            lock.setTransaction(&tr);
            lock.setSQL(QStringLiteral("select pid from settings where pid = 1 with lock"));
            lock.Open();
            lock.setTransaction(nullptr);
        } catch (const DatabaseError &e) {
            // Any database error other than a lock conflict goes to the caller.
            if (!isLockConflict(e))
                throw;
            if (pendingTerminationSignal())
                throw DatabaseError(terminationMessage());
            // Calling progress with zero done lets the caller give up while another import holds
            // the lock.
            if (progress && !progress(0, total))
                return 0;
            continue; // the transaction rolls back; try again
        }
        // What another import wrote since this session read the journal:
        // lines it took for new that now stand there are left out.
        JournalTexts arrived = journalKeys(from, to, &tr);
        // Journal entries this session already knew are taken away one for one. What is left
        // arrived after the journal was last read.
        for (auto it = arrived.begin(); it != arrived.end(); ++it) {
            auto known = m_journalKeys.constFind(it.key());
            if (known == m_journalKeys.cend())
                continue;
            for (const JournalText &k : *known) {
                auto found = std::find(it->begin(), it->end(), k);
                if (found != it->end())
                    it->erase(found);
            }
        }
        // Only Ready lines are checked against new arrivals. A ticked duplicate was already judged
        // against the older journal.
        std::vector<int> ready;
        for (int r : rows)
            if (m_lines[size_t(r)].status == ImportLine::Status::Ready)
                ready.push_back(r);
        const std::vector<bool> arrivedLines = matchLines(ready, arrived);
        QSet<int> taken;
        for (size_t k = 0; k < ready.size(); ++k)
            if (arrivedLines[k])
                taken.insert(ready[k]);
        std::vector<int> skipped;
        const auto title = [&source](int n) {
            const QString lines =
                    n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
            return source.isEmpty() ? QStringLiteral("import of %1").arg(lines)
                                    : QStringLiteral("import of %1 from %2").arg(lines, source);
        };
        // The undo step is titled first with the number ticked, then renamed if some are skipped.
        // For example, 5 rows with 2 taken gives "import of 3 lines".
        UndoStep step(tr, title(total));
        TIB_DSQL ins(&m_db);
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsert);
        int done = 0;
        // The count is reset on every pass, so a retried pass does not add to the last one.
        written = 0;
        for (int r : rows) {
            const ImportLine &l = m_lines[size_t(r)];
            if (taken.contains(r)) {
                skipped.push_back(r);
            } else {
                bindJournalEntry(ins, l.entry);
                ins.Execute();
                ++written;
            }
            ++done;
            // A cancel in the middle also returns 0. Rows already executed are not committed.
            if (progress && !progress(done, total))
                return 0; // the transaction rolls back as it goes
        }
        ins.setTransaction(nullptr);
        if (written != total)
            step.setTitle(title(written));
        tr.Commit();
        // The skipped count is set only once the commit has happened.
        m_lastWriteSkipped = int(skipped.size());
        // After the loop, the suggester learns every row, skipped rows included.
        break;
    }
    // What went in teaches the suggester, as any saved entry does.
    for (int r : rows)
        m_suggester->learn(learnedOf(m_lines[size_t(r)], false));
    // What went in, and what another import put there, now stands in the
    // journal: read it again, so a second import finds it.
    m_journalKeys.clear();
    // With the days cleared, reevaluate's ensureDates loads the outside days again, fresh from the
    // journal.
    m_loadedDays.clear();
    if (m_loadedFrom.isValid())
        loadJournalKeys(m_loadedFrom, m_loadedTo);
    // Lines just written now match their own entries, so they show as duplicates.
    reevaluate();
    return written;
}

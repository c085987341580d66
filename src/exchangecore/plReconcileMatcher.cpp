/*
 * Reconciles one bank statement against the books' entries. MatchRun holds the state of a single
 * run: it pairs statement lines with unreconciled entries in stages of falling certainty, and each
 * stage takes only what earlier stages left. The stages are the owner's choices, the bank's
 * transaction id, the exact day and amount, the same amount a few days apart, differing amounts,
 * and then entries after the end date. Pairs that differ, and lines and entries left alone, become
 * findings. followBalances then walks both running balances day by day to find where they first
 * part, and chooseCause picks the finding that explains that day.
 */
#include "plReconcileMatcher.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace {

// A copy typed from the receipt is dated a few days at most before the bank's line.
constexpr qint64 TwinDays = 3;

qint64 dayGap(const QDate &a, const QDate &b)
{
    // Days between two dates whichever comes first: 1 March and 3 March give 2 either way.
    return std::llabs(a.toJulianDay() - b.toJulianDay());
}

// Words the banks add to their descriptions that say nothing about who was paid.
const QSet<QString> &fillerWords()
{
    // Built once, on the first call, and shared after that. The words are upper case because
    // payeeWords upper-cases letters before the lookup.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w :
             { "EFTPOS", "VISA", "MASTERCARD", "DEBIT",   "CREDIT",  "CARD",    "PURCHASE",
               "POS",    "TFR",  "TRANSFER",   "FROM",    "INV",     "INVOICE", "PTY",
               "LTD",    "THE",  "AND",        "DIRECT",  "PAYMENT", "BPAY",    "INTERNET",
               "ONLINE", "AUS",  "WITHDRAWAL", "DEPOSIT", "REF",     "VALUE",   "DATE" })
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Any non-letter ends a word, so digits and punctuation vanish: "EFTPOS WOOLWORTHS 1234 SYDNEY"
// gives WOOLWORTHS and SYDNEY. Words shorter than three letters and filler words are dropped, and
// each word is kept once, in the order first seen.
QStringList payeeWords(const QString &payee)
{
    QStringList words;
    QString word;
    auto flush = [&] {
        // Runs at every non-letter and once more after the last character, so a word at the very
        // end is kept too.
        if (word.size() >= 3 && !fillerWords().contains(word))
            words.append(word);
        word.clear();
    };
    for (QChar c : payee) {
        if (c.isLetter())
            word.append(c.toUpper());
        else
            flush();
    }
    flush();
    words.removeDuplicates();
    return words;
}

// Returns the share of the shorter list's words that find a match in the longer list, from 0 to 1;
// an empty list on either side gives 0. Example: {WOOLWORTH, SYDNEY} against {WOOLWORTHS, METRO,
// NSW}: WOOLWORTH matches by prefix and SYDNEY by nothing, giving 1/2 = 0.5. Each small-list word
// counts at most once because of the break, though one large-list word may match several.
double wordLikeness(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    // With lists of equal size, a counts as the smaller one.
    const QStringList &small = a.size() <= b.size() ? a : b;
    const QStringList &large = a.size() <= b.size() ? b : a;
    int shared = 0;
    for (const QString &w : small) {
        for (const QString &o : large) {
            // "WOOLWORTH" and "WOOLWORTHS": cut-off descriptions are common;
            // "FEE" and "FEES" too.
            const QString &shorter = w.size() <= o.size() ? w : o;
            const QString &longer = w.size() <= o.size() ? o : w;
            // A prefix only counts when the shorter word has four letters or more, or is exactly
            // one letter shorter. So "WOOL" and "WOOLWORTHS" match, "FEE" and "FEES" match, but
            // "CAR" and "CARTON" do not.
            if (w == o
                || (longer.startsWith(shorter)
                    && (shorter.size() >= 4 || longer.size() == shorter.size() + 1))) {
                ++shared;
                break;
            }
        }
    }
    return double(shared) / double(small.size());
}

// The digits an amount was typed with: cents when it has no finer part.
QString typedDigits(Money m)
{
    // The sign is dropped here; callers compare signs themselves. A raw value of 123400 gives
    // "1234", and 123456 stays "123456".
    qint64 v = std::llabs(m.raw());
    if (v % 100 == 0)
        v /= 100;
    return QString::number(v);
}

void padToSameLength(QString &a, QString &b)
{
    // Prefixes zeros to the shorter string so two digit strings line up from the right: "45" and
    // "1234" become "0045" and "1234".
    while (a.size() < b.size())
        a.prepend(QLatin1Char('0'));
    while (b.size() < a.size())
        b.prepend(QLatin1Char('0'));
}

// True when the typed digits differ in exactly one place, or when one string has exactly one digit
// more than the other, anywhere in it. Examples: "1234" against "1284", "12345" or "124". Equal
// digits give false, and amounts of opposite sign never count.
bool oneDigitOff(Money a, Money b)
{
    if ((a.raw() < 0) != (b.raw() < 0))
        return false;
    QString x = typedDigits(a);
    QString y = typedDigits(b);
    if (x.size() == y.size()) {
        int differing = 0;
        for (int i = 0; i < x.size(); ++i)
            differing += x[i] != y[i];
        return differing == 1;
    }
    // Lengths two or more apart cannot come from a single slip.
    if (std::abs(x.size() - y.size()) != 1)
        return false;
    const QString &longer = x.size() > y.size() ? x : y;
    const QString &shorter = x.size() > y.size() ? y : x;
    for (int i = 0; i < longer.size(); ++i) {
        // Removes each digit of the longer string in turn: "1234" less its third digit is "124".
        if (QString(longer).remove(i, 1) == shorter)
            return true;
    }
    return false;
}

// Amounts a slip of the keyboard turns into one another: swapped or changed
// digits, one digit too many or too few, the point in the wrong place, the
// cents mistyped, money in typed as money out.
bool typoRelated(Money line, Money entry)
{
    // The tests run in order. First the sign is flipped. Next, one raw value is ten times the
    // other, with __builtin_mul_overflow skipping that test when the multiplication would overflow
    // qint64. Next, the two share a sign and agree after dividing by Money::Scale, so only the
    // part below that differs. Last comes a transposition or one digit off.
    const qint64 a = line.raw();
    const qint64 b = entry.raw();
    if (a == -b)
        return true;
    qint64 tenfold = 0;
    if ((!__builtin_mul_overflow(b, 10, &tenfold) && a == tenfold)
        || (!__builtin_mul_overflow(a, 10, &tenfold) && b == tenfold))
        return true;
    if ((a < 0) == (b < 0) && a / Money::Scale == b / Money::Scale)
        return true;
    return ReconcileMatcher::isTransposition(line, entry) || oneDigitOff(line, entry);
}

// Uses the same whole-cent test on raw() as typedDigits: 2 decimals when raw() % 100 is 0,
// otherwise 4.
QString amountText(Money m)
{
    // Bank amounts are whole cents; a finer one is shown as it is.
    return m.toString(m.raw() % 100 == 0 ? 2 : 4);
}

// One possible pairing of a statement line with an entry. greedy takes candidates with the highest
// score first, so only the relative order of scores matters, not their size.
struct Candidate
{
    double score;
    int line; // index into the statement's lines
    int entry; // index into the entries
};

// Holds references to the caller's options, statement, start and entries, so it must not outlive
// them; match builds it and runs it once. Indices throughout are positions in st.lines and
// entries; lineNo and pid appear only in what is reported. Exact pairs live in lineEntry, lineHow
// and entryLine; a line and entry whose amounts differ live in explainedLine and explainedEntry.
class MatchRun
{
public:
    MatchRun(const ReconcileOptions &options, const ReconcileStatement &statement,
             const ReconcileStart &start, const std::vector<BookEntry> &entries)
        : o(options), st(statement), start(start), entries(entries)
    { }

    // chosen holds (lineNo, pid) pairs that the owner made by hand; they are paired before
    // anything else is tried.
    ReconcileResult run(const std::vector<std::pair<int, qint64>> &chosen);

private:
    void checkInput();
    void scanEntries();
    void pairChosen(const std::vector<std::pair<int, qint64>> &chosen);
    void pairByTransactionId();
    void pairExactDateAmount();
    void pairNearDate(bool afterEnd);
    void pairDifferingAmounts();
    void pair(int line, int entry, ReconcileMatch how);
    // Takes the best candidates one to one: as pairs of kind pairAs, or
    // (none) as a line and an entry that explain each other.
    void greedy(std::vector<Candidate> &candidates, std::optional<ReconcileMatch> pairAs);
    QStringList lineWords(int line);
    QStringList entryWords(int entry);
    double likeness(int line, int entry);
    bool idsConflict(int line, int entry) const;

    bool isOpen(int entry) const;

    void explainPairs();
    void explainLeftovers();
    void followBalances();
    void chooseCause();

    QString date(const QDate &d);
    QString label(const QString &payee, Money amount) const;
    QString message(const ReconcileFinding &f, const ReconcileLine *l, const BookEntry *e);
    void addFinding(ReconcileFinding f, int line, int entry);

    const ReconcileOptions &o;
    const ReconcileStatement &st;
    const ReconcileStart &start;
    const std::vector<BookEntry> &entries;

    // firstDay comes from start; lines dated before it belong to a statement reconciled earlier.
    QDate firstDay;
    // Entries dated before this day take no part. It falls back to firstDay when start gives no
    // opening date.
    QDate openingDate;
    std::vector<int> periodLines; // lines inside the statement's days, by date then lineNo
    std::vector<int> open; // unreconciled entries from the opening date to the end date
    std::vector<int> late; // unreconciled entries a few days after the end date
    // Indexed by position in st.lines, not in periodLines, and sized to all lines by run.
    std::vector<int> lineEntry; // per line: the paired entry, -1
    // Meaningful only where lineEntry holds an entry; elsewhere it keeps the ExactDateAmount that
    // run fills it with.
    std::vector<ReconcileMatch> lineHow;
    std::unordered_map<int, int> entryLine; // entry -> line, for paired entries
    std::unordered_map<int, int> explainedEntry; // entry -> line whose amount differs
    std::vector<int> explainedLine; // per line: entry whose amount differs, -1
    // Keyed by line or entry index, and kept for the whole run, so each payee is split into words
    // only once.
    QHash<int, QStringList> lineWordCache;
    QHash<int, QStringList> entryWordCache;
    QHash<qint64, QString> dateTexts; // formatting a date by pattern is slow

    // Filled in step by step by the stages, then moved out by run, so run can be called once only.
    ReconcileResult r;
    // The change in books minus bank on the first day they differ. chooseCause looks for a finding
    // whose effect equals it.
    Money partingJump; // how far the balances part on the parting day
};

void MatchRun::checkInput()
{
    firstDay = start.firstDay;
    // The opening date is taken as given, without a check that it falls on or before firstDay.
    openingDate = start.openingDate.isValid() ? start.openingDate : firstDay;
    // With either date missing, periodLines stays empty and run skips every stage, so the result
    // carries only this problem.
    if (!st.endDate.isValid() || !firstDay.isValid()) {
        r.problems << QStringLiteral("The statement's end date or its first day is not known.");
        return;
    }
    if (st.endDate < firstDay)
        r.problems << QStringLiteral("The statement's end date %1 is before its first day %2.")
                              .arg(date(st.endDate), date(firstDay));
    // With the end date before the first day, every line fails one of the two date tests below, so
    // again nothing is matched.
    for (int i = 0; i < int(st.lines.size()); ++i) {
        const ReconcileLine &l = st.lines[size_t(i)];
        if (!l.date.isValid())
            r.problems << QStringLiteral("Line %1 has no date.").arg(l.lineNo);
        else if (l.date > st.endDate)
            r.problems << QStringLiteral("Line %1 is dated %2, after the statement's end date %3.")
                                  .arg(l.lineNo)
                                  .arg(date(l.date), date(st.endDate));
        else if (l.date < firstDay)
            r.problems << QStringLiteral("Line %1 is dated %2, before %3, the first day this "
                                         "reconciliation covers: the statement overlaps one "
                                         "reconciled before.")
                                  .arg(l.lineNo)
                                  .arg(date(l.date), date(firstDay));
        else
            periodLines.push_back(i);
    }
    // Sorting by date and then lineNo gives the same order whatever order the file lists its lines
    // in.
    std::sort(periodLines.begin(), periodLines.end(), [this](int a, int b) {
        const ReconcileLine &x = st.lines[size_t(a)];
        const ReconcileLine &y = st.lines[size_t(b)];
        return x.date != y.date ? x.date < y.date : x.lineNo < y.lineNo;
    });
}

// Splits unreconciled, dated entries from openingDate onward into two lists. open holds those up
// to the end date, which are also reported by pid in r.openEntries; late holds those up to
// nearDays after it. With an end of 31 March and nearDays 5, an entry of 3 April is late and one
// of 7 April is ignored.
void MatchRun::scanEntries()
{
    if (!st.endDate.isValid() || !firstDay.isValid())
        return;
    const QDate lateEnd = st.endDate.addDays(o.nearDays);
    for (int i = 0; i < int(entries.size()); ++i) {
        const BookEntry &e = entries[size_t(i)];
        if (e.reconciled || !e.date.isValid() || e.date < openingDate || e.date > lateEnd)
            continue;
        if (e.date <= st.endDate) {
            open.push_back(i);
            r.openEntries.push_back(e.pid);
        } else {
            late.push_back(i);
        }
    }
}

// Records one exact pairing in both directions. Callers make sure the line and the entry are still
// free first.
void MatchRun::pair(int line, int entry, ReconcileMatch how)
{
    lineEntry[size_t(line)] = entry;
    lineHow[size_t(line)] = how;
    entryLine[entry] = line;
}

// By value: a second look-up may grow the cache under a reference.
QStringList MatchRun::lineWords(int line)
{
    // A line's payee words are worked out on the first request and served from the cache for the
    // rest of the run.
    auto it = lineWordCache.find(line);
    if (it == lineWordCache.end())
        it = lineWordCache.insert(line, payeeWords(st.lines[size_t(line)].payee));
    return *it;
}

QStringList MatchRun::entryWords(int entry)
{
    // Works the same as lineWords, keyed by entry index.
    auto it = entryWordCache.find(entry);
    if (it == entryWordCache.end())
        it = entryWordCache.insert(entry, payeeWords(entries[size_t(entry)].payee));
    return *it;
}

double MatchRun::likeness(int line, int entry)
{
    // The score runs from 0 to 2: word likeness plus 1 for a shared reference. A matching cheque
    // number with unrelated payees scores 1, as much as identical payees with no reference.
    double s = wordLikeness(lineWords(line), entryWords(entry));
    const QString &ref = st.lines[size_t(line)].reference;
    if (!ref.isEmpty() && ref == entries[size_t(entry)].reference)
        s += 1; // a cheque number says more than any payee
    return s;
}

// Two different bank ids are two different bank transactions, unless the
// bank renumbered them between downloads (some do): a strong hint, not a rule.
bool MatchRun::idsConflict(int line, int entry) const
{
    const QString &a = st.lines[size_t(line)].fitId;
    const QString &b = entries[size_t(entry)].fitId;
    // An empty id on either side never conflicts.
    return !a.isEmpty() && !b.isEmpty() && a != b;
}

void MatchRun::greedy(std::vector<Candidate> &candidates, std::optional<ReconcileMatch> pairAs)
{
    // Best first; among equals the earlier line with the lower pid, so that
    // the same books pair the same way whatever order they come in.
    std::sort(candidates.begin(), candidates.end(), [this](const Candidate &a, const Candidate &b) {
        if (a.score != b.score)
            return a.score > b.score;
        const ReconcileLine &x = st.lines[size_t(a.line)];
        const ReconcileLine &y = st.lines[size_t(b.line)];
        if (x.date != y.date)
            return x.date < y.date;
        if (x.lineNo != y.lineNo)
            return x.lineNo < y.lineNo;
        return entries[size_t(a.entry)].pid < entries[size_t(b.entry)].pid;
    });
    for (const Candidate &c : candidates) {
        // A candidate is skipped when its line or entry is already claimed in either the pair maps
        // or the explained maps. This keeps everything one to one, also across stages, since the
        // maps carry over between them.
        if (lineEntry[size_t(c.line)] >= 0 || explainedLine[size_t(c.line)] >= 0
            || entryLine.count(c.entry) || explainedEntry.count(c.entry))
            continue;
        if (pairAs) {
            pair(c.line, c.entry, *pairAs);
        } else {
            explainedLine[size_t(c.line)] = c.entry;
            explainedEntry[c.entry] = c.line;
        }
    }
}

void MatchRun::pairChosen(const std::vector<std::pair<int, qint64>> &chosen)
{
    if (chosen.empty())
        return;
    // Only lines inside the statement's days can be found here, so a chosen line outside them is
    // ignored.
    QHash<int, int> byLineNo;
    for (int i : periodLines)
        byLineNo.insert(st.lines[size_t(i)].lineNo, i);
    QHash<qint64, int> wanted;
    for (const auto &c : chosen)
        wanted.insert(c.second, -1);
    for (int i = 0; i < int(entries.size()); ++i) {
        const BookEntry &e = entries[size_t(i)];
        auto it = wanted.find(e.pid);
        // An entry that is reconciled keeps -1 and is skipped below. An unreconciled entry is
        // found whatever its date, even when it falls outside open.
        if (it != wanted.end() && !e.reconciled)
            *it = i;
    }
    for (const auto &c : chosen) {
        const int line = byLineNo.value(c.first, -1);
        const int entry = wanted.value(c.second, -1);
        // A line or entry that appears in two chosen pairs keeps its first pairing.
        if (line < 0 || entry < 0 || lineEntry[size_t(line)] >= 0 || entryLine.count(entry))
            continue;
        pair(line, entry, ReconcileMatch::Chosen);
    }
}

void MatchRun::pairByTransactionId()
{
    // Several lines may share an id; each of them competes for the entries that carry it.
    QHash<QString, std::vector<int>> linesById;
    for (int i : periodLines) {
        const ReconcileLine &l = st.lines[size_t(i)];
        if (!l.fitId.isEmpty() && lineEntry[size_t(i)] < 0)
            linesById[l.fitId].push_back(i);
    }
    if (linesById.isEmpty())
        return;
    // The id is certain wherever the entry is dated: every open entry counts,
    // even one moved months away.
    std::vector<Candidate> candidates;
    for (int i = 0; i < int(entries.size()); ++i) {
        const BookEntry &e = entries[size_t(i)];
        // Entries after the end date are considered here, but none dated before openingDate.
        if (e.reconciled || e.fitId.isEmpty() || !e.date.isValid() || e.date < openingDate
            || entryLine.count(i))
            continue;
        auto it = linesById.constFind(e.fitId);
        if (it == linesById.constEnd())
            continue;
        for (int line : *it)
            candidates.push_back({ -double(dayGap(st.lines[size_t(line)].date, e.date)), line, i });
    }
    greedy(candidates, ReconcileMatch::TransactionId);
}

void MatchRun::pairExactDateAmount()
{
    using Key = std::pair<qint64, qint64>; // julian day, amount
    // Keyed by (julian day, raw signed amount). std::map keeps the groups in date order, so greedy
    // runs day by day.
    std::map<Key, std::vector<int>> linesByKey;
    for (int i : periodLines) {
        if (lineEntry[size_t(i)] < 0) {
            const ReconcileLine &l = st.lines[size_t(i)];
            linesByKey[{ l.date.toJulianDay(), l.signedAmount.raw() }].push_back(i);
        }
    }
    std::map<Key, std::vector<int>> entriesByKey;
    for (int i : open) {
        if (!entryLine.count(i)) {
            const BookEntry &e = entries[size_t(i)];
            const Key k{ e.date.toJulianDay(), e.signedAmount.raw() };
            // An entry is kept only when some line shares its key, so entriesByKey holds only
            // groups that can pair.
            if (linesByKey.count(k))
                entriesByKey[k].push_back(i);
        }
    }
    for (auto &[key, lines] : linesByKey) {
        auto it = entriesByKey.find(key);
        if (it == entriesByKey.end())
            continue;
        std::vector<int> &group = it->second;
        std::sort(group.begin(), group.end(),
                  [this](int a, int b) { return entries[size_t(a)].pid < entries[size_t(b)].pid; });
        // One line and one entry with the same key need no scoring.
        if (lines.size() == 1 && group.size() == 1) {
            pair(lines.front(), group.front(), ReconcileMatch::ExactDateAmount);
            continue;
        }
        // Same day, same amount, several of each (two wages, three card
        // fees): the payee and the cheque number decide who goes with whom.
        std::vector<Candidate> candidates;
        for (int line : lines)
            for (int entry : group)
                candidates.push_back({ likeness(line, entry) - (idsConflict(line, entry) ? 0.5 : 0),
                                       line, entry });
        greedy(candidates, ReconcileMatch::ExactDateAmount);
    }
}

// Same amount a few days apart. Entries after the end date are tried last,
// once nothing inside the statement's days explains the line.
void MatchRun::pairNearDate(bool afterEnd)
{
    std::unordered_map<qint64, std::vector<int>> openByAmount;
    std::unordered_map<qint64, std::vector<int>> linesWithAmount;
    // This map includes lines that are already paired, so recurring sees every line of the
    // statement's days, not only the ones left.
    for (int i : periodLines)
        linesWithAmount[st.lines[size_t(i)].signedAmount.raw()].push_back(i);
    // The same payee for the same amount more than once this month: a
    // routine line (wages, fees, the daily coffee).
    auto recurring = [&](int line) {
        for (int other : linesWithAmount[st.lines[size_t(line)].signedAmount.raw()]) {
            if (other == line)
                continue;
            const QStringList a = lineWords(line);
            const QStringList b = lineWords(other);
            // Two lines with no payee words at all also count as the same payee.
            if ((a.isEmpty() && b.isEmpty()) || wordLikeness(a, b) >= 0.5)
                return true;
        }
        return false;
    };
    // The first call looks at open entries, the second at late ones.
    for (int i : afterEnd ? late : open)
        if (!entryLine.count(i))
            openByAmount[entries[size_t(i)].signedAmount.raw()].push_back(i);

    std::vector<Candidate> candidates;
    for (int line : periodLines) {
        if (lineEntry[size_t(line)] >= 0 || explainedLine[size_t(line)] >= 0)
            continue;
        const ReconcileLine &l = st.lines[size_t(line)];
        auto it = openByAmount.find(l.signedAmount.raw());
        if (it == openByAmount.end())
            continue;
        for (int entry : it->second) {
            const BookEntry &e = entries[size_t(entry)];
            const qint64 gap = dayGap(l.date, e.date);
            // Entries more than nearDays away are never candidates.
            if (gap > o.nearDays)
                continue;
            const bool isLate = e.date > st.endDate;
            if (isLate) {
                // After the end date the books hold the next statement's
                // entries: a routine line's amount there is the next one, not
                // this line moved; an entry with a bank id belongs to another
                // statement; another payee is another purchase.
                if (!e.fitId.isEmpty() || recurring(line))
                    continue;
                // When both sides have payee words but share none, the late entry is taken for
                // another purchase.
                if (!lineWords(line).isEmpty() && !entryWords(entry).isEmpty()
                    && likeness(line, entry) == 0)
                    continue;
            }
            // The score weighs payee against distance. The same payee 2 days apart scores 4 - 2 =
            // 2, an unrelated payee on the same day scores 0, and the same payee 2 days apart with
            // conflicting ids scores 4 - 2 - 3 = -1. That last one is still a candidate, but it
            // loses to any other.
            const double score =
                    4 * likeness(line, entry) - double(gap) - (idsConflict(line, entry) ? 3 : 0);
            candidates.push_back({ score, line, entry });
        }
    }
    greedy(candidates, ReconcileMatch::NearDate);
}

void MatchRun::pairDifferingAmounts()
{
    // Sorted by date so that each line can jump to the first entry within reach with lower_bound.
    std::vector<int> loose;
    for (int i : open)
        if (!entryLine.count(i))
            loose.push_back(i);
    if (loose.empty())
        return;
    std::sort(loose.begin(), loose.end(),
              [this](int a, int b) { return entries[size_t(a)].date < entries[size_t(b)].date; });
    // One line and one entry left alone on a day are most often one
    // transaction typed with another amount, whatever the payee is called
    // in the books ("Cash" for "ATM WITHDRAWAL 1234").
    std::unordered_map<qint64, int> loneLinesOfDay;
    std::unordered_map<qint64, int> loneEntriesOfDay;
    // This stage is the first to fill explainedLine, so only paired lines are excluded from the
    // count.
    for (int line : periodLines)
        if (lineEntry[size_t(line)] < 0)
            ++loneLinesOfDay[st.lines[size_t(line)].date.toJulianDay()];
    for (int e : loose)
        ++loneEntriesOfDay[entries[size_t(e)].date.toJulianDay()];

    std::vector<Candidate> candidates;
    for (int line : periodLines) {
        if (lineEntry[size_t(line)] >= 0)
            continue;
        const ReconcileLine &l = st.lines[size_t(line)];
        const QDate from = l.date.addDays(-o.nearDays);
        auto first =
                std::lower_bound(loose.begin(), loose.end(), from, [this](int e, const QDate &d) {
                    return entries[size_t(e)].date < d;
                });
        for (auto it = first; it != loose.end(); ++it) {
            const BookEntry &e = entries[size_t(*it)];
            const qint64 gap = dayGap(l.date, e.date);
            // Entries before the line are all within nearDays thanks to lower_bound. Once an entry
            // lies after the line and beyond nearDays, every later one does too.
            if (e.date > l.date && gap > o.nearDays)
                break;
            const double like = likeness(line, *it);
            const bool sameDay = gap == 0;
            const bool related = typoRelated(l.signedAmount, e.signedAmount);
            const bool sameSign = (l.signedAmount.raw() < 0) == (e.signedAmount.raw() < 0);
            // Alone means the day has exactly one unpaired line and exactly one loose entry, both
            // on the line's day.
            const bool alone = sameDay && loneLinesOfDay[l.date.toJulianDay()] == 1
                    && loneEntriesOfDay[l.date.toJulianDay()] == 1;
            // One transaction typed with another amount: the same payee, or
            // a keyboard slip of the amount, or nothing else left that day.
            const bool plausible =
                    like >= 0.5 || (related && (sameDay || like > 0)) || (alone && sameSign);
            if (!plausible || idsConflict(line, *it))
                continue;
            candidates.push_back(
                    { 4 * like + (sameDay ? 2 : 0) + (related ? 2 : 0) - double(gap), line, *it });
        }
    }
    // With no pairAs, the winners become explained pairs: a line and an entry that account for
    // each other while their amounts differ.
    greedy(candidates, std::nullopt);
}

QString MatchRun::date(const QDate &d)
{
    // Formatting by o.dateFormat is done once for each Julian day and served from the cache after
    // that.
    auto it = dateTexts.find(d.toJulianDay());
    if (it == dateTexts.end())
        it = dateTexts.insert(d.toJulianDay(), d.toString(o.dateFormat));
    return *it;
}

bool MatchRun::isOpen(int entry) const
{
    const BookEntry &e = entries[size_t(entry)];
    // Uses the same test that scanEntries uses to fill open.
    return !e.reconciled && e.date.isValid() && e.date >= openingDate && e.date <= st.endDate;
}

// Fills in what the line and the entry say, the first day the finding moves
// the running balances apart, by how much, and its sentence.
void MatchRun::addFinding(ReconcileFinding f, int line, int entry)
{
    const ReconcileLine *l = line >= 0 ? &st.lines[size_t(line)] : nullptr;
    const BookEntry *e = entry >= 0 ? &entries[size_t(entry)] : nullptr;
    if (l) {
        f.lineNo = l->lineNo;
        f.lineDate = l->date;
        f.lineAmount = l->signedAmount;
    }
    if (e) {
        f.pid = e->pid;
        f.entryDate = e->date;
        f.entryAmount = e->signedAmount;
    }
    // BalanceBreak findings arrive with their day and effect already set by followBalances. For
    // the other kinds, effect is the change to books minus bank on f.day. Take a line of -50 on 5
    // March and an open entry of -55 on 3 March: the day is 3 March and the effect is -55. On the
    // same day the effect would be -55 - (-50) = -5.
    if (f.kind != ReconcileFault::BalanceBreak) {
        // A reconciled entry is in the starting balance already; one dated
        // after the end date is not in the books' balance yet.
        const bool entryCounts = e && isOpen(entry);
        QDate day = l ? l->date : QDate();
        if (entryCounts && (!day.isValid() || e->date < day))
            day = e->date;
        f.day = day;
        f.effect = Money();
        if (entryCounts && e->date == day)
            f.effect += e->signedAmount;
        if (l && l->date == day)
            f.effect -= l->signedAmount;
    }
    f.message = message(f, l, e);
    r.findings.push_back(std::move(f));
}

void MatchRun::explainPairs()
{
    // Exact pairs and explained pairs are both examined; a line has at most one of the two.
    for (int line : periodLines) {
        const int entry = lineEntry[size_t(line)] >= 0 ? lineEntry[size_t(line)]
                                                       : explainedLine[size_t(line)];
        if (entry < 0)
            continue;
        const ReconcileLine &l = st.lines[size_t(line)];
        const BookEntry &e = entries[size_t(entry)];
        ReconcileFinding f;
        // A pair with the same amount and the same date produces no finding.
        if (l.signedAmount != e.signedAmount)
            f.kind = ReconcileMatcher::isTransposition(l.signedAmount, e.signedAmount)
                    ? ReconcileFault::TransposedDigits
                    : ReconcileFault::AmountDiffers;
        else if (l.date != e.date)
            f.kind = ReconcileFault::DateMoved;
        else
            continue;
        addFinding(f, line, entry);
    }
}

void MatchRun::explainLeftovers()
{
    // Entries nobody paired: a copy of another entry, or money the bank never moved.
    std::unordered_map<qint64, std::vector<int>> loneByAmount;
    // Every unpaired open entry goes into unmatchedEntries. Only those that are not explained
    // become lone and are looked at for a duplicate.
    std::vector<int> lone;
    for (int i : open) {
        if (entryLine.count(i))
            continue;
        r.unmatchedEntries.push_back(entries[size_t(i)].pid);
        if (!explainedEntry.count(i)) {
            lone.push_back(i);
            loneByAmount[entries[size_t(i)].signedAmount.raw()].push_back(i);
        }
    }
    // Lines nobody paired: perhaps reconciled before (overlapping statements).
    QHash<QString, int> loneLineById;
    std::map<std::pair<qint64, qint64>, std::vector<int>> loneLineByKey;
    for (int line : periodLines) {
        if (lineEntry[size_t(line)] >= 0)
            continue;
        const ReconcileLine &l = st.lines[size_t(line)];
        // Explained lines are reported as unmatched too, but they get no leftover finding below,
        // since explainPairs has already spoken for them.
        r.unmatchedLines.push_back(l.lineNo);
        if (explainedLine[size_t(line)] >= 0)
            continue;
        if (!l.fitId.isEmpty())
            loneLineById.insert(l.fitId, line);
        loneLineByKey[{ l.date.toJulianDay(), l.signedAmount.raw() }].push_back(line);
    }
    if (loneByAmount.empty() && loneLineByKey.empty())
        return;

    // A copy's original is an entry the statement accounts for: one paired
    // with a line, or one reconciled with an earlier statement.
    std::unordered_map<int, int> twinOf; // lone entry -> the entry it copies
    std::unordered_map<int, qint64> twinGap;
    std::unordered_map<int, int> reconciledFor; // lone line -> reconciled entry
    std::unordered_map<int, bool> lineTaken;
    // One pass over every entry does two jobs. First, a reconciled entry claims a lone line by
    // bank id, or else by day and amount, and each line is claimed by the first reconciled entry
    // found in entries order. Second, a reconciled or paired entry is taken as the original of
    // lone entries with the same amount.
    for (int i = 0; i < int(entries.size()); ++i) {
        const BookEntry &e = entries[size_t(i)];
        if (!e.date.isValid())
            continue;
        if (e.reconciled && !loneLineByKey.empty()) {
            int line = e.fitId.isEmpty() ? -1 : loneLineById.value(e.fitId, -1);
            if (line < 0) {
                auto it = loneLineByKey.find({ e.date.toJulianDay(), e.signedAmount.raw() });
                if (it != loneLineByKey.end())
                    for (int cand : it->second)
                        if (!reconciledFor.count(cand)) {
                            line = cand;
                            break;
                        }
            }
            if (line >= 0 && !reconciledFor.count(line))
                reconciledFor[line] = i;
        }
        // Lone and explained entries cannot serve as an original; only paired or reconciled ones
        // can.
        if (!e.reconciled && !entryLine.count(i))
            continue;
        auto it = loneByAmount.find(e.signedAmount.raw());
        if (it == loneByAmount.end())
            continue;
        for (int dup : it->second) {
            const BookEntry &d = entries[size_t(dup)];
            // A copy typed from the receipt carries the shop's day, on or
            // before the day the bank booked it.
            const qint64 gap = d.date.daysTo(e.date);
            // The gap is positive when the lone copy is dated before the original. A copy 2 days
            // before is accepted; one dated after, or more than TwinDays before, is not.
            if (gap < 0 || gap > TwinDays)
                continue;
            const bool sameId = !d.fitId.isEmpty() && d.fitId == e.fitId;
            if (!d.fitId.isEmpty() && !e.fitId.isEmpty() && !sameId)
                continue; // two bank transactions, whatever they look like
            const QStringList dw = entryWords(dup);
            const QStringList ew = entryWords(i);
            // A shared bank id skips the payee check. Otherwise the payees must be half alike, or
            // both without words.
            if (!sameId && wordLikeness(dw, ew) < 0.5 && !(dw.isEmpty() && ew.isEmpty()))
                continue;
            auto prev = twinGap.find(dup);
            // When several originals fit, the closest in days wins.
            if (prev == twinGap.end() || gap < prev->second) {
                twinOf[dup] = i;
                twinGap[dup] = gap;
            }
        }
    }

    // A routine entry (the daily coffee, a weekly wage: the same payee and
    // amount more than twice in the statement's days) has another like it
    // within a few days by chance alone: only one on the very same day says
    // it was entered twice.
    std::unordered_map<qint64, std::vector<int>> monthByAmount;
    // Only entries from firstDay on are counted, so entries between openingDate and firstDay never
    // make another routine.
    for (int i : open)
        if (entries[size_t(i)].date >= firstDay)
            monthByAmount[entries[size_t(i)].signedAmount.raw()].push_back(i);
    auto routine = [&](int entry) {
        int alike = 0;
        for (int other : monthByAmount[entries[size_t(entry)].signedAmount.raw()]) {
            // Two others alike means three of the same payee and amount in all. For such an entry
            // only a same-day twin (gap 0) still counts as a duplicate.
            if (other != entry && wordLikeness(entryWords(other), entryWords(entry)) >= 0.5
                && ++alike >= 2)
                return true;
        }
        return false;
    };
    for (int i : lone) {
        ReconcileFinding f;
        f.kind = ReconcileFault::NoStatementLine;
        auto twin = twinOf.find(i);
        // An entry whose twin falls on another day is reported as having no statement line when it
        // is routine.
        if (twin != twinOf.end() && twinGap[i] > 0 && routine(i))
            twin = twinOf.end();
        if (twin != twinOf.end()) {
            f.kind = ReconcileFault::Duplicate;
            f.otherPid = entries[size_t(twin->second)].pid;
            f.otherDate = entries[size_t(twin->second)].date;
        }
        addFinding(f, -1, i);
    }
    for (int line : periodLines) {
        if (lineEntry[size_t(line)] >= 0 || explainedLine[size_t(line)] >= 0)
            continue;
        ReconcileFinding f;
        // A lone line claimed by a reconciled entry points to an overlap with an earlier
        // statement; any other lone line is missing from the books.
        auto rec = reconciledFor.find(line);
        if (rec != reconciledFor.end()) {
            f.kind = ReconcileFault::AlreadyReconciled;
            addFinding(f, line, rec->second);
        } else {
            f.kind = ReconcileFault::MissingFromBooks;
            addFinding(f, line, -1);
        }
    }
}

void MatchRun::followBalances()
{
    // Day by day: the books' running balance from the open entries, the
    // statement's from its lines, or from its own balances where it has them.
    std::map<qint64, Money> booksMove;
    std::map<qint64, Money> lineMove;
    std::map<qint64, std::vector<int>> linesOfDay;
    for (int i : open)
        booksMove[entries[size_t(i)].date.toJulianDay()] += entries[size_t(i)].signedAmount;
    for (int i : periodLines) {
        const qint64 d = st.lines[size_t(i)].date.toJulianDay();
        lineMove[d] += st.lines[size_t(i)].signedAmount;
        linesOfDay[d].push_back(i);
    }
    std::vector<qint64> days;
    for (const auto &m : booksMove)
        days.push_back(m.first);
    for (const auto &m : lineMove)
        days.push_back(m.first);
    // The end date is always walked, even with no movement on it, so the closing balance is
    // checked.
    days.push_back(st.endDate.toJulianDay());
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());

    // Files list the newest line first or last; the day's balance is the one
    // after its last line in time.
    bool newestFirst = false;
    {
        // Compares only the lowest- and highest-numbered lines: when the lowest-numbered line is
        // dated later, the file lists its newest lines first.
        int lo = -1, hi = -1;
        for (int i : periodLines) {
            const int n = st.lines[size_t(i)].lineNo;
            if (lo < 0 || n < st.lines[size_t(lo)].lineNo)
                lo = i;
            if (hi < 0 || n > st.lines[size_t(hi)].lineNo)
                hi = i;
        }
        if (lo >= 0)
            newestFirst = st.lines[size_t(lo)].date > st.lines[size_t(hi)].date;
    }

    Money books = start.balance;
    Money bank = start.balance;
    Money lastDiff;
    QDate lastBalanceDay; // the last day the file gave a balance
    for (qint64 jd : days) {
        const QDate day = QDate::fromJulianDay(jd);
        if (auto b = booksMove.find(jd); b != booksMove.end())
            books += b->second;
        if (auto m = lineMove.find(jd); m != lineMove.end())
            bank += m->second;
        std::optional<Money> dayBalance;
        bool anyFits = false;
        int lastLine = -1;
        // dayBalance is the balance of the day's last line in time, which is the highest lineNo,
        // or the lowest when newest lines come first. anyFits accepts the day when any line's
        // balance equals the computed one.
        for (int i : linesOfDay[jd]) {
            const ReconcileLine &l = st.lines[size_t(i)];
            if (!l.balanceAfter)
                continue;
            // Within a day the file's order is not always the bank's: any
            // line's balance that agrees with the day's lines will do.
            anyFits = anyFits || *l.balanceAfter == bank;
            if (lastLine < 0
                || (newestFirst ? l.lineNo < st.lines[size_t(lastLine)].lineNo
                                : l.lineNo > st.lines[size_t(lastLine)].lineNo)) {
                dayBalance = l.balanceAfter;
                lastLine = i;
            }
        }
        // Say the computed balance is 1,200 and the file says 1,150. The effect is 50, and bank
        // resets to 1,150, so a single break is reported once and not on every later day.
        // Resetting bank by that much moves books minus bank by the same effect.
        if (dayBalance && !anyFits) {
            ReconcileFinding f;
            f.kind = ReconcileFault::BalanceBreak;
            f.day = day;
            f.lineNo = st.lines[size_t(lastLine)].lineNo;
            f.lineDate = day;
            f.lineAmount = *dayBalance; // the file's balance
            f.entryAmount = bank; // what the balance before and the lines add up to
            f.otherDate = lastBalanceDay;
            f.effect = bank - *dayBalance;
            addFinding(f, -1, -1);
            bank = *dayBalance;
        }
        if (dayBalance)
            lastBalanceDay = day;
        // Checked after the day's line balances and reset the same way, so the statement balance
        // ends at the closing balance.
        if (day == st.endDate && st.closingBalance && *st.closingBalance != bank) {
            ReconcileFinding f;
            f.kind = ReconcileFault::BalanceBreak;
            f.day = day;
            f.lineDate = day;
            f.lineAmount = *st.closingBalance;
            f.entryAmount = bank;
            f.otherDate = lastBalanceDay;
            f.effect = bank - *st.closingBalance;
            addFinding(f, -1, -1);
            bank = *st.closingBalance;
        }
        const Money diff = books - bank;
        // Only the first day with a difference is recorded. The jump is that day's change, which
        // excludes any difference carried from before.
        if (!r.partingDay && diff != Money()) {
            r.partingDay = day;
            partingJump = diff - lastDiff;
        }
        lastDiff = diff;
    }
    r.booksBalance = books;
    r.statementBalance = bank;
    r.difference = books - bank;
}

void MatchRun::chooseCause()
{
    // stable_sort keeps findings of equal day, lineNo and pid in the order they were added.
    std::stable_sort(r.findings.begin(), r.findings.end(),
                     [](const ReconcileFinding &a, const ReconcileFinding &b) {
                         if (a.day != b.day)
                             return a.day < b.day;
                         return a.lineNo != b.lineNo ? a.lineNo < b.lineNo : a.pid < b.pid;
                     });
    if (!r.partingDay)
        return;
    for (int i = 0; i < int(r.findings.size()); ++i) {
        const ReconcileFinding &f = r.findings[size_t(i)];
        if (f.day != *r.partingDay)
            continue;
        if (r.causeIndex < 0)
            r.causeIndex = i;
        // Several things on one day: the one that accounts for the whole jump.
        if (f.effect == partingJump) {
            r.causeIndex = i;
            break;
        }
    }
}

QString MatchRun::label(const QString &payee, Money amount) const
{
    const QString p = payee.simplified();
    // simplified() trims the payee and squeezes its inner spaces. An empty payee leaves the amount
    // alone.
    return p.isEmpty() ? amountText(amount) : p + QLatin1Char(' ') + amountText(amount);
}

QString MatchRun::message(const ReconcileFinding &f, const ReconcileLine *l, const BookEntry *e)
{
    // Both texts are built for every kind, with an empty payee when the line or entry is absent.
    // They use the finding's amounts, not the line's or the entry's.
    const QString lineText = label(l ? l->payee : QString(), f.lineAmount);
    const QString entryText = label(e ? e->payee : QString(), f.entryAmount);
    const QString pid = QString::number(f.pid);
    switch (f.kind) {
    case ReconcileFault::MissingFromBooks:
        return QStringLiteral("On %1 the statement has %2 that is not in the books.")
                .arg(date(f.day), lineText);
    case ReconcileFault::NoStatementLine:
        return QStringLiteral("On %1 the books have %2 (entry %3) that is not on the statement.")
                .arg(date(f.day), entryText, pid);
    case ReconcileFault::AmountDiffers:
    case ReconcileFault::TransposedDigits: {
        // The date is given once when both sides share it; otherwise both dates are named.
        QString s = f.lineDate == f.entryDate
                ? QStringLiteral("On %1 the statement has %2 but the books have %3 (entry %4)")
                          .arg(date(f.day), lineText, amountText(f.entryAmount), pid)
                : QStringLiteral(
                          "On %1 the statement has %2 but the books have %3 on %4 (entry %5)")
                          .arg(date(f.lineDate), lineText, amountText(f.entryAmount),
                               date(f.entryDate), pid);
        if (f.kind == ReconcileFault::TransposedDigits)
            return s + QStringLiteral(": two digits are swapped.");
        // A line of -20 against an entry of 20: the entry is positive, so the sentence says money
        // out was entered as money in.
        if (f.lineAmount == -f.entryAmount)
            return s
                    + (f.entryAmount.raw() > 0
                               ? QStringLiteral(": money out entered as money in.")
                               : QStringLiteral(": money in entered as money out."));
        return s + QLatin1Char('.');
    }
    case ReconcileFault::Duplicate:
        // A twin of the same day is worded as entered twice on that day; otherwise the original's
        // date is named.
        if (f.otherDate == f.entryDate)
            return QStringLiteral(
                           "On %1 the books have %2 twice (entries %3 and %4); the statement "
                           "has it once.")
                    .arg(date(f.day), entryText, QString::number(f.otherPid), pid);
        return QStringLiteral("On %1 the books have %2 (entry %3), the same as entry %4 of %5: "
                              "entered twice; the statement has it once.")
                .arg(date(f.day), entryText, pid, QString::number(f.otherPid), date(f.otherDate));
    case ReconcileFault::DateMoved:
        // Three wordings: the entry lies after the statement's end, the books are later than the
        // statement, or the books are earlier.
        if (f.entryDate > st.endDate)
            return QStringLiteral(
                           "On %1 the statement has %2 that the books have on %3 (entry %4), "
                           "after the statement's end.")
                    .arg(date(f.lineDate), lineText, date(f.entryDate), pid);
        if (f.lineDate <= f.entryDate)
            return QStringLiteral(
                           "On %1 the statement has %2 that the books have on %3 (entry %4).")
                    .arg(date(f.lineDate), lineText, date(f.entryDate), pid);
        return QStringLiteral("On %1 the books have %2 (entry %3) that the statement has on %4.")
                .arg(date(f.entryDate), entryText, pid, date(f.lineDate));
    case ReconcileFault::BalanceBreak:
        if (f.lineNo == 0)
            return QStringLiteral("The statement's closing balance on %1 is %2, but its lines add "
                                  "up to %3: the starting balance, or the statement file, is not "
                                  "right.")
                    .arg(date(f.day), amountText(f.lineAmount), amountText(f.entryAmount));
        // No earlier balance in the file, so the whole sum from the starting balance is in
        // question.
        if (!f.otherDate.isValid())
            return QStringLiteral("On %1 the statement's balance is %2, but the starting balance "
                                  "%3 and its lines add up to %4: the starting balance is not the "
                                  "bank's, or lines are missing from the file.")
                    .arg(date(f.day), amountText(f.lineAmount), amountText(start.balance),
                         amountText(f.entryAmount));
        return QStringLiteral("On %1 the statement's balance is %2, but its lines since %3 add up "
                              "to %4: lines are missing from the statement file.")
                .arg(date(f.day), amountText(f.lineAmount), date(f.otherDate),
                     amountText(f.entryAmount));
    case ReconcileFault::AlreadyReconciled:
        return QStringLiteral("On %1 the statement has %2 that the books reconciled before "
                              "(entry %3): this statement overlaps one already reconciled.")
                .arg(date(f.day), lineText, pid);
    }
    return {};
}

ReconcileResult MatchRun::run(const std::vector<std::pair<int, qint64>> &chosen)
{
    // checkInput comes first: it sets firstDay and openingDate, which scanEntries and every stage
    // rely on.
    checkInput();
    // Sized to all of st.lines, since lines are addressed by their position in the statement.
    lineEntry.assign(st.lines.size(), -1);
    explainedLine.assign(st.lines.size(), -1);
    lineHow.assign(st.lines.size(), ReconcileMatch::ExactDateAmount);
    scanEntries();
    // The order matters. Each stage only takes what the earlier stages left, explainPairs and
    // explainLeftovers need the final pairing, and chooseCause needs the findings and the parting
    // day from followBalances.
    if (st.endDate.isValid() && firstDay.isValid()) {
        pairChosen(chosen);
        pairByTransactionId();
        pairExactDateAmount();
        pairNearDate(false);
        pairDifferingAmounts();
        pairNearDate(true);
        explainPairs();
        explainLeftovers();
        followBalances();
        chooseCause();
    }
    for (int line : periodLines)
        if (lineEntry[size_t(line)] >= 0)
            r.pairs.push_back({ st.lines[size_t(line)].lineNo,
                                entries[size_t(lineEntry[size_t(line)])].pid,
                                lineHow[size_t(line)] });
    // Pairs are reported by lineNo order, not by the date order of periodLines.
    std::sort(r.pairs.begin(), r.pairs.end(),
              [](const ReconcilePair &a, const ReconcilePair &b) { return a.lineNo < b.lineNo; });
    return std::move(r);
}

} // namespace

bool ReconcileResult::agrees() const
{
    // Agreement needs no input problems, a zero difference and nothing unmatched. Explained lines
    // and entries also sit in the unmatched lists, so any differing amount fails here.
    if (!problems.isEmpty() || !difference.isZero() || !unmatchedLines.empty()
        || !unmatchedEntries.empty())
        return false;
    // Only DateMoved findings are tolerated; with no findings at all, this holds.
    return std::all_of(findings.begin(), findings.end(), [](const ReconcileFinding &f) {
        return f.kind == ReconcileFault::DateMoved;
    });
}

ReconcileMatcher::ReconcileMatcher(ReconcileOptions options) : m_options(std::move(options)) { }

ReconcileResult ReconcileMatcher::match(const ReconcileStatement &statement,
                                        const ReconcileStart &start,
                                        const std::vector<BookEntry> &entries,
                                        const std::vector<std::pair<int, qint64>> &chosen) const
{
    // A fresh MatchRun for each call, so match is const and one call shares nothing with another.
    return MatchRun(m_options, statement, start, entries).run(chosen);
}

bool ReconcileMatcher::isTransposition(Money a, Money b)
{
    // Equal amounts, or amounts of opposite sign, are never a transposition.
    if (a == b || (a.raw() < 0) != (b.raw() < 0))
        return false;
    QString x = typedDigits(a);
    QString y = typedDigits(b);
    // When either amount has a part finer than cents, both are compared by their full raw digits,
    // so the two strings stay on the same scale.
    if (a.raw() % 100 != 0 || b.raw() % 100 != 0) { // compare like with like
        x = QString::number(std::llabs(a.raw()));
        y = QString::number(std::llabs(b.raw()));
    }
    padToSameLength(x, y);
    int first = -1;
    int differing = 0;
    for (int i = 0; i < x.size(); ++i) {
        if (x[i] != y[i]) {
            if (first < 0)
                first = i;
            ++differing;
        }
    }
    // True only when exactly two adjacent digits are swapped: "1234" against "1324" is a
    // transposition, but "1234" against "4231" is not, since the differing digits are not next to
    // each other.
    return differing == 2 && first + 1 < x.size() && x[first] == y[first + 1]
            && x[first + 1] == y[first];
}

double ReconcileMatcher::payeeLikeness(const QString &a, const QString &b)
{
    // Applies the same word splitting and likeness used for matching to two free-standing payee
    // texts, giving a score from 0 to 1.
    return wordLikeness(payeeWords(a), payeeWords(b));
}

QString ReconcileFaultName(ReconcileFault kind)
{
    // Returns the short lower-case name of each kind, and an empty string for a value outside the
    // enum.
    switch (kind) {
    case ReconcileFault::MissingFromBooks:
        return QStringLiteral("missing from books");
    case ReconcileFault::NoStatementLine:
        return QStringLiteral("no statement line");
    case ReconcileFault::AmountDiffers:
        return QStringLiteral("amount differs");
    case ReconcileFault::TransposedDigits:
        return QStringLiteral("transposed digits");
    case ReconcileFault::Duplicate:
        return QStringLiteral("duplicate");
    case ReconcileFault::DateMoved:
        return QStringLiteral("date moved");
    case ReconcileFault::BalanceBreak:
        return QStringLiteral("balance break");
    case ReconcileFault::AlreadyReconciled:
        return QStringLiteral("already reconciled");
    }
    return {};
}

QString ReconcileMatchName(ReconcileMatch how)
{
    // Works like ReconcileFaultName, for the way a pair was made.
    switch (how) {
    case ReconcileMatch::TransactionId:
        return QStringLiteral("transaction id");
    case ReconcileMatch::ExactDateAmount:
        return QStringLiteral("date and amount");
    case ReconcileMatch::NearDate:
        return QStringLiteral("amount, near date");
    case ReconcileMatch::Chosen:
        return QStringLiteral("chosen");
    }
    return {};
}

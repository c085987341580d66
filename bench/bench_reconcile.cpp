// How well and how fast ReconcileMatcher finds what is wrong.
//
// Quality: generated monthly statements of a small business's cheque account
// (several hundred lines: daily card settlements and their fees, wages, rent
// and subscriptions, supplier and customer transfers, card purchases, fixed
// price coffees, per-transaction fees, ATM withdrawals), and books that agree
// with them: imported from OFX (bank ids), imported from CSV (no ids, with or
// without a balance column) or typed by hand (the owner's own payee names).
// Each case then gets exactly one fault of one kind; the fault's day is worked
// out here, from the generated books and statement alone (the first day their
// running balances part), and a case counts as named when the engine's
// parting day is that day and its cause there is of that kind.
//
// Speed: a 500-line statement against books of 100,000 entries of the same
// account (21 years of reconciled months before it, the next month's first
// days after it), timed around ReconcileMatcher::match.
//
//   bench_reconcile [--cases N] [--seed S] [--show KIND]   (KIND: missing, extra,
//                   wrong, transposed, duplicate, moved, extra-any; prints its misses)

#include "plReconcileMatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>

namespace {

class Rng
{
public:
    explicit Rng(quint64 seed) : m_gen(seed) { }
    qint64 below(qint64 n) { return qint64(m_gen() % quint64(n)); }
    qint64 range(qint64 lo, qint64 hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return double(m_gen() >> 11) / double(1ULL << 53) < p; }
    // Cents spread evenly over orders of magnitude between lo and hi dollars.
    qint64 logCents(double lo, double hi)
    {
        const double u = double(m_gen() >> 11) / double(1ULL << 53);
        return qint64(std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo))) * 100);
    }
    template<typename T>
    const T &pick(const std::vector<T> &v)
    {
        return v[size_t(below(qint64(v.size())))];
    }

private:
    std::mt19937_64 m_gen;
};

Money cents(qint64 c)
{
    return Money::fromRaw(c * 100);
}

struct Txn
{
    QDate date;
    Money amount; // signed, money in positive
    QString bankPayee;
    QString bookPayee;
    QString reference;
    int order = 0; // the bank's order within the day
};

struct Party
{
    const char *bank;
    const char *books;
};

const std::vector<Party> kCustomers = {
    { "TFR FROM ACME PLUMBING", "Acme Plumbing" },
    { "TFR FROM J SMITH", "John Smith" },
    { "TFR FROM HARBOUR DENTAL PTY", "Harbour Dental" },
    { "TFR FROM NGUYEN BAKERY", "Nguyen Bakery" },
    { "TFR FROM OAKVIEW STRATA", "Oakview Strata" },
    { "TFR FROM R PATEL", "Raj Patel" },
    { "TFR FROM BLUEGUM CHILDCARE", "Bluegum Childcare" },
    { "TFR FROM WEST END MOTORS", "West End Motors" },
    { "TFR FROM K OBRIEN", "Kate O'Brien" },
    { "TFR FROM SUNRISE PHYSIO", "Sunrise Physio" },
    { "TFR FROM CITY COUNCIL", "City Council" },
    { "TFR FROM M ROSSI", "Marco Rossi" },
    { "TFR FROM LAKESIDE CAFE", "Lakeside Cafe" },
    { "TFR FROM PEAK ELECTRICAL", "Peak Electrical" },
    { "TFR FROM S CHEN", "Sarah Chen" },
    { "TFR FROM GREENLEAF NURSERY", "Greenleaf Nursery" },
};
const std::vector<Party> kSuppliers = {
    { "BPAY ORIGIN ENERGY", "Origin Energy" },
    { "INTERNET TFR BAKERS DELIGHT", "Bakers Delight" },
    { "INTERNET TFR REECE PLUMBING", "Reece" },
    { "BPAY SYDNEY WATER", "Sydney Water" },
    { "INTERNET TFR BIDFOOD", "Bidfood" },
    { "INTERNET TFR PFD FOOD SERVICES", "PFD Food" },
    { "BPAY ATO", "ATO" },
    { "INTERNET TFR HAYS RECRUITMENT", "Hays" },
    { "INTERNET TFR CLEANPRO SERVICES", "CleanPro" },
    { "BPAY AGL", "AGL" },
    { "INTERNET TFR COCA COLA EUROPACIFIC", "Coca-Cola" },
    { "INTERNET TFR LION DAIRY", "Lion Dairy" },
};
const std::vector<Party> kShops = {
    { "EFTPOS BUNNINGS 7321 ALEXANDRIA", "Bunnings" },
    { "EFTPOS OFFICEWORKS 0412 SYDNEY", "Officeworks" },
    { "VISA PURCHASE SHELL COLES EXPRESS", "Shell" },
    { "VISA PURCHASE BP MASCOT", "BP" },
    { "EFTPOS WOOLWORTHS 1123 NEWTOWN", "Woolworths" },
    { "EFTPOS COLES 0881 REDFERN", "Coles" },
    { "VISA PURCHASE AMPOL ST PETERS", "Ampol" },
    { "VISA PURCHASE JB HI FI", "JB Hi-Fi" },
    { "EFTPOS KMART 1022 MARRICKVILLE", "Kmart" },
    { "VISA PURCHASE AUSTRALIA POST", "Australia Post" },
    { "VISA PURCHASE GOOGLE ADS", "Google Ads" },
    { "EFTPOS MITRE 10 TEMPE", "Mitre 10" },
    { "VISA PURCHASE UBER TRIP", "Uber" },
    { "EFTPOS DAN MURPHYS 4410", "Dan Murphy's" },
};
const std::vector<Party> kStaff = { { "TFR TO J NGUYEN WAGES", "Jenny Nguyen" },
                                    { "TFR TO T WILLIAMS WAGES", "Tom Williams" },
                                    { "TFR TO A KOWALSKI WAGES", "Anna Kowalski" } };
const std::vector<qint64> kWages = { 104530, 104530, 86215 }; // two on the same award

QDate lastDay(int year, int month)
{
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

// One month of the account, in the bank's order. targetLines > 0 tops the
// card purchases up to that many lines.
std::vector<Txn> generateMonth(Rng &rng, int year, int month, int targetLines)
{
    std::vector<Txn> t;
    auto add = [&](QDate d, qint64 c, const Party &p, QString ref = {}) {
        t.push_back({ d, cents(c), QString::fromLatin1(p.bank), QString::fromLatin1(p.books),
                      std::move(ref), 0 });
    };
    const QDate first(year, month, 1);
    const QDate last = lastDay(year, month);
    std::vector<QDate> businessDays;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const int dow = d.dayOfWeek();
        if (dow <= 6) {
            // Card takings settle the next morning, the fee with them.
            const qint64 takings = rng.logCents(300, 3500);
            add(d, takings, { "MERCHANT SETTLEMENT 4455", "Card sales" });
            add(d, -(takings * 12 / 1000 + 1), { "MERCHANT FEE 4455", "Merchant fees" });
        }
        if (dow <= 5)
            businessDays.push_back(d);
        for (qint64 n = rng.range(0, 4); n > 0; --n)
            add(d, -50, { "TRANSACTION FEE", "Bank fees" });
        if (dow <= 5 && rng.chance(0.6))
            add(d, -450, { "EFTPOS CAFE ROMA NEWTOWN", "Cafe Roma" });
        if (dow <= 5 && rng.chance(0.25))
            add(d, -1290, { "EFTPOS SUBWAY KING ST", "Subway" });
        if (dow == 4)
            for (size_t s = 0; s < kStaff.size(); ++s)
                add(d, -kWages[s], kStaff[s]);
        if (dow == 1 && rng.chance(0.7))
            add(d, rng.chance(0.5) ? -50000 : -100000,
                { "TFR TO SAVINGS 2231", "Transfer to savings" });
        if (rng.chance(0.2)) {
            const Party atm{ "ATM WITHDRAWAL CBA NEWTOWN", "Cash" };
            add(d, rng.chance(0.5) ? -10000 : -20000, atm);
            if (rng.chance(0.2))
                add(d, -20000, atm);
        }
    }
    add(businessDays.front(), -245000, { "DIRECT DEBIT RAY WHITE RENT", "Ray White (rent)" });
    add(QDate(year, month, 5), -6500, { "DIRECT DEBIT XERO AUSTRALIA", "Xero" });
    add(QDate(year, month, 12), -8999, { "DIRECT DEBIT TELSTRA", "Telstra" });
    add(QDate(year, month, 15), -21045, { "DIRECT DEBIT ALLIANZ INSURANCE", "Allianz" });
    add(QDate(year, month, 20), -12000, { "DIRECT DEBIT AUSSIE BROADBAND", "Aussie Broadband" });
    add(QDate(year, month, 28), -125000, { "LOAN REPAYMENT 8812", "Business loan" });
    add(businessDays.back(), -1000, { "ACCOUNT FEE", "Bank fees" });
    for (int i = 0, n = int(rng.range(30, 45)); i < n; ++i) {
        // Invoices are often whole dollars.
        qint64 c = rng.logCents(80, 6000);
        if (rng.chance(0.4))
            c -= c % 100;
        add(rng.pick(businessDays), c, rng.pick(kCustomers),
            QStringLiteral("INV %1").arg(rng.range(1000, 1999)));
    }
    for (int i = 0, n = int(rng.range(25, 40)); i < n; ++i)
        add(rng.pick(businessDays), -rng.logCents(40, 4000), rng.pick(kSuppliers));
    for (int i = 0, n = int(rng.range(1, 4)); i < n; ++i)
        add(rng.pick(businessDays), rng.logCents(5, 150), { "REFUND", "Refund" });
    const int days = first.daysTo(last) + 1;
    const int cardPurchases =
            targetLines > 0 ? std::max(0, targetLines - int(t.size())) : int(rng.range(120, 200));
    for (int i = 0; i < cardPurchases; ++i)
        add(first.addDays(rng.below(days)), -rng.logCents(4, 400), rng.pick(kShops));
    if (targetLines > 0 && int(t.size()) > targetLines) {
        // A quiet month: drop card purchases and fees at random until it fits.
        auto droppable = [](const Txn &x) {
            return x.bankPayee == QLatin1String("TRANSACTION FEE")
                    || std::any_of(kShops.begin(), kShops.end(), [&x](const Party &p) {
                           return x.bankPayee == QLatin1String(p.bank);
                       });
        };
        while (int(t.size()) > targetLines && std::any_of(t.begin(), t.end(), droppable)) {
            const size_t i = size_t(rng.below(qint64(t.size())));
            if (droppable(t[i]))
                t.erase(t.begin() + qint64(i));
        }
    }
    // The bank's order within a day is its own; shuffle, then sort by day.
    for (size_t i = t.size(); i > 1; --i)
        std::swap(t[i - 1], t[size_t(rng.below(qint64(i)))]);
    std::stable_sort(t.begin(), t.end(),
                     [](const Txn &a, const Txn &b) { return a.date < b.date; });
    for (size_t i = 0; i < t.size(); ++i)
        t[i].order = int(i);
    return t;
}

// ExtraAnyLine is the extra entry drawn from every kind of line, the bank's
// own (fees, settlements, wages, direct debits) included: it is reported
// apart, see seedFault.
enum class Kind { Missing, Extra, Wrong, Transposed, Duplicate, Moved, ExtraAnyLine };
const Kind kKinds[] = { Kind::Missing,    Kind::Extra,     Kind::Wrong,
                        Kind::Transposed, Kind::Duplicate, Kind::Moved };

const char *kindArg(Kind k)
{
    switch (k) {
    case Kind::Missing:
        return "missing";
    case Kind::Extra:
        return "extra";
    case Kind::Wrong:
        return "wrong";
    case Kind::Transposed:
        return "transposed";
    case Kind::Duplicate:
        return "duplicate";
    case Kind::Moved:
        return "moved";
    case Kind::ExtraAnyLine:
        return "extra-any";
    }
    return "";
}

const char *kindTitle(Kind k)
{
    switch (k) {
    case Kind::Missing:
        return "missing line (never entered)";
    case Kind::Extra:
        return "extra entry (no line)";
    case Kind::Wrong:
        return "wrong amount";
    case Kind::Transposed:
        return "transposed digits";
    case Kind::Duplicate:
        return "duplicate entry";
    case Kind::Moved:
        return "moved date";
    case Kind::ExtraAnyLine:
        return "extra entry, drawn from any kind of line";
    }
    return "";
}

ReconcileFault expectedFault(Kind k)
{
    switch (k) {
    case Kind::Missing:
        return ReconcileFault::MissingFromBooks;
    case Kind::Extra:
    case Kind::ExtraAnyLine:
        return ReconcileFault::NoStatementLine;
    case Kind::Wrong:
        return ReconcileFault::AmountDiffers;
    case Kind::Transposed:
        return ReconcileFault::TransposedDigits;
    case Kind::Duplicate:
        return ReconcileFault::Duplicate;
    case Kind::Moved:
        return ReconcileFault::DateMoved;
    }
    return ReconcileFault::MissingFromBooks;
}

enum class FileKind { Ofx, CsvWithBalance, CsvPlain };
enum class BooksKind { Imported, Typed };

struct Case
{
    ReconcileStatement statement;
    ReconcileStart start;
    std::vector<BookEntry> entries;
    QString variant;
};

BookEntry entryFor(const Txn &t, qint64 pid, const QString &fitId, BooksKind books, bool reconciled)
{
    BookEntry e;
    e.pid = pid;
    e.date = t.date;
    e.signedAmount = t.amount;
    e.payee = books == BooksKind::Typed ? t.bookPayee : t.bankPayee;
    e.reference = books == BooksKind::Typed ? QString() : t.reference;
    e.fitId = fitId;
    e.reconciled = reconciled;
    return e;
}

// A clean case: the statement month, the books of the month before
// (reconciled), of the month and of the next month's first ten days (open:
// the owner reconciles some days after the month ends).
Case makeCase(Rng &rng, int historyMonths, int targetLines,
              std::optional<std::pair<FileKind, BooksKind>> kinds = std::nullopt)
{
    Case c;
    const int year = int(rng.range(2024, 2026));
    const int month = int(rng.range(1, 12));
    FileKind file = FileKind(rng.below(3));
    BooksKind books = rng.chance(0.3) ? BooksKind::Typed : BooksKind::Imported;
    if (kinds)
        std::tie(file, books) = *kinds;
    const bool newestFirst = file != FileKind::Ofx && rng.chance(0.5);
    c.variant = QStringLiteral("%1, %2 books")
                        .arg(QLatin1String(file == FileKind::Ofx ? "OFX"
                                                   : file == FileKind::CsvWithBalance
                                                   ? "CSV with balances"
                                                   : "plain CSV"),
                             QLatin1String(books == BooksKind::Typed ? "typed" : "imported"));
    const bool ids = file == FileKind::Ofx;
    qint64 pid = 1;
    qint64 fit = 900000 + rng.below(100000) * 1000;
    auto fitFor = [&] { return ids ? QStringLiteral("F%1").arg(++fit) : QString(); };

    const QDate first(year, month, 1);
    for (int back = historyMonths; back >= 1; --back) {
        const QDate m = first.addMonths(-back);
        for (const Txn &t : generateMonth(rng, m.year(), m.month(), 0))
            c.entries.push_back(entryFor(
                    t, pid++, books == BooksKind::Imported ? fitFor() : QString(), books, true));
    }
    const std::vector<Txn> txns = generateMonth(rng, year, month, targetLines);
    Money balance = cents(rng.range(500000, 5000000));
    c.start.firstDay = first;
    c.start.balance = balance;
    c.start.openingDate = first.addMonths(-historyMonths - 1);
    c.statement.endDate = lastDay(year, month);
    const int n = int(txns.size());
    for (int i = 0; i < n; ++i) {
        const Txn &t = txns[size_t(i)];
        ReconcileLine l;
        l.lineNo = newestFirst ? n - i : i + 1;
        l.date = t.date;
        l.signedAmount = t.amount;
        l.payee = t.bankPayee;
        l.reference = t.reference;
        l.fitId = fitFor();
        balance += t.amount;
        if (file == FileKind::CsvWithBalance)
            l.balanceAfter = balance;
        c.statement.lines.push_back(l);
        c.entries.push_back(entryFor(t, pid++, books == BooksKind::Imported ? l.fitId : QString(),
                                     books, false));
    }
    if (file != FileKind::CsvPlain)
        c.statement.closingBalance = balance;
    const QDate next = first.addMonths(1);
    for (const Txn &t : generateMonth(rng, next.year(), next.month(), 0))
        if (t.date.day() <= 10)
            c.entries.push_back(entryFor(
                    t, pid++, books == BooksKind::Imported ? fitFor() : QString(), books, false));
    return c;
}

QString digitsOf(Money m)
{
    return QString::number(std::llabs(m.raw()) / 100);
}

Money fromDigits(const QString &d, bool negative)
{
    const qint64 c = d.toLongLong();
    return cents(negative ? -c : c);
}

// A slip of the keyboard that is not a swap of two neighbours: a digit
// changed, dropped or doubled, the point a place off, the cents mistyped.
Money mistype(Rng &rng, Money m)
{
    const bool neg = m.raw() < 0;
    for (;;) {
        QString d = digitsOf(m);
        switch (rng.below(5)) {
        case 0: {
            const int i = int(rng.below(d.size()));
            d[i] = QLatin1Char(char('0' + rng.below(10)));
            break;
        }
        case 1:
            if (d.size() > 2)
                d.remove(int(rng.below(d.size())), 1);
            break;
        case 2: {
            const int i = int(rng.below(d.size()));
            d.insert(i, d[i]);
            break;
        }
        case 3:
            d = rng.chance(0.5) || d.size() < 3 ? d + QLatin1Char('0') : d.left(d.size() - 1);
            break;
        default:
            d = d.left(d.size() - 2)
                    + QString::number(rng.range(0, 99)).rightJustified(2, QLatin1Char('0'));
            break;
        }
        const Money w = fromDigits(d, neg);
        if (w != m && !w.isZero() && !ReconcileMatcher::isTransposition(m, w))
            return w;
    }
}

std::optional<Money> transpose(Rng &rng, Money m)
{
    const QString d = digitsOf(m);
    std::vector<int> at;
    for (int i = 0; i + 1 < d.size(); ++i)
        if (d[i] != d[i + 1])
            at.push_back(i);
    if (at.empty())
        return std::nullopt;
    QString s = d;
    const int i = rng.pick(at);
    std::swap(s[i], s[i + 1]);
    return fromDigits(s, m.raw() < 0);
}

// The first day the books' and the statement's running balances part, from
// the generated data alone.
std::optional<QDate> truePartingDay(const Case &c)
{
    std::map<QDate, qint64> move; // books minus statement, per day
    const QDate opening = c.start.openingDate;
    for (const BookEntry &e : c.entries)
        if (!e.reconciled && e.date >= opening && e.date <= c.statement.endDate)
            move[e.date] += e.signedAmount.raw();
    for (const ReconcileLine &l : c.statement.lines)
        move[l.date] -= l.signedAmount.raw();
    qint64 diff = 0;
    for (const auto &[day, m] : move) {
        diff += m;
        if (diff != 0)
            return day;
    }
    return std::nullopt;
}

// Seeds one fault of the kind into the clean case; false when the case has
// nothing the fault can apply to (then the caller draws another).
bool seedFault(Rng &rng, Case &c, Kind kind)
{
    std::vector<size_t> inMonth;
    for (size_t i = 0; i < c.entries.size(); ++i)
        if (!c.entries[i].reconciled && c.entries[i].date >= c.start.firstDay
            && c.entries[i].date <= c.statement.endDate)
            inMonth.push_back(i);
    const size_t victim = rng.pick(inMonth);
    BookEntry &e = c.entries[victim];
    qint64 nextPid = 0;
    for (const BookEntry &b : c.entries)
        nextPid = std::max(nextPid, b.pid + 1);
    switch (kind) {
    case Kind::Missing:
        c.entries.erase(c.entries.begin() + qint64(victim));
        return true;
    case Kind::Extra:
    case Kind::ExtraAnyLine: {
        // Money the bank never moved: a purchase paid in cash or on another
        // card, a payment or a receipt recorded but never made, typed into
        // this account. Fees, settlements, wages and direct debits come from
        // the bank's side; a second one of those on its day is a copy, which
        // is why ExtraAnyLine (which draws them too) is reported apart.
        Rng other(quint64(rng.below(1 << 30)));
        const std::vector<Txn> spare =
                generateMonth(other, c.statement.endDate.year(), c.statement.endDate.month(), 0);
        std::vector<Txn> byHand;
        for (const Txn &t : spare) {
            auto among = [&t](const std::vector<Party> &parties) {
                return std::any_of(parties.begin(), parties.end(), [&t](const Party &p) {
                    return t.bankPayee == QLatin1String(p.bank);
                });
            };
            if (kind == Kind::ExtraAnyLine || among(kShops) || among(kSuppliers)
                || among(kCustomers) || t.bookPayee == QLatin1String("Cafe Roma")
                || t.bookPayee == QLatin1String("Subway"))
                byHand.push_back(t);
        }
        const Txn &t = other.pick(byHand);
        c.entries.push_back(entryFor(t, nextPid, QString(), BooksKind::Typed, false));
        return true;
    }
    case Kind::Wrong:
        e.signedAmount = mistype(rng, e.signedAmount);
        return true;
    case Kind::Transposed: {
        const std::optional<Money> t = transpose(rng, e.signedAmount);
        if (!t)
            return false;
        e.signedAmount = *t;
        return true;
    }
    case Kind::Duplicate: {
        BookEntry copy = e;
        copy.pid = nextPid;
        copy.fitId.clear();
        const bool receipt =
                e.signedAmount.raw() < 0
                && std::any_of(kShops.begin(), kShops.end(), [&e](const Party &p) {
                       return e.payee == QLatin1String(p.bank) || e.payee == QLatin1String(p.books);
                   });
        if (receipt && rng.chance(1.0 / 3)) {
            // A purchase typed again from its receipt: the shop's day, which
            // is the bank's or a day or two before it.
            copy.date = copy.date.addDays(-rng.range(0, 2));
            copy.reference.clear();
        }
        c.entries.push_back(copy);
        return true;
    }
    case Kind::Moved: {
        qint64 shift = rng.range(1, 5);
        if (rng.chance(0.5))
            shift = -shift;
        e.date = e.date.addDays(shift);
        return true;
    }
    }
    return false;
}

struct Tally
{
    int cases = 0;
    int named = 0;
    QMap<QString, int> misses;
};

QString describeMiss(const ReconcileResult &r, const QDate &day)
{
    const ReconcileFinding *f = r.cause();
    if (!r.partingDay)
        return QStringLiteral("no parting day");
    if (*r.partingDay != day)
        return QStringLiteral("another day");
    if (!f)
        return QStringLiteral("no cause");
    return QStringLiteral("named %1").arg(ReconcileFaultName(f->kind));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void timing(QTextStream &out, quint64 seed, FileKind file, BooksKind books)
{
    // 21 years of reconciled months, about 100,000 entries, then the month.
    Rng rng(seed);
    Case c = makeCase(rng, 0, 500, std::make_pair(file, books));
    std::vector<Txn> history;
    const QDate first = c.start.firstDay;
    for (int back = 1; history.size() + c.entries.size() < 100000; ++back) {
        const QDate m = first.addMonths(-back);
        std::vector<Txn> month = generateMonth(rng, m.year(), m.month(), 0);
        history.insert(history.begin(), month.begin(), month.end());
    }
    history.erase(history.begin(),
                  history.begin() + qint64(history.size() + c.entries.size() - 100000));
    // Books grow in date order: the history takes the low entry numbers.
    const qint64 shift = qint64(history.size());
    for (BookEntry &e : c.entries)
        e.pid += shift;
    std::vector<BookEntry> all;
    all.reserve(100000);
    for (size_t i = 0; i < history.size(); ++i)
        all.push_back(entryFor(history[i], qint64(i) + 1,
                               books == BooksKind::Imported && file == FileKind::Ofx
                                       ? QStringLiteral("H%1").arg(i)
                                       : QString(),
                               books, true));
    all.insert(all.end(), c.entries.begin(), c.entries.end());
    c.entries = std::move(all);
    c.start.openingDate = first.addYears(-30);

    const ReconcileMatcher matcher;
    auto run = [&](const Case &k, const char *title) {
        std::vector<double> ms;
        ReconcileResult last;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            last = matcher.match(k.statement, k.start, k.entries);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        out << QStringLiteral("  %1: median %2 ms, slowest %3 ms (%4 lines, %5 entries, %6)\n")
                        .arg(QLatin1String(title))
                        .arg(median(ms), 0, 'f', 1)
                        .arg(*std::max_element(ms.begin(), ms.end()), 0, 'f', 1)
                        .arg(k.statement.lines.size())
                        .arg(k.entries.size())
                        .arg(last.agrees()
                                     ? QStringLiteral("agrees")
                                     : QStringLiteral("%1 findings").arg(last.findings.size()));
    };
    out << QStringLiteral("Speed (%1):\n").arg(c.variant);
    {
        // The least any matcher must do: one pass over the books, summing
        // the open entries up to the end date.
        std::vector<double> ms;
        volatile qint64 sink = 0; // keeps the pass from being optimised away
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            Money sum;
            for (const BookEntry &e : c.entries)
                if (!e.reconciled && e.date >= c.start.openingDate && e.date <= c.statement.endDate)
                    sum += e.signedAmount;
            sink = sink + sum.raw();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        out << QStringLiteral("  baseline, one pass summing the open entries: median %1 ms\n")
                        .arg(median(ms), 0, 'f', 2);
    }
    run(c, "books that agree");
    Case faulty = c;
    Rng f(seed + 1);
    for (Kind k : kKinds)
        seedFault(f, faulty, k);
    run(faulty, "one fault of each kind");
    // A statement of another account: nothing pairs, everything is explained.
    Case stranger = c;
    for (ReconcileLine &l : stranger.statement.lines) {
        l.signedAmount = l.signedAmount + Money::fromRaw(100);
        l.fitId.prepend(QLatin1Char('X'));
    }
    run(stranger, "statement of another account");
    // The first reconciliation of an account kept for years without one:
    // every entry is open, and all but the month's have no line.
    Case never = c;
    for (BookEntry &e : never.entries)
        e.reconciled = false;
    run(never, "no reconciliation before: every entry open");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int casesPerKind = 400;
    quint64 seed = 20261215;
    QString show;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cases"))
            casesPerKind = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toULongLong();
        else if (args[i] == QLatin1String("--show"))
            show = args[i + 1];
    }

    const ReconcileMatcher matcher;
    out << QStringLiteral("Quality: %1 cases per kind, seed %2, one fault per case\n")
                    .arg(casesPerKind)
                    .arg(seed);
    int cleanAgree = 0;
    int lines = 0;
    for (int i = 0; i < casesPerKind; ++i) {
        Rng rng(seed * 1000003 + quint64(i));
        const Case c = makeCase(rng, 1, int(rng.range(300, 500)));
        lines += int(c.statement.lines.size());
        const ReconcileResult r = matcher.match(c.statement, c.start, c.entries);
        cleanAgree += r.agrees() && r.pairs.size() == c.statement.lines.size();
    }
    out << QStringLiteral("  books that agree: %1 of %2 months reconcile with every line paired "
                          "and nothing to explain (%3 lines a month on average)\n")
                    .arg(cleanAgree)
                    .arg(casesPerKind)
                    .arg(lines / std::max(1, casesPerKind));

    std::vector<Kind> rows(std::begin(kKinds), std::end(kKinds));
    rows.push_back(Kind::ExtraAnyLine);
    for (Kind kind : rows) {
        Tally tally;
        for (int i = 0; i < casesPerKind; ++i) {
            Rng rng(seed * 1000003 + quint64(int(kind) + 1) * 7919 * 1000 + quint64(i));
            Case c = makeCase(rng, 1, int(rng.range(300, 500)));
            while (!seedFault(rng, c, kind)) { }
            const std::optional<QDate> day = truePartingDay(c);
            const ReconcileResult r = matcher.match(c.statement, c.start, c.entries);
            ++tally.cases;
            const ReconcileFinding *f = r.cause();
            const bool named = day && r.partingDay == day && f && f->day == *day
                    && f->kind == expectedFault(kind);
            if (named) {
                ++tally.named;
                continue;
            }
            const QString miss = describeMiss(r, day.value_or(QDate()));
            ++tally.misses[miss];
            if (show == QLatin1String(kindArg(kind))) {
                out << QStringLiteral("    miss, case %1 (%2): fault day %3, %4\n")
                                .arg(i)
                                .arg(c.variant,
                                     day ? day->toString(Qt::ISODate) : QStringLiteral("none"),
                                     miss);
                QSet<qint64> amounts;
                for (const ReconcileFinding &g : r.findings) {
                    out << QStringLiteral("      %1 %2: %3\n")
                                    .arg(g.day.toString(Qt::ISODate), ReconcileFaultName(g.kind),
                                         g.message);
                    amounts << g.lineAmount.raw() << g.entryAmount.raw();
                }
                // Everything else of those amounts, to judge the miss by.
                for (const ReconcileLine &l : c.statement.lines)
                    if (amounts.contains(l.signedAmount.raw()))
                        out << QStringLiteral("        line %1 %2 %3 %4\n")
                                        .arg(l.lineNo)
                                        .arg(l.date.toString(Qt::ISODate), l.payee,
                                             l.signedAmount.toString());
                for (const BookEntry &e : c.entries)
                    if (amounts.contains(e.signedAmount.raw())
                        && e.date >= c.start.firstDay.addDays(-7))
                        out << QStringLiteral("        entry %1 %2 %3 %4%5\n")
                                        .arg(e.pid)
                                        .arg(e.date.toString(Qt::ISODate), e.payee,
                                             e.signedAmount.toString(),
                                             e.reconciled ? QStringLiteral(" reconciled")
                                                          : QString());
            }
        }
        QStringList missText;
        for (auto it = tally.misses.cbegin(); it != tally.misses.cend(); ++it)
            missText << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        out << QStringLiteral("  %1: day and kind named in %2 of %3 (%4%)%5\n")
                        .arg(QLatin1String(kindTitle(kind)))
                        .arg(tally.named)
                        .arg(tally.cases)
                        .arg(100.0 * tally.named / std::max(1, tally.cases), 0, 'f', 1)
                        .arg(missText.isEmpty() ? QString()
                                                : QStringLiteral("; missed: ")
                                             + missText.join(QStringLiteral(", ")));
    }
    out.flush();
    timing(out, seed, FileKind::Ofx, BooksKind::Imported);
    timing(out, seed, FileKind::CsvPlain, BooksKind::Typed);
    return 0;
}

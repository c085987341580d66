// How good and how quick the line suggester is, against today's exact-payee
// memory (the latest entry with exactly the same payee gives the account and
// GST, else the default account with GST).
//
// Books are generated with the noise of real bank text: store and terminal
// numbers, dates and card digits inside the text, the banks' own prefixes,
// a credit card whose statement cuts the text at 32 characters, merchant
// names whose spelling drifts, suppliers that share words, suppliers used
// for several accounts (by amount, by day, by whim, or until the owner
// changed his mind), an account deleted half way, new suppliers every
// month, GST-free suppliers, income, transfers, interest and fees, and an
// owner who is not perfectly consistent. The generator knows nothing of the
// suggester, and the suggester nothing of the generator's suppliers.
//
// The replay goes month by month in date order: each month's lines are
// predicted from the entries before that month only, then the month's true
// entries are learned. The first month has nothing before it and is left out.
//
//   bench_suggest [--seed N] [--months N] [--threshold X] [--raw-payees] [--verbose]
//   bench_suggest --journal FILE [--threshold X]
//   bench_suggest --speed [--seed N] [--entries N] [--lines N] [--runs N]
//
// --raw-payees: the books were written by today's import, which keeps the
// bank's text as the payee (so the owner's names for suppliers are rare).
// --journal: replays real books instead, from our own journal export
// (purselog-admin export ... --format csv): each entry's payee, description
// and reference stand for the bank's text, its account and GST are the answer.
// --speed: times build and suggestions for --lines lines against --entries
// entries (default 10,000 against 100,000), medians of --runs runs.

#include "plLineSuggester.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// --- Reproducible chance ------------------------------------------------------------

class Chance
{
public:
    explicit Chance(quint64 seed) : m_s(seed * 0x9E3779B97F4A7C15ULL + 1) { }
    quint64 next()
    {
        quint64 z = (m_s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) / double(1ULL << 53); }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    bool chance(double p) { return uniform() < p; }
    double normal()
    {
        const double u = std::max(uniform(), 1e-12), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }
    int poisson(double mean)
    {
        if (mean <= 0)
            return 0;
        const double l = std::exp(-mean);
        int k = 0;
        double p = 1;
        do {
            ++k;
            p *= uniform();
        } while (p > l);
        return k - 1;
    }
    template<typename T>
    const T &pick(const std::vector<T> &v)
    {
        return v[size_t(below(int(v.size())))];
    }
    QString pick(const QStringList &v) { return v.at(below(int(v.size()))); }

private:
    quint64 m_s;
};

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

QStringList words(const char *s)
{
    return L(s).split(QLatin1Char('|'));
}

// --- The owner's accounts -------------------------------------------------------------

struct AccountInfo
{
    const char *code;
    bool gst; // the usual treatment; suppliers may differ
};

const std::vector<AccountInfo> &chart()
{
    static const std::vector<AccountInfo> c = {
        { "100", true }, // sales
        { "110", false }, // interest received
        { "400", true }, // advertising
        { "404", false }, // bank fees
        { "412", true }, // accounting and consulting
        { "420", true }, // meals and entertainment
        { "425", true }, // freight and postage
        { "429", true }, // general expenses
        { "433", true }, // insurance
        { "441", false }, // legal and government fees
        { "445", true }, // light, power, water
        { "449", true }, // motor vehicle: fuel
        { "450", true }, // motor vehicle: repairs (deleted half way, merged into 449)
        { "453", true }, // office supplies
        { "461", true }, // printing and stationery
        { "469", true }, // rent
        { "473", true }, // repairs and maintenance
        { "477", false }, // wages
        { "478", false }, // superannuation
        { "485", true }, // subscriptions
        { "486", true }, // software (opened half way)
        { "489", true }, // telephone and internet
        { "493", true }, // travel
        { "500", true }, // staff amenities
        { "510", false }, // medical
        { "620", true }, // equipment
        { "800", false }, // drawings
        { "820", false }, // GST and tax payments
    };
    return c;
}

const QString DefaultAccount = QStringLiteral("429");
constexpr int SoftwareOpens = 18; // month account 486 appears; Adobe moves there
constexpr int RepairsDeleted = 24; // month account 450 goes; its work moves to 449

// --- Suppliers ------------------------------------------------------------------------

enum class Kind { Card, Online, DirectDebit, TransferOut, CreditIn, Interest, AccountFee, CardFee };

struct Stream
{
    QString account;
    bool gst = true;
    double perMonth = 1;
    int fixedDay = 0; // 0: any day
    double mean = 50; // dollars
    double spread = 0.4; // of log amounts; 0: the same amount each time (rising yearly)
    bool moneyIn = false;
};

struct Supplier
{
    int id = 0;
    QString ownerName; // what the owner writes as payee
    QStringList spellings; // the merchant's name as the banks print it, latest last
    std::vector<int> driftMonths; // month each later spelling takes over
    Kind kind = Kind::Card;
    std::vector<Stream> streams;
    int from = 0, to = 1 << 30; // months it trades with the owner
    QStringList stores; // "1234 NEWTOWN"; empty: no store in the text
    bool foreign = false; // card purchases abroad draw a fee line
};

struct Line
{
    BankLine bank;
    int supplier = 0;
    QString ownerName;
    QString account;
    bool gst = true;
    bool moneyIn = false;
    bool fromBank = true; // false: typed by hand (cash), only learned
};

const QStringList Suburbs =
        words("NEWTOWN|PARRAMATTA|CHATSWOOD|BONDI JUNCTION|SURRY HILLS|MARRICKVILLE|RYDE|HORNSBY|"
              "PENRITH|BANKSTOWN|LEICHHARDT|GLEBE|MANLY|DEE WHY|BURWOOD|STRATHFIELD|EPPING|"
              "CASTLE HILL|BLACKTOWN|LIVERPOOL|CAMPBELLTOWN|HURSTVILLE|KOGARAH|CRONULLA|MIRANDA|"
              "BALMAIN|ROZELLE|ASHFIELD|CAMPSIE|AUBURN|MOSMAN|NEUTRAL BAY|CROWS NEST|ARTARMON|"
              "WILLOUGHBY|ST LEONARDS|PYRMONT|ULTIMO|ALEXANDRIA|MASCOT");
const QStringList NameWords = words(
        "BLUE WREN|GOLDEN|HARBOUR|CORNER|VILLAGE|OLD MILL|RIVERSIDE|NORTHSIDE|SUNNY|LITTLE|"
        "GRAND|ROYAL|PARKSIDE|BAYVIEW|HILLTOP|GREENLEAF|RED DOOR|SILVER|OCEAN|WATTLE|IRONBARK|"
        "NGUYEN|SMITH|JONES|PATEL|CHEN|KELLY|MURPHY|ROSSI|WILLIAMS|TAYLOR|BROWN|WILSON|MARTIN|"
        "WALKER|HALL|YOUNG|KING|WRIGHT|SCOTT|COOPER|WARD|MORGAN|BAILEY|HUGHES|PRICE|BELL|"
        "SOUTHERN CROSS|EASTSIDE|WESTGATE|KOOKABURRA|BANKSIA|JACARANDA|MAGPIE|PELICAN|ORBIT|"
        "SUMMIT|KEYSTONE|CEDAR|EMBER|MOSAIC|HARVEST|FOUNDRY|LANTERN|COMPASS|ANCHOR|MAPLE");

// What kinds of small business a new supplier is, how its name reads, what
// the owner books it to.
struct Category
{
    QStringList patterns; // "{N}" is a name from NameWords
    const char *account;
    bool gst;
    double mean, spread;
};

const std::vector<Category> &categories()
{
    static const std::vector<Category> c = {
        { words("{N} CAFE|CAFE {N}|{N} ESPRESSO|{N} COFFEE|{N} BAKERY"), "420", true, 18, 0.5 },
        { words("{N} THAI|{N} PIZZA|{N} SUSHI|{N} KITCHEN|{N} BISTRO|{N} HOTEL"), "420", true, 60,
          0.6 },
        { words("{N} HARDWARE|{N} TIMBER|{N} PLUMBING|{N} ELECTRICAL"), "473", true, 180, 0.8 },
        { words("{N} MOTORS|{N} AUTO|{N} TYRES|{N} SMASH REPAIRS"), "450", true, 350, 0.7 },
        { words("{N} PHARMACY|{N} CHEMIST"), "510", false, 30, 0.5 },
        { words("{N} PRINTING|{N} PRINT|{N} SIGNS"), "461", true, 150, 0.7 },
        { words("{N} COURIERS|{N} FREIGHT|{N} EXPRESS"), "425", true, 45, 0.5 },
        { words("{N} PARKING|{N} CAR PARK"), "493", true, 22, 0.4 },
        { words("{N} PTY LTD|{N} & ASSOCIATES|{N} PARTNERS|{N} GROUP"), "412", true, 900, 0.6 },
        { words("{N} TRADING|{N} STORE|{N} WAREHOUSE|{N} DISCOUNTS"), "429", true, 70, 0.8 },
    };
    return c;
}

class Generator
{
public:
    Generator(quint64 seed, int months, double scale)
        : m_rnd(seed), m_months(months), m_scale(scale)
    {
        makeKnownSuppliers();
    }

    // Lines of one month, in date order: statement lines and entries typed by hand.
    std::vector<Line> month(int m);
    QDate firstDay(int m) const { return QDate(2023, 7, 1).addMonths(m); }
    QSet<QString> accountsAt(int m) const
    {
        QSet<QString> s;
        for (const AccountInfo &a : chart()) {
            const QString code = L(a.code);
            if (code == QLatin1String("486") && m < SoftwareOpens)
                continue;
            if (code == QLatin1String("450") && m >= RepairsDeleted)
                continue;
            s.insert(code);
        }
        return s;
    }

private:
    Supplier &add(const char *owner, const char *spellings, Kind kind, std::vector<Stream> streams)
    {
        Supplier s;
        s.id = int(m_suppliers.size());
        s.ownerName = L(owner);
        s.spellings = words(spellings);
        s.kind = kind;
        s.streams = std::move(streams);
        m_suppliers.push_back(s);
        return m_suppliers.back();
    }
    static Stream out(const char *account, bool gst, double perMonth, double mean, double spread,
                      int fixedDay = 0)
    {
        return { L(account), gst, perMonth, fixedDay, mean, spread, false };
    }
    static Stream in(const char *account, bool gst, double perMonth, double mean, double spread,
                     int fixedDay = 0)
    {
        return { L(account), gst, perMonth, fixedDay, mean, spread, true };
    }
    void makeKnownSuppliers();
    void addStores(Supplier &s, int n);
    void addDrift(Supplier &s);
    Supplier makeNewSupplier(int month);
    QString spellingAt(const Supplier &s, int m, int day);
    BankLine bankText(const Supplier &s, const QString &spelling, QDate date, Money amount,
                      bool moneyIn);
    Money amountOf(const Stream &st, int m);
    QString card(int m) const { return m < 20 ? QStringLiteral("4821") : QStringLiteral("7305"); }

    Chance m_rnd;
    int m_months;
    double m_scale;
    std::vector<Supplier> m_suppliers;
    std::vector<int> m_fixedCents; // per supplier and stream: the amount of fixed charges
};

void Generator::addStores(Supplier &s, int n)
{
    for (int i = 0; i < n; ++i)
        s.stores << QStringLiteral("%1 %2").arg(1000 + m_rnd.below(9000)).arg(m_rnd.pick(Suburbs));
}

// A merchant's name as the banks print it changes now and then: a letter
// dropped or swapped, a company suffix added, a payment processor's prefix,
// a shorter form.
void Generator::addDrift(Supplier &s)
{
    const int events = m_rnd.below(3); // 0, 1 or 2 changes over the years
    for (int i = 0; i < events; ++i) {
        QString t = s.spellings.last();
        switch (m_rnd.below(5)) {
        case 0: { // a vowel dropped
            for (int tries = 0; tries < 10; ++tries) {
                const int p = 1 + m_rnd.below(int(t.size()) - 2);
                if (QStringLiteral("AEIOU").contains(t.at(p))) {
                    t.remove(p, 1);
                    break;
                }
            }
            break;
        }
        case 1: { // two letters swapped
            const int p = 1 + m_rnd.below(int(t.size()) - 3);
            if (t.at(p).isLetter() && t.at(p + 1).isLetter())
                std::swap(t[p], t[p + 1]);
            break;
        }
        case 2:
            t += m_rnd.chance(0.5) ? QStringLiteral(" PTY LTD") : QStringLiteral(" P/L");
            break;
        case 3:
            t = (m_rnd.chance(0.5) ? QStringLiteral("SQ *") : QStringLiteral("SMP*")) + t;
            break;
        case 4:
            if (t.size() > 12)
                t = t.left(10 + m_rnd.below(3)).trimmed();
            else
                t += QStringLiteral(" ") + m_rnd.pick(Suburbs);
            break;
        }
        if (t == s.spellings.last())
            continue;
        s.spellings << t;
        s.driftMonths.push_back(s.from
                                + m_rnd.below(std::max(1, std::min(s.to, m_months) - s.from)));
    }
    std::sort(s.driftMonths.begin(), s.driftMonths.end());
}

void Generator::makeKnownSuppliers()
{
    const double k = m_scale;
    // Groceries and amenities: three chains.
    add("WOOLWORTHS", "WOOLWORTHS", Kind::Card, { out("500", true, 3 * k, 45, 0.6) });
    add("COLES", "COLES", Kind::Card, { out("500", true, 2 * k, 40, 0.6) });
    add("ALDI", "ALDI STORES", Kind::Card, { out("500", true, 1 * k, 35, 0.5) });
    // Fuel: 7-Eleven sells fuel (big) and snacks (small).
    add("BP", "BP", Kind::Card, { out("449", true, 2 * k, 75, 0.3) });
    add("SHELL", "SHELL COLES EXPRESS", Kind::Card, { out("449", true, 1.5 * k, 70, 0.3) });
    add("AMPOL", "AMPOL", Kind::Card, { out("449", true, 1 * k, 72, 0.3) });
    add("7-ELEVEN", "7-ELEVEN", Kind::Card,
        { out("449", true, 1.5 * k, 70, 0.3), out("420", true, 1 * k, 9, 0.4) });
    // Office supplies, now and then equipment; Bunnings at whim.
    add("OFFICEWORKS", "OFFICEWORKS", Kind::Card,
        { out("453", true, 2 * k, 45, 0.6), out("620", true, 0.12 * k, 1400, 0.4) });
    add("BUNNINGS", "BUNNINGS WAREHOUSE|BUNNINGS", Kind::Card,
        { out("473", true, 1.2 * k, 80, 0.8), out("429", true, 0.5 * k, 80, 0.8) });
    add("JB HI-FI", "JB HI FI", Kind::Card, { out("620", true, 0.15 * k, 900, 0.6) });
    // Telephone, internet, power, water (water is GST-free, on the same account).
    add("TELSTRA", "TELSTRA", Kind::DirectDebit, { out("489", true, 1, 129, 0, 12) });
    add("OPTUS", "OPTUS MOBILE", Kind::DirectDebit, { out("489", true, 1, 65, 0, 20) });
    add("AUSSIE BROADBAND", "AUSSIE BROADBAND", Kind::DirectDebit,
        { out("489", true, 1, 89, 0, 5) });
    add("AGL", "AGL ENERGY", Kind::DirectDebit, { out("445", true, 0.34, 420, 0.25) });
    add("SYDNEY WATER", "SYDNEY WATER", Kind::DirectDebit, { out("445", false, 0.34, 260, 0.2) });
    // Travel, meals: Uber's two businesses share its name.
    add("UBER", "UBER *TRIP|UBER *TRIP HELP.UBER.COM", Kind::Online,
        { out("493", true, 2 * k, 28, 0.5) });
    add("UBER EATS", "UBER *EATS|UBER *EATS HELP.UBER.COM", Kind::Online,
        { out("420", true, 1.5 * k, 38, 0.4) });
    add("QANTAS", "QANTAS AIRWAYS", Kind::Online, { out("493", true, 0.3 * k, 420, 0.5) });
    add("VIRGIN AUSTRALIA", "VIRGIN AUSTRALIA", Kind::Online,
        { out("493", true, 0.2 * k, 310, 0.5) });
    // Google and Amazon each sell several things the owner books apart.
    add("GOOGLE ADS", "GOOGLE *ADS", Kind::Online, { out("400", true, 1, 250, 0.5) });
    add("GOOGLE WORKSPACE", "GOOGLE *GSUITE|GOOGLE *WORKSPACE", Kind::Online,
        { out("485", true, 1, 18, 0) });
    add("GOOGLE CLOUD", "GOOGLE *CLOUD", Kind::Online, { out("485", true, 1, 35, 0.5) });
    add("AMAZON", "AMAZON AU|AMAZON MKTPLC AU", Kind::Online, { out("453", true, 1 * k, 60, 0.7) });
    add("AMAZON WEB SERVICES", "AMAZON WEB SERVICES", Kind::Online,
        { out("485", true, 1, 120, 0.4) });
    add("AMAZON PRIME", "AMAZON PRIME AU", Kind::Online, { out("485", true, 1, 9.99, 0) });
    // Software; Adobe moves to its own account when the owner opens one.
    add("MICROSOFT", "MICROSOFT*365", Kind::Online, { out("485", true, 1, 15, 0) });
    add("ADOBE", "ADOBE SYSTEMS|ADOBE", Kind::Online, { out("485", true, 1, 76, 0) });
    add("XERO", "XERO AUSTRALIA", Kind::Online, { out("485", true, 1, 65, 0) });
    Supplier &zoom = add("ZOOM", "ZOOM.US", Kind::Online, { out("485", false, 1, 22, 0) });
    zoom.foreign = true;
    Supplier &linkedin =
            add("LINKEDIN", "LINKEDIN", Kind::Online, { out("400", false, 0.5, 60, 0.3) });
    linkedin.foreign = true;
    // Post and freight.
    add("AUSTRALIA POST", "AUSTRALIA POST|AUST POST", Kind::Card,
        { out("425", true, 1.5 * k, 25, 0.7) });
    add("SENDLE", "SENDLE", Kind::Online, { out("425", true, 0.8 * k, 16, 0.4) });
    // Insurance, government, tax.
    add("ALLIANZ", "ALLIANZ INSURANCE", Kind::DirectDebit, { out("433", true, 1, 95, 0, 3) });
    add("NRMA INSURANCE", "NRMA INSURANCE", Kind::DirectDebit,
        { out("433", true, 0.085, 1150, 0.1) });
    add("ASIC", "ASIC", Kind::Online, { out("441", false, 0.085, 310, 0) });
    add("ATO", "TAX OFFICE PAYMENTS|ATO", Kind::TransferOut,
        { out("820", false, 0.34, 3800, 0.4, 28) });
    // Rent, the accountant, wages (a fixed day and amount) against drawings
    // (any day) to the same account of the owner's, super.
    add("HARBOUR REALTY", "TRANSFER TO HARBOUR REALTY TRUST", Kind::TransferOut,
        { out("469", true, 1, 2200, 0, 1) });
    add("SMITH & CO ACCOUNTANTS", "SMITH AND CO ACCOUNTANTS", Kind::TransferOut,
        { out("412", true, 0.34, 990, 0.2) });
    add("J CITIZEN", "TRANSFER TO J CITIZEN", Kind::TransferOut,
        { out("477", false, 2, 2600, 0, 15), out("800", false, 1.2, 900, 0.7) });
    add("AUSTRALIANSUPER", "AUSTRALIANSUPER|CLEARING HOUSE AUSTRALIANSUPER", Kind::TransferOut,
        { out("478", false, 1, 520, 0, 28) });
    // The bank itself.
    add("BANK FEES", "ACCOUNT KEEPING FEE|MONTHLY ACCOUNT FEE", Kind::AccountFee,
        { out("404", false, 1, 10, 0, 28) });
    add("INTEREST", "INTEREST CREDIT|CREDIT INTEREST", Kind::Interest,
        { in("110", false, 1, 14, 0.6, 28) });
    add("BANK FEES", "INTERNATIONAL TRANSACTION FEE|O/S TRANS FEE", Kind::CardFee,
        { out("404", false, 0, 1, 0.3) });
    // Income: clients pay in, more of them as the years go; card takings.
    add("STRIPE", "STRIPE PAYMENTS AUSTRALIA|STRIPE TRANSFER", Kind::CreditIn,
        { in("100", true, 2 * k, 1800, 0.6) });
    add("SQUARE", "SQUARE AUSTRALIA PAYOUT|SQUARE AU", Kind::CreditIn,
        { in("100", true, 3 * k, 400, 0.7) });

    for (Supplier &s : m_suppliers) {
        s.from = 0;
        if (s.kind == Kind::Card)
            addStores(s, 1 + m_rnd.below(4));
        if (s.kind == Kind::Card || s.kind == Kind::Online)
            addDrift(s);
    }
    // Clients arrive over the years; each pays now and then.
    for (int c = 0; c < 14; ++c) {
        const QString name = m_rnd.pick(NameWords) + QLatin1Char(' ')
                + m_rnd.pick(words("PTY LTD|CONSTRUCTIONS|DESIGN|HOLDINGS|MEDICAL|LEGAL|TRUST"));
        Supplier s;
        s.id = int(m_suppliers.size());
        s.ownerName = name;
        s.spellings << name;
        s.kind = Kind::CreditIn;
        s.streams = { in("100", true, (0.4 + m_rnd.uniform()) * k, 2000 + m_rnd.below(6000), 0.5) };
        s.from = c < 5 ? 0 : m_rnd.below(m_months);
        s.to = s.from + 6 + m_rnd.below(40);
        m_suppliers.push_back(s);
    }
}

Supplier Generator::makeNewSupplier(int month)
{
    const Category &c = m_rnd.pick(categories());
    QString name = c.patterns.at(m_rnd.below(int(c.patterns.size())));
    name.replace(QStringLiteral("{N}"), m_rnd.pick(NameWords));
    Supplier s;
    s.id = int(m_suppliers.size());
    s.ownerName = name;
    s.spellings << name;
    s.kind = Kind::Card;
    s.from = month;
    // Most are met once; some become regulars for a while.
    double perMonth = 0;
    if (m_rnd.chance(0.45)) {
        s.to = month + 1;
        perMonth = 1.0;
    } else {
        s.to = month + 2 + m_rnd.below(30);
        perMonth = (0.3 + 1.5 * m_rnd.uniform()) * m_scale;
    }
    Stream st = out(c.account, c.gst, perMonth, c.mean * std::exp(0.5 * m_rnd.normal()), c.spread);
    if (QString::fromLatin1(c.account) == QLatin1String("450") && month >= RepairsDeleted)
        st.account = QStringLiteral("449");
    s.streams = { st };
    addStores(s, 1);
    addDrift(s);
    return s;
}

QString Generator::spellingAt(const Supplier &s, int m, int day)
{
    int i = 0;
    for (size_t k = 0; k < s.driftMonths.size(); ++k)
        if (m > s.driftMonths[k] || (m == s.driftMonths[k] && day > 15))
            i = int(k) + 1;
    // Both spellings appear for a while after a change.
    if (i > 0 && m - s.driftMonths[size_t(i - 1)] < 2 && m_rnd.chance(0.3))
        --i;
    return s.spellings.at(i);
}

Money Generator::amountOf(const Stream &st, int m)
{
    double dollars;
    if (st.spread == 0) // a fixed charge, dearer each year
        dollars = st.mean * std::pow(1.05, m / 12);
    else
        dollars = st.mean * std::exp(st.spread * m_rnd.normal());
    dollars = std::clamp(dollars, 0.5, 200000.0);
    const qint64 cents = qint64(std::llround(dollars * 100));
    return Money::fromRaw(cents * 100);
}

// What the bank writes. The business account's CSV keeps the whole text;
// the credit card's OFX cuts its NAME at 32 characters and carries a
// transaction type.
BankLine Generator::bankText(const Supplier &s, const QString &spelling, QDate date, Money amount,
                             bool moneyIn)
{
    BankLine b;
    b.date = date;
    b.amount = moneyIn ? amount : -amount;
    const QString ddmm = date.toString(QStringLiteral("dd/MM"));
    const QString store = s.stores.isEmpty() ? QString() : m_rnd.pick(s.stores);
    const int month = (date.year() - 2023) * 12 + date.month() - 7;
    const QString cardNo = card(month);
    auto ref = [&] { return QString::number(100000 + m_rnd.below(900000)); };
    switch (s.kind) {
    case Kind::Card:
    case Kind::Online: {
        QString where = store;
        if (s.kind == Kind::Card && m_rnd.chance(0.1)) // a store the owner rarely visits
            where = QStringLiteral("%1 %2").arg(1000 + m_rnd.below(9000)).arg(m_rnd.pick(Suburbs));
        const QString merchant = where.isEmpty() ? spelling : spelling + QLatin1Char(' ') + where;
        if (m_rnd.chance(0.55)) { // debit card, business account CSV
            const int f = m_rnd.below(3);
            if (f == 0)
                b.payee =
                        QStringLiteral("%1 AU AUS Card xx%2 Value Date: %3")
                                .arg(merchant, cardNo, date.toString(QStringLiteral("dd/MM/yyyy")));
            else if (f == 1)
                b.payee = QStringLiteral("EFTPOS PURCHASE %1 %2").arg(ddmm, merchant);
            else
                b.payee = QStringLiteral("VISA DEBIT PURCHASE CARD %1 %2").arg(cardNo, merchant);
        } else { // credit card OFX
            b.payee = QStringLiteral("VISA PURCHASE %1 %2").arg(ddmm, merchant).left(32).trimmed();
            b.transactionType = moneyIn ? QStringLiteral("CREDIT") : QStringLiteral("POS");
            if (m_rnd.chance(0.3))
                b.reference = ref();
        }
        break;
    }
    case Kind::DirectDebit:
        b.payee = QStringLiteral("DIRECT DEBIT %1 %2").arg(spelling, ref());
        if (m_rnd.chance(0.5))
            b.reference = ref();
        break;
    case Kind::TransferOut:
        b.payee = spelling.startsWith(QLatin1String("TRANSFER"))
                ? QStringLiteral("%1 REF %2").arg(spelling, ref())
                : QStringLiteral("BPAY %1 %2").arg(spelling, ref());
        break;
    case Kind::CreditIn:
        b.payee = m_rnd.chance(0.5) ? QStringLiteral("DIRECT CREDIT %1 %2").arg(spelling, ref())
                                    : QStringLiteral("TRANSFER FROM %1 INV%2")
                                              .arg(spelling)
                                              .arg(1000 + m_rnd.below(9000));
        break;
    case Kind::Interest:
        b.payee = spelling;
        break;
    case Kind::AccountFee:
        b.payee = spelling;
        break;
    case Kind::CardFee:
        b.payee = QStringLiteral("%1 %2").arg(spelling, ddmm).left(32);
        b.transactionType = QStringLiteral("FEE");
        break;
    }
    return b;
}

std::vector<Line> Generator::month(int m)
{
    std::vector<Line> lines;
    const QDate first = firstDay(m);
    const int days = first.daysInMonth();
    // New small suppliers this month.
    const int fresh = m_rnd.poisson(9 * m_scale);
    for (int i = 0; i < fresh; ++i)
        m_suppliers.push_back(makeNewSupplier(m));

    int cardFeeSupplier = -1;
    for (const Supplier &s : m_suppliers)
        if (s.kind == Kind::CardFee)
            cardFeeSupplier = s.id;

    const size_t count = m_suppliers.size();
    for (size_t si = 0; si < count; ++si) {
        const Supplier &s = m_suppliers[si];
        if (m < s.from || m >= s.to || s.kind == Kind::CardFee)
            continue;
        for (const Stream &st : s.streams) {
            int n = st.fixedDay
                    ? (st.perMonth >= 1 ? int(st.perMonth) : (m_rnd.chance(st.perMonth) ? 1 : 0))
                    : m_rnd.poisson(st.perMonth);
            // One-off suppliers made this month appear once.
            if (s.from == m && s.to == m + 1)
                n = 1;
            for (int i = 0; i < n; ++i) {
                const int day = st.fixedDay ? std::min(st.fixedDay, days) : 1 + m_rnd.below(days);
                const QDate date = first.addDays(day - 1);
                Line l;
                l.supplier = s.id;
                l.ownerName = s.ownerName;
                l.account = st.account;
                l.gst = st.gst;
                l.moneyIn = st.moneyIn;
                if (s.ownerName == QLatin1String("ADOBE") && m >= SoftwareOpens)
                    l.account = QStringLiteral("486");
                if (l.account == QLatin1String("450") && m >= RepairsDeleted)
                    l.account = QStringLiteral("449");
                const Money amount = amountOf(st, m);
                // Now and then a refund: money back from a card supplier.
                if (!st.moneyIn && s.kind == Kind::Card && m_rnd.chance(0.01))
                    l.moneyIn = true;
                // The owner is not a machine: a few entries go elsewhere.
                if (m_rnd.chance(0.004))
                    l.account = L(chart()[size_t(2 + m_rnd.below(int(chart().size()) - 2))].code);
                if (m_rnd.chance(0.002))
                    l.gst = !l.gst;
                if (!accountsAt(m).contains(l.account))
                    l.account = st.account == QLatin1String("450") ? QStringLiteral("449")
                                                                   : DefaultAccount;
                // Cash now and then: typed by hand, not on a statement.
                if (s.kind == Kind::Card && m_rnd.chance(0.05)) {
                    l.fromBank = false;
                    l.bank.date = date;
                    l.bank.amount = l.moneyIn ? amount : -amount;
                    l.bank.payee = s.ownerName;
                    l.bank.memo = QStringLiteral("CASH");
                } else {
                    l.bank = bankText(s, spellingAt(s, m, day), date, amount, l.moneyIn);
                }
                lines.push_back(l);
                if (s.foreign && l.fromBank && cardFeeSupplier >= 0) {
                    const Supplier &fee = m_suppliers[size_t(cardFeeSupplier)];
                    Line f;
                    f.supplier = fee.id;
                    f.ownerName = fee.ownerName;
                    f.account = QStringLiteral("404");
                    f.gst = false;
                    const Money feeAmount = Money::fromRaw(
                            std::max<qint64>(100, amount.raw() * 3 / 100 / 100 * 100));
                    f.bank = bankText(fee, m_rnd.pick(fee.spellings), date, feeAmount, false);
                    lines.push_back(f);
                }
            }
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.bank.date < b.bank.date; });
    return lines;
}

// --- Today's behaviour ----------------------------------------------------------------

// The latest entry with exactly the same payee, as the import keeps payees
// (capitals, blanks made one, at most 80 characters).
class ExactPayeeMemory
{
public:
    static QString key(const QString &payee) { return payee.simplified().toUpper().left(80); }
    void learn(const QString &payee, const QString &account, bool gst)
    {
        m_memory.insert(key(payee), { account, gst });
    }
    bool find(const QString &payee, QString *account, bool *gst) const
    {
        auto it = m_memory.constFind(key(payee));
        if (it == m_memory.constEnd())
            return false;
        *account = it->first;
        *gst = it->second;
        return true;
    }

private:
    QHash<QString, std::pair<QString, bool>> m_memory;
};

// The entry the books hold for a line: the new import keeps the owner's
// payee and the bank's text as description; today's keeps the bank's text
// as payee.
LearnedEntry entryOf(const Line &l, qint64 pid, bool rawPayees)
{
    LearnedEntry e;
    e.pid = pid;
    e.date = l.bank.date;
    e.moneyIn = l.moneyIn;
    const QString bankText = l.bank.memo.isEmpty() ? l.bank.payee : l.bank.memo;
    e.payee = (rawPayees && l.fromBank) ? ExactPayeeMemory::key(l.bank.payee) : l.ownerName;
    e.description = l.fromBank ? bankText.toUpper() : QStringLiteral("CASH");
    e.reference = l.bank.reference;
    e.accountCode = l.account;
    e.amount = l.bank.amount < Money() ? -l.bank.amount : l.bank.amount;
    e.includesGst = l.gst;
    return e;
}

// --- Our own journal export: a labelled set from real books -----------------------------

// Fields of a CSV text as our exports write it (quotes doubled inside quoted fields).
std::vector<QStringList> readCsv(const QString &text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else
                    quoted = false;
            } else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (any || !field.isEmpty()) {
                row << field;
                rows.push_back(row);
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// The entries of a journal export (purselog-admin export --format csv), as
// lines whose texts are the entries' own, by month from the first.
struct Journal
{
    std::vector<std::vector<Line>> months;
    QSet<QString> accounts;
    QDate first;
};

Journal readJournal(const QString &path)
{
    Journal j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    const std::vector<QStringList> rows = readCsv(QString::fromUtf8(f.readAll()));
    if (rows.empty())
        return j;
    const QStringList &head = rows.front();
    auto col = [&](const char *name) { return head.indexOf(L(name)); };
    const int cType = col("JRNLTYPE"), cDate = col("JRNLDATE"), cPayee = col("PAYEE"),
              cRef = col("REFERENCE"), cDesc = col("DESCRIPTION"), cAcc = col("ACCOUNTCODE"),
              cAmount = col("AMOUNT"), cGst = col("INCLUDESGST");
    if (std::min({ cType, cDate, cPayee, cRef, cDesc, cAcc, cAmount, cGst }) < 0) {
        std::fprintf(stderr, "%s is not a journal export\n", qPrintable(path));
        std::exit(2);
    }
    std::vector<Line> all;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList &v = rows[r];
        if (v.size() < head.size())
            continue;
        Line l;
        l.bank.date = QDate::fromString(v[cDate].left(10), Qt::ISODate);
        const auto amount = Money::parse(v[cAmount]).value;
        if (!l.bank.date.isValid() || !amount)
            continue;
        l.moneyIn = v[cType].trimmed().toUpper() == QLatin1String("PAYMENTS");
        l.bank.amount = l.moneyIn ? *amount : -*amount;
        l.bank.payee = v[cPayee];
        l.bank.memo = v[cDesc] == v[cPayee] ? QString() : v[cDesc];
        l.bank.reference = v[cRef];
        l.ownerName = v[cPayee].simplified().toUpper();
        l.account = v[cAcc].trimmed().toUpper();
        l.gst = v[cGst].trimmed() == QLatin1String("1");
        j.accounts.insert(l.account);
        all.push_back(l);
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Line &a, const Line &b) { return a.bank.date < b.bank.date; });
    if (all.empty())
        return j;
    j.first = QDate(all.front().bank.date.year(), all.front().bank.date.month(), 1);
    for (Line &l : all) {
        const int m =
                (l.bank.date.year() - j.first.year()) * 12 + l.bank.date.month() - j.first.month();
        if (int(j.months.size()) <= m)
            j.months.resize(size_t(m) + 1);
        j.months[size_t(m)].push_back(l);
    }
    return j;
}

// --- Figures ----------------------------------------------------------------------------

struct Tally
{
    int lines = 0, right = 0;
    int seen = 0, seenRight = 0, seenGstRight = 0;
    int fresh = 0, freshRight = 0;
    int filled = 0, filledRight = 0, filledBothRight = 0;
    int gstRight = 0;
    int payeeRight = 0;
    static double pct(int a, int b) { return b ? 100.0 * a / b : 0.0; }
};

struct Options
{
    quint64 seed = 20261215;
    int months = 36;
    double threshold = LineSuggester::DefaultThreshold;
    bool rawPayees = false;
    QString journal;
    bool speed = false;
    int entries = 100000, lines = 10000, runs = 5;
    bool verbose = false;
};

// The largest share of lines that could be filled in with at least 99% of
// them right, had the threshold been set for it: how well the confidence
// sorts right from wrong, whatever threshold is chosen.
std::pair<double, double> fillAt99(std::vector<std::pair<double, bool>> scored)
{
    std::sort(scored.begin(), scored.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    int right = 0;
    std::pair<double, double> best{ 0, 1 };
    for (size_t i = 0; i < scored.size(); ++i) {
        right += scored[i].second;
        const bool tie = i + 1 < scored.size() && scored[i + 1].first == scored[i].first;
        if (!tie && right >= 0.99 * double(i + 1))
            best = { double(i + 1) / double(scored.size()), scored[i].first };
    }
    return best;
}

void replay(const Options &o)
{
    Journal journal;
    std::unique_ptr<Generator> gen;
    int months = o.months;
    if (!o.journal.isEmpty()) {
        journal = readJournal(o.journal);
        months = int(journal.months.size());
    } else
        gen = std::make_unique<Generator>(o.seed, o.months, 1.0);
    auto accountsAt = [&](int m) { return gen ? gen->accountsAt(m) : journal.accounts; };

    LineSuggester engine;
    engine.setDefaultAccount(DefaultAccount);
    engine.setThreshold(o.threshold);
    engine.build({}, accountsAt(0));
    ExactPayeeMemory memory;
    QSet<QString> seenSuppliers; // owner names with an entry before this month
    Tally ours, base;
    int bins[10][2] = {};
    std::vector<std::pair<double, bool>> scored;
    qint64 pid = 0;
    int entries = 0;
    for (int m = 0; m < months; ++m) {
        const std::vector<Line> lines = gen ? gen->month(m) : journal.months[size_t(m)];
        engine.setAccounts(accountsAt(m));
        std::vector<BankLine> bank;
        std::vector<const Line *> truth;
        for (const Line &l : lines)
            if (l.fromBank) {
                bank.push_back(l.bank);
                truth.push_back(&l);
            }
        const std::vector<Suggestion> got =
                m > 0 ? engine.suggestAll(bank) : std::vector<Suggestion>();
        for (size_t i = 0; i < got.size(); ++i) {
            const Line &t = *truth[i];
            const Suggestion &s = got[i];
            const bool seen = seenSuppliers.contains(t.ownerName);
            const bool right = s.accountCode == t.account;
            const bool gstRight = s.includesGst == t.gst;
            ++ours.lines;
            ours.right += right;
            ours.gstRight += gstRight;
            if (seen) {
                ++ours.seen;
                ours.seenRight += right;
                ours.seenGstRight += gstRight;
                ours.payeeRight += s.payee == t.ownerName;
            } else {
                ++ours.fresh;
                ours.freshRight += right;
            }
            if (!s.needsCheck) {
                ++ours.filled;
                ours.filledRight += right;
                ours.filledBothRight += right && gstRight;
            }
            ++bins[std::min(9, int(s.confidence * 10))][right ? 1 : 0];
            scored.push_back({ s.confidence, right });
            if (o.verbose && (!right || !gstRight || (seen && s.needsCheck)))
                std::printf("%s m%d conf %.2f account %s/%s GST %d/%d  %s | %s\n",
                            !right              ? "wrong"
                                    : !gstRight ? "gst"
                                                : "unsure",
                            m, s.confidence, qPrintable(t.account), qPrintable(s.accountCode),
                            t.gst, s.includesGst, qPrintable(t.bank.payee),
                            qPrintable(t.ownerName));

            QString account;
            bool gst = true;
            const bool found = memory.find(t.bank.payee, &account, &gst);
            if (!found)
                account = DefaultAccount;
            const bool baseRight = account == t.account;
            ++base.lines;
            base.right += baseRight;
            base.gstRight += gst == t.gst;
            if (seen) {
                ++base.seen;
                base.seenRight += baseRight;
                base.seenGstRight += gst == t.gst;
                base.payeeRight += ExactPayeeMemory::key(t.bank.payee) == t.ownerName;
            } else {
                ++base.fresh;
                base.freshRight += baseRight;
            }
            if (found) {
                ++base.filled;
                base.filledRight += baseRight;
                base.filledBothRight += baseRight && gst == t.gst;
            }
        }
        // The month's true entries go into the books.
        for (const Line &l : lines) {
            engine.learn(entryOf(l, ++pid, o.rawPayees));
            memory.learn(l.fromBank ? l.bank.payee : l.ownerName, l.account, l.gst);
            seenSuppliers.insert(l.ownerName);
            ++entries;
        }
    }

    if (gen)
        std::printf("Replay of generated books: seed %llu, %d months, %d entries, %d statement "
                    "lines predicted (months 2 to %d)%s; threshold %.2f.\n\n",
                    (unsigned long long)o.seed, months, entries, ours.lines, months,
                    o.rawPayees ? ", books written as today's import writes them (the bank's "
                                  "text as payee)"
                                : "",
                    o.threshold);
    else
        std::printf("Replay of %s: %d months from %s, %d entries, %d predicted (months 2 "
                    "on); threshold %.2f.\n\n",
                    qPrintable(o.journal), months, qPrintable(journal.first.toString(Qt::ISODate)),
                    entries, ours.lines, o.threshold);
    std::printf("| figure | suggester | exact-payee memory | target |\n|---|---:|---:|---|\n");
    auto row = [](const char *what, double a, double b, const char *target) {
        std::printf("| %s | %.2f%% | %.2f%% | %s |\n", what, a, b, target);
    };
    row("account right, payees seen before", Tally::pct(ours.seenRight, ours.seen),
        Tally::pct(base.seenRight, base.seen), ">= 95%");
    row("account right, all lines", Tally::pct(ours.right, ours.lines),
        Tally::pct(base.right, base.lines), ">= 85%, and >= 10 points above the memory");
    row("account right, payees never seen", Tally::pct(ours.freshRight, ours.fresh),
        Tally::pct(base.freshRight, base.fresh), "-");
    row("lines filled in without checking (memory: payee found)",
        Tally::pct(ours.filled, ours.lines), Tally::pct(base.filled, base.lines), ">= 80%");
    row("account right on the lines filled in", Tally::pct(ours.filledRight, ours.filled),
        Tally::pct(base.filledRight, base.filled), ">= 99%");
    row("account and GST right on the lines filled in",
        Tally::pct(ours.filledBothRight, ours.filled),
        Tally::pct(base.filledBothRight, base.filled), "-");
    row("GST right, all lines", Tally::pct(ours.gstRight, ours.lines),
        Tally::pct(base.gstRight, base.lines), ">= 99.5%");
    row("GST right, payees seen before", Tally::pct(ours.seenGstRight, ours.seen),
        Tally::pct(base.seenGstRight, base.seen), "-");
    row("payee as the owner wrote it before, payees seen before",
        Tally::pct(ours.payeeRight, ours.seen), Tally::pct(base.payeeRight, base.seen), "-");
    const auto [fill, at] = fillAt99(scored);
    std::printf("\nLines from payees seen before: %d of %d (%.1f%%). At most %.1f%% of the lines "
                "could be filled in with 99%% of them right (threshold %.2f).\n",
                ours.seen, ours.lines, Tally::pct(ours.seen, ours.lines), 100 * fill, at);
    std::printf("\nConfidence against accounts right:\n\n| confidence | lines | account right "
                "|\n|---|---:|---:|\n");
    for (int i = 0; i < 10; ++i) {
        const int n = bins[i][0] + bins[i][1];
        if (n)
            std::printf("| %.1f to %.1f | %d | %.1f%% |\n", i / 10.0, (i + 1) / 10.0, n,
                        Tally::pct(bins[i][1], n));
    }
}

qint64 medianOf(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void speed(const Options &o)
{
    // Enough months of a busier business for the entries and lines asked.
    Generator gen(o.seed, 240, 8.0);
    std::vector<Line> all;
    QSet<QString> accounts = gen.accountsAt(0);
    for (int m = 0; int(all.size()) < o.entries + o.lines; ++m) {
        std::vector<Line> lines = gen.month(m);
        accounts.unite(gen.accountsAt(m));
        for (Line &l : lines)
            if (l.fromBank)
                all.push_back(std::move(l));
    }
    std::vector<LearnedEntry> books;
    books.reserve(size_t(o.entries));
    for (int i = 0; i < o.entries; ++i)
        books.push_back(entryOf(all[size_t(i)], i + 1, false));
    std::vector<BankLine> lines;
    for (int i = o.entries; i < o.entries + o.lines; ++i)
        lines.push_back(all[size_t(i)].bank);

    std::vector<qint64> buildMs, suggestMs, baseBuildMs, baseLookMs;
    int filled = 0;
    for (int r = 0; r < o.runs; ++r) {
        QElapsedTimer t;
        t.start();
        LineSuggester engine;
        engine.setDefaultAccount(DefaultAccount);
        engine.build(books, accounts);
        buildMs.push_back(t.elapsed());
        t.restart();
        const std::vector<Suggestion> got = engine.suggestAll(lines);
        suggestMs.push_back(t.elapsed());
        filled = int(std::count_if(got.begin(), got.end(),
                                   [](const Suggestion &s) { return !s.needsCheck; }));

        t.restart();
        ExactPayeeMemory memory;
        for (const Line &l : all)
            if (&l - all.data() < o.entries)
                memory.learn(l.bank.payee, l.account, l.gst);
        baseBuildMs.push_back(t.elapsed());
        t.restart();
        int found = 0;
        for (const BankLine &b : lines) {
            QString a;
            bool g;
            found += memory.find(b.payee, &a, &g);
        }
        baseLookMs.push_back(t.elapsed() + (found < 0));
    }
    std::printf("\nSpeed: %d lines against %d entries, medians of %d runs (ms)\n\n", o.lines,
                o.entries, o.runs);
    std::printf("| step | suggester | exact-payee memory | target |\n|---|---:|---:|---|\n");
    std::printf("| learn the books | %lld | %lld | - |\n", medianOf(buildMs),
                medianOf(baseBuildMs));
    std::printf("| suggest for every line | %lld | %lld | < 1000 |\n", medianOf(suggestMs),
                medianOf(baseLookMs));
    std::printf("| both | %lld | %lld | - |\n", medianOf(buildMs) + medianOf(suggestMs),
                medianOf(baseBuildMs) + medianOf(baseLookMs));
    std::printf("\nLines filled in without checking: %d of %d.\n", filled, o.lines);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (!std::strcmp(argv[i], "--seed"))
            o.seed = std::strtoull(next(), nullptr, 10);
        else if (!std::strcmp(argv[i], "--months"))
            o.months = std::max(2, std::atoi(next()));
        else if (!std::strcmp(argv[i], "--threshold"))
            o.threshold = std::atof(next());
        else if (!std::strcmp(argv[i], "--raw-payees"))
            o.rawPayees = true;
        else if (!std::strcmp(argv[i], "--journal"))
            o.journal = QString::fromLocal8Bit(next());
        else if (!std::strcmp(argv[i], "--speed"))
            o.speed = true;
        else if (!std::strcmp(argv[i], "--entries"))
            o.entries = std::max(1, std::atoi(next()));
        else if (!std::strcmp(argv[i], "--lines"))
            o.lines = std::max(1, std::atoi(next()));
        else if (!std::strcmp(argv[i], "--runs"))
            o.runs = std::max(1, std::atoi(next()));
        else if (!std::strcmp(argv[i], "--verbose"))
            o.verbose = true;
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (o.speed)
        speed(o);
    else
        replay(o);
    return 0;
}

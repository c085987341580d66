/*
 * Fills books with made-up but repeatable data for purselog-admin. AddDemoData adds a fixed chart
 * of accounts, the owner's details in the settings row and a year of weekday purchases and
 * payments. GenerateEntries adds any number of entries spread over ten years, first creating
 * generated accounts up to the count it is asked for. Both take their choices from one seeded Rng
 * and build each journal row through setEntry, which fills a JournalEntry and binds it to a reused
 * insert statement.
 */
#include "adminData.h"

#include "plData.h"
#include "plMoney.h"
#include "plJournalEntry.h"
#include "plSql.h"

#include <QDate>
#include <QStringList>

#include <cstdio>

namespace {
// A small fixed generator so that a seed always gives the same books.
class Rng
{
public:
    // A zero state would stay zero under the xor-shift steps, so a seed of 0 is taken as 1.
    explicit Rng(quint32 seed) : m_s(seed ? seed : 1u) { }
    // These are the usual 32-bit xorshift steps; every call advances the state, so adding,
    // removing or moving a draw changes every value drawn after it.
    quint32 next()
    {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 17;
        m_s ^= m_s << 5;
        return m_s;
    }
    // A 32-bit draw is scaled to 0..n-1 by taking the high word of the product: a draw of
    // 0x80000000 with n of 100 gives 50.
    int below(int n) { return int((quint64(next()) * quint64(n)) >> 32); }

private:
    quint32 m_s;
};

struct Account
{
    const char *code;
    const char *description;
};

const Account kDemoAccounts[] = {
    { "200", "INCOME - CONSULTING SERVICES" },
    { "210", "INCOME - PRODUCT SALES" },
    { "400", "ADVERTISING & MARKETING" },
    { "410", "BANK FEES & CHARGES" },
    { "420", "COMPUTER EQUIPMENT" },
    { "430", "FUEL & OIL" },
    { "440", "INSURANCE" },
    { "450", "OFFICE SUPPLIES & STATIONERY" },
    { "460", "PHONE & INTERNET" },
    { "470", "RENT" },
    { "480", "REPAIRS & MAINTENANCE" },
    { "490", "SUBSCRIPTIONS" },
    { "500", "TRAVEL & ACCOMMODATION" },
};

struct Payee
{
    const char *name;
    const char *account;
    const char *description;
    // The amount range in cents, inclusive at both ends; equal ends give a fixed amount.
    int minCents, maxCents;
    // Whether the amount includes GST; if so, its GST is worked out as an eleventh of the amount.
    bool gst;
};

const Payee kPurchases[] = {
    { "PAPERCLIP STATIONERS", "450", "PRINTER PAPER AND TONER", 2500, 18000, true },
    { "WATTLE TELECOM", "460", "MONTHLY MOBILE AND INTERNET PLAN", 11000, 16500, true },
    { "KOOKABURRA FUEL STOP", "430", "FUEL FOR WORK VEHICLE", 5000, 11000, true },
    { "HIGHWAY 7 SERVICE STATION", "430", "FUEL FOR WORK VEHICLE", 4500, 10500, true },
    { "GUMNUT MUTUAL COVER", "440", "BUSINESS INSURANCE PREMIUM", 45000, 95000, true },
    { "GREENLEAF COMMUNITY BANK", "410", "ACCOUNT KEEPING FEE", 1000, 1000, false },
    { "SPARKWIRE ELECTRONICS", "420", "USB-C DOCK AND CABLES", 9900, 45000, true },
    { "IRONBARK HARDWARE", "480", "SHELVING AND FIXINGS", 3000, 25000, true },
    { "SKYLARK REGIONAL AIR", "500", "FLIGHT FOR CLIENT MEETING", 18000, 52000, true },
    { "BILLBOARD BUREAU MEDIA", "400", "SEARCH ADVERTISING", 5000, 30000, true },
    { "CLOUDNINE SOFTWARE", "490", "OFFICE SOFTWARE SUBSCRIPTION", 1650, 3300, true },
    { "BANKSIA LANE PROPERTY TRUST", "470", "OFFICE RENT", 165000, 165000, true },
    { "PARCEL PIGEON COURIERS", "450", "POSTAGE AND SATCHELS", 1200, 6000, false },
};

const Payee kPayments[] = {
    { "QUOLL ENGINEERING WORKS", "200", "CONSULTING - SYSTEM REVIEW", 110000, 660000, true },
    { "THE SLEEPY WOMBAT CAFE", "200", "CONSULTING - POINT OF SALE SETUP", 55000, 220000, true },
    { "CREEKSIDE FAMILY CLINIC", "200", "CONSULTING - NETWORK SUPPORT", 88000, 330000, true },
    { "J & K SAMPLEWORTH", "210", "SALE OF REFURBISHED LAPTOP", 35000, 120000, true },
    { "PAPERBARK SHIRE COUNCIL", "200", "WORKSHOP PRESENTATION FEE", 50000, 150000, false },
};

// AddDemoData indexes this list by its size, but GenerateEntries uses a fixed 7, so a change to
// the list must be matched there.
const char *kMethods[] = {
    "CASH", "CHEQUE", "EFPOS", "EFT", "MASTERCARD", "DIRECT DEBIT", "SQUARE"
};

Money amountBetween(Rng &r, int minCents, int maxCents)
{
    // The amount is uniform over both ends: 2500 to 18000 cents gives 15501 possible values. The
    // raw value is in ten-thousandths, so 2500 cents becomes 250000, that is, 25.00.
    const int cents = minCents + (maxCents > minCents ? r.below(maxCents - minCents + 1) : 0);
    return Money::fromRaw(qint64(cents) * 100);
}

Money gstOf(Money amount)
{
    // An eleventh of a GST-inclusive amount, rounded by RoundCurrency: 110.00 gives 10.00.
    return RoundCurrency(amount.dividedBy(11));
}

void addAccount(TIBODatabase &db, const QString &code, const QString &description)
{
    TIB_DSQL ins(&db);
    ins.setSQL(QStringLiteral("INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES "
                              "(:ACCOUNTCODE, :DESCRIPTION);"));
    ins.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(code);
    ins.ParamByName(QStringLiteral("DESCRIPTION")).setAsString(description);
    ins.Execute();
}

void setEntry(TIB_DSQL &ins, const QString &type, QDate date, const QString &method,
              const QString &ref, const QString &payee, const QString &desc, const QString &code,
              Money amount, bool gst)
{
    JournalEntry e;
    e.jrnlType = type;
    e.date = date;
    e.payMethod = method;
    e.reference = ref;
    e.payee = payee;
    e.description = desc;
    e.accountCode = code;
    e.amount = amount;
    e.includesGst = gst ? 1 : 0;
    // With gst false the GST is left at a default Money and the includesGst flag is 0.
    e.gst = gst ? gstOf(amount) : Money();
    e.overrideGst = 0;
    // The same statement is reused for every row; this binds its parameters for one entry, which
    // the caller then executes.
    bindJournalEntry(ins, e);
}
} // namespace

std::unique_ptr<TIBODatabase> openBooks()
{
    auto db = std::make_unique<TIBODatabase>();
    // The caller owns the returned connection, which is already connected.
    db->setParams(buildConnectionParams());
    db->Connect();
    return db;
}

// The text parameter is ignored; accounts are inserted one by one, and the owner's details then
// overwrite the settings row.
void AddDemoData(TIBODatabase &db, const QString &)
{
    for (const Account &a : kDemoAccounts)
        addAccount(db, QString::fromLatin1(a.code), QString::fromLatin1(a.description));

    TIB_DSQL upd(&db);
    upd.setSQL(QStringLiteral(
            "UPDATE SETTINGS SET NAME = :NAME, ADDR1 = :ADDR1, ADDR2 = :ADDR2, SUBURB = :SUBURB, "
            "STATE = :STATE, "
            "PCODE = :PCODE, PHONE = :PHONE, MOBILE = :MOBILE, EMAIL = :EMAIL, WEBSITE = :WEBSITE, "
            "INVOICENUM = :INVOICENUM, ABN = :ABN WHERE PID = :PID;"));
    upd.ParamByName(QStringLiteral("NAME")).setAsString(QStringLiteral("SAM CITIZEN"));
    upd.ParamByName(QStringLiteral("ADDR1"))
            .setAsString(QStringLiteral("Suite 4, 27 Example Street"));
    upd.ParamByName(QStringLiteral("ADDR2")).setAsString(QString());
    upd.ParamByName(QStringLiteral("SUBURB")).setAsString(QStringLiteral("Sampleton"));
    upd.ParamByName(QStringLiteral("STATE")).setAsString(QStringLiteral("NSW"));
    upd.ParamByName(QStringLiteral("PCODE")).setAsString(QStringLiteral("2500"));
    upd.ParamByName(QStringLiteral("PHONE")).setAsString(QStringLiteral("02 4200 1234"));
    upd.ParamByName(QStringLiteral("MOBILE")).setAsString(QStringLiteral("0412 345 678"));
    upd.ParamByName(QStringLiteral("EMAIL")).setAsString(QStringLiteral("accounts@example.com.au"));
    upd.ParamByName(QStringLiteral("WEBSITE")).setAsString(QStringLiteral("www.example.com.au"));
    upd.ParamByName(QStringLiteral("INVOICENUM")).setAsString(QStringLiteral("INV-1042"));
    // Its check digits fail, so no business has this ABN.
    upd.ParamByName(QStringLiteral("ABN")).setAsString(QStringLiteral("12 345 678 901"));
    // Only the settings row with PID 1 is updated.
    upd.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    upd.Execute();

    // A year of entries up to today, oldest first so that PIDs follow the dates.
    Rng r(20240815u);
    const QDate today = QDate::currentDate();
    Transaction tr(db);
    TIB_DSQL ins(&db);
    ins.setTransaction(&tr);
    ins.setSQL(Sql::JournalInsert);
    int cheque = 100231;
    for (QDate d = today.addDays(-364); d <= today; d = d.addDays(1)) {
        // dayOfWeek gives 6 and 7 for Saturday and Sunday, so weekends get no entries.
        if (d.dayOfWeek() > 5)
            continue;
        // Each weekday has a 40 in 100 chance of a purchase and, drawn separately below, a 12 in
        // 100 chance of a payment, so a day can have both.
        if (r.below(100) < 40) {
            const Payee &p = kPurchases[r.below(int(std::size(kPurchases)))];
            const QString method = QString::fromLatin1(kMethods[r.below(int(std::size(kMethods)))]);
            // CHEQUE entries take consecutive numbers starting at 100231; other entries get an
            // invoice reference from INV10000 to INV99999 one time in three, and none otherwise.
            const QString ref = method == QLatin1String("CHEQUE") ? QString::number(cheque++)
                    : r.below(3) == 0 ? QStringLiteral("INV%1").arg(10000 + r.below(90000))
                                      : QString();
            setEntry(ins, QStringLiteral("PURCHASES"), d, method, ref, QString::fromLatin1(p.name),
                     QString::fromLatin1(p.description), QString::fromLatin1(p.account),
                     amountBetween(r, p.minCents, p.maxCents), p.gst);
            ins.Execute();
        }
        if (r.below(100) < 12) {
            const Payee &p = kPayments[r.below(int(std::size(kPayments)))];
            setEntry(ins, QStringLiteral("PAYMENTS"), d, QStringLiteral("EFT"),
                     QStringLiteral("INV-%1").arg(900 + r.below(100)), QString::fromLatin1(p.name),
                     QString::fromLatin1(p.description), QString::fromLatin1(p.account),
                     amountBetween(r, p.minCents, p.maxCents), p.gst);
            ins.Execute();
        }
    }
    ins.setTransaction(nullptr);
    tr.Commit();
}

void GenerateEntries(TIBODatabase &db, qint64 entries, int accounts, quint32 seed)
{
    Rng r(seed);
    QStringList codes;
    {
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select accountcode from accounts"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            codes << q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString();
            if (q.RecNo() == q.RecordCount() - 1)
                break;
        }
    }
    // Generated codes G0000, G0001 and so on are added, skipping any already present, until there
    // are accounts codes in all; with 13 existing codes and accounts set to 5, none are added.
    for (int i = 0; codes.size() < accounts; ++i) {
        const QString code = QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0'));
        if (codes.contains(code))
            continue;
        addAccount(db, code, QStringLiteral("GENERATED ACCOUNT %1").arg(i));
        codes << code;
    }
    static const char *words[] = { "ALPHA", "BRAVO",    "CHARLIE", "DELTA",  "ECHO", "FOXTROT",
                                   "GOLF",  "HOTEL",    "INDIA",   "JULIET", "KILO", "LIMA",
                                   "MIKE",  "NOVEMBER", "OSCAR",   "PAPA" };
    // Entries are spread over the ten years up to today; span counts both end days, so a range of
    // 3652 days gives a span of 3653.
    const QDate start = QDate::currentDate().addYears(-10);
    const int span = int(start.daysTo(QDate::currentDate())) + 1;
    // At most this many inserts share one transaction; each batch is committed and the running
    // count printed before the next batch starts.
    const qint64 perTransaction = 200000;
    qint64 done = 0;
    while (done < entries) {
        Transaction tr(db);
        TIB_DSQL ins(&db);
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsert);
        const qint64 stop = qMin(entries, done + perTransaction);
        for (; done < stop; ++done) {
            // Three in four entries are purchases.
            const bool purchase = r.below(4) != 0;
            // The 7 here is the size of kMethods, and the 16 below is the size of words.
            const QString method = QString::fromLatin1(kMethods[r.below(7)]);
            const QString payee = QStringLiteral("%1 %2 PTY LTD")
                                          .arg(QLatin1String(words[r.below(16)]),
                                               QLatin1String(words[r.below(16)]));
            const QString desc = QStringLiteral("%1 %2 ITEM %3")
                                         .arg(QLatin1String(words[r.below(16)]),
                                              QLatin1String(words[r.below(16)]))
                                         .arg(r.below(1000));
            // Books grow in date order: entries are typed in roughly as they happen.
            const int day = int(qint64(done) * span / qMax<qint64>(1, entries)) + r.below(7) - 3;
            setEntry(ins, purchase ? QStringLiteral("PURCHASES") : QStringLiteral("PAYMENTS"),
                     start.addDays(qBound(0, day, span - 1)), method,
                     r.below(2) ? QStringLiteral("REF%1").arg(r.below(100000)) : QString(), payee,
                     desc, codes.at(r.below(int(codes.size()))), amountBetween(r, 100, 500000),
                     r.below(5) != 0);
            ins.Execute();
        }
        ins.setTransaction(nullptr);
        tr.Commit();
        // The carriage return sends the cursor back to the start of the line, so each new count
        // overwrites the last one.
        fprintf(stderr, "\r%lld entries", static_cast<long long>(done));
    }
    fprintf(stderr, "\n");
}

// Suggestions for statement lines learned from the books: bank text noise,
// suppliers with several accounts, deleted accounts, the owner's rules,
// empty books, corrections learned at once, payee cleaning and GST, and the
// bank text's words.

#include "plBankText.h"
#include "plLineSuggester.h"

#include <QtTest>

namespace {

// Reads the bytes as Latin-1, so every text, code and name in these tests goes in exactly as spelt
// here.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// Dereferences what Money::fromDouble returns without a check, so each amount written in these
// tests must be one it converts.
Money dollars(double d)
{
    return *Money::fromDouble(d);
}

// Books written the way the import writes them: the owner's payee, the
// bank's text as description. Entries go back in time from the last one,
// a few days apart, so the list given is newest last.
class Books
{
public:
    // Gives the entry the next pid, counting from 1, and a date three days after the previous
    // entry's. A nonzero dayOfMonth keeps that date's year and month but moves to the given day,
    // so the date can go backwards. For example, if the date reaches 13 January, day 12 gives 12
    // January. A day past the month's end makes an invalid QDate.
    Books &add(const char *payee, const char *description, const char *account, double amount,
               bool gst = true, bool moneyIn = false, int dayOfMonth = 0)
    {
        LearnedEntry e;
        e.pid = ++m_pid;
        e.payee = S(payee);
        e.description = S(description);
        e.accountCode = S(account);
        // The amount is stored as given, without a sign; moneyIn alone records the direction.
        // correctionLearnedAtOnce writes -a.amount for the same reason.
        e.amount = dollars(amount);
        e.includesGst = gst;
        e.moneyIn = moneyIn;
        m_day = m_day.addDays(3);
        e.date = dayOfMonth ? QDate(m_day.year(), m_day.month(), dayOfMonth) : m_day;
        m_entries.push_back(e);
        return *this;
    }
    // Another entry on the day of the one before.
    Books &sameDay(const char *payee, const char *description, const char *account, double amount,
                   bool gst = true)
    {
        // Needs an entry before it, since it copies the date of the second-to-last entry.
        add(payee, description, account, amount, gst);
        m_entries.back().date = m_entries[m_entries.size() - 2].date;
        // add moved the running date on three days; stepping it back keeps the next add three days
        // after the shared day, not six.
        m_day = m_day.addDays(-3);
        return *this;
    }
    // The same supplier several times, amounts spread round the one given.
    Books &repeat(int times, const char *payee, const char *description, const char *account,
                  double amount, bool gst = true, bool moneyIn = false, int dayOfMonth = 0)
    {
        // The factor cycles 0.8, 0.9, 1.0, 1.1, 1.2 over every five entries. For 76 that gives
        // 60.8, 68.4, 76, 83.6 and 91.2, then starts again.
        for (int i = 0; i < times; ++i)
            add(payee, description, account, amount * (0.8 + 0.4 * (i % 5) / 4.0), gst, moneyIn,
                dayOfMonth);
        return *this;
    }
    // Returns a reference to the stored entries; entryOrderDoesNotMatter copies it before
    // reversing.
    const std::vector<LearnedEntry> &entries() const { return m_entries; }

private:
    std::vector<LearnedEntry> m_entries;
    // The first add moves on from here, so the first entry falls on 4 January 2024.
    QDate m_day = QDate(2024, 1, 1);
    qint64 m_pid = 0;
};

// These fourteen codes are the accounts the suggester may use. 449 is taken out of this set by the
// deleted-account tests. 510, 433 and 441 are absent and are added only by chartWithMedical.
QSet<QString> chart()
{
    QSet<QString> s;
    for (const char *c : { "100", "110", "404", "420", "429", "449", "453", "477", "485", "486",
                           "489", "500", "620", "800" })
        s.insert(S(c));
    return s;
}

// A small business's books: groceries, fuel, office supplies, a phone
// bill, software, bank fees and sales, each supplier written by its bank in
// several ways.
Books everyday()
{
    // Six rounds of ten entries make sixty entries, about six months of dates.
    Books b;
    for (int round = 0; round < 6; ++round) {
        b.add("WOOLWORTHS", "EFTPOS PURCHASE WOOLWORTHS 1234 NEWTOWN", "500", 60);
        b.add("WOOLWORTHS", "WOOLWORTHS 0871 PARRAMATTA AU AUS CARD XX4821", "500", 45);
        b.add("COLES", "EFTPOS PURCHASE COLES 0456 GLEBE", "500", 52);
        b.add("BP", "VISA PURCHASE BP CONNECT 2231 RYDE", "449", 80);
        b.add("OFFICEWORKS", "OFFICEWORKS 1021 BLACKTOWN AU", "453", 40);
        // Pinned to the 12th of each month, so this supplier's entries do not follow the three-day
        // steps.
        b.add("TELSTRA", "DIRECT DEBIT TELSTRA 552310", "489", 129, true, false, 12);
        b.add("XERO", "XERO AUSTRALIA PTY LTD", "485", 65);
        // The only entry here with GST off; the fee it records carries none.
        b.add("BANK", "ACCOUNT KEEPING FEE", "404", 10, false);
        // The only money-in entry, so it teaches the direction of a client's payments.
        b.add("ACME CONSTRUCTIONS", "DIRECT CREDIT ACME CONSTRUCTIONS INV 2031", "100", 2400, true,
              true);
        // Imported before payees were cleaned: the bank's text is the payee.
        b.add("EFTPOS PURCHASE 03/05 HARBOUR BAKERY 4410", "EFTPOS PURCHASE HARBOUR BAKERY 4410",
              "420", 14);
    }
    return b;
}

// The amount keeps its sign, negative for money out and positive for money in. Callers mostly pass
// an empty payee and set it afterwards from a QString.
BankLine line(const char *payee, double amount, QDate date = QDate(2024, 9, 10),
              const char *memo = "", const char *type = "")
{
    BankLine l;
    l.payee = S(payee);
    l.amount = dollars(amount);
    l.date = date;
    l.memo = S(memo);
    l.transactionType = S(type);
    return l;
}

// The rule matches on the text. GST is on unless told otherwise, and the payee stays empty unless
// a name is given.
SuggestRule contains(const char *text, const char *account, bool gst = true, const char *payee = "")
{
    SuggestRule r;
    r.pattern = S(text);
    r.accountCode = S(account);
    r.includesGst = gst;
    r.payee = S(payee);
    return r;
}

// Starts from a plain text rule and changes only the match kind, so GST is on and the payee is
// empty.
SuggestRule regex(const char *pattern, const char *account)
{
    SuggestRule r = contains(pattern, account);
    r.match = SuggestRule::Match::Regex;
    return r;
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the suggester's own types in data rows.
Q_DECLARE_METATYPE(Suggestion::Source)
Q_DECLARE_METATYPE(SuggestRule)
Q_DECLARE_METATYPE(SuggestRule::Direction)
Q_DECLARE_METATYPE(std::vector<SuggestRule>)

class TestSuggester : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each _data function first and then calls the slot of the same name once per row
    // it added.
    void noiseDoesNotStopAMatch_data();
    void noiseDoesNotStopAMatch();
    void supplierWithSeveralAccounts_data();
    void supplierWithSeveralAccounts();
    void deletedAccountNeverSuggested_data();
    void deletedAccountNeverSuggested();
    void rules_data();
    void rules();
    void invalidRulesRefused_data();
    void invalidRulesRefused();
    void emptyBooks_data();
    void emptyBooks();
    void correctionLearnedAtOnce_data();
    void correctionLearnedAtOnce();
    void payeeAndDescription_data();
    void payeeAndDescription();
    void gstOfTransfersInterestAndFees_data();
    void gstOfTransfersInterestAndFees();
    void ruleFromCorrection_data();
    void ruleFromCorrection();
    void linesWithLittleInThem_data();
    void linesWithLittleInThem();
    void batchAgreesWithSingleLines();
    void entryOrderDoesNotMatter();
    void gstLearnedFromOtherSuppliers_data();
    void gstLearnedFromOtherSuppliers();
    void gstTaughtExceptionWins_data();
    void gstTaughtExceptionWins();
    void purchaseAbroad_data();
    void purchaseAbroad();
    void deletedAccountsSuppliersMoveOn();
    void oneEditApart_data();
    void oneEditApart();
    void possiblyCut_data();
    void possiblyCut();
    void nameWordRead_data();
    void nameWordRead();
};

// --- Bank text noise ----------------------------------------------------------------

void TestSuggester::noiseDoesNotStopAMatch_data()
{
    // Each row is bank text the books never held word for word. The row gives the account and the
    // owner's payee that everyday() should still lead to, with no check asked for.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("payee");

    // A store number and suburb unlike any in the books.
    QTest::newRow("another store's number and suburb")
            << S("WOOLWORTHS 3310 MARRICKVILLE") << -38.0 << S("500") << S("WOOLWORTHS");
    QTest::newRow("a date inside the text") << S("EFTPOS PURCHASE 12/03 WOOLWORTHS 1234 NEWTOWN")
                                            << -61.2 << S("500") << S("WOOLWORTHS");
    QTest::newRow("card digits and value date")
            << S("WOOLWORTHS 1234 NEWTOWN AU AUS Card xx7305 Value Date: 14/09/2024") << -55.0
            << S("500") << S("WOOLWORTHS");
    QTest::newRow("a prefix the books never saw")
            << S("VISA DEBIT PURCHASE CARD 7305 OFFICEWORKS 1021 BLACKTOWN") << -42.0 << S("453")
            << S("OFFICEWORKS");
    // The text ends in a prefix of a learned name, as when the bank's column cuts it short.
    QTest::newRow("cut at the bank's column width")
            << S("VISA PURCHASE 03/09 OFFICEWO") << -39.0 << S("453") << S("OFFICEWORKS");
    // One letter of the learned name is missing, the kind of slip oneEditApart accepts.
    QTest::newRow("spelling drifted")
            << S("OFFCEWORKS 1021 BLACKTOWN AU") << -44.0 << S("453") << S("OFFICEWORKS");
    QTest::newRow("a receipt number of its own")
            << S("DIRECT DEBIT TELSTRA 998877") << -129.0 << S("489") << S("TELSTRA");
    // Money in: the sign as well as the words has to match the learned client entry.
    QTest::newRow("money in from a client, another invoice")
            << S("DIRECT CREDIT ACME CONSTRUCTIONS INV 2077") << 2600.0 << S("100")
            << S("ACME CONSTRUCTIONS");
}

void TestSuggester::noiseDoesNotStopAMatch()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QString, account);
    QFETCH(QString, payee);

    LineSuggester s;
    // Built from the everyday books with the full chart, so every learned account is still open.
    s.build(everyday().entries(), chart());
    // line() takes a C string, so the QString text is put in afterwards.
    BankLine l = line("", amount);
    l.payee = text;
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.source, Suggestion::Source::Learned);
    QCOMPARE(got.accountCode, account);
    QCOMPARE(got.payee, payee);
    // On failure, the message shows the confidence that led to the check flag.
    QVERIFY2(!got.needsCheck, qPrintable(QString::number(got.confidence)));
}

// --- One supplier, several accounts ---------------------------------------------------

void TestSuggester::supplierWithSeveralAccounts_data()
{
    // The day column becomes the day in October 2024 of the line being suggested.
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("account");

    // Office supplies most weeks, now and then a computer.
    QTest::newRow("small amount: supplies")
            << -46.0 << 9 << S("OFFICEWORKS 1021 BLACKTOWN") << S("453");
    // The same text as the row before: only the size of the amount separates the two accounts.
    QTest::newRow("large amount: equipment")
            << -1390.0 << 9 << S("OFFICEWORKS 1021 BLACKTOWN") << S("620");
    // Software moved to its own account three months ago.
    QTest::newRow("the latest habit wins") << -76.0 << 9 << S("ADOBE SYSTEMS") << S("486");
    // Wages go on the 15th; other transfers to the owner are drawings.
    QTest::newRow("wages day") << -2600.0 << 15 << S("TRANSFER TO J CITIZEN REF 1234") << S("477");
    // The amount equals the one booked on the 15th, so here the day of the month, not the amount,
    // decides.
    QTest::newRow("another day") << -2600.0 << 22 << S("TRANSFER TO J CITIZEN REF 1234")
                                 << S("800");
}

void TestSuggester::supplierWithSeveralAccounts()
{
    QFETCH(double, amount);
    QFETCH(int, day);
    QFETCH(QString, text);
    QFETCH(QString, account);

    Books b;
    // Per round: a small entry on 453 rising from 30 to 63 dollars, and on rounds 1, 5 and 9 a
    // large one on 620 (1300, 1700, 2100). After that come the software entry, a transfer of 2600
    // pinned to the 15th, and a varying transfer. The varying transfer falls on days 3, 8, 13, 18
    // or 23, never on the 15th or the 22nd.
    for (int i = 0; i < 12; ++i) {
        b.add("OFFICEWORKS", "OFFICEWORKS 1021 BLACKTOWN", "453", 30 + 3 * i);
        if (i % 4 == 1)
            b.add("OFFICEWORKS", "OFFICEWORKS 1021 BLACKTOWN", "620", 1200 + 100 * i);
        b.add("ADOBE", "ADOBE SYSTEMS", i < 9 ? "485" : "486", 76);
        b.add("J CITIZEN", "TRANSFER TO J CITIZEN REF 5531", "477", 2600, false, false, 15);
        b.add("J CITIZEN", "TRANSFER TO J CITIZEN REF 7781", "800", 400 + 350 * (i % 6), false,
              false, 3 + (i * 5) % 25);
    }
    LineSuggester s;
    s.build(b.entries(), chart());
    // October comes after every entry's date, so the line is newer than all of the books.
    BankLine l = line("", amount, QDate(2024, 10, day));
    l.payee = text;
    QCOMPARE(s.suggest(l).accountCode, account);
}

// --- Deleted accounts -------------------------------------------------------------------

void TestSuggester::deletedAccountNeverSuggested_data()
{
    QTest::addColumn<bool>("emptyBooks");
    QTest::addColumn<bool>("withRule");
    QTest::addColumn<QString>("defaultAccount");

    QTest::newRow("the account learned") << false << false << S("429");
    QTest::newRow("the account of a rule that fits") << false << true << S("429");
    QTest::newRow("the default account") << true << false << S("449");
}

void TestSuggester::deletedAccountNeverSuggested()
{
    QFETCH(bool, emptyBooks);
    QFETCH(bool, withRule);
    QFETCH(QString, defaultAccount);

    // 449 is the account of the fuel supplier's entries in everyday(), the account of the rule,
    // and the default in the third row.
    const QString deleted = S("449");
    LineSuggester s;
    // Set before build, so the default has to be dropped later too, once setAccounts removes it.
    s.setDefaultAccount(defaultAccount);
    s.build(emptyBooks ? std::vector<LearnedEntry>() : everyday().entries(), chart());
    if (withRule)
        QVERIFY(s.setRules({ contains("BP CONNECT", "449") }).isEmpty());
    QSet<QString> accounts = chart();
    accounts.remove(deleted);
    // Called last, so the removal must reach the learned entries, the rule and the default that
    // were already loaded.
    s.setAccounts(accounts);

    const std::vector<BankLine> lines = { line("VISA PURCHASE BP CONNECT 2231 RYDE", -75),
                                          line("BP CONNECT 2231 RYDE", -82),
                                          line("SOMETHING NEVER SEEN 123", -20) };
    // Covers the batch path; the single-line path is checked below.
    for (const Suggestion &got : s.suggestAll(lines)) {
        QVERIFY(got.accountCode != deleted);
        QVERIFY(got.source != Suggestion::Source::Rule);
    }
    const Suggestion bp = s.suggest(lines[0]);
    // The learned supplier's only account is gone, so the suggestion for it must be marked for
    // checking.
    QVERIFY(bp.needsCheck);
}

// --- Rules ------------------------------------------------------------------------------

void TestSuggester::rules_data()
{
    QTest::addColumn<std::vector<SuggestRule>>("rules");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("account");
    // The index of the rule expected to decide the line, or -1 when the books should decide.
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("payee");

    // Lower case, while the bank text is upper case: the match must ignore case.
    const SuggestRule petrol = contains("bp connect", "429", true, "BP PETROL");
    SuggestRule big = contains("OFFICEWORKS", "620");
    // An amount in the rule is compared without its sign, so money out of 1450 falls in the range
    // and 45 does not.
    big.minAmount = dollars(1000);
    SuggestRule refund = contains("OFFICEWORKS", "429");
    refund.direction = SuggestRule::Direction::MoneyIn;

    QTest::newRow("a rule beats what was learned")
            << std::vector<SuggestRule>{ petrol } << S("VISA PURCHASE BP CONNECT 2231 RYDE")
            << S("") << -80.0 << S("429") << 0 << S("BP PETROL");
    // Both rules contain text found in the line; the earlier one, index 0, must decide.
    QTest::newRow("the first rule that fits wins")
            << std::vector<SuggestRule>{ contains("XERO", "486"), contains("XERO AUS", "489") }
            << S("XERO AUSTRALIA PTY LTD") << S("") << -65.0 << S("486") << 0 << S("XERO");
    QTest::newRow("a rule that does not fit is passed over")
            << std::vector<SuggestRule>{ contains("XERO", "486"), contains("TELSTRA", "620") }
            << S("DIRECT DEBIT TELSTRA 77") << S("") << -129.0 << S("620") << 1 << S("TELSTRA");
    QTest::newRow("below the amount range: learned")
            << std::vector<SuggestRule>{ big } << S("OFFICEWORKS 1021 BLACKTOWN") << S("") << -45.0
            << S("453") << -1 << S("OFFICEWORKS");
    QTest::newRow("within the amount range")
            << std::vector<SuggestRule>{ big } << S("OFFICEWORKS 1021 BLACKTOWN") << S("")
            << -1450.0 << S("620") << 0 << S("OFFICEWORKS");
    QTest::newRow("money out is not a refund")
            << std::vector<SuggestRule>{ refund } << S("OFFICEWORKS 1021 BLACKTOWN") << S("")
            << -45.0 << S("453") << -1 << S("OFFICEWORKS");
    QTest::newRow("money in is") << std::vector<SuggestRule>{ refund }
                                 << S("OFFICEWORKS 1021 BLACKTOWN") << S("") << 45.0 << S("429")
                                 << 0 << S("OFFICEWORKS");
    // A regex is also matched without regard to case. It is anchored at both ends, so the next
    // row's trailing word makes it fail and the learned account returns.
    QTest::newRow("a pattern") << std::vector<SuggestRule>{ regex("^DIRECT DEBIT TEL\\w+ \\d+$",
                                                                  "620") }
                               << S("direct debit telstra 552310") << S("") << -129.0 << S("620")
                               << 0 << S("TELSTRA");
    QTest::newRow("a pattern that does not fit")
            << std::vector<SuggestRule>{ regex("^DIRECT DEBIT TEL\\w+ \\d+$", "620") }
            << S("DIRECT DEBIT TELSTRA 552310 MOBILE") << S("") << -129.0 << S("489") << -1
            << S("TELSTRA");
    // The rule's text appears only in the memo. The payee still comes from the bank text, with its
    // leading marker dropped.
    QTest::newRow("the memo counts too")
            << std::vector<SuggestRule>{ contains("PARKING", "449") } << S("SQ *CITY")
            << S("CITY PARKING STATION") << -12.0 << S("449") << 0 << S("CITY");
}

void TestSuggester::rules()
{
    QFETCH(std::vector<SuggestRule>, rules);
    QFETCH(QString, text);
    QFETCH(QString, memo);
    QFETCH(double, amount);
    QFETCH(QString, account);
    QFETCH(int, rule);
    QFETCH(QString, payee);

    LineSuggester s;
    s.build(everyday().entries(), chart());
    QCOMPARE(s.setRules(rules), QStringList());
    BankLine l = line("", amount);
    l.payee = text;
    l.memo = memo;
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.accountCode, account);
    QCOMPARE(got.rule, rule);
    // A rule that decides gives confidence exactly 1.0 and no check; a learned answer is checked
    // only for its account and payee.
    QCOMPARE(got.source, rule >= 0 ? Suggestion::Source::Rule : Suggestion::Source::Learned);
    if (rule >= 0) {
        QCOMPARE(got.confidence, 1.0);
        QVERIFY(!got.needsCheck);
    }
    QCOMPARE(got.payee, payee);
}

void TestSuggester::invalidRulesRefused_data()
{
    QTest::addColumn<SuggestRule>("rule");
    QTest::addColumn<QString>("reason");

    // Two rows are not valid regex syntax; one would match every line.
    QTest::newRow("unclosed bracket") << regex("WOOL[WORTHS", "500") << S("not a valid pattern");
    QTest::newRow("nothing to repeat") << regex("*EATS", "420") << S("not a valid pattern");
    QTest::newRow("fits every line") << regex(".*", "420") << S("fits every line");
    // A pattern of spaces alone counts as having no text.
    QTest::newRow("no text") << contains("  ", "420") << S("no text");
    QTest::newRow("no account") << contains("UBER", "") << S("no account");
    QTest::newRow("an account the books lack")
            << contains("UBER", "999") << S("999 does not exist");
    SuggestRule upsideDown = contains("UBER", "420");
    upsideDown.minAmount = dollars(50);
    upsideDown.maxAmount = dollars(10);
    QTest::newRow("lowest above highest") << upsideDown << S("above the highest");
    SuggestRule negative = contains("UBER", "420");
    negative.maxAmount = dollars(-10);
    // Amount limits are written without their sign, so any negative limit is refused.
    QTest::newRow("a negative amount") << negative << S("without their sign");
}

void TestSuggester::invalidRulesRefused()
{
    QFETCH(SuggestRule, rule);
    QFETCH(QString, reason);

    // check returns an empty string for a good rule, which ruleFromCorrection relies on, and
    // otherwise a reason.
    const QString why = SuggestRules::check(rule, chart());
    QVERIFY2(why.contains(reason), qPrintable(why));

    // Kept among good rules, it alone is left out, and the message names it.
    LineSuggester s;
    s.build(everyday().entries(), chart());
    // The bad rule sits second among three. Its message counts from 1, so it starts "Rule 2: ".
    const QStringList refused =
            s.setRules({ contains("XERO", "486"), rule, contains("TELSTRA", "620") });
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().startsWith(S("Rule 2: ")), qPrintable(refused.first()));
    QVERIFY(refused.first().contains(reason));
    QCOMPARE(s.rules().size(), 2);
    // Suggestion.rule keeps the index in the list given, counting from 0. The last rule stays 2
    // even though only two rules were kept.
    QCOMPARE(s.suggest(line("DIRECT DEBIT TELSTRA 1", -129)).rule, 2);
}

// --- Empty books -----------------------------------------------------------------------

void TestSuggester::emptyBooks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("gst");

    // The GST column expects on for a purchase and for money in. It expects off for the transfer,
    // interest and fee types, XFER, INT and SRVCHG.
    QTest::newRow("a purchase") << S("EFTPOS PURCHASE WOOLWORTHS 1234 NEWTOWN") << -40.0 << S("")
                                << true;
    QTest::newRow("money in") << S("DIRECT CREDIT ACME 2031") << 900.0 << S("CREDIT") << true;
    QTest::newRow("a transfer") << S("TO SAVINGS 062000 12345678") << -500.0 << S("XFER") << false;
    QTest::newRow("interest") << S("CREDIT INTEREST") << 3.1 << S("INT") << false;
    QTest::newRow("a fee") << S("MONTHLY FEE") << -5.0 << S("SRVCHG") << false;
}

void TestSuggester::emptyBooks()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QString, type);
    QFETCH(bool, gst);

    LineSuggester s;
    // With no entries, every line falls back to this account.
    s.setDefaultAccount(S("429"));
    s.build({}, chart());
    BankLine l = line("", amount);
    l.payee = text;
    l.transactionType = type;
    // Runs the single-line and the batch path, so both must give the same default answer.
    for (const Suggestion &got : { s.suggest(l), s.suggestAll({ l }).front() }) {
        QCOMPARE(got.source, Suggestion::Source::Default);
        QCOMPARE(got.accountCode, S("429"));
        QCOMPARE(got.confidence, 0.0);
        QVERIFY(got.needsCheck);
        QCOMPARE(got.includesGst, gst);
    }
}

// --- Corrections -----------------------------------------------------------------------

void TestSuggester::correctionLearnedAtOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("gst");
    // The payee the owner gives in the correction, which the next line must take up.
    QTest::addColumn<QString>("payee");

    // A supplier with a long history, booked elsewhere from now on.
    QTest::newRow("another account")
            << S("EFTPOS PURCHASE 02/10 COLES 0456 GLEBE")
            << S("COLES 0456 GLEBE AU AUS Card xx4821") << S("429") << true << S("COLES");
    // Only GST changes; the entry keeps the account the books already hold.
    QTest::newRow("another GST") << S("XERO AUSTRALIA PTY LTD 88") << S("XERO AUSTRALIA PTY LTD")
                                 << S("485") << false << S("XERO");
    // A supplier never seen: the owner names it.
    QTest::newRow("a new supplier named") << S("SQ *BLUE WREN CAFE 0234 NEWTOWN")
                                          << S("VISA PURCHASE 09/10 SQ *BLUE WREN CAFE GLEBE")
                                          << S("420") << true << S("BLUE WREN CAFE");
}

void TestSuggester::correctionLearnedAtOnce()
{
    QFETCH(QString, first);
    QFETCH(QString, next);
    QFETCH(QString, account);
    QFETCH(bool, gst);
    QFETCH(QString, payee);

    LineSuggester s;
    s.build(everyday().entries(), chart());
    BankLine a = line("", -31.5, QDate(2024, 10, 2));
    a.payee = first;
    BankLine b = line("", -27.0, QDate(2024, 10, 9));
    b.payee = next;
    // Taken before learning, so a correction that changed nothing would fail the test.
    const Suggestion before = s.suggest(b);
    // At least one of account, GST or payee has to differ from the expected values before learn.
    QVERIFY(before.accountCode != account || before.includesGst != gst || before.payee != payee);

    LearnedEntry fixed;
    fixed.date = a.date;
    fixed.payee = payee;
    fixed.description = a.payee;
    fixed.accountCode = account;
    // 31.5 without a sign, written the way Books writes money out; moneyIn is left at its default.
    fixed.amount = -a.amount;
    fixed.includesGst = gst;
    // Learned after build, without a rebuild: the next suggest must use it straight away.
    s.learn(fixed, true);

    const Suggestion after = s.suggest(b);
    QCOMPARE(after.accountCode, account);
    QCOMPARE(after.includesGst, gst);
    QCOMPARE(after.payee, payee);
    // The result still counts as learned, not as a rule, even though it comes from one correction.
    QCOMPARE(after.source, Suggestion::Source::Learned);
}

// --- Payee and description --------------------------------------------------------------

void TestSuggester::payeeAndDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("memo");
    // The payee column is the cleaned payee expected; the description column is the memo when
    // there is one, else the bank text unchanged.
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("description");

    QTest::newRow("the owner's earlier name")
            << S("WOOLWORTHS 0871 PARRAMATTA AU AUS Card xx4821 Value Date: 09/10/2024") << S("")
            << S("WOOLWORTHS")
            << S("WOOLWORTHS 0871 PARRAMATTA AU AUS Card xx4821 Value Date: 09/10/2024");
    QTest::newRow("the memo kept as description")
            << S("DIRECT DEBIT TELSTRA 552310") << S("MOBILE ACCOUNT 0412") << S("TELSTRA")
            << S("MOBILE ACCOUNT 0412");
    // The books hold this bank text itself as a payee. The suggestion must still be the cleaned
    // name, without the prefix, date and store number.
    QTest::newRow("the bank's text once kept as payee, cleaned")
            << S("EFTPOS PURCHASE 09/10 HARBOUR BAKERY 4410") << S("") << S("HARBOUR BAKERY")
            << S("EFTPOS PURCHASE 09/10 HARBOUR BAKERY 4410");
    QTest::newRow("a new supplier: numbers and the bank's words go")
            << S("EFTPOS PURCHASE 12/03 THE GRIND CAFE 4410") << S("") << S("THE GRIND CAFE")
            << S("EFTPOS PURCHASE 12/03 THE GRIND CAFE 4410");
    QTest::newRow("a new supplier: card digits and value date go")
            << S("HARBOUR PLUMBING AUS Card xx4821 Value Date: 03/10/2024") << S("")
            << S("HARBOUR PLUMBING")
            << S("HARBOUR PLUMBING AUS Card xx4821 Value Date: 03/10/2024");
    // Cheque lines keep their number in the payee, leading zeros included.
    QTest::newRow("a cheque keeps its number")
            << S("CHEQUE 1234") << S("") << S("CHEQUE 1234") << S("CHEQUE 1234");
    QTest::newRow("a cheque's number with its zeros, the memo as description")
            << S("CHQ 000123") << S("RENT AUGUST") << S("CHQ 000123") << S("RENT AUGUST");
    // The bank's words, "NO." and the trailing number go, but the cheque number and "BRANCH" stay.
    QTest::newRow("a cheque among the bank's words")
            << S("DEBIT CHQ NO. 100231 BRANCH 062") << S("") << S("CHQ 100231 BRANCH")
            << S("DEBIT CHQ NO. 100231 BRANCH 062");
}

void TestSuggester::payeeAndDescription()
{
    QFETCH(QString, text);
    QFETCH(QString, memo);
    QFETCH(QString, payee);
    QFETCH(QString, description);

    LineSuggester s;
    s.build(everyday().entries(), chart());
    // The amount is the same for every row; only text and memo vary.
    BankLine l = line("", -20);
    l.payee = text;
    l.memo = memo;
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.payee, payee);
    QCOMPARE(got.description, description);
}

// --- GST ----------------------------------------------------------------------------------

void TestSuggester::gstOfTransfersInterestAndFees_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("taught");
    QTest::addColumn<bool>("gst");

    // Each row sets a transaction type. Only the last row is one the books were taught.
    QTest::newRow("a transfer never seen")
            << S("TFR TO 062000 1234") << -300.0 << S("XFER") << false << false;
    QTest::newRow("interest never seen") << S("INTEREST PAID") << 4.2 << S("INT") << false << false;
    QTest::newRow("a fee never seen") << S("OVERDRAWN FEE") << -15.0 << S("FEE") << false << false;
    QTest::newRow("a purchase never seen")
            << S("HARBOUR PLUMBING 22") << -300.0 << S("POS") << false << true;
    // The books say this bank's fee carries GST: so be it.
    QTest::newRow("a fee the books taught")
            << S("MERCHANT FACILITY FEE") << -25.0 << S("FEE") << true << true;
}

void TestSuggester::gstOfTransfersInterestAndFees()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QString, type);
    QFETCH(bool, taught);
    QFETCH(bool, gst);

    Books b = everyday();
    // Six fee entries on 404 with GST on, at amounts of 20, 22.5, 25, 27.5, 30 and 20.
    if (taught)
        b.repeat(6, "BANK", "MERCHANT FACILITY FEE", "404", 25, true);
    LineSuggester s;
    s.build(b.entries(), chart());
    BankLine l = line("", amount);
    l.payee = text;
    l.transactionType = type;
    QCOMPARE(s.suggest(l).includesGst, gst);
}

// --- A rule from a correction --------------------------------------------------------------

void TestSuggester::ruleFromCorrection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("payee");
    // The text the derived rule should match: the owner's payee when the bank text contains it,
    // else the supplier's own words after the bank's prefix, date and card marker.
    QTest::addColumn<QString>("pattern");
    // Set by the sign of the line's amount: negative gives MoneyOut, positive gives MoneyIn.
    QTest::addColumn<SuggestRule::Direction>("direction");

    QTest::newRow("the owner's name is in the text")
            << S("EFTPOS PURCHASE 02/10 BUNNINGS 7828 MANLY") << -89.0 << S("BUNNINGS")
            << S("BUNNINGS") << SuggestRule::Direction::MoneyOut;
    QTest::newRow("else the supplier's first words")
            << S("VISA PURCHASE 02/10 SQ *LITTLE SIGNS 55") << -120.0 << S("SIGNAGE")
            << S("LITTLE SIGNS") << SuggestRule::Direction::MoneyOut;
    QTest::newRow("money in") << S("DIRECT CREDIT HARBOUR TRUST 7781") << 1500.0
                              << S("HARBOUR TRUST") << S("HARBOUR TRUST")
                              << SuggestRule::Direction::MoneyIn;
}

void TestSuggester::ruleFromCorrection()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QString, payee);
    QFETCH(QString, pattern);
    QFETCH(SuggestRule::Direction, direction);

    LineSuggester s;
    s.build(everyday().entries(), chart());
    BankLine l = line("", amount);
    l.payee = text;
    // Gets the account, GST flag and payee the owner chose. The rule has to carry these back
    // unchanged.
    const SuggestRule r = s.ruleFromCorrection(l, S("620"), false, payee);
    QCOMPARE(r.pattern, pattern);
    QCOMPARE(r.direction, direction);
    QCOMPARE(r.accountCode, S("620"));
    QCOMPARE(r.includesGst, false);
    QCOMPARE(r.payee, payee);
    // The derived rule must pass the same check setRules applies.
    QCOMPARE(SuggestRules::check(r, chart()), QString());

    // Kept, it decides the line it came from.
    QCOMPARE(s.setRules({ r }), QStringList());
    // The derived rule must fit the very line it came from.
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.source, Suggestion::Source::Rule);
    QCOMPARE(got.accountCode, S("620"));
    QCOMPARE(got.payee, payee);
}

// --- Lines with little to go on ------------------------------------------------------------

void TestSuggester::linesWithLittleInThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QDate>("date");

    // Every row falls on a day in September 2024, except the last with no date.
    QTest::newRow("no text at all") << S("") << -20.0 << QDate(2024, 9, 3);
    QTest::newRow("only numbers") << S("062-000 1234 5678 12/09/24") << -20.0 << QDate(2024, 9, 3);
    QTest::newRow("only the bank's words") << S("EFTPOS PURCHASE") << -20.0 << QDate(2024, 9, 3);
    // Zero is neither money in nor money out.
    QTest::newRow("no amount") << S("SOMEWHERE NEW 12") << 0.0 << QDate(2024, 9, 3);
    QTest::newRow("no date") << S("SOMEWHERE NEW 12") << -20.0 << QDate();
}

void TestSuggester::linesWithLittleInThem()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    QFETCH(QDate, date);

    // A guess at most, always marked for checking, never a deleted account.
    LineSuggester s;
    s.setDefaultAccount(S("429"));
    s.build(everyday().entries(), chart());
    BankLine l = line("", amount, date);
    l.payee = text;
    const Suggestion got = s.suggest(l);
    // Each row must end below the threshold and be marked for checking, on an account from the
    // chart.
    QVERIFY(got.needsCheck);
    QVERIFY(got.confidence < s.threshold());
    QVERIFY(chart().contains(got.accountCode));
    // The source stays Learned, not Default, even though a default account is set.
    QCOMPARE(got.source, Suggestion::Source::Learned);
}

// --- Batches and order ---------------------------------------------------------------------

void TestSuggester::batchAgreesWithSingleLines()
{
    // Lines that share their words but not their amounts, days or
    // directions: the batch shares matches between them, never answers.
    LineSuggester s;
    s.build(everyday().entries(), chart());
    s.setRules({ contains("BP CONNECT", "429") });
    std::vector<BankLine> lines;
    // Three amounts of money out, one of money in, and one of 3 dollars. Every text meets each of
    // them, each on its own day.
    const double amounts[] = { -45, -1400, 60, -3, -129 };
    for (int i = 0; i < 5; ++i) {
        // Four lines per amount, twenty in all, in a fixed order that the batch must keep.
        lines.push_back(line("OFFICEWORKS 1021 BLACKTOWN AU", amounts[i], QDate(2024, 9, 3 + i)));
        lines.push_back(line("DIRECT DEBIT TELSTRA 5523", amounts[i], QDate(2024, 9, 10 + i)));
        lines.push_back(line("VISA PURCHASE BP CONNECT 2231", amounts[i], QDate(2024, 9, 1 + i)));
        lines.push_back(line("NEVER SEEN BEFORE 42", amounts[i], QDate(2024, 9, 20 + i)));
    }
    const std::vector<Suggestion> batch = s.suggestAll(lines);
    QCOMPARE(batch.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Suggestion one = s.suggest(lines[i]);
        // The batch must give each line exactly what a single call gives, confidence included.
        QCOMPARE(batch[i].accountCode, one.accountCode);
        QCOMPARE(batch[i].includesGst, one.includesGst);
        QCOMPARE(batch[i].payee, one.payee);
        QCOMPARE(batch[i].source, one.source);
        QCOMPARE(batch[i].confidence, one.confidence);
    }
}

void TestSuggester::entryOrderDoesNotMatter()
{
    // The journal may come in any order; the latest entry is the latest by date.
    Books b;
    // Eight entries on 485 and then three on 486, all at amounts round 76. The last entries by
    // date are on 486.
    b.repeat(8, "ADOBE", "ADOBE SYSTEMS", "485", 76).repeat(3, "ADOBE", "ADOBE SYSTEMS", "486", 76);
    std::vector<LearnedEntry> shuffled = b.entries();
    // Reversed, the 486 entries come first in the list, though their dates are still the latest.
    std::reverse(shuffled.begin(), shuffled.end());
    LineSuggester inOrder, reversed;
    inOrder.build(b.entries(), chart());
    reversed.build(shuffled, chart());
    const BankLine l = line("ADOBE SYSTEMS", -76);
    QCOMPARE(inOrder.suggest(l).accountCode, S("486"));
    QCOMPARE(reversed.suggest(l).accountCode, S("486"));
    // Input order must not change the confidence any more than the account.
    QCOMPARE(reversed.suggest(l).confidence, inOrder.suggest(l).confidence);
}

// --- GST of suppliers never seen ------------------------------------------------------

// Books with a few chemists, who charge no GST, and a few cafes, who do,
// besides the everyday suppliers.
Books withChemistsAndCafes()
{
    // Adds 21 entries: four chemists on 510 with GST off and three cafes on 420 with it on, each
    // three times.
    Books b = everyday();
    for (int round = 0; round < 3; ++round) {
        b.add("HARBOUR CHEMIST", "EFTPOS PURCHASE HARBOUR CHEMIST 2231 RYDE", "510", 32, false);
        b.add("SUNNY CHEMIST", "SUNNY CHEMIST 0871 GLEBE AU AUS CARD XX4821", "510", 25, false);
        b.add("ORBIT CHEMIST", "VISA PURCHASE ORBIT CHEMIST", "510", 41, false);
        b.add("MAPLE CHEMIST", "EFTPOS PURCHASE MAPLE CHEMIST 1187 MANLY", "510", 18, false);
        b.add("GOLDEN CAFE", "EFTPOS PURCHASE GOLDEN CAFE 4410 NEWTOWN", "420", 16);
        b.add("CORNER CAFE", "CORNER CAFE 3321 EPPING AU AUS CARD XX4821", "420", 12);
        b.add("LITTLE CAFE", "VISA PURCHASE LITTLE CAFE", "420", 21);
    }
    return b;
}

QSet<QString> chartWithMedical()
{
    QSet<QString> c = chart();
    // 510 is booked by the chemists in withChemistsAndCafes; 433 is used by the insurers in
    // gstTaughtExceptionWins.
    c << S("510") << S("433") << S("441");
    return c;
}

void TestSuggester::gstLearnedFromOtherSuppliers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gst");

    // What the chemists in the books charge, a chemist never seen charges.
    QTest::newRow("a chemist never seen")
            << S("EFTPOS PURCHASE 04/10 KOOKABURRA CHEMIST 5512 GLEBE") << false;
    // These rows keep only a prefix of "CHEMIST", down to two letters, or drop one letter; the
    // chemists' GST must still be read from them.
    QTest::newRow("cut at the bank's column width")
            << S("VISA PURCHASE 04/10 KOOKABURRA CHEMI") << false;
    QTest::newRow("two letters left by the cut") << S("VISA PURCHASE 04/10 KOOKABURRA CH") << false;
    QTest::newRow("a letter dropped") << S("KOOKABURRA CHEMST 5512 GLEBE AU") << false;
    // A word of a name several kinds of business share says nothing.
    QTest::newRow("a cafe with a chemist's name")
            << S("EFTPOS PURCHASE 04/10 SUNNY CAFE 3310 RYDE") << true;
    QTest::newRow("a supplier with nothing to go on")
            << S("EFTPOS PURCHASE 04/10 KOOKABURRA 5512 GLEBE") << true;
    // Words of payments that carry no GST, which the books have not met.
    QTest::newRow("an insurer never seen") << S("DIRECT DEBIT ZENITH INSURANCE 553120") << false;
    QTest::newRow("council rates never seen") << S("BPAY SHIRE COUNCIL RATES 1234") << false;
}

void TestSuggester::gstLearnedFromOtherSuppliers()
{
    QFETCH(QString, text);
    QFETCH(bool, gst);

    LineSuggester s;
    s.build(withChemistsAndCafes().entries(), chartWithMedical());
    BankLine l = line("", -30);
    l.payee = text;
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.includesGst, gst);
    // A supplier never seen is checked, whatever its GST.
    QVERIFY2(got.needsCheck, qPrintable(QString::number(got.confidence)));
    // The batch path must reach the same GST answer.
    QCOMPARE(s.suggestAll({ l }).front().includesGst, gst);
}

void TestSuggester::gstTaughtExceptionWins_data()
{
    QTest::addColumn<QString>("exception");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gst");

    // The words of insurance count as GST-free until the books say otherwise.
    QTest::newRow("the books' insurers charge GST")
            << S("insurers") << S("DIRECT DEBIT ZENITH INSURANCE 553120") << true;
    // One chemist that charges GST keeps it, whatever the other chemists do.
    QTest::newRow("a chemist of the books that charges GST")
            << S("chemist") << S("EFTPOS PURCHASE 04/10 BAYVIEW CHEMIST 5512 GLEBE") << true;
    QTest::newRow("a correction in the import window")
            << S("correction") << S("EFTPOS PURCHASE 04/10 KOOKABURRA CHEMIST 5512 GLEBE") << true;
    QTest::newRow("the owner's rule")
            << S("rule") << S("EFTPOS PURCHASE 04/10 KOOKABURRA CHEMIST 5512 GLEBE") << true;
}

void TestSuggester::gstTaughtExceptionWins()
{
    QFETCH(QString, exception);
    QFETCH(QString, text);
    QFETCH(bool, gst);

    Books b = withChemistsAndCafes();
    if (exception == QLatin1String("insurers")) {
        // Ten insurer entries with GST on, six on one name and four on another, so the insurance
        // words now mean GST.
        b.repeat(6, "ALLIANZ", "DIRECT DEBIT ALLIANZ INSURANCE 334411", "433", 95, true);
        b.repeat(4, "NRMA INSURANCE", "DIRECT DEBIT NRMA INSURANCE 118822", "433", 1150, true);
    }
    if (exception == QLatin1String("chemist"))
        b.repeat(6, "BAYVIEW CHEMIST", "EFTPOS PURCHASE BAYVIEW CHEMIST 5512 GLEBE", "510", 30,
                 true);
    LineSuggester s;
    s.build(b.entries(), chartWithMedical());
    BankLine l = line("", -30);
    l.payee = text;
    if (exception == QLatin1String("correction")) {
        LearnedEntry e;
        // Far above the pids Books gives, which count from 1 and here end near 81.
        e.pid = 100000;
        e.date = l.date;
        e.payee = S("KOOKABURRA CHEMIST");
        e.description = text;
        e.accountCode = S("510");
        e.amount = dollars(28);
        e.includesGst = true;
        // Learned after build, as the import window would, teaching GST on for a chemist the books
        // never held.
        s.learn(e, true);
    }
    if (exception == QLatin1String("rule"))
        QCOMPARE(s.setRules({ contains("KOOKABURRA CHEMIST", "510", true) }), QStringList());
    const Suggestion got = s.suggest(l);
    QCOMPARE(got.includesGst, gst);
    // The insurers' row takes 433 from the taught insurers; every chemist row stays on 510.
    QCOMPARE(got.accountCode, exception == QLatin1String("insurers") ? S("433") : S("510"));
}

// --- A purchase abroad ------------------------------------------------------------------

void TestSuggester::purchaseAbroad_data()
{
    QTest::addColumn<QString>("feeText");
    QTest::addColumn<double>("fee");
    // The day in October 2024 of the fee line. The unseen purchase always falls on the 4th.
    QTest::addColumn<int>("feeDay");
    QTest::addColumn<bool>("taughtGst");
    QTest::addColumn<bool>("gst");

    // A supplier never seen, its line followed by the card's fee for buying
    // abroad: a supplier abroad, who charges no GST.
    QTest::newRow("the fee for buying abroad")
            << S("INTERNATIONAL TRANSACTION FEE 04/10") << -1.20 << 4 << false << false;
    // An abbreviated form of the fee wording must be read the same way.
    QTest::newRow("the fee cut short by the card's statement")
            << S("O/S TRANS FEE 04/10") << -1.20 << 4 << false << false;
    // An empty fee text leaves the batch at two lines.
    QTest::newRow("no fee") << S("") << 0.0 << 4 << false << true;
    // On the 5th, a day after the purchase, the fee is not taken to belong to it.
    QTest::newRow("a fee of another day")
            << S("INTERNATIONAL TRANSACTION FEE 05/10") << -1.20 << 5 << false << true;
    // A fee of another kind on the same day leaves GST on.
    QTest::newRow("a fee that is no share of it")
            << S("ACCOUNT KEEPING FEE") << -10.00 << 4 << false << true;
    // The books' suppliers abroad charged GST.
    QTest::newRow("the books' suppliers abroad charge GST")
            << S("INTERNATIONAL TRANSACTION FEE 04/10") << -1.20 << 4 << true << true;
}

void TestSuggester::purchaseAbroad()
{
    QFETCH(QString, feeText);
    QFETCH(double, fee);
    QFETCH(int, feeDay);
    QFETCH(bool, taughtGst);
    QFETCH(bool, gst);

    Books b = everyday();
    // Three suppliers, each twice, book 485 with GST on, followed on the same day by a fee entry.
    // The books then teach that foreign purchases do carry GST.
    if (taughtGst)
        for (const char *name : { "CLOUDDESK", "PIXELHUB", "NOTEBIRD" })
            for (int i = 0; i < 2; ++i)
                b.add(name, "VISA PURCHASE CARD", "485", 50, true)
                        .sameDay("BANK FEES", "INTERNATIONAL TRANSACTION FEE", "404", 1.50, false);
    LineSuggester s;
    s.build(b.entries(), chart());
    std::vector<BankLine> lines = {
        line("VISA PURCHASE 04/10 QUILLSOFT.IO", -40, QDate(2024, 10, 4)),
        line("EFTPOS PURCHASE 04/10 WOOLWORTHS 1234 NEWTOWN", -55, QDate(2024, 10, 4))
    };
    if (!feeText.isEmpty())
        lines.push_back(line(qPrintable(feeText), fee, QDate(2024, 10, feeDay), "", "FEE"));
    // The batch is needed here: the fee can mark the purchase only when both lines are in one
    // call.
    const std::vector<Suggestion> got = s.suggestAll(lines);
    QCOMPARE(got[0].includesGst, gst);
    QVERIFY(got[0].needsCheck);
    // The fee marks no other line.
    QCOMPARE(got[1].includesGst, true);
    // The known supplier on the same day keeps its learned account and its GST.
    QCOMPARE(got[1].accountCode, S("500"));
}

// --- An account deleted ---------------------------------------------------------------------

void TestSuggester::deletedAccountsSuppliersMoveOn()
{
    // The owner moved software to an account of its own and deleted the old
    // one: a supplier still on the old one goes where the others went.
    Books b;
    // The first supplier books six times on 485 and then three times on 486. The second books only
    // on 485; the third has three entries on each.
    b.repeat(6, "ADOBE", "ADOBE SYSTEMS", "485", 76).repeat(6, "XERO", "XERO AUSTRALIA", "485", 65);
    b.repeat(3, "ADOBE", "ADOBE SYSTEMS", "486", 76);
    b.repeat(3, "MICROSOFT", "MICROSOFT*365", "485", 15)
            .repeat(3, "MICROSOFT", "MICROSOFT*365", "486", 15);
    b.repeat(6, "WOOLWORTHS", "EFTPOS PURCHASE WOOLWORTHS 1234 NEWTOWN", "500", 50);
    LineSuggester s;
    s.build(b.entries(), chart());
    QSet<QString> accounts = chart();
    accounts.remove(S("485"));
    // 485 is taken away after build. The second supplier then has no open account of its own.
    s.setAccounts(accounts);
    const Suggestion got = s.suggest(line("XERO AUSTRALIA", -65));
    // The supplier goes to 486, where the others that shared 485 moved, with its GST unchanged.
    QCOMPARE(got.accountCode, S("486"));
    QCOMPARE(got.includesGst, true);
}

// --- The bank's text ----------------------------------------------------------------------

void TestSuggester::oneEditApart_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("near");

    // Substitution, insertion, deletion and the swap of two adjacent letters each count as one
    // edit; two of any count as two.
    QTest::newRow("the same") << S("CHEMIST") << S("CHEMIST") << true;
    QTest::newRow("a letter dropped") << S("CHEMST") << S("CHEMIST") << true;
    QTest::newRow("a letter added") << S("CHEMIST") << S("CHEMISTT") << true;
    QTest::newRow("a letter changed") << S("CHEMIST") << S("CHEMUST") << true;
    QTest::newRow("two letters swapped") << S("PHAMRACY") << S("PHARMACY") << true;
    QTest::newRow("the first two swapped") << S("HCEMIST") << S("CHEMIST") << true;
    QTest::newRow("two letters changed") << S("CHEMIST") << S("CHAMUST") << false;
    QTest::newRow("two letters dropped") << S("CHMST") << S("CHEMIST") << false;
    // Swapping two letters that are not next to each other is two edits.
    QTest::newRow("swapped apart") << S("CTEMISH") << S("CHEMIST") << false;
    // The empty string and one letter are one insertion apart.
    QTest::newRow("empty and one letter") << S("") << S("A") << true;
}

void TestSuggester::oneEditApart()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, near);

    QCOMPARE(BankText::oneEditApart(a, b), near);
    // Both argument orders are checked, so the answer must not depend on which word comes first.
    QCOMPARE(BankText::oneEditApart(b, a), near);
}

void TestSuggester::possiblyCut_data()
{
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QStringList>("cut");

    // Two kinds of word are listed, in text order: a last word of letters, and a word just before
    // a word that holds digits.
    QTest::newRow("the last word, and one before a number")
            << S("VISA PURCHASE 04/10 KOOKABURRA CHEMI")
            << QStringList{ S("PURCHASE"), S("CHEMI") };
    QTest::newRow("a name cut before the store number")
            << S("MORGAN PHAR 1481 ROZELLE") << QStringList{ S("PHAR"), S("ROZELLE") };
    // The last word is a number, so only the word before it is listed.
    QTest::newRow("ending in a number")
            << S("DIRECT DEBIT TELSTRA 552310") << QStringList{ S("TELSTRA") };
    // The last word holds digits, so it is not taken as cut, and no word before it is followed by
    // a number.
    QTest::newRow("a word with digits in it") << S("TRANSFER FROM ACME INV2031") << QStringList();
    // A single letter as the last word is not listed; the word before the date still is.
    QTest::newRow("one letter last")
            << S("VISA PURCHASE 12/03 AMAZON WEB S") << QStringList{ S("PURCHASE") };
    QTest::newRow("nothing") << S("") << QStringList();
}

void TestSuggester::possiblyCut()
{
    QFETCH(QString, payee);
    QFETCH(QStringList, cut);

    QCOMPARE(BankText::possiblyCut(payee), cut);
}

void TestSuggester::nameWordRead_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("mayBeCut");
    QTest::addColumn<QString>("readAs");

    // A prefix is taken for a longer name word only when mayBeCut allows it.
    QTest::newRow("cut") << S("CHEMI") << true << S("CHEMIST");
    QTest::newRow("not where a cut could be") << S("CHEMI") << false << S("");
    QTest::newRow("a letter dropped") << S("CHEMST") << false << S("CHEMIST");
    QTest::newRow("two letters swapped") << S("PHAMRACY") << false << S("PHARMACY");
    // A cut prefix may also carry one slip: "CHMIS" lacks the E of "CHEMIST" and ends early.
    QTest::newRow("cut after a slip") << S("CHMIS") << true << S("CHEMIST");
    // Four letters with two swapped are read, but in the next two rows three letters with one
    // dropped, and four with one changed, are not.
    QTest::newRow("four letters, two swapped") << S("AISC") << false << S("ASIC");
    QTest::newRow("three letters, one dropped") << S("ASC") << false << S("");
    QTest::newRow("four letters, one changed") << S("ASIX") << false << S("");
    // Two letters match "CHEMIST", held by six names, and "CHEN", held by one. The far more common
    // word is taken.
    QTest::newRow("two letters cut, one word plainly") << S("CH") << true << S("CHEMIST");
    // Two letters match two words, each held by two names. No word wins, so nothing is read.
    QTest::newRow("two letters cut, no word plainly") << S("SM") << true << S("");
    // A word that is itself a name word is left as it is, which gives an empty reading.
    QTest::newRow("a name word itself") << S("CHEN") << true << S("");
    QTest::newRow("far from all") << S("KOOKABURRA") << true << S("");
}

void TestSuggester::nameWordRead()
{
    QFETCH(QString, word);
    QFETCH(bool, mayBeCut);
    QFETCH(QString, readAs);

    // Words of payee names and how many suppliers' names have each.
    const std::vector<std::pair<QString, int>> words = { { S("CHEMIST"), 6 },  { S("CHEN"), 1 },
                                                         { S("PHARMACY"), 4 }, { S("ASIC"), 1 },
                                                         { S("SMITH"), 2 },    { S("SMASH"), 2 } };
    BankText::NameWords names;
    // Each word's id is its index, which the count callback uses to find its number of names.
    for (size_t i = 0; i < words.size(); ++i)
        names.add(words[i].first, int(i));
    // The same callback is passed for both counts that readAs takes, so the two cannot differ
    // here.
    const BankText::NameWords::Count count = [&](int id) { return words[size_t(id)].second; };
    QCOMPARE(names.readAs(word, mayBeCut, count, count), readAs);
}

// Builds main on a QCoreApplication, since nothing here needs a GUI. The moc include below is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSuggester)
#include "test_suggester.moc"

// Reconciliation matching: small statements against small books, each
// showing one behaviour: a clean month pairing with no help, each kind of
// fault named on its day, bank ids before dates and amounts, same-day
// same-amount lines one to one, reconciled entries left out, statements
// whose balances cannot be followed, and input set aside.

#include "plReconcileMatcher.h"

#include <QtTest>

#include <algorithm>
#include <random>

using Lines = std::vector<ReconcileLine>;
using Entries = std::vector<BookEntry>;
using PairList = QList<QPair<int, qint64>>;

// Drives ReconcileMatcher through Qt Test rows. Each case builds a statement of ReconcileLine
// values and a vector of BookEntry values from small factory helpers, calls match with a
// ReconcileStart for the month, and checks the returned ReconcileResult's pairs, findings, cause,
// balances and sentences. Most rows start from one shared month, march() against marchBooks(), and
// change a single line or entry with without, with, amountChanged or dateChanged, so each expected
// difference traces back to one edit. The four metatype declarations let QTest::addColumn and
// QFETCH carry these custom types. The static helpers isTransposition and payeeLikeness are also
// tested directly, in both argument orders.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(ReconcileFault)
Q_DECLARE_METATYPE(Money)

namespace {

Money m(const char *text)
{
    // Dereferences the parse result's value without a check, so each caller must pass text
    // Money::parse accepts; every literal in this file is a plain signed decimal amount.
    return *Money::parse(QString::fromLatin1(text)).value;
}

QDate d(const char *iso)
{
    // An empty string gives an invalid QDate, which inputSetAside_data uses to build a line with
    // no date.
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The bank id defaults to empty, so rows that omit it make the matcher pair by date, amount and
// payee alone.
ReconcileLine line(int no, const char *date, const char *amount, const char *payee,
                   const char *fitId = "")
{
    ReconcileLine l;
    l.lineNo = no;
    l.date = d(date);
    l.signedAmount = m(amount);
    l.payee = QString::fromLatin1(payee);
    l.fitId = QString::fromLatin1(fitId);
    return l;
}

// reconciled defaults to false, so an entry counts as open unless a row marks it otherwise, as
// entry 95 and reconciledEntriesLeftOut do.
BookEntry entry(qint64 pid, const char *date, const char *amount, const char *payee,
                const char *fitId = "", bool reconciled = false)
{
    BookEntry e;
    e.pid = pid;
    e.date = d(date);
    e.signedAmount = m(amount);
    e.payee = QString::fromLatin1(payee);
    e.fitId = QString::fromLatin1(fitId);
    e.reconciled = reconciled;
    return e;
}

// The month's starting balance. total() and marchStart() both use it, so statement totals and the
// matcher's start agree unless a row changes one of them.
const Money kStart = m("1000.00");

// March 2026 of a small business: rent and takings on one day, two fees and
// two equal wages on the same days, a routine fee on the 30th.
Lines march()
{
    return { line(1, "2026-03-02", "-2450.00", "DIRECT DEBIT RAY WHITE RENT", "F1"),
             line(2, "2026-03-02", "3120.55", "MERCHANT SETTLEMENT 4455", "F2"),
             line(3, "2026-03-05", "-0.50", "TRANSACTION FEE", "F3"),
             line(4, "2026-03-05", "-0.50", "TRANSACTION FEE", "F4"),
             line(5, "2026-03-12", "-45.60", "EFTPOS BUNNINGS 7321 ALEXANDRIA", "F5"),
             line(6, "2026-03-12", "-4.50", "EFTPOS CAFE ROMA NEWTOWN", "F6"),
             line(7, "2026-03-19", "-1045.30", "TFR TO J NGUYEN WAGES", "F7"),
             line(8, "2026-03-19", "-1045.30", "TFR TO T WILLIAMS WAGES", "F8"),
             line(9, "2026-03-27", "880.00", "TFR FROM ACME PLUMBING INV 1043", "F9"),
             line(10, "2026-03-30", "-0.50", "TRANSACTION FEE", "F10"),
             line(11, "2026-03-31", "-10.00", "ACCOUNT FEE", "F11") };
}

// The same month as the owner typed it (no bank ids, the owner's payee
// names), with what else the account's books hold around it: February
// reconciled, the first days of April open, one entry from before the
// account's opening date.
Entries marchBooks()
{
    return { entry(90, "2025-06-30", "-45.60", "Bunnings"),
             entry(95, "2026-02-27", "-45.60", "Bunnings", "", true),
             entry(101, "2026-03-02", "-2450.00", "Ray White rent"),
             entry(102, "2026-03-02", "3120.55", "Card sales"),
             entry(103, "2026-03-05", "-0.50", "Bank fees"),
             entry(104, "2026-03-05", "-0.50", "Bank fees"),
             entry(105, "2026-03-12", "-45.60", "Bunnings"),
             entry(106, "2026-03-12", "-4.50", "Cafe Roma"),
             entry(107, "2026-03-19", "-1045.30", "Jenny Nguyen wages"),
             entry(108, "2026-03-19", "-1045.30", "Tom Williams wages"),
             entry(109, "2026-03-27", "880.00", "Acme Plumbing"),
             entry(110, "2026-03-30", "-0.50", "Bank fees"),
             entry(111, "2026-03-31", "-10.00", "Account fee"),
             entry(201, "2026-04-01", "-0.50", "Bank fees"),
             entry(202, "2026-04-03", "-89.99", "Telstra") };
}

// Worked for march(): 1000.00 plus -2450.00 + 3120.55 - 0.50 - 0.50 - 45.60 - 4.50 - 1045.30 -
// 1045.30 + 880.00 - 0.50 - 10.00 gives 398.35, the figure the closing-balance row of
// statementBalances_data compares against.
Money total(const Lines &lines)
{
    Money sum = kStart;
    for (const ReconcileLine &l : lines)
        sum += l.signedAmount;
    return sum;
}

// Every row gets the month's last day as its end date, which inputSetAside overrides afterwards.
// Without withClosing, closingBalance stays as a default-constructed statement has it.
ReconcileStatement statementOf(const Lines &lines, bool withClosing = true)
{
    ReconcileStatement s;
    s.lines = lines;
    s.endDate = d("2026-03-31");
    if (withClosing)
        s.closingBalance = total(lines);
    return s;
}

ReconcileStart marchStart()
{
    // Holds, in order, the first day covered, the starting balance and the account's opening date;
    // cleanMonthNeedsNoTicks expects entry 90, dated before the last, to be left out.
    return { d("2026-03-01"), kStart, d("2025-07-01") };
}

// Takes the books by value, so each row edits its own copy and marchBooks() is rebuilt unchanged
// for the next row; with, amountChanged and dateChanged work the same way.
Entries without(Entries books, qint64 pid)
{
    books.erase(std::remove_if(books.begin(), books.end(),
                               [pid](const BookEntry &e) { return e.pid == pid; }),
                books.end());
    return books;
}

Entries with(Entries books, const BookEntry &e)
{
    books.push_back(e);
    return books;
}

// Changes every entry with the pid; pids are unique in marchBooks, so exactly one entry changes
// there.
Entries amountChanged(Entries books, qint64 pid, const char *amount)
{
    for (BookEntry &e : books)
        if (e.pid == pid)
            e.signedAmount = m(amount);
    return books;
}

Entries dateChanged(Entries books, qint64 pid, const char *date)
{
    for (BookEntry &e : books)
        if (e.pid == pid)
            e.date = d(date);
    return books;
}

// Only pids 101 to 199 get an id, so entries 90, 95, 201 and 202 stay without one and cannot pair
// by id.
Entries withIds(Entries books)
{
    // As imported from the OFX file: entry 101 + n carries line n + 1's id.
    for (BookEntry &e : books)
        if (e.pid > 100 && e.pid < 200)
            e.fitId = QStringLiteral("F%1").arg(e.pid - 100);
    return books;
}

// Returns a pointer into r.pairs, valid only while r lives; null means the line was left unpaired,
// which several tests assert.
const ReconcilePair *pairOfLine(const ReconcileResult &r, int lineNo)
{
    for (const ReconcilePair &p : r.pairs)
        if (p.lineNo == lineNo)
            return &p;
    return nullptr;
}

// Keeps the order of r.findings, so the expected QStringList values in the rows also fix the order
// in which findings are reported.
QStringList kinds(const ReconcileResult &r)
{
    QStringList k;
    for (const ReconcileFinding &f : r.findings)
        k << ReconcileFaultName(f.kind);
    return k;
}

} // namespace

// Each slot named X_data fills the table that the slot X reads with QFETCH, and QtTest runs X once
// per row; slots without a _data companion run once.
class TestReconcileMatcher : public QObject
{
    Q_OBJECT
private slots:
    void cleanMonthNeedsNoTicks_data();
    void cleanMonthNeedsNoTicks();
    void faultNamedOnItsDay_data();
    void faultNamedOnItsDay();
    void transactionIdBeforeDateAndAmount_data();
    void transactionIdBeforeDateAndAmount();
    void sameDaySameAmountOneToOne_data();
    void sameDaySameAmountOneToOne();
    void reconciledEntriesLeftOut_data();
    void reconciledEntriesLeftOut();
    void statementBalances_data();
    void statementBalances();
    void inputSetAside_data();
    void inputSetAside();
    void causeAccountsForTheDay();
    void chosenPairsStand();
    void sentencesUseTheCallersDateFormat();
    void transposition_data();
    void transposition();
    void payeeLikeness_data();
    void payeeLikeness();
};

void TestReconcileMatcher::cleanMonthNeedsNoTicks_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Entries>("books");
    QTest::addColumn<bool>("withClosing");

    // The fixed seed 7 gives the same shuffle on every run, so a failure can be reproduced; the
    // row checks that pairing does not depend on the order of the books.
    Entries shuffled = withIds(marchBooks());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    Lines newestFirst = march();
    Money running = kStart;
    for (ReconcileLine &l : newestFirst) {
        running += l.signedAmount;
        l.balanceAfter = running;
        l.lineNo = 12 - l.lineNo;
        l.fitId.clear();
    }
    Lines noIds = march();
    for (ReconcileLine &l : noIds)
        l.fitId.clear();

    QTest::newRow("OFX, imported books") << march() << withIds(marchBooks()) << true;
    // Typed books carry no ids, so lines with ids F1 to F11 must still pair by date, amount and
    // payee.
    QTest::newRow("OFX, typed books") << march() << marchBooks() << true;
    QTest::newRow("books in another order") << march() << shuffled << true;
    QTest::newRow("CSV newest first with balances") << newestFirst << marchBooks() << true;
    // With no per-line balances and no closing balance, the statement offers nothing to check its
    // lines against; the row still expects a clean pairing.
    QTest::newRow("CSV, no balances, no closing balance") << noIds << marchBooks() << false;
}

void TestReconcileMatcher::cleanMonthNeedsNoTicks()
{
    QFETCH(Lines, lines);
    QFETCH(Entries, books);
    QFETCH(bool, withClosing);
    const ReconcileResult r =
            ReconcileMatcher().match(statementOf(lines, withClosing), marchStart(), books);
    // Prints the finding kinds on failure, so the message shows what stopped agreement.
    QVERIFY2(r.agrees(), qPrintable(kinds(r).join(QStringLiteral(", "))));
    QCOMPARE(int(r.pairs.size()), int(lines.size()));
    QVERIFY(r.findings.empty());
    QVERIFY(!r.partingDay);
    // In a clean month both balances equal total(lines), 398.35 for march().
    QCOMPARE(r.statementBalance, total(lines));
    QCOMPARE(r.booksBalance, total(lines));
    // Every March entry paired once; nothing from before the opening date,
    // from February or from April.
    std::vector<qint64> paired;
    for (const ReconcilePair &p : r.pairs)
        paired.push_back(p.pid);
    std::sort(paired.begin(), paired.end());
    // The sorted pids must be exactly 101 to 111; entry 90, 95, 201 or 202 would show up here if a
    // filter let it through.
    QCOMPARE(paired,
             (std::vector<qint64>{ 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111 }));
    // Expects openEntries, after sorting, to equal the paired set: every entry it lists is paired
    // and none of the four outside entries appears.
    std::vector<qint64> open = r.openEntries;
    std::sort(open.begin(), open.end());
    QCOMPARE(open, paired);
}

void TestReconcileMatcher::faultNamedOnItsDay_data()
{
    QTest::addColumn<Entries>("books");
    QTest::addColumn<ReconcileFault>("kind");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("lineNo");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<Money>("difference");
    QTest::addColumn<QString>("sentence");

    const Entries b = marchBooks();
    QTest::newRow("line never entered")
            << without(b, 105) << ReconcileFault::MissingFromBooks << d("2026-03-12") << 5
            << qint64(0) << m("45.60")
            << "On 12/03/2026 the statement has EFTPOS BUNNINGS 7321 ALEXANDRIA -45.60 that is not "
               "in the books.";
    // Entry 201 has the same amount and payee as the removed entry 110 but lies after the end
    // date; the row expects it not to be taken in 110's place.
    QTest::newRow("routine line on the last days, next month's in the books")
            << without(b, 110) << ReconcileFault::MissingFromBooks << d("2026-03-30") << 10
            << qint64(0) << m("0.50")
            << "On 30/03/2026 the statement has TRANSACTION FEE -0.50 that is not in the books.";
    QTest::newRow("line never entered, another payee's same amount after the end")
            << with(without(b, 111), entry(203, "2026-04-02", "-10.00", "Car wash"))
            << ReconcileFault::MissingFromBooks << d("2026-03-31") << 11 << qint64(0) << m("10.00")
            << "On 31/03/2026 the statement has ACCOUNT FEE -10.00 that is not in the books.";
    // An extra entry with no line: books minus statement is -23.10, lineNo is 0 and pid names the
    // entry.
    QTest::newRow("entry with no line")
            << with(b, entry(120, "2026-03-16", "-23.10", "Officeworks"))
            << ReconcileFault::NoStatementLine << d("2026-03-16") << 0 << qint64(120) << m("-23.10")
            << "On 16/03/2026 the books have Officeworks -23.10 (entry 120) that is not on the "
               "statement.";
    // Open entries dated before the first day still count: entry 121, unreconciled, is named on
    // its own day before the statement begins, and its -60.00 makes the difference.
    QTest::newRow("open entry from before the statement")
            << with(b, entry(121, "2026-02-20", "-60.00", "Cheque 000123"))
            << ReconcileFault::NoStatementLine << d("2026-02-20") << 0 << qint64(121) << m("-60.00")
            << "On 20/02/2026 the books have Cheque 000123 -60.00 (entry 121) that is not on the "
               "statement.";
    // Worked: books 800.00 against the statement's 880.00 gives 800.00 - 880.00 = -80.00. Both
    // lineNo and pid are set because a line and an entry are named together.
    QTest::newRow("amount typed wrong")
            << amountChanged(b, 109, "800.00") << ReconcileFault::AmountDiffers << d("2026-03-27")
            << 9 << qint64(109) << m("-80.00")
            << "On 27/03/2026 the statement has TFR FROM ACME PLUMBING INV 1043 880.00 but the "
               "books have 800.00 (entry 109).";
    // Books and statement name the payee differently, yet the row expects the entry found and the
    // amount blamed: 3210.00 - 3120.55 = 89.45.
    QTest::newRow("amount typed wrong, payee named otherwise")
            << amountChanged(b, 102, "3210.00") << ReconcileFault::AmountDiffers << d("2026-03-02")
            << 2 << qint64(102) << m("89.45")
            << "On 02/03/2026 the statement has MERCHANT SETTLEMENT 4455 3120.55 but the books "
               "have "
               "3210.00 (entry 102).";
    // Sign flipped: 45.60 - (-45.60) = 91.20, and the sentence adds the money-out clause instead
    // of a plain amount difference.
    QTest::newRow("money out typed as money in")
            << amountChanged(b, 105, "45.60") << ReconcileFault::AmountDiffers << d("2026-03-12")
            << 5 << qint64(105) << m("91.20")
            << "On 12/03/2026 the statement has EFTPOS BUNNINGS 7321 ALEXANDRIA -45.60 but the "
               "books have 45.60 (entry 105): money out entered as money in.";
    // -46.50 - (-45.60) = -0.90; 45.60 and 46.50 differ by the 5 and 6 swapping across the decimal
    // point, the case transposition_data calls "across the point".
    QTest::newRow("two digits swapped")
            << amountChanged(b, 105, "-46.50") << ReconcileFault::TransposedDigits
            << d("2026-03-12") << 5 << qint64(105) << m("-0.90")
            << "On 12/03/2026 the statement has EFTPOS BUNNINGS 7321 ALEXANDRIA -45.60 but the "
               "books have -46.50 (entry 105): two digits are swapped.";
    // Entry 130 equals entry 105 on the same day; the row expects the added entry, 130, named as
    // the copy, with its -45.60 as the difference.
    QTest::newRow("entered twice")
            << with(b, entry(130, "2026-03-12", "-45.60", "Bunnings")) << ReconcileFault::Duplicate
            << d("2026-03-12") << 0 << qint64(130) << m("-45.60")
            << "On 12/03/2026 the books have Bunnings -45.60 twice (entries 105 and 130); the "
               "statement has it once.";
    // Two days before the bank's line and with different payee text, entry 131 is still expected
    // to be reported as a duplicate of 105, named on its own day.
    QTest::newRow("typed again from the receipt, two days before the bank")
            << with(b, entry(131, "2026-03-10", "-45.60", "BUNNINGS WAREHOUSE"))
            << ReconcileFault::Duplicate << d("2026-03-10") << 0 << qint64(131) << m("-45.60")
            << "On 10/03/2026 the books have BUNNINGS WAREHOUSE -45.60 (entry 131), the same as "
               "entry 105 of 12/03/2026: entered twice; the statement has it once.";
    // One day after the bank's line, the same lookalike is expected to be reported as having no
    // statement line, not as a duplicate, so a copy is only recognised on the earlier side of the
    // bank's day.
    QTest::newRow("a lookalike the day after the bank's is no receipt copy")
            << with(b, entry(132, "2026-03-13", "-45.60", "Bunnings"))
            << ReconcileFault::NoStatementLine << d("2026-03-13") << 0 << qint64(132) << m("-45.60")
            << "On 13/03/2026 the books have Bunnings -45.60 (entry 132) that is not on the "
               "statement.";
    QTest::newRow("a second coffee two days before another is no copy")
            << with(with(with(b, entry(140, "2026-03-13", "-4.50", "Cafe Roma")),
                         entry(141, "2026-03-14", "-4.50", "Cafe Roma")),
                    entry(142, "2026-03-10", "-4.50", "Cafe Roma"))
            << ReconcileFault::NoStatementLine << d("2026-03-10") << 0 << qint64(142) << m("-13.50")
            << "On 10/03/2026 the books have Cafe Roma -4.50 (entry 142) that is not on the "
               "statement.";
    // A move within the month leaves the month's total unchanged, so the difference is 0.00 and
    // agrees() is expected true; the finding is named on the earlier of the two days, the
    // statement's.
    QTest::newRow("date moved later")
            << dateChanged(b, 105, "2026-03-15") << ReconcileFault::DateMoved << d("2026-03-12")
            << 5 << qint64(105) << m("0.00")
            << "On 12/03/2026 the statement has EFTPOS BUNNINGS 7321 ALEXANDRIA -45.60 that the "
               "books have on 15/03/2026 (entry 105).";
    // Moved earlier, the books part from the statement first on the entry's new day, so the
    // finding is named there and the sentence is told from the books' side.
    QTest::newRow("date moved earlier")
            << dateChanged(b, 109, "2026-03-24") << ReconcileFault::DateMoved << d("2026-03-24")
            << 9 << qint64(109) << m("0.00")
            << "On 24/03/2026 the books have Acme Plumbing 880.00 (entry 109) that the statement "
               "has on 27/03/2026.";
    // Past the end date the entry drops out of the month's books, so its 880.00 is missing: the
    // difference is -880.00 and agrees() stays false even though the kind is DateMoved.
    QTest::newRow("date moved past the end date")
            << dateChanged(b, 109, "2026-04-02") << ReconcileFault::DateMoved << d("2026-03-27")
            << 9 << qint64(109) << m("-880.00")
            << "On 27/03/2026 the statement has TFR FROM ACME PLUMBING INV 1043 880.00 that the "
               "books have on 02/04/2026 (entry 109), after the statement's end.";
}

void TestReconcileMatcher::faultNamedOnItsDay()
{
    QFETCH(Entries, books);
    QFETCH(ReconcileFault, kind);
    QFETCH(QDate, day);
    QFETCH(int, lineNo);
    QFETCH(qint64, pid);
    QFETCH(Money, difference);
    QFETCH(QString, sentence);
    // Ids are cleared so every row depends on date, amount and payee matching, not on bank ids.
    Lines noIds = march();
    for (ReconcileLine &l : noIds)
        l.fitId.clear();
    const ReconcileResult r = ReconcileMatcher().match(statementOf(noIds), marchStart(), books);
    // In every row the parting day equals the cause's day: the first day the balances part is
    // where the cause is named.
    QCOMPARE(r.partingDay, std::optional<QDate>(day));
    QVERIFY(r.cause());
    QCOMPARE(ReconcileFaultName(r.cause()->kind), ReconcileFaultName(kind));
    QCOMPARE(r.cause()->day, day);
    QCOMPARE(r.cause()->lineNo, lineNo);
    QCOMPARE(r.cause()->pid, pid);
    QCOMPARE(r.cause()->message, sentence);
    QCOMPARE(r.difference, difference);
    // Ties the difference to the two balances as books minus statement, so the rows' difference
    // column is positive when the books hold more.
    QCOMPARE(r.difference, r.booksBalance - r.statementBalance);
    // A date moved inside the statement's days is named, but leaves nothing
    // to settle: the month can still be finished.
    QCOMPARE(r.agrees(), kind == ReconcileFault::DateMoved && difference.isZero());
}

void TestReconcileMatcher::transactionIdBeforeDateAndAmount_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Entries>("books");
    QTest::addColumn<PairList>("pairs");
    QTest::addColumn<QStringList>("findings");

    // Two equal wages on one day: the ids cross the payees, and the ids win.
    const Lines wages = { line(1, "2026-03-19", "-1045.30", "TFR TO J NGUYEN WAGES", "A"),
                          line(2, "2026-03-19", "-1045.30", "TFR TO T WILLIAMS WAGES", "B") };
    QTest::newRow("ids over payees")
            << wages
            << Entries{ entry(11, "2026-03-19", "-1045.30", "TFR TO T WILLIAMS WAGES", "A"),
                        entry(12, "2026-03-19", "-1045.30", "TFR TO J NGUYEN WAGES", "B") }
            << PairList{ { 1, 11 }, { 2, 12 } } << QStringList();
    // The same amount on the line's own day is a different transaction when
    // the id says so; the imported entry was moved by hand afterwards.
    QTest::newRow("ids over the same day")
            << Lines{ line(1, "2026-03-12", "-45.60", "BUNNINGS", "A") }
            << Entries{ entry(11, "2026-03-12", "-45.60", "BUNNINGS", "Z"),
                        entry(12, "2026-03-14", "-45.60", "BUNNINGS", "A") }
            << PairList{ { 1, 12 } }
            << QStringList{ QStringLiteral("no statement line"), QStringLiteral("date moved") };
    // The id pairs the two despite -54.60 against -45.60, and the gap is named as transposed
    // digits rather than as a plain amount difference.
    QTest::newRow("id with another amount")
            << Lines{ line(1, "2026-03-12", "-45.60", "BUNNINGS", "A") }
            << Entries{ entry(11, "2026-03-12", "-54.60", "BUNNINGS", "A") }
            << PairList{ { 1, 11 } } << QStringList{ QStringLiteral("transposed digits") };
    // Only entry 11 is paired; the second entry with id A is reported as a duplicate rather than
    // as having no statement line.
    QTest::newRow("the same id twice in the books")
            << Lines{ line(1, "2026-03-12", "-45.60", "BUNNINGS", "A") }
            << Entries{ entry(11, "2026-03-12", "-45.60", "BUNNINGS", "A"),
                        entry(12, "2026-03-12", "-45.60", "BUNNINGS", "A") }
            << PairList{ { 1, 11 } } << QStringList{ QStringLiteral("duplicate") };
}

void TestReconcileMatcher::transactionIdBeforeDateAndAmount()
{
    QFETCH(Lines, lines);
    QFETCH(Entries, books);
    QFETCH(PairList, pairs);
    QFETCH(QStringList, findings);
    ReconcileStatement s = statementOf(lines);
    const ReconcileResult r = ReconcileMatcher().match(s, marchStart(), books);
    PairList got;
    for (const ReconcilePair &p : r.pairs) {
        got.append({ p.lineNo, p.pid });
        // Every pair in these rows must come from an id match, even where the date or amount
        // differs.
        QCOMPARE(ReconcileMatchName(p.how), ReconcileMatchName(ReconcileMatch::TransactionId));
    }
    QCOMPARE(got, pairs);
    QCOMPARE(kinds(r), findings);
}

void TestReconcileMatcher::sameDaySameAmountOneToOne_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Entries>("books");
    QTest::addColumn<PairList>("pairs");
    QTest::addColumn<QList<int>>("unmatchedLines");

    const Lines fees = { line(1, "2026-03-05", "-0.50", "TRANSACTION FEE"),
                         line(2, "2026-03-05", "-0.50", "TRANSACTION FEE"),
                         line(3, "2026-03-05", "-0.50", "TRANSACTION FEE") };
    QTest::newRow("three fees, three entries")
            << fees
            << Entries{ entry(13, "2026-03-05", "-0.50", "Bank fees"),
                        entry(11, "2026-03-05", "-0.50", "Bank fees"),
                        entry(12, "2026-03-05", "-0.50", "Bank fees") }
            << PairList{ { 1, 11 }, { 2, 12 }, { 3, 13 } } << QList<int>();
    // With one entry short, the last line, 3, is the one left unmatched.
    QTest::newRow("three fees, two entries")
            << fees
            << Entries{ entry(11, "2026-03-05", "-0.50", "Bank fees"),
                        entry(12, "2026-03-05", "-0.50", "Bank fees") }
            << PairList{ { 1, 11 }, { 2, 12 } } << QList<int>{ 3 };
    const Lines wages = { line(1, "2026-03-19", "-1045.30", "TFR TO J NGUYEN WAGES"),
                          line(2, "2026-03-19", "-1045.30", "TFR TO T WILLIAMS WAGES") };
    QTest::newRow("equal wages go by payee")
            << wages
            << Entries{ entry(11, "2026-03-19", "-1045.30", "Tom Williams"),
                        entry(12, "2026-03-19", "-1045.30", "Jenny Nguyen") }
            << PairList{ { 1, 12 }, { 2, 11 } } << QList<int>();
    QTest::newRow("the wage not entered is the one named")
            << wages << Entries{ entry(11, "2026-03-19", "-1045.30", "Tom Williams") }
            << PairList{ { 2, 11 } } << QList<int>{ 1 };
}

void TestReconcileMatcher::sameDaySameAmountOneToOne()
{
    QFETCH(Lines, lines);
    QFETCH(Entries, books);
    QFETCH(PairList, pairs);
    QFETCH(QList<int>, unmatchedLines);
    const ReconcileResult r = ReconcileMatcher().match(statementOf(lines), marchStart(), books);
    PairList got;
    for (const ReconcilePair &p : r.pairs)
        got.append({ p.lineNo, p.pid });
    QCOMPARE(got, pairs);
    // Converts unmatchedLines to QList<int> for comparison, so the order of the unmatched line
    // numbers matters too.
    QCOMPARE(QList<int>(r.unmatchedLines.begin(), r.unmatchedLines.end()), unmatchedLines);
}

void TestReconcileMatcher::reconciledEntriesLeftOut_data()
{
    QTest::addColumn<Entries>("books");
    QTest::addColumn<bool>("ids");

    // The Bunnings entry was reconciled with an earlier statement: this one
    // overlaps it.
    Entries byDate = marchBooks();
    // Marks entry 105 reconciled and keeps February's entry 95 reconciled.
    for (BookEntry &e : byDate)
        e.reconciled = e.reconciled || e.pid == 105;
    Entries byId = withIds(byDate);
    for (BookEntry &e : byId)
        if (e.pid == 105)
            e.date = d("2026-03-11");
    QTest::newRow("same day and amount") << byDate << false;
    QTest::newRow("same bank id, another day") << byId << true;
}

void TestReconcileMatcher::reconciledEntriesLeftOut()
{
    QFETCH(Entries, books);
    QFETCH(bool, ids);
    Lines lines = march();
    if (!ids)
        for (ReconcileLine &l : lines)
            l.fitId.clear();
    const ReconcileResult r = ReconcileMatcher().match(statementOf(lines), marchStart(), books);
    QCOMPARE(kinds(r), QStringList{ QStringLiteral("already reconciled") });
    QCOMPARE(r.findings.front().pid, qint64(105));
    QCOMPARE(r.findings.front().lineNo, 5);
    QVERIFY(!pairOfLine(r, 5));
    QVERIFY(std::find(r.openEntries.begin(), r.openEntries.end(), 105) == r.openEntries.end());
    // Its money is in the starting balance already, not in this month's books.
    QCOMPARE(r.booksBalance, total(march()) + m("45.60"));
    QVERIFY(!r.agrees());
}

void TestReconcileMatcher::statementBalances_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QString>("closing"); // empty: none; "last": the last line's balance
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QDate>("partingDay"); // invalid: none
    QTest::addColumn<Money>("difference");
    QTest::addColumn<QString>("sentence"); // of the balance break

    // Recomputes each line's running balance from the given opening in vector order, and clears
    // the ids so only dates, amounts and balances decide.
    auto withBalances = [](Lines lines, Money opening) {
        for (ReconcileLine &l : lines) {
            opening += l.signedAmount;
            l.balanceAfter = opening;
            l.fitId.clear();
        }
        return lines;
    };
    const Lines good = withBalances(march(), kStart);

    // The file lost the Bunnings line but kept the bank's balances: the
    // books follow the bank all month, only the file has a hole.
    Lines gap = good;
    gap.erase(gap.begin() + 4);
    QTest::newRow("a line missing from the file")
            << gap << "last"
            << QStringList{ QStringLiteral("no statement line"), QStringLiteral("balance break") }
            << QDate() << m("0")
            << "On 12/03/2026 the statement's balance is 1619.45, but its lines since 05/03/2026 "
               "add "
               "up to 1665.05: lines are missing from the statement file.";
    // The balances start from 1100.00 while marchStart says 1000.00: after the first day's two
    // lines the bank shows 1770.55, but 1000.00 + 670.55 = 1670.55, hence -100.00 from the first
    // day.
    QTest::newRow("the bank starts from another balance")
            << withBalances(march(), m("1100.00")) << "last"
            << QStringList{ QStringLiteral("balance break") } << d("2026-03-02") << m("-100.00")
            << "On 02/03/2026 the statement's balance is 1770.55, but the starting balance 1000.00 "
               "and its lines add up to 1670.55: the starting balance is not the bank's, or lines "
               "are missing from the file.";
    Lines noBalances = march();
    for (ReconcileLine &l : noBalances)
        l.fitId.clear();
    // Worked: the lines reach 398.35 against a closing balance of 448.35, so the difference is
    // 398.35 - 448.35 = -50.00, named on the end date.
    QTest::newRow("a closing balance the lines do not reach")
            << noBalances << "448.35" << QStringList{ QStringLiteral("balance break") }
            << d("2026-03-31") << m("-50.00")
            << "The statement's closing balance on 31/03/2026 is 448.35, but its lines add up to "
               "398.35: the starting balance, or the statement file, is not right.";
    // Newest line first, and the lost line sat between two of a day's
    // lines: the day ends on the bank's last balance, not the file's last line.
    Lines lostInside = march();
    lostInside.insert(lostInside.begin() + 5, line(0, "2026-03-12", "-20.00", "OFFICEWORKS"));
    lostInside = withBalances(lostInside, kStart);
    lostInside.erase(lostInside.begin() + 5);
    // Renumbering with 12 - n makes the file newest first; the inserted line, numbered 0, is
    // already gone.
    for (ReconcileLine &l : lostInside)
        l.lineNo = 12 - l.lineNo;
    QTest::newRow("a newest-first file that lost a line inside a day")
            << lostInside << "last" << QStringList{ QStringLiteral("balance break") }
            << d("2026-03-12") << m("20.00")
            << "On 12/03/2026 the statement's balance is 1599.45, but its lines since 05/03/2026 "
               "add "
               "up to 1619.45: lines are missing from the statement file.";
    Lines shuffledDays = good;
    std::swap(shuffledDays[0].lineNo, shuffledDays[1].lineNo);
    std::swap(shuffledDays[4].lineNo, shuffledDays[5].lineNo);
    QTest::newRow("a day's lines in another order than the bank's")
            << shuffledDays << "last" << QStringList() << QDate() << m("0") << QString();
    QTest::newRow("no balances, no closing balance")
            << noBalances << "" << QStringList() << QDate() << m("0") << QString();
}

void TestReconcileMatcher::statementBalances()
{
    QFETCH(Lines, lines);
    QFETCH(QString, closing);
    QFETCH(QStringList, findings);
    QFETCH(QDate, partingDay);
    QFETCH(Money, difference);
    QFETCH(QString, sentence);
    ReconcileStatement s = statementOf(lines, false);
    // "last" copies the final line's balance into closingBalance; any other non-empty text is
    // parsed as the closing amount.
    if (closing == QLatin1String("last"))
        s.closingBalance = lines.back().balanceAfter;
    else if (!closing.isEmpty())
        s.closingBalance = Money::parse(closing).value;
    const ReconcileResult r = ReconcileMatcher().match(s, marchStart(), marchBooks());
    QCOMPARE(kinds(r), findings);
    // value_or maps an empty partingDay onto the invalid QDate the rows use for "none".
    QCOMPARE(r.partingDay.value_or(QDate()), partingDay);
    QCOMPARE(r.difference, difference);
    for (const ReconcileFinding &f : r.findings)
        if (f.kind == ReconcileFault::BalanceBreak)
            QCOMPARE(f.message, sentence);
    // When a day parts, the cause must be the balance break, even if pairing faults are also
    // found.
    if (partingDay.isValid())
        QCOMPARE(ReconcileFaultName(r.cause()->kind), QStringLiteral("balance break"));
}

void TestReconcileMatcher::inputSetAside_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QDate>("endDate");
    QTest::addColumn<QString>("problem");

    Lines early = march();
    // A line dated before the first day covered; it is expected in problems and never paired.
    early.push_back(line(12, "2026-02-27", "-45.60", "BUNNINGS"));
    Lines late = march();
    late.push_back(line(12, "2026-04-01", "-0.50", "TRANSACTION FEE"));
    Lines undated = march();
    undated.push_back(line(12, "", "-5.00", "FEE"));
    QTest::newRow("line before the first day")
            << early << d("2026-03-31")
            << "Line 12 is dated 27/02/2026, before 01/03/2026, the first day this reconciliation "
               "covers: the statement overlaps one reconciled before.";
    QTest::newRow("line after the end date")
            << late << d("2026-03-31")
            << "Line 12 is dated 01/04/2026, after the statement's end date 31/03/2026.";
    QTest::newRow("line without a date") << undated << d("2026-03-31") << "Line 12 has no date.";
    // An empty statement whose end date is before the first day: only the date mismatch is
    // expected.
    QTest::newRow("end date before the first day")
            << Lines() << d("2026-02-20")
            << "The statement's end date 20/02/2026 is before its first day 01/03/2026.";
}

void TestReconcileMatcher::inputSetAside()
{
    QFETCH(Lines, lines);
    QFETCH(QDate, endDate);
    QFETCH(QString, problem);
    ReconcileStatement s = statementOf(lines);
    s.endDate = endDate;
    const ReconcileResult r = ReconcileMatcher().match(s, marchStart(), withIds(marchBooks()));
    QCOMPARE(r.problems, QStringList{ problem });
    QVERIFY(!pairOfLine(r, 12));
    QVERIFY(!r.agrees());
}

void TestReconcileMatcher::causeAccountsForTheDay()
{
    // On the 12th the books lack the Bunnings line, and three small things
    // that cancel out: the cause is what makes the day's difference.
    Lines lines = march();
    // The added -4.00 and -6.00 lines have no entries and entry 150's -10.00 has no line, so these
    // three cancel; only the missing -45.60 moves the day.
    lines.push_back(line(12, "2026-03-12", "-4.00", "NEWSAGENCY"));
    lines.push_back(line(13, "2026-03-12", "-6.00", "CAR PARK"));
    const Entries books =
            with(without(marchBooks(), 105), entry(150, "2026-03-12", "-10.00", "Officeworks"));
    const ReconcileResult r = ReconcileMatcher().match(statementOf(lines), marchStart(), books);
    QCOMPARE(r.partingDay, std::optional<QDate>(d("2026-03-12")));
    QCOMPARE(int(r.findings.size()), 4);
    QVERIFY(r.cause());
    QCOMPARE(r.cause()->lineNo, 5);
    QCOMPARE(r.cause()->effect, m("45.60"));
}

void TestReconcileMatcher::chosenPairsStand()
{
    // The user pairs the Bunnings line with an entry typed with another
    // amount three weeks off; the rest still pairs by itself.
    Entries books = dateChanged(amountChanged(marchBooks(), 105, "-47.00"), 105, "2026-03-31");
    Lines lines = march();
    for (ReconcileLine &l : lines)
        l.fitId.clear();
    const ReconcileResult r =
            ReconcileMatcher().match(statementOf(lines), marchStart(), books, { { 5, 105 } });
    const ReconcilePair *p = pairOfLine(r, 5);
    QVERIFY(p);
    QCOMPARE(p->pid, qint64(105));
    QCOMPARE(ReconcileMatchName(p->how), ReconcileMatchName(ReconcileMatch::Chosen));
    QCOMPARE(int(r.pairs.size()), int(lines.size()));
    // Only the amount gap, -47.00 against -45.60, is reported and not the date gap, and the cause
    // is named on the line's day, not the entry's.
    QCOMPARE(kinds(r), QStringList{ QStringLiteral("amount differs") });
    QCOMPARE(r.cause()->day, d("2026-03-12"));
}

void TestReconcileMatcher::sentencesUseTheCallersDateFormat()
{
    ReconcileOptions o;
    // The other tests' sentences read dd/MM/yyyy; this format must reach the date in the message.
    o.dateFormat = QStringLiteral("yyyy-MM-dd");
    Lines lines = march();
    // Ids are kept here and entry 105 removed, so the missing-line sentence is built while the
    // other lines pair by id.
    const ReconcileResult r = ReconcileMatcher(o).match(statementOf(lines), marchStart(),
                                                        without(withIds(marchBooks()), 105));
    QVERIFY(r.cause());
    QCOMPARE(
            r.cause()->message,
            QStringLiteral("On 2026-03-12 the statement has EFTPOS BUNNINGS 7321 ALEXANDRIA -45.60 "
                           "that is not in the books."));
}

void TestReconcileMatcher::transposition_data()
{
    QTest::addColumn<Money>("a");
    QTest::addColumn<Money>("b");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("cents") << m("45.60") << m("45.06") << true;
    QTest::newRow("across the point") << m("45.60") << m("46.50") << true;
    QTest::newRow("dollars") << m("-1204.00") << m("-1024.00") << true;
    // Swapping the 1 and 0 of 10.05 gives 01.05, read as 1.05, so a swap that leaves a leading
    // zero still counts.
    QTest::newRow("a leading zero") << m("10.05") << m("1.05") << true;
    QTest::newRow("same") << m("45.60") << m("45.60") << false;
    QTest::newRow("other sign") << m("45.60") << m("-46.50") << false;
    QTest::newRow("one digit changed") << m("45.60") << m("47.60") << false;
    // 45.60 and 65.40 swap the 4 and the 6, which are not adjacent, so the pair is expected to be
    // rejected.
    QTest::newRow("digits apart swapped") << m("45.60") << m("65.40") << false;
    QTest::newRow("two swaps") << m("12.34") << m("21.43") << false;
    // 10.00 and 19.00 differ by 9.00, a multiple of nine as swap differences are, yet no swap of
    // adjacent digits links them, so a test on the difference alone would fail this row.
    QTest::newRow("9 apart, other digits") << m("10.00") << m("19.00") << false;
}

void TestReconcileMatcher::transposition()
{
    QFETCH(Money, a);
    QFETCH(Money, b);
    QFETCH(bool, swapped);
    QCOMPARE(ReconcileMatcher::isTransposition(a, b), swapped);
    // Checked in both orders, so the relation must be symmetric.
    QCOMPARE(ReconcileMatcher::isTransposition(b, a), swapped);
}

void TestReconcileMatcher::payeeLikeness_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("likeness");
    QTest::newRow("bank's words around the name") << "EFTPOS BUNNINGS 7321 ALEXANDRIA"
                                                  << "Bunnings" << 1.0;
    QTest::newRow("cut off") << "WOOLWORTH 1123"
                             << "Woolworths" << 1.0;
    QTest::newRow("plural") << "TRANSACTION FEE"
                            << "Bank fees" << 0.5;
    QTest::newRow("nothing shared") << "ATM WITHDRAWAL CBA"
                                    << "Cash" << 0.0;
    // Identical text scores 0.0, so these words carry no weight and equal strings alone do not
    // make a match.
    QTest::newRow("filler only") << "EFTPOS PURCHASE"
                                 << "EFTPOS PURCHASE" << 0.0;
    // An empty payee scores 0.0 against a name, in both orders.
    QTest::newRow("empty") << ""
                           << "Bunnings" << 0.0;
}

void TestReconcileMatcher::payeeLikeness()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, likeness);
    QCOMPARE(ReconcileMatcher::payeeLikeness(a, b), likeness);
    // Both argument orders must give the same score.
    QCOMPARE(ReconcileMatcher::payeeLikeness(b, a), likeness);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so no display is needed; the moc include that
// follows supplies the Q_OBJECT code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReconcileMatcher)
#include "test_reconcile_matcher.moc"

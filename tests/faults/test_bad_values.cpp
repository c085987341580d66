// Bad values: amounts the money type cannot hold or that are not amounts at
// all, rates and dividers out of range, and dates typed any which way. An
// amount is stored exactly or refused with a message; a typed date gives a
// date or a conversion error, never anything else.

#include "FaultEntry.h"
#include "FaultSuite.h"
#include "TestSupport.h"

#include "plDateEdit.h"
#include "plMoneyEdit.h"
#include "plPurselogEdit.h"
#include "plSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QtTest>

#include <ctime>
#include <cstdlib>

using namespace Faults;

namespace {

// A fixed now for SmartDate, so the results do not depend on the clock.
const QDateTime kNow(QDate(2024, 8, 15), QTime(14, 30, 5));

// wide: any code point; otherwise only scripts the test machine's fonts can
// shape (a box that shows the text would warn at length about the others).
QString randomText(QRandomGenerator &rnd, bool wide = true)
{
    // Mostly what a date box sees (digits and separators), some of everything.
    static const QString likely =
            QStringLiteral("0123456789012345678901234567890123456789//////.....  -x+,:");
    // Random text, mostly digits and date separators, at times anything.
    QString s;
    // bounded(n) gives 0 to n-1. One text in eight is up to 199 characters long, the rest up to
    // 13.
    const int len = int(rnd.bounded(rnd.bounded(8) == 0 ? 200 : 14));
    for (int i = 0; i < len; ++i) {
        // 17 draws in 20 come from likely. With wide, two in 20 are below 0x3000 and one in 20 is
        // a code point beyond the BMP. Without wide, the last three in 20 all fall below 0x500.
        const int kind = int(rnd.bounded(20));
        if (kind < 17) {
            // Digits repeat in likely, so they are drawn most often, then slashes and points.
            s += likely.at(int(rnd.bounded(likely.size())));
        } else if (kind < 19 || !wide) {
            char32_t cp = char32_t(wide ? rnd.bounded(0x20, 0x3000) : rnd.bounded(0x20, 0x0500));
            s += QString::fromUcs4(&cp, 1);
        } else {
            // Code points from 0x10000 up to 0x10FFFE, each two UTF-16 units.
            char32_t cp = char32_t(rnd.bounded(0x10000, 0x10FFFF));
            s += QString::fromUcs4(&cp, 1);
        }
    }
    return s;
}

// The date SmartDate gives, an invalid date for a conversion error; any
// other outcome fails the test.
QDate smartDate(const QString &text, const QDateTime &now, bool *ok)
{
    ++figures().dates;
    *ok = true;
    QDateTime out;
    try {
        // A false return from SmartDate fails the test.
        if (!SmartDate(text, out, now)) {
            *ok = false;
            return QDate();
        }
    } catch (const ConvertError &) {
        // A ConvertError is an accepted outcome: an invalid date with ok left true.
        return QDate();
    } catch (...) {
        *ok = false;
        // Any other exception fails the test.
        return QDate();
    }
    // A true return still fails if its date is invalid or outside the years 1910 to 2050.
    if (!out.isValid() || out.date().year() < 1910 || out.date().year() > 2050)
        *ok = false;
    return out.date();
}

// Sets TZ for its lifetime and puts back the earlier state when destroyed.
struct TimeZone
{
    // Records whether TZ was set at all, so an unset variable is unset again rather than left
    // empty.
    explicit TimeZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C library's mktime and localtime_r read the new TZ.
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestBadValue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void amounts_data();
    void amounts();
    void gstRate_data();
    void gstRate();
    void gstOracle_data();
    void gstOracle();
    void gstDivider_data();
    void gstDivider();
    void smartDateRandomText();
    void smartDateAtMidnightGap();
    void dateBoxRandomText();

private:
    // The books and the queries live for the whole class, so entries from every row pile up.
    std::unique_ptr<TestBooks> m_books;
    std::unique_ptr<TData> m_dm;
    void openQueries();
};

void TestBadValue::initTestCase()
{
    m_books = std::make_unique<TestBooks>();
    m_books->addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    m_dm = std::make_unique<TData>();
    openQueries();
}

void TestBadValue::cleanupTestCase()
{
    m_dm.reset();
    m_books.reset();
}

void TestBadValue::openQueries()
{
    // Closed and opened again with the ordering given, so rows written since appear in the
    // queries.
    m_dm->qryPurselog.Close();
    m_dm->qryPurselog.setSQL(
            QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    m_dm->qryPurselog.Open();
    m_dm->qryAccounts.Close();
    m_dm->qryAccounts.setSQL(QStringLiteral("select * from Accounts order by accountcode;"));
    m_dm->qryAccounts.Open();
}

// --- amounts ----------------------------------------------------------------

void TestBadValue::amounts_data()
{
    // The override column; when it is false, text goes to the amount box.
    QTest::addColumn<bool>("gstBox"); // the over-ridden GST box, else the amount box
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // the exact amount stored, four decimals
    QTest::addColumn<QString>("message"); // the start of the refusal
    const QString invalid = QStringLiteral("Amount of this purselog item is invalid - ");
    const QString missing = QStringLiteral("Amount of this purselog item must be entered !!!");
    const QString gstInvalid = QStringLiteral("GST Amount is invalid - ");
    const QString gstMissing =
            QStringLiteral("If GST Amount over-ridden then GST value must be entered !!!");
    auto amount = [](const char *name, const QString &text, const QString &stored,
                     const QString &message) {
        QTest::newRow(name) << false << text << stored << message;
    };
    // Four decimals is the finest the money type keeps, so 1.2345 is stored as is.
    amount("four decimals", QStringLiteral("1.2345"), QStringLiteral("1.2345"), QString());
    amount("five decimals", QStringLiteral("1.23456"), QString(),
           invalid + QStringLiteral("An amount can have at most four"));
    // 0.00001 has five decimals, beyond what the money type keeps, and is refused as invalid.
    amount("a tenth of a cent's tenth", QStringLiteral("0.00001"), QString(), invalid);
    // Fourteen integer digits with four decimals is the largest amount taken; 10^14 is one past
    // it.
    amount("the largest", QStringLiteral("99999999999999.9999"),
           QStringLiteral("99999999999999.9999"), QString());
    amount("one past the largest", QStringLiteral("100000000000000"), QString(),
           invalid + QStringLiteral("The amount is too large."));
    amount("largest with a fifth decimal", QStringLiteral("99999999999999.99991"), QString(),
           invalid);
    // 24 nines is far past the largest amount and is refused as too large.
    amount("all nines", QString(24, QLatin1Char('9')), QString(),
           invalid + QStringLiteral("The amount is too large."));
    // A negative or zero amount passes parsing but gets the must-be-entered message, not the
    // invalid one.
    amount("negative", QStringLiteral("-0.01"), QString(), missing);
    amount("zero", QStringLiteral("0"), QString(), missing);
    amount("empty", QString(), QString(), missing);
    // Blanks around, a dollar sign and a plus sign are taken, and the amount is stored with four
    // decimals.
    amount("blanks around", QStringLiteral("  12.50  "), QStringLiteral("12.5000"), QString());
    amount("dollar sign", QStringLiteral("$12.50"), QStringLiteral("12.5000"), QString());
    amount("plus sign", QStringLiteral("+5"), QStringLiteral("5.0000"), QString());
    // Commas are taken only as thousands separators: a first group of one to three digits, then
    // groups of exactly three. That is why 12,50, 1234,567, 1,,234 and a comma at either end are
    // refused.
    amount("thousands", QStringLiteral("1,234.50"), QStringLiteral("1234.5000"), QString());
    amount("comma for a decimal point", QStringLiteral("12,50"), QString(), invalid);
    amount("commas anywhere", QStringLiteral("1,2,3"), QString(), invalid);
    amount("millions", QStringLiteral("1,234,567.89"), QStringLiteral("1234567.8900"), QString());
    amount("a long first group", QStringLiteral("1234,567"), QString(), invalid);
    amount("two commas", QStringLiteral("1,,234"), QString(), invalid);
    amount("comma first", QStringLiteral(",5"), QString(), invalid);
    amount("comma last", QStringLiteral("5,"), QString(), invalid);
    amount("exponent", QStringLiteral("1e3"), QString(), invalid);
    amount("hexadecimal", QStringLiteral("0x10"), QString(), invalid);
    amount("not a number", QStringLiteral("NaN"), QString(), invalid);
    amount("infinity", QStringLiteral("inf"), QString(), invalid);
    amount("two points", QStringLiteral("1.2.3"), QString(), invalid);
    amount("two signs", QStringLiteral("--5"), QString(), invalid);
    amount("sign behind", QStringLiteral("5-"), QString(), invalid);
    amount("point only", QStringLiteral("."), QString(), invalid);
    // Digits outside ASCII are refused, Arabic-Indic and full-width alike.
    amount("arabic digits", QStringLiteral("\u0661\u0662\u0663"), QString(), invalid);
    amount("full-width digits", QStringLiteral("\uff11\uff12\uff13"), QString(), invalid);
    amount("sql", QStringLiteral("1'; DROP TABLE PURSELOG; --"), QString(), invalid);
    auto gst = [](const char *name, const QString &text, const QString &stored,
                  const QString &message) {
        QTest::newRow(name) << true << text << stored << message;
    };
    // The same checks through the over-ridden GST box, with its own messages.
    gst("gst four decimals", QStringLiteral("12.3456"), QStringLiteral("12.3456"), QString());
    gst("gst five decimals", QStringLiteral("10.12345"), QString(),
        gstInvalid + QStringLiteral("An amount can have at most four"));
    gst("gst too large", QStringLiteral("100000000000000"), QString(),
        gstInvalid + QStringLiteral("The amount is too large."));
    gst("gst letters", QStringLiteral("ten"), QString(), gstInvalid);
    // A zero or negative over-ridden GST gets the must-be-entered message for the GST value.
    gst("gst zero", QStringLiteral("0.00"), QString(), gstMissing);
    gst("gst negative", QStringLiteral("-1"), QString(), gstMissing);
}

void TestBadValue::amounts()
{
    QFETCH(bool, gstBox);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    ++figures().badInputs;
    // The entry count before the save, for proving whether anything was written.
    const int before = m_books->count();
    MsgResponder msg;
    TEditPurselog dlg;
    dlg.dmItem = m_dm.get();
    dlg.show();
    dlg.cxTextEditPAYEE->setText(QStringLiteral("AMOUNT TEST"));
    dlg.cxTextEditDESCRIPTION->setText(QStringLiteral("D"));
    dlg.cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
    if (gstBox) {
        // The amount gets a value that passes and the override is checked, so the GST box is the
        // only thing that can be refused.
        dlg.cxCurrencyEditAMOUNT->setText(QStringLiteral("110.00"));
        dlg.cxCheckBoxOVERRIDEGST->setChecked(true);
        dlg.cxCurrencyEditGST->setText(text);
    } else {
        dlg.cxCurrencyEditAMOUNT->setText(text);
    }
    dlg.cxButtonSAVE->click();
    if (message.isEmpty()) {
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QCOMPARE(m_books->count(), before + 1);
        TIBOQuery q(&m_books->db());
        q.setSQL(QStringLiteral(
                "select * from purselog where pid = (select max(pid) from purselog)"));
        q.Open();
        const Money amount = q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency();
        const Money gst = q.FieldByName(QStringLiteral("GST")).AsCurrency();
        // toString(4) gives four decimals, matching the stored column.
        QCOMPARE((gstBox ? gst : amount).toString(4), stored);
        // A calculated GST is an eleventh of what was stored, in whole cents.
        if (!gstBox)
            QCOMPARE(gst, gstOfInclusive(amount.raw()));
        // With the amount box under test, the calculated GST must equal gstOfInclusive of the
        // stored amount. For example, 12.5000 gives 1.1364, which is then 1.14.
        return;
    }
    // Refused: one message naming the problem, the dialog open, nothing written.
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("INVALID"));
    QVERIFY2(msg.lastMessage().startsWith(message), qPrintable(msg.lastMessage()));
    QVERIFY(dlg.isVisible());
    if (m_books->count() != before)
        escape(QStringLiteral("the amount '%1' was written").arg(text));
    QCOMPARE(m_books->count(), before);
}

// --- the GST rate and divider of the settings --------------------------------

void TestBadValue::gstRate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // empty: refused
    // Rates from 0.1 to 0.5 inclusive are taken. Extra decimals that are zeros are accepted, but
    // 0.1234567 is refused.
    QTest::newRow("lowest") << "0.1"
                            << "0.1000";
    QTest::newRow("highest") << "0.50"
                             << "0.5000";
    QTest::newRow("four decimals") << "0.1234"
                                   << "0.1234";
    QTest::newRow("trailing zeros") << "0.100000"
                                    << "0.1000";
    QTest::newRow("too many decimals") << "0.1234567"
                                       << "";
    QTest::newRow("below") << "0.09"
                           << "";
    QTest::newRow("above") << "0.51"
                           << "";
    // 10 is a percentage, outside the 0.1 to 0.5 range, so it is refused.
    QTest::newRow("a percentage") << "10"
                                  << "";
    QTest::newRow("negative") << "-0.2"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters") << "ten per cent"
                             << "";
    QTest::newRow("exponent") << "1e-1"
                              << "";
    QTest::newRow("sql") << "0.1; DROP TABLE SETTINGS"
                         << "";
}

void TestBadValue::gstRate()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    ++figures().badInputs;
    sOwnersCompany = QStringLiteral("TEST CO");
    // One chained assignment sets each of these owner fields to X, enough to pass the other
    // checks.
    sOwnersName = sOwnersAddr1 = sOwnersSuburb = sOwnersState = sOwnersPCode = sOwnersPhone =
            sOwnersEmail = sInvoiceNum = QStringLiteral("X");
    sOwnersABN = QStringLiteral("51 824 753 556");
    // Raw 1100 is 0.1100. A refused rate must leave 1100 in both the row and the global.
    curGST = Money::fromRaw(1100);
    iGSTDIV = 11;
    storeProgramSettings(m_books->db());
    MsgResponder msg;
    TSettings dlg;
    dlg.dmData = m_dm.get();
    dlg.show();
    dlg.cxCurrencyEditGST->setText(text);
    dlg.cxButtonSAVE->click();
    // gst times 10000 as an integer reads the stored rate in ten-thousandths, the same scale as
    // Money's raw.
    const QString inBooks = m_books->scalar(
            QStringLiteral("select cast(gst * 10000 as integer) from settings where pid = 1"));
    if (!stored.isEmpty()) {
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        // An accepted rate must be the same in the row and in the global.
        QCOMPARE(Money::fromRaw(inBooks.toLongLong()).toString(4), stored);
        QCOMPARE(curGST.toString(4), stored);
        return;
    }
    // Every refused rate, whatever the cause, gets the one range message, and the dialog stays
    // open.
    QCOMPARE(msg.messages(),
             QStringList{ QStringLiteral("GST % must be between 0.10 and 0.50 !!!") });
    QVERIFY(dlg.isVisible());
    if (inBooks != QLatin1String("1100") || curGST != Money::fromRaw(1100))
        escape(QStringLiteral("the GST rate '%1' was written").arg(text));
    QCOMPARE(inBooks, QStringLiteral("1100"));
    QCOMPARE(curGST, Money::fromRaw(1100));
}

void TestBadValue::gstOracle_data()
{
    // Worked by hand: an eleventh to the nearest 0.0001, then to whole cents.
    QTest::addColumn<qint64>("amount"); // ten-thousandths
    // gst is expected in ten-thousandths, always a whole number of cents.
    QTest::addColumn<qint64>("gst");
    QTest::newRow("110.00") << qint64(1100000) << qint64(100000);
    QTest::newRow("100.00 (9.0909)") << qint64(1000000) << qint64(90900);
    QTest::newRow("50.00 (4.5455)") << qint64(500000) << qint64(45500);
    QTest::newRow("0.06 (0.0055)") << qint64(600) << qint64(100);
    // 500/11 is 45.45, which is 45 ten-thousandths, less than half a cent, so it goes to 0.
    QTest::newRow("0.05 (0.0045)") << qint64(500) << qint64(0);
    QTest::newRow("0.0599 (0.0054, over half a cent)") << qint64(599) << qint64(100);
    QTest::newRow("0.5995 (0.0545)") << qint64(5995) << qint64(500);
    // 545/11 is 49.5, which is 50 to the nearest ten-thousandth, exactly half a cent, so it goes
    // up to 100.
    QTest::newRow("0.0545 (0.0050 to the ten-thousandth, then a half cent)")
            << qint64(545) << qint64(100);
    // Negative amounts mirror the positive ones: -600/11 is -54.5, then -55, then -100.
    QTest::newRow("-0.06") << qint64(-600) << qint64(-100);
    QTest::newRow("-50.00") << qint64(-500000) << qint64(-45500);
    QTest::newRow("zero") << qint64(0) << qint64(0);
}

void TestBadValue::gstOracle()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, gst);
    // Compares raw values, so no formatting stands between the function and the figures.
    QCOMPARE(gstOfInclusive(amount).raw(), gst);
}

void TestBadValue::gstDivider_data()
{
    // The divider box takes whole numbers from 11 to 50 and nothing else:
    // what it holds after each typed text, starting from 20 each time.
    QTest::addColumn<QString>("typed");
    // value is what the box holds after interpretText.
    QTest::addColumn<int>("value");
    QTest::newRow("letters") << QStringLiteral("abc") << 20;
    // 999 is past 50 and is not taken, so the box goes back to 20.
    QTest::newRow("too big") << QStringLiteral("999") << 20;
    // A refused key is dropped and the digits around it stay.
    QTest::newRow("negative: the sign is dropped") << QStringLiteral("-12") << 12;
    QTest::newRow("exponent: the letter is dropped") << QStringLiteral("1e2") << 12;
    QTest::newRow("fraction: the point and what follows are dropped")
            << QStringLiteral("12.5") << 12;
    QTest::newRow("zero") << QStringLiteral("0") << 20;
    // Arabic-Indic digits are not taken, so the box goes back to 20.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << 20;
    QTest::newRow("lowest") << QStringLiteral("11") << 11;
    QTest::newRow("highest") << QStringLiteral("50") << 50;
    QTest::newRow("in range") << QStringLiteral("33") << 33;
    // 51 and 10 are just outside the range and leave the box at 20.
    QTest::newRow("one past the highest") << QStringLiteral("51") << 20;
    QTest::newRow("below the lowest") << QStringLiteral("10") << 20;
}

void TestBadValue::gstDivider()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    TSettings dlg;
    // Only the spin box is exercised, so no data module is given.
    dlg.show();
    ++figures().badInputs;
    QSpinBox *box = dlg.cxSpinEditGSTDIV;
    box->setValue(20);
    QCOMPARE(box->value(), 20);
    // Selecting everything first makes the first key replace the 20.
    box->selectAll();
    // One key per QChar. Every text here is within the BMP, so no surrogate is split.
    for (QChar c : typed) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // interpretText turns what the box holds into its value. Text that does not make an allowed
    // number leaves the last value, 20.
    box->interpretText();
    QCOMPARE(box->value(), value);
}

// --- dates ------------------------------------------------------------------

void TestBadValue::smartDateRandomText()
{
    // seed() fixes the sequence, so a failing text can be produced again.
    QRandomGenerator rnd(seed());
    const int n = scaled(50000, 2000000);
    // The fixed now, the last second of a February, and the two ends of the year range that
    // smartDate accepts. Each is used in turn through i % 4.
    const QDateTime nows[] = { kNow, QDateTime(QDate(2023, 2, 28), QTime(23, 59, 59)),
                               QDateTime(QDate(2050, 12, 31), QTime(0, 0)),
                               QDateTime(QDate(1910, 1, 1), QTime(12, 0)) };
    for (int i = 0; i < n; ++i) {
        const QString t = randomText(rnd);
        bool ok = false;
        ::smartDate(t, nows[i % 4], &ok);
        // A failure names the text before QVERIFY2 stops the test.
        if (!ok)
            escape(QStringLiteral("SmartDate gave no date and no conversion error for '%1'")
                           .arg(t));
        QVERIFY2(ok, qPrintable(t));
    }
}

void TestBadValue::smartDateAtMidnightGap()
{
    // Where a clock change skips midnight, the day still exists.
    TimeZone zone("America/Sao_Paulo"); // 4 November 2018 began at 01:00
    // The premise: in this zone midnight of that day really is skipped (a
    // missing zone file would leave the C library on UTC, where it is not).
    struct tm midnight = {};
    // tm_year counts from 1900 and tm_mon from zero, so 10 is the eleventh month. tm_isdst -1 lets
    // mktime find whether summer time applies.
    midnight.tm_year = 2018 - 1900;
    midnight.tm_mon = 10;
    midnight.tm_mday = 4;
    midnight.tm_isdst = -1;
    // mktime moves the skipped midnight forward. Reading it back at hour 1 of the same day proves
    // the zone data is present.
    const time_t t = mktime(&midnight);
    struct tm back = {};
    localtime_r(&t, &back);
    QCOMPARE(back.tm_mday, 4);
    QCOMPARE(back.tm_hour, 1);
    const QDateTime now(QDate(2018, 11, 1), QTime(12, 0));
    bool ok = false;
    ++figures().badInputs;
    // The day must come back whole both through the helper and from SmartDate directly.
    QCOMPARE(::smartDate(QStringLiteral("4/11/2018"), now, &ok), QDate(2018, 11, 4));
    QVERIFY(ok);
    QDateTime out;
    QVERIFY(SmartDate(QStringLiteral("4/11/2018"), out, now));
    QVERIFY(out.isValid());
    QCOMPARE(out.date(), QDate(2018, 11, 4));
}

void TestBadValue::dateBoxRandomText()
{
    // Random text typed into the entry editor's date box: the entry is saved
    // with the date the box shows, or refused with nothing written.
    setSmartTextToDateFunc([](const QString &t, QDateTime &d) { return SmartDate(t, d); });
    // seed() + 1 gives a different sequence from the random SmartDate test.
    QRandomGenerator rnd(seed() + 1);
    const int n = scaled(100, 1000);
    for (int i = 0; i < n; ++i) {
        // Not wide: code points stay below 0x500, as the helper's comment says the date box needs.
        const QString t = randomText(rnd, false);
        ++figures().badInputs;
        const int before = m_books->count();
        MsgResponder msg;
        TEditPurselog dlg;
        dlg.dmItem = m_dm.get();
        dlg.show();
        dlg.cxTextEditPAYEE->setText(QStringLiteral("DATE TEST"));
        dlg.cxTextEditDESCRIPTION->setText(QStringLiteral("D"));
        dlg.cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
        dlg.cxCurrencyEditAMOUNT->setText(QStringLiteral("1.00"));
        dlg.cxDateEditJRNLDATE->setText(t);
        // commitText converts the text; date() is then invalid when no date came of it.
        dlg.cxDateEditJRNLDATE->commitText();
        const QDate shown = dlg.cxDateEditJRNLDATE->date();
        dlg.cxButtonSAVE->click();
        if (shown.isValid()) {
            QVERIFY2(msg.calls.isEmpty(), qPrintable(t + QStringLiteral(": ") + msg.lastMessage()));
            QCOMPARE(m_books->count(), before + 1);
            // Both sides are read from the books, the expected one as a cast of the ISO date
            // through rdb$database, so both dates are in the same text form.
            QCOMPARE(m_books->scalar(QStringLiteral("select jrnldate from purselog where pid = "
                                                    "(select max(pid) from purselog)")),
                     m_books->scalar(QStringLiteral("select cast('%1' as date) from rdb$database")
                                             .arg(shown.toString(Qt::ISODate))));
        } else {
            // A text that gives no date is refused with the date message and nothing written.
            QCOMPARE(msg.messages(),
                     QStringList{ QStringLiteral("Date of entry must be entered !!!") });
            if (m_books->count() != before)
                escape(QStringLiteral("an entry without a date was written for '%1'").arg(t));
            QCOMPARE(m_books->count(), before);
        }
    }
}

namespace Faults {
QObject *NewBadValueTest()
{
    return new TestBadValue;
}
} // namespace Faults

#include "test_bad_values.moc"

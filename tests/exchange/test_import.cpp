// The import on real books: what each line becomes, suggestions learned
// from the books (and corrections learned at once), GST,
// duplicates counted with multiplicity, refused lines and their mending,
// one transaction for everything, and `purselog-admin import`.

#include "ExchangeKit.h"
#include "StatementFiles.h"
#include "TestBooks.h"

#include "plImport.h"
#include "plImportProfiles.h"
#include "plImportRules.h"
#include "plStatementReaders.h"
#include "plUndoStep.h"

#include <QProcess>
#include <QtTest>

#include <thread>

using namespace StatementFiles;

namespace {

// Builds a bank line the way a reader hands it over: the texts as read plus the parsed date and
// amount. A caller can later overwrite either half, as refusedAndMended does, to make the two
// disagree. Date and amount text go through Latin-1; payee, memo, reference and method go through
// UTF-8, so only the latter may carry non-ASCII characters.
StatementLine line(int no, const char *isoDate, const char *amount, const char *payee,
                   const char *memo = "", const char *reference = "", const char *method = "")
{
    StatementLine l;
    l.lineNo = no;
    l.dateText = QString::fromLatin1(isoDate);
    // Text that is not ISO 8601 leaves an invalid QDate here; rows that want a bad date set
    // dateText and date themselves.
    l.date = QDate::fromString(l.dateText, Qt::ISODate);
    l.amountText = QString::fromLatin1(amount);
    // The amount is parsed by the same function the readers use, so "+100.00", "-110.00" and
    // "0.06" arrive signed as a statement would give them.
    l.amount = parseStatementAmount(l.amountText);
    l.payee = QString::fromUtf8(payee);
    l.memo = QString::fromUtf8(memo);
    l.reference = QString::fromUtf8(reference);
    l.method = QString::fromUtf8(method);
    return l;
}

// Wraps the lines in a Statement under a fixed format name; the vector is moved in, so the
// caller's copy is consumed.
Statement statement(std::vector<StatementLine> lines)
{
    Statement s;
    s.formatName = QStringLiteral("TEST");
    s.lines = std::move(lines);
    return s;
}

// Defaults for what the books cannot place. The account code may be empty, which later cases use
// to mean no default account at all.
ImportDefaults defaults(const char *account, const char *method = "EFT")
{
    ImportDefaults d;
    d.accountCode = QString::fromLatin1(account);
    d.payMethod = QString::fromLatin1(method);
    return d;
}

// Reduces a line to one comparable word. A refused line carries its reason after "refused: ", so
// one comparison checks both. The Refused case breaks out of the switch to share the final return.
QString status(const ImportLine &l)
{
    switch (l.status) {
    case ImportLine::Status::Ready:
        return QStringLiteral("ready");
    case ImportLine::Status::Duplicate:
        return QStringLiteral("duplicate");
    case ImportLine::Status::Refused:
        break;
    }
    return QStringLiteral("refused: ") + l.reason;
}

using ExchangeKit::AdminRun;

// Each journal entry of the books as one pipe-separated text. The expected strings read type,
// date, method, reference, payee, description, account, amount, GST-included flag and GST, then a
// last flag that is 1 only where a whole entry set overrideGst.
QStringList entries(TestBooks &b)
{
    return ExchangeKit::EntryTexts(b);
}

// Runs the admin program at the path the build gives as PURSELOG_ADMIN; the AdminRun holds its
// exit code, standard output and standard error.
AdminRun admin(const QStringList &args)
{
    return ExchangeKit::RunAdmin(QStringLiteral(PURSELOG_ADMIN), args);
}

} // namespace

// Each private slot is one QtTest case, run in declaration order between initTestCase and
// cleanupTestCase. A slot paired with a _data slot runs once per row that slot adds.
class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachLineBecomesAnEntry();
    void textRules_data();
    void textRules();
    void defaultsFillWhatMemoryLacks();
    void duplicatesCountedWithMultiplicity();
    void refusedAndMended_data();
    void refusedAndMended();
    void allOrNothing();
    void wholeEntriesAsWritten();
    void commandLineOfx();
    void commandLineCsvRefusesAll();
    void commandLineBadFiles_data();
    void commandLineBadFiles();
    void commandLineProfileAndUsage();
    void gstFreeKinds_data();
    void gstFreeKinds();
    void formatCharactersNeverReachTheJournal();
    void twoImportsAtOnce();
    void twoCommandLineImportsAtOnce();
    void commandLineSkipRefused();
    void commandLineFilesAsBanksWriteThem_data();
    void commandLineFilesAsBanksWriteThem();
    void commandLineRefusesWhatIsNoStatement_data();
    void commandLineRefusesWhatIsNoStatement();
    void commandLineOneAccountOfSeveral();
    void suggestionsFromNoisyBankText_data();
    void suggestionsFromNoisyBankText();
    void emptyBooksGoToTheDefault();
    void deletedAccountNeverSuggested();
    void correctionLearnedForTheRestOfTheFile_data();
    void correctionLearnedForTheRestOfTheFile();
    void rulesBeatLearning();
    void statementImportedTwice_data();
    void statementImportedTwice();
    void ruleChangesRecordedAndUndone();
    void commandLineDryRunLines();

private:
    // Built once in initTestCase and read only by cases that open sessions without writing
    // (textRules, defaultsFillWhatMemoryLacks, refusedAndMended, gstFreeKinds), so none of them
    // may write to these books.
    std::unique_ptr<TestBooks> m_shared; // books the read-only cases share
    // The command-line cases write their statement files here, and QTemporaryDir removes the
    // directory with the object. Several cases reuse one file name, each writing the file afresh
    // before its run.
    QTemporaryDir m_files;
};

void TestImport::initTestCase()
{
    // Four accounts and five entries. One Entry object is reused throughout, so a field not set
    // again carries over from the entry before; the last two payees, for example, keep the
    // 2024-05-01 date.
    m_shared = std::make_unique<TestBooks>();
    for (const char *code : { "100", "200", "450", "460" })
        m_shared->addAccount(QLatin1String(code), QStringLiteral("ACCOUNT ") + QLatin1String(code));
    // The memory: the latest entry of each payee decides.
    TestBooks::Entry e;
    e.payee = QStringLiteral("OFFICEWORKS");
    e.date = QDate(2024, 3, 1);
    e.account = QStringLiteral("450");
    m_shared->addEntry(e);
    e.date = QDate(2024, 1, 10); // older, though entered later
    e.account = QStringLiteral("100");
    m_shared->addEntry(e);
    e.payee = QStringLiteral("TELSTRA");
    e.date = QDate(2024, 5, 1);
    e.account = QStringLiteral("100");
    m_shared->addEntry(e);
    e.account = QStringLiteral("460"); // same day, larger PID: the later one
    m_shared->addEntry(e);
    e.payee = QStringLiteral("AUSTRALIA POST");
    e.account = QStringLiteral("450");
    // This payee's only entry is GST-free. defaultsFillWhatMemoryLacks relies on that when a payee
    // typed in the grid picks it up.
    e.includesGst = 0;
    e.gst = QStringLiteral("0");
    m_shared->addEntry(e);
}

void TestImport::cleanupTestCase()
{
    // Resetting here closes the shared books as soon as the last case ends, rather than when the
    // test object is destroyed.
    m_shared.reset();
}

// Writes four bank lines into books that hold two entries, then checks every field of all six. The
// books' memory decides account and GST, the defaults fill the rest, and GST is the amount divided
// by 11, rounded to cents.
void TestImport::eachLineBecomesAnEntry()
{
    // This case writes, so it uses books of its own rather than the shared ones; the account names
    // do not matter here.
    TestBooks books;
    for (const char *code : { "100", "200", "450", "460" })
        books.addAccount(QLatin1String(code), QStringLiteral("X"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("OFFICEWORKS");
    e.date = QDate(2024, 3, 1);
    e.account = QStringLiteral("450");
    books.addEntry(e);
    e.payee = QStringLiteral("AUSTRALIA POST");
    e.includesGst = 0;
    e.gst = QStringLiteral("0");
    // The second entry keeps the first's date and account 450 but has no GST, so the memory for
    // that payee teaches account 450 and GST-free.
    books.addEntry(e);

    ImportSession s(books.db(),
                    statement({ line(3, "2024-08-02", "-110.00", "Officeworks", "Toner", "100231",
                                     "CHEQUE"),
                                line(7, "2024-08-03", "-50.00", "AUSTRALIA POST", "STAMPS"),
                                line(9, "2024-08-04", "+100.00", "New Client", "Consulting"),
                                line(12, "2024-08-05", "0.06", "TIP JAR", "") }),
                    defaults("200"));
    QCOMPARE(s.count(ImportLine::Status::Ready), 4);
    QCOMPARE(s.tickedCount(), 4);
    // The totals count ticked lines by direction. The purchases of 110.00 and 50.00 make 160.00,
    // raw 1600000, since money keeps four decimals as the 110.0000 in the entries shows. The
    // 100.00 and 0.06 received make 100.06, raw 1000600.
    const ImportSession::Totals t = s.tickedTotals();
    QCOMPARE(t.purchases, 2);
    QCOMPARE(t.purchasesAmount.raw(), 1600000);
    QCOMPARE(t.payments, 2);
    QCOMPARE(t.paymentsAmount.raw(), 1000600);
    // write returns the number of entries written. The two entries already in the books stay first
    // in the listing.
    QCOMPARE(s.write(), 4);
    QCOMPARE(
            entries(books),
            QStringList(
                    { "PURCHASES|2024-03-01|CASH||OFFICEWORKS|DESCRIPTION|450|110.0000|1|10.0000|0",
                      "PURCHASES|2024-03-01|CASH||AUSTRALIA "
                      "POST|DESCRIPTION|450|110.0000|0|0.0000|0",
                      // memory: account 450; 110 / 11
                      "PURCHASES|2024-08-02|CHEQUE|100231|OFFICEWORKS|TONER|450|110.0000|1|10.0000|"
                      "0",
                      // the payee's latest entry had no GST
                      "PURCHASES|2024-08-03|EFT||AUSTRALIA POST|STAMPS|450|50.0000|0|0.0000|0",
                      // money in; no memory: the default account; 9.0909 to 9.09
                      "PAYMENTS|2024-08-04|EFT||NEW CLIENT|CONSULTING|200|100.0000|1|9.0900|0",
                      // no memo: the payee describes it; 0.0055 rounds to 0.01
                      "PAYMENTS|2024-08-05|EFT||TIP JAR|TIP JAR|200|0.0600|1|0.0100|0" }));
}

// Each row gives raw bank texts and a default method, and expects the cleaned payee, description,
// reference and method of the single line built from them.
void TestImport::textRules_data()
{
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("method"); // default method
    QTest::addColumn<QString>("expected"); // payee|description|reference|method

    QTest::newRow("capitals") << "blue gum café"
                              << "flat white"
                              << "inv-7"
                              << ""
                              << "EFT"
                              << QString::fromUtf16(u"BLUE GUM CAF\u00c9|FLAT WHITE|INV-7|EFT");
    // In the memo the CR LF pair becomes two spaces rather than one, and the reference " 12 " is
    // trimmed to 12.
    QTest::newRow("padding and line breaks") << "  SHOP\t NAME  "
                                             << "LINE ONE\r\nLINE TWO"
                                             << " 12 "
                                             << ""
                                             << "EFT"
                                             // the payee suggested: blanks made one
                                             << "SHOP NAME|LINE ONE  LINE TWO|12|EFT";
    // With no payee, the memo stands in for both payee and description.
    QTest::newRow("payee from the memo") << ""
                                         << "DIRECT CREDIT 1234"
                                         << ""
                                         << ""
                                         << "EFT"
                                         << "DIRECT CREDIT 1234|DIRECT CREDIT 1234||EFT";
    // The line's own kind replaces the default method "EFT".
    QTest::newRow("the line's kind") << "TELSTRA"
                                     << "MOBILE"
                                     << "DD7781"
                                     << "DIRECT DEBIT"
                                     << "EFT"
                                     << "TELSTRA|MOBILE|DD7781|DIRECT DEBIT";
    // The default method is taken as typed, with its lower case kept, while payee and description
    // are upper-cased.
    QTest::newRow("method as typed") << "TELSTRA"
                                     << "MOBILE"
                                     << ""
                                     << ""
                                     << "eftpos card"
                                     << "TELSTRA|MOBILE||eftpos card";
    // Each text is cut to fit: payee 100 to 80, memo 90 to 80 as the description, reference 60 to
    // 50, method 25 to 20. Payee and description also come out upper-cased.
    QTest::newRow("input limits") << QString(100, QLatin1Char('p')) << QString(90, QLatin1Char('d'))
                                  << QString(60, QLatin1Char('r')) << ""
                                  << QString(25, QLatin1Char('M'))
                                  << QString(80, QLatin1Char('P')) + QLatin1Char('|')
                    + QString(80, QLatin1Char('D')) + QLatin1Char('|')
                    + QString(50, QLatin1Char('R')) + QLatin1Char('|')
                    + QString(20, QLatin1Char('M'));
    // Cheques differ only by their number, which the payee keeps.
    QTest::newRow("a cheque") << "CHEQUE 1234"
                              << ""
                              << ""
                              << ""
                              << "EFT"
                              << "CHEQUE 1234|CHEQUE 1234||EFT";
    // The cheque number stays in the payee, and the line's own memo becomes the description.
    QTest::newRow("a cheque with a memo") << "CHQ 000123"
                                          << "rent"
                                          << ""
                                          << ""
                                          << "EFT"
                                          << "CHQ 000123|RENT||EFT";
    // A number run straight onto the prefix is split off with a space in the payee. The
    // description keeps the bank's text as written, only upper-cased.
    QTest::newRow("a cheque written together") << "chq000124"
                                               << ""
                                               << ""
                                               << ""
                                               << "EFT"
                                               << "CHQ 000124|CHQ000124||EFT";
    // The 80th unit is the first half of an emoji: the whole emoji goes.
    QTest::newRow("no half character")
            << QString(79, QLatin1Char('A')) + QString::fromUtf16(u"\U0001F600") << "X"
            << ""
            << ""
            << "EFT" << QString(79, QLatin1Char('A')) + QStringLiteral("|X||EFT");
}

void TestImport::textRules()
{
    QFETCH(QString, payee);
    QFETCH(QString, memo);
    QFETCH(QString, reference);
    QFETCH(QString, kind);
    QFETCH(QString, method);
    QFETCH(QString, expected);
    // The line starts with an empty payee so that each row's payee, memo, reference and kind can
    // replace it; the amount is fixed at 5.00 out.
    StatementLine l = line(1, "2024-08-02", "-5.00", "");
    l.payee = payee;
    l.memo = memo;
    l.reference = reference;
    // The statement's kind of transaction goes into the method field, which the session prefers to
    // the default method.
    l.method = kind;
    // Account 100 exists in the shared books, so every row's line can end up ready.
    ImportDefaults d = defaults("100");
    d.payMethod = method;
    ImportSession s(m_shared->db(), statement({ l }), d);
    // The entry is read straight after construction: building the session already fills in
    // suggestions and cleaned texts, with no further call.
    const ImportEntry &e = s.lines()[0].entry;
    QCOMPARE(QStringList({ e.payee, e.description, e.reference, e.payMethod })
                     .join(QLatin1Char('|')),
             expected);
    QCOMPARE(status(s.lines()[0]), QStringLiteral("ready"));
}

void TestImport::defaultsFillWhatMemoryLacks()
{
    // Three payees: one the books never saw, one they know from two entries on one day, and one
    // they know on two dates. There is no default account, and the default method is CASH.
    ImportSession s(m_shared->db(),
                    statement({ line(1, "2024-08-02", "-5.00", "NEWCOMER"),
                                line(2, "2024-08-02", "-5.00", "TELSTRA"),
                                line(3, "2024-08-02", "-5.00", "OFFICEWORKS", "", "", "CHEQUE") }),
                    defaults("", "CASH"));
    // A payee the books never saw gets their best guess, marked for checking
    // (books with nothing to guess from: emptyBooksGoToTheDefault).
    QCOMPARE(importStatusName(s.lines()[0]), QStringLiteral("check"));
    // The guess names an existing account of the shared books, and the line stays ticked despite
    // its "check" mark.
    QVERIFY(s.accountExists(s.lines()[0].entry.accountCode));
    QCOMPARE(s.lines()[0].ticked, true);
    // Of two entries on one day, the later one with the larger PID decides, giving 460 rather than
    // 100.
    QCOMPARE(s.lines()[1].entry.accountCode, QStringLiteral("460"));
    // The entry with the later date wins, even though the earlier-dated one was added afterwards.
    // The file's kind, CHEQUE, also keeps this line off the default method.
    QCOMPARE(s.lines()[2].entry.accountCode, QStringLiteral("450"));

    s.setDefaults(defaults("200", "EFT"));
    QCOMPARE(s.lines()[0].entry.payMethod, QStringLiteral("EFT"));
    // What the books teach and the file's own kind stay as they were.
    QCOMPARE(s.lines()[1].entry.accountCode, QStringLiteral("460"));
    QCOMPARE(s.lines()[2].entry.payMethod, QStringLiteral("CHEQUE"));

    // A payee typed in the grid finds what the books know of it.
    s.setField(0, ImportSession::Field::Payee, QStringLiteral("australia post"));
    QCOMPARE(s.lines()[0].entry.accountCode, QStringLiteral("450"));
    QCOMPARE(s.lines()[0].entry.includesGst, 0);
    QCOMPARE(s.lines()[0].entry.gst.raw(), 0);
    QCOMPARE(status(s.lines()[0]), QStringLiteral("ready"));
}

void TestImport::duplicatesCountedWithMultiplicity()
{
    // One account and two entries of 4.50 on the same day for one payee: one a purchase and one
    // money in.
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("BLUE GUM CAFE");
    e.date = QDate(2024, 8, 2);
    e.amount = QStringLiteral("4.50");
    e.gst = QStringLiteral("0.41");
    e.account = QStringLiteral("100");
    books.addEntry(e); // one coffee already in the books
    // The Entry is reused, so the second entry differs from the first only in its journal type.
    e.type = QStringLiteral("PAYMENTS");
    books.addEntry(e); // and 4.50 received from them that day
    // Six lines. Three purchases match the books' single purchase by date, amount and payee, case
    // aside. One line of money in matches the books' payment. One falls a day later and one is
    // five cents off.
    const Statement st = statement({ line(1, "2024-08-02", "-4.50", "blue gum cafe"),
                                     line(2, "2024-08-02", "-4.50", "BLUE GUM CAFE"),
                                     line(3, "2024-08-02", "-4.50", "BLUE GUM CAFE"),
                                     line(4, "2024-08-02", "+4.50", "BLUE GUM CAFE"),
                                     line(5, "2024-08-03", "-4.50", "BLUE GUM CAFE"),
                                     line(6, "2024-08-02", "-4.55", "BLUE GUM CAFE") });
    {
        ImportSession s(books.db(), st, defaults("100"));
        QStringList got;
        for (const ImportLine &l : s.lines())
            got << status(l) + (l.ticked ? QStringLiteral(" ticked") : QString());
        QCOMPARE(got,
                 QStringList({ "duplicate", "ready ticked", "ready ticked", "duplicate",
                               "ready ticked", "ready ticked" }));
        QCOMPARE(s.lines()[0].reason, QStringLiteral("already in the journal"));
        // A duplicate may still be ticked on purpose.
        QVERIFY(s.setTicked(0, true));
        QVERIFY(s.setTicked(0, false));
        QCOMPARE(s.write(), 4);
        // What went in is now in the journal for this session too.
        QCOMPARE(s.count(ImportLine::Status::Duplicate), 6);
    }
    // Two entries before plus four written make six.
    QCOMPARE(books.count(), 6);
    // A fresh session on the same statement now finds a match for every line, so nothing is ticked
    // and write returns 0 without touching the books.
    ImportSession again(books.db(), st, defaults("100"));
    QCOMPARE(again.count(ImportLine::Status::Duplicate), 6);
    QCOMPARE(again.tickedCount(), 0);
    QCOMPARE(again.write(), 0);
    QCOMPARE(books.count(), 6);
}

void TestImport::refusedAndMended_data()
{
    // field holds an ImportSession::Field as an int for the data table; reason is the expected
    // refusal, mend the text given to that field, and mended the entry after the mend.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("mend");
    QTest::addColumn<QString>("mended"); // type|date|account|amount|gst after mending

    QTest::newRow("date that does not exist")
            << int(ImportSession::Field::Date) << "bad date \"31/02/2024\""
            << "2024-02-28"
            << "PURCHASES|2024-02-28|100|5.0000|0.4500";
    // 12.50 / 11 = 1.1364, kept as 1.14. The unaltered 5.00 gives 0.4545, kept as 0.45.
    QTest::newRow("amount with a decimal comma")
            << int(ImportSession::Field::Amount) << "bad amount \"12,50\""
            << "12.50"
            << "PURCHASES|2024-08-02|100|12.5000|1.1400";
    // The mend carries a currency sign and a thousands separator: $1,100.00 reads as 1100, whose
    // GST is 1100 / 11 = 100.
    QTest::newRow("zero amount") << int(ImportSession::Field::Amount) << "the amount is zero"
                                 << "$1,100.00"
                                 << "PURCHASES|2024-08-02|100|1100.0000|100.0000";
    // A default account the books lack is passed over by the suggestions:
    // the unknown code is typed.
    QTest::newRow("unknown account")
            << int(ImportSession::Field::Account) << "unknown account code \"999\""
            << "200"
            << "PURCHASES|2024-08-02|200|5.0000|0.4500";
    // Mended with lower-case "shop"; the compared fields leave the payee out.
    QTest::newRow("no payee") << int(ImportSession::Field::Payee) << "no payee"
                              << "shop"
                              << "PURCHASES|2024-08-02|100|5.0000|0.4500";
    // The type is first set to lower-case "refund". The mend "payments" is accepted in lower case
    // and stored as PAYMENTS.
    QTest::newRow("unknown journal type")
            << int(ImportSession::Field::Type)
            << "unknown journal type \"REFUND\" (PURCHASES or PAYMENTS)"
            << "payments"
            << "PAYMENTS|2024-08-02|100|5.0000|0.4500";
    // The reader's own problem text, set on the line, becomes the refusal, and mending the
    // reference clears it.
    QTest::newRow("what the reader found")
            << int(ImportSession::Field::Reference) << "column 6 is missing (the line has 5)"
            << "A1"
            << "PURCHASES|2024-08-02|100|5.0000|0.4500";
    // Setting the GST field to 0.00 gives the over-ride refusal. Setting it to empty text gives
    // back the computed 0.45.
    QTest::newRow("over-ridden GST of nothing")
            << int(ImportSession::Field::Gst) << "the GST is over-ridden but no GST is entered"
            << ""
            << "PURCHASES|2024-08-02|100|5.0000|0.4500";
}

void TestImport::refusedAndMended()
{
    QFETCH(int, field);
    QFETCH(QString, reason);
    QFETCH(QString, mend);
    QFETCH(QString, mended);
    StatementLine l = line(4, "2024-08-02", "-5.00", "SHOP");
    const auto f = ImportSession::Field(field);
    QString account = QStringLiteral("100");
    // Date, amount, payee and reader problems are made on the StatementLine before the session
    // sees it, so the refusal comes from construction. Type, GST and account are spoiled
    // afterwards through setField.
    if (f == ImportSession::Field::Date) {
        l.dateText = QStringLiteral("31/02/2024");
        l.date = QDate();
    } else if (f == ImportSession::Field::Amount && reason.contains(QLatin1String("12,50"))) {
        l.amountText = QStringLiteral("12,50");
        l.amount = parseStatementAmount(l.amountText);
    } else if (f == ImportSession::Field::Amount) {
        l.amountText = QStringLiteral("0.00");
        // A default Money stands for zero, matching the "0.00" text.
        l.amount = Money();
    } else if (f == ImportSession::Field::Payee) {
        l.payee.clear();
    } else if (f == ImportSession::Field::Reference) {
        // With every other field valid, this problem text alone refuses the line.
        l.problem = QStringLiteral("column 6 is missing (the line has 5)");
    }
    // defaults takes a C string, so the QString goes through qPrintable. Its temporary buffer
    // lives to the end of the full expression, long enough for defaults to copy it.
    ImportSession s(m_shared->db(), statement({ l }), defaults(qPrintable(account)));
    if (f == ImportSession::Field::Type)
        s.setField(0, f, QStringLiteral("refund"));
    if (f == ImportSession::Field::Gst)
        s.setField(0, f, QStringLiteral("0.00"));
    if (f == ImportSession::Field::Account)
        s.setField(0, f, QStringLiteral("999"));
    // A refused line is not ticked and adds nothing to the totals.
    QCOMPARE(status(s.lines()[0]), QStringLiteral("refused: ") + reason);
    QCOMPARE(s.lines()[0].ticked, false);
    QCOMPARE(s.tickedTotals().purchases, 0);

    // The same field is mended for every row. Afterwards the line is ready and ticked again,
    // without a separate setTicked.
    s.setField(0, f, mend);
    const ImportEntry &e = s.lines()[0].entry;
    QCOMPARE(status(s.lines()[0]), QStringLiteral("ready"));
    QCOMPARE(s.lines()[0].ticked, true);
    QCOMPARE(QStringList({ e.jrnlType, e.date.toString(Qt::ISODate), e.accountCode,
                           e.amount.toString(4), e.gst.toString(4) })
                     .join(QLatin1Char('|')),
             mended);
}

void TestImport::allOrNothing()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    const Statement st = statement(
            { line(1, "2024-08-02", "-10.00", "A"), line(2, "2024-08-02", "-20.00", "B"),
              line(3, "2024-08-02", "-5000.00", "C"), line(4, "2024-08-02", "-30.00", "D") });
    // The books refuse the third entry: the first two must not stay.
    books.exec(QStringLiteral(
            "alter table purselog add constraint ck_import_test check (amount < 1000)"));
    // The test's own connection is closed, and the sessions below work through a fresh
    // TIBODatabase set up from the same params, on books that now carry the constraint.
    books.closeDb();
    {
        TIBODatabase db;
        db.setParams(books.params());
        ImportSession s(db, st, defaults("100"));
        QCOMPARE(s.tickedCount(), 4);
        // The constraint refuses the third entry inside write and the DatabaseError reaches the
        // caller; the zero count below shows the two entries before it went too.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.write());
        // Stopped by the caller half way: nothing either.
        s.setTicked(2, false);
        int calls = 0;
        // The callback receives the entries done so far and the total. Returning false at 2 of 3
        // stops the write, which returns 0 and keeps neither entry; two calls show it was reached
        // once per entry.
        QCOMPARE(s.write([&calls](int done, int total) {
            ++calls;
            return !(done == 2 && total == 3);
        }),
                 0);
        QCOMPARE(calls, 2);
    }
    // Neither attempt left an entry in the books.
    QCOMPARE(books.count(), 0);
    // With the constraint dropped, the same statement in a new session writes all four, the
    // 5000.00 line included.
    books.exec(QStringLiteral("alter table purselog drop constraint ck_import_test"));
    books.closeDb();
    {
        TIBODatabase db;
        db.setParams(books.params());
        ImportSession s(db, st, defaults("100"));
        QCOMPARE(s.write(), 4);
    }
    QCOMPARE(books.count(), 4);
}

void TestImport::wholeEntriesAsWritten()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    auto whole = [](int no, const QString &payee) {
        StatementLine l = line(no, "2024-08-02", "5.00", "");
        l.wholeEntry = true;
        l.pid = 10 - no;
        l.jrnlType = QStringLiteral("PURCHASES");
        l.method = QStringLiteral("cash");
        l.payee = payee;
        l.memo = QStringLiteral("lower case kept");
        l.accountCode = QStringLiteral("100");
        // fromRaw(1234) is 0.1234 at four decimals. The GST is over-ridden, so nothing is computed
        // from the 5.00.
        l.gst = Money::fromRaw(1234);
        l.includesGst = 1;
        l.overrideGst = 1;
        return l;
    };
    // 80 characters, one of them outside the basic plane (81 UTF-16 units).
    const QString eighty = QString(79, QLatin1Char('e')) + QString::fromUtf16(u"\U0001F600");
    ImportSession s(books.db(),
                    statement({ whole(2, eighty), whole(3, QString(81, QLatin1Char('x'))),
                                whole(4, QStringLiteral("Mixed Case")) }),
                    ImportDefaults());
    // The 80-character payee passes although it is 81 UTF-16 units, so this limit counts
    // characters. Bank text in textRules is instead cut at 80 units, while a whole entry that is
    // too long is refused rather than cut.
    QCOMPARE(status(s.lines()[0]), QStringLiteral("ready"));
    QCOMPARE(status(s.lines()[1]),
             QStringLiteral("refused: PAYEE is longer than the 80 characters the journal holds"));
    // Two of three are written. They keep their lower case, the method "cash" and a positive 5.00
    // as a purchase, whereas for bank lines the sign chooses the type.
    QCOMPARE(s.write(), 2);
    // Written in the order the entries were made in their books (PID 6, then 8).
    QCOMPARE(
            entries(books),
            QStringList(
                    { "PURCHASES|2024-08-02|cash||Mixed Case|lower case kept|100|5.0000|1|0.1234|1",
                      "PURCHASES|2024-08-02|cash||" + eighty
                              + "|lower case kept|100|5.0000|1|0.1234|1" }));
}

// --- the command line -----------------------------------------------------------

void TestImport::commandLineOfx()
{
    // Books holding one entry whose payee matches a line of the sample transactions, on account
    // 480.
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.addAccount(QStringLiteral("480"), QStringLiteral("REPAIRS"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("BUNNINGS WAREHOUSE");
    e.account = QStringLiteral("480");
    e.date = QDate(2024, 1, 5);
    books.addEntry(e);
    books.closeDb();
    // The sample transactions written as OFX under a .qfx name; the first and third runs give no
    // --format.
    const QString file = Write(m_files.path(), QStringLiteral("statement.qfx"),
                               Ofx102(SampleTransactions(), "USASCII", "1252", true));
    // The admin program reaches the books through the ini file TestBooks keeps in its directory.
    const QString ini = books.dir() + QStringLiteral("purselog.ini");

    // A dry run reports what it would write and writes nothing: 4 lines would go in, the summary
    // counts 0 imported, and the books keep their one entry.
    AdminRun r = admin({ QStringLiteral("import"), file, QStringLiteral("--account"),
                         QStringLiteral("100"), QStringLiteral("--dry-run"),
                         QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QStringLiteral("would import 4 (dry run: nothing written)\nimported 0, duplicates 0, "
                            "refused 0\n"));
    QCOMPARE(books.count(), 1);
    books.closeDb();

    // This run writes. --method applies only to lines whose file gives no kind: the money-in line
    // takes it, and the others keep the method the file names.
    r = admin({ QStringLiteral("import"), file, QStringLiteral("--format"), QStringLiteral("ofx"),
                QStringLiteral("--account"), QStringLiteral("100"), QStringLiteral("--method"),
                QStringLiteral("MASTERCARD"), QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("imported 4, duplicates 0, refused 0\n"));
    // Every new line lands on 480, the only account the books have used. GST is the amount / 11:
    // 250.00 gives 22.7273, kept as 22.73, and 89.95 gives 8.1773, kept as 8.18.
    QCOMPARE(entries(books),
             QStringList({ "PURCHASES|2024-01-05|CASH||BUNNINGS "
                           "WAREHOUSE|DESCRIPTION|480|110.0000|1|10.0000|0",
                           "PURCHASES|2024-08-02|CHEQUE|100231|BUNNINGS WAREHOUSE|SHELVING & "
                           "BRACKETS|480|250.0000|1|22.7300|0",
                           // never seen: the books' best guess (marked for checking)
                           "PURCHASES|2024-08-04|EFPOS||BLUE GUM CAFE|BLUE GUM "
                           "CAFE|480|4.5000|1|0.4100|0",
                           "PAYMENTS|2024-08-05|MASTERCARD||ACME ENGINEERING PTY "
                           "LTD|INV-901|480|1100.0000|1|100.0000|0",
                           "PURCHASES|2024-08-06|DIRECT DEBIT|DD7781|TELSTRA|MOBILE "
                           "PLAN|480|89.9500|1|8.1800|0" }));
    books.closeDb();

    // The same file again, with the format left to the file: all four lines now match entries, and
    // the count stays at 5.
    r = admin({ QStringLiteral("import"), file, QStringLiteral("--account"), QStringLiteral("100"),
                QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("imported 0, duplicates 4, refused 0\n"));
    QCOMPARE(books.count(), 5);
}

void TestImport::commandLineCsvRefusesAll()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    // A heading, a good line, a line with only two columns, a line dated 31 September and another
    // good line, all with CRLF endings.
    const QString file = Write(m_files.path(), QStringLiteral("bank.csv"),
                               "Date,Amount,Description,Balance\r\n"
                               "02/08/2024,-5.00,SHOP ONE,100.00\r\n"
                               "03/08/2024,-6.00\r\n"
                               "31/09/2024,-7.00,SHOP THREE,87.00\r\n"
                               "05/08/2024,-8.00,SHOP FOUR,79.00\r\n");
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    // Columns are numbered from 1. --skip 1 passes over the heading, and dmy reads 02/08/2024 as 2
    // August.
    const AdminRun r = admin(
            { QStringLiteral("import"), file, QStringLiteral("--skip"), QStringLiteral("1"),
              QStringLiteral("--date-col"), QStringLiteral("1"), QStringLiteral("--date-order"),
              QStringLiteral("dmy"), QStringLiteral("--amount-col"), QStringLiteral("2"),
              QStringLiteral("--payee-col"), QStringLiteral("3"), QStringLiteral("--account"),
              QStringLiteral("100"), QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
             QStringLiteral("line 3: column 3 is missing (the line has 2)\nline 4: bad date "
                            "\"31/09/2024\"\n"));
    QCOMPARE(r.out, QStringLiteral("imported 0, duplicates 0, refused 2\n"));
    QCOMPARE(books.count(), 0);
}

void TestImport::commandLineBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // The sample as OFX. The first row keeps only its first two thirds, by integer arithmetic,
    // which the reader should report as cut short.
    const QByteArray ofx = Ofx102(SampleTransactions());
    QTest::newRow("truncated OFX") << ofx.left(ofx.size() * 2 / 3) << "cut.ofx"
                                   << "cut short";
    // 3000 generated bytes, saved under a .csv name.
    QByteArray binary;
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 77 + 3) & 0xff);
    QTest::newRow("binary") << binary << "photo.csv"
                            << "binary data";
    // An empty .qif file, and then a CSV given without any column options.
    QTest::newRow("empty") << QByteArray() << "empty.qif"
                           << "is empty";
    QTest::newRow("CSV without a mapping") << QByteArray("02/08/2024,-5.00,SHOP\n") << "bank.csv"
                                           << "needs its columns named";
}

void TestImport::commandLineBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    const QString file = Write(m_files.path(), name, content);
    const AdminRun r = admin({ QStringLiteral("import"), file, QStringLiteral("--account"),
                               QStringLiteral("100"), QStringLiteral("--ini"),
                               books.dir() + QStringLiteral("purselog.ini") });
    // Each bad file exits 1 with one message prefixed by the program's name, prints nothing on
    // standard output and writes no entry.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(QLatin1String("purselog-admin: ")) && r.err.contains(message),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(books.count(), 0);
}

void TestImport::commandLineProfileAndUsage()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    // A saved mapping: semicolons, one heading line, payee in column 1, date in column 2 as
    // year-month-day, debit in 3 and credit in 4.
    CsvMapping m;
    m.delimiter = QLatin1Char(';');
    m.skip = 1;
    m.dateCol = 2;
    m.dateOrder = DateOrder::YMD;
    m.debitCol = 3;
    m.creditCol = 4;
    m.payeeCol = 1;
    // The profile file sits in the books' directory, where the run below finds it by its name
    // through --profile.
    saveImportProfile(QStringLiteral("MY BANK"), m,
                      books.dir() + QStringLiteral("importprofiles.json"));
    const QString file = Write(
            m_files.path(), QStringLiteral("mybank.txt"),
            "Payee;Date;Debit;Credit\nRENT;2024-08-01;1650.00;\nCLIENT;2024-08-02;;2200.00\n");
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    // With --format csv, the profile supplies every column, so no column option is given.
    AdminRun r = admin({ QStringLiteral("import"), file, QStringLiteral("--format"),
                         QStringLiteral("csv"), QStringLiteral("--profile"),
                         QStringLiteral("MY BANK"), QStringLiteral("--account"),
                         QStringLiteral("100"), QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("imported 2, duplicates 0, refused 0\n"));
    // The debit of 1650.00 becomes a purchase with GST 150 (1650 / 11); the credit of 2200.00
    // becomes money in with GST 200.
    QCOMPARE(entries(books),
             QStringList({ "PURCHASES|2024-08-01|EFT||RENT|RENT|100|1650.0000|1|150.0000|0",
                           "PAYMENTS|2024-08-02|EFT||CLIENT|CLIENT|100|2200.0000|1|200.0000|0" }));
    books.closeDb();

    // Each bad option paired with the text its error must contain.
    struct Bad
    {
        QStringList args;
        const char *message;
    };
    const Bad bad[] = {
        { { QStringLiteral("--profile"), QStringLiteral("NO SUCH BANK") },
          "no saved mapping is named" },
        { { QStringLiteral("--date-col"), QStringLiteral("0") },
          "--date-col must be a whole number from 1" },
        { { QStringLiteral("--date-order"), QStringLiteral("dym") },
          "--date-order must be dmy, mdy or ymd" },
        { { QStringLiteral("--delimiter"), QStringLiteral(";;") },
          "--delimiter must be one character" },
        { { QStringLiteral("--format"), QStringLiteral("xls") },
          "--format must be ofx, qif or csv" },
        { { QStringLiteral("--colour") }, "Unknown option 'colour'" },
        { { QStringLiteral("--skip") }, "Missing value after '--skip'" },
        { { QStringLiteral("--direction-col"), QStringLiteral("x") },
          "--direction-col must be a whole number from 1" },
        { { QStringLiteral("--statement-account"), QStringLiteral("1"),
            QStringLiteral("--all-accounts") },
          "--statement-account and --all-accounts exclude each other" },
    };
    // Every bad option is a usage error with exit 2, distinct from the exit 1 given when the
    // program refuses a file or the books.
    for (const Bad &b : bad) {
        r = admin(QStringList{ QStringLiteral("import"), file, QStringLiteral("--ini"), ini }
                  + b.args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QLatin1String(b.message)), qPrintable(r.err));
    }
    // An account code the books lack is refused with exit 1 before anything is written, so the
    // count stays at the two entries from the first run.
    r = admin({ QStringLiteral("import"), file, QStringLiteral("--profile"),
                QStringLiteral("MY BANK"), QStringLiteral("--account"), QStringLiteral("999"),
                QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("--account 999 is not an account code")),
             qPrintable(r.err));
    QCOMPARE(books.count(), 2);
}

void TestImport::gstFreeKinds_data()
{
    // trnType is the OFX transaction type. gst holds the expected GST-included flag and GST of a
    // 110.00 purchase.
    QTest::addColumn<QString>("trnType");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("gst"); // includes|gst
    QTest::newRow("transfer") << "XFER"
                              << "TO SAVINGS"
                              << "0|0.0000";
    QTest::newRow("interest") << "INT"
                              << "INTEREST"
                              << "0|0.0000";
    QTest::newRow("dividend") << "DIV"
                              << "DIVIDEND"
                              << "0|0.0000";
    QTest::newRow("bank fee") << "FEE"
                              << "ACCOUNT FEE"
                              << "0|0.0000";
    QTest::newRow("service charge") << "SRVCHG"
                                    << "SERVICE CHARGE"
                                    << "0|0.0000";
    // An ordinary debit from an unknown payee gets 110 / 11 = 10.
    QTest::newRow("a purchase") << "DEBIT"
                                << "NEW SHOP"
                                << "1|10.0000";
    // The books taught otherwise: the payee's latest entry had GST.
    QTest::newRow("a fee the books know with GST") << "FEE"
                                                   << "OFFICEWORKS"
                                                   << "1|10.0000";
}

void TestImport::gstFreeKinds()
{
    QFETCH(QString, trnType);
    QFETCH(QString, payee);
    QFETCH(QString, gst);
    StatementLine l = line(1, "2024-08-02", "-110.00", "");
    l.payee = payee;
    l.trnType = trnType;
    // For payees the shared books do not know (every row but the last), the kind alone decides the
    // GST.
    ImportSession s(m_shared->db(), statement({ l }), defaults("100"));
    const ImportEntry &e = s.lines()[0].entry;
    QCOMPARE(QStringLiteral("%1|%2").arg(e.includesGst).arg(e.gst.toString(4)), gst);
    // The session keeps the kind on the line as read.
    QCOMPARE(s.lines()[0].trnType, trnType);
}

void TestImport::formatCharactersNeverReachTheJournal()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    // A bank line whose texts carry a right-to-left override and a zero-width space, and a whole
    // entry whose payee is wrapped in directional isolates.
    StatementLine bank = line(1, "2024-08-02", "-5.00", "");
    bank.payee = QString::fromUtf16(u"EVIL\u202eGNP.EXE");
    bank.memo = QString::fromUtf16(u"ZERO\u200bWIDTH");
    StatementLine whole = line(2, "2024-08-03", "5.00", "");
    whole.wholeEntry = true;
    whole.jrnlType = QStringLiteral("PURCHASES");
    whole.method = QStringLiteral("CASH");
    whole.payee = QString::fromUtf16(u"\u2067Mixed Case\u2069");
    whole.memo = QStringLiteral("kept");
    whole.accountCode = QStringLiteral("100");
    // With no GST given, the whole entry goes in with 0.0000 and no GST flag.
    whole.gst = Money();
    ImportSession s(books.db(), statement({ bank, whole }), defaults("100"));
    // Both lines are written. Each formatting character comes out as a space, as does the bank
    // payee's ".", while the whole entry keeps its case and its spaces at the edges.
    QCOMPARE(s.write(), 2);
    QCOMPARE(
            entries(books),
            QStringList({ // the payee cleaned of the bank's punctuation
                          "PURCHASES|2024-08-02|EFT||EVIL GNP EXE|ZERO WIDTH|100|5.0000|1|0.4500|0",
                          "PURCHASES|2024-08-03|CASH|| Mixed Case |kept|100|5.0000|0|0.0000|0" }));
}

void TestImport::twoImportsAtOnce()
{
    // Needs the database server the test setup runs, found through serverPort; without it the case
    // is skipped.
    if (TestBooks::serverPort().isEmpty())
        QSKIP("the tests' own Firebird server is not running");
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    std::vector<StatementLine> lines;
    // Fifty distinct payees, so no line duplicates another.
    for (int i = 0; i < 50; ++i)
        lines.push_back(
                line(i + 1, "2024-08-02", "-5.00", qPrintable(QStringLiteral("SHOP %1").arg(i))));
    const Statement st = statement(lines);
    // Both read the books before either writes: both find every line new.
    TIBODatabase dbA, dbB;
    // Two connections from the same params, one for each session.
    dbA.setParams(books.params());
    dbB.setParams(books.params());
    ImportSession a(dbA, st, defaults("100"));
    ImportSession b(dbB, st, defaults("100"));
    QCOMPARE(a.count(ImportLine::Status::Ready), 50);
    QCOMPARE(b.count(ImportLine::Status::Ready), 50);
    // The second starts writing while the first is half way through.
    std::thread second;
    int writtenB = -1;
    // The callback starts the second write once, when the first has done 25; joinable() keeps it
    // from starting again. Both lambdas capture by reference, which holds because second is joined
    // before this scope ends.
    const int writtenA = a.write([&](int done, int) {
        if (done == 25 && !second.joinable())
            second = std::thread([&] { writtenB = b.write(); });
        return true;
    });
    // A std::thread must be joined before it is destroyed, and writtenB is read only after the
    // join.
    second.join();
    QCOMPARE(writtenA, 50);
    // The second session writes nothing and reports all 50 skipped, because the first wrote them
    // in the meantime.
    QCOMPARE(writtenB, 0);
    QCOMPARE(b.lastWriteSkipped(), 50);
    // What the other wrote now counts as a duplicate in the second's session.
    QCOMPARE(b.count(ImportLine::Status::Duplicate), 50);
    // Both connections are closed before count reads the books.
    dbA.Disconnect();
    dbB.Disconnect();
    QCOMPARE(books.count(), 50);
}

void TestImport::twoCommandLineImportsAtOnce()
{
    if (TestBooks::serverPort().isEmpty())
        QSKIP("the tests' own Firebird server is not running");
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    QByteArray csv;
    // 2000 lines with distinct payees and no heading, so every line is new to the empty books.
    for (int i = 0; i < 2000; ++i)
        csv += "02/08/2024,-5.00,SHOP " + QByteArray::number(i) + "\n";
    const QString file = Write(m_files.path(), QStringLiteral("shared.csv"), csv);
    const QStringList args = {
        QStringLiteral("import"),       file,
        QStringLiteral("--date-col"),   QStringLiteral("1"),
        QStringLiteral("--amount-col"), QStringLiteral("2"),
        QStringLiteral("--payee-col"),  QStringLiteral("3"),
        QStringLiteral("--date-order"), QStringLiteral("dmy"),
        QStringLiteral("--account"),    QStringLiteral("100"),
        QStringLiteral("--ini"),        books.dir() + QStringLiteral("purselog.ini")
    };
    QProcess one, two;
    // Both processes start together on the same file and books, and each has up to 300000 ms, five
    // minutes, to finish.
    one.start(QStringLiteral(PURSELOG_ADMIN), args);
    two.start(QStringLiteral(PURSELOG_ADMIN), args);
    QVERIFY(one.waitForFinished(300000));
    QVERIFY(two.waitForFinished(300000));
    QCOMPARE(one.exitCode(), 0);
    QCOMPARE(two.exitCode(), 0);
    int imported = 0;
    for (QProcess *p : { &one, &two }) {
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        // The summary is the last line of standard output. Section 1 of "imported N, duplicates
        // ..." is "N,", and dropping the comma leaves N.
        const QString last = out.trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(last.startsWith(QLatin1String("imported ")), qPrintable(out));
        imported += last.section(QLatin1Char(' '), 1, 1).remove(QLatin1Char(',')).toInt();
    }
    // Every line once, whichever wrote it.
    QCOMPARE(imported, 2000);
    QCOMPARE(books.count(), 2000);
}

void TestImport::commandLineSkipRefused()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    // The same file as in commandLineCsvRefusesAll.
    const QString file = Write(m_files.path(), QStringLiteral("bank.csv"),
                               "Date,Amount,Description,Balance\r\n"
                               "02/08/2024,-5.00,SHOP ONE,100.00\r\n"
                               "03/08/2024,-6.00\r\n"
                               "31/09/2024,-7.00,SHOP THREE,87.00\r\n"
                               "05/08/2024,-8.00,SHOP FOUR,79.00\r\n");
    const AdminRun r = admin(
            { QStringLiteral("import"), file, QStringLiteral("--skip"), QStringLiteral("1"),
              QStringLiteral("--date-col"), QStringLiteral("1"), QStringLiteral("--date-order"),
              QStringLiteral("dmy"), QStringLiteral("--amount-col"), QStringLiteral("2"),
              QStringLiteral("--payee-col"), QStringLiteral("3"), QStringLiteral("--account"),
              QStringLiteral("100"), QStringLiteral("--skip-refused"), QStringLiteral("--ini"),
              books.dir() + QStringLiteral("purselog.ini") });
    // With --skip-refused the refusals still go to standard error, but the run exits 0 and writes
    // the two good lines: 5.00 and 8.00 with GST 0.45 and 0.73 (8 / 11 = 0.7273).
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err,
             QStringLiteral("line 3: column 3 is missing (the line has 2)\nline 4: bad date "
                            "\"31/09/2024\"\n"));
    QCOMPARE(r.out, QStringLiteral("imported 2, duplicates 0, refused 2\n"));
    QCOMPARE(
            entries(books),
            QStringList({ "PURCHASES|2024-08-02|EFT||SHOP ONE|SHOP ONE|100|5.0000|1|0.4500|0",
                          "PURCHASES|2024-08-05|EFT||SHOP FOUR|SHOP FOUR|100|8.0000|1|0.7300|0" }));
}

void TestImport::commandLineFilesAsBanksWriteThem_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("expected");
    // The column options the CSV rows share: date, amount and payee in columns 1 to 3.
    const QStringList cols = { QStringLiteral("--date-col"),   QStringLiteral("1"),
                               QStringLiteral("--amount-col"), QStringLiteral("2"),
                               QStringLiteral("--payee-col"),  QStringLiteral("3") };
    // --negate turns positive charges into purchases (45.00 gets GST 4.09, from 45 / 11 = 4.0909)
    // and the -100.00 payment into money in with 9.09. The "Pending" line is passed over with a
    // note rather than refused.
    QTest::newRow("a card export: pending line, positive charges")
            << QByteArray("Date,Amount,Payee\nPending,4.50,BLUE GUM CAFE\n12-Dec-2019,45.00,"
                          "AMAZON\n13-Dec-2019,-100.00,PAYMENT THANK YOU\n")
            << QStringList{ QStringLiteral("--skip"), QStringLiteral("1"),
                            QStringLiteral("--negate") }
                    + cols
            << "note: Line 2 was skipped: \"Pending\" in the date column is not a date.\n"
               "imported 2, duplicates 0, refused 0\n"
            << QStringList{ "PURCHASES|2019-12-12|EFT||AMAZON|AMAZON|100|45.0000|1|4.0900|0",
                            "PAYMENTS|2019-12-13|EFT||PAYMENT THANK YOU|PAYMENT THANK "
                            "YOU|100|100.0000|1|9.0900|0" };
    // Without --negate, all-positive amounts are imported as money in, with a note on standard
    // output before the summary.
    QTest::newRow("every amount positive: said, and imported as asked")
            << QByteArray("01/08/2024,45.00,AMAZON\n15/08/2024,12.00,UBER\n") << cols
            << "note: Every amount in this file is positive, so every line reads as money in. If "
               "the file lists charges as positive amounts (as card exports do), read it again "
               "with positive amounts as charges (--negate), or name the column that says debit "
               "or credit (--direction-col N).\nimported 2, duplicates 0, refused 0\n"
            << QStringList{ "PAYMENTS|2024-08-01|EFT||AMAZON|AMAZON|100|45.0000|1|4.0900|0",
                            "PAYMENTS|2024-08-15|EFT||UBER|UBER|100|12.0000|1|1.0900|0" };
    // Debit and Credit in column 4 give the direction. --decimal-comma reads "1.234,50" as
    // 1234.50, with GST 112.2273 kept as 112.23, and "20,00" as 20.00, with GST 1.82.
    QTest::newRow("decimal comma and a direction column")
            << QByteArray("01/08/2024;1.234,50;MIETE;S\n02/08/2024;20,00;ERSTATTUNG;H\n")
                       .replace(";S\n", ";Debit\n")
                       .replace(";H\n", ";Credit\n")
            << QStringList{ QStringLiteral("--delimiter"),
                            QStringLiteral(";"),
                            QStringLiteral("--decimal-comma"),
                            QStringLiteral("--direction-col"),
                            QStringLiteral("4"),
                            QStringLiteral("--date-order"),
                            QStringLiteral("dmy") }
                    + cols
            << "imported 2, duplicates 0, refused 0\n"
            << QStringList{
                   "PURCHASES|2024-08-01|EFT||MIETE|MIETE|100|1234.5000|1|112.2300|0",
                   "PAYMENTS|2024-08-02|EFT||ERSTATTUNG|ERSTATTUNG|100|20.0000|1|1.8200|0"
               };
    // In every line both day and month are 12 or under, so the order is ambiguous. The rows expect
    // day-month, 1 February and 3 April, with GST 9.95 / 11 = 0.9045, kept as 0.90.
    QTest::newRow("dates that fit both orders, the locale's")
            << QByteArray("01/02/2024,-9.95,SPOTIFY\n03/04/2024,-9.95,SPOTIFY\n") << cols
            << "note: Every date in the file fits both day-month and month-day; they were read "
               "day-month-year, as your locale writes dates. If the file means month-day-year, "
               "read it again with the date order mdy (--date-order mdy).\n"
               "imported 2, duplicates 0, refused 0\n"
            << QStringList{ "PURCHASES|2024-02-01|EFT||SPOTIFY|SPOTIFY|100|9.9500|1|0.9000|0",
                            "PURCHASES|2024-04-03|EFT||SPOTIFY|SPOTIFY|100|9.9500|1|0.9000|0" };
    // Lines with no NAME and no MEMO, as some banks send them; interest without GST.
    QByteArray bare = Ofx102({ { "INT", "20240802", "1.25", "I1", "", "", "X", "" },
                               { "CHECK", "20240803", "-50.00", "C1", "1234", "", "X", "" },
                               { "DEBIT", "20240804", "-0", "Z1", "", "", "X", "" } });
    // Removes every NAME element holding X, leaving lines with neither payee nor memo.
    bare.replace("<NAME>X\r\n", "");
    // The zero-amount debit is skipped with a note, its line number taken from the file by
    // LineOfTransaction. The interest becomes money in named INTEREST with no GST. The cheque is
    // named from its number and gets 50 / 11 = 4.5455, kept as 4.55.
    QTest::newRow("OFX lines named by their kind")
            << bare << QStringList()
            << QStringLiteral("note: Line %1 was skipped: the amount is zero (a notice, not a "
                              "payment).\nimported 2, duplicates 0, refused 0\n")
                       .arg(LineOfTransaction(bare, 2))
            << QStringList{ "PAYMENTS|2024-08-02|EFT||INTEREST|INTEREST|100|1.2500|0|0.0000|0",
                            // the cheque's number kept in the payee; the bank's text describes it
                            "PURCHASES|2024-08-03|CHEQUE|1234|CHEQUE 1234|CHEQUE "
                            "1234|100|50.0000|1|4.5500|0" };
}

void TestImport::commandLineFilesAsBanksWriteThem()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(QStringList, expected);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    // A row with no options is the OFX file and gets an .ofx name, and the rest get .csv names. No
    // --format is passed, so the name decides how the file is read.
    const QString file = Write(
            m_files.path(),
            args.isEmpty() ? QStringLiteral("bank.ofx") : QStringLiteral("bank.csv"), content);
    const AdminRun r =
            admin(QStringList{ QStringLiteral("import"), file, QStringLiteral("--account"),
                               QStringLiteral("100"), QStringLiteral("--ini"),
                               books.dir() + QStringLiteral("purselog.ini") }
                  + args);
    // On failure, the message shows standard error.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, out);
    QCOMPARE(entries(books), expected);
}

void TestImport::commandLineRefusesWhatIsNoStatement_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QByteArray error = Ofx102(SampleTransactions());
    // Replaces the status block's code 0 and INFO severity with an error code, ERROR and a
    // message, so the file reads as the bank's refusal rather than a statement.
    error.replace("<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>",
                  "<CODE>15500\r\n<SEVERITY>ERROR\r\n<MESSAGE>Your password has expired\r\n"
                  "</STATUS>\r\n<DTSERVER>");
    QTest::newRow("the bank's error")
            << error << QStringList() << "\"Your password has expired\" (code 15500)";
    QByteArray twoAccounts = Ofx102(SampleTransactions());
    // Copies the first statement block whole, from its opening tag to the end of its closing tag.
    // The +14 covers the 12 characters of "</STMTTRNRS>" and the "\r\n" after it, which is how the
    // generated file ends its lines, as the replaced strings show.
    const QByteArray bank = twoAccounts.mid(twoAccounts.indexOf("<STMTTRNRS>"),
                                            twoAccounts.indexOf("</STMTTRNRS>") + 14
                                                    - twoAccounts.indexOf("<STMTTRNRS>"));
    QByteArray other = bank;
    // The copy differs only in its account number and goes in before the closing message-set tag,
    // so the file holds two accounts of four lines each.
    other.replace("<ACCTID>12345678", "<ACCTID>87654321");
    twoAccounts.replace("</BANKMSGSRSV1>", other + "</BANKMSGSRSV1>");
    QTest::newRow("two accounts, none chosen")
            << twoAccounts << QStringList()
            << "This file holds 2 accounts: 12345678 (bank, 4 lines), 87654321 (bank, 4 lines)";
    QTest::newRow("an account the file has not")
            << twoAccounts
            << QStringList{ QStringLiteral("--statement-account"), QStringLiteral("555") }
            << "The file holds no account \"555\"";
}

void TestImport::commandLineRefusesWhatIsNoStatement()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    const QString file = Write(m_files.path(), QStringLiteral("answer.ofx"), content);
    const AdminRun r =
            admin(QStringList{ QStringLiteral("import"), file, QStringLiteral("--account"),
                               QStringLiteral("100"), QStringLiteral("--ini"),
                               books.dir() + QStringLiteral("purselog.ini") }
                  + args);
    // Each row exits 1, prints the message on standard error and writes nothing.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(books.count(), 0);
}

void TestImport::commandLineOneAccountOfSeveral()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("X"));
    books.closeDb();
    // A QIF file with two accounts, one of bank type and one of card type, with one transaction
    // each.
    const QString file = Write(m_files.path(), QStringLiteral("two.qif"),
                               "!Account\nNCheque\nTBank\n^\n!Type:Bank\nD15/08/2024\nT-12.50\n"
                               "PNEWSAGENT\n^\n!Account\nNVisa\nTCCard\n^\n!Type:CCard\n"
                               "D17/08/2024\nT-99.00\nPAIRLINE\n^\n");
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    // --statement-account picks the file's account to read, here the second one by its name, and
    // only its line is imported.
    AdminRun r = admin({ QStringLiteral("import"), file, QStringLiteral("--account"),
                         QStringLiteral("100"), QStringLiteral("--statement-account"),
                         QStringLiteral("Visa"), QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("imported 1, duplicates 0, refused 0\n"));
    QCOMPARE(books.count(), 1);
    books.closeDb();
    // --all-accounts reads both accounts. The line from the first run is a duplicate, so one new
    // entry joins it.
    r = admin({ QStringLiteral("import"), file, QStringLiteral("--account"), QStringLiteral("100"),
                QStringLiteral("--all-accounts"), QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("imported 1, duplicates 1, refused 0\n"));
    QCOMPARE(books.count(), 2);
}

namespace {

// Books that know three suppliers well, written the way an owner writes
// them: a clean payee, the bank's text in the description.
void addSuppliers(TestBooks &b)
{
    // Five accounts and three payees with six monthly entries each, on day 3 + month: 18 entries
    // in all. Each payee has a cleaned name, with its bank text as the description.
    for (const char *code : { "100", "200", "450", "460", "470" })
        b.addAccount(QLatin1String(code), QStringLiteral("ACCOUNT ") + QLatin1String(code));
    const struct
    {
        const char *payee, *description, *account;
        int gst;
    } known[] = {
        { "WOOLWORTHS", "WOOLWORTHS 1234 NEWTOWN AU", "460", 1 },
        { "SYDNEY WATER", "SYDNEY WATER CORP 88123", "470", 0 },
        { "OFFICEWORKS", "OFFICEWORKS 0412 ALEXANDRIA", "450", 1 },
    };
    for (const auto &k : known)
        for (int month = 1; month <= 6; ++month) {
            TestBooks::Entry e;
            e.payee = QLatin1String(k.payee);
            e.description = QLatin1String(k.description);
            e.account = QLatin1String(k.account);
            e.date = QDate(2024, month, 3 + month);
            e.amount = QStringLiteral("55.00");
            e.includesGst = k.gst;
            // 55.00 carries GST 5.00 (55 / 11) for the taxed payees and 0 for the GST-free one.
            e.gst = k.gst ? QStringLiteral("5.00") : QStringLiteral("0");
            b.addEntry(e);
        }
}

// payee suggested|description|account|GST included|source|status
QString suggested(const ImportLine &l)
{
    const ImportEntry &e = l.entry;
    // Source and status come through importSourceName and importStatusName, giving the words
    // "learned", "rule", "default", "user", "ready" and "check" that the expected rows use.
    return QStringList({ e.payee, e.description, e.accountCode, QString::number(e.includesGst),
                         importSourceName(l), importStatusName(l) })
            .join(QLatin1Char('|'));
}

} // namespace

void TestImport::suggestionsFromNoisyBankText_data()
{
    QTest::addColumn<QString>("payee"); // as the bank wrote it
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("expected");
    // The payee is surrounded by leading words, a date and a store number; the learned name comes
    // back with its account 460 and GST.
    QTest::newRow("prefix, date and store number; no memo: the bank's text describes it")
            << "EFTPOS PURCHASE 12/08 WOOLWORTHS 0871 PARRAMATTA"
            << ""
            << "WOOLWORTHS|EFTPOS PURCHASE 12/08 WOOLWORTHS 0871 PARRAMATTA|460|1|learned|ready";
    QTest::newRow("a memo of its own describes it") << "WOOLWORTHS 5521 NEWTOWN"
                                                    << "GROCERIES"
                                                    << "WOOLWORTHS|GROCERIES|460|1|learned|ready";
    QTest::newRow("GST-free supplier, other reference number")
            << "SYDNEY WATER CORP 99812"
            << ""
            << "SYDNEY WATER|SYDNEY WATER CORP 99812|470|0|learned|ready";
    // A name cut off after "04" still matches.
    QTest::newRow("cut at the bank's column width")
            << "VISA PURCHASE 03/08 OFFICEWORKS 04"
            << ""
            << "OFFICEWORKS|VISA PURCHASE 03/08 OFFICEWORKS 04|450|1|learned|ready";
}

void TestImport::suggestionsFromNoisyBankText()
{
    QFETCH(QString, payee);
    QFETCH(QString, memo);
    QFETCH(QString, expected);
    TestBooks books;
    addSuppliers(books);
    // One line of 44.00 out; only the payee and memo vary between rows.
    StatementLine l = line(1, "2024-08-12", "-44.00", "");
    l.payee = payee;
    l.memo = memo;
    ImportSession s(books.db(), statement({ l }), defaults("100"));
    QCOMPARE(suggested(s.lines()[0]), expected);
    // payeeRead keeps the bank's text as read, while the entry holds the cleaned payee.
    QCOMPARE(s.lines()[0].payeeRead, payee);
    // Each row's confidence reaches the suggester's default threshold, and the line is ticked.
    QVERIFY(s.lines()[0].confidence >= LineSuggester::DefaultThreshold);
    QCOMPARE(s.lines()[0].ticked, true);
}

void TestImport::emptyBooksGoToTheDefault()
{
    TestBooks books;
    // One account and no entries: nothing to learn from.
    books.addAccount(QStringLiteral("200"), QStringLiteral("X"));
    Statement st = statement({ line(1, "2024-08-02", "-5.00", "EFTPOS 4411 NEWCOMER CAFE"),
                               line(2, "2024-08-03", "9.00", "CLIENT PTY LTD") });
    // Without a default account, a line the books cannot place is refused with the reason shown.
    ImportSession none(books.db(), st, defaults(""));
    QCOMPARE(status(none.lines()[0]),
             QStringLiteral("refused: no account code: no earlier entry for this payee and no "
                            "default account"));
    // With default 200, both lines, one out and one in, take it, with source "default" and
    // confidence 0.
    ImportSession s(books.db(), st, defaults("200"));
    for (const ImportLine &l : s.lines()) {
        QCOMPARE(l.entry.accountCode, QStringLiteral("200"));
        QCOMPARE(importSourceName(l), QStringLiteral("default"));
        QCOMPARE(l.confidence, 0.0);
        QCOMPARE(importStatusName(l), QStringLiteral("check"));
        QCOMPARE(l.ticked, true); // filled with the best guess, marked for checking
    }
    // Even with nothing learned, the cleaned payee drops the leading word and the number.
    QCOMPARE(s.lines()[0].entry.payee, QStringLiteral("NEWCOMER CAFE"));
    // A default account the books lack is no account at all.
    s.setDefaults(defaults("999"));
    QCOMPARE(status(s.lines()[0]),
             QStringLiteral("refused: no account code: no earlier entry for this payee and no "
                            "default account"));
}

void TestImport::deletedAccountNeverSuggested()
{
    TestBooks books;
    addSuppliers(books);
    // Woolworths went to 300 for years, until the owner deleted that account.
    for (int month = 1; month <= 6; ++month) {
        // Entries to 300, an account the books lack: addSuppliers adds only 100, 200, 450, 460 and
        // 470. All six are dated before the six entries to 460.
        TestBooks::Entry e;
        e.payee = QStringLiteral("WOOLWORTHS");
        e.description = QStringLiteral("WOOLWORTHS 1234 NEWTOWN AU");
        e.account = QStringLiteral("300");
        e.date = QDate(2023, month, 1);
        books.addEntry(e);
    }
    ImportSession s(books.db(),
                    statement({ line(1, "2024-08-02", "-5.00", "WOOLWORTHS 9999 NEWTOWN") }),
                    defaults("100"));
    // The suggestion passes over 300 and gives the existing 460 used by the later entries.
    QVERIFY(s.accountExists(s.lines()[0].entry.accountCode));
    QCOMPARE(s.lines()[0].entry.accountCode, QStringLiteral("460"));
}

void TestImport::correctionLearnedForTheRestOfTheFile_data()
{
    // others is the payee, account and GST flag every other line shows once the first line is
    // corrected.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("others"); // payee|account|GST of the other lines afterwards
    // The payee of the corrected line is the supplier's name from then on.
    QTest::newRow("account") << int(ImportSession::Field::Account) << "470"
                             << "ZEPHYR DESIGNS SYDNEY|470|1";
    QTest::newRow("GST") << int(ImportSession::Field::IncludesGst) << "0"
                         << "ZEPHYR DESIGNS SYDNEY|100|0";
    // A typed payee is upper-cased and carried to the other lines, which keep the default account.
    QTest::newRow("payee") << int(ImportSession::Field::Payee) << "zephyr graphic design"
                           << "ZEPHYR GRAPHIC DESIGN|100|1";
}

void TestImport::correctionLearnedForTheRestOfTheFile()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, others);
    TestBooks books;
    for (const char *code : { "100", "470" })
        books.addAccount(QLatin1String(code), QStringLiteral("X"));
    // A supplier the books have never seen, three times in one statement.
    ImportSession s(books.db(),
                    statement({ line(1, "2024-08-02", "-110.00", "ZEPHYR DESIGNS 4411 SYDNEY"),
                                line(2, "2024-08-09", "-220.00", "ZEPHYR DESIGNS 9902"),
                                line(3, "2024-08-16", "-330.00", "EFTPOS ZEPHYR DESIGNS 1200") }),
                    defaults("100"));
    // None of the three lines has a memory to draw on, so each starts from the default.
    for (const ImportLine &l : s.lines())
        QCOMPARE(importSourceName(l), QStringLiteral("default"));
    // Only the first line is corrected. It counts as "user" only when its account was set; a GST
    // or payee correction leaves it "learned".
    s.setField(0, ImportSession::Field(field), text);
    QCOMPARE(importSourceName(s.lines()[0]),
             field == int(ImportSession::Field::Account) ? QStringLiteral("user")
                                                         : QStringLiteral("learned"));
    QCOMPARE(importStatusName(s.lines()[0]), QStringLiteral("ready"));
    // Every later line now follows what the correction taught, with source "learned".
    for (int i = 1; i < s.size(); ++i) {
        const ImportEntry &e = s.lines()[size_t(i)].entry;
        QCOMPARE(QStringList({ e.payee, e.accountCode, QString::number(e.includesGst) })
                         .join(QLatin1Char('|')),
                 others);
        QCOMPARE(importSourceName(s.lines()[size_t(i)]), QStringLiteral("learned"));
        // The GST follows the treatment learned.
        QCOMPARE(e.gst.isZero(), e.includesGst == 0);
    }
}

void TestImport::rulesBeatLearning()
{
    TestBooks books;
    addSuppliers(books);
    // A plain rule whose lower-case pattern matches the upper-case bank text, with an account, a
    // GST setting and a payee of its own.
    SuggestRule rule;
    rule.pattern = QStringLiteral("woolworths");
    rule.accountCode = QStringLiteral("200");
    rule.includesGst = false;
    rule.payee = QStringLiteral("WOOLIES");
    // A regex rule that cannot compile, used for the refusals below.
    SuggestRule bad;
    bad.match = SuggestRule::Match::Regex;
    bad.pattern = QStringLiteral("(unclosed");
    bad.accountCode = QStringLiteral("200");
    const Statement st = statement({ line(1, "2024-08-02", "-11.00", "WOOLWORTHS 0871 PARRAMATTA"),
                                     line(2, "2024-08-03", "-22.00", "OFFICEWORKS 0412") });
    // Kept in the books, where the session finds them.
    QVERIFY(saveImportRules(books.db(), { rule }).isEmpty());
    // saveImportRules returns its refusals, empty here, and the one rule reads back from the
    // books.
    QCOMPARE(loadImportRules(books.db()).size(), size_t(1));
    ImportSession s(books.db(), st, defaults("100"));
    // The rule wins over the learned account 460: it gives 200, no GST and its own payee, with the
    // bank text as the description.
    QCOMPARE(suggested(s.lines()[0]),
             QStringLiteral("WOOLIES|WOOLWORTHS 0871 PARRAMATTA|200|0|rule|ready"));
    QCOMPARE(importSourceName(s.lines()[1]), QStringLiteral("learned"));

    // A rule that cannot be kept is refused with its reason, and nothing is saved.
    const QStringList refused = saveImportRules(books.db(), { rule, bad });
    // Refusals are numbered by position from 1. One refused rule stops the whole save, so the
    // books keep the single earlier rule.
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().startsWith(QLatin1String("Rule 2: ")), qPrintable(refused.first()));
    QCOMPARE(loadImportRules(books.db()).size(), size_t(1));
    // The session's setRules keeps the valid rule and reports the bad one as Rule 1, its position
    // in this list.
    const QStringList left = s.setRules({ bad, rule });
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QLatin1String("Rule 1:")), qPrintable(left.first()));
    QCOMPARE(importSourceName(s.lines()[0]), QStringLiteral("rule"));

    // The rule offered from a correction fits the line it came from.
    s.setRules({});
    // With no rules, the first line goes back to learning.
    QCOMPARE(importSourceName(s.lines()[0]), QStringLiteral("learned"));
    s.setField(1, ImportSession::Field::Account, QStringLiteral("470"));
    const SuggestRule offered = s.ruleFromLine(1);
    QCOMPARE(offered.accountCode, QStringLiteral("470"));
    QVERIFY(SuggestRules::check(offered, s.accounts()).isEmpty());
    // What the user set stays; a new import of the same text follows the rule.
    s.setRules({ offered });
    // A line the user set keeps that source under new rules.
    QCOMPARE(importSourceName(s.lines()[1]), QStringLiteral("user"));
    QVERIFY(saveImportRules(books.db(), { offered, rule }).isEmpty());
    // A new session reads the saved rules: the corrected text now follows the offered rule, and
    // the first rule still renames the first line.
    ImportSession again(books.db(), st, defaults("100"));
    QCOMPARE(importSourceName(again.lines()[1]), QStringLiteral("rule"));
    QCOMPARE(again.lines()[1].entry.accountCode, QStringLiteral("470"));
    QCOMPARE(importSourceName(again.lines()[0]), QStringLiteral("rule"));
    QCOMPARE(again.lines()[0].entry.payee, QStringLiteral("WOOLIES"));
}

// A card statement as a bank hands it out, with lines that differ only in
// what the bank says of them: two card purchases at two stores of one chain,
// two cheques, two direct debits with the same memo.
QByteArray bankStatement()
{
    // Seven transactions: three pairs that differ only in their reference numbers and text, then
    // one credit.
    return Ofx102({
            { "POS", "20240812", "-44.00", "202408120001", "", "",
              "EFTPOS PURCHASE 12/08 WOOLWORTHS 0871 PARRAMATTA", "" },
            { "POS", "20240812", "-44.00", "202408120002", "", "",
              "EFTPOS PURCHASE 12/08 WOOLWORTHS 5521 NEWTOWN", "" },
            { "CHECK", "20240813", "-250.00", "202408130001", "1234", "", "CHEQUE 1234", "" },
            { "CHECK", "20240813", "-250.00", "202408130002", "1235", "", "CHEQUE 1235", "" },
            { "DIRECTDEBIT", "20240814", "-89.00", "202408140001", "", "",
              "TELSTRA DIRECT DEBIT 552310", "MOBILE ACCOUNT 0412" },
            { "DIRECTDEBIT", "20240814", "-89.00", "202408140002", "", "",
              "OPTUS DIRECT DEBIT 7781", "MOBILE ACCOUNT 0412" },
            { "CREDIT", "20240815", "1100.00", "202408150001", "", "", "ACME ENGINEERING PTY LTD",
              "INV-901" },
    });
}

void TestImport::statementImportedTwice_data()
{
    // Lines of the statement (from 0) an earlier import already wrote, as
    // it wrote them: the bank's text as the payee, the memo (else the
    // bank's text again) as the description.
    QTest::addColumn<QList<int>>("earlier");
    // Each row lists the indexes, from 0, of lines written beforehand.
    QTest::newRow("books filled by this import") << QList<int>();
    QTest::newRow("books filled by earlier imports") << QList<int>({ 0, 2, 4, 6 });
    // One line of each pair: duplicate matching must tell a pair's lines apart by their text, not
    // only by date and amount.
    QTest::newRow("one line of each pair from earlier imports") << QList<int>({ 1, 3, 5 });
}

void TestImport::statementImportedTwice()
{
    QFETCH(QList<int>, earlier);
    TestBooks books;
    addSuppliers(books);
    const Statement st = readOfxStatement(bankStatement());
    // The reader gives one line per transaction.
    QCOMPARE(int(st.lines.size()), 7);
    for (int i : earlier) {
        const StatementLine &l = st.lines[size_t(i)];
        // A line without a payee falls back on its memo, as an earlier import would have written
        // it.
        const QString payee = l.payee.isEmpty() ? l.memo : l.payee;
        TestBooks::Entry e;
        // Positive amounts go in as money received and the rest as purchases, with the amount
        // stored positive.
        e.type = *l.amount > Money() ? QStringLiteral("PAYMENTS") : QStringLiteral("PURCHASES");
        e.date = l.date;
        e.amount = (*l.amount > Money() ? *l.amount : -*l.amount).toString();
        e.payee = payee.toUpper();
        e.description = (l.memo.isEmpty() ? payee : l.memo).toUpper();
        e.account = QStringLiteral("100");
        books.addEntry(e);
    }

    ImportSession first(books.db(), st, defaults("100"));
    // Exactly the lines written beforehand are duplicates, even though those entries hold the
    // bank's raw text while this session's payees are cleaned.
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(status(first.lines()[size_t(i)]),
                 earlier.contains(i) ? QStringLiteral("duplicate") : QStringLiteral("ready"));
    // Everything not already in the books is written.
    QCOMPARE(first.write(), 7 - int(earlier.size()));
    // What this import wrote holds cleaned payees, a cheque's with its number.
    if (earlier.isEmpty()) {
        QStringList payees;
        for (const ImportLine &l : first.lines())
            payees << l.entry.payee;
        QCOMPARE(payees.mid(0, 4),
                 QStringList({ "WOOLWORTHS", "WOOLWORTHS", "CHEQUE 1234", "CHEQUE 1235" }));
    }

    // A second session finds all seven, whether written beforehand or by the first session with
    // cleaned payees.
    ImportSession again(books.db(), st, defaults("100"));
    for (const ImportLine &l : again.lines())
        QCOMPARE(status(l), QStringLiteral("duplicate"));
    QCOMPARE(again.tickedCount(), 0);
    QCOMPARE(again.write(), 0);
    // The 18 entries from addSuppliers plus the seven statement lines, whichever import wrote
    // them.
    QCOMPARE(books.count(), 18 + 7);
}

void TestImport::ruleChangesRecordedAndUndone()
{
    TestBooks books;
    addSuppliers(books);
    SuggestRule groceries;
    groceries.pattern = QStringLiteral("woolworths");
    // fromUnits(10) is 10.00, as the reading below prints it.
    groceries.minAmount = Money::fromUnits(10);
    groceries.accountCode = QStringLiteral("460");
    SuggestRule phone;
    phone.match = SuggestRule::Match::Regex;
    phone.pattern = QStringLiteral("telstra|optus");
    phone.accountCode = QStringLiteral("450");
    phone.payee = QStringLiteral("PHONE");
    // Each saved rule as its pattern, account and minimum amount (empty when it has none), in the
    // order loadImportRules returns them.
    const auto patterns = [&books] {
        QStringList out;
        for (const SuggestRule &r : loadImportRules(books.db()))
            out << r.pattern + QLatin1Char('|') + r.accountCode + QLatin1Char('|')
                            + (r.minAmount ? r.minAmount->toString() : QString());
        return out;
    };
    QVERIFY(saveImportRules(books.db(), { groceries }).isEmpty());
    // A save replaces the whole list, so after the second save the regex rule comes first and the
    // earlier rule is not repeated.
    QVERIFY(saveImportRules(books.db(), { phone, groceries }).isEmpty());
    QCOMPARE(patterns(), QStringList({ "telstra|optus|450|", "woolworths|460|10.00" }));

    // One save is one step: undone, the rules are as they were before it.
    const std::optional<UndoStepInfo> undo = nextUndoStep(books.db());
    QVERIFY(undo);
    // The step carries the title shown, and undoing it restores the list the first save left.
    QCOMPARE(undo->title, QStringLiteral("import rules change"));
    undoStep(books.db(), *undo);
    QCOMPARE(patterns(), QStringList({ "woolworths|460|10.00" }));
    // After the undo, a redo step is on offer, and it brings the second save back.
    const std::optional<UndoStepInfo> redo = nextRedoStep(books.db());
    QVERIFY(redo);
    redoStep(books.db(), *redo);
    QCOMPARE(patterns(), QStringList({ "telstra|optus|450|", "woolworths|460|10.00" }));

    // The change record lists them with the books' own changes.
    books.closeDb();
    // The admin audit, limited to the IMPORTRULES table and printed as CSV, shows both rules'
    // patterns.
    const AdminRun r = admin({ QStringLiteral("audit"), QStringLiteral("--table"),
                               QStringLiteral("IMPORTRULES"), QStringLiteral("--format"),
                               QStringLiteral("csv"), QStringLiteral("--ini"),
                               books.dir() + QStringLiteral("purselog.ini") });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QLatin1String("IMPORTRULES"))
                     && r.out.contains(QLatin1String("telstra|optus"))
                     && r.out.contains(QLatin1String("woolworths")),
             qPrintable(r.out));
}

void TestImport::commandLineDryRunLines()
{
    TestBooks books;
    addSuppliers(books);
    books.closeDb();
    // A bank's CSV: date, amount, text; the first line is its heading.
    const QString file = Write(m_files.path(), QStringLiteral("lines.csv"),
                               "Date,Amount,Description\r\n"
                               "12/08/2024,-44.00,EFTPOS PURCHASE 12/08 WOOLWORTHS 0871\r\n"
                               "13/08/2024,-90.00,SYDNEY WATER CORP 99812\r\n"
                               "14/08/2024,-15.00,\"=HYPERLINK(1)\"\r\n"
                               "15/08/2024,oops,BAD LINE\r\n");
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    const QStringList base = { QStringLiteral("import"),       file,
                               QStringLiteral("--format"),     QStringLiteral("csv"),
                               QStringLiteral("--skip"),       QStringLiteral("1"),
                               QStringLiteral("--date-col"),   QStringLiteral("1"),
                               QStringLiteral("--amount-col"), QStringLiteral("2"),
                               QStringLiteral("--payee-col"),  QStringLiteral("3"),
                               QStringLiteral("--date-order"), QStringLiteral("dmy"),
                               QStringLiteral("--account"),    QStringLiteral("100"),
                               QStringLiteral("--ini"),        ini };
    // In a dry run, --lines csv prints a heading and one row per line, and the summary goes to
    // standard error instead of standard output.
    AdminRun r = admin(base
                       + QStringList{ QStringLiteral("--dry-run"), QStringLiteral("--lines"),
                                      QStringLiteral("csv") });
    QCOMPARE(r.exitCode, 1); // a refused line: nothing would be imported
    // Empty parts are dropped, so a trailing newline adds no empty row.
    QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.value(0),
             QStringLiteral("line,date,type,amount,payee read,payee suggested,description,"
                            "account code,gst,source,confidence,status"));
    // Every column but the confidence, which is checked for its range.
    QStringList confidences;
    for (QString &row : rows) {
        // The heading row is recognised by its address, not its text.
        if (&row == &rows.first())
            continue;
        // cut is the comma before the status and conf the one before the confidence. The row is
        // rebuilt without the confidence, which is set aside for the range check.
        const int cut = row.lastIndexOf(QLatin1Char(','));
        const int conf = row.lastIndexOf(QLatin1Char(','), cut - 1);
        confidences << row.mid(conf + 1, cut - conf - 1);
        row = row.left(conf) + row.mid(cut);
    }
    // The formula text comes back with a leading apostrophe in both payee read and description,
    // and the suggested payee keeps only the word. GST: 44 / 11 = 4.00, and 15 / 11 = 1.3636, kept
    // as 1.36; the refused line shows 0.00.
    QCOMPARE(
            rows.mid(1),
            QStringList({ "2,2024-08-12,PURCHASES,44.00,EFTPOS PURCHASE 12/08 WOOLWORTHS 0871,"
                          "WOOLWORTHS,EFTPOS PURCHASE 12/08 WOOLWORTHS 0871,460,4.00,learned,ready",
                          "3,2024-08-13,PURCHASES,90.00,SYDNEY WATER CORP 99812,SYDNEY WATER,"
                          "SYDNEY WATER CORP 99812,470,0.00,learned,ready",
                          // outside text is never left for a spreadsheet to run
                          "4,2024-08-14,PURCHASES,15.00,'=HYPERLINK(1),HYPERLINK,"
                          "'=HYPERLINK(1),460,1.36,learned,check",
                          "5,2024-08-15,PURCHASES,oops,BAD LINE,BAD LINE,BAD LINE,460,0.00,"
                          "learned,refused" }));
    // Each confidence must parse as a number from 0 to 1.
    for (const QString &c : confidences) {
        bool ok = false;
        const double v = c.toDouble(&ok);
        QVERIFY2(ok && v >= 0 && v <= 1, qPrintable(c));
    }
    QVERIFY2(r.err.contains(QLatin1String("imported 0, duplicates 0, refused 1")),
             qPrintable(r.err));

    // --lines without --dry-run, and --lines with any format but csv, are usage errors with exit
    // 2.
    r = admin(base + QStringList{ QStringLiteral("--lines"), QStringLiteral("csv") });
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QLatin1String("--lines needs --dry-run")), qPrintable(r.err));
    r = admin(base
              + QStringList{ QStringLiteral("--dry-run"), QStringLiteral("--lines"),
                             QStringLiteral("xml") });
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QLatin1String("--lines must be csv")), qPrintable(r.err));
    // No run wrote anything: the books still hold the 18 entries of addSuppliers.
    QCOMPARE(books.count(), 18);
}

// QTEST_GUILESS_MAIN builds a main that runs the cases under a QCoreApplication with no GUI. The
// .moc include supplies the meta-object code Q_OBJECT needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"

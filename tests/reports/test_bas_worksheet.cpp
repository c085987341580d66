// The BAS worksheet: its figures worked out by hand for books with
// over-rides, zero-GST entries, refunds, a lower-case type and unknown
// account codes; its agreement with the GST summary (both read back from
// their PDFs); the review list; the period dialog; the menu command and the
// command line.

#include "plSettingsRow.h"
#include "ReportFixture.h"
#include "TestSupport.h"

#include "plBasPeriod.h"
#include "plBasWorksheet.h"
#include "plDocumentStore.h"
#include "plDateEdit.h"
#include "plMain.h"
#include "plReportPreview.h"
#include "plReports.h"
#include "plSelectBasPeriod.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// Each private slot is a QtTest test, run in declaration order against one set of books built in
// initTestCase. A slot ending in _data supplies the rows for the slot of the same name without
// that suffix. Tests that change the shared books put them back before they assert, and cleanup
// clears the preview hook after every test.
class TestBasWorksheet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void figures_data();
    void figures();
    void agreesWithGstSummary_data();
    void agreesWithGstSummary();
    void reviewList_data();
    void reviewList();
    void pageFrame();
    void longReviewList();
    void html();
    void defaultQuarter_data();
    void defaultQuarter();
    void periodChoices_data();
    void periodChoices();
    void typedDatesAreTheirOwnPeriod();
    void refusesBadPeriod_data();
    void refusesBadPeriod();
    void command_data();
    void command();
    void menuCommand();
    void adminCommand_data();
    void adminCommand();
    void evidenceRule_data();
    void evidenceRule();
    void evidenceList();

private:
    // Exports one report of the given kind over the ISO dates from..to into a new file in the
    // books' directory and returns its path. The file is named from m_files, so the third call
    // writes bas3.pdf and no render overwrites an earlier one.
    QString render(const QString &kind, const QString &from, const QString &to,
                   const QString &format = QStringLiteral("pdf"));
    // The books every test reads, filled once by FillBasBooks. adminCommand closes their database,
    // and evidenceList attaches and then removes a document on them.
    std::unique_ptr<TestBooks> m_books;
    // Counter shared by render and adminCommand to number their output files; it only grows.
    int m_files = 0;
};

// Accounts 100, 200 and X1. The quarter Jul-Sep 2024 holds, by PID:
//  1 ALPHA     PAYMENTS  01/07  100  1100.00  100.00  one eleventh, first day
//  2 BRAVO     PAYMENTS  15/07  100   550.00   40.00  over-ridden (50.00)
//  3 CHARLIE   PAYMENTS  02/08  100   300.00    0.00  sale without GST
//  4 DELTA     PAYMENTS  20/08  100  -110.00  -10.00  refund of a sale
//  5 ECHO      PURCHASES 10/07  200   226.60   20.60
//  6 FOXTROT   PURCHASES 05/08  200    45.50    0.00  purchase without GST
//  7 GOLF      PURCHASES 12/09  200   -33.00   -3.00  refund of a purchase
//  8 HOTEL     purchases 01/09  200    77.00    7.00  lower-case type
//  9 INDIA     PURCHASES 20/09  999    12.10    1.10  no such account
// 10 JULIET    PURCHASES 30/09  x1     10.00   15.00  GST above the amount, code in the wrong case,
// last day 11 KILO      PURCHASES 30/06  200  1000.00   90.91  before the quarter 12 LIMA PAYMENTS
// 01/10  100  2000.00  181.82  after it 13 MIKE      PAYMENTS  25/09  100   123.75   11.25 14
// NOVEMBER  PURCHASES 20/07  200   100.00    9.10  over-ridden by a cent (9.09) and in May 2024 15
// OSCAR with neither a type nor an account code, 22.00 and 2.00.
static void FillBasBooks(TestBooks &books)
{
    // These are the header fields pageFrame looks for: a blank second address line and suburb, a
    // phone, an ABN and no logo.
    books.exec(QStringLiteral(
            "update settings set company = 'TEST CO', addr1 = '1 MAIN ST', addr2 = '', suburb = "
            "'', "
            "phone = '02 9999 0000', mobile = '', abn = '12 345 678 901', logo = 0 where pid = 1"));
    // Codes are stored in upper case, so JULIET's lower-case x1 matches no account and is listed
    // as "No account x1 (only X1)".
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("COSTS"));
    books.addAccount(QStringLiteral("X1"), QStringLiteral("MIXED CASE"));
    using Row = TestBooks::EntryRow;
    // PIDs follow this array's order, as the expected review rows show: BRAVO is 2, NOVEMBER 14
    // and OSCAR 15.
    const Row rows[] = {
        { "ALPHA", "PAYMENTS", "2024-07-01", "100", "1100.00", "100.00" },
        { "BRAVO", "PAYMENTS", "2024-07-15", "100", "550.00", "40.00" },
        { "CHARLIE", "PAYMENTS", "2024-08-02", "100", "300.00", "0.00" },
        { "DELTA", "PAYMENTS", "2024-08-20", "100", "-110.00", "-10.00" },
        { "ECHO", "PURCHASES", "2024-07-10", "200", "226.60", "20.60" },
        { "FOXTROT", "PURCHASES", "2024-08-05", "200", "45.50", "0.00" },
        { "GOLF", "PURCHASES", "2024-09-12", "200", "-33.00", "-3.00" },
        { "HOTEL", "purchases", "2024-09-01", "200", "77.00", "7.00" },
        { "INDIA", "PURCHASES", "2024-09-20", "999", "12.10", "1.10" },
        { "JULIET", "PURCHASES", "2024-09-30", "x1", "10.00", "15.00" },
        { "KILO", "PURCHASES", "2024-06-30", "200", "1000.00", "90.91" },
        { "LIMA", "PAYMENTS", "2024-10-01", "100", "2000.00", "181.82" },
        { "MIKE", "PAYMENTS", "2024-09-25", "100", "123.75", "11.25" },
        { "NOVEMBER", "PURCHASES", "2024-07-20", "200", "100.00", "9.10" },
        { "OSCAR", "", "2024-05-10", "", "22.00", "2.00" },
    };
    for (const Row &r : rows)
        books.addEntry(r);
}

// A money figure as the reports print it: a dollar sign, comma-grouped whole dollars and two
// decimals, with an optional minus and optional parentheses, e.g. $1,963.75 or ($10.00). It has no
// capturing group of its own, so the patterns that embed it keep their group numbers.
static const QString MoneyPattern = QStringLiteral("\\(?-?\\$[\\d,]+\\.\\d\\d\\)?");

// "exact|form|check" of a label's line ("G1", "1A", "1B").
static QString labelLine(const QString &text, const QString &code)
{
    // Group 1 is the exact amount, group 2 the optional whole-dollar form figure and group 3 the
    // optional flag. The caption between code and amount must start with a non-space and is
    // matched lazily. For the quarter's G1 line the result is $1,963.75|1963| with an empty third
    // part.
    const QRegularExpression re(
            QStringLiteral(
                    "^\\s*%1\\s+\\S.*?\\s(%2)(?:\\s+(\\d+))?(?:\\s+(NEGATIVE: REVIEW))?\\s*$")
                    .arg(QRegularExpression::escape(code), MoneyPattern));
    QStringList found;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const auto m = re.match(l);
        if (m.hasMatch())
            found << m.captured(1) + QLatin1Char('|') + m.captured(2) + QLatin1Char('|')
                            + m.captured(3);
    }
    // Exactly one matching line is required. Zero or several give a text like "0 lines for 1A",
    // which fails the caller's QCOMPARE with a readable value.
    return found.size() == 1 ? found.first()
                             : QStringLiteral("%1 lines for %2").arg(found.size()).arg(code);
}

// "caption=exact" of a line for information, found by the start of its caption.
static QString infoLine(const QString &text, const QString &caption)
{
    // Group 1 runs from the given caption start to the last gap before the amount. So passing
    // "Total purchases" yields the full caption, e.g. Total purchases, GST included=$361.20.
    const QRegularExpression re(QStringLiteral("^\\s*(%1.*?)\\s+(%2)\\s*$")
                                        .arg(QRegularExpression::escape(caption), MoneyPattern));
    QStringList found;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const auto m = re.match(l);
        if (m.hasMatch())
            found << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    return found.size() == 1 ? found.first()
                             : QStringLiteral("%1 lines for %2").arg(found.size()).arg(caption);
}

// The lines of the review list as "PID date payee amount gst reason".
static QStringList reviewLines(const QString &text)
{
    // A row is a PID, a dd/mm/yyyy date, a payee of one word, the amount, the GST and a reason
    // reaching to the last non-space. Every payee in these books is one word.
    const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s+(\\d\\d/\\d\\d/"
                                               "\\d{4})\\s+(\\S+)\\s+(%1)\\s+(%1)\\s+(.*\\S)\\s*$")
                                        .arg(MoneyPattern));
    QStringList out;
    // Lines before the "Entries to review" heading are ignored, so figures and the evidence table
    // above it are never read as rows. Once set, the flag stays on for the rest of the text, later
    // pages included.
    bool body = false;
    qsizetype reasonColumn = -1; // where the last row's reason starts
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        if (l.contains(QLatin1String("Entries to review")))
            body = true;
        if (!body)
            continue;
        const auto m = re.match(l);
        if (m.hasMatch()) {
            QStringList parts;
            for (int i = 1; i <= 6; ++i)
                parts << m.captured(i);
            out << parts.join(QLatin1Char(' '));
            // Remembers where this row's reason begins, so that wrapped lines of it can be
            // recognised below.
            reasonColumn = m.capturedStart(6);
            continue;
        }
        // A long reason goes on in its column on the lines below.
        if (l.trimmed().isEmpty())
            continue;
        // Counts the leading spaces of a line that is neither a row nor blank.
        qsizetype indent = 0;
        while (indent < l.size() && l.at(indent).isSpace())
            ++indent;
        // A line indented to within four columns of the reason's start continues the last row's
        // reason. reasonColumn is positive only after a row matched, so out.last() exists here.
        // Any other line, such as a page header, resets the column, so nothing after it is
        // appended until the next row.
        if (reasonColumn > 0 && indent >= reasonColumn - 4)
            out.last() += QLatin1Char(' ') + l.trimmed();
        else
            reasonColumn = -1;
    }
    return out;
}

// The four grand totals of the GST summary: purchases made, payments
// received, GST on purchases, GST on payments.
static QStringList gstSummaryTotals(const QString &text)
{
    // The grand total is taken as the last line holding "Total". No such line gives an empty list,
    // which the size check in agreesWithGstSummary rejects.
    const QStringList totals = LinesWith(text, QStringLiteral("Total"));
    if (totals.isEmpty())
        return {};
    // Compiled once for all calls. Each money figure on the total line is collected left to right,
    // which is the order listed above.
    static const QRegularExpression money(MoneyPattern);
    QStringList found;
    for (auto it = money.globalMatch(totals.last()); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

// Runs once before all tests: it builds and fills the shared books, then loads settings through a
// TData that lives only for this statement.
void TestBasWorksheet::initTestCase()
{
    m_books = std::make_unique<TestBooks>();
    FillBasBooks(*m_books);
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
}

void TestBasWorksheet::cleanup()
{
    // Runs after every test. The hook set by watchPreview refers to a PreviewSeen on that test's
    // stack, so it must not survive into the next test.
    ReportPreview::setShowHook({});
}

// A date that fails ISO parsing becomes an invalid QDate and is passed on to exportReport as is.
QString TestBasWorksheet::render(const QString &kind, const QString &from, const QString &to,
                                 const QString &format)
{
    ReportRequest r;
    r.kind = kind;
    r.start = QDate::fromString(from, Qt::ISODate);
    r.end = QDate::fromString(to, Qt::ISODate);
    const QString file = m_books->dir() + QStringLiteral("bas%1.%2").arg(++m_files).arg(format);
    exportReport(r, format, file);
    return file;
}

// --- the figures ----------------------------------------------------------------------

void TestBasWorksheet::figures_data()
{
    // Each row is a period and what the worksheet must show for it; labels are given in the order
    // G1, 1A, 1B.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("labels"); // G1, 1A, 1B as "exact|form|check"
    QTest::addColumn<QStringList>("info"); // "caption=exact"
    // G1  1100.00 + 550.00 + 300.00 - 110.00 + 123.75 = 1963.75 (form: cents dropped, not rounded)
    // 1A   100.00 +  40.00 +   0.00 -  10.00 +  11.25 =  141.25
    // 1B    20.60 +   0.00 -   3.00 +   1.10 +  15.00 + 9.10 = 42.80 (HOTEL's lower-case type not
    // counted) purchases 226.60 + 45.50 - 33.00 + 12.10 + 10.00 + 100.00 = 361.20 net 141.25
    // - 42.80 = 98.45 payable
    QTest::newRow("quarter") << "2024-07-01"
                             << "2024-09-30"
                             << QStringList{ "$1,963.75|1963|", "$141.25|141|", "$42.80|42|" }
                             << QStringList{ "Total purchases, GST included=$361.20",
                                             "Sales without GST in the price=$300.00",
                                             "Purchases without GST in the price=$45.50",
                                             "Net GST payable (1A less 1B)=$98.45" };
    // August: 1A is 0.00 - 10.00, negative: shown, not written, flagged.
    // Net -10.00 - 0.00: 10.00 refundable.
    QTest::newRow("negative label")
            << "2024-08-01"
            << "2024-08-31"
            << QStringList{ "$190.00|190|", "($10.00)||NEGATIVE: REVIEW", "$0.00|0|" }
            << QStringList{ "Total purchases, GST included=$45.50",
                            "Sales without GST in the price=$300.00",
                            "Purchases without GST in the price=$45.50",
                            "Net GST refundable (1B less 1A)=$10.00" };
    // September: 1B -3.00 + 1.10 + 15.00 = 13.10; net 11.25 - 13.10 = 1.85
    // refundable; purchases -33.00 + 12.10 + 10.00 = -10.90 (for information only).
    QTest::newRow("refundable") << "2024-09-01"
                                << "2024-09-30"
                                << QStringList{ "$123.75|123|", "$11.25|11|", "$13.10|13|" }
                                << QStringList{ "Total purchases, GST included=($10.90)",
                                                "Sales without GST in the price=$0.00",
                                                "Purchases without GST in the price=$0.00",
                                                "Net GST refundable (1B less 1A)=$1.85" };
    // A start and end on the same day include that day. Only ALPHA (1100.00, GST 100.00) counts,
    // so G1 is 1100, 1A is 100, 1B is 0 and 100.00 is payable.
    QTest::newRow("one day, the quarter's first")
            << "2024-07-01"
            << "2024-07-01" << QStringList{ "$1,100.00|1100|", "$100.00|100|", "$0.00|0|" }
            << QStringList{ "Net GST payable (1A less 1B)=$100.00" };
    // A period before any entry: every label is $0.00 with form figure 0, and the net line uses
    // its wording for zero.
    QTest::newRow("no entries") << "2023-01-01"
                                << "2023-03-31" << QStringList{ "$0.00|0|", "$0.00|0|", "$0.00|0|" }
                                << QStringList{ "Total purchases, GST included=$0.00",
                                                "Net GST: nothing payable or refundable=$0.00" };
}

// Renders the period as a PDF, reads it back as text and checks each label line. Each information
// line is found by the caption before its '='. The closing loop also accepts an empty form figure,
// as for August's negative 1A.
void TestBasWorksheet::figures()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, info);
    const QString t = PdfText(render(QStringLiteral("bas"), from, to));
    QCOMPARE(labelLine(t, QStringLiteral("G1")), labels.at(0));
    QCOMPARE(labelLine(t, QStringLiteral("1A")), labels.at(1));
    QCOMPARE(labelLine(t, QStringLiteral("1B")), labels.at(2));
    for (const QString &i : info)
        QCOMPARE(infoLine(t, i.section(QLatin1Char('='), 0, 0)), i);
    // The form never gets a symbol or a minus sign.
    for (const QString &l : labels)
        QVERIFY(!l.section(QLatin1Char('|'), 1, 1)
                         .contains(QRegularExpression(QStringLiteral("[^0-9]"))));
}

// --- agreement with the GST summary ----------------------------------------------------

void TestBasWorksheet::agreesWithGstSummary_data()
{
    // Each row gives the exact G1, 1A and 1B that both the worksheet and the GST summary must
    // print for the period.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("g1");
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("b1");
    QTest::newRow("quarter") << "2024-07-01"
                             << "2024-09-30"
                             << "$1,963.75"
                             << "$141.25"
                             << "$42.80";
    QTest::newRow("august") << "2024-08-01"
                            << "2024-08-31"
                            << "$190.00"
                            << "($10.00)"
                            << "$0.00";
    QTest::newRow("september") << "2024-09-01"
                               << "2024-09-30"
                               << "$123.75"
                               << "$11.25"
                               << "$13.10";
    // The whole of 2024 adds the entries outside the quarter. G1 gains LIMA's 2000.00 (3,963.75),
    // and 1A gains 181.82 (323.07). 1B gains KILO's 90.91 on top of 42.80 (133.71), while HOTEL
    // stays out.
    QTest::newRow("a year") << "2024-01-01"
                            << "2024-12-31"
                            << "$3,963.75"
                            << "$323.07"
                            << "$133.71";
}

void TestBasWorksheet::agreesWithGstSummary()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, g1);
    QFETCH(QString, a1);
    QFETCH(QString, b1);
    // Both reports come from the same books and period and are read back from their PDFs, so the
    // comparison covers the printed figures, sign format included.
    const QString bas = PdfText(render(QStringLiteral("bas"), from, to));
    const QString gst = PdfText(render(QStringLiteral("gst"), from, to));
    const QStringList totals = gstSummaryTotals(gst);
    // There must be four amounts on the last Total line, or the index mapping below would compare
    // the wrong columns.
    QCOMPARE(totals.size(), 4);
    // "Payments Received", "GST on Payments" and "GST on Purchases".
    QCOMPARE(totals.at(1), g1);
    QCOMPARE(totals.at(3), a1);
    QCOMPARE(totals.at(2), b1);
    // The first part of the label string is the exact amount, compared with the summary's figure
    // in the same printed format.
    QCOMPARE(labelLine(bas, QStringLiteral("G1")).section(QLatin1Char('|'), 0, 0), g1);
    QCOMPARE(labelLine(bas, QStringLiteral("1A")).section(QLatin1Char('|'), 0, 0), a1);
    QCOMPARE(labelLine(bas, QStringLiteral("1B")).section(QLatin1Char('|'), 0, 0), b1);
    // And total purchases with "Purchases Made".
    QCOMPARE(infoLine(bas, QStringLiteral("Total purchases")).section(QLatin1Char('='), 1),
             totals.at(0));
}

// --- the review list ---------------------------------------------------------------------

void TestBasWorksheet::reviewList_data()
{
    // Each row is a period and its review rows as reviewLines returns them, one row per reason. In
    // the quarter BRAVO is listed because 550.00 / 11 is 50.00, not 40.00. NOVEMBER is listed
    // because 100.00 / 11 rounds to 9.09, not 9.10. MIKE's 11.25 is exactly 123.75 / 11, so he is
    // not.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("rows");
    // Date order; JULIET has three reasons. DELTA and GOLF (refunds of one
    // eleventh), CHARLIE and FOXTROT (zero GST) and MIKE are in order.
    QTest::newRow("quarter")
            << "2024-07-01"
            << "2024-09-30"
            << QStringList{
                   "2 15/07/2024 BRAVO $550.00 $40.00 GST over-ridden: 1/11 is 50.00",
                   "14 20/07/2024 NOVEMBER $100.00 $9.10 GST over-ridden: 1/11 is 9.09",
                   "8 01/09/2024 HOTEL $77.00 $7.00 Journal type \"purchases\" is neither "
                   "PURCHASES "
                   "nor PAYMENTS, so it is counted in no BAS label",
                   "9 20/09/2024 INDIA $12.10 $1.10 No account 999",
                   "10 30/09/2024 JULIET $10.00 $15.00 No account x1 (only X1)",
                   "10 30/09/2024 JULIET $10.00 $15.00 GST over-ridden: 1/11 is 0.91",
                   "10 30/09/2024 JULIET $10.00 $15.00 GST above the amount",
               };
    // OSCAR has neither a type nor an account code and gets one row for each.
    QTest::newRow("no type, no account code")
            << "2024-05-01"
            << "2024-05-31"
            << QStringList{ "15 10/05/2024 OSCAR $22.00 $2.00 No journal type, so it is counted in "
                            "no BAS label",
                            "15 10/05/2024 OSCAR $22.00 $2.00 No account code" };
    // August holds a refund and zero-GST entries, but nothing the review list reports. So the list
    // is empty even though its 1A is flagged negative.
    QTest::newRow("nothing to review") << "2024-08-01"
                                       << "2024-08-31" << QStringList{};
    // A period with no entries at all also gives an empty list.
    QTest::newRow("no entries") << "2023-01-01"
                                << "2023-03-31" << QStringList{};
}

// Checks the rows, that the "None" sentence appears exactly when there are no rows, that the
// column headings appear only above rows, and that the three sections come in order.
void TestBasWorksheet::reviewList()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, rows);
    const QString t = PdfText(render(QStringLiteral("bas"), from, to));
    QCOMPARE(reviewLines(t), rows);
    const bool none = t.contains(QLatin1String("None: every entry of the period"));
    QCOMPARE(none, rows.isEmpty());
    // Column headings only over a list that has rows.
    QCOMPARE(!LinesWith(t, QStringLiteral("Reason")).isEmpty(), !rows.isEmpty());
    QString why;
    QVERIFY2(InOrder(t,
                     { QStringLiteral("Figures for the form"), QStringLiteral("For information"),
                       QStringLiteral("Entries to review") },
                     &why),
             qPrintable(why));
}

// --- the page ----------------------------------------------------------------------------

void TestBasWorksheet::pageFrame()
{
    // The quarter's worksheet fits on one page. Its header must carry the title, range, period
    // description, company details and page number.
    const QStringList pages = PdfPages(render(QStringLiteral("bas"), QStringLiteral("2024-07-01"),
                                              QStringLiteral("2024-09-30")));
    QCOMPARE(pages.size(), 1);
    const QString &t = pages.first();
    for (const char *s : { "BAS WORKSHEET", "Date Range: 01/07/2024 TO 30/09/2024",
                           "Jul-Sep 2024 quarter - cash basis", "TEST CO", "1 MAIN ST",
                           "Phone: 02 9999 0000", "ABN: 12 345 678 901", "Page -1-" })
        QVERIFY2(t.contains(QLatin1String(s)), s);
    // A month and any other run of days.
    QVERIFY(PdfText(render(QStringLiteral("bas"), QStringLiteral("2024-02-01"),
                           QStringLiteral("2024-02-29")))
                    .contains(QLatin1String("February 2024 - cash basis")));
    // A run of days that is neither a whole month nor a whole quarter gets the generic cash-basis
    // caption, with no quarter wording anywhere.
    const QString other = PdfText(render(QStringLiteral("bas"), QStringLiteral("2024-07-02"),
                                         QStringLiteral("2024-09-30")));
    QVERIFY(other.contains(QLatin1String("Date Range: 02/07/2024 TO 30/09/2024")));
    QVERIFY(other.contains(QLatin1String("Cash basis")));
    QVERIFY(!other.contains(QLatin1String("quarter")));
}

// Builds its own books, separate from the shared ones, so the seventy entries never reach the
// other tests.
void TestBasWorksheet::longReviewList()
{
    // Seventy entries of a type no label counts: the list runs over three
    // pages, its heading on each.
    const QString ini = [this] {
        // The shared books' ini is read before the second TestBooks exists and written back after
        // it is gone. Later tests therefore read this saved text, whatever the second books did to
        // the file.
        QFile f(m_books->dir() + QStringLiteral("purselog.ini"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    QStringList pages, payees;
    {
        // This scope destroys the second books before the ini is restored.
        TestBooks books;
        books.exec(QStringLiteral("update settings set abn = '98 765 432 109' where pid = 1"));
        books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
        // Three entries a day from 1 May: entry i falls on 1 May plus i/3 days, so P69 is on 24
        // May. The lower-case type keeps every entry out of the labels. GST of 1.00 on 11.00 is
        // exactly one eleventh, so each entry gets only the type reason.
        for (int i = 0; i < 70; ++i) {
            TestBooks::Entry e;
            e.type = QStringLiteral("payments");
            e.date = QDate(2024, 5, 1).addDays(i / 3);
            // Payees are zero-padded to two digits, P00 to P69, so no payee's name occurs inside
            // another's and InOrder can require each exactly once.
            e.payee = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            e.amount = QStringLiteral("11.00");
            e.gst = QStringLiteral("1.00");
            books.addEntry(e);
            payees << e.payee;
        }
        ReportRequest r;
        r.kind = QStringLiteral("bas");
        r.start = QDate(2024, 4, 1);
        r.end = QDate(2024, 6, 30);
        const QString file = books.dir() + QStringLiteral("long.pdf");
        exportReport(r, QStringLiteral("pdf"), file);
        pages = PdfPages(file);
    }
    m_books->writeIni(ini);
    // Seventy rows need three pages. Each page repeats the header, ABN and review heading with one
    // line of column headings. The figures sit only on the first page and the cash-basis note only
    // on the last.
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString &p = pages.at(i);
        QVERIFY2(p.contains(QStringLiteral("Page -%1-").arg(i + 1)), qPrintable(p));
        QVERIFY(p.contains(QLatin1String("BAS WORKSHEET")));
        QVERIFY(p.contains(QLatin1String("ABN: 98 765 432 109")));
        QVERIFY(p.contains(QLatin1String("Entries to review")));
        QCOMPARE(LinesWith(p, QStringLiteral("Reason")).size(), 1);
        QCOMPARE(p.contains(QLatin1String("Figures for the form")), i == 0);
        QCOMPARE(p.contains(QLatin1String("Cash basis: an entry counts")), i == pages.size() - 1);
    }
    // The pages are joined back into one text so the parsers see the whole list. G1 is 0 because
    // no entry has an upper-case type.
    const QString all = pages.join(QLatin1Char('\n'));
    QCOMPARE(labelLine(all, QStringLiteral("G1")), QStringLiteral("$0.00|0|"));
    // All seventy rows are found across the page breaks, the first being PID 1 on 1 May.
    QCOMPARE(reviewLines(all).size(), 70);
    QCOMPARE(reviewLines(all).first(),
             QStringLiteral("1 01/05/2024 P00 $11.00 $1.00 Journal type \"payments\" is neither "
                            "PURCHASES nor PAYMENTS, so it is counted in no BAS label"));
    QString why;
    QVERIFY2(InOrder(all, payees, &why), qPrintable(why));
}

// The HTML export carries the same content: its doctype and title, the figure in both forms, a
// review reason and the page number.
void TestBasWorksheet::html()
{
    QFile f(render(QStringLiteral("bas"), QStringLiteral("2024-07-01"),
                   QStringLiteral("2024-09-30"), QStringLiteral("html")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>")));
    QVERIFY(html.contains(QLatin1String("<title>BAS Worksheet</title>")));
    for (const char *s :
         { "BAS WORKSHEET", "$1,963.75", "1963", "GST above the amount", "Page -1-" })
        QVERIFY2(html.contains(QLatin1String(s)), s);
}

// --- the period dialog -------------------------------------------------------------------

void TestBasWorksheet::defaultQuarter_data()
{
    // Each row is the date the dialog opens on and what it must propose. That is the financial
    // year (July to June, written as 2024-25), the quarter, the dates, and the newest year, which
    // heads the year list.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("newestYear");
    // In mid-August Jul-Sep has not ended, so the last ended quarter is Apr-Jun of the previous
    // financial year. The list still starts at the year that holds today.
    QTest::newRow("15 Aug") << QDate(2024, 8, 15) << "2023-24"
                            << "Apr-Jun (quarter 4)" << QDate(2024, 4, 1) << QDate(2024, 6, 30)
                            << "2024-25";
    // On 30 September the Jul-Sep quarter is not yet over, so Apr-Jun is still proposed.
    QTest::newRow("30 Sep, quarter not over")
            << QDate(2024, 9, 30) << "2023-24"
            << "Apr-Jun (quarter 4)" << QDate(2024, 4, 1) << QDate(2024, 6, 30) << "2024-25";
    // The day after Jul-Sep ends, it becomes the proposal.
    QTest::newRow("1 Oct") << QDate(2024, 10, 1) << "2024-25"
                           << "Jul-Sep (quarter 1)" << QDate(2024, 7, 1) << QDate(2024, 9, 30)
                           << "2024-25";
    QTest::newRow("31 Dec") << QDate(2024, 12, 31) << "2024-25"
                            << "Jul-Sep (quarter 1)" << QDate(2024, 7, 1) << QDate(2024, 9, 30)
                            << "2024-25";
    // In January the proposed quarter is Oct-Dec of the previous calendar year.
    QTest::newRow("1 Jan") << QDate(2025, 1, 1) << "2024-25"
                           << "Oct-Dec (quarter 2)" << QDate(2024, 10, 1) << QDate(2024, 12, 31)
                           << "2024-25";
    QTest::newRow("1 Apr") << QDate(2025, 4, 1) << "2024-25"
                           << "Jan-Mar (quarter 3)" << QDate(2025, 1, 1) << QDate(2025, 3, 31)
                           << "2024-25";
    QTest::newRow("30 Jun") << QDate(2025, 6, 30) << "2024-25"
                            << "Jan-Mar (quarter 3)" << QDate(2025, 1, 1) << QDate(2025, 3, 31)
                            << "2024-25";
    // On 1 July the new financial year 2025-26 heads the list, while the proposal is Apr-Jun 2025
    // in 2024-25.
    QTest::newRow("1 Jul") << QDate(2025, 7, 1) << "2024-25"
                           << "Apr-Jun (quarter 4)" << QDate(2025, 4, 1) << QDate(2025, 6, 30)
                           << "2025-26";
    // The year label's second part wraps to 00, and a leap day in a century year is a valid today.
    QTest::newRow("29 Feb, century year")
            << QDate(2000, 2, 29) << "1999-00"
            << "Oct-Dec (quarter 2)" << QDate(1999, 10, 1) << QDate(1999, 12, 31) << "1999-00";
}

// The date is passed in rather than read from the clock, so the result is the same on any day. The
// combos and date edits, found by object name, must agree with startDate and endDate.
void TestBasWorksheet::defaultQuarter()
{
    QFETCH(QDate, today);
    QFETCH(QString, year);
    QFETCH(QString, period);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, newestYear);
    BasPeriodDialog dlg(today);
    auto *years = child<QComboBox>(&dlg, "financialYearCombo");
    auto *periods = child<QComboBox>(&dlg, "periodCombo");
    QVERIFY(years && periods);
    QCOMPARE(years->currentText(), year);
    QCOMPARE(years->itemText(0), newestYear);
    QCOMPARE(periods->currentText(), period);
    QCOMPARE(child<DateEdit>(&dlg, "startDateEdit")->date(), start);
    QCOMPARE(child<DateEdit>(&dlg, "endDateEdit")->date(), end);
    QCOMPARE(dlg.startDate(), start);
    QCOMPARE(dlg.endDate(), end);
}

void TestBasWorksheet::periodChoices_data()
{
    // Each row chooses a year and a period and gives the dates that must follow. Within a
    // financial year, Jan-Mar and the months January to June fall in the later calendar year. So
    // February of 2023-24 is February 2024 (29 days), and of 2024-25 is February 2025 (28 days).
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::newRow("Jul-Sep") << "2024-25"
                             << "Jul-Sep (quarter 1)" << QDate(2024, 7, 1) << QDate(2024, 9, 30);
    QTest::newRow("Oct-Dec") << "2024-25"
                             << "Oct-Dec (quarter 2)" << QDate(2024, 10, 1) << QDate(2024, 12, 31);
    QTest::newRow("Jan-Mar next calendar year")
            << "2024-25"
            << "Jan-Mar (quarter 3)" << QDate(2025, 1, 1) << QDate(2025, 3, 31);
    QTest::newRow("Apr-Jun") << "2023-24"
                             << "Apr-Jun (quarter 4)" << QDate(2024, 4, 1) << QDate(2024, 6, 30);
    QTest::newRow("July") << "2024-25"
                          << "July" << QDate(2024, 7, 1) << QDate(2024, 7, 31);
    QTest::newRow("December") << "2024-25"
                              << "December" << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    QTest::newRow("February, leap year") << "2023-24"
                                         << "February" << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("February") << "2024-25"
                              << "February" << QDate(2025, 2, 1) << QDate(2025, 2, 28);
    QTest::newRow("June") << "2024-25"
                          << "June" << QDate(2025, 6, 1) << QDate(2025, 6, 30);
}

void TestBasWorksheet::periodChoices()
{
    QFETCH(QString, year);
    QFETCH(QString, period);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    BasPeriodDialog dlg(QDate(2025, 5, 20));
    auto *years = child<QComboBox>(&dlg, "financialYearCombo");
    auto *periods = child<QComboBox>(&dlg, "periodCombo");
    QCOMPARE(periods->count(), 17); // four quarters, twelve months, other dates
    // Choose the period first, then the year: either order lands on the same days.
    const int p = periods->findText(period);
    const int y = years->findText(year);
    QVERIFY(p >= 0 && y >= 0);
    periods->setCurrentIndex(p);
    years->setCurrentIndex(y);
    QCOMPARE(dlg.startDate(), start);
    QCOMPARE(dlg.endDate(), end);
    // Moves to another year and back, so the dates must be derived again from the current choice;
    // this needs at least two years in the list.
    years->setCurrentIndex(y == 0 ? 1 : 0);
    years->setCurrentIndex(y);
    // "Other dates" disables the year but keeps the dates last derived.
    periods->setCurrentIndex(periods->findText(QStringLiteral("Other dates")));
    QVERIFY(!years->isEnabled());
    QCOMPARE(dlg.startDate(), start); // the dates stay for editing
    QCOMPARE(dlg.endDate(), end);
}

void TestBasWorksheet::typedDatesAreTheirOwnPeriod()
{
    BasPeriodDialog dlg(QDate(2024, 10, 1));
    auto *years = child<QComboBox>(&dlg, "financialYearCombo");
    auto *periods = child<QComboBox>(&dlg, "periodCombo");
    auto *start = child<DateEdit>(&dlg, "startDateEdit");
    auto *end = child<DateEdit>(&dlg, "endDateEdit");
    // Typing into the start date, even text that is not a date, switches the period to Other dates
    // and disables the year.
    QTest::keyClicks(start->lineEdit(), QStringLiteral("x")); // any typing
    QCOMPARE(periods->currentText(), QStringLiteral("Other dates"));
    QVERIFY(!years->isEnabled());
    start->lineEdit()->clear();
    // The start is typed and the end set directly. The dialog is shown before Select is clicked,
    // and accepting it yields the parsed day/month/year dates.
    QTest::keyClicks(start->lineEdit(), QStringLiteral("5/7/2024"));
    end->setText(QStringLiteral("20/8/2024"));
    bool accepted = false;
    connect(&dlg, &QDialog::accepted, this, [&accepted] { accepted = true; });
    dlg.show();
    child<QPushButton>(&dlg, "selectButton")->click();
    QVERIFY(accepted);
    QCOMPARE(dlg.startDate(), QDate(2024, 7, 5));
    QCOMPARE(dlg.endDate(), QDate(2024, 8, 20));
    // Choosing a period again fills the dates again.
    periods->setCurrentIndex(periods->findText(QStringLiteral("October")));
    // Choosing a month re-enables the year. The year is still 2024-25, the one proposed on 1
    // October 2024, so October means October 2024.
    QVERIFY(years->isEnabled());
    QCOMPARE(dlg.startDate(), QDate(2024, 10, 1));
    QCOMPARE(dlg.endDate(), QDate(2024, 10, 31));
}

void TestBasWorksheet::refusesBadPeriod_data()
{
    // Each row gives the typed start and end and the one message the dialog must show. An
    // impossible date such as 31/2/2024 is treated like an empty start.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("start after end") << "1/10/2024"
                                     << "30/9/2024"
                                     << "The start of the period is after its end.";
    QTest::newRow("no start") << ""
                              << "30/9/2024"
                              << "Enter the start of the period.";
    QTest::newRow("no end") << "1/7/2024"
                            << ""
                            << "Enter the end of the period.";
    QTest::newRow("a date that cannot be") << "31/2/2024"
                                           << "30/9/2024"
                                           << "Enter the start of the period.";
}

void TestBasWorksheet::refusesBadPeriod()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    // MsgResponder records the message boxes raised, with their captions and texts, for the checks
    // below.
    MsgResponder msg;
    BasPeriodDialog dlg(QDate(2024, 10, 1));
    bool accepted = false;
    connect(&dlg, &QDialog::accepted, this, [&accepted] { accepted = true; });
    dlg.show();
    child<DateEdit>(&dlg, "startDateEdit")->setText(start);
    child<DateEdit>(&dlg, "endDateEdit")->setText(end);
    child<QPushButton>(&dlg, "selectButton")->click();
    QVERIFY(!accepted);
    // A refused period leaves the dialog open and unaccepted, with exactly one message.
    QVERIFY(dlg.isVisible());
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("INVALID"));
    QCOMPARE(msg.lastMessage(), message);
    // Corrected, the same dialog answers.
    child<DateEdit>(&dlg, "startDateEdit")->setText(QStringLiteral("1/7/2024"));
    child<DateEdit>(&dlg, "endDateEdit")->setText(QStringLiteral("30/9/2024"));
    child<QPushButton>(&dlg, "selectButton")->click();
    QVERIFY(accepted);
    // The corrected dates are accepted without a second message.
    QCOMPARE(msg.calls.size(), 1);
}

// --- the commands --------------------------------------------------------------------------

struct PreviewSeen
{
    // How many previews were shown, and the last one's title, maximised state and first-page text.
    int shown = 0;
    QString title;
    bool maximized = false;
    QString firstPage;
};

static void watchPreview(PreviewSeen &seen)
{
    // Every preview shown from now on updates seen, which the hook holds by reference. The first
    // page's texts are joined with '|' so a test can search them as one string.
    ReportPreview::setShowHook([&seen](ReportPreview &p) {
        ++seen.shown;
        seen.title = p.windowTitle();
        seen.maximized = p.windowState() & Qt::WindowMaximized;
        seen.firstPage = p.document().pages.front().texts().join(QLatin1Char('|'));
    });
}

// Answers the period dialog: "select" as proposed, "august" after choosing
// August 2024, "cancel" or "close".
static void answerPeriodDialog(const QString &answer, QString *proposed)
{
    // WhenModal is given a callback that receives a widget. Anything but the period dialog is
    // closed with a warning and left unanswered.
    WhenModal([answer, proposed](QWidget *w) {
        auto *dlg = qobject_cast<BasPeriodDialog *>(w);
        if (!dlg) {
            qWarning("not the period dialog: %s", qPrintable(w->objectName()));
            w->close();
            return;
        }
        *proposed = dlg->startDate().toString(Qt::ISODate) + QLatin1Char(' ')
                + dlg->endDate().toString(Qt::ISODate);
        // The proposed dates are recorded before anything changes, so the caller sees the dialog's
        // own proposal. For "august" the year is chosen first and then the month, giving 1 to 31
        // August 2024.
        if (answer == QLatin1String("august")) {
            auto *years = child<QComboBox>(w, "financialYearCombo");
            auto *periods = child<QComboBox>(w, "periodCombo");
            years->setCurrentIndex(years->findText(QStringLiteral("2024-25")));
            periods->setCurrentIndex(periods->findText(QStringLiteral("August")));
        }
        // "august" and "select" both end by clicking Select, as does any other answer that is not
        // "cancel" or "close".
        if (answer == QLatin1String("cancel"))
            child<QPushButton>(w, "cancelButton")->click();
        else if (answer == QLatin1String("close"))
            w->close();
        else
            child<QPushButton>(w, "selectButton")->click();
    });
}

// Each row is how the period dialog is answered and a text the first preview page must hold; an
// empty text means no preview may appear. On 5 November 2024 the dialog proposes Jul-Sep 2024,
// whose G1 is $1,963.75. August's negative 1A prints as ($10.00).
void TestBasWorksheet::command_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expect"); // on the first page; empty: no preview
    QTest::newRow("proposed quarter") << "select"
                                      << "$1,963.75";
    QTest::newRow("a month") << "august"
                             << "($10.00)";
    QTest::newRow("cancel") << "cancel"
                            << "";
    QTest::newRow("close box") << "close"
                               << "";
}

void TestBasWorksheet::command()
{
    QFETCH(QString, answer);
    QFETCH(QString, expect);
    PreviewSeen seen;
    watchPreview(seen);
    QString proposed;
    answerPeriodDialog(answer, &proposed);
    // Today is passed in, so the proposal can be checked for every answer, cancel and close
    // included.
    runBasWorksheetReport(QDate(2024, 11, 5));
    QCOMPARE(proposed, QStringLiteral("2024-07-01 2024-09-30"));
    if (expect.isEmpty()) {
        QCOMPARE(seen.shown, 0);
        return;
    }
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, QStringLiteral("BAS Worksheet"));
    QVERIFY(seen.maximized);
    QVERIFY2(seen.firstPage.contains(expect), qPrintable(seen.firstPage));
    // The period caption on the page confirms which period was reported.
    QVERIFY(seen.firstPage.contains(answer == QLatin1String("august")
                                            ? QLatin1String("August 2024 - cash basis")
                                            : QLatin1String("Jul-Sep 2024 quarter")));
}

// Runs the command from the main window's Reports menu. The window is destroyed at the end of the
// inner scope, before the checks. The action runs on the real date, so only that a proposal was
// made is checked, not its value.
void TestBasWorksheet::menuCommand()
{
    MsgResponder msg;
    PreviewSeen seen;
    watchPreview(seen);
    {
        Tmain w;
        auto *action = w.findChild<QAction *>(QStringLiteral("actionBasWorksheet"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("&BAS Worksheet..."));
        QVERIFY(action->isEnabled());
        auto *reports = w.findChild<QMenu *>(QStringLiteral("miReports"));
        QVERIFY(reports && reports->actions().contains(action));
        QString proposed;
        answerPeriodDialog(QStringLiteral("august"), &proposed);
        // The modal callback answers August 2024, whose negative 1A must be flagged on the
        // preview.
        action->trigger();
        QVERIFY(!proposed.isEmpty());
    }
    // No error message may have been raised while the window existed.
    QCOMPARE(msg.errorCount(), 0);
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, QStringLiteral("BAS Worksheet"));
    QVERIFY2(seen.firstPage.contains(QLatin1String("Date Range: 01/08/2024 TO 31/08/2024")),
             qPrintable(seen.firstPage));
    QVERIFY(seen.firstPage.contains(QLatin1String("NEGATIVE: REVIEW")));
}

// --- the command line ----------------------------------------------------------------------

void TestBasWorksheet::adminCommand_data()
{
    // Each row is the arguments after "report bas", the expected exit code, and texts to find. On
    // success they are looked for in the written file, on failure in the error output.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expect"); // in the file written, or in the error output
    QTest::newRow("pdf") << QStringList{ "--format",   "pdf",  "--from",
                                         "2024-07-01", "--to", "2024-09-30" }
                         << 0
                         << QStringList{ "BAS WORKSHEET", "$1,963.75", "No account x1 (only X1)" };
    QTest::newRow("html") << QStringList{ "--format",   "html", "--from",
                                          "2024-08-01", "--to", "2024-08-31" }
                          << 0 << QStringList{ "August 2024 - cash basis", "NEGATIVE: REVIEW" };
    QTest::newRow("the evidence behind 1B")
            << QStringList{ "--format", "html", "--from", "2024-07-01", "--to", "2024-09-30" } << 0
            << QStringList{ "Tax invoices missing: 2 purchase(s) in 1B over $82.50 without a "
                            "document",
                            "No document attached" };
    // Without dates: the last quarter that has ended, whichever it is.
    QTest::newRow("default period") << QStringList{ "--format", "pdf" } << 0
                                    << QStringList{ "BAS WORKSHEET", "quarter - cash basis" };
    // A period that starts after it ends exits with code 2 and writes no file.
    QTest::newRow("start after end")
            << QStringList{ "--format", "pdf", "--from", "2024-10-01", "--to", "2024-09-30" } << 2
            << QStringList{ "the period starts after it ends" };
    // 30 February is no date, so the --from value is refused with code 2.
    QTest::newRow("bad date") << QStringList{ "--format",   "pdf",  "--from",
                                              "2024-02-30", "--to", "2024-09-30" }
                              << 2 << QStringList{ "--from must be a date written YYYY-MM-DD" };
}

void TestBasWorksheet::adminCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, expect);
    // Every row names a format, which picks the output file's extension and how the file is read
    // back.
    const QString format = args.at(args.indexOf(QStringLiteral("--format")) + 1);
    // Numbered from the same counter as render, so no earlier output file is reused.
    const QString out = m_books->dir() + QStringLiteral("admin%1.%2").arg(++m_files).arg(format);
    m_books->closeDb(); // the embedded engine lets one process at a time open the books
    QProcess p;
    // PURSELOG_ADMIN is a build-time macro giving the program's path. The program runs report bas
    // with the row's arguments, writes to out and reads the shared books' ini.
    p.start(QStringLiteral(PURSELOG_ADMIN),
            QStringList{ QStringLiteral("report"), QStringLiteral("bas") } + args
                    + QStringList{ QStringLiteral("--out"), out, QStringLiteral("--ini"),
                                   m_books->dir() + QStringLiteral("purselog.ini") });
    // The process gets up to two minutes to end. It must then have exited normally with the row's
    // code, and the error text is shown on a mismatch.
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == code, qPrintable(err));
    // A refused run must leave no output file and must name the problem on stderr.
    if (code != 0) {
        QVERIFY(!QFile::exists(out));
        for (const QString &e : expect)
            QVERIFY2(err.contains(e), qPrintable(err));
        return;
    }
    // On success the program prints the absolute path of the file it wrote.
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
             QFileInfo(out).absoluteFilePath());
    QString text;
    // A PDF is read back as text through PdfText; HTML is searched as written.
    if (format == QLatin1String("pdf")) {
        text = PdfText(out);
    } else {
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
    }
    for (const QString &e : expect)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" missing in\n") + text));
}

// --- the evidence behind 1B ----------------------------------------------------------------

void TestBasWorksheet::evidenceRule_data()
{
    // Each row is one entry given straight to the calculation, and whether it must be listed as
    // lacking a tax invoice. The threshold is strict: 82.51 is listed, 82.50 is not.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("gst");
    QTest::addColumn<int>("documents");
    QTest::addColumn<bool>("listed");
    QTest::newRow("above the threshold, no document") << "PURCHASES"
                                                      << "82.51"
                                                      << "7.50" << 0 << true;
    QTest::newRow("at the threshold") << "PURCHASES"
                                      << "82.50"
                                      << "7.50" << 0 << false;
    QTest::newRow("under it") << "PURCHASES"
                              << "55.00"
                              << "5.00" << 0 << false;
    // One document, or several, takes the entry off the list.
    QTest::newRow("with a document") << "PURCHASES"
                                     << "1100.00"
                                     << "100.00" << 1 << false;
    QTest::newRow("with several") << "PURCHASES"
                                  << "1100.00"
                                  << "100.00" << 3 << false;
    // Zero GST, a sale, a lower-case type and a refund are all left off the list.
    QTest::newRow("no GST: no credit claimed") << "PURCHASES"
                                               << "500.00"
                                               << "0.00" << 0 << false;
    QTest::newRow("a sale") << "PAYMENTS"
                            << "1100.00"
                            << "100.00" << 0 << false;
    QTest::newRow("not counted in 1B") << "purchases"
                                       << "1100.00"
                                       << "100.00" << 0 << false;
    QTest::newRow("a refund") << "PURCHASES"
                              << "-110.00"
                              << "-10.00" << 0 << false;
    // GST of 12.00, though not 300.00 / 11, does not take the entry off. It is listed like any
    // other purchase over the threshold without a document.
    QTest::newRow("GST over-ridden") << "PURCHASES"
                                     << "300.00"
                                     << "12.00" << 0 << true;
}

void TestBasWorksheet::evidenceRule()
{
    QFETCH(QString, type);
    QFETCH(QString, amount);
    QFETCH(QString, gst);
    QFETCH(int, documents);
    QFETCH(bool, listed);
    // The calculation takes the known account codes, here only 100, and is fed the single entry
    // directly, with no books or PDF involved.
    BasWorksheetCalc calc({ QStringLiteral("100") });
    BasEntry e;
    e.pid = 7;
    e.type = type;
    e.accountCode = QStringLiteral("100");
    e.amount = Money::parse(amount).value.value();
    e.gst = Money::parse(gst).value.value();
    e.documents = documents;
    calc.add(e);
    // The test passes when the number of entries listed as missing evidence is one for a listed
    // row and none otherwise.
    QCOMPARE(calc.figures().missingEvidence.size(), size_t(listed ? 1 : 0));
}

// The purchases of the quarter in 1B over $82.50: ECHO 226.60 and NOVEMBER
// 100.00; FOXTROT carries no GST, GOLF is a refund, HOTEL's type is not
// counted, INDIA and JULIET are small. A document on ECHO takes it off.
void TestBasWorksheet::evidenceList()
{
    // Renders the quarter and returns the simplified lines between the "Tax invoices missing"
    // heading and the "Entries to review" heading, skipping blanks and the column-heading line
    // that holds "Payee". The heading line itself goes to title, which is left unchanged if no
    // such heading appears.
    auto evidence = [this](QString *title) {
        const QString t = PdfText(render(QStringLiteral("bas"), QStringLiteral("2024-07-01"),
                                         QStringLiteral("2024-09-30")));
        QStringList lines;
        bool body = false;
        for (const QString &l : t.split(QLatin1Char('\n'))) {
            if (l.contains(QLatin1String("Entries to review")))
                break;
            if (l.contains(QLatin1String("Tax invoices missing"))) {
                body = true;
                *title = l.simplified();
                continue;
            }
            if (body && !l.trimmed().isEmpty() && !l.contains(QLatin1String("Payee")))
                lines << l.simplified();
        }
        return lines;
    };
    QString title;
    QStringList lines = evidence(&title);
    QCOMPARE(title,
             QStringLiteral("Tax invoices missing: 2 purchase(s) in 1B over $82.50 without a "
                            "document"));
    QCOMPARE(lines,
             QStringList({ QStringLiteral("5 10/07/2024 ECHO $226.60 $20.60 No document attached"),
                           QStringLiteral("14 20/07/2024 NOVEMBER $100.00 $9.10 No document "
                                          "attached") }));

    // A small file starting with a PDF header is written, to be attached as ECHO's receipt.
    const QString receipt = m_books->dir() + QStringLiteral("echo.pdf");
    QFile f(receipt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    // Attaches it to PID 5, ECHO, and keeps the id of the first document the call returns.
    const int doc = DocumentStore(m_books->db()).attach(5, { receipt }).front().id;
    // The document is removed straight after this render and before any comparison. A failing
    // QCOMPARE returns at once and would otherwise leave it on the shared books.
    lines = evidence(&title);
    DocumentStore(m_books->db()).remove(doc); // the other tests' books as they were
    // With ECHO documented only NOVEMBER remains, and the count in the title drops to 1.
    QCOMPARE(title,
             QStringLiteral("Tax invoices missing: 1 purchase(s) in 1B over $82.50 without a "
                            "document"));
    QCOMPARE(lines,
             QStringList({ QStringLiteral("14 20/07/2024 NOVEMBER $100.00 $9.10 No "
                                          "document attached") }));
}

// Generates main for this test class. The .moc include follows because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestBasWorksheet)
#include "test_bas_worksheet.moc"

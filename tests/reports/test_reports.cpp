// What each report prints, read back from the PDF that the command line
// writes (the same rendering as the preview).

#include "ReportFixture.h"

#include "plReportJob.h"
#include "plRptPurselogDetl.h"
#include "plRptGSTListing.h"

#include <QRegularExpression>
#include <QtTest>

// Checks each report kind by rendering it to a file and reading its text back, then asserting on
// titles, owner block, headings, row order, group and grand totals, page footers and printed field
// widths. initTestCase fills the shared m_books once. render turns a few strings into a
// ReportRequest, exports it into m_books' directory under a name numbered by m_files, and returns
// the path. Each X_data table feeds X, which fetches the columns in the order they were added.
// noAccounts and wordsPrintedWhole render from their own TestBooks and afterwards hand m_books'
// purselog.ini back to writeIni.
class TestReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void frame_data();
    void frame();
    void journal_data();
    void journal();
    void byAccount_data();
    void byAccount();
    void byAccountFieldSizes();
    void gst_data();
    void gst();
    void accountSummary_data();
    void accountSummary();
    void accountList();
    void custom_data();
    void custom();
    void multiPage_data();
    void multiPage();
    void noAccounts_data();
    void noAccounts();
    void wordsPrintedWhole_data();
    void wordsPrintedWhole();
    void htmlPage();

private:
    // Defaults give a PURCHASES PDF with no filter; an empty from or to yields an invalid QDate,
    // which is how the undated account-list and custom reports are requested here.
    QString render(const QString &kind, const QString &from = QString(),
                   const QString &to = QString(), const QString &type = QStringLiteral("PURCHASES"),
                   const QString &filter = QString(),
                   const QString &format = QStringLiteral("pdf"));
    // Filled once by initTestCase and used by every render call; tests that need other data build
    // a local TestBooks instead.
    std::unique_ptr<TestBooks> m_books;
    // Bumped before each render, so the files are r1, r2 and so on, and no test reads another
    // test's output.
    int m_files = 0;
};

// The payee names checkRows knows; any of them not matched by an expected entry must be absent
// from the report text.
static const QStringList Payees = { QStringLiteral("ALPHA"),   QStringLiteral("BRAVO"),
                                    QStringLiteral("CHARLIE"), QStringLiteral("DELTA"),
                                    QStringLiteral("ECHO"),    QStringLiteral("FOXTROT"),
                                    QStringLiteral("GOLF"),    QStringLiteral("HOTEL"),
                                    QStringLiteral("INDIA"),   QStringLiteral("JULIET"),
                                    QStringLiteral("KILO"),    QStringLiteral("LIMA") };

// The listed payees in this order, and none of the others.
static void checkRows(const QString &text, const QStringList &expected)
{
    QString why;
    // On failure the message is why followed by the whole report text, so the printed order can be
    // read from the test log.
    QVERIFY2(InOrder(text, expected, &why), qPrintable(why + QStringLiteral("\n") + text));
    // An expected entry covers a payee when it starts with that name, so "HOTEL (R-77)" exempts
    // HOTEL; with expected {"BRAVO"} the other eleven names must not appear anywhere, titles and
    // headings included.
    for (const QString &p : Payees)
        if (std::none_of(expected.begin(), expected.end(),
                         [&p](const QString &e) { return e.startsWith(p); }))
            QVERIFY2(!text.contains(p), qPrintable(p + QStringLiteral(" should not be listed")));
}

void TestReports::initTestCase()
{
    // QtTest runs initTestCase before any test function, and the rows, dates and totals in the
    // _data tables below rely on what FillReportBooks puts in.
    m_books = std::make_unique<TestBooks>();
    FillReportBooks(*m_books);
}

QString TestReports::render(const QString &kind, const QString &from, const QString &to,
                            const QString &type, const QString &filter, const QString &format)
{
    ReportRequest r;
    r.kind = kind;
    // ISO text such as "2024-03-01"; an empty string gives an invalid date.
    r.start = QDate::fromString(from, Qt::ISODate);
    r.end = QDate::fromString(to, Qt::ISODate);
    r.jrnlType = type;
    r.filter = filter;
    // The first call writes r1.pdf, an HTML request r<n>.html; the name is appended straight to
    // what dir() returns.
    const QString file = m_books->dir() + QStringLiteral("r%1.%2").arg(++m_files).arg(format);
    exportReport(r, format, file);
    return file;
}

// --- what every report carries -----------------------------------------------------

void TestReports::frame_data()
{
    // One row per report kind: the title lines and the column headings its first page must show.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("headings");
    // Shared by the journal and custom rows, which print the same columns.
    const QStringList journalHeadings = {
        "PID",       "Journal Date",        "Journal Type", "PAYMENT METHOD", "PAYEE",
        "REFERENCE", "DESCRIPTION OF ITEM", "ACCOUNT CODE", "AMOUNT PAID",    "GST PAID"
    };
    QTest::newRow("journal") << "journal"
                             << QStringList{ "PURSELOG SUMMARY REPORT", "Journal Type: PURCHASES",
                                             "Date Range: 01/03/2024 TO 31/03/2024" }
                             << journalHeadings;
    // The grouped report has no ACCOUNT CODE column; the code is printed in each CODE: group
    // heading instead.
    QTest::newRow("by-account")
            << "by-account"
            << QStringList{ "PURSELOG DETAILED REPORT", "(Grouped by Account)",
                            "Journal Type: PURCHASES", "Date Range: 01/03/2024 TO 31/03/2024" }
            << QStringList{ "PID",     "Journal Date", "Journal Type",        "PAYMENT METHOD",
                            "PAYEE",   "REFERENCE",    "DESCRIPTION OF ITEM", "AMOUNT PAID",
                            "GST PAID" };
    // The GST report prints its date range without the Date Range label.
    QTest::newRow("gst") << "gst"
                         << QStringList{ "PURSELOG GST SUMMARY", "01/03/2024 TO 31/03/2024" }
                         << QStringList{ "Date",
                                         "GST CODE",
                                         "ID#",
                                         "Name / Description",
                                         "Purchases Made",
                                         "Payments Received",
                                         "GST on Purchases",
                                         "GST on Payments" };
    QTest::newRow("account-summary")
            << "account-summary"
            << QStringList{ "PURSELOG SUMMARY BY", "ACCOUNT", "Jounral Type: PURCHASES",
                            "Date Range: 01/03/2024 TO 31/03/2024" }
            << QStringList{ "PID", "ACCOUNT CODE", "ACCOUNT DESCRIPTION", "AMOUNT PAID",
                            "GST PAID" };
    // The account list takes no dates, so only its title is checked.
    QTest::newRow("account-list") << "account-list" << QStringList{ "LIST OF ACCOUNTS DETAILS" }
                                  << QStringList{ "PID", "ACCOUNT CODE", "ACCOUNT DESCRIPTION" };
    QTest::newRow("custom") << "custom"
                            << QStringList{ "PURSELOG SUMMARY REPORT", "*** Custom Report ***" }
                            << journalHeadings;
}

void TestReports::frame()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, headings);
    // Every kind is rendered for March 2024 with the filter ALPHA, which gives the custom report
    // at least one row.
    const QString file = render(kind, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"),
                                QStringLiteral("PURCHASES"), QStringLiteral("ALPHA"));
    // Only the first page's text is checked.
    const QStringList pages = PdfPages(file);
    QVERIFY(!pages.isEmpty());
    const QString &t = pages.first();
    for (const QString &s : titles)
        QVERIFY2(t.contains(s), qPrintable(s + QStringLiteral(" missing in\n") + t));
    // Owner block: no suburb, so neither state nor post code; no mobile stored.
    for (const char *line : { "TEST CO", "1 MAIN ST", "LEVEL 2", "Phone: 02 9999 0000" })
        QVERIFY2(t.contains(QLatin1String(line)), line);
    QVERIFY(!t.contains(QLatin1String("NSW")));
    QVERIFY(!t.contains(QLatin1String("2000")));
    QVERIFY(!t.contains(QLatin1String("Mobile")));
    QVERIFY(t.contains(QLatin1String("ABN: 12 345 678 901")));
    // Headings may take two lines: every word is there, in the heading block.
    for (const QString &h : headings)
        for (const QString &w : h.split(QLatin1Char(' ')))
            QVERIFY2(t.contains(w), qPrintable(w));
    // Exactly one footer on page one, and it is numbered 1.
    QCOMPARE(LinesWith(t, QStringLiteral("Page -")).size(), 1);
    QVERIFY(t.contains(QLatin1String("Page -1-")));
}

// --- journal summary ---------------------------------------------------------------

void TestReports::journal_data()
{
    // Each row gives the journal type, an inclusive date range, payees in print order, and the
    // Total line's two figures, amount paid then GST paid.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("totals");
    // Rows come in journal date order, not by payee, and entries on the 1st and the 31st both
    // count.
    QTest::newRow("purchases, both ends included, date order")
            << "PURCHASES"
            << "2024-03-01"
            << "2024-03-31"
            << QStringList{ "ALPHA", "JULIET", "KILO", "HOTEL", "INDIA", "BRAVO", "LIMA", "DELTA" }
            << "$2025.00 $181.00";
    QTest::newRow("payments only")
            << "PAYMENTS"
            << "2024-03-01"
            << "2024-03-31" << QStringList{ "CHARLIE", "GOLF" } << "$830.00 $30.00";
    QTest::newRow("one day") << "PURCHASES"
                             << "2024-03-15"
                             << "2024-03-15" << QStringList{ "BRAVO" } << "$220.00 $20.00";
    // The type is matched with its case, so lower case selects nothing and the totals are zero.
    QTest::newRow("type in lower case finds nothing")
            << "purchases"
            << "2024-03-01"
            << "2024-03-31" << QStringList{} << "$0.00 $0.00";
    // No rows still prints a zero Total line and the page footer, both of which journal checks.
    QTest::newRow("empty period") << "PURCHASES"
                                  << "2023-01-01"
                                  << "2023-01-31" << QStringList{} << "$0.00 $0.00";
    // A reversed range is not swapped: it selects nothing.
    QTest::newRow("start after end") << "PURCHASES"
                                     << "2024-03-31"
                                     << "2024-03-01" << QStringList{} << "$0.00 $0.00";
}

// Joins every money figure on a line in print order: an optional "(", "$" and "-", digits with
// commas, two decimals and an optional ")". "Total $2,025.00 ($5.00)" gives "$2,025.00 ($5.00)";
// dates such as 31/03/2024 and plain integers never match, as they lack ".dd".
static QString totalsOf(const QString &line)
{
    static const QRegularExpression money(QStringLiteral("\\(?\\$?-?[\\d,]+\\.\\d\\d\\)?"));
    QStringList found;
    for (auto it = money.globalMatch(line); it.hasNext();)
        found << it.next().captured(0);
    return found.join(QLatin1Char(' '));
}

void TestReports::journal()
{
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, rows);
    QFETCH(QString, totals);
    const QString t = PdfText(render(QStringLiteral("journal"), from, to, type));
    checkRows(t, rows);
    // The report must carry exactly one Total line, even when it lists nothing.
    const QStringList total = LinesWith(t, QStringLiteral("Total"));
    QCOMPARE(total.size(), 1);
    // For March purchases this is "$2025.00 $181.00": the journal prints no thousands separators,
    // unlike the GST report.
    QCOMPARE(totalsOf(total.first()), totals);
    QVERIFY(t.contains(QLatin1String("Page -1-"))); // an empty report still prints its footer
}

// --- by account ----------------------------------------------------------------------

void TestReports::byAccount_data()
{
    // Groups as their headings print, payees in print order across all groups, each group's
    // subtotal without "$", and the Grand Total with it.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("subtotals");
    QTest::addColumn<QString>("grand");
    // 100 and 1001: each once with its own total (a code that begins another
    // does not split it); within an account PIDs in text order (12 before 9).
    QTest::newRow("purchases") << "PURCHASES"
                               << "2024-03-01"
                               << QStringList{ "CODE: 100 - SALES", "CODE: 1001 - SPECIAL",
                                               "CODE: 200 - RENT", "CODE: 999 -",
                                               "CODE: x1 - MIXED CASE" }
                               << QStringList{ "ALPHA", "LIMA",  "INDIA",  "DELTA",
                                               "BRAVO", "HOTEL", "JULIET", "KILO" }
                               << QStringList{ "1790.00 163.00", "-55.00 -5.00", "260.00 20.00",
                                               "10.00 1.00", "20.00 2.00" }
                               << "$2025.00 $181.00";
    QTest::newRow("payments") << "PAYMENTS"
                              << "2024-03-01"
                              << QStringList{ "CODE: 100 - SALES", "CODE: 200 - RENT" }
                              << QStringList{ "CHARLIE", "GOLF" }
                              << QStringList{ "330.00 30.00", "500.00 0.00" } << "$830.00 $30.00";
    // An empty month prints no groups and no subtotals, only a zero Grand Total.
    QTest::newRow("empty period") << "PURCHASES"
                                  << "2023-03-01" << QStringList{} << QStringList{} << QStringList{}
                                  << "$0.00 $0.00";
}

void TestReports::byAccount()
{
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, subtotals);
    QFETCH(QString, grand);
    // The end date is the last day of from's month: 2024-03-01 has 31 days, so addDays(30) gives
    // 2024-03-31.
    const QDate start = QDate::fromString(from, Qt::ISODate);
    const QString t =
            PdfText(render(QStringLiteral("by-account"), from,
                           start.addDays(start.daysInMonth() - 1).toString(Qt::ISODate), type));
    QString why;
    QVERIFY2(InOrder(t, groups, &why), qPrintable(why + QStringLiteral("\n") + t));
    // Counting the CODE: lines shows each group heading printed once, so no account is split into
    // two groups.
    QCOMPARE(LinesWith(t, QStringLiteral("CODE: ")).size(), groups.size());
    checkRows(t, rows);
    QStringList sub;
    // Every Total line except the Grand Total one is a group subtotal; "Grand Total" also contains
    // "Total", hence the exclusion. They are compared in print order.
    for (const QString &l : LinesWith(t, QStringLiteral("Total")))
        if (!l.contains(QLatin1String("Grand Total")))
            sub << totalsOf(l);
    QCOMPARE(sub, subtotals);
    const QStringList g = LinesWith(t, QStringLiteral("Grand Total"));
    QCOMPARE(g.size(), 1);
    QCOMPARE(totalsOf(g.first()), grand);
}

void TestReports::byAccountFieldSizes()
{
    // Texts reach the report cut to their field sizes: reference 20, description 50.
    ReportRequest r;
    r.kind = QStringLiteral("by-account");
    r.start = QDate(2024, 3, 12);
    r.end = QDate(2024, 3, 12);
    // Builds the by-account report for 12 March only, without exporting it, to read the form's
    // in-memory table.
    ReportJob job(r);
    // A dynamic_cast on a reference throws std::bad_cast, failing the test, if the form is not a
    // TQRPurselogDetl.
    auto &rep = dynamic_cast<TQRPurselogDetl &>(job.form());
    rep.Prepare();
    QCOMPARE(rep.dxMemRep.RecordCount(), 1);
    rep.dxMemRep.First();
    // "REF-" plus the letters A to P is exactly 20 characters.
    QCOMPARE(rep.dxMemRep.AsString(QStringLiteral("REFERENCE")),
             QStringLiteral("REF-ABCDEFGHIJKLMNOP"));
    QCOMPARE(rep.dxMemRep.AsString(QStringLiteral("DESCRIPTION")),
             QStringLiteral("A DESCRIPTION THAT RUNS ON FOR SIXTY CHARACTERS EX"));
    // The description stops mid-word ("EX") at 50 characters: the cut counts characters, not
    // words.
    QCOMPARE(rep.dxMemRep.AsString(QStringLiteral("DESCRIPTION")).size(), 50);
    // The 44-character payee arrives whole.
    QCOMPARE(rep.dxMemRep.AsString(QStringLiteral("PAYEE")),
             QStringLiteral("INDIA TRADING COMPANY OF NEW SOUTH WALES PTY"));
}

// --- GST summary ----------------------------------------------------------------------

void TestReports::gst_data()
{
    // Each row gives the range, group headings in order, payees in print order, money cells per
    // payee, each group's Total figures and the grand Total.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("cells"); // "PAYEE=money cells of its line"
    QTest::addColumn<QStringList>("groupTotals");
    QTest::addColumn<QString>("grand");
    // The columns are purchases made, payments received, GST on purchases and GST on payments. The
    // grand total sums both groups: 1985.00 + 40.00 = 2025.00 and 330.00 + 500.00 = 830.00.
    // Negatives print in parentheses, thousands get commas, and GOLF and HOTEL show a single
    // figure.
    QTest::newRow("both groups")
            << "2024-03-01"
            << "2024-03-31" << QStringList{ "GST - Goods & Services Tax", "N-T - Not Reportable" }
            << QStringList{ "ALPHA",   "JULIET", "KILO",  "INDIA",        "BRAVO",
                            "CHARLIE", "LIMA",   "DELTA", "HOTEL (R-77)", "GOLF" }
            << QStringList{ "ALPHA=$110.00 $10.00",   "CHARLIE=$330.00 $30.00",
                            "DELTA=($55.00) ($5.00)", "INDIA=$1,650.00 $150.00",
                            "GOLF=$500.00",           "HOTEL=$40.00" }
            << QStringList{ "$1,985.00 $330.00 $181.00 $30.00", "$40.00 $500.00 $0.00 $0.00" }
            << "$2,025.00 $830.00 $181.00 $30.00";
    // A range with only reportable entries prints only the GST group.
    QTest::newRow("only reportable")
            << "2024-03-01"
            << "2024-03-06" << QStringList{ "GST - Goods & Services Tax" }
            << QStringList{ "ALPHA", "JULIET", "KILO" } << QStringList{ "JULIET=$10.00 $1.00" }
            << QStringList{ "$140.00 $0.00 $13.00 $0.00" } << "$140.00 $0.00 $13.00 $0.00";
    QTest::newRow("only not reportable")
            << "2024-03-10"
            << "2024-03-10" << QStringList{ "N-T - Not Reportable" }
            << QStringList{ "HOTEL (R-77)" } << QStringList{ "HOTEL=$40.00" }
            << QStringList{ "$40.00 $0.00 $0.00 $0.00" } << "$40.00 $0.00 $0.00 $0.00";
    // No groups and no group totals: the only Total line is the grand one, all zero.
    QTest::newRow("empty period") << "2023-03-01"
                                  << "2023-03-31" << QStringList{} << QStringList{} << QStringList{}
                                  << QStringList{} << "$0.00 $0.00 $0.00 $0.00";
}

void TestReports::gst()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, groupTotals);
    QFETCH(QString, grand);
    // The default PURCHASES type is passed, yet the expected rows include payments such as CHARLIE
    // and GOLF.
    const QString t = PdfText(render(QStringLiteral("gst"), from, to));
    QString why;
    QVERIFY2(InOrder(t, groups, &why), qPrintable(why));
    // A group heading may appear only if the row lists it, so a group with no entries in range
    // prints no heading.
    QVERIFY(!t.contains(QLatin1String("GST - Goods"))
            || groups.contains(QStringLiteral("GST - Goods & Services Tax")));
    QVERIFY(!t.contains(QLatin1String("N-T - Not"))
            || groups.contains(QStringLiteral("N-T - Not Reportable")));
    checkRows(t, rows);
    for (const QString &c : cells) {
        // c.section splits "DELTA=($55.00) ($5.00)" into the payee and its expected cells.
        const QString payee = c.section(QLatin1Char('='), 0, 0);
        // The payee must be on a single line, and only money printed after the name is compared,
        // so figures earlier on that line are ignored.
        const QStringList lines = LinesWith(t, payee);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(totalsOf(lines.first().mid(lines.first().indexOf(payee) + payee.size())),
                 c.section(QLatin1Char('='), 1));
    }
    QStringList totals;
    // Every Total line in print order: the group totals first, then the grand total last.
    for (const QString &l : LinesWith(t, QStringLiteral("Total")))
        totals << totalsOf(l);
    QCOMPARE(totals, groupTotals + QStringList{ grand });
}

// --- account summary and list -----------------------------------------------------------

// "PID CODE amounts" of each detail line (the lines under the headings).
static QStringList accountLines(const QString &text)
{
    // PID, then code, then the money figures that end the line. "1 100 SALES 1790.00 163.00" gives
    // "1 100 1790.00 163.00"; the list's "10 800 ACCOUNT 800" gives "10 800", as 800 has no
    // decimals.
    static const QRegularExpression line(
            QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s.*?((?:-?\\d+\\.\\d\\d\\s*)*)$"));
    QStringList out;
    // Everything up to and including the first line containing DESCRIPTION, the heading row, is
    // skipped.
    bool body = false;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        if (!body) {
            body = l.contains(QLatin1String("DESCRIPTION"));
            continue;
        }
        // The first Total line or page footer ends the detail lines, so only page one's rows are
        // read.
        if (l.contains(QLatin1String("Total")) || l.contains(QLatin1String("Page -")))
            break;
        const auto m = line.match(l);
        // Lines that do not start with a number, such as wrapped text, are dropped.
        if (m.hasMatch())
            out << (m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ')
                    + m.captured(3).simplified())
                            .trimmed();
    }
    return out;
}

void TestReports::accountSummary_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("totals");
    // PIDs in text order (1, 10, 2 ...); "x1" entries do not count for X1
    // (the sum compares codes exactly) and 999 has no account row.
    QTest::newRow("purchases") << "PURCHASES"
                               << "2024-03-01"
                               << QStringList{ "1 100 1790.00 163.00", "10 800 0.00 0.00",
                                               "2 1001 -55.00 -5.00",  "3 200 260.00 20.00",
                                               "4 X1 0.00 0.00",       "5 300 0.00 0.00",
                                               "6 400 0.00 0.00",      "7 500 0.00 0.00",
                                               "8 600 0.00 0.00",      "9 700 0.00 0.00" }
                               << "$1995.00 $178.00";
    QTest::newRow("payments") << "PAYMENTS"
                              << "2024-03-01"
                              << QStringList{ "1 100 330.00 30.00", "10 800 0.00 0.00",
                                              "2 1001 0.00 0.00",   "3 200 500.00 0.00",
                                              "4 X1 0.00 0.00",     "5 300 0.00 0.00",
                                              "6 400 0.00 0.00",    "7 500 0.00 0.00",
                                              "8 600 0.00 0.00",    "9 700 0.00 0.00" }
                              << "$830.00 $30.00";
    // Every account still prints in an empty month, each with zeros.
    QTest::newRow("empty period") << "PURCHASES"
                                  << "2023-03-01"
                                  << QStringList{ "1 100 0.00 0.00",  "10 800 0.00 0.00",
                                                  "2 1001 0.00 0.00", "3 200 0.00 0.00",
                                                  "4 X1 0.00 0.00",   "5 300 0.00 0.00",
                                                  "6 400 0.00 0.00",  "7 500 0.00 0.00",
                                                  "8 600 0.00 0.00",  "9 700 0.00 0.00" }
                                  << "$0.00 $0.00";
}

void TestReports::accountSummary()
{
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QStringList, lines);
    QFETCH(QString, totals);
    // The same last-day-of-month end as in byAccount.
    const QDate start = QDate::fromString(from, Qt::ISODate);
    const QString t =
            PdfText(render(QStringLiteral("account-summary"), from,
                           start.addDays(start.daysInMonth() - 1).toString(Qt::ISODate), type));
    // The list is compared whole, so a missing, extra or reordered account fails.
    QCOMPARE(accountLines(t), lines);
    const QStringList total = LinesWith(t, QStringLiteral("Total"));
    QCOMPARE(total.size(), 1);
    QCOMPARE(totalsOf(total.first()), totals);
}

void TestReports::accountList()
{
    // Rendered with no dates and the default PURCHASES type.
    const QString t = PdfText(render(QStringLiteral("account-list")));
    // The same PID text order as the summary, with no figures after the code.
    QCOMPARE(accountLines(t),
             (QStringList{ "1 100", "10 800", "2 1001", "3 200", "4 X1", "5 300", "6 400", "7 500",
                           "8 600", "9 700" }));
    QVERIFY(t.contains(QLatin1String("MIXED CASE")));
    QVERIFY(t.contains(QLatin1String("ACCOUNT 800")));
    // The list prints no Total line.
    QVERIFY(!t.contains(QLatin1String("Total")));
}

// --- custom ----------------------------------------------------------------------------

void TestReports::custom_data()
{
    // The filter is a list of words, matched case-insensitively as the first row shows; "+" marks
    // a word that must match and "-" one that must not.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("totals");
    QTest::newRow("one word") << "alpha" << QStringList{ "ALPHA" } << "$110.00 $10.00";
    // Two bare words are alternatives. Rows come newest first, and -25.00 is DELTA's -55.00 plus
    // LIMA's amount, with the sign printed after the "$".
    QTest::newRow("alternatives, newest first")
            << "LIMA DELTA" << QStringList{ "DELTA", "LIMA" } << "$-25.00 $-2.00";
    QTest::newRow("must and must not")
            << "+PAYMENTS -GOLF" << QStringList{ "CHARLIE" } << "$330.00 $30.00";
    // Rows on the same date are ordered by PID, highest first.
    QTest::newRow("same day, higher PID first")
            << "ALPHA BRAVO CHARLIE GOLF LIMA"
            << QStringList{ "LIMA", "GOLF", "CHARLIE", "BRAVO", "ALPHA" } << "$1190.00 $63.00";
    // No match still prints a zero Total line.
    QTest::newRow("nothing matches") << "nomatch" << QStringList{} << "$0.00 $0.00";
}

void TestReports::custom()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    QFETCH(QString, totals);
    const QString t =
            PdfText(render(QStringLiteral("custom"), QString(), QString(), QString(), filter));
    checkRows(t, rows);
    const QStringList total = LinesWith(t, QStringLiteral("Total"));
    QCOMPARE(total.size(), 1);
    QCOMPARE(totalsOf(total.first()), totals);
}

// --- longer than a page ----------------------------------------------------------------

void TestReports::multiPage_data()
{
    // Each row gives the page count, text that must be on every page, text that must be on page
    // one only (empty to skip), and the figures of the last page's last Total line.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("everyPage"); // printed at the top of every page
    QTest::addColumn<QString>("firstPageOnly");
    QTest::addColumn<QString>("lastPage");
    QTest::newRow("journal") << "journal" << 3 << "DESCRIPTION OF ITEM"
                             << ""
                             << "$660.00 $60.00";
    // The account heading is not repeated where its entries go on.
    QTest::newRow("by-account") << "by-account" << 3 << "PURSELOG DETAILED REPORT"
                                << "CODE: 200 - RENT"
                                << "$660.00 $60.00";
    // The GST group heading is.
    QTest::newRow("gst") << "gst" << 2 << "GST - Goods & Services Tax"
                         << ""
                         << "$660.00 $0.00 $60.00 $0.00";
    QTest::newRow("custom") << "custom" << 3 << "DESCRIPTION OF ITEM"
                            << ""
                            << "$660.00 $60.00";
}

void TestReports::multiPage()
{
    QFETCH(QString, kind);
    QFETCH(int, pages);
    QFETCH(QString, everyPage);
    QFETCH(QString, firstPageOnly);
    QFETCH(QString, lastPage);
    // The same June 2024 range and BULK filter for every kind.
    const QStringList p =
            PdfPages(render(kind, QStringLiteral("2024-06-01"), QStringLiteral("2024-06-30"),
                            QStringLiteral("PURCHASES"), QStringLiteral("BULK")));
    QCOMPARE(p.size(), pages);
    for (int i = 0; i < p.size(); ++i) {
        // Footers number from 1, one per page: page index i carries "Page -(i+1)-".
        QVERIFY2(p[i].contains(QStringLiteral("Page -%1-").arg(i + 1)), qPrintable(p[i]));
        QVERIFY(p[i].contains(everyPage));
        QVERIFY(p[i].contains(QLatin1String("TEST CO")));
        QVERIFY(p[i].contains(QLatin1String("ABN: 12 345 678 901")));
        // When set, this text must show on page one and on no later page.
        if (!firstPageOnly.isEmpty())
            QCOMPARE(p[i].contains(firstPageOnly), i == 0);
    }
    // The pages are joined so the order check spans page breaks.
    QString all = p.join(QLatin1Char('\n'));
    QStringList bulk;
    // BULK00 to BULK59: arg pads to two digits with "0", so 7 gives BULK07.
    for (int i = 0; i < 60; ++i)
        bulk << QStringLiteral("BULK%1").arg(i, 2, 10, QLatin1Char('0'));
    // The custom report lists newest first, so it expects the names in reverse.
    if (kind == QLatin1String("custom"))
        std::reverse(bulk.begin(), bulk.end());
    QString why;
    QVERIFY2(InOrder(all, bulk, &why), qPrintable(why));
    // The last Total line of the last page; for by-account that is the Grand Total line, which
    // also contains "Total".
    const QStringList total = LinesWith(p.last(), QStringLiteral("Total"));
    QVERIFY(!total.isEmpty());
    QCOMPARE(totalsOf(total.last()), lastPage);
}

// --- no accounts at all ------------------------------------------------------------------

void TestReports::noAccounts_data()
{
    // account-summary still prints a zero Total; account-list prints none, which is given as an
    // empty string.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("totals");
    QTest::newRow("account-summary") << "account-summary"
                                     << "$0.00 $0.00";
    QTest::newRow("account-list") << "account-list"
                                  << "";
}

void TestReports::noAccounts()
{
    QFETCH(QString, kind);
    QFETCH(QString, totals);
    // A fresh TestBooks that is never passed to FillReportBooks.
    TestBooks books;
    ReportRequest r;
    r.kind = kind;
    r.start = QDate(2024, 3, 1);
    r.end = QDate(2024, 3, 31);
    // A fixed name in the local directory, apart from m_books' numbered files.
    const QString file = books.dir() + QStringLiteral("empty.pdf");
    exportReport(r, QStringLiteral("pdf"), file);
    const QStringList pages = PdfPages(file);
    // Even with nothing to list, the report is one page with a footer and no detail lines.
    QCOMPARE(pages.size(), 1);
    QVERIFY(accountLines(pages.first()).isEmpty());
    QVERIFY(pages.first().contains(QLatin1String("Page -1-")));
    const QStringList total = LinesWith(pages.first(), QStringLiteral("Total"));
    // A Total line must exist exactly when a total is expected.
    QCOMPARE(total.isEmpty(), totals.isEmpty());
    if (!totals.isEmpty())
        QCOMPARE(totalsOf(total.first()), totals);
    // Once the report is written, m_books' own purselog.ini is read from its directory and its
    // text handed back to writeIni, so the shared books' ini is written again after the local
    // books were created.
    m_books->writeIni(QString::fromUtf8([&] {
        QFile f(m_books->dir() + QStringLiteral("purselog.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
}

// --- words printed whole ---------------------------------------------------------------

// The journal's words and figures are printed whole however narrow their
// column ("PURCHASES", not "PURCHASE"); the payee and the description keep
// their column's cut.
void TestReports::wordsPrintedWhole_data()
{
    // Each row gives the report kind and the texts that must all stand whole on the entry's line.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("words");
    const QStringList common = { "PURCHASES", "DIRECT DEBIT", "INV-2024-000123", "05/03/2024" };
    QTest::newRow("journal") << "journal" << common + QStringList{ "OFFICE SUPPLIES 2024" };
    QTest::newRow("grid's rows") << "custom" << common + QStringList{ "OFFICE SUPPLIES 2024" };
    // by-account has no ACCOUNT CODE column, so the account name is not expected on its row.
    QTest::newRow("by account") << "by-account" << common;
}

void TestReports::wordsPrintedWhole()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, words);
    QString text;
    {
        // The local books live only in this block, so they are gone before m_books' ini is written
        // back below.
        TestBooks books;
        books.addAccount(QStringLiteral("OFFICE SUPPLIES 2024"), QStringLiteral("OFFICE"));
        TestBooks::Entry e;
        // Printed as 05/03/2024, one of the expected words.
        e.date = QDate(2024, 3, 5);
        e.method = QStringLiteral("DIRECT DEBIT");
        e.reference = QStringLiteral("INV-2024-000123");
        // Longer than the payee column, so its tail shows whether the cut holds.
        e.payee = QStringLiteral("A SUPPLIER WITH A NAME TOO LONG FOR ITS COLUMN IN ANY REPORT");
        e.account = QStringLiteral("OFFICE SUPPLIES 2024");
        books.addEntry(e);
        ReportRequest r;
        r.kind = kind;
        r.start = QDate(2024, 3, 1);
        r.end = QDate(2024, 3, 31);
        r.jrnlType = QStringLiteral("PURCHASES");
        const QString file = books.dir() + QStringLiteral("words.pdf");
        exportReport(r, QStringLiteral("pdf"), file);
        text = PdfText(file);
    }
    // The same rewrite of m_books' purselog.ini as in noAccounts, done once the local books are
    // destroyed.
    m_books->writeIni(QString::fromUtf8([&] {
        QFile f(m_books->dir() + QStringLiteral("purselog.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
    // The entry's row is the one line with "A SUPPLIER"; each word must be on that line, not
    // wrapped onto another.
    const QStringList lines = LinesWith(text, QStringLiteral("A SUPPLIER"));
    QCOMPARE(lines.size(), 1);
    for (const QString &w : words)
        QVERIFY2(lines.first().contains(w),
                 qPrintable(w + QStringLiteral(" in: ") + lines.first()));
    // Free text keeps its column's cut.
    QVERIFY(!text.contains(QLatin1String("IN ANY REPORT")));
}

// --- HTML --------------------------------------------------------------------------------

void TestReports::htmlPage()
{
    // The same June range as multiPage, without a filter, written as HTML.
    const QString file = render(QStringLiteral("journal"), QStringLiteral("2024-06-01"),
                                QStringLiteral("2024-06-30"), QStringLiteral("PURCHASES"),
                                QString(), QStringLiteral("html"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // A single HTML document holds the whole report, though its pages run to Page -3-.
    QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>")));
    QCOMPARE(html.count(QLatin1String("<html")), 1);
    QVERIFY(html.contains(QLatin1String("<title>Purselog Summary</title>")));
    for (const char *s : { "PURSELOG SUMMARY REPORT", "Page -1-", "Page -3-", "BULK00", "BULK59",
                           "$660.00", "ABN: 12 345 678 901" })
        QVERIFY2(html.contains(QLatin1String(s)), s);
    // BULK00 comes before BULK59, the journal's order.
    QVERIFY(html.indexOf(QLatin1String("BULK00")) < html.indexOf(QLatin1String("BULK59")));
}

// Generates main(), which runs initTestCase and then every private slot in turn.
QTEST_MAIN(TestReports)
#include "test_reports.moc"

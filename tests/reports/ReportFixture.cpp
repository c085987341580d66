/*
 * Fills a set of test books with a known company, accounts and entries for report tests to print,
 * and turns the PDFs they produce into text that assertions can search. FillReportBooks writes the
 * fixed data through TestBooks. PdfText runs the external pdftotext tool, PdfPages splits its
 * output into pages, and LinesWith and InOrder look for lines and the order of names within that
 * text.
 */
#include "ReportFixture.h"

#include <QProcess>
#include <QtTest>

void FillReportBooks(TestBooks &books)
{
    // Only the settings row with pid 1 is changed; suburb and mobile are set blank and logo to 0.
    books.exec(QStringLiteral(
            "update settings set company = 'TEST CO', addr1 = '1 MAIN ST', addr2 = 'LEVEL 2', "
            "suburb = '', state = 'NSW', pcode = '2000', phone = '02 9999 0000', mobile = '', "
            "abn = '12 345 678 901', logo = 0 where pid = 1"));
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    // The code 1001 begins with the same digits as 100.
    books.addAccount(QStringLiteral("1001"), QStringLiteral("SPECIAL"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("RENT"));
    // X1 is stored upper-case, while the KILO entry refers to it as lower-case x1.
    books.addAccount(QStringLiteral("X1"), QStringLiteral("MIXED CASE"));
    // The loop adds six more accounts: 300, 400, 500, 600, 700 and 800.
    for (int code = 300; code <= 800; code += 100)
        books.addAccount(QString::number(code), QStringLiteral("ACCOUNT %1").arg(code));

    using Row = TestBooks::EntryRow;
    // PIDs follow the order below: ALPHA is 1, LIMA is 12.
    const Row rows[] = {
        { "ALPHA", "PURCHASES", "2024-03-01", "100", "110.00", "10.00", 1, "", "FIRST DAY" },
        { "BRAVO", "PURCHASES", "2024-03-15", "200", "220.00", "20.00", 1, "", "MIDDLE" },
        { "CHARLIE", "PAYMENTS", "2024-03-16", "100", "330.00", "30.00", 1, "", "A PAYMENT" },
        { "DELTA", "PURCHASES", "2024-03-31", "1001", "-55.00", "-5.00", 1, "", "LAST DAY REFUND" },
        { "ECHO", "PURCHASES", "2024-02-29", "100", "1.00", "0.00", 0, "", "BEFORE" },
        { "FOXTROT", "PURCHASES", "2024-04-01", "100", "2.00", "0.00", 0, "", "AFTER" },
        { "GOLF", "PAYMENTS", "2024-03-20", "200", "500.00", "0.00", 0, "", "NO GST" },
        { "HOTEL", "PURCHASES", "2024-03-10", "200", "40.00", "0.00", 2, "R-77", "ODD FLAG" },
        { "INDIA TRADING COMPANY OF NEW SOUTH WALES PTY", "PURCHASES", "2024-03-12", "100",
          "1650.00", "150.00", 1, "REF-ABCDEFGHIJKLMNOPQRSTU",
          "A DESCRIPTION THAT RUNS ON FOR SIXTY CHARACTERS EXACTLY.XXXXX" },
        { "JULIET", "PURCHASES", "2024-03-05", "999", "10.00", "1.00", 1, "", "NO ACCOUNT ROW" },
        { "KILO", "PURCHASES", "2024-03-06", "x1", "20.00", "2.00", 1, "", "LOWER CASE CODE" },
        { "LIMA", "PURCHASES", "2024-03-20", "100", "30.00", "3.00", 1, "", "PID TWELVE" },
    };
    // Entries are added in array order, which is what gives the PIDs stated above.
    for (const Row &r : rows)
        books.addEntry(r);
    // There are sixty entries, BULK00 to BULK59, each on account 200 for 11.00 with 1.00 GST.
    for (int i = 0; i < 60; ++i) {
        TestBooks::Entry e;
        e.payee = QStringLiteral("BULK%1").arg(i, 2, 10, QLatin1Char('0'));
        // `i / 3` puts three entries on each day, from 1 June 2024 through 20 June 2024 (i = 59
        // gives day offset 19).
        e.date = QDate(2024, 6, 1).addDays(i / 3);
        e.account = QStringLiteral("200");
        e.amount = QStringLiteral("11.00");
        e.gst = QStringLiteral("1.00");
        books.addEntry(e);
    }
}

QString PdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") });
    // The tool gets up to 120 seconds; a failure only warns, and whatever output there is,
    // possibly none, is still returned, so the calling test's own checks fail.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning("pdftotext failed on %s", qPrintable(file));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList PdfPages(const QString &file)
{
    // Pages are split on form feeds, and a blank piece after the last one is dropped so that it is
    // not counted as a page.
    QStringList pages = PdfText(file).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList LinesWith(const QString &text, const QString &needle)
{
    QStringList out;
    // Each line is tested on its own and kept in its original order.
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (l.contains(needle))
            out << l;
    return out;
}

// Every name must occur exactly once and no earlier than the name before it; on failure `why` is
// set, so it must not be null. For "B A" with names {"A","B"}, A is found at 2 and B at 0, which
// gives "B is out of order".
bool InOrder(const QString &text, const QStringList &names, QString *why)
{
    qsizetype last = -1;
    for (const QString &n : names) {
        const qsizetype at = text.indexOf(n);
        if (at < 0) {
            *why = n + QStringLiteral(" is missing");
            return false;
        }
        // Searching again from one past the first match finds any second occurrence, even one that
        // overlaps the first.
        if (text.indexOf(n, at + 1) >= 0) {
            *why = n + QStringLiteral(" occurs more than once");
            return false;
        }
        if (at < last) {
            *why = n + QStringLiteral(" is out of order");
            return false;
        }
        last = at;
    }
    return true;
}

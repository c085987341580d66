// The journal and the reports out to CSV and XLSX: the files as written,
// the XLSX read back by openpyxl, formula-like text that never runs, the CSV
// read back into empty books giving the same entries, the main window's grid
// as filtered and sorted, the report preview, and `purselog-admin export`.

#include "ExchangeKit.h"
#include "StatementFiles.h"
#include "TestSupport.h"

#include "plCheckedSaveFile.h"
#include "plExport.h"
#include "plImport.h"
#include "plImportProfiles.h"
#include "plDataGrid.h"
#include "plJournalSelect.h"
#include "plMain.h"
#include "plReportFrame.h"
#include "plReportPreview.h"
#include "plReportRows.h"
#include "plReports.h"
#include "plStatementReaders.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using ExchangeKit::EntryTexts;

namespace {

// A small journal with every kind of value an export has to carry.
void fillSample(TestBooks &b)
{
    // The accounts go in before the entries that use their codes. The account-list report expects
    // them as PIDs 1, 2 and 3, in this order.
    b.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    b.addAccount(QStringLiteral("200"), QStringLiteral("INCOME"));
    b.addAccount(QStringLiteral("450"), QStringLiteral("OFFICE"));
    // The expected files below take the entries' PIDs as 1 to 8, in the order of these calls.
    auto add = [&b](const char *type, QDate date, const char *method, const char *ref,
                    const QString &payee, const char *desc, const char *account, const char *amount,
                    int incl, const char *gst, int ovr) {
        TestBooks::Entry e;
        e.type = QString::fromUtf8(type);
        e.date = date;
        e.method = QString::fromUtf8(method);
        e.reference = QString::fromUtf8(ref);
        e.payee = payee;
        e.description = QString::fromUtf8(desc);
        e.account = QString::fromUtf8(account);
        e.amount = QString::fromLatin1(amount);
        e.includesGst = incl;
        e.gst = QString::fromLatin1(gst);
        e.overrideGst = ovr;
        b.addEntry(e);
    };
    // The comma in the payee and the quotes in the description force CSV quoting. The description
    // comes out as "SHELVING ""XL""", with its inner quotes doubled.
    add("PURCHASES", QDate(2024, 8, 2), "CHEQUE", "100231", QStringLiteral("BUNNINGS, WAREHOUSE"),
        "SHELVING \"XL\"", "450", "110.00", 1, "10.00", 0);
    // GST override is set, with a GST of 99.99. The journal CSV expects 99.99 and OVERRIDEGST 1
    // exactly as stored.
    add("PAYMENTS", QDate(2024, 8, 3), "EFT", "INV-9", QStringLiteral("ACME"), "CONSULTING", "200",
        "1100.00", 1, "99.99", 1);
    // The amount has four decimals. The journal export keeps 12.3456, while the report rows round
    // it to 12.35.
    add("PURCHASES", QDate(2024, 8, 3), "CASH", "", QStringLiteral("AUSTRALIA POST"), "STAMPS",
        "450", "12.3456", 0, "0", 0);
    // Each text field here starts with a character a spreadsheet reads as the start of a formula
    // (@, -, = or +). The CSV prefixes each with an apostrophe. The XLSX keeps them as plain
    // string cells.
    add("PURCHASES", QDate(2024, 8, 4), "@CASH", "-REFUND",
        QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), "+61 2 4200 1234", "100", "5.00", 1,
        "0.45", 0);
    // Accented letters and a character outside the Basic Multilingual Plane check the UTF-8
    // output. A description that already starts with an apostrophe gets a second one in the CSV
    // (''QUOTED) and still survives the round trip unchanged.
    add("PAYMENTS", QDate(2024, 8, 5), "EFT", "",
        QString::fromUtf16(u"CAF\u00c9 \u00c9CLAIR \U0001F600"), "'QUOTED", "200", "0.06", 1,
        "0.01", 0);
    // Type, method and account are empty, and the amount is 0. The CSV shows 0.00 and 0 flags, and
    // the XLSX gives this entry its own "TOTAL, NO TYPE" row.
    add("", QDate(2024, 8, 5), "", "", QString(), "", "", "0", 0, "0",
        0); // a copy of an empty journal
    // This entry shares its date with entries 5 and 6, so the order among the three falls to the
    // PID.
    add("PURCHASES", QDate(2024, 8, 5), "CASH", "", QStringLiteral("SECOND SAME DAY"), "X", "100",
        "1.00", 1, "0.09", 0);
    // This entry has the earliest date but the highest PID, 8. The journal export, newest first,
    // puts it last; the reports, oldest first, put it first.
    add("PURCHASES", QDate(2024, 8, 1), "CASH", "", QStringLiteral("LATE ENTRY"), "ENTERED AFTER",
        "100", "2.20", 1, "0.20", 0);
}

// A missing file yields a marker naming the path instead of an empty string. A failed comparison
// then shows which file was absent instead of looking like an empty export.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(f.readAll());
}

// openpyxl's view of a workbook: every cell's type and value, number formats,
// widths, frozen panes, and the totals row's cached values.
QJsonObject readXlsx(const QString &path)
{
    // The workbook is loaded twice. The first load gives formulas and cell types; the second, with
    // data_only, gives the values cached in the file, since openpyxl does not compute formulas.
    // Each cell comes out as [data_type, value], with dates as ISO text. A column's width is null
    // unless it was set explicitly.
    static const char *script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
cached = openpyxl.load_workbook(sys.argv[1], data_only=True).active
def plain(v):
    return v.isoformat() if hasattr(v, 'isoformat') else v
out = {'title': ws.title, 'freeze': ws.freeze_panes, 'rows': [], 'formats': [], 'widths': [], 'cached': [], 'cachedRows': []}
for row in ws.iter_rows():
    out['rows'].append([[c.data_type, plain(c.value)] for c in row])
    out['formats'].append([c.number_format for c in row])
for row in cached.iter_rows():
    out['cachedRows'].append([plain(c.value) for c in row])
out['cached'] = out['cachedRows'][-1] if out['cachedRows'] else []
for i in range(1, ws.max_column + 1):
    d = ws.column_dimensions[openpyxl.utils.get_column_letter(i)]
    out['widths'].append(d.width if d.customWidth else None)
print(json.dumps(out))
)PY";
    QProcess p;
    // The script is passed with -c, and the workbook path becomes sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"), QString::fromLatin1(script), path });
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    // A failure is only logged. The empty standard output then parses to an empty object, so the
    // calling test fails on the values it cannot find.
    if (p.exitCode() != 0)
        qWarning("openpyxl: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(out).object();
}

// Returns the cell's [type, value] pair; for example, cell(x, 1, 2) is the JRNLTYPE header.
// Indices past the end give an empty array instead of stopping the test.
QJsonArray cell(const QJsonObject &book, int row, int col) // from 1, as a spreadsheet counts
{
    return book.value(QStringLiteral("rows")).toArray().at(row - 1).toArray().at(col - 1).toArray();
}

// With the default selection, the rows come newest date first and, within one date, higher PID
// first. That order gives 7, 6, 5, 4, 3, 2, 1, 8 for the sample.
void writeJournal(TestBooks &b, const QString &path, bool xlsx,
                  const JournalSelection &sel = JournalSelection())
{
    const JournalRows rows = selectJournal(b.db(), sel);
    const auto view = rows.view();
    const auto table = journalExportTable(*view);
    if (xlsx)
        writeXlsx(*table, path);
    else
        writeCsv(*table, path);
}

// This column order differs from the database order that EntryTexts uses. Every line ends in CRLF.
const QString kHeader = QStringLiteral(
        "PID,JRNLTYPE,PAYMETHOD,JRNLDATE,PAYEE,REFERENCE,DESCRIPTION,ACCOUNTCODE,AMOUNT,GST,"
        "INCLUDESGST,OVERRIDEGST\r\n");

} // namespace

// Each slot builds its own books. m_dir holds the output files for the lifetime of the test object
// and removes them with it.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void journalCsvAsWritten();
    void csvRoundTrip();
    void xlsxReadBack();
    void writeFailsLeavesNothing();
    void gridAsFilteredAndSorted();
    void reportRowsCsv_data();
    void reportRowsCsv();
    void reportFromPreviewToXlsx();
    void commandLine();
    void fullDiskKeepsTheOlderFile_data();
    void fullDiskKeepsTheOlderFile();
    void exportOntoARealFullDisk_data();
    void exportOntoARealFullDisk();
    void shortWorkbookNeverCommitted_data();
    void shortWorkbookNeverCommitted();

private:
    QTemporaryDir m_dir;
};

// The expected text is checked byte for byte. Money has two decimals unless more are stored
// (12.3456). Flags are 0 or 1, and empty fields stay empty. Formula-like text gains a leading
// apostrophe. A field holding a comma or quote is wrapped in quotes, with its inner quotes
// doubled.
void TestExport::journalCsvAsWritten()
{
    TestBooks books;
    fillSample(books);
    const QString path = m_dir.path() + QStringLiteral("/journal.csv");
    writeJournal(books, path, false);
    QCOMPARE(readText(path),
             kHeader
                     + QStringLiteral(
                             "7,PURCHASES,CASH,2024-08-05,SECOND SAME DAY,,X,100,1.00,0.09,1,0\r\n")
                     + QStringLiteral("6,,,2024-08-05,,,,,0.00,0.00,0,0\r\n")
                     + QString::fromUtf16(u"5,PAYMENTS,EFT,2024-08-05,CAF\u00c9 \u00c9CLAIR "
                                          u"\U0001F600,,''QUOTED,200,0.06,0.01,1,0\r\n")
                     + QStringLiteral("4,PURCHASES,'@CASH,2024-08-04,\"'=HYPERLINK(\"\"http://"
                                      "x\"\",\"\"y\"\")\",'-REFUND,"
                                      "'+61 2 4200 1234,100,5.00,0.45,1,0\r\n")
                     + QStringLiteral("3,PURCHASES,CASH,2024-08-03,AUSTRALIA "
                                      "POST,,STAMPS,450,12.3456,0.00,0,0\r\n")
                     + QStringLiteral("2,PAYMENTS,EFT,2024-08-03,ACME,INV-9,CONSULTING,200,1100.00,"
                                      "99.99,1,1\r\n")
                     + QStringLiteral("1,PURCHASES,CHEQUE,2024-08-02,\"BUNNINGS, "
                                      "WAREHOUSE\",100231,\"SHELVING \"\"XL\"\"\",450,"
                                      "110.00,10.00,1,0\r\n")
                     + QStringLiteral("8,PURCHASES,CASH,2024-08-01,LATE ENTRY,,ENTERED "
                                      "AFTER,100,2.20,0.20,1,0\r\n"));
}

// The journal CSV is read back through the general statement reader and imported into other books
// that have the same account codes. Each entry must match column for column, and the entries must
// keep their relative order.
void TestExport::csvRoundTrip()
{
    TestBooks from;
    fillSample(from);
    const QString path = m_dir.path() + QStringLiteral("/roundtrip.csv");
    writeJournal(from, path, false);
    const QStringList original = EntryTexts(from);
    QCOMPARE(original.size(), 8);

    TestBooks to;
    for (const char *code : { "100", "200", "450" })
        to.addAccount(QLatin1String(code), QStringLiteral("SAME CODES"));
    // formatName shows that the reader recognised the file as a journal CSV.
    const Statement st = readStatementFile(path, StatementReadOptions());
    QCOMPARE(st.formatName, QStringLiteral("journal CSV"));
    {
        // The inner scope ends this first session before the books are compared and a second
        // session is opened on them.
        ImportSession s(to.db(), st, ImportDefaults());
        QCOMPARE(s.count(ImportLine::Status::Ready), 8);
        QCOMPARE(s.write(), 8);
    }
    // Every column, GST and flags included, and the order entries were made.
    QCOMPARE(EntryTexts(to), original);
    // list(pid, ',') joins the PIDs, taken in date order, into one text. Equal texts mean the
    // imported entries got PIDs in the same relative order as the originals, including entry 8
    // coming after the entries dated later than it.
    QCOMPARE(to.scalar(QStringLiteral("select list(pid, ',') from (select pid from purselog order "
                                      "by jrnldate, pid)")),
             from.scalar(QStringLiteral("select list(pid, ',') from (select pid from purselog "
                                        "order by jrnldate, pid)")));

    // A second time adds nothing.
    ImportSession again(to.db(), readStatementFile(path, StatementReadOptions()), ImportDefaults());
    // Every line of the same file now matches an entry the first import wrote. All eight count as
    // duplicates, nothing is written, and the books still hold 8 entries.
    QCOMPARE(again.count(ImportLine::Status::Duplicate), 8);
    QCOMPARE(again.write(), 0);
    QCOMPARE(to.count(), 8);
}

void TestExport::xlsxReadBack()
{
    TestBooks books;
    fillSample(books);
    const QString path = m_dir.path() + QStringLiteral("/journal.xlsx");
    writeJournal(books, path, true);
    const QJsonObject x = readXlsx(path);
    QCOMPARE(x.value(QStringLiteral("title")).toString(), QStringLiteral("Journal"));
    QCOMPARE(x.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    const QJsonArray rows = x.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 12); // header, eight entries, a total per journal type

    QStringList header;
    for (int c = 1; c <= 12; ++c)
        header << cell(x, 1, c).at(1).toString();
    QCOMPARE(header.join(QLatin1Char(',')) + QStringLiteral("\r\n"), kHeader);

    // Entry 4: text that looks like formulas stays text.
    const QJsonArray r5 = rows.at(4).toArray();
    // Compares openpyxl's data_type code (n number, s string, d date, f formula) and the cell's
    // value together.
    auto is = [](const QJsonArray &c, const char *type, const QJsonValue &v) {
        return c.at(0).toString() == QLatin1String(type) && c.at(1) == v;
    };
    // rows.at(4) is sheet row 5: the header comes first, then entries 7, 6, 5 and 4 in journal
    // order.
    QVERIFY(is(r5.at(0).toArray(), "n", 4));
    QVERIFY(is(r5.at(2).toArray(), "s", QStringLiteral("@CASH")));
    QVERIFY(is(r5.at(3).toArray(), "d", QStringLiteral("2024-08-04T00:00:00")));
    QVERIFY(is(r5.at(4).toArray(), "s", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")));
    QVERIFY(is(r5.at(5).toArray(), "s", QStringLiteral("-REFUND")));
    QVERIFY(is(r5.at(6).toArray(), "s", QStringLiteral("+61 2 4200 1234")));
    // The account code stays a string cell, while the amount and GST become numbers.
    QVERIFY(is(r5.at(7).toArray(), "s", QStringLiteral("100")));
    QVERIFY(is(r5.at(8).toArray(), "n", 5.0));
    QVERIFY(is(r5.at(9).toArray(), "n", 0.45));
    // Entry 3: every decimal kept, shown with two.
    const QJsonArray r6 = rows.at(5).toArray();
    QVERIFY(is(r6.at(8).toArray(), "n", 12.3456));
    // rows.at(3) is entry 5. Its description keeps its single apostrophe, where the CSV doubles
    // it.
    QVERIFY(is(rows.at(3).toArray().at(4).toArray(), "s",
               QString::fromUtf16(u"CAF\u00c9 \u00c9CLAIR \U0001F600")));
    QVERIFY(is(rows.at(3).toArray().at(6).toArray(), "s", QStringLiteral("'QUOTED")));
    // Formats row 1 is the first entry row. The PID is a whole number, the date is shown day
    // first, and money has two decimals.
    const QJsonArray formats = x.value(QStringLiteral("formats")).toArray().at(1).toArray();
    QCOMPARE(formats.at(0).toString(), QStringLiteral("0"));
    QCOMPARE(formats.at(3).toString(), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(formats.at(8).toString(), QStringLiteral("0.00"));
    QCOMPARE(formats.at(9).toString(), QStringLiteral("0.00"));

    // Money in and money out are never added together: a totals row per
    // journal type, as formulas of our own with their values; the entry
    // without a type has its own, as plain numbers.
    QVERIFY(is(cell(x, 10, 2), "s", QStringLiteral("TOTAL, NO TYPE")));
    QVERIFY(is(cell(x, 10, 9), "n", 0));
    QVERIFY(is(cell(x, 11, 2), "s", QStringLiteral("TOTAL PAYMENTS")));
    // The SUMIF ranges cover data rows 2 to 9, the eight entries, and pick rows by the type in
    // column B. Each total therefore adds only its own type.
    QVERIFY(is(cell(x, 11, 9), "f", QStringLiteral("=SUMIF(B2:B9,\"PAYMENTS\",I2:I9)")));
    QVERIFY(is(cell(x, 11, 10), "f", QStringLiteral("=SUMIF(B2:B9,\"PAYMENTS\",J2:J9)")));
    QVERIFY(is(cell(x, 12, 2), "s", QStringLiteral("TOTAL PURCHASES")));
    QVERIFY(is(cell(x, 12, 9), "f", QStringLiteral("=SUMIF(B2:B9,\"PURCHASES\",I2:I9)")));
    const QJsonArray cached = x.value(QStringLiteral("cachedRows")).toArray();
    // Cached row 11 is PAYMENTS: 1100.00 + 0.06 = 1100.06, with GST 99.99 + 0.01 = 100.00. Row 12
    // is PURCHASES: 110 + 12.3456 + 5 + 1 + 2.2 = 130.5456, with GST 10 + 0 + 0.45 + 0.09 + 0.2 =
    // 10.74.
    QCOMPARE(cached.at(10).toArray().at(8).toDouble(), 1100.06);
    QCOMPARE(cached.at(10).toArray().at(9).toDouble(), 100.0);
    QCOMPARE(cached.at(11).toArray().at(8).toDouble(), 130.5456);
    QCOMPARE(cached.at(11).toArray().at(9).toDouble(), 10.74);

    // Every column needs an explicit width of at least 8. A null width reads as 0 here and fails
    // the check.
    const QJsonArray widths = x.value(QStringLiteral("widths")).toArray();
    QCOMPARE(widths.size(), 12);
    for (int c = 0; c < 12; ++c)
        QVERIFY2(widths.at(c).toDouble() >= 8, qPrintable(QString::number(c)));
    // The payee column is wide enough for its longest text (26 characters).
    QVERIFY(widths.at(4).toDouble() >= 26 && widths.at(4).toDouble() <= 62);
}

// A missing folder makes both writers throw ExportError. An existing file at the target is
// replaced: its content is no longer "old", and no hidden file matching .*.part is left in the
// folder.
void TestExport::writeFailsLeavesNothing()
{
    TestBooks books;
    fillSample(books);
    const JournalRows rows = selectJournal(books.db(), JournalSelection());
    const auto view = rows.view();
    const auto table = journalExportTable(*view);
    const QString missing = m_dir.path() + QStringLiteral("/no/such/folder/out");
    QVERIFY_THROWS_EXCEPTION(ExportError, writeCsv(*table, missing + QStringLiteral(".csv")));
    QVERIFY_THROWS_EXCEPTION(ExportError, writeXlsx(*table, missing + QStringLiteral(".xlsx")));
    // An existing file is replaced whole or left as it was.
    const QString kept = m_dir.path() + QStringLiteral("/kept.xlsx");
    QFile f(kept);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    writeXlsx(*table, kept);
    QVERIFY(readText(kept) != QStringLiteral("old"));
    const QStringList leftovers =
            QDir(m_dir.path()).entryList({ QStringLiteral(".*.part") }, QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, QStringList());
}

void TestExport::gridAsFilteredAndSorted()
{
    TestBooks books;
    fillSample(books);
    books.closeDb();
    // The responders answer the message boxes and file dialogs. files.answers queues the paths the
    // Save dialog returns, files.requests records what was asked, and msg.calls records the
    // messages shown.
    MsgResponder msg;
    FileResponder files;
    Tmain w;
    // The search text PURCHASES keeps entries 1, 3, 4, 7 and 8. Sorting AMOUNT ascending orders
    // them 1.00 (7), 2.20 (8), 5.00 (4), 12.3456 (3), 110.00 (1), which is the PID order checked
    // below.
    w.cxGrid->setFindText(QStringLiteral("PURCHASES"));
    w.cxGrid->sortByColumn(8, Qt::AscendingOrder); // AMOUNT
    const QString csv = m_dir.path() + QStringLiteral("/grid.csv");
    files.answers.enqueue(csv);
    w.findChild<QAction *>(QStringLiteral("miExportCSV"))->trigger();
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests.first().mode, FileDialogRequest::Save);
    QCOMPARE(files.requests.first().defaultSuffix, QStringLiteral("csv"));
    QStringList pids;
    const QStringList lines = readText(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first() + QStringLiteral("\r\n"), kHeader);
    for (int i = 1; i < lines.size(); ++i)
        pids << lines.at(i).section(QLatin1Char(','), 0, 0);
    QCOMPARE(pids, QStringList({ "7", "8", "4", "3", "1" }));

    const QString xlsx = m_dir.path() + QStringLiteral("/grid.xlsx");
    files.answers.enqueue(xlsx);
    w.findChild<QAction *>(QStringLiteral("miExportXLSX"))->trigger();
    const QJsonObject x = readXlsx(xlsx);
    // 7 rows: the header, the five filtered entries and one totals row. The cached total of that
    // last row is 130.5456, the sum of the five amounts.
    QCOMPARE(x.value(QStringLiteral("rows")).toArray().size(), 7);
    QCOMPARE(cell(x, 2, 1).at(1).toInt(), 7);
    QCOMPARE(cell(x, 6, 1).at(1).toInt(), 1);
    QCOMPARE(x.value(QStringLiteral("cached")).toArray().at(8).toDouble(), 130.5456);

    // Cancelled: nothing written, nothing said.
    files.answers.enqueue(QString());
    // An empty answer means the dialog was cancelled, so no file is written and no message is
    // shown.
    w.findChild<QAction *>(QStringLiteral("miExportCSV"))->trigger();
    QCOMPARE(msg.calls.size(), 0);
}

void TestExport::reportRowsCsv_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // The journal report holds only the PURCHASES entries, oldest first, so entry 8 leads. It
    // rounds 12.3456 to 12.35, unlike the journal export.
    QTest::newRow("journal")
            << "journal"
            << QStringLiteral(
                       "PID,Journal Date,Journal Type,PAYMENT METHOD,PAYEE,REFERENCE,DESCRIPTION "
                       "OF ITEM,"
                       "ACCOUNT CODE,AMOUNT PAID,GST PAID\r\n"
                       "8,2024-08-01,PURCHASES,CASH,LATE ENTRY,,ENTERED AFTER,100,2.20,0.20\r\n"
                       "1,2024-08-02,PURCHASES,CHEQUE,\"BUNNINGS, WAREHOUSE\",100231,\"SHELVING "
                       "\"\"XL\"\"\","
                       "450,110.00,10.00\r\n"
                       "3,2024-08-03,PURCHASES,CASH,AUSTRALIA POST,,STAMPS,450,12.35,0.00\r\n"
                       "4,2024-08-04,PURCHASES,'@CASH,\"'=HYPERLINK(\"\"http://"
                       "x\"\",\"\"y\"\")\",'-REFUND,"
                       "'+61 2 4200 1234,100,5.00,0.45\r\n"
                       "7,2024-08-05,PURCHASES,CASH,SECOND SAME DAY,,X,100,1.00,0.09\r\n");
    // Again only PURCHASES entries, grouped under account 100 and then 450, with the group caption
    // repeated on every line. Within a group the rows follow PID order (4, 7, 8), not date order.
    QTest::newRow("by account, with its groups")
            << "by-account"
            << QStringLiteral("ACCOUNT,PID,Journal Date,Journal Type,PAYMENT "
                              "METHOD,PAYEE,REFERENCE,DESCRIPTION OF ITEM,AMOUNT PAID,"
                              "GST PAID\r\n"
                              "CODE: 100 - "
                              "GENERAL,4,2024-08-04,PURCHASES,'@CASH,\"'=HYPERLINK(\"\"http://"
                              "x\"\",\"\"y\"\")\",'-REFUND,"
                              "'+61 2 4200 1234,5.00,0.45\r\n"
                              "CODE: 100 - GENERAL,7,2024-08-05,PURCHASES,CASH,SECOND SAME "
                              "DAY,,X,1.00,0.09\r\n"
                              "CODE: 100 - GENERAL,8,2024-08-01,PURCHASES,CASH,LATE ENTRY,,ENTERED "
                              "AFTER,2.20,0.20\r\n"
                              "CODE: 450 - OFFICE,1,2024-08-02,PURCHASES,CHEQUE,\"BUNNINGS, "
                              "WAREHOUSE\",100231,\"SHELVING \"\"XL\"\"\","
                              "110.00,10.00\r\n"
                              "CODE: 450 - OFFICE,3,2024-08-03,PURCHASES,CASH,AUSTRALIA "
                              "POST,,STAMPS,12.35,0.00\r\n");
    // The account PIDs follow the order in which fillSample added the accounts.
    QTest::newRow("account list")
            << "account-list"
            << QStringLiteral(
                       "PID,ACCOUNT CODE,ACCOUNT DESCRIPTION\r\n1,100,GENERAL\r\n2,200,INCOME\r\n"
                       "3,450,OFFICE\r\n");
    // All eight entries appear, newest first like the journal export, but under report headings
    // and with two-decimal rounding. The type-less entry 6 shows amounts of 0.00.
    QTest::newRow("custom: the journal list")
            << "custom"
            << QStringLiteral("PID,Journal Date,Journal Type,PAYMENT "
                              "METHOD,PAYEE,REFERENCE,DESCRIPTION OF ITEM,ACCOUNT CODE,"
                              "AMOUNT PAID,GST PAID\r\n"
                              "7,2024-08-05,PURCHASES,CASH,SECOND SAME DAY,,X,100,1.00,0.09\r\n"
                              "6,2024-08-05,,,,,,,0.00,0.00\r\n")
                    + QString::fromUtf16(u"5,2024-08-05,PAYMENTS,EFT,CAF\u00c9 \u00c9CLAIR "
                                         u"\U0001F600,,''QUOTED,200,0.06,0.01\r\n")
                    + QStringLiteral(
                            "4,2024-08-04,PURCHASES,'@CASH,\"'=HYPERLINK(\"\"http://"
                            "x\"\",\"\"y\"\")\",'-REFUND,"
                            "'+61 2 4200 1234,100,5.00,0.45\r\n"
                            "3,2024-08-03,PURCHASES,CASH,AUSTRALIA POST,,STAMPS,450,12.35,0.00\r\n"
                            "2,2024-08-03,PAYMENTS,EFT,ACME,INV-9,CONSULTING,200,1100.00,99.99\r\n"
                            "1,2024-08-02,PURCHASES,CHEQUE,\"BUNNINGS, "
                            "WAREHOUSE\",100231,\"SHELVING \"\"XL\"\"\",450,"
                            "110.00,10.00\r\n"
                            "8,2024-08-01,PURCHASES,CASH,LATE ENTRY,,ENTERED "
                            "AFTER,100,2.20,0.20\r\n");
}

// The table is built from the report form's rows and written as CSV. The same form must still
// prepare at least one page afterwards.
void TestExport::reportRowsCsv()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    TestBooks books;
    fillSample(books);
    books.closeDb();
    ReportRequest r;
    r.kind = kind;
    r.start = QDate(2024, 8, 1);
    r.end = QDate(2024, 8, 31);
    ReportJob job(r);
    const auto table = reportRowsTable(job.form());
    const QString path = m_dir.path() + QStringLiteral("/report.csv");
    writeCsv(*table, path);
    QCOMPARE(readText(path), expected);
    // The report itself prints as before.
    QVERIFY(job.form().Prepare().pageCount >= 1);
}

void TestExport::reportFromPreviewToXlsx()
{
    TestBooks books;
    fillSample(books);
    books.closeDb();
    MsgResponder msg;
    FileResponder files;
    const QString path = m_dir.path() + QStringLiteral("/gst.xlsx");
    files.answers.enqueue(path);
    int shown = 0;
    // The hook runs when the preview is shown and triggers the preview's XLSX action, which takes
    // its path from the queued file answer. The hook is cleared after the job so that previews
    // elsewhere are left alone.
    ReportPreview::setShowHook([&shown](ReportPreview &p) {
        ++shown;
        p.findChild<QAction *>(QStringLiteral("actExportXLSX"))->trigger();
    });
    ReportRequest r;
    r.kind = QStringLiteral("gst");
    r.start = QDate(2024, 8, 1);
    r.end = QDate(2024, 8, 31);
    {
        ReportJob job(r);
        job.form().Preview();
    }
    ReportPreview::setShowHook({});
    QCOMPARE(shown, 1);
    QCOMPARE(msg.calls.size(), 0);
    QCOMPARE(files.requests.first().defaultSuffix, QStringLiteral("xlsx"));

    const QJsonObject x = readXlsx(path);
    QCOMPARE(x.value(QStringLiteral("title")).toString(), QStringLiteral("GST Report"));
    QStringList header;
    for (int c = 1; c <= 9; ++c)
        header << cell(x, 1, c).at(1).toString();
    QCOMPARE(header,
             QStringList({ "GROUP", "Date", "GST CODE", "ID#", "Name / Description",
                           "Purchases Made", "Payments Received", "GST on Purchases",
                           "GST on Payments" }));
    const QJsonArray rows = x.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 10); // header, eight entries, totals
    // The first line: the oldest GST entry, amounts as numbers, blank cells blank.
    QCOMPARE(cell(x, 2, 1).at(1).toString(), QStringLiteral("GST - Goods & Services Tax"));
    QCOMPARE(cell(x, 2, 2).at(0).toString(), QStringLiteral("d"));
    QCOMPARE(cell(x, 2, 2).at(1).toString(), QStringLiteral("2024-08-01T00:00:00"));
    QCOMPARE(cell(x, 2, 5).at(1).toString(), QStringLiteral("LATE ENTRY"));
    QCOMPARE(cell(x, 2, 6).at(1).toDouble(), 2.2);
    QVERIFY(cell(x, 2, 7).at(1).isNull());
    QCOMPARE(cell(x, 2, 8).at(1).toDouble(), 0.2);
    QVERIFY(cell(x, 2, 9).at(1).isNull());
    // Row 5 joins payee and reference as "payee (reference)". The formula-like result is still a
    // string cell.
    QCOMPARE(cell(x, 5, 5).at(1).toString(),
             QStringLiteral("=HYPERLINK(\"http://x\",\"y\") (-REFUND)"));
    QCOMPARE(cell(x, 5, 5).at(0).toString(), QStringLiteral("s"));
    // Entry 3, which includes no GST, is grouped under N-T and shows 12.35 after rounding.
    QCOMPARE(cell(x, 8, 1).at(1).toString(), QStringLiteral("N-T - Not Reportable"));
    QCOMPARE(cell(x, 8, 6).at(1).toDouble(), 12.35);
    const QJsonArray cached = x.value(QStringLiteral("cached")).toArray();
    // The totals add the rounded amounts: 110 + 12.35 + 5 + 1 + 2.2 = 130.55 (against the
    // journal's 130.5456). Payments total 1100.06, and GST comes to 10.74 on purchases and 100.00
    // on payments.
    QCOMPARE(cached.at(5).toDouble(), 130.55);
    QCOMPARE(cached.at(6).toDouble(), 1100.06);
    QCOMPARE(cached.at(7).toDouble(), 10.74);
    QCOMPARE(cached.at(8).toDouble(), 100.0);
}

// Runs the admin program on the books' ini file four ways: a filtered CSV, a full XLSX, a full CSV
// imported into other books, and a set of bad arguments.
void TestExport::commandLine()
{
    TestBooks books;
    fillSample(books);
    books.closeDb();
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    const QString csv = m_dir.path() + QStringLiteral("/cli.csv");
    auto run = [](const QStringList &a) {
        return ExchangeKit::RunAdmin(QStringLiteral(PURSELOG_ADMIN), a);
    };
    // The date range holds entries 1 to 4, and PURCHASES narrows them to 1, 3 and 4. The filter
    // -STAMPS drops entry 3, leaving 4 and then 1, newest first.
    ExchangeKit::AdminRun r = run(
            { QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
              QStringLiteral("--out"), csv, QStringLiteral("--from"), QStringLiteral("2024-08-02"),
              QStringLiteral("--to"), QStringLiteral("2024-08-04"), QStringLiteral("--type"),
              QStringLiteral("PURCHASES"), QStringLiteral("--filter"), QStringLiteral("-STAMPS"),
              QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    // On success the program prints only the written path and a newline.
    QCOMPARE(r.out, csv + QLatin1Char('\n'));
    QCOMPARE(
            readText(csv),
            kHeader
                    + QStringLiteral("4,PURCHASES,'@CASH,2024-08-04,\"'=HYPERLINK(\"\"http://"
                                     "x\"\",\"\"y\"\")\","
                                     "'-REFUND,'+61 2 4200 1234,100,5.00,0.45,1,0\r\n")
                    + QStringLiteral("1,PURCHASES,CHEQUE,2024-08-02,\"BUNNINGS, WAREHOUSE\",100231,"
                                     "\"SHELVING \"\"XL\"\"\",450,110.00,10.00,1,0\r\n"));

    const QString xlsx = m_dir.path() + QStringLiteral("/cli.xlsx");
    r = run({ QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("xlsx"),
              QStringLiteral("--out"), xlsx, QStringLiteral("--ini"), ini });
    QCOMPARE(r.exitCode, 0);
    // With no filters every entry goes out, giving the same 12 rows as in xlsxReadBack.
    QCOMPARE(readXlsx(xlsx).value(QStringLiteral("rows")).toArray().size(), 12);

    // And back in, through the command line, into empty books.
    TestBooks empty;
    for (const char *code : { "100", "200", "450" })
        empty.addAccount(QLatin1String(code), QStringLiteral("X"));
    empty.closeDb();
    const QString all = m_dir.path() + QStringLiteral("/all.csv");
    QCOMPARE(run({ QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                   QStringLiteral("--out"), all, QStringLiteral("--ini"), ini })
                     .exitCode,
             0);
    r = run({ QStringLiteral("import"), all, QStringLiteral("--ini"),
              empty.dir() + QStringLiteral("purselog.ini") });
    // The summary counts the lines written, the duplicates skipped and the lines refused.
    QCOMPARE(r.out, QStringLiteral("imported 8, duplicates 0, refused 0\n"));
    QCOMPARE(EntryTexts(empty), EntryTexts(books));

    const struct
    {
        QStringList args;
        const char *message;
    } bad[] = {
        { { QStringLiteral("--format"), QStringLiteral("ods"), QStringLiteral("--out"), csv },
          "--format must be csv or xlsx" },
        { { QStringLiteral("--format"), QStringLiteral("csv") }, "--out names the file to write" },
        { { QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), csv,
            QStringLiteral("--from"), QStringLiteral("2024-13-01") },
          "--from must be a date written YYYY-MM-DD" },
        { { QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), csv,
            QStringLiteral("--to"), QStringLiteral("1/8/2024") },
          "--to must be a date written YYYY-MM-DD" },
    };
    // Each bad argument set must exit with 2, which is apart from the 1 for a failed write, and
    // must name the problem on standard error.
    for (const auto &b : bad) {
        r = run(QStringList{ QStringLiteral("export"), QStringLiteral("--ini"), ini } + b.args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QLatin1String(b.message)), qPrintable(r.err));
    }
}

void TestExport::fullDiskKeepsTheOlderFile_data()
{
    // What is written, and where the disk is full (bytes into the file, or
    // the flush to the disk).
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("afterBytes");
    QTest::addColumn<bool>("atSync");
    // afterBytes n makes the write fail n bytes into the file. -1 with atSync lets every byte
    // through and fails only the final flush.
    QTest::newRow("CSV, full from the first byte") << "csv" << qint64(0) << false;
    QTest::newRow("CSV, full half way") << "csv" << qint64(300) << false;
    QTest::newRow("CSV, the last flush fails") << "csv" << qint64(-1) << true;
    QTest::newRow("XLSX, the last flush fails") << "xlsx" << qint64(-1) << true;
    QTest::newRow("report rows, CSV") << "report csv" << qint64(200) << false;
    QTest::newRow("report as PDF") << "pdf" << qint64(1000) << false;
    QTest::newRow("import profiles") << "profiles" << qint64(10) << false;
}

// An older file is put at the target first. Every writer must then fail with the system's no-space
// text and leave that file, and nothing else, in the folder.
void TestExport::fullDiskKeepsTheOlderFile()
{
    QFETCH(QString, what);
    QFETCH(qint64, afterBytes);
    QFETCH(bool, atSync);
    TestBooks books;
    fillSample(books);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/older.out");
    const QByteArray older = "{\"profiles\": []}\n"; // good as any of them
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    const JournalRows rows = selectJournal(books.db(), JournalSelection());
    const auto view = rows.view();
    const auto table = journalExportTable(*view);
    books.closeDb();
    std::unique_ptr<ReportJob> job;
    if (what == QLatin1String("report csv") || what == QLatin1String("pdf")) {
        ReportRequest r;
        r.kind = QStringLiteral("journal");
        r.start = QDate(2024, 8, 1);
        r.end = QDate(2024, 8, 31);
        job = std::make_unique<ReportJob>(r);
    }
    // The destructor clears the injected fault however the test leaves, including through a failed
    // check that returns early, so later writes run normally.
    struct FaultOff
    {
        ~FaultOff() { setWriteFaultForTests(WriteFault()); }
    } off;
    setWriteFaultForTests({ afterBytes, atSync });
    QString said;
    try {
        if (what == QLatin1String("csv"))
            writeCsv(*table, file);
        else if (what == QLatin1String("xlsx"))
            writeXlsx(*table, file);
        else if (what == QLatin1String("report csv"))
            writeCsv(*reportRowsTable(job->form()), file);
        else if (what == QLatin1String("pdf"))
            job->form().ExportPDF(file);
        else {
            // A minimal CSV mapping, skipping one line and naming the date, amount and payee
            // columns, gives saveImportProfile something to write.
            CsvMapping m;
            m.skip = 1;
            m.dateCol = 1;
            m.amountCol = 2;
            m.payeeCol = 3;
            saveImportProfile(QStringLiteral("BANK"), m, file);
        }
    } catch (const std::exception &e) {
        // errorMessage turns the exception into the text that is reported. That text must contain
        // the system's wording for ENOSPC.
        said = errorMessage(e);
    }
    QVERIFY2(said.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(said));
    QCOMPARE(readText(file).toUtf8(), older);
    // Only older.out remains, so no temporary file was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("older.out") });
}

void TestExport::exportOntoARealFullDisk_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("CSV") << "csv";
    QTest::newRow("XLSX") << "xlsx";
}

void TestExport::exportOntoARealFullDisk()
{
    // The command line's export onto a small file system that fills up:
    // an error and exit 1, the good earlier export there as it was.
    QFETCH(QString, format);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small file system");
    QTemporaryDir dir;
    const QString small = dir.path() + QStringLiteral("/stick");
    QVERIFY(QDir().mkpath(small));
    // A 16 KiB tmpfs is mounted on the folder. If the mount fails, the test is skipped instead of
    // failed.
    if (QProcess::execute(QStringLiteral("mount"),
                          { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=16k,mode=0700"), QStringLiteral("tmpfs"), small })
        != 0)
        QSKIP("cannot mount a small file system here");
    // The destructor unmounts the file system on every way out of the test, including QSKIP and
    // failed checks.
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), { path }); }
    } unmount{ small };

    TestBooks books;
    books.closeDb();
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    auto run = [](const QStringList &a) {
        return ExchangeKit::RunAdmin(QStringLiteral(PURSELOG_ADMIN), a);
    };
    // 5000 generated entries are meant to outgrow the small file system, while the older file fits
    // in it.
    QCOMPARE(run({ QStringLiteral("generate"), QStringLiteral("--entries"), QStringLiteral("5000"),
                   QStringLiteral("--ini"), ini })
                     .exitCode,
             0);
    const QString out = small + QStringLiteral("/journal.") + format;
    const QByteArray older = "the export of last month\n";
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    const ExchangeKit::AdminRun r =
            run({ QStringLiteral("export"), QStringLiteral("--format"), format,
                  QStringLiteral("--out"), out, QStringLiteral("--ini"), ini });
    // Exit code 1 marks a failed write, apart from the 2 for bad arguments.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("%1 cannot be written").arg(out)), qPrintable(r.err));
    QCOMPARE(readText(out).toUtf8(), older);
    QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("journal.") + format });
}

void TestExport::shortWorkbookNeverCommitted_data()
{
    // How a workbook written by the library comes out wrong: a sheet short of
    // rows (a failed write it does not report), a sheet cut off, a damaged entry.
    QTest::addColumn<QString>("damage");
    // An empty problem means workbookProblem must report nothing.
    QTest::addColumn<QString>("problem"); // part of what is said, empty: whole
    QTest::newRow("whole") << "none"
                           << "";
    QTest::newRow("a row missing") << "drop-row"
                                   << "incomplete (11 of 12 rows)";
    QTest::newRow("the sheet cut off") << "cut"
                                       << "incomplete";
    QTest::newRow("a damaged entry") << "crc"
                                     << "damaged";
}

void TestExport::shortWorkbookNeverCommitted()
{
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    TestBooks books;
    fillSample(books);
    const QString path = m_dir.path() + QStringLiteral("/whole.xlsx");
    writeJournal(books, path, true);
    const QString damaged = m_dir.path() + QStringLiteral("/damaged.xlsx");
    // Copies the workbook entry by entry and changes only the first sheet. drop-row removes sheet
    // row 5 (entry 4), and cut keeps the first half of the sheet's XML. crc changes one byte
    // halfway into the sheet's compressed data in the written file. That byte lies past the
    // 30-byte local header and its name and extra fields, so the stored CRC no longer matches.
    static const char *script = R"PY(
import re, sys, zipfile
src, dst, how = sys.argv[1:4]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if info.filename == 'xl/worksheets/sheet1.xml':
            if how == 'drop-row':
                data = re.sub(rb'<row r="5".*?</row>', b'', data, flags=re.S)
            elif how == 'cut':
                data = data[:len(data) // 2]
        zout.writestr(info, data)
if how == 'crc':
    raw = bytearray(open(dst, 'rb').read())
    with zipfile.ZipFile(dst) as z:
        info = z.getinfo('xl/worksheets/sheet1.xml')
    off = info.header_offset
    name_len = int.from_bytes(raw[off + 26:off + 28], 'little')
    extra_len = int.from_bytes(raw[off + 28:off + 30], 'little')
    at = off + 30 + name_len + extra_len + info.compress_size // 2
    raw[at] ^= 0x55
    open(dst, 'wb').write(bytes(raw))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"), QString::fromLatin1(script), path, damaged, damage });
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Header, eight entries, three totals.
    const QString got = workbookProblem(damaged, 12);
    if (problem.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.contains(problem), qPrintable(got));
}

// QTEST_MAIN creates the application and runs every private slot in declaration order, with each
// _data slot feeding the slot of the same name.
QTEST_MAIN(TestExport)
#include "test_export.moc"

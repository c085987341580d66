// Damaged and hostile statement files: statements of each format (OFX 1 and
// 2, QFX, QIF, a bank's CSV, a journal export) mutated at random, and shapes
// made to hang a reader (deep nesting, floods of tags, lines of commas).
// Every file ends in a statement or an ImportError with a message; nothing
// else may come out, and the reading must stay within a budget of work in
// proportion to the file's size (the readers' own count of the characters
// they look at), which is what keeps a large or hostile file from taking
// minutes.

#include "FaultSuite.h"
#include "StatementFiles.h"

#include "plCsv.h"
#include "plStatementReaders.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Faults;
using namespace StatementFiles;

namespace {

// The work a reading may do: a few looks at each character, and a little
// for the file's fixed parts.
qint64 budgetFor(qint64 bytes)
{
    // Roughly sixteen steps per byte plus a fixed allowance. A 1,000-byte file may take 16 × 1,000
    // + 100,000 = 116,000 steps, and a 600,000-byte file about 9.7 million.
    return 16 * bytes + 100000;
}

// One undamaged statement: a name for messages, its bytes, and the options it must be read with.
// Only the CSV seed carries a filled-in mapping; the others use default-constructed options.
struct Seed
{
    QString name;
    QByteArray bytes;
    StatementReadOptions options;
};

// Builds six sound files from one transaction list: OFX 1.02, OFX 2.11, QFX, QIF, a bank CSV and a
// journal CSV. The fuzzing and seedsRead both start from these.
std::vector<Seed> seeds()
{
    std::vector<OfxTxn> txns = SampleTransactions();
    // An interest transaction with every optional field empty, so readers meet blank elements.
    txns.push_back({ "INT", "20240810", "0.42", "I1", "", "", "", "" });
    // A cheque whose name carries the entity "&amp;", so decoding entities is part of every OFX
    // seed.
    txns.push_back({ "CHECK", "20240811", "-80.00", "C2", "0", "R9", "A &amp; B", "M" });
    std::vector<Seed> s;
    s.push_back({ QStringLiteral("OFX 1.02"), Ofx102(txns), {} });
    s.push_back({ QStringLiteral("OFX 2.11"), Ofx211(txns), {} });
    s.push_back({ QStringLiteral("QFX"), Ofx102(txns, "USASCII", "1252", true), {} });
    // Holds option lines, a category list, two accounts and two date styles ("15/08/2024" and
    // "16/8'24"). It also has an amount with a thousands separator.
    s.push_back({ QStringLiteral("QIF"),
                  "!Option:AutoSwitch\n!Account\nNCheque\nTBank\n^\n!Clear:AutoSwitch\n"
                  "!Type:Cat\nNOffice\nE\n^\n!Account\nNCheque\nTBank\n^\n!Type:Bank\n^\n"
                  "D15/08/2024\nT-1,234.56\nPOFFICEWORKS\nMToner\nN100232\n^\nD16/8'24\nU5\n"
                  "T5\nPREFUND\nNDEP\n^\n!Account\nNVisa\nTCCard\n^\n!Type:CCard\n"
                  "D17/08/2024\nT-99.00\nPOpening Balance\n^\n",
                  {} });
    // Columns count from 1 and follow the header Date,Amount,Payee,Type,Balance; skip = 1 passes
    // over that header.
    StatementReadOptions csv;
    csv.format = StatementFormat::Csv;
    csv.mapping.skip = 1;
    csv.mapping.dateCol = 1;
    csv.mapping.amountCol = 2;
    csv.mapping.payeeCol = 3;
    csv.mapping.directionCol = 4;
    csv.mapping.balanceCol = 5;
    csv.guessDateOrder = true;
    // The rows hold a "Pending" date, a dollar sign with thousands separators, a "CR" suffix and
    // doubled quotes inside a quoted field.
    s.push_back({ QStringLiteral("CSV"),
                  "Date,Amount,Payee,Type,Balance\nPending,4.50,CAFE,debit,\n"
                  "12-Dec-2019,\"$1,045.00\",\"AMAZON, INC\",DR,\"1,045.00\"\n"
                  "13/12/2019,20.00 CR,\"SAY \"\"HI\"\"\",credit,1065.00\n",
                  csv });
    // The header comes from journalCsvColumns() with CRLF line ends. The second row has a quoted
    // field holding a CRLF, and the first a value starting with "'=".
    QByteArray journal = journalCsvColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
    journal += "7,PURCHASES,CASH,2024-08-02,SHOP,R1,'=SUM(A1),100,110.0000,10.0000,1,0\r\n"
               "8,PAYMENTS,EFT,2024-08-03,\"A, B\",,\"TWO\r\nLINES\",100,5.0000,0.4500,1,1\r\n";
    s.push_back({ QStringLiteral("journal CSV"), journal, {} });
    return s;
}

// Pieces that mean something to one reader or another.
const QList<QByteArray> &tokens()
{
    // Built once and shared by every call to mutate. Case 5 there draws only indices 0 to 21
    // ("<STMTTRN>" through "&amp;"), so entries added before "&amp;" change what that case
    // inserts.
    static const QList<QByteArray> t = {
        "<STMTTRN>",
        "</STMTTRN>",
        "<OFX>",
        "</OFX>",
        "<STMTRS>",
        "</STMTRS>",
        "<CCSTMTRS>",
        "<BANKTRANLIST>",
        "</BANKTRANLIST>",
        "<TRNAMT>",
        "<DTPOSTED>",
        "<NAME>",
        "<CODE>1",
        "<SEVERITY>ERROR",
        "<STATUS>",
        "</STATUS>",
        "<INVSTMTMSGSRSV1>",
        "<",
        ">",
        "</",
        "/>",
        "&amp;",
        "&#",
        "&#x110000;",
        "&",
        "<!--",
        "-->",
        "<![CDATA[",
        "<?",
        "\"",
        ",",
        ";",
        "\n",
        "\r",
        "\r\n",
        "^",
        "!Type:Bank\n",
        "!Type:CCard\n",
        "!Account\n",
        "D",
        "T-",
        "NPending",
        "Pending",
        "-0",
        "CR",
        "DR",
        "$",
        "\xe2\x82\xac",
        "\xc3",
        "\x00",
        "OFXHEADER:100\n",
        "<?xml version=\"1.0\"?>",
    };
    return t;
}

// Takes its own copy and applies 1 to 5 random edits. Inserting a token has twice the weight of
// each other kind of edit.
QByteArray mutate(QByteArray b, QRandomGenerator &rnd)
{
    const int edits = 1 + int(rnd.bounded(5));
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which is the append point; an empty array always gets
        // position 0.
        const int at = b.isEmpty() ? 0 : int(rnd.bounded(b.size() + 1));
        switch (rnd.bounded(7)) {
        case 0: // a byte changed
            // Needed because the position may equal the size, one past the last byte.
            if (!b.isEmpty() && at < b.size())
                b[at] = char(rnd.generate());
            break;
        case 1: // bytes cut out
            // QByteArray::remove clips at the end, so a cut near the end simply shortens the
            // array.
            b.remove(at, 1 + int(rnd.bounded(64)));
            break;
        case 2: // a meaningful piece put in
        case 3:
            b.insert(at, tokens().at(int(rnd.bounded(tokens().size()))));
            break;
        case 4: // a piece of the file repeated
            if (!b.isEmpty()) {
                // Repeats a slice of up to 200 bytes up to 20 times, at most 4,000 bytes per edit.
                const int from = int(rnd.bounded(b.size()));
                b.insert(at,
                         b.mid(from, 1 + int(rnd.bounded(200))).repeated(1 + int(rnd.bounded(20))));
            }
            break;
        case 5: // a tag repeated many times over
            // Up to 3,000 copies of one tag-like token, such as "<" or "&amp;", to stress the OFX
            // tag scanning.
            b.insert(at, tokens().at(int(rnd.bounded(22))).repeated(1 + int(rnd.bounded(3000))));
            break;
        default: // cut short
            // A truncate at position 0 empties the file, and the edits that follow must then cope
            // with empty input.
            b.truncate(at);
            break;
        }
    }
    return b;
}

} // namespace

class TestHostileStatements : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void seedsRead();
    void mutated();
    void madeToHang_data();
    void madeToHang();

private:
    // Reads the bytes as a file; a failure is recorded as an escape.
    void tryRead(const QByteArray &bytes, const StatementReadOptions &options, const QString &what);

    // m_file is one path reused for every read; each read overwrites it, and the directory lives
    // as long as the test object.
    QTemporaryDir m_dir;
    QString m_file;
};

void TestHostileStatements::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.path() + QStringLiteral("/statement");
}

// Writes the bytes, reads them under a step limit, and accepts only a statement or an ImportError
// with a message. Any other outcome is reported through escape(). A QVERIFY failure here returns
// only from this helper, so callers check QTest::currentTestFailed().
void TestHostileStatements::tryRead(const QByteArray &bytes, const StatementReadOptions &options,
                                    const QString &what)
{
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    ++figures().statements;
    StatementReadControl ctl;
    // A reader whose work grows faster than the file would run for minutes:
    // it is stopped at its budget instead, and counted as an escape.
    ctl.setStepLimit(budgetFor(bytes.size()));
    // Counts both '\n' and '\r', so a CRLF counts twice. This gives a generous upper bound:
    // "a\r\nb" allows line numbers up to 3.
    const int fileLines = int(bytes.count('\n') + bytes.count('\r')) + 1;
    try {
        const Statement st = readStatementFile(m_file, options, &ctl);
        for (const StatementLine &l : st.lines)
            if (l.lineNo < 1 || l.lineNo > fileLines) {
                escape(QStringLiteral("%1: a line numbered %2 in a file of %3 lines")
                               .arg(what)
                               .arg(l.lineNo)
                               .arg(fileLines));
                break;
            }
        int counted = 0;
        for (const StatementAccount &a : st.accounts)
            counted += a.lines;
        // The per-account line totals are checked only for formats other than OFX.
        if (!st.accounts.empty() && st.formatName != QLatin1String("OFX")
            && counted != int(st.lines.size()))
            escape(QStringLiteral("%1: accounts count %2 lines of %3")
                           .arg(what)
                           .arg(counted)
                           .arg(st.lines.size()));
    } catch (const StatementWorkExceeded &e) {
        // Returning here skips the step check below, so an overrun is reported once.
        escape(QStringLiteral("%1: %2 (%3 bytes)").arg(what, e.message()).arg(bytes.size()));
        return;
    } catch (const ImportError &e) {
        // A refusal with a message is an accepted outcome; only a silent refusal is an escape.
        if (e.message().isEmpty())
            escape(QStringLiteral("%1: refused without a message").arg(what));
    } catch (const std::exception &e) {
        escape(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what())));
    }
    // Checked even after a normal result, since a reader might count past its limit without
    // throwing.
    if (ctl.steps() > budgetFor(bytes.size()))
        escape(QStringLiteral("%1: %2 steps for %3 bytes (budget %4)")
                       .arg(what)
                       .arg(ctl.steps())
                       .arg(bytes.size())
                       .arg(budgetFor(bytes.size())));
}

// Reads with no control, and so no step limit. Any exception thrown here fails the test directly.
void TestHostileStatements::seedsRead()
{
    // The undamaged files read whole: what the damaged ones start from is sound.
    for (const Seed &s : seeds()) {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Unlike tryRead, the number of bytes written is not checked here.
        f.write(s.bytes);
        f.close();
        const Statement st = readStatementFile(m_file, s.options);
        QVERIFY2(!st.lines.empty(), qPrintable(s.name));
        for (const StatementLine &l : st.lines)
            QVERIFY2(l.problem.isEmpty(), qPrintable(s.name + QStringLiteral(": ") + l.problem));
    }
}

void TestHostileStatements::mutated()
{
    // Offset from the suite's seed so this test draws its own sequence. The seed goes into each
    // message so a failing mutation can be repeated.
    QRandomGenerator rnd(seed() + 11);
    const std::vector<Seed> all = seeds();
    const int before = figures().escapes;
    const int n = scaled(1500, 40000);
    for (int i = 0; i < n; ++i) {
        const Seed &s = all[size_t(rnd.bounded(int(all.size())))];
        StatementReadOptions o = s.options;
        // Now and then the wrong reader, as a user's wrong choice of format would have it.
        if (rnd.bounded(6) == 0) {
            // Picks one of the enum's values 1 to 3. When that is Csv and the seed has no mapping,
            // a minimal one is supplied so the CSV reader has columns to read.
            o.format = StatementFormat(1 + rnd.bounded(3));
            if (o.format == StatementFormat::Csv && o.mapping.isEmpty()) {
                o.mapping.dateCol = 1;
                o.mapping.amountCol = 2;
                o.mapping.payeeCol = 3;
            }
        }
        tryRead(mutate(s.bytes, rnd), o,
                QStringLiteral("%1, mutation %2 (seed %3)").arg(s.name).arg(i).arg(seed()));
        // Stops at the first failure, because tryRead's own checks only leave the helper.
        if (QTest::currentTestFailed())
            return;
    }
    // Any escape counted during the loop fails the test.
    QCOMPARE(figures().escapes, before);
}

void TestHostileStatements::madeToHang_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format"); // StatementFormat
    // An OFX 1.02 SGML header, so these rows reach the OFX reader.
    const QByteArray head = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n";
    QTest::newRow("200,000 nested unknown tags, never closed")
            << head + "<OFX>" + QByteArray("<A>").repeated(200000) << int(StatementFormat::Unknown);
    QTest::newRow("200,000 nested unknown tags, closed") << head + "<OFX>"
                    + QByteArray("<A>").repeated(100000) + QByteArray("</A>").repeated(100000)
                    + "</OFX>" << int(StatementFormat::Unknown);
    QTest::newRow("nested statements")
            << head + "<OFX>" + QByteArray("<STMTRS><BANKTRANLIST><STMTTRN>").repeated(50000)
            << int(StatementFormat::Unknown);
    QTest::newRow("statements one after another") << head + "<OFX><BANKMSGSRSV1>"
                    + QByteArray("<STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM>").repeated(40000)
                    + "</BANKMSGSRSV1></OFX>" << int(StatementFormat::Unknown);
    QTest::newRow("transactions never closed") << head + "<OFX><STMTRS><BANKTRANLIST>"
                    + QByteArray("<STMTTRN><TRNAMT>1<NAME>X").repeated(60000)
                    + "</OFX>" << int(StatementFormat::Unknown);
    QTest::newRow("tags never ended")
            << head + "<OFX>" + QByteArray("<A").repeated(300000) << int(StatementFormat::Unknown);
    QTest::newRow("known tags never ended")
            << head + "<OFX>" + QByteArray("<NAME x").repeated(200000)
            << int(StatementFormat::Unknown);
    QTest::newRow("declarations never ended")
            << head + "<OFX>" + QByteArray("<?x<!x").repeated(200000)
            << int(StatementFormat::Unknown);
    QTest::newRow("ampersands") << head + "<OFX><NAME>" + QByteArray("&").repeated(500000)
                                << int(StatementFormat::Unknown);
    QTest::newRow("a comment never closed") << head + "<OFX>" + QByteArray("<!--").repeated(100000)
                                            << int(StatementFormat::Unknown);
    // One valid row first, then a single line of 3,000,000 commas.
    QTest::newRow("a line of 3 million commas") << "01/08/2024,-1,A\n" + QByteArray(3000000, ',')
                    + "\n" << int(StatementFormat::Csv);
    // A quote opened and never closed, followed by 2,000,000 bytes.
    QTest::newRow("a quote never closed")
            << "01/08/2024,-1,\"A" + QByteArray(2000000, 'x') << int(StatementFormat::Csv);
    QTest::newRow("QIF sections one after another")
            << QByteArray("!Type:Bank\nD01/08/2024\nT-1\nPA\n^\n").repeated(30000)
            << int(StatementFormat::Qif);
    QTest::newRow("a QIF line of 3 MB") << "!Type:Bank\nP" + QByteArray(3000000, 'p') + "\n^\n"
                                        << int(StatementFormat::Qif);
}

void TestHostileStatements::madeToHang()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    // The minimal CSV mapping is set for every row, whatever its format.
    StatementReadOptions o;
    o.format = StatementFormat(format);
    o.mapping.dateCol = 1;
    o.mapping.amountCol = 2;
    o.mapping.payeeCol = 3;
    const int before = figures().escapes;
    tryRead(bytes, o, QString::fromLatin1(QTest::currentDataTag()));
    // Passes only if tryRead recorded no escape for this row.
    QCOMPARE(figures().escapes, before);
}

namespace Faults {
// Returns a new object on the heap; nothing here frees it.
QObject *NewStatementTest()
{
    return new TestHostileStatements;
}
} // namespace Faults

#include "test_hostile_statements.moc"

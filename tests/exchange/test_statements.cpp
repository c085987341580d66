// Reading statement files: OFX/QFX through libofx, QIF and CSV through our
// own readers, and the small parsers and text rules they share.

#include "StatementFiles.h"

#include "plCsv.h"
#include "plImportProfiles.h"
#include "plStatementReaders.h"
#include "plTextDecode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace StatementFiles;

Q_DECLARE_METATYPE(DateOrder)
Q_DECLARE_METATYPE(StatementFormat)
Q_DECLARE_METATYPE(CsvMapping)

class TestStatements : public QObject
{
    Q_OBJECT
private slots:
    void ofxBankStatement_data();
    void ofxBankStatement();
    void ofxEncodings_data();
    void ofxEncodings();
    void ofxAmounts_data();
    void ofxAmounts();
    void ofxBadFiles_data();
    void ofxBadFiles();
    void qifBank_data();
    void qifBank();
    void qifRefused_data();
    void qifRefused();
    void csvBankExports_data();
    void csvBankExports();
    void csvMissingColumn();
    void csvMappingProblems_data();
    void csvMappingProblems();
    void csvUnclosedQuote();
    void journalCsvHeaderOnly();
    void badFilesWhateverTheFormat_data();
    void badFilesWhateverTheFormat();
    void guessFormat_data();
    void guessFormat();
    void dates_data();
    void dates();
    void amounts_data();
    void amounts();
    void decode_data();
    void decode();
    void formulaTextRoundTrip_data();
    void formulaTextRoundTrip();
    void profiles();

private:
    QTemporaryDir m_dir;
};

// --- OFX ------------------------------------------------------------------------

void TestStatements::ofxBankStatement_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("OFX 1.02 SGML") << Ofx102(SampleTransactions());
    QTest::newRow("OFX 2.11 XML") << Ofx211(SampleTransactions());
    QTest::newRow("QFX") << Ofx102(SampleTransactions(), "USASCII", "1252", true);
    QTest::newRow("OFX 1.02 declared UTF-8") << Ofx102(SampleTransactions(), "UTF-8", "NONE");
}

void TestStatements::ofxBankStatement()
{
    QFETCH(QByteArray, file);
    const QString path = Write(m_dir.path(), QStringLiteral("sample.ofx"), file);
    const Statement st = readStatementFile(path, StatementReadOptions());
    QCOMPARE(st.formatName, QStringLiteral("OFX"));
    QCOMPARE(int(st.lines.size()), 4);

    struct Want
    {
        QDate date;
        qint64 raw;
        const char *payee, *memo, *reference, *method;
    };
    const Want want[] = {
        { QDate(2024, 8, 2), -2500000, "BUNNINGS WAREHOUSE", "SHELVING & BRACKETS", "100231",
          "CHEQUE" },
        // 23:59:59 in New York is the 5th in UTC; the statement says the 4th.
        { QDate(2024, 8, 4), -45000, "BLUE GUM CAFE", "", "", "EFPOS" },
        { QDate(2024, 8, 5), 11000000, "ACME ENGINEERING PTY LTD", "INV-901", "", "" },
        { QDate(2024, 8, 6), -899500, "TELSTRA", "MOBILE PLAN", "DD7781", "DIRECT DEBIT" },
    };
    for (int i = 0; i < 4; ++i) {
        const StatementLine &l = st.lines[size_t(i)];
        const Want &w = want[i];
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        QCOMPARE(l.lineNo, LineOfTransaction(file, i));
        QCOMPARE(l.date, w.date);
        QVERIFY(l.amount.has_value());
        QCOMPARE(l.amount->raw(), w.raw);
        QCOMPARE(l.payee, QLatin1String(w.payee));
        QCOMPARE(l.memo, QLatin1String(w.memo));
        QCOMPARE(l.reference, QLatin1String(w.reference));
        QCOMPARE(l.method, QLatin1String(w.method));
    }
}

void TestStatements::ofxEncodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray cp1252Name = "CAF\xc9 \xc9"
                                  "CLAIR \x93"
                                  "FINE\x94 \x80"
                                  "5";
    const QByteArray utf8Name = "CAF\xc3\x89 \xc3\x89"
                                "CLAIR \xe2\x80\x9c"
                                "FINE\xe2\x80\x9d \xe2\x82\xac"
                                "5";
    auto one = [](const QByteArray &name) {
        return std::vector<OfxTxn>{ { "DEBIT", "20240802", "-5.00", "X1", "", "", name, "" } };
    };
    QTest::newRow("labelled 1252, 1252 bytes") << Ofx102(one(cp1252Name), "USASCII", "1252");
    QTest::newRow("labelled 1252, UTF-8 bytes") << Ofx102(one(utf8Name), "USASCII", "1252");
    QTest::newRow("labelled UTF-8, UTF-8 bytes") << Ofx102(one(utf8Name), "UTF-8", "NONE");
    QTest::newRow("labelled UTF-8, 1252 bytes") << Ofx102(one(cp1252Name), "UTF-8", "NONE");
    QTest::newRow("XML, UTF-8 bytes") << Ofx211(one(utf8Name));
    auto unlabelled = [](QByteArray f) {
        f.replace("ENCODING:USASCII\r\n", "").replace("CHARSET:1252\r\n", "");
        return f;
    };
    QTest::newRow("no labels, 1252 bytes") << unlabelled(Ofx102(one(cp1252Name)));
    QTest::newRow("no labels, UTF-8 bytes") << unlabelled(Ofx102(one(utf8Name)));
}

void TestStatements::ofxEncodings()
{
    QFETCH(QByteArray, file);
    const QString path = Write(m_dir.path(), QStringLiteral("enc.ofx"), file);
    const Statement st = readStatementFile(path, StatementReadOptions());
    QCOMPARE(int(st.lines.size()), 1);
    QCOMPARE(st.lines[0].payee,
             QString::fromUtf16(u"CAF\u00c9 \u00c9CLAIR \u201cFINE\u201d \u20ac5"));
}

void TestStatements::ofxAmounts_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("plain") << QByteArray("-1234567.89") << true << qint64(-12345678900);
    QTest::newRow("ten cents") << QByteArray("0.10") << true << qint64(1000);
    QTest::newRow("plus sign, no decimals") << QByteArray("+5") << true << qint64(50000);
    QTest::newRow("comma for the decimals") << QByteArray("12,50") << true << qint64(125000);
    QTest::newRow("point only") << QByteArray(".75") << true << qint64(7500);
    QTest::newRow("four decimals") << QByteArray("-0.0001") << true << qint64(-1);
    // libofx alone would read these as 1.1 and 1: never misread, refused.
    QTest::newRow("thousands separator") << QByteArray("1,100.00") << false << qint64(0);
    QTest::newRow("two points") << QByteArray("1.100.00") << false << qint64(0);
    QTest::newRow("words") << QByteArray("TEN") << false << qint64(0);
}

void TestStatements::ofxAmounts()
{
    QFETCH(QByteArray, amount);
    QFETCH(bool, readable);
    QFETCH(qint64, raw);
    for (const QByteArray &file :
         { Ofx102({ { "DEBIT", "20240802", amount, "A1", "", "", "SHOP", "" } }),
           Ofx211({ { "DEBIT", "20240802", amount, "A1", "", "", "SHOP", "" } }) }) {
        const QString path = Write(m_dir.path(), QStringLiteral("amt.ofx"), file);
        const Statement st = readStatementFile(path, StatementReadOptions());
        QCOMPARE(int(st.lines.size()), 1);
        QCOMPARE(st.lines[0].amount.has_value(), readable);
        QCOMPARE(st.lines[0].amountText, QString::fromLatin1(amount));
        if (readable)
            QCOMPARE(st.lines[0].amount->raw(), raw);
    }
}

void TestStatements::ofxBadFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray whole = Ofx102(SampleTransactions());
    const QByteArray xml = Ofx211(SampleTransactions());
    QTest::newRow("1.02 cut in a transaction")
            << whole.left(whole.indexOf("BLUE GUM")) << QStringLiteral("cut short");
    QTest::newRow("1.02 cut before its last tags")
            << whole.left(whole.indexOf("</BANKTRANLIST>")) << QStringLiteral("cut short");
    QTest::newRow("2.11 cut in a transaction")
            << xml.left(xml.indexOf("TELSTRA")) << QStringLiteral("cut short");
    QTest::newRow("header only") << whole.left(whole.indexOf("<OFX>"))
                                 << QStringLiteral("no <OFX> element");
    QByteArray invest = whole;
    invest.replace("<BANKMSGSRSV1>", "<INVSTMTMSGSRSV1>")
            .replace("</BANKMSGSRSV1>", "</INVSTMTMSGSRSV1>");
    invest.replace("<STMTTRNRS>", "<INVSTMTTRNRS>").replace("</STMTTRNRS>", "</INVSTMTTRNRS>");
    QTest::newRow("not a bank statement") << invest << QStringLiteral("damaged");
}

void TestStatements::ofxBadFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const QString path = Write(m_dir.path(), QStringLiteral("bad.ofx"), file);
    StatementReadOptions o;
    o.format = StatementFormat::Ofx;
    try {
        readStatementFile(path, o);
        QFAIL("a damaged file was read");
    } catch (const ImportError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

// --- QIF ------------------------------------------------------------------------

void TestStatements::qifBank_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<DateOrder>("order");
    QTest::addColumn<QStringList>("dates"); // ISO
    QTest::addColumn<QStringList>("amounts"); // raw ten-thousandths
    QTest::addColumn<QStringList>("payees");
    QTest::addColumn<QStringList>("references");
    QTest::addColumn<QStringList>("methods");

    const QByteArray dayFirst =
            "!Type:Bank\r\nD15/08/"
            "2024\r\nT-1,234.56\r\nPOFFICEWORKS\r\nMToner\r\nN100232\r\nLOffice\r\n^\r\n"
            "D02/08/2024\r\nU1,100.00\r\nT1,100.00\r\nPACME ENGINEERING\r\nNDEP\r\n^\r\n";
    QTest::newRow("day first (15/08)")
            << dayFirst << DateOrder::Auto << QStringList{ "2024-08-15", "2024-08-02" }
            << QStringList{ "-12345600", "11000000" }
            << QStringList{ "OFFICEWORKS", "ACME ENGINEERING" } << QStringList{ "100232", "" }
            << QStringList{ "CHEQUE", "EFT" };
    const QByteArray monthFirst = "!Type:Bank\nD8/15'24\nT-4.50\nPBLUE GUM "
                                  "CAFE\nNPOS\n^\nD08/02/2024\nT-20\nPATM WITHDRAWAL\nNATM\n^\n";
    QTest::newRow("month first (8/15'24)")
            << monthFirst << DateOrder::Auto << QStringList{ "2024-08-15", "2024-08-02" }
            << QStringList{ "-45000", "-200000" }
            << QStringList{ "BLUE GUM CAFE", "ATM WITHDRAWAL" } << QStringList{ "", "" }
            << QStringList{ "EFPOS", "CASH" };
    const QByteArray ambiguous = "!Type:Bank\nD01/02/2024\nT-9.95\nPSPOTIFY\nNINV-77\n^\n";
    QTest::newRow("ambiguous: the program's day-month")
            << ambiguous << DateOrder::Auto << QStringList{ "2024-02-01" }
            << QStringList{ "-99500" } << QStringList{ "SPOTIFY" } << QStringList{ "INV-77" }
            << QStringList{ "" };
    QTest::newRow("ambiguous, told month-day")
            << ambiguous << DateOrder::MDY << QStringList{ "2024-01-02" } << QStringList{ "-99500" }
            << QStringList{ "SPOTIFY" } << QStringList{ "INV-77" } << QStringList{ "" };
    const QByteArray iso =
            "!type:bank\nD2024-08-03\nT-5\nPBP CONNECT\n^\nD2024.08.04\nT5\nPREFUND\n";
    QTest::newRow("year first, last record without ^")
            << iso << DateOrder::Auto << QStringList{ "2024-08-03", "2024-08-04" }
            << QStringList{ "-50000", "50000" } << QStringList{ "BP CONNECT", "REFUND" }
            << QStringList{ "", "" } << QStringList{ "", "" };
}

void TestStatements::qifBank()
{
    QFETCH(QByteArray, file);
    QFETCH(DateOrder, order);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, payees);
    QFETCH(QStringList, references);
    QFETCH(QStringList, methods);
    const Statement st = readQifStatement(file, order);
    QCOMPARE(st.formatName, QStringLiteral("QIF"));
    QCOMPARE(int(st.lines.size()), dates.size());
    for (int i = 0; i < dates.size(); ++i) {
        const StatementLine &l = st.lines[size_t(i)];
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        QCOMPARE(l.date.toString(Qt::ISODate), dates.at(i));
        QVERIFY(l.amount.has_value());
        QCOMPARE(QString::number(l.amount->raw()), amounts.at(i));
        QCOMPARE(l.payee, payees.at(i));
        QCOMPARE(l.reference, references.at(i));
        QCOMPARE(l.method, methods.at(i));
    }
    QCOMPARE(st.lines[0].lineNo, 2);
}

void TestStatements::qifRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("fileError"); // empty: the file reads
    QTest::addColumn<QString>("lineProblem");
    QTest::newRow("record without a date") << QByteArray("!Type:Bank\nT-5.00\nPSHOP\n^\n")
                                           << QString() << QStringLiteral("no date");
    QTest::newRow("record without an amount") << QByteArray("!Type:Bank\nD02/08/2024\nPSHOP\n^\n")
                                              << QString() << QStringLiteral("no amount");
    QTest::newRow("an investment file") << QByteArray("!Type:Invst\nD02/08/2024\nT-5\n^\n")
                                        << QStringLiteral("only bank statements") << QString();
    QTest::newRow("not QIF at all")
            << QByteArray("Date,Amount\n") << QStringLiteral("!Type:Bank") << QString();
    QTest::newRow("days first and months first")
            << QByteArray("!Type:Bank\nD15/08/2024\nT-1\n^\nD08/16/2024\nT-1\n^\n")
            << QStringLiteral("day-first") << QString();
}

void TestStatements::qifRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, fileError);
    QFETCH(QString, lineProblem);
    try {
        const Statement st = readQifStatement(file);
        QVERIFY2(fileError.isEmpty(), "the file was read");
        QCOMPARE(int(st.lines.size()), 1);
        QVERIFY2(st.lines[0].problem.contains(lineProblem), qPrintable(st.lines[0].problem));
    } catch (const ImportError &e) {
        QVERIFY2(!fileError.isEmpty() && QString::fromUtf8(e.what()).contains(fileError), e.what());
    }
}

// --- CSV ------------------------------------------------------------------------

void TestStatements::csvBankExports_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<CsvMapping>("mapping");
    QTest::addColumn<QStringList>("expected"); // line|date|raw amount|payee|memo|reference per line

    CsvMapping signedOne;
    signedOne.dateCol = 1;
    signedOne.amountCol = 2;
    signedOne.payeeCol = 3;
    QTest::newRow("no header, one signed amount")
            << QByteArray("02/08/2024,-250.00,\"BUNNINGS WAREHOUSE, WOLLONGONG\",+1234.50\r\n"
                          "05/08/2024,+1100.00,ACME ENGINEERING PTY LTD,+2334.50\r\n"
                          "06/08/2024,-89.95,TELSTRA PREPAID,+2244.55\r\n")
            << signedOne
            << QStringList{ "1|2024-08-02|-2500000|BUNNINGS WAREHOUSE, WOLLONGONG||",
                            "2|2024-08-05|11000000|ACME ENGINEERING PTY LTD||",
                            "3|2024-08-06|-899500|TELSTRA PREPAID||" };

    CsvMapping debitCredit;
    debitCredit.skip = 1;
    debitCredit.dateCol = 1;
    debitCredit.descCol = 2;
    debitCredit.debitCol = 3;
    debitCredit.creditCol = 4;
    debitCredit.refCol = 6;
    QTest::newRow("header, debit and credit columns")
            << QByteArray("Date,Narrative,Debit Amount,Credit Amount,Balance,Serial\n"
                          "15/08/2024,\"TONER \"\"XL\"\", 2 "
                          "PACK\",\"$1,234.56\",,\"$5,000.00\",100232\n"
                          "16/08/2024,SALARY,,\"2,000.00\",7000.00,\n"
                          "17/08/2024,FEE,-10.00,,6990.00,\n")
            << debitCredit
            << QStringList{ "2|2024-08-15|-12345600||TONER \"XL\", 2 PACK|100232",
                            "3|2024-08-16|20000000||SALARY|", "4|2024-08-17|-100000||FEE|" };

    CsvMapping quoted;
    quoted.delimiter = QLatin1Char(';');
    quoted.dateCol = 3;
    quoted.dateOrder = DateOrder::YMD;
    quoted.amountCol = 1;
    quoted.payeeCol = 2;
    quoted.descCol = 4;
    QTest::newRow("semicolons, a memo over two lines, ymd")
            << QByteArray("-4.50;BLUE GUM CAFE;2024-08-04;\"FLAT "
                          "WHITE;\r\nTAKEAWAY\"\r\n(12.00);NEWSAGENT;2024-08-05;PAPERS\r\n")
            << quoted
            << QStringList{ "1|2024-08-04|-45000|BLUE GUM CAFE|FLAT WHITE;\r\nTAKEAWAY|",
                            "3|2024-08-05|-120000|NEWSAGENT|PAPERS|" };

    CsvMapping tabs;
    tabs.delimiter = QLatin1Char('\t');
    tabs.dateCol = 1;
    tabs.dateOrder = DateOrder::MDY;
    tabs.amountCol = 3;
    tabs.payeeCol = 2;
    QTest::newRow("tabs, month first, 1252 text")
            << QByteArray("08/15/2024\tCAF\xc9 NOIR\t-3.80\n\n08/16/2024\tRENT\t-1650\n") << tabs
            << QStringList{ QString::fromUtf16(u"1|2024-08-15|-38000|CAF\u00c9 NOIR||"),
                            "3|2024-08-16|-16500000|RENT||" };
}

void TestStatements::csvBankExports()
{
    QFETCH(QByteArray, file);
    QFETCH(CsvMapping, mapping);
    QFETCH(QStringList, expected);
    const Statement st = readCsvStatement(file, mapping);
    QCOMPARE(int(st.lines.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const StatementLine &l = st.lines[size_t(i)];
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        QVERIFY(l.amount.has_value());
        const QString got = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                    .arg(l.lineNo)
                                    .arg(l.date.toString(Qt::ISODate))
                                    .arg(l.amount->raw())
                                    .arg(l.payee, l.memo, l.reference);
        QCOMPARE(got, expected.at(i));
    }
}

void TestStatements::csvMissingColumn()
{
    CsvMapping m;
    m.dateCol = 1;
    m.amountCol = 2;
    m.payeeCol = 3;
    m.refCol = 4;
    const Statement st = readCsvStatement(
            "02/08/2024,-5.00,SHOP,A1\n03/08/2024,-6.00\n04/08/2024,-7.00,SHOP,A3\n", m);
    QCOMPARE(int(st.lines.size()), 3);
    QVERIFY(st.lines[0].problem.isEmpty());
    QCOMPARE(st.lines[1].problem, QStringLiteral("column 3 is missing (the line has 2)"));
    QCOMPARE(st.lines[1].lineNo, 2);
    QVERIFY(st.lines[2].problem.isEmpty());
}

void TestStatements::csvMappingProblems_data()
{
    QTest::addColumn<CsvMapping>("mapping");
    QTest::addColumn<QString>("problem");
    CsvMapping ok;
    ok.dateCol = 1;
    ok.amountCol = 2;
    ok.payeeCol = 3;
    CsvMapping m = ok;
    m.dateCol = 0;
    QTest::newRow("no date column") << m << QStringLiteral("date");
    m = ok;
    m.debitCol = 4;
    QTest::newRow("signed and debit") << m << QStringLiteral("either one signed amount column");
    m = ok;
    m.amountCol = 0;
    m.debitCol = 4;
    QTest::newRow("debit without credit") << m << QStringLiteral("both the debit and the credit");
    m = ok;
    m.payeeCol = 0;
    QTest::newRow("no payee, no description") << m << QStringLiteral("payee or the description");
    m = ok;
    m.delimiter = QLatin1Char('"');
    QTest::newRow("quote as delimiter") << m << QStringLiteral("delimiter");
    m = ok;
    m.dateOrder = DateOrder::Auto;
    QTest::newRow("no date order") << m << QStringLiteral("dmy, mdy or ymd");
}

void TestStatements::csvMappingProblems()
{
    QFETCH(CsvMapping, mapping);
    QFETCH(QString, problem);
    QVERIFY2(mapping.problem().contains(problem), qPrintable(mapping.problem()));
    QVERIFY_THROWS_EXCEPTION(ImportError, readCsvStatement("02/08/2024,-5,SHOP\n", mapping));
}

void TestStatements::csvUnclosedQuote()
{
    CsvMapping m;
    m.dateCol = 1;
    m.amountCol = 2;
    m.payeeCol = 3;
    try {
        readCsvStatement(
                "02/08/2024,-5.00,SHOP\n03/08/2024,-6.00,\"CUT SHORT\n04/08/2024,-7.00,SHOP\n", m);
        QFAIL("an unclosed quote was read");
    } catch (const ImportError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Line 2:")), e.what());
    }
}

void TestStatements::journalCsvHeaderOnly()
{
    const QByteArray head = journalCsvColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
    QVERIFY(isJournalCsv(head));
    QVERIFY(isJournalCsv("\xef\xbb\xbf" + head.toLower()));
    QVERIFY(!isJournalCsv("PID,JRNLTYPE\r\n"));
    const Statement st = readJournalCsv(head);
    QCOMPARE(int(st.lines.size()), 0);
}

// --- any file ---------------------------------------------------------------------

void TestStatements::badFilesWhateverTheFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<StatementFormat>("format");
    QTest::addColumn<QString>("message");
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131 + 7) & 0xff);
    for (StatementFormat f : { StatementFormat::Unknown, StatementFormat::Ofx, StatementFormat::Qif,
                               StatementFormat::Csv }) {
        const QByteArray name = statementFormatName(f).toLatin1();
        QTest::newRow(("empty, " + name).constData())
                << QByteArray() << f << QStringLiteral("is empty");
        QTest::newRow(("blank lines, " + name).constData())
                << QByteArray("\r\n \r\n") << f << QStringLiteral("is empty");
        QTest::newRow(("binary, " + name).constData())
                << binary << f << QStringLiteral("binary data");
        QTest::newRow(("UTF-16, " + name).constData()) << QByteArray("\xff\xfe"
                                                                     "D\0a\0t\0e\0",
                                                                     10)
                                                       << f << QStringLiteral("UTF-16");
    }
    QTest::newRow("CSV without a mapping")
            << QByteArray("02/08/2024,-5.00,SHOP\n") << StatementFormat::Csv
            << QStringLiteral("needs its columns named");
}

void TestStatements::badFilesWhateverTheFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(StatementFormat, format);
    QFETCH(QString, message);
    const QString path = Write(m_dir.path(), QStringLiteral("bad.dat"), content);
    StatementReadOptions o;
    o.format = format;
    try {
        readStatementFile(path, o);
        QFAIL("a bad file was read");
    } catch (const ImportError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

void TestStatements::guessFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<StatementFormat>("format");
    QTest::newRow("OFX header, any name")
            << "x.txt" << QByteArray("OFXHEADER:100\r\nDATA:OFXSGML") << StatementFormat::Ofx;
    QTest::newRow("XML OFX") << "x.dat"
                             << QByteArray("<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\"?>")
                             << StatementFormat::Ofx;
    QTest::newRow("QIF, with a BOM")
            << "x.txt" << QByteArray("\xef\xbb\xbf!Type:Bank\n") << StatementFormat::Qif;
    QTest::newRow("QFX by name") << "x.qfx" << QByteArray("garbled") << StatementFormat::Ofx;
    QTest::newRow("CSV") << "x.csv" << QByteArray("Date,Amount\n") << StatementFormat::Csv;
    QTest::newRow("text, other name")
            << "x.bank" << QByteArray("Date,Amount\n") << StatementFormat::Csv;
    QTest::newRow("binary") << "x.csv" << QByteArray("PK\x03\x04\0\0\0", 7)
                            << StatementFormat::Unknown;
}

void TestStatements::guessFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, head);
    QFETCH(StatementFormat, format);
    QCOMPARE(guessStatementFormat(name, head), format);
}

// --- small rules ------------------------------------------------------------------

void TestStatements::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DateOrder>("order");
    QTest::addColumn<QDate>("date");
    QTest::newRow("dmy") << "15/08/2024" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("mdy") << "08/15/2024" << DateOrder::MDY << QDate(2024, 8, 15);
    QTest::newRow("ymd") << "2024-08-15" << DateOrder::YMD << QDate(2024, 8, 15);
    QTest::newRow("year first beats dmy") << "2024-08-15" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("dashes and a time")
            << "15-08-2024 00:00:00" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("dots, one digit") << "5.8.2024" << DateOrder::DMY << QDate(2024, 8, 5);
    QTest::newRow("two-digit year") << "15/08/24" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("two-digit year, last century")
            << "15/08/99" << DateOrder::DMY << QDate(1999, 8, 15);
    QTest::newRow("compact") << "20240815" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("31 April") << "31/04/2024" << DateOrder::DMY << QDate();
    QTest::newRow("29 February 2023") << "29/02/2023" << DateOrder::DMY << QDate();
    QTest::newRow("29 February 2024") << "29/02/2024" << DateOrder::DMY << QDate(2024, 2, 29);
    QTest::newRow("month 13") << "15/13/2024" << DateOrder::DMY << QDate();
    QTest::newRow("mdy read dmy") << "08/15/2024" << DateOrder::DMY << QDate();
    QTest::newRow("ymd order, day first text") << "15/08/2024" << DateOrder::YMD << QDate();
    QTest::newRow("words") << "15 Aug 2024" << DateOrder::DMY << QDate();
    QTest::newRow("empty") << "" << DateOrder::DMY << QDate();
}

void TestStatements::dates()
{
    QFETCH(QString, text);
    QFETCH(DateOrder, order);
    QFETCH(QDate, date);
    QCOMPARE(parseStatementDate(text, order), date);
}

void TestStatements::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("signed") << "-4.50" << true << qint64(-45000);
    QTest::newRow("dollars and thousands") << "$1,234.56" << true << qint64(12345600);
    QTest::newRow("minus before the dollar") << "-$5.00" << true << qint64(-50000);
    QTest::newRow("minus after the dollar") << "$-5.00" << true << qint64(-50000);
    QTest::newRow("brackets") << "(12.50)" << true << qint64(-125000);
    QTest::newRow("plus, blanks") << "  +5 " << true << qint64(50000);
    QTest::newRow("four decimals") << "0.0005" << true << qint64(5);
    QTest::newRow("decimal comma") << "12,50" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("five decimals") << "1.23456" << false << qint64(0);
    QTest::newRow("brackets and minus") << "(-5)" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("words") << "CR" << false << qint64(0);
    QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
}

void TestStatements::amounts()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(qint64, raw);
    const auto v = parseStatementAmount(text);
    QCOMPARE(v.has_value(), readable);
    if (readable)
        QCOMPARE(v->raw(), raw);
}

void TestStatements::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("PLAIN") << QStringLiteral("PLAIN");
    QTest::newRow("UTF-8") << QByteArray("CAF\xc3\x89 \xe2\x82\xac")
                           << QString::fromUtf16(u"CAF\u00c9 \u20ac");
    QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xef\xbb\xbfX\xc3\xa9") << QString::fromUtf16(u"X\u00e9");
    QTest::newRow("1252 letters") << QByteArray("CAF\xc9") << QString::fromUtf16(u"CAF\u00c9");
    QTest::newRow("1252 quotes, euro, dash") << QByteArray("\x93Q\x94 \x80 \x96")
                                             << QString::fromUtf16(u"\u201cQ\u201d \u20ac \u2013");
    QTest::newRow("overlong UTF-8 is 1252")
            << QByteArray("\xc0\xaf") << QString::fromUtf16(u"\u00c0\u00af");
    QTest::newRow("cut UTF-8 is 1252") << QByteArray("A\xc3") << QString::fromUtf16(u"A\u00c3");
}

void TestStatements::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeStatementText(bytes), text);
}

void TestStatements::formulaTextRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    for (const char *t : { "=SUM(A1:A9)", "+61 2 4200 1234", "-5 APPLES", "@IMPORT", "\tTAB FIRST",
                           "\rCR FIRST", "'QUOTED", "''TWO", "PLAIN", "A,B", "SAY \"HI\"",
                           "TWO\nLINES", " PADDED ", "", "=", "=HYPERLINK(\"http://x\",\"y\")" })
        QTest::newRow(QString::fromLatin1(t)
                              .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                              .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                              .replace(QLatin1Char('\t'), QLatin1String("\\t"))
                              .toLatin1()
                              .constData())
                << QString::fromLatin1(t);
}

void TestStatements::formulaTextRoundTrip()
{
    QFETCH(QString, text);
    const QString field = spreadsheetSafeText(text);
    QVERIFY2(!looksLikeFormula(field), qPrintable(field));
    const QString record = csvQuote(field) + QLatin1Char(',') + csvQuote(QStringLiteral("NEXT"))
            + QStringLiteral("\r\n");
    const std::vector<CsvRecord> back = parseCsv(record, QLatin1Char(','));
    QCOMPARE(int(back.size()), 1);
    QCOMPARE(back[0].fields.size(), 2);
    QCOMPARE(unescapeSpreadsheetText(back[0].fields.at(0)), text);
    QCOMPARE(back[0].fields.at(1), QStringLiteral("NEXT"));
}

void TestStatements::profiles()
{
    const QString file = m_dir.path() + QStringLiteral("/importprofiles.json");
    QVERIFY(loadImportProfiles(file).empty());
    CsvMapping m;
    m.delimiter = QLatin1Char('\t');
    m.skip = 2;
    m.dateCol = 1;
    m.dateOrder = DateOrder::MDY;
    m.debitCol = 3;
    m.creditCol = 4;
    m.payeeCol = 2;
    m.refCol = 6;
    saveImportProfile(QStringLiteral(" WESTPAC "), m, file);
    CsvMapping n;
    n.dateCol = 1;
    n.amountCol = 2;
    n.payeeCol = 3;
    saveImportProfile(QStringLiteral("CBA"), n, file);
    auto all = loadImportProfiles(file);
    QCOMPARE(int(all.size()), 2);
    QVERIFY(all[QStringLiteral("WESTPAC")] == m);
    QVERIFY(all[QStringLiteral("CBA")] == n);

    CsvMapping bad = n;
    bad.dateCol = 0;
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("BAD"), bad, file));
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("  "), n, file));
    deleteImportProfile(QStringLiteral("CBA"), file);
    all = loadImportProfiles(file);
    QCOMPARE(int(all.size()), 1);
    QVERIFY(all.count(QStringLiteral("WESTPAC")));

    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ not json");
    f.close();
    QVERIFY_THROWS_EXCEPTION(ImportError, loadImportProfiles(file));
    // A damaged file is never overwritten by a save.
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("CBA"), n, file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{ not json"));
}

QTEST_GUILESS_MAIN(TestStatements)
#include "test_statements.moc"

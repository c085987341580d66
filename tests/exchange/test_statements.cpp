// Reading statement files (OFX/QFX, QIF and CSV, all through readers of our
// own) and the small parsers and text rules they share.

#include "StatementFiles.h"

#include "plCsv.h"
#include "plImportProfiles.h"
#include "plStatementReaders.h"
#include "plTextDecode.h"
#include "plSignals.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace StatementFiles;

// Drives the statement readers through QtTest's data-driven slots: each slot ending in _data fills
// rows of named columns, and its twin fetches one row at a time, builds or writes the input, reads
// it and compares the result field by field. Tests at file level write bytes under the shared
// temporary directory with Write and go through readStatementFile, so format guessing and text
// decoding take part; the rest hand bytes straight to readOfxStatement, readQifStatement or
// readCsvStatement. Refusals are checked by catching ImportError and matching a piece of its
// message, never the whole text. The three metatype declarations let DateOrder, StatementFormat
// and CsvMapping sit in data columns.
Q_DECLARE_METATYPE(DateOrder)
Q_DECLARE_METATYPE(StatementFormat)
Q_DECLARE_METATYPE(CsvMapping)

class TestStatements : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs each slot ending in _data with the slot of the same name without it and runs
    // that slot once per row; slots without a pair run once.
    void ofxBankStatement_data();
    void ofxBankStatement();
    void ofxEncodings_data();
    void ofxEncodings();
    void ofxAmounts_data();
    void ofxAmounts();
    void ofxBadFiles_data();
    void ofxBadFiles();
    void ofxAsBanksWriteIt_data();
    void ofxAsBanksWriteIt();
    void ofxRefusedAndWhy_data();
    void ofxRefusedAndWhy();
    void ofxPayeeFromKind_data();
    void ofxPayeeFromKind();
    void ofxKeepsTheBanksFacts();
    void ofxAccountsOneAtATime();
    void qifAsProgramsWriteIt_data();
    void qifAsProgramsWriteIt();
    void qifSections();
    void ambiguousDatesInTheLocaleOrder_data();
    void ambiguousDatesInTheLocaleOrder();
    void csvShapesOfRealBanks_data();
    void csvShapesOfRealBanks();
    void csvSkippedLinesAndNotes();
    void csvOfCommasInBoundedMemory();
    void readingStops_data();
    void readingStops();
    void amountsDecimalComma_data();
    void amountsDecimalComma();
    void formatCharacters_data();
    void formatCharacters();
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
    // Created with the test object and shared by every slot; several slots reuse the same file
    // names, so each write replaces the last, and QTemporaryDir removes the directory with
    // whatever is left in it when the object is destroyed.
    QTemporaryDir m_dir;
};

// --- OFX ------------------------------------------------------------------------

void TestStatements::ofxBankStatement_data()
{
    QTest::addColumn<QByteArray>("file");
    // All four rows must give the same four lines, so the SGML and XML forms, the QFX variant and
    // a UTF-8 label are held to one expected table.
    QTest::newRow("OFX 1.02 SGML") << Ofx102(SampleTransactions());
    QTest::newRow("OFX 2.11 XML") << Ofx211(SampleTransactions());
    QTest::newRow("QFX") << Ofx102(SampleTransactions(), "USASCII", "1252", true);
    QTest::newRow("OFX 1.02 declared UTF-8") << Ofx102(SampleTransactions(), "UTF-8", "NONE");
}

// Reads with default options, so the format comes from the file itself; every row is written as
// sample.ofx, and the QFX row must still report its format as OFX.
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
    // Raw amounts are ten-thousandths of a unit, so -2500000 is -250.00 and -45000 is -4.50; an
    // empty string means the field must come back empty.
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
        // Line numbers are not fixed here: LineOfTransaction finds where transaction i sits in the
        // generated bytes, so each row's own layout decides the expected number.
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
    // Both spellings must decode to the one payee checked in ofxEncodings, so the reader has to
    // judge the bytes themselves rather than trust the ENCODING and CHARSET labels; the rows pair
    // each spelling with each label, including the one that does not match it.
    const QByteArray cp1252Name = "CAF\xc9 \xc9"
                                  "CLAIR \x93"
                                  "FINE\x94 \x80"
                                  "5";
    const QByteArray utf8Name = "CAF\xc3\x89 \xc3\x89"
                                "CLAIR \xe2\x80\x9c"
                                "FINE\xe2\x80\x9d \xe2\x82\xac"
                                "5";
    // One debit per file; the name sits in the seventh position of the OfxTxn initialiser, the
    // same position from which ofxPayeeFromKind later strips the NAME element.
    auto one = [](const QByteArray &name) {
        return std::vector<OfxTxn>{ { "DEBIT", "20240802", "-5.00", "X1", "", "", name, "" } };
    };
    QTest::newRow("labelled 1252, 1252 bytes") << Ofx102(one(cp1252Name), "USASCII", "1252");
    QTest::newRow("labelled 1252, UTF-8 bytes") << Ofx102(one(utf8Name), "USASCII", "1252");
    QTest::newRow("labelled UTF-8, UTF-8 bytes") << Ofx102(one(utf8Name), "UTF-8", "NONE");
    QTest::newRow("labelled UTF-8, 1252 bytes") << Ofx102(one(cp1252Name), "UTF-8", "NONE");
    QTest::newRow("XML, UTF-8 bytes") << Ofx211(one(utf8Name));
    // Takes the file by value so the labelled original is untouched; both replace calls act on the
    // same array, which lets them chain. With both header lines gone the reader has nothing but
    // the bytes to go by.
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
    // fromUtf16 over a u"" literal states the expected text by code point, whatever encoding this
    // source is saved in.
    QCOMPARE(st.lines[0].payee,
             QString::fromUtf16(u"CAF\u00c9 \u00c9CLAIR \u201cFINE\u201d \u20ac5"));
}

void TestStatements::ofxAmounts_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("raw");
    // Expected raw values scale by 10000: -1234567.89 gives -12345678900, 0.10 gives 1000 and +5
    // gives 50000.
    QTest::newRow("plain") << QByteArray("-1234567.89") << true << qint64(-12345678900);
    QTest::newRow("ten cents") << QByteArray("0.10") << true << qint64(1000);
    QTest::newRow("plus sign, no decimals") << QByteArray("+5") << true << qint64(50000);
    // Unlike parseStatementAmount in its default style, which refuses 12,50, the OFX reader takes
    // a lone comma as the decimal mark: 12,50 gives 125000.
    QTest::newRow("comma for the decimals") << QByteArray("12,50") << true << qint64(125000);
    QTest::newRow("point only") << QByteArray(".75") << true << qint64(7500);
    // Four decimals are the finest step held, so -0.0001 is exactly raw -1.
    QTest::newRow("four decimals") << QByteArray("-0.0001") << true << qint64(-1);
    // A lax reader would take these as 1.1 and 1: never misread, refused.
    QTest::newRow("thousands separator") << QByteArray("1,100.00") << false << qint64(0);
    QTest::newRow("two points") << QByteArray("1.100.00") << false << qint64(0);
    QTest::newRow("words") << QByteArray("TEN") << false << qint64(0);
}

void TestStatements::ofxAmounts()
{
    QFETCH(QByteArray, amount);
    QFETCH(bool, readable);
    QFETCH(qint64, raw);
    // Each row is checked in both the 1.02 SGML and the 2.11 XML form, each written over the same
    // amt.ofx in turn. amountText must equal the bytes as written even when the amount is refused,
    // so a line with a problem can still show what the bank sent.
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
    // left(indexOf(x)) keeps everything before the first occurrence of x, ending the file
    // mid-transaction; the marker must be present, since indexOf gives -1 and left(-1) keeps the
    // whole array.
    QTest::newRow("1.02 cut in a transaction")
            << whole.left(whole.indexOf("BLUE GUM")) << QStringLiteral("cut short");
    QTest::newRow("1.02 cut before its last tags")
            << whole.left(whole.indexOf("</BANKTRANLIST>")) << QStringLiteral("cut short");
    QTest::newRow("2.11 cut in a transaction")
            << xml.left(xml.indexOf("TELSTRA")) << QStringLiteral("cut short");
    // Everything before <OFX>: the header alone, with no body to read.
    QTest::newRow("header only") << whole.left(whole.indexOf("<OFX>"))
                                 << QStringLiteral("no <OFX> element");
    // Renames the message-set and response wrappers to their investment forms while the inner bank
    // elements stay; the reader must recognise the wrapper and name it in its refusal.
    QByteArray invest = whole;
    invest.replace("<BANKMSGSRSV1>", "<INVSTMTMSGSRSV1>")
            .replace("</BANKMSGSRSV1>", "</INVSTMTMSGSRSV1>");
    invest.replace("<STMTTRNRS>", "<INVSTMTTRNRS>").replace("</STMTTRNRS>", "</INVSTMTTRNRS>");
    QTest::newRow("not a bank statement") << invest << QStringLiteral("investment statement");
}

void TestStatements::ofxBadFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const QString path = Write(m_dir.path(), QStringLiteral("bad.ofx"), file);
    StatementReadOptions o;
    // With the format set, a cut or header-only file is read as OFX rather than guessed, so the
    // message checked is the OFX reader's own.
    o.format = StatementFormat::Ofx;
    try {
        readStatementFile(path, o);
        QFAIL("a damaged file was read");
    } catch (const ImportError &e) {
        // what() carries UTF-8 bytes; it is also passed as the failure text so a mismatch shows
        // what was actually said.
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

// Shapes real banks send: each reads as the bank meant it.
void TestStatements::ofxAsBanksWriteIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // date|raw amount|payee|memo per line

    const QByteArray whole = Ofx102(SampleTransactions());
    // Every row that is the sample in another shape must give these four lines, as date|raw
    // amount|payee|memo, matching ofxBankStatement's table.
    const QStringList sample = { "2024-08-02|-2500000|BUNNINGS WAREHOUSE|SHELVING & BRACKETS",
                                 "2024-08-04|-45000|BLUE GUM CAFE|",
                                 "2024-08-05|11000000|ACME ENGINEERING PTY LTD|INV-901",
                                 "2024-08-06|-899500|TELSTRA|MOBILE PLAN" };
    // SGML lets a bank leave out end tags; QByteArray::replace changes every occurrence, so all
    // four transactions lose their end tag in the second copy, and the third writes a few leaf end
    // tags instead.
    QByteArray noTranListEnd = whole;
    noTranListEnd.replace("</BANKTRANLIST>\r\n", "");
    QTest::newRow("no </BANKTRANLIST>") << noTranListEnd << sample;
    QByteArray noTrnEnds = whole;
    noTrnEnds.replace("</STMTTRN>\r\n", "");
    QTest::newRow("no </STMTTRN>") << noTrnEnds << sample;
    QByteArray closedLeaves = whole;
    closedLeaves.replace("<NAME>TELSTRA\r\n", "<NAME>TELSTRA</NAME>\r\n");
    closedLeaves.replace("<TRNAMT>-4.50\r\n", "<TRNAMT>-4.50</TRNAMT>\r\n");
    QTest::newRow("SGML with some end tags written") << closedLeaves << sample;
    QTest::newRow("XML") << Ofx211(SampleTransactions()) << sample;
    QByteArray selfClosed = Ofx211(SampleTransactions());
    // DTEND becomes a self-closing empty element and an empty MKTGINFO pair follows it; the lines
    // must not change.
    selfClosed.replace("<DTEND>20240815</DTEND>", "<DTEND/><MKTGINFO></MKTGINFO>");
    QTest::newRow("XML with empty elements") << selfClosed << sample;

    // All on one line, the header's fields run together, empty tags: as an
    // Australian institution writes it.
    const QByteArray oneLine =
            "OFXHEADER:100 DATA:OFXSGML VERSION:102 SECURITY:NONE ENCODING:USASCII CHARSET:1252 "
            "COMPRESSION:NONE OLDFILEUID:NONE NEWFILEUID:NONE <OFX><SIGNONMSGSRSV1><SONRS><STATUS>"
            "<CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20190301<LANGUAGE>ENG</SONRS>"
            "</SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO"
            "</STATUS><STMTRS><CURDEF>AUD<BANKACCTFROM><BANKID>633000<ACCTID>123456789"
            "<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST><DTSTART>20190201<DTEND>20190228"
            "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20190204<TRNAMT>-31.90<FITID>A1<NAME><MEMO>"
            "WOOLWORTHS 3316</STMTTRN><STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20190205<TRNAMT>850.00"
            "<FITID>A2<CHECKNUM><NAME>SALARY ACME<MEMO></STMTTRN></BANKTRANLIST><LEDGERBAL>"
            "<BALAMT>1218.10<DTASOF>20190228</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>"
            "</OFX>";
    // The first transaction has an empty NAME, so its payee is taken from the MEMO, which stays as
    // the memo too; the second has an empty MEMO and comes back with none. -31.90 is raw -319000
    // and 850.00 is 8500000.
    QTest::newRow("one line, empty tags")
            << oneLine
            << QStringList{ "2019-02-04|-319000|WOOLWORTHS 3316|WOOLWORTHS 3316",
                            "2019-02-05|8500000|SALARY ACME|" };

    // A Brazilian card: 1252 text, comma decimals, times in Brasilia.
    const QByteArray card =
            "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
            "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
            "<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
            "<DTSERVER>20150310120000[-3:BRT]\n<LANGUAGE>POR\n</SONRS>\n</SIGNONMSGSRSV1>\n"
            "<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n<TRNUID>1001\n<STATUS>\n<CODE>0\n"
            "<SEVERITY>INFO\n</STATUS>\n<CCSTMTRS>\n<CURDEF>BRL\n<CCACCTFROM>\n"
            "<ACCTID>5555-XXXX-XXXX-1234\n</CCACCTFROM>\n<BANKTRANLIST>\n"
            "<DTSTART>20150201000000[-3:BRT]\n<DTEND>20150301000000[-3:BRT]\n<STMTTRN>\n"
            "<TRNTYPE>PAYMENT\n<DTPOSTED>20150203000000[-3:BRT]\n<TRNAMT>-52,90\n"
            "<FITID>201502030001\n<MEMO>PADARIA S\xc3O JOS\xc9\n</STMTTRN>\n<STMTTRN>\n"
            "<TRNTYPE>CREDIT\n<DTPOSTED>20150210000000[-3:BRT]\n<TRNAMT>1500,00\n"
            "<FITID>201502100002\n<MEMO>PAGAMENTO RECEBIDO\n</STMTTRN>\n</BANKTRANLIST>\n"
            "<LEDGERBAL>\n<BALAMT>-1234,56\n<DTASOF>20150301000000[-3:BRT]\n</LEDGERBAL>\n"
            "</CCSTMTRS>\n</CCSTMTTRNRS>\n</CREDITCARDMSGSRSV1>\n</OFX>\n";
    // Lines end in a bare LF, the memo is in 1252 bytes and amounts use a decimal comma, so -52,90
    // is raw -529000. With no NAME the payee comes from MEMO, and the posted dates come back as
    // written, 3 and 10 February, despite their [-3:BRT] offsets.
    QTest::newRow("Brazilian card statement")
            << card
            << QStringList{ QString::fromUtf16(
                                    u"2015-02-03|-529000|PADARIA S\u00c3O JOS\u00c9|PADARIA "
                                    u"S\u00c3O JOS\u00c9"),
                            "2015-02-10|15000000|PAGAMENTO RECEBIDO|PAGAMENTO RECEBIDO" };

    // Comments, a processing instruction in the body, and an extension of
    // the bank's own around each transaction.
    QByteArray extended = whole;
    // replace hits every <STMTTRN> line, so each of the four transactions gets a comment before it
    // and an unknown BANK.EXT block as its first child; none of it may reach the lines.
    extended.replace("<STMTTRN>\r\n",
                     "<!-- one line -->\r\n<STMTTRN>\r\n<BANK.EXT>\r\n<X.KIND>7\r\n"
                     "</BANK.EXT>\r\n");
    QTest::newRow("comments and the bank's own elements") << extended << sample;
}

void TestStatements::ofxAsBanksWriteIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    const QString path = Write(m_dir.path(), QStringLiteral("real.ofx"), file);
    const Statement st = readStatementFile(path, StatementReadOptions());
    QStringList got;
    for (const StatementLine &l : st.lines) {
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        QVERIFY(l.amount.has_value());
        got << QStringLiteral("%1|%2|%3|%4")
                        .arg(l.date.toString(Qt::ISODate))
                        .arg(l.amount->raw())
                        .arg(l.payee, l.memo);
    }
    QCOMPARE(got, expected);
}

void TestStatements::ofxRefusedAndWhy_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray whole = Ofx102(SampleTransactions());
    // Dropping the last four bytes cuts the file inside its final closing tag, so the reader must
    // say it ends inside <OFX>.
    QTest::newRow("cut in the last tag")
            << whole.left(whole.size() - 4) << QStringLiteral("cut short: it ends inside <OFX>");
    // Cutting before ACME leaves the BUNNINGS and BLUE GUM transactions whole, so the message must
    // count 2 whole transactions.
    QTest::newRow("cut in a transaction, after two whole ones")
            << whole.left(whole.indexOf("ACME")) << QStringLiteral("after 2 whole transactions");
    // Keeps the header and sign-on, then closes OFX at once: a well-formed file with no statement
    // in it.
    QByteArray signonOnly = whole.left(whole.indexOf("<BANKMSGSRSV1>")) + "</OFX>\r\n";
    QTest::newRow("sign-on and nothing else")
            << signonOnly << QStringLiteral("holds no bank or card statement");
    QByteArray refused = whole;
    // Turns the statement response's status into error 2000 with a message, then the next step
    // drops the whole STMTRS block.
    refused.replace("<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n",
                    "<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>2000\r\n<SEVERITY>ERROR\r\n"
                    "<MESSAGE>Account temporarily unavailable\r\n");
    // The removed span runs from <STMTRS> through </STMTRS> and its line break: the 11 added to
    // the end position is the 9 characters of </STMTRS> plus CR and LF.
    refused.replace(refused.mid(refused.indexOf("<STMTRS>"),
                                refused.indexOf("</STMTRS>") + 11 - refused.indexOf("<STMTRS>")),
                    "");
    QTest::newRow("the bank's error")
            << refused << QStringLiteral("\"Account temporarily unavailable\" (code 2000)");
    QByteArray signonError = whole;
    // Marks the sign-on status, the CODE 0 that precedes DTSERVER, as error 15500; the statement
    // after it is left intact, yet the file must be refused with the bank's words and code.
    signonError.replace("<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>",
                        "<CODE>15500\r\n<SEVERITY>ERROR\r\n<MESSAGE>Invalid user ID or "
                        "password\r\n</STATUS>\r\n<DTSERVER>");
    QTest::newRow("the bank refused the sign-on")
            << signonError << QStringLiteral("\"Invalid user ID or password\" (code 15500)");
    // Hostile shapes end at once, whatever their size.
    QTest::newRow("20,000 unknown tags")
            << Ofx102({}).replace("<BANKTRANLIST>",
                                  "<BANKTRANLIST>" + QByteArray("<A>").repeated(20000))
            << QStringLiteral("20000 elements that no bank statement uses");
    // 100 nested STMTTRNRS openings, 5 + 100 × 11 + 100 × 12 + 6 = 2311 bytes, refused once past
    // the 32-level limit the message names.
    QByteArray deep = "<OFX>" + QByteArray("<STMTTRNRS>").repeated(100)
            + QByteArray("</STMTTRNRS>").repeated(100) + "</OFX>";
    QTest::newRow("nested 100 deep") << deep << QStringLiteral("more than 32 deep");
}

void TestStatements::ofxRefusedAndWhy()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    // readOfxStatement takes the bytes directly; the control counts the reader's steps so their
    // number can be checked after the refusal.
    StatementReadControl ctl;
    try {
        readOfxStatement(file, &ctl);
        QFAIL("the file was read");
    } catch (const ImportError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Refusing costs no more than reading: a few steps per character.
    QVERIFY2(ctl.steps() <= 8 * file.size() + 1000, qPrintable(QString::number(ctl.steps())));
}

void TestStatements::ofxPayeeFromKind_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("checkNum");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("method");
    // CHECK with a number gives payee CHEQUE plus the number, the number as reference and CHEQUE
    // as method.
    QTest::newRow("cheque") << QByteArray("CHECK") << QByteArray("1234") << "CHEQUE 1234"
                            << "1234"
                            << "CHEQUE";
    // Any type with a non-zero cheque number is read as a cheque, and the number keeps its leading
    // zeros.
    QTest::newRow("debit with a cheque number")
            << QByteArray("DEBIT") << QByteArray("0077") << "CHEQUE 0077"
            << "0077"
            << "CHEQUE";
    // A CHECKNUM of 0 counts as none, so the payee falls back to the transaction type itself.
    QTest::newRow("CHECKNUM 0 is no cheque") << QByteArray("DEBIT") << QByteArray("0") << "DEBIT"
                                             << ""
                                             << "";
    // Codes with no cheque number map to words; direct debit also sets a method, while interest
    // and service charge set none.
    QTest::newRow("direct debit") << QByteArray("DIRECTDEBIT") << QByteArray() << "DIRECT DEBIT"
                                  << ""
                                  << "DIRECT DEBIT";
    QTest::newRow("interest") << QByteArray("INT") << QByteArray() << "INTEREST"
                              << ""
                              << "";
    QTest::newRow("service charge") << QByteArray("SRVCHG") << QByteArray() << "SERVICE CHARGE"
                                    << ""
                                    << "";
}

void TestStatements::ofxPayeeFromKind()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, checkNum);
    QFETCH(QString, payee);
    QFETCH(QString, reference);
    QFETCH(QString, method);
    // Lines with no NAME and no MEMO, as some banks send them.
    for (QByteArray file :
         { Ofx102({ { type, "20240802", "-5.00", "F1", checkNum, "", "X", "" } }),
           Ofx211({ { type, "20240802", "-5.00", "F1", checkNum, "", "X", "" } }) }) {
        // The loop variable is a copy so it can be edited: one replace matches the SGML NAME line
        // and the other the XML element, and in each file the other finds nothing.
        file.replace("<NAME>X\r\n", "").replace("<NAME>X</NAME>\n", "");
        const Statement st = readOfxStatement(file);
        QCOMPARE(int(st.lines.size()), 1);
        const StatementLine &l = st.lines[0];
        QCOMPARE(l.payee, payee);
        QCOMPARE(l.reference, reference);
        QCOMPARE(l.method, method);
        // Whatever the payee becomes, trnType keeps the bank's code as sent.
        QCOMPARE(l.trnType, QString::fromLatin1(type));
    }
}

void TestStatements::ofxKeepsTheBanksFacts()
{
    std::vector<OfxTxn> txns = SampleTransactions();
    // A fifth, zero-amount transaction: lines must still number 4, with the notice moved to
    // skipped.
    txns.push_back({ "DEBIT", "20240807", "-0.00", "NOTICE", "", "", "CARD REISSUED", "" });
    for (const QByteArray &file : { Ofx102(txns), Ofx211(txns) }) {
        const Statement st = readOfxStatement(file);
        QCOMPARE(int(st.lines.size()), 4);
        QCOMPARE(int(st.accounts.size()), 1);
        // The account's id and bank id come from the statement, and the closing balance 8455000 is
        // 845.50.
        QCOMPARE(st.accounts[0].id, QStringLiteral("12345678"));
        QCOMPARE(st.accounts[0].bankId, QStringLiteral("062000"));
        QCOMPARE(st.accounts[0].closingBalance->raw(), 8455000);
        QStringList got;
        // Each line carries its statement's account, closing balance and balance date, so the four
        // rows differ only in type and FITID.
        for (const StatementLine &l : st.lines)
            got << QStringList{ l.trnType, l.fitId, l.accountId,
                                l.closingBalance ? l.closingBalance->toString(2) : QString(),
                                l.closingBalanceDate.toString(Qt::ISODate) }
                            .join(QLatin1Char('|'));
        QCOMPARE(got,
                 QStringList({ "CHECK|2024080201|12345678|845.50|2024-08-15",
                               "POS|2024080402|12345678|845.50|2024-08-15",
                               "CREDIT|2024080503|12345678|845.50|2024-08-15",
                               "DIRECTDEBIT|2024080604|12345678|845.50|2024-08-15" }));
        // The notice of nothing is a line skipped with a note, not refused.
        QCOMPARE(int(st.skipped.size()), 1);
        // LineOfTransaction(file, 4) is where the fifth transaction, the zero one, starts.
        QCOMPARE(st.skipped[0].lineNo, LineOfTransaction(file, 4));
        QVERIFY(statementNotes(st).join(QLatin1Char('\n')).contains(QLatin1String("zero")));
    }
}

void TestStatements::ofxAccountsOneAtATime()
{
    // A cheque account and a card in one file.
    QByteArray file = Ofx102(SampleTransactions());
    // A second message set, a card with one charge, inserted before </OFX> so the file holds a
    // bank and a card statement.
    const QByteArray card =
            "<CREDITCARDMSGSRSV1>\r\n<CCSTMTTRNRS>\r\n<TRNUID>2\r\n<STATUS>\r\n<CODE>0\r\n"
            "<SEVERITY>INFO\r\n</STATUS>\r\n<CCSTMTRS>\r\n<CURDEF>AUD\r\n<CCACCTFROM>\r\n"
            "<ACCTID>4111222233334444\r\n</CCACCTFROM>\r\n<BANKTRANLIST>\r\n<STMTTRN>\r\n"
            "<TRNTYPE>DEBIT\r\n<DTPOSTED>20240809\r\n<TRNAMT>-19.99\r\n<FITID>C1\r\n"
            "<NAME>NETFLIX\r\n</STMTTRN>\r\n</BANKTRANLIST>\r\n</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n"
            "</CREDITCARDMSGSRSV1>\r\n";
    file.replace("</OFX>", card + "</OFX>");
    const Statement all = readOfxStatement(file);
    QCOMPARE(int(all.accounts.size()), 2);
    // The second account's kind and line count come from its card block.
    QCOMPARE(all.accounts[1].kind, QStringLiteral("card"));
    QCOMPARE(all.accounts[1].lines, 1);
    try {
        // An empty account with merging off must throw StatementAccountChoice listing both
        // accounts as id (kind, N lines), in file order.
        statementForAccount(all, QString(), false);
        QFAIL("two accounts merged without being asked");
    } catch (const StatementAccountChoice &e) {
        QCOMPARE(int(e.accounts().size()), 2);
        QVERIFY2(e.message().contains(QLatin1String("12345678 (bank, 4 lines), 4111222233334444 "
                                                    "(card, 1 lines)")),
                 qPrintable(e.message()));
    }
    const Statement cardOnly = statementForAccount(all, QStringLiteral("4111222233334444"), false);
    QCOMPARE(int(cardOnly.lines.size()), 1);
    QCOMPARE(cardOnly.lines[0].payee, QStringLiteral("NETFLIX"));
    // An account can also be named as its bank id and account id joined by a slash.
    QCOMPARE(int(statementForAccount(all, QStringLiteral("062000/12345678"), false).lines.size()),
             4);
    // Merging gives the bank's 4 lines plus the card's 1.
    QCOMPARE(int(statementForAccount(all, QString(), true).lines.size()), 5);
    // An id that matches no account is an ImportError, not a choice.
    QVERIFY_THROWS_EXCEPTION(ImportError, statementForAccount(all, QStringLiteral("999"), false));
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

    // 15/08 has no month 15, so the whole file is day-first and 02/08/2024 is 2 August. -1,234.56
    // is raw -12345600; N 100232 becomes the reference with method CHEQUE, while NDEP gives method
    // EFT and no reference.
    const QByteArray dayFirst =
            "!Type:Bank\r\nD15/08/"
            "2024\r\nT-1,234.56\r\nPOFFICEWORKS\r\nMToner\r\nN100232\r\nLOffice\r\n^\r\n"
            "D02/08/2024\r\nU1,100.00\r\nT1,100.00\r\nPACME ENGINEERING\r\nNDEP\r\n^\r\n";
    QTest::newRow("day first (15/08)")
            << dayFirst << DateOrder::Auto << QStringList{ "2024-08-15", "2024-08-02" }
            << QStringList{ "-12345600", "11000000" }
            << QStringList{ "OFFICEWORKS", "ACME ENGINEERING" } << QStringList{ "100232", "" }
            << QStringList{ "CHEQUE", "EFT" };
    // 8/15'24 cannot be day-first, and its apostrophe marks a two-digit year; the N codes POS and
    // ATM become methods EFPOS and CASH, and T-20 is raw -200000.
    const QByteArray monthFirst = "!Type:Bank\nD8/15'24\nT-4.50\nPBLUE GUM "
                                  "CAFE\nNPOS\n^\nD08/02/2024\nT-20\nPATM WITHDRAWAL\nNATM\n^\n";
    QTest::newRow("month first (8/15'24)")
            << monthFirst << DateOrder::Auto << QStringList{ "2024-08-15", "2024-08-02" }
            << QStringList{ "-45000", "-200000" }
            << QStringList{ "BLUE GUM CAFE", "ATM WITHDRAWAL" } << QStringList{ "", "" }
            << QStringList{ "EFPOS", "CASH" };
    // 01/02/2024 fits both orders; with Auto it is read as 1 February, and an N value that is no
    // known code, INV-77, is kept as the reference with no method.
    const QByteArray ambiguous = "!Type:Bank\nD01/02/2024\nT-9.95\nPSPOTIFY\nNINV-77\n^\n";
    QTest::newRow("ambiguous: the program's day-month")
            << ambiguous << DateOrder::Auto << QStringList{ "2024-02-01" }
            << QStringList{ "-99500" } << QStringList{ "SPOTIFY" } << QStringList{ "INV-77" }
            << QStringList{ "" };
    // Told MDY, the same text is 2 January.
    QTest::newRow("ambiguous, told month-day")
            << ambiguous << DateOrder::MDY << QStringList{ "2024-01-02" } << QStringList{ "-99500" }
            << QStringList{ "SPOTIFY" } << QStringList{ "INV-77" } << QStringList{ "" };
    // A lowercase section header, year-first dates with dashes and with dots, and no ^ after the
    // last record: the final record still counts.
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
    // Rows with an empty fileError must read, giving one line that carries the problem; the others
    // must throw with fileError in the message.
    QTest::newRow("record without a date") << QByteArray("!Type:Bank\nT-5.00\nPSHOP\n^\n")
                                           << QString() << QStringLiteral("no date");
    QTest::newRow("record without an amount") << QByteArray("!Type:Bank\nD02/08/2024\nPSHOP\n^\n")
                                              << QString() << QStringLiteral("no amount");
    QTest::newRow("an investment file") << QByteArray("!Type:Invst\nD02/08/2024\nT-5\n^\n")
                                        << QStringLiteral("only bank statements") << QString();
    QTest::newRow("not QIF at all")
            << QByteArray("Date,Amount\n") << QStringLiteral("!Type:Bank") << QString();
    // 15/08 proves day-first and 08/16 proves month-first, so no single order fits and the file is
    // refused rather than half misread.
    QTest::newRow("days first and months first")
            << QByteArray("!Type:Bank\nD15/08/2024\nT-1\n^\nD08/16/2024\nT-1\n^\n")
            << QStringLiteral("day-first") << QString();
}

void TestStatements::qifRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, fileError);
    QFETCH(QString, lineProblem);
    // Reading and refusing are both possible outcomes: QVERIFY2 inside the try fails the row when
    // a file meant to be refused reads, and the catch fails it when a file meant to read is
    // refused.
    try {
        const Statement st = readQifStatement(file);
        QVERIFY2(fileError.isEmpty(), "the file was read");
        QCOMPARE(int(st.lines.size()), 1);
        QVERIFY2(st.lines[0].problem.contains(lineProblem), qPrintable(st.lines[0].problem));
    } catch (const ImportError &e) {
        QVERIFY2(!fileError.isEmpty() && QString::fromUtf8(e.what()).contains(fileError), e.what());
    }
}

void TestStatements::qifAsProgramsWriteIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // line|date|raw amount|payee per line
    QTest::addColumn<QString>("note"); // in the notes, or empty

    QTest::newRow("account block first")
            << QByteArray("!Account\nNEveryday Cheque\nTBank\n^\n!Type:Bank\nD15/08/2024\n"
                          "T-12.50\nPNEWSAGENT\n^\n")
            << QStringList{ "6|2024-08-15|-125000|NEWSAGENT" } << QString();
    QTest::newRow("an empty first record")
            << QByteArray("!Type:Bank\n^\nD15/08/2024\nT-12.50\nPNEWSAGENT\n^\n")
            << QStringList{ "3|2024-08-15|-125000|NEWSAGENT" } << QString();
    QTest::newRow("categories and classes before the bank section")
            << QByteArray("!Type:Cat\nNOffice\nE\n^\nNRent\nE\n^\n!Type:Class\nNShop\n^\n"
                          "!Type:Bank\nD15/08/2024\nT-12.50\nPNEWSAGENT\n^\n")
            << QStringList{ "12|2024-08-15|-125000|NEWSAGENT" }
            << "the category list (2 records), the class list (1 records)";
    QTest::newRow("a card, read like a bank")
            << QByteArray("!Type:CCard\nD08/15/2024\nT-45.00\nPAMAZON\n^\nD08/16/2024\nT100.00\n"
                          "PPAYMENT THANK YOU\n^\n")
            << QStringList{ "2|2024-08-15|-450000|AMAZON",
                            "6|2024-08-16|1000000|PAYMENT THANK YOU" }
            << QString();
    QTest::newRow("the opening balance is no entry")
            << QByteArray("!Type:Bank\nD01/07/2024\nT1,000.00\nCX\nPOpening Balance\n"
                          "L[Everyday Cheque]\n^\nD15/08/2024\nT-12.50\nPNEWSAGENT\n^\n")
            << QStringList{ "8|2024-08-15|-125000|NEWSAGENT" } << "opening balance";
    QTest::newRow("a zero notice")
            << QByteArray("!Type:Bank\nD15/08/2024\nT-0.00\nPCARD REISSUED\n^\nD16/08/2024\n"
                          "T-12.50\nPNEWSAGENT\n^\n")
            << QStringList{ "6|2024-08-16|-125000|NEWSAGENT" }
            << "Line 2 was skipped: the amount is zero";
    // An <OFX> inside a memo must not make the file read as OFX, since the first thing in it is a
    // QIF header.
    QTest::newRow("an <OFX> in a memo")
            << QByteArray("!Type:Bank\nD15/08/2024\nT-12.50\nPNEWSAGENT\nMsee <OFX> file\n^\n")
            << QStringList{ "2|2024-08-15|-125000|NEWSAGENT" } << QString();
}

void TestStatements::qifAsProgramsWriteIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);
    // Read as a file, so its format is decided by what it holds.
    const QString path = Write(m_dir.path(), QStringLiteral("program.txt"), file);
    const Statement st = readStatementFile(path, StatementReadOptions());
    QCOMPARE(st.formatName, QStringLiteral("QIF"));
    QStringList got;
    for (const StatementLine &l : st.lines) {
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        got << QStringLiteral("%1|%2|%3|%4")
                        .arg(l.lineNo)
                        .arg(l.date.toString(Qt::ISODate))
                        .arg(l.amount ? l.amount->raw() : -1)
                        .arg(l.payee);
    }
    QCOMPARE(got, expected);
    const QString notes = statementNotes(st).join(QLatin1Char('\n'));
    // An empty note column means the statement must have no notes at all; otherwise the notes need
    // only contain it.
    if (note.isEmpty())
        QVERIFY2(notes.isEmpty(), qPrintable(notes));
    else
        QVERIFY2(notes.contains(note), qPrintable(notes));
}

void TestStatements::qifSections()
{
    // Quicken's export of two accounts: the list, then each account's block
    // and its transactions.
    const QByteArray file = "!Option:AutoSwitch\n!Account\nNCheque\nTBank\n^\nNVisa\nTCCard\n^\n"
                            "!Clear:AutoSwitch\n!Account\nNCheque\nTBank\n^\n!Type:Bank\n"
                            "D15/08/2024\nT-12.50\nPNEWSAGENT\n^\nD16/08/2024\nT-3.00\nPBAKERY\n^\n"
                            "!Account\nNVisa\nTCCard\n^\n!Type:CCard\nD17/08/2024\nT-99.00\n"
                            "PAIRLINE\n^\n";
    // The account list names both accounts and the later blocks name them again, yet exactly two
    // accounts come out, each with its own lines: Cheque 2, Visa 1.
    const Statement all = readQifStatement(file);
    QCOMPARE(int(all.accounts.size()), 2);
    QCOMPARE(all.accounts[0].id, QStringLiteral("Cheque"));
    QCOMPARE(all.accounts[0].lines, 2);
    QCOMPARE(all.accounts[1].id, QStringLiteral("Visa"));
    // Visa's kind comes from its CCard type.
    QCOMPARE(all.accounts[1].kind, QStringLiteral("card"));
    QVERIFY_THROWS_EXCEPTION(StatementAccountChoice, statementForAccount(all, QString(), false));
    // The account is chosen by name with case ignored: visa selects Visa.
    const Statement visa = statementForAccount(all, QStringLiteral("visa"), false);
    QCOMPARE(int(visa.lines.size()), 1);
    QCOMPARE(visa.lines[0].payee, QStringLiteral("AIRLINE"));
    // Merging gives all three lines from both sections.
    QCOMPARE(int(statementForAccount(all, QString(), true).lines.size()), 3);
    // Two unnamed bank sections are two accounts too.
    const Statement two = readQifStatement("!Type:Bank\nD15/08/2024\nT-1\nPA\n^\n"
                                           "!Type:Bank\nD16/08/2024\nT-2\nPB\n^\n");
    // With no !Account blocks each !Type:Bank section is its own account, named by its position,
    // so the second line belongs to account 2.
    QCOMPARE(int(two.accounts.size()), 2);
    QCOMPARE(two.lines[1].accountId, QStringLiteral("2"));
}

void TestStatements::ambiguousDatesInTheLocaleOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("firstDate");
    QTest::addColumn<QString>("note");
    QTest::newRow("Australia: day-month")
            << QLocale(QLocale::English, QLocale::Australia) << "2024-02-01"
            << "read day-month-year, as your locale writes dates. If the file means "
               "month-day-year, read it again with the date order mdy (--date-order mdy).";
    QTest::newRow("United States: month-day")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "2024-01-02"
            << "read month-day-year, as your locale writes dates. If the file means "
               "day-month-year, read it again with the date order dmy (--date-order dmy).";
}

void TestStatements::ambiguousDatesInTheLocaleOrder()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, firstDate);
    QFETCH(QString, note);
    // Captures the default locale before the change so the end of the slot can put it back for the
    // slots after it.
    const QLocale was;
    QLocale::setDefault(locale);
    // Every date fits both ways: 1 February or 2 January, 3 April or 4 March.
    const QByteArray qif = "!Type:Bank\nD01/02/2024\nT-9.95\nPSPOTIFY\n^\nD03/04/2024\nT-9.95\n"
                           "PSPOTIFY\n^\n";
    // The same two ambiguous dates as CSV; both files go through readStatementFile, the format
    // coming from the file.
    const QByteArray csv = "01/02/2024,-9.95,SPOTIFY\n03/04/2024,-9.95,SPOTIFY\n";
    StatementReadOptions o;
    // Columns are counted from 1; csvMappingProblems shows 0 meaning no column.
    o.mapping.dateCol = 1;
    o.mapping.amountCol = 2;
    o.mapping.payeeCol = 3;
    // With guessDateOrder set, an ambiguous file reads in the default locale's order, with
    // dateOrderGuessed set and a note saying how to read it the other way.
    o.guessDateOrder = true;
    for (const QString &path : { Write(m_dir.path(), QStringLiteral("amb.qif"), qif),
                                 Write(m_dir.path(), QStringLiteral("amb.csv"), csv) }) {
        const Statement st = readStatementFile(path, o);
        QCOMPARE(st.lines[0].date.toString(Qt::ISODate), firstDate);
        QVERIFY(st.dateOrderGuessed);
        QVERIFY2(st.notes.join(QLatin1Char(' ')).contains(note), qPrintable(st.notes.join(' ')));
    }
    // One date that tells the order settles the whole file, with no note.
    const QByteArray told = csv + "25/04/2024,-9.95,SPOTIFY\n";
    const Statement st =
            readStatementFile(Write(m_dir.path(), QStringLiteral("told.csv"), told), o);
    QCOMPARE(st.lines[0].date, QDate(2024, 2, 1));
    QVERIFY(!st.dateOrderGuessed);
    QVERIFY(st.notes.isEmpty());
    QLocale::setDefault(was);
}

void TestStatements::csvShapesOfRealBanks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<CsvMapping>("mapping");
    QTest::addColumn<QStringList>("expected"); // date|raw amount|payee|balance per line

    CsvMapping m;
    // Columns counted from 1: date, amount, payee; each row below copies this mapping and changes
    // only what it needs.
    m.dateCol = 1;
    m.amountCol = 2;
    m.payeeCol = 3;
    // Month names read the same under every date order.
    for (DateOrder order : { DateOrder::DMY, DateOrder::MDY, DateOrder::YMD }) {
        // Each order gets its own row, and the same four spellings must give the same dates under
        // all three because the month is named. 19 Oct 15 is 19 October 2015, and the last date is
        // quoted because it holds a comma.
        CsvMapping o = m;
        o.dateOrder = order;
        QTest::newRow(qPrintable(QStringLiteral("month names, %1").arg(dateOrderName(order))))
                << QByteArray("19 Oct 15,-5.00,NAB ONE\n12-Dec-2019,-6.00,WOOLWORTHS MONEY\n"
                              "27 Feb 2018,-7.00,THIRD\n\"Oct 19, 2015\",-8.00,FOURTH\n")
                << o
                << QStringList{ "2015-10-19|-50000|NAB ONE|", "2019-12-12|-60000|WOOLWORTHS MONEY|",
                                "2018-02-27|-70000|THIRD|", "2015-10-19|-80000|FOURTH|" };
    }
    // Signs and currency marks on either side: CR after an amount keeps it positive, DR makes it
    // negative, and a trailing currency code is dropped. The text is built as UTF-16 and written
    // as UTF-8 bytes.
    QTest::newRow("currency signs before and after, CR and DR")
            << QByteArray(QString::fromUtf16(u"01/08/2024,$12.50,A\n02/08/2024,-\u00a312.50,B\n"
                                             u"03/08/2024,12.50 \u20ac,C\n04/08/2024,A$ -12.50,D\n"
                                             u"05/08/2024,12.50 CR,E\n06/08/2024,12.50DR,F\n"
                                             u"07/08/2024,12.50 AUD,G\n")
                                  .toUtf8())
            << m << QStringList{ "2024-08-01|125000|A|", "2024-08-02|-125000|B|",
                                 "2024-08-03|125000|C|", "2024-08-04|-125000|D|",
                                 "2024-08-05|125000|E|", "2024-08-06|-125000|F|",
                                 "2024-08-07|125000|G|" };
    CsvMapping comma = m;
    comma.delimiter = QLatin1Char(';');
    comma.decimalComma = true;
    comma.balanceCol = 4;
    // With a decimal comma, dots group thousands: -1.234,56 is raw -12345600 and 12,5 is 125000;
    // the balance prints with two decimals, so 10.000,00 comes back as 10000.00.
    QTest::newRow("decimal comma, a balance column")
            << QByteArray(
                       "01/08/2024;-1.234,56;MIETE;10.000,00\n02/08/2024;12,5;ZINSEN;10.012,50\n")
            << comma
            << QStringList{ "2024-08-01|-12345600|MIETE|10000.00",
                            "2024-08-02|125000|ZINSEN|10012.50" };
    CsvMapping card = m;
    card.negate = true;
    // negate flips every sign: 45.00 becomes -450000 and -100.00 becomes 1000000.
    QTest::newRow("a card: positive is a charge")
            << QByteArray("01/08/2024,45.00,AMAZON\n02/08/2024,-100.00,PAYMENT THANK YOU\n") << card
            << QStringList{ "2024-08-01|-450000|AMAZON|", "2024-08-02|1000000|PAYMENT THANK YOU|" };
    CsvMapping words = m;
    words.directionCol = 4;
    // Debit, dr and Withdrawal make the amount negative, while CREDIT, c and deposit leave it
    // positive, whatever the case.
    QTest::newRow("a direction column in words, any case")
            << QByteArray(
                       "01/08/2024,45.00,AMAZON,Debit\n02/08/2024,100.00,SALARY,CREDIT\n"
                       "03/08/2024,5.00,ATM,dr\n04/08/2024,7.00,REFUND,c\n"
                       "05/08/2024,8.00,CASH OUT,Withdrawal\n06/08/2024,9.00,CHEQUE IN,deposit\n")
            << words << QStringList{ "2024-08-01|-450000|AMAZON|",  "2024-08-02|1000000|SALARY|",
                                     "2024-08-03|-50000|ATM|",      "2024-08-04|70000|REFUND|",
                                     "2024-08-05|-80000|CASH OUT|", "2024-08-06|90000|CHEQUE IN|" };
}

void TestStatements::csvShapesOfRealBanks()
{
    QFETCH(QByteArray, file);
    QFETCH(CsvMapping, mapping);
    QFETCH(QStringList, expected);
    const Statement st = readCsvStatement(file, mapping);
    QStringList got;
    for (const StatementLine &l : st.lines) {
        QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
        QVERIFY2(l.amount.has_value(), qPrintable(l.amountText));
        got << QStringLiteral("%1|%2|%3|%4")
                        .arg(l.date.toString(Qt::ISODate))
                        .arg(l.amount->raw())
                        .arg(l.payee, l.balance ? l.balance->toString(2) : QString());
    }
    QCOMPARE(got, expected);
}

void TestStatements::csvSkippedLinesAndNotes()
{
    CsvMapping m;
    m.skip = 1;
    m.dateCol = 1;
    m.amountCol = 2;
    m.payeeCol = 3;
    m.directionCol = 4;
    const Statement st =
            readCsvStatement("Date,Amount,Payee,Type\nPending,-5.00,COFFEE,debit\n"
                             "02/08/2024,-0,NOTICE,debit\n03/08/2024,9.00,SHOP,sideways\n"
                             "04/08/2024,7.00,SHOP,debit\n,,,\nClosing balance,,,\n",
                             m);
    // The pending line, the notice of nothing and the footer are no transactions.
    QCOMPARE(int(st.lines.size()), 2);
    // An unknown direction word keeps the line, flagged, rather than guessing a sign; it is
    // lines[0] because the lines before it were skipped.
    QCOMPARE(st.lines[0].problem,
             QStringLiteral("the direction column says \"sideways\", not debit or credit"));
    QCOMPARE(statementNotes(st),
             QStringList({ "Line 2 was skipped: \"Pending\" in the date column is not a date.",
                           "Line 3 was skipped: the amount is zero.",
                           "Line 7 was skipped: \"Closing balance\" in the date column is not a "
                           "date." }));
    // Every amount positive and nothing said about their sign: said loudly.
    CsvMapping plain;
    plain.dateCol = 1;
    plain.amountCol = 2;
    plain.payeeCol = 3;
    const QByteArray allIn = "01/08/2024,45.00,AMAZON\n02/08/2024,12.00,UBER\n";
    // Neither negate nor a direction column, and no amount below zero: the notes must say every
    // amount is positive, and setting negate silences that note.
    QVERIFY(readCsvStatement(allIn, plain)
                    .notes.join(' ')
                    .contains(QLatin1String("Every amount in this file is positive")));
    plain.negate = true;
    QVERIFY(readCsvStatement(allIn, plain).notes.isEmpty());
    // More skipped lines than a summary lists are counted.
    QByteArray many = "01/08/2024,-1.00,A\n";
    for (int i = 0; i < 25; ++i)
        many += "Pending,-1.00,B\n";
    plain.negate = false;
    const QStringList notes = statementNotes(readCsvStatement(many, plain), 10);
    QCOMPARE(notes.size(), 11);
    QCOMPARE(notes.last(), QStringLiteral("15 more lines were skipped the same way."));
}

namespace {

// The peak of the process's resident memory, in KiB, since the last reset.
qint64 peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // VmHWM is the resident high-water mark in kB; mid(6) drops the 6-character label, trimmed
    // removes the tab and blanks, and the first word is the number, so "VmHWM:  51200 kB" gives
    // 51200. -1 means the file or the line was missing.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the high-water mark to the current resident size; if the file
    // cannot be opened nothing is written and the peak is measured from the old mark.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

void TestStatements::csvOfCommasInBoundedMemory()
{
    // 60 MB of commas: lines of them, and one line of nothing else.
    const QString path = m_dir.path() + QStringLiteral("/commas.csv");
    {
        // Scoped so the QFile closes, flushing every byte, before readStatementFile opens the same
        // path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("01/08/2024,-5.00,SHOP\n");
        // 1023 commas and a newline make 1024-byte lines; 30 × 1024 of them are 30 MiB.
        const QByteArray block = QByteArray(1023, ',') + '\n';
        for (int i = 0; i < 30 * 1024; ++i)
            QVERIFY(f.write(block) == block.size());
        // Then one line of 30 MiB of commas, no newline inside it, followed by the second
        // transaction.
        f.write(QByteArray(30 * 1024 * 1024, ','));
        f.write("\n02/08/2024,-6.00,SHOP\n");
    }
    StatementReadOptions o;
    o.format = StatementFormat::Csv;
    o.mapping.dateCol = 1;
    o.mapping.amountCol = 2;
    o.mapping.payeeCol = 3;
    resetPeak();
    const qint64 before = peakKiB();
    const Statement st = readStatementFile(path, o);
    // peakKiB reports KiB, so the cap of 32 × 1024 is 32 MiB: about half the 60 MiB file and
    // little more than the long line's bytes alone.
    const qint64 grew = peakKiB() - before;
    // Lines made only of commas have an empty date column and give no statement line, so only the
    // two transactions count.
    QCOMPARE(int(st.lines.size()), 2);
    // The last transaction follows 1 line, 30720 comma lines and the long line: 30 × 1024 + 3 =
    // 30723.
    QCOMPARE(st.lines[1].lineNo, 30 * 1024 + 3);
    // The file is 60 MB; reading it may hold pieces of it, never the whole.
    QVERIFY2(grew >= 0 && grew < 32 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grew)));
    // Removes the 60 MiB file now instead of leaving it in the shared directory until the test
    // object goes.
    QFile::remove(path);
}

void TestStatements::readingStops_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("OFX") << "ofx";
    QTest::newRow("QIF") << "qif";
    QTest::newRow("CSV") << "csv";
}

void TestStatements::readingStops()
{
    QFETCH(QString, format);
    std::vector<OfxTxn> txns;
    QByteArray qif = "!Type:Bank\n", csv;
    // 40000 transactions built in all three formats side by side; only the one the row names is
    // written, under an extension that matches it.
    for (int i = 0; i < 40000; ++i) {
        const QByteArray n = QByteArray::number(i);
        txns.push_back({ "DEBIT", "20240802", "-1.00", "F" + n, "", "", "SHOP " + n, "" });
        qif += "D02/08/2024\nT-1.00\nPSHOP " + n + "\n^\n";
        csv += "02/08/2024,-1.00,SHOP " + n + "\n";
    }
    const QByteArray file = format == QLatin1String("ofx") ? Ofx102(txns)
            : format == QLatin1String("qif")               ? qif
                                                           : csv;
    const QString path = Write(m_dir.path(), QStringLiteral("big.") + format, file);
    StatementReadOptions o;
    // Set for every row so the CSV one can be read; the same options go to each format.
    o.mapping.dateCol = 1;
    o.mapping.amountCol = 2;
    o.mapping.payeeCol = 3;
    // Cancel, as the window's button does from its own thread.
    {
        StatementReadControl ctl;
        int calls = 0;
        // Cancels from inside the second progress report, so the reading has begun and must stop
        // partway with ImportCancelled and its fixed message.
        ctl.progress = [&](qint64, qint64) {
            if (++calls == 2)
                ctl.cancel();
        };
        try {
            readStatementFile(path, o, &ctl);
            QFAIL("a cancelled reading went on to the end");
        } catch (const ImportCancelled &e) {
            QCOMPARE(e.message(), QStringLiteral("The reading of the statement was cancelled."));
        }
    }
    // The program's end: a signal stops the reading at its next check.
    installTerminationSignals();
    {
        StatementReadControl ctl;
        int calls = 0;
        ctl.progress = [&](qint64, qint64) {
            if (++calls == 2)
                ::raise(SIGTERM);
        };
        try {
            readStatementFile(path, o, &ctl);
            QFAIL("a signal did not stop the reading");
        } catch (const ImportCancelled &e) {
            QVERIFY2(e.message().contains(QLatin1String("SIGTERM")), qPrintable(e.message()));
        }
    }
    // Clears the received signal before the full read, which must now reach all 40000 lines within
    // the same step bound as a refusal.
    resetTerminationSignal();
    StatementReadControl ctl;
    const Statement st = readStatementFile(path, o, &ctl);
    QCOMPARE(int(st.lines.size()), 40000);
    QVERIFY2(ctl.steps() <= 8 * file.size() + 1000, qPrintable(QString::number(ctl.steps())));
}

void TestStatements::amountsDecimalComma_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("raw");
    // With the decimal comma, dots or blanks group thousands: 1.234,56 is 12345600 and -1 234
    // 567,8 is -12345678000.
    QTest::newRow("grouped") << "1.234,56" << true << qint64(12345600);
    QTest::newRow("blanks for groups") << "-1 234 567,8" << true << qint64(-12345678000);
    QTest::newRow("no decimals") << "12" << true << qint64(120000);
    QTest::newRow("euro after") << QString::fromUtf16(u"-5,00 \u20ac") << true << qint64(-50000);
    // Groups need three digits, there may be only one comma, and a point after the comma is
    // refused rather than read in the other style.
    QTest::newRow("a group of two") << "1.23,45" << false << qint64(0);
    QTest::newRow("two commas") << "1,2,3" << false << qint64(0);
    QTest::newRow("point after the comma") << "1,234.56" << false << qint64(0);
}

void TestStatements::amountsDecimalComma()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(qint64, raw);
    const auto v = parseStatementAmount(text, AmountStyle{ true });
    QCOMPARE(v.has_value(), readable);
    if (readable)
        QCOMPARE(v->raw(), raw);
}

void TestStatements::formatCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    // Each invisible or format character inside the text becomes one space: the override between
    // EVIL and GNP.EXE leaves a blank where it stood.
    QTest::newRow("right-to-left override")
            << QString::fromUtf16(u"EVIL\u202eGNP.EXE") << QStringLiteral("EVIL GNP.EXE");
    // A leading byte order mark and a trailing isolate vanish while the zero-width space inside
    // becomes a space, so the ends are trimmed and inner breaks kept.
    QTest::newRow("zero-width and byte order marks")
            << QString::fromUtf16(u"\ufeffSHOP\u200bNAME\u2066") << QStringLiteral("SHOP NAME");
    // A tag character stored as a surrogate pair becomes one space, not two.
    QTest::newRow("a format character beyond the basic plane")
            << QString::fromUtf16(u"TAG\U000E0041X") << QStringLiteral("TAG X");
    // Tab, CR and LF each become a space and runs are not merged, so CR LF gives two blanks.
    QTest::newRow("tabs and line breaks")
            << QStringLiteral("A\tB\r\nC") << QStringLiteral("A B  C");
    // Characters outside the basic plane that are not format characters, such as this emoji, pass
    // unchanged.
    QTest::newRow("letters beyond the basic plane stay")
            << QString::fromUtf16(u"CAF\u00c9 \U0001F600")
            << QString::fromUtf16(u"CAF\u00c9 \U0001F600");
}

void TestStatements::formatCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(cleanStatementText(text), clean);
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
    // No header, so numbering starts at 1; the quoted payee keeps its comma, plus signs are read,
    // and the unmapped fourth column is ignored.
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
    // refCol 4 raises the number of columns needed, yet the message names column 3, the first one
    // the short line lacks.
    m.refCol = 4;
    const Statement st = readCsvStatement(
            "02/08/2024,-5.00,SHOP,A1\n03/08/2024,-6.00\n04/08/2024,-7.00,SHOP,A3\n", m);
    // The short line stays among the lines, with its problem and its own number, between two good
    // ones.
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
    // Each row changes one thing in a mapping that is otherwise valid, starting again from ok each
    // time.
    CsvMapping m = ok;
    m.dateCol = 0;
    QTest::newRow("no date column") << m << QStringLiteral("date");
    m = ok;
    m.debitCol = 4;
    // A signed amount column and a debit column together are refused, and so is a debit column
    // with no credit column.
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
    // A CSV mapping must name its date order; Auto is refused.
    m.dateOrder = DateOrder::Auto;
    QTest::newRow("no date order") << m << QStringLiteral("dmy, mdy or ymd");
}

void TestStatements::csvMappingProblems()
{
    QFETCH(CsvMapping, mapping);
    QFETCH(QString, problem);
    // problem() gives the reason as text, and reading with that mapping must refuse with
    // ImportError.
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
    // The exact header from journalCsvColumns, joined with commas and ended with CR LF.
    const QByteArray head = journalCsvColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
    QVERIFY(isJournalCsv(head));
    // Detection ignores case and a leading UTF-8 byte order mark.
    QVERIFY(isJournalCsv("\xef\xbb\xbf" + head.toLower()));
    // Two of the columns are not enough to count as the header.
    QVERIFY(!isJournalCsv("PID,JRNLTYPE\r\n"));
    // A header with no rows reads as an empty statement, not an error.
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
    // 4096 bytes from a fixed formula, so the content is the same on every run.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131 + 7) & 0xff);
    // Each content goes under each forced format and under Unknown and must give the same message;
    // the format's name in the tag keeps row names unique.
    for (StatementFormat f : { StatementFormat::Unknown, StatementFormat::Ofx, StatementFormat::Qif,
                               StatementFormat::Csv }) {
        const QByteArray name = statementFormatName(f).toLatin1();
        QTest::newRow(("empty, " + name).constData())
                << QByteArray() << f << QStringLiteral("is empty");
        // Blank lines and a space count as empty too.
        QTest::newRow(("blank lines, " + name).constData())
                << QByteArray("\r\n \r\n") << f << QStringLiteral("is empty");
        QTest::newRow(("binary, " + name).constData())
                << binary << f << QStringLiteral("binary data");
        // The explicit length 10 keeps the zero bytes that would end a plain C string; a file
        // starting FF FE must be named as UTF-16.
        QTest::newRow(("UTF-16, " + name).constData()) << QByteArray("\xff\xfe"
                                                                     "D\0a\0t\0e\0",
                                                                     10)
                                                       << f << QStringLiteral("UTF-16");
    }
    // A CSV file read with no mapping set is refused with a message asking for its columns.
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
        // Whatever the forced format, the message must contain the row's text.
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

void TestStatements::guessFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<StatementFormat>("format");
    // The start of the file decides when it says something: an OFX header wins over a .txt name.
    QTest::newRow("OFX header, any name")
            << "x.txt" << QByteArray("OFXHEADER:100\r\nDATA:OFXSGML") << StatementFormat::Ofx;
    QTest::newRow("XML OFX") << "x.dat"
                             << QByteArray("<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\"?>")
                             << StatementFormat::Ofx;
    QTest::newRow("QIF, with a BOM")
            << "x.txt" << QByteArray("\xef\xbb\xbf!Type:Bank\n") << StatementFormat::Qif;
    // Only when the content says nothing does the name decide: garbled content named .qfx is OFX.
    QTest::newRow("QFX by name") << "x.qfx" << QByteArray("garbled") << StatementFormat::Ofx;
    QTest::newRow("CSV") << "x.csv" << QByteArray("Date,Amount\n") << StatementFormat::Csv;
    // Text that is neither OFX nor QIF falls to CSV whatever the extension.
    QTest::newRow("text, other name")
            << "x.bank" << QByteArray("Date,Amount\n") << StatementFormat::Csv;
    // Binary content is Unknown even under a .csv name; the length 7 keeps the zero bytes.
    QTest::newRow("binary") << "x.csv" << QByteArray("PK\x03\x04\0\0\0", 7)
                            << StatementFormat::Unknown;
    // The first thing in the file decides, never a word further in.
    QTest::newRow("QIF with <OFX> in a memo")
            << "x.ofx" << QByteArray("!Type:Bank\nD01/08/2024\nT-1\nMsee <OFX>\n^\n")
            << StatementFormat::Qif;
    QTest::newRow("CSV with <OFX> in a field")
            << "x.csv" << QByteArray("Date,Amount,Memo\n01/08/2024,-1,<OFX> test\n")
            << StatementFormat::Csv;
    // Leading blank lines and a lowercase root still count as OFX.
    QTest::newRow("root element, no header")
            << "x.txt" << QByteArray("\r\n  <ofx>\r\n<SIGNONMSGSRSV1>") << StatementFormat::Ofx;
    // An XML comment before the root is passed over, but any other root leaves the file as CSV
    // text.
    QTest::newRow("XML with a comment, then the root")
            << "x.txt" << QByteArray("<?xml version=\"1.0\"?><!-- bank --><OFX><SIGNONMSGSRSV1>")
            << StatementFormat::Ofx;
    QTest::newRow("other XML") << "x.txt" << QByteArray("<?xml version=\"1.0\"?><invoice>")
                               << StatementFormat::Csv;
}

void TestStatements::guessFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, head);
    QFETCH(StatementFormat, format);
    // The guess gets the file name and the first bytes only, not the whole file.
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
    // A four-digit year first is read year-month-day whatever order is asked.
    QTest::newRow("year first beats dmy") << "2024-08-15" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("dashes and a time")
            << "15-08-2024 00:00:00" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("dots, one digit") << "5.8.2024" << DateOrder::DMY << QDate(2024, 8, 5);
    // Two-digit years 24 and 99 land in 2024 and 1999.
    QTest::newRow("two-digit year") << "15/08/24" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("two-digit year, last century")
            << "15/08/99" << DateOrder::DMY << QDate(1999, 8, 15);
    QTest::newRow("compact") << "20240815" << DateOrder::DMY << QDate(2024, 8, 15);
    // Impossible dates give a null QDate rather than rolling over: 31 April, 29 February 2023 and
    // month 13; 29 February 2024 is a leap day and reads.
    QTest::newRow("31 April") << "31/04/2024" << DateOrder::DMY << QDate();
    QTest::newRow("29 February 2023") << "29/02/2023" << DateOrder::DMY << QDate();
    QTest::newRow("29 February 2024") << "29/02/2024" << DateOrder::DMY << QDate(2024, 2, 29);
    QTest::newRow("month 13") << "15/13/2024" << DateOrder::DMY << QDate();
    // Text that fits only the other order is refused, not swapped.
    QTest::newRow("mdy read dmy") << "08/15/2024" << DateOrder::DMY << QDate();
    QTest::newRow("ymd order, day first text") << "15/08/2024" << DateOrder::YMD << QDate();
    // Named months are read in any of these layouts whatever order is asked; an unknown name, 30
    // February, a word or empty text give a null date.
    QTest::newRow("month name") << "15 Aug 2024" << DateOrder::DMY << QDate(2024, 8, 15);
    QTest::newRow("month name, two-digit year, mdy")
            << "19 Oct 15" << DateOrder::MDY << QDate(2015, 10, 19);
    QTest::newRow("month name with dashes")
            << "12-Dec-2019" << DateOrder::YMD << QDate(2019, 12, 12);
    QTest::newRow("month first, full name")
            << "February 27, 2018" << DateOrder::DMY << QDate(2018, 2, 27);
    QTest::newRow("year, month name, day") << "2018-Feb-27" << DateOrder::DMY << QDate(2018, 2, 27);
    QTest::newRow("30 February") << "30 Feb 2024" << DateOrder::DMY << QDate();
    QTest::newRow("no month of that name") << "15 Abc 2024" << DateOrder::DMY << QDate();
    QTest::newRow("words") << "Pending" << DateOrder::DMY << QDate();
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
    // A dollar sign, thousands commas, a minus on either side of the dollar and brackets for
    // negatives are read, and blanks around are trimmed.
    QTest::newRow("dollars and thousands") << "$1,234.56" << true << qint64(12345600);
    QTest::newRow("minus before the dollar") << "-$5.00" << true << qint64(-50000);
    QTest::newRow("minus after the dollar") << "$-5.00" << true << qint64(-50000);
    QTest::newRow("brackets") << "(12.50)" << true << qint64(-125000);
    QTest::newRow("plus, blanks") << "  +5 " << true << qint64(50000);
    // 0.0005 is raw 5, while a fifth decimal, as in 1.23456, is refused rather than rounded.
    QTest::newRow("four decimals") << "0.0005" << true << qint64(5);
    // The default style refuses a decimal comma, two points, brackets with a minus, empty text and
    // a lone CR.
    QTest::newRow("decimal comma") << "12,50" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("five decimals") << "1.23456" << false << qint64(0);
    QTest::newRow("brackets and minus") << "(-5)" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("words") << "CR" << false << qint64(0);
    // Twenty nines exceed qint64's largest value, about 9.22 × 10^18, even before scaling by
    // 10000.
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
    // Valid UTF-8 is read as UTF-8, and a leading byte order mark is dropped.
    QTest::newRow("UTF-8") << QByteArray("CAF\xc3\x89 \xe2\x82\xac")
                           << QString::fromUtf16(u"CAF\u00c9 \u20ac");
    QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xef\xbb\xbfX\xc3\xa9") << QString::fromUtf16(u"X\u00e9");
    // Bytes that are not valid UTF-8 are read as Windows-1252, as the expected text shows.
    QTest::newRow("1252 letters") << QByteArray("CAF\xc9") << QString::fromUtf16(u"CAF\u00c9");
    QTest::newRow("1252 quotes, euro, dash") << QByteArray("\x93Q\x94 \x80 \x96")
                                             << QString::fromUtf16(u"\u201cQ\u201d \u20ac \u2013");
    // An overlong form and a sequence cut at the end are not UTF-8, so the input falls back to
    // 1252, one character per byte.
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
    // Leading =, +, -, @, tab and CR are what spreadsheets take as the start of a formula; the
    // quote-prefixed, comma, quote, newline, padded, empty and plain texts check that the escape
    // leaves the rest intact.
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
    // spreadsheetSafeText must leave nothing that looksLikeFormula, and unescapeSpreadsheetText
    // must give back the exact text, even one that already began with a quote.
    const QString field = spreadsheetSafeText(text);
    QVERIFY2(!looksLikeFormula(field), qPrintable(field));
    // A second field, NEXT, after the quoted one shows where the quoting ends: commas, quotes and
    // line breaks inside must not spill into it.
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
    // A profile file that does not exist yet loads as empty.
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
    // The name is saved trimmed and loads back as WESTPAC; the later save keeps the profile
    // already in the file.
    saveImportProfile(QStringLiteral(" WESTPAC "), m, file);
    CsvMapping n;
    n.dateCol = 1;
    n.amountCol = 2;
    n.payeeCol = 3;
    saveImportProfile(QStringLiteral("CBA"), n, file);
    auto all = loadImportProfiles(file);
    QCOMPARE(int(all.size()), 2);
    // Both mappings compare equal after the round trip, every field set above included.
    QVERIFY(all[QStringLiteral("WESTPAC")] == m);
    QVERIFY(all[QStringLiteral("CBA")] == n);

    CsvMapping bad = n;
    bad.dateCol = 0;
    // An invalid mapping and a blank name are refused with ImportError.
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("BAD"), bad, file));
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("  "), n, file));
    // Deleting one profile leaves the other.
    deleteImportProfile(QStringLiteral("CBA"), file);
    all = loadImportProfiles(file);
    QCOMPARE(int(all.size()), 1);
    QVERIFY(all.count(QStringLiteral("WESTPAC")));

    // Overwrites the file with broken JSON; the same QFile is closed here and reopened below to
    // read it back.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ not json");
    f.close();
    // Broken JSON is an error, not an empty list.
    QVERIFY_THROWS_EXCEPTION(ImportError, loadImportProfiles(file));
    // A damaged file is never overwritten by a save.
    QVERIFY_THROWS_EXCEPTION(ImportError, saveImportProfile(QStringLiteral("CBA"), n, file));
    // The bytes must be exactly as left, so the refused save wrote nothing.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{ not json"));
}

// Builds main around a QCoreApplication with no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestStatements)
#include "test_statements.moc"

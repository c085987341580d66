/*
 * Builds OFX statement files in memory from a list of transactions. One builder writes the SGML
 * 1.02 form, with CRLF line ends and unclosed value tags. The other writes the XML 2.11 form, with
 * closing tags and LF line ends. Both wrap the transactions in the same fixed sign-on, account and
 * ledger-balance blocks. LineOfTransaction finds the line a given transaction starts on in either
 * output. Write puts the bytes on disk.
 */
#include "StatementFiles.h"

#include <QFile>

namespace StatementFiles {

namespace {

// The ampersand is replaced first so that the & inside the entities added after it is not escaped
// a second time. For example, "A & <B>" becomes "A &amp; &lt;B&gt;".
QByteArray xmlEscape(const QByteArray &s)
{
    QByteArray o = s;
    o.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    return o;
}

// Unlike the XML form, > is left as written. Only & and < are replaced, again with & first.
QByteArray sgmlEscape(const QByteArray &s)
{
    QByteArray o = s;
    o.replace("&", "&amp;").replace("<", "&lt;");
    return o;
}

} // namespace

// Between them, the four transactions fill and leave empty each optional field: a check number on
// the first, a reference number on the fourth, no memo on the second. DTPOSTED appears as a bare
// date, with a time and zone, and with milliseconds and zone. The & in the first memo exercises
// escaping.
std::vector<OfxTxn> SampleTransactions()
{
    return {
        { "CHECK", "20240802", "-250.00", "2024080201", "100231", "", "BUNNINGS WAREHOUSE",
          "SHELVING & BRACKETS" },
        { "POS", "20240804235959[-5:EST]", "-4.50", "2024080402", "", "", "BLUE GUM CAFE", "" },
        { "CREDIT", "20240805120000.000[+10:AEST]", "1100.00", "2024080503", "", "",
          "ACME ENGINEERING PTY LTD", "INV-901" },
        { "DIRECTDEBIT", "20240806", "-89.95", "2024080604", "", "DD7781", "TELSTRA",
          "MOBILE PLAN" },
    };
}

QByteArray Ofx102(const std::vector<OfxTxn> &txns, const QByteArray &encoding,
                  const QByteArray &charset, bool quicken)
{
    QByteArray f;
    f += "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:" + encoding
            + "\r\nCHARSET:" + charset
            + "\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
    f += "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</"
         "STATUS>\r\n"
         "<DTSERVER>20240815120000[+10:AEST]\r\n<LANGUAGE>ENG\r\n";
    // The FI block and INTU.BID inside SONRS are the only difference between the QFX output and
    // plain 1.02.
    if (quicken)
        f += "<FI>\r\n<ORG>Bank of Example\r\n<FID>10898\r\n</FI>\r\n<INTU.BID>10898\r\n";
    f += "</SONRS>\r\n</"
         "SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n"
         "<SEVERITY>INFO\r\n</"
         "STATUS>\r\n<STMTRS>\r\n<CURDEF>AUD\r\n<BANKACCTFROM>\r\n<BANKID>062000\r\n"
         "<ACCTID>12345678\r\n<ACCTTYPE>CHECKING\r\n</"
         "BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20240801\r\n"
         "<DTEND>20240815\r\n";
    // CHECKNUM, REFNUM and MEMO are left out when empty. NAME is written for every transaction,
    // even an empty one.
    for (const OfxTxn &t : txns) {
        f += "<STMTTRN>\r\n<TRNTYPE>" + t.type + "\r\n<DTPOSTED>" + t.posted + "\r\n<TRNAMT>"
                + t.amount + "\r\n<FITID>" + t.fitId + "\r\n";
        if (!t.checkNum.isEmpty())
            f += "<CHECKNUM>" + t.checkNum + "\r\n";
        if (!t.refNum.isEmpty())
            f += "<REFNUM>" + t.refNum + "\r\n";
        f += "<NAME>" + sgmlEscape(t.name) + "\r\n";
        if (!t.memo.isEmpty())
            f += "<MEMO>" + sgmlEscape(t.memo) + "\r\n";
        f += "</STMTTRN>\r\n";
    }
    f += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>845.50\r\n<DTASOF>20240815\r\n</"
         "LEDGERBAL>\r\n</STMTRS>\r\n"
         "</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return f;
}

QByteArray Ofx211(const std::vector<OfxTxn> &txns)
{
    QByteArray f;
    f += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
         "NEWFILEUID=\"NONE\"?>\n"
         "<OFX>\n  <SIGNONMSGSRSV1>\n    <SONRS>\n      "
         "<STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
         "      <DTSERVER>20240815120000.000[+10:AEST]</DTSERVER>\n      "
         "<LANGUAGE>ENG</LANGUAGE>\n    </SONRS>\n"
         "  </SIGNONMSGSRSV1>\n  <BANKMSGSRSV1>\n    <STMTTRNRS>\n      <TRNUID>0</TRNUID>\n"
         "      <STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n      <STMTRS>\n        "
         "<CURDEF>AUD</CURDEF>\n"
         "        "
         "<BANKACCTFROM><BANKID>062000</BANKID><ACCTID>12345678</ACCTID><ACCTTYPE>CHECKING</"
         "ACCTTYPE></BANKACCTFROM>\n"
         "        <BANKTRANLIST>\n          <DTSTART>20240801</DTSTART><DTEND>20240815</DTEND>\n";
    // The same element order and the same omissions as the 1.02 form, but with closing tags and
    // XML escaping.
    for (const OfxTxn &t : txns) {
        f += "          <STMTTRN>\n            <TRNTYPE>" + t.type
                + "</TRNTYPE>\n            <DTPOSTED>" + t.posted
                + "</DTPOSTED>\n            <TRNAMT>" + t.amount + "</TRNAMT>\n            <FITID>"
                + t.fitId + "</FITID>\n";
        if (!t.checkNum.isEmpty())
            f += "            <CHECKNUM>" + t.checkNum + "</CHECKNUM>\n";
        if (!t.refNum.isEmpty())
            f += "            <REFNUM>" + t.refNum + "</REFNUM>\n";
        f += "            <NAME>" + xmlEscape(t.name) + "</NAME>\n";
        if (!t.memo.isEmpty())
            f += "            <MEMO>" + xmlEscape(t.memo) + "</MEMO>\n";
        f += "          </STMTTRN>\n";
    }
    f += "        </BANKTRANLIST>\n        "
         "<LEDGERBAL><BALAMT>845.50</BALAMT><DTASOF>20240815</DTASOF></LEDGERBAL>\n"
         "      </STMTRS>\n    </STMTTRNRS>\n  </BANKMSGSRSV1>\n</OFX>\n";
    return f;
}

int LineOfTransaction(const QByteArray &file, int n)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        at = file.indexOf("<STMTTRN>", at + 1);
        if (at < 0)
            return -1;
    }
    return int(file.left(at).count('\n')) + 1;
}

// Truncate replaces whatever the file held before. A path that cannot be opened stops the whole
// test program through qFatal instead of returning.
QString Write(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

} // namespace StatementFiles

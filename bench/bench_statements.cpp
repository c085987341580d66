// Reading bank statements: a year of a busy card account as OFX 1 (SGML),
// OFX 2 (XML), QIF and CSV, each of N transactions, read by the program's
// readers; prints the median milliseconds of several runs. bench/statements.sh
// runs it beside a baseline that parses the same XML file.
//
//   bench_statements [--transactions N] [--runs R] [--out DIR]

#include "plStatementReaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds transaction i as four '|'-separated fields: date as yyyyMMdd, a negative amount, an id
// and a name. For i = 30: day 1 + 30 % 28 = 3, month 1 + (30 / 28) % 12 = 2, amount -31.40, giving
// "20240203|-31.40|F30|SHOP 30 SYDNEY". Days stop at 28 so every date is valid in every month, and
// cents run 10 to 99 so they always have two digits.
QByteArray txnFields(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray day = QByteArray::number(1 + i % 28).rightJustified(2, '0');
    const QByteArray month = QByteArray::number(1 + (i / 28) % 12).rightJustified(2, '0');
    return "2024" + month + day + "|-" + QByteArray::number(1 + i % 500) + "."
            + QByteArray::number(10 + i % 90) + "|F" + n + "|SHOP " + QByteArray::number(i % 300)
            + " SYDNEY";
}

// Writes the header lines, then leaf tags left unclosed and ended by CRLF, which is the SGML form.
// Each transaction's date gets a time and a time zone appended.
QByteArray ofxSgml(int n)
{
    QByteArray f = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
                   "ENCODING:USASCII\r\nCHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\n"
                   "NEWFILEUID:NONE\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n"
                   "<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>20241231\r\n"
                   "<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<CREDITCARDMSGSRSV1>\r\n"
                   "<CCSTMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n"
                   "</STATUS>\r\n<CCSTMTRS>\r\n<CURDEF>AUD\r\n<CCACCTFROM>\r\n"
                   "<ACCTID>4111222233334444\r\n</CCACCTFROM>\r\n<BANKTRANLIST>\r\n"
                   "<DTSTART>20240101\r\n<DTEND>20241231\r\n";
    for (int i = 0; i < n; ++i) {
        // No generated field contains '|', so the split always yields exactly four parts.
        const QList<QByteArray> p = txnFields(i).split('|');
        f += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>" + p[0] + "120000[+10:AEST]\r\n<TRNAMT>"
                + p[1] + "\r\n<FITID>" + p[2] + "\r\n<NAME>" + p[3] + "\r\n</STMTTRN>\r\n";
    }
    f += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>-1234.56\r\n<DTASOF>20241231\r\n"
         "</LEDGERBAL>\r\n</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n</CREDITCARDMSGSRSV1>\r\n</OFX>\r\n";
    return f;
}

// Uses the same envelope and values as ofxSgml, but with every tag closed and one transaction per
// line.
QByteArray ofxXml(int n)
{
    QByteArray f = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" "
                   "VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
                   "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
                   "</STATUS><DTSERVER>20241231</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS>"
                   "</SIGNONMSGSRSV1><CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1</TRNUID><STATUS>"
                   "<CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><CCSTMTRS><CURDEF>AUD</CURDEF>"
                   "<CCACCTFROM><ACCTID>4111222233334444</ACCTID></CCACCTFROM><BANKTRANLIST>"
                   "<DTSTART>20240101</DTSTART><DTEND>20241231</DTEND>\n";
    for (int i = 0; i < n; ++i) {
        const QList<QByteArray> p = txnFields(i).split('|');
        f += "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>" + p[0]
                + "120000[+10:AEST]</DTPOSTED><TRNAMT>" + p[1] + "</TRNAMT><FITID>" + p[2]
                + "</FITID><NAME>" + p[3] + "</NAME></STMTTRN>\n";
    }
    f += "</BANKTRANLIST><LEDGERBAL><BALAMT>-1234.56</BALAMT><DTASOF>20241231</DTASOF>"
         "</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n";
    return f;
}

QByteArray qif(int n)
{
    QByteArray f = "!Type:CCard\n";
    for (int i = 0; i < n; ++i) {
        const QList<QByteArray> p = txnFields(i).split('|');
        // Rearranges yyyyMMdd into dd/MM/yyyy, so 20240203 becomes 03/02/2024. Each record ends
        // with '^'.
        f += "D" + p[0].mid(6, 2) + "/" + p[0].mid(4, 2) + "/" + p[0].left(4) + "\nT" + p[1] + "\nP"
                + p[3] + "\n^\n";
    }
    return f;
}

QByteArray csv(int n)
{
    // The header row and the Date, Amount, Payee order match csvOptions in main, which skips one
    // row and maps columns 1, 2 and 3.
    QByteArray f = "Date,Amount,Payee\n";
    for (int i = 0; i < n; ++i) {
        const QList<QByteArray> p = txnFields(i).split('|');
        f += p[0].mid(6, 2) + "/" + p[0].mid(4, 2) + "/" + p[0].left(4) + "," + p[1] + "," + p[3]
                + "\n";
    }
    return f;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate replaces files left by an earlier run. A failed open or a short write ends the
    // process with status 1 instead of timing a partial file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Reads the whole file once per run and keeps each run's time. Any run that yields a line count
// other than expect ends the process, so a reader that drops transactions never gets a time
// printed.
double medianMs(const QString &path, const StatementReadOptions &o, int runs, int expect)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const Statement st = readStatementFile(path, o);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (int(st.lines.size()) != expect) {
            std::fprintf(stderr, "%s: %d lines read, %d expected\n", qPrintable(path),
                         int(st.lines.size()), expect);
            std::exit(1);
        }
    }
    std::sort(ms.begin(), ms.end());
    // Sorting and taking the middle index gives the median. With 5 runs that is index 2, the third
    // fastest; with an even count it is the upper of the two middle values.
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int n = 10000, runs = 5;
    QString out = QDir::tempPath();
    const QStringList args = app.arguments();
    // Stopping at i + 1 means a flag given last, with no value, is ignored. Unknown arguments are
    // skipped, and a value that is not a number becomes 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--transactions"))
            n = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
    }
    // Creates the output folder if needed, so the writes below do not fail on a missing directory.
    QDir().mkpath(out);
    const QString sgml = out + QStringLiteral("/statement-sgml.ofx");
    const QString xml = out + QStringLiteral("/statement-xml.ofx");
    const QString q = out + QStringLiteral("/statement.qif");
    const QString c = out + QStringLiteral("/statement.csv");
    write(sgml, ofxSgml(n));
    write(xml, ofxXml(n));
    write(q, qif(n));
    write(c, csv(n));
    StatementReadOptions csvOptions;
    csvOptions.mapping.skip = 1;
    csvOptions.mapping.dateCol = 1;
    csvOptions.mapping.amountCol = 2;
    csvOptions.mapping.payeeCol = 3;
    std::printf("transactions %d\n", n);
    std::printf("ofx_sgml_bytes %lld\n", static_cast<long long>(QFile(sgml).size()));
    // OFX and QIF are read with default options. Each expects n lines, one per transaction
    // generated.
    std::printf("ofx_sgml_ms %.1f\n", medianMs(sgml, {}, runs, n));
    std::printf("ofx_xml_ms %.1f\n", medianMs(xml, {}, runs, n));
    std::printf("qif_ms %.1f\n", medianMs(q, {}, runs, n));
    std::printf("csv_ms %.1f\n", medianMs(c, csvOptions, runs, n));
    std::printf("xml_file %s\n", qPrintable(xml));
    return 0;
}

// The shared routines: dates typed the forgiving way, rounding, the
// scrambler, the INI reader and how the connection is built from it, the
// private folders and files saved whole.

#include "plCheckedSaveFile.h"
#include "plEmbeddedEngine.h"
#include "plIniConfig.h"
#include "plProgramFolder.h"
#include "plVersion.h"
#include "plTextHelpers.h"
#include "TestBooks.h"
#include "plCrypt.h"
#include "plFindFilter.h"
#include "plIni.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    void smartDate_data();
    void smartDate();
    void smartDateCorrections_data();
    void smartDateCorrections();
    void smartDateEmptyIsNow();
    void smartDateRandomTextNeverCrashes();
    void isNumber_data();
    void isNumber();
    void roundCurrency_data();
    void roundCurrency();
    void moneyParse_data();
    void moneyParse();
    void moneyText_data();
    void moneyText();
    void buildInfo();
    void scramblerRoundTrip_data();
    void scramblerRoundTrip();
    void scramblerProperties();
    void iniReader();
    void iniDefaults();
    void connectionParams_data();
    void connectionParams();
    void paramTranslation_data();
    void paramTranslation();
    void findFilter_data();
    void findFilter();
    void privateFolder_data();
    void privateFolder();
    void programFolderRule_data();
    void programFolderRule();
    void savedFileOnFullDisk_data();
    void savedFileOnFullDisk();
    void savedFileModes_data();
    void savedFileModes();
    void savedFileFollowsALink();
    void leftoverPartialFiles();
};

// A fixed now makes every default part known: day 15, month 8, year 2024; its time 14:30:05 comes
// back only for the empty text.
static const QDateTime kNow(QDate(2024, 8, 15), QTime(14, 30, 5));

// Parts are split at '/' and '.'; a part that isn't all ASCII digits is skipped so the next number
// takes its place, and parts not typed come from now. An invalid expected date means ConvertError.
void TestHelpers::smartDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: a conversion error
    QTest::newRow("day only") << "7" << QDate(2024, 8, 7);
    QTest::newRow("day/month") << "7/3" << QDate(2024, 3, 7);
    QTest::newRow("dots") << "7.3.2023" << QDate(2023, 3, 7);
    // 23 lies outside 1910 to 2050, so it is replaced by 2024 rather than read as 2023.
    QTest::newRow("two-digit year replaced") << "7/3/23" << QDate(2024, 3, 7);
    // Month 13 becomes now's month 8, and day 45 becomes now's day 15.
    QTest::newRow("month 13 replaced") << "7/13/2023" << QDate(2023, 8, 7);
    QTest::newRow("day 45 replaced") << "45/3/2023" << QDate(2023, 3, 15);
    QTest::newRow("non-numeric part skipped") << "7/x/3/2023" << QDate(2023, 3, 7);
    // '-' is no separator, so the whole text is one part that isn't a number, and every part comes
    // from now.
    QTest::newRow("unknown separator") << "7-3-2023" << QDate(2024, 8, 15);
    // A day from 1 to 31 is kept even where the month is too short, so 31 April fails instead of
    // being corrected.
    QTest::newRow("31 April") << "31/4/2023" << QDate();
    // Day 0 is not replaced by now's day; the date can't be made and the conversion fails.
    QTest::newRow("day 0") << "0/3/2023" << QDate();
    // An empty part before a separator is an error, while one after the last separator is not, as
    // "5/" shows.
    QTest::newRow("leading separator") << "/3/2023" << QDate();
    QTest::newRow("trailing separator") << "5/" << QDate(2024, 8, 5);
    // Read as day 2024, month 5, year 12: day and year are out of range and replaced, giving 15
    // May 2024.
    QTest::newRow("year first") << "2024/05/12" << QDate(2024, 5, 15);
    QTest::newRow("later parts ignored") << "1/2/2023/4/5/6/7" << QDate(2023, 2, 1);
    QTest::newRow("29 Feb leap") << "29/2/2024" << QDate(2024, 2, 29);
    QTest::newRow("29 Feb not leap") << "29/2/2023" << QDate();
    QTest::newRow("empty middle part") << "7//2023" << QDate();
    // 99999999999 doesn't fit an int, and that fails the conversion instead of being replaced.
    QTest::newRow("too large for int") << "99999999999" << QDate();
    QTest::newRow("year 1909 replaced") << "1/1/1909" << QDate(2024, 1, 1);
    QTest::newRow("year 2050 kept") << "1/1/2050" << QDate(2050, 1, 1);
    QTest::newRow("letters only") << "abc" << QDate(2024, 8, 15);
    // Blanks, signs, the edges of the integer, leading zeros, other digits
    // and very long texts.
    QTest::newRow("leading blank: that part is skipped") << " 7/3" << QDate(2024, 8, 3);
    QTest::newRow("blank before the year") << "7/3/ 2023" << QDate(2024, 3, 7);
    QTest::newRow("trailing blank") << "7/3/2023 " << QDate(2024, 3, 7);
    QTest::newRow("blank only") << " " << QDate(2024, 8, 15);
    // A sign makes the part non-numeric, so "-5" and "+5" both leave today's date.
    QTest::newRow("minus day") << "-5" << QDate(2024, 8, 15);
    QTest::newRow("plus day") << "+5" << QDate(2024, 8, 15);
    // 2147483647 fits an int but is no day, so it becomes 15; one more overflows and is an error.
    QTest::newRow("largest integer") << "2147483647" << QDate(2024, 8, 15);
    QTest::newRow("one past the largest integer") << "2147483648" << QDate();
    QTest::newRow("huge month") << "7/99999999999/2023" << QDate();
    // Only the first three numbers are read, so an overflowing fourth part does no harm.
    QTest::newRow("huge part skipped past the third")
            << "7/3/2023/99999999999" << QDate(2023, 3, 7);
    // Leading zeros leave the numbers 7, 3 and 2023.
    QTest::newRow("leading zeros") << "0007/003/02023" << QDate(2023, 3, 7);
    QTest::newRow("day 32") << "32/1/2023" << QDate(2023, 1, 15);
    // Month 0 is replaced like month 13, unlike day 0.
    QTest::newRow("month 0") << "7/0/2023" << QDate(2023, 8, 7);
    QTest::newRow("day 0 alone") << "0" << QDate();
    // A lone separator or point leaves an empty first part and so an error.
    QTest::newRow("separator only") << "/" << QDate();
    QTest::newRow("point only") << "." << QDate();
    QTest::newRow("two points") << ".." << QDate();
    QTest::newRow("last day accepted") << "31/12/2050" << QDate(2050, 12, 31);
    QTest::newRow("first day accepted") << "1/1/1910" << QDate(1910, 1, 1);
    // 2050 is the last year kept; 2051 is replaced by 2024.
    QTest::newRow("year 2051 replaced") << "1/1/2051" << QDate(2024, 1, 1);
    QTest::newRow("29 Feb this year") << "29/2" << QDate(2024, 2, 29);
    // Only ASCII digits count, so Arabic-Indic and full-width digits are skipped like letters.
    QTest::newRow("arabic digits")
            << "\u0667/\u0663/\u0662\u0660\u0662\u0663" << QDate(2024, 8, 15);
    QTest::newRow("full-width digits") << "\uff17/\uff13" << QDate(2024, 8, 15);
    QTest::newRow("emoji part") << "7/\U0001F4C5/3/2023" << QDate(2023, 3, 7);
    // "7\t" and "3\n" are both non-numeric and skipped, leaving today's date.
    QTest::newRow("control characters") << "7\t/3\n" << QDate(2024, 8, 15);
    QTest::newRow("nul character") << QString(QChar(0)) + QStringLiteral("7") << QDate(2024, 8, 15);
    // 5000 ones overflow an int, so this is an error.
    QTest::newRow("very long number") << QString(5000, QLatin1Char('1')) << QDate();
    QTest::newRow("very many separators")
            << QStringLiteral("1/").repeated(5000) << QDate(2024, 1, 1);
    // The text after 2023 joins the year part and makes it non-numeric, so the year comes from
    // now.
    QTest::newRow("sql") << "7/3/2023'; DROP TABLE PURSELOG; --" << QDate(2024, 3, 7);
}

void TestHelpers::smartDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QDateTime out;
    // For a row with no valid date only the exception is checked.
    if (!expected.isValid()) {
        QVERIFY_THROWS_EXCEPTION(ConvertError, SmartDate(text, out, kNow));
        return;
    }
    QVERIFY(SmartDate(text, out, kNow));
    QCOMPARE(out.date(), expected);
    // Every parsed date is set to midnight, unlike the empty text, which keeps the time of now.
    QCOMPARE(out.time(), QTime(0, 0));
}

// What the parser replaced, in words, so that a date box can say so.
void TestHelpers::smartDateCorrections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("corrections");
    // Each correction is the part as typed followed by one of these phrases, listed in day, month,
    // year order.
    const QString day = QStringLiteral(" is not a day from 1 to 31: today's day was used");
    const QString month = QStringLiteral(" is not a month from 1 to 12: this month was used");
    const QString year = QStringLiteral(" is not a year from 1910 to 2050: this year was used");
    QTest::newRow("as typed") << "7/3/2023" << QStringList{};
    // Parts not typed take now's values without a message; only typed parts that were replaced are
    // reported.
    QTest::newRow("parts left out are not replaced") << "7/3" << QStringList{};
    QTest::newRow("edges kept") << "31/12/2050" << QStringList{};
    QTest::newRow("leading zeros kept") << "0007/003/02023" << QStringList{};
    QTest::newRow("two-digit year") << "7/3/25" << QStringList{ "25" + year };
    QTest::newRow("month 13") << "7/13/2023" << QStringList{ "13" + month };
    QTest::newRow("month 0") << "7/0/2023" << QStringList{ "0" + month };
    QTest::newRow("day 45") << "45/3/2023" << QStringList{ "45" + day };
    QTest::newRow("day alone") << "45" << QStringList{ "45" + day };
    // Both 2024 as a day and 12 as a year were replaced, and the day comes first.
    QTest::newRow("year first") << "2024/05/12" << QStringList{ "2024" + day, "12" + year };
    QTest::newRow("all three") << "45.13.1909"
                               << QStringList{ "45" + day, "13" + month, "1909" + year };
}

void TestHelpers::smartDateCorrections()
{
    QFETCH(QString, text);
    QFETCH(QStringList, corrections);
    QDateTime out, plain;
    QStringList said;
    // said collects the corrections; a second call without it must give the same date.
    QVERIFY(SmartDate(text, out, kNow, &said));
    QCOMPARE(said, corrections);
    QVERIFY(SmartDate(text, plain, kNow));
    QCOMPARE(out, plain); // saying so changes nothing
}

void TestHelpers::smartDateEmptyIsNow()
{
    QDateTime out;
    QVERIFY(SmartDate(QString(), out, kNow));
    QCOMPARE(out, kNow);
}

void TestHelpers::smartDateRandomTextNeverCrashes()
{
    // Any text gives a date or a conversion error, nothing else.
    const QString alphabet = QStringLiteral("0123456789/./-x \u00e9");
    // A fixed seed makes the 5000 texts the same on every run; the top 4 bits of the 32-bit state
    // give a length of 0 to 15.
    quint32 s = 12345;
    for (int i = 0; i < 5000; ++i) {
        QString t;
        const int len = int((s = s * 1664525u + 1013904223u) >> 28);
        for (int k = 0; k < len; ++k) {
            s = s * 1664525u + 1013904223u;
            // Bits 16 and up pick one of the alphabet's 17 characters: digits, '/' twice, '.',
            // '-', 'x', a blank and é.
            t += alphabet.at(int((s >> 16) % quint32(alphabet.size())));
        }
        QDateTime out;
        try {
            // Without an exception the result must be true and a valid date; ConvertError is the
            // only exception caught here.
            QVERIFY(SmartDate(t, out, kNow));
            QVERIFY2(out.isValid(), qPrintable(t));
        } catch (const ConvertError &) { }
    }
}

void TestHelpers::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // True for the empty text and for ASCII digits only; blanks, signs and other scripts' digits
    // make it false.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("digits") << "0123" << true;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("leading blank") << " 12" << false;
    QTest::newRow("minus") << "-1" << false;
    QTest::newRow("arabic digit") << "\u0661" << false;
}

void TestHelpers::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsNumber(text), expected);
}

void TestHelpers::roundCurrency_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("expected");
    // Rounding to the cent goes half away from zero: 9.0950 becomes 9.1000 and -9.0950 becomes
    // -9.1000, while 9.0949 drops to 9.0900.
    QTest::newRow("9.0909") << 90909LL << 90900LL;
    QTest::newRow("9.0949") << 90949LL << 90900LL;
    QTest::newRow("9.0950") << 90950LL << 91000LL;
    QTest::newRow("-9.0950") << -90950LL << -91000LL;
    QTest::newRow("-9.0949") << -90949LL << -90900LL;
    QTest::newRow("0.0050") << 50LL << 100LL;
    QTest::newRow("-0.0050") << -50LL << -100LL;
    QTest::newRow("whole cents") << 123400LL << 123400LL;
}

void TestHelpers::roundCurrency()
{
    QFETCH(qint64, raw);
    QFETCH(qint64, expected);
    QCOMPARE(RoundCurrency(Money::fromRaw(raw)).raw(), expected);
}

void TestHelpers::moneyParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<int>("error");
    // The error enum is stored as int so it can go into a QTest column.
    const int none = int(Money::ParseError::None);
    QTest::newRow("plain") << "110.00" << 1100000LL << none;
    QTest::newRow("no decimals") << "7" << 70000LL << none;
    QTest::newRow("four decimals") << "0.0055" << 55LL << none;
    QTest::newRow("negative") << "-12.5" << -125000LL << none;
    // Comma grouping is accepted and dropped: 1,234.50 is raw 12345000.
    QTest::newRow("grouping") << "1,234.50" << 12345000LL << none;
    // Fourteen integer digits with four decimals is the largest accepted; the fifteen digits of
    // the too large row are refused.
    QTest::newRow("largest") << "99999999999999.9999" << 999999999999999999LL << none;
    QTest::newRow("exact big") << "12345678901234.5678" << 123456789012345678LL << none;
    QTest::newRow("too many decimals")
            << "1.23456" << 0LL << int(Money::ParseError::TooManyDecimals);
    // Decimals past the fourth are accepted only when they are zeros, so 1.230000 is 1.2300 while
    // 1.23456 is refused.
    QTest::newRow("trailing zero decimals ok") << "1.230000" << 12300LL << none;
    QTest::newRow("too large") << "100000000000000" << 0LL << int(Money::ParseError::TooLarge);
    QTest::newRow("letters") << "12a" << 0LL << int(Money::ParseError::Syntax);
    QTest::newRow("two points") << "1.2.3" << 0LL << int(Money::ParseError::Syntax);
}

void TestHelpers::moneyParse()
{
    QFETCH(QString, text);
    QFETCH(qint64, raw);
    QFETCH(int, error);
    const auto r = Money::parse(text);
    QCOMPARE(int(r.error), error);
    // On success value holds the Money; on any error it is empty.
    if (error == int(Money::ParseError::None))
        QCOMPARE(r.value->raw(), raw);
    else
        QVERIFY(!r.value);
}

void TestHelpers::moneyText_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("two");
    QTest::newRow("1234.5") << 12345000LL << "1234.50";
    QTest::newRow("-5") << -50000LL << "-5.00";
    // Half a cent rounds away from zero, so 0.0050 shows 0.01 and -0.0050 shows -0.01, while
    // -0.0049 rounds to zero and loses its sign.
    QTest::newRow("half cent up") << 50LL << "0.01";
    QTest::newRow("half cent down negative") << -50LL << "-0.01";
    QTest::newRow("below half") << -49LL << "0.00";
    QTest::newRow("largest") << 999999999999999999LL << "100000000000000.00";
}

void TestHelpers::moneyText()
{
    QFETCH(qint64, raw);
    QFETCH(QString, two);
    QCOMPARE(Money::fromRaw(raw).toString(2), two);
}

void TestHelpers::buildInfo()
{
    QCOMPARE(GetBuildInfoAsString(), QStringLiteral(PURSELOG_VERSION));
    // Seeded with 9, so any part GetBuildInfo left unset would spoil the match with the version
    // text.
    quint16 a = 9, b = 9, c = 9, d = 9;
    GetBuildInfo(a, b, c, d);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d),
             QStringLiteral(PURSELOG_VERSION));
    QCOMPARE(BoolToInt(true), 1);
    QCOMPARE(BoolToInt(false), 0);
}

void TestHelpers::scramblerRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "masterkey";
    // Blanks at both ends must survive the round trip.
    QTest::newRow("blanks inside and around") << "  a b  ";
    QTest::newRow("every printable") << [] {
        QString s;
        for (char c = ' '; c <= '~'; ++c)
            s += QLatin1Char(c);
        return s;
    }();
    QTest::newRow("comment characters") << ";#x#;";
    QTest::newRow("beyond ASCII") << "p\u00e4ss\u20ac";
}

void TestHelpers::scramblerRoundTrip()
{
    QFETCH(QString, plain);
    // Each character scrambles to one character, so the sizes match, and the same input always
    // gives the same output.
    const QString s = KRVEncrypt(plain);
    QCOMPARE(s.size(), plain.size());
    QCOMPARE(KRVDecrypt(s), plain);
    QCOMPARE(KRVEncrypt(plain), s); // the same every time
}

void TestHelpers::scramblerProperties()
{
    // sAMap holds 92 characters in strictly ascending order, so none repeats.
    QCOMPARE(sAMap.size(), 92);
    for (int i = 1; i < sAMap.size(); ++i)
        QVERIFY(sAMap.at(i - 1) < sAMap.at(i));
    // KRVLoadMap fills sSMap; sorted, it must equal sAMap, so it holds the same characters, each
    // once.
    KRVLoadMap();
    QString sorted = sSMap;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, sAMap); // a permutation
    // Never produces what an INI line or a trim would eat, at either end.
    for (QChar c : sAMap) {
        const QString s = KRVEncrypt(QString(c));
        QVERIFY(s != QStringLiteral(" ") && s != QStringLiteral(";") && s != QStringLiteral("#"));
    }
    // Four equal characters scramble to four equal characters, so a character's result does not
    // depend on its place.
    QCOMPARE(KRVEncrypt(QStringLiteral("aaaa")), QString(4, KRVEncrypt(QStringLiteral("a")).at(0)));
    // The generator is fixed for ever: INI files scrambled today must read tomorrow.
    QCOMPARE(KRVEncrypt(QStringLiteral("secret")), QStringLiteral("N%aV%o"));
    // A scrambled value survives being written to and read from an INI line.
    IniFile ini(QString{});
    const QString all = KRVEncrypt(sAMap);
    // The whole scrambled alphabet goes on one FBPassw line and is read back with a lower-case
    // section and key, so the lookup ignores case and no scrambled character is lost.
    ini.parse(QByteArrayLiteral("[FIREBIRD]\nFBPassw=") + all.toUtf8() + "\n");
    QCOMPARE(KRVDecrypt(ini.ReadString(QStringLiteral("firebird"), QStringLiteral("fbpassw"),
                                       QString())),
             sAMap);
}

void TestHelpers::iniReader()
{
    IniFile ini(QString{});
    // The text holds comment lines, a blank-padded lower-case section name, blanks around key and
    // value, a CRLF line end, a value with commas, quotes and '@', a '#' line, a repeated key and
    // a line without '='.
    ini.parse(QByteArrayLiteral(
            "; comment\n[Other]\nFBData=no\n  [ firebird ]  \n fbdata  =  books.fdb  \n"
            "FBPath=a,b \"quoted\" @x\r\n#FBName=hidden\nFBData=second\nnoequals\n"));
    // The first FBData in the section wins, books.fdb rather than the later second, and the FBData
    // under [Other] stays in that section.
    QCOMPARE(ini.ReadString(QStringLiteral("FIREBIRD"), QStringLiteral("FBData"),
                            QStringLiteral("d")),
             QStringLiteral("books.fdb"));
    // The value is kept as written, quotes included, without the CR of its line end.
    QCOMPARE(ini.ReadString(QStringLiteral("FIREBIRD"), QStringLiteral("FBPATH"),
                            QStringLiteral("d")),
             QStringLiteral("a,b \"quoted\" @x"));
    // A key on a '#' line is not read, so the default comes back.
    QCOMPARE(ini.ReadString(QStringLiteral("FIREBIRD"), QStringLiteral("FBName"),
                            QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(ini.ReadString(QStringLiteral("other"), QStringLiteral("fbdata"), QStringLiteral("d")),
             QStringLiteral("no"));
    // A missing section gives the default as well.
    QCOMPARE(ini.ReadString(QStringLiteral("missing"), QStringLiteral("x"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void TestHelpers::iniDefaults()
{
    TestBooks::Options o;
    // create is false so no database is made, and the INI is then removed so every value must be a
    // default.
    o.create = false;
    TestBooks books(o);
    QFile::remove(books.dir() + QStringLiteral("purselog.ini"));
    LoadIniConfig();
    QCOMPARE(sStartDir, books.dir());
    QCOMPARE(sFBData, QStringLiteral("purselog.fdb"));
    QCOMPARE(sFBPath, QStringLiteral("/purselog/"));
    QCOMPARE(sFBServer, QStringLiteral("C"));
    QCOMPARE(sFBName, QStringLiteral("sysdba"));
    QCOMPARE(sFBPassw, QString());
    QCOMPARE(sFBPort, QStringLiteral("3050"));
    QCOMPARE(sFBProtocol, QStringLiteral("LOCAL"));
    // Under the LOCAL default the database name is just the path and file name joined.
    const ConnectionParams p = buildConnectionParams();
    QVERIFY(p.local);
    QCOMPARE(p.databaseName, QStringLiteral("/purselog/purselog.fdb"));
    QCOMPARE(p.user, QStringLiteral("sysdba"));
    QCOMPARE(p.password, QString());

    // Missing keys take their defaults, present ones keep their spacing inside.
    books.writeIni(QStringLiteral("[firebird]\nFBData =  my books.fdb \n"));
    QCOMPARE(sFBData, QStringLiteral("my books.fdb"));
    QCOMPARE(sFBPath, QStringLiteral("/purselog/"));
}

void TestHelpers::connectionParams_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filePath");
    QTest::newRow("local ignores drive") << "LOCAL"
                                         << "C"
                                         << "/data/"
                                         << "books.fdb"
                                         << "3050" << true << "/data/books.fdb"
                                         << "/data/books.fdb";
    QTest::newRow("local any case") << "Local"
                                    << "D"
                                    << "/data/"
                                    << "books.fdb"
                                    << "3050" << true << "/data/books.fdb"
                                    << "/data/books.fdb";
    QTest::newRow("local lower") << "local"
                                 << "D"
                                 << "/x/"
                                 << "b.fdb"
                                 << "" << true << "/x/b.fdb"
                                 << "/x/b.fdb";
    // A path without a leading '/' is taken relative to the program's folder, books.dir() at run
    // time, written {dir} in the rows.
    QTest::newRow("relative to program") << "LOCAL"
                                         << "C"
                                         << "data/"
                                         << "books.fdb"
                                         << "3050" << true << "{dir}data/books.fdb"
                                         << "{dir}data/books.fdb";
    // Any protocol but LOCAL, in any case, is remote: the name is server:file, with /port added to
    // the server only when the port is neither 3050 nor empty.
    QTest::newRow("tcp default port") << "TCP"
                                      << "dbhost"
                                      << "/data/"
                                      << "books.fdb"
                                      << "3050" << false << "dbhost:/data/books.fdb"
                                      << "/data/books.fdb";
    QTest::newRow("tcp/ip other port") << "tcp/ip"
                                       << "dbhost"
                                       << "/data/"
                                       << "books.fdb"
                                       << "3051" << false << "dbhost/3051:/data/books.fdb"
                                       << "/data/books.fdb";
    QTest::newRow("any other text") << "network"
                                    << "10.0.0.5"
                                    << "/srv/"
                                    << "p.fdb"
                                    << "" << false << "10.0.0.5:/srv/p.fdb"
                                    << "/srv/p.fdb";
    // A server text that already carries /3055 is used as it stands, and FBPort's 3051 is not
    // added.
    QTest::newRow("server names its port") << "TCP"
                                           << "dbhost/3055"
                                           << "/d/"
                                           << "b.fdb"
                                           << "3051" << false << "dbhost/3055:/d/b.fdb"
                                           << "/d/b.fdb";
}

void TestHelpers::connectionParams()
{
    QFETCH(QString, protocol);
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(QString, data);
    QFETCH(QString, port);
    QFETCH(bool, local);
    QFETCH(QString, name);
    QFETCH(QString, filePath);
    TestBooks::Options o;
    o.create = false;
    TestBooks books(o);
    // The password is written scrambled, with a blank inside, and must come back as plain text.
    books.writeIni(
            QStringLiteral("[FIREBIRD]\nFBProtocol=%1\nFBServer=%2\nFBPath=%3\nFBData=%4\nFBPort=%"
                           "5\nFBName=bob\nFBPassw=%6\n")
                    .arg(protocol, server, path, data, port, KRVEncrypt(QStringLiteral("pw d"))));
    const ConnectionParams p = buildConnectionParams();
    QCOMPARE(p.local, local);
    // {dir} in the expected texts is replaced by the program folder before comparing.
    QCOMPARE(p.databaseName, QString(name).replace(QLatin1String("{dir}"), books.dir()));
    // path is the file's own path, without any server part.
    QCOMPARE(p.path, QString(filePath).replace(QLatin1String("{dir}"), books.dir()));
    QCOMPARE(p.user, QStringLiteral("bob"));
    QCOMPARE(p.password, QStringLiteral("pw d"));
}

void TestHelpers::paramTranslation_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<QStringList>("names");
    // Each :name becomes ?, and the names are recorded in upper case in the order they appear.
    QTest::newRow("plain") << "select * from t where a = :A and b = :bee;"
                           << "select * from t where a = ? and b = ?;" << QStringList{ "A", "BEE" };
    // A name used twice is listed twice, once for each ?.
    QTest::newRow("repeated") << "x = :p or y = :P"
                              << "x = ? or y = ?" << QStringList{ "P", "P" };
    QTest::newRow("literal") << "a = ':not' and b = :yes"
                             << "a = ':not' and b = ?" << QStringList{ "YES" };
    QTest::newRow("doubled quote") << "a = 'it''s :no' and :b"
                                   << "a = 'it''s :no' and ?" << QStringList{ "B" };
    QTest::newRow("quoted name") << "select \":x\" from t where :y"
                                 << "select \":x\" from t where ?" << QStringList{ "Y" };
    QTest::newRow("comments") << "-- :c\nselect /* :d */ :e"
                              << "-- :c\nselect /* :d */ ?" << QStringList{ "E" };
    // The colon in '10:30' is inside a literal, so the statement has no parameter.
    QTest::newRow("time literal") << "cast('10:30' as time)"
                                  << "cast('10:30' as time)" << QStringList{};
}

void TestHelpers::paramTranslation()
{
    QFETCH(QString, sql);
    QFETCH(QString, translated);
    QFETCH(QStringList, names);
    QStringList got;
    QCOMPARE(StatementBase::translateParams(sql, &got), translated);
    QCOMPARE(got, names);
}

void TestHelpers::findFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("empty") << "" << QList<int>{ 0, 1, 2, 3 };
    QTest::newRow("one word any case") << "officeworks" << QList<int>{ 0 };
    // Words without a sign are alternatives: a row matching either is kept.
    QTest::newRow("alternatives") << "officeworks telstra" << QList<int>{ 0, 1 };
    // A quoted phrase must appear with its words together and in that order.
    QTest::newRow("phrase") << "\"mobile plan\"" << QList<int>{ 1 };
    QTest::newRow("phrase words apart") << "\"plan mobile\"" << QList<int>{};
    // Every + word must match, and a - word rules a row out.
    QTest::newRow("must") << "+fuel +bp" << QList<int>{ 2 };
    QTest::newRow("must not") << "fuel -bp" << QList<int>{ 3 };
    // With only excluding words, every row without fuel is kept.
    QTest::newRow("only must not") << "-fuel" << QList<int>{ 0, 1 };
    // Amounts match as their two-place text: row 0's 1100000 is 110.00.
    QTest::newRow("amount text") << "110.00" << QList<int>{ 0 };
    // The date text matches rows 2 and 3, both dated March 2024.
    QTest::newRow("date text") << "03/2024" << QList<int>{ 2, 3 };
    QTest::newRow("another amount") << "65.00" << QList<int>{ 3 };
    // Case is ignored beyond ASCII too: É finds é.
    QTest::newRow("beyond ASCII") << "caf\u00c9" << QList<int>{ 3 };
}

void TestHelpers::findFilter()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    RowStore store({ { QStringLiteral("PID"), FieldType::Integer },
                     { QStringLiteral("PAYEE"), FieldType::Text },
                     { QStringLiteral("DESCRIPTION"), FieldType::Text },
                     { QStringLiteral("JRNLDATE"), FieldType::Date },
                     { QStringLiteral("AMOUNT"), FieldType::Money } });
    // R holds one row's values in the order of the store's fields.
    struct R
    {
        int pid;
        const char *payee;
        const char *desc;
        QDate d;
        qint64 amt;
    };
    const R data[] = { { 1, "OFFICEWORKS", "PAPER", QDate(2024, 1, 2), 1100000 },
                       { 2, "TELSTRA", "MOBILE PLAN", QDate(2024, 2, 2), 550000 },
                       { 3, "BP", "FUEL", QDate(2024, 3, 2), 700000 },
                       { 4, "AMPOL caf\u00e9", "FUEL", QDate(2024, 3, 9), 650000 } };
    for (const R &r : data) {
        RowStore::Writer w(store);
        w.putInt32(r.pid);
        const QByteArray p = QByteArray(r.payee), d = QByteArray(r.desc);
        const QByteArray pu = QString::fromUtf8(p).toUtf8();
        w.putText(pu.constData(), size_t(pu.size()));
        w.putText(d.constData(), size_t(d.size()));
        // Dates go into the store as the day count RowStore::iscFromDate gives.
        w.putDateDays(RowStore::iscFromDate(r.d));
        w.putInt64(r.amt);
        w.finish();
    }
    const std::vector<int> got = FindFilter(text).apply(store, { 0, 1, 2, 3, 4 });
    QCOMPARE(QList<int>(got.begin(), got.end()), rows);
}

void TestHelpers::privateFolder_data()
{
    // What stands at the path before, the umask, and what must come of it
    // (empty: a private folder).
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("problem");
    // mkdir with 0700 under umask 0277 gives 0500, yet the folder must end at 0700, so the result
    // does not rest on the umask.
    QTest::newRow("nothing, umask 022") << "none" << 022 << "";
    QTest::newRow("nothing, umask 277") << "none" << 0277 << "";
    QTest::newRow("a folder of mine, 0700") << "0700" << 022 << "";
    // A folder of mine that others can only read, 0755 or 0750, is accepted and must be left at
    // 0700.
    QTest::newRow("a folder of mine, 0755") << "0755" << 022 << "";
    QTest::newRow("a folder of mine, 0750") << "0750" << 022 << "";
    // A folder that group or others can write is refused with its mode and not changed.
    QTest::newRow("a folder of mine, 0775") << "0775" << 022 << "has mode 0775 instead of 0700";
    QTest::newRow("a folder of mine, 0777") << "0777" << 022 << "has mode 0777 instead of 0700";
    QTest::newRow("a folder of mine, 1777") << "1777" << 022 << "has mode 1777 instead of 0700";
    // A link is refused even when it points at a private folder of mine; a dangling link is
    // refused too, and its target must not be made.
    QTest::newRow("a link to a folder of mine") << "link" << 022 << "is a symbolic link";
    QTest::newRow("a link to nothing") << "dangling" << 022 << "is a symbolic link";
    QTest::newRow("a file") << "file" << 022 << "is not a folder";
    QTest::newRow("another user's folder, 0700") << "others" << 022 << "belongs to another user";
}

void TestHelpers::privateFolder()
{
    QFETCH(QString, before);
    QFETCH(int, mask);
    QFETCH(QString, problem);
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/lock");
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    // "none" leaves nothing at the path.
    if (before == QLatin1String("none")) {
    } else if (before == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(tmp.path() + QStringLiteral("/mine")));
        QVERIFY(::chmod(QFile::encodeName(tmp.path() + QStringLiteral("/mine")).constData(), 0700)
                == 0);
        QVERIFY(QFile::link(tmp.path() + QStringLiteral("/mine"), path));
    } else if (before == QLatin1String("dangling")) {
        QVERIFY(QFile::link(tmp.path() + QStringLiteral("/nothing"), path));
    } else if (before == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (before == QLatin1String("others")) {
        if (geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(::mkdir(p.constData(), 0700) == 0);
        QVERIFY(::chown(p.constData(), 65534, 65534) == 0);
    } else {
        QVERIFY(::mkdir(p.constData(), 0700) == 0);
        // The row's text is read as octal, so "1777" sets the sticky bit as well.
        QVERIFY(::chmod(p.constData(), mode_t(before.toUInt(nullptr, 8))) == 0);
    }
    // The state before the call is kept so a refusal can be shown to change nothing; lstat looks
    // at a link itself, not its target.
    struct stat was
    { };
    ::lstat(p.constData(), &was);

    // The umask is changed only around the call and put back at once, so a failing check below
    // can't leave it changed.
    const mode_t old = ::umask(mode_t(mask));
    const QString got = preparePrivateFolder(path);
    ::umask(old);

    QVERIFY(::lstat(p.constData(), &st) == 0);
    if (problem.isEmpty()) {
        QVERIFY2(got.isEmpty(), qPrintable(got));
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, geteuid());
    } else {
        // Besides the problem, the message must name the path in native separators.
        QVERIFY2(got.contains(problem) && got.contains(QDir::toNativeSeparators(path)),
                 qPrintable(got));
        // Refused as it is: nothing was made private by force.
        QCOMPARE(st.st_mode, was.st_mode);
        QCOMPARE(st.st_uid, was.st_uid);
        // For the dangling link, nothing may have been made at the place it points to.
        QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/nothing")));
    }
}

namespace {

// lstat gives a link's own mode, not its target's; mode_t(-1) marks a path that can't be read.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // "<missing>" stands for a file that can't be opened, so it can't be mistaken for empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void putFile(const QString &path, const QByteArray &content, mode_t mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The mode is set by chmod after writing, so the umask plays no part.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

QStringList namesIn(const QString &dir)
{
    // Hidden entries are listed so that dot-named partial files show; names come sorted.
    return QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A process id that no process has any more.
qint64 deadPid()
{
    // Runs true and waits for it to end, so its id names a finished process.
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// Turns the write fault off however the test ends.
struct FaultOff
{
    // The destructor runs however the slot is left, including an early return from a failed
    // QVERIFY.
    ~FaultOff() { setWriteFaultForTests(WriteFault()); }
};

} // namespace

void TestHelpers::programFolderRule_data()
{
    // What stands at the path, and part of the refusal (empty: accepted).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("problem");
    QTest::newRow("nothing yet") << "none"
                                 << "";
    QTest::newRow("mine, 0700") << "0700"
                                << "";
    // Folders that others can read but not write, 0755 or 0750, are accepted.
    QTest::newRow("mine, 0755") << "0755"
                                << "";
    QTest::newRow("mine, 0750") << "0750"
                                << "";
    // 0770 and 0757 can be written by group or others and 1777 by all, so they are refused with
    // their mode.
    QTest::newRow("mine, writable by the group") << "0770"
                                                 << "can be written by other users (mode 0770)";
    QTest::newRow("mine, writable by others") << "0757"
                                              << "can be written by other users (mode 0757)";
    QTest::newRow("shared like /tmp") << "1777"
                                      << "can be written by other users (mode 1777)";
    QTest::newRow("a link of mine to a folder of mine") << "my link"
                                                        << "";
    QTest::newRow("another user's, 0700") << "others"
                                          << "belongs to another user";
    QTest::newRow("another user's link to a folder of mine")
            << "others' link"
            << "is a link that belongs to another user";
}

void TestHelpers::programFolderRule()
{
    QFETCH(QString, before);
    QFETCH(QString, problem);
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/purselog");
    const QByteArray p = QFile::encodeName(path);
    const QString mine = tmp.path() + QStringLiteral("/mine");
    // mine is made first as the target for the link rows.
    QVERIFY(::mkdir(QFile::encodeName(mine).constData(), 0700) == 0);
    if (before == QLatin1String("none")) {
    } else if (before == QLatin1String("my link")) {
        QVERIFY(QFile::link(mine, path));
    } else if (before == QLatin1String("others") || before == QLatin1String("others' link")) {
        if (geteuid() != 0)
            QSKIP("only root can give a folder or a link to another user");
        if (before == QLatin1String("others")) {
            QVERIFY(::mkdir(p.constData(), 0700) == 0);
            QVERIFY(::chown(p.constData(), 65534, 65534) == 0);
        } else {
            QVERIFY(QFile::link(mine, path));
            // lchown changes the link's own owner, leaving its target mine.
            QVERIFY(::lchown(p.constData(), 65534, 65534) == 0);
        }
    } else {
        QVERIFY(::mkdir(p.constData(), 0700) == 0);
        QVERIFY(::chmod(p.constData(), mode_t(before.toUInt(nullptr, 8))) == 0);
    }
    struct stat was
    { };
    ::lstat(p.constData(), &was);

    // The folder is passed with a trailing '/'.
    const QString got = programFolderProblem(path + QLatin1Char('/'));

    if (problem.isEmpty()) {
        QVERIFY2(got.isEmpty(), qPrintable(got));
    } else {
        QVERIFY2(got.contains(problem) && got.contains(QDir::toNativeSeparators(path)),
                 qPrintable(got));
        // The folder is refused, not taken over.
        struct stat now
        { };
        ::lstat(p.constData(), &now);
        QCOMPARE(now.st_mode, was.st_mode);
        QCOMPARE(now.st_uid, was.st_uid);
        // Reading the INI there is refused with the same words, before
        // anything of the folder is acted on.
        GlobalsSnapshot keep;
        // The override makes LoadIniConfig look in the refused folder, and it must throw
        // PurselogError with exactly the words programFolderProblem gave.
        setStartDirOverride(path);
        try {
            LoadIniConfig();
            QFAIL("the folder was accepted");
        } catch (const PurselogError &e) {
            QCOMPARE(e.message(), got);
        }
        // The override is cleared so later tests use the normal start folder.
        setStartDirOverride(QString());
    }
}

void TestHelpers::savedFileOnFullDisk_data()
{
    // afterBytes is how many bytes are written before the disk reports full, -1 for no limit;
    // atSync makes the flush to the disk fail instead.
    QTest::addColumn<qint64>("afterBytes");
    QTest::addColumn<bool>("atSync");
    QTest::addColumn<bool>("replacing"); // a good older file is there
    QTest::newRow("full from the first byte") << qint64(0) << false << true;
    QTest::newRow("full half way") << qint64(300000) << false << true;
    QTest::newRow("full half way, a new file") << qint64(300000) << false << false;
    // With -1 and atSync every write succeeds and only the final flush fails.
    QTest::newRow("full at the flush to the disk") << qint64(-1) << true << true;
    QTest::newRow("room enough") << qint64(-1) << false << true;
}

void TestHelpers::savedFileOnFullDisk()
{
    QFETCH(qint64, afterBytes);
    QFETCH(bool, atSync);
    QFETCH(bool, replacing);
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/journal.csv");
    if (replacing)
        putFile(file, "the good older file\n", 0640);
    // 21 bytes x 40000 is 840000 bytes, written in 13 pieces of at most 65536.
    const QByteArray content = QByteArray("a line of the export\n").repeated(40000); // 840 KB
    FaultOff off;
    setWriteFaultForTests({ afterBytes, atSync });
    // A limit of 0 or more, or a failing flush, means the save must fail.
    const bool full = afterBytes >= 0 || atSync;

    CheckedSaveFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written in pieces, as the writers do.
    bool allTaken = true;
    for (qsizetype at = 0; at < content.size(); at += 65536)
        allTaken = f.write(content.mid(at, 65536)) >= 0 && allTaken;
    const bool committed = f.commit();

    QCOMPARE(committed, !full);
    if (full) {
        // Without atSync some write must have been refused; with it all writes may have passed.
        QVERIFY(!allTaken || atSync);
        // errorString must be the system's text for ENOSPC.
        QVERIFY2(f.errorString() == QString::fromLocal8Bit(strerror(ENOSPC)),
                 qPrintable(f.errorString()));
        if (replacing) {
            // A failed save leaves the older file with its content and its 0640 mode.
            QCOMPARE(contentOf(file), QByteArray("the good older file\n"));
            QCOMPARE(modeOf(file), mode_t(0640));
        }
        // No partial file stays behind: only the older file, or nothing for a new one.
        QCOMPARE(namesIn(tmp.path()),
                 replacing ? QStringList{ QStringLiteral("journal.csv") } : QStringList());
    } else {
        QCOMPARE(contentOf(file), content);
        QCOMPARE(modeOf(file), mode_t(0640)); // the mode of the file it replaced
        QCOMPARE(namesIn(tmp.path()), QStringList{ QStringLiteral("journal.csv") });
    }
}

void TestHelpers::savedFileModes_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("older"); // the mode of the file replaced, -1 none
    QTest::addColumn<int>("asked"); // setFinalPermissions, -1 not called
    QTest::addColumn<int>("expected");
    // A new file gets 0666 less the umask: 0644 under 022 and 0600 under 077.
    QTest::newRow("new, umask 022") << 022 << -1 << -1 << 0644;
    QTest::newRow("new, umask 077") << 077 << -1 << -1 << 0600;
    QTest::newRow("replacing a 0640 file") << 022 << 0640 << -1 << 0640;
    // setFinalPermissions wins over both the umask and the mode of the file replaced.
    QTest::newRow("the INI, 0600 whatever the umask") << 000 << -1 << 0600 << 0600;
    QTest::newRow("the INI over one readable by all") << 022 << 0644 << 0600 << 0600;
}

void TestHelpers::savedFileModes()
{
    QFETCH(int, mask);
    QFETCH(int, older);
    QFETCH(int, asked);
    QFETCH(int, expected);
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/purselog.ini");
    if (older >= 0)
        putFile(file, "older", mode_t(older));
    // The umask is put back before any check, so a failure can't leave it changed.
    const mode_t was = ::umask(mode_t(mask));
    CheckedSaveFile f(file);
    if (asked >= 0)
        f.setFinalPermissions(mode_t(asked));
    const bool opened = f.open(QIODevice::WriteOnly);
    f.write("[FIREBIRD]\n");
    // Until it is complete the partial file is its owner's alone.
    const QString partial = f.partialFileName();
    // The mode is read while the partial file still exists, before commit.
    const mode_t partialMode = modeOf(partial);
    const bool committed = f.commit();
    ::umask(was);
    QVERIFY(opened);
    // The partial file is a dot-file beside the target, named from the target, "purselog-part" and
    // this process id.
    QVERIFY2(QFileInfo(partial).fileName().startsWith(
                     QStringLiteral(".purselog.ini.purselog-part-%1-").arg(::getpid())),
             qPrintable(partial));
    QCOMPARE(partialMode, mode_t(0600));
    QVERIFY2(committed, qPrintable(f.errorString()));
    QCOMPARE(modeOf(file), mode_t(expected));
    QCOMPARE(contentOf(file), QByteArray("[FIREBIRD]\n"));
    // After commit the partial file is gone.
    QVERIFY(!QFileInfo::exists(partial));
}

void TestHelpers::savedFileFollowsALink()
{
    // As QSaveFile does: the file a link points to is replaced, the link stays.
    QTemporaryDir tmp;
    const QString real = tmp.path() + QStringLiteral("/real.csv");
    const QString link = tmp.path() + QStringLiteral("/link.csv");
    putFile(real, "old", 0644);
    QVERIFY(QFile::link(real, link));
    CheckedSaveFile f(link);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("new");
    QVERIFY2(f.commit(), qPrintable(f.errorString()));
    QCOMPARE(contentOf(real), QByteArray("new"));
    QVERIFY(QFileInfo(link).isSymLink());
    // Only the link and its target exist afterwards: no partial file and no plain file in the
    // link's place.
    QCOMPARE(namesIn(tmp.path()),
             (QStringList{ QStringLiteral("link.csv"), QStringLiteral("real.csv") }));
}

void TestHelpers::leftoverPartialFiles()
{
    // What killed programs left beside their targets goes with the next file
    // written into that folder; anything else stays.
    QTemporaryDir tmp;
    const QString d = tmp.path() + QLatin1Char('/');
    const qint64 dead = deadPid();
    // Partial names are a dot, the target name, ".purselog-part-", the owner's process id and a
    // suffix; the older form ends in ".part".
    const QString deadPart = QStringLiteral(".journal.csv.purselog-part-%1-Ab12Cd").arg(dead);
    const QString deadOldXlsx = QStringLiteral(".journal.xlsx.%1-0a1b2c3d.part").arg(dead);
    // Process 1 always runs: its partial file is still being written.
    const QString liveOwner = QStringLiteral(".journal.csv.purselog-part-1-Ab12Cd");
    // Kept are a live owner's partial file, a name without the leading dot and an unrelated file.
    const QStringList kept{ liveOwner,
                            QStringLiteral("journal.csv.purselog-part-%1-Ab12Cd").arg(dead),
                            QStringLiteral("notes.txt") };
    for (const QString &name : kept + QStringList{ deadPart, deadOldXlsx })
        putFile(d + name, "x", 0600);

    CheckedSaveFile f(d + QStringLiteral("journal.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("new");
    // Committing journal.csv clears the dead owner's files, the .xlsx one of another target
    // included.
    QVERIFY(f.commit());

    QStringList expected = kept + QStringList{ QStringLiteral("journal.csv") };
    // namesIn sorts by name, so the expected list is sorted too.
    expected.sort();
    QCOMPARE(namesIn(tmp.path()), expected);
}

QTEST_GUILESS_MAIN(TestHelpers)
#include "test_helpers.moc"

// The ABN's own check: the tax office's weights and divisor, blanks between
// the digit groups, and what is not eleven digits.

#include "plAbn.h"

#include <QtTest>

class TestAbn : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
};

void TestAbn::checksum_data()
{
    // abn is the text as typed; digits is what abnDigits should make of it.
    QTest::addColumn<QString>("abn");
    QTest::addColumn<QString>("digits"); // empty: not eleven digits
    QTest::addColumn<bool>("valid");
    QTest::newRow("the tax office's example") << "51 824 753 556"
                                              << "51824753556" << true;
    QTest::newRow("without blanks") << "51824753556"
                                    << "51824753556" << true;
    QTest::newRow("blanks anywhere between digits") << "518 247 535 56"
                                                    << "51824753556" << true;
    QTest::newRow("another valid") << "53 004 085 616"
                                   << "53004085616" << true;
    QTest::newRow("last digit off by one") << "51 824 753 557"
                                           << "51824753557" << false;
    QTest::newRow("first digit off by one") << "41 824 753 556"
                                            << "41824753556" << false;
    // Swapping the first two digits must change the outcome of the check.
    QTest::newRow("two digits swapped") << "15 824 753 556"
                                        << "15824753556" << false;
    QTest::newRow("counting up") << "12 345 678 901"
                                 << "12345678901" << false;
    // Eleven digits that abnDigits still returns, yet the checksum refuses them: the two columns
    // vary independently.
    QTest::newRow("all zeros") << "00 000 000 000"
                               << "00000000000" << false;
    QTest::newRow("ten digits") << "51 824 753 55"
                                << "" << false;
    QTest::newRow("twelve digits") << "51 824 753 5566"
                                   << "" << false;
    // The last character is a capital letter O, not a zero, so only ten digits remain and
    // abnDigits gives nothing.
    QTest::newRow("a letter") << "51 824 753 55O"
                              << "" << false;
    // Only blanks may separate digit groups. A dash makes the whole text count as not eleven
    // digits.
    QTest::newRow("a dash") << "51-824-753-556"
                            << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestAbn::checksum()
{
    QFETCH(QString, abn);
    QFETCH(QString, digits);
    QFETCH(bool, valid);
    // Both functions take the raw text, so each must handle blanks and stray characters on its
    // own.
    QCOMPARE(abnDigits(abn), digits);
    QCOMPARE(abnChecksumValid(abn), valid);
}

QTEST_GUILESS_MAIN(TestAbn)
#include "test_abn.moc"

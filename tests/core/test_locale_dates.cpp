// Dates as the user's locale writes them: what the program shows with the
// locale's date separator reads back as the same date, typed or edited, in
// SmartDate and in a date box.

#include "TestBooks.h"

#include "plDateEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QtTest>

class TestLocaleDates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void shownDateReadsBack_data();
    void shownDateReadsBack();

private:
    QLocale m_start;
};

static const QDateTime kNow(QDate(2024, 8, 15), QTime(9, 0));

void TestLocaleDates::initTestCase()
{
    m_start = QLocale();
}

void TestLocaleDates::cleanup()
{
    QLocale::setDefault(m_start);
}

void TestLocaleDates::shownDateReadsBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("separator"); // the premise: what the locale writes dates with
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("edited"); // the shown text with its day typed over
    QTest::addColumn<QDate>("editedDate");

    struct Locale
    {
        const char *name, *sep;
    };
    const Locale locales[] = {
        { "C", "/" }, { "en_AU", "/" }, { "de_DE", "." }, { "nl_NL", "-" }, { "sv_SE", "-" }
    };
    struct Case
    {
        QDate date;
        const char *shown; // with '/' standing for the separator
        const char *edited;
        QDate editedDate;
    };
    const Case cases[] = {
        { QDate(2024, 3, 5), "05/03/2024", "06/03/2024", QDate(2024, 3, 6) },
        { QDate(2024, 2, 29), "29/02/2024", "28/02/2024", QDate(2024, 2, 28) },
        { QDate(1910, 1, 1), "01/01/1910", "02/01/1910", QDate(1910, 1, 2) },
        { QDate(2050, 12, 31), "31/12/2050", "30/12/2050", QDate(2050, 12, 30) },
    };
    for (const Locale &l : locales)
        for (const Case &c : cases) {
            const QString sep = QLatin1String(l.sep);
            QTest::addRow("%s %s", l.name, c.shown)
                    << QString::fromLatin1(l.name) << sep << c.date
                    << QString::fromLatin1(c.shown).replace(QLatin1Char('/'), sep)
                    << QString::fromLatin1(c.edited).replace(QLatin1Char('/'), sep) << c.editedDate;
        }
}

void TestLocaleDates::shownDateReadsBack()
{
    QFETCH(QString, locale);
    QFETCH(QString, separator);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    QFETCH(QString, edited);
    QFETCH(QDate, editedDate);

    // The program takes the separator from the user's locale, which is the
    // default locale (the system's unless a default is set).
    QLocale::setDefault(locale == QLatin1String("C") ? QLocale::c() : QLocale(locale));
    QCOMPARE(QString(dateSeparator()), separator);
    QCOMPARE(formatShortDate(date), shown);

    QDateTime out;
    QVERIFY(SmartDate(shown, out, kNow));
    QCOMPARE(out.date(), date);
    QVERIFY(SmartDate(edited, out, kNow));
    QCOMPARE(out.date(), editedDate);
    // Day and month as the locale writes them, the year taken from today.
    QVERIFY(SmartDate(shown.left(5), out, kNow));
    QCOMPARE(out.date(), QDate(2024, date.month(), date.day()));

    // A date box shows the date, and what the user types over it is read the same way.
    DateEdit box;
    box.show();
    box.setDate(date);
    QCOMPARE(box.text(), shown);
    QLineEdit *e = box.lineEdit();
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, shown);
    box.commitText();
    QCOMPARE(box.date(), date);
    QCOMPARE(box.text(), shown);
    e->selectAll();
    QTest::keyClicks(e, edited);
    QCOMPARE(box.date(), editedDate);
    box.commitText();
    QCOMPARE(box.text(), edited);
}

QTEST_MAIN(TestLocaleDates)
#include "test_locale_dates.moc"

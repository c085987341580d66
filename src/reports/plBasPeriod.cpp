/*
 * Computes the date ranges of the July-to-June financial year; quarters are built from months, and
 * the last ended quarter and a period's display name are derived from them.
 */
#include "plBasPeriod.h"

#include <QLocale>

int financialYearOf(const QDate &day)
{
    // Example: 30 June 2025 gives 2024, and 1 July 2025 gives 2025.
    return day.month() >= 7 ? day.year() : day.year() - 1;
}

QString financialYearName(int firstYear)
{
    // Only the last two digits of the second year are shown, so 2099 gives "2099-00".
    return QStringLiteral("%1-%2").arg(firstYear).arg((firstYear + 1) % 100, 2, 10,
                                                      QLatin1Char('0'));
}

BasPeriod financialQuarter(int firstYear, int quarter)
{
    // Quarter q spans months 3q-2 to 3q, so quarter 2 is months 4 to 6, October to December.
    const BasPeriod first = financialMonth(firstYear, 3 * (quarter - 1) + 1);
    const BasPeriod last = financialMonth(firstYear, 3 * (quarter - 1) + 3);
    return { first.start, last.end };
}

BasPeriod financialMonth(int firstYear, int month)
{
    // Month 1 is July: months 1..6 fall in firstYear, 7..12 in the next.
    const int calendarMonth = (month + 5) % 12 + 1;
    // Example: month 7 maps to calendar month 1 of firstYear + 1, and month 12 maps to June.
    const int year = month <= 6 ? firstYear : firstYear + 1;
    const QDate start(year, calendarMonth, 1);
    return { start, QDate(year, calendarMonth, start.daysInMonth()) };
}

BasPeriod lastEndedQuarter(const QDate &today)
{
    const int fy = financialYearOf(today);
    // The same shift of six months runs the other way here: November gives (11+5)%12+1 = 5, which
    // is in quarter 2, so the answer is quarter 1, Jul-Sep of that year. Any day from July to
    // September gives quarter 4 of the year before.
    const int monthOfYear = (today.month() + 5) % 12 + 1; // July is 1
    const int current = (monthOfYear - 1) / 3 + 1;
    return current == 1 ? financialQuarter(fy - 1, 4) : financialQuarter(fy, current - 1);
}

QString quarterMonths(int quarter)
{
    static const char *names[] = { "Jul-Sep", "Oct-Dec", "Jan-Mar", "Apr-Jun" };
    return quarter >= 1 && quarter <= 4 ? QLatin1String(names[quarter - 1]) : QString();
}

QString basPeriodName(const QDate &start, const QDate &end)
{
    if (!start.isValid() || !end.isValid())
        return QString();
    const int fy = financialYearOf(start);
    for (int q = 1; q <= 4; ++q)
        if (financialQuarter(fy, q) == BasPeriod{ start, end })
            return QStringLiteral("%1 %2 quarter").arg(quarterMonths(q)).arg(end.year());
    // Any whole calendar month qualifies, from its first day to its last.
    if (start.day() == 1 && end.year() == start.year() && end.month() == start.month()
        && end.day() == start.daysInMonth()) {
        // English month names whatever the system's language: the rest of the page is English.
        return QLocale(QLocale::English).monthName(start.month()) + QLatin1Char(' ')
                + QString::number(start.year());
    }
    return QString();
}

#pragma once
// Periods of the Australian financial year (1 July to 30 June) that a BAS
// covers: its four quarters and its twelve months.

#include <QDate>
#include <QString>
#include <QStringList>

struct BasPeriod
{
    QDate start, end; // both days included
    bool operator==(const BasPeriod &) const = default;
};

// The calendar year in which the financial year holding `day` begins:
// 15 Aug 2024 and 31 May 2025 are both in the year that begins in 2024.
int financialYearOf(const QDate &day);
// "2024-25" for the year that begins on 1 July 2024.
QString financialYearName(int firstYear);

// Quarter 1 is Jul-Sep of firstYear, 4 is Apr-Jun of the year after.
BasPeriod financialQuarter(int firstYear, int quarter);
// Month 1 is July of firstYear, 12 is June of the year after.
BasPeriod financialMonth(int firstYear, int month);

// The last quarter that has wholly ended before `today` (a quarter whose last
// day is today has not ended yet).
BasPeriod lastEndedQuarter(const QDate &today);

// "Jul-Sep", "Oct-Dec", "Jan-Mar", "Apr-Jun" for quarters 1 to 4.
QString quarterMonths(int quarter);

// What a period is called on the worksheet: "Jul-Sep 2024 quarter",
// "July 2024", or an empty text for any other run of days.
QString basPeriodName(const QDate &start, const QDate &end);

#pragma once
// Dates: the program's clock, reading typed dates (SmartDate) and the short
// date format every date is shown in.

#include "plError.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The program's clock: the date and time every default and "today" comes
// from. Tests fix it (an invalid value gives the real clock back) so that
// nothing they check moves at midnight or at a month's end.
QDateTime programNow();
QDate programToday();
void setProgramClock(const QDateTime &fixed);

class ConvertError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

// Reads a typed date the forgiving way (day, day/month, day.month.year ...,
// and with the user's own date separator, so a date as shown reads back as
// itself); throws ConvertError for a date that cannot exist. Always returns true.
bool SmartDate(const QString &text, QDateTime &out);
bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now);
// The same, also telling in words each part of the text it replaced ("25 is
// not a year from 1910 to 2050: this year was used"); none when every part
// was taken as typed (parts left out are not replaced: they are today's).
bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now, QStringList *corrections);

// The date parser the date boxes use (installed at start-up).
using SmartTextToDateFunc = std::function<bool(const QString &, QDateTime &)>;
void setSmartTextToDateFunc(SmartTextToDateFunc f);
SmartTextToDateFunc currentSmartTextToDateFunc();

// Short date format "dd/MM/yyyy" with the system's date separator.
void setShortDateFormat(const QString &fmt);
QString shortDateFormat();
QChar dateSeparator(); // of the user's locale (QLocale(): the system's unless a default is set)
QString formatShortDate(const QDate &d);

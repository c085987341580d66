/*
 * Reads typed dates and formats dates for display, both around a program clock and a short date
 * format kept in this file's shared globals. programNow gives the fixed clock set by
 * setProgramClock while that value is valid, and the real time otherwise; SmartDate fills any
 * missing parts of a typed date from that "today". The date boxes reach SmartDate through a
 * replaceable function, g_smartTextToDate. dateSeparator works out the locale's separator, which
 * SmartDate accepts when reading and formatShortDate puts in place of '/' when writing.
 */
#include "plDates.h"

#include "plTextHelpers.h"

#include <QLocale>
#include <QStringList>

#include <limits>

namespace {
QDateTime g_fixedNow;
// The default parser is the two-argument SmartDate, so its "today" comes from programNow.
SmartTextToDateFunc g_smartTextToDate = [](const QString &t, QDateTime &d) {
    return SmartDate(t, d);
};
QString g_shortDateFormat = QStringLiteral("dd/MM/yyyy");
} // namespace

QDateTime programNow()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

QDate programToday()
{
    return programNow().date();
}

void setProgramClock(const QDateTime &fixed)
{
    g_fixedNow = fixed;
}

namespace {
// Throws ConvertError, naming the whole typed text, for a part that is empty, not a number, or
// above the qint32 maximum.
qint32 toInt32(const QString &part, const QString &text)
{
    bool ok = false;
    const qlonglong v = part.toLongLong(&ok);
    if (!ok || part.isEmpty() || v > std::numeric_limits<qint32>::max())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return qint32(v);
}
} // namespace

bool SmartDate(const QString &text, QDateTime &out)
{
    return SmartDate(text, out, programNow());
}

bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now)
{
    return SmartDate(text, out, now, nullptr);
}

bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now, QStringList *corrections)
{
    if (text.isEmpty()) {
        out = now;
        return true;
    }
    const QDate today = now.date();
    // Parts left out keep today's values: with today 10/06/2024, "5/3" gives 5 March 2024 and "15"
    // gives 15 June 2024.
    qint32 arrDate[3] = { today.day(), today.month(), today.year() };
    QString s = text;
    if (!s.contains(QLatin1Char('/')) && !s.contains(QLatin1Char('.')) && IsNumber(s))
        arrDate[0] = toInt32(s, text);
    s.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The separator the program shows dates with reads back as one too
    // ("05-03-2024" where the user's dates are written with '-').
    const QChar sep = dateSeparator();
    // A digit separator is left alone, since replacing it would split the numbers themselves.
    if (!sep.isDigit())
        s.replace(sep, QLatin1Char('/'));
    if (s.contains(QLatin1Char('/'))) {
        QStringList parts = s.split(QLatin1Char('/'));
        if (parts.last().isEmpty())
            parts.removeLast(); // a trailing separator adds no part
        int place = 0;
        for (const QString &p : parts) {
            if (place >= 3)
                break;
            // A part that is not a number is skipped without using up a place, so "x/5" sets the
            // day to 5.
            if (!IsNumber(p))
                continue;
            arrDate[place++] = toInt32(p, text);
        }
    }
    auto corrected = [corrections](qint32 typed, const char *what) {
        if (corrections)
            *corrections << QString::number(typed) + QLatin1String(what);
    };
    // Day 0 is not replaced here; it throws below, like 31 in February.
    if (arrDate[0] > 31) {
        corrected(arrDate[0], " is not a day from 1 to 31: today's day was used");
        arrDate[0] = today.day();
    }
    if (arrDate[1] < 1 || arrDate[1] > 12) {
        corrected(arrDate[1], " is not a month from 1 to 12: this month was used");
        arrDate[1] = today.month();
    }
    if (arrDate[2] < 1910 || arrDate[2] > 2050) {
        corrected(arrDate[2], " is not a year from 1910 to 2050: this year was used");
        arrDate[2] = today.year();
    }
    const QDate d(arrDate[2], arrDate[1], arrDate[0]);
    if (!d.isValid() || arrDate[0] < 1)
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    // Midnight, or where a clock change skips midnight the first moment of the day.
    out = d.startOfDay();
    return true;
}

void setSmartTextToDateFunc(SmartTextToDateFunc f)
{
    g_smartTextToDate = std::move(f);
}

SmartTextToDateFunc currentSmartTextToDateFunc()
{
    return g_smartTextToDate;
}

void setShortDateFormat(const QString &fmt)
{
    g_shortDateFormat = fmt;
}

QString shortDateFormat()
{
    return g_shortDateFormat;
}

QChar dateSeparator()
{
    // The user's locale: the system's, unless a default was set in its place.
    // Asked for every date shown, so the answer is kept until the locale changes.
    thread_local QLocale cachedLocale;
    thread_local QChar cachedSep;
    const QLocale l;
    // The cache is per thread and is filled again whenever QLocale() no longer equals the cached
    // locale.
    if (cachedSep.isNull() || l != cachedLocale) {
        QChar sep(QLatin1Char('/'));
        // The separator is the first character in the locale's short format that is not a letter,
        // quote or space; "dd.MM.yy" gives '.', and '/' is used if none is found.
        for (QChar c : l.dateFormat(QLocale::ShortFormat))
            if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
                sep = c;
                break;
            }
        cachedLocale = l;
        cachedSep = sep;
    }
    return cachedSep;
}

QString formatShortDate(const QDate &d)
{
    // An invalid date gives an empty string.
    if (!d.isValid())
        return QString();
    QString f = g_shortDateFormat;
    f.replace(QLatin1Char('/'), dateSeparator());
    return d.toString(f);
}

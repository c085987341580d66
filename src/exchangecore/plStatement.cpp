#include "plStatement.h"

#include <QRegularExpression>

QString dateOrderName(DateOrder o)
{
    switch (o) {
    case DateOrder::DMY:
        return QStringLiteral("dmy");
    case DateOrder::MDY:
        return QStringLiteral("mdy");
    case DateOrder::YMD:
        return QStringLiteral("ymd");
    case DateOrder::Auto:
        break;
    }
    return QStringLiteral("auto");
}

std::optional<DateOrder> dateOrderFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("dmy"))
        return DateOrder::DMY;
    if (n == QLatin1String("mdy"))
        return DateOrder::MDY;
    if (n == QLatin1String("ymd"))
        return DateOrder::YMD;
    if (n == QLatin1String("auto"))
        return DateOrder::Auto;
    return std::nullopt;
}

QDate parseStatementDate(const QString &text, DateOrder order)
{
    // The date is the first word; a time of day may follow it.
    QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0)
        t = t.left(blank);
    static const QRegularExpression parts(
            QStringLiteral("^(\\d{1,4})[/.\\-](\\d{1,2})[/.\\-](\\d{1,4})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    int a, b, c;
    if (const auto m = parts.match(t); m.hasMatch()) {
        a = m.captured(1).toInt();
        b = m.captured(2).toInt();
        c = m.captured(3).toInt();
        const bool firstIsYear = m.captured(1).size() == 4;
        // A four-digit first part is a year whatever the order says.
        if (firstIsYear)
            order = DateOrder::YMD;
        else if (order == DateOrder::YMD)
            return QDate();
        if (order != DateOrder::YMD && m.captured(3).size() == 3)
            return QDate();
        if (order == DateOrder::YMD && m.captured(1).size() == 3)
            return QDate();
    } else if (const auto m2 = compact.match(t); m2.hasMatch()) {
        a = m2.captured(1).toInt();
        b = m2.captured(2).toInt();
        c = m2.captured(3).toInt();
        order = DateOrder::YMD;
    } else {
        return QDate();
    }
    int day, month, year;
    switch (order) {
    case DateOrder::MDY:
        month = a;
        day = b;
        year = c;
        break;
    case DateOrder::YMD:
        year = a;
        month = b;
        day = c;
        break;
    case DateOrder::DMY:
    case DateOrder::Auto:
    default:
        day = a;
        month = b;
        year = c;
        break;
    }
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    return QDate(year, month, day); // invalid for 31/4, 29/2 outside a leap year ...
}

std::optional<Money> parseStatementAmount(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    QString sign;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        sign = t.left(1);
        t = t.mid(1).trimmed();
    }
    if (t.startsWith(QLatin1Char('$')))
        t = t.mid(1).trimmed();
    if (negative && !sign.isEmpty())
        return std::nullopt; // "(-5.00)" says two things
    if (t.isEmpty())
        return std::nullopt;
    const Money::ParseResult r = Money::parse(QString(sign + t));
    if (!r.value)
        return std::nullopt;
    return negative ? -*r.value : *r.value;
}

/*
 * Implements the Money operations too large for the header: parsing text with strict grouping and
 * decimal rules, conversion from double, rounded formatting, rounded division and rounding to
 * cents. Values stay a raw count of ten-thousandths throughout. The checked operators throw
 * MoneyRangeError through outOfRange, while parse and fromDouble report range failures without
 * throwing.
 */
#include "plMoney.h"

#include <cmath>

MoneyRangeError::MoneyRangeError()
    : PurselogError(QStringLiteral("A sum of money is beyond what the books can hold "
                                   "(922337203685477.5807 either way), so it cannot be shown."))
{ }

void Money::outOfRange()
{
    throw MoneyRangeError();
}

Money::ParseResult Money::parse(QStringView text, int maxDecimals, QChar decimalPoint)
{
    ParseResult r;
    QStringView t = text.trimmed();
    if (t.isEmpty()) {
        r.error = ParseError::Empty;
        return r;
    }
    bool negative = false;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        negative = t.front() == QLatin1Char('-');
        // A sign may be followed by blanks and then '$', so "- $1.50" parses; a '$' before the
        // sign leaves the sign as a non-digit and fails.
        t = t.mid(1).trimmed();
    }
    if (t.startsWith(QLatin1Char('$')))
        t = t.mid(1);
    qint64 whole = 0;
    qint64 frac = 0;
    int fracDigits = 0;
    bool seenPoint = false;
    bool anyDigit = false;
    // Thousands separators only where they belong ("1,234.50"): "12,50" is
    // someone's 12.50, never 1250.
    bool grouped = false;
    int groupDigits = 0;
    auto groupsOk = [&] { return !grouped || groupDigits == 3; };
    for (QChar c : t) {
        if (c == decimalPoint && !seenPoint) {
            if (!groupsOk()) {
                r.error = ParseError::Syntax;
                return r;
            }
            seenPoint = true;
            continue;
        }
        if (!seenPoint && c == QLatin1Char(',') && decimalPoint != QLatin1Char(',')) {
            // groupDigits counts digits since the start or the last comma. The first group must
            // hold one to three digits and every later one exactly three, and the last group is
            // checked at the point or the end, so "12,50" fails there with only two.
            if (groupDigits == 0 || (grouped ? groupDigits != 3 : groupDigits > 3)) {
                r.error = ParseError::Syntax;
                return r;
            }
            grouped = true;
            groupDigits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            r.error = ParseError::Syntax;
            return r;
        }
        anyDigit = true;
        const int d = c.unicode() - '0';
        if (seenPoint) {
            // Digits beyond the smaller of maxDecimals and four must be zeros: with maxDecimals 2,
            // "1.2300" reads as 1.23 but "1.234" is refused.
            if (fracDigits >= maxDecimals || fracDigits >= 4) {
                if (d != 0) {
                    r.error = ParseError::TooManyDecimals;
                    return r;
                }
                continue; // trailing zeros beyond the limit change nothing
            }
            frac = frac * 10 + d;
            ++fracDigits;
        } else {
            ++groupDigits;
            // Checked before multiplying so whole*10 cannot overflow qint64; the exact limit is
            // checked after the loop.
            if (whole > (MaxRaw / Scale)) {
                r.error = ParseError::TooLarge;
                return r;
            }
            whole = whole * 10 + d;
        }
    }
    if (!anyDigit || (!seenPoint && !groupsOk())) {
        r.error = ParseError::Syntax;
        return r;
    }
    // Pads the fraction to four digits: "1.5" gives frac 5000 and raw 15000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    if (whole > MaxRaw / Scale || whole * Scale > MaxRaw - frac) {
        r.error = ParseError::TooLarge;
        return r;
    }
    qint64 raw = whole * Scale + frac;
    r.value = fromRaw(negative ? -raw : raw);
    return r;
}

std::optional<Money> Money::fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double scaled = std::round(v * Scale); // std::round: halves away from zero
    if (std::fabs(scaled) > double(MaxRaw))
        return std::nullopt;
    return fromRaw(qint64(scaled));
}

// In 128 bits: rounding the extremes of the 64-bit range up must not wrap.
static __int128 roundToUnit(qint64 raw, qint64 unit)
{
    const qint64 r = raw % unit; // sign of raw
    __int128 v = __int128(raw) - r;
    // With unit 100, raw 12350 leaves r = 50 and rounds up to 12400; raw -12350 leaves r = -50 and
    // goes to -12400.
    if (2 * r >= unit)
        v += unit;
    else if (2 * r <= -unit)
        v -= unit;
    return v;
}

QString Money::toString(int decimals, QChar decimalPoint) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    qint64 unit = 1;
    // unit is the raw step of the last shown digit, 100 for two decimals, so 1.2350 rounds to raw
    // 12400 and prints "1.24".
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    const __int128 v = roundToUnit(m_raw, unit);
    const bool negative = v < 0;
    const unsigned __int128 a = negative ? (unsigned __int128)(-v) : (unsigned __int128)v;
    const quint64 whole = quint64(a / Scale);
    const quint64 frac = quint64((a % Scale) / quint64(unit));
    QString s;
    if (negative)
        s += QLatin1Char('-');
    s += QString::number(whole);
    if (decimals > 0) {
        s += decimalPoint;
        s += QStringLiteral("%1").arg(frac, decimals, 10, QLatin1Char('0'));
    }
    return s;
}

Money Money::dividedBy(qint64 divisor) const
{
    if (divisor == 0)
        return Money();
    qint64 q = m_raw / divisor;
    const qint64 rem = m_raw % divisor;
    // Round half away from zero using the remainder.
    if (rem != 0) {
        const qint64 twice = 2 * (rem < 0 ? -rem : rem);
        const qint64 d = divisor < 0 ? -divisor : divisor;
        // Rounds away from zero when twice the remainder reaches the divisor: raw 10 by 4 gives 2
        // remainder 2, so 3, while raw 10 by 3 stays 3.
        if (twice >= d)
            q += ((m_raw < 0) != (divisor < 0)) ? -1 : 1;
    }
    return fromRaw(q);
}

Money RoundCurrency(Money value)
{
    const qint64 v = value.raw();
    const qint64 r = v % 100; // carries the sign of v
    qint64 res = v - r;
    // r is the part below a cent (100 raw): 12.3450 (raw 123450) leaves 50 and becomes 12.35,
    // while -12.3449 leaves -49 and becomes -12.34.
    if (r >= 50 && r <= 99)
        res += 100;
    else if (r <= -50 && r >= -99)
        res -= 100;
    return Money::fromRaw(res);
}

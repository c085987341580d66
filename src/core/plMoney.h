#pragma once
// Exact money: a 64-bit count of ten-thousandths, the same representation
// Firebird keeps for NUMERIC(18,4). Never pass stored money through double.

#include "plError.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <optional>
#include <stdexcept>

// A sum or difference of money beyond what the 64-bit count can hold: it is
// refused, never wrapped round to a wrong (often negative) figure.
class MoneyRangeError : public PurselogError
{
public:
    MoneyRangeError();
};

class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(qint64 tenThousandths)
    {
        Money m;
        m.m_raw = tenThousandths;
        return m;
    }
    static constexpr Money fromUnits(qint64 whole) { return fromRaw(whole * Scale); }
    constexpr qint64 raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }

    enum class ParseError { None, Empty, Syntax, TooManyDecimals, TooLarge };
    struct ParseResult;
    // Parses "[-+]digits[.digits]" (blanks around allowed, thousands separators
    // "," allowed in the whole part). More than maxDecimals digits after the
    // point is an error, never a silent rounding; values beyond the NUMERIC(18,4)
    // range are refused.
    static ParseResult parse(QStringView text, int maxDecimals = 4,
                             QChar decimalPoint = QLatin1Char('.'));

    // Nearest ten-thousandth, halves away from zero; nullopt when out of range.
    static std::optional<Money> fromDouble(double v);
    double toDouble() const { return double(m_raw) / Scale; }

    // Fixed decimals, rounded half away from zero, '-' in front, no grouping.
    QString toString(int decimals = 2, QChar decimalPoint = QLatin1Char('.')) const;

    // Division by a whole number, rounded to the nearest ten-thousandth.
    Money dividedBy(qint64 divisor) const;

    // Checked: a result beyond the 64-bit range throws MoneyRangeError.
    constexpr Money operator-() const { return fromRaw(checkedSub(0, m_raw)); }
    constexpr Money operator+(Money o) const { return fromRaw(checkedAdd(m_raw, o.m_raw)); }
    constexpr Money operator-(Money o) const { return fromRaw(checkedSub(m_raw, o.m_raw)); }
    constexpr Money &operator+=(Money o)
    {
        m_raw = checkedAdd(m_raw, o.m_raw);
        return *this;
    }
    constexpr Money &operator-=(Money o)
    {
        m_raw = checkedSub(m_raw, o.m_raw);
        return *this;
    }
    static constexpr qint64 checkedAdd(qint64 a, qint64 b)
    {
        qint64 r = 0;
        if (__builtin_add_overflow(a, b, &r))
            outOfRange();
        return r;
    }
    static constexpr qint64 checkedSub(qint64 a, qint64 b)
    {
        qint64 r = 0;
        if (__builtin_sub_overflow(a, b, &r))
            outOfRange();
        return r;
    }
    constexpr auto operator<=>(const Money &) const = default;

    // Largest magnitude NUMERIC(18,4) holds.
    static constexpr qint64 MaxRaw = 999999999999999999LL;

private:
    [[noreturn]] static void outOfRange();
    qint64 m_raw = 0;
};

struct Money::ParseResult
{
    std::optional<Money> value;
    ParseError error = ParseError::None;
};

// Rounds to whole cents, halves away from zero.
Money RoundCurrency(Money value);

#pragma once
// Expected values worked out apart from the program's own formulas.

#include "plMoney.h"

// The GST part of a GST-inclusive amount, worked out here apart from the
// money type: the amount (in ten-thousandths) divided by 11 to the nearest
// ten-thousandth (never a tie: 11 is odd), then to whole cents, halves away
// from zero.
inline Money gstOfInclusive(qint64 raw)
{
    const bool negative = raw < 0;
    const qint64 a = negative ? -raw : raw;
    const qint64 tenThousandths = (2 * a + 11) / 22;
    const qint64 cents = (tenThousandths + 50) / 100;
    return Money::fromRaw((negative ? -cents : cents) * 100);
}

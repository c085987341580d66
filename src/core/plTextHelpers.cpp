/*
 * Small text rules: a digit-only test that an empty text passes, a bool-to-integer mapping, and a
 * trim that cuts every code unit up to U+0020.
 */
#include "plTextHelpers.h"

bool IsNumber(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int BoolToInt(bool b)
{
    return b ? 1 : 0;
}

QString trimText(const QString &s)
{
    int b = 0;
    int e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

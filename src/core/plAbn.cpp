/*
 * Reads an Australian Business Number typed with or without blanks and checks it with the weighted
 * sum modulo 89. It also gives the message that explains a refusal.
 */
#include "plAbn.h"

QString abnDigits(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            continue;
        // The range test is on plain ASCII, so digits of other scripts are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
        digits += c;
    }
    return digits.size() == 11 ? digits : QString();
}

bool abnChecksumValid(const QString &text)
{
    static const int weights[11] = { 10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 };
    const QString digits = abnDigits(text);
    if (digits.isEmpty())
        return false;
    int sum = 0;
    // For example, 51 824 753 556: the first digit becomes 4, and the products
    // 40+1+24+10+28+63+55+39+75+85+114 sum to 534, which is 6 × 89, so it passes.
    for (int i = 0; i < 11; ++i) {
        int d = digits.at(i).digitValue();
        if (i == 0)
            d -= 1; // a first digit of 0 gives -1, which no real ABN has; the sum says so
        sum += d * weights[i];
    }
    return sum % 89 == 0;
}

QString abnChecksumMessage()
{
    return QStringLiteral("ABN number is not a valid ABN: it fails the tax office's check (take 1 "
                          "from the first digit, weight the eleven digits 10, 1, 3, 5, 7, 9, 11, "
                          "13, 15, 17, 19; the sum must divide by 89). Check it for a mistyped "
                          "digit !!!");
}

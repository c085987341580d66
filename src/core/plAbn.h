#pragma once
// The Australian Business Number's own check: subtract 1 from the first of
// its eleven digits, weight the digits 10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19,
// and the sum of the products divides by 89.

#include <QString>

// The eleven digits of an ABN typed with blanks between its groups (or none);
// empty when the text holds anything but digits and blanks, or not eleven digits.
QString abnDigits(const QString &text);
// True when `text` is eleven digits (blanks between them allowed) that pass the check.
bool abnChecksumValid(const QString &text);
// Why an ABN of eleven digits was refused, naming the rule.
QString abnChecksumMessage();

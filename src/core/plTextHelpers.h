#pragma once
// Small rules on text every window shares.

#include <QString>

// Whether every character is a digit 0-9 (an empty text is a number).
bool IsNumber(const QString &s);
int BoolToInt(bool b);
// Text with blanks and control characters (anything up to U+0020) removed at both ends.
QString trimText(const QString &s);

#pragma once
// Files from banks come in UTF-8 or in Windows-1252, rarely saying which.
// Valid UTF-8 is almost never produced by chance from 1252 text that holds
// accented letters, so text that decodes cleanly as UTF-8 is taken as
// UTF-8 and anything else as Windows-1252.

#include <QByteArray>
#include <QString>

bool IsValidUtf8(QByteArrayView bytes);
// A leading UTF-8 byte order mark is dropped.
QString DecodeStatementText(const QByteArray &bytes);
QString DecodeWindows1252(QByteArrayView bytes);

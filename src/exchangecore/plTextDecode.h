#pragma once
// Files from banks come in UTF-8 or in Windows-1252, rarely saying which.
// Valid UTF-8 is almost never produced by chance from 1252 text that holds
// accented letters, so text that decodes cleanly as UTF-8 is taken as
// UTF-8 and anything else as Windows-1252.

#include <QByteArray>
#include <QString>

bool isValidUtf8(QByteArrayView bytes);

// The same check over a file read in pieces: a character may be split
// between two pieces.
class Utf8Validator
{
public:
    void feed(QByteArrayView piece);
    bool valid() const { return m_valid && m_pending.isEmpty(); } // after the last piece

private:
    QByteArray m_pending; // the start of a character cut at the end of a piece
    bool m_valid = true;
};
// A leading UTF-8 byte order mark is dropped.
QString decodeStatementText(const QByteArray &bytes);
QString decodeWindows1252(QByteArrayView bytes);

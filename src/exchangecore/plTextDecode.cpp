/*
 * Chooses and applies a statement's encoding: bytes that form valid UTF-8 are read as UTF-8, and
 * anything else as Windows-1252. isValidUtf8 checks a whole buffer. Utf8Validator gives the same
 * answer over pieces by holding back a character cut at the end of a piece. decodeWindows1252 maps
 * each byte to one character, so pieces decode independently.
 */
#include "plTextDecode.h"

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned min;
        unsigned cp;
        // The lead byte sets how many continuation bytes follow, the smallest value that length
        // may carry and the lead's own value bits; a stray continuation byte, or 0xf8 and above,
        // falls to the else.
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the buffer is invalid, which is why Utf8Validator
            // holds a cut character back.
            if (i + k >= n || (p[i + k] & 0xc0) != 0x80)
                return false;
            // Example: c0 80 builds 0, which is below the minimum of 0x80, so it is refused as
            // overlong.
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

void Utf8Validator::feed(QByteArrayView piece)
{
    // Once invalid, the result stays invalid and later pieces are not looked at.
    if (!m_valid || piece.isEmpty())
        return;
    QByteArray buf = m_pending + piece.toByteArray();
    m_pending.clear();
    // Hold back a character cut at the end: at most three bytes after the
    // last lead byte.
    qsizetype cut = buf.size();
    for (qsizetype k = 1; k <= 3 && k <= buf.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(buf[buf.size() - k]);
        if ((c & 0xc0) == 0x80)
            continue; // a continuation byte: look further back
        // Example: a piece ending in e2 82 finds the lead e2 at k = 2 needing 3 bytes, so both
        // bytes wait in m_pending; a piece ending in ASCII or in a complete character holds
        // nothing back.
        const int need = (c & 0xe0) == 0xc0 ? 2
                : (c & 0xf0) == 0xe0        ? 3
                : (c & 0xf8) == 0xf0        ? 4
                                            : 1;
        if (need > k)
            cut = buf.size() - k;
        break;
    }
    // Held-back bytes are checked with the next piece; if none comes, valid() is false because
    // m_pending is not empty.
    m_pending = buf.mid(cut);
    m_valid = isValidUtf8(QByteArrayView(buf).first(cut));
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // 0x80-0x9f are printable characters in 1252 (not the C1 controls of
    // Latin-1); the five unassigned codes keep their Latin-1 meaning.
    static const char16_t high[32] = { 0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020,
                                       0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d,
                                       0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d,
                                       0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
                                       0x0153, 0x009d, 0x017e, 0x0178 };
    // Each byte gives one character, so the output is as long as the input.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Bytes below 0x80, and from 0xa0 up, keep their own values.
        d[i] = (c >= 0x80 && c < 0xa0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return out;
}

QString decodeStatementText(const QByteArray &bytes)
{
    QByteArrayView v(bytes);
    if (v.startsWith("\xef\xbb\xbf"))
        v = v.sliced(3);
    // The whole-buffer form of the same choice: validity over all the bytes decides.
    if (isValidUtf8(v))
        return QString::fromUtf8(v);
    return decodeWindows1252(v);
}

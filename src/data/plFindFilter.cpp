/*
 * Filters the rows of a RowStore by a typed search. The text is split into words that may, must or
 * must not occur. A row passes when at least one optional word (if there are any), the required
 * words and no forbidden word occur in its searched columns. Words with no character above 127 are
 * matched byte by byte against ASCII-lowered UTF-8, and others through QString case folding.
 * Number, money and date fields are rendered as grid text into a stack buffer, and only when some
 * word looks numeric. apply runs matches over all rows or a candidate list, split across threads
 * for large sets; narrows tells whether this filter only tightens a wider one, as typing on does.
 */
#include "plFindFilter.h"

#include "plDates.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// Maps A-Z to a-z and every other byte to itself, so UTF-8 bytes (all above 127) pass unchanged;
// filled during static initialisation through foldReady.
unsigned char foldTable[256];
bool initFold()
{
    for (int i = 0; i < 256; ++i)
        foldTable[i] = (i >= 'A' && i <= 'Z') ? (unsigned char)(i + 32) : (unsigned char)i;
    return true;
}
const bool foldReady = initFold();

// The needle must already be folded; only the hay is folded, byte by byte. An empty needle is
// found in anything, and one longer than the hay in nothing. Each start whose folded byte equals
// the needle's first is compared forward, up to last, the final position where the needle still
// fits.
bool containsFolded(const char *hay, size_t n, const QByteArray &needle)
{
    const size_t m = size_t(needle.size());
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const unsigned char *h = reinterpret_cast<const unsigned char *>(hay);
    const unsigned char *nd = reinterpret_cast<const unsigned char *>(needle.constData());
    const unsigned char first = nd[0];
    const size_t last = n - m;
    for (size_t i = 0; i <= last; ++i) {
        if (foldTable[h[i]] != first)
            continue;
        size_t j = 1;
        while (j < m && foldTable[h[i + j]] == nd[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

FindFilter::Term makeTerm(const QString &word)
{
    FindFilter::Term t;
    // folded serves the QString comparison; lowerUtf8 is the same word as UTF-8 with only A-Z
    // lowered, for containsFolded.
    t.folded = word.toCaseFolded();
    t.lowerUtf8 = word.toUtf8();
    for (char &c : t.lowerUtf8)
        c = char(foldTable[(unsigned char)c]);
    // A word with any character above 127 is marked non-ASCII, so check compares it through
    // QString case folding, which byte folding cannot do.
    for (QChar c : word) {
        if (c.unicode() > 127)
            t.ascii = false;
    }
    t.numeric = true;
    // A word is numeric when it is made only of digits, '.', ',', '-', '/' and the date separator;
    // only such words are ever compared with number, money and date fields. For example 3,200 is
    // numeric and 12kg is not.
    for (QChar c : word) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('-')
              || c == dateSeparator() || c == QLatin1Char('/'))) {
            t.numeric = false;
            break;
        }
    }
    return t;
}

// Digits of v at the end of buf; returns where they start.
char *digitsBack(char *end, quint64 v)
{
    // The do-while writes at least one digit, so 0 gives "0"; digits are written backwards from
    // end.
    do {
        *--end = char('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

int signedText(qint64 v, char *buf)
{
    char tmp[24];
    char *e = tmp + sizeof tmp;
    const bool neg = v < 0;
    // A negative v's magnitude is taken as -(v + 1) + 1 in unsigned arithmetic, so the smallest
    // qint64 does not overflow: -5 gives 4 + 1 = 5.
    char *b = digitsBack(e, neg ? quint64(-(v + 1)) + 1 : quint64(v));
    if (neg)
        *--b = '-';
    const int n = int(e - b);
    std::memcpy(buf, b, size_t(n));
    return n;
}

// Writes the display text of a non-text field into buf (the grid's own
// formats, without building strings: this runs for every row on a keystroke).
int displayText(FieldType type, const char *p, char *buf, char sep)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::BigInt:
        return signedText(RowStore::readInteger(p), buf);
    case FieldType::Money: {
        const qint64 v = RowStore::readMoney(p);
        // Two decimals, halves away from zero, as Money::toString(2).
        const bool neg = v < 0;
        quint64 a = neg ? quint64(-(v + 1)) + 1 : quint64(v);
        // The value is in hundredths of cents here: 123456 becomes (123456 + 50) / 100 = 1235
        // cents, shown 12.35, and 123450 also rounds to 1235. A negative value that rounds to 0
        // cents gets no minus sign, so -30 is shown 0.00.
        a = (a + 50) / 100; // cents
        char tmp[32];
        char *e = tmp + sizeof tmp;
        char *b = e;
        *--b = char('0' + a % 10);
        *--b = char('0' + (a / 10) % 10);
        *--b = '.';
        // Whole units go before the point; a/100 of 0 still gives the single digit 0.
        b = digitsBack(b, a / 100);
        if (neg && a != 0)
            *--b = '-';
        const int n = int(e - b);
        std::memcpy(buf, b, size_t(n));
        return n;
    }
    case FieldType::Date:
    case FieldType::Timestamp: {
        qint32 days;
        // A date field is read as an integer day number; for a timestamp only its first four
        // bytes, the day number, are copied.
        if (type == FieldType::Date)
            days = qint32(RowStore::readInteger(p));
        else
            std::memcpy(&days, p, 4);
        int y, m, d;
        RowStore::dateFromIsc(days).getDate(&y, &m, &d);
        // Day, separator, month, separator and a four-digit year, zero-padded: ten bytes.
        buf[0] = char('0' + d / 10);
        buf[1] = char('0' + d % 10);
        buf[2] = sep;
        buf[3] = char('0' + m / 10);
        buf[4] = char('0' + m % 10);
        buf[5] = sep;
        buf[6] = char('0' + (y / 1000) % 10);
        buf[7] = char('0' + (y / 100) % 10);
        buf[8] = char('0' + (y / 10) % 10);
        buf[9] = char('0' + y % 10);
        return 10;
    }
    case FieldType::Double: {
        double v;
        std::memcpy(&v, p, 8);
        // At most 32 bytes are written into the 64-byte buffer.
        return std::snprintf(buf, 32, "%g", v);
    }
    default:
        return 0;
    }
}

} // namespace

QString gridMoneyText(Money m)
{
    return m.toString(2);
}

FindFilter::FindFilter(const QString &text) : m_text(text)
{
    // Dates read as the grid shows them; a separator beyond Latin-1 is never typed as one byte.
    const QChar sep = dateSeparator();
    // A separator at or above 0x80 would take several UTF-8 bytes, so '/' is matched in its place.
    m_dateSep = sep.unicode() < 0x80 ? char(sep.unicode()) : '/';
    // Tokens: "quoted phrase", +word, -word, word.
    const int n = text.size();
    int i = 0;
    // For example, +"tax invoice" -cash 42 gives the required word "tax invoice", the forbidden
    // word "cash" and the optional word "42", which is numeric.
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        int kind = 0; // 0 any, 1 must, 2 must not
        // + or - marks a word only when something other than a space follows it; a lone + or -
        // becomes a word of its own.
        if ((text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')) && i + 1 < n
            && !text.at(i + 1).isSpace()) {
            kind = text.at(i) == QLatin1Char('+') ? 1 : 2;
            ++i;
        }
        QString word;
        if (text.at(i) == QLatin1Char('"')) {
            // An unclosed quote runs to the end of the text; an empty pair of quotes adds no word.
            int j = text.indexOf(QLatin1Char('"'), i + 1);
            if (j < 0)
                j = n;
            word = text.mid(i + 1, j - i - 1);
            i = j + 1;
        } else {
            int j = i;
            while (j < n && !text.at(j).isSpace())
                ++j;
            word = text.mid(i, j - i);
            i = j;
        }
        if (word.isEmpty())
            continue;
        const Term t = makeTerm(word);
        (kind == 1 ? m_must : kind == 2 ? m_mustNot : m_any).push_back(t);
        // One numeric word anywhere is enough to make matches render non-text fields.
        m_numeric |= t.numeric;
    }
}

bool FindFilter::narrows(const FindFilter &wider) const
{
    // An empty wider filter kept every row, so any filter narrows it.
    if (wider.isEmpty())
        return true;
    // Only the common case of typing on: the same structure, each word of the
    // wider filter contained in the matching word here.
    if (!wider.m_mustNot.empty() || !m_mustNot.empty() || wider.m_any.size() != m_any.size()
        || wider.m_must.size() > m_must.size())
        return false;
    // Words are paired by position; this filter may carry extra required words after those of the
    // wider one.
    for (size_t i = 0; i < m_any.size(); ++i)
        if (!m_any[i].folded.contains(wider.m_any[i].folded))
            return false;
    for (size_t i = 0; i < wider.m_must.size(); ++i)
        if (!m_must[i].folded.contains(wider.m_must[i].folded))
            return false;
    return true;
}

bool FindFilter::matchesRow(const RowStore &rows, const std::vector<int> &columns, int row) const
{
    // The column mask is built for one row here; apply builds it once for all its rows.
    std::vector<char> searched(size_t(rows.fieldCount()), 0);
    for (int c : columns)
        if (c >= 0 && c < rows.fieldCount())
            searched[size_t(c)] = 1;
    return matches(rows, searched, row);
}

bool FindFilter::matches(const RowStore &rows, const std::vector<char> &searched, int row) const
{
    // Which terms occur anywhere in the row's searched columns.
    const size_t nAny = m_any.size(), nMust = std::min<size_t>(m_must.size(), 32),
                 nNot = m_mustNot.size();
    // With no optional words that condition holds from the start.
    bool foundAny = nAny == 0;
    unsigned mustFound = 0; // a bit per must term (up to 32 honoured)
    // Because 1u << 32 is undefined, a full set of 32 required words gets its mask written out; 3
    // words give 0b111.
    const unsigned mustAll = nMust == 32 ? 0xffffffffu : ((1u << nMust) - 1);
    bool forbidden = false;
    char buf[64];
    // A non-text field is compared only with numeric words, so a word like cash never matches an
    // amount.
    auto check = [](const Term &t, const char *data, size_t len, bool isText) -> bool {
        if (!isText && !t.numeric)
            return false;
        if (t.ascii)
            return containsFolded(data, len, t.lowerUtf8);
        return QString::fromUtf8(data, qsizetype(len)).toCaseFolded().contains(t.folded);
    };
    rows.visitRow(row, [&](int col, FieldType type, const char *p) {
        // Null fields, columns outside the search, and every field after a forbidden word was
        // found are skipped.
        if (!p || forbidden || !searched[size_t(col)])
            return;
        const char *data;
        size_t len;
        const bool isText = type == FieldType::Text;
        if (isText) {
            len = RowStore::readText(p, &data);
        } else {
            // Without a numeric word no non-text field can match, so it is not even rendered.
            if (!m_numeric)
                return;
            len = size_t(displayText(type, p, buf, m_dateSep));
            data = buf;
        }
        // Forbidden words are checked first, so a hit ends the row's search at once; required
        // words already found are not checked again.
        for (size_t i = 0; i < nNot; ++i)
            if (check(m_mustNot[i], data, len, isText)) {
                forbidden = true;
                return;
            }
        for (size_t i = 0; i < nMust; ++i)
            if (!(mustFound & (1u << i)) && check(m_must[i], data, len, isText))
                mustFound |= 1u << i;
        if (!foundAny)
            for (size_t i = 0; i < nAny; ++i)
                if (check(m_any[i], data, len, isText)) {
                    foundAny = true;
                    break;
                }
    });
    return !forbidden && foundAny && mustFound == mustAll;
}

std::vector<int> FindFilter::apply(const RowStore &rows, const std::vector<int> &columns,
                                   const std::vector<int> *candidates) const
{
    const int n = candidates ? int(candidates->size()) : rows.rowCount();
    std::vector<int> out;
    // An empty filter returns every candidate, or every row, in order without looking at them.
    if (isEmpty()) {
        out.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            out.push_back(candidates ? (*candidates)[size_t(i)] : i);
        return out;
    }
    std::vector<char> searched(size_t(rows.fieldCount()), 0);
    for (int c : columns)
        if (c >= 0 && c < rows.fieldCount())
            searched[size_t(c)] = 1;
    // Split the rows in blocks searched on every core; the blocks are joined
    // in order so the result keeps the candidates' order.
    const int threads = std::max(1, QThread::idealThreadCount());
    // Under 20000 rows the search runs on the calling thread in one block; otherwise there are
    // four blocks per core, so 8 cores give 32 blocks.
    const int blocks = n < 20000 ? 1 : threads * 4;
    std::vector<std::vector<int>> parts(static_cast<size_t>(blocks));
    std::vector<int> ids(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b)
        ids[size_t(b)] = b;
    auto work = [&](int b) {
        // Block b covers positions n*b/blocks up to n*(b+1)/blocks, multiplied in 64 bits so a
        // large n does not overflow; with n = 50000 and 32 blocks, block 0 is 0 to 1562. Each
        // block writes only its own part, so no locking is needed.
        const int from = int(qint64(n) * b / blocks);
        const int to = int(qint64(n) * (b + 1) / blocks);
        std::vector<int> &part = parts[size_t(b)];
        for (int i = from; i < to; ++i) {
            const int r = candidates ? (*candidates)[size_t(i)] : i;
            if (matches(rows, searched, r))
                part.push_back(r);
        }
    };
    if (blocks == 1)
        work(0);
    else
        QtConcurrent::blockingMap(ids, work);
    // The parts are counted first so the result is allocated once, then joined in block order.
    size_t total = 0;
    for (const auto &p : parts)
        total += p.size();
    out.reserve(total);
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

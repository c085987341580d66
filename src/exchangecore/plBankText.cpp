/*
 * Breaks the text of statement lines into words, word pieces and tokens for the line suggester,
 * and finds which of the owner's name words a bank's cut or misspelt word stands for. splitWords
 * feeds termsOf, which drops card masks and the letters of dates and times; trigramsOf turns a
 * word into three-letter codes; possiblyCut picks out the words a bank may have cut short.
 * NameWords keeps the owner's words in a sorted map, so a walk from lowerBound reaches every word
 * that starts with a given stub. readAs tries exact starts first, then words one edit away, and
 * hands two-letter stubs to stubAs.
 */
#include "plBankText.h"

#include <algorithm>

namespace BankText {

namespace {

// Built once, on the first call, as a function-local static. termsOf drops a word that had digits
// when its letters are in this set, such as MAR of 12MAR or PM of 9PM.
const QSet<QString> &digitNoise()
{
    // Letters that come with digits but say nothing of the supplier: months
    // of a date, times, ordinals.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT",
                               "NOV", "DEC", "AM", "PM", "ST", "ND", "RD", "TH", "HRS" })
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// True when the word is made only of X, as the letters left of a card mask like XX4821 are.
bool isCardMask(const QString &w)
{
    for (const QChar c : w)
        if (c != QLatin1Char('X'))
            return false;
    return true;
}

// Packs three characters into one number in base 40. A to Z give 1 to 26, '^' gives 37, '$' gives
// 38, and any other character gives 27 plus its code modulo 10. For "^CA" the code is (37*40 +
// 3)*40 + 1 = 59321.
quint32 trigramCode(QChar a, QChar b, QChar c)
{
    auto code = [](QChar ch) -> quint32 {
        const ushort u = ch.unicode();
        if (u == '^')
            return 37;
        if (u == '$')
            return 38;
        if (u >= 'A' && u <= 'Z')
            return u - 'A' + 1;
        return 27 + u % 10;
    };
    return (code(a) * 40 + code(b)) * 40 + code(c);
}

} // namespace

const QSet<QString> &bankWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : { "EFTPOS",      "EFT",           "POS",
                               "VISA",        "MASTERCARD",    "MCARD",
                               "PURCHASE",    "DEBIT",         "CREDIT",
                               "CARD",        "VALUE",         "DATE",
                               "DIRECT",      "AUTHORISATION", "AUTHORIZATION",
                               "TRANSACTION", "PENDING",       "WDL",
                               "DEP",         "AUS",           "AU",
                               "SQ",          "SMP",           "ZLR" })
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Either test is enough. The first is three digits in a row: the counter goes back to zero at any
// non-digit, so 12/03 alone does not trip it. The second is a blank-separated token found as
// written in bankWords, and that comparison minds letter case.
bool looksLikeBankText(const QString &payee)
{
    int digits = 0;
    for (const QChar c : payee) {
        digits = c.isDigit() ? digits + 1 : 0;
        if (digits >= 3)
            return true;
    }
    for (const QString &w : payee.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (bankWords().contains(w))
            return true;
    return false;
}

// Takes two paths. The fast path takes a whole run of ASCII capitals at once when nothing is half
// built. The slow path gathers letters, upper-cased, and counts digits until a separator calls
// flush. Apostrophes are skipped, so the two parts of a word join.
std::vector<Word> splitWords(const QString &text)
{
    std::vector<Word> out;
    const QChar *const chars = text.constData();
    const qsizetype n = text.size();
    QString letters;
    int digits = 0;
    auto flush = [&] {
        // A token of fewer than two letters is dropped, but the state is still reset. "INV2031"
        // gives {INV, true}, while "12" and "A1" give nothing.
        if (!letters.isEmpty() || digits) {
            if (letters.size() >= 2)
                out.push_back({ letters, digits > 0 });
            letters.clear();
            digits = 0;
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        // Most words are plain capitals: taken whole, without building them
        // a letter at a time.
        if (letters.isEmpty() && !digits) {
            qsizetype end = i;
            while (end < n && chars[end].unicode() >= 'A' && chars[end].unicode() <= 'Z')
                ++end;
            if (end > i) {
                // The character after the capitals decides, and the end of the text counts as a
                // blank. Any ASCII character other than a lower-case letter, a digit or an
                // apostrophe ends the word. Anything else ("Abc", "AB1", "O'", a non-ASCII letter)
                // leaves the run to the slow path, which then reads it letter by letter from i.
                const ushort next = end < n ? chars[end].unicode() : ushort(' ');
                const bool wordEnds = next < 128 && !(next >= 'a' && next <= 'z')
                        && !(next >= '0' && next <= '9') && next != '\'';
                if (wordEnds) {
                    if (end - i >= 2)
                        out.push_back({ QString(chars + i, end - i), false });
                    // i is left on the separator, and the loop's ++i steps past it. Nothing is
                    // half built, so no flush is needed.
                    i = end; // the separator
                    continue;
                }
            }
        }
        const QChar c = chars[i];
        if (c.isLetter())
            letters += c.toUpper();
        else if (c.isDigit())
            ++digits;
        else if (c == QLatin1Char('\'') || c == QChar(0x2019))
            continue;
        else
            flush();
    }
    flush();
    return out;
}

// Files each word once, in the order first seen. Words with digits go to digitWords unless they
// are a card mask or date or time letters; the others go to words. A word seen twice, as in "VISA
// ... VISA", is kept once.
Terms termsOf(const QString &text)
{
    Terms t;
    for (const Word &w : splitWords(text)) {
        if (w.hadDigits) {
            if (isCardMask(w.text) || digitNoise().contains(w.text))
                continue;
            if (!t.digitWords.contains(w.text))
                t.digitWords << w.text;
        } else if (!t.words.contains(w.text))
            t.words << w.text;
    }
    return t;
}

// Emits one code per letter, so a word of n letters gives n codes: "CAFE" gives ^CA, CAF, AFE and
// FE$. out is only appended to, never cleared, so a caller can gather the pieces of several words
// into one vector.
void trigramsOf(const QString &word, std::vector<quint32> &out)
{
    const qsizetype n = word.size();
    if (n < 3)
        return;
    // The word with its ends marked: "^" + word + "$".
    auto at = [&](qsizetype i) { return i < 0 ? QChar(u'^') : i >= n ? QChar(u'$') : word.at(i); };
    for (qsizetype i = -1; i + 1 < n; ++i)
        out.push_back(trigramCode(at(i), at(i + 1), at(i + 2)));
}

// Reads tokens as splitWords does and holds the latest pure word of two or more letters in
// pending. When the next token is digits with no letters, the pending word is written out. For
// "MORGAN PHAR 1481 ROZELLE", MORGAN is replaced in pending by PHAR, and PHAR is written out when
// 1481 is flushed. ROZELLE is still pending at the end, so it is added as the last word.
QStringList possiblyCut(const QString &payee)
{
    // Tokens as splitWords reads them, each marked word, number or neither.
    QStringList out;
    QString letters;
    int digits = 0;
    QString pending; // the latest word, until what follows it is known
    auto flush = [&] {
        if (letters.isEmpty() && !digits)
            return;
        if (!pending.isEmpty() && letters.isEmpty())
            out << pending; // a number follows it
        // A mixed token such as "AB12", or any token that had digits, clears pending, so the word
        // before it is not counted as cut.
        pending = (!digits && letters.size() >= 2) ? letters : QString();
        letters.clear();
        digits = 0;
    };
    for (const QChar c : payee) {
        if (c.isLetter())
            letters += c.toUpper();
        else if (c.isDigit())
            ++digits;
        else if (c == QLatin1Char('\'') || c == QChar(0x2019))
            continue;
        else
            flush();
    }
    flush();
    if (!pending.isEmpty())
        out << pending;
    return out;
}

// Skips the common start up to the first difference, i, then compares the rests. When the lengths
// differ by one, the longer string must match once its letter at i is dropped. When the lengths
// are equal, either the letter at i was changed, or the letters at i and i+1 are swapped. PHAMRACY
// and PHARMACY first differ at i = 3 (M against R); the letters there are swapped and both tails
// are ACY. Equal strings pass.
bool oneEditApart(QStringView a, QStringView b)
{
    const qsizetype la = a.size(), lb = b.size();
    if (la - lb > 1 || lb - la > 1)
        return false;
    qsizetype i = 0;
    while (i < la && i < lb && a[i] == b[i])
        ++i;
    if (i == la && i == lb)
        return true;
    if (la > lb)
        return a.mid(i + 1) == b.mid(i);
    if (lb > la)
        return a.mid(i) == b.mid(i + 1);
    if (a.mid(i + 1) == b.mid(i + 1))
        return true;
    return i + 1 < la && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2);
}

// Each run of digits becomes one '#', so "STORE 1481" and "STORE 22" both give "STORE #". Every
// other character is kept as it is, letter case included.
QString numbersMasked(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inDigits = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            if (!inDigits)
                out += QLatin1Char('#');
            inDigits = true;
        } else {
            out += c;
            inDigits = false;
        }
    }
    return out;
}

QString upperKey(const QString &s)
{
    return s.simplified().toUpper();
}

namespace {

// Suppliers whose names must have a word before two letters cut off are
// read as it.
constexpr int StubSuppliers = 3;

} // namespace

// Walks every name word that starts with w; the sorted map keeps them together from lowerBound. It
// keeps the word with the most suppliers by inNames and tracks the runner-up. It answers only when
// the best has at least StubSuppliers suppliers and at least twice the runner-up's count. Counts
// of 5 and 2 give the best word; 5 and 3 give empty, and so does a tie.
QString NameWords::stubAs(const QString &w, const Count &inNames) const
{
    QString best;
    int most = 0, second = 0;
    for (auto it = m_words.lowerBound(w); it != m_words.constEnd() && it.key().startsWith(w);
         ++it) {
        const int n = inNames(*it);
        if (n > most) {
            second = most;
            most = n;
            best = it.key();
        } else
            second = std::max(second, n);
    }
    return most >= StubSuppliers && most >= 2 * second ? best : QString();
}

// The stages run in order, and the first that finds anything wins. A word already in the map, or
// shorter than two letters, gets no answer. Two letters go to stubAs when the word may be cut.
// Longer words that may be cut take any longer name word they start, at zero edits. Only after
// that, and only from four letters, are name words one edit away tried. Between candidates at the
// same number of edits, the higher common count wins.
QString NameWords::readAs(const QString &w, bool mayBeCut, const Count &common,
                          const Count &inNames) const
{
    if (w.size() < 2 || m_words.contains(w))
        return {};
    if (w.size() == 2)
        return mayBeCut ? stubAs(w, inNames) : QString();
    QString best;
    // bestEdits starts at 2, so the first candidate always wins on edits alone, and common(bestId)
    // is only reached on a tie, once bestId holds a real id.
    int bestId = -1, bestEdits = 2;
    auto consider = [&](QMap<QString, int>::const_iterator it, int edits) {
        if (edits < bestEdits || (edits == bestEdits && common(*it) > common(bestId))) {
            best = it.key();
            bestId = *it;
            bestEdits = edits;
        }
    };
    if (mayBeCut)
        for (auto it = m_words.lowerBound(w); it != m_words.constEnd() && it.key().startsWith(w);
             ++it)
            if (it.key().size() > w.size())
                consider(it, 0);
    // Three letters are too few to allow a slip in.
    if (bestId >= 0 || w.size() < 4)
        return best;
    // Candidates start with w's first or second letter. A swap of the first two letters
    // ("HCEMIST") or an extra letter in front can still be found through the second. The second
    // pass is skipped when both letters are the same, as it would repeat the first.
    for (const QChar first : { w.at(0), w.at(1) }) {
        for (auto it = m_words.lowerBound(QString(first));
             it != m_words.constEnd() && it.key().at(0) == first; ++it) {
            const QString &c = it.key();
            const QStringView v(c);
            // In words of four letters only two swapped: too many words are a
            // letter dropped or changed from them.
            bool near = oneEditApart(w, v)
                    && (c.size() >= 5
                        || (c.size() == w.size()
                            && std::is_permutation(w.begin(), w.end(), c.begin())));
            // For a word that may be cut, starts of the candidate from one letter shorter than w
            // to one letter longer are also compared, as long as that start is shorter than the
            // candidate. "CHMIS" against CHEMIST's start CHEMIS is one dropped letter.
            for (qsizetype n = w.size() - 1; mayBeCut && !near && n <= w.size() + 1; ++n)
                near = n < c.size() && oneEditApart(w, v.left(n));
            if (near)
                consider(it, 1);
        }
        if (w.at(1) == w.at(0))
            break;
    }
    return best;
}

} // namespace BankText

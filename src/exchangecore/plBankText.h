#pragma once
// What the text of a statement line breaks into for the line suggester:
// words, word pieces, and the numbers, dates and card digits banks put round
// a supplier's name, which say nothing of the supplier.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace BankText {

struct Word
{
    QString text; // capitals, letters only
    bool hadDigits = false;
};

// Runs of letters and digits; an apostrophe inside a word is dropped
// ("MCDONALD'S" is "MCDONALDS"). Digits are taken out of a word: what
// letters remain ("INV" of "INV2031") are kept, marked. Single letters go.
std::vector<Word> splitWords(const QString &text);

// Words that tell something of the supplier, each once, in text order: the
// letters of words that had digits apart, less card masks ("XX4821") and
// the letters of dates and times ("12MAR", "9AM").
struct Terms
{
    QStringList words; // pure words
    QStringList digitWords; // letters of words that had digits
};
Terms termsOf(const QString &text);

// Word pieces: three-letter runs of a word with its ends marked ("^CA",
// "CAF", "AFE", "FE$"), as codes. Words shorter than three letters have none.
void trigramsOf(const QString &word, std::vector<quint32> &out);

// Words of a payee the bank may have cut at its column width: the last,
// and any followed straight by a number (a name cut short before the store
// number: "MORGAN PHAR 1481 ROZELLE").
QStringList possiblyCut(const QString &payee);

// At most one letter apart: one dropped, added or changed, or two side by
// side swapped ("CHEMST", "PHAMRACY" of "CHEMIST", "PHARMACY").
bool oneEditApart(QStringView a, QStringView b);

// Words the banks put round a supplier's name ("EFTPOS", "VISA PURCHASE").
// The books teach more of them; these serve books that have not yet.
const QSet<QString> &bankWords();

// A payee with the banks' own words or a long number in it was not written
// by the owner ("7-ELEVEN" was, "EFTPOS PURCHASE 12/03 BP 2231" was not).
bool looksLikeBankText(const QString &payee);

// The text with each run of digits made one '#': texts that differ only in
// their numbers (store, receipt, card, date) come out alike.
QString numbersMasked(const QString &text);

// Capitals, blanks made one: how codes and names are compared.
QString upperKey(const QString &s);

// The words the owner writes in payee names, in order, each with the
// caller's id: what a word of a bank's text that the owner writes in no
// name stands for, when the bank cut it at its column width or spelt it a
// letter off.
class NameWords
{
public:
    using Count = std::function<int(int id)>;

    void add(const QString &word, int id) { m_words.insert(word, id); }
    bool contains(const QString &word) const { return m_words.contains(word); }

    // The name word w stands for: one a letter away ("HARDWRE",
    // "PHAMRACY"; in words of four only two letters swapped, "AISC"); for a
    // word the bank may have cut, also one it starts ("CHEMI") or whose
    // start is a letter away ("CHMIS"), and for two letters ("CH") the one
    // name word that plainly most suppliers' names start so. The nearest,
    // then the commonest by `common`; `inNames` counts the suppliers whose
    // names have a word. Empty when none, or when w is a name word itself.
    QString readAs(const QString &w, bool mayBeCut, const Count &common,
                   const Count &inNames) const;

private:
    QString stubAs(const QString &w, const Count &inNames) const;

    QMap<QString, int> m_words;
};

} // namespace BankText

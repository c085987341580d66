#pragma once
// The find panel's search: words separated by blanks are alternatives, a
// "quoted phrase" is searched as a whole, +word must occur and -word must
// not. A row matches a word when the display text of any searched column
// contains it, without regard to case. Display texts: numbers as digits,
// dates in the short date format, money with two decimals (as the grid
// shows them).

#include "plRowStore.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class FindFilter
{
public:
    FindFilter() = default;
    explicit FindFilter(const QString &text);

    bool isEmpty() const { return m_any.empty() && m_must.empty() && m_mustNot.empty(); }
    QString text() const { return m_text; }
    // True when every row this filter passes also passes `wider` (so the
    // rows that passed `wider` are enough to search).
    bool narrows(const FindFilter &wider) const;

    // Rows of `rows` (searching the given columns) that pass, in the order of
    // `candidates` (all rows in store order when null).
    std::vector<int> apply(const RowStore &rows, const std::vector<int> &columns,
                           const std::vector<int> *candidates = nullptr) const;
    bool matchesRow(const RowStore &rows, const std::vector<int> &columns, int row) const;

    struct Term
    {
        QByteArray lowerUtf8; // for the byte search (ASCII case folding)
        QString folded; // for text with letters beyond ASCII
        bool ascii = true;
        bool numeric = false; // could appear in a number or date display text
    };

private:
    bool matches(const RowStore &rows, const std::vector<char> &searched, int row) const;
    QString m_text;
    bool m_numeric = false; // a term that number or date texts could contain
    char m_dateSep = '/'; // the short date format's separator, taken when the filter is made
    std::vector<Term> m_any, m_must, m_mustNot;
};

// Display text of a money value in the grid: two decimals, no grouping, so
// that what the user sees is what the find panel matches.
QString gridMoneyText(Money m);

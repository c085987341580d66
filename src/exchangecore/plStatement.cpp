/*
 * Turns the raw pieces of a bank statement file into values: date orders and their names, dates,
 * amounts and cleaned text, plus picking one account out of a file that holds several.
 * guessDateOrder looks over a file's date texts first, and parseStatementDate then reads each one
 * in the order it chose. parseStatementAmount reduces a figure to plain digits before handing it
 * to Money::parse. StatementReadControl::check is the single place where a reading is stopped,
 * polled from step() and reportProgress.
 */
#include "plStatement.h"

#include "plSignals.h"

#include <QLocale>
#include <QRegularExpression>

QString dateOrderName(DateOrder o)
{
    switch (o) {
    case DateOrder::DMY:
        return QStringLiteral("dmy");
    case DateOrder::MDY:
        return QStringLiteral("mdy");
    case DateOrder::YMD:
        return QStringLiteral("ymd");
    // Auto leaves the switch so that it shares the final return with any value outside the enum.
    case DateOrder::Auto:
        break;
    }
    return QStringLiteral("auto");
}

std::optional<DateOrder> dateOrderFromName(const QString &name)
{
    // Trimmed and lower-cased, so " DMY " is accepted. An unknown name gives nullopt rather than
    // Auto, so the caller can reject a mistyped order.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("dmy"))
        return DateOrder::DMY;
    if (n == QLatin1String("mdy"))
        return DateOrder::MDY;
    if (n == QLatin1String("ymd"))
        return DateOrder::YMD;
    if (n == QLatin1String("auto"))
        return DateOrder::Auto;
    return std::nullopt;
}

QString dateOrderWords(DateOrder o)
{
    switch (o) {
    case DateOrder::MDY:
        return QStringLiteral("month-day-year");
    case DateOrder::YMD:
        return QStringLiteral("year-month-day");
    // Auto is worded as day-month-year because parseStatementDate reads Auto dates day first.
    case DateOrder::DMY:
    case DateOrder::Auto:
        break;
    }
    return QStringLiteral("day-month-year");
}

DateOrder localeDateOrder()
{
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype d = f.indexOf(QLatin1Char('d'));
    const qsizetype m = f.indexOf(QLatin1Char('M'));
    // "M/d/yy" gives m=0 before d=2, so MDY. "yyyy-MM-dd" starts with y, so DMY. "dd.MM.yy" has d
    // first, so DMY.
    return (m >= 0 && d >= 0 && m < d) && !f.startsWith(QLatin1Char('y')) ? DateOrder::MDY
                                                                          : DateOrder::DMY;
}

// --- accounts -----------------------------------------------------------------------

namespace {

QString accountList(const std::vector<StatementAccount> &accounts)
{
    QStringList parts;
    // The two-argument arg fills %1 and %2, and the next arg fills the remaining %3. An account
    // with id "12345", no kind and 3 lines reads "12345 (bank, 3 lines)".
    for (const StatementAccount &a : accounts)
        parts << QStringLiteral("%1 (%2, %3 lines)")
                         .arg(a.id.isEmpty() ? QStringLiteral("no number") : a.id,
                              a.kind.isEmpty() ? QStringLiteral("bank") : a.kind)
                         .arg(a.lines);
    return parts.join(QStringLiteral(", "));
}

} // namespace

Statement statementForAccount(const Statement &all, const QString &accountId, bool allAccounts)
{
    const QString id = accountId.trimmed();
    // With no id, the whole statement is returned when the user asked for all accounts or there is
    // nothing to choose between.
    if (id.isEmpty() && (allAccounts || all.accounts.size() <= 1))
        return all;
    // Several accounts and no choice: the exception carries the accounts so the caller can offer
    // them.
    if (id.isEmpty())
        throw StatementAccountChoice(
                QStringLiteral("This file holds %1 accounts: %2. They are imported one at a "
                               "time: choose one (--statement-account ID), or import them all "
                               "together (--all-accounts).")
                        .arg(all.accounts.size())
                        .arg(accountList(all.accounts)),
                all.accounts);
    const StatementAccount *found = nullptr;
    // An id matches case-insensitively, either alone or as "bankId/id". The loop does not break,
    // so the last matching account wins.
    for (const StatementAccount &a : all.accounts)
        if (a.id.compare(id, Qt::CaseInsensitive) == 0
            || (!a.bankId.isEmpty()
                && (a.bankId + QLatin1Char('/') + a.id).compare(id, Qt::CaseInsensitive) == 0))
            found = &a;
    if (!found)
        throw ImportError(QStringLiteral("The file holds no account \"%1\"; its accounts: %2.")
                                  .arg(id, accountList(all.accounts)));
    // Notes, skipped lines and the date order are copied from the whole file as they are; only
    // lines and accounts are narrowed.
    Statement one;
    one.formatName = all.formatName;
    one.notes = all.notes;
    one.skipped = all.skipped;
    one.dateOrder = all.dateOrder;
    one.dateOrderGuessed = all.dateOrderGuessed;
    one.accounts = { *found };
    // Lines are kept by the found account's own id, not by the text the user typed.
    for (const StatementLine &l : all.lines)
        if (l.accountId == found->id)
            one.lines.push_back(l);
    return one;
}

QStringList statementNotes(const Statement &st, int maxSkipped)
{
    QStringList out = st.notes;
    const int n = int(st.skipped.size());
    // With maxSkipped 10 and 13 skipped lines, ten sentences are written and then "3 more lines
    // were skipped the same way."
    for (int i = 0; i < n && i < maxSkipped; ++i)
        out << QStringLiteral("Line %1 was skipped: %2.")
                        .arg(st.skipped[size_t(i)].lineNo)
                        .arg(st.skipped[size_t(i)].why);
    if (n > maxSkipped)
        out << QStringLiteral("%1 more lines were skipped the same way.").arg(n - maxSkipped);
    return out;
}

// --- reading control ----------------------------------------------------------------

void StatementReadControl::reportProgress(qint64 done, qint64 total)
{
    if (progress)
        progress(done, total);
    // Checking here as well means each progress report also polls for a cancel, however few steps
    // have passed.
    check();
}

void StatementReadControl::check()
{
    // Often enough that Cancel or a signal stops a reading at once, rarely
    // enough to cost nothing.
    m_nextCheck = m_steps + 65536;
    // The next deadline is set first, so step() calls check() again only after 65536 more steps. A
    // termination signal is looked at before a cancel, and both before the step limit.
    if (pendingTerminationSignal())
        throw ImportCancelled(terminationMessage());
    if (m_cancelled.load())
        throw ImportCancelled(QStringLiteral("The reading of the statement was cancelled."));
    // A limit of 0 means no limit.
    if (m_limit > 0 && m_steps > m_limit)
        throw StatementWorkExceeded(
                QStringLiteral("The reading took %1 steps, more than the %2 allowed.")
                        .arg(m_steps)
                        .arg(m_limit));
}

// --- dates --------------------------------------------------------------------------

namespace {

// 1 to 12 for an English month name or its abbreviation ("Sep", "Sept",
// "September"), 0 otherwise.
int monthOfName(const QString &word)
{
    static const char *const names[] = { "january",   "february", "march",    "april",
                                         "may",       "june",     "july",     "august",
                                         "september", "october",  "november", "december" };
    const QString w = word.toLower();
    // Fewer than three letters never names a month. Otherwise any prefix of a full name matches,
    // the first in calendar order: "Sept" gives 9, "mar" gives 3. A word longer than the full
    // name, such as "marchx", gives 0.
    if (w.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        const QLatin1String full(names[i]);
        if (full.startsWith(w) || (i == 8 && w == QLatin1String("sept")))
            return i + 1;
    }
    return 0;
}

int fullYear(int year, qsizetype digits)
{
    // Two or fewer digits: 24 becomes 2024 and 87 becomes 1987.
    if (digits <= 2)
        return year + (year < 50 ? 2000 : 1900);
    return year;
}

QDate monthNameDate(const QString &t)
{
    // What may follow a date: nothing, or a blank and a time of day.
    static const QString tail = QStringLiteral("(?:$|[\\sT])");
    static const QRegularExpression dayFirst(
            QStringLiteral("^(\\d{1,2})(?:st|nd|rd|th)?[\\s\\-/.]*([A-Za-z]{3,9})\\.?[\\s\\-/.,]*"
                           "(\\d{4}|\\d{2})")
            + tail);
    static const QRegularExpression monthFirst(
            QStringLiteral("^([A-Za-z]{3,9})\\.?[\\s\\-/.]*(\\d{1,2})(?:st|nd|rd|th)?,?[\\s\\-/.]+"
                           "(\\d{4}|\\d{2})")
            + tail);
    static const QRegularExpression yearFirst(
            QStringLiteral("^(\\d{4})[\\s\\-/.]+([A-Za-z]{3,9})\\.?[\\s\\-/.]+(\\d{1,2})") + tail);
    // The first pattern that matches decides. If its month word is not a month, the result is
    // invalid and the later patterns are not tried. "12-Dec-2019" and "27 February 2018" match
    // here, "Oct 19, 2015" in monthFirst. A day the month does not have gives an invalid QDate.
    if (const auto m = dayFirst.match(t); m.hasMatch()) {
        const int month = monthOfName(m.captured(2));
        return month ? QDate(fullYear(m.captured(3).toInt(), m.capturedLength(3)), month,
                             m.captured(1).toInt())
                     : QDate();
    }
    if (const auto m = monthFirst.match(t); m.hasMatch()) {
        const int month = monthOfName(m.captured(1));
        return month ? QDate(fullYear(m.captured(3).toInt(), m.capturedLength(3)), month,
                             m.captured(2).toInt())
                     : QDate();
    }
    if (const auto m = yearFirst.match(t); m.hasMatch()) {
        const int month = monthOfName(m.captured(2));
        return month ? QDate(m.captured(1).toInt(), month, m.captured(3).toInt()) : QDate();
    }
    return QDate();
}

// The three numbers of a numeric date and whether its first is a year.
struct NumericDate
{
    int a = 0, b = 0, c = 0;
    qsizetype aDigits = 0, cDigits = 0;
    bool ok = false;
};

NumericDate numericDate(const QString &text)
{
    // The date is the first word; a time of day may follow it.
    QString t = text.trimmed();
    // Only the first word is the date, so "15/08/2024 10:30" becomes "15/08/2024".
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0)
        t = t.left(blank);
    static const QRegularExpression parts(
            QStringLiteral("^(\\d{1,4})[/.\\-](\\d{1,2})[/.\\-](\\d{1,4})$"));
    // Eight digits with no separators, such as 20240815, are read year first: aDigits is set to 4.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    NumericDate d;
    if (const auto m = parts.match(t); m.hasMatch()) {
        d.a = m.captured(1).toInt();
        d.b = m.captured(2).toInt();
        d.c = m.captured(3).toInt();
        d.aDigits = m.capturedLength(1);
        d.cDigits = m.capturedLength(3);
        d.ok = true;
    } else if (const auto m2 = compact.match(t); m2.hasMatch()) {
        d.a = m2.captured(1).toInt();
        d.b = m2.captured(2).toInt();
        d.c = m2.captured(3).toInt();
        d.aDigits = 4;
        d.cDigits = 2;
        d.ok = true;
    }
    return d;
}

} // namespace

QDate parseStatementDate(const QString &text, DateOrder order)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // Only text with three letters in a row tries the month-name path. If that fails it still
    // falls back to numbers, so "15/08/2024 Thu" is read from its first word.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3}"));
    if (t.contains(word))
        if (const QDate d = monthNameDate(t); d.isValid())
            return d;
    const NumericDate n = numericDate(t);
    if (!n.ok)
        return QDate();
    // A four-digit first part is a year whatever the order says.
    if (n.aDigits == 4)
        order = DateOrder::YMD;
    else if (order == DateOrder::YMD)
        return QDate();
    // A three-digit year is never accepted in day-first or month-first order.
    if (order != DateOrder::YMD && n.cDigits == 3)
        return QDate();
    if (order == DateOrder::YMD && n.aDigits == 3)
        return QDate();
    int day, month, year;
    // "03/04/24" is 3 April 2024 under DMY or Auto, and 4 March 2024 under MDY.
    switch (order) {
    case DateOrder::MDY:
        month = n.a;
        day = n.b;
        year = n.c;
        break;
    case DateOrder::YMD:
        year = n.a;
        month = n.b;
        day = n.c;
        break;
    case DateOrder::DMY:
    case DateOrder::Auto:
    default:
        day = n.a;
        month = n.b;
        year = n.c;
        break;
    }
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    return QDate(year, month, day); // invalid for 31/4, 29/2 outside a leap year ...
}

DateOrderGuess guessDateOrder(const QStringList &dateTexts)
{
    bool dayFirstSeen = false, monthFirstSeen = false, ambiguousSeen = false;
    for (const QString &text : dateTexts) {
        const NumericDate n = numericDate(text);
        // Year-first dates ("2024-08-15", 20240815) fit only one order, so they give no evidence
        // about day and month.
        if (!n.ok || n.aDigits >= 3)
            continue; // year first, a month name, not a date: no say in the order
        // 25/03/24 can only be day first and 03/25/24 only month first. 05/05/24 reads the same
        // either way, so it is not counted as ambiguous.
        if (n.a > 12)
            dayFirstSeen = true;
        else if (n.b > 12)
            monthFirstSeen = true;
        else if (n.a != n.b)
            ambiguousSeen = true;
    }
    DateOrderGuess g;
    // Evidence both ways is reported as conflicting, leaving order at its default and guessed
    // false.
    if (dayFirstSeen && monthFirstSeen) {
        g.conflicting = true;
        return g;
    }
    if (dayFirstSeen)
        g.order = DateOrder::DMY;
    else if (monthFirstSeen)
        g.order = DateOrder::MDY;
    else {
        // Guessed is set only when some date could really be read both ways. A file of dates like
        // 05/05/24, or with no numeric dates at all, is not flagged.
        g.order = localeDateOrder();
        g.guessed = ambiguousSeen;
    }
    return g;
}

QString guessedDateOrderNote(DateOrder used)
{
    // The note offers the other of the two orders: DMY for MDY, and MDY otherwise.
    const DateOrder other = used == DateOrder::MDY ? DateOrder::DMY : DateOrder::MDY;
    return QStringLiteral(
                   "Every date in the file fits both day-month and month-day; they were read "
                   "%1, as your locale writes dates. If the file means %2, read it again with "
                   "the date order %3 (--date-order %3).")
            .arg(dateOrderWords(used), dateOrderWords(other), dateOrderName(other));
}

// --- amounts ------------------------------------------------------------------------

namespace {

// Currency signs banks put before or after an amount, longest first.
const QStringList &currencySigns()
{
    // Longest first matters for suffixes: in "12.00 AU$", a "$" tried first would leave "12.00
    // AU".
    static const QStringList signs = {
        QStringLiteral("AU$"),  QStringLiteral("US$"),  QStringLiteral("NZ$"),
        QStringLiteral("CA$"),  QStringLiteral("HK$"),  QStringLiteral("AUD"),
        QStringLiteral("USD"),  QStringLiteral("NZD"),  QStringLiteral("EUR"),
        QStringLiteral("GBP"),  QStringLiteral("CAD"),  QStringLiteral("A$"),
        QStringLiteral("C$"),   QStringLiteral("S$"),   QStringLiteral("R$"),
        QStringLiteral("$"),    QString(QChar(0x00a3)), QString(QChar(0x20ac)),
        QString(QChar(0x00a5)),
    };
    return signs;
}

bool stripSign(QString &t, bool front)
{
    for (const QString &s : currencySigns()) {
        // Matching ignores case, so "aud" is stripped too. One sign is removed per call, and the
        // loop in parseStatementAmount calls again.
        if (front ? t.startsWith(s, Qt::CaseInsensitive) : t.endsWith(s, Qt::CaseInsensitive)) {
            t = front ? t.mid(s.size()) : t.left(t.size() - s.size());
            t = t.trimmed();
            return true;
        }
    }
    return false;
}

// "1.234,56", "1 234,56", "1234,5" as "1234.56" for Money::parse; empty
// when the groups are not groups of three.
QString decimalCommaText(const QString &t)
{
    QString whole = t, frac;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        whole = t.left(comma);
        frac = t.mid(comma + 1);
        if (frac.contains(QLatin1Char(',')) || frac.contains(QLatin1Char('.')))
            return QString();
    }
    QString digits;
    int group = 0;
    bool grouped = false;
    // "1.234,56" splits into "1.234" and "56". The first group "1" is at most three digits and the
    // next group "234" has exactly three, so the result is "1234.56". "12.34,5" fails because its
    // last group has two digits.
    for (QChar c : whole) {
        if (c == QLatin1Char('.') || c == QLatin1Char(' ') || c == QChar(0x00a0)
            || c == QLatin1Char('\'')) {
            // A separator with no digits before it, a first group over three digits or any later
            // group not of three gives an empty result. Characters other than separators pass
            // through, and Money::parse judges them.
            if (group == 0 || (grouped ? group != 3 : group > 3))
                return QString();
            grouped = true;
            group = 0;
            continue;
        }
        digits += c;
        ++group;
    }
    if (grouped && group != 3)
        return QString();
    return frac.isEmpty() && comma < 0 ? digits : digits + QLatin1Char('.') + frac;
}

} // namespace

std::optional<Money> parseStatementAmount(const QString &text, AmountStyle style)
{
    QString t = text.trimmed();
    t.replace(QChar(0x00a0), QLatin1Char(' '));
    // Money in or out said in words after the figure.
    int word = 0; // +1 CR, -1 DR
    static const QRegularExpression crdr(QStringLiteral("\\s*(CR|DR)\\.?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A suffix is taken only when something comes before it, so text that is just "CR" is left for
    // the parse to judge.
    if (const auto m = crdr.match(t); m.hasMatch() && m.capturedStart() > 0) {
        word = m.captured(1).compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0 ? 1 : -1;
        t = t.left(m.capturedStart()).trimmed();
    }
    bool brackets = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        brackets = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    // Signs and currency in any order around the figure: "-$5", "$-5", "5.00 €", "5.00-".
    int minus = 0, plus = 0;
    // Each pass can strip a leading sign, a leading currency, a trailing minus and a trailing
    // currency. Repeating until nothing changes handles "$-5", "-$5", "5.00 €" and "€5-".
    for (bool changed = true; changed && !t.isEmpty();) {
        changed = false;
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
            (t.front() == QLatin1Char('-') ? minus : plus)++;
            t = t.mid(1).trimmed();
            changed = true;
        }
        if (stripSign(t, true))
            changed = true;
        if (t.endsWith(QLatin1Char('-'))) {
            ++minus;
            t.chop(1);
            t = t.trimmed();
            changed = true;
        }
        if (stripSign(t, false))
            changed = true;
    }
    // Any marker counted twice, brackets with a sign, or a sign that contradicts CR/DR makes the
    // text say two things, so nothing is returned.
    if (minus + plus > 1 || (brackets && minus + plus > 0) || (word == 1 && minus > 0)
        || (word == -1 && plus > 0))
        return std::nullopt; // "(-5.00)", "--5", "-5 CR" say two things
    if (t.isEmpty())
        return std::nullopt;
    if (style.decimalComma) {
        t = decimalCommaText(t);
        if (t.isEmpty())
            return std::nullopt;
    }
    const Money::ParseResult r = Money::parse(t);
    if (!r.value)
        return std::nullopt;
    const Money v = *r.value;
    // "12.50 DR" gives -12.50. "(1.234,56)" with decimalComma gives -1234.56.
    const bool negative = brackets || minus > 0 || word == -1;
    return negative ? -v : v;
}

QString cleanStatementText(const QString &s, bool trim)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        char32_t code = c.unicode();
        // A surrogate pair is judged by its whole code point. A lone surrogate is judged by
        // itself.
        const bool pair = c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(c, s.at(i + 1));
        const QChar::Category cat = QChar::category(code);
        // A tab or a right-to-left override becomes a blank. A format character stored as a pair
        // becomes one blank, not two.
        if (cat == QChar::Other_Control || cat == QChar::Other_Format) {
            out += QLatin1Char(' ');
        } else {
            out += c;
            if (pair)
                out += s.at(i + 1);
        }
        if (pair)
            ++i;
    }
    return trim ? out.trimmed() : out;
}

// CSV statements: a bank's file read through a column mapping, and our own
// journal export read back whole. Both read the file record by record, so
// memory holds the statement's lines and nothing of the file's size beyond
// them.

#include "plCsv.h"
#include "plStatementReaders.h"
#include "plStatementTextStream.h"
#include "plTextDecode.h"

#include <algorithm>

namespace {

// Columns are counted from 1, as in the mapping. For example, col 5 with have 3 gives "column 5 is
// missing (the line has 3)".
QString columnMissing(int col, int have)
{
    return QStringLiteral("column %1 is missing (the line has %2)").arg(col).arg(have);
}

// An empty list also counts as blank, so a record with no fields is passed over like a line of
// blanks.
bool allBlank(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

// This is the only test for whether the date column holds a date at all. "Pending" or "Total" have
// no digit and are skipped; any text with a digit goes on to the date parser.
bool hasDigit(const QString &t)
{
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
}

// +1 for money in, -1 for money out, 0 for a word that says neither.
int directionOf(const QString &word)
{
    // The word is trimmed and lowercased, so " DR " and "Debit" match. The single letters "d" and
    // "c" count as well.
    const QString w = word.trimmed().toLower();
    static const QStringList out = { QStringLiteral("debit"),      QStringLiteral("debits"),
                                     QStringLiteral("dr"),         QStringLiteral("d"),
                                     QStringLiteral("withdrawal"), QStringLiteral("withdrawals") };
    static const QStringList in = { QStringLiteral("credit"),  QStringLiteral("credits"),
                                    QStringLiteral("cr"),      QStringLiteral("c"),
                                    QStringLiteral("deposit"), QStringLiteral("deposits") };
    if (out.contains(w))
        return -1;
    if (in.contains(w))
        return 1;
    return 0;
}

// readCsvText adds this note only when at least two clean lines are positive, none is negative,
// and neither --negate nor a direction column was given.
QString allPositiveNote()
{
    return QStringLiteral(
            "Every amount in this file is positive, so every line reads as money in. If the file "
            "lists charges as positive amounts (as card exports do), read it again with positive "
            "amounts as charges (--negate), or name the column that says debit or credit "
            "(--direction-col N).");
}

} // namespace

// Returns the first rule the mapping breaks as a sentence to show, or an empty string when it can
// be used. A column of 0 means unused, so a negative column is caught by the loop at the end only
// when no earlier rule fired.
QString CsvMapping::problem() const
{
    if (delimiter.isNull() || delimiter == QLatin1Char('"') || delimiter == QLatin1Char('\n')
        || delimiter == QLatin1Char('\r'))
        return QStringLiteral(
                "The delimiter must be one character other than a quote or a line break.");
    if (skip < 0)
        return QStringLiteral("The number of header lines to skip cannot be negative.");
    if (dateCol <= 0)
        return QStringLiteral("Say which column holds the date.");
    if (dateOrder == DateOrder::Auto)
        return QStringLiteral(
                "Say the order of day, month and year in the dates (dmy, mdy or ymd).");
    const bool one = amountCol > 0;
    const bool two = debitCol > 0 || creditCol > 0;
    // Both forms and neither form are refused alike. For example, amountCol 3 with debitCol 4
    // makes one and two both true.
    if (one == two)
        return QStringLiteral(
                "Give either one signed amount column or a debit and a credit column.");
    if (two && (debitCol <= 0 || creditCol <= 0))
        return QStringLiteral("Give both the debit and the credit column.");
    if (two && directionCol > 0)
        return QStringLiteral("A direction column goes with one amount column, not with a debit "
                              "and a credit column.");
    if (payeeCol <= 0 && descCol <= 0)
        return QStringLiteral("Say which column holds the payee or the description.");
    for (int c : { dateCol, amountCol, debitCol, creditCol, payeeCol, descCol, refCol, directionCol,
                   balanceCol })
        if (c < 0)
            return QStringLiteral("Columns are counted from 1.");
    return QString();
}

// Checks the mapping, then reads the records one at a time. Lines with no digit in their date, and
// lines whose amount is zero, go to st.skipped with a reason. Every other line is kept, with at
// most one problem text. Dates are parsed per line, or after the loop when the order is guessed.
// Throws ImportError on a bad mapping or on dates that conflict.
Statement readCsvText(StatementTextStream &in, const CsvMapping &m, bool guessOrder)
{
    CsvMapping checked = m;
    // DMY is only there so that problem() passes its date-order rule. When guessing, no line is
    // parsed with it; the order comes from guessDateOrder after the loop.
    if (guessOrder)
        checked.dateOrder = DateOrder::DMY; // decided by the file below
    const QString why = checked.problem();
    if (!why.isEmpty())
        throw ImportError(why);
    const AmountStyle style{ m.decimalComma };
    // The highest column any role uses; 0 when none is set.
    int lastCol = 0;
    for (int c : { m.dateCol, m.amountCol, m.debitCol, m.creditCol, m.payeeCol, m.descCol, m.refCol,
                   m.directionCol, m.balanceCol })
        lastCol = std::max(lastCol, c);

    Statement st;
    st.formatName = QStringLiteral("CSV");
    CsvRecordReader reader(in, m.delimiter, lastCol);
    CsvRecord rec;
    int index = 0;
    int positive = 0, negative = 0;
    while (reader.next(rec)) {
        // Every record counts towards skip, blank ones included, and the count is taken before the
        // increment. With skip 1, only the first record is dropped.
        if (index++ < m.skip)
            continue;
        // Blank records after the header are dropped silently; they are not listed in st.skipped.
        if (allBlank(rec.fields))
            continue;
        StatementLine l;
        l.lineNo = rec.lineNo;
        // The missing-column check uses rec.fieldCount, while field() bounds itself on
        // rec.fields.size().
        const int have = rec.fieldCount;
        // Takes a 1-based column and returns the trimmed text. Column 0, or one past the fields
        // read, gives an empty string, so unused roles read as empty.
        auto field = [&rec](int col) {
            return col > 0 && col <= rec.fields.size() ? rec.fields.at(col - 1).trimmed()
                                                       : QString();
        };
        l.dateText = field(m.dateCol);
        // "Pending", a total, a footer: not a transaction, so not refused either.
        if (!hasDigit(l.dateText)) {
            st.skipped.push_back({ l.lineNo,
                                   l.dateText.isEmpty()
                                           ? QStringLiteral("it has no date")
                                           : QStringLiteral("\"%1\" in the date column is not a "
                                                            "date")
                                                     .arg(l.dateText.left(40)) });
            continue;
        }
        // Only the first problem found is kept. Unused columns (0) never exceed have.
        for (int c : { m.dateCol, m.amountCol, m.debitCol, m.creditCol, m.payeeCol, m.descCol,
                       m.refCol, m.directionCol, m.balanceCol })
            if (c > have && l.problem.isEmpty())
                l.problem = columnMissing(c, have);
        if (rec.fieldCut && l.problem.isEmpty())
            l.problem = QStringLiteral("a field is longer than any statement's");
        // When guessing, l.date stays unset until every line has been read.
        if (!guessOrder)
            l.date = parseStatementDate(l.dateText, m.dateOrder);
        if (m.amountCol > 0) {
            l.amountText = field(m.amountCol);
            l.amount = parseStatementAmount(l.amountText, style);
            // The direction word replaces the amount's own sign, and only when the amount parsed.
            // "-12.50" with "credit" becomes +12.50; "12.50" with "dr" becomes -12.50.
            if (l.amount && m.directionCol > 0) {
                const QString word = field(m.directionCol);
                const int dir = directionOf(word);
                // An unknown word keeps the amount with its written sign but marks the line with a
                // problem.
                if (dir == 0) {
                    if (l.problem.isEmpty())
                        l.problem = QStringLiteral("the direction column says \"%1\", not debit "
                                                   "or credit")
                                            .arg(word.left(40));
                } else {
                    const Money a = *l.amount < Money() ? -*l.amount : *l.amount;
                    l.amount = dir < 0 ? -a : a;
                }
            }
        } else {
            const QString d = field(m.debitCol);
            const QString c = field(m.creditCol);
            // An empty cell counts as zero, so a line with only a debit reads. Debit "40.00" and
            // credit "" give out 40, inc 0, amount -40.
            const auto dv =
                    d.isEmpty() ? std::optional<Money>(Money()) : parseStatementAmount(d, style);
            const auto cv =
                    c.isEmpty() ? std::optional<Money>(Money()) : parseStatementAmount(c, style);
            // When both cells are written, the shown text joins them, as in "40.00/5.00".
            l.amountText = d.isEmpty() ? c : c.isEmpty() ? d : d + QLatin1Char('/') + c;
            // If either cell fails to parse, the line has no amount.
            if (!dv || !cv) {
                l.amount.reset();
            } else if (!dv->isZero() && !cv->isZero()) {
                if (l.problem.isEmpty())
                    l.problem = QStringLiteral("the line has both a debit (%1) and a credit (%2)")
                                        .arg(d, c);
            } else {
                // Banks write debits with or without their minus sign.
                const Money out = *dv < Money() ? -*dv : *dv;
                const Money inc = *cv < Money() ? -*cv : *cv;
                l.amount = inc - out;
                // Two empty cells would net to zero and be skipped as a zero amount; resetting
                // keeps the line as one without an amount.
                if (d.isEmpty() && c.isEmpty())
                    l.amount.reset();
            }
        }
        // Negation comes last, after the direction column or the debit/credit netting.
        if (l.amount && m.negate)
            l.amount = -*l.amount;
        // A zero amount is skipped only on a line with no problem, so a line with a problem is
        // always kept and its problem shown.
        if (l.amount && l.amount->isZero() && l.problem.isEmpty()) {
            st.skipped.push_back({ l.lineNo, QStringLiteral("the amount is zero") });
            continue;
        }
        // Only clean lines with an amount count towards the all-positive note.
        if (l.amount && l.problem.isEmpty())
            (*l.amount > Money() ? positive : negative)++;
        if (m.balanceCol > 0)
            l.balance = parseStatementAmount(field(m.balanceCol), style);
        l.payee = field(m.payeeCol);
        l.memo = field(m.descCol);
        l.reference = field(m.refCol);
        st.lines.push_back(std::move(l));
    }
    // The order is guessed from the kept lines only; skipped lines take no part.
    if (guessOrder) {
        QStringList texts;
        texts.reserve(qsizetype(st.lines.size()));
        for (const StatementLine &l : st.lines)
            texts << l.dateText;
        const DateOrderGuess g = guessDateOrder(texts);
        // A conflict throws, so nothing is returned for the file.
        if (g.conflicting)
            throw ImportError(QStringLiteral(
                    "The dates of this file are written day-first on some lines and month-first "
                    "on others; it cannot be read safely. Say the order of the dates "
                    "(--date-order dmy, mdy or ymd)."));
        for (StatementLine &l : st.lines)
            l.date = parseStatementDate(l.dateText, g.order);
        st.dateOrder = g.order;
        st.dateOrderGuessed = g.guessed;
        if (g.guessed)
            st.notes << guessedDateOrderNote(g.order);
    } else {
        st.dateOrder = m.dateOrder;
    }
    // The sign decided by nothing in the file: say so when it looks wrong.
    if (positive >= 2 && negative == 0 && !m.negate && m.directionCol == 0)
        st.notes << allPositiveNote();
    return st;
}

// Uses a local control when ctl is null. It always passes false, so the mapping must state the
// date order.
Statement readCsvStatement(const QByteArray &data, const CsvMapping &mapping,
                           StatementReadControl *ctl)
{
    StatementReadControl local;
    StatementTextStream in(data, ctl ? *ctl : local);
    return readCsvText(in, mapping, false);
}

// Decodes only the first 4096 bytes and previews one comma-separated record. The result is true
// only when that record has exactly as many fields as journalCsvColumns(), each matching the name
// at its position after trimming, ignoring case. One extra column fails.
bool isJournalCsv(const QByteArray &data)
{
    const std::vector<CsvRecord> head =
            previewCsv(decodeStatementText(data.left(4096)), QLatin1Char(','), 1);
    if (head.empty())
        return false;
    const QStringList &cols = journalCsvColumns();
    if (head.front().fields.size() != cols.size())
        return false;
    for (int i = 0; i < cols.size(); ++i)
        if (head.front().fields.at(i).trimmed().compare(cols.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

Statement readJournalCsvText(StatementTextStream &in)
{
    // The header is checked on the stream's head before any record is read, so a file that is not
    // a journal export is refused whole.
    if (!isJournalCsv(in.head()))
        throw ImportError(QStringLiteral("The file is not a journal export: its first line must "
                                         "name the columns %1.")
                                  .arg(journalCsvColumns().join(QLatin1Char(','))));
    Statement st;
    st.formatName = QStringLiteral("journal CSV");
    const QStringList &cols = journalCsvColumns();
    CsvRecordReader reader(in, QLatin1Char(','), int(cols.size()));
    CsvRecord rec;
    // The first record is the header already checked by isJournalCsv, so it is passed over.
    bool header = true;
    while (reader.next(rec)) {
        if (header) {
            header = false;
            continue;
        }
        // A blank record with more fields than the header is kept, so its column-count problem is
        // reported.
        if (allBlank(rec.fields) && rec.fieldCount <= cols.size())
            continue;
        StatementLine l;
        l.lineNo = rec.lineNo;
        l.wholeEntry = true;
        const int have = rec.fieldCount;
        // A field is found by its name's position in journalCsvColumns(). A field beyond those
        // read gives an empty string.
        auto raw = [&](const char *name) {
            const int i = int(cols.indexOf(QLatin1String(name)));
            return i < rec.fields.size() ? rec.fields.at(i) : QString();
        };
        auto text = [&](const char *name) { return unescapeSpreadsheetText(raw(name)); };
        auto problem = [&l](const QString &p) {
            if (l.problem.isEmpty())
                l.problem = p;
        };
        // The missing column is named from the header. With have 7, the message names column 8,
        // that is cols.at(7).
        if (have < cols.size())
            problem(QStringLiteral("column %1 (%2) is missing (the line has %3)")
                            .arg(have + 1)
                            .arg(cols.at(have))
                            .arg(have));
        else if (have > cols.size())
            problem(QStringLiteral("the line has %1 columns, the header %2")
                            .arg(have)
                            .arg(cols.size()));
        if (rec.fieldCut)
            problem(QStringLiteral("a field is longer than any entry's"));
        const QString pid = raw("PID").trimmed();
        bool ok = true;
        // An empty PID reads as 0 with no problem; text that is not a whole number is a problem.
        l.pid = pid.isEmpty() ? 0 : pid.toLongLong(&ok);
        if (!ok)
            problem(QStringLiteral("bad PID \"%1\"").arg(pid));
        l.jrnlType = text("JRNLTYPE");
        l.method = text("PAYMETHOD");
        l.dateText = raw("JRNLDATE").trimmed();
        // Only ten-character ISO text (yyyy-MM-dd) is parsed; any other text leaves an invalid
        // date.
        l.date = l.dateText.size() == 10 ? QDate::fromString(l.dateText, Qt::ISODate) : QDate();
        l.payee = text("PAYEE");
        l.reference = text("REFERENCE");
        l.memo = text("DESCRIPTION");
        l.accountCode = text("ACCOUNTCODE");
        l.amountText = raw("AMOUNT").trimmed();
        l.amount = Money::parse(l.amountText).value;
        l.gstText = raw("GST").trimmed();
        l.gst = Money::parse(l.gstText).value;
        // Each flag must be exactly "0" or "1" after trimming; an empty cell is refused too.
        for (const char *flag : { "INCLUDESGST", "OVERRIDEGST" }) {
            const QString v = raw(flag).trimmed();
            if (v != QLatin1String("0") && v != QLatin1String("1"))
                problem(QStringLiteral("%1 must be 0 or 1, not \"%2\"")
                                .arg(QLatin1String(flag), v.left(40)));
        }
        // Anything but "1" is stored as 0; a bad value has already been recorded as a problem
        // above.
        l.includesGst = raw("INCLUDESGST").trimmed() == QLatin1String("1") ? 1 : 0;
        l.overrideGst = raw("OVERRIDEGST").trimmed() == QLatin1String("1") ? 1 : 0;
        // A GST that fails Money::parse makes a problem; it comes after the flag checks, so a flag
        // problem wins.
        if (!l.gst)
            problem(QStringLiteral("bad GST \"%1\"").arg(l.gstText.left(40)));
        st.lines.push_back(std::move(l));
    }
    return st;
}

// Uses a local control when ctl is null, as readCsvStatement does.
Statement readJournalCsv(const QByteArray &data, StatementReadControl *ctl)
{
    StatementReadControl local;
    StatementTextStream in(data, ctl ? *ctl : local);
    return readJournalCsvText(in);
}

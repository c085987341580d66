// CSV statements: a bank's file read through a column mapping, and our own
// journal export read back whole.

#include "plCsv.h"
#include "plStatementReaders.h"
#include "plTextDecode.h"

namespace {

QString columnMissing(int col, int have)
{
    return QStringLiteral("column %1 is missing (the line has %2)").arg(col).arg(have);
}

bool allBlank(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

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
    if (one == two)
        return QStringLiteral(
                "Give either one signed amount column or a debit and a credit column.");
    if (two && (debitCol <= 0 || creditCol <= 0))
        return QStringLiteral("Give both the debit and the credit column.");
    if (payeeCol <= 0 && descCol <= 0)
        return QStringLiteral("Say which column holds the payee or the description.");
    for (int c : { dateCol, amountCol, debitCol, creditCol, payeeCol, descCol, refCol })
        if (c < 0)
            return QStringLiteral("Columns are counted from 1.");
    return QString();
}

Statement readCsvStatement(const QByteArray &data, const CsvMapping &m)
{
    const QString why = m.problem();
    if (!why.isEmpty())
        throw ImportError(why);
    Statement st;
    st.formatName = QStringLiteral("CSV");
    const std::vector<CsvRecord> records = parseCsv(decodeStatementText(data), m.delimiter);
    for (size_t r = size_t(m.skip); r < records.size(); ++r) {
        const CsvRecord &rec = records[r];
        if (allBlank(rec.fields))
            continue;
        StatementLine l;
        l.lineNo = rec.lineNo;
        const int have = int(rec.fields.size());
        auto field = [&rec, have](int col) {
            return col > 0 && col <= have ? rec.fields.at(col - 1).trimmed() : QString();
        };
        for (int c :
             { m.dateCol, m.amountCol, m.debitCol, m.creditCol, m.payeeCol, m.descCol, m.refCol })
            if (c > have && l.problem.isEmpty())
                l.problem = columnMissing(c, have);
        l.dateText = field(m.dateCol);
        l.date = parseStatementDate(l.dateText, m.dateOrder);
        if (m.amountCol > 0) {
            l.amountText = field(m.amountCol);
            l.amount = parseStatementAmount(l.amountText);
        } else {
            const QString d = field(m.debitCol);
            const QString c = field(m.creditCol);
            const auto dv = d.isEmpty() ? std::optional<Money>(Money()) : parseStatementAmount(d);
            const auto cv = c.isEmpty() ? std::optional<Money>(Money()) : parseStatementAmount(c);
            l.amountText = d.isEmpty() ? c : c.isEmpty() ? d : d + QLatin1Char('/') + c;
            if (!dv || !cv) {
                l.amount.reset();
            } else if (!dv->isZero() && !cv->isZero()) {
                if (l.problem.isEmpty())
                    l.problem = QStringLiteral("the line has both a debit (%1) and a credit (%2)")
                                        .arg(d, c);
            } else {
                // Banks write debits with or without their minus sign.
                const Money out = *dv < Money() ? -*dv : *dv;
                const Money in = *cv < Money() ? -*cv : *cv;
                l.amount = in - out;
                if (d.isEmpty() && c.isEmpty())
                    l.amount.reset();
            }
        }
        l.payee = field(m.payeeCol);
        l.memo = field(m.descCol);
        l.reference = field(m.refCol);
        st.lines.push_back(std::move(l));
    }
    return st;
}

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

Statement readJournalCsv(const QByteArray &data)
{
    if (!isJournalCsv(data))
        throw ImportError(QStringLiteral("The file is not a journal export: its first line must "
                                         "name the columns %1.")
                                  .arg(journalCsvColumns().join(QLatin1Char(','))));
    Statement st;
    st.formatName = QStringLiteral("journal CSV");
    const QStringList &cols = journalCsvColumns();
    const std::vector<CsvRecord> records = parseCsv(decodeStatementText(data), QLatin1Char(','));
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord &rec = records[r];
        if (allBlank(rec.fields))
            continue;
        StatementLine l;
        l.lineNo = rec.lineNo;
        l.wholeEntry = true;
        const int have = int(rec.fields.size());
        auto raw = [&](const char *name) {
            const int i = int(cols.indexOf(QLatin1String(name)));
            return i < have ? rec.fields.at(i) : QString();
        };
        auto text = [&](const char *name) { return unescapeSpreadsheetText(raw(name)); };
        auto problem = [&l](const QString &p) {
            if (l.problem.isEmpty())
                l.problem = p;
        };
        if (have < cols.size())
            problem(QStringLiteral("column %1 (%2) is missing (the line has %3)")
                            .arg(have + 1)
                            .arg(cols.at(have))
                            .arg(have));
        else if (have > cols.size())
            problem(QStringLiteral("the line has %1 columns, the header %2")
                            .arg(have)
                            .arg(cols.size()));
        const QString pid = raw("PID").trimmed();
        bool ok = true;
        l.pid = pid.isEmpty() ? 0 : pid.toLongLong(&ok);
        if (!ok)
            problem(QStringLiteral("bad PID \"%1\"").arg(pid));
        l.jrnlType = text("JRNLTYPE");
        l.method = text("PAYMETHOD");
        l.dateText = raw("JRNLDATE").trimmed();
        l.date = l.dateText.size() == 10 ? QDate::fromString(l.dateText, Qt::ISODate) : QDate();
        l.payee = text("PAYEE");
        l.reference = text("REFERENCE");
        l.memo = text("DESCRIPTION");
        l.accountCode = text("ACCOUNTCODE");
        l.amountText = raw("AMOUNT").trimmed();
        l.amount = Money::parse(l.amountText).value;
        l.gstText = raw("GST").trimmed();
        l.gst = Money::parse(l.gstText).value;
        for (const char *flag : { "INCLUDESGST", "OVERRIDEGST" }) {
            const QString v = raw(flag).trimmed();
            if (v != QLatin1String("0") && v != QLatin1String("1"))
                problem(QStringLiteral("%1 must be 0 or 1, not \"%2\"")
                                .arg(QLatin1String(flag), v));
        }
        l.includesGst = raw("INCLUDESGST").trimmed() == QLatin1String("1") ? 1 : 0;
        l.overrideGst = raw("OVERRIDEGST").trimmed() == QLatin1String("1") ? 1 : 0;
        if (!l.gst)
            problem(QStringLiteral("bad GST \"%1\"").arg(l.gstText));
        st.lines.push_back(std::move(l));
    }
    return st;
}

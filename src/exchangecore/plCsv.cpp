#include "plCsv.h"

#include "plStatement.h"

namespace {

// Splits records; stops after maxRecords (< 0: all). Returns false when the
// text ends inside a quoted field; *openLine is where that field began.
bool splitCsv(const QString &text, QChar delimiter, int maxRecords, std::vector<CsvRecord> &out,
              int *openLine)
{
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    int line = 1;
    CsvRecord rec;
    QString field;
    bool atFieldStart = true; // nothing of the current field read yet
    bool inRecord = false; // the current record has begun (a delimiter or text)
    auto endRecord = [&]() {
        if (inRecord) {
            rec.fields << field;
            out.push_back(std::move(rec));
        }
        rec = CsvRecord();
        field.clear();
        atFieldStart = true;
        inRecord = false;
    };
    qsizetype i = 0;
    while (i < n) {
        if (maxRecords >= 0 && int(out.size()) >= maxRecords)
            return true;
        const QChar c = p[i];
        if (!inRecord && c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            rec.lineNo = line;
            inRecord = true;
        }
        if (c == QLatin1Char('"') && atFieldStart) {
            // A quoted field, up to the closing quote.
            const int startLine = line;
            atFieldStart = false;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = p[i];
                if (q == QLatin1Char('"')) {
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\n'))
                    ++line;
                field += q;
                ++i;
            }
            if (!closed) {
                if (openLine)
                    *openLine = startLine;
                return false;
            }
            continue; // text after the closing quote is kept as written
        }
        if (c == delimiter) {
            rec.fields << field;
            field.clear();
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            endRecord();
            ++line;
            continue;
        }
        field += c;
        atFieldStart = false;
        ++i;
    }
    if (maxRecords < 0 || int(out.size()) < maxRecords)
        endRecord();
    return true;
}

} // namespace

std::vector<CsvRecord> parseCsv(const QString &text, QChar delimiter)
{
    std::vector<CsvRecord> out;
    int open = 0;
    if (!splitCsv(text, delimiter, -1, out, &open))
        throw ImportError(QStringLiteral("Line %1: a quoted field is never closed; the file is "
                                         "damaged or cut short.")
                                  .arg(open));
    return out;
}

std::vector<CsvRecord> previewCsv(const QString &text, QChar delimiter, int maxRecords)
{
    std::vector<CsvRecord> out;
    int open = 0;
    splitCsv(text, delimiter, maxRecords, out, &open);
    return out;
}

QString csvQuote(const QString &field, QChar delimiter)
{
    bool quote = false;
    for (QChar c : field)
        if (c == delimiter || c == QLatin1Char('"') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    if (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()))
        quote = true;
    if (!quote)
        return field;
    QString q = field;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString spreadsheetSafeText(const QString &text)
{
    if (looksLikeFormula(text) || text.startsWith(QLatin1Char('\'')))
        return QLatin1Char('\'') + text;
    return text;
}

QString unescapeSpreadsheetText(const QString &text)
{
    return text.startsWith(QLatin1Char('\'')) ? text.mid(1) : text;
}

const QStringList &journalCsvColumns()
{
    static const QStringList cols = {
        QStringLiteral("PID"),         QStringLiteral("JRNLTYPE"),    QStringLiteral("PAYMETHOD"),
        QStringLiteral("JRNLDATE"),    QStringLiteral("PAYEE"),       QStringLiteral("REFERENCE"),
        QStringLiteral("DESCRIPTION"), QStringLiteral("ACCOUNTCODE"), QStringLiteral("AMOUNT"),
        QStringLiteral("GST"),         QStringLiteral("INCLUDESGST"), QStringLiteral("OVERRIDEGST")
    };
    return cols;
}

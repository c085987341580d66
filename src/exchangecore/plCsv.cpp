/*
 * Reads CSV records one at a time from a TextSource, using a three-state machine for quoting, and
 * gives small helpers for writing fields. next() pulls chunks as needed and feeds the characters
 * one by one; put(), endField() and endRecord() build the record. A finished record waits in m_out
 * until the top of next()'s loop hands it out. parseCsv and previewCsv run the reader over a whole
 * string, and the quoting and apostrophe helpers serve the exporters.
 */
#include "plCsv.h"

#include "plStatement.h"

#include "plStatementTextStream.h"

CsvRecordReader::CsvRecordReader(TextSource &source, QChar delimiter, int keepFields,
                                 int maxFieldChars)
    : m_source(source), m_delimiter(delimiter), m_keep(keepFields), m_maxField(maxFieldChars)
{ }

// Characters of fields past keepFields are dropped without marking anything. A kept field stops
// growing at m_maxField and the record is marked cut, but reading goes on to the field's real end.
void CsvRecordReader::put(QChar c)
{
    if (m_keep >= 0 && m_rec.fieldCount >= m_keep)
        return; // a field nobody reads
    if (m_field.size() < m_maxField)
        m_field += c;
    else
        m_rec.fieldCut = true;
}

// fieldCount counts every field, kept or not, so a caller can tell a short record from one whose
// later fields were not kept.
void CsvRecordReader::endField()
{
    if (m_keep < 0 || m_rec.fieldCount < m_keep)
        m_rec.fields << m_field;
    ++m_rec.fieldCount;
    m_field.clear();
    m_atFieldStart = true;
}

// A line with no characters never sets m_inRecord, so blank lines give no record. The state is
// reset either way, so the next line starts clean.
void CsvRecordReader::endRecord()
{
    if (m_inRecord) {
        endField();
        m_out = std::move(m_rec);
        m_ready = true;
    }
    m_rec = CsvRecord();
    m_field.clear();
    m_atFieldStart = true;
    m_inRecord = false;
}

// At most one record waits at a time. Each step that ends a record sets m_ready, and the next pass
// of the loop returns that record before another character is read.
bool CsvRecordReader::next(CsvRecord &rec)
{
    for (;;) {
        if (m_ready) {
            rec = std::move(m_out);
            m_out = CsvRecord();
            m_ready = false;
            return true;
        }
        if (m_done)
            return false;
        if (m_pos >= m_chunk.size()) {
            if (!m_source.readChunk(m_chunk)) {
                m_done = true;
                // At the end of the text inside quotes, the half-read record is dropped and
                // endedInQuote is set. When throwing is off, as for previews, the records read
                // before it are still returned.
                if (m_state == State::Quoted) {
                    m_endedInQuote = true;
                    if (m_throwOnOpenQuote)
                        throw ImportError(QStringLiteral("Line %1: a quoted field is never "
                                                         "closed; the file is damaged or cut "
                                                         "short.")
                                                  .arg(m_quoteLine));
                    return false;
                }
                endRecord();
                continue;
            }
            m_pos = 0;
        }
        const QChar c = m_chunk.at(m_pos++);
        // A CR has already ended the record. The LF of a CRLF pair is swallowed here, even when it
        // is the first character of the next chunk.
        if (m_skipLf) {
            m_skipLf = false;
            if (c == QLatin1Char('\n'))
                continue;
        }
        if (m_state == State::Quoted) {
            if (c == QLatin1Char('"')) {
                m_state = State::QuoteInQuoted;
            } else {
                // Line breaks inside quotes are kept in the field and still counted, so later
                // records and error messages name their true lines.
                if (c == QLatin1Char('\n'))
                    ++m_line;
                put(c);
            }
            continue;
        }
        if (m_state == State::QuoteInQuoted) {
            if (c == QLatin1Char('"')) {
                put(c); // a doubled quote
                m_state = State::Quoted;
                continue;
            }
            // A character after the closing quote falls through and is read as unquoted text, so
            // a,"b"c,d gives the field bc.
            m_state = State::Normal; // the closing quote; text after it is kept as written
        }
        if (!m_inRecord && c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            m_rec.lineNo = m_line;
            m_inRecord = true;
        }
        // A quote opens quoting only as the first character of a field; a quote inside unquoted
        // text is kept as an ordinary character.
        if (c == QLatin1Char('"') && m_atFieldStart) {
            m_state = State::Quoted;
            m_atFieldStart = false;
            m_quoteLine = m_line;
            continue;
        }
        if (c == m_delimiter) {
            endField();
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A lone LF or a lone CR ends the line. After a CR the next LF is skipped, so CRLF
            // counts as one line.
            m_skipLf = c == QLatin1Char('\r');
            endRecord();
            ++m_line;
            continue;
        }
        put(c);
        m_atFieldStart = false;
    }
}

std::vector<CsvRecord> parseCsv(const QString &text, QChar delimiter)
{
    StringTextSource src(text);
    CsvRecordReader r(src, delimiter);
    std::vector<CsvRecord> out;
    CsvRecord rec;
    while (r.next(rec))
        out.push_back(std::move(rec));
    return out;
}

std::vector<CsvRecord> previewCsv(const QString &text, QChar delimiter, int maxRecords)
{
    StringTextSource src(text);
    CsvRecordReader r(src, delimiter);
    r.setThrowOnOpenQuote(false);
    std::vector<CsvRecord> out;
    CsvRecord rec;
    while (int(out.size()) < maxRecords && r.next(rec))
        out.push_back(std::move(rec));
    return out;
}

// A field is quoted when it holds the delimiter, a quote or a line break, or has blanks at either
// end that a reader might trim. Inside the quotes every quote is doubled, so a"b becomes "a""b".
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

// Only the first character counts, so "-5" written as text is also marked.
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

// Text that already starts with an apostrophe gets a second one, because unescapeSpreadsheetText
// drops exactly one. 'x is written as ''x and reads back as 'x.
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

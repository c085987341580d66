#pragma once
// Comma-separated values as RFC 4180 has them: fields split at the
// delimiter; a field in double quotes may hold the delimiter, line breaks
// and doubled quotes. Shared by the statement import and the exports.

#include <QString>
#include <QStringList>

#include <vector>

struct CsvRecord
{
    int lineNo = 0; // the line the record starts on, from 1
    QStringList fields;
    int fieldCount = 0; // fields in the record, kept or not
    bool fieldCut = false; // a kept field was longer than the reader keeps
};

class TextSource;

// Records one at a time from text that comes in pieces: memory holds one
// record, and of it only the first keepFields fields (all when negative),
// each cut at maxFieldChars.
class CsvRecordReader
{
public:
    CsvRecordReader(TextSource &source, QChar delimiter, int keepFields = -1,
                    int maxFieldChars = 64 * 1024);
    // The next record; false at the end. A quoted field that is never closed
    // throws ImportError naming its line.
    bool next(CsvRecord &rec);
    // The end of the text was reached inside a quoted field (previews ignore it).
    bool endedInQuote() const { return m_endedInQuote; }
    int quoteLine() const { return m_quoteLine; }
    void setThrowOnOpenQuote(bool on) { m_throwOnOpenQuote = on; }

private:
    void put(QChar c);
    void endField();
    void endRecord();

    TextSource &m_source;
    QChar m_delimiter;
    int m_keep;
    int m_maxField;
    QString m_chunk;
    qsizetype m_pos = 0;
    enum class State { Normal, Quoted, QuoteInQuoted } m_state = State::Normal;
    CsvRecord m_rec;
    QString m_field;
    bool m_atFieldStart = true;
    bool m_inRecord = false;
    bool m_skipLf = false;
    int m_line = 1;
    int m_quoteLine = 0;
    bool m_ready = false;
    bool m_done = false;
    bool m_endedInQuote = false;
    bool m_throwOnOpenQuote = true;
    CsvRecord m_out;
};

// Every record of the text; blank lines give no record. A quoted field that
// is never closed throws ImportError naming its line.
std::vector<CsvRecord> parseCsv(const QString &text, QChar delimiter);
// The first `maxRecords` records, ignoring an unclosed quote (previews).
std::vector<CsvRecord> previewCsv(const QString &text, QChar delimiter, int maxRecords);

// One field ready for a record: quoted when it holds the delimiter, a quote,
// a line break or blanks at either end.
QString csvQuote(const QString &field, QChar delimiter = QLatin1Char(','));

// A spreadsheet runs a cell that begins with = + - @ (or a tab or carriage
// return before them) as a formula. Such text is written with a leading
// apostrophe, as is text that itself begins with one, so that reading back
// only has to drop a leading apostrophe.
bool looksLikeFormula(const QString &text);
QString spreadsheetSafeText(const QString &text);
QString unescapeSpreadsheetText(const QString &text);

// The columns of a journal export, in order; our own import recognises a
// file by this header and reads whole entries from it.
const QStringList &journalCsvColumns();

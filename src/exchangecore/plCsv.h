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

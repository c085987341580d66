#pragma once
// Reading statement files: OFX and QFX through libofx, QIF bank files and
// CSV files with a column mapping through small readers of our own, and our
// own journal export (CSV with the journal's column names).

#include "plStatement.h"

#include <QByteArray>
#include <QString>

enum class StatementFormat { Unknown, Ofx, Qif, Csv };
QString statementFormatName(StatementFormat f); // "ofx", "qif", "csv"
StatementFormat statementFormatFromName(const QString &name); // Unknown when not one of those

// What a file looks like from its first bytes (and its name when the bytes
// do not tell). Unknown for an empty file or one that is not text.
StatementFormat guessStatementFormat(const QString &fileName, const QByteArray &head);

// How the columns of a bank's CSV file are read. Columns count from 1;
// 0 means the file has no such column.
struct CsvMapping
{
    QChar delimiter = QLatin1Char(',');
    int skip = 0; // header lines before the first statement line
    int dateCol = 0;
    DateOrder dateOrder = DateOrder::DMY;
    int amountCol = 0; // one signed column ...
    int debitCol = 0; // ... or money out and money in in two
    int creditCol = 0;
    int payeeCol = 0;
    int descCol = 0;
    int refCol = 0;

    bool isEmpty() const
    {
        return dateCol == 0 && amountCol == 0 && debitCol == 0 && creditCol == 0;
    }
    // Empty when the mapping can read a file, else what is wrong with it.
    QString problem() const;
    bool operator==(const CsvMapping &) const = default;
};

// Throws ImportError for a file that holds no statement of that kind.
Statement readOfxStatement(const QString &fileName);
Statement readQifStatement(const QByteArray &data, DateOrder order = DateOrder::Auto);
Statement readCsvStatement(const QByteArray &data, const CsvMapping &mapping);
// Our own journal export: recognised by its header row.
bool isJournalCsv(const QByteArray &data);
Statement readJournalCsv(const QByteArray &data);

// Reads a statement file: format Unknown guesses it. A CSV file needs a
// mapping unless it is our own journal export.
struct StatementReadOptions
{
    StatementFormat format = StatementFormat::Unknown;
    CsvMapping mapping;
    DateOrder qifDateOrder = DateOrder::Auto;
};
Statement readStatementFile(const QString &fileName, const StatementReadOptions &options);

// Files larger than this are not statements anyone downloads; refusing them
// keeps a wrong choice of file from filling the memory.
constexpr qint64 MaxStatementFileBytes = 64 * 1024 * 1024;
QByteArray readStatementBytes(const QString &fileName);

#pragma once
// Reading statement files: OFX and QFX, QIF bank and card files, CSV files
// with a column mapping, and our own journal export (CSV with the journal's
// column names), all through readers of our own. Each takes an optional
// StatementReadControl to follow the reading and stop it.

#include "plStatement.h"

#include <QByteArray>
#include <QString>

enum class StatementFormat { Unknown, Ofx, Qif, Csv };
QString statementFormatName(StatementFormat f); // "ofx", "qif", "csv"
StatementFormat statementFormatFromName(const QString &name); // Unknown when not one of those

// What a file is from its first bytes: an OFX header ("OFXHEADER:") or root
// element (<OFX>, also after an XML declaration or an <?OFX ...?>) is OFX, a
// first line beginning with "!" QIF; what the bytes do not tell, the name
// does (.ofx, .qfx, .qif), and anything else is CSV. Unknown for an empty
// file or one that is not text.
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
    // A column that says debit or credit in words (debit/credit, DR/CR,
    // D/C, withdrawal/deposit): it decides the sign of the one amount column.
    int directionCol = 0;
    int balanceCol = 0; // the running balance, kept beside each line
    bool decimalComma = false; // amounts written "1.234,56"
    bool negate = false; // a positive amount is money out (card exports)

    bool isEmpty() const
    {
        return dateCol == 0 && amountCol == 0 && debitCol == 0 && creditCol == 0;
    }
    // Empty when the mapping can read a file, else what is wrong with it.
    QString problem() const;
    bool operator==(const CsvMapping &) const = default;
};

class StatementTextStream;

// Throws ImportError for a file that holds no statement of that kind.
// Every account of the file is read; statementForAccount() chooses.
Statement readOfxStatement(const QByteArray &data, StatementReadControl *ctl = nullptr);
// DateOrder::Auto decides from the file's own dates (guessDateOrder).
Statement readQifStatement(const QByteArray &data, DateOrder order = DateOrder::Auto,
                           StatementReadControl *ctl = nullptr);
Statement readCsvStatement(const QByteArray &data, const CsvMapping &mapping,
                           StatementReadControl *ctl = nullptr);
// Our own journal export: recognised by its header row.
bool isJournalCsv(const QByteArray &data);
Statement readJournalCsv(const QByteArray &data, StatementReadControl *ctl = nullptr);

// Reads a statement file: format Unknown guesses it. A CSV file needs a
// mapping unless it is our own journal export; with guessDateOrder its
// dates are read in the order the file's own dates show, as a QIF file's
// are, instead of the mapping's.
struct StatementReadOptions
{
    StatementFormat format = StatementFormat::Unknown;
    CsvMapping mapping;
    bool guessDateOrder = false;
    DateOrder qifDateOrder = DateOrder::Auto;
};
Statement readStatementFile(const QString &fileName, const StatementReadOptions &options,
                            StatementReadControl *ctl = nullptr);

// Files larger than this are not statements anyone downloads; refusing them
// keeps a wrong choice of file from filling the memory.
constexpr qint64 MaxStatementFileBytes = 64 * 1024 * 1024;
QByteArray readStatementBytes(const QString &fileName);
// The first bytes of a file (the preview, the format's guess).
QByteArray readStatementHead(const QString &fileName, qint64 bytes = 256 * 1024);

#pragma once
// A bank statement as read from a file, before anything is decided about
// it: one line per transaction, with what the file says and, for a line
// that cannot be read, why. The readers never throw for a bad line; a file
// that is not a statement at all (empty, binary, truncated, another kind)
// throws ImportError with a message for the user.

#include "plError.h"
#include "plMoney.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

class ImportError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

enum class DateOrder { Auto, DMY, MDY, YMD };
QString dateOrderName(DateOrder o); // "dmy", "mdy", "ymd", "auto"
std::optional<DateOrder> dateOrderFromName(const QString &name);

struct StatementLine
{
    int lineNo = 0; // where the line starts in the file, from 1
    QString dateText; // as written, for messages and mending
    QDate date; // invalid when the text is not a date
    QString amountText;
    std::optional<Money> amount; // signed: money in is positive
    QString payee;
    QString memo;
    QString reference; // cheque or document number
    QString method; // a payment method the line's kind names, or empty
    QString problem; // why the line cannot be read; empty when it can

    // Our own journal export carries whole entries; then these are set too.
    bool wholeEntry = false;
    qint64 pid = 0; // the entry's number in the books it came from
    QString jrnlType;
    QString accountCode;
    QString gstText;
    std::optional<Money> gst;
    int includesGst = 0;
    int overrideGst = 0;
};

struct Statement
{
    QString formatName; // "OFX", "QIF", "CSV", "journal CSV"
    std::vector<StatementLine> lines;
};

// Reading a date written in a known order: "15/08/2024", "15-08-24",
// "2024-08-15", "15.8.2024", followed by anything after a blank. Two-digit
// years below 50 are this century's, others the last one's. An invalid
// result means the text is not such a date.
QDate parseStatementDate(const QString &text, DateOrder order);

// An amount as banks write it: blanks, a "$" and thousands separators
// allowed, a leading "-" or "+", or "(12.50)" for a negative amount.
std::optional<Money> parseStatementAmount(const QString &text);

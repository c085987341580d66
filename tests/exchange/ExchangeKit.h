#pragma once
// What the exchange tests share besides the statement files: the books'
// entries as comparable texts, and running purselog-admin.

#include <QString>
#include <QStringList>

class TestBooks;

namespace ExchangeKit {

// Every entry, oldest first (date, then PID), every column but the PID:
// "TYPE|DATE|METHOD|REFERENCE|PAYEE|DESCRIPTION|ACCOUNT|AMOUNT|INCL|GST|OVERRIDE".
QStringList EntryTexts(TestBooks &books);

struct AdminRun
{
    int exitCode = -1;
    QString out, err;
};
AdminRun RunAdmin(const QString &program, const QStringList &args);

} // namespace ExchangeKit

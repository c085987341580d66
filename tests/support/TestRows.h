#pragma once
// Journal rows read back from real books, column by column or as text.

#include "plMoney.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TestBooks;

// One PURSELOG row as stored.
struct StoredEntry
{
    int pid = 0;
    QString type, method, reference, payee, description, account;
    QDate date;
    Money amount, gst;
    int includesGst = -1, overrideGst = -1;
};

// The rows matching where (all when empty), in PID order.
QList<StoredEntry> storedEntries(TestBooks &books, const QString &where = QString());
// The first of them, or an empty entry (pid 0).
StoredEntry storedEntry(TestBooks &books, const QString &where);
// Every row of table as text, cells joined by '|', in PID order.
QStringList rowTexts(TestBooks &books, const QString &table = QStringLiteral("PURSELOG"));

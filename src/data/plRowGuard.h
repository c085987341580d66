#pragma once
// No lost update on shared books: a window remembers the row as it showed
// it (SeenRow), and its save or delete runs in one transaction that first
// locks the row and checks that it still holds those values. When another
// user changed it meanwhile, nothing is written and the error says what
// changed, and who changed it last, so the window can offer to reload.
// TIBOQuery::Delete checks the current row the same way before it deletes.

#include "plData.h"
#include "plGlobals.h"

#include <QList>
#include <QString>
#include <QStringList>

// A row as a window last read it: its table, key and the values of the
// columns that matter, each in the form seenText() gives.
struct SeenRow
{
    QString table; // PURSELOG, ACCOUNTS or SETTINGS
    qint32 pid = 0;
    QStringList columns;
    QStringList values;
    void add(const QString &column, const QString &value)
    {
        columns << column;
        values << value;
    }
};

// The forms values are compared in. A NULL compares like the empty text or
// zero the windows read it as.
QString seenText(const QString &text);
QString seenText(qint64 number);
QString seenText(Money amount);
QString seenText(const QDate &date);

// The current row of a query over `table` (select *): every column it read
// but the key.
SeenRow seenRowOf(const TIBOQuery &q, const QString &table);
// The settings row as the program has it loaded: the columns the settings
// dialog writes.
SeenRow seenSettings(const SettingsRow &s);
// The login password's column as the program has it loaded.
SeenRow seenPassword(const SettingsRow &s);

// One column another user changed after the window read it.
struct SeenChange
{
    QString column;
    QString seen, now; // as shown to the user; empty for a hidden value
    bool hidden = false; // the login password
};

class RowChangedByOther : public DatabaseError
{
public:
    RowChangedByOther(const QString &message, QList<SeenChange> changes, QString by)
        : DatabaseError(message), m_changes(std::move(changes)), m_by(std::move(by))
    { }
    const QList<SeenChange> &changes() const { return m_changes; }
    QString changedBy() const { return m_by; } // who and when, from the change record

private:
    QList<SeenChange> m_changes;
    QString m_by;
};

// Runs `write` (an UPDATE or DELETE of that row, its parameters set) in one
// transaction, after locking the row and checking that it still holds what
// was seen. Throws NoRowChanged(whenGone) when the row is gone, and
// RowChangedByOther (whose message starts with `what`, e.g. "This purselog
// entry"; one ending in "s", "The settings", is plural) when it changed;
// nothing is written then.
void writeSeenRow(TIBODatabase &db, const SeenRow &seen, TIB_DSQL &write, const QString &what,
                  const QString &whenGone);

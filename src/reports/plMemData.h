#pragma once
// The in-memory table a report prints from. Rows are kept in ascending order
// of the text field SORTBY, compared byte by byte (so case counts and "10"
// sorts before "9"); rows with equal keys stay in the order they were
// posted. Text fields have a size in characters and a longer text is cut
// to it when stored. Rows are packed compactly so that a report can copy a
// million journal rows.

#include "plJournalEntry.h"
#include "plMoney.h"
#include "plRowStore.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class TdxMemData
{
public:
    struct Field
    {
        QString name;
        FieldType type; // Text, Integer, Money or Date
        int size = 20; // Text: characters kept
    };
    explicit TdxMemData(std::vector<Field> fields,
                        const QString &sortField = QStringLiteral("SORTBY"));

    void Open(); // an empty table
    void Close();
    bool Active() const { return m_active; }

    // Row building: Append, set the fields, Post.
    void Append();
    void SetAsString(const QString &field, const QString &value);
    void SetAsInteger(const QString &field, qint32 value);
    void SetAsCurrency(const QString &field, Money value);
    void SetAsDate(const QString &field, const QDate &value);
    void Post();

    int RecordCount() const;
    void First() { MoveTo(0); }
    void Next() { MoveTo(m_pos + 1); }
    bool Eof() const { return m_pos >= RecordCount(); }
    void MoveTo(int position);
    int RecNo() const { return m_pos; }

    // Values of the current row.
    QString AsString(const QString &field) const;
    qint32 AsInteger(const QString &field) const;
    Money AsCurrency(const QString &field) const;
    QDate AsDate(const QString &field) const;

    int fieldSize(const QString &field) const;

private:
    int col(const QString &field) const; // throws for an unknown field
    int storeRow() const;
    void sort() const;

    std::vector<Field> m_fields;
    int m_sortCol = -1;
    std::unique_ptr<RowStore> m_rows;
    mutable std::vector<int> m_order;
    mutable bool m_sorted = true;
    bool m_active = false;
    int m_pos = 0;
    struct Value
    {
        enum Kind : quint8 { Unset, Text, Number, Date } kind = Unset;
        QString text;
        qint64 number = 0;
        QDate date;
    };
    std::vector<Value> m_pending;
    bool m_appending = false;
};

// A journal entry as the reports keep it: the report's own leading fields
// (its sort key, the account code, ...), then PID and the entry's columns.
std::vector<TdxMemData::Field> journalRowFields(std::vector<TdxMemData::Field> leading);
// Sets PID, the entry's columns and ACCOUNTCODE of the row being appended.
void setJournalRow(TdxMemData &table, qint32 pid, const JournalEntry &e);

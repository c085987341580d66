#pragma once
// Rows out to spreadsheets. A table has typed columns; the writers turn it
// into a CSV file (RFC 4180, UTF-8, a header row of the column names, ISO
// dates, amounts with a point and every decimal they carry; no totals, so
// a journal exported imports again as the same entries) or an XLSX workbook
// (dates as dates, money as numbers shown 0.00, text as text, set column
// widths, a totals row per journal type where the table has a type column,
// else one). Text that a spreadsheet would run as a formula never runs: in
// CSV it gets a leading apostrophe, in XLSX it is a string cell. A file is
// written whole or not at all: every write and the flush to the disk are
// checked before it replaces an older file, a workbook is read back first,
// and a signal stops the export at its next row with nothing written.

#include "plError.h"
#include "plGridViewSource.h"
#include "plMoney.h"

#include <QDate>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class ExportError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

struct ExportColumn
{
    enum Kind { Text, Integer, Money, Date };
    QString name;
    Kind kind = Text;
};

class ExportTable
{
public:
    virtual ~ExportTable() = default;
    virtual QString title() const = 0; // the worksheet's name
    virtual const std::vector<ExportColumn> &columns() const = 0;
    virtual int rowCount() const = 0;
    virtual bool isNull(int row, int col) const = 0;
    virtual QString text(int row, int col) const = 0; // Text columns
    virtual qint64 integer(int row, int col) const = 0;
    virtual ::Money money(int row, int col) const = 0;
    virtual QDate date(int row, int col) const = 0;
};

// A table held in memory, filled row by row.
class MemoryExportTable : public ExportTable
{
public:
    MemoryExportTable(const QString &title, std::vector<ExportColumn> columns);
    QString title() const override { return m_title; }
    const std::vector<ExportColumn> &columns() const override { return m_columns; }
    int rowCount() const override
    {
        return int(m_cells.size() / std::max<size_t>(1, m_columns.size()));
    }
    bool isNull(int row, int col) const override { return cell(row, col).null; }
    QString text(int row, int col) const override { return cell(row, col).text; }
    qint64 integer(int row, int col) const override { return cell(row, col).number; }
    ::Money money(int row, int col) const override
    {
        return ::Money::fromRaw(cell(row, col).number);
    }
    QDate date(int row, int col) const override { return cell(row, col).date; }

    void addRow(); // every cell null until set
    void setText(int col, const QString &v);
    void setInteger(int col, qint64 v);
    void setMoney(int col, ::Money v);
    void setDate(int col, const QDate &v);

private:
    struct Cell
    {
        bool null = true;
        QString text;
        qint64 number = 0;
        QDate date;
    };
    const Cell &cell(int row, int col) const
    {
        return m_cells[size_t(row) * m_columns.size() + size_t(col)];
    }
    Cell &last(int col);
    QString m_title;
    std::vector<ExportColumn> m_columns;
    std::vector<Cell> m_cells;
};

// The journal's entries as a view shows them (filtered and sorted), with
// every column of the table, named as the table names them.
std::unique_ptr<ExportTable> journalExportTable(const GridViewSource &view,
                                                const QString &title = QStringLiteral("Journal"));

// At least two decimals, and every further one the amount carries: 110.00,
// 9.0909, -5.50.
QString csvMoney(Money m);

void writeCsv(const ExportTable &table, const QString &fileName);
void writeXlsx(const ExportTable &table, const QString &fileName);

// Why the workbook `fileName` is not whole: not a complete zip, an entry
// that does not read back to its CRC, or a first worksheet without exactly
// `sheetRows` rows through to its end. Empty when it is whole.
QString workbookProblem(const QString &fileName, qint64 sheetRows);

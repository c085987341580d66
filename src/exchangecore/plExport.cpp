#include "plExport.h"

#include "plCsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoreApplication>
#include <QUuid>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// --- tables ---------------------------------------------------------------------

MemoryExportTable::MemoryExportTable(const QString &title, std::vector<ExportColumn> columns)
    : m_title(title), m_columns(std::move(columns))
{ }

void MemoryExportTable::addRow()
{
    m_cells.resize(m_cells.size() + m_columns.size());
}

MemoryExportTable::Cell &MemoryExportTable::last(int col)
{
    Cell &c = m_cells[m_cells.size() - m_columns.size() + size_t(col)];
    c.null = false;
    return c;
}

void MemoryExportTable::setText(int col, const QString &v)
{
    last(col).text = v;
}

void MemoryExportTable::setInteger(int col, qint64 v)
{
    last(col).number = v;
}

void MemoryExportTable::setMoney(int col, ::Money v)
{
    last(col).number = v.raw();
}

void MemoryExportTable::setDate(int col, const QDate &v)
{
    if (v.isValid())
        last(col).date = v;
}

namespace {

class JournalTable : public ExportTable
{
public:
    JournalTable(const GridViewSource &view, const QString &title) : m_view(view), m_title(title)
    {
        for (const QString &name : journalCsvColumns()) {
            ExportColumn c;
            c.name = name;
            if (name == QLatin1String("PID") || name == QLatin1String("INCLUDESGST")
                || name == QLatin1String("OVERRIDEGST"))
                c.kind = ExportColumn::Integer;
            else if (name == QLatin1String("JRNLDATE"))
                c.kind = ExportColumn::Date;
            else if (name == QLatin1String("AMOUNT") || name == QLatin1String("GST"))
                c.kind = ExportColumn::Money;
            m_columns.push_back(c);
            m_source.push_back(view.FindColumnByFieldName(name));
        }
    }
    QString title() const override { return m_title; }
    const std::vector<ExportColumn> &columns() const override { return m_columns; }
    int rowCount() const override { return m_view.FilteredRecordCount(); }
    bool isNull(int row, int col) const override
    {
        const int c = m_source[size_t(col)];
        return c < 0 || m_view.IsNull(m_view.FilteredRecordIndex(row), c);
    }
    QString text(int row, int col) const override
    {
        return m_view.TextValue(m_view.FilteredRecordIndex(row), m_source[size_t(col)]);
    }
    qint64 integer(int row, int col) const override
    {
        return m_view.IntValue(m_view.FilteredRecordIndex(row), m_source[size_t(col)]);
    }
    ::Money money(int row, int col) const override
    {
        return m_view.MoneyValue(m_view.FilteredRecordIndex(row), m_source[size_t(col)]);
    }
    QDate date(int row, int col) const override
    {
        return m_view.DateValue(m_view.FilteredRecordIndex(row), m_source[size_t(col)]);
    }

private:
    const GridViewSource &m_view;
    QString m_title;
    std::vector<ExportColumn> m_columns;
    std::vector<int> m_source;
};

} // namespace

std::unique_ptr<ExportTable> journalExportTable(const GridViewSource &view, const QString &title)
{
    return std::make_unique<JournalTable>(view, title);
}

QString csvMoney(Money m)
{
    QString s = m.toString(4);
    while (s.size() - s.indexOf(QLatin1Char('.')) - 1 > 2 && s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s;
}

// --- CSV ------------------------------------------------------------------------

void writeCsv(const ExportTable &t, const QString &fileName)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw ExportError(
                QStringLiteral("%1 cannot be written: %2").arg(fileName, f.errorString()));
    const std::vector<ExportColumn> &cols = t.columns();
    QString line;
    QByteArray buf;
    auto flush = [&](bool force) {
        if (!force && buf.size() < (1 << 20))
            return;
        if (f.write(buf) != buf.size())
            throw ExportError(
                    QStringLiteral("%1 cannot be written: %2").arg(fileName, f.errorString()));
        buf.clear();
    };
    for (size_t c = 0; c < cols.size(); ++c) {
        if (c)
            line += QLatin1Char(',');
        line += csvQuote(spreadsheetSafeText(cols[c].name));
    }
    line += QLatin1String("\r\n");
    buf += line.toUtf8();
    const int rows = t.rowCount();
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (size_t c = 0; c < cols.size(); ++c) {
            if (c)
                line += QLatin1Char(',');
            const int ci = int(c);
            if (t.isNull(r, ci))
                continue;
            switch (cols[c].kind) {
            case ExportColumn::Text:
                line += csvQuote(spreadsheetSafeText(t.text(r, ci)));
                break;
            case ExportColumn::Integer:
                line += QString::number(t.integer(r, ci));
                break;
            case ExportColumn::Money:
                line += csvMoney(t.money(r, ci));
                break;
            case ExportColumn::Date: {
                const QDate d = t.date(r, ci);
                if (d.isValid())
                    line += d.toString(Qt::ISODate);
                break;
            }
            }
        }
        line += QLatin1String("\r\n");
        buf += line.toUtf8();
        flush(false);
    }
    flush(true);
    if (!f.commit())
        throw ExportError(
                QStringLiteral("%1 cannot be written: %2").arg(fileName, f.errorString()));
}

// --- XLSX -----------------------------------------------------------------------

namespace {

QString sheetName(const QString &title)
{
    QString s;
    for (QChar c : title)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.category() != QChar::Other_Control)
            s += c;
    s = s.trimmed().left(31);
    if (s.startsWith(QLatin1Char('\'')))
        s = s.mid(1);
    if (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

QString columnLetters(int col)
{
    QString s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// XLSX cells hold at most this many characters.
constexpr int MaxCellText = 32767;

QByteArray cellText(const QString &s)
{
    return (s.size() > MaxCellText ? s.left(MaxCellText) : s).toUtf8();
}

} // namespace

void writeXlsx(const ExportTable &t, const QString &fileName)
{
    const std::vector<ExportColumn> &cols = t.columns();
    const int rows = t.rowCount();
    if (rows + 2 > 1048576)
        throw ExportError(QStringLiteral("%1 rows do not fit on one worksheet.").arg(rows));

    // Column widths from the longest text each column shows.
    std::vector<int> width(cols.size());
    for (size_t c = 0; c < cols.size(); ++c)
        width[c] = int(cols[c].name.size());
    std::vector<Money> sums(cols.size());
    for (int r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols.size(); ++c) {
            const int ci = int(c);
            if (t.isNull(r, ci))
                continue;
            int w = 0;
            switch (cols[c].kind) {
            case ExportColumn::Text:
                w = int(t.text(r, ci).size());
                break;
            case ExportColumn::Integer:
                w = int(QString::number(t.integer(r, ci)).size());
                break;
            case ExportColumn::Money: {
                const Money m = t.money(r, ci);
                sums[c] += m;
                w = int(m.toString(2).size());
                break;
            }
            case ExportColumn::Date:
                w = 10;
                break;
            }
            width[c] = std::max(width[c], w);
        }

    // The workbook goes to a file of our own beside the target and takes its
    // place only when complete.
    const QFileInfo target(fileName);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        throw ExportError(QStringLiteral("%1 cannot be written: the folder %2 does not exist or "
                                         "cannot be written to.")
                                  .arg(fileName, folder.absoluteFilePath()));
    const QString part = target.absolutePath() + QStringLiteral("/.") + target.fileName()
            + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
            + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)
            + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);

    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE; // rows go to disk as they are written
    lxw_workbook *wb = workbook_new_opt(partName.constData(), &opts);
    if (!wb)
        throw ExportError(QStringLiteral("%1 cannot be written.").arg(fileName));
    const QByteArray sheet = sheetName(t.title()).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.constData());
    lxw_format *head = workbook_add_format(wb);
    format_set_bold(head);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    lxw_format *moneyTotal = workbook_add_format(wb);
    format_set_num_format(moneyTotal, "0.00");
    format_set_bold(moneyTotal);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *integer = workbook_add_format(wb);
    format_set_num_format(integer, "0");

    lxw_error err = LXW_NO_ERROR;
    auto check = [&err](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR)
            err = e;
    };
    for (size_t c = 0; c < cols.size(); ++c)
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(width[c] + 2, 8, 60),
                                   nullptr));
    worksheet_freeze_panes(ws, 1, 0);
    for (size_t c = 0; c < cols.size(); ++c)
        check(worksheet_write_string(ws, 0, lxw_col_t(c), cellText(cols[c].name).constData(),
                                     head));
    for (int r = 0; r < rows && err == LXW_NO_ERROR; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (size_t c = 0; c < cols.size(); ++c) {
            const int ci = int(c);
            if (t.isNull(r, ci))
                continue;
            switch (cols[c].kind) {
            case ExportColumn::Text: {
                const QString s = t.text(r, ci);
                if (!s.isEmpty()) // a string cell, whatever it holds: never a formula
                    check(worksheet_write_string(ws, row, lxw_col_t(c), cellText(s).constData(),
                                                 nullptr));
                break;
            }
            case ExportColumn::Integer:
                check(worksheet_write_number(ws, row, lxw_col_t(c), double(t.integer(r, ci)),
                                             integer));
                break;
            case ExportColumn::Money:
                check(worksheet_write_number(ws, row, lxw_col_t(c), t.money(r, ci).toDouble(),
                                             money));
                break;
            case ExportColumn::Date: {
                const QDate d = t.date(r, ci);
                if (d.isValid()) {
                    lxw_datetime dt{ d.year(), d.month(), d.day(), 0, 0, 0 };
                    check(worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, date));
                }
                break;
            }
            }
        }
    }
    // Totals under the money columns, as formulas with their values.
    const lxw_row_t totalRow = lxw_row_t(rows + 1);
    int labelCol = 0;
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c].kind == ExportColumn::Text) {
            labelCol = int(c);
            break;
        }
    bool anyMoney = false;
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].kind != ExportColumn::Money)
            continue;
        anyMoney = true;
        const QString letters = columnLetters(int(c));
        if (rows > 0) {
            const QByteArray f =
                    QStringLiteral("=SUM(%1%2:%1%3)").arg(letters).arg(2).arg(rows + 1).toLatin1();
            check(worksheet_write_formula_num(ws, totalRow, lxw_col_t(c), f.constData(), moneyTotal,
                                              sums[c].toDouble()));
        } else {
            check(worksheet_write_number(ws, totalRow, lxw_col_t(c), 0, moneyTotal));
        }
    }
    if (anyMoney && !cols.empty() && cols[size_t(labelCol)].kind != ExportColumn::Money)
        check(worksheet_write_string(ws, totalRow, lxw_col_t(labelCol), "TOTAL", head));
    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        QFile::remove(part);
        throw ExportError(QStringLiteral("%1 cannot be written: %2")
                                  .arg(fileName, QString::fromUtf8(lxw_strerror(err))));
    }
    if (std::rename(partName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        const int why = errno;
        QFile::remove(part);
        throw ExportError(QStringLiteral("%1 cannot be written: %2")
                                  .arg(fileName, QString::fromLocal8Bit(strerror(why))));
    }
}

/*
 * Writes an ExportTable to a CSV file or to an XLSX workbook; the tables are a memory table and an
 * adapter over a journal grid view. Both writers go row by row, stop at a pending termination
 * signal, and write through CheckedSaveFile, so the target is replaced only on commit. writeXlsx
 * first passes over every row for column widths and per-journal-type money sums, then writes the
 * sheet with libxlsxwriter into the partial file. It then adds the totals rows, closes the
 * workbook, and reads it back with libzip through workbookProblem before committing.
 */
#include "plExport.h"

#include "plCsv.h"

#include "plCheckedSaveFile.h"
#include "plSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>

// --- tables ---------------------------------------------------------------------

MemoryExportTable::MemoryExportTable(const QString &title, std::vector<ExportColumn> columns)
    : m_title(title), m_columns(std::move(columns))
{ }

// Cells are stored row after row in one flat vector. A new row is a block of column-count default
// cells, each null until a setter touches it.
void MemoryExportTable::addRow()
{
    m_cells.resize(m_cells.size() + m_columns.size());
}

// Reaches column col of the newest row, so addRow must come before any setter. Touching a cell
// clears its null mark, even when the value set is empty.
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

// An invalid date leaves the cell null, so it is written empty rather than as a bad date.
void MemoryExportTable::setDate(int col, const QDate &v)
{
    if (v.isValid())
        last(col).date = v;
}

namespace {

// Shows a grid view as an ExportTable with the journal CSV columns in their fixed order. m_source
// maps each export column to the view's column, found by field name. Each row number is passed
// through the view's filter before a value is read. isNull treats a negative source column as
// null, so a column the view lacks is written empty.
class JournalTable : public ExportTable
{
public:
    JournalTable(const GridViewSource &view, const QString &title) : m_view(view), m_title(title)
    {
        for (const QString &name : journalCsvColumns()) {
            ExportColumn c;
            c.name = name;
            // PID and the two GST flags are integers, JRNLDATE is a date, and AMOUNT and GST are
            // money; the other columns keep ExportColumn's default kind.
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

namespace {

// A signal ends an export at its next row, and no file is left of it.
void stopWhenEnding()
{
    if (pendingTerminationSignal())
        throw ExportError(terminationMessage() + QStringLiteral(" No file was written."));
}

[[noreturn]] void cannotWrite(const QString &fileName, const QString &why)
{
    throw ExportError(QStringLiteral("%1 cannot be written: %2").arg(fileName, why));
}

} // namespace

// Each line is built as text, turned into UTF-8 and gathered in buf. buf is written once it
// reaches 1 MiB, and again at the end. Header names go through the same apostrophe marking and
// quoting as text cells, and lines end in CRLF.
void writeCsv(const ExportTable &t, const QString &fileName)
{
    // Checked to the disk before it replaces anything: a full disk is an
    // error, never an empty file in place of a good one.
    CheckedSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        cannotWrite(fileName, f.errorString());
    const std::vector<ExportColumn> &cols = t.columns();
    QString line;
    QByteArray buf;
    auto flush = [&](bool force) {
        if (!force && buf.size() < (1 << 20))
            return;
        if (f.write(buf) != buf.size())
            cannotWrite(fileName, f.errorString());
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
        stopWhenEnding();
        line.clear();
        for (size_t c = 0; c < cols.size(); ++c) {
            if (c)
                line += QLatin1Char(',');
            const int ci = int(c);
            // The comma is already in place, so a null cell writes nothing and the line keeps its
            // number of fields.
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
    // A signal that arrives during the last row still stops the export here, before flush and
    // commit.
    stopWhenEnding();
    flush(true);
    if (!f.commit())
        cannotWrite(fileName, f.errorString());
}

// --- XLSX -----------------------------------------------------------------------

namespace {

// Drops the characters a worksheet name may not hold, and control characters. The name is then
// trimmed, cut to 31 characters, and loses one apostrophe at either end. An empty result becomes
// Sheet1.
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

// Turns a zero-based column into spreadsheet letters in bijective base 26: 0 gives A and 25 gives
// Z. For 26, c = 27 gives 'A' + 0 = A, then c = 1 gives another A, so the result is AA.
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
    // Longer text is cut to the cell limit instead of failing the write.
    return (s.size() > MaxCellText ? s.left(MaxCellText) : s).toUtf8();
}

// The column holding the journal type (the journal's JRNLTYPE, a report's
// "Journal Type"), -1 when there is none.
int journalTypeColumn(const std::vector<ExportColumn> &cols)
{
    for (size_t c = 0; c < cols.size(); ++c) {
        const QString n = cols[c].name.simplified().toUpper();
        if (cols[c].kind == ExportColumn::Text
            && (n == QLatin1String("JRNLTYPE") || n == QLatin1String("JOURNAL TYPE")
                || n == QLatin1String("TYPE")))
            return int(c);
    }
    return -1;
}

// A type a spreadsheet's SUMIF matches as itself: no wildcards, operators or
// quotes, and no other type that differs only in letter case (SUMIF does not
// tell them apart).
bool plainCriterion(const QString &type, const QStringList &all)
{
    // The type is placed between double quotes in the SUMIF, so only letters, digits and blanks,
    // starting with a letter, are allowed. Any other type gets its total as a plain number.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9 ]*$"));
    if (!plain.match(type).hasMatch())
        return false;
    for (const QString &other : all)
        if (other != type && other.compare(type, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace

// Opens the written file with libzip's consistency check and reads every entry to its end. For
// xl/worksheets/sheet1.xml it counts "<row " openings and checks that the text ends with
// </worksheet>. Returns an empty string when everything matches, or a message that writeXlsx
// passes to cannotWrite.
QString workbookProblem(const QString &fileName, qint64 sheetRows)
{
    int zerr = 0;
    zip_t *za =
            zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return QStringLiteral("the workbook written cannot be read back (%1)").arg(why);
    }
    struct Closer
    {
        zip_t *za;
        // The archive is only read, so it is discarded on every return rather than closed.
        ~Closer() { zip_discard(za); }
    } closer{ za };
    QString problem;
    bool sawSheet = false;
    std::vector<char> buf(256 * 1024);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && problem.isEmpty(); ++i) {
        const char *name = zip_get_name(za, zip_uint64_t(i), 0);
        const bool sheet = name && qstrcmp(name, "xl/worksheets/sheet1.xml") == 0;
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf)
            return QStringLiteral("the workbook written cannot be read back (%1)")
                    .arg(QString::fromUtf8(zip_error_strerror(zip_get_error(za))));
        // Every entry is read to its end, which checks its CRC; the sheet's
        // rows are counted and its last element looked for.
        QByteArray carry;
        qint64 rowsSeen = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf, buf.data(), buf.size());
            if (r < 0) {
                problem =
                        QStringLiteral("the workbook written is damaged (%1)")
                                .arg(QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf))));
                break;
            }
            if (r == 0)
                break;
            if (sheet) {
                // A match can straddle two chunks, so the last 16 bytes are carried into the next
                // one; that is room for "<row " and for the closing tag. Matches in the carry are
                // taken back out and counted again with the next chunk, or after the loop, so each
                // is counted once.
                const QByteArray chunk = carry + QByteArray::fromRawData(buf.data(), qsizetype(r));
                rowsSeen += chunk.count("<row ");
                carry = chunk.right(16);
                rowsSeen -= carry.count("<row "); // counted again with the next chunk
            }
        }
        zip_fclose(zf);
        if (sheet && problem.isEmpty()) {
            sawSheet = true;
            rowsSeen += carry.count("<row ");
            // The carry holds the sheet's last 16 bytes, enough to see the closing tag after the
            // blanks that may follow it.
            if (!carry.trimmed().endsWith("</worksheet>") || rowsSeen != sheetRows)
                problem = QStringLiteral("the workbook written is incomplete (%1 of %2 rows)")
                                  .arg(rowsSeen)
                                  .arg(sheetRows);
        }
    }
    if (problem.isEmpty() && !sawSheet)
        problem = QStringLiteral("the workbook written has no worksheet");
    return problem;
}

void writeXlsx(const ExportTable &t, const QString &fileName)
{
    const std::vector<ExportColumn> &cols = t.columns();
    const int rows = t.rowCount();
    const int typeCol = journalTypeColumn(cols);

    // Column widths from the longest text each column shows; the sums of the
    // money columns, per journal type where the table has one.
    std::vector<int> width(cols.size());
    for (size_t c = 0; c < cols.size(); ++c)
        width[c] = int(cols[c].name.size());
    QMap<QString, std::vector<Money>> sums; // type ("" when the table has no type) -> per column
    for (int r = 0; r < rows; ++r) {
        stopWhenEnding();
        // A row with no type, or any row of a table without a type column, sums under the empty
        // key.
        const QString type =
                typeCol >= 0 && !t.isNull(r, typeCol) ? t.text(r, typeCol).trimmed() : QString();
        std::vector<Money> &typeSums = sums[type];
        typeSums.resize(cols.size());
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
                typeSums[c] += m;
                // Money width is measured at two decimals, the number format the sheet uses.
                w = int(m.toString(2).size());
                break;
            }
            case ExportColumn::Date:
                w = 10;
                break;
            }
            width[c] = std::max(width[c], w);
        }
    }
    // Money in and money out are never added together: one totals row per
    // journal type. A table without types, or without rows, gets one.
    const bool perType = typeCol >= 0 && !sums.isEmpty();
    if (!perType && sums.isEmpty())
        sums[QString()].resize(cols.size());
    const int totalRows = perType ? int(sums.size()) : 1;
    // Header, data rows and totals rows must fit within the sheet's 1048576 rows. 1048570 rows
    // with six types would need 1048577.
    if (qint64(rows) + 1 + totalRows > 1048576)
        throw ExportError(QStringLiteral("%1 rows do not fit on one worksheet.").arg(rows));

    // The workbook goes to a partial file of our own beside the target,
    // readable by its owner only, and takes the target's place only when it
    // has been read back complete and is on the disk.
    const QFileInfo target(fileName);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        throw ExportError(QStringLiteral("%1 cannot be written: the folder %2 does not exist or "
                                         "cannot be written to.")
                                  .arg(fileName, folder.absoluteFilePath()));
    // libxlsxwriter writes the workbook straight to part's partial file name, and part.commit() at
    // the end puts it in the target's place.
    CheckedSaveFile part(fileName);
    if (!part.open(QIODevice::WriteOnly))
        cannotWrite(fileName, part.errorString());
    const QByteArray partName = QFile::encodeName(part.partialFileName());

    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE; // rows go to disk as they are written
    lxw_workbook *wb = workbook_new_opt(partName.constData(), &opts);
    if (!wb)
        throw ExportError(QStringLiteral("%1 cannot be written.").arg(fileName));
    // Given up (a signal, a failure before the end): nothing is written.
    struct Unfinished
    {
        lxw_workbook *wb;
        // Frees the workbook without writing it when an exception leaves early. The pointer is
        // cleared before workbook_close, which frees the workbook itself.
        ~Unfinished()
        {
            if (wb)
                lxw_workbook_free(wb);
        }
    } unfinished{ wb };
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
    // Keeps only the first error. The row loop stops once an error is recorded, and the error is
    // reported after the workbook is closed.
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
    // The library writes a row only when it has a cell: those are counted
    // for the read-back.
    qint64 sheetRows = cols.empty() ? 0 : 1;
    for (int r = 0; r < rows && err == LXW_NO_ERROR; ++r) {
        stopWhenEnding();
        const lxw_row_t row = lxw_row_t(r + 1);
        bool any = false;
        for (size_t c = 0; c < cols.size(); ++c) {
            const int ci = int(c);
            if (t.isNull(r, ci))
                continue;
            switch (cols[c].kind) {
            case ExportColumn::Text: {
                const QString s = t.text(r, ci);
                if (!s.isEmpty()) { // a string cell, whatever it holds: never a formula
                    check(worksheet_write_string(ws, row, lxw_col_t(c), cellText(s).constData(),
                                                 nullptr));
                    any = true;
                }
                break;
            }
            case ExportColumn::Integer:
                check(worksheet_write_number(ws, row, lxw_col_t(c), double(t.integer(r, ci)),
                                             integer));
                any = true;
                break;
            case ExportColumn::Money:
                check(worksheet_write_number(ws, row, lxw_col_t(c), t.money(r, ci).toDouble(),
                                             money));
                any = true;
                break;
            case ExportColumn::Date: {
                const QDate d = t.date(r, ci);
                if (d.isValid()) {
                    lxw_datetime dt{ d.year(), d.month(), d.day(), 0, 0, 0 };
                    check(worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, date));
                    any = true;
                }
                break;
            }
            }
        }
        if (any)
            ++sheetRows;
    }
    stopWhenEnding();

    // Totals under the money columns, as formulas with their values.
    int labelCol = typeCol;
    for (size_t c = 0; c < cols.size() && labelCol < 0; ++c)
        if (cols[c].kind == ExportColumn::Text)
            labelCol = int(c);
    if (labelCol < 0)
        labelCol = 0;
    bool anyMoney = false;
    for (const ExportColumn &c : cols)
        anyMoney = anyMoney || c.kind == ExportColumn::Money;
    const QStringList types = sums.keys();
    const QString typeLetters = typeCol >= 0 ? columnLetters(typeCol) : QString();
    lxw_row_t totalRow = lxw_row_t(rows + 1);
    // Totals start in the row after the last data row: zero-based row rows + 1, which is
    // spreadsheet row rows + 2. There is one totals row per key of sums, in key order. Nothing is
    // written when the table has no money column.
    for (auto it = sums.cbegin(); anyMoney && it != sums.cend(); ++it, ++totalRow) {
        const QString &type = it.key();
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c].kind != ExportColumn::Money)
                continue;
            const double value = it.value()[c].toDouble();
            const QString letters = columnLetters(int(c));
            QString formula;
            // Without types, one SUM covers data rows 2 to rows + 1: for ten rows in column F,
            // =SUM(F2:F11). Per type, a SUMIF over the type column is used when the type is a
            // plain criterion. Otherwise, or when there are no rows, the sum already computed is
            // written as a number.
            if (rows > 0 && !perType)
                formula = QStringLiteral("=SUM(%1%2:%1%3)").arg(letters).arg(2).arg(rows + 1);
            else if (rows > 0 && plainCriterion(type, types))
                // One pass over the pattern: a column's letters never meet a
                // row number to make another placeholder.
                formula = QStringLiteral("=SUMIF(%1%2:%1%3,\"%4\",%5%2:%5%3)")
                                  .arg(typeLetters, QStringLiteral("2"), QString::number(rows + 1),
                                       type, letters);
            if (formula.isEmpty()) {
                check(worksheet_write_number(ws, totalRow, lxw_col_t(c), value, moneyTotal));
            } else {
                const QByteArray f = formula.toUtf8();
                // The formula is stored with its computed value, so readers that do not
                // recalculate still show the total.
                check(worksheet_write_formula_num(ws, totalRow, lxw_col_t(c), f.constData(),
                                                  moneyTotal, value));
            }
        }
        QString label = QStringLiteral("TOTAL");
        // Types are trimmed text, and the empty key is labelled NO TYPE.
        if (perType)
            label += type.isEmpty() ? QStringLiteral(", NO TYPE") : QLatin1Char(' ') + type;
        if (!cols.empty() && cols[size_t(labelCol)].kind != ExportColumn::Money)
            check(worksheet_write_string(ws, totalRow, lxw_col_t(labelCol),
                                         cellText(label).constData(), head));
        // Each totals row has at least one money cell, so the library writes it and the read-back
        // must count it.
        ++sheetRows;
    }
    unfinished.wb = nullptr;
    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR)
        cannotWrite(fileName, QString::fromUtf8(lxw_strerror(err)));
    // The library does not report every failed write of its own (a full
    // disk can leave a sheet short): what it wrote is read back first.
    const QString problem = workbookProblem(part.partialFileName(), sheetRows);
    if (!problem.isEmpty())
        cannotWrite(fileName, problem);
    // Only a workbook that was read back whole is committed over the target.
    if (!part.commit())
        cannotWrite(fileName, part.errorString());
}

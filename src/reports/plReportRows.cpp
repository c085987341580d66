/*
 * Builds a spreadsheet table by generating the report once with its detail and group header events
 * wrapped. Each wrapper runs the report's own event first, then records either the detail line's
 * value captions or the current group's text. Once generation ends, the original events are
 * restored. Column headings are then matched to values by horizontal overlap, and each column's
 * kind is chosen from every value captured for it. Rows are written as money, dates or text
 * according to that kind.
 */
#include "plReportRows.h"

#include "plDates.h"
#include "plReportFrame.h"
#include "plRptGSTListing.h"
#include "plStatement.h"

#include <QLocale>

#include <algorithm>

namespace {

// Headings differ from values only by being word-wrapped and bottom-aligned.
bool isHeading(const ReportLabel *l)
{
    return l->WordWrap && (l->Alignment & Qt::AlignBottom);
}

// The band's enabled plain labels, either headings or values, ordered left to right; expression
// labels are left out, and stable_sort keeps band order for equal x.
std::vector<ReportLabel *> labelsOf(const ReportBand *band, bool headings)
{
    std::vector<ReportLabel *> out;
    if (!band)
        return out;
    for (const auto &e : band->elements()) {
        auto *l = dynamic_cast<ReportLabel *>(e.get());
        if (!l || dynamic_cast<ReportExpr *>(l) || !l->Enabled || isHeading(l) != headings)
            continue;
        out.push_back(l);
    }
    std::stable_sort(out.begin(), out.end(), [](const ReportLabel *a, const ReportLabel *b) {
        return a->Rect.x() < b->Rect.x();
    });
    return out;
}

QString nameOf(const ReportLabel *l)
{
    QString n = l->Name;
    // For example, QRLabelPID becomes PID; names without that prefix are kept as they are.
    if (n.startsWith(QLatin1String("QRLabel")))
        n = n.mid(7);
    return n;
}

// An amount as a report prints it: plain (1234.50), or in the currency format
// of the GST summary ($1,234.50, -$5.00), in either locale the reports use.
std::optional<Money> shownAmount(const QString &text)
{
    // Plain form first; then, for each locale, the currency symbol and group separator are removed
    // and the decimal point is made '.', so $1,234.50 reads as 1234.50 in a locale using $ and
    // ','.
    if (auto v = parseStatementAmount(text))
        return v;
    for (const QLocale &l : { QLocale::system(), reportCurrencyLocale() }) {
        QString t = text;
        t.remove(l.currencySymbol());
        t.remove(l.groupSeparator());
        t.replace(l.decimalPoint(), QStringLiteral("."));
        if (auto v = parseStatementAmount(t))
            return v;
    }
    return std::nullopt;
}

// A date as the reports print it (the short date format, or the title
// lines' dd/mm/yyyy), with the user's date separator.
QDate shownDate(const QString &text)
{
    const QString t = text.trimmed();
    // The short format is tried first, then dd/MM/yyyy; '/' in either is replaced by the user's
    // separator, and an empty short format is skipped.
    for (QString f : { shortDateFormat(), QStringLiteral("dd/MM/yyyy") }) {
        if (f.isEmpty())
            continue;
        f.replace(QLatin1Char('/'), dateSeparator());
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return QDate();
}

// Puts the report's band events back however the generation ends.
struct Restore
{
    ReportBand *band;
    std::function<void(ReportBand &, bool &)> before;
    ~Restore()
    {
        // A null band, such as a report without a group header, restores nothing.
        if (band)
            band->BeforePrint = before;
    }
};

} // namespace

std::unique_ptr<ExportTable> reportRowsTable(ReportForm &form)
{
    ReportBand *detail = form.QuickRep.band(BandType::Detail);
    ReportBand *group = form.QuickRep.band(BandType::GroupHeader);
    if (!detail)
        throw ExportError(QStringLiteral("This report has no rows to export."));

    const std::vector<ReportLabel *> values = labelsOf(detail, false);
    const std::vector<ReportLabel *> groupLabels = labelsOf(group, false);
    std::vector<QStringList> captured;
    std::vector<QString> groupOfRow;
    QString currentGroup;

    {
        // The guards exist before the wrappers are installed and end at the closing brace, so the
        // report's events are put back even when Generate throws.
        Restore keepDetail{ detail, detail->BeforePrint };
        Restore keepGroup{ group, group ? group->BeforePrint : nullptr };
        // The report's own event runs first, because it sets the captions and may cancel the line;
        // only lines still printed are captured, tagged with the group current at that moment.
        detail->BeforePrint = [&, before = keepDetail.before](ReportBand &b, bool &print) {
            if (before)
                before(b, print);
            if (!print)
                return;
            QStringList row;
            for (const ReportLabel *l : values)
                row << l->Caption;
            captured.push_back(row);
            groupOfRow.push_back(currentGroup);
        };
        if (group)
            group->BeforePrint = [&, before = keepGroup.before](ReportBand &b, bool &print) {
                if (before)
                    before(b, print);
                QStringList parts;
                for (const ReportLabel *l : groupLabels)
                    if (!l->Caption.trimmed().isEmpty())
                        parts << l->Caption.trimmed();
                currentGroup = parts.join(QLatin1Char(' '));
            };
        // The generated pages themselves are discarded; only the captures matter.
        form.QuickRep.Generate([](const ReportDocument &, const ReportPage &) {});
    }

    // Each value's column heading: the heading above it that overlaps it most.
    std::vector<ReportLabel *> headings = labelsOf(form.PageHeaderBand, true);
    for (ReportLabel *h : labelsOf(group, true))
        headings.push_back(h);
    std::vector<ExportColumn> cols;
    // A group column is added only when the group band has value labels; it is named after the
    // leftmost one.
    const bool withGroup = group && !groupLabels.empty();
    if (withGroup)
        cols.push_back({ nameOf(groupLabels.front()), ExportColumn::Text });
    for (size_t c = 0; c < values.size(); ++c) {
        const ReportLabel *v = values[c];
        const ReportLabel *best = nullptr;
        double bestOverlap = 0;
        for (const ReportLabel *h : headings) {
            // Overlap of the two horizontal extents. A heading that does not overlap (zero or
            // negative) is never chosen, and then the value label's own name is used.
            const double overlap = std::min(v->Rect.right(), h->Rect.right())
                    - std::max(v->Rect.left(), h->Rect.left());
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = h;
            }
        }
        ExportColumn col;
        col.name = best ? best->Caption.simplified() : nameOf(v);
        // Money needs right alignment and every non-blank value reading as an amount; dates need
        // every non-blank value reading as a date. Money wins over dates, and a column with only
        // blanks stays text.
        bool anyValue = false, allMoney = (v->Alignment & Qt::AlignRight) != 0, allDates = true;
        for (const QStringList &row : captured) {
            const QString s = row.at(int(c)).trimmed();
            if (s.isEmpty())
                continue;
            anyValue = true;
            if (allMoney && !shownAmount(s))
                allMoney = false;
            if (allDates && !shownDate(s).isValid())
                allDates = false;
        }
        col.kind = !anyValue ? ExportColumn::Text
                : allMoney   ? ExportColumn::Money
                : allDates   ? ExportColumn::Date
                             : ExportColumn::Text;
        cols.push_back(col);
    }

    auto table = std::make_unique<MemoryExportTable>(form.Caption, cols);
    const int offset = withGroup ? 1 : 0;
    for (size_t r = 0; r < captured.size(); ++r) {
        table->addRow();
        if (withGroup)
            table->setText(0, groupOfRow[r]);
        for (size_t c = 0; c < values.size(); ++c) {
            const QString s = captured[r].at(int(c));
            const int col = int(c) + offset;
            switch (cols[size_t(col)].kind) {
            case ExportColumn::Money:
                // A value that does not read as an amount, such as a blank, leaves the cell unset.
                if (const auto m = shownAmount(s.trimmed()))
                    table->setMoney(col, *m);
                break;
            case ExportColumn::Date:
                table->setDate(col, shownDate(s));
                break;
            default:
                table->setText(col, s);
                break;
            }
        }
    }
    return table;
}

#pragma once
// The BAS worksheet of a period: the figures for labels G1, 1A and 1B, each
// exact and as written on the form, figures for information, and the
// entries to review before lodging. Worked on the cash basis from the same
// entries as the GST summary, whose totals it agrees with.

#include "plBasWorksheet.h"
#include "plLodgement.h"
#include "plReportFrame.h"

#include <QLocale>

#include <optional>
#include <vector>

class BasWorksheetReport : public ReportForm
{
public:
    BasWorksheetReport();
    ~BasWorksheetReport() override;

    QDate startDate;
    QDate endDate;
    QLocale currencyLocale; // the GST summary's currency format

    // The figures of the last generation.
    const BasFigures &figures() const { return m_figures; }
    // The period's lodgement as the last generation found it: a lodged
    // period prints as lodged, with the differences from the books today.
    const std::optional<LodgedPeriod> &lodged() const { return m_lodged; }
    // The next generation reads the books again (after a lodgement or an unlock).
    void reload() { m_first = true; }

    // One printed line: a label, a figure for information, an entry to
    // review, a purchase without its tax invoice, or the line that says
    // there is none. Lines of one section
    // share a heading.
    struct Line
    {
        enum Kind {
            Lodged,
            Label,
            Info,
            Evidence,
            NoEvidence,
            Review,
            NoReview,
            Difference,
            NoDifference
        } kind = Label;
        QString code, caption;
        Money exact;
        bool onForm = false; // a label: the form column applies
        BasReviewItem item;
        QString text; // Lodged and Difference lines
    };

protected:
    void QuickRepBeforePrint() override;

private:
    void buildLines();
    void addLodgedLines(const LodgedPeriod &p);
    void addDifferenceLines(const LodgedPeriod &p);
    void sectionBeforePrint();
    void detailBeforePrint();
    QString money(Money m) const;
    static QString sectionOf(Line::Kind k);

    bool m_first = true;
    BasFigures m_figures;
    std::optional<LodgedPeriod> m_lodged;
    std::vector<Line> m_lines;
    int m_row = 0;

    ReportGroup *m_section = nullptr;
    ReportLabel *m_sectionTitle = nullptr;
    std::vector<ReportLabel *> m_labelHeadings, m_infoHeadings, m_reviewHeadings;
    ReportBand *m_detail = nullptr;
    ReportLabel *m_code, *m_caption, *m_exact, *m_form, *m_note;
    ReportLabel *m_pid, *m_date, *m_payee, *m_amount, *m_gst, *m_reason;
    ReportLabel *m_none, *m_text;
};

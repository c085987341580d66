/*
 * Builds and prints the BAS worksheet of a period as a list of Line records that the report engine
 * walks by index. buildLines reads either the entries stored with the latest lodgement or the live
 * purselog entries of the period, and turns them into BasFigures. It then appends lines in section
 * order: lodgement facts, form labels, figures for information, entries without a document,
 * entries to review, and differences from the books. A group band keyed on each line's section
 * prints the section title and enables one set of column headings. The detail band enables only
 * the labels that the line's kind uses, and grows to fit a wrapped reason. Lines are built once
 * per generation, so startDate and endDate must be set before the first print pass after
 * construction or reload().
 */
#include "plRptBASWorksheet.h"

#include "plBasPeriod.h"
#include "plDates.h"
#include "plDocumentStore.h"
#include "plPeriodLocks.h"
#include "plTextHelpers.h"
#include "plRptGSTListing.h"

namespace {
// Lines printed by this report since the program started: the shading goes on
// from one run to the next, as in every report.
int iLine = 0;
bool bOdd = false;

// This is the base detail height. Each value label is 1.0 shorter and sits 0.5 down, which leaves
// 0.5 above and 0.5 below.
constexpr double LineHeight = 5.6;
} // namespace

BasWorksheetReport::BasWorksheetReport()
    : ReportForm(QPageLayout::Portrait, 32.0), currencyLocale(reportCurrencyLocale())
{
    // Titles between the logo and the owner block.
    QRLabelREPHEAD1->Rect = QRectF(51.3, 2.1, 82.0, 6.6);
    QRLabelREPHEAD2->Rect = QRectF(51.3, 11.4, 82.0, 5.6);
    QRLabelREPHEAD3->Rect = QRectF(51.3, 17.7, 82.0, 5.6);
    const double bw = QuickRep.BandWidth();

    // The gap band is made first because the group takes it as its footer. Its 4.0 height leaves
    // space after each section.
    ReportBand *gap = QuickRep.addBand(BandType::GroupFooter, QStringLiteral("sectionGap"), 4.0);
    m_section = QuickRep.addGroup(QStringLiteral("sectionHeader"), 14.0, gap);
    // The group breaks when the section name changes between rows, so kinds that share a name,
    // such as Evidence and NoEvidence, print under one header. buildLines appends lines section by
    // section, which keeps each section in one run.
    m_section->Expression = [this] { return sectionOf(m_lines[size_t(m_row)].kind); };
    // A section that runs over a page break repeats its header on the new page.
    m_section->ReprintOnNewPage = true;
    m_sectionTitle = m_section->addLabel(QStringLiteral("sectionTitle"), 0.8, 1.0, bw - 1.6, 6.0,
                                         QString(), 11, true);
    // All headings share one row at 7.4 in 9-point bold. Each goes into one of three sets, and
    // sectionBeforePrint enables only the set its section needs.
    auto heading = [this](std::vector<ReportLabel *> &set, const char *name, const char *caption,
                          double x, double w, int align = Qt::AlignLeft) {
        set.push_back(m_section->addLabel(QLatin1String(name), x, 7.4, w, 5.0,
                                          QLatin1String(caption), 9, true, align));
    };
    // The label headings sit over the code, caption, exact, form and check columns, with the same
    // x and width.
    heading(m_labelHeadings, "labelHeading", "Label", 0.8, 14.0);
    heading(m_labelHeadings, "descriptionHeading", "Description", 16.0, 70.0);
    heading(m_labelHeadings, "exactHeading", "Exact figure", 87.0, 35.0, Qt::AlignRight);
    heading(m_labelHeadings, "formHeading", "On the form", 124.0, 26.0, Qt::AlignRight);
    heading(m_labelHeadings, "checkHeading", "Check", 153.0, 31.7);
    heading(m_infoHeadings, "infoDescriptionHeading", "Description", 16.0, 70.0);
    heading(m_infoHeadings, "infoExactHeading", "Exact figure", 87.0, 35.0, Qt::AlignRight);
    // The review headings match the pid, date, payee, amount, GST and reason columns, and they
    // serve both review and evidence lines.
    heading(m_reviewHeadings, "pidHeading", "PID", 0.8, 10.0);
    heading(m_reviewHeadings, "dateHeading", "Date", 11.5, 17.0);
    heading(m_reviewHeadings, "payeeHeading", "Payee", 29.0, 35.0);
    heading(m_reviewHeadings, "amountHeading", "Amount", 64.5, 27.0, Qt::AlignRight);
    heading(m_reviewHeadings, "gstHeading", "GST", 92.0, 25.0, Qt::AlignRight);
    heading(m_reviewHeadings, "reasonHeading", "Reason", 119.0, 65.7);
    m_section->addHLine(QStringLiteral("sectionRule"), 0, 13.0, bw);
    m_section->BeforePrint = [this](ReportBand &, bool &) { sectionBeforePrint(); };

    m_detail = QuickRep.addBand(BandType::Detail, QStringLiteral("detailBand"), LineHeight);
    auto value = [this](const char *name, double x, double w, int align, double size,
                        bool bold = false) {
        return m_detail->addLabel(QLatin1String(name), x, 0.5, w, LineHeight - 1.0, QString(), size,
                                  bold, align);
    };
    m_code = value("codeValue", 0.8, 14.0, Qt::AlignLeft, 10, true);
    m_caption = value("captionValue", 16.0, 70.0, Qt::AlignLeft, 10);
    m_exact = value("exactValue", 87.0, 35.0, Qt::AlignRight, 10);
    m_form = value("formValue", 124.0, 26.0, Qt::AlignRight, 10, true);
    m_note = value("checkValue", 153.0, 31.7, Qt::AlignLeft, 8, true);
    m_pid = value("pidValue", 0.8, 10.0, Qt::AlignLeft, 8);
    m_date = value("dateValue", 11.5, 17.0, Qt::AlignLeft, 8);
    m_payee = value("payeeValue", 29.0, 35.0, Qt::AlignLeft, 8);
    m_amount = value("amountValue", 64.5, 27.0, Qt::AlignRight, 8);
    m_gst = value("gstValue", 92.0, 25.0, Qt::AlignRight, 8);
    // The reason wraps and is centred vertically; detailBeforePrint sets its height to fit the
    // text.
    m_reason = value("reasonValue", 119.0, 65.7, Qt::AlignLeft | Qt::AlignVCenter, 8);
    m_reason->WordWrap = true;
    // These two full-width labels overlap the columns. detailBeforePrint enables them only on
    // lines where every column label is off.
    m_none = value("noneValue", 0.8, bw - 1.6, Qt::AlignLeft, 9);
    m_text = value("textValue", 0.8, bw - 1.6, Qt::AlignLeft, 8);
    m_detail->BeforePrint = [this](ReportBand &, bool &) { detailBeforePrint(); };

    // The notes print once, after the last line.
    ReportBand *notes = QuickRep.addBand(BandType::Summary, QStringLiteral("notesBand"), 12.0);
    notes->addLabel(
            QStringLiteral("basisNote"), 0.8, 1.0, bw - 1.6, 4.0,
            QStringLiteral(
                    "Cash basis: an entry counts in the period of its date. Sales are PAYMENTS "
                    "entries, purchases PURCHASES entries; no other type counts."),
            8);
    notes->addLabel(QStringLiteral("formNote"), 0.8, 5.5, bw - 1.6, 4.0,
                    QStringLiteral("On the form: whole dollars, cents dropped, no symbols. A "
                                   "negative figure is not "
                                   "written on the form; review the entries behind it."),
                    8);

    // The dataset is m_lines itself. The engine's index goes into m_row, which the group
    // expression and the band hooks read.
    QuickRep.DataSet.RecordCount = [this] { return int(m_lines.size()); };
    QuickRep.DataSet.MoveTo = [this](int i) { m_row = i; };
    FormCreate();
}

BasWorksheetReport::~BasWorksheetReport()
{
    // Both queries are closed only when dmRep exists, and only then is dmRep released.
    if (dmRep) {
        dmRep->qryPurselog.Close();
        dmRep->qryAccounts.Close();
    }
    dmRep.reset();
}

// Amounts go through currencyText with the same locale as the GST listing, so both reports write
// money the same way.
QString BasWorksheetReport::money(Money m) const
{
    return currencyText(m, currencyLocale);
}

// Review, NoReview and any value not matched above fall through to "review".
QString BasWorksheetReport::sectionOf(Line::Kind k)
{
    switch (k) {
    case Line::Lodged:
        return QStringLiteral("lodged");
    case Line::Label:
        return QStringLiteral("labels");
    case Line::Info:
        return QStringLiteral("information");
    case Line::Evidence:
    case Line::NoEvidence:
        return QStringLiteral("evidence");
    case Line::Difference:
    case Line::NoDifference:
        return QStringLiteral("differences");
    case Line::Review:
    case Line::NoReview:
        break;
    }
    return QStringLiteral("review");
}

void BasWorksheetReport::QuickRepBeforePrint()
{
    // This runs once per generation, and later passes reuse m_lines. reload() sets m_first again
    // so the next pass reads the books again.
    if (!m_first)
        return;
    m_first = false;
    CreateReportData();
    QRLabelREPHEAD1->Caption = QStringLiteral("BAS WORKSHEET");
    QRLabelREPHEAD2->Caption = PeriodLine(startDate, endDate);
    const QString name = basPeriodName(startDate, endDate);
    // An empty period name prints "Cash basis" alone; otherwise the name comes first, followed by
    // " - cash basis".
    QRLabelREPHEAD3->Caption =
            name.isEmpty() ? QStringLiteral("Cash basis") : name + QStringLiteral(" - cash basis");
    Caption = QStringLiteral("BAS Worksheet");
    FillOwnerBlock();
    buildLines();
    // buildLines sets m_lodged, so the lodged caption that replaces the period name must come
    // after it.
    if (m_lodged)
        QRLabelREPHEAD3->Caption =
                QStringLiteral("As lodged on %1").arg(formatShortDate(m_lodged->latest().lodgedOn));
}

void BasWorksheetReport::buildLines()
{
    TIBOQuery &acc = dmRep->qryAccounts;
    acc.clearSQL();
    // Every account code is passed on to the figures, whether the period is lodged or live.
    acc.setSQL(QStringLiteral("select accountcode from accounts;"));
    acc.setDatabase(&dmRep->IBODatabase);
    acc.Open();
    QStringList codes;
    for (acc.First(); !acc.Eof(); acc.Next())
        codes << acc.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString();
    acc.Close();

    // A lodged period prints as it was lodged.
    m_lodged = lodgedPeriod(dmRep->IBODatabase, startDate, endDate);
    // The documents of each entry, counted apart: never read with the entries.
    const auto documents = DocumentStore(dmRep->IBODatabase).countsByEntry();
    // A lodged period takes its figures from the entries kept with its latest lodgement. Otherwise
    // the live purselog entries of the period, ordered by date and then pid, are fed one by one
    // into a BasWorksheetCalc.
    if (m_lodged) {
        m_figures = basFiguresOfEntries(*lodgedEntries(dmRep->IBODatabase, m_lodged->latest().lid),
                                        codes, documents.get());
    } else {
        BasWorksheetCalc calc(codes);
        TIBOQuery &q = dmRep->qryPurselog;
        q.clearSQL();
        q.setSQL(QStringLiteral("select * from purselog where jrnldate >= :STARTDATE and "
                                "jrnldate <= :ENDDATE order by jrnldate, pid;"));
        q.setDatabase(&dmRep->IBODatabase);
        q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(startDate);
        q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(endDate);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            auto f = [&q](const char *name) { return q.FieldByName(QLatin1String(name)); };
            BasEntry e;
            e.pid = f("PID").AsInteger();
            e.type = f("JRNLTYPE").AsString();
            e.date = f("JRNLDATE").AsDate();
            e.payee = trimText(f("PAYEE").AsString());
            e.accountCode = f("ACCOUNTCODE").AsString();
            e.amount = f("AMOUNT").AsCurrency();
            e.gst = f("GST").AsCurrency();
            // An entry with no stored documents counts 0.
            e.documents = int(documents->value(e.pid, 0));
            calc.add(e);
        }
        q.Close();
        m_figures = calc.figures();
    }

    const BasFigures &fig = m_figures;
    // The list is cleared first so that a reload rebuilds it instead of appending to it.
    m_lines.clear();
    if (m_lodged)
        addLodgedLines(*m_lodged);
    // Label lines carry a code and are marked for the form column. Info lines have neither, so
    // they print only their exact figure.
    auto label = [this](const char *code, const char *caption, Money m) {
        Line l;
        l.kind = Line::Label;
        l.code = QLatin1String(code);
        l.caption = QLatin1String(caption);
        l.exact = m;
        l.onForm = true;
        m_lines.push_back(l);
    };
    auto info = [this](const QString &caption, Money m) {
        Line l;
        l.kind = Line::Info;
        l.caption = caption;
        l.exact = m;
        m_lines.push_back(l);
    };
    // As lodged, the labels are the figures kept with the lodgement.
    const LodgedFigures labels = m_lodged ? m_lodged->latest().figures : lodgedFiguresOf(fig);
    label("G1", "Total sales, GST included", labels.g1);
    label("1A", "GST on sales", labels.a1);
    label("1B", "GST on purchases", labels.b1);
    info(QStringLiteral("Total purchases, GST included"), fig.totalPurchases);
    info(QStringLiteral("Sales without GST in the price"), fig.salesWithoutGst);
    info(QStringLiteral("Purchases without GST in the price"), fig.purchasesWithoutGst);
    // The net line names its direction and always shows a positive amount. A net of -150 prints as
    // refundable 150, a net of 150 as payable 150, and zero as neither.
    const Money net = fig.netGst();
    if (net > Money())
        info(QStringLiteral("Net GST payable (1A less 1B)"), net);
    else if (net < Money())
        info(QStringLiteral("Net GST refundable (1B less 1A)"), -net);
    else
        info(QStringLiteral("Net GST: nothing payable or refundable"), net);
    // Each entry in missingEvidence becomes a line with a fixed reason, and it reuses the review
    // columns for its entry.
    for (const BasEntry &e : fig.missingEvidence) {
        Line l;
        l.kind = Line::Evidence;
        l.item.entry = e;
        l.item.text = QStringLiteral("No document attached");
        m_lines.push_back(l);
    }
    // An empty list still gets a placeholder line, so the section and its "None" message still
    // print.
    if (fig.missingEvidence.empty()) {
        Line l;
        l.kind = Line::NoEvidence;
        m_lines.push_back(l);
    }
    for (const BasReviewItem &r : fig.review) {
        Line l;
        l.kind = Line::Review;
        l.item = r;
        m_lines.push_back(l);
    }
    if (fig.review.empty()) {
        Line l;
        l.kind = Line::NoReview;
        m_lines.push_back(l);
    }
    // Differences come last, and only for a lodged period.
    if (m_lodged)
        addDifferenceLines(*m_lodged);
}

void BasWorksheetReport::addLodgedLines(const LodgedPeriod &p)
{
    // The latest lodgement's facts come first: when it was lodged and recorded, and whether the
    // period is locked or why it was unlocked. Then come the sealed record and chain head, and the
    // entry count with its snapshot.
    auto text = [this](const QString &t) {
        Line l;
        l.kind = Line::Lodged;
        l.text = t;
        m_lines.push_back(l);
    };
    const Lodgement &l = p.latest();
    text(QStringLiteral("Lodged on %1 (recorded %2 %3). %4")
                 .arg(formatShortDate(l.lodgedOn), formatShortDate(l.recordedAt.date()),
                      l.recordedAt.time().toString(QStringLiteral("HH:mm")),
                      p.locked
                              ? QStringLiteral("The period is locked.")
                              : QStringLiteral("The period was unlocked: %1").arg(p.unlockReason)));
    text(QStringLiteral("Change record sealed up to record %1; chain head:").arg(l.sealedAid));
    text(QStringLiteral("    %1").arg(l.chainHead));
    text(QStringLiteral("%1 entries lodged; their snapshot:").arg(l.entries));
    text(QStringLiteral("    %1").arg(l.snapshot));
    // Every lodgement but the last in the list gets a summary line. With one lodgement or none the
    // loop does not run; writing i + 1 avoids the unsigned wrap of size() - 1 on an empty list.
    for (size_t i = 0; i + 1 < p.lodgements.size(); ++i) {
        const Lodgement &e = p.lodgements[i];
        // The four strings fill %1 to %4 in one call, and the entry count, an integer, fills %5 in
        // a second call.
        text(QStringLiteral("Lodged before on %1: G1 %2, 1A %3, 1B %4 (%5 entries)")
                     .arg(formatShortDate(e.lodgedOn), money(e.figures.g1), money(e.figures.a1),
                          money(e.figures.b1))
                     .arg(e.entries));
    }
}

void BasWorksheetReport::addDifferenceLines(const LodgedPeriod &p)
{
    const LodgementDifferences d = lodgementDifferences(dmRep->IBODatabase, p);
    auto text = [this](const QString &t) {
        Line l;
        l.kind = Line::Difference;
        l.text = t;
        m_lines.push_back(l);
    };
    const struct
    {
        const char *code;
        Money lodged, today;
    } labels[] = { { "G1", d.lodged.g1, d.today.g1 },
                   { "1A", d.lodged.a1, d.today.a1 },
                   { "1B", d.lodged.b1, d.today.b1 } };
    // Only labels whose lodged and current figures differ are listed, with the change computed as
    // today less lodged. For example, lodged 100 and today 130 prints a difference of 30.
    for (const auto &l : labels)
        if (l.lodged != l.today)
            text(QStringLiteral("%1: lodged %2, the books today %3, a difference of %4")
                         .arg(QLatin1String(l.code), money(l.lodged), money(l.today),
                              money(l.today - l.lodged)));
    for (const EntryDifference &e : d.entries) {
        // The pid is filled on its own because the multi-argument arg takes only strings.
        const QString entry = QStringLiteral("Entry %1 (%2, %3)")
                                      .arg(e.pid)
                                      .arg(formatShortDate(e.date), e.payee);
        switch (e.kind) {
        case EntryDifference::Added:
            text(entry + QStringLiteral(" added after lodging"));
            break;
        case EntryDifference::Removed:
            text(entry + QStringLiteral(" deleted after lodging"));
            break;
        case EntryDifference::Changed:
            // A changed entry gets one line for each changed column.
            for (const QString &c : e.columns)
                text(entry + QStringLiteral(" changed: ") + c);
            break;
        }
    }
    // When nothing differs, a single NoDifference line still fills the section.
    if (d.none()) {
        Line l;
        l.kind = Line::NoDifference;
        l.text = QStringLiteral("None: the books today agree with what was lodged.");
        m_lines.push_back(l);
    }
}

void BasWorksheetReport::sectionBeforePrint()
{
    // The group header prints at the first row of its section, so m_row points at that row and its
    // kind decides the title and the headings.
    const Line::Kind kind = m_lines[size_t(m_row)].kind;
    switch (kind) {
    case Line::Lodged:
        m_sectionTitle->Caption = QStringLiteral("As lodged");
        break;
    case Line::Difference:
    case Line::NoDifference:
        m_sectionTitle->Caption =
                QStringLiteral("Differences from the books today (for the next BAS)");
        break;
    case Line::Label:
        m_sectionTitle->Caption = QStringLiteral("Figures for the form");
        break;
    case Line::Info:
        m_sectionTitle->Caption = QStringLiteral("For information");
        break;
    case Line::Evidence:
    case Line::NoEvidence:
        // The evidence title counts every entry in missingEvidence and names the threshold in the
        // report's money format.
        m_sectionTitle->Caption =
                QStringLiteral("Tax invoices missing: %1 purchase(s) in 1B over %2 without a "
                               "document")
                        .arg(m_figures.missingEvidence.size())
                        .arg(money(kTaxInvoiceThreshold));
        break;
    case Line::Review:
    case Line::NoReview:
        m_sectionTitle->Caption = QStringLiteral("Entries to review");
        break;
    }
    // Label headings show only for labels and info headings only for info. Review headings show
    // for both review and evidence lines, while lodged, difference and None sections get no
    // headings.
    for (ReportLabel *l : m_labelHeadings)
        l->Enabled = kind == Line::Label;
    for (ReportLabel *l : m_infoHeadings)
        l->Enabled = kind == Line::Info;
    for (ReportLabel *l : m_reviewHeadings)
        l->Enabled = kind == Line::Review || kind == Line::Evidence;
}

void BasWorksheetReport::detailBeforePrint()
{
    ShadeBand(*m_detail, iLine, bOdd);
    const Line &line = m_lines[size_t(m_row)];
    const bool figure = line.kind == Line::Label || line.kind == Line::Info;
    const bool review = line.kind == Line::Review || line.kind == Line::Evidence;
    // A reason is printed whole: the line grows to the lines it takes.
    int reasonLines = 1;
    if (review)
        reasonLines =
                reportWrappedLineCount(m_reason->Font, line.item.text, m_reason->Rect.width());
    // The reason height is the wrapped line count times the font's line height, never below
    // LineHeight - 1.0, and the band adds 1.0. Say three lines of 3.5 give 10.5 and a band of
    // 11.5. Non-review lines count one line, so they keep at least the base height.
    const double reasonHeight =
            std::max(LineHeight - 1.0, reasonLines * reportLineHeight(m_reason->Font));
    m_reason->Rect.setHeight(reasonHeight);
    // The height is set on every row, so a tall review line does not pass its height on to the
    // next row.
    m_detail->Height = reasonHeight + 1.0;
    for (ReportLabel *l : { m_code, m_caption, m_exact, m_form, m_note })
        l->Enabled = figure;
    for (ReportLabel *l : { m_pid, m_date, m_payee, m_amount, m_gst, m_reason })
        l->Enabled = review;
    m_none->Enabled = line.kind == Line::NoReview || line.kind == Line::NoEvidence;
    m_text->Enabled = line.kind == Line::Lodged || line.kind == Line::Difference
            || line.kind == Line::NoDifference;
    if (m_text->Enabled)
        m_text->Caption = line.text;

    if (figure) {
        m_code->Caption = line.code;
        m_caption->Caption = line.caption;
        m_exact->Caption = money(line.exact);
        // The form and check captions are cleared first, so an info line or a label with no form
        // value never shows a previous row's text.
        m_form->Caption.clear();
        m_note->Caption.clear();
        if (line.onForm) {
            // basFormDollars gives the whole-dollar form value. An empty result puts the review
            // note in the check column instead.
            if (const std::optional<qint64> dollars = basFormDollars(line.exact))
                m_form->Caption = QString::number(*dollars);
            else
                m_note->Caption = QStringLiteral("NEGATIVE: REVIEW");
        }
    } else if (review) {
        const BasEntry &e = line.item.entry;
        m_pid->Caption = QString::number(e.pid);
        m_date->Caption = formatShortDate(e.date);
        m_payee->Caption = e.payee;
        m_amount->Caption = money(e.amount);
        m_gst->Caption = money(e.gst);
        m_reason->Caption = line.item.text;
    } else if (line.kind == Line::NoEvidence) {
        m_none->Caption = QStringLiteral("None: every purchase in 1B over %1 has a document "
                                         "attached.")
                                  .arg(money(kTaxInvoiceThreshold));
    } else if (line.kind == Line::NoReview) {
        m_none->Caption = QStringLiteral(
                "None: every entry of the period has a counted type, an account and GST of "
                "zero or one eleventh of its amount.");
    }
}

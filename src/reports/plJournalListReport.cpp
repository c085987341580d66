/*
 * Lays out a landscape journal listing: a page header of column headings over a rule, a detail
 * band whose value labels sit in the same columns, and a summary band with the totals. A subclass
 * calls ShowJournalLine for each entry as its detail line prints; that fills the labels and adds
 * the entry into rTotAmt and rTotGst. The summary band's print hook then writes those sums, so the
 * totals are complete only if every printed entry went through ShowJournalLine first.
 */
#include "plJournalListReport.h"

#include "plDates.h"

JournalListReport::JournalListReport(double headerRuleWidth, double totalRuleWidth)
    : ReportForm(QPageLayout::Landscape, 44.2)
{
    QRLabelREPHEAD1->Rect = QRectF(72.2, 2.1, 127.3, 6.6);
    QRLabelREPHEAD2->Rect = QRectF(84.7, 11.4, 101.9, 5.6);
    QRLabelREPHEAD3->Rect = QRectF(84.7, 17.7, 101.9, 5.6);

    // Each heading shares its x and width with the detail value below it (PAYEE at 65.6 mm, 39.7
    // wide, in both), so a column moved here must be moved in the detail band too.
    ReportBand *h = PageHeaderBand;
    AddHeading(h, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 0.8, 33.1, 7.9);
    AddHeading(h, QStringLiteral("QRLabel2"), QStringLiteral("Journal Date"), 10.6, 33.1, 14.6);
    AddHeading(h, QStringLiteral("QRLabel3"), QStringLiteral("Journal Type"), 26.2, 33.1, 15.9);
    AddHeading(h, QStringLiteral("QRLabel4"), QStringLiteral("PAYMENT METHOD"), 43.1, 33.1, 21.2);
    AddHeading(h, QStringLiteral("QRLabel5"), QStringLiteral("PAYEE"), 65.6, 33.1, 39.7);
    AddHeading(h, QStringLiteral("QRLabel6"), QStringLiteral("REFERENCE"), 106.9, 33.1, 26.5);
    AddHeading(h, QStringLiteral("QRLabel7"), QStringLiteral("DESCRIPTION OF ITEM"), 135.2, 33.1,
               66.1);
    AddHeading(h, QStringLiteral("QRLabel8"), QStringLiteral("ACCOUNT CODE"), 202.9, 33.1, 23.8);
    AddHeading(h, QStringLiteral("QRLabel9"), QStringLiteral("AMOUNT PAID"), 228.3, 33.1, 21.2,
               Qt::AlignRight);
    AddHeading(h, QStringLiteral("QRLabel10"), QStringLiteral("GST PAID"), 251.1, 33.1, 19.6,
               Qt::AlignRight);
    const double bw = QuickRep.BandWidth();
    // With no width given, the rule spans the whole band width.
    h->addHLine(QStringLiteral("QRShape1"), 0, 41.5, headerRuleWidth > 0 ? headerRuleWidth : bw);
    KeepHeadingsAboveRule(h, 41.5);

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 0.8, 7.9);
    QRLabelJRNLDATE =
            AddValue(DetailBand1, QStringLiteral("QRLabelJRNLDATE"), 10.6, 14.6, Qt::AlignHCenter);
    QRLabelJRNLTYPE = AddValue(DetailBand1, QStringLiteral("QRLabelJRNLTYPE"), 26.2, 15.9);
    QRLabelPAYMETHOD = AddValue(DetailBand1, QStringLiteral("QRLabelPAYMETHOD"), 43.1, 21.2);
    QRLabelPAYEE = AddValue(DetailBand1, QStringLiteral("QRLabelPAYEE"), 65.6, 39.7);
    QRLabelREFERENCE = AddValue(DetailBand1, QStringLiteral("QRLabelREFERENCE"), 106.9, 26.5);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 135.2, 66.1);
    QRLabelACCOUNTCODE = AddValue(DetailBand1, QStringLiteral("QRLabelACCOUNTCODE"), 202.9, 23.8);
    QRLabelAMOUNT =
            AddValue(DetailBand1, QStringLiteral("QRLabelAMOUNT"), 228.3, 21.2, Qt::AlignRight);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 251.1, 19.6, Qt::AlignRight);
    // Words and figures are printed whole ("PURCHASES", "DIRECT DEBIT", a
    // reference or a code); only the payee and the description are cut.
    for (ReportLabel *l : { QRLabelPID, QRLabelJRNLDATE, QRLabelJRNLTYPE, QRLabelPAYMETHOD,
                            QRLabelREFERENCE, QRLabelACCOUNTCODE })
        l->Whole = true;

    SummaryBand1 = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand1"), 7.4);
    // The total rule starts at 198.4 mm, left of the Total caption; with no width given it is bw -
    // 198.4 mm long, so it ends exactly at the band's right edge.
    SummaryBand1->addHLine(QStringLiteral("QRShape2"), 198.4, 0,
                           totalRuleWidth > 0 ? totalRuleWidth : bw - 198.4);
    QRLabelSUPPLIERTOT = AddTotal(SummaryBand1, QStringLiteral("QRLabelSUPPLIERTOT"), 188.9, 34.1);
    QRLabelSUPPLIERTOT->Caption = QStringLiteral("Total");
    QRLabelTAMOUNT = AddTotal(SummaryBand1, QStringLiteral("QRLabelTAMOUNT"), 228.3, 21.2);
    QRLabelTGST = AddTotal(SummaryBand1, QStringLiteral("QRLabelTGST"), 251.1, 19.6);
    // The totals are written only when the summary band is about to print, after every detail line
    // has added into rTotAmt and rTotGst.
    SummaryBand1->BeforePrint = [this](ReportBand &, bool &) { SummaryBand1BeforePrint(); };
}

void JournalListReport::ShowJournalLine(qint64 pid, const JournalEntry &e)
{
    QRLabelPID->Caption = QString::number(pid);
    QRLabelJRNLDATE->Caption = formatShortDate(e.date);
    QRLabelJRNLTYPE->Caption = e.jrnlType;
    QRLabelPAYMETHOD->Caption = e.payMethod;
    QRLabelPAYEE->Caption = e.payee;
    QRLabelREFERENCE->Caption = e.reference;
    QRLabelDESCRIPTION->Caption = e.description;
    QRLabelACCOUNTCODE->Caption = e.accountCode;
    QRLabelAMOUNT->Caption = DetailAmount(e.amount);
    QRLabelGST->Caption = DetailAmount(e.gst);
    // The sums add e.amount and e.gst themselves, not their captions; calling this twice for one
    // entry counts it twice.
    rTotAmt += e.amount;
    rTotGst += e.gst;
}

void JournalListReport::SummaryBand1BeforePrint()
{
    // The summary band is placed once per report, so the totals are formatted once, from the sums
    // of all detail lines.
    QRLabelTAMOUNT->Caption = TotalAmount(rTotAmt);
    QRLabelTGST->Caption = TotalAmount(rTotGst);
}

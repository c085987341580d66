#pragma once
// What the journal report and the grid's rows print alike: a landscape page
// of journal entries, one per line, in the journal's columns, with the total
// amount and GST at the end.

#include "plJournalEntry.h"
#include "plReportFrame.h"

class JournalListReport : public ReportForm
{
public:
    ReportBand *DetailBand1;
    ReportBand *SummaryBand1;
    ReportLabel *QRLabelPID, *QRLabelJRNLDATE, *QRLabelJRNLTYPE, *QRLabelPAYMETHOD, *QRLabelPAYEE,
            *QRLabelREFERENCE, *QRLabelDESCRIPTION, *QRLabelACCOUNTCODE, *QRLabelAMOUNT,
            *QRLabelGST;
    ReportLabel *QRLabelSUPPLIERTOT, *QRLabelTAMOUNT, *QRLabelTGST;

    Money rTotAmt, rTotGst;

protected:
    // The header's rule and the total's rule are as long as given (mm), or
    // with 0 reach to the band's end.
    JournalListReport(double headerRuleWidth = 0, double totalRuleWidth = 0);
    // Shows one entry on the detail line and counts it into the totals.
    void ShowJournalLine(qint64 pid, const JournalEntry &e);
    void SummaryBand1BeforePrint();
};

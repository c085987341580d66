#pragma once
// The journal of one type and period grouped by account: a heading per
// account, its entries, its subtotals, and grand totals.

#include "plMemData.h"
#include "plReportFrame.h"

class TQRPurselogDetl : public ReportForm
{
public:
    TQRPurselogDetl();
    ~TQRPurselogDetl() override; // FormDestroy

    QDate dStartDate;
    QDate dEndDate;
    QString sJrnlType;

    TdxMemData dxMemRep;

    ReportGroup *QRGroupACCOUNT;
    ReportBand *DetailBand1;
    ReportBand *QRBand; // the account's footer
    ReportBand *SummaryBand;
    ReportLabel *QRLabelACCOUNT;
    ReportLabel *QRLabelPID, *QRLabelJRNLDATE, *QRLabelJRNLTYPE, *QRLabelPAYMETHOD, *QRLabelPAYEE,
            *QRLabelREFERENCE, *QRLabelDESCRIPTION, *QRLabelAMOUNT, *QRLabelGST;
    ReportLabel *QRLabelGAMT, *QRLabelGGST;
    ReportLabel *QRLabelSUPPLIERTOT, *QRLabelTAMOUNT, *QRLabelTGST;

    Money curGrpAmt, curGrpGst, curTotAmt, curTotGst;

    void CreateAcntDetlTable();
    // Rows sort by account code, then by the entry's PID as text; the two
    // parts are kept apart so that one code never runs into another.
    static QString SortKey(const QString &accountCode, qint32 pid);

protected:
    void QuickRepBeforePrint() override;
    void QRGroupACCOUNTBeforePrint();
    void DetailBandBeforePrint();
    void QRBandBeforePrint();
    void SummaryBandBeforePrint();

private:
    bool bFirst = true;
};

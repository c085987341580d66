#pragma once
// The journal of one type and period, in date order, with totals. Printed
// straight from its query.

#include "plReportFrame.h"

class TQRPurselogSum : public ReportForm
{
public:
    TQRPurselogSum();
    ~TQRPurselogSum() override; // FormDestroy

    QDate dStartDate;
    QDate dEndDate;
    QString sJrnlType;

    ReportBand *DetailBand1;
    ReportBand *SummaryBand1;
    ReportLabel *QRLabelPID, *QRLabelJRNLDATE, *QRLabelJRNLTYPE, *QRLabelPAYMETHOD, *QRLabelPAYEE,
            *QRLabelREFERENCE, *QRLabelDESCRIPTION, *QRLabelACCOUNTCODE, *QRLabelAMOUNT,
            *QRLabelGST;
    ReportLabel *QRLabelSUPPLIERTOT, *QRLabelTAMOUNT, *QRLabelTGST;

    Money rTotAmt, rTotGst;

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();
    void SummaryBand1BeforePrint();

private:
    bool bFirst = true;
};

#pragma once
// One line per account with the amount and GST of its entries of one type in
// a period, and a grand total. Every account is listed.

#include "plMemData.h"
#include "plReportFrame.h"

class TQRAccountsSum : public ReportForm
{
public:
    TQRAccountsSum();
    ~TQRAccountsSum() override; // FormDestroy

    QDate dStartDate;
    QDate dEndDate;
    QString sJrnlType;

    TdxMemData dxMemRep;

    ReportBand *DetailBand1;
    ReportBand *SummaryBand1;
    ReportLabel *QRLabelPID, *QRLabelACCOUNTCODE, *QRLabelDESCRIPTION, *QRLabelAMOUNT, *QRLabelGST;
    ReportLabel *QRLabelTAMOUNT, *QRLabelTGST;

    Money rTotAmt, rTotGst;

    void CreateAcntSumTable();

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();
    void SummaryBand1BeforePrint();

private:
    bool bFirst = true;
};

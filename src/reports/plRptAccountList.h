/*
 * Declares a report form that pairs an in-memory table with a detail band of three labels, plus
 * before-print hooks and a first-print flag.
 */
#pragma once
// Every account with its PID, code and description.

#include "plMemData.h"
#include "plReportFrame.h"

class TQRAccountsList : public ReportForm
{
public:
    TQRAccountsList();
    ~TQRAccountsList() override; // FormDestroy

    TdxMemData dxMemRep;

    ReportBand *DetailBand1;
    ReportLabel *QRLabelPID, *QRLabelACCOUNTCODE, *QRLabelDESCRIPTION;

    void CreateAcntSumTable();

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();

private:
    bool bFirst = true;
};

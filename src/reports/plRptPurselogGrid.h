#pragma once
// Exactly the journal rows a grid view shows, in its order, with totals.
// Reads nothing from the database.

#include "plGridViewSource.h"
#include "plMemData.h"
#include "plReportFrame.h"

class TQRPurselogGrid : public ReportForm
{
public:
    TQRPurselogGrid();
    ~TQRPurselogGrid() override;

    const GridViewSource *oGridTVDB = nullptr; // read, not owned

    TdxMemData dxMemRep;

    ReportBand *DetailBand1;
    ReportBand *SummaryBand1;
    ReportLabel *QRLabelPID, *QRLabelJRNLDATE, *QRLabelJRNLTYPE, *QRLabelPAYMETHOD, *QRLabelPAYEE,
            *QRLabelREFERENCE, *QRLabelDESCRIPTION, *QRLabelACCOUNTCODE, *QRLabelAMOUNT,
            *QRLabelGST;
    ReportLabel *QRLabelTAMOUNT, *QRLabelTGST;

    Money rTotAmt, rTotGst;

    void CreateRepTable();
    // The row's position as a key whose text order is the numeric order:
    // six digits, or as many as the last position needs.
    static QString PositionKey(int position, int count);

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();
    void SummaryBand1BeforePrint();

private:
    bool bFirst = true;
};

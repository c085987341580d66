#pragma once
// The journal of one type and period, in date order, with totals. Printed
// straight from its query.

#include "plJournalListReport.h"

class TQRPurselogSum : public JournalListReport
{
public:
    TQRPurselogSum();
    ~TQRPurselogSum() override; // FormDestroy

    QDate dStartDate;
    QDate dEndDate;
    QString sJrnlType;

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();

private:
    bool bFirst = true;
};

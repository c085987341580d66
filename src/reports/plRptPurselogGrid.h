#pragma once
// Exactly the journal rows a grid view shows, in its order, with totals.
// Reads nothing from the database.

#include "plGridViewSource.h"
#include "plMemData.h"
#include "plJournalListReport.h"

class TQRPurselogGrid : public JournalListReport
{
public:
    TQRPurselogGrid();
    ~TQRPurselogGrid() override;

    const GridViewSource *oGridTVDB = nullptr; // read, not owned

    TdxMemData dxMemRep;

    void CreateRepTable();
    // The row's position as a key whose text order is the numeric order:
    // six digits, or as many as the last position needs.
    static QString PositionKey(int position, int count);

protected:
    void QuickRepBeforePrint() override;
    void DetailBandBeforePrint();

private:
    bool bFirst = true;
};

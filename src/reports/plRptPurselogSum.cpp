/*
 * Prints the journal of one type and period straight from its query. The first print pass builds
 * and opens the query, then points the report's row count and moves at it. Each detail band reads
 * the query's current row into a journal line.
 */
#include "plRptPurselogSum.h"

#include "plDates.h"

namespace {
// Lines printed by this report since the program started: the shading goes on
// from one run to the next.
int iLine = 0;
bool bOdd = false;
} // namespace

TQRPurselogSum::TQRPurselogSum()
{
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };
    bFirst = true;
    FormCreate();
}

TQRPurselogSum::~TQRPurselogSum()
{
    if (dmRep)
        dmRep->qryPurselog.Close();
    dmRep.reset();
}

void TQRPurselogSum::QuickRepBeforePrint()
{
    if (bFirst) {
        bFirst = false;
        CreateReportData();
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG SUMMARY REPORT");
        QRLabelREPHEAD2->Caption = QStringLiteral("Journal Type: ") + sJrnlType;
        QRLabelREPHEAD3->Caption = PeriodLine(dStartDate, dEndDate);
        Caption = QStringLiteral("Purselog Summary");

        TIBOQuery &q = dmRep->qryPurselog;
        q.clearSQL();
        q.setSQL(QStringLiteral(
                "select * from purselog where jrnldate >= :STARTDATE and jrnldate <= :ENDDATE and "
                "jrnltype = :jrnltype order by jrnldate;"));
        q.setDatabase(&dmRep->IBODatabase);
        q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(dStartDate);
        q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(dEndDate);
        q.ParamByName(QStringLiteral("JRNLTYPE")).setAsString(sJrnlType);
        q.Open();
        // The lambdas hold a reference to the query inside dmRep, which must stay alive while the
        // report walks rows; the destructor closes it before releasing dmRep.
        QuickRep.DataSet.RecordCount = [&q] { return q.RecordCount(); };
        QuickRep.DataSet.MoveTo = [&q](int i) { q.MoveTo(i); };

        FillOwnerBlock();
    }
    // Zeroed at every pass, so repeated passes do not add up.
    rTotAmt = Money();
    rTotGst = Money();
}

void TQRPurselogSum::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    // Reads whichever row MoveTo last put the query on.
    const TIBOQuery &q = dmRep->qryPurselog;
    ShowJournalLine(q.FieldByName(QStringLiteral("PID")).AsInteger(), readJournalEntry(q));
}

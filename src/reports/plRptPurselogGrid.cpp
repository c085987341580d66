/*
 * Copies exactly the rows a grid view shows into an in-memory table and prints them as journal
 * lines with totals. CreateRepTable reads the filtered rows in the view's order and stores each
 * row's position as a zero-padded sort key. The first print pass builds that table and points the
 * report at it. Each detail band then rebuilds a journal entry from the current table row and
 * hands it to ShowJournalLine.
 */
#include "plRptPurselogGrid.h"

#include "plDates.h"

#include <stdexcept>

namespace {
// File-scope shading state, shared by every report of this type and kept between runs.
int iLine = 0;
bool bOdd = false;

std::vector<TdxMemData::Field> memFields()
{
    return journalRowFields({
            { QStringLiteral("SORTBY"), FieldType::Text, 20 },
            { QStringLiteral("ACCOUNTCODE"), FieldType::Text, 20 },
    });
}
} // namespace

TQRPurselogGrid::TQRPurselogGrid() : JournalListReport(271.2, 72.8), dxMemRep(memFields())
{
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };
    bFirst = true;
    FormCreate();
}

TQRPurselogGrid::~TQRPurselogGrid() = default;

// A count of 1,000,000 keeps width 6, since the last position, 999,999, has six digits. A count of
// 1,500,000 gives 1,499,999, one loop step and width 7, so position 42 becomes "0000042". Counts
// of 0 or 1 keep width 6.
QString TQRPurselogGrid::PositionKey(int position, int count)
{
    int width = 6;
    for (qint64 last = qint64(count) - 1; last >= 1000000; last /= 10)
        ++width;
    return QStringLiteral("%1").arg(position, width, 10, QLatin1Char('0'));
}

void TQRPurselogGrid::CreateRepTable()
{
    dxMemRep.Close();
    dxMemRep.Open();
    // With no grid view set, the report prints an empty table.
    if (!oGridTVDB)
        return;
    const GridViewSource &g = *oGridTVDB;
    static const char *const names[] = { "PID",         "JRNLDATE",  "JRNLTYPE",    "PAYMETHOD",
                                         "PAYEE",       "REFERENCE", "DESCRIPTION", "GST",
                                         "ACCOUNTCODE", "AMOUNT" };
    int col[10];
    // Every one of the ten fields must have a column, or the build stops with an exception naming
    // the first field missing.
    for (int i = 0; i < 10; ++i) {
        col[i] = g.FindColumnByFieldName(QLatin1String(names[i]));
        if (col[i] < 0)
            throw std::runtime_error(std::string("The journal view has no column for the field ")
                                     + names[i]);
    }
    const int iPID = col[0], iDATE = col[1], iTYPE = col[2], iMETHOD = col[3], iPAYEE = col[4],
              iREF = col[5], iDESC = col[6], iGST = col[7], iCODE = col[8], iAMOUNT = col[9];
    const int n = g.FilteredRecordCount();
    // Row i of the filtered view is read through its record index, so the rows and their order are
    // those the grid shows.
    for (int i = 0; i < n; ++i) {
        const int r = g.FilteredRecordIndex(i);
        JournalEntry e;
        // An empty date stays empty; an empty amount counts as zero.
        e.date = g.IsNull(r, iDATE) ? QDate() : g.DateValue(r, iDATE);
        e.jrnlType = g.TextValue(r, iTYPE);
        e.payMethod = g.TextValue(r, iMETHOD);
        e.payee = g.TextValue(r, iPAYEE);
        e.reference = g.TextValue(r, iREF);
        e.description = g.TextValue(r, iDESC);
        e.accountCode = g.TextValue(r, iCODE);
        e.amount = g.MoneyValue(r, iAMOUNT);
        e.gst = g.MoneyValue(r, iGST);
        dxMemRep.Append();
        setJournalRow(dxMemRep, qint32(g.IntValue(r, iPID)), e);
        // The key comes from the position in the filtered view, not from the record index.
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), PositionKey(i, n));
        dxMemRep.Post();
    }
}

void TQRPurselogGrid::QuickRepBeforePrint()
{
    if (bFirst) {
        bFirst = false;
        Caption = QStringLiteral("Purselog Summary");
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG SUMMARY REPORT");
        QRLabelREPHEAD2->Caption = QStringLiteral("*** Custom Report ***");
        // A grid report has no period, so the third heading line is blanked.
        QRLabelREPHEAD3->Caption = QString();
        CreateRepTable();
        QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
        QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
        FillOwnerBlock();
    }
    rTotAmt = Money();
    rTotGst = Money();
}

void TQRPurselogGrid::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    const TdxMemData &m = dxMemRep;
    JournalEntry e;
    e.date = m.AsDate(QStringLiteral("JRNLDATE"));
    e.jrnlType = m.AsString(QStringLiteral("JRNLTYPE"));
    e.payMethod = m.AsString(QStringLiteral("PAYMETHOD"));
    e.payee = m.AsString(QStringLiteral("PAYEE"));
    e.reference = m.AsString(QStringLiteral("REFERENCE"));
    e.description = m.AsString(QStringLiteral("DESCRIPTION"));
    e.accountCode = m.AsString(QStringLiteral("ACCOUNTCODE"));
    e.amount = m.AsCurrency(QStringLiteral("AMOUNT"));
    e.gst = m.AsCurrency(QStringLiteral("GST"));
    ShowJournalLine(m.AsInteger(QStringLiteral("PID")), e);
}

/*
 * Builds and prints a per-account summary of purselog entries of one journal type between two
 * dates, with grand totals of amount and GST. The constructor lays out the header, detail and
 * summary bands and hooks their before-print handlers. The first print pass loads the data, fills
 * an in-memory table with one row per account and points the report's dataset at that table. Each
 * detail row prints from the table's current record and adds into rTotAmt and rTotGst, which the
 * summary band prints. dStartDate, dEndDate and sJrnlType are read on that first pass, so they
 * must be set before printing.
 */
#include "plRptAccountSum.h"

#include "plSql.h"

namespace {
// These are file-scope shading counters passed to ShadeBand, so every instance of this report
// shares them instead of starting each run afresh.
int iLine = 0;
bool bOdd = false;
} // namespace

// The account reports share their memory table's fields.
std::vector<TdxMemData::Field> AccountMemFields()
{
    // Each field gives a name, a type and a size; the integer and money fields pass a size of 0.
    return {
        { QStringLiteral("SORTBY"), FieldType::Text, 20 },
        { QStringLiteral("PID"), FieldType::Integer, 0 },
        { QStringLiteral("ACCOUNTCODE"), FieldType::Text, 20 },
        { QStringLiteral("DESCRIPTION"), FieldType::Text, 50 },
        { QStringLiteral("AMOUNT"), FieldType::Money, 0 },
        { QStringLiteral("GST"), FieldType::Money, 0 },
    };
}

TQRAccountsSum::TQRAccountsSum()
    : ReportForm(QPageLayout::Portrait, 44.2), dxMemRep(AccountMemFields())
{
    QRLabelREPHEAD1->Rect = QRectF(52.1, 2.1, 80.7, 11.6);
    QRLabelREPHEAD2->Rect = QRectF(54.8, 15.6, 74.9, 5.8);
    QRLabelREPHEAD3->Rect = QRectF(54.8, 22.2, 74.9, 5.8);
    QRLabelABN->Rect = QRectF(12.7, 23.8, 29.9, 3.4);

    // The heading x positions match the detail labels below: PID at 2.1, code at 12.7, description
    // at 40.0, amount at 142.3 and GST at 165.1. Each heading therefore sits over its values.
    ReportBand *h = PageHeaderBand;
    AddHeading(h, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 2.1, 33.1, 8.7);
    AddHeading(h, QStringLiteral("QRLabel2"), QStringLiteral("ACCOUNT CODE"), 12.7, 33.1, 25.4);
    AddHeading(h, QStringLiteral("QRLabel3"), QStringLiteral("ACCOUNT DESCRIPTION"), 40.0, 33.1,
               100.3);
    AddHeading(h, QStringLiteral("QRLabel4"), QStringLiteral("AMOUNT PAID"), 142.3, 33.1, 21.2,
               Qt::AlignRight);
    AddHeading(h, QStringLiteral("QRLabel5"), QStringLiteral("GST PAID"), 165.1, 33.1, 19.6,
               Qt::AlignRight);
    h->addHLine(QStringLiteral("QRShape1"), 0, 41.5, QuickRep.BandWidth());
    KeepHeadingsAboveRule(h, 41.5);

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 2.1, 8.7);
    QRLabelACCOUNTCODE = AddValue(DetailBand1, QStringLiteral("QRLabelACCOUNTCODE"), 12.7, 25.4);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 40.0, 100.3);
    QRLabelAMOUNT =
            AddValue(DetailBand1, QStringLiteral("QRLabelAMOUNT"), 142.3, 21.2, Qt::AlignRight);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 165.1, 19.6, Qt::AlignRight);
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    SummaryBand1 = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand1"), 7.4);
    // The total rule starts at 112.2 and runs 72.8, ending at 185.0, so it covers both total
    // columns; the GST column ends at 165.1 + 19.6 = 184.7.
    SummaryBand1->addHLine(QStringLiteral("QRShape2"), 112.2, 0, 72.8);
    AddTotal(SummaryBand1, QStringLiteral("QRLabelSUPPLIERTOT"), 102.9, 34.1)->Caption =
            QStringLiteral("Total");
    QRLabelTAMOUNT = AddTotal(SummaryBand1, QStringLiteral("QRLabelTAMOUNT"), 142.3, 21.2);
    QRLabelTGST = AddTotal(SummaryBand1, QStringLiteral("QRLabelTGST"), 165.1, 19.6);
    SummaryBand1->BeforePrint = [this](ReportBand &, bool &) { SummaryBand1BeforePrint(); };

    bFirst = true;
    FormCreate();
}

TQRAccountsSum::~TQRAccountsSum()
{
    // dmRep is only used when present, and its purselog query is closed before the data module is
    // released.
    if (dmRep)
        dmRep->qryPurselog.Close();
    dmRep.reset();
}

void TQRAccountsSum::CreateAcntSumTable()
{
    // Close then Open starts the table afresh before any rows are appended.
    dxMemRep.Close();
    dxMemRep.Open();
    TIBOQuery &acc = dmRep->qryAccounts;
    acc.clearSQL();
    acc.setSQL(Sql::AccountsList);
    acc.setDatabase(&dmRep->IBODatabase);
    acc.Open();
    TIBOQuery &q = dmRep->qryPurselog;
    // Each account gets its own aggregate query. The purselog query is re-set and re-bound on
    // every pass with the period, the journal type and that account's code, so each row holds only
    // that account's sums.
    for (acc.First(); !acc.Eof(); acc.Next()) {
        const QString sAccountCode = acc.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString();
        q.clearSQL();
        q.setSQL(QStringLiteral(
                "select sum(amount) as curAmt, sum(gst) as curGst from purselog where jrnldate >= "
                ":STARTDATE and jrnldate <= :ENDDATE and jrnltype = :JRNLTYPE and accountcode = "
                ":accountcode;"));
        q.setDatabase(&dmRep->IBODatabase);
        q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(dStartDate);
        q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(dEndDate);
        q.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(sAccountCode);
        q.ParamByName(QStringLiteral("JRNLTYPE")).setAsString(sJrnlType);
        q.Open();
        q.First();
        // With no result row, both sums fall back to zero Money. Either way a row is appended
        // below, so every account returned by the accounts query appears in the report.
        const Money curTotAmt =
                q.IsEmpty() ? Money() : q.FieldByName(QStringLiteral("CURAMT")).AsCurrency();
        const Money curTotGst =
                q.IsEmpty() ? Money() : q.FieldByName(QStringLiteral("CURGST")).AsCurrency();
        q.Close();
        const qint32 pid = acc.FieldByName(QStringLiteral("PID")).AsInteger();
        dxMemRep.Append();
        dxMemRep.SetAsInteger(QStringLiteral("PID"), pid);
        dxMemRep.SetAsString(QStringLiteral("ACCOUNTCODE"), sAccountCode);
        dxMemRep.SetAsString(QStringLiteral("DESCRIPTION"),
                             acc.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
        dxMemRep.SetAsCurrency(QStringLiteral("AMOUNT"), curTotAmt);
        dxMemRep.SetAsCurrency(QStringLiteral("GST"), curTotGst);
        // SORTBY holds the PID as decimal text, so PID 42 gives "42".
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), QString::number(pid));
        dxMemRep.Post();
    }
    acc.Close();
}

void TQRAccountsSum::QuickRepBeforePrint()
{
    // The data is built on the first pass only. The totals are reset on every pass, so any later
    // pass sums the same rows starting from zero.
    if (bFirst) {
        bFirst = false;
        CreateReportData();
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG SUMMARY BY ACCOUNT");
        QRLabelREPHEAD2->Caption = QStringLiteral("Jounral Type: ") + sJrnlType;
        QRLabelREPHEAD3->Caption = PeriodLine(dStartDate, dEndDate);
        Caption = QStringLiteral("Account Purselog Summary");
        CreateAcntSumTable();
        // The engine walks the report by record count and index, and both are read from the memory
        // table.
        QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
        QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
        FillOwnerBlock();
    }
    rTotAmt = Money();
    rTotGst = Money();
}

void TQRAccountsSum::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    QRLabelPID->Caption = QString::number(dxMemRep.AsInteger(QStringLiteral("PID")));
    QRLabelACCOUNTCODE->Caption = dxMemRep.AsString(QStringLiteral("ACCOUNTCODE"));
    QRLabelDESCRIPTION->Caption = dxMemRep.AsString(QStringLiteral("DESCRIPTION"));
    const Money amount = dxMemRep.AsCurrency(QStringLiteral("AMOUNT"));
    const Money gst = dxMemRep.AsCurrency(QStringLiteral("GST"));
    QRLabelAMOUNT->Caption = DetailAmount(amount);
    QRLabelGST->Caption = DetailAmount(gst);
    // The running totals grow with each printed row, and SummaryBand1BeforePrint reads them.
    rTotAmt += amount;
    rTotGst += gst;
}

void TQRAccountsSum::SummaryBand1BeforePrint()
{
    QRLabelTAMOUNT->Caption = TotalAmount(rTotAmt);
    QRLabelTGST->Caption = TotalAmount(rTotGst);
}

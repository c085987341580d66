/*
 * Lays out the accounts list report: a page header with three headings above a rule, and a detail
 * band with three values. On the first QuickRepBeforePrint, it fills an in-memory table from the
 * accounts query and points the report's data set at that table, so each detail line reads the
 * current record. bFirst makes that setup run once per form, while the shading counters are shared
 * across the file.
 */
#include "plRptAccountList.h"

#include "plSql.h"

std::vector<TdxMemData::Field> AccountMemFields(); // plRptAccountSum.cpp

namespace {
// Shading state passed to ShadeBand for every detail line; it is file-wide, shared by every
// instance, and never reset here.
int iLine = 0;
bool bOdd = false;
} // namespace

TQRAccountsList::TQRAccountsList()
    : ReportForm(QPageLayout::Portrait, 42.9), dxMemRep(AccountMemFields())
{
    QRLabelREPHEAD1->Rect = QRectF(52.1, 2.1, 80.7, 11.6);
    QRLabelREPHEAD2->Enabled = false;
    QRLabelREPHEAD3->Enabled = false;
    QRLabelABN->Rect = QRectF(12.7, 23.8, 29.9, 3.4);

    ReportBand *h = PageHeaderBand;
    AddHeading(h, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 2.1, 32.0, 8.7);
    AddHeading(h, QStringLiteral("QRLabel2"), QStringLiteral("ACCOUNT CODE"), 18.8, 32.0, 34.1);
    AddHeading(h, QStringLiteral("QRLabel3"), QStringLiteral("ACCOUNT DESCRIPTION"), 60.3, 32.0,
               123.3);
    h->addHLine(QStringLiteral("QRShape1"), 0, 40.5, QuickRep.BandWidth());
    // Called after the rule at 40.5 is added, with the same position.
    KeepHeadingsAboveRule(h, 40.5);

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 2.1, 13.0);
    QRLabelACCOUNTCODE = AddValue(DetailBand1, QStringLiteral("QRLabelACCOUNTCODE"), 18.8, 34.1);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 60.3, 123.3);
    // Each detail line's captions are set from the table's current record just before the line
    // prints.
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    bFirst = true;
    FormCreate();
}

TQRAccountsList::~TQRAccountsList()
{
    // dmRep is released here explicitly, before the other members are destroyed.
    dmRep.reset();
}

void TQRAccountsList::CreateAcntSumTable()
{
    // The table is reopened before rows are appended, one per account row.
    dxMemRep.Close();
    dxMemRep.Open();
    TIBOQuery &acc = dmRep->qryAccounts;
    acc.clearSQL();
    acc.setSQL(Sql::AccountsList);
    acc.setDatabase(&dmRep->IBODatabase);
    acc.Open();
    for (acc.First(); !acc.Eof(); acc.Next()) {
        const qint32 pid = acc.FieldByName(QStringLiteral("PID")).AsInteger();
        dxMemRep.Append();
        dxMemRep.SetAsInteger(QStringLiteral("PID"), pid);
        dxMemRep.SetAsString(QStringLiteral("ACCOUNTCODE"),
                             acc.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString());
        dxMemRep.SetAsString(QStringLiteral("DESCRIPTION"),
                             acc.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
        // SORTBY holds the PID as text.
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), QString::number(pid));
        dxMemRep.Post();
    }
    acc.Close();
}

void TQRAccountsList::QuickRepBeforePrint()
{
    // Setup runs only on the first call; later generations reuse the filled table.
    if (!bFirst)
        return;
    bFirst = false;
    CreateReportData();
    QRLabelREPHEAD1->Caption = QStringLiteral("LIST OF ACCOUNTS DETAILS");
    Caption = QStringLiteral("Account List");
    CreateAcntSumTable();
    // The report reads its rows through these callbacks, which index the table filled just above.
    QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
    QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
    FillOwnerBlock();
}

void TQRAccountsList::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    QRLabelPID->Caption = QString::number(dxMemRep.AsInteger(QStringLiteral("PID")));
    QRLabelACCOUNTCODE->Caption = dxMemRep.AsString(QStringLiteral("ACCOUNTCODE"));
    QRLabelDESCRIPTION->Caption = dxMemRep.AsString(QStringLiteral("DESCRIPTION"));
}

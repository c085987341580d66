/*
 * Builds the account-grouped journal report in three stages. On the first print pass, the period's
 * journal rows of one type are copied into the in-memory table, each with its account's
 * description and a sort key. The report then walks that table by index, and band handlers fill
 * labels and keep running totals. Each detail row adds to both the account totals and the grand
 * totals; the account footer prints and zeroes the account totals, and the summary prints the
 * grand totals.
 */
#include "plRptPurselogDetl.h"

#include "plDates.h"
#include "plSql.h"

#include <QHash>

namespace {
// Kept at file scope, so the shading count and parity outlive each report object and are shared by
// every report of this type in the program.
int iLine = 0;
bool bOdd = false;

// The shared journal row fields plus the sort key, the account code and the account's description
// looked up from the accounts list.
std::vector<TdxMemData::Field> memFields()
{
    return journalRowFields({
            { QStringLiteral("SORTBY"), FieldType::Text, 40 },
            { QStringLiteral("ACCOUNTCODE"), FieldType::Text, 20 },
            { QStringLiteral("ACCOUNTDESC"), FieldType::Text, 80 },
    });
}
} // namespace

TQRPurselogDetl::TQRPurselogDetl() : ReportForm(QPageLayout::Landscape, 27.8), dxMemRep(memFields())
{
    QRLabelABN->Rect = QRectF(12.2, 23.8, 30.4, 3.4);
    QRLabelREPHEAD1->Rect = QRectF(95.5, 2.1, 80.7, 11.6);
    QRLabelREPHEAD2->Rect = QRectF(84.7, 14.6, 101.9, 6.6);
    QRLabelREPHEAD3->Rect = QRectF(84.7, 21.2, 101.9, 6.6);
    // Band width, used below to run rules from a column out to the right edge.
    const double bw = QuickRep.BandWidth();

    // The footer band is made first because the group is created with it as its footer.
    QRBand = QuickRep.addBand(BandType::GroupFooter, QStringLiteral("QRBand"), 10.6);
    QRGroupACCOUNT = QuickRep.addGroup(QStringLiteral("QRGroupACCOUNT"), 23.8, QRBand);
    // Groups are keyed by the current row's account code, read from the in-memory table the report
    // is walking.
    QRGroupACCOUNT->Expression = [this] {
        return dxMemRep.AsString(QStringLiteral("ACCOUNTCODE"));
    };
    QRLabelACCOUNT = QRGroupACCOUNT->addLabel(QStringLiteral("QRLabelACCOUNT"), 0.5, 3.7, 100, 5.0,
                                              QString(), 10, true);
    QRLabelACCOUNT->Font.italic = true;
    QRLabelACCOUNT->Font.underline = true;
    QRLabelACCOUNT->AutoSize = true;
    ReportBand *g = QRGroupACCOUNT;
    AddHeading(g, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 2.1, 13.2, 8.7);
    AddHeading(g, QStringLiteral("QRLabel2"), QStringLiteral("Journal Date"), 12.2, 13.2, 13.5);
    AddHeading(g, QStringLiteral("QRLabel3"), QStringLiteral("Journal Type"), 27.3, 13.2, 13.5);
    AddHeading(g, QStringLiteral("QRLabel4"), QStringLiteral("PAYMENT METHOD"), 47.6, 13.2, 18.5);
    AddHeading(g, QStringLiteral("QRLabel5"), QStringLiteral("PAYEE"), 71.7, 13.2, 18.5);
    AddHeading(g, QStringLiteral("QRLabel6"), QStringLiteral("REFERENCE"), 114.3, 13.2, 26.5);
    AddHeading(g, QStringLiteral("QRLabel7"), QStringLiteral("DESCRIPTION OF ITEM"), 143.4, 13.2,
               79.4);
    AddHeading(g, QStringLiteral("QRLabel8"), QStringLiteral("AMOUNT PAID"), 225.7, 13.2, 23.8,
               Qt::AlignRight);
    AddHeading(g, QStringLiteral("QRLabel9"), QStringLiteral("GST PAID"), 251.1, 13.2, 19.6,
               Qt::AlignRight);
    g->addHLine(QStringLiteral("QRShape1"), 0, 22.0, bw);
    KeepHeadingsAboveRule(g, 22.0);
    QRGroupACCOUNT->BeforePrint = [this](ReportBand &, bool &) { QRGroupACCOUNTBeforePrint(); };

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 2.1, 8.7);
    // A whole date is a little wider than its column at 8 pt; the box takes in
    // the gaps beside it so that the year is never cut.
    QRLabelJRNLDATE =
            AddValue(DetailBand1, QStringLiteral("QRLabelJRNLDATE"), 11.4, 15.3, Qt::AlignHCenter);
    QRLabelJRNLTYPE =
            AddValue(DetailBand1, QStringLiteral("QRLabelJRNLTYPE"), 27.3, 18.3, Qt::AlignHCenter);
    QRLabelPAYMETHOD = AddValue(DetailBand1, QStringLiteral("QRLabelPAYMETHOD"), 47.6, 21.2);
    QRLabelPAYEE = AddValue(DetailBand1, QStringLiteral("QRLabelPAYEE"), 71.7, 39.7);
    QRLabelREFERENCE = AddValue(DetailBand1, QStringLiteral("QRLabelREFERENCE"), 114.3, 26.5);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 143.4, 79.4);
    QRLabelAMOUNT =
            AddValue(DetailBand1, QStringLiteral("QRLabelAMOUNT"), 225.7, 23.8, Qt::AlignRight);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 251.1, 19.6, Qt::AlignRight);
    // Words and figures are printed whole; only the payee and the description are cut.
    for (ReportLabel *l :
         { QRLabelPID, QRLabelJRNLDATE, QRLabelJRNLTYPE, QRLabelPAYMETHOD, QRLabelREFERENCE })
        l->Whole = true;
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    // The subtotal rule runs from 207.4 to the band's right edge, over both money columns that
    // start at 225.7.
    QRBand->addHLine(QStringLiteral("QRShape2"), 207.4, 0, bw - 207.4);
    AddTotal(QRBand, QStringLiteral("QRLabel10"), 188.9, 34.1)->Caption = QStringLiteral("Total");
    QRLabelGAMT = AddTotal(QRBand, QStringLiteral("QRLabelGAMT"), 225.7, 23.8, 8);
    QRLabelGGST = AddTotal(QRBand, QStringLiteral("QRLabelGGST"), 251.1, 19.6, 8);
    QRBand->BeforePrint = [this](ReportBand &, bool &) { QRBandBeforePrint(); };

    SummaryBand = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand"), 7.4);
    SummaryBand->addHLine(QStringLiteral("QRShape3"), 188.9, 0, bw - 188.9);
    QRLabelSUPPLIERTOT = AddTotal(SummaryBand, QStringLiteral("QRLabelSUPPLIERTOT"), 188.9, 34.1);
    QRLabelSUPPLIERTOT->Caption = QStringLiteral("Grand Total");
    QRLabelTAMOUNT = AddTotal(SummaryBand, QStringLiteral("QRLabelTAMOUNT"), 225.7, 23.8);
    QRLabelTGST = AddTotal(SummaryBand, QStringLiteral("QRLabelTGST"), 251.1, 19.6);
    SummaryBand->BeforePrint = [this](ReportBand &, bool &) { SummaryBandBeforePrint(); };

    bFirst = true;
    FormCreate();
}

// Closes the journal query only when the data module exists, then releases the module.
TQRPurselogDetl::~TQRPurselogDetl()
{
    if (dmRep)
        dmRep->qryPurselog.Close();
    dmRep.reset();
}

// For codes 100 and 1001 with PIDs 7 and 2, the keys first differ at the fourth character,
// separator against '1', so account 100 comes first. PIDs compare as text, so within one account
// PID 10 sorts before PID 9.
QString TQRPurselogDetl::SortKey(const QString &accountCode, qint32 pid)
{
    // The separator sorts before every character a code can hold, so a code
    // that begins another (100, 1001) still sorts wholly before it; for codes
    // of one length the order is that of the code followed by the PID.
    return accountCode + QChar(1) + QString::number(pid);
}

void TQRPurselogDetl::CreateAcntDetlTable()
{
    dxMemRep.Close();
    dxMemRep.Open();

    // The accounts list is read whole into a hash before the journal rows are copied, so each
    // row's description is a lookup rather than a query.
    TIBOQuery &acc = dmRep->qryAccounts;
    acc.clearSQL();
    acc.setSQL(Sql::AccountsList);
    acc.setDatabase(&dmRep->IBODatabase);
    acc.Open();

    TIBOQuery &q = dmRep->qryPurselog;
    q.clearSQL();
    // Only entries of the chosen journal type dated within the period, both ends included; no
    // order is asked of the database here.
    q.setSQL(QStringLiteral(
            "select * from purselog where jrnldate >= :STARTDATE and jrnldate <= :ENDDATE and "
            "jrnltype = :JRNLTYPE;"));
    q.setDatabase(&dmRep->IBODatabase);
    q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(dStartDate);
    q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(dEndDate);
    q.ParamByName(QStringLiteral("JRNLTYPE")).setAsString(sJrnlType);
    q.Open();

    // The first account in code order whose code matches, case ignored.
    QHash<QString, QString> descriptions;
    for (acc.First(); !acc.Eof(); acc.Next()) {
        const QString key =
                acc.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString().toCaseFolded();
        // A later account whose code differs only in case from one already seen is skipped, so the
        // first description in the list wins.
        if (!descriptions.contains(key))
            descriptions.insert(key, acc.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
    }

    for (q.First(); !q.Eof(); q.Next()) {
        const JournalEntry e = readJournalEntry(q);
        const qint32 pid = q.FieldByName(QStringLiteral("PID")).AsInteger();
        dxMemRep.Append();
        setJournalRow(dxMemRep, pid, e);
        // A code with no account gets an empty description, since QHash::value returns a default
        // QString, and its group heading then ends in a bare dash.
        dxMemRep.SetAsString(QStringLiteral("ACCOUNTDESC"),
                             descriptions.value(e.accountCode.toCaseFolded()));
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), SortKey(e.accountCode, pid));
        dxMemRep.Post();
    }
    // Both queries are closed once copied; the report prints from the table alone.
    acc.Close();
    q.Close();
}

// Builds the data only on the first call; later passes over the report reuse the same table.
void TQRPurselogDetl::QuickRepBeforePrint()
{
    if (bFirst) {
        bFirst = false;
        // Runs before the journal table is built, which reads its queries through dmRep.
        CreateReportData();
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG DETAILED REPORT (Grouped by Account)");
        QRLabelREPHEAD2->Caption = QStringLiteral("Journal Type: ") + sJrnlType;
        QRLabelREPHEAD3->Caption = PeriodLine(dStartDate, dEndDate);
        Caption = QStringLiteral("Purselog Summary");
        CreateAcntDetlTable();
        // Rows are reached by index in the in-memory table, so every band handler reads the
        // current row from dxMemRep.
        QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
        QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
        FillOwnerBlock();
    }
    // Totals are zeroed at the start of every pass, so a repeated pass does not add onto the
    // figures of the last one.
    curGrpAmt = curGrpGst = curTotAmt = curTotGst = Money();
}

// The heading is "CODE: ", the code, " - " and the description, all taken from the current row.
void TQRPurselogDetl::QRGroupACCOUNTBeforePrint()
{
    QRLabelACCOUNT->Caption = QStringLiteral("CODE: ")
            + dxMemRep.AsString(QStringLiteral("ACCOUNTCODE")) + QStringLiteral(" - ")
            + dxMemRep.AsString(QStringLiteral("ACCOUNTDESC"));
}

void TQRPurselogDetl::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    const TdxMemData &m = dxMemRep;
    QRLabelPID->Caption = QString::number(m.AsInteger(QStringLiteral("PID")));
    QRLabelJRNLDATE->Caption = formatShortDate(m.AsDate(QStringLiteral("JRNLDATE")));
    QRLabelJRNLTYPE->Caption = m.AsString(QStringLiteral("JRNLTYPE"));
    QRLabelPAYMETHOD->Caption = m.AsString(QStringLiteral("PAYMETHOD"));
    QRLabelPAYEE->Caption = m.AsString(QStringLiteral("PAYEE"));
    QRLabelREFERENCE->Caption = m.AsString(QStringLiteral("REFERENCE"));
    QRLabelDESCRIPTION->Caption = m.AsString(QStringLiteral("DESCRIPTION"));
    const Money amount = m.AsCurrency(QStringLiteral("AMOUNT"));
    const Money gst = m.AsCurrency(QStringLiteral("GST"));
    QRLabelAMOUNT->Caption = DetailAmount(amount);
    QRLabelGST->Caption = DetailAmount(gst);
    // Every row counts twice: once in its account's totals and once in the grand totals.
    curGrpAmt += amount;
    curTotAmt += amount;
    curGrpGst += gst;
    curTotGst += gst;
}

// Prints the account's subtotals, then zeroes them so the next account starts from nothing; the
// grand totals carry on.
void TQRPurselogDetl::QRBandBeforePrint()
{
    QRLabelGGST->Caption = DetailAmount(curGrpGst);
    QRLabelGAMT->Caption = DetailAmount(curGrpAmt);
    curGrpAmt = Money();
    curGrpGst = Money();
}

void TQRPurselogDetl::SummaryBandBeforePrint()
{
    QRLabelTAMOUNT->Caption = TotalAmount(curTotAmt);
    QRLabelTGST->Caption = TotalAmount(curTotGst);
}

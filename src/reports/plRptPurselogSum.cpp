#include "plRptPurselogSum.h"

#include "plDates.h"

namespace {
// Lines printed by this report since the program started: the shading goes on
// from one run to the next.
int iLine = 0;
bool bOdd = false;
} // namespace

TQRPurselogSum::TQRPurselogSum() : ReportForm(QPageLayout::Landscape, 44.2)
{
    QRLabelREPHEAD1->Rect = QRectF(72.2, 2.1, 127.3, 6.6);
    QRLabelREPHEAD2->Rect = QRectF(84.7, 11.4, 101.9, 5.6);
    QRLabelREPHEAD3->Rect = QRectF(84.7, 17.7, 101.9, 5.6);

    ReportBand *h = PageHeaderBand;
    AddHeading(h, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 0.8, 33.1, 7.9);
    AddHeading(h, QStringLiteral("QRLabel2"), QStringLiteral("Journal Date"), 10.6, 33.1, 14.6);
    AddHeading(h, QStringLiteral("QRLabel3"), QStringLiteral("Journal Type"), 26.2, 33.1, 15.9);
    AddHeading(h, QStringLiteral("QRLabel4"), QStringLiteral("PAYMENT METHOD"), 43.1, 33.1, 21.2);
    AddHeading(h, QStringLiteral("QRLabel5"), QStringLiteral("PAYEE"), 65.6, 33.1, 39.7);
    AddHeading(h, QStringLiteral("QRLabel6"), QStringLiteral("REFERENCE"), 106.9, 33.1, 26.5);
    AddHeading(h, QStringLiteral("QRLabel7"), QStringLiteral("DESCRIPTION OF ITEM"), 135.2, 33.1,
               66.1);
    AddHeading(h, QStringLiteral("QRLabel8"), QStringLiteral("ACCOUNT CODE"), 202.9, 33.1, 23.8);
    AddHeading(h, QStringLiteral("QRLabel9"), QStringLiteral("AMOUNT PAID"), 228.3, 33.1, 21.2,
               Qt::AlignRight);
    AddHeading(h, QStringLiteral("QRLabel10"), QStringLiteral("GST PAID"), 251.1, 33.1, 19.6,
               Qt::AlignRight);
    h->addHLine(QStringLiteral("QRShape1"), 0, 41.5, QuickRep.BandWidth());
    KeepHeadingsAboveRule(h, 41.5);

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 0.8, 7.9);
    QRLabelJRNLDATE =
            AddValue(DetailBand1, QStringLiteral("QRLabelJRNLDATE"), 10.6, 14.6, Qt::AlignHCenter);
    QRLabelJRNLTYPE = AddValue(DetailBand1, QStringLiteral("QRLabelJRNLTYPE"), 26.2, 15.9);
    QRLabelPAYMETHOD = AddValue(DetailBand1, QStringLiteral("QRLabelPAYMETHOD"), 43.1, 21.2);
    QRLabelPAYEE = AddValue(DetailBand1, QStringLiteral("QRLabelPAYEE"), 65.6, 39.7);
    QRLabelREFERENCE = AddValue(DetailBand1, QStringLiteral("QRLabelREFERENCE"), 106.9, 26.5);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 135.2, 66.1);
    QRLabelACCOUNTCODE = AddValue(DetailBand1, QStringLiteral("QRLabelACCOUNTCODE"), 202.9, 23.8);
    QRLabelAMOUNT =
            AddValue(DetailBand1, QStringLiteral("QRLabelAMOUNT"), 228.3, 21.2, Qt::AlignRight);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 251.1, 19.6, Qt::AlignRight);
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    SummaryBand1 = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand1"), 7.4);
    SummaryBand1->addHLine(QStringLiteral("QRShape2"), 198.4, 0, QuickRep.BandWidth() - 198.4);
    QRLabelSUPPLIERTOT = AddTotal(SummaryBand1, QStringLiteral("QRLabelSUPPLIERTOT"), 188.9, 34.1);
    QRLabelSUPPLIERTOT->Caption = QStringLiteral("Total");
    QRLabelTAMOUNT = AddTotal(SummaryBand1, QStringLiteral("QRLabelTAMOUNT"), 228.3, 21.2);
    QRLabelTGST = AddTotal(SummaryBand1, QStringLiteral("QRLabelTGST"), 251.1, 19.6);
    SummaryBand1->BeforePrint = [this](ReportBand &, bool &) { SummaryBand1BeforePrint(); };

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
        QuickRep.DataSet.RecordCount = [&q] { return q.RecordCount(); };
        QuickRep.DataSet.MoveTo = [&q](int i) { q.MoveTo(i); };

        FillOwnerBlock();
    }
    rTotAmt = Money();
    rTotGst = Money();
}

void TQRPurselogSum::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    const TIBOQuery &q = dmRep->qryPurselog;
    auto f = [&q](const char *name) { return q.FieldByName(QLatin1String(name)); };
    QRLabelPID->Caption = f("PID").AsString();
    QRLabelJRNLDATE->Caption = formatShortDate(f("JRNLDATE").AsDate());
    QRLabelJRNLTYPE->Caption = f("JRNLTYPE").AsString();
    QRLabelPAYMETHOD->Caption = f("PAYMETHOD").AsString();
    QRLabelPAYEE->Caption = f("PAYEE").AsString();
    QRLabelREFERENCE->Caption = f("REFERENCE").AsString();
    QRLabelDESCRIPTION->Caption = f("DESCRIPTION").AsString();
    QRLabelACCOUNTCODE->Caption = f("ACCOUNTCODE").AsString();
    const Money amount = f("AMOUNT").AsCurrency();
    const Money gst = f("GST").AsCurrency();
    QRLabelAMOUNT->Caption = DetailAmount(amount);
    QRLabelGST->Caption = DetailAmount(gst);
    rTotAmt += amount;
    rTotGst += gst;
}

void TQRPurselogSum::SummaryBand1BeforePrint()
{
    QRLabelTAMOUNT->Caption = TotalAmount(rTotAmt);
    QRLabelTGST->Caption = TotalAmount(rTotGst);
}

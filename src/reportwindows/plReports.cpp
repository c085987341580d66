/*
 * Runs each report from its menu command. It asks for the period (and, for the journal reports,
 * the journal type), builds the report object, sets its dates and previews it maximised. The
 * report object is owned by a unique_ptr in the running function and so outlives the modal
 * preview. A cancelled option dialog returns before any report is built. The BAS worksheet
 * prepares and previews itself, so lodgement commands can be added to its preview.
 */
#include "plReports.h"

#include "plDates.h"
#include "plDateEdit.h"
#include "plLodgeDialogs.h"
#include "plMessages.h"
#include "plReportOptions.h"
#include "plReportPreview.h"
#include "plRptAccountList.h"
#include "plRptAccountSum.h"
#include "plRptBASWorksheet.h"
#include "plRptGSTListing.h"
#include "plRptPurselogDetl.h"
#include "plRptPurselogGrid.h"
#include "plRptPurselogSum.h"
#include "plSelectBasPeriod.h"
#include "plSelectPeriod.h"

#include <QComboBox>

namespace {

// A period dialog (the options or the dates alone) proposing the current
// month; null when it was not answered with Select, else the dialog with
// the period taken from it.
template<class Dialog>
std::unique_ptr<Dialog> AskPeriod(QDate &start, QDate &end)
{
    // The current month is proposed. After Select, both dates are read back as entered.
    currentMonthPeriod(start, end);
    auto dlg = std::make_unique<Dialog>(nullptr);
    dlg->setWindowTitle(QStringLiteral("Select Report Options"));
    dlg->cxDateEditSTARTPERIOD->setDate(start);
    dlg->cxDateEditENDPERIOD->setDate(end);
    dlg->exec();
    // Tag 1 means Select was pressed. Any other close returns null and leaves start and end at the
    // proposed month.
    if (dlg->Tag != 1)
        return nullptr;
    start = dlg->cxDateEditSTARTPERIOD->date();
    end = dlg->cxDateEditENDPERIOD->date();
    // The dialog is returned alive so AskReportOptions can still read the journal type from it.
    return dlg;
}

bool AskReportOptions(QDate &start, QDate &end, QString &jrnlType)
{
    const auto dlg = AskPeriod<TSelectReportOptions>(start, end);
    if (!dlg)
        return false;
    jrnlType = dlg->cxComboBoxJRNLTYPE->currentText();
    return true;
}

bool AskDatePeriod(QDate &start, QDate &end)
{
    return AskPeriod<TSelectDatePeriod>(start, end) != nullptr;
}

void ShowReport(ReportForm &rep)
{
    rep.PreviewMaximized = true;
    rep.Preview();
}

// Shared by the three journal reports; each takes the same period and journal type.
template<typename Report>
void RunJournalReport()
{
    QDate start, end;
    QString type;
    if (!AskReportOptions(start, end, type))
        return;
    auto rep = std::make_unique<Report>();
    rep->dStartDate = start;
    rep->dEndDate = end;
    rep->sJrnlType = type;
    ShowReport(*rep);
}

} // namespace

void runAccountsListReport()
{
    auto rep = std::make_unique<TQRAccountsList>();
    ShowReport(*rep);
}

void runPurselogDetailsReport()
{
    RunJournalReport<TQRPurselogSum>();
}

void runPurselogByAccountReport()
{
    RunJournalReport<TQRPurselogDetl>();
}

void runAccountSummaryReport()
{
    RunJournalReport<TQRAccountsSum>();
}

void runGSTSummaryReport()
{
    QDate start, end;
    if (!AskDatePeriod(start, end))
        return;
    auto rep = std::make_unique<TQRGSTListing>();
    rep->dStartDate = start;
    rep->dEndDate = end;
    ShowReport(*rep);
}

void runBasWorksheetReport(const QDate &today)
{
    auto dlg = std::make_unique<BasPeriodDialog>(today);
    if (dlg->exec() != QDialog::Accepted)
        return;
    auto rep = std::make_unique<BasWorksheetReport>();
    rep->startDate = dlg->startDate();
    rep->endDate = dlg->endDate();
    // The dialog is destroyed before the report is prepared and previewed.
    dlg.reset();
    // The preview of a worksheet can lodge its period, or unlock it.
    ReportDocument doc;
    if (!runCommand([&] { doc = rep->Prepare(); }))
        return;
    ReportPreview preview(*rep, std::move(doc));
    addLodgementCommands(preview, *rep);
    preview.run(true);
}

void runCustomReport(const GridViewSource &grid)
{
    auto rep = std::make_unique<TQRPurselogGrid>();
    // Only a pointer to the grid is kept, so the grid must outlive the preview.
    rep->oGridTVDB = &grid;
    ShowReport(*rep);
}

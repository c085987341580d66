/*
 * Turns a report request into a ready report form and writes it to a PDF or HTML file. The
 * constructor picks the form by kind and copies the request's period and journal type into it. The
 * "custom" kind also opens its own connection, runs the journal list, narrows it with a find
 * filter and hands the form a view over those rows. exportReport loads settings before building
 * the job.
 */
#include "plReportJob.h"

#include "plData.h"
#include "plDates.h"
#include "plFindFilter.h"
#include "plJournalSelect.h"
#include "plRptAccountList.h"
#include "plRptAccountSum.h"
#include "plRptBASWorksheet.h"
#include "plRptGSTListing.h"
#include "plRptPurselogDetl.h"
#include "plRptPurselogGrid.h"
#include "plRptPurselogSum.h"
#include "plSettingsRow.h"
#include "plSql.h"

#include <stdexcept>

void currentMonthPeriod(QDate &start, QDate &end)
{
    // The period covers the first to the last day of the program's current month, so a 30-day
    // month ends on day 30.
    const QDate today = programToday();
    start = QDate(today.year(), today.month(), 1);
    end = QDate(today.year(), today.month(), today.daysInMonth());
}

// --- by kind ------------------------------------------------------------------

QStringList ReportJob::ReportKinds()
{
    return { QStringLiteral("journal"),      QStringLiteral("by-account"),
             QStringLiteral("gst"),          QStringLiteral("account-summary"),
             QStringLiteral("account-list"), QStringLiteral("custom"),
             QStringLiteral("bas") };
}

ReportJob::ReportJob(const ReportRequest &r)
{
    // This step is shared by the three journal-based kinds. It returns the same pointer so the
    // result can be moved straight into m_form.
    auto journal = [&r](auto rep) {
        rep->dStartDate = r.start;
        rep->dEndDate = r.end;
        rep->sJrnlType = r.jrnlType;
        return rep;
    };
    if (r.kind == QLatin1String("journal")) {
        m_form = journal(std::make_unique<TQRPurselogSum>());
    } else if (r.kind == QLatin1String("by-account")) {
        m_form = journal(std::make_unique<TQRPurselogDetl>());
    } else if (r.kind == QLatin1String("account-summary")) {
        m_form = journal(std::make_unique<TQRAccountsSum>());
    } else if (r.kind == QLatin1String("gst")) {
        // The GST listing takes only the period and no journal type.
        auto rep = std::make_unique<TQRGSTListing>();
        rep->dStartDate = r.start;
        rep->dEndDate = r.end;
        m_form = std::move(rep);
    } else if (r.kind == QLatin1String("bas")) {
        auto rep = std::make_unique<BasWorksheetReport>();
        rep->startDate = r.start;
        rep->endDate = r.end;
        m_form = std::move(rep);
    } else if (r.kind == QLatin1String("account-list")) {
        m_form = std::make_unique<TQRAccountsList>();
    } else if (r.kind == QLatin1String("custom")) {
        // The main window's journal list, narrowed as its find panel would.
        m_data = std::make_unique<TData>(nullptr, true);
        TIBOQuery &q = m_data->qryPurselog;
        q.setSQL(Sql::JournalList);
        q.setDatabase(&m_data->IBODatabase);
        q.Open();
        // The store can be null. The filter runs only when there are rows and the filter is
        // non-empty; otherwise no order is passed to the view.
        std::shared_ptr<const RowStore> rows = q.store();
        std::shared_ptr<const std::vector<int>> order;
        const FindFilter filter(r.filter);
        if (rows && !filter.isEmpty())
            order = std::make_shared<const std::vector<int>>(
                    filter.apply(*rows, journalFindColumns(*rows)));
        // An empty store with no fields means the view always has a store behind it.
        if (!rows)
            rows = std::make_shared<const RowStore>(std::vector<FieldDef>{});
        m_view = std::make_unique<RowStoreView>(rows, order);
        auto rep = std::make_unique<TQRPurselogGrid>();
        // The form holds a raw pointer into m_view, so the view must outlive the form.
        rep->oGridTVDB = m_view.get();
        m_form = std::move(rep);
    } else {
        // Any kind outside ReportKinds ends construction with an exception.
        throw std::invalid_argument("unknown report kind " + r.kind.toStdString());
    }
}

ReportJob::~ReportJob()
{
    // Resetting the form explicitly makes it go first, whatever order the members are declared in.
    m_form.reset(); // before the rows it may read
}

void ReportJob::exportTo(const QString &format, const QString &fileName)
{
    // The format must match exactly, including case.
    if (format == QLatin1String("pdf"))
        m_form->ExportPDF(fileName);
    else if (format == QLatin1String("html"))
        m_form->ExportHTML(fileName);
    else
        throw std::invalid_argument("unknown format " + format.toStdString());
}

void exportReport(const ReportRequest &request, const QString &format, const QString &fileName)
{
    {
        // This connection is scoped so it is closed before the job opens the report's own
        // connection.
        TData dm(nullptr, true);
        LoadSettings(&dm);
    }
    ReportJob job(request);
    job.exportTo(format, fileName);
}

#pragma once
// Running the reports: the commands of the main window and the accounts
// window, and the same reports rendered to a file (command line, tests).

#include "plGridViewSource.h"

#include "plGlobals.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class TData;
class ReportForm;

// Reports > Accounts List; the accounts window's "Account List".
void RunAccountsListReport();
// Reports > Purselog details (asks for the journal type and period first).
void RunPurselogDetailsReport();
// Reports > Purselog by account (asks for the journal type and period first).
void RunPurselogByAccountReport();
// Reports > GST Summary (asks for the period first).
void RunGSTSummaryReport();
// Reports > BAS Worksheet (asks for the period first; `today` decides the
// quarter it proposes).
void RunBasWorksheetReport(const QDate &today = ProgramToday());
// The accounts window's "Print ALL" (asks for the journal type and period first).
void RunAccountSummaryReport();
// The main window's Print: the grid's rows in the grid's order.
void RunCustomReport(const GridViewSource &grid);

// The period the option dialogs propose: the current calendar month.
void CurrentMonthPeriod(QDate &start, QDate &end);

// One report by kind, set up as its command would set it up.
struct ReportRequest
{
    QString kind; // one of ReportKinds()
    QDate start, end;
    QString jrnlType = QStringLiteral("PURCHASES");
    QString filter; // custom: the find panel's text
};

// Loads the settings row into the global settings (owner block, ABN) as
// start-up does, then renders the report to the file: what the command line
// writes. format: "pdf" or "html".
void ExportReport(const ReportRequest &request, const QString &format, const QString &fileName);

class ReportJob
{
public:
    // journal, by-account, gst, account-summary, account-list, custom, bas
    static QStringList ReportKinds();

    // Throws std::invalid_argument for an unknown kind; the custom kind reads
    // the journal list ("select * from purselog order by jrnldate desc, pid
    // desc;") through a connection of its own and narrows it by the filter.
    explicit ReportJob(const ReportRequest &request);
    ~ReportJob();

    ReportForm &form() { return *m_form; }
    // format: "pdf" or "html". Throws on any failure; no file is left then.
    void exportTo(const QString &format, const QString &fileName);

private:
    std::unique_ptr<TData> m_data;
    std::unique_ptr<GridViewSource> m_view;
    std::unique_ptr<ReportForm> m_form;
};

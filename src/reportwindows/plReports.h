#pragma once
// Running the reports from the commands of the main window and the accounts
// window: the option dialogs, then the preview.

#include "plDates.h"
#include "plGridViewSource.h"
#include "plReportJob.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class TData;
class ReportForm;

// Reports > Accounts List; the accounts window's "Account List".
void runAccountsListReport();
// Reports > Purselog details (asks for the journal type and period first).
void runPurselogDetailsReport();
// Reports > Purselog by account (asks for the journal type and period first).
void runPurselogByAccountReport();
// Reports > GST Summary (asks for the period first).
void runGSTSummaryReport();
// Reports > BAS Worksheet (asks for the period first; `today` decides the
// quarter it proposes).
void runBasWorksheetReport(const QDate &today = programToday());
// The accounts window's "Print ALL" (asks for the journal type and period first).
void runAccountSummaryReport();
// The main window's Print: the grid's rows in the grid's order.
void runCustomReport(const GridViewSource &grid);

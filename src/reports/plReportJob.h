#pragma once
// One report by kind, set up as its command would set it up, and rendered to
// a file: what the command line writes, and what tests check.

#include "plGridViewSource.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class TData;
class ReportForm;

// The period the option dialogs propose: the current calendar month.
void currentMonthPeriod(QDate &start, QDate &end);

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
void exportReport(const ReportRequest &request, const QString &format, const QString &fileName);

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

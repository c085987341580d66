// purselog-admin report: renders one of the program's reports to a PDF or an
// HTML file, exactly as its preview would show it.

#include "adminArgs.h"
#include "adminCommands.h"

#include "plBasPeriod.h"
#include "plReportJob.h"

#include <QDate>
#include <QFileInfo>

#include <cstdio>

namespace {

// The list of kinds comes from ReportJob::ReportKinds, so this text always names the kinds that
// the check against that same list accepts. Like every argument error here, it returns 2.
int reportUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin report: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin report KIND --format pdf|html --out FILE [--from YYYY-MM-DD "
            "--to YYYY-MM-DD]\n"
            "       [--type TEXT] [--filter TEXT] [--ini FILE]\n"
            "  KIND: %s\n"
            "  The period defaults to the current month (bas: the last quarter that has ended), "
            "the type\n"
            "  to PURCHASES; --filter (custom only) narrows the journal list as the find panel "
            "does.\n",
            qPrintable(ReportJob::ReportKinds().join(QStringLiteral(", "))));
    return 2;
}

} // namespace

int cmdReport(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption(
            { QStringLiteral("format"), QStringLiteral("pdf or html."), QStringLiteral("FORMAT") });
    p.addOption({ QStringLiteral("out"), QStringLiteral("The file to write."),
                  QStringLiteral("FILE") });
    p.addOption({ QStringLiteral("from"),
                  QStringLiteral("First day of the period (default: this month)."),
                  QStringLiteral("YYYY-MM-DD") });
    p.addOption({ QStringLiteral("to"), QStringLiteral("Last day of the period."),
                  QStringLiteral("YYYY-MM-DD") });
    p.addOption({ QStringLiteral("type"), QStringLiteral("Journal type (default PURCHASES)."),
                  QStringLiteral("TEXT") });
    p.addOption({ QStringLiteral("filter"),
                  QStringLiteral("Narrows the custom report as the find panel does."),
                  QStringLiteral("TEXT") });
    if (const auto done = ParseCommand(
                p, QStringLiteral("report KIND"),
                QStringLiteral("Renders a report to a PDF or HTML file, exactly as its preview "
                               "shows it. KIND: %1.")
                        .arg(ReportJob::ReportKinds().join(QStringLiteral(", "))),
                args, 1))
        return *done;
    const QStringList positional = p.positionalArguments();
    // Exactly one positional word is required: the report kind. Both none and two give this usage
    // error.
    if (positional.size() != 1)
        return reportUsage(QStringLiteral("name one report kind"));

    ReportRequest r;
    r.kind = positional.first();
    // Kind names must match an entry of ReportKinds exactly, so a kind in different letter case is
    // rejected as unknown.
    if (!ReportJob::ReportKinds().contains(r.kind))
        return reportUsage(QStringLiteral("unknown report kind %1").arg(r.kind));
    const QString format = p.value(QStringLiteral("format"));
    // Only the exact lower-case words pdf and html pass; a missing --format reads as empty and
    // fails the same way.
    if (format != QLatin1String("pdf") && format != QLatin1String("html"))
        return reportUsage(QStringLiteral("--format must be pdf or html"));
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty())
        return reportUsage(QStringLiteral("--out names the file to write"));

    // The default period depends on the kind. For bas it is the last quarter that ended before the
    // system date; for every other kind it is the current month.
    const bool bas = r.kind == QLatin1String("bas");
    if (bas) {
        const BasPeriod last = lastEndedQuarter(QDate::currentDate());
        r.start = last.start;
        r.end = last.end;
    } else {
        currentMonthPeriod(r.start, r.end);
    }
    // Each of --from and --to overrides only its own end. For example, gst with only --from set
    // keeps the end at the last day of the current month.
    for (const char *name : { "from", "to" }) {
        const QString key = QLatin1String(name);
        if (!p.isSet(key))
            continue;
        const QDate d = QDate::fromString(p.value(key), Qt::ISODate);
        // The length check requires exactly ten characters, so only the YYYY-MM-DD form is taken
        // even where the ISO parser would accept another spelling.
        if (!d.isValid() || p.value(key).size() != 10)
            return reportUsage(QStringLiteral("--%1 must be a date written YYYY-MM-DD").arg(key));
        (key == QLatin1String("from") ? r.start : r.end) = d;
    }
    // Only bas refuses a period that starts after it ends; the other kinds pass such a period on
    // to exportReport as given.
    if (bas && r.start > r.end)
        return reportUsage(QStringLiteral("the period starts after it ends"));
    // --type is applied to the request for every kind; --filter, below, is refused unless the kind
    // is custom.
    if (p.isSet(QStringLiteral("type")))
        r.jrnlType = p.value(QStringLiteral("type"));
    if (p.isSet(QStringLiteral("filter"))) {
        if (r.kind != QLatin1String("custom"))
            return reportUsage(QStringLiteral("--filter applies to the custom report only"));
        r.filter = p.value(QStringLiteral("filter"));
    }

    // The configuration is loaded only after every argument has been checked, so a usage error
    // never touches the books.
    LoadConfig(p);
    exportReport(r, format, out);
    // The absolute path is printed so that a script knows where the file went whatever its working
    // directory.
    printf("%s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}

// purselog-admin report: renders one of the program's reports to a PDF or an
// HTML file, exactly as its preview would show it.

#include "adminCommands.h"

#include "plBasPeriod.h"
#include "plGlobals.h"
#include "plReports.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

namespace {

int reportUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin report: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin report KIND --format pdf|html --out FILE [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
            "       [--type TEXT] [--filter TEXT] [--ini FILE]\n"
            "  KIND: %s\n"
            "  The period defaults to the current month (bas: the last quarter that has ended), the type\n"
            "  to PURCHASES; --filter (custom only) narrows the journal list as the find panel does.\n",
            qPrintable(TReportJob::ReportKinds().join(QStringLiteral(", "))));
    return 2;
}

} // namespace

int cmdReport(const QStringList &args)
{
    static const QStringList known = {QStringLiteral("format"), QStringLiteral("out"), QStringLiteral("from"),
                                      QStringLiteral("to"), QStringLiteral("type"), QStringLiteral("filter"),
                                      QStringLiteral("ini")};
    QStringList positional;
    QHash<QString, QString> opt;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a.startsWith(QLatin1String("--"))) {
            const QString name = a.mid(2);
            if (!known.contains(name))
                return reportUsage(QStringLiteral("unknown option %1").arg(a));
            if (i + 1 >= args.size())
                return reportUsage(QStringLiteral("%1 needs a value").arg(a));
            opt.insert(name, args.at(++i));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 1)
        return reportUsage(QStringLiteral("name one report kind"));

    TReportRequest r;
    r.kind = positional.first();
    if (!TReportJob::ReportKinds().contains(r.kind))
        return reportUsage(QStringLiteral("unknown report kind %1").arg(r.kind));
    const QString format = opt.value(QStringLiteral("format"));
    if (format != QLatin1String("pdf") && format != QLatin1String("html"))
        return reportUsage(QStringLiteral("--format must be pdf or html"));
    const QString out = opt.value(QStringLiteral("out"));
    if (out.isEmpty())
        return reportUsage(QStringLiteral("--out names the file to write"));

    const bool bas = r.kind == QLatin1String("bas");
    if (bas) {
        const BasPeriod last = LastEndedQuarter(QDate::currentDate());
        r.start = last.start;
        r.end = last.end;
    } else {
        CurrentMonthPeriod(r.start, r.end);
    }
    for (const char *name : {"from", "to"}) {
        const QString key = QLatin1String(name);
        if (!opt.contains(key))
            continue;
        const QDate d = QDate::fromString(opt.value(key), Qt::ISODate);
        if (!d.isValid() || opt.value(key).size() != 10)
            return reportUsage(QStringLiteral("--%1 must be a date written YYYY-MM-DD").arg(key));
        (key == QLatin1String("from") ? r.start : r.end) = d;
    }
    if (bas && r.start > r.end)
        return reportUsage(QStringLiteral("the period starts after it ends"));
    if (opt.contains(QStringLiteral("type")))
        r.jrnlType = opt.value(QStringLiteral("type"));
    if (opt.contains(QStringLiteral("filter"))) {
        if (r.kind != QLatin1String("custom"))
            return reportUsage(QStringLiteral("--filter applies to the custom report only"));
        r.filter = opt.value(QStringLiteral("filter"));
    }

    if (opt.contains(QStringLiteral("ini")))
        LoadIniConfigFrom(opt.value(QStringLiteral("ini")));
    else
        LoadIniConfig();
    ExportReport(r, format, out);
    printf("%s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}

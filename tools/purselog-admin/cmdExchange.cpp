// purselog-admin import and export: bank statements into the journal, and
// journal entries out to CSV or XLSX.

#include "adminCommands.h"

#include "plData.h"
#include "plExport.h"
#include "plGlobals.h"
#include "plImport.h"
#include "plImportProfiles.h"
#include "plJournalSelect.h"
#include "plStatementReaders.h"

#include <QFileInfo>
#include <QHash>

#include <cstdio>

namespace {

struct Options
{
    QStringList positional;
    QHash<QString, QString> values;
    QStringList flags;
    QString problem;
};

Options parseOptions(const QStringList &args, const QStringList &withValue, const QStringList &flags)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            o.positional << a;
            continue;
        }
        const QString name = a.mid(2);
        if (flags.contains(name)) {
            o.flags << name;
        } else if (withValue.contains(name)) {
            if (i + 1 >= args.size()) {
                o.problem = QStringLiteral("%1 needs a value").arg(a);
                return o;
            }
            o.values.insert(name, args.at(++i));
        } else {
            o.problem = QStringLiteral("unknown option %1").arg(a);
            return o;
        }
    }
    return o;
}

void loadIni(const Options &o)
{
    if (o.values.contains(QStringLiteral("ini")))
        LoadIniConfigFrom(o.values.value(QStringLiteral("ini")));
    else
        LoadIniConfig();
}

int importUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin import: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin import FILE [--format ofx|qif|csv] [--profile NAME] [--account CODE]\n"
            "       [--method TEXT] [--dry-run] [--ini FILE]\n"
            "       CSV columns (counted from 1): --delimiter C --skip N --date-col N --date-order dmy|mdy|ymd\n"
            "       --amount-col N | --debit-col N --credit-col N  --payee-col N --desc-col N --ref-col N\n");
    return 2;
}

int exportUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin export: %s\n", qPrintable(problem));
    fprintf(stderr, "usage: purselog-admin export --format csv|xlsx --out FILE [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
                    "       [--type TEXT] [--filter TEXT] [--ini FILE]\n");
    return 2;
}

} // namespace

int cmdImport(const QStringList &args)
{
    static const QStringList cols = {QStringLiteral("date-col"),  QStringLiteral("amount-col"),
                                     QStringLiteral("debit-col"), QStringLiteral("credit-col"),
                                     QStringLiteral("payee-col"), QStringLiteral("desc-col"),
                                     QStringLiteral("ref-col"),   QStringLiteral("skip")};
    QStringList withValue = {QStringLiteral("format"), QStringLiteral("profile"), QStringLiteral("account"),
                             QStringLiteral("method"), QStringLiteral("ini"),     QStringLiteral("delimiter"),
                             QStringLiteral("date-order")};
    withValue += cols;
    const Options o = parseOptions(args, withValue, {QStringLiteral("dry-run"), QStringLiteral("help")});
    if (!o.problem.isEmpty())
        return importUsage(o.problem);
    if (o.flags.contains(QStringLiteral("help"))) {
        importUsage(QStringLiteral("bank statements into the journal"));
        return 0;
    }
    if (o.positional.size() != 1)
        return importUsage(QStringLiteral("name one statement file"));
    const QString file = o.positional.first();

    StatementReadOptions read;
    if (o.values.contains(QStringLiteral("format"))) {
        const QString f = o.values.value(QStringLiteral("format"));
        read.format = StatementFormatFromName(f);
        if (read.format == StatementFormat::Unknown || f.compare(QLatin1String("qfx"), Qt::CaseInsensitive) == 0)
            return importUsage(QStringLiteral("--format must be ofx, qif or csv"));
    }
    loadIni(o);

    CsvMapping &m = read.mapping;
    if (o.values.contains(QStringLiteral("profile"))) {
        const QString name = o.values.value(QStringLiteral("profile"));
        const auto profiles = LoadImportProfiles();
        const auto it = profiles.find(name.trimmed());
        if (it == profiles.end())
            return importUsage(QStringLiteral("no saved mapping is named \"%1\"").arg(name));
        m = it->second;
    }
    for (const QString &c : cols) {
        if (!o.values.contains(c))
            continue;
        bool ok = false;
        const int v = o.values.value(c).toInt(&ok);
        if (!ok || v < (c == QLatin1String("skip") ? 0 : 1))
            return importUsage(QStringLiteral("--%1 must be a whole number%2").arg(c, c == QLatin1String("skip") ? QString() : QStringLiteral(" from 1")));
        int *slot = c == QLatin1String("date-col")     ? &m.dateCol
                    : c == QLatin1String("amount-col") ? &m.amountCol
                    : c == QLatin1String("debit-col")  ? &m.debitCol
                    : c == QLatin1String("credit-col") ? &m.creditCol
                    : c == QLatin1String("payee-col")  ? &m.payeeCol
                    : c == QLatin1String("desc-col")   ? &m.descCol
                    : c == QLatin1String("ref-col")    ? &m.refCol
                                                       : &m.skip;
        *slot = v;
        // One signed column or two: naming one kind drops the other a profile gave.
        if (c == QLatin1String("amount-col"))
            m.debitCol = m.creditCol = 0;
        if (c == QLatin1String("debit-col") || c == QLatin1String("credit-col"))
            m.amountCol = 0;
    }
    if (o.values.contains(QStringLiteral("delimiter"))) {
        QString d = o.values.value(QStringLiteral("delimiter"));
        if (d == QLatin1String("tab") || d == QLatin1String("\\t"))
            d = QStringLiteral("\t");
        if (d.size() != 1)
            return importUsage(QStringLiteral("--delimiter must be one character (or \"tab\")"));
        m.delimiter = d.at(0);
    }
    if (o.values.contains(QStringLiteral("date-order"))) {
        const auto order = DateOrderFromName(o.values.value(QStringLiteral("date-order")));
        if (!order || *order == DateOrder::Auto)
            return importUsage(QStringLiteral("--date-order must be dmy, mdy or ymd"));
        m.dateOrder = *order;
        read.qifDateOrder = *order;
    }

    const Statement st = ReadStatementFile(file, read); // ImportError: caught by main

    ImportDefaults defaults;
    defaults.accountCode = o.values.value(QStringLiteral("account"));
    if (o.values.contains(QStringLiteral("method")))
        defaults.payMethod = o.values.value(QStringLiteral("method"));

    TIBODatabase db;
    db.setParams(BuildConnectionParams());
    db.Connect();
    ImportSession session(db, st, defaults);
    if (!defaults.accountCode.isEmpty() && !session.accountExists(defaults.accountCode)) {
        fprintf(stderr, "purselog-admin import: --account %s is not an account code of these books\n",
                qPrintable(defaults.accountCode));
        return 1;
    }
    const int refused = session.count(ImportLine::Status::Refused);
    const int duplicates = session.count(ImportLine::Status::Duplicate);
    for (const ImportLine &l : session.lines())
        if (l.status == ImportLine::Status::Refused)
            fprintf(stderr, "%s\n", RefusedLineText(l).toUtf8().constData());
    int imported = 0;
    if (refused == 0) {
        if (o.flags.contains(QStringLiteral("dry-run")))
            printf("would import %d (dry run: nothing written)\n", session.tickedCount());
        else
            imported = session.write();
    }
    printf("imported %d, duplicates %d, refused %d\n", imported, duplicates, refused);
    return refused == 0 ? 0 : 1;
}

int cmdExport(const QStringList &args)
{
    const Options o = parseOptions(args,
                                   {QStringLiteral("format"), QStringLiteral("out"), QStringLiteral("from"),
                                    QStringLiteral("to"), QStringLiteral("type"), QStringLiteral("filter"),
                                    QStringLiteral("ini")},
                                   {});
    if (!o.problem.isEmpty())
        return exportUsage(o.problem);
    if (!o.positional.isEmpty())
        return exportUsage(QStringLiteral("unexpected %1").arg(o.positional.first()));
    const QString format = o.values.value(QStringLiteral("format"));
    if (format != QLatin1String("csv") && format != QLatin1String("xlsx"))
        return exportUsage(QStringLiteral("--format must be csv or xlsx"));
    const QString out = o.values.value(QStringLiteral("out"));
    if (out.isEmpty())
        return exportUsage(QStringLiteral("--out names the file to write"));
    JournalSelection sel;
    for (const char *name : {"from", "to"}) {
        const QString key = QLatin1String(name);
        if (!o.values.contains(key))
            continue;
        const QString v = o.values.value(key);
        const QDate d = QDate::fromString(v, Qt::ISODate);
        if (!d.isValid() || v.size() != 10)
            return exportUsage(QStringLiteral("--%1 must be a date written YYYY-MM-DD").arg(key));
        (key == QLatin1String("from") ? sel.from : sel.to) = d;
    }
    sel.jrnlType = o.values.value(QStringLiteral("type"));
    sel.filter = o.values.value(QStringLiteral("filter"));
    loadIni(o);

    TIBODatabase db;
    db.setParams(BuildConnectionParams());
    db.Connect();
    const JournalRows rows = SelectJournal(db, sel);
    const auto view = rows.view();
    const auto table = JournalExportTable(*view);
    if (format == QLatin1String("csv"))
        WriteCsv(*table, out);
    else
        WriteXlsx(*table, out);
    printf("%s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}

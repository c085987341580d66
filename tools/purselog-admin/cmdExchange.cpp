// purselog-admin import and export: bank statements into the journal, and
// journal entries out to CSV or XLSX.

#include "adminArgs.h"
#include "adminCommands.h"

#include "plCsv.h"
#include "plData.h"
#include "plExport.h"
#include "plImport.h"
#include "plImportProfiles.h"
#include "plJournalSelect.h"
#include "plStatementReaders.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// Adds each option to the parser in list order.
void addOptions(QCommandLineParser &p, const QList<QCommandLineOption> &options)
{
    for (const QCommandLineOption &o : options)
        p.addOption(o);
}

// Builds an option that takes a value. Its name, description and value name are given as Latin-1
// text.
QCommandLineOption valueOption(const char *name, const char *description, const char *valueName)
{
    return QCommandLineOption(QLatin1String(name), QLatin1String(description),
                              QLatin1String(valueName));
}

// Prints the problem and the full option summary to standard error, and returns 2.
int importUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin import: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin import FILE [--format ofx|qif|csv] [--profile NAME] [--account "
            "CODE]\n"
            "       [--method TEXT] [--dry-run [--lines csv]] [--skip-refused]\n"
            "       [--statement-account ID | --all-accounts]\n"
            "       [--date-order dmy|mdy|ymd] [--ini FILE]\n"
            "       CSV columns (counted from 1): --delimiter C --skip N --date-col N\n"
            "       --amount-col N [--direction-col N] | --debit-col N --credit-col N\n"
            "       --payee-col N --desc-col N --ref-col N --balance-col N\n"
            "       CSV amounts: --decimal-comma --negate\n");
    return 2;
}

// Prints the problem and the export usage to standard error, and returns 2.
int exportUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin export: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin export --format csv|xlsx --out FILE [--from YYYY-MM-DD --to "
            "YYYY-MM-DD]\n"
            "       [--type TEXT] [--filter TEXT] [--ini FILE]\n");
    return 2;
}

// One CSV row per line: what was read, what would be written and why.
void printLinesCsv(const ImportSession &session)
{
    // Every text field goes through spreadsheetSafeText and then csvQuote. Line numbers, amounts,
    // GST, source, confidence and status are written unquoted.
    const auto text = [](const QString &t) { return csvQuote(spreadsheetSafeText(t)); };
    printf("line,date,type,amount,payee read,payee suggested,description,account code,gst,"
           "source,confidence,status\n");
    for (const ImportLine &l : session.lines()) {
        const ImportEntry &e = l.entry;
        // When a date or an amount could not be read, its column shows the raw text from the
        // statement, so the row shows what failed. Confidence has three decimals, for example
        // 0.875.
        const QStringList row = {
            QString::number(l.lineNo),
            e.date.isValid() ? e.date.toString(Qt::ISODate) : text(l.dateText),
            text(e.jrnlType),
            l.amountOk ? e.amount.toString(2) : text(l.amountText),
            text(l.payeeRead),
            text(e.payee),
            text(e.description),
            text(e.accountCode),
            e.gst.toString(2),
            importSourceName(l),
            QString::number(l.confidence, 'f', 3),
            importStatusName(l),
        };
        // Each row is converted to UTF-8 bytes for printf.
        printf("%s\n", row.join(QLatin1Char(',')).toUtf8().constData());
    }
}

} // namespace

// Reads the options into the statement's read settings and CSV mapping, reads the statement, and
// builds an import session on the books. It then reports refused lines and notes and writes the
// ticked lines. Nothing is written in a dry run, or when a line is refused and --skip-refused is
// absent. The exit code is 2 for usage errors, 1 for an unknown --account or for refused lines
// without --skip-refused, and 0 otherwise.
int cmdImport(const QStringList &args)
{
    // These are the numeric column options. Each is checked and stored into the mapping in this
    // order, and the order decides between conflicting options.
    static const QStringList cols = {
        QStringLiteral("date-col"),   QStringLiteral("amount-col"), QStringLiteral("debit-col"),
        QStringLiteral("credit-col"), QStringLiteral("payee-col"),  QStringLiteral("desc-col"),
        QStringLiteral("ref-col"),    QStringLiteral("skip"),       QStringLiteral("direction-col"),
        QStringLiteral("balance-col")
    };
    QCommandLineParser o;
    addOptions(
            o,
            { valueOption("format",
                          "The statement's format: ofx, qif or csv (by default from its content).",
                          "ofx|qif|csv"),
              valueOption("profile", "A saved CSV column mapping.", "NAME"),
              valueOption("account", "The account code given to every entry.", "CODE"),
              valueOption("method", "The payment method given to every entry.", "TEXT"),
              QCommandLineOption(QStringLiteral("dry-run"),
                                 QStringLiteral("Checks the statement and writes nothing.")),
              valueOption("lines",
                          "With --dry-run: one CSV row per line on standard output (what was "
                          "read, what is suggested, its source, confidence and status); the "
                          "summary goes to standard error.",
                          "csv"),
              IniOption(),
              valueOption("delimiter", "CSV: the column separator, one character or \"tab\".", "C"),
              valueOption("skip", "CSV: heading lines to skip.", "N"),
              valueOption("date-col", "CSV: the date column, counted from 1.", "N"),
              valueOption("date-order", "CSV and QIF: the order of day, month and year.",
                          "dmy|mdy|ymd"),
              valueOption("amount-col", "CSV: one signed amount column.", "N"),
              valueOption("debit-col", "CSV: the debit column (with --credit-col).", "N"),
              valueOption("credit-col", "CSV: the credit column (with --debit-col).", "N"),
              valueOption("payee-col", "CSV: the payee column.", "N"),
              valueOption("desc-col", "CSV: the description column.", "N"),
              valueOption("ref-col", "CSV: the reference column.", "N"),
              valueOption("direction-col",
                          "CSV: a column that says debit or credit in words (debit/credit, DR/CR, "
                          "D/C, withdrawal/deposit); it gives the amount column its sign.",
                          "N"),
              valueOption("balance-col", "CSV: the running balance column, kept with each line.",
                          "N"),
              QCommandLineOption(QStringLiteral("decimal-comma"),
                                 QStringLiteral("CSV: amounts are written 1.234,56.")),
              QCommandLineOption(QStringLiteral("negate"),
                                 QStringLiteral("CSV: a positive amount is money out (card "
                                                "exports).")),
              QCommandLineOption(QStringLiteral("skip-refused"),
                                 QStringLiteral("Imports every readable line and lists the "
                                                "refused ones (without it, nothing is imported "
                                                "while any line is refused).")),
              valueOption("statement-account",
                          "The account to import from a file that holds several (its number, or "
                          "a QIF account's name).",
                          "ID"),
              QCommandLineOption(QStringLiteral("all-accounts"),
                                 QStringLiteral("Imports every account of a file that holds "
                                                "several, together.")) });
    if (const auto done =
                ParseCommand(o, QStringLiteral("import FILE"),
                             QStringLiteral("Reads a bank statement into the journal."), args, 1))
        return *done;
    // Exactly one statement file is required. None, or more than one, gives the usage error.
    if (o.positionalArguments().size() != 1)
        return importUsage(QStringLiteral("name one statement file"));
    const QString file = o.positionalArguments().first();

    StatementReadOptions read;
    if (o.isSet(QStringLiteral("format"))) {
        const QString f = o.value(QStringLiteral("format"));
        read.format = statementFormatFromName(f);
        // qfx is refused by name even if statementFormatFromName maps it to a known format, so
        // only ofx, qif and csv pass.
        if (read.format == StatementFormat::Unknown
            || f.compare(QLatin1String("qfx"), Qt::CaseInsensitive) == 0)
            return importUsage(QStringLiteral("--format must be ofx, qif or csv"));
    }
    // The configuration is loaded after the format check and before the saved profiles are read.
    LoadConfig(o);

    CsvMapping &m = read.mapping;
    if (o.isSet(QStringLiteral("profile"))) {
        const QString name = o.value(QStringLiteral("profile"));
        const auto profiles = loadImportProfiles();
        // The name is looked up trimmed, but the error message quotes it as typed.
        const auto it = profiles.find(name.trimmed());
        if (it == profiles.end())
            return importUsage(QStringLiteral("no saved mapping is named \"%1\"").arg(name));
        // The profile is copied into the mapping first, so the command-line options below override
        // it.
        m = it->second;
    }
    for (const QString &c : cols) {
        if (!o.isSet(c))
            continue;
        bool ok = false;
        const int v = o.value(c).toInt(&ok);
        // --skip may be 0. Column numbers count from 1, so 0 is refused for them.
        if (!ok || v < (c == QLatin1String("skip") ? 0 : 1))
            return importUsage(QStringLiteral("--%1 must be a whole number%2")
                                       .arg(c,
                                            c == QLatin1String("skip")
                                                    ? QString()
                                                    : QStringLiteral(" from 1")));
        // The final branch stores --skip, the only name in cols that is not a column.
        int *slot = c == QLatin1String("date-col")    ? &m.dateCol
                : c == QLatin1String("amount-col")    ? &m.amountCol
                : c == QLatin1String("debit-col")     ? &m.debitCol
                : c == QLatin1String("credit-col")    ? &m.creditCol
                : c == QLatin1String("payee-col")     ? &m.payeeCol
                : c == QLatin1String("desc-col")      ? &m.descCol
                : c == QLatin1String("ref-col")       ? &m.refCol
                : c == QLatin1String("direction-col") ? &m.directionCol
                : c == QLatin1String("balance-col")   ? &m.balanceCol
                                                      : &m.skip;
        *slot = v;
        // One signed column or two: naming one kind drops the other a profile gave.
        if (c == QLatin1String("amount-col"))
            m.debitCol = m.creditCol = 0;
        // amount-col comes before debit-col and credit-col in cols. So if all three are given,
        // amountCol is first set (to 5, say) and then cleared when debit-col is stored, and the
        // two-column form wins.
        if (c == QLatin1String("debit-col") || c == QLatin1String("credit-col"))
            m.amountCol = m.directionCol = 0;
    }
    if (o.isSet(QStringLiteral("decimal-comma")))
        m.decimalComma = true;
    if (o.isSet(QStringLiteral("negate")))
        m.negate = true;
    // This conflict is checked before the file is read, so a contradictory request reads nothing.
    if (o.isSet(QStringLiteral("statement-account")) && o.isSet(QStringLiteral("all-accounts")))
        return importUsage(QStringLiteral("--statement-account and --all-accounts exclude each "
                                          "other"));
    if (o.isSet(QStringLiteral("delimiter"))) {
        QString d = o.value(QStringLiteral("delimiter"));
        // Accepts "tab", or a backslash followed by t, for a tab character, since a real tab is
        // hard to type on a command line.
        if (d == QLatin1String("tab") || d == QLatin1String("\\t"))
            d = QStringLiteral("\t");
        if (d.size() != 1)
            return importUsage(QStringLiteral("--delimiter must be one character (or \"tab\")"));
        m.delimiter = d.at(0);
    }
    if (o.isSet(QStringLiteral("date-order"))) {
        const auto order = dateOrderFromName(o.value(QStringLiteral("date-order")));
        // Auto is a name the parser knows, but it is refused here because an explicit order is
        // required.
        if (!order || *order == DateOrder::Auto)
            return importUsage(QStringLiteral("--date-order must be dmy, mdy or ymd"));
        m.dateOrder = *order;
        // The same order is used for CSV and QIF statements.
        read.qifDateOrder = *order;
    } else if (!o.isSet(QStringLiteral("profile"))) {
        // Nobody said: the file's own dates decide, and an ambiguous file is
        // read in the locale's order with a note saying so.
        read.guessDateOrder = true;
    }

    // ImportError (a bad file, a bank's error, several accounts and no
    // choice, a signal): caught by main.
    const Statement st = statementForAccount(readStatementFile(file, read),
                                             o.value(QStringLiteral("statement-account")),
                                             o.isSet(QStringLiteral("all-accounts")));

    // --lines is checked after the statement is read, so a bad statement is reported first.
    const bool linesCsv = o.isSet(QStringLiteral("lines"));
    if (linesCsv && o.value(QStringLiteral("lines")) != QLatin1String("csv"))
        return importUsage(QStringLiteral("--lines must be csv"));
    if (linesCsv && !o.isSet(QStringLiteral("dry-run")))
        return importUsage(QStringLiteral("--lines needs --dry-run"));
    // With the lines on standard output, the summary goes beside them.
    FILE *summary = linesCsv ? stderr : stdout;

    ImportDefaults defaults;
    defaults.accountCode = o.value(QStringLiteral("account"));
    if (o.isSet(QStringLiteral("method")))
        defaults.payMethod = o.value(QStringLiteral("method"));

    TIBODatabase db;
    db.setParams(buildConnectionParams());
    db.Connect();
    ImportSession session(db, st, defaults);
    // An unknown --account code ends the command with 1 before anything is counted or written.
    if (!defaults.accountCode.isEmpty() && !session.accountExists(defaults.accountCode)) {
        fprintf(stderr,
                "purselog-admin import: --account %s is not an account code of these books\n",
                qPrintable(defaults.accountCode));
        return 1;
    }
    // Both counts come from the session before any write. Lines skipped during the write are added
    // to the duplicates afterwards.
    const int refused = session.count(ImportLine::Status::Refused);
    int duplicates = session.count(ImportLine::Status::Duplicate);
    // Refused lines always go to standard error, whatever --lines says, so they never mix with the
    // CSV rows on standard output.
    for (const ImportLine &l : session.lines())
        if (l.status == ImportLine::Status::Refused)
            fprintf(stderr, "%s\n", refusedLineText(l).toUtf8().constData());
    for (const QString &note : statementNotes(st))
        fprintf(summary, "note: %s\n", note.toUtf8().constData());
    if (linesCsv)
        printLinesCsv(session);
    // All or nothing, unless the refused lines are to be left out.
    const bool skipRefused = o.isSet(QStringLiteral("skip-refused"));
    int imported = 0;
    // With refused lines and no --skip-refused, nothing is written and no "would import" line
    // appears, even in a dry run. The summary then shows imported 0.
    if (refused == 0 || skipRefused) {
        if (o.isSet(QStringLiteral("dry-run"))) {
            fprintf(summary, "would import %d (dry run: nothing written)\n", session.tickedCount());
        } else {
            // The statement's file name, without its folder, is passed along with the write.
            imported = session.write({}, QFileInfo(file).fileName());
            // Lines that another import wrote while this one waited are counted as duplicates in
            // the summary.
            if (const int late = session.lastWriteSkipped()) {
                printf("note: %d lines were left out: another import wrote them while this one "
                       "waited its turn.\n",
                       late);
                duplicates += late;
            }
        }
    }
    fprintf(summary, "imported %d, duplicates %d, refused %d\n", imported, duplicates, refused);
    // Refused lines make the exit code 1, dry run or not, unless --skip-refused was given.
    return refused == 0 || skipRefused ? 0 : 1;
}

// Validates the format, the output file and the dates before loading the configuration, then
// selects the journal rows and writes them as CSV or XLSX. On success it prints the absolute path
// of the written file.
int cmdExport(const QStringList &args)
{
    QCommandLineParser o;
    addOptions(o,
               { valueOption("format", "The file's format.", "csv|xlsx"),
                 valueOption("out", "The file to write.", "FILE"),
                 valueOption("from", "The first date of the entries.", "YYYY-MM-DD"),
                 valueOption("to", "The last date of the entries.", "YYYY-MM-DD"),
                 valueOption("type", "Only entries of this journal type.", "TEXT"),
                 valueOption("filter", "Only entries the find panel would show for this text.",
                             "TEXT"),
                 IniOption() });
    if (const auto done =
                ParseCommand(o, QStringLiteral("export"),
                             QStringLiteral("Writes journal entries to CSV or XLSX."), args))
        return *done;
    const QString format = o.value(QStringLiteral("format"));
    if (format != QLatin1String("csv") && format != QLatin1String("xlsx"))
        return exportUsage(QStringLiteral("--format must be csv or xlsx"));
    const QString out = o.value(QStringLiteral("out"));
    if (out.isEmpty())
        return exportUsage(QStringLiteral("--out names the file to write"));
    JournalSelection sel;
    // A date must be valid ISO and exactly ten characters long. The conditional expression picks
    // which end of the selection receives it.
    for (const char *name : { "from", "to" }) {
        const QString key = QLatin1String(name);
        if (!o.isSet(key))
            continue;
        const QString v = o.value(key);
        const QDate d = QDate::fromString(v, Qt::ISODate);
        if (!d.isValid() || v.size() != 10)
            return exportUsage(QStringLiteral("--%1 must be a date written YYYY-MM-DD").arg(key));
        (key == QLatin1String("from") ? sel.from : sel.to) = d;
    }
    // An absent --type or --filter gives empty text.
    sel.jrnlType = o.value(QStringLiteral("type"));
    sel.filter = o.value(QStringLiteral("filter"));
    LoadConfig(o);

    TIBODatabase db;
    db.setParams(buildConnectionParams());
    db.Connect();
    const JournalRows rows = selectJournal(db, sel);
    // The export table is built from a view of the selected rows.
    const auto view = rows.view();
    const auto table = journalExportTable(*view);
    if (format == QLatin1String("csv"))
        writeCsv(*table, out);
    else
        writeXlsx(*table, out);
    printf("%s\n", qPrintable(QFileInfo(out).absoluteFilePath()));
    return 0;
}

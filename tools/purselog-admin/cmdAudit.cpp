// purselog-admin audit: the change record, its seal and their check.

#include "adminArgs.h"
#include "adminCommands.h"
#include "adminData.h"

#include "plAuditLog.h"
#include "plCsv.h"
#include "plData.h"
#include "plGlobals.h"
#include "plPeriodLocks.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints the problem and the audit usage to standard error and returns 2, the exit code of every
// audit usage error, so a caller can write return usageError(...).
int usageError(const char *command, const QString &problem, const char *usage)
{
    fprintf(stderr, "purselog-admin %s: %s\nusage: purselog-admin %s\n", command,
            qPrintable(problem), usage);
    return 2;
}

// The text listing shows times to the second; the CSV listing writes its own time with
// milliseconds.
QString timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// --- audit (list) -------------------------------------------------------------

void printText(const AuditListing &l)
{
    // Each record prints as two lines: a heading with time, record number, table, row PID,
    // operation and who made the change, then its changes indented beneath. Records that are not
    // yet under a seal are marked.
    for (const AuditRecord &r : l.records) {
        // If the stored changes cannot be decoded, the raw stored text is shown in parentheses and
        // the listing goes on.
        const auto changes = decodeAuditChanges(r.changes);
        // If the listing has no session for this record, value() gives a default-constructed
        // session, so the heading still prints.
        const AuditSession s = l.sessions.value(r.sid);
        printf("%s  record %lld  %s %d %s by %s%s\n    %s\n", qPrintable(timeText(r.at)),
               static_cast<long long>(r.aid), qPrintable(r.table), r.rowPid,
               qPrintable(operationName(r.operation)), qPrintable(describeSession(s)),
               r.sealed ? "" : "  [not sealed yet]",
               qPrintable(changes ? describeAuditChanges(*changes)
                                  : QStringLiteral("(unreadable: ") + r.changes + u')'));
    }
}

// Writes one CSV row per changed column, and each row repeats the record's thirteen own fields, so
// a spreadsheet can filter by column without joining rows.
void printCsv(const AuditListing &l)
{
    const QStringList head = { QStringLiteral("RECORD"),    QStringLiteral("TIME"),
                               QStringLiteral("TABLE"),     QStringLiteral("PID"),
                               QStringLiteral("OPERATION"), QStringLiteral("DBUSER"),
                               QStringLiteral("OSUSER"),    QStringLiteral("PROCESS"),
                               QStringLiteral("PROCESSID"), QStringLiteral("HOST"),
                               QStringLiteral("PROGRAM"),   QStringLiteral("TRANSACTION"),
                               QStringLiteral("SEALED"),    QStringLiteral("COLUMN"),
                               QStringLiteral("BEFORE"),    QStringLiteral("AFTER") };
    // The output is UTF-8 whatever the console's locale, so non-ASCII names survive being
    // redirected into a file.
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    // Every field, headings included, goes through spreadsheetSafeText and then csvQuote. Rows end
    // with CR LF.
    auto line = [&out](const QStringList &fields) {
        QStringList q;
        for (const QString &f : fields)
            q << csvQuote(spreadsheetSafeText(f));
        out << q.join(QLatin1Char(',')) << "\r\n";
    };
    line(head);
    for (const AuditRecord &r : l.records) {
        const AuditSession s = l.sessions.value(r.sid);
        // A process id of 0 is written as an empty field, not as "0".
        const QStringList rec = { QString::number(r.aid),
                                  r.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                  r.table,
                                  QString::number(r.rowPid),
                                  operationName(r.operation),
                                  s.dbUser,
                                  s.osUser,
                                  s.process,
                                  s.processId ? QString::number(s.processId) : QString(),
                                  s.host,
                                  s.program,
                                  QString::number(r.transaction),
                                  r.sealed ? QStringLiteral("yes") : QStringLiteral("no") };
        const auto changes = decodeAuditChanges(r.changes);
        // A record with no changes, or with changes that cannot be decoded, still gets one row.
        // COLUMN and BEFORE are empty, and AFTER holds the raw stored text only when decoding
        // failed.
        if (!changes || changes->isEmpty()) {
            line(rec + QStringList{ QString(), QString(), changes ? QString() : r.changes });
            continue;
        }
        for (const AuditChange &c : *changes) {
            // A hidden change prints "(not recorded)" on both sides. An absent value of a visible
            // change is an empty field.
            auto v = [&c](const std::optional<QString> &x) {
                return c.hidden ? QStringLiteral("(not recorded)") : x.value_or(QString());
            };
            line(rec + QStringList{ c.column, v(c.before), v(c.after) });
        }
    }
}

// Runs three checks in order and stops at the first that finds faults: the seal chain, then the
// lodged periods, then the optional seal file. The totals are printed in every case, but only the
// first fault is printed. The exit code is 0 when nothing was found and 1 otherwise.
int auditVerify(const QCommandLineParser &p)
{
    auto db = openBooks();
    const AuditVerifyReport r = verifyAuditLog(*db);
    QStringList faults = r.faults;
    if (faults.isEmpty()) // the lodged periods: their copies, their seals, their entries
        faults = verifyLodgements(*db);
    if (faults.isEmpty() && p.isSet(QStringLiteral("seal"))) {
        // A seal kept outside the books (a backup's purselog-seal.txt).
        QFile f(p.value(QStringLiteral("seal")));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("%1 cannot be read: %2")
                                             .arg(f.fileName(), f.errorString())
                                             .toStdString());
        // -1 means no "last record" line was found. A file that lacks either line is reported as
        // not a seal file.
        qint64 record = -1;
        QString head;
        for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            // "last record: " is 13 characters and "chain head: " is 12, so mid() takes the text
            // after each label. For "last record: 1207", record becomes 1207. A later line with
            // the same label replaces an earlier one.
            if (l.startsWith(QLatin1String("last record: ")))
                record = l.mid(13).trimmed().toLongLong();
            if (l.startsWith(QLatin1String("chain head: ")))
                head = l.mid(12).trimmed();
        }
        // Looks up the seal the books keep for that same last record, so the books' chain head can
        // be compared with the file's.
        TIBOQuery q(db.get());
        q.setSQL(QStringLiteral("select head from auditseals where lastaid = :LASTAID"));
        q.ParamByName(QStringLiteral("LASTAID")).setAsInt64(record);
        q.Open();
        // Three outcomes are tested in this order: the file lacks the two lines, the books have no
        // seal ending at that record, or the two chain heads differ.
        if (record < 0 || head.isEmpty())
            faults << QStringLiteral("%1 is not a seal file.").arg(f.fileName());
        else if (q.IsEmpty())
            faults << QStringLiteral("The books have no seal at record %1, which %2 names: they "
                                     "are not the books it was made from, or their seal was "
                                     "removed.")
                              .arg(record)
                              .arg(f.fileName());
        else if (q.store()->textValue(0, 0) != head)
            faults << QStringLiteral("The seal at record %1 does not agree with %2: the books' "
                                     "chain head there is %3, the file's %4.")
                              .arg(record)
                              .arg(f.fileName(), q.store()->textValue(0, 0), head);
    }
    printf("%lld records sealed by %d seals", static_cast<long long>(r.sealedRecords), r.seals);
    if (!r.head.isEmpty())
        printf("; chain head %s", qPrintable(r.head));
    printf("\n");
    // Records not yet sealed are reported but do not count as a fault.
    if (r.unsealedRecords > 0)
        printf("%lld records not sealed yet (records %lld to %lld): they are sealed at the next "
               "lodgement, backup or audit seal\n",
               static_cast<long long>(r.unsealedRecords), static_cast<long long>(r.firstUnsealed),
               static_cast<long long>(r.lastUnsealed));
    if (faults.isEmpty()) {
        printf("Everything agrees.\n");
        return 0;
    }
    printf("FAULT: %s\n", qPrintable(faults.first()));
    return 1;
}

} // namespace

// Parses the options, then dispatches on the optional first word: verify, seal, or no word for the
// listing. Usage errors return 2 before the configuration is loaded or the books are opened.
int cmdAudit(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption(dateOption("from", "The first day of the records listed."));
    p.addOption(dateOption("to", "The last day of the records listed."));
    p.addOption({ QStringLiteral("pid"), QStringLiteral("Only the records of this row's PID."),
                  QStringLiteral("N") });
    p.addOption({ QStringLiteral("table"),
                  QStringLiteral("Only the records of this table (PURSELOG, ACCOUNTS, SETTINGS, "
                                 "PERIODS, IMPORTRULES, DOCUMENTS)."),
                  QStringLiteral("NAME") });
    p.addOption({ QStringLiteral("user"),
                  QStringLiteral("Only the records of this database or OS user."),
                  QStringLiteral("NAME") });
    p.addOption({ QStringLiteral("format"), QStringLiteral("text (the default) or csv."),
                  QStringLiteral("text|csv"), QStringLiteral("text") });
    p.addOption({ QStringLiteral("seal"),
                  QStringLiteral("verify: also check the seal a backup archive keeps "
                                 "(purselog-seal.txt)."),
                  QStringLiteral("FILE") });
    const char *usage = "audit [--from D --to D] [--pid N] [--table NAME] [--user NAME] "
                        "[--format text|csv] [--ini FILE]\n"
                        "       purselog-admin audit verify [--seal FILE] [--ini FILE]\n"
                        "       purselog-admin audit seal [--ini FILE]";
    // A value in done means parsing has already settled the command, and that value is the exit
    // code.
    if (const auto done = ParseCommand(
                p, QStringLiteral("audit [verify|seal]"),
                QStringLiteral("Prints the record of every change to the books, newest first; "
                               "verify checks it against its seals and the lodged periods "
                               "(exit 0 when everything agrees, 1 otherwise); seal seals what "
                               "was recorded so far."),
                args, 1))
        return *done;
    const QString what = p.positionalArguments().value(0);
    // Any word other than verify or seal is refused. An empty word means the listing.
    if (!what.isEmpty() && what != QLatin1String("verify") && what != QLatin1String("seal"))
        return usageError("audit", QStringLiteral("unknown word \"%1\"").arg(what), usage);
    LoadConfig(p);
    if (what == QLatin1String("verify"))
        return auditVerify(p);
    if (what == QLatin1String("seal")) {
        auto db = openBooks();
        const SealResult r = sealAuditLog(*db);
        // Both conditions together mean nothing has ever been recorded. If the head is set but no
        // new records exist, the else branch reports "Sealed 0 records" with the current seal
        // position.
        if (r.records == 0 && r.head.isEmpty())
            printf("Nothing recorded yet; nothing to seal.\n");
        else
            printf("Sealed %lld records; the change record is sealed up to record %lld, chain "
                   "head %s\n",
                   static_cast<long long>(r.records), static_cast<long long>(r.lastAid),
                   qPrintable(r.head));
        return 0;
    }

    AuditFilter f;
    // Both dates are read before anything else is checked. A badly written date ends the command
    // with the usage error.
    if (!readDateOption(p, "from", f.from) || !readDateOption(p, "to", f.to))
        return usageError("audit", QStringLiteral("--from and --to take dates as YYYY-MM-DD"),
                          usage);
    if (p.isSet(QStringLiteral("pid"))) {
        bool ok = false;
        f.rowPid = p.value(QStringLiteral("pid")).toInt(&ok);
        // Refuses text that is not a whole number, and refuses 0 and negative numbers.
        if (!ok || f.rowPid <= 0)
            return usageError("audit", QStringLiteral("--pid takes a whole number above 0"), usage);
    }
    // The table name is upper-cased, so --table purselog matches the names listed in the help.
    f.table = p.value(QStringLiteral("table")).toUpper();
    f.user = p.value(QStringLiteral("user"));
    // --format defaults to text, so leaving it out passes this check.
    const QString format = p.value(QStringLiteral("format"));
    if (format != QLatin1String("text") && format != QLatin1String("csv"))
        return usageError("audit", QStringLiteral("--format is text or csv"), usage);
    // Every option is validated before the books are opened, so a usage error never needs a
    // database connection.
    auto db = openBooks();
    const AuditListing l = readAuditRecords(*db, f);
    if (format == QLatin1String("csv"))
        printCsv(l);
    else
        printText(l);
    return 0;
}

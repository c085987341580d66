// purselog-admin lodge, periods and unlock: the lodged BAS periods.

#include "adminArgs.h"
#include "adminCommands.h"
#include "adminData.h"

#include "plData.h"
#include "plDates.h"
#include "plGlobals.h"
#include "plLodgement.h"
#include "plPassword.h"
#include "plPeriodLocks.h"
#include "plSettingsRow.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Prints the problem and then the command's usage to standard error, and returns 2. That is the
// exit code for every argument error in these commands, and main passes it on unchanged as the
// process exit code.
int usageError(const char *command, const QString &problem, const char *usage)
{
    fprintf(stderr, "purselog-admin %s: %s\nusage: purselog-admin %s\n", command,
            qPrintable(problem), usage);
    return 2;
}

// A sortable timestamp to the second, used for when a lodgement was recorded, unlike the short
// date used for the day it was lodged.
QString timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Two decimal places, so each BAS figure prints as dollars and cents.
QString money(Money m)
{
    return m.toString(2);
}

// --- the login password -------------------------------------------------------

// The password typed on the terminal (not shown) or the first line of the input.
QString readPassword()
{
    // Echo is switched off only when standard input is a terminal. Piped input is read as is, so a
    // script can supply the password as the first line of its input.
    const bool terminal = isatty(STDIN_FILENO);
    termios old{};
    if (terminal) {
        fprintf(stderr, "Login password: ");
        fflush(stderr);
        // The current settings are kept in old so that exactly these can be put back once the line
        // is read.
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // Only one line is read. With no input at all the result is an empty string, which is then
    // checked against the stored password like any other text.
    std::getline(std::cin, line);
    if (terminal) {
        // Echo is restored before returning so the shell is not left silent. The newline stands in
        // for the one the user typed but did not see.
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        fprintf(stderr, "\n");
    }
    return QString::fromStdString(line);
}

} // namespace

int cmdLodge(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption(dateOption("from", "The first day of the period lodged."));
    p.addOption(dateOption("to", "The last day of the period lodged."));
    p.addOption(dateOption("lodged-on", "The day the BAS was lodged (default today)."));
    const char *usage = "lodge --from YYYY-MM-DD --to YYYY-MM-DD [--lodged-on YYYY-MM-DD] [--ini "
                        "FILE]";
    if (const auto done = ParseCommand(
                p, QStringLiteral("lodge"),
                QStringLiteral("Records the BAS of a period as lodged, with its figures and "
                               "entries, and locks the period."),
                args))
        return *done;
    QDate from, to, on;
    // Both --from and --to must read and be valid dates. For --lodged-on it is enough that it
    // reads, because a date left invalid is replaced by today just below.
    if (!readDateOption(p, "from", from) || !readDateOption(p, "to", to)
        || !readDateOption(p, "lodged-on", on) || !from.isValid() || !to.isValid())
        return usageError("lodge", QStringLiteral("--from and --to name the period as YYYY-MM-DD"),
                          usage);
    if (!on.isValid())
        on = programToday();
    // The configuration is loaded only after the arguments check out, so a usage error never opens
    // the books.
    LoadConfig(p);
    auto db = openBooks();
    // The returned Lodgement carries everything printed below: the three figures, the entry count,
    // the record number sealed up to and the chain head.
    const Lodgement l = lodgeBasPeriod(*db, from, to, on);
    printf("Lodged %s on %s: G1 %s, 1A %s, 1B %s (%d entries). The period is locked.\n"
           "Change record sealed up to record %lld, chain head %s\n",
           qPrintable(periodText(from, to)), qPrintable(formatShortDate(on)),
           qPrintable(money(l.figures.g1)), qPrintable(money(l.figures.a1)),
           qPrintable(money(l.figures.b1)), l.entries, static_cast<long long>(l.sealedAid),
           qPrintable(l.chainHead));
    return 0;
}

int cmdPeriods(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    if (const auto done = ParseCommand(p, QStringLiteral("periods"),
                                       QStringLiteral("Lists the lodged periods."), args))
        return *done;
    LoadConfig(p);
    auto db = openBooks();
    const auto periods = lodgedPeriods(*db);
    // With no periods, this notice is the only output and the command still exits 0.
    if (periods.empty())
        printf("No period has been lodged.\n");
    for (const LodgedPeriod &pd : periods) {
        // Each period prints as one line, either locked or with its unlock reason, followed by one
        // indented line per lodgement. A period lodged twice therefore shows two lodgement lines.
        printf("%s  %s\n", qPrintable(periodText(pd.start, pd.end)),
               pd.locked ? "locked" : qPrintable(QStringLiteral("unlocked: ") + pd.unlockReason));
        for (const Lodgement &l : pd.lodgements)
            printf("    lodged on %s (recorded %s): G1 %s, 1A %s, 1B %s, %d entries; chain head "
                   "%s\n",
                   qPrintable(formatShortDate(l.lodgedOn)), qPrintable(timeText(l.recordedAt)),
                   qPrintable(money(l.figures.g1)), qPrintable(money(l.figures.a1)),
                   qPrintable(money(l.figures.b1)), l.entries, qPrintable(l.chainHead));
    }
    return 0;
}

int cmdUnlock(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption(dateOption("from", "The first day of the lodged period."));
    p.addOption(dateOption("to", "The last day of the lodged period."));
    p.addOption({ QStringLiteral("reason"), QStringLiteral("Why the period is unlocked."),
                  QStringLiteral("TEXT") });
    const char *usage = "unlock --from YYYY-MM-DD --to YYYY-MM-DD --reason TEXT [--ini FILE]";
    if (const auto done = ParseCommand(
                p, QStringLiteral("unlock"),
                QStringLiteral("Unlocks a lodged period, with a reason; asks for the login "
                               "password when one is set (on the terminal, or the first line "
                               "of the input)."),
                args))
        return *done;
    QDate from, to;
    if (!readDateOption(p, "from", from) || !readDateOption(p, "to", to) || !from.isValid()
        || !to.isValid())
        return usageError("unlock", QStringLiteral("--from and --to name the period as YYYY-MM-DD"),
                          usage);
    // The reason is trimmed, so a reason made only of spaces counts as none and is refused with
    // exit code 2.
    const QString reason = p.value(QStringLiteral("reason")).trimmed();
    if (reason.isEmpty())
        return usageError("unlock", QStringLiteral("--reason says why the period is unlocked"),
                          usage);
    LoadConfig(p);
    TData dm(nullptr, true);
    const SettingsRow settings = readSettingsRow(dm);
    // The password is asked for only when the settings hold one. A wrong password throws before
    // unlockPeriod runs, so nothing changes; main prints the message and ends with
    // terminationExitCode(1).
    if (passwordStored(settings.sPassword) && !passwordMatches(settings.sPassword, readPassword()))
        throw std::runtime_error("The login password is not right; the period stays locked.");
    unlockPeriod(dm.IBODatabase, from, to, reason);
    printf("Unlocked %s: %s\n", qPrintable(periodText(from, to)), qPrintable(reason));
    return 0;
}

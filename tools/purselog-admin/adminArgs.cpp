/*
 * Shared option handling for purselog-admin commands. ParseCommand sets up a parser with help, the
 * summary and the command's usage line. IniOption and LoadConfig find and load the configuration,
 * waiting out another program's backup or restore of the folder. dateOption and readDateOption
 * handle YYYY-MM-DD options.
 */
#include "adminArgs.h"

#include "plCommandLine.h"
#include "plIniConfig.h"
#include "plRestoreJob.h"
#include "plSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

std::optional<int> ParseCommand(QCommandLineParser &parser, const QString &syntax,
                                const QString &summary, const QStringList &args, int maxPositional)
{
    addHelpOption(parser);
    parser.setApplicationDescription(summary);
    // The positional's name is the first word of syntax, so "restore FILE" gives "restore", and
    // the full syntax is shown as its usage text.
    parser.addPositionalArgument(syntax.section(QLatin1Char(' '), 0, 0),
                                 QStringLiteral("The command."), syntax);
    const QStringList app = QCoreApplication::arguments();
    // The parser treats the first word as the program's name, so argv[0] is put before the
    // command's own words, or "purselog-admin" when argv[0] is missing.
    return parseArguments(parser,
                          QStringList{ app.value(0, QStringLiteral("purselog-admin")) } + args,
                          maxPositional);
}

QCommandLineOption IniOption()
{
    return QCommandLineOption(
            QStringLiteral("ini"),
            QStringLiteral(
                    "The configuration file; by default purselog.ini in the program folder."),
            QStringLiteral("FILE"));
}

namespace {

// A command started while another program backs up or restores the folder
// (a scheduled backup) waits for it, and says so once.
class ConsoleFolderWait : public FolderBusyWait
{
public:
    bool stillWaiting(const QString &message) override
    {
        if (!m_said) {
            fprintf(stderr, "purselog-admin: %s\n", qPrintable(message));
            m_said = true;
        }
        // The answer is false as soon as a termination signal is pending, whether before or after
        // the 200 ms pause, so a waiting command can stop instead of waiting on.
        if (pendingTerminationSignal())
            return false;
        ::usleep(200 * 1000); // a signal cuts it short
        return !pendingTerminationSignal();
    }

private:
    bool m_said = false;
};

} // namespace

void LoadConfig(const QCommandLineParser &parser)
{
    // The wait object lives for the whole load and is used whichever file is read, so the message
    // is printed at most once per load.
    ConsoleFolderWait wait;
    if (parser.isSet(QStringLiteral("ini")))
        loadIniConfigFrom(parser.value(QStringLiteral("ini")), &wait);
    else
        LoadIniConfig(&wait);
}

QCommandLineOption dateOption(const char *name, const char *description)
{
    return QCommandLineOption(QLatin1String(name), QLatin1String(description),
                              QStringLiteral("YYYY-MM-DD"));
}

bool readDateOption(const QCommandLineParser &parser, const char *name, QDate &date)
{
    // The date is reset first so that an absent option leaves it invalid; a given value such as
    // "2024-02-30" does not parse, and the function returns false.
    date = QDate();
    if (!parser.isSet(QLatin1String(name)))
        return true;
    date = QDate::fromString(parser.value(QLatin1String(name)), Qt::ISODate);
    return date.isValid();
}

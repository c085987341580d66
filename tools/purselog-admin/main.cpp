// purselog-admin: prepares and looks after the books from the command line.

#include "adminArgs.h"
#include "adminCommands.h"
#include "adminData.h"
#include "plCommandLine.h"
#include "plCrypt.h"
#include "plData.h"
#include "plEmbeddedEngine.h"
#include "plGlobals.h"
#include "plIniConfig.h"
#include "plProgramFolder.h"
#include "plSchemaUpgrade.h"
#include "plSignals.h"
#include "plUserBooks.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <malloc.h>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// One text serves as both the usage message and the top-level help description, so the two never
// differ.
const char *const kCommands =
        "Prepares and looks after the books of Purselog from the command line.\n"
        "\n"
        "Commands (purselog-admin COMMAND --help shows each one's options):\n"
        "  create [--ini FILE] [--company TEXT] [--data-version TEXT] [--demo]\n"
        "      create the database the INI names, with its tables and settings row\n"
        "  scramble TEXT\n"
        "      print TEXT scrambled for the INI's FBPassw key\n"
        "  generate --entries N [--accounts M] [--seed S] [--ini FILE]\n"
        "      add N generated journal entries (benchmark data)\n"
        "  report KIND --format pdf|html --out FILE [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
        "         [--type TEXT] [--filter TEXT] [--ini FILE]\n"
        "      KIND: journal, by-account, gst, account-summary, account-list, custom, bas\n"
        "  backup --out FILE [--ini FILE]\n"
        "  restore FILE [--ini FILE]\n"
        "  import FILE [--format ofx|qif|csv] [--profile NAME] [--account CODE] [--method TEXT]\n"
        "         [--dry-run] [--skip-refused] [--statement-account ID | --all-accounts]\n"
        "         [--ini FILE] [CSV columns and amounts: purselog-admin import --help]\n"
        "  export --format csv|xlsx --out FILE [--from YYYY-MM-DD --to YYYY-MM-DD] [--type TEXT]\n"
        "         [--filter TEXT] [--ini FILE]\n"
        "  audit [--from YYYY-MM-DD --to YYYY-MM-DD] [--pid N] [--table NAME] [--user NAME]\n"
        "        [--format text|csv] [--ini FILE]\n"
        "      print the record of every change to the books, newest first\n"
        "  audit verify [--seal FILE] [--ini FILE]\n"
        "      check the change record against its seals (exit 0 when everything agrees)\n"
        "  audit seal [--ini FILE]\n"
        "      seal what the change record holds so far\n"
        "  lodge --from YYYY-MM-DD --to YYYY-MM-DD [--lodged-on YYYY-MM-DD] [--ini FILE]\n"
        "      record the BAS of a period as lodged, with its figures, and lock the period\n"
        "  periods [--ini FILE]\n"
        "      list the lodged periods\n"
        "  unlock --from YYYY-MM-DD --to YYYY-MM-DD --reason TEXT [--ini FILE]\n"
        "      unlock a lodged period (asks for the login password when one is set)\n"
        "  undo [--list] [--ini FILE]\n"
        "      undo your last change to the books, as Edit > Undo does (--list: what it would "
        "undo)\n"
        "  redo [--list] [--ini FILE]\n"
        "      redo the change you undid last\n"
        "  upgrade [--ini FILE]\n"
        "      bring the books to this program's schema version (every command does it first)\n"
        "  attach PID FILE... [--ini FILE]\n"
        "      keep the files (receipts, tax invoices) with the journal entry PID\n"
        "  documents [--pid N] [--ini FILE]\n"
        "      list the documents kept with the entries\n"
        "  documents export --from YYYY-MM-DD --to YYYY-MM-DD --out DIR [--ini FILE]\n"
        "      write the period's documents, named by date, payee and amount, with index.csv\n"
        "\n"
        "The INI is purselog.ini in the program folder unless --ini names another. The program "
        "folder\n"
        "is the folder of this program when a purselog.ini is there, otherwise the user's data "
        "folder\n"
        "$XDG_DATA_HOME/purselog (normally ~/.local/share/purselog), as for Purselog itself.";

// Only the tool's own messages go to standard error. The toolkit's notes
// (XDG_RUNTIME_DIR not set, where no one has logged in) are not for the user
// of a command; a fatal one still says why before the tool ends.
void toolkitMessage(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Only fatal and critical toolkit messages reach standard error; debug, info and warning
    // messages are dropped.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        fprintf(stderr, "purselog-admin: %s\n", qPrintable(msg));
}

// Exit code 2, the same code the commands return for their own argument errors.
int usage()
{
    fprintf(stderr, "usage: purselog-admin COMMAND [options]\n\n%s\n", kCommands);
    return 2;
}

int cmdCreate(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("company"),
                  QStringLiteral("The business name (default DEMO TRADING CO)."),
                  QStringLiteral("TEXT"), QStringLiteral("DEMO TRADING CO") });
    p.addOption({ QStringLiteral("data-version"),
                  QStringLiteral("The data version the About box shows."), QStringLiteral("TEXT"),
                  kNewBooksDataVersion });
    p.addOption({ QStringLiteral("demo"), QStringLiteral("Adds the demo accounts and entries.") });
    if (const auto done = ParseCommand(
                p, QStringLiteral("create"),
                QStringLiteral(
                        "Creates the database the INI names, with its tables and settings row."),
                args))
        return *done;
    // Both values are read before LoadConfig. When an option is not given, the default declared
    // with that option is returned instead.
    const QString company = p.value(QStringLiteral("company"));
    const QString dataVersion = p.value(QStringLiteral("data-version"));
    LoadConfig(p);
    bool madeUserBooks = false;
    // Without --ini and with no INI in the program folder, this run makes the user's own books.
    // Otherwise the database the INI names is created.
    if (!p.isSet(QStringLiteral("ini")) && !QFileInfo::exists(sStartDir + kIniFileName)) {
        // The user's data folder before the first start: the books that start
        // would make, with their INI.
        if (userBooksWithoutIni(sStartDir))
            throw std::runtime_error(
                    QStringLiteral("The database %1 already exists; it is never overwritten.")
                            .arg(sStartDir + kUserBooksFile)
                            .toStdString());
        // Another create or first start may have made them meanwhile: then
        // nothing is made and this one says so, like any create of books
        // that exist.
        if (!createUserBooks(sStartDir, company, dataVersion))
            throw std::runtime_error(
                    QStringLiteral("The database %1 already exists; it is never overwritten.")
                            .arg(sStartDir + kUserBooksFile)
                            .toStdString());
        // Recorded so that a failed demo load removes only what this run made.
        madeUserBooks = true;
        // The INI is read again so that buildConnectionParams below sees the INI just made rather
        // than the state before it.
        LoadIniConfig();
    } else {
        createPurselogDatabase(buildConnectionParams(), company, dataVersion);
    }
    const ConnectionParams params = buildConnectionParams();
    if (p.isSet(QStringLiteral("demo"))) {
        // The demo is part of what was asked for: without it, no books either.
        try {
            TIBODatabase db;
            db.setParams(params);
            db.Connect();
            AddDemoData(db);
        } catch (const std::exception &e) {
            // On failure the database is dropped. The INI and the backups folder are removed only
            // when this run made them, and rmdir removes that folder only if it is empty.
            dropPurselogDatabase(params);
            if (madeUserBooks) {
                QFile::remove(sStartDir + kIniFileName);
                QDir(sStartDir).rmdir(QStringLiteral("backups"));
            }
            // The message ends with the note that nothing was created, and main prints it with
            // exit code 1 (or 128 plus the signal if one came).
            throw DatabaseError(errorMessage(e) + QStringLiteral("\nNothing was created."));
        }
    }
    printf("created %s\n", qPrintable(params.databaseName));
    return 0;
}

int cmdScramble(const QStringList &args)
{
    // A text that starts with a single dash is a text, not an option.
    if (args.size() == 1 && args.first().startsWith(QLatin1Char('-'))
        && !args.first().startsWith(QLatin1String("--")) && args.first() != QLatin1String("-h")) {
        // A single argument such as -abc is scrambled directly. Anything starting with -- and -h
        // itself go to the parser, so help still works.
        printf("%s\n", qPrintable(KRVEncrypt(args.first())));
        return 0;
    }
    QCommandLineParser p;
    if (const auto done = ParseCommand(
                p, QStringLiteral("scramble TEXT"),
                QStringLiteral("Prints TEXT scrambled for the INI's FBPassw key."), args, 1))
        return *done;
    // Anything other than exactly one text prints the general usage and returns 2.
    if (p.positionalArguments().size() != 1)
        return usage();
    printf("%s\n", qPrintable(KRVEncrypt(p.positionalArguments().first())));
    return 0;
}

int cmdGenerate(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("entries"), QStringLiteral("How many journal entries to add."),
                  QStringLiteral("N") });
    p.addOption({ QStringLiteral("accounts"),
                  QStringLiteral("Over how many account codes (default 50)."), QStringLiteral("M"),
                  QStringLiteral("50") });
    p.addOption({ QStringLiteral("seed"),
                  QStringLiteral("The same seed gives the same entries (default 1)."),
                  QStringLiteral("S"), QStringLiteral("1") });
    if (const auto done = ParseCommand(
                p, QStringLiteral("generate"),
                QStringLiteral("Adds generated journal entries (benchmark data)."), args))
        return *done;
    bool ok = false;
    // --entries is required. A missing, non-numeric or negative value gives the usage error 2,
    // while 0 is accepted and adds nothing.
    const qint64 n = p.value(QStringLiteral("entries")).toLongLong(&ok);
    if (!ok || n < 0)
        return usage();
    // Text that does not parse turns into 0. For accounts, qMax below then raises that to 1; for
    // seed, 0 is simply used as the seed.
    const int accounts = p.value(QStringLiteral("accounts")).toInt();
    const quint32 seed = p.value(QStringLiteral("seed")).toUInt();
    LoadConfig(p);
    TIBODatabase db;
    db.setParams(buildConnectionParams());
    db.Connect();
    GenerateEntries(db, n, qMax(1, accounts), seed);
    // Index statistics are refreshed after the bulk insert, so later queries see the new row
    // counts.
    refreshIndexStatistics(db);
    return 0;
}

int cmdUpgrade(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    if (const auto done = ParseCommand(
                p, QStringLiteral("upgrade"),
                QStringLiteral("Brings the books to this program's schema version, step by step "
                               "(every command that opens the books does it first)."),
                args))
        return *done;
    LoadConfig(p);
    ConnectionParams params = buildConnectionParams();
    params.openAsIs = true; // the upgrade below is the whole command
    TIBODatabase db;
    db.setParams(params);
    db.Connect();
    UpgradeOptions options;
    // Waiting notes go to standard error, so standard output carries only the one result line.
    options.waiting = [](const QString &what) { fprintf(stderr, "%s\n", qPrintable(what)); };
    const UpgradeResult r = upgradeBooks(db, schemaSteps(), options);
    // There are three outcomes. Equal versions mean nothing to do; different versions with no
    // steps run mean another program did the upgrade; otherwise this run upgraded the books.
    if (r.from == r.to)
        printf("The books are at schema version %d; nothing to upgrade.\n", r.to);
    else if (r.stepsRun == 0)
        printf("The books are at schema version %d; another program upgraded them from version "
               "%d meanwhile.\n",
               r.to, r.from);
    else
        printf("The books were upgraded from schema version %d to %d.\n", r.from, r.to);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The handler is installed first, so toolkit messages raised during the rest of startup are
    // already filtered.
    qInstallMessageHandler(toolkitMessage);
    installTerminationSignals();
    QCommandLineParser cmdLine;
    cmdLine.setApplicationDescription(QString::fromLatin1(kCommands));
    cmdLine.addPositionalArgument(
            QStringLiteral("command"),
            QStringLiteral("create, scramble, generate, report, backup, restore, import, export, "
                           "upgrade, audit, lodge, periods, unlock, undo, redo, attach or "
                           "documents"),
            QStringLiteral("COMMAND [options]"));
    // Everything after the command word stays positional. For example, report gst --format pdf
    // leaves gst, --format and pdf for cmdReport to parse.
    cmdLine.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Help and version are answered before memory tuning, the engine or any application object is
    // set up.
    if (const auto done =
                answerHelpOrVersion(cmdLine, argc, argv, QStringLiteral("purselog-admin")))
        return *done;
    // Reports and archives build large buffers page after page; keep freed
    // memory for the next page instead of handing it back to the system and
    // faulting it in again.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // With the mmap threshold at 64 MiB, blocks below that size come from the heap. On free they
    // stay under the 256 MiB trim threshold instead of being unmapped.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    prepareEmbeddedEngine();
    // Reports lay out text with real fonts, which needs Qt Gui; they render
    // off screen, so no display is ever needed. Every other command is Qt
    // Core alone.
    const bool gui = argc > 1 && QByteArray(argv[1]) == "report";
    // The offscreen platform is set only when the user has not chosen a platform already.
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only report gets a QGuiApplication; both types are held through the QCoreApplication base.
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv)
                                              : new QCoreApplication(argc, argv));
    // The arguments are taken from the application object rather than argv, once that object
    // exists.
    if (const auto bad = parseArguments(cmdLine, app->arguments(), std::numeric_limits<int>::max()))
        return *bad;
    QStringList args = cmdLine.positionalArguments();
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    // Command names match exactly and with case. An unknown name prints a message followed by the
    // usage, and returns 2.
    auto dispatch = [&]() -> int {
        if (cmd == QLatin1String("report"))
            return cmdReport(args);
        if (cmd == QLatin1String("backup"))
            return cmdBackup(args);
        if (cmd == QLatin1String("restore"))
            return cmdRestore(args);
        if (cmd == QLatin1String("import"))
            return cmdImport(args);
        if (cmd == QLatin1String("export"))
            return cmdExport(args);
        if (cmd == QLatin1String("create"))
            return cmdCreate(args);
        if (cmd == QLatin1String("scramble"))
            return cmdScramble(args);
        if (cmd == QLatin1String("generate"))
            return cmdGenerate(args);
        if (cmd == QLatin1String("upgrade"))
            return cmdUpgrade(args);
        if (cmd == QLatin1String("audit"))
            return cmdAudit(args);
        if (cmd == QLatin1String("lodge"))
            return cmdLodge(args);
        if (cmd == QLatin1String("periods"))
            return cmdPeriods(args);
        if (cmd == QLatin1String("unlock"))
            return cmdUnlock(args);
        if (cmd == QLatin1String("undo"))
            return cmdUndo(args);
        if (cmd == QLatin1String("redo"))
            return cmdRedo(args);
        if (cmd == QLatin1String("attach"))
            return cmdAttach(args);
        if (cmd == QLatin1String("documents"))
            return cmdDocuments(args);
        fprintf(stderr, "purselog-admin: unknown command \"%s\"\n", qPrintable(cmd));
        return usage();
    };
    try {
        // A command's own return code passes straight through as the exit code.
        const int code = dispatch();
        // Work that completed before a signal could stop it stands; say so.
        if (pendingTerminationSignal())
            fprintf(stderr, "purselog-admin: %s came after the command had finished\n",
                    qPrintable(terminationSignalName(pendingTerminationSignal())));
        return code;
    } catch (const std::exception &e) {
        // Any standard exception a command lets out is printed once, with the tool's prefix, to
        // standard error.
        fprintf(stderr, "purselog-admin: %s\n", e.what());
        // A command stopped by a signal ends with 128 + the signal, as a shell expects.
        return terminationExitCode(1);
    }
}

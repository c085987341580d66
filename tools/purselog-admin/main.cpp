// purselog-admin: prepares and looks after the books from the command line.

#include "adminCommands.h"
#include "adminData.h"
#include "plCrypt.h"
#include "plData.h"
#include "plGlobals.h"
#include "plSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <malloc.h>
#include <functional>
#include <map>
#include <memory>

namespace {

int usage()
{
    fprintf(stderr,
            "usage: purselog-admin COMMAND [options]\n"
            "  create [--ini FILE] [--company TEXT] [--data-version TEXT] [--demo]\n"
            "      create the database the INI names, with its tables and settings row\n"
            "  scramble TEXT\n"
            "      print TEXT scrambled for the INI's FBPassw key\n"
            "  generate --entries N [--accounts M] [--seed S] [--ini FILE]\n"
            "      add N generated journal entries (benchmark data)\n"
            "  report KIND --format pdf|html --out FILE [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
            "         [--type TEXT] [--filter TEXT] [--ini FILE]\n"
            "      KIND: journal, by-account, gst, account-summary, account-list, custom\n"
            "  backup --out FILE [--ini FILE]\n"
            "  restore FILE [--ini FILE]\n"
            "The INI is purselog.ini beside this program unless --ini names another.\n");
    return 2;
}

// --name value pairs and bare flags.
struct Args
{
    QStringList positional;
    std::map<QString, QString> options;
    bool has(const char *n) const { return options.count(QLatin1String(n)) > 0; }
    QString value(const char *n, const QString &def = QString()) const
    {
        auto it = options.find(QLatin1String(n));
        return it == options.end() ? def : it->second;
    }
};

Args parse(const QStringList &in, const QStringList &flags)
{
    Args a;
    for (int i = 0; i < in.size(); ++i) {
        const QString &s = in.at(i);
        if (s.startsWith(QLatin1String("--"))) {
            const QString name = s.mid(2);
            if (flags.contains(name) || i + 1 >= in.size())
                a.options[name] = QString();
            else
                a.options[name] = in.at(++i);
        } else {
            a.positional << s;
        }
    }
    return a;
}

void loadConfig(const Args &a)
{
    if (a.has("ini"))
        LoadIniConfigFrom(a.value("ini"));
    else
        LoadIniConfig();
}

int cmdCreate(const Args &a)
{
    loadConfig(a);
    const TConnectionParams p = BuildConnectionParams();
    CreatePurselogDatabase(p, a.value("company", QStringLiteral("DEMO TRADING CO")),
                           a.value("data-version", QStringLiteral("1.0")));
    if (a.has("demo")) {
        // The demo is part of what was asked for: without it, no books either.
        try {
            TIBODatabase db;
            db.setParams(p);
            db.Connect();
            AddDemoData(db);
        } catch (const std::exception &e) {
            DropPurselogDatabase(p);
            const auto *d = dynamic_cast<const EDatabaseError *>(&e);
            throw EDatabaseError((d ? d->message() : QString::fromUtf8(e.what()))
                                 + QStringLiteral("\nNothing was created."));
        }
    }
    printf("created %s\n", qPrintable(p.databaseName));
    return 0;
}

int cmdScramble(const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    printf("%s\n", qPrintable(KRVEncrypt(a.positional.first())));
    return 0;
}

int cmdGenerate(const Args &a)
{
    bool ok = false;
    const qint64 n = a.value("entries").toLongLong(&ok);
    if (!ok || n < 0)
        return usage();
    const int accounts = a.value("accounts", QStringLiteral("50")).toInt();
    const quint32 seed = a.value("seed", QStringLiteral("1")).toUInt();
    loadConfig(a);
    TIBODatabase db;
    db.setParams(BuildConnectionParams());
    db.Connect();
    GenerateEntries(db, n, qMax(1, accounts), seed);
    RefreshIndexStatistics(db);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    InstallTerminationSignals();
    // Reports and archives build large buffers page after page; keep freed
    // memory for the next page instead of handing it back to the system and
    // faulting it in again.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    PrepareEmbeddedEngine();
    // Reports lay out text with real fonts, which needs a GUI application;
    // without a display it renders off screen.
    const bool gui = argc > 1 && QByteArray(argv[1]) == "report";
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    auto runCommand = [&]() -> int {
        if (cmd == QLatin1String("report"))
            return cmdReport(args);
        if (cmd == QLatin1String("backup"))
            return cmdBackup(args);
        if (cmd == QLatin1String("restore"))
            return cmdRestore(args);
        if (cmd == QLatin1String("create"))
            return cmdCreate(parse(args, {QStringLiteral("demo")}));
        if (cmd == QLatin1String("scramble"))
            return cmdScramble(parse(args, {}));
        if (cmd == QLatin1String("generate"))
            return cmdGenerate(parse(args, {}));
        return usage();
    };
    try {
        const int code = runCommand();
        // Work that completed before a signal could stop it stands; say so.
        if (PendingTerminationSignal())
            fprintf(stderr, "purselog-admin: %s came after the command had finished\n",
                    qPrintable(TerminationSignalName(PendingTerminationSignal())));
        return code;
    } catch (const std::exception &e) {
        fprintf(stderr, "purselog-admin: %s\n", e.what());
        // A command stopped by a signal ends with 128 + the signal, as a shell expects.
        return TerminationExitCode(1);
    }
}

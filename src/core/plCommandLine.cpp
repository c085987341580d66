/*
 * Answers the command line in two passes: answerHelpOrVersion reads the raw argv before any
 * application object exists and ends the run for --help or --version, and parseArguments later
 * checks every word. Each returns an exit code when the program should end at once, and nothing
 * when it should go on.
 */
#include "plCommandLine.h"

#include "plVersion.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {
// Flushed at once, so the text is out before the program ends or writes to the other stream.
void print(FILE *to, const QString &text)
{
    fputs(text.toLocal8Bit().constData(), to);
    fflush(to);
}
} // namespace

QCommandLineOption addHelpOption(QCommandLineParser &parser)
{
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    return help;
}

std::optional<int> answerHelpOrVersion(QCommandLineParser &parser, int &argc, char **argv,
                                       const QString &programName)
{
    const QCommandLineOption help = addHelpOption(parser);
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(version);
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // parse() is used rather than process(), and its result is ignored, so toolkit options unknown
    // to the parser neither print nor exit here.
    parser.parse(raw);
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(programName, GetBuildInfoAsString()));
        return 0;
    }
    if (!parser.isSet(help))
        return std::nullopt;
    // The usage line names the program as it was started, which the parser
    // takes from an application object.
    std::unique_ptr<QCoreApplication> app;
    // Made only when none exists yet, and destroyed by the unique_ptr on return.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    print(stdout, parser.helpText());
    return 0;
}

std::optional<int> parseArguments(QCommandLineParser &parser, const QStringList &arguments,
                                  int maxPositional)
{
    QString problem;
    if (!parser.parse(arguments))
        problem = parser.errorText();
    else if (parser.optionNames().contains(QStringLiteral("help"))
             || parser.optionNames().contains(QStringLiteral("h"))) {
        print(stdout, parser.helpText());
        return 0;
    } else if (parser.positionalArguments().size() > maxPositional)
        problem = QStringLiteral("unexpected argument \"%1\"")
                          .arg(parser.positionalArguments().value(maxPositional));
    if (problem.isEmpty())
        return std::nullopt;
    // The last '/'-separated part of the first argument: "/opt/x/prog" gives "prog".
    const QString name =
            arguments.isEmpty() ? QString() : arguments.first().section(QLatin1Char('/'), -1);
    print(stderr, QStringLiteral("%1: %2\n\n%3").arg(name, problem, parser.helpText()));
    return 2;
}

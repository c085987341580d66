#pragma once
// The command line of both programs: --help and --version answered before a
// display or the books are needed, and every other word checked.

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

// -h, --help.
QCommandLineOption addHelpOption(QCommandLineParser &parser);

// Adds --help and --version to `parser`. When the raw arguments ask for
// either, prints the answer on standard output and returns 0; otherwise
// returns nothing and prints nothing. Needs no application object and leaves
// none behind. Other words beside --help or --version are not looked at: the
// toolkit's own options (-platform, -style) are unknown to the parser.
std::optional<int> answerHelpOrVersion(QCommandLineParser &parser, int &argc, char **argv,
                                       const QString &programName);

// Parses `arguments` (the program name first). An unknown option, a missing
// value or more than `maxPositional` other words: the problem and the usage
// on standard error, exit code 2. --help: the usage on standard output, exit
// code 0. Otherwise nothing: the parser holds the values.
std::optional<int> parseArguments(QCommandLineParser &parser, const QStringList &arguments,
                                  int maxPositional = 0);

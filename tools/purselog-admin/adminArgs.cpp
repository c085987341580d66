#include "adminArgs.h"

#include "plCommandLine.h"
#include "plIniConfig.h"

#include <QCoreApplication>

std::optional<int> ParseCommand(QCommandLineParser &parser, const QString &syntax,
                                const QString &summary, const QStringList &args, int maxPositional)
{
    addHelpOption(parser);
    parser.setApplicationDescription(summary);
    parser.addPositionalArgument(syntax.section(QLatin1Char(' '), 0, 0),
                                 QStringLiteral("The command."), syntax);
    const QStringList app = QCoreApplication::arguments();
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

void LoadConfig(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("ini")))
        loadIniConfigFrom(parser.value(QStringLiteral("ini")));
    else
        LoadIniConfig();
}

QCommandLineOption dateOption(const char *name, const char *description)
{
    return QCommandLineOption(QLatin1String(name), QLatin1String(description),
                              QStringLiteral("YYYY-MM-DD"));
}

bool readDateOption(const QCommandLineParser &parser, const char *name, QDate &date)
{
    date = QDate();
    if (!parser.isSet(QLatin1String(name)))
        return true;
    date = QDate::fromString(parser.value(QLatin1String(name)), Qt::ISODate);
    return date.isValid();
}

#pragma once
// Each command's own options, parsed the same way: --help, unknown options
// and stray words answered with the command's usage.

#include <QCommandLineParser>
#include <QDate>
#include <QStringList>

#include <optional>

// `args` are the words after the command's name. `syntax` is the command as
// its usage line shows it ("restore FILE"), `summary` what it does.
// Returns an exit code when the command must not run (help shown: 0;
// a mistake: 2), otherwise nothing and the parser holds the values.
std::optional<int> ParseCommand(QCommandLineParser &parser, const QString &syntax,
                                const QString &summary, const QStringList &args,
                                int maxPositional = 0);

// The option --ini FILE, which every command that reads the books takes.
QCommandLineOption IniOption();
// Reads the INI --ini names, or the one in the program folder; waits, saying
// so, while another program backs up or restores that folder.
void LoadConfig(const QCommandLineParser &parser);

// An option taking a date as YYYY-MM-DD.
QCommandLineOption dateOption(const char *name, const char *description);
// That option's value: an invalid date when it is not given; false when
// what was given is not a date.
bool readDateOption(const QCommandLineParser &parser, const char *name, QDate &date);

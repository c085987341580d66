#pragma once
// Empty embedded books in a folder of their own: what the first start in the
// user's data folder sets up, and what `purselog-admin create` makes there.

#include <QLatin1String>
#include <QString>

inline constexpr QLatin1String kUserBooksFile("purselog.fdb");
inline constexpr QLatin1String kNewBooksDataVersion("1.0");

// The configuration for books beside it: embedded, the file kUserBooksFile in
// the program folder, user SYSDBA.
QString userBooksIni();

// True when `folder` holds books but no configuration file (a lost INI):
// they are kept and only the INI is written again.
bool userBooksWithoutIni(const QString &folder);

// Makes `folder` with its "backups" sub-folder, empty books named after
// `company` (unless the folder already holds books, which are never
// replaced) and, last, the INI, so a start that fails half way asks again.
// An INI that is already there (another start made the books meanwhile) is
// left as it is and nothing is made. Throws with a message for the user; on
// failure it removes what it made.
void createUserBooks(const QString &folder, const QString &company,
                     const QString &dataVersion = kNewBooksDataVersion);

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

// Makes `folder` (the user's alone, mode 0700; one that another user owns or
// others can write to is refused) with its "backups" sub-folder, empty books
// named after `company` (unless the folder already holds books, which are
// never replaced) and, last, the INI (0600), so a start that fails half way
// asks again. Returns false when an INI is already there (another start made
// the books meanwhile): it is left as it is, nothing is made and `company`
// is not used. Throws with a message for the user; on failure it removes
// what it made.
bool createUserBooks(const QString &folder, const QString &company,
                     const QString &dataVersion = kNewBooksDataVersion);

#pragma once
// Where the program keeps its files: the program folder holds the INI, the
// books (by default), the report logo, the import profiles and the backups.

#include <QLatin1String>
#include <QString>

// The configuration file, in the program folder.
inline constexpr QLatin1String kIniFileName("purselog.ini");
// A restore's working folder in the program folder starts with this.
inline constexpr QLatin1String kRestoreWorkPrefix(".purselog-restore-");

// The program folder: the folder of the program file when a purselog.ini sits
// there (a portable folder), otherwise the user's data folder. Tests and the
// admin tool point it elsewhere; the program itself never does.
void setStartDirOverride(const QString &dir);
QString startDirOverride();
QString programFolder();
// The choice itself, for the program file's folder and the user's data folder
// (with or without a trailing '/'); the result ends with '/'.
QString chooseProgramFolder(const QString &programDir, const QString &userDataDir);
// $XDG_DATA_HOME/purselog, normally ~/.local/share/purselog, ending with '/'.
QString userDataFolder();

// Whoever can write into the program folder can change the books and what a
// restore does with them, so the program works only in a folder of the
// user's own that nobody else can write to: why `dir` is not one (another
// user's folder, or one that group or others can write to), with what to do
// about it; empty when it is fine or does not exist yet.
QString programFolderProblem(const QString &dir);

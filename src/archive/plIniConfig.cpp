/*
 * Loads the program's INI settings only after checking the program folder. Both loaders set
 * sStartDir, refuse a folder that programFolderProblem objects to, finish or undo an interrupted
 * restore there, and then read the file into programIni.
 */
#include "plIniConfig.h"

#include "plError.h"
#include "plIni.h"
#include "plProgramFolder.h"
#include "plRestoreJob.h"

#include <QDir>
#include <QFileInfo>

IniConfig readIniConfig(const QString &fileName)
{
    IniConfig c;
    const IniFile ini(fileName);
    const QString sec = QStringLiteral("FIREBIRD");
    // Each missing key takes the default given here. The password defaults to empty.
    c.sFBData = ini.ReadString(sec, QStringLiteral("FBData"), QStringLiteral("purselog.fdb"));
    c.sFBPath = ini.ReadString(sec, QStringLiteral("FBPath"), QStringLiteral("/purselog/"));
    c.sFBServer = ini.ReadString(sec, QStringLiteral("FBServer"), QStringLiteral("C"));
    c.sFBName = ini.ReadString(sec, QStringLiteral("FBName"), QStringLiteral("sysdba"));
    c.sFBPassw = ini.ReadString(sec, QStringLiteral("FBPassw"), QString());
    c.sFBPort = ini.ReadString(sec, QStringLiteral("FBPort"), QStringLiteral("3050"));
    c.sFBProtocol = ini.ReadString(sec, QStringLiteral("FBProtocol"), QStringLiteral("LOCAL"));
    return c;
}

namespace {

void prepareProgramFolder(FolderBusyWait *wait)
{
    const QString problem = programFolderProblem(sStartDir);
    if (!problem.isEmpty())
        throw PurselogError(problem);
    // Passing no held lock lets recoverInterruptedRestore take its own lock, waiting through
    // `wait` when one is given.
    recoverInterruptedRestore(sStartDir, nullptr, wait); // the INI itself may be half restored
}

} // namespace

void LoadIniConfig(FolderBusyWait *wait)
{
    // sStartDir is set before the checks, because prepareProgramFolder reads it.
    sStartDir = programFolder();
    prepareProgramFolder(wait);
    programIni = readIniConfig(sStartDir + kIniFileName);
}

void loadIniConfigFrom(const QString &iniFile, FolderBusyWait *wait)
{
    // The folder keeps a trailing '/', the form that LoadIniConfig relies on when it appends
    // kIniFileName to sStartDir.
    sStartDir = QDir::cleanPath(QFileInfo(iniFile).absolutePath()) + QLatin1Char('/');
    prepareProgramFolder(wait);
    programIni = readIniConfig(iniFile);
}

#pragma once
// Reading purselog.ini. The program folder must be the user's own, closed to
// everyone else, and a restore of it that was cut short is finished or
// undone first: the INI itself may be half restored.

#include "plGlobals.h"

class FolderBusyWait;

// The [FIREBIRD] section of the file, with the defaults for missing keys.
IniConfig readIniConfig(const QString &fileName);
// Both set the program folder (sStartDir), refuse it when another user owns
// it or others can write to it (programFolderProblem), wait for a backup or
// restore of it in another program to finish (through `wait`; without one
// such a folder is refused at once), finish or undo an interrupted restore
// there, then load the INI into the program's settings: LoadIniConfig the
// program folder's purselog.ini, loadIniConfigFrom the given file, whose
// folder becomes the program folder. Every refusal throws with a message
// for the user.
void LoadIniConfig(FolderBusyWait *wait = nullptr);
void loadIniConfigFrom(const QString &iniFile, FolderBusyWait *wait = nullptr);

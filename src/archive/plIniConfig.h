#pragma once
// Reading purselog.ini. A restore of the program folder that was cut short is
// finished or undone first: the INI itself may be half restored.

#include "plGlobals.h"

// The [FIREBIRD] section of the file, with the defaults for missing keys.
IniConfig readIniConfig(const QString &fileName);
// Both set the program folder (sStartDir), finish or undo an interrupted
// restore there, then load the INI into the program's settings:
// LoadIniConfig the program folder's purselog.ini, loadIniConfigFrom the
// given file, whose folder becomes the program folder.
void LoadIniConfig();
void loadIniConfigFrom(const QString &iniFile);

/*
 * Defines the program's single IniConfig and SettingsRow, plus folder and version.
 */
#include "plGlobals.h"

IniConfig programIni;
SettingsRow programSettings;
QString sStartDir;
QString sExeVersion;

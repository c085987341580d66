#pragma once
// CSV mappings saved by name. They live in one file in the program folder,
// beside the INI, so that a backup of the folder carries them.

#include "plStatementReaders.h"

#include <QString>

#include <map>

QString importProfilesFile(); // the program folder's importprofiles.json

// Throws ImportError when the file exists but cannot be read as profiles.
std::map<QString, CsvMapping> loadImportProfiles(const QString &file = importProfilesFile());
// Adds or replaces one profile; the file is rewritten whole or not at all.
void saveImportProfile(const QString &name, const CsvMapping &mapping,
                       const QString &file = importProfilesFile());
void deleteImportProfile(const QString &name, const QString &file = importProfilesFile());

#pragma once
// File > Backup and File > Restore: the whole program folder into one zip
// archive and back. Both close every database connection of the program
// while the archive is written or read, so a live database file is never
// copied or replaced, and reopen them afterwards.

#include "plDates.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QProgressBar;
class QWidget;

// What the commands need of the main window.
struct BackupUi
{
    QWidget *parent = nullptr; // owner of the file dialogs
    std::function<void(const QString &)> setStatusText; // status bar panel 0
    QProgressBar *progressBar = nullptr; // shown, 0..1000, while the archive is written or read
    std::function<void()> reloadAfterRestore; // re-read the journal and the settings
};

// Asks for the archive's name, seals the change record (the seal goes into
// the folder, and so the archive, as purselog-seal.txt) and saves the
// program folder into it. Returns true when the archive was written.
bool RunBackup(const BackupUi &ui);

// Asks for an archive and puts its contents back into the program folder,
// the folder as it stood saved first into its "backups" sub-folder (the
// success message names that file), then calls reloadAfterRestore. Returns
// true when files were restored.
bool RunRestore(const BackupUi &ui);

// "purselog" + yyyyMMddhhmmss + ".zip"
QString DefaultBackupName(const QDateTime &now = programNow());

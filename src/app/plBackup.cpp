#include "plBackup.h"

#include "plArchive.h"
#include "plAuditLog.h"
#include "plData.h"
#include "plGlobals.h"
#include "plMessages.h"
#include "plMsgBox.h"

#include <QFileInfo>
#include <QProgressBar>

#include <memory>
#include <vector>

namespace {

const QString kFilter = QStringLiteral("Backup Zip file (*.zip)");

void setStatus(const BackupUi &ui, const QString &text)
{
    if (ui.setStatusText)
        ui.setStatusText(text);
}

void showFailure(const QString &caption, const QString &message)
{
    showError(caption, QStringLiteral("Exception: ") + message);
}

// The status bar's progress bar for as long as the archive step runs.
class ProgressShown
{
public:
    explicit ProgressShown(QProgressBar *bar) : m_bar(bar)
    {
        if (!m_bar)
            return;
        m_bar->setRange(0, 1000);
        m_bar->setValue(0);
        m_bar->setVisible(true);
        m_bar->repaint();
    }
    ~ProgressShown()
    {
        if (m_bar) {
            m_bar->setVisible(false);
            m_bar->setValue(0);
        }
    }
    ArchiveProgress callback() const
    {
        if (!m_bar)
            return {};
        QProgressBar *bar = m_bar;
        // The command blocks the event loop; paint just the bar.
        return [bar](int permille) {
            bar->setValue(permille);
            bar->repaint();
        };
    }

private:
    QProgressBar *m_bar;
};

// Every connection of the program is closed while the files are copied or
// replaced, and the database file is held so that no other program opens it
// meanwhile; the lock is taken after the disconnect, so it also proves that
// our own engine has let go of the file.
template<typename Step>
QString withBooksClosed(bool lockEvenOutside, Step step, QString *reconnectError)
{
    QString error;
    const std::vector<TIBODatabase *> was = TIBODatabase::DisconnectAll();
    try {
        const QString dbFile = buildConnectionParams().path;
        std::unique_ptr<BooksFileLock> lock;
        if (!dbFile.isEmpty() && (lockEvenOutside || pathInsideFolder(dbFile, sStartDir)))
            lock = std::make_unique<BooksFileLock>(dbFile);
        step();
    } catch (const std::exception &e) {
        error = errorMessage(e);
    }
    try {
        TIBODatabase::ReconnectAll(was);
    } catch (const std::exception &e) {
        *reconnectError = errorMessage(e);
    }
    return error;
}

FileDialogRequest dialogRequest(FileDialogRequest::Mode mode, const QString &title)
{
    FileDialogRequest r;
    r.mode = mode;
    r.title = title;
    r.folder = sStartDir + QStringLiteral("backups/");
    r.defaultSuffix = QStringLiteral("zip");
    r.filter = kFilter;
    r.confirmOverwrite = mode == FileDialogRequest::Save;
    return r;
}

} // namespace

QString DefaultBackupName(const QDateTime &now)
{
    return QStringLiteral("purselog") + now.toString(QStringLiteral("yyyyMMddhhmmss"))
            + QStringLiteral(".zip");
}

bool RunBackup(const BackupUi &ui)
{
    FileDialogRequest r = dialogRequest(FileDialogRequest::Save,
                                        QStringLiteral("Select a file to save the backup..."));
    r.fileName = DefaultBackupName();
    const QString file = ChooseFile(r, ui.parent);
    if (file.isEmpty())
        return false;

    setStatus(ui, QStringLiteral("Saving data to backup file..."));
    // The change record is sealed first, and the archive keeps the seal. A
    // folder whose books cannot be opened is still saved whole: a backup of
    // damaged books matters more than their seal.
    try {
        sealForBackup(sStartDir);
    } catch (const DatabaseError &) {
    }
    QString error, reconnectError;
    {
        ProgressShown shown(ui.progressBar);
        const ArchiveProgress progress = shown.callback();
        error = withBooksClosed(
                false,
                [&] { backupFolder(sStartDir, QFileInfo(file).absoluteFilePath(), progress); },
                &reconnectError);
    }
    if (error.isEmpty()) {
        setStatus(ui, QString());
        ShowMsg(QStringLiteral("BACKUP"), QStringLiteral("Data files successfully saved to backup"),
                mtInformation, mbOK, 0, 1, 0);
    } else {
        showFailure(QStringLiteral("BACKUP"), error);
    }
    if (!reconnectError.isEmpty())
        showFailure(QStringLiteral("BACKUP"), reconnectError);
    return error.isEmpty();
}

bool RunRestore(const BackupUi &ui)
{
    const QString file =
            ChooseFile(dialogRequest(FileDialogRequest::Open,
                                     QStringLiteral("Select a backup file to restore...")),
                       ui.parent);
    if (file.isEmpty())
        return false;

    setStatus(ui, QStringLiteral("Restoring data from backup file..."));
    QString error, reconnectError;
    RestoreResult restored;
    restored.entries = -1;
    bool changed = false;
    {
        ProgressShown shown(ui.progressBar);
        const ArchiveProgress progress = shown.callback();
        error = withBooksClosed(
                true,
                [&] {
                    try {
                        // The folder as it stands is saved first: a restore
                        // of the wrong archive can be taken back.
                        restored = restoreFolderWithSafetyBackup(QFileInfo(file).absoluteFilePath(),
                                                                 sStartDir, progress);
                    } catch (const ArchiveError &e) {
                        changed = e.filesChanged();
                        throw;
                    }
                },
                &reconnectError);
    }
    // Show what the restored files hold.
    if ((restored.entries >= 0 || changed) && reconnectError.isEmpty() && ui.reloadAfterRestore) {
        try {
            ui.reloadAfterRestore();
        } catch (const std::exception &e) {
            reconnectError = errorMessage(e);
        }
    }
    if (error.isEmpty()) {
        setStatus(ui, QString());
        ShowMsg(QStringLiteral("RESTORE"), restoredMessage(restored), mtInformation, mbOK, 0, 1, 0);
    } else {
        showFailure(QStringLiteral("RESTORE"), error);
    }
    if (!reconnectError.isEmpty())
        showFailure(QStringLiteral("RESTORE"), reconnectError);
    return error.isEmpty();
}

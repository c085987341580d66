#pragma once
// Zip archives of the program folder: a backup that is either complete or not
// there at all, and a restore that checks the whole archive before it touches
// a single file.

#include "plError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <sys/types.h>

// Every archive failure, with a message fit for the user.
class ArchiveError : public PurselogError
{
public:
    explicit ArchiveError(const QString &message, bool filesChanged = false)
        : PurselogError(message), m_filesChanged(filesChanged)
    { }
    // Only a restore that failed while moving checked files into place has
    // changed anything; every other failure leaves the folder as it was.
    bool filesChanged() const { return m_filesChanged; }

private:
    bool m_filesChanged;
};

// Progress of the archive step, 0..1000.
using ArchiveProgress = std::function<void(int permille)>;

// Bounds a restore accepts; anything beyond them is refused as a likely zip bomb.
struct ArchiveLimits
{
    qint64 maxEntries = 100000;
    qint64 maxEntrySize = qint64(16) << 30; // bytes, one entry
    qint64 maxTotalSize = qint64(64) << 30; // bytes, all entries
    // Deflate cannot shrink data by more than about 1032:1; a header that
    // claims more is lying. Every other method is held to the same bound.
    qint64 maxRatio = 1100;
};

// Writes every file and sub-folder below `folder` (hidden ones too) into the
// zip file `archive`, deflated at the fastest level, names relative to
// `folder`, each sub-folder an entry of its own; the archives (*.zip) in its
// "backups" sub-folder are left out, or each backup would hold all before it. The archive is built
// in a temporary file beside `archive` and takes its name only when complete, so a failure leaves
// no partial archive and an older one of that name untouched. The archive is readable and writable
// by its owner only (0600), whatever the umask. Neither the archive itself nor a restore's working
// folder is ever among its contents; a restore of `folder` cut short is finished first, and partial
// archives that killed backups left in the archive's folder go. Returns the entry count.
int backupFolder(const QString &folder, const QString &archive,
                 const ArchiveProgress &progress = {});

// Puts the contents of `archive` back into `folder`: sub-folders created,
// existing files replaced, all or nothing. Every entry is checked (names that
// are absolute, climb out or appear twice, links and devices, encryption,
// compression method and ratio, sizes, count, CRC) and so is every target (no
// symbolic link on its way inside `folder`, replaceable) before anything is
// written; the files are unpacked into a hidden working folder and moved into
// place with the old ones kept aside until the end (see plRestoreJob.h). A
// refused, broken or failing restore changes nothing. Restored files take the
// owner's bits of the archive's modes masked by the umask: nothing for group
// or others, no set-id bits. Returns the entry count, folder entries included.
int restoreFolder(const QString &archive, const QString &folder,
                  const ArchiveProgress &progress = {},
                  const ArchiveLimits &limits = ArchiveLimits());

// What a restore with a safety backup did.
struct RestoreResult
{
    int entries = 0; // entries restored, folder entries included
    QString safetyBackup; // the archive of the folder as it was before
};

// restoreFolder, with the folder as it stands saved first: once the archive
// is checked and unpacked, and before anything is replaced, the folder goes
// into backups/purselog-before-restore-yyyyMMddhhmmss.zip (the "backups"
// sub-folder made when missing), written as a backup is. When that fails the
// restore stops with nothing replaced; a restore that fails after it with
// nothing changed removes it again.
RestoreResult restoreFolderWithSafetyBackup(const QString &archive, const QString &folder,
                                            const ArchiveProgress &progress = {});
// What a restore says when it is done: "N data files successfully restored"
// and where the folder as it was before is kept.
QString restoredMessage(const RestoreResult &result);

// The mode a restored file or folder gets: the owner's part of the archive's
// permission bits (`archivePerm`, -1 when it has none: 0666, folders 0777,
// less the write bits of a read-only file) less the umask, nothing for group
// or others; the owner's execute bit stays where the archive has it, and a
// folder is always the owner's to fill.
mode_t restoredMode(int archivePerm, bool readOnly, bool dir, mode_t umask);

// The entry names of an archive, in archive order.
QStringList archiveEntryNames(const QString &archive);

// True when `path` is `folder` itself or lies below it (both made absolute and
// clean; symbolic links in either are resolved where they exist).
bool pathInsideFolder(const QString &path, const QString &folder);

// Holds the database file the way the embedded engine does (an exclusive
// lock on the file), so no program opens the books while their files are
// copied or replaced. Throws ArchiveError when another program has them
// open, or at once when the path is a folder, a pipe or a device. A file
// that does not exist needs no lock.
class BooksFileLock
{
public:
    explicit BooksFileLock(const QString &databaseFile);
    ~BooksFileLock();
    BooksFileLock(const BooksFileLock &) = delete;
    BooksFileLock &operator=(const BooksFileLock &) = delete;

private:
    int m_fd = -1;
};

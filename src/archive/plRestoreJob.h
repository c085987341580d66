#pragma once
// Putting a restore's files into the program folder all or nothing, and
// finishing or undoing a restore that was cut short (killed, power lost).
//
// A restore unpacks into a hidden working folder on the same file system as
// its targets, then moves the files into place with every file it replaces
// kept aside in that folder. A record in the working folder (written whole,
// by rename) says how far it got: while the files are moving, an interruption
// is undone at the next start by putting every old file back; once they are
// all in place, only the working folder is left to remove. Nothing is ever
// written, moved or replaced through a symbolic link below the folder.

#include "plProgramFolder.h"

#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

// Working folders of restores and partial backup files carry these in their
// names; backups leave them out and the recovery removes stale ones.
extern const QLatin1String kPartialBackupMark; // ".purselog-partial-"
bool isWorkingName(const QString &fileName);
// Removes the partial backup files of the user's that a backup no longer
// running (killed, power lost) left in `folder`.
void removeStalePartialBackups(const QString &folder);

// How a program waits for a folder that another program is backing up or
// restoring, instead of giving up at once.
class FolderBusyWait
{
public:
    virtual ~FolderBusyWait() = default;
    // Called again and again while the other program works, with the
    // message to show: waits a moment (a fraction of a second) and returns
    // false to stop waiting.
    virtual bool stillWaiting(const QString &message) = 0;
};

// Holds a folder against a restore running in another program: a restore
// holds it alone, a backup shares it. When another program holds it the
// other way it throws ArchiveError at once, or, given a `wait`, waits until
// that program has finished (or the wait gives up: ArchiveError).
class FolderLock
{
public:
    enum Mode { Shared, Exclusive };
    FolderLock(const QString &folder, Mode mode, FolderBusyWait *wait = nullptr);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};

// Finishes or undoes an interrupted restore of `folder` (see above) and
// removes working folders and partial backups nobody is writing any more.
// Cheap when there is nothing to do. Returns true when it found a restore to
// finish or undo. Only what this program makes is acted on: working folders
// of the user's own with mode 0700, and in them a record of the user's own
// with mode 0600 (one that is not is refused like a record that cannot be
// read); anything else of those names is left alone. Throws ArchiveError
// when a restore is still running in another program, or when the old files
// cannot all be put back. A caller that already holds the folder
// exclusively passes its lock. With a `wait` (the start of a program) it
// first waits for any backup or restore of the folder in another program
// to finish.
bool recoverInterruptedRestore(const QString &folder, const FolderLock *held = nullptr,
                               FolderBusyWait *wait = nullptr);

// One file or folder a restore puts in place, relative to the program folder.
struct RestoreTarget
{
    QString rel; // '/'-separated, no "." or ".." parts, no trailing '/'
    bool dir = false;
    mode_t mode = 0; // for a folder that has to be created
    quint64 size = 0; // bytes, files
};

// The moves of one restore. Every failure throws ArchiveError; until
// commit() has begun, the program folder is untouched.
class RestoreJob
{
public:
    // `folder` is the program folder; the caller holds it with an exclusive
    // FolderLock for the whole job. `archiveShown` names the archive in messages.
    RestoreJob(const QString &folder, const QString &archiveShown);
    ~RestoreJob(); // an unfinished job removes its working folders
    RestoreJob(const RestoreJob &) = delete;
    RestoreJob &operator=(const RestoreJob &) = delete;

    // Checks, before anything is written, that every target can be put in
    // place: no symbolic link on its path inside the folder, no file where a
    // folder must go and the other way round, folders writable, no immutable
    // files, room on every disk. Refuses the archive naming the path otherwise.
    void plan(const std::vector<RestoreTarget> &targets);

    // Creates the working folders and the record.
    void begin();

    // An empty file, readable only by its owner, to unpack target `i` into;
    // the caller writes it, gives it its mode and closes it.
    int createStaged(size_t i);

    // Moves everything into place. On a failure every old file is put back
    // and the error says that nothing was changed; only when that too fails
    // does it say otherwise (the next start tries again). `progress` is
    // told of each file moved (done, total).
    void commit(const std::function<void(size_t done, size_t total)> &progress = {});

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

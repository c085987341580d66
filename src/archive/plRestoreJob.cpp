/*
 * Restores files into a folder as one step that can be undone. plan checks every target and groups
 * the files by file system. begin creates hidden working folders and a record. createStaged gives
 * a file to unpack each new file into. commit moves the old files aside, moves the new ones into
 * place and removes the working folders. The record is replaced whole at each stage, which lets
 * recoverInterruptedRestore undo moves that a crash cut short. FolderLock uses flock so that
 * programs take turns at backing up or restoring a folder. The job needs plan, then begin, then
 * createStaged for the file targets, then commit.
 */
#include "plRestoreJob.h"

#include "plArchive.h"
#include "plFolderOps.h"
#include "plRestoreJournal.h"
#include "plSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Marks a partial backup beside its archive. partialNamePattern recognises names built with it.
const QLatin1String kPartialBackupMark(".purselog-partial-");

using namespace FolderOps;
using namespace RestoreJournal;

namespace {

// Names inside each working folder: the record and its temporary, and the folders that hold the
// unpacked new files and the moved-aside old ones, each file named by its target index.
const char kJournal[] = "journal";
const char kJournalNew[] = "journal.new";
const char kNewDir[] = "new";
const char kOldDir[] = "old";

const QRegularExpression &workNamePattern()
{
    // The working folder's name: the prefix followed by 12 lowercase hex digits, the form that
    // begin gives workName().
    static const QRegularExpression re(QStringLiteral("^\\.purselog-restore-([0-9a-f]{12})$"));
    return re;
}

const QRegularExpression &partialNamePattern()
{
    // "<archive>.purselog-partial-<pid>-XXXXXX", and libzip's own temporary
    // file beside it, which adds ".XXXXXX".
    static const QRegularExpression re(
            QStringLiteral("\\.purselog-partial-(\\d+)-[A-Za-z0-9]{6}(\\.[A-Za-z0-9]{6})?$"));
    return re;
}

// What a restore makes: a folder of the user's own that only the user can
// enter, and in it a record only the user can read. Anything else of those
// names was made by someone else and is never acted on.
bool ownWorkingFolder(int fd)
{
    // The mode must be exactly 0700. begin sets it with fchmod, so any other mode means someone
    // else made the folder.
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 07777) == 0700;
}

// Why an open record is not one this program wrote; empty when it is.
QString foreignRecord(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("it is not a plain file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // The mode is printed as four octal digits, for example 0644.
    if ((st.st_mode & 07777) != 0600)
        return QStringLiteral("it has mode %1 instead of 0600")
                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

[[noreturn]] void refuseArchive(const QString &archiveShown, const QString &why)
{
    throw ArchiveError(
            QStringLiteral("The backup file %1 was not restored and nothing was changed: %2.")
                    .arg(archiveShown, why));
}

} // namespace

bool isWorkingName(const QString &fileName)
{
    // plan uses this on every part of an entry's path, so no archive entry can collide with a
    // working name.
    return workNamePattern().match(fileName).hasMatch()
            || partialNamePattern().match(fileName).hasMatch();
}

// --- the folder lock ---------------------------------------------------------------

FolderLock::FolderLock(const QString &folder, Mode mode, FolderBusyWait *wait)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // The lock is held on the folder's own descriptor. flock locks belong to the open file, so
    // closing it releases the lock.
    m_fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw ArchiveError(QStringLiteral("Cannot open the folder %1: %2").arg(shown, errnoText()));
    // Non-blocking, so a busy folder can be reported and the wait cancelled. Shared locks can be
    // held together, and an exclusive lock excludes every other lock.
    while (::flock(m_fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EINTR)
            continue;
        if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS)
            return; // a file system without locks: nothing to hold, nothing to wait for
        // Tries again only while a wait object is given, no termination signal is pending, and
        // stillWaiting asks to keep waiting.
        if (e == EWOULDBLOCK && wait && !pendingTerminationSignal()
            && wait->stillWaiting(
                    QStringLiteral("Another program is backing up or restoring the folder %1. "
                                   "Waiting for it to finish...")
                            .arg(shown)))
            continue;
        ::close(m_fd);
        m_fd = -1;
        // A pending termination signal takes precedence over the busy message.
        if (pendingTerminationSignal())
            throw ArchiveError(terminationMessage() + QStringLiteral(" Nothing was changed."));
        if (e == EWOULDBLOCK)
            throw ArchiveError(
                    QStringLiteral("Another program is backing up or restoring the folder %1. "
                                   "Try again when it has finished.")
                            .arg(shown));
        throw ArchiveError(
                QStringLiteral("Cannot lock the folder %1: %2").arg(shown, errnoText(e)));
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// --- the job ------------------------------------------------------------------------

struct RestoreJob::Impl
{
    QString base; // absolute and clean
    QString archiveShown;
    // Every path below base is reached from this descriptor, not by name.
    FileHandle baseFd;
    // A random hex token shared by the names of all of this job's working folders.
    QString token;
    Journal j;
    std::vector<RestoreTarget> targets;
    // workOf[i] is the index in works of target i's working folder, and -1 for folder targets.
    std::vector<int> workOf; // per target, files only

    // Descriptors of one working folder and its new and old subfolders. Each stays invalid where
    // the folder is missing.
    struct Work
    {
        FileHandle dir, newDir, oldDir;
    };
    // Parallel to j.works. Index 0 sits in base and holds the record. Each other entry sits at the
    // root of a different file system, so every rename stays on one device.
    std::vector<Work> works;
    // Set once the first working folder exists. From then on the destructor may clean up.
    bool begun = false;
    bool finished = false; // done, or undone and cleaned
    bool keep = false; // a failed undo: the record stays for the next start

    QString shown(const QString &rel) const
    {
        // The empty path shows base itself.
        return QDir::toNativeSeparators(rel.isEmpty() ? base : base + QLatin1Char('/') + rel);
    }
    QString workName() const { return kRestoreWorkPrefix + token; }
    // For work 0, j.works holds the empty path, so this is just the working name inside base.
    QString workRel(int k) const { return joinRel(j.works.at(k), workName()); }

    void openBase()
    {
        baseFd.reset(::open(native(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!baseFd.valid())
            throw ArchiveError(QStringLiteral("Cannot open the folder %1: %2")
                                       .arg(QDir::toNativeSeparators(base), errnoText()));
    }

    // The working folders as far as they exist.
    void openWorks()
    {
        // An entry whose folder is missing or fails ownWorkingFolder keeps invalid descriptors.
        // rollback then reports any old file it cannot find.
        works.clear();
        works.resize(size_t(j.works.size()));
        for (int k = 0; k < j.works.size(); ++k) {
            Work &w = works[size_t(k)];
            w.dir.reset(openDirAt(baseFd.get(), workRel(k)));
            if (!ownWorkingFolder(w.dir.get()))
                w.dir.reset();
            if (!w.dir.valid())
                continue;
            w.newDir.reset(::openat(w.dir.get(), kNewDir,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            w.oldDir.reset(::openat(w.dir.get(), kOldDir,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
    }

    void writeJournal(bool withMoves)
    {
        // The record lives in work 0 only.
        const int w0 = works.at(0).dir.get();
        const QByteArray text = serialize(j, withMoves);
        int e = 0;
        // Written to journal.new, synced, and then renamed over journal, so a crash leaves either
        // the previous record or the new one whole.
        const int fd = ::openat(w0, kJournalNew,
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            e = errno;
        } else {
            // Exactly 0600 whatever the umask: recovery trusts no other record.
            if (::fchmod(fd, 0600) != 0 || !writeAll(fd, text.constData(), text.size())
                || ::fsync(fd) != 0)
                e = errno;
            ::close(fd);
        }
        // The rename happens only when every earlier step succeeded.
        if (e == 0 && ::renameat(w0, kJournalNew, w0, kJournal) != 0)
            e = errno;
        if (e != 0)
            throw ArchiveError(
                    QStringLiteral("Cannot write in the folder %1 (is the disk full?): %2")
                            .arg(shown(QString()), errnoText(e)));
        ::fsync(w0);
    }

    // Undoes the moves as far as they went; safe to repeat after an
    // interruption. Returns what stopped it, empty when every old file is back.
    QString rollback()
    {
        QString problem;
        auto note = [&](const QString &rel, int e) {
            // Only the first problem is kept, but every remaining file is still tried.
            if (problem.isEmpty())
                problem = QStringLiteral("%1: %2").arg(shown(rel), errnoText(e));
        };
        DirCursor cursor(baseFd.get());
        // Files are taken in the reverse of the order in which commit moved them.
        for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
            const JournalFile &f = *it;
            const QByteArray num = QByteArray::number(qulonglong(f.index));
            const QByteArray leaf = native(leafOf(f.rel));
            const Work &w = works.at(size_t(f.work));
            const int tdir = cursor.enter(parentOf(f.rel));
            if (tdir < 0) {
                // A folder that was never made holds nothing of ours.
                if (cursor.error() != ENOENT)
                    note(parentOf(f.rel), cursor.error());
                continue;
            }
            // An old file that was moved aside sits in old under its index and goes back to its
            // name. renameat replaces any new file that took its place.
            if (f.existed) {
                if (!w.oldDir.valid()) {
                    note(workRel(f.work), ENOENT);
                    continue;
                }
                // When the old copy is not in old, it was never moved aside or has already been
                // put back, so a repeat does nothing.
                if (existsAt(w.oldDir.get(), num)
                    && ::renameat(w.oldDir.get(), num.constData(), tdir, leaf.constData()) != 0)
                    note(f.rel, errno);
            } else if (w.newDir.valid() && !existsAt(w.newDir.get(), num) && existsAt(tdir, leaf)) {
                // Back where it was unpacked: removed with the working folder.
                if (::renameat(tdir, leaf.constData(), w.newDir.get(), num.constData()) != 0)
                    note(f.rel, errno);
            }
        }
        // Folders are taken in the reverse of creation order, so children go before parents.
        for (auto it = j.dirs.rbegin(); it != j.dirs.rend(); ++it) {
            const int p = cursor.enter(parentOf(it->rel));
            if (p >= 0)
                ::unlinkat(p, native(leafOf(it->rel)).constData(), AT_REMOVEDIR); // only if empty
        }
        // Leaving the folder syncs the last folder used.
        cursor.leave();
        return problem;
    }

    // Removes the working folders, the record last; what is left is removed
    // at the next start.
    void cleanup()
    {
        // The other working folders go first, from the last down to 1, and each only when
        // ownWorkingFolder accepts it. Work 0 holds the record and goes last.
        for (int k = int(j.works.size()) - 1; k >= 1; --k) {
            FileHandle parent(openDirAt(baseFd.get(), j.works.at(k)));
            if (!parent.valid())
                continue;
            FileHandle work(::openat(parent.get(), native(workName()).constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (ownWorkingFolder(work.get()))
                removeTreeAt(parent.get(), native(workName()));
        }
        // The record's folder is emptied and journal.new removed before journal itself. A crash
        // before the unlink leaves a record that the next start acts on again.
        FileHandle w0(::openat(baseFd.get(), native(workName()).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (w0.valid()) {
            removeTreeAt(w0.get(), kNewDir);
            removeTreeAt(w0.get(), kOldDir);
            ::unlinkat(w0.get(), kJournalNew, 0);
            ::fsync(w0.get());
            ::unlinkat(w0.get(), kJournal, 0);
        }
        // Every working descriptor is closed before the record's folder is removed.
        works.clear();
        w0.reset();
        removeTreeAt(baseFd.get(), native(workName()));
        ::fsync(baseFd.get());
    }
};

RestoreJob::RestoreJob(const QString &folder, const QString &archiveShown)
    : d(std::make_unique<Impl>())
{
    // An absolute path with no trailing '/', so shown can append a relative path.
    d->base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    d->archiveShown = archiveShown;
    d->openBase();
}

RestoreJob::~RestoreJob()
{
    // A job that was begun but not finished, and not kept for recovery, removes its working
    // folders.
    if (d->begun && !d->finished && !d->keep)
        d->cleanup();
}

void RestoreJob::plan(const std::vector<RestoreTarget> &targets)
{
    struct Info
    {
        bool exists = false;
        struct stat st
        { };
    };
    QHash<QString, Info> cache;
    // A cached lstat of a path below base. The empty path is the base itself.
    auto info = [&](const QString &rel) -> Info {
        auto it = cache.find(rel);
        if (it != cache.end())
            return it.value();
        Info i;
        // Parents are looked at first, so no link can be hiding on the way.
        if (rel.isEmpty())
            i.exists = ::fstat(d->baseFd.get(), &i.st) == 0;
        else
            i.exists =
                    ::fstatat(d->baseFd.get(), native(rel).constData(), &i.st, AT_SYMLINK_NOFOLLOW)
                    == 0;
        return cache.insert(rel, i).value();
    };
    QHash<QString, QString> writable; // folder -> problem, empty when fine
    auto checkWritable = [&](const QString &rel) {
        auto it = writable.find(rel);
        if (it == writable.end()) {
            QString problem;
            // AT_EACCESS checks with the effective user, the same user the renames run as.
            if (::faccessat(d->baseFd.get(), rel.isEmpty() ? "." : native(rel).constData(),
                            W_OK | X_OK, AT_EACCESS)
                != 0) {
                problem = QStringLiteral("the folder %1 cannot be written (%2)")
                                  .arg(d->shown(rel), errnoText());
            } else {
                // An immutable or append-only folder refuses renames even when access allows them.
                FileHandle fd(openDirAt(d->baseFd.get(), rel));
                if (fd.valid() && (inodeFlags(fd.get()) & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
                    problem = QStringLiteral("the folder %1 is marked unchangeable (immutable or "
                                             "append-only)")
                                      .arg(d->shown(rel));
            }
            // Each folder is checked once. A cached problem refuses every later target in that
            // folder.
            it = writable.insert(rel, problem);
        }
        if (!it.value().isEmpty())
            refuseArchive(d->archiveShown, it.value());
    };

    d->targets = targets;
    d->workOf.assign(targets.size(), -1);
    d->j = Journal();
    d->j.works << QString(); // the record's own working folder
    // need[k] sums the sizes of the files placed on work k's file system.
    std::vector<quint64> need(1, 0);
    // The base's device. A path part on another device starts a new mount root.
    const dev_t baseDev = info(QString()).st.st_dev;

    for (size_t i = 0; i < targets.size(); ++i) {
        const RestoreTarget &t = targets[i];
        const QStringList parts = partsOf(t.rel);
        // Any part with a working name, anywhere in the path, refuses the whole archive.
        for (const QString &p : parts)
            if (isWorkingName(p))
                refuseArchive(
                        d->archiveShown,
                        QStringLiteral(
                                "the entry %1 uses a name this program keeps for its working files")
                                .arg(t.rel));
        // existing is the deepest existing folder above the target. mountRoot is the deepest part
        // where the device changed, empty on the base's device. Example: with "mnt" on another
        // device, "mnt/x/f" gives existing "mnt/x" and mountRoot "mnt".
        QString prefix, existing, mountRoot;
        dev_t dev = baseDev;
        bool targetExists = false;
        for (int k = 0; k < parts.size(); ++k) {
            const QString path = joinRel(prefix, parts.at(k));
            const Info pi = info(path);
            // The walk stops at the first missing part. Everything below it will be created.
            if (!pi.exists)
                break;
            const bool last = k == parts.size() - 1;
            if (S_ISLNK(pi.st.st_mode))
                refuseArchive(
                        d->archiveShown,
                        QStringLiteral("%1 is a symbolic link, and nothing is restored through one")
                                .arg(d->shown(path)));
            // Only the parts above the last one must be folders.
            if (!last && !S_ISDIR(pi.st.st_mode))
                refuseArchive(
                        d->archiveShown,
                        QStringLiteral("it needs the folder %1, where a file of that name exists")
                                .arg(d->shown(path)));
            if (last) {
                targetExists = true;
                if (t.dir && !S_ISDIR(pi.st.st_mode))
                    refuseArchive(
                            d->archiveShown,
                            QStringLiteral(
                                    "it needs the folder %1, where a file of that name exists")
                                    .arg(d->shown(path)));
                if (!t.dir && S_ISDIR(pi.st.st_mode))
                    refuseArchive(d->archiveShown,
                                  QStringLiteral("entry \"%1\" is a file, but %2 is a folder")
                                          .arg(t.rel, d->shown(path)));
                // Reached for a file target whose existing name is neither a folder nor a link nor
                // a regular file.
                if (!t.dir && !S_ISREG(pi.st.st_mode))
                    refuseArchive(d->archiveShown,
                                  QStringLiteral("%1 is a pipe, device or socket, which a restore "
                                                 "does not replace")
                                          .arg(d->shown(path)));
            } else {
                // Set only for parts above the last, so for an existing folder target this is its
                // parent.
                existing = path;
                if (pi.st.st_dev != dev) {
                    dev = pi.st.st_dev;
                    mountRoot = path;
                }
            }
            prefix = path;
        }
        // An existing folder target needs nothing. A new one needs its nearest existing folder to
        // be writable.
        if (t.dir) {
            if (!targetExists)
                checkWritable(existing);
            continue;
        }
        // A file: its folder (or the nearest one that exists) must let it be
        // replaced, and the file itself must not be marked unchangeable.
        checkWritable(existing);
        if (targetExists) {
            const Info fi = info(t.rel);
            const Info di = info(existing);
            // In a sticky folder, only root, the file's owner or the folder's owner may rename or
            // remove a file.
            if ((di.st.st_mode & S_ISVTX) && ::geteuid() != 0 && fi.st.st_uid != ::geteuid()
                && di.st.st_uid != ::geteuid())
                refuseArchive(d->archiveShown,
                              QStringLiteral("%1 belongs to another user, in a folder where only "
                                             "owners may replace their files")
                                      .arg(d->shown(t.rel)));
            // Opened without following a link and without blocking, only to read its flags. If it
            // cannot be opened, the check is skipped.
            FileHandle dir(openDirAt(d->baseFd.get(), existing));
            FileHandle fd(dir.valid() ? ::openat(dir.get(), native(leafOf(t.rel)).constData(),
                                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY
                                                         | O_CLOEXEC)
                                      : -1);
            if (fd.valid() && (inodeFlags(fd.get()) & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
                refuseArchive(d->archiveShown,
                              QStringLiteral("%1 is marked unchangeable (immutable or append-only)")
                                      .arg(d->shown(t.rel)));
        }
        // Files are grouped by mount root. Each new root gets its own working folder and need
        // counter.
        int k = int(d->j.works.indexOf(mountRoot));
        if (k < 0) {
            k = int(d->j.works.size());
            d->j.works << mountRoot;
            need.push_back(0);
        }
        d->workOf[i] = k;
        need[size_t(k)] += t.size;
        JournalFile jf;
        // The index names the staged file and matches workOf, and createStaged and commit build
        // the same number from it.
        jf.index = i;
        jf.work = k;
        jf.existed = targetExists;
        jf.rel = t.rel;
        d->j.files.push_back(jf);
    }

    // Folders to make, parents first.
    for (const RestoreTarget &t : targets)
        if (t.dir && !info(t.rel).exists)
            d->j.dirs.push_back({ t.rel, t.mode });
    // A stable sort by depth puts "a" (no '/') before "a/b" (one '/'), so parents are made first,
    // and folders of equal depth keep archive order.
    std::stable_sort(d->j.dirs.begin(), d->j.dirs.end(),
                     [](const JournalDir &a, const JournalDir &b) {
                         return a.rel.count(QLatin1Char('/')) < b.rel.count(QLatin1Char('/'));
                     });
    // A file's folder must already exist or be among the folders to make, otherwise commit could
    // not reach it.
    QSet<QString> made;
    for (const JournalDir &jd : d->j.dirs)
        made.insert(jd.rel);
    for (const RestoreTarget &t : targets)
        if (!t.dir && !parentOf(t.rel).isEmpty() && !made.contains(parentOf(t.rel))
            && !info(parentOf(t.rel)).exists)
            refuseArchive(d->archiveShown,
                          QStringLiteral("the folder of %1 is not among its entries").arg(t.rel));

    // Room for the new files beside the old ones until the end.
    for (int k = 0; k < d->j.works.size(); ++k) {
        // Free space is measured in the folder that will hold the working folder. A folder that
        // cannot be opened, or statvfs that fails, skips the check.
        FileHandle fd(openDirAt(d->baseFd.get(), d->j.works.at(k)));
        struct statvfs vfs;
        if (fd.valid() && ::fstatvfs(fd.get(), &vfs) == 0) {
            // f_bavail counts the blocks available to unprivileged users, in units of f_frsize.
            const quint64 freeBytes = quint64(vfs.f_bavail) * quint64(vfs.f_frsize);
            // All the new files must fit at once, because the old ones stay until cleanup.
            if (need[size_t(k)] > freeBytes)
                refuseArchive(d->archiveShown,
                              QStringLiteral("its contents need %1 bytes, but the disk of %2 has "
                                             "only %3 bytes free")
                                      .arg(need[size_t(k)])
                                      .arg(d->shown(d->j.works.at(k)))
                                      .arg(freeBytes));
        }
    }
}

void RestoreJob::begin()
{
    // Reports errno as left by the failed call.
    auto fail = [this](const QString &rel) {
        throw ArchiveError(QStringLiteral("Cannot write in the folder %1: %2")
                                   .arg(d->shown(rel), errnoText()));
    };
    for (int attempt = 0;; ++attempt) {
        // 48 random bits as 12 hex digits padded with zeros, so 0x1a2b becomes 000000001a2b, which
        // workNamePattern matches.
        d->token = QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 16)
                           .rightJustified(12, QLatin1Char('0'));
        // mkdirat claims the name. EEXIST is a clash, and a new token is tried, with at most 10
        // attempts (attempt 0 to 9).
        if (::mkdirat(d->baseFd.get(), native(d->workName()).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt > 8)
            fail(QString());
    }
    // Set as soon as work 0 exists, so a later failure still leads the destructor to clean up.
    d->begun = true;
    d->works.clear();
    d->works.resize(size_t(d->j.works.size()));
    auto makeWork = [&](int k) {
        Impl::Work &w = d->works[size_t(k)];
        // For k > 0, the working folder is made inside its mount root. Work 0 was made above.
        if (k > 0) {
            FileHandle parent(openDirAt(d->baseFd.get(), d->j.works.at(k)));
            if (!parent.valid()
                || ::mkdirat(parent.get(), native(d->workName()).constData(), 0700) != 0)
                fail(d->j.works.at(k));
        }
        w.dir.reset(openDirAt(d->baseFd.get(), d->workRel(k)));
        if (!w.dir.valid())
            fail(d->workRel(k));
        ::fchmod(w.dir.get(), 0700); // whatever the umask took away
        if (::mkdirat(w.dir.get(), kNewDir, 0700) != 0
            || ::mkdirat(w.dir.get(), kOldDir, 0700) != 0)
            fail(d->workRel(k));
        w.newDir.reset(
                ::openat(w.dir.get(), kNewDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        w.oldDir.reset(
                ::openat(w.dir.get(), kOldDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!w.newDir.valid() || !w.oldDir.valid())
            fail(d->workRel(k));
        ::fchmod(w.newDir.get(), 0700);
        ::fchmod(w.oldDir.get(), 0700);
    };
    // The record names every working folder before the others exist.
    d->works[0].dir.reset(openDirAt(d->baseFd.get(), d->workRel(0)));
    if (!d->works[0].dir.valid())
        fail(QString());
    ::fchmod(d->works[0].dir.get(), 0700);
    // A record at stage Unpacking tells recovery that nothing has moved yet, so it only removes
    // the working folders.
    d->j.stage = Stage::Unpacking;
    d->writeJournal(false);
    ::fsync(d->baseFd.get());
    // makeWork(0) finds work 0 already made and only adds its subfolders.
    for (int k = 0; k < d->j.works.size(); ++k)
        makeWork(k);
}

int RestoreJob::createStaged(size_t i)
{
    // The file is named by the target index inside its work's new folder. O_EXCL makes an existing
    // name fail instead of being reused. The caller owns the returned descriptor.
    const int k = d->workOf.at(i);
    const int fd = ::openat(d->works.at(size_t(k)).newDir.get(),
                            QByteArray::number(qulonglong(i)).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ArchiveError(QStringLiteral("Cannot write in the folder %1 (is the disk full?): %2")
                                   .arg(d->shown(d->workRel(k)), errnoText()));
    return fd;
}

void RestoreJob::commit(const std::function<void(size_t, size_t)> &progress)
{
    // The names of the unpacked files reach the disk before the record says that moving has begun.
    for (const Impl::Work &w : d->works) {
        ::fsync(w.newDir.get());
        ::fsync(w.dir.get());
    }
    d->j.stage = Stage::Moving;
    // The record now carries the moves, so an interrupted commit can be undone from it.
    d->writeJournal(true);

    QString failedAt, why;
    try {
        DirCursor cursor(d->baseFd.get());
        // Records where and why the commit failed, then unwinds to the catch below.
        auto stop = [&](const QString &rel, const QString &what) {
            failedAt = rel;
            why = what;
            throw std::runtime_error("stop");
        };
        // Folders are made in plan's order, parents first.
        for (const JournalDir &jd : d->j.dirs) {
            const int p = cursor.enter(parentOf(jd.rel));
            if (p < 0)
                stop(parentOf(jd.rel), errnoText(cursor.error()));
            const QByteArray leaf = native(leafOf(jd.rel));
            if (::mkdirat(p, leaf.constData(), 0700) == 0) {
                FileHandle made(::openat(p, leaf.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (made.valid())
                    ::fchmod(made.get(),
                             jd.mode); // the mode as worked out, not as the umask cuts it again
            } else if (!(errno == EEXIST && S_ISDIR(modeAt(p, leaf)))) {
                stop(jd.rel, QStringLiteral("cannot create the folder (%1)").arg(errnoText()));
            }
        }
        size_t done = 0;
        // For each file, the old copy moves to old/<index>, then the new one moves from
        // new/<index> to its name. Both moves refuse to overwrite anything.
        for (const JournalFile &f : d->j.files) {
            const int tdir = cursor.enter(parentOf(f.rel));
            if (tdir < 0)
                stop(parentOf(f.rel), errnoText(cursor.error()));
            const QByteArray num = QByteArray::number(qulonglong(f.index));
            const QByteArray leaf = native(leafOf(f.rel));
            const Impl::Work &w = d->works.at(size_t(f.work));
            if (f.existed && !renameNoReplace(tdir, leaf, w.oldDir.get(), num))
                stop(f.rel, errnoText());
            if (!renameNoReplace(w.newDir.get(), num, tdir, leaf))
                stop(f.rel, errnoText());
            ++done;
            // Reports files done out of the total, for example (3, 10).
            if (progress)
                progress(done, d->j.files.size());
        }
        // The moves reach the disk before the record says they are done.
        cursor.leave();
        for (const Impl::Work &w : d->works) {
            ::fsync(w.newDir.get());
            ::fsync(w.oldDir.get());
        }
        // Once Done is recorded, the restore stands, and a crash after this point leaves only
        // cleanup to do.
        d->j.stage = Stage::Done;
        d->writeJournal(false);
    } catch (const std::exception &e) {
        // An ArchiveError's own message takes precedence. Otherwise the reason given to stop
        // stands, so the internal "stop" text is never shown.
        if (why.isEmpty() || dynamic_cast<const ArchiveError *>(&e))
            why = errorMessage(e);
        const QString problem = d->rollback();
        if (!problem.isEmpty()) {
            // keep stops the destructor from cleaning up, so the record survives for
            // recoverInterruptedRestore.
            d->keep = true;
            throw ArchiveError(QStringLiteral("Restoring %1 failed: %2. Not every file could be "
                                              "put back as it was (%3); "
                                              "the program puts them back when it is next started.")
                                       .arg(d->shown(failedAt), why, problem),
                               true);
        }
        try {
            d->j.stage = Stage::RolledBack;
            d->writeJournal(false);
        } catch (const ArchiveError &) {
            // The record still says "moving": the next start undoes the same
            // moves again, which finds nothing left to do.
        }
        // Reached only when every old file is back.
        d->cleanup();
        d->finished = true;
        throw ArchiveError(QStringLiteral("Restoring %1 failed: %2. Nothing was changed: every "
                                          "file is as it was before the restore.")
                                   .arg(d->shown(failedAt), why));
    }
    // Success: the working folders with the moved-aside old files are removed.
    d->cleanup();
    d->finished = true;
}

// --- recovery -----------------------------------------------------------------------

namespace {

// Partial backups of the user's whose program has gone.
void removeStalePartials(int dirFd)
{
    // Removes regular files of this user named as partial backups whose process is gone.
    for (const QByteArray &name : namesIn(dirFd)) {
        const QRegularExpressionMatch m = partialNamePattern().match(QFile::decodeName(name));
        struct stat st;
        if (!m.hasMatch() || ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const qlonglong pid = m.captured(1).toLongLong();
        // Signal 0 only probes the process. ESRCH means no such process exists, while any other
        // failure keeps the file. The program's own pid never counts as gone.
        if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(dirFd, name.constData(), 0);
    }
}

} // namespace

void removeStalePartialBackups(const QString &folder)
{
    FileHandle fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        removeStalePartials(fd.get());
}

bool recoverInterruptedRestore(const QString &folder, const FolderLock *held, FolderBusyWait *wait)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    FileHandle baseFd(::open(native(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd.valid())
        return false; // no folder, nothing to recover
    // A program starting while another backs the folder up or restores it
    // waits for it: the files are in flux and the books held meanwhile.
    std::unique_ptr<FolderLock> lock;
    // With a lock already held, none is taken. With a wait, the lock is taken before anything is
    // looked at.
    if (!held && wait)
        lock = std::make_unique<FolderLock>(base, FolderLock::Exclusive, wait);
    QStringList workNames;
    bool partials = false;
    // Collects this user's own working folders and notes whether any partial backup lies in base.
    auto scan = [&] {
        workNames.clear();
        partials = false;
        for (const QByteArray &name : namesIn(baseFd.get())) {
            const QString n = QFile::decodeName(name);
            if (workNamePattern().match(n).hasMatch()) {
                FileHandle w(::openat(baseFd.get(), name.constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (ownWorkingFolder(w.get()))
                    workNames << n;
            } else if (partialNamePattern().match(n).hasMatch()) {
                partials = true;
            }
        }
    };
    scan();
    // Partial backups in the backups subfolder count as well.
    FileHandle backups(
            ::openat(baseFd.get(), "backups", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (backups.valid())
        for (const QByteArray &name : namesIn(backups.get()))
            partials = partials || partialNamePattern().match(QFile::decodeName(name)).hasMatch();
    if (workNames.isEmpty() && !partials)
        return false;

    // Without a wait, the lock is tried once. If the folder is busy and has working folders, the
    // busy error is thrown; if it has only partial backups, recovery is skipped.
    if (!held && !lock) {
        if (workNames.isEmpty()) {
            // Only partial backups to tidy: that can wait for a moment when
            // nobody else is at work here.
            try {
                lock = std::make_unique<FolderLock>(base, FolderLock::Exclusive);
            } catch (const ArchiveError &) {
                return false;
            }
        } else {
            lock = std::make_unique<FolderLock>(base, FolderLock::Exclusive);
        }
    }
    scan(); // as it is now that nobody else is at work here
    bool found = false;
    for (const QString &w : std::as_const(workNames)) {
        FileHandle wfd(::openat(baseFd.get(), native(w).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!ownWorkingFolder(wfd.get()))
            continue;
        const QString recordShown =
                QDir::toNativeSeparators(base + QLatin1Char('/') + w + QStringLiteral("/journal"));
        QByteArray text;
        {
            FileHandle jfd(
                    ::openat(wfd.get(), kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!jfd.valid() && errno == ENOENT) {
                // Made before its record: nothing was moved yet.
                removeTreeAt(baseFd.get(), native(w));
                continue;
            }
            const QString foreign = jfd.valid()
                    ? foreignRecord(jfd.get())
                    : QStringLiteral("it cannot be opened: %1").arg(errnoText());
            if (!foreign.isEmpty())
                throw ArchiveError(
                        QStringLiteral("A restore into %1 was cut short, and its record "
                                       "%2 is not one this program wrote (%3). "
                                       "Nothing was changed.")
                                .arg(QDir::toNativeSeparators(base), recordShown, foreign));
            QFile f;
            // Read through the descriptor already opened and checked, at most 256 << 20 bytes (256
            // MiB). DontCloseHandle leaves closing to jfd.
            if (f.open(jfd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                text = f.read(qint64(256) << 20);
        }
        found = true;
        // A job rebuilt from the record, so recovery reuses rollback and cleanup.
        RestoreJob::Impl job;
        job.base = base;
        // A duplicate, because the job's FileHandle closes its own descriptor.
        job.baseFd.reset(::fcntl(baseFd.get(), F_DUPFD_CLOEXEC, 0));
        // The token is the part of the name after the prefix.
        job.token = w.mid(kRestoreWorkPrefix.size());
        try {
            job.j = parse(text);
        } catch (const std::exception &e) {
            throw ArchiveError(QStringLiteral("A restore into %1 was cut short, and its record %2 "
                                              "cannot be read (%3). "
                                              "Nothing was changed.")
                                       .arg(QDir::toNativeSeparators(base), recordShown,
                                            QString::fromUtf8(e.what())));
        }
        job.openWorks();
        // Only a Moving record has moves to undo. Any other stage needs only cleanup.
        if (job.j.stage == Stage::Moving) {
            const QString problem = job.rollback();
            if (!problem.isEmpty())
                throw ArchiveError(QStringLiteral("A restore into %1 was cut short, and not every "
                                                  "file could be put back "
                                                  "as it was before: %2")
                                           .arg(QDir::toNativeSeparators(base), problem));
            // The RolledBack stage is recorded before cleanup, so a crash during cleanup does not
            // undo the moves again.
            job.j.stage = Stage::RolledBack;
            job.writeJournal(false);
        }
        job.cleanup();
    }
    // Partial backups are tidied only after every working folder has been dealt with.
    removeStalePartials(baseFd.get());
    if (backups.valid())
        removeStalePartials(backups.get());
    return found;
}

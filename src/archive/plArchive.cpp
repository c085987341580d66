#include "plArchive.h"

#include "plCheckedSaveFile.h"
#include "plDates.h"
#include "plFolderOps.h"
#include "plRestoreJob.h"
#include "plSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int e = errno)
{
    return QString::fromLocal8Bit(strerror(e));
}

QString zipErrorText(int code)
{
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString s = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return s;
}

QString zipErrorText(zip_t *za)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

struct ZipDiscard
{
    void operator()(zip_t *za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

// The path with every existing part resolved (symbolic links, "..").
QString resolvedPath(const QString &path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(p)) {
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(p.mid(slash + 1));
        p = p.left(slash);
    }
    QString r = QFileInfo(p).canonicalFilePath();
    for (const QString &part : rest)
        r += QLatin1Char('/') + part;
    return r;
}

// What a path that should be a plain file is instead, for messages; empty
// for a plain file.
QString notAFile(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

// Opens an archive for reading without waiting on a pipe or a device, and
// refuses anything but a plain file.
ZipPtr openArchive(const QString &archive)
{
    const QString shown = QDir::toNativeSeparators(archive);
    const int fd =
            ::open(native(archive).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw ArchiveError(QStringLiteral("The backup file %1 does not exist.").arg(shown));
        throw ArchiveError(
                QStringLiteral("Cannot open the backup file %1: %2").arg(shown, errnoText()));
    }
    struct stat st
    { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        const QString what = notAFile(st);
        ::close(fd);
        if (!what.isEmpty())
            throw ArchiveError(QStringLiteral("%1 is %2, not a backup file.").arg(shown, what));
        throw ArchiveError(QStringLiteral("The file %1 is not a zip archive.").arg(shown));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int zerr = 0;
    // Consistency is checked entry by entry and against the file's size,
    // which names the problem instead of libzip's "not a zip archive".
    zip_t *za = zip_fdopen(fd, 0, &zerr);
    if (!za) {
        ::close(fd);
        if (zerr == ZIP_ER_NOZIP)
            throw ArchiveError(QStringLiteral("The file %1 is not a zip archive.").arg(shown));
        if (zerr == ZIP_ER_INCONS || zerr == ZIP_ER_EXISTS)
            throw ArchiveError(
                    QStringLiteral("The backup file %1 was not restored and nothing was changed: "
                                   "it is damaged or has been tampered with (%2).")
                            .arg(shown, zipErrorText(zerr)));
        throw ArchiveError(QStringLiteral("Cannot open the backup file %1: %2")
                                   .arg(shown, zipErrorText(zerr)));
    }
    return ZipPtr(za);
}

// --- backup -------------------------------------------------------------------

struct BackupItem
{
    QString name; // entry name, '/'-separated, folders ending with '/'
    QString path; // file to read
    bool dir = false;
    mode_t mode = 0;
    time_t mtime = 0;
};

void collect(const QString &dirPath, const QString &prefix, const QString &exclude,
             std::vector<BackupItem> &out)
{
    const QDir d(dirPath);
    const QFileInfoList list = d.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : list) {
        // A restore's working folder or a backup being written is never part
        // of the folder's contents.
        if (isWorkingName(fi.fileName()))
            continue;
        const QString path = fi.absoluteFilePath();
        struct stat lst;
        if (::lstat(native(path).constData(), &lst) != 0)
            throw ArchiveError(QStringLiteral("Cannot read %1: %2").arg(path, errnoText()));
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            // A link to a file is taken as the file; a link to a folder is not
            // followed (it may loop or lead out of the folder).
            if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            BackupItem it;
            it.name = prefix + fi.fileName() + QLatin1Char('/');
            it.path = path;
            it.dir = true;
            it.mode = st.st_mode;
            it.mtime = st.st_mtime;
            out.push_back(it);
            collect(path, it.name, exclude, out);
        } else if (S_ISREG(st.st_mode)) {
            if (fi.canonicalFilePath() == exclude)
                continue; // the archive being replaced
            // Earlier backups are backups already: taken in, each archive
            // would hold every one before it and double in size.
            if (prefix.startsWith(QLatin1String("backups/"))
                && fi.fileName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
                continue;
            // Find an unreadable file now, with its name, rather than as an
            // anonymous read error half-way through the archive. Never wait
            // on something that has become a pipe meanwhile.
            const int fd =
                    ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                throw ArchiveError(QStringLiteral("Cannot read %1: %2").arg(path, errnoText()));
            struct stat fst;
            const bool plain = ::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode);
            ::close(fd);
            if (!plain)
                continue;
            BackupItem it;
            it.name = prefix + fi.fileName();
            it.path = path;
            it.mode = st.st_mode;
            it.mtime = st.st_mtime;
            out.push_back(it);
        }
        // Sockets, pipes and devices hold no data to keep.
    }
}

struct ProgressState
{
    const ArchiveProgress *progress = nullptr;
    std::exception_ptr error;
    int last = -1;
};

void onZipProgress(zip_t *, double done, void *ud)
{
    auto *s = static_cast<ProgressState *>(ud);
    if (!*s->progress || s->error)
        return;
    const int permille = qBound(0, int(done * 1000.0), 1000);
    if (permille == s->last)
        return;
    s->last = permille;
    try {
        (*s->progress)(permille);
    } catch (...) {
        // Exceptions must not cross libzip's C frames; cancel and rethrow later.
        s->error = std::current_exception();
    }
}

int onZipCancel(zip_t *, void *ud)
{
    return static_cast<ProgressState *>(ud)->error || pendingTerminationSignal() ? 1 : 0;
}

// A signal stops an archive step while it can still leave everything as it was.
void stopWhenEnding(const QString &consequence)
{
    if (pendingTerminationSignal())
        throw ArchiveError(terminationMessage() + QLatin1Char(' ') + consequence);
}

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(native(path).constData(),
                          (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file an archive is built in until it is complete: beside the target,
// readable by its owner only from the first byte, removed unless kept.
class PartialArchive
{
public:
    explicit PartialArchive(const QString &target)
    {
        const QFileInfo fi(target);
        QByteArray tmpl =
                native(fi.absolutePath() + QLatin1Char('/') + fi.fileName() + kPartialBackupMark
                       + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            throw ArchiveError(QStringLiteral("Cannot save the backup file %1: %2")
                                       .arg(QDir::toNativeSeparators(target), errnoText()));
        ::fchmod(fd, 0600);
        ::close(fd);
        m_path = QFile::decodeName(tmpl);
    }
    ~PartialArchive()
    {
        if (!m_kept)
            ::unlink(native(m_path).constData());
    }
    QString path() const { return m_path; }
    void kept() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// --- restore ------------------------------------------------------------------

struct RestoreItem
{
    zip_uint64_t index = 0;
    QString raw; // name as stored
    QString rel; // checked relative path, no trailing '/'
    bool dir = false;
    zip_uint64_t size = 0;
    time_t mtime = 0;
    bool hasMtime = false;
    int unixPerm = -1; // permission bits from a Unix-made archive
    bool readOnly = false;
    size_t target = 0; // index among the job's targets
};

[[noreturn]] void refuse(const QString &archive, const QString &entry, const QString &why)
{
    throw ArchiveError(
            QStringLiteral(
                    "The backup file %1 was not restored and nothing was changed: entry \"%2\" %3.")
                    .arg(QDir::toNativeSeparators(archive), entry, why));
}

[[noreturn]] void refuseArchive(const QString &archive, const QString &why)
{
    throw ArchiveError(
            QStringLiteral("The backup file %1 was not restored and nothing was changed: %2.")
                    .arg(QDir::toNativeSeparators(archive), why));
}

// A name that stays below the folder, '/'-separated; throws otherwise.
QString checkedName(const QString &archive, const QString &raw, bool *isDir)
{
    if (raw.isEmpty())
        refuseArchive(archive, QStringLiteral("an entry has no name"));
    // Some Windows tools write '\' as the separator; read it as one so that
    // "..\" cannot slip past.
    QString n = raw;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))
        || (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter()))
        refuse(archive, raw, QStringLiteral("has an absolute name"));
    *isDir = n.endsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString &part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            refuse(archive, raw, QStringLiteral("would be written outside the program folder"));
        if (part == QLatin1String("."))
            continue;
        if (part.toUtf8().size() > 255)
            refuse(archive, raw, QStringLiteral("has a name too long for this system"));
        if (part.contains(QChar(0)))
            refuse(archive, raw, QStringLiteral("has a name this system cannot store"));
        parts << part;
    }
    if (parts.isEmpty() && !*isDir)
        refuse(archive, raw, QStringLiteral("has no usable name"));
    return parts.join(QLatin1Char('/'));
}

} // namespace

// ---------------------------------------------------------------------------

mode_t restoredMode(int archivePerm, bool readOnly, bool dir, mode_t umask)
{
    mode_t m = archivePerm >= 0 ? mode_t(archivePerm) & 0777 : (dir ? 0777 : 0666);
    if (readOnly && !dir)
        m &= ~mode_t(0222);
    const mode_t ownerExec = m & S_IXUSR;
    m &= ~umask;
    // The books and the INI with its password are the owner's alone,
    // whatever system the archive was made on.
    m &= S_IRWXU;
    m |= ownerExec;
    if (dir)
        m |= S_IRWXU; // a folder we make must take its files
    return m;
}

bool pathInsideFolder(const QString &path, const QString &folder)
{
    const QString p = resolvedPath(path);
    QString f = resolvedPath(folder);
    if (p == f)
        return true;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f);
}

namespace {

// The archive of `basePath` (absolute and clean), whose caller holds the
// folder: see backupFolder.
int archiveFolder(const QString &basePath, const QString &archive, const ArchiveProgress &progress)
{
    const QString folder = basePath;
    const QFileInfo target(archive);
    const QString targetDir = target.absolutePath();
    if (!QFileInfo(targetDir).isDir())
        throw ArchiveError(
                QStringLiteral("Cannot save the backup file %1: the folder %2 does not exist.")
                        .arg(QDir::toNativeSeparators(archive),
                             QDir::toNativeSeparators(targetDir)));
    struct stat tst;
    if (::stat(native(target.absoluteFilePath()).constData(), &tst) == 0 && !S_ISREG(tst.st_mode)) {
        const QString what = notAFile(tst);
        if (S_ISDIR(tst.st_mode))
            throw ArchiveError(QStringLiteral("Cannot save the backup file %1: it is a folder.")
                                       .arg(QDir::toNativeSeparators(archive)));
        throw ArchiveError(QStringLiteral("Cannot save the backup file %1: it is %2, not a file.")
                                   .arg(QDir::toNativeSeparators(archive), what));
    }
    const QString exclude = QDir(targetDir).canonicalPath() + QLatin1Char('/') + target.fileName();
    // What a backup killed earlier left in this folder goes now.
    removeStalePartialBackups(targetDir);

    std::vector<BackupItem> items;
    collect(basePath, QString(), exclude, items);
    // libzip writes no file for an empty archive, and would delete an older
    // archive of the same name instead.
    if (items.empty())
        throw ArchiveError(QStringLiteral("There is nothing to back up in %1.")
                                   .arg(QDir::toNativeSeparators(folder)));

    // The archive holds the books and the INI with its password: it is the
    // owner's alone whatever the umask. libzip gives its own temporary file
    // the mode of the file it replaces, so the partial file starts at 0600;
    // the archive takes its name only when it is complete.
    PartialArchive partial(target.absoluteFilePath());
    int zerr = 0;
    ZipPtr za(zip_open(native(partial.path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
    if (!za)
        throw ArchiveError(QStringLiteral("Cannot create the backup file %1: %2")
                                   .arg(QDir::toNativeSeparators(archive), zipErrorText(zerr)));
    auto failAdd = [&](const BackupItem &it) {
        throw ArchiveError(QStringLiteral("Cannot add %1 to the backup: %2")
                                   .arg(it.path, zipErrorText(za.get())));
    };
    for (const BackupItem &it : items) {
        const QByteArray name = it.name.toUtf8();
        zip_int64_t idx;
        if (it.dir) {
            idx = zip_dir_add(za.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            if (idx < 0)
                failAdd(it);
        } else {
            zip_error_t err;
            zip_error_init(&err);
            zip_source_t *src = zip_source_file_create(native(it.path).constData(), 0, -1, &err);
            if (!src) {
                const QString msg = QString::fromUtf8(zip_error_strerror(&err));
                zip_error_fini(&err);
                throw ArchiveError(QStringLiteral("Cannot read %1: %2").arg(it.path, msg));
            }
            zip_error_fini(&err);
            idx = zip_file_add(za.get(), name.constData(), src, ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                zip_source_free(src);
                failAdd(it);
            }
            if (zip_set_file_compression(za.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) != 0)
                failAdd(it);
        }
        // Unix type and permissions in the high word; the MS-DOS folder and
        // read-only bits in the low byte for readers on Windows.
        zip_uint32_t attr = zip_uint32_t(it.mode & 0xFFFF) << 16;
        if (it.dir)
            attr |= 0x10;
        else if (!(it.mode & S_IWUSR))
            attr |= 0x01;
        if (zip_file_set_external_attributes(za.get(), zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, attr)
                    != 0
            || zip_file_set_mtime(za.get(), zip_uint64_t(idx), it.mtime, 0) != 0)
            failAdd(it);
    }

    ProgressState state;
    state.progress = &progress;
    zip_register_progress_callback_with_state(za.get(), 0.001, onZipProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za.get(), onZipCancel, nullptr, &state);
    if (zip_close(za.get()) != 0) {
        const QString msg = zipErrorText(za.get());
        za.reset(); // discards, removing libzip's temporary file
        if (state.error)
            std::rethrow_exception(state.error);
        stopWhenEnding(QStringLiteral("No backup file was written."));
        throw ArchiveError(QStringLiteral("Cannot save the backup file %1: %2")
                                   .arg(QDir::toNativeSeparators(archive), msg));
    }
    (void)za.release(); // zip_close freed it
    if (state.error)
        std::rethrow_exception(state.error);

    const int fd = ::open(native(partial.path()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat pst;
    const bool ok = fd >= 0 && ::fstat(fd, &pst) == 0 && S_ISREG(pst.st_mode)
            && ::fchmod(fd, 0600) == 0
            && ::fsync(fd)
                    == 0; // a backup is worth little if a power cut right after "saved" loses it
    const int e = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok
        || ::rename(native(partial.path()).constData(),
                    native(target.absoluteFilePath()).constData())
                != 0)
        throw ArchiveError(
                QStringLiteral("Cannot save the backup file %1: %2")
                        .arg(QDir::toNativeSeparators(archive), errnoText(ok ? errno : e)));
    partial.kept();
    syncPath(targetDir, true);
    return int(items.size());
}

} // namespace

int backupFolder(const QString &folder, const QString &archive, const ArchiveProgress &progress)
{
    const QFileInfo base(folder);
    if (!base.isDir())
        throw ArchiveError(QStringLiteral("The folder %1 does not exist.")
                                   .arg(QDir::toNativeSeparators(folder)));
    // A restore cut short is finished first, and none may start meanwhile.
    const QString basePath = QDir::cleanPath(base.absoluteFilePath());
    recoverInterruptedRestore(basePath);
    const FolderLock lock(basePath, FolderLock::Shared);
    return archiveFolder(basePath, archive, progress);
}

QStringList archiveEntryNames(const QString &archive)
{
    ZipPtr za = openArchive(archive);
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(za.get(), zip_uint64_t(i), 0);
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

namespace {

// The check step: every entry is looked at before anything is written, and
// a single bad one refuses the whole archive.
struct CheckedArchive
{
    std::vector<RestoreItem> items;
    QMap<QString, int> dirPerm; // folder -> permission bits from its entry, -1 none
    quint64 totalSize = 0;
};

CheckedArchive checkEntries(zip_t *zip, const QString &archive, const QString &base,
                            qint64 archiveSize, const ArchiveLimits &limits)
{
    CheckedArchive result;
    std::vector<RestoreItem> &items = result.items;
    QMap<QString, int> &dirPerm = result.dirPerm;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        refuseArchive(archive, zipErrorText(zip));
    if (count > limits.maxEntries)
        refuseArchive(
                archive,
                QStringLiteral(
                        "it holds %1 entries, more than the %2 a program folder can sensibly have")
                        .arg(count)
                        .arg(limits.maxEntries));

    items.reserve(size_t(count));
    quint64 &totalSize = result.totalSize;
    quint64 totalComp = 0;
    QSet<QString> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0)
            refuseArchive(archive, zipErrorText(zip));
        RestoreItem it;
        it.index = zip_uint64_t(i);
        it.raw = QString::fromUtf8(st.name ? st.name : "");
        it.rel = checkedName(archive, it.raw, &it.dir);
        // Two entries for one file would leave it to the order which one wins.
        if (!it.rel.isEmpty() && seen.contains(it.rel))
            refuse(archive, it.raw, QStringLiteral("appears twice in the archive"));
        seen.insert(it.rel);

        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(zip, it.index, 0, &opsys, &attr) != 0)
            refuseArchive(archive, zipErrorText(zip));
        if (opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attr >> 16);
            const mode_t type = mode & S_IFMT;
            if (type == S_IFLNK)
                refuse(archive, it.raw, QStringLiteral("is a symbolic link"));
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                refuse(archive, it.raw, QStringLiteral("is a device or special file"));
            if (type == S_IFDIR)
                it.dir = true;
            if (mode & 0777)
                it.unixPerm = int(mode & 0777);
        } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS
                   || opsys == ZIP_OPSYS_VFAT) {
            it.readOnly = attr & 0x01;
            if (attr & 0x10)
                it.dir = true;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuse(archive, it.raw, QStringLiteral("is encrypted"));
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            refuse(archive, it.raw, QStringLiteral("has no size"));
        if (!it.dir && !zip_compression_method_supported(st.comp_method, 0))
            refuse(archive, it.raw,
                   QStringLiteral("is compressed by a method this program cannot read (method %1)")
                           .arg(st.comp_method));
        if (it.dir && st.size != 0)
            refuse(archive, it.raw, QStringLiteral("is a folder that holds data"));
        if (st.size > quint64(limits.maxEntrySize))
            refuse(archive, it.raw,
                   QStringLiteral("is larger than a program folder's file can sensibly be "
                                  "(possibly a zip bomb)"));
        if (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)
            refuse(archive, it.raw, QStringLiteral("is damaged (its sizes disagree)"));
        // Deflate cannot shrink by more than about 1032:1; other methods
        // (bzip2 shrinks a run of zeros a million times) are held to the same
        // bound, far above what real files reach.
        if (st.comp_method != ZIP_CM_STORE && st.size / quint64(limits.maxRatio) > st.comp_size) {
            if (st.comp_method == ZIP_CM_DEFLATE)
                refuse(archive, it.raw,
                       QStringLiteral("claims more data than deflate can produce (a zip bomb)"));
            refuse(archive, it.raw,
                   QStringLiteral("is compressed more than %1 to 1 (a likely zip bomb)")
                           .arg(limits.maxRatio));
        }
        it.size = st.size;
        if (st.valid & ZIP_STAT_MTIME) {
            it.mtime = st.mtime;
            it.hasMtime = true;
        }
        totalSize += st.size;
        totalComp += st.comp_size;
        if (totalSize > quint64(limits.maxTotalSize))
            refuseArchive(archive,
                          QStringLiteral("its contents are larger than a program folder can "
                                         "sensibly be (possibly a zip bomb)"));
        items.push_back(it);
    }
    // Entries sharing compressed data are the trick of the non-recursive zip bomb.
    if (totalComp > quint64(archiveSize))
        refuseArchive(archive, QStringLiteral("its entries overlap (a zip bomb)"));

    // Files and folders must not collide in the archive.
    QSet<QString> fileNames;
    for (const RestoreItem &it : items) {
        if (it.rel.isEmpty())
            continue;
        if (it.dir)
            dirPerm[it.rel] = it.unixPerm;
        else
            fileNames.insert(it.rel);
        for (int s = it.rel.indexOf(QLatin1Char('/')); s > 0;
             s = it.rel.indexOf(QLatin1Char('/'), s + 1))
            if (!dirPerm.contains(it.rel.left(s)))
                dirPerm[it.rel.left(s)] = -1;
    }
    for (const RestoreItem &it : items) {
        if (it.rel.isEmpty())
            continue;
        if (native(base + QLatin1Char('/') + it.rel).size() > 4000)
            refuse(archive, it.raw, QStringLiteral("has a path too long for this system"));
        if (!it.dir && dirPerm.contains(it.rel))
            refuse(archive, it.raw, QStringLiteral("is both a file and a folder in the archive"));
    }

    return result;
}

// The stage step: each file unpacked into the restore's working folder,
// checked against its header as it goes.
void stageFiles(zip_t *zip, const QString &archive, const QString &base,
                const std::vector<RestoreItem> &items, RestoreJob &job, mode_t umask,
                const std::function<void(quint64)> &unpacked)
{
    std::vector<char> buf(256 * 1024);
    for (const RestoreItem &it : items) {
        if (it.dir || it.rel.isEmpty())
            continue;
        zip_file_t *zf = zip_fopen_index(zip, it.index, 0);
        if (!zf)
            refuse(archive, it.raw, QStringLiteral("cannot be read: %1").arg(zipErrorText(zip)));
        struct Closer
        {
            zip_file_t *f;
            ~Closer()
            {
                if (f)
                    zip_fclose(f);
            }
        } closer{ zf };
        const int fd = job.createStaged(it.target);
        struct FdCloser
        {
            int fd;
            ~FdCloser() { ::close(fd); }
        } fdCloser{ fd };
        quint64 got = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf, buf.data(), buf.size());
            if (r < 0)
                refuse(archive, it.raw,
                       QStringLiteral("is damaged: %1")
                               .arg(QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)))));
            if (r == 0)
                break;
            got += quint64(r);
            if (got > it.size)
                refuse(archive, it.raw,
                       QStringLiteral("holds more data than its header says (a zip bomb)"));
            if (!FolderOps::writeAll(fd, buf.data(), r))
                throw ArchiveError(
                        QStringLiteral("Cannot write in the folder %1 (is the disk full?): %2")
                                .arg(QDir::toNativeSeparators(base), errnoText()));
            unpacked(quint64(r));
            stopWhenEnding(QStringLiteral("Nothing was restored."));
        }
        if (got != it.size)
            refuse(archive, it.raw, QStringLiteral("is damaged (shorter than its header says)"));
        closer.f = nullptr;
        const int cerr = zip_fclose(zf);
        if (cerr != 0)
            refuse(archive, it.raw, QStringLiteral("is damaged: %1").arg(zipErrorText(cerr)));
        ::fchmod(fd, restoredMode(it.unixPerm, it.readOnly, false, umask));
        if (::fsync(fd) != 0)
            throw ArchiveError(
                    QStringLiteral("Cannot write in the folder %1 (is the disk full?): %2")
                            .arg(QDir::toNativeSeparators(base), errnoText()));
        if (it.hasMtime) {
            const struct timespec ts[2] = { { it.mtime, 0 }, { it.mtime, 0 } };
            ::futimens(fd, ts);
        }
    }
}

} // namespace

namespace {

// The archive of the folder as it stands, in its "backups" sub-folder (made
// when missing), under a name nobody takes for an ordinary backup; taken
// away again unless the restore it was made for goes ahead.
class SafetyBackup
{
public:
    SafetyBackup(const QString &base, const QString &archiveShown, const ArchiveProgress &progress)
        : m_dir(base + QStringLiteral("/backups"))
    {
        auto refused = [&](const QString &why) {
            discard();
            if (pendingTerminationSignal())
                throw ArchiveError(terminationMessage() + QStringLiteral(" Nothing was restored."));
            throw ArchiveError(QStringLiteral("The backup file %1 was not restored and nothing "
                                              "was changed: the folder as it stands could not "
                                              "be saved first. %2")
                                       .arg(archiveShown, why));
        };
        if (::mkdir(native(m_dir).constData(), 0700) == 0)
            m_madeDir = true;
        else if (errno != EEXIST)
            refused(QStringLiteral("Cannot create the folder %1: %2")
                            .arg(QDir::toNativeSeparators(m_dir), errnoText()));
        if (!QFileInfo(m_dir).isDir())
            refused(QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(m_dir)));
        const QString stem = QStringLiteral("purselog-before-restore-")
                + programNow().toString(QStringLiteral("yyyyMMddhhmmss"));
        QString file = m_dir + QLatin1Char('/') + stem + QStringLiteral(".zip");
        for (int n = 2; QFileInfo::exists(file) || QFileInfo(file).isSymLink(); ++n)
            file = m_dir + QLatin1Char('/') + stem + QStringLiteral("-%1.zip").arg(n);
        try {
            archiveFolder(base, file, progress);
        } catch (const ArchiveError &e) {
            refused(e.message());
        }
        m_file = file;
    }
    ~SafetyBackup()
    {
        if (!m_kept)
            discard();
    }
    QString file() const { return m_file; }
    void keep() { m_kept = true; }

private:
    void discard()
    {
        if (!m_file.isEmpty())
            ::unlink(native(m_file).constData());
        m_file.clear();
        if (m_madeDir)
            ::rmdir(native(m_dir).constData()); // only when nothing else went in
        m_madeDir = false;
    }

    QString m_dir, m_file;
    bool m_madeDir = false;
    bool m_kept = false;
};

RestoreResult restoreInto(const QString &archive, const QString &folder,
                          const ArchiveProgress &progress, const ArchiveLimits &limits,
                          bool safetyBackup)
{
    const QString shown = QDir::toNativeSeparators(archive);
    ZipPtr za = openArchive(archive);
    const qint64 archiveSize = QFileInfo(archive).size();
    const QFileInfo baseInfo(folder);
    if (!baseInfo.isDir())
        throw ArchiveError(QStringLiteral("The folder %1 does not exist.")
                                   .arg(QDir::toNativeSeparators(folder)));
    const QString base = QDir::cleanPath(baseInfo.absoluteFilePath());

    CheckedArchive checked = checkEntries(za.get(), archive, base, archiveSize, limits);
    std::vector<RestoreItem> &items = checked.items;
    const QMap<QString, int> &dirPerm = checked.dirPerm;

    // From here on the folder is ours alone; a restore cut short before is
    // finished first.
    const FolderLock lock(base, FolderLock::Exclusive);
    recoverInterruptedRestore(base, &lock);

    const mode_t umask = currentUmask();
    std::vector<RestoreTarget> targets;
    for (auto d = dirPerm.cbegin(); d != dirPerm.cend(); ++d)
        targets.push_back({ d.key(), true, restoredMode(d.value(), false, true, umask), 0 });
    for (RestoreItem &it : items) {
        if (it.dir || it.rel.isEmpty())
            continue;
        it.target = targets.size();
        targets.push_back({ it.rel, false, 0, it.size });
    }
    RestoreJob job(base, shown);
    job.plan(targets);
    job.begin();

    const quint64 work = qMax<quint64>(checked.totalSize, 1);
    quint64 done = 0;
    int lastPermille = -1;
    auto report = [&](int permille) {
        if (progress && permille != lastPermille) {
            lastPermille = permille;
            progress(permille);
        }
    };
    // Unpacking, then the safety backup, share the steps before the moves.
    const int unpacked = safetyBackup ? 600 : 950;
    report(0);
    stageFiles(za.get(), archive, base, items, job, umask, [&](quint64 bytes) {
        done += bytes;
        report(int(done * quint64(unpacked) / work));
    });
    za.reset(); // the archive may itself be among the files replaced
    stopWhenEnding(QStringLiteral("Nothing was restored."));

    RestoreResult result;
    result.entries = int(items.size());
    // Everything is checked and unpacked: the folder as it stands is saved
    // before anything in it is replaced.
    std::optional<SafetyBackup> safety;
    if (safetyBackup)
        safety.emplace(base, shown, [&](int permille) {
            report(unpacked + permille * (950 - unpacked) / 1000);
        });
    // The last moment to back out; once files move, the restore completes.
    stopWhenEnding(QStringLiteral("Nothing was restored."));
    try {
        // Move it all into place, all or nothing.
        job.commit([&](size_t moved, size_t total) {
            report(950 + int(qint64(moved) * 50 / qMax<qint64>(1, qint64(total))));
        });
    } catch (const ArchiveError &e) {
        // Only when files were left half moved is the folder as it was worth
        // keeping; otherwise nothing changed and there is nothing to go back to.
        if (e.filesChanged() && safety)
            safety->keep();
        throw;
    }
    if (safety) {
        safety->keep();
        result.safetyBackup = safety->file();
    }
    report(1000);
    return result;
}

} // namespace

int restoreFolder(const QString &archive, const QString &folder, const ArchiveProgress &progress,
                  const ArchiveLimits &limits)
{
    return restoreInto(archive, folder, progress, limits, false).entries;
}

RestoreResult restoreFolderWithSafetyBackup(const QString &archive, const QString &folder,
                                            const ArchiveProgress &progress)
{
    return restoreInto(archive, folder, progress, ArchiveLimits(), true);
}

QString restoredMessage(const RestoreResult &result)
{
    QString text = QStringLiteral("%1 data files successfully restored").arg(result.entries);
    if (!result.safetyBackup.isEmpty())
        text += QStringLiteral("\nThe folder as it was before the restore is saved in %1")
                        .arg(QDir::toNativeSeparators(result.safetyBackup));
    return text;
}

// ---------------------------------------------------------------------------

BooksFileLock::BooksFileLock(const QString &databaseFile)
{
    if (databaseFile.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(databaseFile);
    // Never wait on a pipe or a device standing where the books should be.
    m_fd = ::open(native(databaseFile).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        if (errno == ENOENT)
            return;
        throw ArchiveError(
                QStringLiteral(
                        "Cannot open the database file %1 to make sure no program is using it: %2")
                        .arg(shown, errnoText()));
    }
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString what = notAFile(st);
        ::close(m_fd);
        m_fd = -1;
        throw ArchiveError(
                QStringLiteral("The database file %1 is %2, not a database. Correct FBPath and "
                               "FBData in purselog.ini.")
                        .arg(shown, what.isEmpty() ? QStringLiteral("unreadable") : what));
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(m_fd);
        m_fd = -1;
        if (e == EWOULDBLOCK)
            throw ArchiveError(QStringLiteral(
                    "The books are open in another program, which keeps them for itself. "
                    "Close that program and try again."));
        throw ArchiveError(
                QStringLiteral("Cannot lock the database file %1: %2").arg(shown, errnoText(e)));
    }
}

BooksFileLock::~BooksFileLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

#pragma once
// Zip archives of the program folder: a backup that is either complete or not
// there at all, and a restore that checks the whole archive before it touches
// a single file.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// Every archive failure, with a message fit for the user.
class EArchiveError : public std::runtime_error
{
public:
    explicit EArchiveError(const QString &message, bool filesChanged = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_filesChanged(filesChanged) {}
    QString message() const { return m_message; }
    // Only a restore that failed while moving checked files into place has
    // changed anything; every other failure leaves the folder as it was.
    bool filesChanged() const { return m_filesChanged; }

private:
    QString m_message;
    bool m_filesChanged;
};

// Progress of the archive step, 0..1000.
using TArchiveProgress = std::function<void(int permille)>;

// Bounds a restore accepts; anything beyond them is refused as a likely zip bomb.
struct TArchiveLimits
{
    qint64 maxEntries = 100000;
    qint64 maxEntrySize = qint64(16) << 30;  // bytes, one entry
    qint64 maxTotalSize = qint64(64) << 30;  // bytes, all entries
    // Deflate cannot shrink data by more than about 1032:1; a header that
    // claims more is lying.
    qint64 maxDeflateRatio = 1100;
};

// Writes every file and sub-folder below `folder` (hidden ones too) into the
// zip file `archive`, deflated at the fastest level, names relative to
// `folder`, each sub-folder an entry of its own. The archive is built in a
// temporary file beside `archive` and takes its name only when complete, so a
// failure leaves no partial archive and an older one of that name untouched.
// The archive itself is never among its contents. Returns the entry count.
int BackupFolder(const QString &folder, const QString &archive, const TArchiveProgress &progress = {});

// Puts the contents of `archive` back into `folder`: sub-folders created,
// existing files replaced. Every entry is checked (names that are absolute or
// climb out, links and devices, encryption, sizes, count, CRC) and unpacked
// into a hidden staging folder before the first file is moved into place, so
// a refused or broken archive changes nothing. Returns the entry count,
// folder entries included.
int RestoreFolder(const QString &archive, const QString &folder, const TArchiveProgress &progress = {},
                  const TArchiveLimits &limits = TArchiveLimits());

// The entry names of an archive, in archive order.
QStringList ArchiveEntryNames(const QString &archive);

// True when `path` is `folder` itself or lies below it (both made absolute and
// clean; symbolic links in either are resolved where they exist).
bool PathInsideFolder(const QString &path, const QString &folder);

// Holds the database file the way the embedded engine does (an exclusive
// lock on the file), so no program opens the books while their files are
// copied or replaced. Throws EArchiveError when another program has them
// open. A file that does not exist needs no lock.
class TBooksFileLock
{
public:
    explicit TBooksFileLock(const QString &databaseFile);
    ~TBooksFileLock();
    TBooksFileLock(const TBooksFileLock &) = delete;
    TBooksFileLock &operator=(const TBooksFileLock &) = delete;

private:
    int m_fd = -1;
};

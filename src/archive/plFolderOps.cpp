/*
 * Helpers that work on files below an open folder descriptor without following symbolic links.
 * openDirAt walks a '/'-separated relative path one part at a time with O_NOFOLLOW, and the other
 * calls act on one name inside a folder opened that way. The string helpers split and join these
 * relative paths, validRel rejects paths that could leave the base, and native turns a path into
 * the file-name encoding that every system call here takes. Failures are reported through errno,
 * which callers turn into text with errnoText.
 */
#include "plFolderOps.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace FolderOps {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

QStringList partsOf(const QString &rel)
{
    // An empty path gives no parts rather than one empty part, so openDirAt of "" opens a copy of
    // the base folder itself.
    return rel.isEmpty() ? QStringList() : rel.split(QLatin1Char('/'));
}

QString parentOf(const QString &rel)
{
    // For "a/b/c" the parent is "a/b". A single part has the empty parent, which stands for the
    // base folder.
    const int s = rel.lastIndexOf(QLatin1Char('/'));
    return s < 0 ? QString() : rel.left(s);
}

QString leafOf(const QString &rel)
{
    // With no '/', lastIndexOf gives -1 and mid(0) returns the whole name: "a/b" gives "b", and
    // "b" gives "b".
    return rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinRel(const QString &a, const QString &b)
{
    // Joining onto the empty base path adds no leading '/'.
    return a.isEmpty() ? b : a + QLatin1Char('/') + b;
}

int openDirAt(int at, const QString &rel)
{
    // Starts from a duplicate so the caller's descriptor outlives the loop, which closes each
    // descriptor once the next part is open.
    int cur = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (cur < 0)
        return -1;
    for (const QString &part : partsOf(rel)) {
        const int next = ::openat(cur, native(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close, which may change it, and is restored when the part could
        // not be opened.
        const int e = errno;
        ::close(cur);
        if (next < 0) {
            errno = e;
            return -1;
        }
        cur = next;
    }
    return cur;
}

bool existsAt(int dir, const QByteArray &name)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool renameNoReplace(int fromDir, const QByteArray &from, int toDir, const QByteArray &to)
{
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the kernel or file system lacks RENAME_NOREPLACE. Any other error,
    // EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Fallback: the target is looked for first, then a plain rename is done.
    if (existsAt(toDir, to)) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0;
}

bool writeAll(int fd, const char *data, qint64 len)
{
    while (len > 0) {
        // write may take fewer bytes than asked. The loop moves past what was written and retries
        // after EINTR.
        const ssize_t w = ::write(fd, data, size_t(len));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        len -= w;
    }
    return true;
}

bool removeTreeAt(int at, const QByteArray &name)
{
    struct stat st;
    // A name that is already gone counts as removed.
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(at, name.constData(), 0) == 0 || errno == ENOENT;
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Names are collected before recursing, so the stream is not read while its entries are being
    // removed.
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    bool ok = true;
    for (const QByteArray &n : names)
        ok = removeTreeAt(::dirfd(dir), n) && ok;
    ::closedir(dir);
    // The folder itself goes last, once it is empty. A failure anywhere below makes the result
    // false.
    return (::unlinkat(at, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

std::vector<QByteArray> namesIn(int dirFd)
{
    std::vector<QByteArray> names;
    // Reads through a duplicate because closedir closes the descriptor it wraps, and the caller
    // keeps dirFd.
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

int inodeFlags(int fd)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return 0; // the file system keeps no such flags
    return flags;
}

bool validRel(const QString &rel)
{
    // A NUL would cut the name short once it is handed to the system.
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0)))
        return false;
    // Catches "a//b", a trailing '/', and "." or ".." parts that could lead outside the base.
    for (const QString &p : partsOf(rel))
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    return true;
}

mode_t modeAt(int dirFd, const QByteArray &name)
{
    struct stat st;
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0;
}

} // namespace FolderOps

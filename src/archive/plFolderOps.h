#pragma once
// File operations below an open folder that never follow a symbolic link:
// a path is opened one part at a time, each part refused when it is a link.
// Paths are relative, '/'-separated, without "." or ".." parts.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FolderOps {

QByteArray native(const QString &path);
QString errnoText(int e = errno);

// An open file descriptor, closed with its owner.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) { }
    FileHandle(FileHandle &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)) { }
    FileHandle &operator=(FileHandle &&o) noexcept
    {
        reset(std::exchange(o.m_fd, -1));
        return *this;
    }
    ~FileHandle() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

QStringList partsOf(const QString &rel);
QString parentOf(const QString &rel);
QString leafOf(const QString &rel);
QString joinRel(const QString &a, const QString &b);
// Not empty, not absolute, no empty, "." or ".." part.
bool validRel(const QString &rel);

// A folder below `at`, opened one part at a time without following a link;
// -1 with errno set otherwise.
int openDirAt(int at, const QString &rel);

// The folder of the file at hand, kept open while the next file is in the
// same folder (archives list a folder's files together) and synced when it
// is left: a restore of thousands of folders never holds thousands open.
class DirCursor
{
public:
    explicit DirCursor(int baseFd) : m_base(baseFd) { }
    ~DirCursor() { leave(); }
    // The folder's descriptor, or -1 with error() set.
    int enter(const QString &rel)
    {
        if (m_open && rel == m_rel)
            return m_fd.get();
        leave();
        m_fd.reset(openDirAt(m_base, rel));
        m_error = m_fd.valid() ? 0 : errno;
        m_rel = rel;
        m_open = true;
        return m_fd.get();
    }
    int error() const { return m_error; }
    void leave()
    {
        if (m_fd.valid())
            ::fsync(m_fd.get());
        m_fd.reset();
        m_open = false;
    }

private:
    int m_base;
    FileHandle m_fd;
    QString m_rel;
    bool m_open = false;
    int m_error = 0;
};

bool existsAt(int dir, const QByteArray &name);
// The type and mode bits of `name` in `dir` (a link's own), 0 when missing.
mode_t modeAt(int dir, const QByteArray &name);
// Moves without replacing what is there; where the file system cannot say
// so, checks first.
bool renameNoReplace(int fromDir, const QByteArray &from, int toDir, const QByteArray &to);
bool writeAll(int fd, const char *data, qint64 len);
// Removes a file or a whole folder below `at`, never following a link.
bool removeTreeAt(int at, const QByteArray &name);
// The names in a folder.
std::vector<QByteArray> namesIn(int dirFd);
// The file system's immutable and append-only flags and the like; 0 where
// it keeps none.
int inodeFlags(int fd);

} // namespace FolderOps

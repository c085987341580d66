/*
 * Saves a file by writing into a hidden partial file beside it, mode 0600. The partial is renamed
 * over the target only after every write, the fsync and the final mode have succeeded; on any
 * failure it is unlinked and the target stays as it was. Writes gather in a 256 KiB buffer. The
 * first error is kept in m_error, and every later write, seek or commit then fails. Set the final
 * mode before open, write, then commit; close, cancelWriting and the destructor throw the data
 * away. g_fault lets tests run out of space after a byte count or at the sync.
 */
#include "plCheckedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

WriteFault g_fault;

constexpr qint64 kBufferSize = 256 * 1024;

const QRegularExpression &partialPattern()
{
    // Ours, and the ".part" files of the workbooks of earlier versions.
    static const QRegularExpression re(QStringLiteral(
            "^\\..+\\.(?:purselog-part-(\\d+)-[A-Za-z0-9]{6}|(\\d+)-[0-9a-f]{8}\\.part)$"));
    return re;
}

} // namespace

mode_t currentUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // "Umask:\t0022" gives 022. Reading it here leaves the process umask unchanged.
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m & 0777);
            }
    }
    // umask can only be read by setting it, so the old value is put straight back.
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

namespace {

bool processGone(qlonglong pid)
{
    // Signal 0 only tests whether the process exists. ESRCH means it does not; EPERM means it
    // belongs to someone else, so that file is kept. A pid that did not parse is 0 and never
    // counts as gone.
    return pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

void setWriteFaultForTests(const WriteFault &fault)
{
    g_fault = fault;
}

void removeStalePartialFiles(const QString &folder)
{
    const int dfd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR *dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    std::vector<QByteArray> stale;
    while (const dirent *e = ::readdir(dir)) {
        // The pid sits in the first group for this program's names and in the second for the
        // ".part" names.
        const QRegularExpressionMatch m = partialPattern().match(QFile::decodeName(e->d_name));
        if (!m.hasMatch())
            continue;
        const qlonglong pid =
                (m.capturedLength(1) > 0 ? m.captured(1) : m.captured(2)).toLongLong();
        struct stat st;
        // Only plain files of the effective user are removed, looked at without following links.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid() && processGone(pid))
            stale.emplace_back(e->d_name);
    }
    // Names are gathered first and unlinked after the scan, because unlinking during readdir may
    // make it skip or repeat entries.
    for (const QByteArray &name : stale)
        ::unlinkat(::dirfd(dir), name.constData(), 0);
    ::closedir(dir);
}

CheckedSaveFile::CheckedSaveFile(const QString &fileName) : m_fileName(fileName) { }

CheckedSaveFile::~CheckedSaveFile()
{
    discard();
}

void CheckedSaveFile::setFinalPermissions(mode_t mode)
{
    m_modeSet = true;
    m_mode = mode & 07777;
}

bool CheckedSaveFile::open(OpenMode mode)
{
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(QStringLiteral("a file to save is opened for writing only, once"));
        return false;
    }
    // Everything is reset so that the same object can be opened again after a discard.
    m_error = 0;
    m_written = 0;
    m_buf.clear();
    // Like QSaveFile, a link is followed: the file it points to is replaced.
    const QFileInfo given(m_fileName);
    m_target = given.absoluteFilePath();
    if (given.isSymLink()) {
        const QString to = given.canonicalFilePath();
        if (!to.isEmpty())
            m_target = to;
    }
    const QFileInfo target(m_target);
    struct stat st;
    const QByteArray targetName = QFile::encodeName(m_target);
    const bool exists = ::stat(targetName.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        setErrorString(S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                                           : QStringLiteral("it is not a plain file"));
        return false;
    }
    if (!m_modeSet)
        m_mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());

    const QString folder = target.absolutePath();
    removeStalePartialFiles(folder);
    // Short enough for any file system, whatever the target's name.
    QString base = target.fileName();
    // Cut to 180 encoded bytes so that the dot, suffix, pid and six random characters still fit
    // the usual 255-byte limit on a name. chop removes one QChar at a time.
    while (QFile::encodeName(base).size() > 180)
        base.chop(1);
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.") + base
                                        + QStringLiteral(".purselog-part-")
                                        + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::fchmod(fd, 0600); // whatever the umask, until it is complete
    m_fd = fd;
    m_partial = QFile::decodeName(tmpl);
    // Unbuffered, so QIODevice adds no buffer of its own on top of m_buf.
    return QIODevice::open(mode | Unbuffered);
}

void CheckedSaveFile::fail(int error)
{
    if (m_error == 0) {
        // An error of 0 (errno left unset) becomes EIO, so a failure never reads as success.
        m_error = error ? error : EIO;
        setErrorString(QString::fromLocal8Bit(strerror(m_error)));
    }
}

bool CheckedSaveFile::flushBuffer()
{
    const char *p = m_buf.constData();
    qint64 left = m_buf.size();
    while (left > 0 && m_error == 0) {
        qint64 chunk = left;
        // With afterBytes 100, 80 already written and 50 buffered, 20 bytes are written, and the
        // next round finds no room and fails with ENOSPC.
        if (g_fault.afterBytes >= 0) {
            const qint64 room = g_fault.afterBytes - m_written;
            if (room <= 0) {
                fail(ENOSPC);
                break;
            }
            chunk = qMin(chunk, room);
        }
        // Loops over short writes and retries on EINTR.
        const ssize_t w = ::write(m_fd, p, size_t(chunk));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            break;
        }
        if (w == 0) {
            fail(ENOSPC);
            break;
        }
        p += w;
        left -= w;
        m_written += w;
    }
    // The buffer is dropped even on failure; the error is kept in m_error.
    m_buf.clear();
    return m_error == 0;
}

qint64 CheckedSaveFile::writeData(const char *data, qint64 len)
{
    if (m_fd < 0 || m_error != 0)
        return -1;
    m_buf.append(data, len);
    // len is reported as written even while it waits in the buffer; a later failure shows at the
    // next flush or at commit.
    if (m_buf.size() >= kBufferSize && !flushBuffer())
        return -1;
    return len;
}

qint64 CheckedSaveFile::readData(char *, qint64)
{
    return -1;
}

bool CheckedSaveFile::seek(qint64 pos)
{
    // Buffered bytes are written first, so they land at the old offset.
    if (m_fd < 0 || m_error != 0 || !flushBuffer())
        return false;
    if (::lseek(m_fd, off_t(pos), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    m_written = pos;
    return QIODevice::seek(pos);
}

bool CheckedSaveFile::commit()
{
    if (m_fd < 0) {
        // After a failed commit, m_error is set and its message is kept; otherwise "not open" is
        // reported.
        if (errorString().isEmpty() || m_error == 0)
            setErrorString(QStringLiteral("the file was not open"));
        return false;
    }
    flushBuffer();
    if (m_error == 0 && g_fault.atSync)
        fail(ENOSPC);
    // The flush to the disk is where a full disk or a lost device often
    // shows first; a file that did not get there replaces nothing.
    if (m_error == 0 && ::fsync(m_fd) != 0)
        fail(errno);
    struct stat st;
    // A non-regular file leaves errno unrelated, possibly 0, which fail turns into EIO.
    if (m_error == 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)))
        fail(errno);
    if (m_error == 0 && ::fchmod(m_fd, m_mode) != 0)
        fail(errno);
    if (m_error == 0) {
        const int fd = m_fd;
        m_fd = -1;
        // A close error also counts, since a delayed write error can show there.
        if (::close(fd) != 0 && errno != EINTR)
            fail(errno);
    }
    if (m_error == 0
        && ::rename(QFile::encodeName(m_partial).constData(),
                    QFile::encodeName(m_target).constData())
                != 0)
        fail(errno);
    if (m_error != 0) {
        // QIODevice::close inside discard resets the error string, so the message is kept and set
        // again.
        const QString why = errorString();
        discard();
        setErrorString(why);
        return false;
    }
    // Cleared before closing so that discard and the destructor do not unlink the path that has
    // just been renamed away.
    m_partial.clear();
    QIODevice::close();
    // The rename itself reaches the disk too.
    const int dfd = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder's fsync cannot be done, the result is still true: the file is already in
    // place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void CheckedSaveFile::discard()
{
    // After the first call, m_fd is -1 and m_partial is empty, so further calls do nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_partial.isEmpty()) {
        ::unlink(QFile::encodeName(m_partial).constData());
        m_partial.clear();
    }
    m_buf.clear();
    if (isOpen())
        QIODevice::close();
}

void CheckedSaveFile::cancelWriting()
{
    discard();
}

void CheckedSaveFile::close()
{
    discard();
}

#pragma once
// A file written whole or not at all, and only when every byte of it reached
// the disk. Like QSaveFile it writes a partial file beside the target and
// renames it over the target at commit(); unlike QSaveFile (whose commit()
// in Qt 6.4 can report success after its last flush failed) every write,
// the flush to the disk and the rename are checked, and the first failure
// makes commit() fail with the target left as it was.
//
// The partial file is readable by its owner only from its first byte and is
// named ".<name>.purselog-part-<pid>-XXXXXX": one that a killed program left
// behind is removed by the next file written into the same folder.

#include <QIODevice>
#include <QString>

#include <sys/types.h>

class CheckedSaveFile : public QIODevice
{
public:
    explicit CheckedSaveFile(const QString &fileName);
    ~CheckedSaveFile() override; // an uncommitted partial file is removed

    QString fileName() const { return m_fileName; }
    // The mode the file gets at commit(); by default that of the file it
    // replaces, or 0666 less the umask for a new file.
    void setFinalPermissions(mode_t mode);

    // WriteOnly only. False with errorString() when the partial file cannot
    // be made (no folder, not writable, the target is a folder).
    bool open(OpenMode mode) override;
    // The partial file, for a writer that writes the file by its name itself
    // (it must write that file in place, never replace it).
    QString partialFileName() const { return m_partial; }
    // Flushes, syncs to the disk and puts the file in place. False with
    // errorString() when anything failed on the way; the target is then as
    // it was and the partial file gone.
    bool commit();
    // Gives up: the partial file is removed, the target stays as it was.
    void cancelWriting();
    void close() override; // the same as cancelWriting(): only commit() keeps the file

    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool flushBuffer();
    void fail(int error);
    void discard();

    QString m_fileName; // as given
    QString m_target; // the file replaced at commit (a link's target)
    QString m_partial;
    int m_fd = -1;
    QByteArray m_buf;
    qint64 m_written = 0; // bytes handed to the system so far
    int m_error = 0;
    bool m_modeSet = false;
    mode_t m_mode = 0;
};

// Tests: the files written from now on fail as on a full disk (ENOSPC):
// every write once `afterBytes` bytes of a file have been written, or, with
// `atSync`, only the flush to the disk at commit(). The default value
// (afterBytes -1, atSync false) turns it off.
struct WriteFault
{
    qint64 afterBytes = -1;
    bool atSync = false;
};
void setWriteFaultForTests(const WriteFault &fault);

// The process's umask, read without changing it even for a moment.
mode_t currentUmask();

// Removes the partial files (of CheckedSaveFile, and the ".part" files of
// older exports) that programs no longer running left in `folder`; only the
// user's own plain files go.
void removeStalePartialFiles(const QString &folder);

/*
 * Test helpers for files on disk: whole-file writing and reading, and a map of a folder tree that
 * two calls can compare to show whether anything below it changed. folderSnapshot reads each
 * regular file's content through readTestFile. ownerModesOnly rewrites the mode text inside an
 * existing snapshot rather than taking a new one, so it relies on the exact value formats that
 * folderSnapshot writes.
 */
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

void writeTestFile(const QString &path, const QByteArray &content, QFile::Permissions perms)
{
    // The parent folders are made first, so a path several levels below a fresh temporary
    // directory can be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // qFail only records the failure before the function returns; the calling test carries on
        // unless it checks for the failure itself.
        QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(path)), __FILE__, __LINE__);
        return;
    }
    f.write(content);
    f.close();
    // Zero perms leave the mode the file got when it was created.
    if (perms)
        f.setPermissions(perms);
}

QByteArray readTestFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QMap<QString, QByteArray> folderSnapshot(const QString &dir, const QStringList &skip)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        // skip matches whole relative paths only, so skipping a folder "sub" still records an
        // entry "sub/x" below it.
        if (skip.contains(rel))
            continue;
        struct stat st;
        // lstat is used so that a link is recorded as a link and never followed; an entry removed
        // between the listing and lstat is recorded as "gone".
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            m[rel] = "gone";
            continue;
        }
        // The permission bits as octal text: 0644 gives "644", so a file holding "hi" becomes "644
        // hi" and a folder "sub/" becomes "dir 755".
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode))
            m[rel] = "link:" + QFile::encodeName(it.fileInfo().symLinkTarget());
        else if (S_ISDIR(st.st_mode))
            m[rel + QLatin1Char('/')] = "dir " + mode;
        else if (!S_ISREG(st.st_mode))
            m[rel] = "special " + mode;
        else
            m[rel] = mode + ' ' + readTestFile(path);
    }
    return m;
}

QMap<QString, QByteArray> ownerModesOnly(QMap<QString, QByteArray> snapshot)
{
    // Links, specials and "gone" entries have no mode to cut and pass through unchanged; the map
    // is taken by value, so the caller's snapshot stays as it was.
    for (QByteArray &v : snapshot) {
        if (v.startsWith("link:") || v.startsWith("special ") || v == "gone")
            continue;
        const QByteArray prefix = v.startsWith("dir ") ? QByteArray("dir ") : QByteArray();
        const qsizetype end = v.indexOf(' ', prefix.size());
        const QByteArray mode = v.mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
        const QByteArray rest = end < 0 ? QByteArray() : v.mid(end);
        // Only the owner's three bits are kept: "644 hi" becomes "600 hi" and "dir 755" becomes
        // "dir 700". A folder's value has no space after its mode, so end is -1 and the mode runs
        // to the end of the value.
        v = prefix + QByteArray::number(mode.toUInt(nullptr, 8) & 0700, 8) + rest;
    }
    return snapshot;
}

// libFuzzer over the restore's archive checker: any bytes as a backup file.
// A refused archive must leave the program folder exactly as it was; an
// accepted one may write only below it; nothing may crash (AddressSanitizer
// watches the rest).
//
// Build with clang in a build folder of its own:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPURSELOG_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_archive
// Seed a corpus with real backups, then run:
//   build-fuzz/bin/fuzz_archive --make-seeds corpus
//   build-fuzz/bin/fuzz_archive corpus -max_total_time=600

#include "plArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Feeds each fuzz input to the archive restorer and checks what it did to a prepared program
// folder and a canary folder beside it. LLVMFuzzerInitialize builds the temporary root once and
// records a snapshot of both folders. LLVMFuzzerTestOneInput writes the bytes to try.zip, lists
// its entries, restores it, and compares fresh snapshots with the recorded ones. The program
// folder's snapshot is shared state: a refused archive must leave the folder unchanged, and after
// an accepted one resetProgram rebuilds it so every input starts from the same contents. Any
// broken rule aborts through fail, so the fuzzer records it as a crash.
QTemporaryDir *g_root = nullptr;
QString g_prog, g_outside, g_archive;
QMap<QString, QByteArray> g_progBefore, g_outsideBefore;

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(content);
}

// Maps each path relative to dir to its contents. Directories get a trailing slash and "dir",
// symlinks get "link" and are not followed, and unreadable files get "?". Two snapshots compare
// equal only when the names, kinds and bytes of the trees match.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        const QString rel = QDir(dir).relativeFilePath(path);
        if (it.fileInfo().isSymLink())
            m[rel] = "link";
        else if (it.fileInfo().isDir())
            m[rel + QLatin1Char('/')] = "dir";
        else
            m[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }
    return m;
}

// Removes the folder first, so files left by an accepted restore don't survive into the next
// input.
void resetProgram()
{
    QDir(g_prog).removeRecursively();
    writeFile(g_prog + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBData=purselog.fdb\n");
    writeFile(g_prog + QStringLiteral("/sub/keep.txt"), "canary");
    g_progBefore = snapshot(g_prog);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_archive: %s\n", what);
    std::abort();
}

int makeSeeds(const char *dir)
{
    QTemporaryDir src;
    writeFile(src.path() + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBData=purselog.fdb\n");
    writeFile(src.path() + QStringLiteral("/notes.txt"), QByteArray("ledger line\n").repeated(200));
    writeFile(src.path() + QStringLiteral("/sub/caf\u00e9.txt"), "beyond ASCII");
    writeFile(src.path() + QStringLiteral("/empty"), QByteArray());
    QDir().mkpath(QString::fromLocal8Bit(dir));
    backupFolder(src.path(), QString::fromLocal8Bit(dir) + QStringLiteral("/folder.zip"));
    QTemporaryDir one;
    writeFile(one.path() + QStringLiteral("/a"), "a");
    backupFolder(one.path(), QString::fromLocal8Bit(dir) + QStringLiteral("/one.zip"));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The check i + 1 < *argc makes sure a folder name follows the flag. Seeding exits before any
    // fuzzing state is built.
    for (int i = 1; i + 1 < *argc; ++i)
        if (std::strcmp((*argv)[i], "--make-seeds") == 0)
            std::exit(makeSeeds((*argv)[i + 1]));
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/purselog-fuzz-XXXXXX"));
    g_prog = g_root->path() + QStringLiteral("/prog");
    g_outside = g_root->path() + QStringLiteral("/outside");
    g_archive = g_root->path() + QStringLiteral("/try.zip");
    writeFile(g_outside + QStringLiteral("/canary.txt"), "outside");
    g_outsideBefore = snapshot(g_outside);
    resetProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeFile(g_archive, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    bool refused = false;
    // archiveEntryNames is run only to see whether it crashes; its refusal is ignored and does not
    // count as refused.
    try {
        (void)archiveEntryNames(g_archive);
    } catch (const ArchiveError &) { }
    try {
        restoreFolder(g_archive, g_prog);
    } catch (const ArchiveError &e) {
        refused = true;
        // A refusal must say why.
        if (e.message().isEmpty())
            fail("refused without a message");
    }
    if (snapshot(g_outside) != g_outsideBefore)
        fail("wrote outside the program folder");
    const QStringList top =
            QDir(g_root->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The root should hold exactly prog, outside and try.zip; a fourth entry means something was
    // created beside the program folder.
    if (top.size() != 3)
        fail("left something beside the program folder");
    if (refused) {
        if (snapshot(g_prog) != g_progBefore)
            fail("refused, but the program folder changed");
    } else {
        // An accepted archive's contents are wiped, so the layout recorded in g_progBefore holds
        // again for the next input.
        resetProgram();
    }
    return 0;
}

// Restore from damaged and hostile archives: cut short, random bytes, and a
// randomized run of damaged backups over the archive checker. A refused
// archive changes nothing on disk (a canary folder inside the program folder
// and one beside it are compared byte for byte); an accepted one writes only
// below the program folder. Nothing may crash.

#include "FaultSuite.h"
#include "TestFiles.h"

#include "plArchive.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <sys/stat.h>

using namespace Faults;

namespace {

// A program folder, a folder beside it, and a few backups to damage.
struct Disk
{
    Disk()
    {
        root = tmp.path();
        prog = root + QStringLiteral("/prog");
        outside = root + QStringLiteral("/outside");
        work = root + QStringLiteral("/archives");
        QDir().mkpath(work);
        writeTestFile(outside + QStringLiteral("/canary.txt"), "outside: never touched");
        resetProgram();
        progBefore = folderSnapshot(prog);
        outsideBefore = folderSnapshot(outside);

        // Backups of a folder like the program's: compressible and random
        // files, a sub-folder, an empty file, names beyond ASCII.
        const QString src = root + QStringLiteral("/source");
        writeTestFile(src + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBData=purselog.fdb\n");
        writeTestFile(src + QStringLiteral("/notes.txt"),
                      QByteArray("ledger line\n").repeated(3000));
        QByteArray noise(40000, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (char &c : noise)
            c = char(gen.generate());
        writeTestFile(src + QStringLiteral("/noise.bin"), noise);
        writeTestFile(src + QStringLiteral("/empty"), QByteArray());
        writeTestFile(src + QStringLiteral("/backups/old.txt"), "older");
        writeTestFile(src + QStringLiteral("/sub/caf\u00e9 \u20ac.txt"), "beyond ASCII");
        good = work + QStringLiteral("/good.zip");
        backupFolder(src, good);
        goodBytes = readTestFile(good);
    }

    void resetProgram()
    {
        QDir(prog).removeRecursively();
        writeTestFile(prog + QStringLiteral("/purselog.ini"),
                      "[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\n");
        writeTestFile(prog + QStringLiteral("/notes.txt"), "canary notes");
        writeTestFile(prog + QStringLiteral("/sub/keep.txt"), "canary in a sub-folder");
    }

    // Everything in the temporary root apart from the two folders and the archives.
    QStringList strays() const
    {
        QStringList s;
        for (const QString &e : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot))
            if (e != QLatin1String("prog") && e != QLatin1String("outside")
                && e != QLatin1String("archives") && e != QLatin1String("source"))
                s << e;
        return s;
    }

    QTemporaryDir tmp;
    QString root, prog, outside, work, good;
    QByteArray goodBytes;
    QMap<QString, QByteArray> progBefore, outsideBefore;
};

enum class Outcome { Refused, Restored, Escaped };

// Restores the bytes as an archive and checks what happened on disk.
Outcome tryRestore(Disk &d, const QByteArray &bytes, const QString &what, QString *detail)
{
    ++figures().archives;
    const QString archive = d.work + QStringLiteral("/try.zip");
    writeTestFile(archive, bytes);
    bool refused = false;
    try {
        (void)archiveEntryNames(archive); // the listing must survive it too
    } catch (const ArchiveError &) { }
    try {
        restoreFolder(archive, d.prog);
    } catch (const ArchiveError &e) {
        refused = true;
        *detail = e.message();
        if (e.message().isEmpty()) {
            escape(what + QStringLiteral(": refused without saying why"));
            return Outcome::Escaped;
        }
    } catch (const std::exception &e) {
        escape(what + QStringLiteral(": failed with an unexpected error: ")
               + QString::fromUtf8(e.what()));
        return Outcome::Escaped;
    }
    if (folderSnapshot(d.outside) != d.outsideBefore || !d.strays().isEmpty()) {
        escape(what + QStringLiteral(": wrote outside the program folder ")
               + d.strays().join(QLatin1Char(',')));
        return Outcome::Escaped;
    }
    if (refused) {
        if (folderSnapshot(d.prog) != d.progBefore) {
            escape(what + QStringLiteral(": refused (") + *detail
                   + QStringLiteral(") but the program folder changed"));
            return Outcome::Escaped;
        }
        return Outcome::Refused;
    }
    // Accepted: only files below the program folder, none left half-way.
    for (const QString &f : folderSnapshot(d.prog).keys())
        if (f.contains(QLatin1String(".purselog-restore-"))
            || f.endsWith(QLatin1String(".restoring"))) {
            escape(what + QStringLiteral(": left a working file ") + f);
            return Outcome::Escaped;
        }
    d.resetProgram();
    d.progBefore = folderSnapshot(d.prog);
    return Outcome::Restored;
}

// An archive of the given entries, written with libzip: name, contents,
// and the "made by" system with its external attributes.
struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    zip_uint8_t opsys = ZIP_OPSYS_UNIX;
    zip_uint32_t attr = 0100644u << 16;
};

QByteArray zipOf(const QString &workDir, const QList<ZipEntry> &entries)
{
    const QString path = workDir + QStringLiteral("/made.zip");
    QFile::remove(path);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        qFatal("zip_open failed");
    for (const ZipEntry &e : entries) {
        zip_int64_t i;
        if (e.name.endsWith('/')) {
            i = zip_dir_add(za, e.name.constData(), 0);
        } else {
            zip_source_t *src =
                    zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            i = zip_file_add(za, e.name.constData(), src, 0);
        }
        if (i < 0 || zip_file_set_external_attributes(za, zip_uint64_t(i), 0, e.opsys, e.attr) != 0)
            qFatal("zip_file_add failed");
    }
    if (zip_close(za) != 0)
        qFatal("zip_close failed");
    return readTestFile(path);
}

// The two harmless entries every hostile archive starts with, so that a
// restore writing entry by entry would leave visible changes behind.
QList<ZipEntry> harmless()
{
    return { { "purselog.ini", "[FIREBIRD]\nFBData=replaced.fdb\n" },
             { "new.txt", "should never appear\n" } };
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

class TestHostileArchives : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void goodArchiveRestores();
    void truncated();
    void randomBytes_data();
    void randomBytes();
    void randomizedDamage();
    void linksInTheProgramFolder_data();
    void linksInTheProgramFolder();
    void restoredModes_data();
    void restoredModes();

private:
    std::unique_ptr<Disk> d;
};

void TestHostileArchives::initTestCase()
{
    d = std::make_unique<Disk>();
}

void TestHostileArchives::cleanupTestCase()
{
    d.reset();
}

void TestHostileArchives::goodArchiveRestores()
{
    // The undamaged backup restores: what the damaged ones start from is sound.
    QString detail;
    QCOMPARE(tryRestore(*d, d->goodBytes, QStringLiteral("the good archive"), &detail),
             Outcome::Restored);
    QVERIFY(detail.isEmpty());
}

void TestHostileArchives::truncated()
{
    // Cut at every length near either end (headers, central directory) and
    // at evenly spread lengths between; at full size, at every length.
    const int size = int(d->goodBytes.size());
    QList<int> cuts;
    const int step = fullSize() ? 1 : qMax(1, size / 150);
    for (int n = 0; n < size; n += step)
        cuts << n;
    for (int n = qMax(0, size - 300); n < size; ++n)
        cuts << n;
    for (int n = 0; n < qMin(size, 200); ++n)
        cuts << n;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (int n : cuts) {
        QString detail;
        const Outcome o = tryRestore(*d, d->goodBytes.left(n),
                                     QStringLiteral("cut to %1 bytes").arg(n), &detail);
        if (o == Outcome::Restored)
            escape(QStringLiteral("an archive cut to %1 of %2 bytes was restored")
                           .arg(n)
                           .arg(size));
        QVERIFY2(o == Outcome::Refused,
                 qPrintable(QStringLiteral("cut to %1 bytes: %2").arg(n).arg(detail)));
    }
}

void TestHostileArchives::randomBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid"); // a real zip archive after all: it may restore
    QRandomGenerator gen(seed());
    auto noise = [&gen](int n) {
        QByteArray b(n, Qt::Uninitialized);
        for (char &c : b)
            c = char(gen.generate());
        return b;
    };
    QTest::newRow("one byte") << noise(1) << false;
    QTest::newRow("an end record's length") << noise(22) << false;
    QTest::newRow("a page") << noise(4096) << false;
    QTest::newRow("a megabyte") << noise(1 << 20) << false;
    QTest::newRow("a local header's signature, then noise")
            << QByteArray("PK\x03\x04", 4) + noise(5000) << false;
    QTest::newRow("noise, then an end record's signature")
            << noise(5000) + QByteArray("PK\x05\x06", 4) + noise(18) << false;
    // An empty archive is still an archive: it restores nothing.
    QTest::newRow("an empty archive") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << true;
    QTest::newRow("an end record that points at noise")
            << noise(300) + QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\x10\0\0\0\0\0", 22)
            << false;
    QTest::newRow("zip64 end records")
            << QByteArray("PK\x06\x06", 4) + noise(52) + QByteArray("PK\x06\x07", 4) + noise(16)
                    + QByteArray("PK\x05\x06", 4) + QByteArray(16, '\xff') + QByteArray(2, '\0')
            << false;
    QTest::newRow("the good archive backwards") << [this] {
        QByteArray b = d->goodBytes;
        std::reverse(b.begin(), b.end());
        return b;
    }() << false;
    // The second copy's directory finds the first copy's entries, which are sound.
    QTest::newRow("the good archive twice") << d->goodBytes + d->goodBytes << true;
}

void TestHostileArchives::randomBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QString detail;
    const Outcome o = tryRestore(*d, bytes, QString::fromLatin1(QTest::currentDataTag()), &detail);
    QVERIFY2(o != Outcome::Escaped, QTest::currentDataTag());
    if (valid)
        return;
    if (o == Outcome::Restored)
        escape(QStringLiteral("restored from %1").arg(QLatin1String(QTest::currentDataTag())));
    QCOMPARE(o, Outcome::Refused);
    QVERIFY(!detail.isEmpty());
}

void TestHostileArchives::randomizedDamage()
{
    // Damaged copies of the good backup: bits flipped, bytes and 16- and
    // 32-bit fields overwritten (often with extremes), bytes cut out or put
    // in, mostly in the headers where sizes, offsets and names live.
    QRandomGenerator rnd(seed() + 2);
    const int n = scaled(3000, 30000);
    const QByteArray good = d->goodBytes;
    const int cd = int(good.lastIndexOf(QByteArray("PK\x01\x02", 4), good.size() - 22));
    int refused = 0, restored = 0;
    for (int i = 0; i < n; ++i) {
        QByteArray b = good;
        const int edits = 1 + int(rnd.bounded(4));
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            int at = int(rnd.bounded(b.size()));
            const int where = int(rnd.bounded(4));
            if (where == 0 && cd > 0 && cd < b.size())
                at = cd + int(rnd.bounded(b.size() - cd)); // central directory and end record
            else if (where == 1)
                at = int(rnd.bounded(qMin<qsizetype>(b.size(), 80))); // the first local header
            static const quint32 extremes[] = { 0,      1,          0x7f,       0xff,      0x7fff,
                                                0xffff, 0x7fffffff, 0xffffffff, 0x80000000 };
            switch (rnd.bounded(7)) {
            case 0:
                b[at] = char(b.at(at) ^ char(1 << rnd.bounded(8)));
                break;
            case 1:
                b[at] = char(rnd.bounded(256));
                break;
            case 2:
            case 3: {
                const quint32 v = rnd.bounded(2) ? extremes[rnd.bounded(int(std::size(extremes)))]
                                                 : rnd.generate();
                const int width = rnd.bounded(2) ? 2 : 4;
                for (int k = 0; k < width && at + k < b.size(); ++k)
                    b[at + k] = char((v >> (8 * k)) & 0xff);
                break;
            }
            case 4:
                b.remove(at, 1 + int(rnd.bounded(16)));
                break;
            case 5: {
                QByteArray ins(1 + int(rnd.bounded(16)), Qt::Uninitialized);
                for (char &c : ins)
                    c = char(rnd.generate());
                b.insert(at, ins);
                break;
            }
            default:
                b.truncate(at);
                break;
            }
        }
        QString detail;
        const Outcome o = tryRestore(*d, b, QStringLiteral("damaged copy %1").arg(i), &detail);
        QVERIFY2(o != Outcome::Escaped,
                 qPrintable(QStringLiteral("damaged copy %1 (seed %2)").arg(i).arg(seed())));
        (o == Outcome::Refused ? refused : restored)++;
    }
    // Most damage must be caught; a copy damaged only where nothing is
    // checked (a time stamp, an attribute) may restore.
    QVERIFY2(refused > n / 2,
             qPrintable(QStringLiteral("%1 refused, %2 restored").arg(refused).arg(restored)));
    qInfo("%d damaged copies: %d refused, %d restored", n, refused, restored);
}

void TestHostileArchives::linksInTheProgramFolder_data()
{
    // A symbolic link already in the program folder, and an entry whose way
    // leads through it.
    QTest::addColumn<QString>("linkAt"); // in the program folder
    QTest::addColumn<QString>("linkTo");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("a sub-folder that leads out") << "backups"
                                                 << "../outside" << QByteArray("backups/evil.txt");
    QTest::newRow("a folder deeper down") << "sub/inner"
                                          << "../../outside" << QByteArray("sub/inner/evil.txt");
    QTest::newRow("the file itself") << "linked.txt"
                                     << "../outside/canary.txt" << QByteArray("linked.txt");
    QTest::newRow("a link to a folder inside") << "alias"
                                               << "sub" << QByteArray("alias/keep.txt");
    QTest::newRow("a link where a folder is to be made")
            << "newdir"
            << "../outside/made" << QByteArray("newdir/x/evil.txt");
    QTest::newRow("a folder entry on a link") << "backups"
                                              << "../outside" << QByteArray("backups/");
    QTest::newRow("a dangling link as the file") << "gone.txt"
                                                 << "../outside/gone.txt" << QByteArray("gone.txt");
}

void TestHostileArchives::linksInTheProgramFolder()
{
    QFETCH(QString, linkAt);
    QFETCH(QString, linkTo);
    QFETCH(QByteArray, entry);
    const QString link = d->prog + QLatin1Char('/') + linkAt;
    QVERIFY(QFile::link(linkTo, link));
    d->progBefore = folderSnapshot(d->prog);
    QList<ZipEntry> entries = harmless();
    entries.append({ entry, "evil\n" });
    QString detail;
    const Outcome o = tryRestore(*d, zipOf(d->work, entries),
                                 QString::fromLatin1(QTest::currentDataTag()), &detail);
    QVERIFY(QFile::remove(link));
    d->progBefore = folderSnapshot(d->prog);
    QCOMPARE(o, Outcome::Refused);
    QVERIFY2(detail.contains(
                     QStringLiteral("%1 is a symbolic link").arg(QDir::toNativeSeparators(link))),
             qPrintable(detail));
    QVERIFY(!QFileInfo::exists(d->outside + QStringLiteral("/evil.txt")));
    QVERIFY(!QFileInfo::exists(d->outside + QStringLiteral("/made")));
}

void TestHostileArchives::restoredModes_data()
{
    QTest::addColumn<int>("opsys");
    QTest::addColumn<uint>("attr");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    const int ux = ZIP_OPSYS_UNIX, dos = ZIP_OPSYS_DOS;
    // The owner's bits of the archive's mode less the umask: never anything
    // for group or others, never set-id bits.
    QTest::newRow("rwxrwxrwx, umask 022") << ux << (0100777u << 16) << 022 << 0700;
    QTest::newRow("rwxrwxrwx, umask 002") << ux << (0100777u << 16) << 002 << 0700;
    QTest::newRow("rw-rw-rw-, umask 000") << ux << (0100666u << 16) << 000 << 0600;
    QTest::newRow("rw-r--r-- from another system") << ux << (0100644u << 16) << 022 << 0600;
    QTest::newRow("set-user-id program") << ux << (0104755u << 16) << 022 << 0700;
    QTest::newRow("set-group-id, sticky, umask 077") << ux << (0103777u << 16) << 077 << 0700;
    QTest::newRow("owner's execute kept under umask 177") << ux << (0100744u << 16) << 0177 << 0700;
    QTest::newRow("no owner's execute in the archive") << ux << (0100644u << 16) << 000 << 0600;
    QTest::newRow("private file") << ux << (0100600u << 16) << 022 << 0600;
    QTest::newRow("read-only") << ux << (0100444u << 16) << 022 << 0400;
    QTest::newRow("no permission bits") << ux << (0100000u << 16) << 022 << 0600;
    QTest::newRow("MS-DOS read-only") << dos << 0x01u << 022 << 0400;
    QTest::newRow("MS-DOS archive bit") << dos << 0x20u << 022 << 0600;
    QTest::newRow("folder rwxrwxrwx") << ux << (040777u << 16) << 022 << 0700;
    QTest::newRow("folder rwx------") << ux << (040700u << 16) << 022 << 0700;
    QTest::newRow("folder closed to its owner") << ux << (040055u << 16) << 022 << 0700;
}

void TestHostileArchives::restoredModes()
{
    QFETCH(int, opsys);
    QFETCH(uint, attr);
    QFETCH(int, mask);
    QFETCH(int, expected);
    const bool dir = (attr >> 16 & S_IFMT) == S_IFDIR;
    // A new file, and one replacing a file of the folder.
    QList<ZipEntry> entries;
    if (dir) {
        entries.append({ "made/", QByteArray(), zip_uint8_t(opsys), attr });
    } else {
        entries.append({ "made.bin", "contents", zip_uint8_t(opsys), attr });
        entries.append({ "notes.txt", "replaced", zip_uint8_t(opsys), attr });
    }
    const QString archive = d->work + QStringLiteral("/modes.zip");
    writeTestFile(archive, zipOf(d->work, entries));
    const mode_t old = ::umask(mode_t(mask));
    try {
        restoreFolder(archive, d->prog);
    } catch (const ArchiveError &e) {
        ::umask(old);
        QFAIL(qPrintable(e.message()));
    }
    ::umask(old);
    if (dir) {
        QCOMPARE(modeOf(d->prog + QStringLiteral("/made")), mode_t(expected));
    } else {
        QCOMPARE(modeOf(d->prog + QStringLiteral("/made.bin")), mode_t(expected));
        QCOMPARE(modeOf(d->prog + QStringLiteral("/notes.txt")), mode_t(expected));
        QCOMPARE(readTestFile(d->prog + QStringLiteral("/notes.txt")), QByteArray("replaced"));
    }
    ::chmod(QFile::encodeName(d->prog + QStringLiteral("/made")).constData(), 0700);
    d->resetProgram();
    d->progBefore = folderSnapshot(d->prog);
}

namespace Faults {
QObject *NewArchiveTest()
{
    return new TestHostileArchives;
}
} // namespace Faults

#include "test_hostile_archives.moc"

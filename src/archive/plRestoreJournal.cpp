/*
 * Turns a restore record into text and back. serialize writes a head line, the stage, one "work"
 * line per working folder, then, when asked, the "dir" and "file" lines, and closes with "end".
 * parse reads that text back. It refuses an unknown line, a wrong field count, a working-folder
 * number with no matching "work" line before it, and any path that validRel rejects. It also needs
 * a stage, the end line, and a first working folder that is the program folder itself.
 */
#include "plRestoreJournal.h"

#include "plFolderOps.h"

#include <QList>
#include <QUrl>

#include <stdexcept>

using FolderOps::validRel;

namespace RestoreJournal {

namespace {

const QByteArray kJournalHead = "purselog-restore 1";

const char *stageName(Stage s)
{
    switch (s) {
    case Stage::Unpacking:
        return "unpacking";
    case Stage::Moving:
        return "moving";
    case Stage::Done:
        return "done";
    case Stage::RolledBack:
        return "rolled-back";
    }
    return "";
}

QByteArray encodeRel(const QString &rel)
{
    // An empty path is written as "." so its field is never empty; validRel refuses a "." part, so
    // no real path encodes to it. Percent-encoding also turns blanks, newlines and '/' into %XX,
    // so a path never splits a field or a line: "a/b c" becomes "a%2Fb%20c".
    return rel.isEmpty() ? QByteArray(".") : QUrl::toPercentEncoding(rel);
}

} // namespace

QByteArray serialize(const Journal &j, bool withMoves)
{
    QByteArray out = kJournalHead + '\n';
    out += QByteArray("stage ") + stageName(j.stage) + '\n';
    for (const QString &w : j.works)
        out += "work " + encodeRel(w) + '\n';
    if (withMoves) {
        for (const JournalDir &d : j.dirs)
            out += "dir " + QByteArray::number(uint(d.mode), 8) + ' ' + encodeRel(d.rel) + '\n';
        for (const JournalFile &f : j.files)
            out += "file " + QByteArray::number(qulonglong(f.index)) + ' '
                    + QByteArray::number(f.work) + ' ' + (f.existed ? '1' : '0') + ' '
                    + encodeRel(f.rel) + '\n';
    }
    out += "end\n";
    return out;
}

Journal parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    auto bad = [](const QString &why) { throw std::runtime_error(why.toStdString()); };
    // Text from serialize ends in '\n', so even the shortest record splits into head, stage, end
    // and a trailing empty piece.
    if (lines.size() < 3 || lines.at(0) != kJournalHead)
        bad(QStringLiteral("not a restore record"));
    Journal j;
    bool haveStage = false, ended = false;
    auto rel = [&](const QByteArray &enc, bool allowEmpty) {
        if (enc == ".") {
            if (!allowEmpty)
                bad(QStringLiteral("a path is missing"));
            return QString();
        }
        const QString r = QUrl::fromPercentEncoding(enc);
        if (!validRel(r))
            bad(QStringLiteral("the path \"%1\" leads outside the folder").arg(r));
        return r;
    };
    // Reading stops at "end"; anything after it is ignored.
    for (int i = 1; i < lines.size() && !ended; ++i) {
        const QList<QByteArray> f = lines.at(i).split(' ');
        const QByteArray &kind = f.at(0);
        bool ok = true;
        if (kind == "stage" && f.size() == 2) {
            if (f.at(1) == "unpacking")
                j.stage = Stage::Unpacking;
            else if (f.at(1) == "moving")
                j.stage = Stage::Moving;
            else if (f.at(1) == "done")
                j.stage = Stage::Done;
            else if (f.at(1) == "rolled-back")
                j.stage = Stage::RolledBack;
            else
                ok = false;
            haveStage = true;
        } else if (kind == "work" && f.size() == 2) {
            j.works << rel(f.at(1), true);
        } else if (kind == "dir" && f.size() == 3) {
            JournalDir d;
            // Only the permission bits are kept, whatever the number holds.
            d.mode = mode_t(f.at(1).toUInt(&ok, 8) & 0777);
            d.rel = rel(f.at(2), false);
            j.dirs.push_back(d);
        } else if (kind == "file" && f.size() == 5) {
            JournalFile jf;
            bool ok2 = false;
            jf.index = size_t(f.at(1).toULongLong(&ok));
            jf.work = f.at(2).toInt(&ok2);
            // The work number must index a "work" line already read; serialize writes those first.
            // For example, "file 3 0 1 a%2Fb" gives index 3, working folder 0, existed, and path
            // "a/b".
            ok = ok && ok2 && jf.work >= 0 && jf.work < j.works.size()
                    && (f.at(3) == "0" || f.at(3) == "1");
            jf.existed = f.at(3) == "1";
            jf.rel = rel(f.at(4), false);
            j.files.push_back(jf);
        } else if (kind == "end" && f.size() == 1) {
            ended = true;
        } else {
            ok = false;
        }
        if (!ok)
            bad(QStringLiteral("line %1 cannot be read").arg(i + 1));
    }
    // The first working folder must be the program folder itself, written ".".
    if (!haveStage || !ended || j.works.isEmpty() || !j.works.first().isEmpty())
        bad(QStringLiteral("it is incomplete"));
    return j;
}

} // namespace RestoreJournal

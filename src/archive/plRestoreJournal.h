#pragma once
// The record a restore keeps in its working folder: how far it got, where its
// working folders are, and every folder it makes and file it moves, so that
// a restore cut short can be finished or undone. Written whole and put in
// place by rename; one line per item, paths percent-encoded.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace RestoreJournal {

// Unpacking: nothing in place has changed yet. Moving: files are being moved;
// an interruption is undone. Done: everything is in place. RolledBack: every
// old file is back. In the last two only the working folders are left.
enum class Stage { Unpacking, Moving, Done, RolledBack };

struct JournalDir
{
    QString rel;
    mode_t mode = 0700;
};

struct JournalFile
{
    size_t index = 0; // name of the staged and of the kept-aside file
    int work = 0; // working folder on the target's file system
    bool existed = false;
    QString rel;
};

struct Journal
{
    Stage stage = Stage::Unpacking;
    QStringList works; // the folder each working folder is in ("" the program folder)
    std::vector<JournalDir> dirs;
    std::vector<JournalFile> files;
};

// The folders and files are written only `withMoves` (they matter only while
// the files move).
QByteArray serialize(const Journal &j, bool withMoves);
// Throws std::runtime_error saying what is wrong; every path is checked to
// stay below the folder.
Journal parse(const QByteArray &text);

} // namespace RestoreJournal

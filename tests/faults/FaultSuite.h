#pragma once
// What the fault suite shares: its size (CI or full), its figures, and the
// tools it runs (the child program, Firebird's own utilities).

#include "TestPrograms.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace Faults {

// Full size when PURSELOG_FAULTS_FULL is set (not 0) or --full was given.
bool fullSize();
void setFullSize(bool on);
// ci at the size CI runs, full by hand.
int scaled(int ci, int full);
// The seed of every random choice; PURSELOG_FAULTS_SEED repeats a run.
quint32 seed();

// The figures printed on the suite's last line.
struct Figures
{
    int iterations = 0; // kills of a saving child
    int saves = 0; // entries the children reported as saved
    int entriesLost = 0; // reported entries missing or not as written
    int validationErrors = 0; // errors found by gfix -v -full
    int escapes = 0; // bad input or hostile archives that got through
    int badInputs = 0; // bad inputs tried on the windows
    int archives = 0; // damaged or hostile archives tried on restore
    int dates = 0; // texts given to SmartDate
    int restoreKills = 0; // kills of a restoring child
    int restoresMixed = 0; // folders found neither wholly old nor wholly restored
    int statements = 0; // damaged or hostile statement files read
};
Figures &figures();
QString figuresLine();

// Counts an escape and says what got through (the test fails as well).
void escape(const QString &what);

using Run = ProgramRun;
Run run(const QString &program, const QStringList &args, int timeoutMs = 120000);

// gfix -v -full on a database nobody has attached: the number of errors it
// reports (its summary), and its whole output in *report.
// After a hard kill, Firebird's careful writes may leave warnings that hold
// no data (orphan pages, pointer and index pages lagging behind); AfterKill
// lets those pass and still counts every error.
enum class Validation { Default, AfterKill };
int validate(const QString &dbFile, QString *report, Validation kind = Validation::Default);
// fbstat -h says the database is written through to the disk.
bool forcedWrites(const QString &dbFile, QString *report = nullptr);

QString childProgram();
QString adminProgram();

// The test classes.
QObject *NewKillTest();
QObject *NewRestoreKillTest();
QObject *NewSecondProgramTest();
QObject *NewBadTextTest();
QObject *NewBadValueTest();
QObject *NewArchiveTest();
QObject *NewIniTest();
QObject *NewMidWayKillTest();
QObject *NewStatementTest();

} // namespace Faults

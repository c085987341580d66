#pragma once
// Lodged periods: a BAS period once lodged is recorded with its date, its
// figures (G1, 1A, 1B) and a copy of every journal entry dated in it, and it
// is locked. The books' own trigger on PURSELOG refuses any entry added,
// changed or deleted in a locked period, by any path. Unlocking takes a
// reason and is recorded by the change record; locking again after changes
// is a new lodgement next to the old one.
//
// The figures are worked out by the caller (the BAS worksheet's rules live
// with the reports); this layer keeps them, the entries behind them and the
// lock.

#include "plData.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct LodgedFigures
{
    Money g1, a1, b1; // labels G1, 1A and 1B, exact
    bool operator==(const LodgedFigures &) const = default;
};

struct Lodgement
{
    int lid = 0;
    QDate start, end, lodgedOn;
    QDateTime recordedAt;
    LodgedFigures figures;
    int entries = 0;
    QString snapshot; // hash of the period, the figures and the entries lodged
    qint64 sealedAid = 0; // the change record sealed up to this record when lodged
    QString chainHead; // the chain's head at that seal
};

struct LodgedPeriod
{
    int pid = 0;
    QDate start, end;
    bool locked = false;
    QDate lodgedOn; // of the latest lodgement
    QString unlockReason; // of the latest unlock
    std::vector<Lodgement> lodgements; // oldest first; the last is the one in force
    const Lodgement &latest() const { return lodgements.back(); }
};

// The journal entries of a period as the lodgement keeps them, in PID order:
// PID, JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, DESCRIPTION,
// ACCOUNTCODE, AMOUNT, INCLUDESGST, GST, OVERRIDEGST.
std::shared_ptr<RowStore> periodEntries(TIBODatabase &db, const QDate &start, const QDate &end,
                                        Transaction *tr = nullptr);
std::shared_ptr<RowStore> lodgedEntries(TIBODatabase &db, int lid, Transaction *tr = nullptr);

std::vector<LodgedPeriod> lodgedPeriods(TIBODatabase &db);
std::optional<LodgedPeriod> lodgedPeriod(TIBODatabase &db, const QDate &start, const QDate &end);

// Works the figures out of the entries (in the periodEntries form) and the
// account codes, as the BAS worksheet does.
using FiguresOf = std::function<LodgedFigures(const RowStore &entries, const QStringList &codes)>;

// Lodges a period: seals the change record, keeps the figures and the
// entries, locks the period. All or nothing, and consistent: while it runs
// nobody else can change the journal, and it waits for changes others are
// in the middle of. Refused (ChangeRefused) when the period overlaps another
// lodged period, or is lodged and still locked.
Lodgement lodgePeriod(TIBODatabase &db, const QDate &start, const QDate &end, const QDate &lodgedOn,
                      const FiguresOf &figuresOf);

// Unlocks a locked period, with the reason, which the change record keeps.
void unlockPeriod(TIBODatabase &db, const QDate &start, const QDate &end, const QString &reason);

// One entry that differs between a lodgement and the books.
struct EntryDifference
{
    enum Kind { Added, Removed, Changed } kind = Changed;
    qint32 pid = 0;
    QDate date;
    QString payee;
    QStringList columns; // "AMOUNT 110.00 lodged, 120.00 now", for Changed
};
// The entries of `now` that are not in `lodged`, the other way round, and
// those that differ, in PID order. Both in the periodEntries form.
std::vector<EntryDifference> compareEntries(const RowStore &lodged, const RowStore &now);

// The snapshot hash of a lodgement: period, lodging date, figures and entries.
QString lodgementSnapshot(const QDate &start, const QDate &end, const QDate &lodgedOn,
                          const LodgedFigures &figures, const RowStore &entries);

// Checks every lodgement against its own snapshot and its seal, and every
// locked period's entries against the books. The faults in words, the first
// one first; empty when all agree.
QStringList verifyLodgements(TIBODatabase &db);

// "01/07/2024 to 30/09/2024"
QString periodText(const QDate &start, const QDate &end);

#pragma once
// Lodging a BAS period: the worksheet's figures (G1, 1A, 1B) worked out of
// the entries the lodgement keeps, and what differs between a lodgement and
// the books today, so a correction can go on the next BAS.

#include "plBasWorksheet.h"
#include "plPeriodLocks.h"

#include <QHash>

#include <vector>

class TIBODatabase;

// The worksheet's figures of entries in the periodEntries form.
BasFigures basFiguresOfEntries(const RowStore &entries, const QStringList &accountCodes,
                               const QHash<qint64, qint64> *documentsByEntry = nullptr);
LodgedFigures lodgedFiguresOf(const BasFigures &f);

// Lodges the BAS of a period with the worksheet's figures and locks it
// (lodgePeriod in plPeriodLocks.h).
Lodgement lodgeBasPeriod(TIBODatabase &db, const QDate &start, const QDate &end,
                         const QDate &lodgedOn);

// What differs between the lodgement in force of a period and the books today.
struct LodgementDifferences
{
    LodgedFigures lodged, today;
    std::vector<EntryDifference> entries;
    bool none() const { return lodged == today && entries.empty(); }
};
LodgementDifferences lodgementDifferences(TIBODatabase &db, const LodgedPeriod &period);

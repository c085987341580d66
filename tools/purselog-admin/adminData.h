#pragma once
// Sample books: a believable small business for the demo, and bulk data for
// the benchmarks.

#include <QString>

#include <memory>

class TIBODatabase;

// A connection to the books the loaded INI names (upgraded when older).
std::unique_ptr<TIBODatabase> openBooks();

void AddDemoData(TIBODatabase &db, const QString &ownerSuffix = QString());
// Adds `entries` journal rows over `accounts` account codes (created when
// missing); the same seed gives the same rows.
void GenerateEntries(TIBODatabase &db, qint64 entries, int accounts, quint32 seed);

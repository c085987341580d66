#pragma once
// The owner's rules for imported lines as the books keep them (table
// IMPORTRULES, one row a rule, in the order they are tried), so that a
// backup carries them.

#include "plSuggestRules.h"

#include <QStringList>

#include <vector>

class TIBODatabase;

// How the books and the rules window write a rule's direction: "OUT", "IN", "ANY".
QString directionText(SuggestRule::Direction d);

// The kept rules in their order. Throws DatabaseError.
std::vector<SuggestRule> loadImportRules(TIBODatabase &db);

// Why each rule cannot be kept ("Rule 2: ..."), checked against the books'
// accounts and the columns' sizes; empty when every rule can.
QStringList checkImportRules(TIBODatabase &db, const std::vector<SuggestRule> &rules);

// Replaces the kept rules with these, in one transaction, when every rule
// passes checkImportRules; otherwise writes nothing and returns the reasons.
// Throws DatabaseError (and writes nothing) on a database failure.
QStringList saveImportRules(TIBODatabase &db, const std::vector<SuggestRule> &rules);

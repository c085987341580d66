#pragma once
// The login password is kept as an argon2id hash string (libsodium), never in
// a reversible form. A stored value that is empty or blank means "no password".
// Books kept by the program's earlier form hold the password scrambled by
// KRVEncrypt (plCrypt.h); such a value still checks, and the login replaces it
// with a hash (passwordNeedsRehash).

#include <QString>

// True when a password is stored (the value, trimmed, is not empty).
bool passwordStored(const QString &stored);

// The hash string of the trimmed password; empty when the trimmed password is
// empty (no password). Throws std::runtime_error when libsodium cannot hash
// (out of memory).
QString hashPassword(const QString &plain);

// Does the trimmed typed text match the stored value? With no password stored
// only an empty or blank text matches. Letter case counts. A stored value that
// is not a hash string is taken as the scrambled form: it matches the text it
// unscrambles to.
bool passwordMatches(const QString &stored, const QString &typed);

// A password is stored, but not as a hash string: the scrambled form.
bool passwordNeedsRehash(const QString &stored);

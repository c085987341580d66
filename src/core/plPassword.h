#pragma once
// The login password is kept as an argon2id hash string (libsodium), never in
// a reversible form. A stored value that is empty or blank means "no password".

#include <QString>

// True when a password is stored (the value, trimmed, is not empty).
bool PasswordStored(const QString &stored);

// The hash string of the trimmed password; empty when the trimmed password is
// empty (no password). Throws std::runtime_error when libsodium cannot hash
// (out of memory).
QString HashPassword(const QString &plain);

// Does the trimmed typed text match the stored value? With no password stored
// only an empty or blank text matches. Letter case counts.
bool PasswordMatches(const QString &stored, const QString &typed);

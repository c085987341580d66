#pragma once
// A fixed, reversible character substitution that keeps the database password
// in purselog.ini out of plain sight. It is not encryption: the login password
// is stored as a real password hash instead (plPassword.h).
//
// The blank, ';' and '#' are left out of the alphabet and pass through
// unchanged, so a scrambled value never gains a blank at either end (INI values
// and stored passwords are trimmed) and never starts an INI comment unless the
// plain text did. Any other character outside the alphabet also passes through.

#include <QString>

extern const QString sAMap;
extern const qint32 iMySeed;
extern QString sSMap;

bool KRVLoadMap();
QString KRVEncrypt(const QString &S);
QString KRVDecrypt(const QString &S);

/*
 * Hashes and checks the login password with libsodium's argon2 string functions, while older
 * scrambled values still check through KRVDecrypt and are flagged by passwordNeedsRehash. Every
 * input is trimmed with trimText first, so blanks around a password never count. libsodium is
 * initialised once, lazily, before its first use.
 */
#include "plPassword.h"

#include "plCrypt.h"
#include "plTextHelpers.h"

#include <sodium.h>

#include <stdexcept>

namespace {
void initSodium()
{
    // sodium_init returns 0 or 1 on success and -1 on failure; the static keeps the first outcome,
    // so after a failure every later call throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("The password library could not be initialised.");
}

// Every hash string libsodium writes for a password starts like this.
bool isHashString(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1String("$argon2"));
}
} // namespace

bool passwordStored(const QString &stored)
{
    return !trimText(stored).isEmpty();
}

QString hashPassword(const QString &plain)
{
    const QByteArray pw = trimText(plain).toUtf8();
    if (pw.isEmpty())
        return QString();
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("Not enough memory to protect the password.");
    return QString::fromLatin1(out);
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    const QString hash = trimText(stored);
    const QByteArray pw = trimText(typed).toUtf8();
    if (hash.isEmpty())
        return pw.isEmpty();
    if (pw.isEmpty())
        return false;
    if (!isHashString(hash))
        return KRVDecrypt(hash) == trimText(typed);
    initSodium();
    const QByteArray h = hash.toLatin1();
    // A damaged hash string matches nothing.
    if (h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

bool passwordNeedsRehash(const QString &stored)
{
    const QString s = trimText(stored);
    return !s.isEmpty() && !isHashString(s);
}

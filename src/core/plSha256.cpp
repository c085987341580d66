/*
 * Wraps libsodium's incremental SHA-256. The constructor starts the library and a fresh state, and
 * addData feeds bytes in any number of pieces. hexResult finishes the digest once, and hexOf runs
 * all three steps on one buffer.
 */
#include "plSha256.h"

#include <sodium.h>

#include <stdexcept>

struct Sha256::State
{
    crypto_hash_sha256_state s;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    // sodium_init may be called more than once: it answers 1 when the library is already started
    // and below 0 only on failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    crypto_hash_sha256_init(&m_state->s);
}

Sha256::~Sha256() = default;

void Sha256::addData(const char *data, qsizetype length)
{
    if (length > 0)
        crypto_hash_sha256_update(&m_state->s, reinterpret_cast<const unsigned char *>(data),
                                  static_cast<unsigned long long>(length));
}

QString Sha256::hexResult()
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&m_state->s, out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QString Sha256::hexOf(const QByteArray &data)
{
    Sha256 h;
    h.addData(data);
    return h.hexResult();
}

#pragma once
// SHA-256 of data that arrives in pieces (libsodium's streaming state), so a
// document is hashed as it streams in or out and never held whole.

#include <QByteArray>
#include <QString>

#include <memory>

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(const char *data, qsizetype length);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }
    // The digest as 64 lower-case hex digits; the state is spent afterwards.
    QString hexResult();

    static QString hexOf(const QByteArray &data);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

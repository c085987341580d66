#include "plCrypt.h"

namespace {
QString buildAlphabet()
{
    QString a;
    for (char c = ' '; c <= '~'; ++c) {
        if (c == ' ' || c == ';' || c == '#')
            continue;
        a += QLatin1Char(c);
    }
    return a; // 92 characters in ascending code order
}

// Our own generator, fixed for ever: a 32-bit linear congruential sequence
// whose draw below n is the high word of state * n. Standard library
// distributions are not used because their output differs between libraries.
class FixedRandom
{
public:
    explicit FixedRandom(quint32 seed) : m_state(seed) { }
    quint32 below(quint32 n)
    {
        m_state = m_state * 134775813u + 1u;
        return quint32((quint64(m_state) * n) >> 32);
    }

private:
    quint32 m_state;
};
} // namespace

const QString sAMap = buildAlphabet();
const qint32 iMySeed = 19710707;
QString sSMap;

bool KRVLoadMap()
{
    QString w = sAMap;
    int n = w.size();
    QString map;
    map.reserve(n);
    FixedRandom rnd{ quint32(iMySeed) };
    while (n > 1) {
        const int k = int(rnd.below(quint32(n)));
        map += w.at(k);
        w.remove(k, 1);
        --n;
    }
    map += w.at(0);
    sSMap = map;
    return true;
}

QString KRVEncrypt(const QString &S)
{
    if (sSMap.size() < 1)
        KRVLoadMap();
    QString r = S;
    for (int i = 0; i < r.size(); ++i) {
        const int p = sAMap.indexOf(r.at(i));
        if (p >= 0)
            r[i] = sSMap.at(p);
    }
    return r;
}

QString KRVDecrypt(const QString &S)
{
    if (sSMap.size() < 1)
        KRVLoadMap();
    QString r = S;
    for (int i = 0; i < r.size(); ++i) {
        const int p = sSMap.indexOf(r.at(i));
        if (p >= 0)
            r[i] = sAMap.at(p);
    }
    return r;
}

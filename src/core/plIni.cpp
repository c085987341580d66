/*
 * Reads an INI file once, at construction, into a two-level hash keyed by lower-cased section and
 * key names, so later lookups never touch the file. ReadString and hasKey lower-case their
 * arguments to match, and parse can be fed text directly.
 */
#include "plIni.h"

#include <QFile>

IniFile::IniFile(const QString &fileName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened leaves loaded() false and no sections, so every ReadString
        // returns its default.
        parse(f.readAll());
        m_loaded = true;
    }
}

void IniFile::parse(const QByteArray &content)
{
    QString current;
    QByteArray data = content;
    // A UTF-8 byte order mark would otherwise stick to the first section or key name.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QList<QByteArray> lines = data.split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('['))) {
            const int end = t.indexOf(QLatin1Char(']'));
            // A header without ']' is skipped, so keys keep going to the previous section; keys
            // before any header go to the section with the empty name.
            if (end > 0)
                current = t.mid(1, end - 1).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (key.isEmpty())
            continue;
        auto &sec = m_sections[current];
        if (!sec.contains(key)) // the first occurrence wins, as INI readers have it
            sec.insert(key, line.mid(eq + 1).trimmed());
    }
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const auto s = m_sections.constFind(section.toLower());
    if (s == m_sections.constEnd())
        return defaultValue;
    const auto v = s->constFind(key.toLower());
    return v == s->constEnd() ? defaultValue : *v;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toLower());
    return s != m_sections.constEnd() && s->contains(key.toLower());
}

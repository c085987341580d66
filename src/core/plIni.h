#pragma once
// A small INI reader: section and key names are matched without regard to
// case and a value is returned as written (only the blanks around it are
// dropped). QSettings is not used because it reinterprets raw values
// (commas become lists, quotes and '@' are parsed).

#include <QHash>
#include <QString>

class IniFile
{
public:
    explicit IniFile(const QString &fileName);
    bool loaded() const { return m_loaded; }
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;

    // Parses INI text; exposed for tests of odd spacing and comments.
    void parse(const QByteArray &content);

private:
    bool m_loaded = false;
    QHash<QString, QHash<QString, QString>> m_sections; // lower-case names
};

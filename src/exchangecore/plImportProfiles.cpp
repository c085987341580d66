/*
 * Keeps named CSV column mappings in one JSON file under the start directory. Loading reads the
 * whole file into a std::map keyed by name. Saving and deleting load the file again, change one
 * entry and write the whole set back in name order. Entries that do not read back as a valid
 * mapping are dropped on load.
 */
#include "plImportProfiles.h"

#include "plCheckedSaveFile.h"
#include "plGlobals.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Counted in QString units, and checked only on save; loading accepts longer names.
constexpr int MaxNameLength = 40;

// The date order is stored by its name, so fromJson can turn it back with dateOrderFromName.
QJsonObject toJson(const QString &name, const CsvMapping &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("delimiter"), QString(m.delimiter));
    o.insert(QStringLiteral("skip"), m.skip);
    o.insert(QStringLiteral("dateCol"), m.dateCol);
    o.insert(QStringLiteral("dateOrder"), dateOrderName(m.dateOrder));
    o.insert(QStringLiteral("amountCol"), m.amountCol);
    o.insert(QStringLiteral("debitCol"), m.debitCol);
    o.insert(QStringLiteral("creditCol"), m.creditCol);
    o.insert(QStringLiteral("payeeCol"), m.payeeCol);
    o.insert(QStringLiteral("descCol"), m.descCol);
    o.insert(QStringLiteral("refCol"), m.refCol);
    o.insert(QStringLiteral("directionCol"), m.directionCol);
    o.insert(QStringLiteral("balanceCol"), m.balanceCol);
    o.insert(QStringLiteral("decimalComma"), m.decimalComma);
    o.insert(QStringLiteral("negate"), m.negate);
    return o;
}

// Returns false on a blank name, a delimiter that is not exactly one character, an unknown date
// order, or a mapping whose problem() is not empty. Missing column keys read as 0 and missing
// flags as false. `m` may be partly filled even when it returns false.
bool fromJson(const QJsonObject &o, QString &name, CsvMapping &m)
{
    name = o.value(QStringLiteral("name")).toString().trimmed();
    const QString delim = o.value(QStringLiteral("delimiter")).toString();
    const auto order = dateOrderFromName(o.value(QStringLiteral("dateOrder")).toString());
    if (name.isEmpty() || delim.size() != 1 || !order)
        return false;
    m.delimiter = delim.at(0);
    m.dateOrder = *order;
    auto col = [&o](const char *key) { return o.value(QLatin1String(key)).toInt(0); };
    m.skip = col("skip");
    m.dateCol = col("dateCol");
    m.amountCol = col("amountCol");
    m.debitCol = col("debitCol");
    m.creditCol = col("creditCol");
    m.payeeCol = col("payeeCol");
    m.descCol = col("descCol");
    m.refCol = col("refCol");
    m.directionCol = col("directionCol");
    m.balanceCol = col("balanceCol");
    m.decimalComma = o.value(QStringLiteral("decimalComma")).toBool(false);
    m.negate = o.value(QStringLiteral("negate")).toBool(false);
    return m.problem().isEmpty();
}

// The map's order puts the profiles in the file sorted by name.
void write(const std::map<QString, CsvMapping> &all, const QString &file)
{
    QJsonArray arr;
    for (const auto &[name, m] : all)
        arr.append(toJson(name, m));
    QJsonObject root;
    root.insert(QStringLiteral("profiles"), arr);
    // Checked to the disk before it replaces the mappings saved so far.
    CheckedSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw ImportError(QStringLiteral("The saved mappings cannot be written to %1: %2")
                                  .arg(file, f.errorString()));
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!f.commit())
        throw ImportError(QStringLiteral("The saved mappings cannot be written to %1: %2")
                                  .arg(file, f.errorString()));
}

} // namespace

QString importProfilesFile()
{
    return sStartDir + QStringLiteral("importprofiles.json");
}

std::map<QString, CsvMapping> loadImportProfiles(const QString &file)
{
    std::map<QString, CsvMapping> out;
    QFile f(file);
    // No file yet means no saved mappings, not an error.
    if (!f.exists())
        return out;
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("The saved mappings in %1 cannot be read: %2")
                                  .arg(file, f.errorString()));
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (f.size() > 1024 * 1024)
        throw ImportError(
                QStringLiteral("The saved mappings in %1 cannot be read: the file is too large.")
                        .arg(file));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // A document that parses but is not an object (an array, for instance) is refused here too.
    if (doc.isNull() || !doc.isObject())
        throw ImportError(QStringLiteral("The saved mappings in %1 cannot be read: %2")
                                  .arg(file, err.errorString()));
    // A missing or non-array "profiles" value gives an empty array, so no mappings.
    for (const QJsonValue &v : doc.object().value(QStringLiteral("profiles")).toArray()) {
        QString name;
        CsvMapping m;
        // When two entries share a name, the later one in the file replaces the earlier.
        if (v.isObject() && fromJson(v.toObject(), name, m))
            out[name] = m; // a damaged entry is left out rather than misread
    }
    return out;
}

void saveImportProfile(const QString &name, const CsvMapping &mapping, const QString &file)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw ImportError(QStringLiteral("Give the mapping a name."));
    if (n.size() > MaxNameLength)
        throw ImportError(
                QStringLiteral("A mapping's name has at most %1 characters.").arg(MaxNameLength));
    const QString why = mapping.problem();
    if (!why.isEmpty())
        throw ImportError(why);
    // Reading the file again keeps profiles saved since the caller loaded them. If the read fails
    // it throws before write, so an unreadable file is never replaced.
    std::map<QString, CsvMapping> all = loadImportProfiles(file);
    all[n] = mapping;
    write(all, file);
}

void deleteImportProfile(const QString &name, const QString &file)
{
    std::map<QString, CsvMapping> all = loadImportProfiles(file);
    // Removing an unknown name leaves the file untouched.
    if (all.erase(name.trimmed()) == 0)
        return;
    write(all, file);
}

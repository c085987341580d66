#pragma once
// Test support without widgets: real temporary books on a real Firebird
// database, a responder that answers ShowMsg, the program's clock fixed, and
// the settings put back after each test.

#include "plData.h"
#include "plDates.h"
#include "plMessages.h"
#include "plGlobals.h"

#include <QDate>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Every test binary runs under the C locale with UTF-8, whatever the shell
// that started it says; tests of other locales set theirs on purpose.
namespace TestSupportDetail {
bool PinTestLocale();
inline const bool kLocalePinned = PinTestLocale();
} // namespace TestSupportDetail

// The settings globals as they were when it was made; put back when it goes,
// however the test ended, so a failed check does not leave later tests on
// throwaway books.
class GlobalsSnapshot
{
public:
    GlobalsSnapshot();
    ~GlobalsSnapshot();
    GlobalsSnapshot(const GlobalsSnapshot &) = delete;
    GlobalsSnapshot &operator=(const GlobalsSnapshot &) = delete;

private:
    IniConfig m_ini;
    SettingsRow m_settings;
    QString m_startDir;
    QString m_exeVersion;
    QString m_startDirOverride;
    QString m_shortDateFormat;
};

// The books' definitions (tables and their columns, indexes, triggers with
// their source, exceptions, procedures, sequences), one sorted line each:
// two sets of books with equal signatures have the same schema.
QStringList booksSignature(TIBODatabase &db);

// Every value of a settings row as one line, for comparing whole rows with a
// readable failure.
QString settingsRowText(const SettingsRow &s);

// Writes the program's settings into the books' settings row, as if the
// program had loaded them from it: a window judges others' changes by them.
void storeProgramSettings(TIBODatabase &db);

// Fixes the program's clock while it lives; the real clock comes back
// however the test ended.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &now) { setProgramClock(now); }
    ~FixedClock() { setProgramClock(QDateTime()); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

// A program folder in a temporary directory with purselog.ini pointing at a
// freshly created embedded database (or, with a server port, a database on
// the tests' own Firebird server). The folder becomes the program folder and
// the INI is loaded into the globals.
class TestBooks
{
public:
    struct Options
    {
        QString company = QStringLiteral("TEST CO");
        QString dataVersion = QStringLiteral("9.9");
        bool server = false; // on the tests' own server (needs the fixture)
        bool create = true; // create the database
        // -1: books as this program makes them. 0 and up: books at that schema
        // version, made as the programs of that time made them (version 0 from
        // the kept first schema, tests/fixtures/books-v0.sql, then the upgrade
        // steps up to it). The test's own connection (db()) then opens them as
        // they are; any other connection upgrades them.
        int schemaVersion = -1;
    };
    TestBooks();
    explicit TestBooks(const Options &o);
    ~TestBooks();

    QString dir() const; // program folder, ending with '/'
    QString dbPath() const; // the database file
    ConnectionParams params() const;

    // A connection of the test's own for setting up and checking rows.
    TIBODatabase &db();
    void closeDb();
    void exec(const QString &sql);
    QString scalar(const QString &sql); // first column of the first row, as text
    int count(const QString &where = QString(), const QString &table = QStringLiteral("PURSELOG"));

    int addAccount(const QString &code, const QString &description);
    struct Entry
    {
        QString type = QStringLiteral("PURCHASES");
        QDate date = programToday();
        QString method = QStringLiteral("CASH");
        QString reference;
        QString payee = QStringLiteral("PAYEE");
        QString description = QStringLiteral("DESCRIPTION");
        QString account = QStringLiteral("100");
        QString amount = QStringLiteral("110.00");
        int includesGst = 1;
        QString gst = QStringLiteral("10.00");
        int overrideGst = 0;
    };
    int addEntry(const Entry &e); // returns the new PID
    // A line of a test's own table of entries: an ISO date, amounts as text;
    // includesGst -1 sets the flag from the GST (none when it is zero).
    struct EntryRow
    {
        const char *payee, *type, *date, *account, *amount, *gst;
        int includesGst = -1;
        const char *reference = "";
        const char *description = "DESCRIPTION";
    };
    int addEntry(const EntryRow &r); // returns the new PID
    // The owner's details of a settings row that tests change and compare:
    // name, address, phone, e-mail, invoice number, ABN, GST 10% by 11.
    void fillOwnerRow();

    void writeIni(const QString &content); // replaces purselog.ini and reloads it
    // Makes the books p names at a schema version (see Options::schemaVersion).
    static void createOldBooks(const ConnectionParams &p, int schemaVersion,
                               const QString &company = QStringLiteral("TEST CO"),
                               const QString &dataVersion = QStringLiteral("9.9"));
    static QString serverPort(); // empty when no test server runs

private:
    GlobalsSnapshot m_globals; // first made, last gone
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
    QString m_dbPath;
    Options m_opt;
    std::unique_ptr<TIBODatabase> m_db;
};

// Answers every ShowMsg while it lives and records what was asked.
class MsgResponder
{
public:
    MsgResponder();
    ~MsgResponder();

    QList<ShowMsgCall> calls;
    int beeps = 0;
    // Answers used in order; when none is queued an OK box answers OK and a
    // question answers Yes.
    QQueue<int> answers;
    std::function<int(const ShowMsgCall &)> custom; // takes precedence when set

    int errorCount() const; // the application's error boxes
    QString lastMessage() const;
    QString lastCaption() const;
    QStringList messages() const;
    void clear();
};

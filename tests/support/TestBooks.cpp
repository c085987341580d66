/*
 * Builds throwaway Firebird books for tests and points the program's global configuration at them.
 * Each TestBooks object gets its own temporary directory and writes an INI there, either for a
 * local database file or for the shared test server named by PURSELOG_TEST_FBSERVER. It then
 * creates the books at the current schema, or at an older schema version. Its helper methods all
 * share one connection that db() makes on first use. GlobalsSnapshot saves the program globals and
 * puts them back when it is destroyed. booksSignature turns a schema into a sorted list of text
 * lines so two databases can be compared, and MsgResponder stands in for the message-box and beep
 * handlers.
 */
#include "TestBooks.h"

#include "plCrypt.h"
#include "plIniConfig.h"
#include "plProgramFolder.h"
#include "plSchemaUpgrade.h"
#include "plSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

// Forces the C locale for the process and for Qt, so number and date text in tests does not depend
// on the machine; it always returns true.
bool TestSupportDetail::PinTestLocale()
{
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    QLocale::setDefault(QLocale::c());
    return true;
}

// Copies every global that TestBooks and the tests change, so the destructor can write the same
// set back when the snapshot leaves scope.
GlobalsSnapshot::GlobalsSnapshot()
    : m_ini(programIni),
      m_settings(programSettings),
      m_startDir(sStartDir),
      m_exeVersion(sExeVersion),
      m_startDirOverride(startDirOverride()),
      m_shortDateFormat(shortDateFormat())
{ }

GlobalsSnapshot::~GlobalsSnapshot()
{
    programIni = m_ini;
    programSettings = m_settings;
    sStartDir = m_startDir;
    sExeVersion = m_exeVersion;
    setStartDirOverride(m_startDirOverride);
    setShortDateFormat(m_shortDateFormat);
}

TestBooks::TestBooks() : TestBooks(Options()) { }

// m_tmp is a member, so the directory and the local database file in it last as long as this
// object; QTemporaryDir fills the XXXXXX with unique characters.
TestBooks::TestBooks(const Options &o) : m_opt(o)
{
    m_tmp = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                            + QStringLiteral("/purselog-test-XXXXXX"));
    m_dir = m_tmp->path() + QLatin1Char('/');
    QString ini;
    if (o.server) {
        const QString port = serverPort();
        if (port.isEmpty())
            qFatal("the test needs the tests' Firebird server (ctest fixture fbserver)");
        const QString dataDir =
                qEnvironmentVariable("PURSELOG_TEST_FBSERVER") + QStringLiteral("/data/");
        // The process id and this object's address keep names apart on the shared server, both
        // across test processes and across several TestBooks in one process, e.g.
        // t4321-94021776.fdb.
        const QString name = QStringLiteral("t%1-%2.fdb")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(quintptr(this));
        m_dbPath = dataDir + name;
        ini = QStringLiteral("[FIREBIRD]\nFBData=%1\nFBPath=%2\nFBServer=127.0.0.1\nFBPort=%3\n"
                             "FBName=SYSDBA\nFBPassw=%4\nFBProtocol=TCP\n")
                      .arg(name, dataDir, port, KRVEncrypt(QStringLiteral("secret")));
    } else {
        m_dbPath = m_dir + QStringLiteral("purselog.fdb");
        ini = QStringLiteral(
                "[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    }
    // The INI is written and loaded before any database is created or opened.
    writeIni(ini);
    // With create off, only the INI exists and no database file is made.
    if (!o.create)
        return;
    // A negative schemaVersion means the current schema; otherwise the books start from the
    // version-0 script and are upgraded to the version asked for.
    if (o.schemaVersion < 0)
        createPurselogDatabase(buildConnectionParams(), o.company, o.dataVersion);
    else
        createOldBooks(buildConnectionParams(), o.schemaVersion, o.company, o.dataVersion);
}

void TestBooks::createOldBooks(const ConnectionParams &params, int schemaVersion,
                               const QString &company, const QString &dataVersion)
{
    // PURSELOG_BOOKS_V0_SQL names the first schema script; without it old books cannot be built,
    // so the test stops.
    QFile f(QStringLiteral(PURSELOG_BOOKS_V0_SQL));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the first schema of the books is missing: %s", PURSELOG_BOOKS_V0_SQL);
    const QStringList statements = sqlStatements(QString::fromUtf8(f.readAll()));
    ConnectionParams p = params;
    p.openAsIs = true;
    createEmptyDatabase(p);
    TIBODatabase db;
    db.setParams(p);
    db.Connect();
    for (const QString &s : statements)
        executeImmediate(db, s);
    // The settings row as the programs of version 0 wrote it.
    TIB_DSQL ins(&db);
    ins.setSQL(QStringLiteral(
            "INSERT INTO SETTINGS (PID, COMPANY, DATAVERSION, GST, GSTDIV, LOGO, PASSWORD) "
            "VALUES (:PID, :COMPANY, :DATAVERSION, :GST, :GSTDIV, :LOGO, :PASSWORD)"));
    ins.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    ins.ParamByName(QStringLiteral("COMPANY")).setAsString(company);
    ins.ParamByName(QStringLiteral("DATAVERSION")).setAsString(dataVersion);
    ins.ParamByName(QStringLiteral("GST")).setAsCurrency(Money::fromRaw(1000));
    ins.ParamByName(QStringLiteral("GSTDIV")).setAsInteger(11);
    ins.ParamByName(QStringLiteral("LOGO")).setAsInteger(0);
    ins.ParamByName(QStringLiteral("PASSWORD")).setAsString(QString());
    ins.Execute();
    const std::vector<SchemaStep> &all = schemaSteps();
    // The first schemaVersion steps are applied. For example, 0 applies none and leaves version-0
    // books, 3 applies steps 0 to 2, and a number above the step count is fatal.
    if (schemaVersion > int(all.size()))
        qFatal("no schema version %d", schemaVersion);
    upgradeBooks(db, std::vector<SchemaStep>(all.begin(), all.begin() + schemaVersion));
}

// Only user-defined objects are listed, since the queries filter on a zero system flag. Trigger,
// procedure and function bodies appear as hashes, so a change in their source changes the line.
QStringList booksSignature(TIBODatabase &db)
{
    // Each query gives one text column per definition.
    static const char *const queries[] = {
        "select 'TABLE ' || trim(r.rdb$relation_name) || '.' || trim(rf.rdb$field_name) || ' "
        "type ' || f.rdb$field_type || ' sub ' || coalesce(f.rdb$field_sub_type, 0) || ' len ' "
        "|| coalesce(f.rdb$character_length, f.rdb$field_length) || ' scale ' || "
        "coalesce(f.rdb$field_scale, 0) || ' null ' || coalesce(rf.rdb$null_flag, 0) || ' "
        "default ' || coalesce(cast(rf.rdb$default_source as varchar(200)), '') || ' identity ' "
        "|| coalesce(rf.rdb$identity_type, -1) || ' position ' || rf.rdb$field_position "
        "from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name = "
        "r.rdb$relation_name join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where "
        "coalesce(r.rdb$system_flag, 0) = 0",
        "select 'INDEX ' || trim(i.rdb$index_name) || ' on ' || trim(i.rdb$relation_name) || ' "
        "unique ' || coalesce(i.rdb$unique_flag, 0) || ' desc ' || coalesce(i.rdb$index_type, 0) "
        "|| ' inactive ' || coalesce(i.rdb$index_inactive, 0) || ' (' || cast((select "
        "list(trim(s.f), ',') from (select rdb$field_name as f from rdb$index_segments where "
        "rdb$index_name = i.rdb$index_name order by rdb$field_position) s) as varchar(500)) || "
        "')' from "
        "rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0",
        "select 'CONSTRAINT ' || trim(rdb$constraint_name) || ' ' || trim(rdb$constraint_type) "
        "|| ' on ' || trim(rdb$relation_name) || ' index ' || coalesce(trim(rdb$index_name), '') "
        "from rdb$relation_constraints where rdb$constraint_type in ('PRIMARY KEY', 'UNIQUE', "
        "'FOREIGN KEY', 'CHECK')",
        "select 'TRIGGER ' || trim(rdb$trigger_name) || ' on ' || "
        "coalesce(trim(rdb$relation_name), "
        "'') || ' type ' || rdb$trigger_type || ' position ' || rdb$trigger_sequence || ' "
        "inactive ' || coalesce(rdb$trigger_inactive, 0) || ' source ' || "
        "coalesce(hash(rdb$trigger_source), 0) from rdb$triggers where coalesce(rdb$system_flag, "
        "0) = 0",
        "select 'EXCEPTION ' || trim(rdb$exception_name) || ' ' || rdb$message from "
        "rdb$exceptions where coalesce(rdb$system_flag, 0) = 0",
        "select 'PROCEDURE ' || trim(rdb$procedure_name) || ' source ' || "
        "coalesce(hash(rdb$procedure_source), 0) from rdb$procedures where "
        "coalesce(rdb$system_flag, 0) = 0",
        "select 'FUNCTION ' || trim(rdb$function_name) || ' source ' || "
        "coalesce(hash(rdb$function_source), 0) from rdb$functions where coalesce(rdb$system_flag, "
        "0) = 0",
        "select 'SEQUENCE ' || trim(rdb$generator_name) from rdb$generators where "
        "coalesce(rdb$system_flag, 0) = 0 and rdb$generator_name not starting with 'RDB$'",
    };
    QStringList out;
    for (const char *sql : queries) {
        TIBOQuery q(&db);
        q.setSQL(QLatin1String(sql));
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r)
            out << q.store()->textValue(r, 0);
    }
    // Sorting makes the result independent of creation order, so equal schemas give equal lists.
    out.sort();
    return out;
}

TestBooks::~TestBooks()
{
    // The connection is dropped before the server file is removed; a local file goes away with the
    // temporary directory.
    closeDb();
    if (m_opt.server)
        QFile::remove(m_dbPath); // the server closes it when the last attachment goes
}

// Returns an empty string when the variable is unset or the port file cannot be read. The
// constructor treats that as fatal in server mode.
QString TestBooks::serverPort()
{
    const QString dir = qEnvironmentVariable("PURSELOG_TEST_FBSERVER");
    if (dir.isEmpty())
        return QString();
    QFile f(dir + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // trimmed() drops the newline a port file usually ends with.
    return QString::fromLatin1(f.readAll()).trimmed();
}

// Overwrites the INI, points the start-directory override at the test directory, and reloads the
// configuration. These are global changes that a GlobalsSnapshot can undo.
void TestBooks::writeIni(const QString &content)
{
    QFile f(m_dir + QStringLiteral("purselog.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test INI");
    f.write(content.toUtf8());
    f.close();
    setStartDirOverride(m_dir);
    LoadIniConfig();
}

QString TestBooks::dir() const
{
    return m_dir;
}

QString TestBooks::dbPath() const
{
    return m_dbPath;
}

ConnectionParams TestBooks::params() const
{
    return buildConnectionParams();
}

// Creates the database object lazily and only sets its parameters; no Connect happens here.
// Old-schema books are opened as they are.
TIBODatabase &TestBooks::db()
{
    if (!m_db) {
        m_db = std::make_unique<TIBODatabase>();
        ConnectionParams p = buildConnectionParams();
        p.openAsIs = m_opt.schemaVersion >= 0;
        m_db->setParams(p);
    }
    return *m_db;
}

void TestBooks::closeDb()
{
    // The next db() call builds a fresh object with the current configuration.
    m_db.reset();
}

void TestBooks::exec(const QString &sql)
{
    TIB_DSQL q(&db());
    q.setSQL(sql);
    q.Execute();
}

// Returns the first column of the first row as text, or an empty string when there are no rows.
QString TestBooks::scalar(const QString &sql)
{
    TIBOQuery q(&db());
    q.setSQL(sql);
    q.Open();
    if (q.IsEmpty())
        return QString();
    return q.store()->textValue(0, 0);
}

int TestBooks::count(const QString &where, const QString &table)
{
    // For example, count("amount > 0", "purselog") runs "select count(*) from purselog where
    // amount > 0", and an empty where adds no clause.
    return scalar(QStringLiteral("select count(*) from %1 %2")
                          .arg(table,
                               where.isEmpty() ? QString() : QStringLiteral("where ") + where))
            .toInt();
}

int TestBooks::addAccount(const QString &code, const QString &description)
{
    TIBOQuery q(&db());
    q.setSQL(QStringLiteral(
            "insert into accounts (accountcode, description) values (:c, :d) returning pid"));
    q.ParamByName(QStringLiteral("c")).setAsString(code);
    q.ParamByName(QStringLiteral("d")).setAsString(description);
    // Open rather than Execute is used, because the returning clause yields a row holding the new
    // pid.
    q.Open();
    return int(q.store()->int64Value(0, 0));
}

int TestBooks::addEntry(const Entry &e)
{
    TIBOQuery q(&db());
    q.setSQL(QStringLiteral("insert into purselog (jrnltype, jrnldate, paymethod, reference, "
                            "payee, description, accountcode, amount, "
                            "includesgst, gst, overridegst) values (:t, :d, :m, :r, :p, :s, :a, "
                            ":amt, :ig, :g, :og) returning pid"));
    q.ParamByName(QStringLiteral("t")).setAsString(e.type);
    q.ParamByName(QStringLiteral("d")).setAsDate(e.date);
    q.ParamByName(QStringLiteral("m")).setAsString(e.method);
    q.ParamByName(QStringLiteral("r")).setAsString(e.reference);
    q.ParamByName(QStringLiteral("p")).setAsString(e.payee);
    q.ParamByName(QStringLiteral("s")).setAsString(e.description);
    q.ParamByName(QStringLiteral("a")).setAsString(e.account);
    // Amount and GST arrive as text and are parsed into Money.
    q.ParamByName(QStringLiteral("amt")).setAsCurrency(Money::parse(e.amount).value.value());
    q.ParamByName(QStringLiteral("ig")).setAsInteger(e.includesGst);
    q.ParamByName(QStringLiteral("g")).setAsCurrency(Money::parse(e.gst).value.value());
    q.ParamByName(QStringLiteral("og")).setAsInteger(e.overrideGst);
    q.Open();
    return int(q.store()->int64Value(0, 0));
}

int TestBooks::addEntry(const EntryRow &r)
{
    Entry e;
    e.payee = QLatin1String(r.payee);
    e.type = QLatin1String(r.type);
    e.date = QDate::fromString(QLatin1String(r.date), Qt::ISODate);
    e.account = QLatin1String(r.account);
    e.amount = QLatin1String(r.amount);
    e.gst = QLatin1String(r.gst);
    // A negative includesGst is worked out from the GST text: "0.00" gives 0 and anything else
    // gives 1, so "1.00" gives 1.
    e.includesGst = r.includesGst >= 0 ? r.includesGst
                                       : (QLatin1String(r.gst) == QLatin1String("0.00") ? 0 : 1);
    e.reference = QLatin1String(r.reference);
    e.description = QLatin1String(r.description);
    return addEntry(e);
}

void TestBooks::fillOwnerRow()
{
    // Puts fixed values into the owner fields of settings row 1, with GST 0.1 and divisor 11.
    exec(QStringLiteral(
            "update settings set name = 'OWNER', addr1 = 'A', suburb = 'S', state = 'NSW', "
            "pcode = '2000', phone = '1', email = 'e@x', invoicenum = '1', abn = '51 824 753 556', "
            "gst = 0.1, gstdiv = 11 where pid = 1"));
}

// Writes the global programSettings into settings row 1. The table pairs each text parameter with
// its field, so adding a field means adding a pair.
void storeProgramSettings(TIBODatabase &db)
{
    const SettingsRow &s = programSettings;
    TIB_DSQL u(&db);
    u.setSQL(Sql::SettingsUpdate);
    u.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    const std::pair<const char *, const QString *> texts[] = {
        { "NAME", &s.sOwnersName },       { "ADDR1", &s.sOwnersAddr1 },
        { "ADDR2", &s.sOwnersAddr2 },     { "SUBURB", &s.sOwnersSuburb },
        { "STATE", &s.sOwnersState },     { "PCODE", &s.sOwnersPCode },
        { "PHONE", &s.sOwnersPhone },     { "MOBILE", &s.sOwnersMobile },
        { "EMAIL", &s.sOwnersEmail },     { "WEBSITE", &s.sOwnersWebsite },
        { "INVOICENUM", &s.sInvoiceNum }, { "ABN", &s.sOwnersABN }
    };
    for (const auto &[name, value] : texts)
        u.ParamByName(QLatin1String(name)).setAsString(*value);
    u.ParamByName(QStringLiteral("GST")).setAsCurrency(s.curGST);
    // The integer divisor is passed as a currency value built from whole units.
    u.ParamByName(QStringLiteral("GSTDIV")).setAsCurrency(Money::fromUnits(s.iGSTDIV));
    u.ParamByName(QStringLiteral("LOGO")).setAsInteger(s.iOwnersLogo);
    u.Execute();
}

QString settingsRowText(const SettingsRow &s)
{
    // Joins the settings fields with '|' in a fixed order, with GST at four decimals, so two rows
    // can be compared as one string.
    return QStringList{ s.sDataVersion,
                        s.sOwnersName,
                        s.sOwnersCompany,
                        s.sOwnersAddr1,
                        s.sOwnersAddr2,
                        s.sOwnersSuburb,
                        s.sOwnersState,
                        s.sOwnersPCode,
                        s.sOwnersPhone,
                        s.sOwnersMobile,
                        s.sOwnersEmail,
                        s.sOwnersWebsite,
                        s.sOwnersABN,
                        s.sInvoiceNum,
                        s.sPassword,
                        s.curGST.toString(4),
                        QString::number(s.iGSTDIV),
                        QString::number(s.iOwnersLogo) }
            .join(QLatin1Char('|'));
}

// ---------------------------------------------------------------------------

MsgResponder::MsgResponder()
{
    // Every call is recorded before it is answered. The answer comes from custom if set, else the
    // next queued answer, else OK, else Yes, else Cancel; for example, Yes and No buttons with an
    // empty queue give mrYes.
    setShowMsgHandler([this](const ShowMsgCall &c) {
        calls << c;
        if (custom)
            return custom(c);
        if (!answers.isEmpty())
            return answers.dequeue();
        if (c.buttons & mbOK)
            return int(mrOk);
        if (c.buttons & mbYes)
            return int(mrYes);
        return int(mrCancel);
    });
    setBeepHandler([this] { ++beeps; });
}

MsgResponder::~MsgResponder()
{
    // Empty handlers replace these lambdas, which capture this and would dangle after destruction.
    setShowMsgHandler({});
    setBeepHandler({});
}

// Counts the recorded calls flagged as errors.
int MsgResponder::errorCount() const
{
    int n = 0;
    for (const ShowMsgCall &c : calls)
        n += c.isError ? 1 : 0;
    return n;
}

QString MsgResponder::lastMessage() const
{
    return calls.isEmpty() ? QString() : calls.last().msg;
}

QString MsgResponder::lastCaption() const
{
    return calls.isEmpty() ? QString() : calls.last().caption;
}

QStringList MsgResponder::messages() const
{
    QStringList l;
    for (const ShowMsgCall &c : calls)
        l << c.msg;
    return l;
}

// Resets the recorded calls, the beep count and the queued answers, but leaves custom in place.
void MsgResponder::clear()
{
    calls.clear();
    beeps = 0;
    answers.clear();
}

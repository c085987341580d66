#include "TestBooks.h"

#include "plCrypt.h"
#include "plIniConfig.h"
#include "plProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

bool TestSupportDetail::PinTestLocale()
{
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    QLocale::setDefault(QLocale::c());
    return true;
}

GlobalsSnapshot::GlobalsSnapshot()
    : m_ini(programIni),
      m_settings(programSettings),
      m_startDir(sStartDir),
      m_exeVersion(sExeVersion),
      m_startDirOverride(startDirOverride()),
      m_shortDateFormat(shortDateFormat())
{
}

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
    writeIni(ini);
    if (o.create)
        createPurselogDatabase(buildConnectionParams(), o.company, o.dataVersion);
}

TestBooks::~TestBooks()
{
    closeDb();
    if (m_opt.server)
        QFile::remove(m_dbPath); // the server closes it when the last attachment goes
}

QString TestBooks::serverPort()
{
    const QString dir = qEnvironmentVariable("PURSELOG_TEST_FBSERVER");
    if (dir.isEmpty())
        return QString();
    QFile f(dir + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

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

TIBODatabase &TestBooks::db()
{
    if (!m_db) {
        m_db = std::make_unique<TIBODatabase>();
        m_db->setParams(buildConnectionParams());
    }
    return *m_db;
}

void TestBooks::closeDb()
{
    m_db.reset();
}

void TestBooks::exec(const QString &sql)
{
    TIB_DSQL q(&db());
    q.setSQL(sql);
    q.Execute();
}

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
    e.includesGst = r.includesGst >= 0 ? r.includesGst
                                       : (QLatin1String(r.gst) == QLatin1String("0.00") ? 0 : 1);
    e.reference = QLatin1String(r.reference);
    e.description = QLatin1String(r.description);
    return addEntry(e);
}

void TestBooks::fillOwnerRow()
{
    exec(QStringLiteral(
            "update settings set name = 'OWNER', addr1 = 'A', suburb = 'S', state = 'NSW', "
            "pcode = '2000', phone = '1', email = 'e@x', invoicenum = '1', abn = '12 345 678 901', "
            "gst = 0.1, gstdiv = 11 where pid = 1"));
}

QString settingsRowText(const SettingsRow &s)
{
    return QStringList{ s.sDataVersion,  s.sOwnersName,   s.sOwnersCompany, s.sOwnersAddr1,
                        s.sOwnersAddr2,  s.sOwnersSuburb, s.sOwnersState,   s.sOwnersPCode,
                        s.sOwnersPhone,  s.sOwnersMobile, s.sOwnersEmail,   s.sOwnersWebsite,
                        s.sOwnersABN,    s.sInvoiceNum,   s.sPassword,      s.curGST.toString(4),
                        QString::number(s.iGSTDIV), QString::number(s.iOwnersLogo) }
            .join(QLatin1Char('|'));
}

// ---------------------------------------------------------------------------

MsgResponder::MsgResponder()
{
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
    setShowMsgHandler({});
    setBeepHandler({});
}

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

void MsgResponder::clear()
{
    calls.clear();
    beeps = 0;
    answers.clear();
}

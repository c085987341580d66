#include "plGlobals.h"

#include "plData.h"
#include "plIni.h"
#include "plSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <limits>

#include <unistd.h>

QString sStartDir;
QString sFBData, sFBPath, sFBServer, sFBName, sFBPassw, sFBPort, sFBProtocol;
QString sDataVersion, sExeVersion;
QString sOwnersName, sOwnersCompany, sOwnersAddr1, sOwnersAddr2, sOwnersSuburb, sOwnersState,
    sOwnersPCode, sOwnersPhone, sOwnersMobile, sOwnersEmail, sOwnersWebsite, sOwnersABN;
QString sInvoiceNum;
QString sPassword;
Money curGST;
int iGSTDIV = 0;
int iOwnersLogo = 0;

namespace {
QString g_startDirOverride;
ShowMsgHandler g_msgHandler;
std::function<void()> g_beepHandler;
SmartTextToDateFunc g_smartTextToDate;
QString g_shortDateFormat = QStringLiteral("dd/MM/yyyy");

// The date parser hook is there before anything else runs.
struct InstallHook
{
    InstallHook()
    {
        g_smartTextToDate = [](const QString &t, QDateTime &d) { return SmartDate(t, d); };
    }
} g_installHook;
} // namespace

void SetStartDirOverride(const QString &dir)
{
    g_startDirOverride = dir;
}

QString ProgramFolder()
{
    QString d = g_startDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : g_startDirOverride;
    d = QDir::cleanPath(QDir(d).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

void PrepareEmbeddedEngine()
{
    if (access("/tmp/firebird", W_OK) != 0 && qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString dir = QDir::tempPath() + QStringLiteral("/purselog-firebird-") + QString::number(getuid());
        QDir().mkpath(dir);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    }
}

static void readIni(const QString &fileName);

void LoadIniConfig()
{
    // The original system registered a global atom here; there is nothing of
    // the kind on this platform and nothing depends on it.
    sStartDir = ProgramFolder();
    readIni(sStartDir + QStringLiteral("purselog.ini"));
}

void LoadIniConfigFrom(const QString &iniFile)
{
    sStartDir = QDir::cleanPath(QFileInfo(iniFile).absolutePath()) + QLatin1Char('/');
    readIni(iniFile);
}

static void readIni(const QString &fileName)
{
    const TIniFile ini(fileName);
    const QString sec = QStringLiteral("FIREBIRD");
    sFBData = ini.ReadString(sec, QStringLiteral("FBData"), QStringLiteral("purselog.fdb"));
    sFBPath = ini.ReadString(sec, QStringLiteral("FBPath"), QStringLiteral("/purselog/"));
    sFBServer = ini.ReadString(sec, QStringLiteral("FBServer"), QStringLiteral("C"));
    sFBName = ini.ReadString(sec, QStringLiteral("FBName"), QStringLiteral("sysdba"));
    sFBPassw = ini.ReadString(sec, QStringLiteral("FBPassw"), QString());
    sFBPort = ini.ReadString(sec, QStringLiteral("FBPort"), QStringLiteral("3050"));
    sFBProtocol = ini.ReadString(sec, QStringLiteral("FBProtocol"), QStringLiteral("LOCAL"));
}

void LoadSettings(TData *dm)
{
    TIBOQuery &q = dm->qrySettings;
    q.Close();
    q.setSQL(QStringLiteral("select * from settings;"));
    q.setDatabase(&dm->IBODatabase);
    q.Open();
    q.First();
    auto text = [&q](const char *name) {
        return q.IsEmpty() || q.fieldIndex(QLatin1String(name)) < 0 ? QString() : q.FieldByName(QLatin1String(name)).AsString();
    };
    sDataVersion = text("DATAVERSION");
    sOwnersName = text("NAME");
    sOwnersCompany = text("COMPANY");
    sOwnersAddr1 = text("ADDR1");
    sOwnersAddr2 = text("ADDR2");
    sOwnersSuburb = text("SUBURB");
    sOwnersState = text("STATE");
    sOwnersPCode = text("PCODE");
    sOwnersPhone = text("PHONE");
    sOwnersMobile = text("MOBILE");
    sOwnersWebsite = text("WEBSITE");
    sOwnersEmail = text("EMAIL");
    sOwnersABN = text("ABN");
    sPassword = text("PASSWORD");
    sInvoiceNum = text("INVOICENUM");
    curGST = q.IsEmpty() ? Money() : q.FieldByName(QStringLiteral("GST")).AsCurrency();
    iGSTDIV = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("GSTDIV")).AsInteger();
    iOwnersLogo = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("LOGO")).AsInteger();
    q.Close();
}

static bool g_terminated = false;

void ApplicationTerminate()
{
    g_terminated = true;
    QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return g_terminated;
}

void ResetApplicationTerminated()
{
    g_terminated = false;
}

void SetShowMsgHandler(ShowMsgHandler h)
{
    g_msgHandler = std::move(h);
}

int ShowMsg(const QString &sCaption, const QString &sMsg, int dlgType, unsigned arrButtons,
            int iDefButton, int iBeep, int iHelpCtx)
{
    ShowMsgCall c;
    c.caption = sCaption;
    c.msg = sMsg;
    c.dlgType = dlgType;
    c.buttons = arrButtons;
    c.defButton = iDefButton;
    c.beep = iBeep;
    c.helpCtx = iHelpCtx;
    // The program is ending on a signal: nobody is left to answer, and every
    // question counts as closed without a button, which acts on nothing.
    if (PendingTerminationSignal())
        return mrCancel;
    if (iBeep == 1)
        MessageBeep(0);
    if (g_msgHandler)
        return g_msgHandler(c);
    // No box available (a command-line tool): say it on the console.
    fprintf(stderr, "%s: %s\n", qPrintable(sCaption), qPrintable(sMsg));
    if (arrButtons & mbOK)
        return mrOk;
    if (arrButtons & mbYes)
        return mrYes;
    return mrCancel;
}

void ShowErrorBox(const QString &message)
{
    ShowMsgCall c;
    c.caption = QStringLiteral("Purselog System");
    c.msg = message;
    c.dlgType = mtError;
    c.buttons = mbOK;
    c.isError = true;
    if (g_msgHandler && !PendingTerminationSignal())
        g_msgHandler(c);
    else
        fprintf(stderr, "Error: %s\n", qPrintable(message));
}

void ShowException(const std::exception &e)
{
    if (auto d = dynamic_cast<const EDatabaseError *>(&e))
        ShowErrorBox(d->message());
    else if (auto c = dynamic_cast<const EConvertError *>(&e))
        ShowErrorBox(c->message());
    else
        ShowErrorBox(QString::fromUtf8(e.what()));
}

void SetBeepHandler(std::function<void()> h)
{
    g_beepHandler = std::move(h);
}

void MessageBeep(int)
{
    if (g_beepHandler)
        g_beepHandler();
}

bool IsNumber(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

namespace {
qint32 toInt32(const QString &part, const QString &text)
{
    bool ok = false;
    const qlonglong v = part.toLongLong(&ok);
    if (!ok || part.isEmpty() || v > std::numeric_limits<qint32>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return qint32(v);
}
} // namespace

bool SmartDate(const QString &text, QDateTime &out)
{
    return SmartDate(text, out, QDateTime::currentDateTime());
}

bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now)
{
    if (text.isEmpty()) {
        out = now;
        return true;
    }
    const QDate today = now.date();
    qint32 arrDate[3] = {today.day(), today.month(), today.year()};
    QString s = text;
    if (!s.contains(QLatin1Char('/')) && !s.contains(QLatin1Char('.')) && IsNumber(s))
        arrDate[0] = toInt32(s, text);
    s.replace(QLatin1Char('.'), QLatin1Char('/'));
    if (s.contains(QLatin1Char('/'))) {
        QStringList parts = s.split(QLatin1Char('/'));
        if (parts.last().isEmpty())
            parts.removeLast(); // a trailing separator adds no part
        int place = 0;
        for (const QString &p : parts) {
            if (place >= 3)
                break;
            if (!IsNumber(p))
                continue;
            arrDate[place++] = toInt32(p, text);
        }
    }
    if (arrDate[0] > 31)
        arrDate[0] = today.day();
    if (arrDate[1] < 1 || arrDate[1] > 12)
        arrDate[1] = today.month();
    if (arrDate[2] < 1910 || arrDate[2] > 2050)
        arrDate[2] = today.year();
    const QDate d(arrDate[2], arrDate[1], arrDate[0]);
    if (!d.isValid() || arrDate[0] < 1)
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    // Midnight, or where a clock change skips midnight the first moment of the day.
    out = d.startOfDay();
    return true;
}

void SetSmartTextToDateFunc(SmartTextToDateFunc f)
{
    g_smartTextToDate = std::move(f);
}

SmartTextToDateFunc CurrentSmartTextToDateFunc()
{
    return g_smartTextToDate;
}

void SetShortDateFormat(const QString &fmt)
{
    g_shortDateFormat = fmt;
}

QString ShortDateFormat()
{
    return g_shortDateFormat;
}

QChar DateSeparator()
{
    static const QChar sep = [] {
        const QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
        for (QChar c : f)
            if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
                return c;
        return QChar(QLatin1Char('/'));
    }();
    return sep;
}

QString FormatShortDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    QString f = g_shortDateFormat;
    f.replace(QLatin1Char('/'), DateSeparator());
    return d.toString(f);
}

Money RoundCurrency(Money value)
{
    const qint64 v = value.raw();
    const qint64 r = v % 100; // carries the sign of v
    qint64 res = v - r;
    if (r >= 50 && r <= 99)
        res += 100;
    else if (r <= -50 && r >= -99)
        res -= 100;
    return Money::fromRaw(res);
}

int BoolToInt(bool b)
{
    return b ? 1 : 0;
}

void GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build)
{
    major = PURSELOG_VERSION_MAJOR;
    minor = PURSELOG_VERSION_MINOR;
    release = PURSELOG_VERSION_RELEASE;
    build = PURSELOG_VERSION_BUILD;
}

QString GetBuildInfoAsString()
{
    quint16 a = 0, b = 0, c = 0, d = 0;
    GetBuildInfo(a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

QString TrimText(const QString &s)
{
    int b = 0;
    int e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

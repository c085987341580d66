#include "plGlobals.h"

#include "plData.h"
#include "plIni.h"
#include "plRestoreJob.h"
#include "plSignals.h"
#include "plSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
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
QString g_engineProblem;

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

QString StartDirOverride()
{
    return g_startDirOverride;
}

static QDateTime g_fixedNow;

QDateTime ProgramNow()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

QDate ProgramToday()
{
    return ProgramNow().date();
}

void SetProgramClock(const QDateTime &fixed)
{
    g_fixedNow = fixed;
}

static QString asFolder(const QString &dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

QString PreparePrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    const QString shown = QDir::toNativeSeparators(path);
    const bool made = ::mkdir(p.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return QStringLiteral(
                       "Cannot create the folder %1 for the database engine's lock files: %2")
                .arg(shown, QString::fromLocal8Bit(strerror(errno)));
    auto refused = [&shown](const QString &why) {
        return QStringLiteral("The folder %1 for the database engine's lock files %2, so other "
                              "users could "
                              "tamper with the books. Remove it (or set FIREBIRD_LOCK to a folder "
                              "of your own) "
                              "and start again.")
                .arg(shown, why);
    };
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat lst;
        if (::lstat(p.constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
            return refused(QStringLiteral("is a symbolic link"));
        if (e == ENOTDIR)
            return refused(QStringLiteral("is not a folder"));
        return QStringLiteral("Cannot open the folder %1 for the database engine's lock files: %2")
                .arg(shown, QString::fromLocal8Bit(strerror(e)));
    }
    struct stat st;
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem =
                QStringLiteral("Cannot open the folder %1 for the database engine's lock files: %2")
                        .arg(shown, QString::fromLocal8Bit(strerror(errno)));
    else if (st.st_uid != ::geteuid())
        problem = refused(QStringLiteral("belongs to another user"));
    else if (made)
        ::fchmod(fd, 0700); // whatever the umask took away
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & 07000) == 0)
        ::fchmod(fd, 0700); // ours, and nobody else could have written into it: just close it
    else if ((st.st_mode & 07777) != 0700)
        problem = refused(QStringLiteral("has mode %1 instead of 0700")
                                  .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    ::close(fd);
    return problem;
}

QString ChooseProgramFolder(const QString &programDir, const QString &userDataDir)
{
    // Anything of that name marks a portable folder, even one that cannot be
    // read: those books must never be swapped silently for another set.
    // A restore cut short there may have set the INI aside for a moment; the
    // folder stays the program folder so the restore is finished or undone.
    const QFileInfo ini(asFolder(programDir) + kIniFileName);
    const bool restoring = !QDir(programDir)
                                    .entryList({ kRestoreWorkPrefix + QLatin1Char('*') },
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                                    .isEmpty();
    return asFolder(ini.exists() || ini.isSymLink() || restoring ? programDir : userDataDir);
}

QString UserDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || QDir::isRelativePath(base)) // a relative XDG_DATA_HOME is to be ignored
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return asFolder(base + QStringLiteral("/purselog"));
}

QString ProgramFolder()
{
    if (!g_startDirOverride.isEmpty())
        return asFolder(g_startDirOverride);
    return ChooseProgramFolder(QCoreApplication::applicationDirPath(), UserDataFolder());
}

void PrepareEmbeddedEngine()
{
    g_engineProblem.clear();
    // A lock folder the user chose is theirs to keep private.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    // Firebird's shared /tmp/firebird would let every member of its group
    // into our lock files: the engine gets a private folder of its own, in
    // the user's runtime folder where there is one.
    QString dir;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &st) == 0
        && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        dir = runtime + QStringLiteral("/purselog-firebird");
    else
        dir = QDir::tempPath() + QStringLiteral("/purselog-firebird-")
                + QString::number(::geteuid());
    g_engineProblem = PreparePrivateFolder(dir);
    if (g_engineProblem.isEmpty())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
}

QString EmbeddedEngineProblem()
{
    return g_engineProblem;
}

static void readIni(const QString &fileName);

void LoadIniConfig()
{
    sStartDir = ProgramFolder();
    RecoverInterruptedRestore(sStartDir); // the INI itself may be half restored
    readIni(sStartDir + kIniFileName);
}

void LoadIniConfigFrom(const QString &iniFile)
{
    sStartDir = QDir::cleanPath(QFileInfo(iniFile).absolutePath()) + QLatin1Char('/');
    RecoverInterruptedRestore(sStartDir);
    readIni(iniFile);
}

static void readIni(const QString &fileName)
{
    const IniFile ini(fileName);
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
    q.setSQL(Sql::SettingsRead);
    q.setDatabase(&dm->IBODatabase);
    q.Open();
    q.First();
    auto text = [&q](const char *name) {
        return q.IsEmpty() || q.fieldIndex(QLatin1String(name)) < 0
                ? QString()
                : q.FieldByName(QLatin1String(name)).AsString();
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
    ShowErrorBox(ErrorMessage(e));
}

bool AskYesNo(const QString &caption, const QString &question, int beep)
{
    return ShowMsg(caption, question, mtConfirmation, mbYes | mbNo, 0, beep, 0) == mrYes;
}

void ShowError(const QString &caption, const QString &message)
{
    ShowMsg(caption, message, mtError, mbOK, 0, 1, 0);
}

bool RunCommand(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    return true;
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
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return qint32(v);
}
} // namespace

bool SmartDate(const QString &text, QDateTime &out)
{
    return SmartDate(text, out, ProgramNow());
}

bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now)
{
    if (text.isEmpty()) {
        out = now;
        return true;
    }
    const QDate today = now.date();
    qint32 arrDate[3] = { today.day(), today.month(), today.year() };
    QString s = text;
    if (!s.contains(QLatin1Char('/')) && !s.contains(QLatin1Char('.')) && IsNumber(s))
        arrDate[0] = toInt32(s, text);
    s.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The separator the program shows dates with reads back as one too
    // ("05-03-2024" where the user's dates are written with '-').
    const QChar sep = DateSeparator();
    if (!sep.isDigit())
        s.replace(sep, QLatin1Char('/'));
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
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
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
    // The user's locale: the system's, unless a default was set in its place.
    // Asked for every date shown, so the answer is kept until the locale changes.
    thread_local QLocale cachedLocale;
    thread_local QChar cachedSep;
    const QLocale l;
    if (cachedSep.isNull() || l != cachedLocale) {
        QChar sep(QLatin1Char('/'));
        for (QChar c : l.dateFormat(QLocale::ShortFormat))
            if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
                sep = c;
                break;
            }
        cachedLocale = l;
        cachedSep = sep;
    }
    return cachedSep;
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

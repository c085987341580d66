#pragma once
// The global settings every window reads, and the small routines they share.

#include "plError.h"
#include "plMoney.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

class TData;

// --- Global settings ---------------------------------------------------------
extern QString sStartDir; // program folder, ending with '/'
extern QString sFBData, sFBPath, sFBServer, sFBName, sFBPassw, sFBPort, sFBProtocol;
extern QString sDataVersion, sExeVersion;
extern QString sOwnersName, sOwnersCompany, sOwnersAddr1, sOwnersAddr2, sOwnersSuburb, sOwnersState,
        sOwnersPCode, sOwnersPhone, sOwnersMobile, sOwnersEmail, sOwnersWebsite, sOwnersABN;
extern QString sInvoiceNum;
extern QString sPassword; // the stored login password (a password hash string), empty: none
extern Money curGST;
extern int iGSTDIV;
extern int iOwnersLogo;

// The configuration file, in the program folder.
inline constexpr QLatin1String kIniFileName("purselog.ini");

// The program folder: the folder of the program file when a purselog.ini sits
// there (a portable folder), otherwise the user's data folder. Tests and the
// admin tool point it elsewhere; the program itself never does.
void SetStartDirOverride(const QString &dir);
QString StartDirOverride();

// The program's clock: the date and time every default and "today" comes
// from. Tests fix it (an invalid value gives the real clock back) so that
// nothing they check moves at midnight or at a month's end.
QDateTime ProgramNow();
QDate ProgramToday();
void SetProgramClock(const QDateTime &fixed);
QString ProgramFolder();
// The choice itself, for the program file's folder and the user's data folder
// (with or without a trailing '/'); the result ends with '/'.
QString ChooseProgramFolder(const QString &programDir, const QString &userDataDir);
// $XDG_DATA_HOME/purselog, normally ~/.local/share/purselog, ending with '/'.
QString UserDataFolder();

// The embedded engine keeps its lock files in a folder only the user can
// reach: $XDG_RUNTIME_DIR/purselog-firebird, else <temp>/purselog-firebird-<uid>
// made with mode 0700, unless FIREBIRD_LOCK already names one. A folder that
// exists but is not a real folder of the user's with mode 0700 is refused:
// EmbeddedEngineProblem() then says why, and every embedded connection fails
// with that message. Call before the first connection.
void PrepareEmbeddedEngine();
QString EmbeddedEngineProblem();
// Makes `path` a private folder (created 0700) or says why it cannot be one.
QString PreparePrivateFolder(const QString &path);

// Both first finish or undo a restore of the program folder that was cut
// short (RecoverInterruptedRestore), then read the INI.
void LoadIniConfig();
// Reads the given INI file; the program folder becomes that file's folder.
void LoadIniConfigFrom(const QString &iniFile);
void LoadSettings(TData *dm);

// The application's terminate request: ends the event loop, or, when it is
// asked before the loop runs (a refused login at start-up), keeps it from
// starting.
void ApplicationTerminate();
bool ApplicationTerminated();
void ResetApplicationTerminated(); // tests

// --- Message boxes -----------------------------------------------------------
enum MsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };
enum MsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11
};
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

struct ShowMsgCall
{
    QString caption;
    QString msg;
    int dlgType = mtInformation;
    unsigned buttons = mbOK;
    int defButton = 0;
    int beep = 0;
    int helpCtx = 0;
    bool isError = false; // the application's error box for an uncaught failure
};
using ShowMsgHandler = std::function<int(const ShowMsgCall &)>;

// The widgets library installs the real message box; tests install a responder.
void SetShowMsgHandler(ShowMsgHandler h);
int ShowMsg(const QString &sCaption, const QString &sMsg, int dlgType, unsigned arrButtons,
            int iDefButton, int iBeep, int iHelpCtx);
// The application's error box for a failure no command caught.
void ShowErrorBox(const QString &message);
void ShowException(const std::exception &e);
// The two everyday boxes: a question answered Yes or No (true for Yes), and
// an error to acknowledge.
bool AskYesNo(const QString &caption, const QString &question, int beep = 1);
void ShowError(const QString &caption, const QString &message);
// Runs a command's body; a failure goes to the error box and goes no further.
// Returns whether the body ran to its end.
bool RunCommand(const std::function<void()> &body);

// The system's default beep (navigation past either end, message boxes).
void SetBeepHandler(std::function<void()> h);
void MessageBeep(int type = 0);

// --- Dates -------------------------------------------------------------------
class ConvertError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

// Reads a typed date the forgiving way (day, day/month, day.month.year ...,
// and with the user's own date separator, so a date as shown reads back as
// itself); throws ConvertError for a date that cannot exist. Always returns true.
bool SmartDate(const QString &text, QDateTime &out);
bool SmartDate(const QString &text, QDateTime &out, const QDateTime &now);

// The date parser the date boxes use (installed at start-up).
using SmartTextToDateFunc = std::function<bool(const QString &, QDateTime &)>;
void SetSmartTextToDateFunc(SmartTextToDateFunc f);
SmartTextToDateFunc CurrentSmartTextToDateFunc();

// Short date format "dd/MM/yyyy" with the system's date separator.
void SetShortDateFormat(const QString &fmt);
QString ShortDateFormat();
QChar DateSeparator(); // of the user's locale (QLocale(): the system's unless a default is set)
QString FormatShortDate(const QDate &d);

// --- Numbers -----------------------------------------------------------------
bool IsNumber(const QString &s);
Money RoundCurrency(Money value);
int BoolToInt(bool b);
void GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build);
QString GetBuildInfoAsString();

// Text with blanks and control characters (anything up to U+0020) removed at both ends.
QString TrimText(const QString &s);

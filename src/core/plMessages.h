#pragma once
// The message hooks: every question and message goes through ShowMsg, whose
// box the widgets library installs (tests install a responder, a tool without
// windows writes to the console); commands run through runCommand; the beep;
// the application's terminate request.

#include <QString>

#include <exception>
#include <functional>

// The application's terminate request: ends the event loop, or, when it is
// asked before the loop runs (a refused login at start-up), keeps it from
// starting.
void applicationTerminate();
bool applicationTerminated();
void resetApplicationTerminated(); // tests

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
void setShowMsgHandler(ShowMsgHandler h);
int ShowMsg(const QString &sCaption, const QString &sMsg, int dlgType, unsigned arrButtons,
            int iDefButton, int iBeep, int iHelpCtx);
// The application's error box for a failure no command caught.
void showErrorBox(const QString &message);
void showException(const std::exception &e);
// The two everyday boxes: a question answered Yes or No (true for Yes), and
// an error to acknowledge.
bool askYesNo(const QString &caption, const QString &question, int beep = 1);
void showError(const QString &caption, const QString &message);
// Runs a command's body; a failure goes to the error box and goes no further.
// Returns whether the body ran to its end.
bool runCommand(const std::function<void()> &body);

// The system's default beep (navigation past either end, message boxes).
void setBeepHandler(std::function<void()> h);
void MessageBeep(int type = 0);

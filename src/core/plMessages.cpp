#include "plMessages.h"

#include "plError.h"
#include "plSignals.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
ShowMsgHandler g_msgHandler;
std::function<void()> g_beepHandler;
bool g_terminated = false;
} // namespace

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

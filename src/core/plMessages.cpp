/*
 * Holds the process-wide message and beep handlers and the terminate flag, and routes every box
 * through them. ShowMsg packs its arguments into a ShowMsgCall for the installed handler, or
 * prints to stderr when none is set. showErrorBox bypasses ShowMsg, so it never beeps and marks
 * the call isError. runCommand hands a std::exception thrown by a command to that box.
 */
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

void applicationTerminate()
{
    // Set before asking the loop to quit, so start-up code that runs before the loop can see the
    // request through applicationTerminated().
    g_terminated = true;
    QCoreApplication::exit(0);
}

bool applicationTerminated()
{
    return g_terminated;
}

void resetApplicationTerminated()
{
    g_terminated = false;
}

void setShowMsgHandler(ShowMsgHandler h)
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
    if (pendingTerminationSignal())
        return mrCancel;
    if (iBeep == 1)
        MessageBeep(0);
    if (g_msgHandler)
        return g_msgHandler(c);
    // No box available (a command-line tool): say it on the console.
    fprintf(stderr, "%s: %s\n", qPrintable(sCaption), qPrintable(sMsg));
    // Console answers take the first of OK, then Yes, among the buttons, so askYesNo on the
    // console counts as Yes.
    if (arrButtons & mbOK)
        return mrOk;
    if (arrButtons & mbYes)
        return mrYes;
    return mrCancel;
}

void showErrorBox(const QString &message)
{
    ShowMsgCall c;
    c.caption = QStringLiteral("Purselog System");
    c.msg = message;
    c.dlgType = mtError;
    c.buttons = mbOK;
    c.isError = true;
    if (g_msgHandler && !pendingTerminationSignal())
        g_msgHandler(c);
    else
        fprintf(stderr, "Error: %s\n", qPrintable(message));
}

void showException(const std::exception &e)
{
    showErrorBox(errorMessage(e));
}

bool askYesNo(const QString &caption, const QString &question, int beep)
{
    return ShowMsg(caption, question, mtConfirmation, mbYes | mbNo, 0, beep, 0) == mrYes;
}

void showError(const QString &caption, const QString &message)
{
    ShowMsg(caption, message, mtError, mbOK, 0, 1, 0);
}

bool runCommand(const std::function<void()> &body)
{
    // Only std::exception is caught; anything else thrown passes on to the caller.
    try {
        body();
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
    return true;
}

void setBeepHandler(std::function<void()> h)
{
    g_beepHandler = std::move(h);
}

void MessageBeep(int)
{
    if (g_beepHandler)
        g_beepHandler();
}

/*
 * Lets the user replace the stored login password after typing the current one, or remove it with
 * an empty new one. The constructor lays out three masked fields and two buttons at fixed
 * positions. The first show clears the fields and centres the dialog. Save checks the input in a
 * set order, then writes the hash of the new password through the data module's connection. The
 * in-memory password changes only after that write succeeds, and the dialog closes only on
 * success.
 */
#include "plChangePassword.h"

#include "plSettingsRow.h"

#include "plRowGuard.h"

#include "plData.h"
#include "plDialogs.h"
#include "plGlobals.h"
#include "plMessages.h"
#include "plHints.h"
#include "plMsgBox.h"
#include "plPassword.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TChangePass::TChangePass(QWidget *owner) : QDialog(owner)
{
    // 360 x 115 with the frame and title bar.
    setUpFixedDialog(this, "ChangePass", QString(),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(352, 87));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(PurselogImage(-1).pixmap(32, 32));

    // Builds one label and field pair. The label sits 3 pixels lower than its field so that the
    // texts line up, and the rows are 28 pixels apart, at y 4, 32 and 60.
    auto box = [this](const char *name, const QString &label, int y, const QString &hint) {
        auto *l = new QLabel(label, this);
        l->setGeometry(48, y + 3, 52, 17);
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(100, y, 161, 23);
        e->setEchoMode(QLineEdit::Password);
        SetHint(e, hint);
        l->setBuddy(e);
        return e;
    };
    cxTextEditOLDPW = box("cxTextEditOLDPW", QStringLiteral("Old"), 4,
                          QStringLiteral("Enter the existing password"));
    cxTextEditNEWPW = box("cxTextEditNEWPW", QStringLiteral("New"), 32,
                          QStringLiteral("Enter the new password"));
    cxTextEditCONPW = box("cxTextEditCONPW", QStringLiteral("Confirm"), 60,
                          QStringLiteral("Enter the new password"));

    cxButtonSAVE = new QPushButton(QStringLiteral("&Save"), this);
    cxButtonSAVE->setObjectName(QStringLiteral("cxButtonSAVE"));
    cxButtonSAVE->setGeometry(270, 4, 75, 25);
    // Enter in any field presses Save. Cancel is kept from becoming the default when it has focus.
    cxButtonSAVE->setDefault(true);
    SetHint(cxButtonSAVE, QStringLiteral("Save the changes and exit"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setGeometry(270, 34, 75, 25);
    cxButtonCANCEL->setAutoDefault(false);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel all changes and exit"));

    setTabOrder(cxTextEditOLDPW, cxTextEditNEWPW);
    setTabOrder(cxTextEditNEWPW, cxTextEditCONPW);
    setTabOrder(cxTextEditCONPW, cxButtonSAVE);
    setTabOrder(cxButtonSAVE, cxButtonCANCEL);

    connect(cxButtonSAVE, &QPushButton::clicked, this, &TChangePass::cxButtonSAVEClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TChangePass::cxButtonCANCELClick);
}

// The base event runs first, so the frame geometry used for centring belongs to a shown window.
void TChangePass::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TChangePass::FormActivate()
{
    // Only the first show clears and centres; showing the same dialog again keeps what was typed.
    if (!bFirst)
        return;
    bFirst = false;
    setWindowTitle(QStringLiteral("Change password"));
    cxTextEditOLDPW->clear();
    cxTextEditNEWPW->clear();
    cxTextEditCONPW->clear();
    // The frame's centre is put on the screen's centre: on a 1920 x 1040 available area with a 360
    // x 115 frame, the top-left goes to (779, 462).
    if (const QScreen *s = screen())
        move(s->availableGeometry().center()
             - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    cxTextEditOLDPW->setFocus();
}

void TChangePass::message(const QString &text)
{
    ShowMsg(QStringLiteral("Change Password"), text, mtInformation, mbOK, mrOk, 0, 0);
}

// The old password stays typed; only the two new fields are cleared, and the cursor goes back to
// the first of them.
void TChangePass::retypeNew()
{
    cxTextEditNEWPW->clear();
    cxTextEditCONPW->clear();
    cxTextEditNEWPW->setFocus();
}

// The checks run in order, and each failure shows a message and leaves the dialog open: the old
// password, then the confirmation, then the length, then whether anything changed.
void TChangePass::cxButtonSAVEClick()
{
    const QString oldPw = cxTextEditOLDPW->text();
    const QString newPw = cxTextEditNEWPW->text();
    if (!passwordMatches(sPassword, oldPw)) {
        message(QStringLiteral("Incorrect password!"));
        return;
    }
    if (newPw != cxTextEditCONPW->text()) {
        message(QStringLiteral("You've mistyped your new password.  Try again."));
        retypeNew();
        return;
    }
    // The empty string is exempt so that the password can be removed. For example, "abc" (3) and
    // "abcde" (5) are refused, while "" and "abcdef" (6) pass.
    if (!newPw.isEmpty() && newPw.size() <= 5) {
        message(QStringLiteral(
                "Your new password is not accepted!\r\n"
                "The length of your new password should be greater than 5 characters."));
        retypeNew();
        return;
    }
    // Nothing is written, and the fields are kept as typed.
    if (newPw == oldPw) {
        message(QStringLiteral(
                "Password not changed!\r\nYour new password is the same as your old one."));
        return;
    }
    try {
        // A missing data module is reported through the generic handler below, like any other
        // failure.
        if (!dmPass)
            throw std::runtime_error("The dialog has no database connection.");
        const QString stored = hashPassword(newPw);
        TIB_DSQL IB_DSQL(&dmPass->IBODatabase);
        IB_DSQL.setSQL(Sql::PasswordUpdate);
        // Row 1 is the single password row that the update targets.
        IB_DSQL.ParamByName(QStringLiteral("PID")).setAsInteger(1);
        IB_DSQL.ParamByName(QStringLiteral("PASSWORD")).setAsString(stored);
        UndoStep step(dmPass->IBODatabase, QStringLiteral("password change"));
        // Only over the password this program knows: another user's new
        // password is never replaced unseen.
        writeSeenRow(dmPass->IBODatabase, seenPassword(programSettings), IB_DSQL,
                     QStringLiteral("The login password"),
                     QStringLiteral("The books have no settings row, so there is nowhere to "
                                    "store the password. Nothing was changed."));
        // Only now: a failed write must leave the password in force unchanged.
        sPassword = stored;
    } catch (const RowChangedByOther &e) {
        // The reload runs only if the user agrees, and the fields are reset only if the reload
        // succeeds. Either way the dialog stays open and nothing is written.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message()
                             + QStringLiteral("\n\nLoad the password as it is now? Then type "
                                              "the current password as the old one."))
            && runCommand([this] { LoadSettings(dmPass); })) {
            cxTextEditOLDPW->clear();
            // The cursor is put in the old-password field after retypeNew, because retypeNew
            // leaves it in the new one.
            retypeNew();
            cxTextEditOLDPW->setFocus();
        }
        return;
    } catch (const std::exception &e) {
        // Any other error is shown, and the password in force stays as it was.
        showException(e);
        return;
    }
    // Reached only after a successful write, and the dialog closes as accepted.
    message(QStringLiteral("Password changed."));
    accept();
}

void TChangePass::cxButtonCANCELClick()
{
    reject();
}

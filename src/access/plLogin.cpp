/*
 * Asks for the stored password at start-up and keeps the dialog open until the right one is typed.
 * A correct password sets the logged-in flag and accepts the dialog. Before that, Escape and the
 * window frame are refused, because both ask FormCloseQuery, which reports the flag. Each wrong
 * password clears the field, and the third one ends the program. A correct password still stored
 * in an older form is rewritten as a hash while the typed text is at hand.
 */
#include "plLogin.h"

#include "plData.h"
#include "plDialogs.h"
#include "plGlobals.h"
#include "plMessages.h"
#include "plHints.h"
#include "plMsgBox.h"
#include "plPassword.h"
#include "plSql.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

bool LoginRequired()
{
    return passwordStored(sPassword);
}

TLogin::TLogin(QWidget *owner) : QDialog(owner)
{
    // A title bar without any buttons: the dialog has no close box. 317 x 260
    // with the frame and title bar.
    setUpFixedDialog(this, "Login", QStringLiteral("Login"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(309, 232));

    cxLabelHEADER = new QLabel(QStringLiteral("Purselog Entry System"), this);
    cxLabelHEADER->setObjectName(QStringLiteral("cxLabelHEADER"));
    cxLabelHEADER->setGeometry(0, 4, 309, 32);
    QFont hf = cxLabelHEADER->font();
    hf.setBold(true);
    hf.setPointSize(14);
    cxLabelHEADER->setFont(hf);
    cxLabelHEADER->setAlignment(Qt::AlignCenter);
    cxLabelHEADER->setWordWrap(true);
    cxLabelHEADER->setStyleSheet(QStringLiteral("color: blue;"));

    ImageMONEY = new QLabel(this);
    ImageMONEY->setObjectName(QStringLiteral("ImageMONEY"));
    ImageMONEY->setGeometry(4, 44, 176, 144);
    // The 144-pixel square image is stretched to fill the 176 x 144 label.
    ImageMONEY->setPixmap(PurselogImage(-1).pixmap(144, 144));
    ImageMONEY->setScaledContents(true);

    cxLabelPASSWORD = new QLabel(QStringLiteral("&Password"), this);
    cxLabelPASSWORD->setObjectName(QStringLiteral("cxLabelPASSWORD"));
    cxLabelPASSWORD->setGeometry(184, 80, 121, 17);

    cxTextEditPASSWORD = new QLineEdit(this);
    cxTextEditPASSWORD->setObjectName(QStringLiteral("cxTextEditPASSWORD"));
    cxTextEditPASSWORD->setGeometry(184, 98, 121, 23);
    cxTextEditPASSWORD->setEchoMode(QLineEdit::Password);
    cxLabelPASSWORD->setBuddy(cxTextEditPASSWORD);

    cxButtonLOGIN = new QPushButton(QStringLiteral("&Login"), this);
    cxButtonLOGIN->setObjectName(QStringLiteral("cxButtonLOGIN"));
    cxButtonLOGIN->setGeometry(144, 198, 75, 27);
    cxButtonLOGIN->setDefault(true);

    cxButtonCLOSE = new QPushButton(QStringLiteral("&Close"), this);
    cxButtonCLOSE->setObjectName(QStringLiteral("cxButtonCLOSE"));
    cxButtonCLOSE->setGeometry(228, 198, 75, 27);
    cxButtonCLOSE->setAutoDefault(false);
    SetHint(cxButtonCLOSE, QStringLiteral("Close the program and exit"));

    // Tab moves from Close to Login to the password field.
    setTabOrder(cxButtonCLOSE, cxButtonLOGIN);
    setTabOrder(cxButtonLOGIN, cxTextEditPASSWORD);

    connect(cxButtonLOGIN, &QPushButton::clicked, this, &TLogin::cxButtonLOGINClick);
    connect(cxButtonCLOSE, &QPushButton::clicked, this, &TLogin::cxButtonCLOSEClick);
}

void TLogin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

// Only the first show resets the flag and the count of failures and centres the dialog. Focus
// starts on Login, which is also the default button.
void TLogin::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    bLogin = false;
    iTries = 0;
    if (const QScreen *s = screen())
        move(s->availableGeometry().center()
             - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    cxButtonLOGIN->setFocus();
}

// Until the login succeeds this does nothing, so Escape cannot dismiss the dialog.
void TLogin::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}

void TLogin::closeEvent(QCloseEvent *e)
{
    // A close from the window frame is ignored until the login succeeds.
    if (FormCloseQuery())
        QDialog::closeEvent(e);
    else
        e->ignore();
}

// The flag is set before accept so that loggedIn() reports true afterwards.
void TLogin::Login()
{
    bLogin = true;
    accept();
}

void TLogin::cxButtonLOGINClick()
{
    // The typed text is checked against the stored form. The rehash is attempted only when the
    // stored form asks for it, and the login goes ahead whatever the rehash does.
    if (passwordMatches(sPassword, cxTextEditPASSWORD->text())) {
        if (passwordNeedsRehash(sPassword))
            RehashPassword(cxTextEditPASSWORD->text());
        Login();
        return;
    }
    ShowMsg(QStringLiteral("INCORRECT"), QStringLiteral("Incorrect password!"), mtWarning, mbOK, 0,
            1, 0);
    cxTextEditPASSWORD->clear();
    cxTextEditPASSWORD->setFocus();
    // The first and second failures only clear the field. The third makes the count 3, which is
    // above 2, so the error is shown and the program ends.
    ++iTries;
    if (iTries > 2) {
        showError(QStringLiteral("PASSWORD ERROR"),
                  QStringLiteral("3 incorrect attempts! - Aborting login."));
        applicationTerminate();
    }
}

void TLogin::RehashPassword(const QString &typed)
{
    // Only here is the plain password known: the scrambled form of older books
    // gives way to a hash. Should the write fail the user is told and still
    // logged in; the next login tries again.
    if (!dmUser)
        return;
    // The stored form is replaced only after Execute returns, so a failed write leaves the old
    // form in place for the next attempt.
    runCommand([&] {
        const QString stored = hashPassword(typed);
        TIB_DSQL IB_DSQL(&dmUser->IBODatabase);
        IB_DSQL.setSQL(Sql::PasswordUpdate);
        IB_DSQL.ParamByName(QStringLiteral("PID")).setAsInteger(1);
        IB_DSQL.ParamByName(QStringLiteral("PASSWORD")).setAsString(stored);
        IB_DSQL.Execute();
        sPassword = stored;
    });
}

void TLogin::cxButtonCLOSEClick()
{
    // Ends the program instead of only closing the dialog.
    applicationTerminate();
}

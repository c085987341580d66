// Window titles are exactly what the program sets, as the X11 window manager
// reads them: the application's name is not appended. Runs on a real X
// server (Xvfb) with Qt's xcb platform; the titles are read back with xprop.

#include "TestSupport.h"

#include "plAboutForm.h"
#include "plApplication.h"
#include "plLogin.h"
#include "plMain.h"
#include "plPassword.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {
// The title the window manager sees: the window's _NET_WM_NAME property.
QString x11Title(QWidget *w)
{
    // Calling winId() gives the widget a native X window, so xprop has an id to query.
    // QGuiApplication::sync() then flushes pending window-system requests, so the title property
    // is on the server before xprop reads it.
    const WId id = w->winId();
    QGuiApplication::sync();
    QProcess p;
    p.start(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_NAME") });
    // The 30-second wait bounds a hung xprop. A failure becomes a marker string that cannot equal
    // any real title, so the QCOMPARE that follows fails and shows xprop's error output.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<xprop failed: %1>")
                .arg(QString::fromLocal8Bit(p.readAllStandardError()));
    // _NET_WM_NAME(UTF8_STRING) = "text"
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Worked example: for `_NET_WM_NAME(UTF8_STRING) = "Login"`, open is the index of `= "`. mid()
    // starts three characters later and takes size - open - 4 characters, which drops the closing
    // quote and leaves Login. Escaped quotes inside the title are then turned back into plain
    // quotes.
    const int open = out.indexOf(QLatin1String("= \""));
    if (open < 0 || !out.endsWith(QLatin1Char('"')))
        return QStringLiteral("<no title: %1>").arg(out);
    return out.mid(open + 3, out.size() - open - 4)
            .replace(QLatin1String("\\\""), QLatin1String("\""));
}
} // namespace

class TestTitles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void titlesAsSet();
    void messageBoxTitle();
};

void TestTitles::initTestCase()
{
    // The titles are read from the X server with xprop, so under any other platform plugin the
    // comparisons below would mean nothing.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SetApplicationNames();
    // With the application name pinned to "purselog", a title such as "Login - purselog" would
    // fail the exact comparisons that follow.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("purselog"));
}

void TestTitles::titlesAsSet()
{
    TestBooks books;
    // The stored password is what the handler below types, so the login dialog accepts it and
    // start-up can go on.
    books.exec(QStringLiteral("update settings set password = '%1' where pid = 1")
                       .arg(hashPassword(QStringLiteral("Secret 1"))));
    books.closeDb();
    MsgResponder msg;
    QString login, loginWindow;
    // The login dialog is modal while Tmain is being built, so its handler has to be registered
    // before the constructor runs. It reads the title both as X sees it and as Qt holds it, then
    // logs in.
    WhenModal([&](QWidget *m) {
        auto *dlg = qobject_cast<TLogin *>(m);
        QVERIFY(dlg);
        login = x11Title(dlg);
        loginWindow = dlg->windowHandle()->title();
        QTest::keyClicks(dlg->cxTextEditPASSWORD, QStringLiteral("Secret 1"));
        QTest::keyClick(dlg->cxTextEditPASSWORD, Qt::Key_Return);
    });
    Tmain w;
    QVERIFY(w.startupCompleted());
    QCOMPARE(login, QStringLiteral("Login"));
    QCOMPARE(loginWindow, QStringLiteral("Login"));
    w.show();
    // The window is shown first so that it is mapped. Both readings must carry the company name
    // and nothing after it.
    QCOMPARE(x11Title(&w), QStringLiteral("Purselog - TEST CO"));
    QCOMPARE(w.windowHandle()->title(), QStringLiteral("Purselog - TEST CO"));

    QString about;
    WhenModal([&](QWidget *m) {
        auto *dlg = qobject_cast<TAbout *>(m);
        QVERIFY(dlg);
        about = x11Title(dlg);
        dlg->accept();
    });
    // Triggering the action runs the About dialog modally. The handler reads its title and accepts
    // it, which lets trigger() return to the comparison.
    w.findChild<QAction *>(QStringLiteral("miAbout"))->trigger();
    QCOMPARE(about, QStringLiteral("About"));
}

void TestTitles::messageBoxTitle()
{
    InstallMessageBoxHandler();
    setBeepHandler({});
    QString title;
    WhenModal([&](QWidget *m) {
        title = x11Title(m);
        // Rejecting the box ends the modal loop, so ShowMsg returns and the caption can be
        // compared.
        static_cast<QDialog *>(m)->reject();
    });
    // The caption passed to ShowMsg is expected, unchanged, as the X11 title of the box.
    ShowMsg(QStringLiteral("CLOSE PURSELOG"),
            QStringLiteral("Close the purselog system, are you sure ?"), mtConfirmation,
            mbYes | mbNo, 0, 0, 0);
    setShowMsgHandler({});
    QCOMPARE(title, QStringLiteral("CLOSE PURSELOG"));
}

QTEST_MAIN(TestTitles)
#include "test_titles.moc"

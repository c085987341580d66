/*
 * Builds the books and data module shared by the entry-editing tests, plus helpers that move focus
 * the way a user would. The EntryBooks constructor adds three accounts, creates the TData module
 * and calls reopen, which reads the journal and the accounts in display order. The free functions
 * show a dialog as the active window, tell whether focus sits on a widget, and move focus off a
 * box as Tab would.
 */
#include "EntryTest.h"
#include "TestRows.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QWidget>

EntryBooks::EntryBooks()
{
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE SUPPLIES"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("MOTOR VEHICLE"));
    books.addAccount(QStringLiteral("300"), QStringLiteral("TELEPHONE"));
    dm = std::make_unique<TData>();
    reopen();
}

void EntryBooks::reopen()
{
    // Each query is closed before its SQL is set, so reopen works whether or not it was open; the
    // journal lists the newest date first, with ties broken by higher PID first.
    dm->qryPurselog.Close();
    dm->qryPurselog.setSQL(
            QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    dm->qryPurselog.Open();
    dm->qryAccounts.Close();
    dm->qryAccounts.setSQL(QStringLiteral("select * from Accounts order by accountcode;"));
    dm->qryAccounts.Open();
}

QStringList EntryBooks::journalRows()
{
    return rowTexts(books);
}

bool FocusIsOn(QWidget *c)
{
    QWidget *f = c->window()->focusWidget();
    // A focused focus proxy of c counts as focus on c, and so does any focused widget inside c.
    return f && (f == c || c->isAncestorOf(f) || f == c->focusProxy());
}

void ShowActive(QWidget *dlg)
{
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg);
    QVERIFY(QTest::qWaitForWindowActive(dlg));
}

void Leave(QWidget *box)
{
    box->setFocus();
    QWidget *next = box->nextInFocusChain();
    // Walks the focus chain past the box itself, its children, disabled widgets and widgets that
    // take no focus; if the chain runs out, the focus stays on the box.
    while (next
           && (next == box || box->isAncestorOf(next) || !next->isEnabled()
               || next->focusPolicy() == Qt::NoFocus))
        next = next->nextInFocusChain();
    if (next)
        next->setFocus(Qt::TabFocusReason);
}

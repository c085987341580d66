#pragma once
// Shared pieces of the entry-editing tests: the books a dialog works on, and
// small helpers to drive widgets the way a user does.

#include "TestSupport.h"

#include <QObject>

class QWidget;

// The books with the main connection the way the main window leaves it: the
// journal and the account list open.
struct EntryBooks
{
    EntryBooks();
    TestBooks books;
    std::unique_ptr<TData> dm;
    void reopen(); // reads the journal and the accounts again
    // Every row of PURSELOG as text, in PID order.
    QStringList journalRows();
};

// True when the keyboard focus of w's window is on c (or inside it).
bool FocusIsOn(QWidget *c);
// Shows the dialog and makes it the active window so focus moves are real.
void ShowActive(QWidget *dlg);
// Leaves a box the way the Tab key would: the focus moves on.
void Leave(QWidget *box);

// Test classes, run one after another by the main.
QObject *NewAccountEditorTest();
QObject *NewEntryEditorTest();
QObject *NewAccountsWindowTest();
QObject *NewEntryDocumentsTest();
